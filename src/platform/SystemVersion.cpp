/*
 * Reduces a platform number and major version to one small code; here the query always fails, so
 * GetWindowsVersion returns -1 and never reaches the classification.
 */
#include "platform/SystemVersion.h"

namespace platform {

int ClassifyWindowsVersion(const TOSVersionInfo& Info)
{
    switch (Info.PlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        return 0;
    case VER_PLATFORM_WIN32s:
        return 2;
    case VER_PLATFORM_WIN32_NT:
        if (Info.MajorVersion >= 1 && Info.MajorVersion <= 3)
            return 1;
        if (Info.MajorVersion == 4)
            return 3;
        if (Info.MajorVersion == 5)
            return 4;
        // Major versions from 6 up keep their number, so 10 gives 10.
        return int(Info.MajorVersion);
    default:
        return int(Info.PlatformId);
    }
}

bool QueryWindowsVersion(TOSVersionInfo&) { return false; }

int GetWindowsVersion()
{
    TOSVersionInfo info;
    if (!QueryWindowsVersion(info))
        return -1;
    return ClassifyWindowsVersion(info);
}

} // namespace platform
