/*
 * Gives the program its text, number, date and file helpers. Apart from "%g" and FloatToStr, float
 * output goes through one decimal form: ToDecimal makes up to 18 digits, RoundDigits cuts them and
 * the callers lay them out. Dates are days counted from 1899-12-30 with the time as a fraction,
 * which SplitDateTime turns into whole days and milliseconds before they are decoded. Separators,
 * names and default formats come from the shared FormatSettings at the time of a call. The
 * functions that take a path apart turn its backslashes into slashes first.
 */
#include "rtl/SysUtils.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

// One set for the whole program, read here without a lock, so it should be filled in before
// several threads format text.
TFormatSettings FormatSettings;

// ---- integers -------------------------------------------------------------

std::string IntToStr(int64_t value) { return std::to_string(value); }

// The digits are made from the low end and reversed at the end. The loop body runs at least once,
// so zero gives "0". digits pads but does not cut: 255 gives "00FF" with 4 and "FF" with 1.
std::string IntToHex(uint64_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    do {
        r += hex[value & 15];
        value >>= 4;
    } while (value);
    if (digits > int(r.size()))
        r.append(size_t(digits) - r.size(), '0');
    std::reverse(r.begin(), r.end());
    return r;
}

namespace {

// Reads a sign, a "$" or "0x" prefix and the digits into 64 bits, then checks the caller's range,
// so the 32-bit and 64-bit conversions share one parser. out is written on success alone. Trailing
// blanks make it fail.
bool ParseInteger(std::string_view s, int64_t min, int64_t max, int64_t& out)
{
    // Leading blanks are skipped, as the class library's conversion does.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or a prefix with nothing behind it is not a number.
    if (i >= s.size())
        return false;
    uint64_t magnitude = 0;
    // Parsing as unsigned keeps from_chars from accepting a second sign, so "--5" fails, and
    // leaves room for the magnitude of the smallest int64_t. The test of end refuses trailing
    // text.
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    if (base == 16 && !negative) {
        // Hexadecimal fills the bits of the type, as "$FFFFFFFF" is -1.
        if (max == INT32_MAX && magnitude <= 0xFFFFFFFFull) {
            out = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
            return true;
        }
        // For 64 bits, whatever from_chars accepted fits, so sixteen F digits are -1 as well. In
        // the 32-bit case a larger magnitude falls through to the range check below and fails.
        if (max == INT64_MAX) {
            out = static_cast<int64_t>(magnitude);
            return true;
        }
    }
    if (negative) {
        // Gets the magnitude of min without negating min itself, which would overflow. For
        // INT32_MIN, -(min + 1) + 1 is 2147483648, one more than max.
        if (magnitude > static_cast<uint64_t>(-(min + 1)) + 1)
            return false;
        // The subtraction is done unsigned and then converted, which also reaches INT64_MIN.
        out = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(max))
            return false;
        out = static_cast<int64_t>(magnitude);
    }
    return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view s)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

} // namespace

