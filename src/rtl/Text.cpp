#include "rtl/Text.h"

#include <cstdint>
#include <cstring>

namespace rtl {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252Char(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0) {
        char16_t c = kCp1252High[b - 0x80];
        return c ? c : char16_t(b);
    }
    return char16_t(b);
}

// Length of the valid UTF-8 sequence starting at S[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

} // namespace

size_t AsciiPrefixLength(std::string_view s)
{
    size_t i = 0;
    // Eight bytes at a time.
    for (uint64_t word; i + 8 <= s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0)
            break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

bool IsValidUtf8(std::string_view s)
{
    for (size_t i = AsciiPrefixLength(s); i < s.size(); i += AsciiPrefixLength(s.substr(i))) {
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

QString ToQString(std::string_view s)
{
    if (IsValidUtf8(s))
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    QString r;
    r.reserve(qsizetype(s.size()));
    for (char c : s)
        r.append(QChar(Cp1252Char(static_cast<unsigned char>(c))));
    return r;
}

std::string FromQString(const QString& s) { return s.toStdString(); }

std::string Cp1252ToUtf8(std::string_view s)
{
    QString r;
    r.reserve(qsizetype(s.size()));
    for (char c : s)
        r.append(QChar(Cp1252Char(static_cast<unsigned char>(c))));
    return r.toStdString();
}

size_t Utf8SafeCut(std::string_view s, size_t maxBytes)
{
    if (maxBytes >= s.size())
        return s.size();
    // Step back over continuation bytes to the lead byte of the sequence the
    // cut falls in; cut before it only when it is a valid sequence running
    // past the cut. Other bytes (Windows-1252 text) may be cut anywhere.
    for (size_t k = 1; k <= 3 && k <= maxBytes; ++k) {
        const size_t start = maxBytes - k;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            continue;
        return Utf8SequenceLength(s, start) > k ? start : maxBytes;
    }
    return maxBytes;
}

} // namespace rtl
