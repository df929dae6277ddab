// The DDE layer's failure path and the Windows version classification.
#include <gtest/gtest.h>

#include "platform/Dde.h"
#include "platform/SystemVersion.h"

namespace {

// After the failed SetLink each call runs on a conversation that was never linked, and has to
// answer with false or an empty text.
TEST(DdeClient, NoServerAnswersSoEveryTransactionDoesNothing)
{
    platform::TDdeClientConv conv;
    conv.ServiceApplication = "xx";
    EXPECT_FALSE(platform::DdeAvailable());
    EXPECT_FALSE(conv.SetLink("Netscape", "WWW_OpenURL"));
    EXPECT_FALSE(conv.Linked());
    // The service name is kept although no link came about.
    EXPECT_EQ(conv.Service(), "Netscape");
    EXPECT_FALSE(conv.PokeData("item", "data"));
    EXPECT_EQ(conv.RequestData("item"), "");
    EXPECT_FALSE(conv.ExecuteMacro("[macro]", false));
    // Closing must be harmless without an open link.
    conv.CloseLink();
    EXPECT_FALSE(conv.Linked());
}

// The result is a class number, not always the major version: NT 3.51 gives 1, NT 4 gives 3 and
// both 5.x rows give 4, while 6 and 10 come back as themselves.
TEST(WindowsVersion, ClassifiesByPlatformAndMajorVersion)
{
    using platform::TOSVersionInfo;
    const struct {
        uint32_t platform, major, minor;
        int expected;
        const char* what;
    } cases[] = {
        {platform::VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, "Windows 98"},
        {platform::VER_PLATFORM_WIN32_NT, 3, 51, 1, "NT 3.51"},
        {platform::VER_PLATFORM_WIN32_NT, 1, 0, 1, "NT major 1"},
        {platform::VER_PLATFORM_WIN32s, 3, 1, 2, "Win32s"},
        {platform::VER_PLATFORM_WIN32_NT, 4, 0, 3, "NT 4"},
        {platform::VER_PLATFORM_WIN32_NT, 5, 0, 4, "Windows 2000"},
        {platform::VER_PLATFORM_WIN32_NT, 5, 1, 4, "Windows XP"},
        {platform::VER_PLATFORM_WIN32_NT, 6, 0, 6, "Vista"},
        {platform::VER_PLATFORM_WIN32_NT, 10, 0, 10, "NT 10"},
        {3, 4, 0, 3, "another platform"},
    };
    for (const auto& c : cases) {
        TOSVersionInfo info;
        info.PlatformId = c.platform;
        info.MajorVersion = c.major;
        info.MinorVersion = c.minor;
        EXPECT_EQ(platform::ClassifyWindowsVersion(info), c.expected) << c.what;
    }
}

// Holds only on a system other than Windows. The answer is -1 because 0 already stands for Windows
// 98.
TEST(WindowsVersion, ThisSystemHasNoWindowsVersion)
{
    platform::TOSVersionInfo info;
    EXPECT_FALSE(platform::QueryWindowsVersion(info));
    EXPECT_EQ(platform::GetWindowsVersion(), -1);
}

} // namespace
