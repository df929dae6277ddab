// Quoting, line breaks, identifiers and delimiters; dates as text and back.
#include "rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace rtl {

// ---- text -------------------------------------------------------------------

std::string AnsiQuotedStr(std::string_view s, char quote)
{
    // The opening quote comes first and each quote inside the text is written twice, so a'b quoted
    // with ' becomes 'a''b'. AnsiExtractQuotedStr relies on that doubling to tell an inner quote
    // from the closing one.
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out + quote;
}

// Takes a quoted text off the front of src and leaves what follows it there. When src does not
// start with the quote, the result is empty and src stays as it was. Without a closing quote
// everything up to the end is taken and src becomes empty.
std::string AnsiExtractQuotedStr(std::string& src, char quote)
{
    if (src.empty() || src[0] != quote)
        return {};
    std::string out;
    size_t i = 1;
    for (; i < src.size(); ++i) {
        if (src[i] == quote) {
            if (i + 1 < src.size() && src[i + 1] == quote) {
                out += quote;
                ++i;
                continue;
            }
            // Steps past the closing quote so that the erase below removes it too.
            ++i;
            break;
        }
        out += src[i];
    }
    src.erase(0, i);
    return out;
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF, so text that already has such pairs
// comes out unchanged.
std::string AdjustLineBreaks(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

bool IsValidIdent(std::string_view s)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || !letter(s[0]))
        return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// The index counts from 1. The range tests stand before the lookup, so 0, negative and too large
// indexes give false without reading s.
bool IsDelimiter(std::string_view delimiters, std::string_view s, int index)
{
    return index >= 1 && index <= int(s.size()) && delimiters.find(s[size_t(index - 1)]) != std::string_view::npos;
}

bool IsPathDelimiter(std::string_view s, int index) { return IsDelimiter("/\\", s, index); }

// The position counts from 1, as IsDelimiter expects, and 0 means none was found: the last "/" of
// "a/b/c" is at 4.
int LastDelimiter(std::string_view delimiters, std::string_view s)
{
    const size_t at = s.find_last_of(delimiters);
    return at == std::string_view::npos ? 0 : int(at) + 1;
}

// ---- dates as text -----------------------------------------------------------

std::string DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt); }

namespace {

[[noreturn]] void BadDate(std::string_view s, const char* what)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

// Numbers of a date text in the order they stand.
bool ReadNumbers(std::string_view s, std::vector<int>& numbers, size_t& end)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    // Stops after three numbers or at the first one with no separator behind it, so "10:30" yields
    // just 10, which TryReadDate refuses as a date.
    while (i < s.size() && numbers.size() < 3) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        int v = 0;
        int count = 0;
        // At most five digits go into one number, which keeps v far from overflow.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && count < 5) {
            v = v * 10 + (s[i++] - '0');
            ++count;
        }
        numbers.push_back(v);
        if (i < s.size() && (s[i] == FormatSettings.DateSeparator || s[i] == '/' || s[i] == '-' || s[i] == '.'))
            ++i;
        else
            break;
    }
    // Tells the caller where the unread text begins; StrToDateTime reads the time from there.
    end = i;
    return !numbers.empty();
}

bool TryReadDate(std::string_view s, TDateTime& result, size_t& end)
{
    std::vector<int> n;
    if (!ReadNumbers(s, n, end) || n.size() < 2)
        return false;
    // The order of day, month and year in the short date format.
    std::string order;
    for (char c : LowerCase(FormatSettings.ShortDateFormat))
        if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos)
            order += c;
    // A format that lacks one of the three letters falls back to day, month, year. Otherwise the
    // first appearance of each letter counts, so "m/d/yyyy" gives "mdy".
    if (order.size() != 3)
        order = "dmy";
    int year = 0, month = 0, day = 0;
    int thisYear, m0, d0;
    DecodeDate(Now(), thisYear, m0, d0);
    // Two numbers are day and month in the format's relative order, and the year is the current
    // one.
    if (n.size() == 2) {
        const std::string dm = order.find('d') < order.find('m') ? "dm" : "md";
        day = n[dm == "dm" ? 0 : 1];
        month = n[dm == "dm" ? 1 : 0];
        year = thisYear;
    } else {
        for (size_t k = 0; k < 3; ++k)
            (order[k] == 'd' ? day : order[k] == 'm' ? month : year) = n[k];
        // A year below 100 is placed in the current century: if this year is 2025, 24 becomes 24 +
        // 2025 / 100 * 100 = 2024.
        if (year < 100 && n[order.find('y')] < 100)
            year += thisYear / 100 * 100;
    }
    return TryEncodeDate(year, month, day, result);
}

