/*
 * Supplies the program with helpers for text, time, sizes, colours, system facts, command-line
 * switches, the registry, files, the clipboard, waiting and URLs. The groups are largely
 * independent; the state kept between calls is the list of installation folders, which
 * SetInstallationFolders must fill before DeleteFolder accepts a path. Registry and clipboard
 * calls turn an exception into a failure result or a default, while deleting a folder throws
 * EInOutError. Text for OpenURL goes through CheckedURL, whose patterns run on WildcardSearch,
 * before the launcher gets it. The waiting functions pump messages when an application object
 * exists and put the thread to sleep otherwise.
 */
#include "utils/ExtFuncs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Clipboard.h"
#include "platform/Launcher.h"
#include "rtl/Application.h"
#include "rtl/Text.h"

namespace {

// FormatAscTime indexes this with the day of the week less one, so Sunday must stay first. The
// names are fixed English and follow no locale.
constexpr std::array<const char*, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One step in the breakdown done by FormatDuration. The names are singular, because the plural "s"
// is added there for counts other than 1.
struct DurationUnit {
    const char* ShortName;
    const char* LongName;
    double Milliseconds;
};
// The order must run from the largest unit down. FormatDuration takes whole units out of what is
// left, so seconds placed first would use up the entire time and leave nothing for weeks or days.
constexpr std::array<DurationUnit, 5> DurationUnits = {{
    {"wk", "week", 604800000.0},
    {"day", "day", 86400000.0},
    {"hr", "hour", 3600000.0},
    {"min", "minute", 60000.0},
    {"sec", "second", 1000.0},
}};

// TextToBool compares these with its lower-cased input as a whole, so a new word has to be written
// in lower case here or it can never match.
constexpr std::array<std::string_view, 14> YesWords = {"+",  "enabled", "on",  "true", "yes",  "1",        "oui",
                                                       "ja", "da",      "ok",  "yup",  "yeah", "positive", "up"};
constexpr std::array<std::string_view, 14> NoWords = {"-",   "disabled", "off",  "false", "no",  "0",        "non",
                                                      "nein", "nyet",    "cancel", "nup", "nah", "negative", "down"};

bool IsFileNameChar(unsigned char c)
{
    // The parameter is unsigned so that the bytes of UTF-8 characters, 128 and above, pass this
    // test. As signed chars they would be negative and be dropped as control characters.
    if (c < 32)
        return false;
    switch (c) {
    case '"': case '\\': case '*': case '/': case ':': case '<': case '>': case '?': case '|':
        return false;
    default:
        return true;
    }
}

// Trims blanks at both ends, then drops trailing blanks, ",", "-" and ".".
std::string TrimFileName(std::string s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    s.erase(0, first);
    // Leading dots and dashes stay; the end is stripped until another character shows: "  .notes -
    // ." becomes ".notes". A name such as "..." is used up entirely, hence the test for empty
    // before back().
    while (!s.empty() && (s.back() == ' ' || s.back() == ',' || s.back() == '-' || s.back() == '.'))
        s.pop_back();
    return s;
}

// The fields of S between occurrences of Sep (one field without Sep).
std::vector<std::string_view> SplitFields(std::string_view s, std::string_view sep)
{
    std::vector<std::string_view> fields;
    // An empty separator would be found at From again and again without moving it forward, and the
    // loop below would not end.
    if (sep.empty()) {
        fields.push_back(s);
        return fields;
    }
    size_t from = 0;
    for (;;) {
        const size_t p = s.find(sep, from);
        if (p == std::string_view::npos) {
            // What follows the last separator is a field even when it is empty: "a,,b," split at
            // "," gives "a", "", "b" and "". The fields are views into S, so S must outlive them.
            fields.push_back(s.substr(from));
            return fields;
        }
        fields.push_back(s.substr(from, p - from));
        from = p + sep.size();
    }
}

std::string TwoDigits(int v)
{
    std::string r;
    if (v < 10)
        r += '0';
    r += std::to_string(v);
    return r;
}

} // namespace

// ============================================================================
// Text
// ============================================================================

void SplitText(std::string_view s, std::string_view sep, rtl::TStrings& list)
{
    for (std::string_view field : SplitFields(s, sep))
        list.Add(std::string(field));
}

int PosFrom(std::string_view s, std::string_view sub, int start)
{
    // Positions count from 1, and 0 means no match. PosFrom("banana", "an", 3) searches from index
    // 2, finds index 3 and returns 4. A start outside the text is a miss, not an error.
    if (start < 1 || s.empty() || sub.empty() || size_t(start) > s.size())
        return 0;
    const size_t p = s.find(sub, size_t(start) - 1);
    return p == std::string_view::npos ? 0 : int(p) + 1;
}

int LastCharPos(std::string_view s, char ch, int start)
{
    if (s.empty() || start < 0 || size_t(start) > s.size())
        return 0;
    // Start 0 means the end of the text; another Start is itself included in the backward search.
    // In "a/b/c" the last "/" is at 4 for Start 0 and at 2 for Start 3.
    const size_t last = start == 0 ? s.size() - 1 : size_t(start) - 1;
    const size_t p = s.rfind(ch, last);
    return p == std::string_view::npos ? 0 : int(p) + 1;
}

bool ContainsTextNoCase(std::string_view s, std::string_view sub)
{
    // std::string finds an empty text at position 0; this guard makes the answer no instead.
    if (sub.empty())
        return false;
    return rtl::LowerCase(s).find(rtl::LowerCase(sub)) != std::string::npos;
}

std::string TextAfter(std::string_view s, std::string_view sub)
{
    if (sub.empty())
        return {};
    const size_t p = s.find(sub);
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p + sub.size()));
}

std::string TextAfterLastSlash(std::string_view s)
{
    const size_t p = s.rfind('/');
    // A text without a slash gives the empty text, not itself: "a/b" gives "b", but "b" gives "".
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p + 1));
}

std::string Unquote(std::string_view s)
{
    // The length test keeps a single quote character from serving as both the opening and the
    // closing one. One pair comes off per call, so a doubly quoted text keeps its inner quotes.
    if (s.size() >= 2 && s.front() == s.back() && (s.front() == '\'' || s.front() == '"'))
        return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}

std::string TruncateText(std::string_view s, int maxLen)
{
    if (maxLen < 0)
        maxLen = 0;
    if (s.size() <= size_t(maxLen))
        return std::string(s);
    // One byte fewer than MaxLen is kept and the dots are added to that: "Hello world" with MaxLen
    // 8 gives "Hello w...". The result can therefore be longer than MaxLen, and callers must not
    // size a buffer by it.
    size_t keep = maxLen > 0 ? size_t(maxLen) - 1 : 0;
    // In valid UTF-8 the cut is moved so that no character is split. Other text is cut at the
    // plain byte position.
    if (rtl::IsValidUtf8(s))
        keep = rtl::Utf8SafeCut(s, keep);
    return rtl::Trim(s.substr(0, keep)) + "...";
}

std::string StripSwitchChars(std::string_view s)
{
    size_t n = 0;
    // At most two switch characters come off: "--silent" and "/silent" both give "silent", while
    // "---x" gives "-x".
    while (n < 2 && n < s.size() && (s[n] == '-' || s[n] == '/'))
        ++n;
    return std::string(s.substr(n));
}

void GetListItemIfValid(const rtl::TStrings& list, int index, std::string& s)
{
    // An index out of range leaves S as it was, so a caller can put a default there before the
    // call.
    if (index >= 0 && index < list.Count())
        s = list.Get(index);
}

bool IsInteger(std::string_view s)
{
    int32_t v;
    return rtl::TryStrToInt(s, v);
}

