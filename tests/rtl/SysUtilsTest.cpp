/*
 * Runs the integer, text, Format, date, file name and file routines over tables of inputs and
 * expected results, and walks whole ranges where a table would be too thin. Most tests stand
 * alone, but some change state that the whole process shares: the global FormatSettings, the TZ
 * variable and the literal path root. Those tests must put it back before they end, or later ones
 * would see other separators, zones or paths. The file tests work in a folder of their own under
 * the test home, made before each test and removed after it.
 */
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

using namespace rtl;

namespace {

// ---- integers ---------------------------------------------------------------

TEST(StrToInt, AcceptsDecimalAndHexWithTheClassLibraryRules)
{
    struct Case {
        const char* Text;
        int32_t Value;
    };
    // Hex digits are read as a 32-bit pattern, so $80000000 is INT32_MIN and $FFFFFFFF is -1,
    // while the same amounts in decimal would overflow. A minus sign is applied to the pattern:
    // -$10 is -16.
    const std::vector<Case> cases = {
        {"0", 0},
        {"-0", 0},
        {"123", 123},
        {"+123", 123},
        {"-123", -123},
        {"00012", 12},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$80000000", INT32_MIN},
        {" 12", 12},
        {"  -7", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToInt(c.Text), c.Value);
        // The default 77 is not a value in the table, so a parse that wrongly failed would show.
        EXPECT_EQ(StrToIntDef(c.Text, 77), c.Value);
    }
}

TEST(StrToInt, RejectsBlanksSignsOverflowAndGarbage)
{
    // Leading spaces are the only blanks allowed; a tab or a trailing space fails. The last entry
    // is built with an explicit length so that its zero byte stays part of the text.
    const std::vector<std::string> cases = {
        "",      " ",        "+",           "-",           "$",
        "0x",    "  ",       "12 ",         "\t12",        "12\n",
        "1 2",   "12a",      "1.5",         "1e3",         "+-1",
        "--1",   "$-1",      "$G",          "$ 1",         "0x0x1",
        "2147483648",        "-2147483649", "$100000000",  "99999999999999999999999",
        std::string("1\0", 2),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_THROW(StrToInt(text), EConvertError);
        EXPECT_EQ(StrToIntDef(text, 77), 77);
        int32_t v = 5;
        EXPECT_FALSE(TryStrToInt(text, v));
        EXPECT_EQ(v, 5) << "a failed parse leaves the value alone";
    }
    try {
        StrToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' is not a valid integer value");
    }
}

TEST(StrToInt64, CoversTheWholeRange)
{
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    // These 32 set bits are a positive number here, whereas StrToInt reads the same text as -1.
    // Only sixteen F digits fill the 64 bits and give -1.
    EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295LL);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_THROW(StrToInt64("-9223372036854775809"), EConvertError);
    // Seventeen hex digits need a 65th bit, so the text is refused rather than cut down.
    EXPECT_THROW(StrToInt64("$10000000000000000"), EConvertError);
    EXPECT_EQ(StrToInt64Def(" 1", -2), 1) << "leading blanks are skipped";
}

TEST(IntToStr, WritesEveryInt64)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-1), "-1");
    // INT64_MIN has no positive counterpart in 64 bits, so a routine that negated first and wrote
    // the digits afterwards would overflow here.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
}

TEST(IntToHex, PadsToAnyNumberOfDigits)
{
    // The second argument is a minimum, so longer values are not cut. Zero or a negative count
    // asks for no padding, yet the value 0 still gets one digit.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x1234, 2), "1234");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(0xABC, -3), "ABC");
    EXPECT_EQ(IntToHex(UINT64_MAX, 1), "FFFFFFFFFFFFFFFF");
    // A 64-bit value has at most 16 hex digits, so a buffer of that size would not hold this
    // padding.
    EXPECT_EQ(IntToHex(1, 40), std::string(39, '0') + "1");
}

// ---- text -------------------------------------------------------------------

TEST(Trim, RemovesEveryByteUpToBlank)
{
    struct Case {
        std::string Text, Both, Left, Right;
    };
    // Bytes 0x00 to 0x20 are stripped and 0x7F stays. The entries with a zero byte give their
    // length, because a plain literal would end at it.
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {" \t\r\n", "", "", ""},
        {"\x01\x1F a b \x7F", "a b \x7F", "a b \x7F", "\x01\x1F a b \x7F"},
        {std::string("\0x\0", 3), "x", std::string("x\0", 2), std::string("\0x", 2)},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // high bytes are text
        {"  \xC3\xA9 ", "\xC3\xA9", "\xC3\xA9 ", "  \xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Trim(c.Text), c.Both);
        EXPECT_EQ(TrimLeft(c.Text), c.Left);
        EXPECT_EQ(TrimRight(c.Text), c.Right);
    }
}

