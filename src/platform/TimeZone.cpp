/*
 * Builds the zone record from three local times: now, and noon on the first of January and of July
 * this year. Those with the daylight flag set supply the daylight half, the others the standard
 * half. The present is looked at last and so wins over both samples. If none has the flag, State
 * stays Unknown.
 */
#include "platform/TimeZone.h"

#include <ctime>

namespace platform {

namespace {

std::tm LocalAt(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::time_t MidYear(int year, int month)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    // Lets mktime work out whether daylight time applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace

TTimeZoneInfo GetTimeZoneInformation()
{
    // localtime_r need not read TZ itself.
    tzset();
    const std::time_t now = std::time(nullptr);
    const std::tm current = LocalAt(now);
    // January and July tell a zone's standard and daylight halves apart on
    // either hemisphere.
    const std::tm jan = LocalAt(MidYear(current.tm_year + 1900, 0));
    const std::tm jul = LocalAt(MidYear(current.tm_year + 1900, 6));

    TTimeZoneInfo info;
    const std::tm* standard = &current;
    const std::tm* daylight = nullptr;
    for (const std::tm* t : {&jan, &jul}) {
        if (t->tm_isdst > 0)
            daylight = t;
        else
            standard = t;
    }
    if (current.tm_isdst > 0)
        daylight = &current;
    else
        standard = &current;

    // tm_gmtoff counts seconds east, hence the sign: 3600 gives -60.
    info.Bias = int(-standard->tm_gmtoff / 60);
    info.StandardName = standard->tm_zone ? standard->tm_zone : "";
    if (daylight) {
        info.DaylightBias = int(-(daylight->tm_gmtoff - standard->tm_gmtoff) / 60);
        info.DaylightName = daylight->tm_zone ? daylight->tm_zone : "";
        info.State = current.tm_isdst > 0 ? TZoneState::Daylight : TZoneState::Standard;
    }
    return info;
}

} // namespace platform
