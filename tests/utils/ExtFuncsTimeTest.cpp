/*
 * Checks time helpers: text formats, Unix time, zone offsets and names, and Internet time in
 * beats. TDateTime values count days as floating point, so conversions are compared with a small
 * tolerance, while formatted texts must match exactly. The ExtFuncsTime tests pass in their times
 * and zones, apart from a check of today's day suffix. The ZonedTime tests use the zone of the
 * running process, compare it with Qt's view, and add fixed expectations when TZ names Tokyo or
 * Berlin.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/TimeZone.h"
#include "utils/ExtFuncs.h"

using platform::TTimeZoneInfo;
using platform::TZoneState;
using rtl::TDateTime;

namespace {

// TDateTime counts in days, so an hour is 1/24, and adding it to a time moves it by one hour.
constexpr double Hour = 1.0 / 24;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return rtl::EncodeDate(y, mo, d) + rtl::EncodeTime(h, mi, s, ms);
}

// Converts a Unix time in milliseconds to a TDateTime in UTC: 43200000 ms is half a day and gives
// UnixDateDelta + 0.5.
TDateTime FromMSecs(qint64 msecsSinceEpoch) { return rtl::UnixDateDelta + double(msecsSinceEpoch) / rtl::MSecsPerDay; }

TDateTime QtUtcNow() { return FromMSecs(QDateTime::currentMSecsSinceEpoch()); }

std::string Zone()
{
    const char* tz = std::getenv("TZ");
    // getenv returns null when TZ is unset, and a std::string must not be built from null. The
    // empty text matches no zone name, so the zone-specific branches are then skipped.
    return tz ? tz : "";
}

} // namespace

// ---- zone-independent -------------------------------------------------------

TEST(ExtFuncsTime, FormatAscTime)
{
    struct Case {
        TDateTime When;
        std::string Text;
    };
    // The day has no padding, unlike in C's asctime, while hours, minutes and seconds have two
    // digits. Milliseconds are cut: 23:59:59.999 on 31 December must not round into the next year.
    const std::vector<Case> cases = {
        {At(2004, 1, 5, 9, 3, 7), "Mon Jan 5 09:03:07 2004"},
        {At(2023, 12, 31, 23, 59, 59, 999), "Sun Dec 31 23:59:59 2023"},
        {At(2000, 2, 29, 0, 0, 0), "Tue Feb 29 00:00:00 2000"},
        {At(1999, 7, 17, 12, 30, 5), "Sat Jul 17 12:30:05 1999"},
        {At(1970, 1, 1), "Thu Jan 1 00:00:00 1970"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FormatAscTime(c.When), c.Text);
    }
}

TEST(ExtFuncsTime, DayOrdinalSuffix)
{
    // Indexed by the day itself, so entry 0 is a filler. 11 to 13 take "th" although 21 to 23 take
    // "st", "nd" and "rd".
    const std::vector<std::string> expected = {
        "",   "st", "nd", "rd", "th", "th", "th", "th", "th", "th", "th", "th", "th", "th", "th", "th",
        "th", "th", "th", "th", "th", "st", "nd", "rd", "th", "th", "th", "th", "th", "th", "th", "st",
    };
    for (int day = 1; day <= 31; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(DayOrdinalSuffix(day), expected[size_t(day)]);
    }

    // Today's: the day may turn between the readings.
    int y, m, before, after;
    rtl::DecodeDate(rtl::Now(), y, m, before);
    const std::string today = GetDayOrdinalSuffix();
    rtl::DecodeDate(rtl::Now(), y, m, after);
    EXPECT_TRUE(today == DayOrdinalSuffix(before) || today == DayOrdinalSuffix(after)) << today;
}

TEST(ExtFuncsTime, UnixTimeWithoutZoneConversion)
{
    struct Case {
        TDateTime When;
        double Seconds;
    };
    // Times before 1970 are negative, and 2147483648 is one past the signed 32-bit range, so
    // neither may be wrapped or refused. The last row shows that half a second survives.
    const std::vector<Case> cases = {
        {At(1970, 1, 1), 0},
        {At(2004, 1, 5, 9, 3, 7), 1073293387},
        {At(2004, 7, 5, 9, 3, 7), 1089018187},
        {At(1969, 12, 31, 23, 59, 0), -60},
        {At(2038, 1, 19, 3, 14, 8), 2147483648.0},
        {At(2004, 1, 5, 9, 3, 7, 500), 1073293387.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Seconds);
        EXPECT_NEAR(DateTimeToUnixTime(c.When), c.Seconds, 1e-4);
        // With true as first argument no zone shift is applied, so the result is the exact reverse
        // of DateTimeToUnixTime. The tolerance of 1e-9 days is about 0.09 ms.
        EXPECT_NEAR(DateTimeFromUnixTime(true, c.Seconds), c.When, 1e-9);
    }
}

TEST(ExtFuncsTime, LocalToUTCWithAGivenZone)
{
    // The same January noon serves the summer rows too, because the season is taken from the
    // zone's State and not from the date.
    const TDateTime t = At(2004, 1, 5, 12, 0, 0);
    struct Case {
        const char* Name;
        TZoneState State;
        int Bias, DaylightBias;
        double OffsetHours; // UTC - local
    };
    // The biases are minutes to add to local time to reach UTC. DaylightBias counts only in the
    // Daylight state: New York is 300 minutes, or 5 hours, in winter and 300 - 60 = 240, or 4
    // hours, in summer.
    const std::vector<Case> cases = {
        {"Berlin in winter", TZoneState::Standard, -60, -60, -1},
        {"Berlin in summer", TZoneState::Daylight, -60, -60, -2},
        {"New York in winter", TZoneState::Standard, 300, -60, 5},
        {"New York in summer", TZoneState::Daylight, 300, -60, 4},
        // A zone without daylight saving still has its offset.
        {"Tokyo", TZoneState::Unknown, -540, 0, -9},
        {"Kolkata", TZoneState::Unknown, -330, 0, -5.5},
        {"UTC", TZoneState::Unknown, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTimeZoneInfo zone;
        zone.State = c.State;
        zone.Bias = c.Bias;
        zone.DaylightBias = c.DaylightBias;
        EXPECT_NEAR(LocalToUTC(t, zone), t + c.OffsetHours * Hour, 1e-9);
    }
}

TEST(ExtFuncsTime, ZoneNamesAndAbbreviations)
{
    TTimeZoneInfo zone;
    zone.StandardName = "CET";
    zone.DaylightName = "CEST";
    zone.State = TZoneState::Standard;
    EXPECT_EQ(CurrentZoneName(zone), "CET");
    zone.State = TZoneState::Daylight;
    EXPECT_EQ(CurrentZoneName(zone), "CEST");
    // A zone without daylight saving goes by its standard name.
    zone.State = TZoneState::Unknown;
    EXPECT_EQ(CurrentZoneName(zone), "CET");

    struct Case {
        std::string Name, Display, Abbrev;
    };
    // Names of several words are cut to their initials, and repeated spaces add nothing. A single
    // word is put in upper case. The British summer name is the exception: initials would give
    // GDT, but both "GMT Daylight Time" and "gdt" give BST, while only the long form gets another
    // display name.
    const std::vector<Case> cases = {
        {"W. Europe Standard Time", "W. Europe Standard Time", "WEST"},
        {"GMT Daylight Time", "British Summer Time", "BST"},
        {"gmt DAYLIGHT time", "British Summer Time", "BST"},
        {"GMT Standard Time", "GMT Standard Time", "GST"},
        {"gdt", "gdt", "BST"},
        {"CET", "CET", "CET"},
        {"cest", "cest", "CEST"},
        {"JST", "JST", "JST"},
        {"Tokyo Standard Time", "Tokyo Standard Time", "TST"},
        {"  Pacific  Standard   Time ", "  Pacific  Standard   Time ", "PST"},
        {"+0530", "+0530", "+0530"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TimeZoneDisplayName(c.Name), c.Display);
        EXPECT_EQ(AbbreviateZoneName(c.Name), c.Abbrev);
    }
}

TEST(ExtFuncsTime, FormatInternetTime)
{
    struct Case {
        int Decimals;
        TDateTime Utc;
        std::string Text;
    };
    // A day has 1000 beats of 86.4 seconds and starts at 23:00 UTC. So 22:00 UTC is 82800 seconds
    // into it, 82800 / 86.4 = 958.33, shown as @958. A negative number of decimals acts like 0.
    const std::vector<Case> cases = {
        {2, At(2004, 1, 5, 23, 0, 0), "@000.00"},
        {0, At(2004, 1, 5, 11, 0, 0), "@500"},
        {0, At(2004, 1, 5, 11, 0, 0, 900), "@500"}, // milliseconds are ignored
        {3, At(2004, 1, 5, 11, 0, 0), "@500.000"},
        {0, At(2004, 1, 5, 22, 0, 0), "@958"},
        {0, At(2004, 1, 5, 23, 1, 0), "@001"},
        {0, At(2004, 1, 5, 23, 15, 0), "@010"},
        {1, At(2004, 1, 5, 23, 0, 30), "@000.3"},
        {2, At(2004, 1, 5, 23, 8, 38), "@006.00"}, // 5.995 rounds up
        {0, At(2004, 1, 5, 23, 3, 36), "@003"},    // exactly 2.5 rounds up
        {2, At(2004, 1, 5, 0, 0, 0), "@041.67"},
        {2, At(2004, 1, 5, 22, 59, 59), "@999.99"},
        // Rounding up to 1000 beats is the next day's start.
        {0, At(2004, 1, 5, 22, 59, 59), "@000"},
        {-1, At(2004, 1, 5, 11, 0, 0), "@500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FormatInternetTime(c.Decimals, c.Utc), c.Text);
    }
}

// ---- under the zones CTest sets ----------------------------------------------

TEST(ZonedTime, LocalToUTCUsesTheZoneOffset)
{
    const TTimeZoneInfo zone = platform::GetTimeZoneInformation();
    const TDateTime t = At(2004, 1, 5, 12, 0, 0);
    // The current offset, as Qt reads the zone.
    const double offsetDays = QDateTime::currentDateTime().offsetFromUtc() / rtl::SecsPerDay;
    // LocalToUTC applies the offset in force now, not the one on the given date: in a Berlin
    // summer this January noon moves by 2 hours. Qt's offset is seconds east of UTC, so it is
    // subtracted.
    EXPECT_NEAR(LocalToUTC(t), t - offsetDays, 1e-9);

    if (Zone() == "Asia/Tokyo") {
        EXPECT_EQ(zone.State, TZoneState::Unknown);
        EXPECT_NEAR(LocalToUTC(t), t - 9 * Hour, 1e-9);
    } else if (Zone() == "Europe/Berlin") {
        EXPECT_NE(zone.State, TZoneState::Unknown);
        const double hours = zone.State == TZoneState::Daylight ? 2 : 1;
        EXPECT_NEAR(LocalToUTC(t), t - hours * Hour, 1e-9);
    }
}

TEST(ZonedTime, GetUTCNowIsUTC)
{
    const TDateTime before = QtUtcNow();
    const TDateTime now = GetUTCNow();
    const TDateTime after = QtUtcNow();
    const double ms = 1 / rtl::MSecsPerDay;
    EXPECT_GE(now, before - 2 * ms);
    // QtUtcNow is cut to whole milliseconds, so a finer reading taken just before can lie slightly
    // above it. The 2 ms on both sides cover this and rounding.
    EXPECT_LE(now, after + 2 * ms);
}

TEST(ZonedTime, GetInternetTimeFollowsUTC)
{
    const std::string before = FormatInternetTime(0, QtUtcNow());
    const std::string now = GetInternetTime();
    const std::string after = FormatInternetTime(0, QtUtcNow());
    EXPECT_TRUE(std::regex_match(now, std::regex("@[0-9]{3}"))) << now;
    // A beat may end between the readings, so matching either neighbour is enough.
    EXPECT_TRUE(now == before || now == after) << now << " not " << before;
}

TEST(ZonedTime, ZoneNamesOfTheLiveZone)
{
    const TTimeZoneInfo zone = platform::GetTimeZoneInformation();
    const std::string name = GetTimeZoneName();
    const std::string abbrev = GetTimeZoneAbbrev();
    EXPECT_FALSE(name.empty());
    // The abbreviation must be derived from the same name GetTimeZoneName returns, whatever zone
    // the test runs in.
    EXPECT_EQ(abbrev, AbbreviateZoneName(name));
    if (Zone() == "Asia/Tokyo") {
        EXPECT_EQ(name, "JST");
        EXPECT_EQ(abbrev, "JST");
    } else if (Zone() == "Europe/Berlin") {
        const std::string expected = zone.State == TZoneState::Daylight ? "CEST" : "CET";
        EXPECT_EQ(name, expected);
        EXPECT_EQ(abbrev, expected);
    }
}

TEST(ZonedTime, DateTimeFromUnixTimeGivesLocalTimeOfTheInstant)
{
    struct Case {
        double Seconds;
        const char* Berlin;
        const char* Tokyo;
    };
    // Here, unlike in LocalToUTC, the offset is the one valid at the given instant. 1089018187 is
    // 09:03:07 UTC in July, so Berlin adds 2 hours and shows 11:03:07, while the January row adds
    // 1. Tokyo adds 9 in both.
    const std::vector<Case> cases = {
        {1073293387, "Mon Jan 5 10:03:07 2004", "Mon Jan 5 18:03:07 2004"},
        {1089018187, "Mon Jul 5 11:03:07 2004", "Mon Jul 5 18:03:07 2004"},
        {0, "Thu Jan 1 01:00:00 1970", "Thu Jan 1 09:00:00 1970"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Seconds);
        const TDateTime local = DateTimeFromUnixTime(false, c.Seconds);
        // Qt is asked for the offset at the tested instant, so this check also holds in zones
        // without a column in the table.
        const qint64 offset = QDateTime::fromSecsSinceEpoch(qint64(c.Seconds)).offsetFromUtc();
        EXPECT_NEAR(local, rtl::UnixDateDelta + (c.Seconds + double(offset)) / rtl::SecsPerDay, 1e-9);
        if (Zone() == "Europe/Berlin") {
            EXPECT_EQ(FormatAscTime(local), c.Berlin);
        } else if (Zone() == "Asia/Tokyo") {
            EXPECT_EQ(FormatAscTime(local), c.Tokyo);
        }
    }
    // The fraction of a second is kept.
    EXPECT_NEAR(DateTimeFromUnixTime(false, 1073293387.5) - DateTimeFromUnixTime(false, 1073293387),
                0.5 / rtl::SecsPerDay, 1e-9);
}