TEST(CaseFolding, EveryByteAtEveryPlaceOfAWord)
{
    // The case flips eight bytes at a time and the rest one by one: each
    // byte value, at each place of texts up to three words long, between
    // neighbours that sit on the edges of the letters' ranges.
    for (size_t length = 1; length <= 24; ++length)
        for (size_t at = 0; at < length; ++at)
            for (int b = 0; b < 256; ++b) {
                // Odd places keep '@' and even ones alternate between '`' and '[', so length 5
                // starts as "`@[@`". These characters sit directly before 'A', after 'Z' and
                // before 'a', so a range test that is off by one, or a carry from a neighbouring
                // byte, changes one of them.
                std::string text(length, '@');
                for (size_t k = 0; k < length; k += 2)
                    text[k] = k % 4 ? '[' : '`';
                // The byte under test goes in after the fill, so it replaces whichever neighbour
                // stood there.
                text[at] = char(b);
                std::string lower = text, upper = text;
                // The expected text comes from the single-byte functions, so this test shows only
                // that both ways agree. Which bytes count as letters is fixed by the next test.
                for (char& c : lower)
                    c = LowerChar(c);
                for (char& c : upper)
                    c = UpperChar(c);
                // ASSERT stops at the first mismatch; otherwise one fault could be reported for
                // many of the 76,800 texts.
                ASSERT_EQ(LowerCase(text), lower) << "byte " << b << " at " << at << " of " << length;
                ASSERT_EQ(UpperCase(text), upper) << "byte " << b << " at " << at << " of " << length;
            }
}

TEST(CaseFolding, TouchesAsciiLettersOnly)
{
    // UTF-8 "ÀÉé" keeps its bytes.
    EXPECT_EQ(LowerCase("AbC \xC3\x80\xC3\x89\xC3\xA9 Z[@"), "abc \xC3\x80\xC3\x89\xC3\xA9 z[@");
    EXPECT_EQ(UpperCase("aBc \xC3\xA0\xC3\xA9 z{`"), "ABC \xC3\xA0\xC3\xA9 Z{`");

    struct Case {
        const char* A;
        const char* B;
        bool Same;
        int Compare; // sign of CompareText
    };
    // Folding to upper case decides the order around '_' (0x5F): 'a' becomes 'A' (0x41) and sorts
    // before it, while folding to lower case would give 0x61 and sort after it. '[' and '{' differ
    // by 0x20 just as a letter pair does, so masking that bit without a range check would make
    // them equal.
    const std::vector<Case> cases = {
        {"Kelvarn", "kELVARN", true, 0},
        {"", "", true, 0},
        {"abc", "abd", false, -1},
        {"abc", "ab", false, 1},
        {"\xC3\xA9", "\xC3\x89", false, 1}, // é and É differ
        {"[", "{", false, -1},              // not folded onto each other
        {"_", "a", false, 1},               // letters compare as upper case
        {"A", "_", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(SameText(c.A, c.B), c.Same);
        const int r = CompareText(c.A, c.B);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ((r > 0) - (r < 0), c.Compare);
    }
}

TEST(PosAndCopy, CountFromOne)
{
    EXPECT_EQ(Pos("b", "abcb"), 2);
    // The start position limits where the search begins, but the result still counts from the
    // front of the text: starting at 3, the second "b" is found at 4.
    EXPECT_EQ(Pos("b", "abcb", 3), 4);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("a", "abc", 4), 0);
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    // Copy clips instead of failing: a count past the end takes what is left, a start of 0 reads
    // as 1, and a negative count gives an empty text.
    EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
    EXPECT_EQ(Copy("abcdef", 7, 1), "");
    EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(Copy("abcdef", 2, -1), "");
}

