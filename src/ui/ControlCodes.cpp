/*
 * Cuts the bytes of an IRC text into styled runs, or strips the codes from it, in one pass from
 * left to right. At each code the parser closes the current run and builds the next from what
 * stays in force, so a run can be read without its predecessors. Runs hold offsets and not
 * characters, so the helpers that copy a colour code need the same text again. Parser and stripper
 * share the digit scanners, which check the bounds themselves.
 */
#include "ui/ControlCodes.h"

#include <cstring>

#include "utils/IRCText.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Up to two decimal digits of Text from Pos.
size_t DigitsAt(std::string_view text, size_t pos)
{
    // Capped at two: of "123" the colour takes "12" and "3" stays text.
    size_t n = 0;
    while (n < 2 && pos + n < text.size() && IsDigit(text[pos + n]))
        ++n;
    return n;
}

// Six hexadecimal digits at Pos, all or nothing.
bool SixHexAt(std::string_view text, size_t pos)
{
    if (pos + 6 > text.size())
        return false;
    for (size_t k = 0; k < 6; ++k)
        if (!IsHex(text[pos + k]))
            return false;
    return true;
}

// The first byte from Pos below 0x20 (every code is one), or the end;
// eight bytes at a time while none of them is.
size_t NextControl(std::string_view text, size_t pos)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    for (uint64_t w; pos + 8 <= text.size(); pos += 8) {
        std::memcpy(&w, text.data() + pos, 8);
        // Subtracting 0x20 sets the top bit of a byte below 0x20, and ~w drops bytes that had it
        // set before, such as those of UTF-8. A borrow can mark a neighbour too, but only beside a
        // real hit, so the test tells just that the block has one; the loop below finds where.
        if (((w - ones * 0x20) & ~w & highs) != 0)
            break;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x20)
        ++pos;
    return pos;
}

// One of the seven codes that end a run.
bool IsCode(char c)
{
    constexpr uint32_t codes = 1u << kBoldCode | 1u << kPaletteCode | 1u << kRGBCode | 1u << kPlainCode |
                               1u << kReverseCode | 1u << kItalicCode | 1u << kUnderlineCode;
    const auto b = static_cast<unsigned char>(c);
    // The range test must come first: a shift of a 32-bit value by 32 or more is undefined.
    return b < 32 && ((codes >> b) & 1) != 0;
}

int DigitsValue(std::string_view digits)
{
    int v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

} // namespace

void ParseControlCodes(std::string_view text, std::vector<TStyledRun>& runs)
{
    runs.clear();
    runs.emplace_back();
    size_t i = 0;
    while ((i = NextControl(text, i)) < text.size()) {
        const char c = text[i];
        // A tab or another control character that is no code stays in the run; without the step
        // past it NextControl would return the same place again.
        if (!IsCode(c)) {
            ++i;
            continue;
        }
        TStyledRun& cur = runs.back();
        // Zero when codes touch: bold, italic, "hi" gives two empty runs and then one of length 2.
        cur.TextLen = uint32_t(i - cur.TextStart);
        TStyledRun next;
        next.Reverse = cur.Reverse;
        const size_t codeAt = i++;
        switch (c) {
        case kBoldCode:
        case kItalicCode:
        case kUnderlineCode:
            next.Style = cur.Style ^ (c == kBoldCode ? fsBold : c == kItalicCode ? fsItalic : fsUnderline);
            next.ForeColor = cur.ForeColor;
            next.BackColor = cur.BackColor;
            // The colours stay, so the code that set them is carried along for CodeTextOf.
            next.CodeStart = cur.CodeStart;
            next.CodeLen = cur.CodeLen;
            break;
        case kReverseCode:
            next.Reverse = !cur.Reverse;
            next.Style = cur.Style;
            next.ForeColor = cur.ForeColor;
            next.BackColor = cur.BackColor;
            next.CodeStart = cur.CodeStart;
            next.CodeLen = cur.CodeLen;
            break;
        // Next keeps its defaults, which drops styles, colours and colour code; Reverse was copied
        // above.
        case kPlainCode:
            break;
        case kPaletteCode: {
            next.Style = cur.Style;
            // The old colours are not copied, so a bare code 3, or one with a value above 15, ends
            // both.
            next.CodeStart = uint32_t(codeAt);
            next.CodeLen = 1;
            const size_t nf = DigitsAt(text, i);
            const int f = DigitsValue(text.substr(i, nf));
            if (nf > 0 && f <= 15) {
                next.ForeColor = IRCPalette[f];
                i += nf;
                if (i < text.size() && text[i] == ',') {
                    // With "4,12x" after a code at 0, i goes from 1 to 2 and then to 5: CodeLen is
                    // 5 and the text "x". With "4,99" it stays at 2 and ",99" is text.
                    const size_t nb = DigitsAt(text, i + 1);
                    const int b = DigitsValue(text.substr(i + 1, nb));
                    if (nb > 0 && b <= 15) {
                        next.BackColor = IRCPalette[b];
                        i += 1 + nb;
                    }
                }
                next.CodeLen = uint8_t(i - codeAt);
            }
            break;
        }
        case kRGBCode: {
            next.Style = cur.Style;
            next.CodeStart = uint32_t(codeAt);
            next.CodeLen = 1;
            size_t p = i;
            if (p < text.size() && text[p] == '#')
                ++p;
            if (SixHexAt(text, p)) {
                next.ForeColor = RGBTextToColor(text.substr(p, 6));
                i = p + 6;
                if (i < text.size() && text[i] == ',' && SixHexAt(text, i + 1)) {
                    next.BackColor = RGBTextToColor(text.substr(i + 1, 6));
                    i += 7;
                }
                // At most 15 bytes (code, "#", six digits, comma, six digits), so the cast loses
                // nothing.
                next.CodeLen = uint8_t(i - codeAt);
            }
            break;
        }
        }
        next.TextStart = uint32_t(i);
        // This may move the vector's elements, so cur must not be used after it.
        runs.push_back(next);
    }
    TStyledRun& last = runs.back();
    last.TextLen = uint32_t(text.size() - last.TextStart);
}