std::string BoolToText(bool b) { return b ? "True" : "False"; }

bool TextToBool(std::string_view s, bool def)
{
    const std::string lower = rtl::LowerCase(s);
    if (std::find(YesWords.begin(), YesWords.end(), lower) != YesWords.end())
        return true;
    if (std::find(NoWords.begin(), NoWords.end(), lower) != NoWords.end())
        return false;
    // Reached by text that is in neither list, which includes the empty text and a word with
    // blanks around it, since nothing is trimmed here.
    return def;
}

std::string MakeSafeFileName(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (IsFileNameChar(static_cast<unsigned char>(c)))
            r += c;
    return TrimFileName(std::move(r));
}

std::string EncodeSafeFileName(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (IsFileNameChar(u)) {
            r += c;
        } else {
            r += '%';
            // The code is decimal and not padded: ":" becomes "%58" and a tab "%9". A "%" in the
            // input is copied unchanged, so the result cannot be turned back into the input with
            // certainty.
            r += std::to_string(int(u));
        }
    }
    return TrimFileName(std::move(r));
}

std::string FormatMessageText(std::string_view fmt, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(fmt.size());
    size_t i = 0;
    while (i < fmt.size()) {
        const char c = fmt[i];
        // A "%" that ends the format has nothing to introduce and is copied as it is. This test
        // also makes reading fmt[i + 1] below valid.
        if (c != '%' || i + 1 >= fmt.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = fmt[i + 1];
        // "%0" ends the message: whatever follows it in the format is dropped.
        if (next == '0')
            break;
        // Before a character that is no digit the "%" merely disappears, so "%%" gives "%" and
        // "%." gives ".".
        if (next < '1' || next > '9') {
            out += next;
            i += 2;
            continue;
        }
        // An insert: one or two digits, then an optional "!format!".
        size_t n = size_t(next - '0');
        i += 2;
        // A second digit belongs to the number, so "%12" is insert 12 and not insert 1 followed by
        // "2". The first digit was 1 to 9, which keeps N between 1 and 99.
        if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            n = n * 10 + size_t(fmt[i] - '0');
            ++i;
        }
        // The format between the "!" marks is skipped, not applied: "%1 of %2!d!" with "3" and "7"
        // gives "3 of 7". Without a closing "!" the mark stays and is written out as text.
        if (i < fmt.size() && fmt[i] == '!') {
            const size_t close = fmt.find('!', i + 1);
            if (close != std::string_view::npos)
                i = close + 1;
        }
        // An insert without a matching argument leaves nothing in the output. Inserted text is not
        // scanned again, so a "%1" inside an argument stays as it is.
        if (n <= args.size())
            out += args[n - 1];
    }
    return out;
}

uint32_t DottedIPToLong(std::string_view s)
{
    const std::vector<std::string_view> parts = SplitFields(s, ".");
    if (parts.size() == 4) {
        uint32_t r = 0;
        for (std::string_view part : parts) {
            int32_t v;
            if (!rtl::TryStrToInt(part, v))
                return 0;
            r = (r << 8) + static_cast<uint32_t>(v);
        }
        return r;
    }
    // Other numeric forms as the socket library reads them; a name is no address.
    const std::string text(s);
    in_addr addr{};
    if (inet_aton(text.c_str(), &addr) == 0)
        return 0;
    return addr.s_addr;
}

// ============================================================================
// Time
// ============================================================================

std::string FormatAscTime(rtl::TDateTime dateTime)
{
    int year, month, day, hour, min, sec, msec;
    rtl::DecodeDate(dateTime, year, month, day);
    rtl::DecodeTime(dateTime, hour, min, sec, msec);
    const int dow = rtl::DayOfWeek(dateTime);
    // Day of week and month both count from 1, the name tables from 0.
    std::string r = ShortDayNames[size_t(dow - 1)];
    r += ' ';
    r += ShortMonthNames[size_t(month - 1)];
    // The time parts are padded to two digits but the day is not, as in "3 07:05:09".
    r += ' ' + std::to_string(day) + ' ' + TwoDigits(hour) + ':' + TwoDigits(min) + ':' + TwoDigits(sec) + ' ' +
         std::to_string(year);
    return r;
}

std::string DayOrdinalSuffix(int day)
{
    // The days are listed one by one because a rule on the last digit would go wrong for 11, 12
    // and 13, which take "th" through the default.
    switch (day) {
    case 1: case 21: case 31:
        return "st";
    case 2: case 22:
        return "nd";
    case 3: case 23:
        return "rd";
    default:
        return "th";
    }
}

std::string GetDayOrdinalSuffix()
{
    int year, month, day;
    rtl::DecodeDate(rtl::Now(), year, month, day);
    return DayOrdinalSuffix(day);
}

// Days since the Unix epoch times the seconds of a day. No zone shift is applied, so a local time
// has to go through LocalToUTC first to give a true Unix time.
double DateTimeToUnixTime(rtl::TDateTime dateTime) { return (dateTime - rtl::UnixDateDelta) * rtl::SecsPerDay; }

rtl::TDateTime DateTimeFromUnixTime(bool asUTC, double seconds)
{
    const rtl::TDateTime utc = rtl::UnixDateDelta + seconds / rtl::SecsPerDay;
    // Infinities and NaN must leave here: converting them to time_t further down would be
    // undefined.
    if (asUTC || !std::isfinite(seconds))
        return utc;
    // floor and not truncation, so that a time before the epoch falls into the right second: -0.5
    // belongs to second -1.
    const double whole = std::floor(seconds);
    // Beyond what the C library can convert the time stays in UTC.
    if (whole < -9.0e15 || whole > 9.0e15)
        return utc;
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    // localtime_r, unlike localtime, need not read the zone setting by itself.
    tzset();
    if (!localtime_r(&t, &tm))
        return utc;
    // tm_gmtoff is the offset east of UTC in seconds at that very moment, daylight time included.
    // It is added to Seconds and not to Whole so that the fraction of a second survives.
    return rtl::UnixDateDelta + (seconds + double(tm.tm_gmtoff)) / rtl::SecsPerDay;
}

rtl::TDateTime LocalToUTC(rtl::TDateTime dateTime, const platform::TTimeZoneInfo& zone)
{
    // Bias is the number of minutes to add to local time to reach UTC. With Bias 0 and
    // DaylightBias -60, 14:00 in summer becomes 13:00. The daylight state comes from Zone, not
    // from DateTime, so a time in the other half of the year is shifted by the offset of Zone's
    // state too.
    int bias = zone.Bias;
    if (zone.State == platform::TZoneState::Daylight)
        bias += zone.DaylightBias;
    return dateTime + bias / 1440.0;
}

rtl::TDateTime LocalToUTC(rtl::TDateTime dateTime) { return LocalToUTC(dateTime, platform::GetTimeZoneInformation()); }

rtl::TDateTime GetUTCNow() { return LocalToUTC(rtl::Now()); }

std::string CurrentZoneName(const platform::TTimeZoneInfo& zone)
{
    return zone.State == platform::TZoneState::Daylight ? zone.DaylightName : zone.StandardName;
}

std::string TimeZoneDisplayName(std::string_view name)
{
    if (rtl::SameText(name, "gmt daylight time"))
        return "British Summer Time";
    return std::string(name);
}

