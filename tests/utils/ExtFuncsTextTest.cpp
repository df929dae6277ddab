/*
 * Checks string, number, file-name, message, address, formatting, colour and ellipsis helpers by
 * running them over tables of inputs and expected results. A typical test declares a small case
 * struct, loops over its rows and opens a SCOPED_TRACE, so a failed row names its input. The
 * colour and ellipsis tests go through Qt's palette and font metrics and so need a live
 * QGuiApplication. Their expected values are computed from the same palette or metrics at run
 * time, as byte-size texts are from the system locale, so they follow the machine instead of fixed
 * pixels or separators.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

#include <arpa/inet.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "rtl/Classes.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"

using namespace platform;

namespace {

using kvtest::Entries;

using Strings = std::vector<std::string>;

} // namespace

// ---- text ---------------------------------------------------------------------

TEST(ExtFuncsText, SplitTextAppendsFields)
{
    struct Case {
        std::string S, Sep;
        Strings Fields;
    };
    // N separators give N + 1 fields, so "a," ends in an empty field and an empty text still gives
    // one empty field. An empty separator cannot split, and the whole text comes back as a single
    // field.
    const std::vector<Case> cases = {
        {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {",a", ",", {"", "a"}},
        {"", ",", {""}},
        {"no sep", ",", {"no sep"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"a:b", "", {"a:b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S + " / " + c.Sep);
        rtl::TStringList list;
        // An entry placed before the call shows that SplitText appends: if it cleared the list
        // first, "kept" would be gone and the comparison would fail.
        list.Add("kept");
        SplitText(c.S, c.Sep, list);
        Strings expected = {"kept"};
        expected.insert(expected.end(), c.Fields.begin(), c.Fields.end());
        EXPECT_EQ(Entries(list), expected);
    }
}

TEST(ExtFuncsText, PosFromAndLastCharPosAreOneBased)
{
    struct PosCase {
        std::string S, Sub;
        int Start, Result;
    };
    // 299 fillers put the needle at position 300, which does not fit in one byte, so a position
    // cut to 8 bits would show up here.
    const std::string longText = std::string(299, 'x') + "needle" + "x";
    // The start position itself counts: "bc" is found at 2 when starting at 2, but starting at 3
    // gives the next one at 5. From 6 only "c" is left, so the result is 0. A start below 1 or
    // past the end also gives 0, as does an empty search text; 0 can mean "not found" because
    // positions begin at 1.
    const std::vector<PosCase> posCases = {
        {"abcabc", "bc", 1, 2}, {"abcabc", "bc", 2, 2}, {"abcabc", "bc", 3, 5}, {"abcabc", "bc", 6, 0},
        {"abcabc", "c", 6, 6},  {"abcabc", "bc", 7, 0}, {"abcabc", "bc", 0, 0}, {"abcabc", "bc", -3, 0},
        {"", "a", 1, 0},        {"abc", "", 1, 0},      {"abc", "x", 1, 0},     {longText, "needle", 1, 300},
        {longText, "needle", 300, 300}, {longText, "needle", 301, 0},
    };
    for (const PosCase& c : posCases) {
        SCOPED_TRACE(c.S.substr(0, 20) + " / " + c.Sub + " from " + std::to_string(c.Start));
        EXPECT_EQ(PosFrom(c.S, c.Sub, c.Start), c.Result);
    }

    struct LastCase {
        std::string S;
        char Ch;
        int Start, Result;
    };
    // Here a start of 0 means "from the end", unlike in PosFrom, where it finds nothing. The
    // search runs backwards and includes the start: in "a/b/c", 4 gives 4 and 3 gives 2. A start
    // past the length (6 for five characters) or below 0 gives 0 and is not clamped.
    const std::vector<LastCase> lastCases = {
        {"a/b/c", '/', 0, 4}, {"a/b/c", '/', 5, 4}, {"a/b/c", '/', 4, 4}, {"a/b/c", '/', 3, 2},
        {"a/b/c", '/', 1, 0}, {"a/b/c", '/', 6, 0}, {"a/b/c", '/', -1, 0}, {"abc", '/', 0, 0},
        {"", '/', 0, 0},      {"/", '/', 0, 1},     {"/", '/', 1, 1},
    };
    for (const LastCase& c : lastCases) {
        SCOPED_TRACE(c.S + " from " + std::to_string(c.Start));
        EXPECT_EQ(LastCharPos(c.S, c.Ch, c.Start), c.Result);
    }
}

TEST(ExtFuncsText, SearchesAndCuts)
{
    EXPECT_TRUE(ContainsTextNoCase("Hello World", "WORLD"));
    EXPECT_TRUE(ContainsTextNoCase("HELLO", "hello"));
    EXPECT_FALSE(ContainsTextNoCase("Hello", "Help"));
    EXPECT_FALSE(ContainsTextNoCase("", "a"));
    // An empty search text counts as not contained, in contrast to std::string::find, which would
    // find it at 0.
    EXPECT_FALSE(ContainsTextNoCase("abc", ""));
    // ASCII folding only: UTF-8 letters keep their case.
    EXPECT_FALSE(ContainsTextNoCase("\xC3\x84rger", "\xC3\xA4rger"));
    // The two bytes of the first letter are identical on both sides, so only the ASCII letters
    // after it need folding and the match holds.
    EXPECT_TRUE(ContainsTextNoCase("\xC3\x84RGER", "\xC3\x84rger"));

    const std::string longText = std::string(299, 'x') + "=value";
    struct AfterCase {
        std::string S, Sub, Result;
    };
    // The cut is made after the first match, so "a=b=c" gives "b=c". A missing separator, an empty
    // one and one at the very end give the same empty result, so a caller cannot tell these apart.
    const std::vector<AfterCase> afterCases = {
        {"key=value", "=", "value"}, {"a=b=c", "=", "b=c"}, {"key", "=", ""},
        {"key=", "=", ""},           {longText, "=", "value"}, {"abc", "", ""},
        {"PRIVMSG :text", " :", "text"},
    };
    for (const AfterCase& c : afterCases) {
        SCOPED_TRACE(c.S.substr(0, 20) + " / " + c.Sub);
        EXPECT_EQ(TextAfter(c.S, c.Sub), c.Result);
    }

    EXPECT_EQ(TextAfterLastSlash("http://host/dir/file.txt"), "file.txt");
    EXPECT_EQ(TextAfterLastSlash("dir/"), "");
    // Without a slash the result is empty, not the whole text, and a backslash does not count as a
    // slash.
    EXPECT_EQ(TextAfterLastSlash("noslash"), "");
    EXPECT_EQ(TextAfterLastSlash("a\\b"), "");
}

TEST(ExtFuncsText, UnquoteTruncateStrip)
{
    struct Case {
        std::string S, Result;
    };
    // Quotes go only as a matching pair of two separate characters, so a lone quote and a mixed
    // pair stay. One outer pair is removed and inner quotes are left: 'a'b' becomes a'b.
    const std::vector<Case> unquote = {
        {"'x'", "x"}, {"\"x y\"", "x y"}, {"''", ""}, {"'", "'"}, {"\"", "\""},
        {"x", "x"},   {"'x\"", "'x\""},   {"\"x'", "\"x'"}, {"xx", "xx"}, {"'a'b'", "a'b"}, {"", ""},
    };
    for (const Case& c : unquote) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(Unquote(c.S), c.Result);
    }

    struct TruncCase {
        std::string S;
        int MaxLen;
        std::string Result;
    };
    // A text longer than MaxLen bytes keeps its first MaxLen - 1 bytes, is trimmed at both ends
    // and gets three dots. With 10, "Hello World" keeps the 9 bytes "Hello Wor", so the result is
    // 12 bytes long: MaxLen limits the input, not the output. With 5, "  padded text" keeps "
    // pa", trimmed to "pa". In the UTF-8 rows, 4 would keep "ab" and half a letter, so that half
    // is dropped.
    const std::vector<TruncCase> truncate = {
        {"Hello World", 11, "Hello World"},
        {"Hello World", 20, "Hello World"},
        {"Hello World", 10, "Hello Wor..."},
        {"Hello World", 7, "Hello..."},  // "Hello " trimmed
        {"Hello World", 6, "Hello..."},
        {"  padded text", 5, "pa..."},
        {"abc", 1, "..."},
        {"abc", 0, "..."},
        {"", 0, ""},
        // A cut never ends inside a UTF-8 sequence ("\xC3\xA9" is one letter).
        {"ab\xC3\xA9xyz", 4, "ab..."},
        {"ab\xC3\xA9xyz", 5, "ab\xC3\xA9..."},
    };
    for (const TruncCase& c : truncate) {
        SCOPED_TRACE(c.S + " / " + std::to_string(c.MaxLen));
        EXPECT_EQ(TruncateText(c.S, c.MaxLen), c.Result);
    }

    // At most two leading switch characters are removed, in any mix of '-' and '/', so a third one
    // stays: "---x" gives "-x".
    const std::vector<Case> strip = {
        {"-x", "x"},   {"/x", "x"},   {"--x", "x"}, {"/-x", "x"}, {"---x", "-x"}, {"//-x", "-x"},
        {"-", ""},     {"", ""},      {"x-", "x-"}, {"x", "x"},
    };
    for (const Case& c : strip) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(StripSwitchChars(c.S), c.Result);
    }
}

TEST(ExtFuncsText, GetListItemIfValidLeavesResultOutOfRange)
{
    rtl::TStringList list;
    list.Add("zero");
    list.Add("one");
    struct Case {
        int Index;
        std::string Result;
    };
    for (const Case& c : std::vector<Case>{{0, "zero"}, {1, "one"}, {2, "old"}, {-1, "old"}, {1000, "old"}}) {
        SCOPED_TRACE(c.Index);
        // The text is set anew in each round, so a value left by an earlier valid index cannot
        // pass for an untouched one.
        std::string s = "old";
        GetListItemIfValid(list, c.Index, s);
        EXPECT_EQ(s, c.Result);
    }
    std::string s = "old";
    GetListItemIfValid(rtl::TStringList(), 0, s);
    EXPECT_EQ(s, "old");
}

TEST(ExtFuncsText, IntegersAndBooleans)
{
    struct IntCase {
        std::string S;
        bool Result;
    };
    // Decimal input must fit a signed 32-bit integer, so 2147483647 passes and 2147483648 does
    // not. Hex input after '$' may use the full 32 bits, which is why $FFFFFFFF passes. A leading
    // space is accepted, but a sign or '$' without digits is not.
    const std::vector<IntCase> ints = {
        {"0", true},           {"-1", true},          {"+7", true},         {"2147483647", true},
        {"-2147483648", true}, {"2147483648", false}, {"$FF", true},        {"$FFFFFFFF", true},
        {"12a", false},        {"", false},           {" 1", true},        {"1.5", false},
        {"-", false},          {"$", false},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(IsInteger(c.S), c.Result);
    }

    EXPECT_EQ(BoolToText(true), "True");
    EXPECT_EQ(BoolToText(false), "False");

    const Strings yes = {"+", "enabled", "on", "true", "yes", "1", "oui", "ja", "da", "ok", "yup", "yeah",
                         "positive", "up", "Up", "YES", "True", "ON"};
    const Strings no = {"-", "disabled", "off", "false", "no", "0", "non", "nein", "nyet", "cancel", "nup",
                        "nah", "negative", "down", "DOWN", "Off", "FALSE"};
    // The default passed is the opposite of the expected answer, here and in the next loop, so a
    // word that was not recognised would return the default and fail.
    for (const std::string& w : yes) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(TextToBool(w, false));
    }
    for (const std::string& w : no) {
        SCOPED_TRACE(w);
        EXPECT_FALSE(TextToBool(w, true));
    }
    // Unknown words return the default, which takes both calls to show. Words are matched whole
    // and untrimmed, so " yes" and "y" are unknown although "yes" is not.
    for (const std::string& w : Strings{"", "maybe", "2", " yes", "yes ", "y", "n", "onn"}) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(TextToBool(w, true));
        EXPECT_FALSE(TextToBool(w, false));
    }
}

TEST(ExtFuncsText, SafeFileNames)
{
    struct Case {
        std::string S, Safe, Encoded;
    };
    // MakeSafeFileName drops forbidden characters, while EncodeSafeFileName writes '%' and the
    // decimal character code: ':' is 58, so "a:b" becomes "a%58b", and a tab becomes "%9" without
    // padding. Both trim spaces in front and spaces, dots, commas and hyphens at the end, so ".."
    // ends up empty while the dots inside "a..b" stay. A '%' already in the name is left alone,
    // and bytes above ASCII pass through even when they are not valid UTF-8.
    const std::vector<Case> cases = {
        {"plain.log", "plain.log", "plain.log"},
        {"a:b?c", "abc", "a%58b%63c"},
        {"name. ", "name", "name"},
        {"  spaced  ", "spaced", "spaced"},
        {"report-,. .", "report", "report"},
        {"#chan|x", "#chanx", "#chan%124x"},
        {"a/../b", "a..b", "a%47..%47b"},
        {"..", "", ""},
        {"\"q\"<>*", "q", "%34q%34%60%62%42"},
        {"back\\slash", "backslash", "back%92slash"},
        {"tab\there", "tabhere", "tab%9here"},
        {"\x01\x1F", "", "%1%31"},
        {"caf\xC3\xA9 \xE9t\xE9", "caf\xC3\xA9 \xE9t\xE9", "caf\xC3\xA9 \xE9t\xE9"},
        {"100%", "100%", "100%"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(MakeSafeFileName(c.S), c.Safe);
        EXPECT_EQ(EncodeSafeFileName(c.S), c.Encoded);
    }
}

TEST(ExtFuncsText, FormatMessageTextIsOnePass)
{
    struct Case {
        std::string Fmt;
        Strings Args;
        std::string Result;
    };
    // A number takes at most two digits: "%10" is the tenth insert, but "%123" is the twelfth
    // followed by a literal 3. An insert without an argument becomes empty. A "!...!" part after
    // the number is skipped, but without its closing mark it is plain text. "%0" ends the output,
    // and '%' before another character yields that character, except at the very end, where the
    // '%' itself stays.
    const std::vector<Case> cases = {
        {"%1 joined %2", {"nick", "#c"}, "nick joined #c"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1%1", {"x"}, "xx"},
        // An insert that holds an insert is not expanded again.
        {"%1 and %2", {"%2", "x"}, "%2 and x"},
        {"%1", {"%1%1%1"}, "%1%1%1"},
        {"100%% sure", {}, "100% sure"},
        {"%%1", {"x"}, "%1"},
        {"missing %3.", {"a"}, "missing ."},
        {"%1!s! is %2!d!", {"a", "b"}, "a is b"},
        {"%1!s no close", {"a"}, "a!s no close"},
        {"%10|%1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten|1"},
        {"%123", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "twelve"}, "twelve3"},
        {"cut%0 here", {}, "cut"},
        {"a%.b%!c% d", {}, "a.b!c d"},
        {"trailing %", {}, "trailing %"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fmt);
        EXPECT_EQ(FormatMessageText(c.Fmt, c.Args), c.Result);
    }
    EXPECT_EQ(FormatMessageText("%1 of %2", {"one", "two"}), "one of two");
}

TEST(ExtFuncsText, DottedIPToLong)
{
    struct Case {
        std::string S;
        uint32_t Result;
    };
    const std::vector<Case> cases = {
        // Four parts: the host-order value.
        {"1.2.3.4", 0x01020304u},
        {"192.168.0.1", 0xC0A80001u},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"1.2.x.4", 0u},
        {"1..3.4", 0u},
        {"irc.example.co.uk", 0u},
        // Other numeric forms: the network-order value of the address.
        {"127.1", htonl(0x7F000001u)},
        {"0x7f000001", htonl(0x7F000001u)},
        {"2130706433", htonl(0x7F000001u)},
        {"10.1.2", htonl(0x0A010002u)},
        // A name or garbage is no address (not 255.255.255.255).
        {"localhost", 0u},
        {"irc.example.net", 0u},
        {"1.2.3.4.5", 0u},
        {"", 0u},
        {"256.1", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(DottedIPToLong(c.S), c.Result);
    }
}

// ---- formatting -------------------------------------------------------------

TEST(ExtFuncsFormat, FormatByteSizeUsesLocaleSeparators)
{
    const QLocale locale = QLocale::system();
    const std::string g = rtl::FromQString(locale.groupSeparator());
    const std::string d = rtl::FromQString(locale.decimalPoint());
    struct Case {
        int64_t Size;
        std::string Result;
    };
    const int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    // A unit is used only once the size exceeds it, so 1024 is still in bytes, 1025 is the first
    // KB value and exactly 1 MB reads as 1024.00 KB with a group separator. Byte counts get no
    // separator. The largest int64_t is one byte short of 8388608 TB and rounds up to it.
    const std::vector<Case> cases = {
        {0, "0 Bytes"},
        {-5, "-5 Bytes"},
        {1000, "1000 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1" + d + "00 KB"},
        {1536, "1" + d + "50 KB"},
        {1152, "1" + d + "13 KB"}, // 1.125 rounds up
        {MB, "1" + g + "024" + d + "00 KB"},
        {MB + 1, "1" + d + "00 MB"},
        {5 * MB + MB / 4, "5" + d + "25 MB"},
        {GB, "1" + g + "024" + d + "00 MB"},
        {GB + 1, "1" + d + "00 GB"},
        {TB, "1" + g + "024" + d + "00 GB"},
        {TB + 1, "1" + d + "00 TB"},
        {1234567 * TB, "1" + g + "234" + g + "567" + d + "00 TB"},
        {std::numeric_limits<int64_t>::max(), "8" + g + "388" + g + "608" + d + "00 TB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Size);
        EXPECT_EQ(FormatByteSize(c.Size), c.Result);
    }
}

TEST(ExtFuncsFormat, FormatDurationInWords)
{
    struct Case {
        double Ms;
        std::string Short, Long;
    };
    // Parts that are zero are left out, and milliseconds are cut, so 1999 is 1 second and 999 is
    // empty. Weeks are the largest unit: 1e15 ms is 1e12 seconds, or 1653439 weeks and 92800
    // seconds, which leaves 1 day 1:46:40. The ".0" keeps the products in double, as 52 weeks of
    // milliseconds exceed an int.
    const std::vector<Case> cases = {
        {93784000, "1 day 2 hrs 3 mins 4 secs", "1 day 2 hours 3 minutes 4 seconds"},
        {1000, "1 sec", "1 second"},
        {1999, "1 sec", "1 second"},
        {999, "", ""},
        {0, "", ""},
        {-5000, "", ""},
        {61000, "1 min 1 sec", "1 minute 1 second"},
        {3600000, "1 hr", "1 hour"},
        {86405000, "1 day 5 secs", "1 day 5 seconds"},
        {604800000, "1 wk", "1 week"},
        {2 * 604800000.0 + 2 * 86400000.0, "2 wks 2 days", "2 weeks 2 days"},
        {52 * 604800000.0, "52 wks", "52 weeks"},
        {1e15, "1653439 wks 1 day 1 hr 46 mins 40 secs", "1653439 weeks 1 day 1 hour 46 minutes 40 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatDuration(false, c.Ms), c.Short);
        EXPECT_EQ(FormatDuration(true, c.Ms), c.Long);
    }
    // NaN and infinity have no whole number of seconds, and converting them to an integer would be
    // undefined in C++, so they give an empty text.
    EXPECT_EQ(FormatDuration(false, std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(FormatDuration(false, std::numeric_limits<double>::infinity()), "");
}

TEST(ExtFuncsFormat, ColorsResolveAndBlend)
{
    // Red sits in the lowest byte, so the hex digits read blue, green, red.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201);
    EXPECT_EQ(GetRValue(clRed), 255);
    EXPECT_EQ(GetBValue(clBlue), 255);
    EXPECT_EQ(GetGValue(clLime), 255);
    // A system colour is the top bit plus an index, here 5. The cast is needed because the value
    // is negative as a signed 32-bit number.
    EXPECT_EQ(clWindow, int32_t(0x80000005u));

    // Plain colours are their own RGB; system colours come from the palette.
    EXPECT_EQ(ColorToRGB(clMaroon), clMaroon);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    const QPalette pal = QGuiApplication::palette();
    auto rgbOf = [](const QColor& c) { return RGB(c.red(), c.green(), c.blue()); };
    EXPECT_EQ(ColorToRGB(clWindow), rgbOf(pal.color(QPalette::Base)));
    EXPECT_EQ(ColorToRGB(clWindowText), rgbOf(pal.color(QPalette::Text)));
    EXPECT_EQ(ColorToRGB(clBtnFace), rgbOf(pal.color(QPalette::Button)));
    EXPECT_EQ(ColorToRGB(clHighlight), rgbOf(pal.color(QPalette::Highlight)));
    // An index the system does not have resolves to black.
    EXPECT_EQ(ColorToRGB(-1), clBlack);
    EXPECT_EQ(ColorToRGB(clSystemColor | 25), clBlack);

    struct Case {
        TColor A, B;
        int Alpha;
        TColor Result;
    };
    // Each channel is A * (255 - Alpha) / 256 + B * Alpha / 256, with both quotients cut to
    // integers. Since the weights add up to 255 and the divisor is 256, white at alpha 0 becomes
    // 255 * 255 / 256 = 254. Red over blue at 128 gives 126 for red and 127 for blue. An alpha of
    // -20 gives the same as 0.
    const std::vector<Case> cases = {
        {clBlack, clWhite, 0, clBlack},
        {clWhite, clBlack, 0, RGB(254, 254, 254)},
        {clBlack, clWhite, 255, RGB(254, 254, 254)},
        {clRed, clBlue, 128, RGB(126, 0, 127)},
        {RGB(200, 100, 50), RGB(0, 50, 250), 55, RGB(156, 88, 92)},
        {clWhite, clWhite, 300, RGB(254, 254, 254)},
        {clWhite, clBlack, -20, RGB(254, 254, 254)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alpha);
        EXPECT_EQ(BlendColors(c.A, c.B, c.Alpha), c.Result);
    }
    const TColor w = ColorToRGB(clWindow), f = ColorToRGB(clBtnFace);
    // The two divisions must stay separate to match the rounding: for two channels of 255 they
    // give 134 + 119 = 253, where one division of the sum would give 254. System colours are
    // resolved before mixing, since their raw values hold an index and no channels.
    auto mix = [](int x, int y) { return x * (255 - 120) / 256 + y * 120 / 256; };
    EXPECT_EQ(BlendColors(clWindow, clBtnFace, 120),
              RGB(mix(GetRValue(w), GetRValue(f)), mix(GetGValue(w), GetGValue(f)), mix(GetBValue(w), GetBValue(f))));
}

// Gives the ellipsis tests one font and its metrics. Widths passed to EllipsizeText are measured
// with the same metrics it receives, so expectations hold even if another font is substituted.
class ExtFuncsEllipsis : public ::testing::Test {
protected:
    ExtFuncsEllipsis() : Font("DejaVu Sans", 10), Metrics(Font) {}

    int Width(const std::string& s) const { return Metrics.horizontalAdvance(rtl::ToQString(s)); }

    // Font must be declared before Metrics: members are initialised in declaration order, and
    // Metrics is built from Font.
    QFont Font;
    QFontMetrics Metrics;
};

TEST_F(ExtFuncsEllipsis, NothingToDrawGivesEmpty)
{
    EXPECT_EQ(EllipsizeText(nullptr, "text", 100, EllipsisPath), "");
    EXPECT_EQ(EllipsizeText(&Metrics, "", 100, EllipsisPath), "");
    EXPECT_EQ(EllipsizeText(&Metrics, "text", 0, EllipsisEnd), "");
    EXPECT_EQ(EllipsizeText(&Metrics, "text", -5, EllipsisEnd), "");
}

TEST_F(ExtFuncsEllipsis, TextThatFitsIsUnchanged)
{
    // A width exactly equal to the text's own still counts as fitting. The last text is not valid
    // UTF-8 and must come back byte for byte, not converted to QString and back.
    for (const std::string& s : Strings{"short", "/home/u/file.txt", "caf\xE9"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(EllipsizeText(&Metrics, s, Width(s), EllipsisEnd), s);
        EXPECT_EQ(EllipsizeText(&Metrics, s, Width(s) + 50, EllipsisPath), s);
    }
}

TEST_F(ExtFuncsEllipsis, EndEllipsisKeepsTheLongestStart)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // The sweep begins where the dots alone just fit and stops before the full text fits, so each
    // width must produce a shortened result.
    for (int width = Width("..."); width < Width(text); width += 7) {
        SCOPED_TRACE(width);
        const std::string r = EllipsizeText(&Metrics, text, width, EllipsisEnd);
        // Must be an ASSERT: for a shorter result, size() - 3 would wrap around and substr would
        // throw.
        ASSERT_GE(r.size(), 3u);
        ASSERT_EQ(r.substr(r.size() - 3), "...");
        const std::string kept = r.substr(0, r.size() - 3);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
        EXPECT_LE(Width(r), width);
        // One more character would not fit.
        EXPECT_GT(Width(text.substr(0, kept.size() + 1) + "..."), width);
    }
    EXPECT_EQ(EllipsizeText(&Metrics, text, Width("The...") , EllipsisEnd), "The...");
    // Even the dots do not fit: the dots alone.
    EXPECT_EQ(EllipsizeText(&Metrics, text, 1, EllipsisEnd), "...");
}

TEST_F(ExtFuncsEllipsis, PathEllipsisKeepsTheFileName)
{
    struct Case {
        std::string Text, Fits, Expected;
    };
    // Fits is the text whose pixel width is offered, and Expected is the result at that width. The
    // file name is kept with the separator before it, '/' or '\\', then the dots go in front, and
    // the start of the path fills what room is left.
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Kelvarn\\Downloads\\file.txt", "C:\\Prog...\\file.txt",
         "C:\\Prog...\\file.txt"},
        {"/home/user/downloads/archive.tar.gz", "/home/u.../archive.tar.gz", "/home/u.../archive.tar.gz"},
        {"/home/user/downloads/archive.tar.gz", ".../archive.tar.gz", ".../archive.tar.gz"},
        {"mixed/dirs\\name.log", "mi...\\name.log", "mi...\\name.log"},
        // Not even the file name fits: the end is cut instead.
        {"/srv/a-very-long-file-name.txt", "/srv/a-ve...", "/srv/a-ve..."},
        // No folder part: the end is cut.
        {"a-very-long-file-name.txt", "a-very...", "a-very..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(EllipsizeText(&Metrics, c.Text, Width(c.Fits), EllipsisPath), c.Expected);
    }

    const std::string path = "/var/lib/kelvarn/downloads/some/deep/folder/report.pdf";
    // Starting at the width of the dots plus file name keeps the sweep clear of the fallback that
    // cuts the end, so the same tail can be demanded at each width.
    for (int width = Width(".../report.pdf"); width < Width(path); width += 5) {
        SCOPED_TRACE(width);
        const std::string r = EllipsizeText(&Metrics, path, width, EllipsisPath);
        const std::string tail = ".../report.pdf";
        ASSERT_GE(r.size(), tail.size());
        EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
        // What stands before the tail must be an unchanged start of the path; at the narrowest
        // width this part is empty and the comparison holds trivially.
        EXPECT_EQ(path.compare(0, r.size() - tail.size(), r, 0, r.size() - tail.size()), 0);
        EXPECT_LE(Width(r), width);
    }
}