std::string CodeTextOf(std::string_view text, const TStyledRun& run)
{
    if (run.CodeLen == 0 || run.CodeStart + run.CodeLen > text.size())
        return {};
    std::string code(text.substr(run.CodeStart, run.CodeLen));
    if (code.size() > 1 && code[0] == kRGBCode && code[1] == '#')
        code.erase(1, 1);
    return code;
}

bool CodeTextHasComma(std::string_view text, const TStyledRun& run)
{
    if (run.CodeLen == 0 || run.CodeStart + run.CodeLen > text.size())
        return false;
    // The parser takes a comma into the code only along with a valid background, so finding one is
    // enough.
    return text.substr(run.CodeStart, run.CodeLen).find(',') != std::string_view::npos;
}

std::string StripCodes(std::string_view text)
{
    std::string r;
    r.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        switch (c) {
        case kBoldCode:
        case kPlainCode:
        case kItalicCode:
        case kUnderlineCode:
            ++i;
            break;
        case kPaletteCode: {
            ++i;
            // The value is not checked: after code 3, "99x" leaves "x" here, while the parser
            // keeps "99" as text.
            const size_t nf = DigitsAt(text, i);
            i += nf;
            if (nf > 0 && i < text.size() && text[i] == ',') {
                const size_t nb = DigitsAt(text, i + 1);
                if (nb > 0)
                    i += 1 + nb;
            }
            break;
        }
        case kRGBCode:
            ++i;
            if (SixHexAt(text, i)) {
                i += 6;
                if (i < text.size() && text[i] == ',' && SixHexAt(text, i + 1))
                    i += 7;
            }
            break;
        default:
            r += c;
            ++i;
            break;
        }
    }
    return r;
}

int HexDigitsToInt(std::string_view text)
{
    int v = 0;
    for (char c : text) {
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        v = v * 16 + d;
    }
    return v;
}

TColor RGBTextToColor(std::string_view text)
{
    // Reordered to blue, green, red so that red ends in the lowest byte.
    std::string t(text.substr(0, 6));
    t.resize(6, '0');
    std::string bgr = t.substr(4, 2) + t.substr(2, 2) + t.substr(0, 2);
    // HexDigitsToInt counts small letters as 0, so they are raised first: "ff8000" is reordered to
    // "0080ff" and read as 0x0080FF, red 255 in the lowest byte.
    for (char& ch : bgr)
        if (ch >= 'a' && ch <= 'f')
            ch = char(ch - 'a' + 'A');
    return TColor(HexDigitsToInt(bgr));
}