std::string AbbreviateZoneName(std::string_view name)
{
    std::string r;
    // A name without a blank is taken as an abbreviation already and merely upper-cased. Otherwise
    // the first letter of each word is collected, so "Pacific Standard Time" gives "PST"; several
    // blanks in a row add nothing.
    if (name.find(' ') == std::string_view::npos) {
        r = name;
    } else {
        bool wordStart = true;
        for (char c : name) {
            if (c == ' ') {
                wordStart = true;
            } else if (wordStart) {
                r += c;
                wordStart = false;
            }
        }
    }
    r = rtl::UpperCase(r);
    // "GMT Daylight Time" shortens to "GDT"; the replacement agrees with the name
    // TimeZoneDisplayName gives that zone.
    if (r == "GDT")
        r = "BST";
    return r;
}

std::string GetTimeZoneName() { return TimeZoneDisplayName(CurrentZoneName(platform::GetTimeZoneInformation())); }

std::string GetTimeZoneAbbrev() { return AbbreviateZoneName(CurrentZoneName(platform::GetTimeZoneInformation())); }

std::string FormatInternetTime(int decimals, rtl::TDateTime utcTime)
{
    // Nine places is the limit: the scale is then 10^9 and the largest product below about 1.7 *
    // 10^15, well inside 64 bits. It also bounds the zero padding of the fraction.
    decimals = std::clamp(decimals, 0, 9);
    int hour, min, sec, msec;
    rtl::DecodeTime(utcTime, hour, min, sec, msec);
    // The beats are counted from midnight one hour ahead of UTC, so 23:xx UTC wraps to hour 0.
    hour = (hour + 1) % 24;
    // beats = seconds / 86.4, rounded half up to Decimals places, exactly.
    const int64_t seconds = hour * 3600 + min * 60 + sec;
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Numerator and denominator are doubled so that half a step, 864, can be added in whole
    // numbers. For 12:00 UTC the hour is 13, giving 46800 seconds; (936000 + 864) / 1728 is 542,
    // written "@542".
    int64_t scaled = (seconds * 10 * scale * 2 + 864) / (864 * 2);
    // A rounding up to 1000 beats is the next day's 000.
    if (scaled >= 1000 * scale)
        scaled -= 1000 * scale;
    const int64_t whole = scaled / scale;
    std::string r = "@";
    if (whole < 100)
        r += '0';
    if (whole < 10)
        r += '0';
    r += std::to_string(whole);
    if (decimals > 0) {
        // to_string drops leading zeros, which the padding two lines on puts back: a remainder of
        // 5 with two decimals has to read "05".
        std::string frac = std::to_string(scaled % scale);
        r += rtl::FormatSettings.DecimalSeparator;
        r += std::string(size_t(decimals) - frac.size(), '0') + frac;
    }
    return r;
}

std::string GetInternetTime() { return FormatInternetTime(0, GetUTCNow()); }

// ============================================================================
// Formatting
// ============================================================================

std::string FormatByteSize(int64_t size)
{
    // 1024 itself still counts as bytes. Negative sizes leave here too, so the arithmetic below
    // sees sizes above 1024.
    if (size <= 1024)
        return std::to_string(size) + " Bytes";
    // Limit is the largest size still shown in that unit, so exactly 1048576 bytes appear as
    // 1024.00 KB and one byte more as MB. The last limit is the largest int64_t, which makes sure
    // that the search stops inside the table.
    static constexpr struct {
        int64_t Limit;
        int64_t Unit;
        const char* Name;
    } Units[] = {
        {int64_t(1) << 20, int64_t(1) << 10, " KB"},
        {int64_t(1) << 30, int64_t(1) << 20, " MB"},
        {int64_t(1) << 40, int64_t(1) << 30, " GB"},
        {std::numeric_limits<int64_t>::max(), int64_t(1) << 40, " TB"},
    };
    size_t u = 0;
    while (size > Units[u].Limit)
        ++u;
    // Whole units and the remainder are scaled separately below, because multiplying a size near
    // the top of int64_t by 200 would overflow. For 1536 bytes this gives 100 + 50 = 150
    // hundredths, shown as 1.50 KB.
    const int64_t unit = Units[u].Unit;
    // Hundredths of the unit, rounded half up, without floating point.
    const int64_t hundredths = size / unit * 100 + (size % unit * 200 + unit) / (2 * unit);
    const std::string digits = std::to_string(hundredths / 100);
    const int64_t cents = hundredths % 100;

    const QLocale locale = QLocale::system();
    const std::string group = rtl::FromQString(locale.groupSeparator());
    const std::string point = rtl::FromQString(locale.decimalPoint());
    std::string r;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the number of digits still to come is a multiple of three;
        // the test for i > 0 prevents one at the very front.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            r += group;
        r += digits[i];
    }
    r += point;
    r += TwoDigits(int(cents));
    return r + Units[u].Name;
}