TEST(StringReplace, HonoursReplaceAllAndIgnoreCase)
{
    struct Case {
        const char* Text;
        const char* Old;
        const char* New;
        unsigned Flags;
        const char* Expected;
    };
    // Without flags only the first exact match changes: in "aXbxcx" the capital X is passed over
    // and the "x" at position 4 is replaced. With rfIgnoreCase alone the X comes first and is the
    // only one replaced.
    const std::vector<Case> cases = {
        {"aXbxcx", "x", "-", 0, "aXb-cx"},
        {"aXbxcx", "x", "-", rfReplaceAll, "aXb-c-"},
        {"aXbxcx", "x", "-", rfIgnoreCase, "a-bxcx"},
        {"aXbxcx", "x", "-", rfReplaceAll | rfIgnoreCase, "a-b-c-"},
        {"aaa", "aa", "b", rfReplaceAll, "ba"},        // left to right, no overlap
        {"x", "x", "xx", rfReplaceAll, "xx"},          // the result is not searched again
        {"abc", "", "z", rfReplaceAll, "abc"},         // an empty pattern matches nothing
        {"abcb", "b", "", rfReplaceAll, "ac"},
        {"", "a", "b", rfReplaceAll, ""},
        {"Hello World", "WORLD", "You", rfIgnoreCase, "Hello You"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9", "e", rfReplaceAll | rfIgnoreCase, "\xC3\x89te"}, // ASCII folding only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " " + c.Old + "->" + c.New + " flags " + std::to_string(c.Flags));
        EXPECT_EQ(StringReplace(c.Text, c.Old, c.New, c.Flags), c.Expected);
    }
}

// ---- Format -----------------------------------------------------------------

TEST(Format, WritesEachTypeWidthPrecisionAndIndex)
{
    struct Case {
        const char* Fmt;
        std::vector<FormatArg> Args;
        std::string Expected;
    };
    // An index moves the argument counter, so "%1:s %s" goes on with argument 2. Each "*" takes an
    // integer before the value itself: {8, 3, 3.14159} means width 8 and precision 3. For %e the
    // precision counts significant digits, not decimals, so "%.3e" writes 1.23. %u and %x read -1
    // as 32 bits. Ties round away from zero, but only true ties: 0.125 is exact in binary and
    // 1.005 is slightly less than it looks.
    const std::vector<Case> cases = {
        {"%d", {42}, "42"},
        {"%D", {-7}, "-7"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%.5d", {-42}, "-00042"},
        {"%3d", {12345}, "12345"},
        {"%d", {INT64_MIN}, "-9223372036854775808"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%.20x", {1}, "00000000000000000001"},
        {"%s", {"abc"}, "abc"},
        {"%S", {std::string("abc")}, "abc"},
        {"%-10s|", {"abc"}, "abc       |"},
        {"%10s|", {"abc"}, "       abc|"},
        {"%.2s", {"abc"}, "ab"},
        {"%*d|", {5, 42}, "   42|"},
        {"%-*d|", {4, 7}, "7   |"},
        {"%*.*f", {8, 3, 3.14159}, "   3.142"},
        {"%.*d", {4, 7}, "0007"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%0:s%0:s", {"x"}, "xx"},
        {"%s %d %s", {"a", 1, "b"}, "a 1 b"},
        {"100%%", {}, "100%"},
        {"%%d", {}, "%d"},
        {"%f", {1.0}, "1.00"},
        {"%.2f", {3.14159}, "3.14"},
        {"%.0f", {0.5}, "1"},        // half away from zero
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-2.5}, "-3"},
        {"%.2f", {0.125}, "0.13"},
        {"%.2f", {-0.125}, "-0.13"},
        {"%.2f", {1.005}, "1.00"},   // 1.00499999... in binary
        {"%.2f", {2.675}, "2.67"},
        {"%.1f", {0.05}, "0.1"},
        {"%.2f", {9.999}, "10.00"},
        {"%.3f", {0.0001}, "0.000"},
        {"%.2f", {-1234.5}, "-1234.50"},
        {"%f", {7}, "7.00"},         // integers are read as floats
        {"%8.2f|", {-1.5}, "   -1.50|"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-1234567.0}, "-1,234,567"},
        {"%n", {999.999}, "1,000.00"},
        {"%.1n", {12.34}, "12.3"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.000123456}, "-1.23E-004"},
        {"%.3e", {9.9999}, "1.00E+001"},
        {"%.1e", {0.0}, "0E+000"},
        {"%g", {0.5}, "0.5"},
        {"%g", {100.0}, "100"},
        {"%f", {std::nan("")}, "NAN"},
        {"%f", {-HUGE_VAL}, "-INF"},
        {"%p", {reinterpret_cast<const void*>(uintptr_t(0x1234))}, "0000000000001234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fmt);
        // An exception is turned into a failure of its own row, so the remaining rows still run.
        try {
            EXPECT_EQ(Format(c.Fmt, c.Args), c.Expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(Format, FollowsTheDecimalAndThousandSeparators)
{
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    // Both separators come from the global settings: %n uses the two together, and %e takes the
    // decimal one.
    EXPECT_EQ(Format("%.2f %n %.2e", {1.5, 1234.5, 1.5}), "1,50 1.234,50 1,5E+000");
    FormatSettings = saved;
}

TEST(Format, RaisesEConvertErrorForBadFormatsAndArguments)
{
    struct Case {
        const char* Fmt;
        std::vector<FormatArg> Args;
    };
    // Arguments are not converted between text and numbers, and an integer cannot be given as a
    // float. A "*" uses up its argument, so {5} leaves nothing for the "d" of "%*d". Widths are
    // bounded too, whether written in the format or passed as 1 << 40.
    const std::vector<Case> cases = {
        {"%", {}},
        {"abc%", {1}},
        {"%d", {}},
        {"%d %d", {1}},
        {"%d", {1.5}},
        {"%d", {"1"}},
        {"%x", {"1"}},
        {"%s", {5}},
        {"%f", {"1.5"}},
        {"%p", {1}},
        {"%k", {1}},
        {"% d", {1}},
        {"%5", {1}},
        {"%1:d", {5}},
        {"%*d", {"x", 1}},
        {"%*d", {5}},
        {"%.*f", {1.5, 2.0}},
        {"%99999999999d", {1}},    // no std::out_of_range
        {"%2000000000d", {1}},     // nor a huge allocation
        {"%*d", {int64_t(1) << 40, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fmt);
        // The handler for EConvertError stands first, so any other standard exception lands in the
        // second one and counts as a failure.
        try {
            Format(c.Fmt, c.Args);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "Format '" + std::string(c.Fmt) + "' invalid or incompatible with argument");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "wrong exception: " << e.what();
        }
    }
}

// ---- dates and times ----------------------------------------------------------

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // The sum holds for dates from 1899-12-30 on. Before that the time has to be subtracted: 06:00
    // on 1899-12-29 is -1.25, while adding would give -0.75, which reads as 18:00 on the 30th.
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

TEST(EncodeDate, CountsDaysFrom18991230)
{
    struct Case {
        int Year, Month, Day;
        double Value;
    };
    const std::vector<Case> cases = {
        {1899, 12, 30, 0},    {1899, 12, 29, -1},    {1900, 1, 1, 2},
        {1970, 1, 1, 25569},  {2000, 1, 1, 36526},   {2024, 2, 29, 45351},
        {1800, 1, 1, -36522}, {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day));
        EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Value);
    }
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
    // 86400 + 43200 seconds are one and a half days, added to 25569, the day number of 1970-01-01.
    EXPECT_EQ(UnixToDateTime(86400 + 43200), 25570.5);
    EXPECT_EQ(DateTimeToUnix(At(2001, 9, 9, 1, 46, 40)), 1000000000);
}

TEST(EncodeDate, RejectsDatesThatDoNotExist)
{
    struct Case {
        int Year, Month, Day;
        bool Valid;
    };
    // The February rows cover the century rule: 1900 is no leap year, 2000 is one. Years run from
    // 1 to 9999, so 0 and 10000 are refused.
    const std::vector<Case> cases = {
        {2023, 2, 29, false}, {2024, 2, 29, true}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {2024, 4, 30, true}, {2024, 0, 1, false},  {2024, 13, 1, false},
        {2024, 1, 0, false},  {2024, 1, 32, false}, {0, 1, 1, false},    {10000, 1, 1, false},
        {-1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day));
        // The -5 is a marker: a failed try must leave the caller's value as it was, which is
        // checked below.
        TDateTime dt = -5;
        EXPECT_EQ(TryEncodeDate(c.Year, c.Month, c.Day, dt), c.Valid);
        if (c.Valid) {
            EXPECT_NO_THROW(EncodeDate(c.Year, c.Month, c.Day));
        } else {
            EXPECT_EQ(dt, -5);
            try {
                EncodeDate(c.Year, c.Month, c.Day);
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message, "Invalid argument to date encode");
            }
        }
    }
}

TEST(EncodeTime, RejectsTimesThatDoNotExist)
{
    struct Case {
        int H, M, S, Ms;
    };
    // Each row puts a single field one step outside its range, so a missing check on that field
    // cannot hide behind another.
    const std::vector<Case> bad = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0},
                                   {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const Case& c : bad) {
        SCOPED_TRACE(std::to_string(c.H) + ":" + std::to_string(c.M) + ":" + std::to_string(c.S) + "." +
                     std::to_string(c.Ms));
        EXPECT_THROW(EncodeTime(c.H, c.M, c.S, c.Ms), EConvertError);
    }
    // Halves and quarters of a day are exact in binary, which is why these can be compared without
    // a tolerance.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DecodeDate, RoundTripsEveryDayFromYear1To9999)
{
    // Starts on the day before 0001-01-01, so the first pass meets the new-year condition below
    // without a special case.
    int prevYear = 0, prevMonth = 12, prevDay = 31;
    // The bounds are the day numbers of 0001-01-01 and 9999-12-31, which makes 3,652,059 days.
    for (int day = -693593; day <= 2958465; ++day) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        // Each day is the calendar day after the one before.
        const bool next = (y == prevYear && m == prevMonth && d == prevDay + 1) ||
                          (y == prevYear && m == prevMonth + 1 && d == 1 && prevDay == DaysInMonth(y, prevMonth)) ||
                          (y == prevYear + 1 && m == 1 && d == 1 && prevMonth == 12 && prevDay == 31);
        ASSERT_TRUE(next) << "day " << day << " is " << y << "-" << m << "-" << d;
        ASSERT_EQ(EncodeDate(y, m, d), day);
        // The time of day never moves the date, before 1899-12-30 too.
        int y2, m2, d2;
        // The fraction points away from zero on negative days: -1.75 is 18:00 on 1899-12-29.
        // Adding 0.75 to -1 would give -0.25, which belongs to the 30th.
        DecodeDate(day + (day < 0 ? -0.75 : 0.75), y2, m2, d2);
        ASSERT_TRUE(y2 == y && m2 == m && d2 == d) << "day " << day;
        prevYear = y, prevMonth = m, prevDay = d;
    }
    EXPECT_EQ(prevYear, 9999);
}

