// The local time zone as the program needs it: offsets in minutes west of
// Greenwich and the zone's names.
#pragma once

#include <string>

namespace platform {

enum class TZoneState {
    Unknown,  // the zone has no daylight-saving rules
    Standard, // standard time is in force now
    Daylight  // daylight-saving time is in force now
};

struct TTimeZoneInfo {
    TZoneState State = TZoneState::Unknown;
    int Bias = 0;         // UTC = local + Bias minutes
    int DaylightBias = 0; // added to Bias in daylight time (usually -60)
    std::string StandardName;
    std::string DaylightName;
};

// The zone in force now, from the C library's zone data (TZ honoured).
TTimeZoneInfo GetTimeZoneInformation();

} // namespace platform
