// The console's reading of control codes: runs, stripping, colour helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ControlCodes.h"
#include "utils/IRCText.h"

using platform::HexRGB;

namespace {

// What a run shows, for comparing.
struct RunView {
    // The defaults describe a run without style, colour or code, so the tables name only what
    // differs. The constructor is not explicit, because rows such as {"a", fsBold} are converted
    // from braces.
    RunView(std::string text, TFontStyles style = 0, bool reverse = false, TColor fore = 0, TColor back = 0,
            std::string code = {})
        : Text(std::move(text)), Style(style), Reverse(reverse), Fore(fore), Back(back), Code(std::move(code))
    {
    }
    std::string Text;
    TFontStyles Style;
    bool Reverse;
    TColor Fore;
    TColor Back;
    // The colour code in force for the run, without any style codes. It tells apart runs that look
    // alike: no code at all and a bare code 3 both give colour 0.
    std::string Code;

    // Compares all six members, so comparing two vectors checks the number and order of runs as
    // well as their contents.
    bool operator==(const RunView&) const = default;
};

// gtest finds this operator through the argument's namespace and uses it to print the runs of a
// failed case.
std::ostream& operator<<(std::ostream& os, const RunView& r)
{
    std::string code;
    // Control characters are written as a backslash and their decimal number, so code 3 shows as
    // \3. The cast matters where char is signed: bytes above 127 would be negative there and count
    // as less than 32.
    for (char c : r.Code)
        code += (static_cast<unsigned char>(c) < 32) ? "\\" + std::to_string(int(c)) : std::string(1, c);
    // Colours are printed in hexadecimal, and std::dec is set again because the base would
    // otherwise stick to the stream.
    return os << "{\"" << r.Text << "\" style " << int(r.Style) << (r.Reverse ? " rev" : "") << " fore "
              << std::hex << r.Fore << " back " << r.Back << std::dec << " code " << code << "}";
}

// A TStyledRun holds positions in the text, not the characters, so the text must still exist when
// the runs are read. The views copy their parts and can outlive it.
std::vector<RunView> Parse(const std::string& text)
{
    std::vector<TStyledRun> runs;
    ParseControlCodes(text, runs);
    std::vector<RunView> views;
    for (const TStyledRun& r : runs)
        views.emplace_back(text.substr(r.TextStart, r.TextLen), r.Style, r.Reverse, r.ForeColor, r.BackColor,
                           CodeTextOf(text, r));
    return views;
}

// The expected colours of the numbers 4 and 12, which most colour rows of the table use.
const TColor Red = IRCPalette[4];
const TColor Blue = IRCPalette[12];

} // namespace