TEST(DecodeTime, ReadsNegativeValuesWithAForwardTimeOfDay)
{
    struct Case {
        double Value;
        int Year, Month, Day, Hour, Min, Sec, MSec;
    };
    // The whole part gives the date and the size of the fraction gives the time: -1.25 is day -1
    // at 06:00, and -0.75 is day 0 at 18:00. The last row lies about nine microseconds before
    // midnight. Date and time must both round it up, or the result would be March 4 at 00:00, a
    // day too early.
    const std::vector<Case> cases = {
        {0.0, 1899, 12, 30, 0, 0, 0, 0},
        {2.75, 1900, 1, 1, 18, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        {-0.75, 1899, 12, 30, 18, 0, 0, 0},  // not 1899-12-29 06:00
        {-36522.5, 1800, 1, 1, 12, 0, 0, 0},
        {At(2024, 3, 5, 23, 59, 59, 999), 2024, 3, 5, 23, 59, 59, 999},
        {2958465 + EncodeTime(23, 59, 59, 999), 9999, 12, 31, 23, 59, 59, 999},
        {45356.0 - 1e-10, 2024, 3, 5, 0, 0, 0, 0}, // rounds to the next midnight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        int y, mo, d, h, mi, s, ms;
        DecodeDate(c.Value, y, mo, d);
        DecodeTime(c.Value, h, mi, s, ms);
        EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}),
                  std::vector<int>({c.Year, c.Month, c.Day, c.Hour, c.Min, c.Sec, c.MSec}));
    }
    // Every millisecond of a day comes back, far from 1899 too.
    for (double base : {0.0, 45356.0, 2958465.0}) {
        // The step of 997 takes 86,660 samples for each base. It shares no factor with 1000, so
        // all millisecond values from 0 to 999 turn up.
        for (int ms = 0; ms < 86400000; ms += 997) {
            const int h = ms / 3600000, mi = ms / 60000 % 60, s = ms / 1000 % 60, msec = ms % 1000;
            int rh, rmi, rs, rms;
            DecodeTime(base + EncodeTime(h, mi, s, msec), rh, rmi, rs, rms);
            // The four fields are joined into one count of milliseconds, so a wrong carry between
            // them shows as a difference.
            ASSERT_EQ(((rh * 60 + rmi) * 60 + rs) * 1000 + rms, ms) << "base " << base;
        }
    }
}