// value keeps its old content when the answer is False.
bool TryStrToInt(std::string_view s, int32_t& value)
{
    int64_t v;
    if (!ParseInteger(s, INT32_MIN, INT32_MAX, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view s, int64_t& value)
{
    return ParseInteger(s, INT64_MIN, INT64_MAX, value);
}

int32_t StrToInt(std::string_view s)
{
    int32_t v;
    if (!TryStrToInt(s, v))
        RaiseNotInteger(s);
    return v;
}

int64_t StrToInt64(std::string_view s)
{
    int64_t v;
    if (!TryStrToInt64(s, v))
        RaiseNotInteger(s);
    return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def)
{
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

// Takes blanks on both sides and "." as the point, whatever FormatSettings says.
bool TryStrToFloat(std::string_view s, double& value)
{
    std::string t = Trim(s);
    if (t.empty())
        return false;
    // from_chars does not accept a leading plus sign.
    if (t[0] == '+')
        t.erase(0, 1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // isfinite turns away "inf" and "nan", which from_chars reads. value may already be changed
    // when the answer is False, as for "1.5x".
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

double StrToFloat(std::string_view s)
{
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

std::string FloatToStr(double value)
{
    char buf[64];
    // Fifteen significant digits hide the binary tail of a double: 0.1 + 0.2 prints as "0.3".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// ---- text -------------------------------------------------------------------

std::string TrimLeft(std::string_view s)
{
    size_t i = 0;
    // Control bytes count as blanks too. The unsigned cast matters: bytes of 0x80 and above can be
    // negative as char and would otherwise be trimmed as well.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ')
        --n;
    return std::string(s.substr(0, n));
}

// Returns a part of the caller's text without copying, so the result is good as long as that text
// lives. The end is cut first, and i stops at n, so text made of blanks gives an empty view.
std::string_view TrimmedView(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ')
        --n;
    size_t i = 0;
    while (i < n && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return s.substr(i, n - i);
}

std::string Trim(std::string_view s) { return std::string(TrimmedView(s)); }

namespace {

// S with the 26 ASCII letters from First on flipped to the other case,
// eight bytes at a time: a byte's high bit marks it once the byte's low
// seven bits reach First, and again once they pass the last letter; no
// byte carries into the next one. Bytes of 0x80 and above stay.
std::string FlipCase(std::string_view s, char first)
{
    std::string r(s);
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x80 * ones;
    // For 'A' the two constants add 0x3F and 0x25 to each byte. "Z" (0x5A) becomes 0x99 and 0x7F,
    // so the first alone sets the high bit; "[" (0x5B) becomes 0x9A and 0x80, and the second
    // cancels it.
    const uint64_t from = (0x80 - uint64_t(uint8_t(first))) * ones;
    const uint64_t past = (0x80 - uint64_t(uint8_t(first)) - 26) * ones;
    char* const data = r.data();
    const size_t size = r.size();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        const uint64_t low = w & ~highs;
        const uint64_t letters = (low + from) & ~(low + past) & ~w & highs;
        w ^= letters >> 2;  // 0x20, the case bit
        std::memcpy(data + i, &w, 8);
    }
    // Handles the up to seven bytes left over. The difference wraps around as uint8_t, so one
    // comparison tests both ends of the letter range.
    for (; i < size; ++i)
        if (uint8_t(data[i] - first) < 26)
            data[i] = char(data[i] ^ 0x20);
    return r;
}

} // namespace

std::string LowerCase(std::string_view s) { return FlipCase(s, 'A'); }

std::string UpperCase(std::string_view s) { return FlipCase(s, 'a'); }

int CompareText(std::string_view a, std::string_view b)
{
    // Letters compare as upper case, so "_" sorts after "A".
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(UpperChar(a[i]));
        unsigned char y = static_cast<unsigned char>(UpperChar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is the start of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareStr(std::string_view a, std::string_view b)
{
    int c = a.compare(b);
    // std::string_view's compare promises a sign alone; this brings it down to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Equal bytes are passed over before any case conversion.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperChar(a[i]) != UpperChar(b[i]))
            return false;
    return true;
}

// Positions count from 1, and 0 means not found; an empty sub or an offset outside the text gives
// 0 too. Looking for "b" in "abcb" from offset 3 gives 4.
int Pos(std::string_view sub, std::string_view s, int offset)
{
    if (sub.empty() || offset < 1 || size_t(offset) > s.size())
        return 0;
    size_t p = s.find(sub, size_t(offset - 1));
    return p == std::string_view::npos ? 0 : int(p) + 1;
}

// An index below 1 is raised to 1 without shortening count, so index 0 and count 2 on "abc" give
// "ab". A count that runs past the end is cut by substr.
std::string Copy(std::string_view s, int index, int count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || size_t(index) > s.size())
        return {};
    return std::string(s.substr(size_t(index - 1), size_t(count)));
}

bool StartsText(std::string_view prefix, std::string_view s)
{
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s)
{
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// Quotes inside are doubled: it's becomes 'it''s'.
std::string QuotedStr(std::string_view s)
{
    std::string r = "'";
    for (char c : s) {
        r += c;
        if (c == '\'')
            r += c;
    }
    return r + "'";
}

std::string StringOfChar(char c, int count) { return count > 0 ? std::string(size_t(count), c) : std::string(); }

std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, unsigned flags)
{
    if (oldPattern.empty())
        return std::string(s);
    const bool ignoreCase = flags & rfIgnoreCase;
    const std::string hay = ignoreCase ? LowerCase(s) : std::string(s);
    // The search runs in lower-cased copies while the output is taken from s. This works because
    // LowerCase changes ASCII letters in place, so the positions in both texts agree.
    const std::string needle = ignoreCase ? LowerCase(oldPattern) : std::string(oldPattern);
    std::string result;
    size_t from = 0;
    while (true) {
        size_t p = hay.find(needle, from);
        if (p == std::string::npos)
            break;
        result.append(s.substr(from, p - from));
        result.append(newPattern);
        // Goes on behind the match in the source text, so replacing "a" by "aa" does not find its
        // own output again.
        from = p + needle.size();
        if (!(flags & rfReplaceAll))
            break;
    }
    result.append(s.substr(from));
    return result;
}

// ---- Format -------------------------------------------------------------------

namespace {

// Widths and precisions beyond this are refused rather than allocated.
constexpr int kMaxFormatNumber = 1 << 20;
// Floats carry at most this many significant digits, as in the class library.
constexpr int kMaxFloatDigits = 18;

[[noreturn]] void FormatError(std::string_view fmt)
{
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// A finite double as decimal digits: |value| = 0.Digits * 10^Exponent.
// Digits has no leading or trailing zeros; it is empty for zero.
struct DecimalDigits {
    std::string Digits;
    int Exponent = 0;
    bool Negative = false;
};

// Expects a finite value. 1234.5 gives Digits "12345" and Exponent 4; 0.0625 gives "625" and -1.
DecimalDigits ToDecimal(double d)
{
    DecimalDigits r;
    r.Negative = std::signbit(d);
    if (d == 0)
        return r;
    char buf[64];
    // 18 significant digits, correctly rounded: "d.ddddddddddddddddde+X".
    std::snprintf(buf, sizeof buf, "%.*e", kMaxFloatDigits - 1, std::fabs(d));
    // Picking out the digits skips the point, whatever character the C locale uses for it. The
    // printed exponent belongs to a form with one digit before the point, hence the + 1.
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            r.Digits += *p;
    r.Exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (!r.Digits.empty() && r.Digits.back() == '0')
        r.Digits.pop_back();
    return r;
}

// Keeps Count significant digits, rounding half away from zero.
void RoundDigits(DecimalDigits& r, int count)
{
    // With nothing to cut the value stays as it is. This also covers a zero with its empty Digits,
    // so the reads by index below stay inside the string.
    if (count >= int(r.Digits.size()))
        return;
    // count drops to zero or below for values that are small against the wanted decimals. With two
    // decimals, 0.004 has count 0 and a first digit below 5, so it becomes zero; 0.006 goes on and
    // rounds up to 0.01.
    if (count < 0 || (count == 0 && r.Digits[0] < '5')) {
        r.Digits.clear();
        r.Exponent = 0;
        return;
    }
    const bool up = r.Digits[size_t(count)] >= '5';
    r.Digits.resize(size_t(count));
    if (up) {
        // Carries to the left through nines. 9.96 cut to two digits becomes "00", then gets a "1"
        // in front and a higher exponent, which reads as 10.
        int k = count - 1;
        while (k >= 0 && r.Digits[size_t(k)] == '9')
            r.Digits[size_t(k--)] = '0';
        if (k >= 0) {
            ++r.Digits[size_t(k)];
        } else {
            r.Digits.insert(r.Digits.begin(), '1');
            ++r.Exponent;
        }
    }
    while (!r.Digits.empty() && r.Digits.back() == '0')
        r.Digits.pop_back();
    if (r.Digits.empty())
        r.Exponent = 0;
}

std::string NonFinite(double d)
{
    if (std::isnan(d))
        return "NAN";
    return d < 0 ? "-INF" : "INF";
}

// Digits of R (|value| = 0.Digits * 10^Exponent) written with Decimals
// digits after the point.
std::string DigitsFixed(const DecimalDigits& r, int decimals)
{
    // Positions outside the stored digits read as "0". That covers the zeros between the point and
    // the first digit as well as those after the last: 0.0625 with four decimals asks for
    // positions -1 to 2.
    auto digitAt = [&](int index) {
        return index >= 0 && index < int(r.Digits.size()) ? r.Digits[size_t(index)] : '0';
    };
    // A value that was rounded to nothing has no digits left and loses its minus, so -0.001 with
    // two decimals is "0.00".
    std::string out = r.Negative && !r.Digits.empty() ? "-" : "";
    if (r.Exponent <= 0)
        out += '0';
    for (int k = 0; k < r.Exponent; ++k)
        out += digitAt(k);
    if (decimals > 0) {
        out += '.';
        for (int k = 0; k < decimals; ++k)
            out += digitAt(r.Exponent + k);
    }
    return out;
}

// "-ddd.ddd" with Decimals digits after the point ("." stands for the separator).
std::string FixedText(double d, int decimals)
{
    if (!std::isfinite(d))
        return NonFinite(d);
    DecimalDigits r = ToDecimal(d);
    // Exponent is the count of digits before the point, so adding decimals gives the significant
    // digits to keep. 2.675 with two decimals gives "2.67", because the nearest double lies just
    // below it; 0.125 is exact and gives "0.13".
    RoundDigits(r, r.Exponent + decimals);
    return DigitsFixed(r, decimals);
}

// "-d.ddd...E+ddd" with Precision significant digits and at least three
// exponent digits.
std::string ExponentText(double d, int precision)
{
    if (!std::isfinite(d))
        return NonFinite(d);
    DecimalDigits r = ToDecimal(d);
    RoundDigits(r, precision);
    std::string out = r.Negative && !r.Digits.empty() ? "-" : "";
    for (int k = 0; k < precision; ++k) {
        out += k < int(r.Digits.size()) ? r.Digits[size_t(k)] : '0';
        if (k == 0 && precision > 1)
            out += '.';
    }
    // Exponent belongs to the form 0.Digits, while the text has one digit before the point, so it
    // is one less here: 1234.5 has Exponent 4 and prints "E+003".
    const int exponent = r.Digits.empty() ? 0 : r.Exponent - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + buf;
}

std::string GroupThousands(const std::string& digits)
{
    // digits: optional "-", integer digits, optional fraction
    size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    size_t dot = digits.find('.');
    size_t intEnd = dot == std::string::npos ? digits.size() : dot;
    std::string out = digits.substr(0, start);
    for (size_t i = start; i < intEnd; ++i) {
        out += digits[i];
        // A separator follows a digit when a multiple of three is still to come: in "1234567"
        // after the 1, with six left, and after the 4, with three left. A zero ThousandSeparator
        // turns grouping off.
        size_t left = intEnd - i - 1;
        if (left > 0 && left % 3 == 0 && FormatSettings.ThousandSeparator)
            out += FormatSettings.ThousandSeparator;
    }
    if (dot != std::string::npos) {
        out += FormatSettings.DecimalSeparator;
        out += digits.substr(dot + 1);
    }
    return out;
}

// Meant for text that is still ungrouped. After GroupThousands a "." may be a thousand separator
// and would be replaced as well.
std::string LocalDecimal(std::string s)
{
    for (char& c : s)
        if (c == '.')
            c = FormatSettings.DecimalSeparator;
    return s;
}

} // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    return Format(fmt, std::vector<FormatArg>(args));
}

// Goes through fmt once; i is the reading position and argIndex the next argument, both shared
// with the lambdas below. A missing argument, one of the wrong kind or an unfinished specifier
// raises through FormatError, while surplus arguments are ignored.
std::string Format(std::string_view fmt, const std::vector<FormatArg>& args)
{
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    auto nextInt = [&](int& value) {
        if (argIndex >= args.size() || !std::holds_alternative<int64_t>(args[argIndex].Value))
            FormatError(fmt);
        const int64_t n = std::get<int64_t>(args[argIndex++].Value);
        if (n > kMaxFormatNumber)
            FormatError(fmt);
        // A negative "*" argument ends up as -1, the mark for a width or precision that was not
        // given.
        value = int(std::max<int64_t>(n, -1));
    };
    // A number of the specifier: digits, or "*" taking the next argument.
    auto readNumber = [&](int& value) -> bool {
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            nextInt(value);
            return true;
        }
        size_t b = i;
        int64_t n = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            n = n * 10 + (fmt[i++] - '0');
            // Tested after each digit, so n cannot overflow however long the number in the format
            // is.
            if (n > kMaxFormatNumber)
                FormatError(fmt);
        }
        if (b == i)
            return false;
        value = int(n);
        return true;
    };
    while (i < fmt.size()) {
        char c = fmt[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= fmt.size())
            FormatError(fmt);
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." prec] type
        const size_t specStart = i;
        const size_t argStart = argIndex;
        int number = -1;
        // A number is an index when ":" follows it. A "*" has used up an argument by then, so the
        // other branch puts back argIndex as well as i.
        if (readNumber(number) && i < fmt.size() && fmt[i] == ':') {
            ++i;
            if (number < 0)
                FormatError(fmt);
            // The index also sets where later specifiers go on: in "%1:s %s" the second one takes
            // argument 2, counted from 0.
            argIndex = size_t(number);
        } else {
            // Not an index: read the same text again as the width.
            i = specStart;
            argIndex = argStart;
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        // In "%-8.3f" the width is 8 and the precision 3. A "." without a number behind it means
        // precision 0, which differs from none at all.
        int width = -1, prec = -1;
        readNumber(width);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (!readNumber(prec))
                prec = 0;
        }
        if (i >= fmt.size())
            FormatError(fmt);
        char type = LowerChar(fmt[i++]);
        if (argIndex >= args.size())
            FormatError(fmt);
        const TVarRec& v = args[argIndex++].Value;
        std::string text;
        switch (type) {
        case 'd':
        case 'u': {
            if (!std::holds_alternative<int64_t>(v))
                FormatError(fmt);
            int64_t n = std::get<int64_t>(v);
            // The low 32 bits are read as unsigned, so -1 prints as 4294967295.
            if (type == 'u' && n < 0)
                n = int64_t(uint32_t(n));
            // Negated in unsigned arithmetic, which also works for the smallest int64_t, whose
            // magnitude does not fit the signed type.
            const uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
            text = std::to_string(magnitude);
            // The precision is the least number of digits and does not count the sign, so "%.3d"
            // prints -5 as "-005".
            if (prec > 0 && int(text.size()) < prec)
                text.insert(0, size_t(prec) - text.size(), '0');
            if (n < 0)
                text.insert(0, 1, '-');
            break;
        }
        case 'x': {
            if (!std::holds_alternative<int64_t>(v))
                FormatError(fmt);
            int64_t n = std::get<int64_t>(v);
            // A negative number that fits 32 bits is shown with eight digits, so -1 is "FFFFFFFF";
            // one below INT32_MIN keeps its sixteen.
            uint64_t u = (n < 0 && n >= INT32_MIN) ? uint32_t(n) : uint64_t(n);
            text = IntToHex(u, prec > 0 ? prec : 1);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            // Integers are accepted for the float specifiers too and converted here.
            double d;
            if (std::holds_alternative<double>(v))
                d = std::get<double>(v);
            else if (std::holds_alternative<int64_t>(v))
                d = double(std::get<int64_t>(v));
            else
                FormatError(fmt);
            if (type == 'e') {
                text = LocalDecimal(ExponentText(d, prec < 0 ? 15 : std::clamp(prec, 1, kMaxFloatDigits)));
            } else if (type == 'g') {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : std::clamp(prec, 1, kMaxFloatDigits), d);
                text = LocalDecimal(buf);
            } else {
                // Two decimals are the default. With "," and "." as separators, "%n" prints 1234.5
                // as "1,234.50".
                const std::string fixed = FixedText(d, prec < 0 ? 2 : std::min(prec, kMaxFloatDigits));
                text = type == 'f' ? LocalDecimal(fixed) : GroupThousands(fixed);
            }
            break;
        }
        case 'p': {
            if (!std::holds_alternative<const void*>(v))
                FormatError(fmt);
            text = IntToHex(reinterpret_cast<uintptr_t>(std::get<const void*>(v)), 16);
            break;
        }
        case 's': {
            if (!std::holds_alternative<std::string>(v))
                FormatError(fmt);
            text = std::get<std::string>(v);
            // For text the precision is the greatest length, counted in bytes.
            if (prec >= 0 && text.size() > size_t(prec))
                text.resize(size_t(prec));
            break;
        }
        default:
            FormatError(fmt);
        }
        // The width pads and does not cut; longer text is written in full.
        if (width > 0 && text.size() < size_t(width)) {
            if (left)
                text.append(size_t(width) - text.size(), ' ');
            else
                text.insert(0, size_t(width) - text.size(), ' ');
        }
        out += text;
    }
    return out;
}

// ---- float and currency formats ---------------------------------------------

namespace {

// minDigits pads with zeros, so 5 with two digits is "E+05", or "E05" without plusSign. A minus is
// written in both cases.
std::string ExponentPart(int exponent, int minDigits, bool plusSign)
{
    std::string digits = std::to_string(std::abs(exponent));
    if (int(digits.size()) < minDigits)
        digits.insert(0, size_t(minDigits) - digits.size(), '0');
    return std::string("E") + (exponent < 0 ? "-" : plusSign ? "+" : "") + digits;
}

// number comes without a sign, because the format decides where the minus goes. For 1.50 and "$",
// format 0 gives "($1.50)", 5 gives "-1.50$", and the others give "-$1.50".
std::string CurrencyPlaced(std::string number, bool negative)
{
    const std::string& cs = FormatSettings.CurrencyString;
    if (!negative) {
        switch (FormatSettings.CurrencyFormat) {
        case 1: return number + cs;
        case 2: return cs + " " + number;
        case 3: return number + " " + cs;
        default: return cs + number;
        }
    }
    switch (FormatSettings.NegCurrFormat) {
    case 0: return "(" + cs + number + ")";
    case 5: return "-" + number + cs;
    default: return "-" + cs + number;
    }
}

} // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    // At least two digits, so the decimal separator of the exponent form has a digit behind it.
    precision = std::clamp(precision, 2, kMaxFloatDigits);
    DecimalDigits r = ToDecimal(value);
    switch (format) {
    case ffExponent: {
        RoundDigits(r, precision);
        std::string out = r.Negative && !r.Digits.empty() ? "-" : "";
        for (int k = 0; k < precision; ++k) {
            out += k < int(r.Digits.size()) ? r.Digits[size_t(k)] : '0';
            if (k == 0)
                out += FormatSettings.DecimalSeparator;
        }
        return out + ExponentPart(r.Digits.empty() ? 0 : r.Exponent - 1, std::clamp(digits, 0, 4), true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        digits = std::clamp(digits, 0, kMaxFloatDigits);
        // With more whole digits than the precision covers, the fixed form would have to fill up
        // with zeros that the value does not have. The general form switches to an exponent for
        // the same condition.
        if (r.Exponent > precision)
            return FloatToStrF(value, ffGeneral, precision, 0);
        // The tighter of the two limits wins: 1234.5678 with precision 6 and 4 digits keeps six
        // digits and prints as "1234.5700".
        RoundDigits(r, std::min(precision, r.Exponent + digits));
        // Decided after rounding, so a value that rounds to zero carries no minus. The sign is
        // then taken off r, since the currency formats place it themselves.
        const bool negative = r.Negative && !r.Digits.empty();
        r.Negative = false;
        const std::string fixed = DigitsFixed(r, digits);
        if (format == ffFixed)
            return (negative ? "-" : "") + LocalDecimal(fixed);
        const std::string grouped = GroupThousands(fixed);
        if (format == ffNumber)
            return (negative ? "-" : "") + grouped;
        return CurrencyPlaced(grouped, negative);
    }
    case ffGeneral:
    default: {
        RoundDigits(r, precision);
        if (r.Digits.empty())
            return "0";
        const std::string sign = r.Negative ? "-" : "";
        // 0.0001 has Exponent -3 and is still written plainly; 0.00001 has -4 and becomes "1E-5".
        if (r.Exponent > precision || r.Exponent < -3) {
            std::string out = sign + r.Digits.substr(0, 1);
            if (r.Digits.size() > 1)
                out += FormatSettings.DecimalSeparator + r.Digits.substr(1);
            return out + ExponentPart(r.Exponent - 1, std::clamp(digits, 0, 4), false);
        }
        // As many decimals as there are digits behind the point: 12.5 has three digits and
        // Exponent 2, so one.
        const int decimals = std::max(0, int(r.Digits.size()) - r.Exponent);
        r.Negative = false;
        return sign + LocalDecimal(DigitsFixed(r, decimals));
    }
    }
}

namespace {

// One section of a picture format, read once.
struct Picture {
    std::string Before, After;  // literal text around the number
    int MinInt = 0;             // "0" before the point
    int MinDec = 0, MaxDec = 0; // "0" and all placeholders after it
    bool Thousands = false;
    bool Scientific = false;
    // Set for "E+", where a positive exponent shows its plus sign, and not for "E-".
    bool ExpPlus = false;
    // The zeros behind "E+" or "E-", the least number of exponent digits to show.
    int ExpDigits = 0;
    // Set by the first placeholder or point. From then on literal text goes to After, and a
    // section without it prints its text alone.
    bool HasNumber = false;
};

// "$#,##0.00 net" gives Before "$", Thousands, MinInt 1, MinDec and MaxDec 2, and After " net".
// Once done is set, later placeholders are plain text.
Picture ReadPicture(std::string_view s)
{
    Picture p;
    bool afterPoint = false, done = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        std::string& literal = p.HasNumber ? p.After : p.Before;
        if (c == '"' || c == '\'') {
            const size_t end = s.find(c, i + 1);
            // A quote that is not closed takes the rest of the section.
            literal += s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1);
            i = end == std::string_view::npos ? s.size() : end;
        } else if (!done && (c == '0' || c == '#')) {
            p.HasNumber = true;
            if (afterPoint) {
                // A "0" behind a "#" makes the places before it fixed as well, so ".#0" gives
                // MinDec 2.
                ++p.MaxDec;
                if (c == '0')
                    p.MinDec = p.MaxDec;
            } else if (c == '0') {
                ++p.MinInt;
            }
        } else if (!done && c == '.' && !afterPoint) {
            p.HasNumber = true;
            afterPoint = true;
        } else if (!done && c == ',') {
            p.Thousands = true;
        } else if (!done && p.HasNumber && (c == 'E' || c == 'e') && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            p.Scientific = true;
            p.ExpPlus = s[i + 1] == '+';
            i += 2;
            while (i < s.size() && s[i] == '0') {
                ++p.ExpDigits;
                ++i;
            }
            // The loop's own ++i follows, so this steps back to keep the character after the
            // exponent zeros from being skipped.
            --i;
            done = true;
        } else {
            if (p.HasNumber)
                done = true;
            literal += c;
        }
    }
    return p;
}

// Works on the magnitude alone; FormatFloat adds the sign and the literal text.
std::string PictureNumber(const Picture& p, double magnitude)
{
    DecimalDigits r = ToDecimal(magnitude);
    r.Negative = false;
    std::string number;
    if (p.Scientific) {
        RoundDigits(r, 1 + p.MaxDec);
        const int exponent = r.Digits.empty() ? 0 : r.Exponent - 1;
        // Exponent 1 places the point behind the first digit. With "0.00E+00", 1234.5 is cut to
        // the digits "123" and prints as "1.23E+03".
        r.Exponent = r.Digits.empty() ? 0 : 1;
        number = DigitsFixed(r, p.MaxDec);
        while (int(number.size()) - int(number.find('.')) - 1 > p.MinDec && p.MaxDec > 0 && number.back() == '0')
            number.pop_back();
        if (!number.empty() && number.back() == '.')
            number.pop_back();
        return LocalDecimal(number) + ExponentPart(exponent, p.ExpDigits, p.ExpPlus);
    }
    RoundDigits(r, r.Exponent + p.MaxDec);
    number = DigitsFixed(r, p.MaxDec);
    const size_t point = number.find('.');
    if (point != std::string::npos) {
        size_t keep = number.size();
        // Trailing zeros go until MinDec places remain: "0.0##" shows 1.5 as "1.5". With "0.##" a
        // 2 loses all its decimals, and the resize below then drops the point too.
        while (keep > point + 1 + size_t(p.MinDec) && number[keep - 1] == '0')
            --keep;
        number.resize(keep == point + 1 ? point : keep);
    }
    const size_t intEnd = std::min(number.find('.'), number.size());
    std::string whole = number.substr(0, intEnd);
    const std::string fraction = number.substr(intEnd);
    // Without a "0" before the point a zero whole part is left out, so "#.##" shows 0.5 as ".5".
    if (whole == "0" && p.MinInt == 0)
        whole.clear();
    // "000" shows 7 as "007".
    if (int(whole.size()) < p.MinInt)
        whole.insert(0, size_t(p.MinInt) - whole.size(), '0');
    if (p.Thousands && !whole.empty())
        return GroupThousands(whole + fraction);
    return whole + LocalDecimal(fraction);
}

} // namespace

std::string FormatFloat(std::string_view format, double value)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    // Splits at each ";" outside quotes into at most three sections. The loop runs one place past
    // the end to close the last section, which also happens when a quote is left open.
    for (size_t i = 0; i <= format.size(); ++i) {
        if (i < format.size() && quote) {
            if (format[i] == quote)
                quote = 0;
        } else if (i < format.size() && (format[i] == '"' || format[i] == '\'')) {
            quote = format[i];
        } else if (i == format.size() || format[i] == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
            if (sections.size() == 3)
                break;
        }
    }
    if (format.empty())
        return FloatToStr(value);
    Picture p = ReadPicture(sections[0]);
    bool sign = value < 0;
    // The negative section brings its own marks, so no minus is added: "0.0;(0.0)" shows -2.5 as
    // "(2.5)". An empty second section falls back to the first one with a minus.
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
        p = ReadPicture(sections[1]);
        sign = false;
    }
    std::string number = p.HasNumber ? PictureNumber(p, std::fabs(value)) : std::string();
    // Judged on the rounded text and not on the value, so 0.001 with "0.00" takes the third
    // section if there is one, and -0.001 does not show as "-0.00".
    const bool zero = number.find_first_of("123456789") == std::string::npos;
    if (zero && sections.size() > 2 && !sections[2].empty()) {
        p = ReadPicture(sections[2]);
        number = p.HasNumber ? PictureNumber(p, 0) : std::string();
        sign = false;
    }
    return p.Before + (sign && !zero ? "-" : "") + number + p.After;
}

double CurrToDouble(Currency value) { return double(value) / double(CurrencyScale); }

Currency DoubleToCurr(double value)
{
    const double scaled = std::round(value * double(CurrencyScale));
    // Written as a negated range test so that a NaN fails too. The upper bound is exclusive, since
    // 2 to the power of 63 is the first value past the type.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
        throw EOverflow("Floating point overflow");
    return Currency(scaled);
}

bool TryStrToCurr(std::string_view s, Currency& value)
{
    std::string_view t = s;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Whole part and four decimals, the fifth decimal rounding half away from zero.
    constexpr uint64_t limit = uint64_t(INT64_MAX) + 1;
    uint64_t scaled = 0;
    // Stays -1 until the separator is seen, then counts the decimals read. A second separator
    // therefore fails the digit test below.
    int decimals = -1;
    bool digits = false, roundUp = false;
    const auto push = [&](unsigned d) {
        // Tested before the multiplication, so scaled stays at or below limit and cannot wrap.
        if (scaled > (limit - d) / 10)
            return false;
        scaled = scaled * 10 + d;
        return true;
    };
    for (char c : t) {
        if (c == FormatSettings.DecimalSeparator && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digits = true;
        // The fifth decimal decides the rounding, and the ones after it just have to be digits:
        // "1.23455" gives 12346, while "1.23454999" gives 12345.
        if (decimals >= 4) {
            if (decimals == 4)
                roundUp = c >= '5';
            ++decimals;
            continue;
        }
        if (!push(unsigned(c - '0')))
            return false;
        if (decimals >= 0)
            ++decimals;
    }
    // A sign or separator alone is refused, while "5." and ".5" pass.
    if (!digits)
        return false;
    // Fills up to four decimals, so "1.5" goes from 15 to 15000.
    for (int d = std::max(decimals, 0); d < 4; ++d)
        if (!push(0))
            return false;
    if (roundUp)
        ++scaled;
    // The negative side reaches one further than the positive. That last value is returned as
    // INT64_MIN directly, because its magnitude does not fit int64_t.
    if (scaled > (negative ? limit : limit - 1))
        return false;
    value = negative ? (scaled == limit ? INT64_MIN : -int64_t(scaled)) : int64_t(scaled);
    return true;
}

Currency StrToCurr(std::string_view s)
{
    Currency v;
    if (!TryStrToCurr(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

std::string CurrToStr(Currency value)
{
    const bool negative = value < 0;
    // Adding one before the negation keeps the smallest value from overflowing; the one is put
    // back in unsigned arithmetic.
    const uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    const uint64_t whole = uint64_t(magnitude / CurrencyScale);
    uint64_t fraction = uint64_t(magnitude % CurrencyScale);
    std::string out = (negative ? "-" : "") + std::to_string(whole);
    if (fraction != 0) {
        std::string f = std::to_string(fraction);
        // 12.05 is held as 120500, whose remainder is 500. The padding makes it "0500", and
        // dropping the trailing zeros leaves "05"; without the padding it would read as 12.5.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        out += FormatSettings.DecimalSeparator + f;
    }
    return out;
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits)
{
    return FloatToStrF(CurrToDouble(value), format, kMaxFloatDigits, digits);
}

std::string FormatCurr(std::string_view format, Currency value)
{
    return FormatFloat(format, CurrToDouble(value));
}

// ---- date and time ----------------------------------------------------------

namespace {

// Days from 0001-01-01 (day 1) in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int y, int m, int d)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day is the last day of its year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 2000-03-01 the era is 5 and doe is 0, so the result
    // is 5 * 146097 - 719468 = 11017.
    return era * 146097 + int64_t(doe) - 719468; // days since 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    // Undoes DaysFromCivil with the same March-based years: 11017 leads back to era 5 and day 0 of
    // it, which is 2000-03-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days gone by, so that the division by 365 does not slip
    // into the next year on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February move back to the calendar year they were taken from.
    y = int(yy + (m <= 2));
}

// Whole days and milliseconds of the day; negative values count days before
// 1899-12-30 with the fraction as a positive time, as the class library does.
void SplitDateTime(TDateTime dt, int64_t& days, int64_t& msOfDay)
{
    // Values outside 0001-01-01 .. 9999-12-31 read as the nearest end.
    constexpr double kLastMs = (MSecsPerDay - 1) / MSecsPerDay;
    // A NaN or infinity reads as day 0. It has to be caught here, because the conversions to
    // integers below are not defined for it.
    if (!std::isfinite(dt))
        dt = 0;
    dt = std::clamp(dt, -693593.0 - kLastMs, 2958465.0 + kLastMs);
    // Cuts toward zero and not downward, so -1.25 is day -1 at 06:00.
    double whole = std::trunc(dt);
    double frac = std::fabs(dt - whole);
    msOfDay = int64_t(std::llround(frac * MSecsPerDay));
    days = int64_t(whole);
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which becomes day 2 at
    // midnight. Without this step DecodeTime would answer hour 24.
    if (msOfDay >= int64_t(MSecsPerDay)) {
        msOfDay -= int64_t(MSecsPerDay);
        days += dt < 0 ? -1 : 1;
    }
}

} // namespace

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Gives 0 for a month outside 1 to 12, so the table is not read out of range.
int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // The month is tested before DaysInMonth is asked, and result stays unchanged on failure.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    result = double(DaysFromCivil(year, month, day)) + UnixDateDelta;
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    // The sum is made in whole milliseconds and divided once, so 06:00 gives exactly 0.25.
    result = ((hour * 3600.0 + min * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError("Invalid argument to time encode");
    return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    int64_t days, ms;
    SplitDateTime(dt, days, ms);
    // SplitDateTime counts from 1899-12-30 and CivilFromDays from 1970-01-01; the difference is
    // taken off in between.
    CivilFromDays(days - int64_t(UnixDateDelta), year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    int64_t days, ms;
    SplitDateTime(dt, days, ms);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

int DayOfWeek(TDateTime dt)
{
    int64_t days, ms;
    SplitDateTime(dt, days, ms);
    // 1899-12-30 was a Saturday.
    int64_t r = (days + 6) % 7;
    // The remainder takes the sign of days, so dates before the start need lifting into 0 to 6.
    // Day 0 gives 6 and so the answer 7 for Saturday, day 1 gives 1 for Sunday.
    if (r < 0)
        r += 7;
    return int(r) + 1;
}

TDateTime Now()
{
    // localtime_r reads the zone once per process, not at every call. Its
    // result is kept for the calls within the same second (the conversion
    // is most of a call's cost); a zone set anew with tzset changes the
    // zone's names or offset and so converts again.
    struct Second {
        bool Valid = false;
        time_t Secs = 0;
        long Zone = 0;
        const char* Names[2] = {};
        double Day = 0;      // the local date
        int64_t TimeMs = 0;  // the local time of day of the second's start
    };
    // One per thread, so the kept conversion needs no lock.
    thread_local Second last;
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const time_t secs = ts.tv_sec;
    // The names are compared as pointers, not as text.
    if (!last.Valid || last.Secs != secs || last.Zone != ::timezone || last.Names[0] != ::tzname[0] ||
        last.Names[1] != ::tzname[1]) {
        struct tm lt;
        ::localtime_r(&secs, &lt);
        last.Valid = true;
        last.Secs = secs;
        last.Zone = ::timezone;
        last.Names[0] = ::tzname[0];
        last.Names[1] = ::tzname[1];
        last.Day = double(DaysFromCivil(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday)) + UnixDateDelta;
        last.TimeMs = (int64_t(lt.tm_hour) * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000;
    }
    // The milliseconds come from the fresh clock reading, so the time moves on between calls that
    // share a kept second.
    const int64_t ms = last.TimeMs + ts.tv_nsec / 1000000;
    return last.Day + double(ms) / MSecsPerDay;
}

// Rounds down, which leaves midnight of the current local day.
TDateTime Date() { return std::floor(Now()); }
TDateTime Time()
{
    // The clock is read once, so the day taken off belongs to the same moment as the time.
    TDateTime n = Now();
    return n - std::floor(n);
}

// No time zone is applied here or in DateTimeToUnix: the date comes out in the zone the seconds
// were counted in, UTC for Unix time.
TDateTime UnixToDateTime(int64_t seconds) { return UnixDateDelta + double(seconds) / SecsPerDay; }

// Rounds to the nearest second, because a second is not an exact fraction of a day in a double.
int64_t DateTimeToUnix(TDateTime dt) { return int64_t(std::llround((dt - UnixDateDelta) * SecsPerDay)); }

namespace {

// Pads to the given length but does not cut, so 7 with two digits is "07" and 123 stays "123".
void AppendNumber(std::string& out, int v, size_t digits)
{
    std::string t = std::to_string(v);
    if (t.size() < digits)
        out.append(digits - t.size(), '0');
    out += t;
}

// Whether an hour token, whose format goes on with Rest, reads on a 12-hour
// clock: the first "a" ahead of it outside quotes (before another hour
// token) starts am/pm, a/p or ampm.
bool TwelveHourAhead(std::string_view rest)
{
    char quote = 0;
    for (size_t k = 0; k < rest.size(); ++k) {
        const char ch = rest[k];
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (LowerChar(ch) == 'h') {
            return false;
        } else if (LowerChar(ch) == 'a') {
            const std::string_view r = rest.substr(k);
            return StartsText("am/pm", r) || StartsText("a/p", r) || StartsText("ampm", r);
        }
    }
    return false;
}

// Appends token by token and takes letters in either case. depth counts the formats nested through
// "c", "t" and five or more "d"; at two these print nothing, so a setting that names itself cannot
// recurse without end.
void FormatInto(std::string& out, std::string_view fmt, TDateTime dt, int depth)
{
    int year, month, day, hour, min, sec, msec;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
    const int dow = DayOfWeek(dt);
    // The last letter of the format: "m" right after an hour token means minutes.
    char lastToken = 0;
    size_t i = 0;
    // The length of the run of one letter from i on, without regard to case.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < fmt.size() && LowerChar(fmt[i + n]) == c)
            ++n;
        return n;
    };
    while (i < fmt.size()) {
        const char raw = fmt[i];
        char c = LowerChar(raw);
        if (raw == '"' || raw == '\'') {
            size_t end = fmt.find(raw, i + 1);
            // A quote that is not closed takes the rest of the format.
            if (end == std::string_view::npos)
                end = fmt.size();
            out.append(fmt.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            // Separators and quoted text leave lastToken alone, so "h:mm" and "hh mm" both show
            // minutes. It is "n" afterwards, so a later "m" means the month again.
            if (c == 'm' && lastToken == 'h')
                c = 'n';
            lastToken = c;
        }
        switch (c) {
        case 'c':
            ++i;
            if (depth < 2) {
                FormatInto(out, FormatSettings.ShortDateFormat, dt, depth + 1);
                // Midnight shows the date alone, even when milliseconds are left.
                if (hour || min || sec) {
                    out += ' ';
                    FormatInto(out, FormatSettings.LongTimeFormat, dt, depth + 1);
                }
            }
            break;
        case 'y': {
            size_t n = run('y');
            i += n;
            if (n <= 2)
                AppendNumber(out, year % 100, 2);
            else
                AppendNumber(out, year, 4);
            break;
        }
        case 'm': {
            size_t n = run('m');
            i += n;
            // The run length is also the padding: March is "3" for "m" and "03" for "mm".
            if (n <= 2)
                AppendNumber(out, month, n);
            else if (n == 3)
                out += FormatSettings.ShortMonthNames[month - 1];
            else
                out += FormatSettings.LongMonthNames[month - 1];
            break;
        }
        case 'd': {
            // One or two letters print the day number, three or four the name of the weekday, five
            // the short date format and more than that the long one.
            size_t n = run('d');
            i += n;
            if (n <= 2)
                AppendNumber(out, day, n);
            else if (n == 3)
                out += FormatSettings.ShortDayNames[dow - 1];
            else if (n == 4)
                out += FormatSettings.LongDayNames[dow - 1];
            else if (depth < 2)
                FormatInto(out, n == 5 ? FormatSettings.ShortDateFormat : FormatSettings.LongDateFormat,
                           dt, depth + 1);
            break;
        }
        case 'h': {
            size_t n = run('h');
            i += n;
            int h = hour;
            // Looks at the part of the format behind this token. On a 12-hour clock 0 becomes 12
            // and 13 becomes 1.
            if (TwelveHourAhead(fmt.substr(i))) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            AppendNumber(out, h, std::min<size_t>(n, 2));
            break;
        }
        case 'n': {
            // Also "m" after an hour token, whatever its length.
            size_t n = run(LowerChar(raw));
            i += n;
            AppendNumber(out, min, std::min<size_t>(n, 2));
            break;
        }
        case 's': {
            size_t n = run('s');
            i += n;
            AppendNumber(out, sec, std::min<size_t>(n, 2));
            break;
        }
        case 'z': {
            size_t n = run('z');
            i += n;
            // The run sets the padding, up to three: 7 ms is "7" for "z" and "007" for "zzz".
            AppendNumber(out, msec, std::min<size_t>(n, 3));
            break;
        }
        case 't': {
            size_t n = run('t');
            i += n;
            if (depth < 2)
                FormatInto(out, n == 1 ? FormatSettings.ShortTimeFormat : FormatSettings.LongTimeFormat,
                           dt, depth + 1);
            break;
        }
        case 'a': {
            // am/pm and a/p keep the case each letter has in the format.
            const std::string_view rest = fmt.substr(i);
            if (StartsText("am/pm", rest)) {
                // Takes the two letters from the format itself: at offset 0 before noon, at offset
                // 3, behind the slash, from noon on.
                out.append(rest.substr(hour < 12 ? 0 : 3, 2));
                i += 5;
            } else if (StartsText("a/p", rest)) {
                out += rest[hour < 12 ? 0 : 2];
                i += 3;
            } else if (StartsText("ampm", rest)) {
                // This form takes its text from the settings, unlike the two above.
                out += hour < 12 ? FormatSettings.TimeAMString : FormatSettings.TimePMString;
                i += 4;
            } else if (StartsText("aaaa", rest)) {
                out += FormatSettings.LongDayNames[dow - 1];
                i += 4;
            } else if (StartsText("aaa", rest)) {
                out += FormatSettings.ShortDayNames[dow - 1];
                i += 3;
            } else {
                // A lone "a" that starts none of these tokens is copied as text.
                out += raw;
                ++i;
            }
            break;
        }
        case '/':
            out += FormatSettings.DateSeparator;
            ++i;
            break;
        case ':':
            out += FormatSettings.TimeSeparator;
            ++i;
            break;
        // Letters without a meaning, digits, blanks and bytes of non-ASCII text are copied
        // unchanged.
        default:
            out += raw;
            ++i;
            break;
        }
    }
}

} // namespace

std::string FormatDateTime(std::string_view fmt, TDateTime dt)
{
    std::string out;
    // An empty format stands for "c", the short date with the long time.
    FormatInto(out, fmt.empty() ? std::string_view("c") : fmt, dt, 0);
    return out;
}

std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

namespace {

// True when every letter of fmt is a number token that changes at most once
// a second: h n s, and m d y (not as names: at most two m or d in a row).
bool WholeSecondsFormat(std::string_view fmt)
{
    // Letters inside quotes are tested like tokens. That can turn away a format that would have
    // been fine, but it does not let a faster-changing one in.
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = LowerChar(fmt[i]);
        if (c < 'a' || c > 'z')
            continue;
        if (c != 'h' && c != 'n' && c != 's' && c != 'm' && c != 'd' && c != 'y')
            return false;
        if (c == 'm' || c == 'd') {
            size_t run = 1;
            while (i + run < fmt.size() && LowerChar(fmt[i + run]) == c)
                ++run;
            // Three or more would print names or a nested format, which depend on settings that
            // TSecondFormatter does not compare.
            if (run > 2)
                return false;
            i += run - 1;
        }
    }
    // An empty format is refused because FormatDateTime reads it as "c", which goes through other
    // settings.
    return !fmt.empty();
}

} // namespace

// Gives back the kept text while format, second and separators are the same. The reference points
// to a member, so the next call may change what it shows.
const std::string& TSecondFormatter::Format(std::string_view Fmt, TDateTime Dt)
{
    int64_t days = 0, ms = 0;
    SplitDateTime(Dt, days, ms);
    // The seconds of a day stay below 86400, so two different days cannot give the same number.
    const int64_t second = days * 86400 + ms / 1000;
    // The date and time separators are the only settings that a format passed by
    // WholeSecondsFormat can show, so comparing these two is enough.
    if (valid_ && second == second_ && Fmt == fmt_ && dateSep_ == FormatSettings.DateSeparator &&
        timeSep_ == FormatSettings.TimeSeparator)
        return text_;
    text_ = FormatDateTime(Fmt, Dt);
    // For other formats the kept text is marked as not reusable, and the next call formats anew.
    valid_ = WholeSecondsFormat(Fmt);
    if (valid_) {
        fmt_ = Fmt;
        second_ = second;
        dateSep_ = FormatSettings.DateSeparator;
        timeSep_ = FormatSettings.TimeSeparator;
    }
    return text_;
}

// ---- files ------------------------------------------------------------------

namespace fs = std::filesystem;

bool FileExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a missing target does not exist here. Whatever is not a
    // directory counts as a file.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    // With an error code create_directories does not throw for a file system error. Its own answer
    // is of no use here, as it is False when the folder was already there, so the result is tested
    // afterwards.
    std::error_code ec;
    fs::create_directories(fs::path(ExcludeTrailingPathDelimiter(path)), ec);
    return DirectoryExists(path);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to)
{
    // rename would replace an existing file without a word, so an existing target is refused
    // first.
    if (FileExists(to) || DirectoryExists(to))
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

int64_t FileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

namespace {

// Only a root with a "\" needs keeping: any other reads the same either way.
std::atomic<bool> literalRootSet{false};
// Guards literalRoot. The atomic flag beside it lets NormalizePath skip the lock when no root is
// kept.
std::mutex literalRootLock;
std::string literalRoot; // without its trailing "/"

} // namespace

void SetLiteralPathRoot(std::string_view root)
{
    std::string r(root);
    // Trailing slashes go, because NormalizePath looks for the separator right behind the root
    // itself.
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    if (r.find('\\') == std::string::npos)
        r.clear();
    const std::lock_guard lock(literalRootLock);
    literalRoot = std::move(r);
    // Set while the lock is held, together with the text it speaks for.
    literalRootSet = !literalRoot.empty();
}

std::string NormalizePath(std::string_view path)
{
    std::string r(path);
    size_t from = 0;
    if (literalRootSet) {
        const std::lock_guard lock(literalRootLock);
        const size_t n = literalRoot.size();
        // The root has to end at a separator or at the end of the path: a root "/a\b" covers
        // "/a\b/c" but not "/a\bc". If the root was cleared after the flag was read, n is 0 and
        // the whole path is converted.
        if (r.starts_with(literalRoot) && (r.size() == n || r[n] == '/' || r[n] == '\\'))
            from = n;
    }
    // One character replaces one, so the length stays the same; ChangeFileExt counts on that.
    std::replace(r.begin() + std::ptrdiff_t(from), r.end(), '\\', '/');
    return r;
}

std::string ExtractFilePath(std::string_view path)
{
    std::string p = NormalizePath(path);
    size_t slash = p.rfind('/');
    // Keeps the final slash, so folder and ExtractFileName joined give the whole path again.
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string ExtractFileDir(std::string_view path)
{
    std::string p = NormalizePath(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return {};
    // For a file right below the root the slash is the folder itself and has to stay: "/x" gives
    // "/".
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string ExtractFileName(std::string_view path)
{
    std::string p = NormalizePath(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ExtractFileExt(std::string_view path)
{
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    // The extension starts at the last dot and includes it: "a.tar.gz" gives ".gz". A name such as
    // ".profile" is extension as a whole.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext)
{
    std::string p(path);
    std::string name = ExtractFileName(p);
    size_t dot = name.rfind('.');
    // Cuts by length from the end of the unconverted path, so its own separators survive. A dot in
    // a folder name does not matter, as name holds the last part alone.
    if (dot != std::string::npos)
        p.resize(p.size() - (name.size() - dot));
    // ext is added as given, so it has to bring its own dot; an empty one removes the extension.
    return p + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
    std::string p = NormalizePath(path);
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path)
{
    std::string p = NormalizePath(path);
    // The size test keeps the root "/" from becoming empty.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Finds a path whose letters may differ in case from the names on disk. The path as given is tried
// first, so a folder is read just when that fails and a part is not there under its exact name.
std::string FindPathNoCase(std::string_view path)
{
    std::string p = NormalizePath(path);
    if (p.empty() || ::access(p.c_str(), F_OK) == 0)
        return p;
    std::string result = p[0] == '/' ? "/" : "";
    size_t i = p[0] == '/' ? 1 : 0;
    bool searching = true;
    // Runs part by part, with result holding the names found so far. Empty parts are skipped, so
    // doubled slashes become one.
    while (i <= p.size()) {
        size_t next = p.find('/', i);
        if (next == std::string::npos)
            next = p.size();
        std::string part = p.substr(i, next - i);
        if (!part.empty()) {
            std::string found = part;
            if (searching) {
                std::string dir = result.empty() ? "." : result;
                std::error_code ec;
                bool exact = ::access((result + part).c_str(), F_OK) == 0;
                if (!exact) {
                    bool any = false;
                    // Takes the first entry that matches without case; with several, the order of
                    // the folder decides. An error while opening or reading it ends the loop as
                    // not found.
                    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                        std::string name = it->path().filename().string();
                        if (SameText(name, part)) {
                            found = name;
                            any = true;
                            break;
                        }
                    }
                    // After the first part without a match the rest is added as it was given, so
                    // the answer is still a full path, below the deepest folder that was found.
                    searching = any;
                }
            }
            result += found;
            // Adds the slash where the source had one, so a trailing slash is kept.
            if (next < p.size())
                result += '/';
        }
        i = next + 1;
    }
    return result;
}

} // namespace rtl