std::string FormatDuration(bool longNames, double milliseconds)
{
    // Less than one second gives the empty text rather than "0 secs", and so does a value that is
    // not finite.
    if (!std::isfinite(milliseconds) || milliseconds < 1000.0)
        return {};
    std::string r;
    double rest = milliseconds;
    for (const DurationUnit& unit : DurationUnits) {
        // Whole units are taken out and the rest is handed to the next smaller one: 93784000 gives
        // "1 day 2 hrs 3 mins 4 secs". Units with a count of zero are left out, and a remaining
        // part of a second is dropped.
        const double count = std::trunc(rest / unit.Milliseconds);
        rest -= count * unit.Milliseconds;
        if (count <= 0)
            continue;
        // The largest double has 309 digits before the point, so the text of a finite count fits.
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.0f", count);
        r += digits;
        r += ' ';
        r += longNames ? unit.LongName : unit.ShortName;
        if (count != 1)
            r += 's';
        r += ' ';
    }
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

platform::TColor BlendColors(platform::TColor color1, platform::TColor color2, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    const platform::TColor a = platform::ColorToRGB(color1);
    const platform::TColor b = platform::ColorToRGB(color2);
    // Alpha is the weight of Color2, from 0 to 255. The weights add up to 255 while the division
    // is by 256, so a channel comes out slightly low: 255 at Alpha 0 gives 254.
    auto mix = [alpha](int x, int y) { return x * (255 - alpha) / 256 + y * alpha / 256; };
    return platform::RGB(mix(platform::GetRValue(a), platform::GetRValue(b)),
                         mix(platform::GetGValue(a), platform::GetGValue(b)),
                         mix(platform::GetBValue(a), platform::GetBValue(b)));
}

namespace {

const QString Ellipsis = QStringLiteral("...");

// Length of the longest start of Head, cut between characters, for which
// that start followed by Tail fits Width; -1 when not even Tail alone fits.
qsizetype FitHead(const QFontMetrics& fm, const QString& head, const QString& tail, int width)
{
    // The tail alone is tested first, so cut 0 is known to fit and the search below can start from
    // it. The -1 tells the callers to choose another form.
    if (fm.horizontalAdvance(tail) > width)
        return -1;
    std::vector<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    // Position 0 goes in before the finder is asked, so Cuts is not empty even for an empty head;
    // toNextBoundary returns -1 at the end. Cutting at grapheme boundaries keeps an accent with
    // its letter.
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary())
        cuts.push_back(p);
    size_t lo = 0, hi = cuts.size() - 1;
    while (lo < hi) {
        // Rounding up matters: with hi = lo + 1 a middle rounded down would be lo again, and lo =
        // mid would repeat for ever. Throughout, cuts[lo] is a length that fits.
        const size_t mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(head.left(cuts[mid]) + tail) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return cuts[lo];
}

QString ElideEnd(const QFontMetrics& fm, const QString& text, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const qsizetype keep = FitHead(fm, text, Ellipsis, width);
    // The dots are returned even when they are wider than Width themselves, so the caller still
    // gets something to draw.
    return keep < 0 ? Ellipsis : text.left(keep) + Ellipsis;
}

QString ElidePath(const QFontMetrics& fm, const QString& text, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const qsizetype sep = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (sep < 0)
        return ElideEnd(fm, text, width);
    const QString head = text.left(sep);
    // The tail holds the last separator and the name behind it, so the shortening happens in the
    // folders: "/usr/share/doc/readme" may become "/usr/sh.../readme". If not even that tail fits,
    // the text is cut at its end instead.
    const QString tail = Ellipsis + text.mid(sep);
    const qsizetype keep = FitHead(fm, head, tail, width);
    return keep < 0 ? ElideEnd(fm, text, width) : head.left(keep) + tail;
}

} // namespace

std::string EllipsizeText(const QFontMetrics* metrics, std::string_view text, int width, int style)
{
    if (!metrics || text.empty() || width <= 0)
        return {};
    const QString s = rtl::ToQString(text);
    const QString r = style == EllipsisPath ? ElidePath(*metrics, s, width) : ElideEnd(*metrics, s, width);
    // A text that fits keeps its own bytes.
    return r == s ? std::string(text) : rtl::FromQString(r);
}

// ============================================================================
// Operating system
// ============================================================================

namespace {

struct OSVersionName {
    const char* Long;
    const char* Short;
};
// The lower seven bits of a version code are the index into this table, so rows must not be
// reordered and a new one belongs at the end.
constexpr std::array<OSVersionName, 9> OSVersionNames = {{
    {"Unknown", "Unknown"},
    {"Windows 95", "Win95"},
    {"Windows 95 SR2", "Win95SR2"},
    {"Windows 98", "Win98"},
    {"Windows 98 SE", "Win98SE"},
    {"Windows ME", "WinME"},
    {"Windows NT", "WinNT"},
    {"Windows 2000", "Win2k"},
    {"Windows XP", "WinXP"},
}};

std::string Without(std::string s, char trailing)
{
    // The last remaining character is kept, so that the root folder "/" does not turn into an
    // empty path.
    while (s.size() > 1 && s.back() == trailing)
        s.pop_back();
    return s;
}

std::string WritableLocation(QStandardPaths::StandardLocation location)
{
    return Without(rtl::FromQString(QStandardPaths::writableLocation(location)), '/');
}

} // namespace

uint8_t TOSInfo::GetOSVersion() const { return OSUnknown; }

uint8_t GetOSVersionCode() { return TOSInfo().GetOSVersion(); }

std::string OSVersionLongName(uint8_t code)
{
    // The top bit is masked off, so 0x08 and 0x88 both name row 8, "Windows XP". Codes past the
    // table get "OS Unknown", which differs from the "Unknown" of row 0.
    const size_t c = code & 0x7F;
    return c < OSVersionNames.size() ? OSVersionNames[c].Long : "OS Unknown";
}

std::string OSVersionShortName(uint8_t code)
{
    const size_t c = code & 0x7F;
    return c < OSVersionNames.size() ? OSVersionNames[c].Short : "OS Unknown";
}

std::string GetOSLongName() { return OSVersionLongName(GetOSVersionCode()); }

std::string GetOSShortName() { return OSVersionShortName(GetOSVersionCode()); }

int GetScreenColorDepth()
{
    // Screens exist only with a QGuiApplication; with a plain QCoreApplication, or before one is
    // created, the depth is assumed to be 24.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 24;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() > 0 ? screen->depth() : 24;
}

bool IsHighColorDisplay() { return GetScreenColorDepth() > 15; }

bool IsFontInstalled(std::string_view name)
{
    if (name.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    for (const QString& family : QFontDatabase::families()) {
        std::string f = rtl::FromQString(family);
        // A family offered by several foundries is listed as "Name [Foundry]".
        const size_t bracket = f.find(" [");
        if (bracket != std::string::npos && !f.empty() && f.back() == ']')
            f.erase(bracket);
        if (rtl::SameText(f, name))
            return true;
    }
    return false;
}

std::string GetWindowsFolder() { return {}; }

std::string GetSystemFolder() { return {}; }

std::string GetTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? std::string(tmp) : std::string("/tmp");
    // Stripping first and adding the delimiter afterwards leaves exactly one slash at the end,
    // whatever TMPDIR has: "/var/tmp//" becomes "/var/tmp/".
    return rtl::IncludeTrailingPathDelimiter(Without(folder, '/'));
}

std::string GetComputerNameText()
{
    char name[256 + 1] = {};
    // The last byte of the zeroed buffer is withheld from the call, because a name that was cut
    // short may come back without its terminating NUL.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string GetUserNameText()
{
    // getpwuid_r stores the strings that Entry points to in this buffer, so the name has to be
    // copied into the result before the function ends.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    // A user without a password entry (as in some containers) may still be named.
    for (const char* var : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return {};
}

std::string GetUserLanguageName()
{
    const QLocale::Language language = QLocale::system().language();
    // The C locale is the English of the C library.
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return "English";
    return rtl::FromQString(QLocale::languageToString(language));
}

void GetSpecialFolderPath(int folderId, std::string& path)
{
    std::string r;
    switch (folderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        r = WritableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_PERSONAL:
        r = WritableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_MYMUSIC:
        r = WritableLocation(QStandardPaths::MusicLocation);
        break;
    case CSIDL_MYVIDEO:
        r = WritableLocation(QStandardPaths::MoviesLocation);
        break;
    case CSIDL_MYPICTURES:
        r = WritableLocation(QStandardPaths::PicturesLocation);
        break;
    case CSIDL_PROFILE:
        r = WritableLocation(QStandardPaths::HomeLocation);
        break;
    case CSIDL_FONTS:
        r = WritableLocation(QStandardPaths::FontsLocation);
        break;
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
        r = WritableLocation(QStandardPaths::ApplicationsLocation);
        break;
    case CSIDL_STARTUP:
        r = WritableLocation(QStandardPaths::GenericConfigLocation);
        // The test keeps an unknown location from turning into "/autostart" at the root.
        if (!r.empty())
            r += "/autostart";
        break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        r = WritableLocation(QStandardPaths::GenericDataLocation);
        break;
    case CSIDL_INTERNET_CACHE:
        r = WritableLocation(QStandardPaths::GenericCacheLocation);
        break;
    case CSIDL_FAVORITES:
        // The desktop has no favourites folder; the program keeps its own.
        r = WritableLocation(QStandardPaths::GenericDataLocation);
        if (!r.empty())
            r += "/Kelvarn/Favorites";
        break;
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_COMMON_STARTMENU:
        r = "/usr/share/applications";
        break;
    case CSIDL_COMMON_STARTUP:
        r = "/etc/xdg/autostart";
        break;
    case CSIDL_COMMON_APPDATA:
        r = "/usr/share";
        break;
    default:
        break;
    }
    // Path changes only when a folder was found. For an unknown id, or a location Qt cannot name,
    // the caller keeps its former value.
    if (!r.empty())
        path = r;
}

void GetQuickLaunchFolder(std::string& path) { (void)path; }

// ============================================================================
// Command line
// ============================================================================

std::vector<std::string> CommandLineParams()
{
    std::vector<std::string> params;
    if (QCoreApplication::instance()) {
        const QStringList args = QCoreApplication::arguments();
        // Argument 0 is the program itself, so the parameters begin at 1.
        for (qsizetype i = 1; i < args.size(); ++i)
            params.push_back(rtl::FromQString(args[i]));
        return params;
    }
    // Before the application object exists: the command line as the kernel keeps it.
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f)
        return params;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.append(buf, n);
    std::fclose(f);
    size_t from = 0;
    bool first = true;
    while (from < all.size()) {
        // The kernel ends each argument with a NUL. An empty argument is kept as an empty
        // parameter, and the NUL behind the last one adds none because the loop then stops. The
        // first entry is the program name and is passed over.
        size_t end = all.find('\0', from);
        if (end == std::string::npos)
            end = all.size();
        if (!first)
            params.push_back(all.substr(from, end - from));
        first = false;
        from = end + 1;
    }
    return params;
}

namespace {

// The switch name as parameters are compared: without switch characters,
// lower-cased.
std::string SwitchKey(std::string_view s) { return rtl::LowerCase(StripSwitchChars(s)); }

} // namespace

bool HasSwitch(std::string_view name, const std::vector<std::string>& params)
{
    const std::string key = SwitchKey(name);
    // An empty key would match an empty parameter or a lone "-". Otherwise switch characters and
    // case are ignored on both sides, so "-Silent" matches "/silent" and also a plain "silent".
    if (key.empty())
        return false;
    return std::any_of(params.begin(), params.end(), [&](const std::string& p) { return SwitchKey(p) == key; });
}

bool HasSwitch(std::string_view name) { return HasSwitch(name, CommandLineParams()); }

void GetSwitchValue(std::string_view name, std::string& value, const std::vector<std::string>& params)
{
    const std::string key = SwitchKey(name);
    if (key.empty())
        return;
    // The bound stops before the last parameter, which has no value behind it. The loop does not
    // end at a match, so the last occurrence wins; without a match Value stays as it was. The next
    // parameter is taken even if it looks like a switch.
    for (size_t i = 0; i + 1 < params.size(); ++i)
        if (SwitchKey(params[i]) == key)
            value = params[i + 1];
}

void GetSwitchValue(std::string_view name, std::string& value) { GetSwitchValue(name, value, CommandLineParams()); }

// ============================================================================
// Registry
// ============================================================================

namespace {

// "\" + Key, whatever separators Key begins with.
std::string AbsoluteKey(const std::string& key)
{
    // A key that is empty or made of separators alone becomes "\", the form by which
    // RegistryDeleteKey recognises the root.
    const size_t first = key.find_first_not_of("\\/");
    return first == std::string::npos ? std::string("\\") : "\\" + key.substr(first);
}

// Runs Action on a registry object whose key "\" + Key under Root is open
// (created when missing); false when the key cannot be opened or anything
// fails.
template <class F>
bool WithOpenKey(rtl::HKEY root, const std::string& key, F&& action)
{
    // The block covers the action as well as the opening, so an exception thrown while reading or
    // writing a value also ends as false.
    try {
        rtl::TRegistry reg;
        reg.SetRootKey(root);
        if (!reg.OpenKey(AbsoluteKey(key), true))
            return false;
        return action(reg);
    } catch (...) {
        return false;
    }
}

} // namespace

bool RegistryCreateKey(rtl::HKEY root, const std::string& key)
{
    return WithOpenKey(root, key, [](rtl::TRegistry&) { return true; });
}

bool RegistryWriteString(rtl::HKEY root, const std::string& key, const std::string& name, const std::string& value)
{
    return WithOpenKey(root, key, [&](rtl::TRegistry& reg) {
        reg.WriteString(name, value);
        return true;
    });
}

bool RegistryWriteBinary(rtl::HKEY root, const std::string& key, const std::string& name, int size,
                         const void* buffer)
{
    // A size of 0 may come with a null buffer, which writes an empty value; a null buffer with a
    // positive size is refused before the registry is touched.
    if (size < 0 || (size > 0 && !buffer))
        return false;
    return WithOpenKey(root, key, [&](rtl::TRegistry& reg) {
        reg.WriteBinaryData(name, buffer, size);
        return true;
    });
}

void RegistryReadString(rtl::HKEY root, const std::string& key, const std::string& name, std::string& value,
                        const std::string& def)
{
    std::string read;
    // Opening goes through WithOpenKey, so even a read creates a missing key. Def is used when
    // opening or reading fails; whatever ReadString returns for a missing name is passed on as it
    // is.
    const bool ok = WithOpenKey(root, key, [&](rtl::TRegistry& reg) {
        read = reg.ReadString(name);
        return true;
    });
    value = ok ? read : def;
}

bool RegistryDeleteValue(rtl::HKEY root, const std::string& key, const std::string& name)
{
    return WithOpenKey(root, key, [&](rtl::TRegistry& reg) { return reg.DeleteValue(name); });
}

bool RegistryDeleteKey(rtl::HKEY root, const std::string& key)
{
    const std::string path = AbsoluteKey(key);
    // The root path would stand for everything under Root, so it is refused before any deletion.
    if (path == "\\")
        return false;
    try {
        rtl::TRegistry reg;
        reg.SetRootKey(root);
        reg.DeleteKey(path);
        // Success is judged by looking for the key afterwards, so a key that was not there to
        // begin with counts as deleted unless DeleteKey throws.
        return !reg.KeyExists(path);
    } catch (...) {
        return false;
    }
}

bool RegisterFileType(const TFileTypeRec& rec)
{
    try {
        const std::string typeKey = "\\" + rec.Extension + "file";
        // Without a command of its own the type gets the program path and "%1", both in quotes, so
        // that blanks in either do not split the command line.
        const std::string command =
            !rec.Command.empty() ? rec.Command : "\"" + rec.ProgramPath + "\" \"%1\"";
        const std::pair<std::string, std::string> values[] = {
            {"\\." + rec.Extension, rec.Extension + "file"},
            {typeKey, rec.Description},
            {typeKey + "\\DefaultIcon", rec.IconFile + "," + rtl::IntToStr(rec.IconIndex)},
            {typeKey + "\\Shell\\" + rec.Verb + "\\command", command},
        };
        rtl::TRegistry reg;
        reg.SetRootKey(rtl::HKEY_CLASSES_ROOT);
        // For the extension "txt" the rows link "\.txt" to "txtfile" and then describe "\txtfile".
        // They are written in order, and a failure part way leaves the earlier keys in place.
        for (const auto& [key, value] : values) {
            if (!reg.OpenKey(key, true))
                return false;
            reg.WriteString("", value);
            reg.CloseKey();
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ============================================================================
// Files and folders
// ============================================================================

namespace {

namespace fs = std::filesystem;

// Guards the folder list below. InstallationFolders hands out a copy, so the slow path checks in
// CheckDeletableFolder run without holding the lock.
std::mutex g_installationMutex;
std::vector<std::string> g_installationFolders;

[[noreturn]] void RaiseInOut(int error, const std::string& path)
{
    throw rtl::EInOutError(std::generic_category().message(error) + ": \"" + path + "\"", error);
}

[[noreturn]] void RefuseDelete(const std::string& path, const std::string& why)
{
    throw rtl::EInOutError("Cannot delete \"" + path + "\": " + why, EPERM);
}

// Path made absolute, with ".", ".." and repeated or trailing "/" removed
// (by the text alone: no link is followed).
std::string CleanAbsolute(const std::string& path)
{
    std::error_code ec;
    // The error code form is used because making a path absolute needs the current folder, which
    // may no longer exist; the text of the path is then cleaned as it stands.
    fs::path p = fs::absolute(fs::path(rtl::NormalizePath(path)), ec);
    if (ec)
        p = fs::path(rtl::NormalizePath(path));
    // lexically_normal keeps a trailing slash: "/a/b/../c/" becomes "/a/c/". It has to go, because
    // SameOrInside compares paths as text.
    return Without(p.lexically_normal().string(), '/');
}

// Path with every link resolved, as far as it exists.
std::string Canonical(const std::string& path)
{
    const std::string clean = CleanAbsolute(path);
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(fs::path(clean), ec);
    return ec ? clean : Without(c.lexically_normal().string(), '/');
}

// Path with the links of its folders resolved but not a link it ends in.
std::string CanonicalParent(const std::string& path)
{
    const std::string clean = CleanAbsolute(path);
    if (clean == "/")
        return clean;
    const fs::path p(clean);
    const std::string parent = Canonical(p.parent_path().string());
    // The last name is put back unresolved, so a link stays a link and DeleteFolder can remove it
    // instead of what it points to. A parent of "/" already ends in the slash.
    return parent == "/" ? "/" + p.filename().string() : parent + "/" + p.filename().string();
}

bool SameOrInside(const std::string& path, const std::string& folder)
{
    // The slash after the common start makes the comparison stop at a whole folder name:
    // "/opt/app2" is not inside "/opt/app".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Identifies a file by device and inode, so it is recognised whatever path or hard link leads to
// it. While Valid is false, DeleteTree compares nothing with it.
struct FileId {
    bool Valid = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
};

FileId RunningProgram()
{
    struct stat st;
    if (::stat("/proc/self/exe", &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

// Closes a folder stream on every path.
struct DirCloser {
    DIR* Dir;
    ~DirCloser()
    {
        if (Dir)
            ::closedir(Dir);
    }
};

// The entry names of an open folder, without "." and "..".
std::vector<std::string> ReadNames(DIR* dir)
{
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

// Deletes the folder Name of ParentFd with everything in it. Returns false
// when it kept the running program (and so the folders that hold it).
bool DeleteTree(int parentFd, const std::string& name, const std::string& path, dev_t device, const FileId& self)
{
    // O_NOFOLLOW and O_DIRECTORY make the open fail if the name is now a link or no folder. The
    // work goes through the parent's descriptor; the path text serves for messages alone.
    const int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name.c_str(), openFlags);
    if (fd < 0 && errno == EACCES) {
        // A folder we may not read: give the owner access, then try again.
        struct stat st;
        if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            ::fchmodat(parentFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0) == 0)
            fd = ::openat(parentFd, name.c_str(), openFlags);
    }
    if (fd < 0)
        RaiseInOut(errno, path);
    struct stat folder;
    if (::fstat(fd, &folder) != 0) {
        // close may change errno, so the cause is saved before it.
        const int error = errno;
        ::close(fd);
        RaiseInOut(error, path);
    }
    // A folder mounted from elsewhere ends the deletion with an exception. Entries removed before
    // that point are not brought back.
    if (folder.st_dev != device) {
        ::close(fd);
        RefuseDelete(path, "it is on another file system");
    }
    // Entries go only when the owner may write the folder.
    if ((folder.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (folder.st_mode & 07777) | S_IRWXU);
    // On success the stream owns the descriptor and closedir closes it; close(fd) is right only
    // when fdopendir failed.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        RaiseInOut(error, path);
    }
    bool keptSomething = false;
    {
        DirCloser closer{dir};
        const int dirFd = ::dirfd(dir);
        // ReadNames has collected the names before the first deletion, because it is unspecified
        // what readdir returns for entries removed while it runs.
        for (const std::string& entry : ReadNames(dir)) {
            const std::string entryPath = path + "/" + entry;
            struct stat st;
            if (::fstatat(dirFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                RaiseInOut(errno, entryPath);
            }
            // The stat call did not follow links, so a link to a folder is not a folder here and
            // is removed as a plain entry further down.
            if (S_ISDIR(st.st_mode)) {
                if (!DeleteTree(dirFd, entry, entryPath, device, self))
                    keptSomething = true;
                continue;
            }
            if (self.Valid && st.st_dev == self.Dev && st.st_ino == self.Ino) {
                keptSomething = true;
                continue;
            }
            // Files, links (never followed), sockets, pipes and devices.
            if (::unlinkat(dirFd, entry.c_str(), 0) != 0 && errno != ENOENT)
                RaiseInOut(errno, entryPath);
        }
    }
    // This folder still holds the program or a folder with the program in it, so removing it would
    // fail. The false travels up and spares the folders above as well.
    if (keptSomething)
        return false;
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        RaiseInOut(errno, path);
    return true;
}

// The entry names of Folder in name order (without case, then exactly);
// empty when it cannot be read.
std::vector<std::string> SortedNames(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    DirCloser closer{dir};
    std::vector<std::string> names = ReadNames(dir);
    // The exact comparison settles names that differ in case alone, which keeps the order the same
    // from one call to the next.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = rtl::CompareText(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRealFolder(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so AppendFiles never descends into a linked folder and a link
    // pointing upwards cannot make it recurse for ever. IsFile uses stat, so a link to a regular
    // file is listed.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends Folder + name of every file of Folder (which ends with "/") whose
// name is accepted by Accept; names beginning with "." are skipped.
template <class F>
void AppendFiles(const std::string& folder, rtl::TStrings& list, bool recurse, const F& accept)
{
    const std::vector<std::string> names = SortedNames(folder);
    for (const std::string& name : names)
        if (name[0] != '.' && IsFile(folder + name) && accept(name))
            list.Add(folder + name);
    if (!recurse)
        return;
    // Subfolders come after the files of the folder itself, each with its own "/" added, since the
    // names are joined to Folder without one.
    for (const std::string& name : names)
        if (name[0] != '.' && IsRealFolder(folder + name))
            AppendFiles(folder + name + "/", list, true, accept);
}

void ReplaceList(rtl::TStrings& list, const rtl::TStrings& entries)
{
    // The list must get its EndUpdate on both ways out, or it would stay in its updating state
    // after an exception.
    list.BeginUpdate();
    try {
        list.Clear();
        list.AddStrings(entries);
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

} // namespace

void SetInstallationFolders(const std::vector<std::string>& folders)
{
    // The new list is built before the lock is taken and then replaces the old one as a whole;
    // folders set earlier do not remain.
    std::vector<std::string> kept;
    for (const std::string& f : folders)
        if (!f.empty())
            kept.push_back(rtl::NormalizePath(f));
    const std::lock_guard<std::mutex> lock(g_installationMutex);
    g_installationFolders = std::move(kept);
}

std::vector<std::string> InstallationFolders()
{
    const std::lock_guard<std::mutex> lock(g_installationMutex);
    return g_installationFolders;
}

std::string CheckDeletableFolder(const std::string& path)
{
    if (path.empty())
        RefuseDelete(path, "no folder was named");
    // The returned path, not the caller's text, is what DeleteFolder works on, so the checks and
    // the deletion concern the same name.
    const std::string target = CanonicalParent(path);
    if (target == "/")
        RefuseDelete(path, "it is the root folder");
    const std::string home = HomeFolder();
    // The arguments ask whether the home folder lies inside the target, so "/home" is refused as
    // well as the home folder itself, while folders below it go on to the next check. Home is
    // tried with its links resolved and as written.
    if (!home.empty() && (SameOrInside(Canonical(home), target) || SameOrInside(CleanAbsolute(home), target)))
        RefuseDelete(path, "it is the home folder or holds it");
    // With no installation folders set, the loop finds nothing and the request is refused.
    for (const std::string& folder : InstallationFolders()) {
        // Inside the folder (its links resolved), or the installation folder
        // itself where that is a link.
        if (SameOrInside(target, Canonical(folder)) || target == CanonicalParent(folder))
            return target;
    }
    RefuseDelete(path, "it is not a folder of the installation");
}

void DeleteFolder(const std::string& path)
{
    const std::string target = CheckDeletableFolder(path);
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0)
        RaiseInOut(errno, path);
    // A link is removed by itself; the folder it points to keeps its contents.
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(target.c_str()) != 0)
            RaiseInOut(errno, path);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        RaiseInOut(ENOTDIR, path);

    const fs::path t(target);
    const std::string parent = t.parent_path().string();
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        RaiseInOut(errno, parent);
    try {
        // The device of the target is passed down so that the whole tree is held to it. The result
        // is dropped on purpose of the contract: keeping the running program is not reported as an
        // error.
        DeleteTree(parentFd, t.filename().string(), target, st.st_dev, RunningProgram());
    } catch (...) {
        ::close(parentFd);
        throw;
    }
    ::close(parentFd);
}

void FindFilesContaining(const std::string& folder, std::string_view part, rtl::TStrings& list, bool recurse)
{
    if (folder.empty())
        return;
    // Both sides are upper-cased to ignore case. An empty Part is found in every name, so it lists
    // each file whose name does not begin with ".". The matches are added to List, which is not
    // cleared.
    const std::string upperPart = rtl::UpperCase(part);
    AppendFiles(rtl::IncludeTrailingPathDelimiter(folder), list, recurse, [&](const std::string& name) {
        return rtl::UpperCase(name).find(upperPart) != std::string::npos;
    });
}

void ListFilesInFolder(const std::string& folder, rtl::TStrings& list)
{
    if (folder.empty())
        return;
    AppendFiles(rtl::IncludeTrailingPathDelimiter(folder), list, false, [](const std::string&) { return true; });
}

bool GetFolderFiles(const std::string& folder, rtl::TStrings& list)
{
    try {
        const std::string f = rtl::NormalizePath(folder);
        if (f.empty() || !rtl::DirectoryExists(f))
            return false;
        // The files are gathered in a list of their own, so the caller's list keeps its entries
        // when the folder is missing or reading throws.
        rtl::TStringList files;
        ListFilesInFolder(f, files);
        ReplaceList(list, files);
        return true;
    } catch (...) {
        return false;
    }
}

bool GetFilesByMask(const std::string& mask, rtl::TStrings& list)
{
    try {
        const std::string m = rtl::NormalizePath(mask);
        const std::string folder = rtl::ExtractFilePath(m);
        if (folder.empty() || !rtl::DirectoryExists(folder))
            return false;
        std::string namePattern = rtl::LowerCase(rtl::ExtractFileName(m));
        // "*.*" is widened to "*" so that names without a dot match too. MatchWildcard respects
        // case, which is why pattern and names are both lower-cased.
        if (namePattern.empty() || namePattern == "*.*")
            namePattern = "*";
        rtl::TStringList files;
        AppendFiles(folder, files, false, [&](const std::string& name) {
            return MatchWildcard(namePattern, rtl::LowerCase(name));
        });
        ReplaceList(list, files);
        return true;
    } catch (...) {
        return false;
    }
}

// ============================================================================
// Clipboard
// ============================================================================

bool SetClipboardText(const std::string& s)
{
    try {
        return platform::SetClipboardText(s);
    } catch (...) {
        return false;
    }
}

bool AppendClipboardText(const std::string& s)
{
    try {
        std::string current;
        // If the present text cannot be read nothing is written, so the clipboard is not replaced
        // by the addition alone.
        if (!platform::GetClipboardText(current))
            return false;
        return platform::SetClipboardText(current + "\r\n" + s);
    } catch (...) {
        return false;
    }
}

// ============================================================================
// Waiting
// ============================================================================

TSleeper::TSleeper(std::function<void()> proc, int intervalMs)
    : Timer(std::make_unique<rtl::TTimer>()), Proc(std::move(proc))
{
    // The timer stays off until interval and handler are set. The handler captures this, so the
    // sleeper must stay at one address while the timer lives.
    Timer->SetEnabled(false);
    Timer->SetInterval(std::max(1, intervalMs));
    Timer->OnTimer = [this] { TimerFired(); };
    Timer->SetEnabled(true);
}

// The timer goes with the sleeper, never inside its own handler.
TSleeper::~TSleeper() = default;

void TSleeper::TimerFired()
{
    if (fired_)
        return;
    // Set before Proc runs, because Proc may itself pump messages and bring the timer here again;
    // the second entry then returns at once and Proc runs one time only.
    fired_ = true;
    if (Timer)
        Timer->SetEnabled(false);
    if (Proc) {
        const std::function<void()> proc = Proc; // the call may end the sleeper's wait
        proc();
    }
}

void WaitThenCall(std::function<void()> proc, int intervalMs)
{
    intervalMs = std::max(1, intervalMs);
    // Without an application object there is no event loop to drive a timer, so the thread sleeps
    // and Proc is called directly afterwards.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        if (proc)
            rtl::Application.Guard(proc);
        return;
    }
    TSleeper sleeper(std::move(proc), intervalMs);
    QElapsedTimer clock;
    clock.start();
    // When the application terminates first, the loop ends and Proc may not have been called.
    while (!sleeper.Fired() && !rtl::Application.Terminated()) {
        // The time can be up before the timer event has been handled; the lower bound of 1 then
        // keeps the loop pumping until it has fired.
        const int64_t left = intervalMs - clock.elapsed();
        rtl::Application.SleepWithMessages(int(std::clamp<int64_t>(left, 1, intervalMs)));
    }
}

void SleepWithMessages(int64_t milliseconds)
{
    if (rtl::Application.Terminated())
        return;
    if (!QCoreApplication::instance()) {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // Zero or a negative time does not wait but still handles the messages that are pending.
    if (milliseconds <= 0) {
        rtl::Application.ProcessMessages();
        return;
    }
    // A monotonic clock: no wrap can prolong the wait.
    QElapsedTimer clock;
    clock.start();
    while (!rtl::Application.Terminated()) {
        const int64_t left = milliseconds - clock.elapsed();
        if (left <= 0)
            break;
        // The inner call takes an int, so a longer wait is done in several rounds, each measured
        // against the same clock.
        rtl::Application.SleepWithMessages(int(std::min<int64_t>(left, std::numeric_limits<int>::max())));
    }
}

// ============================================================================
// Exit
// ============================================================================

void DeleteSelfAndExit()
{
    char self[PATH_MAX + 1];
    // readlink adds no terminating NUL; reading at most PATH_MAX bytes leaves room for it in the
    // buffer.
    const ssize_t n = ::readlink("/proc/self/exe", self, PATH_MAX);
    if (n > 0) {
        self[n] = '\0';
        ::unlink(self);
    }
    // _Exit does not flush the streams, so output still in their buffers would be lost without
    // these calls.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // No destructors or exit handlers: the program's objects may still be
    // alive on the stack of the caller.
    std::_Exit(0);
}

// ============================================================================
// URLs and wildcard search
// ============================================================================

namespace {

constexpr std::array<std::string_view, 19> URLPatterns = {
    "http://", "irc://",  "ftp://", "www.",    "mailto:*@*.*", "telnet:", "gopher://", "res://",  "ftp.",     "https://",
    "news://", "news.",   "*.com",  "*.org",   "*.net",        "*.mil",   "*.gov",     "*.co.*",  "*.com.*",
};
constexpr std::array<std::string_view, 11> SchemePatterns = {
    "http://", "ftp://", "www.", "mailto:*@*.*", "telnet:", "gopher://", "res://", "ftp.", "https://", "news://", "news.",
};
constexpr std::array<std::string_view, 7> DomainPatterns = {
    "*.com", "*.org", "*.net", "*.mil", "*.gov", "*.co.*", "*.com.*",
};
// The only kinds of URL that are ever opened.
constexpr std::array<std::string_view, 7> OpenedSchemes = {"http", "https", "ftp", "irc", "mailto", "news", "telnet"};

bool IsOpenedScheme(std::string_view scheme)
{
    return std::find(OpenedSchemes.begin(), OpenedSchemes.end(), rtl::LowerCase(scheme)) != OpenedSchemes.end();
}

bool ContainsPattern(std::string_view s, std::string_view pattern)
{
    // The sign asks WildcardSearch to ignore case, and the 1 to begin at the first character. The
    // pattern may match anywhere in S.
    int start = -1;
    return WildcardSearch(s, pattern, start) > 0;
}

template <size_t N>
bool ContainsAnyPattern(std::string_view s, const std::array<std::string_view, N>& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return ContainsPattern(s, p); });
}

// The scheme S begins with (letters, digits, "+" and "-" before a ":",
// beginning with a letter); empty when there is none.
std::string_view LeadingScheme(std::string_view s)
{
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return {};
    size_t i = 1;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-'))
        ++i;
    return i < s.size() && s[i] == ':' ? s.substr(0, i) : std::string_view();
}

bool CharMatches(char pattern, char c, bool fold)
{
    // A "*" does not get this far, since WildcardSearch deals with it first. "?" and "#" each
    // stand for one character, so neither matches at the end of the text.
    switch (pattern) {
    case '?':
        return true;
    case '#':
        return c >= '0' && c <= '9';
    default:
        return fold ? rtl::LowerChar(pattern) == rtl::LowerChar(c) : pattern == c;
    }
}

// The URL a text of a chat stands for, with its scheme; empty when it is
// not one that may be opened.
std::string URLOfText(const std::string& text)
{
    const std::string_view scheme = LeadingScheme(text);
    if (!scheme.empty()) {
        if (IsOpenedScheme(scheme))
            return text;
        // "user:password@host.com" is a web address; other schemes are refused.
        if (ContainsPattern(text, "*:*@*.*") && ContainsAnyPattern(text, DomainPatterns) &&
            !ContainsAnyPattern(text, SchemePatterns))
            return "http://" + text;
        return {};
    }
    if (!ContainsAnyPattern(text, SchemePatterns) && ContainsAnyPattern(text, DomainPatterns)) {
        if (ContainsPattern(text, "*:*@*.*") || text.find('@') == std::string::npos)
            return "http://" + text;
        return "mailto:" + text;
    }
    if (rtl::StartsText("www.", text) || rtl::StartsText("news.", text))
        return "http://" + text;
    if (rtl::StartsText("ftp.", text))
        return "ftp://" + text;
    return {};
}

} // namespace

int WildcardSearch(std::string_view s, std::string_view pattern, int& start)
{
    // Start carries two things in: its sign selects ignoring case, its size is the position
    // counted from 1. The wider type lets the smallest int be negated. On return Start is the
    // position of the match, or 0.
    const int64_t from = start < 0 ? -int64_t(start) : int64_t(start);
    const bool fold = start < 0;
    start = 0;
    if (s.empty() || pattern.empty() || from == 0 || uint64_t(from) > s.size())
        return 0;
    // Each start position is tried in turn, and the first that matches wins: "ftp." in "see ftp.x"
    // with Start -1 returns the length 4 and sets Start to 5.
    for (size_t p = size_t(from) - 1; p < s.size(); ++p) {
        size_t i = p, j = 0;
        bool star = false;
        size_t starPattern = 0, starText = 0;
        for (;;) {
            if (j == pattern.size()) {
                // A match of the empty text is no match.
                if (i == p)
                    return 0;
                start = int(p + 1);
                return int(i - p);
            }
            // The "*" first takes nothing. The place behind it is remembered, so that a later
            // mismatch can come back and let it take more, which yields the shortest match.
            if (pattern[j] == '*') {
                star = true;
                starPattern = ++j;
                starText = i;
                continue;
            }
            if (i < s.size() && CharMatches(pattern[j], s[i], fold)) {
                ++i;
                ++j;
                continue;
            }
            if (!star)
                break; // try the next start position
            // The "*" takes one more character.
            if (++starText > s.size())
                return 0;
            // The pattern resumes behind the "*" with one more character taken. Once the "*" has
            // run past the end of the text, every remaining tail has been tried, so later start
            // positions cannot match either.
            i = starText;
            j = starPattern;
        }
    }
    return 0;
}

bool LooksLikeURL(std::string_view s)
{
    const std::string lower = rtl::LowerCase(s);
    return ContainsAnyPattern(lower, URLPatterns);
}

std::string CheckedURL(std::string_view s)
{
    std::string text = rtl::Trim(s);
    if (!text.empty() && (text.front() == '\'' || text.front() == '('))
        text.erase(0, 1);
    if (!text.empty() && (text.back() == '\'' || text.back() == ')'))
        text.pop_back();
    text = rtl::Trim(text);
    if (text.empty())
        return {};
    // Control characters, line breaks among them, make the whole text unusable. The cast to
    // unsigned lets the bytes of UTF-8 characters pass.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
        return {};
    const std::string candidate = URLOfText(text);
    if (candidate.empty())
        return {};
    const QUrl url(rtl::ToQString(candidate), QUrl::TolerantMode);
    // The scheme is checked again as QUrl parsed it, because the parsed form is what gets
    // returned.
    if (!url.isValid() || !IsOpenedScheme(rtl::FromQString(url.scheme())))
        return {};
    const std::string scheme = rtl::LowerCase(rtl::FromQString(url.scheme()));
    const bool needsHost = scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "irc";
    // The four schemes above are useless without a host. For the others, such as mailto, the
    // address is in the path, so either part is enough.
    if (needsHost ? url.host().isEmpty() : (url.host().isEmpty() && url.path().isEmpty()))
        return {};
    const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
    return std::string(encoded.constData(), size_t(encoded.size()));
}

bool OpenURL(std::string_view s)
{
    const std::string url = CheckedURL(s);
    return !url.empty() && platform::Launcher().OpenURL(url);
}

bool OpenLocalFile(const std::string& path)
{
    const std::string p = rtl::NormalizePath(path);
    if (p.empty() || !(rtl::FileExists(p) || rtl::DirectoryExists(p)))
        return false;
    // The launcher gets an absolute path, so the result does not depend on its working folder, and
    // a name beginning with "-" cannot be read as an option.
    return platform::Launcher().OpenFile(CleanAbsolute(p));
}

std::string GetURLHost(std::string_view url)
{
    const size_t slashes = url.find("//");
    const size_t from = slashes == std::string_view::npos ? 0 : slashes + 2;
    const size_t end = url.find('/', from);
    return std::string(url.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

bool MatchWildcard(std::string_view pattern, std::string_view text)
{
    size_t i = 0, j = 0;
    size_t starPattern = std::string_view::npos, starText = 0;
    while (i < text.size()) {
        if (j < pattern.size() && pattern[j] == '*') {
            // The latest "*" is remembered and takes nothing at first. Unlike WildcardSearch, the
            // pattern must cover the whole text, "#" has no special meaning and case counts.
            starPattern = j++;
            starText = i;
        } else if (j < pattern.size() && (pattern[j] == '?' || pattern[j] == text[i])) {
            ++i;
            ++j;
        } else if (starPattern != std::string_view::npos) {
            // After a mismatch the latest "*" takes one more character and matching resumes behind
            // it. For "*.txt" and "a.b.txt" the first dot fails at "b", and the retries reach the
            // second dot. Earlier stars need no retry.
            j = starPattern + 1;
            i = ++starText;
        } else {
            return false;
        }
    }
    // When the text is used up, the rest of the pattern may consist of stars alone, since they
    // also match nothing.
    while (j < pattern.size() && pattern[j] == '*')
        ++j;
    return j == pattern.size();
}
