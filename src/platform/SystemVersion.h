// The coarse Windows version classification that callers use to choose a
// road (the folder picker's newer style). This system is not Windows: its
// version query has no answer and the probe gives -1, as for a failed
// query.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct TOSVersionInfo {
    uint32_t PlatformId = 0;
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
};

// 0 Windows 95/98/Me, 1 NT 3.x (major 1 to 3), 2 Win32s, 3 NT 4, 4 Windows
// 2000 and XP (major 5), any other NT major version as that number, any
// other platform as its platform number.
int ClassifyWindowsVersion(const TOSVersionInfo& Info);
// False: the running system has no Windows version.
bool QueryWindowsVersion(TOSVersionInfo& Info);
// ClassifyWindowsVersion of the running system; -1 when the query fails.
int GetWindowsVersion();

} // namespace platform