TEST(DecodeDate, ReadsOutOfRangeValuesAsTheNearestEnd)
{
    // Besides the huge values, infinities and NaN, 3e6 and -7e5 are ordinary numbers that lie just
    // outside the valid day range.
    for (double v : {1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan(""), 3e6, -7e5}) {
        SCOPED_TRACE(v);
        int y, m, d;
        DecodeDate(v, y, m, d);
        EXPECT_TRUE(y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31);
        // Month names are stored in an array, so an out-of-range month would read past its end;
        // formatting must use the same limited date as DecodeDate.
        EXPECT_EQ(FormatDateTime("dddd mmmm", v).empty(), false);
    }
    int y, m, d;
    DecodeDate(1e300, y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({9999, 12, 31}));
    DecodeDate(-1e300, y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({1, 1, 1}));
}

TEST(DayOfWeek, CountsFromSundayAsOne)
{
    struct Case {
        double Value;
        int Day;
    };
    // Day 0 is a Saturday, so (day + 6) % 7 + 1 works for positive days. For 0001-01-01 the C++
    // remainder of -693587 is -6, and seven must be added before the final one to reach 2, a
    // Monday. -0.75 still belongs to day 0, while -1.25 is the Friday before.
    const std::vector<Case> cases = {
        {EncodeDate(1899, 12, 30), 7}, {EncodeDate(1900, 1, 1), 2}, {EncodeDate(1970, 1, 1), 5},
        {EncodeDate(2000, 1, 1), 7},   {EncodeDate(2024, 3, 5), 3}, {EncodeDate(2024, 3, 10), 1},
        {EncodeDate(1776, 7, 4), 5},   {EncodeDate(1, 1, 1), 2},    {EncodeDate(9999, 12, 31), 6},
        {-1.25, 6},                    {-0.75, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(DayOfWeek(c.Value), c.Day);
    }
}

TEST(FormatDateTime, WritesEachToken)
{
    // The fields of each moment differ from one another, so a mixed-up token shows: here the month
    // is 3 and the minute 7. The second moment has one-digit times to tell "h" from "hh".
    const TDateTime tue = At(2024, 3, 5, 14, 7, 9, 45);
    const TDateTime early = At(2005, 11, 23, 9, 5, 3, 5);
    struct Case {
        const char* Fmt;
        TDateTime Value;
        const char* Expected;
    };
    // An "m" token looks back to the nearest token before it. Separators and quoted text do not
    // count, so "hh 'x' mm" still gives the minute, but "hh dd mm" gives the month. In "hh:mm mm"
    // the second one follows a minute, not an hour, and is the month again. A quote left open runs
    // to the end of the format.
    const std::vector<Case> cases = {
        {"d", tue, "5"},
        {"dd", tue, "05"},
        {"ddd", tue, "Tue"},
        {"dddd", tue, "Tuesday"},
        {"ddddd", tue, "05/03/2024"},
        {"dddddd", tue, "Tuesday, 5 March 2024"},
        {"aaa aaaa", tue, "Tue Tuesday"},
        {"m", tue, "3"},
        {"mm", tue, "03"},
        {"mmm", tue, "Mar"},
        {"mmmm", tue, "March"},
        {"yy", tue, "24"},
        {"yyyy", tue, "2024"},
        {"h", early, "9"},
        {"hh", early, "09"},
        {"n", early, "5"},
        {"nn", early, "05"},
        {"s", early, "3"},
        {"ss", early, "03"},
        {"z", early, "5"},
        {"zz", early, "05"},
        {"zzz", early, "005"},
        {"zzz", tue, "045"},
        {"t", tue, "14:07"},
        {"tt", tue, "14:07:09"},
        {"c", tue, "05/03/2024 14:07:09"},
        {"c", EncodeDate(2024, 3, 5), "05/03/2024"},   // no time at midnight
        {"", tue, "05/03/2024 14:07:09"},              // empty is "c"
        {"YYYY-MM-DD HH:NN:SS", tue, "2024-03-05 14:07:09"},
        {"[hh]", tue, "[14]"},
        {"yyyy-mm-dd", EncodeDate(5, 6, 7), "0005-06-07"},
        {"yy", EncodeDate(5, 6, 7), "05"},
        // Quoted text is copied as it stands.
        {"\"Today is\" dddd", tue, "Today is Tuesday"},
        {"'hh:nn' hh", tue, "hh:nn 14"},
        {"'open", tue, "open"},
        // "m" right after an hour token is the minute.
        {"hh:mm", tue, "14:07"},
        {"h:m", early, "9:5"},
        {"hhmmm", tue, "1407"},
        {"hh:mm mm", tue, "14:07 03"},
        {"hh 'x' mm", tue, "14 x 07"},
        {"hh dd mm", tue, "14 05 03"},
        {"mm/dd hh", tue, "03/05 14"},
        {"hh nn mm", tue, "14 07 03"},
        // Before 1899-12-30.
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
        {"dddd d mmmm yyyy", EncodeDate(1800, 1, 1), "Wednesday 1 January 1800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fmt);
        EXPECT_EQ(FormatDateTime(c.Fmt, c.Value), c.Expected);
    }
}

TEST(FormatDateTime, TwelveHourClockFollowsTheAmPmTokens)
{
    struct Case {
        const char* Fmt;
        int Hour;
        const char* Expected;
    };
    // An hour token looks ahead for a marker, but only as far as the next hour token: in "hh:nn hh
    // am/pm" the first hour stays 13 and the second becomes 01. On the 12-hour clock both 0 and 12
    // are written as 12. Slash markers keep their own spelling, so "Am/Pm" writes "Pm", while
    // "ampm" takes its text from the settings.
    const std::vector<Case> cases = {
        {"h:nn am/pm", 0, "12:30 am"},
        {"h:nn am/pm", 11, "11:30 am"},
        {"h:nn am/pm", 12, "12:30 pm"},
        {"h:nn am/pm", 23, "11:30 pm"},
        {"hh:nn AM/PM", 9, "09:30 AM"},
        {"hh:nn AM/PM", 21, "09:30 PM"},
        {"h Am/Pm", 13, "1 Pm"},
        {"h am/PM", 13, "1 PM"},
        {"h am/PM", 1, "1 am"},
        {"h a/p", 13, "1 p"},
        {"h A/P", 1, "1 A"},
        {"h ampm", 1, "1 AM"},
        {"h ampm", 13, "1 PM"},
        {"hh", 13, "13"},
        // Only an am/pm token after the hour, outside quotes, counts.
        {"hh 'am/pm'", 13, "13 am/pm"},
        {"am/pm hh", 13, "pm 13"},
        {"hh a", 13, "13 a"},
        {"hh:nn hh am/pm", 13, "13:30 01 pm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Fmt) + " at " + std::to_string(c.Hour));
        EXPECT_EQ(FormatDateTime(c.Fmt, At(2024, 3, 5, c.Hour, 30)), c.Expected);
    }
}

TEST(FormatDateTime, UsesTheFormatSettings)
{
    const TFormatSettings saved = FormatSettings;
    // In a format "/" and ":" stand for the configured separators, and "c" joins the short date
    // and the long time. That turns "d/m/yy" into "5.3.24" and "h:nn:ss" into "2-07-09".
    FormatSettings.DateSeparator = '.';
    FormatSettings.TimeSeparator = '-';
    FormatSettings.ShortDateFormat = "d/m/yy";
    FormatSettings.LongTimeFormat = "h:nn:ss ampm";
    FormatSettings.TimePMString = "nachm.";
    // The names count from zero, so index 2 is March.
    FormatSettings.LongMonthNames[2] = "März";
    EXPECT_EQ(FormatDateTime("c", At(2024, 3, 5, 14, 7, 9)), "5.3.24 2-07-09 nachm.");
    EXPECT_EQ(FormatDateTime("d mmmm", At(2024, 3, 5)), "5 März");
    FormatSettings = saved;
}

// Now() is the local wall clock.
TEST(ZonedTime, NowIsTheLocalWallClock)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from zero, hence the two corrections.
    const TDateTime local = At(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // A minute's slack for a slow machine; a zone error is hours.
    EXPECT_NEAR(Now(), local, 60 / SecsPerDay);
    // Date() has to be a whole number of days, and Time() the fraction from zero up to but not
    // including one.
    EXPECT_EQ(Date(), std::floor(Date()));
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
}

// Calls close together give the same wall clock, and a zone set anew in
// between (TZ and tzset) shows at once, not a second later.
TEST(ZonedTime, NowFollowsAZoneSetAnew)
{
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may overwrite or free what getenv pointed to. Afterwards
    // the old pointer only tells whether the variable was set at all.
    const std::string saved = old ? old : "";
    // A changed TZ takes effect for the C library's local time once tzset has read it, so the two
    // steps belong together.
    const auto setZone = [](const char* tz) {
        if (tz)
            ::setenv("TZ", tz, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    };
    struct Case {
        const char* Zone;
        double HoursAhead; // of UTC
    };
    // POSIX zone texts count hours west of UTC, so the sign is turned round: "XXX-5" is five hours
    // ahead and "YYY+3:30" three and a half behind. Coming back to UTC0 shows that no earlier zone
    // sticks.
    const std::vector<Case> cases = {{"UTC0", 0}, {"XXX-5", 5}, {"YYY+3:30", -3.5}, {"UTC0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zone);
        setZone(c.Zone);
        const TDateTime first = Now();
        // std::time drops the fraction of the second, so Now() may be almost one second ahead of
        // this value; the two-second tolerance covers that.
        const TDateTime utc = UnixDateDelta + double(std::time(nullptr)) / SecsPerDay;
        EXPECT_NEAR(first - utc, c.HoursAhead / 24, 2 / SecsPerDay);
        EXPECT_NEAR(Now(), first, 2 / SecsPerDay);
        EXPECT_GE(Now(), first);
    }
    // A variable that did not exist before is removed, not set to an empty text.
    setZone(old ? saved.c_str() : nullptr);
}

// ---- files ------------------------------------------------------------------

TEST(FileNames, SplitAtTheLastSlash)
{
    struct Case {
        const char* Path;
        const char* FilePath;
        const char* Dir;
        const char* Name;
        const char* Ext;
    };
    // The path keeps its last slash and the directory drops it, except for the root "/". The
    // extension starts at the last dot of the name alone, so the dot in "dir.d/file" does not
    // count, while ".bashrc" is all extension.
    const std::vector<Case> cases = {
        {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
        {"c.txt", "", "", "c.txt", ".txt"},
        {"dir.d/file", "dir.d/", "dir.d", "file", ""},
        {"C:\\dir\\f.ini", "C:/dir/", "C:/dir", "f.ini", ".ini"},
        {"/f", "/", "/", "f", ""},
        {"a/b/", "a/b/", "a/b", "", ""},
        {".bashrc", "", "", ".bashrc", ".bashrc"},
        {"a.tar.gz", "", "", "a.tar.gz", ".gz"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExtractFilePath(c.Path), c.FilePath);
        EXPECT_EQ(ExtractFileDir(c.Path), c.Dir);
        EXPECT_EQ(ExtractFileName(c.Path), c.Name);
        EXPECT_EQ(ExtractFileExt(c.Path), c.Ext);
    }
    EXPECT_EQ(ChangeFileExt("a/b.txt", ".ini"), "a/b.ini");
    // With no extension in the name the new one is appended, and the dot in the folder name is
    // left alone.
    EXPECT_EQ(ChangeFileExt("a.d/b", ".x"), "a.d/b.x");
    EXPECT_EQ(ChangeFileExt("b.txt", ""), "b");
    EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a/");
    // All slashes at the end go, not just one, but a path that is only the root stays as it is.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("a//"), "a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

// The data root is a path of this system: a "\" in it is part of a name,
// while the rest of a path still reads "\" as "/".
TEST(FileNames, TheLiteralRootKeepsItsBackslash)
{
    SetLiteralPathRoot("/srv/my\\data/");
    struct Case {
        const char* Path;
        const char* Read;
    };
    // The root matches only up to a separator or the end of the path. "/srv/my\database" begins
    // with the same characters but goes on with "base", so its backslashes are turned into
    // slashes.
    const Case cases[] = {
        {"/srv/my\\data", "/srv/my\\data"},
        {"/srv/my\\data/Profiles\\Default.dat", "/srv/my\\data/Profiles/Default.dat"},
        {"/srv/my\\data\\Logs", "/srv/my\\data/Logs"},
        {"/srv/my\\database\\x", "/srv/my/database/x"}, // another folder
        {"/other/my\\data", "/other/my/data"},
        {"Scripts\\a.kvs", "Scripts/a.kvs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePath(c.Path), c.Read) << c.Path;
    EXPECT_EQ(ExtractFilePath("/srv/my\\data/Kelvarn.ini"), "/srv/my\\data/");
    EXPECT_EQ(ExtractFileName("/srv/my\\data"), "my\\data");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/srv/my\\data"), "/srv/my\\data/");
    // The root is kept between calls, so it is cleared for the tests that follow; the same path
    // then reads its backslash as a slash again.
    SetLiteralPathRoot("");
    EXPECT_EQ(NormalizePath("/srv/my\\data"), "/srv/my/data");
}

// Gives each file test a fresh folder tree named after the test, so that leftovers of one cannot
// change the result of another. SetUp creates Data/Logs under it, and TearDown removes the whole
// tree, also after a failed check.
class FileRoutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = kvtest::TestHome().toStdString() + "/" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // ForceDirectories makes the missing parents as well, so this one call creates the root,
        // Data and Logs. If it fails, the fatal assertion keeps the test body from running.
        ASSERT_TRUE(ForceDirectories(root + "/Data/Logs/"));
    }
    void TearDown() override { QDir(QString::fromStdString(root)).removeRecursively(); }
    void Write(const std::string& path, const char* text)
    {
        // The file is closed when this object goes out of scope, so its size and content can be
        // checked as soon as Write returns. Opening with WriteOnly empties a file that already
        // exists.
        QFile f(QString::fromStdString(path));
        // ASSERT only leaves this function; the calling test carries on and meets the missing file
        // in its own checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    std::string root;
};

TEST_F(FileRoutines, ExistSizeRenameDelete)
{
    const std::string file = root + "/Data/a.txt";
    Write(file, "hello");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(DirectoryExists(root + "/Data"));
    EXPECT_FALSE(FileExists(root + "/Data"));
    EXPECT_EQ(FileSize(file), 5);
    EXPECT_EQ(FileSize(root + "/none"), -1);

    Write(root + "/Data/b.txt", "b");
    EXPECT_FALSE(RenameFile(file, root + "/Data/b.txt")) << "never replaces an existing file";
    // One byte is the old content of b.txt; five would mean that "hello" had replaced it.
    EXPECT_EQ(FileSize(root + "/Data/b.txt"), 1);
    EXPECT_TRUE(RenameFile(file, root + "/Data/c.txt"));
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(DeleteFile(root + "/Data/c.txt"));
    // The file is already gone, so a second delete has to report failure.
    EXPECT_FALSE(DeleteFile(root + "/Data/c.txt"));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileRoutines, FindPathNoCaseFindsTheStoredSpelling)
{
    Write(root + "/Data/Default.dat", "x");
    struct Case {
        std::string Query, Found;
    };
    // The path is matched one folder at a time against the names on disk, and from the first
    // missing part on the query is kept as typed. Backslashes and doubled slashes become one
    // slash, and a slash at the end stays.
    const std::vector<Case> cases = {
        {root + "/Data/Default.dat", root + "/Data/Default.dat"},
        {root + "/data/default.DAT", root + "/Data/Default.dat"},
        {root + "\\DATA\\default.dat", root + "/Data/Default.dat"},
        {root + "/data/logs/", root + "/Data/Logs/"},
        {root + "/data/Missing/Sub.txt", root + "/Data/Missing/Sub.txt"}, // the rest keeps its spelling
        {root + "/nope/default.dat", root + "/nope/default.dat"},
        {root + "/DATA//LOGS", root + "/Data/Logs"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Query);
        EXPECT_EQ(FindPathNoCase(c.Query), c.Found);
    }
}

} // namespace

// The formatter that keeps its last text always gives what FormatDateTime
// gives: across milliseconds, seconds, days, formats, names and separators.
TEST(SecondFormatter, AlwaysGivesWhatFormatDateTimeGives)
{
    const TFormatSettings saved = FormatSettings;
    const TDateTime day = EncodeDate(2024, 3, 9);
    // The order matters, since each time meets the text kept from the one before: first the same
    // second with other milliseconds, then a new second, a new day, and at last a step back to the
    // first second.
    const TDateTime times[] = {
        day + EncodeTime(10, 20, 30, 0),   day + EncodeTime(10, 20, 30, 499),
        day + EncodeTime(10, 20, 30, 999), day + EncodeTime(10, 20, 31, 0),
        day + EncodeTime(23, 59, 59, 999), day + 1 + EncodeTime(0, 0, 0, 0),
        day + 1 + EncodeTime(0, 0, 0, 1),  day + EncodeTime(10, 20, 30, 1),
    };
    // Formats with "zzz" must change within one second, while "dddd" or "mmm d" must change when
    // the day does, so a kept text cannot be judged by the second alone.
    const char* formats[] = {"[hh:nn] ", "[hh:nn:ss]", "hh:mm:ss", "dd/mm/yy hh:nn:ss", "[hh:nn:ss.zzz]",
                             "mmm d", "dddd", "c", "t", "hh:nn ampm", "'at' hh:nn"};
    // One formatter serves all rounds, so that text kept under one format or one set of names is
    // there to be wrongly reused under the next.
    TSecondFormatter f;
    for (int round = 0; round < 3; ++round) {
        if (round == 1) { // names and separators change between two calls
            FormatSettings.TimeSeparator = '.';
            FormatSettings.DateSeparator = '-';
            FormatSettings.ShortMonthNames[2] = "Mär";
            // Day names count from Sunday as zero, and 2024-03-09 is a Saturday, so "dddd" has to
            // pick up this name at once.
            FormatSettings.LongDayNames[6] = "Samstag";
            // From here on "c" shows milliseconds although its own letters do not say so; the
            // formatter has to notice the change through the settings.
            FormatSettings.LongTimeFormat = "hh:nn:ss.zzz";
        }
        // Going back to the saved settings checks the other direction: text made with the changed
        // names must not come back.
        if (round == 2)
            FormatSettings = saved;
        // Each time is formatted twice in a row, so the second call may answer from the kept text
        // and must still equal a fresh FormatDateTime.
        for (const char* fmt : formats)
            for (TDateTime t : times)
                for (int again = 0; again < 2; ++again)
                    EXPECT_EQ(f.Format(fmt, t), FormatDateTime(fmt, t)) << fmt << " round " << round;
    }
    FormatSettings = saved;
}
