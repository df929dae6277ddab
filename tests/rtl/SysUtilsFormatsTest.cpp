// Float, currency and date texts, and the smaller text routines.
#include "rtl/SysUtils.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace rtl;

namespace {

TEST(FloatToStrF, WritesEachFormat)
{
    struct Case {
        double Value;
        TFloatFormat Format;
        int Precision, Digits;
        const char* Text;
    };
    // Precision counts significant digits; Digits counts decimals for ffFixed, ffNumber and
    // ffCurrency, but pads the exponent for ffGeneral and ffExponent. Precision applies first:
    // 1234.5678 at 4/2 becomes 1235 and then "1235.00". 1e20 has more whole digits than 15 and so
    // falls back to "1E20", and -0.004 loses its sign once it rounds to zero.
    const std::vector<Case> cases = {
        {1234.5678, ffGeneral, 15, 0, "1234.5678"},
        {1234.5678, ffGeneral, 4, 0, "1235"},
        {123456, ffGeneral, 4, 0, "1.235E5"},
        {123456, ffGeneral, 4, 3, "1.235E005"},
        {0.0001, ffGeneral, 15, 0, "0.0001"},
        {0.00001, ffGeneral, 15, 0, "1E-5"},
        {0, ffGeneral, 15, 0, "0"},
        {-0.5, ffGeneral, 15, 0, "-0.5"},
        {1234.5678, ffExponent, 4, 2, "1.235E+03"},
        {-0.000123, ffExponent, 3, 0, "-1.23E-4"},
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {1234.5678, ffFixed, 4, 2, "1235.00"},
        {0.125, ffFixed, 15, 2, "0.13"},
        {-0.004, ffFixed, 15, 2, "0.00"},
        {1e20, ffFixed, 15, 2, "1E20"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-1234.5, ffNumber, 15, 0, "-1,235"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50"},
        {-2.5, ffCurrency, 15, 2, "($2.50)"},
        {NAN, ffFixed, 15, 2, "NAN"},
        {-INFINITY, ffGeneral, 15, 0, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), c.Text)
            << c.Value << " format " << c.Format << " " << c.Precision << "/" << c.Digits;
}

TEST(FormatFloat, ReadsPictureSections)
{
    struct Case {
        const char* Format;
        double Value;
        const char* Text;
    };
    // A "0" forces a digit and a "#" writes one only if it is there. Semicolons part the pictures
    // for positive, negative and zero. The section follows the rounded value: 0.01 under "0.0" is
    // zero, so the third section writes "nothing".
    const std::vector<Case> cases = {
        {"0.00", 3.14159, "3.14"},
        {"#.##", 0.5, ".5"},
        {"0.##", 2, "2"},
        {"0.0#", 2.345, "2.35"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"000", 7, "007"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"\"Total: \"0.0", 2, "Total: 2.0"},
        {"0 'items'", 3, "3 items"},
        {"0;(0)", -4, "(4)"},
        {"0.0;-0.0;'nothing'", 0.01, "nothing"},
        {"", 1.5, "1.5"},
        {"0", -0.4, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.Format, c.Value), c.Text) << c.Format << " of " << c.Value;
}

TEST(Currency, KeepsFourDecimalsAcrossTheWholeRange)
{
    struct Case {
        const char* Text;
        Currency Value;
        const char* Back;
    };
    // A Currency is an integer count of ten-thousandths, so 1.5 is 15000. Further decimals are
    // rounded: -1.23456 is -12345.6 units and becomes -12346, while 2.00004 is 20000.4 and becomes
    // 20000.
    const std::vector<Case> cases = {
        {"0", 0, "0"},
        {"1.5", 15000, "1.5"},
        {"-1.23456", -12346, "-1.2346"},
        {" 2.00004 ", 20000, "2"},
        {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
        {"-922337203685477.5808", INT64_MIN, "-922337203685477.5808"},
        {".5", 5000, "0.5"},
    };
    for (const Case& c : cases) {
        Currency v = 0;
        ASSERT_TRUE(TryStrToCurr(c.Text, v)) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
        EXPECT_EQ(CurrToStr(v), c.Back) << c.Text;
    }
    // 922337203685477.5808 is one unit above INT64_MAX and must fail, although the same digits
    // with a minus sign are INT64_MIN and pass above.
    for (const char* bad : {"", "-", "1.2.3", "1e5", "922337203685477.5808", "abc", "99999999999999999999"}) {
        Currency v = 0;
        EXPECT_FALSE(TryStrToCurr(bad, v)) << bad;
        EXPECT_THROW(StrToCurr(bad), EConvertError) << bad;
    }
    EXPECT_EQ(DoubleToCurr(1.23456), 12346);
    EXPECT_THROW(DoubleToCurr(1e300), EOverflow);
    EXPECT_THROW(DoubleToCurr(NAN), EOverflow);
    // The raw integers are scaled down first: 12345000 is 1234.5 and 12345 is 1.2345.
    EXPECT_EQ(CurrToStrF(12345000, ffNumber, 2), "1,234.50");
    EXPECT_EQ(FormatCurr("0.00", 12345), "1.23");
}

TEST(DateTexts, ReadWhatTheyWrite)
{
    const TDateTime dt = EncodeDate(2005, 4, 3) + EncodeTime(7, 8, 9, 0);
    EXPECT_EQ(DateToStr(dt), "03/04/2005");
    EXPECT_EQ(TimeToStr(dt), "07:08:09");
    // The round trip relies on the default day-first settings, since writer and reader both take
    // the field order from FormatSettings.
    EXPECT_DOUBLE_EQ(StrToDate(DateToStr(dt)), EncodeDate(2005, 4, 3));
    EXPECT_NEAR(StrToTime(TimeToStr(dt)), EncodeTime(7, 8, 9, 0), 1e-9);
    EXPECT_NEAR(StrToDateTime(DateTimeToStr(dt)), dt, 1e-9);

    struct Case {
        const char* Text;
        int Hour, Min, Sec, MSec;
    };
    // Without a marker the hour is on the 24-hour clock. With one, 12 AM is hour 0, 12 PM stays
    // 12, and 1 PM adds twelve to give 13.
    const std::vector<Case> times = {
        {"7:08", 7, 8, 0, 0}, {"23:59:59", 23, 59, 59, 0}, {"1:02:03.456", 1, 2, 3, 456},
        {"12:00 AM", 0, 0, 0, 0}, {"12:00 pm", 12, 0, 0, 0}, {"1:30 PM", 13, 30, 0, 0},
    };
    for (const Case& c : times)
        EXPECT_NEAR(StrToTime(c.Text), EncodeTime(c.Hour, c.Min, c.Sec, c.MSec), 1e-9) << c.Text;
    for (const char* bad : {"", "x", "25:00", "13:00 PM", "1:2:3:4:5", "12:60"})
        EXPECT_THROW(StrToTime(bad), EConvertError) << bad;
    for (const char* bad : {"", "1", "31/02/2001", "1/2/3/4", "a/b/c", "3/4/2005 x"})
        EXPECT_THROW(StrToDate(bad), EConvertError) << bad;

    // The short date format gives the order; a two-digit year is this century.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.ShortDateFormat = "m/d/yy";
    int year, month, day;
    DecodeDate(StrToDate("4/3/05"), year, month, day);
    EXPECT_EQ(month, 4);
    EXPECT_EQ(day, 3);
    EXPECT_EQ(year % 100, 5);
    EXPECT_GE(year, 2000);
    // FormatSettings is global, so later tests would read dates month first without this. The
    // checks above are EXPECT, which carry on after a failure, so the line is still reached.
    FormatSettings = saved;
}

TEST(IncMonth, ClipsToTheMonthsLastDayAndKeepsTheTime)
{
    struct Case {
        int Y, M, D, Months, Y2, M2, D2;
    };
    // The month moves first and the day is clipped afterwards: thirteen months back from March
    // 2024 is February 2023, where day 31 becomes 28.
    const std::vector<Case> cases = {
        {2024, 1, 31, 1, 2024, 2, 29}, {2023, 1, 31, 1, 2023, 2, 28}, {2024, 3, 31, -13, 2023, 2, 28},
        {2024, 12, 15, 1, 2025, 1, 15}, {2024, 1, 15, -1, 2023, 12, 15}, {2000, 5, 5, 120, 2010, 5, 5},
    };
    for (const Case& c : cases) {
        // The quarter day is 06:00, which has to survive the move to another month.
        const TDateTime got = IncMonth(EncodeDate(c.Y, c.M, c.D) + 0.25, c.Months);
        EXPECT_DOUBLE_EQ(got, EncodeDate(c.Y2, c.M2, c.D2) + 0.25) << c.Y << "-" << c.M << "-" << c.D;
    }
    // Before 1899-12-30 the time still counts forward.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(1899, 11, 29) - 0.25, 1), EncodeDate(1899, 12, 29) - 0.25);
    // The result would fall in January 10000, past the last year that a date can hold.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(TextRoutines, QuoteExtractAndDelimit)
{
    EXPECT_EQ(AnsiQuotedStr("a'b", '\''), "'a''b'");
    // The source is passed by reference and cut down to what follows the closing quote. A doubled
    // quote inside stands for one, so the text read is "it's" and " left" remains.
    std::string src = "'it''s' left";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "it's");
    EXPECT_EQ(src, " left");
    // With no closing quote the text runs to the end and the source is left empty.
    src = "'open";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "open");
    EXPECT_EQ(src, "");
    // A source that does not start with the quote yields nothing and is left untouched.
    src = "no quote";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "");
    EXPECT_EQ(src, "no quote");

    // "\r\n" is one break, but "\n\r" is two, which is why an empty line appears before the "e".
    EXPECT_EQ(AdjustLineBreaks("a\nb\rc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    for (const char* ok : {"a", "_", "A1_b"})
        EXPECT_TRUE(IsValidIdent(ok)) << ok;
    for (const char* bad : {"", "1a", "a-b", "a b", "\xC3\xA9"})
        EXPECT_FALSE(IsValidIdent(bad)) << bad;
    // Positions count from one, so the comma of "a,b" is at 2, and 0 and 4 lie outside the text.
    EXPECT_TRUE(IsDelimiter(",", "a,b", 2));
    EXPECT_FALSE(IsDelimiter(",", "a,b", 0));
    EXPECT_FALSE(IsDelimiter(",", "a,b", 4));
    EXPECT_TRUE(IsPathDelimiter("a\\b", 2));
    EXPECT_EQ(LastDelimiter("/.", "a/b.c/d"), 6);
    EXPECT_EQ(LastDelimiter("x", "abc"), 0);
}

} // namespace