bool TryReadTime(std::string_view s, TDateTime& result)
{
    size_t i = 0;
    // Hours, minutes, seconds and milliseconds; parts that the text leaves out stay 0, so "10"
    // reads as ten o'clock.
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    while (count < 4) {
        // Also reached after a separator, so a text ending in one, such as "10:", is refused.
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return false;
        int v = 0, digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            v = v * 10 + (s[i++] - '0');
            ++digits;
        }
        parts[count++] = v;
        if (i < s.size() && count < 3 && (s[i] == FormatSettings.TimeSeparator || s[i] == ':'))
            ++i;
        else if (i < s.size() && count == 3 && (s[i] == '.' || s[i] == FormatSettings.DecimalSeparator))
            ++i;
        else
            break;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    const std::string rest = UpperCase(s.substr(i));
    if (!rest.empty()) {
        const bool am = rest == "AM" || rest == UpperCase(FormatSettings.TimeAMString);
        const bool pm = rest == "PM" || rest == UpperCase(FormatSettings.TimePMString);
        // With a marker the hour must be 1 to 12, and any other trailing text makes the whole
        // reading fail.
        if (!(am || pm) || parts[0] > 12 || parts[0] == 0)
            return false;
        // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives
        // 12 and 3 PM gives 15.
        parts[0] = parts[0] % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(parts[0], parts[1], parts[2], parts[3], result);
}

// The time part counts away from zero on negative dates as well, so date -2 with time 0.25 is
// -2.25, not -1.75.
TDateTime Combine(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

} // namespace

TDateTime StrToDate(std::string_view s)
{
    TDateTime d;
    size_t end;
    if (!TryReadDate(s, d, end) || Trim(s.substr(end)) != "")
        BadDate(s, "date");
    return d;
}

TDateTime StrToTime(std::string_view s)
{
    TDateTime t;
    if (!TryReadTime(s, t))
        BadDate(s, "time");
    return t;
}

TDateTime StrToDateTime(std::string_view s)
{
    // The time starts at 0, so a text holding just a date means midnight of that day.
    TDateTime d, t = 0;
    size_t end;
    if (!TryReadDate(s, d, end))
        BadDate(s, "date and time");
    const std::string rest = Trim(s.substr(end));
    if (!rest.empty() && !TryReadTime(rest, t))
        BadDate(s, "date and time");
    return Combine(d, t);
}

TDateTime IncMonth(TDateTime dt, int months)
{
    int year, month, day, h, n, sec, ms;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, h, n, sec, ms);
    // Counts months from zero so that division and remainder carry across years: January 2024 less
    // one month is 24287, which gives year 2023 and remainder 11, December. The 64-bit sum cannot
    // overflow for large values of months.
    const int64_t total = int64_t(year) * 12 + (month - 1) + months;
    year = int(total / 12);
    month = int(total % 12) + 1;
    // Comes before DaysInMonth because a negative total can also leave month below 1; such totals
    // give a year below 1 and end here.
    if (year < 1 || year > 9999)
        throw EConvertError("Invalid argument to date encode");
    // A day the target month lacks becomes its last day, so 31 January plus one month is 28 or 29
    // February. Going back a month does not restore the 31.
    day = std::min(day, DaysInMonth(year, month));
    return Combine(EncodeDate(year, month, day), EncodeTime(h, n, sec, ms));
}

} // namespace rtl