TEST(ConsoleParse, CodesCutTextIntoStyledRuns)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::vector<RunView> Runs;
    };
    // A code ends the current run even if that run is empty, so text that starts with a code has
    // an empty first run. In "\0034,12a\0039b" the first code opens "a" in red on blue, and the
    // second opens "b" in colour 9 with the background back at 0. Style codes toggle: in
    // "\035i\037u\002b\035x" the second \035 removes italic and leaves underline and bold for "x".
    const std::vector<Case> cases = {
        {"plain text is one run", "hello", {{"hello"}}},
        {"palette colour with background: empty first run, then red on blue",
         "\0034,12word",
         {{""}, {"word", 0, false, Red, Blue, "\0034,12"}}},
        {"two-digit colour numbers", "\00304,02x", {{""}, {"x", 0, false, Red, IRCPalette[2], "\00304,02"}}},
        {"a number above 15 switches colours off and stays text",
         "\00316word",
         {{""}, {"16word", 0, false, 0, 0, "\003"}}},
        {"comma and letters after a colour stay, in the colour",
         "\0034,ab",
         {{""}, {",ab", 0, false, Red, 0, "\0034"}}},
        {"background above 15 stays text", "\0034,16x", {{""}, {",16x", 0, false, Red, 0, "\0034"}}},
        {"a letter after code 3 switches colours off",
         "\0034a\003b",
         {{""}, {"a", 0, false, Red, 0, "\0034"}, {"b", 0, false, 0, 0, "\003"}}},
        {"a comma without a foreground stays", "\003,5x", {{""}, {",5x", 0, false, 0, 0, "\003"}}},
        {"a colour code without background drops the earlier background",
         "\0034,12a\0039b",
         {{""}, {"a", 0, false, Red, Blue, "\0034,12"}, {"b", 0, false, IRCPalette[9], 0, "\0039"}}},
        {"24-bit colour with #: code text without it",
         "\004#FF8000word",
         {{""}, {"word", 0, false, HexRGB(0xFF8000), 0, "\004FF8000"}}},
        {"24-bit colour with background, either case",
         "\004ff8000,0000FFx",
         {{""}, {"x", 0, false, HexRGB(0xFF8000), HexRGB(0x0000FF), "\004ff8000,0000FF"}}},
        {"four hexadecimal digits are only text", "\004FF80zz", {{""}, {"FF80zz", 0, false, 0, 0, "\004"}}},
        {"a skipped # stays when no colour follows", "\004#FF80", {{""}, {"#FF80", 0, false, 0, 0, "\004"}}},
        {"a short background leaves the comma in the text",
         "\004FF8000,00zz",
         {{""}, {",00zz", 0, false, HexRGB(0xFF8000), 0, "\004FF8000"}}},
        {"bold then plain", "\002a\017b", {{""}, {"a", fsBold}, {"b"}}},
        {"reverse survives plain", "\026a\017b", {{""}, {"a", 0, true}, {"b", 0, true}}},
        {"italic, underline and bold add up and switch over",
         "\035i\037u\002b\035x",
         {{""}, {"i", fsItalic}, {"u", fsItalic | fsUnderline}, {"b", fsItalic | fsUnderline | fsBold},
          {"x", fsUnderline | fsBold}}},
        {"style codes keep the colour and its code",
         "\0034r\002b\026v",
         {{""}, {"r", 0, false, Red, 0, "\0034"}, {"b", fsBold, false, Red, 0, "\0034"},
          {"v", fsBold, true, Red, 0, "\0034"}}},
        {"plain clears colours and code", "\0034,12a\017b", {{""}, {"a", 0, false, Red, Blue, "\0034,12"}, {"b"}}},
        {"colour codes keep the style", "\002a\0034b", {{""}, {"a", fsBold}, {"b", fsBold, false, Red, 0, "\0034"}}},
        {"other control characters are text", "a\001b\tc", {{"a\001b\tc"}}},
        {"a code at the end opens an empty run", "a\002", {{"a"}, {"", fsBold}}},
        {"code 3 at the very end", "a\003", {{"a"}, {"", 0, false, 0, 0, "\003"}}},
        {"code 3 with one digit at the end", "a\0035", {{"a"}, {"", 0, false, IRCPalette[5], 0, "\0035"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Parse(c.Text), c.Runs);
    }
}

TEST(ConsoleParse, CodesAreFoundAtEveryOffsetOfALongText)
{
    // Other control characters, DEL and high bytes stay in the text.
    const std::string filler = "ab\001c\td\x7F\xE9\x9F\xC3\xA9 efghijklmnopq";
    // These five codes are single bytes without arguments, so one of them cuts the text in exactly
    // two wherever it stands. Codes 3 and 4 are left out because they also read the characters
    // that follow.
    for (const char code : {kBoldCode, kPlainCode, kReverseCode, kItalicCode, kUnderlineCode}) {
        // The end position is included. At 0 the first run is empty, at filler.size() the second
        // one is.
        for (size_t at = 0; at <= filler.size(); ++at) {
            SCOPED_TRACE("code " + std::to_string(int(code)) + " at " + std::to_string(at));
            std::string text = filler;
            text.insert(at, 1, code);
            const std::vector<RunView> runs = Parse(text);
            // Stops here on a wrong count, as the next lines index both runs.
            ASSERT_EQ(runs.size(), 2u);
            EXPECT_EQ(runs[0].Text, filler.substr(0, at));
            EXPECT_EQ(runs[1].Text, filler.substr(at));
        }
    }
    // Without an inserted code the same text is a single run, so the cuts above come from the code
    // and not from the filler's own bytes.
    EXPECT_EQ(Parse(filler).size(), 1u);
}

TEST(ConsoleParse, CommaMarksAnExplicitBackground)
{
    std::vector<TStyledRun> runs;
    // Gives an empty run, "x" in colour 1 on background 1, and "y" in colour 4 with no background.
    // The last two both report a BackColor of 0.
    const std::string text = "\0031,1x\0034y";
    ParseControlCodes(text, runs);
    ASSERT_EQ(runs.size(), 3u);
    // Black is 0, so only the comma tells an explicit black background.
    EXPECT_EQ(runs[1].BackColor, 0);
    // The parsed run does not store the comma, so the helper needs the original text to look at
    // the run's code.
    EXPECT_TRUE(CodeTextHasComma(text, runs[1]));
    EXPECT_FALSE(CodeTextHasComma(text, runs[2]));
}

TEST(ConsoleParse, StripCodesRemovesAllButReverse)
{
    struct Case {
        std::string Text;
        std::string Stripped;
    };
    // Stripping reads numbers by their digits alone, at most two for each part. "\0031,234" loses
    // 1, the comma and 23, which leaves "4". "\00316word" loses the 16, though ParseControlCodes
    // keeps it as text because it is above 15. Likewise the # form of code 4 is a colour for the
    // parser, while here only the code byte goes and "#FF8000x" stays.
    const std::vector<Case> cases = {
        {"\0034,12word", "word"},
        {"\00316word", "word"},
        {"\026word", "\026word"},
        {"\002b\017\035i\037u", "biu"},
        {"\0034,abc", ",abc"},
        {"\003,5x", ",5x"},
        {"\00312,x", ",x"},
        {"\0031,234", "4"},
        {"\004FF8000,0000FFx", "x"},
        {"\004#FF8000x", "#FF8000x"},
        {"\004FF80x", "FF80x"},
        {"\004FF8000,00x", ",00x"},
        {"a\003", "a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stripped);
        EXPECT_EQ(StripCodes(c.Text), c.Stripped);
    }
}

TEST(ConsoleParse, HexColoursPutRedInTheLowestByte)
{
    // FF becomes the lowest byte and 00 the highest, so the value is 0x0080FF. Either case of the
    // digits gives the same colour.
    EXPECT_EQ(RGBTextToColor("FF8000"), HexRGB(0xFF8000));
    EXPECT_EQ(RGBTextToColor("ff8000"), HexRGB(0xFF8000));
    EXPECT_EQ(RGBTextToColor("0000FF"), platform::clBlue);
    // Reads the digits as a plain number without swapping bytes: 1 * 16 + 10 is 26. Text without
    // digits gives 0.
    EXPECT_EQ(HexDigitsToInt("1A"), 26);
    EXPECT_EQ(HexDigitsToInt("FFFFFF"), 0xFFFFFF);
    EXPECT_EQ(HexDigitsToInt(""), 0);
}
