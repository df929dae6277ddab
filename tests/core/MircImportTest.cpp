// The first run's import of mIRC's settings: a mirc.ini written here, found
// through the uninstall entry in the registry store, becomes a profile and
// a colour theme file that the client reads back.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "core/StartupProfile.h"
#include "core/mIRC.h"
#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/TestFiles.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/IRCText.h"

#include <unistd.h>

namespace {

// The sample reaches the less obvious paths: the address yields the profile name, the twelfth
// number of [options] n4 is the only one set, and [Colours] n0 holds 26 palette numbers, running 0
// to 15 and then 0 to 9 again. [rgb] gives one colour as a triple, one as an integer and one that
// cannot be read.
const char* const FullIni =
    "[mirc]\r\n"
    "user=Jo Bloggs\r\n"
    "email=jo@x.example\r\n"
    "nick=jonick\r\n"
    "anick=jo_alt\r\n"
    "host=Random serverSERVER:irc.a.b:6667GROUP:net\r\n"
    "[ident]\r\n"
    "active=yes\r\n"
    "userid=joid\r\n"
    "system=UNIX\r\n"
    "port=1113\r\n"
    "[text]\r\n"
    "commandchar=!\r\n"
    "finger=go away\r\n"
    "quit=bye all\r\n"
    "Timestamp=[hh:nn]\r\n"
    "[options]\r\n"
    "n4=0,0,0,0,0,0,0,0,0,0,0,1,0\r\n"
    "[Colours]\r\n"
    "n0=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0,1,2,3,4,5,6,7,8,9\r\n"
    "[rgb]\r\n"
    "n0=1,2,3\r\n"
    "n4=255\r\n"
    "n15=not a colour\r\n";

// Files go into a temporary directory per test, but the registry entry, the current profile and
// WINEPREFIX outlive the fixture object. TearDown clears them so that the next test starts as if
// mIRC were not installed.
class MircImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDataFolders({"-r", (root_ + "/data").c_str()});
        rtl::ForceDirectories(root_ + "/mIRC");
    }
    void TearDown() override
    {
        RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey);
        FreeCurrentProfile();
        ::unsetenv("WINEPREFIX");
    }
    // Sets up both halves an import needs: the settings file and the uninstall command that leads
    // to it. An empty command stands for the usual quoted form. No mirc.exe is created, since only
    // its folder matters.
    void Install(const std::string& ini, const std::string& command = "")
    {
        kvtest::WriteBytes(root_ + "/mIRC/mirc.ini", ini);
        RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue,
                            command.empty() ? "\"" + root_ + "/mIRC/mirc.exe\" -uninstall" : command);
    }
    int ProfileFiles() const
    {
        rtl::TStringList files;
        GetFilesByMask(ProfilesFolder + "*.*", files);
        return files.Count();
    }

    QTemporaryDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::string root_ = dir_.path().toStdString();
};

TEST_F(MircImport, SettingsBecomeAProfileAndAThemeTheClientReads)
{
    Install(FullIni);
    ASSERT_TRUE(MircInstalled());
    ASSERT_TRUE(ImportMircSettings());

    std::string current;
    ReadGlobalIni("Defaults", "Profile", "", current);
    EXPECT_EQ(current, "jo");
    // Loads the profile the import recorded as the default; CurrentProfile is dereferenced right
    // after, so this has to come first.
    LoadStartupProfile();
    const TUserProfile& p = *CurrentProfile();
    EXPECT_EQ(rtl::ExtractFileName(p.GetFileName()), "jo.dat");
    EXPECT_EQ(p.Email(), "jo");
    EXPECT_EQ(p.Nick(), "jonick");
    EXPECT_EQ(p.AltNick(), "jo_alt");
    EXPECT_EQ(p.RealName(), "Jo Bloggs");
    EXPECT_EQ(p.Server(), "irc.a.b");
    EXPECT_EQ(p.Port(), 6667);
    EXPECT_TRUE(p.UseIdent());
    EXPECT_EQ(p.IdentUserID(), "joid");
    EXPECT_EQ(p.IdentSystem(), "UNIX");
    EXPECT_EQ(p.IdentPort(), 1113);
    EXPECT_EQ(p.CommandChar(), "!");
    EXPECT_EQ(p.FingerMessage(), "go away");
    EXPECT_EQ(p.QuitMessage(), "bye all");
    // The import adds a blank after the stamp so that it does not run into the text.
    EXPECT_EQ(p.TimeStampText(), "[hh:nn] ");
    EXPECT_TRUE(p.TimeStamp());

    // Slot i takes palette colour n0[i]; [rgb] replaces the standard palette
    // where it holds a colour ("r,g,b" or an integer).
    const struct {
        const char* key;
        platform::TColor colour;
    } colours[] = {
        {"aviewer", platform::RGB(1, 2, 3)}, {"action", IRCPalette[1]},   {"info", 255},
        {"server", 255},                     {"error", 255},              {"dcc", 255},
        {"normal", IRCPalette[11]},          {"AllNicks", IRCPalette[11]}, {"own", IRCPalette[15]},
        {"OwnNick", IRCPalette[15]},         {"part", platform::RGB(1, 2, 3)}, {"timestamp", IRCPalette[9]},
        {"nicklistText", IRCPalette[8]},
    };
    const rtl::TIniFile theme(MircThemeFileName());
    // For example "own" has number 15, whose [rgb] value is unreadable, so the standard colour
    // stays. "aviewer" and "part" both end at palette colour 0, which [rgb] replaces with 1,2,3.
    for (const auto& c : colours) {
        // The fallback -2 equals none of the expected colours, so a missing key fails here.
        // Profile and theme file must agree.
        EXPECT_EQ(p.ReadInteger("ColorSet", c.key, -2), c.colour) << c.key;
        EXPECT_EQ(theme.ReadInteger("ColorSet", c.key, -2), c.colour) << c.key;
    }
    rtl::TStringList keys;
    theme.ReadSection("ColorSet", keys);
    // More keys than the 26 numbers in n0, because some share a slot: "normal" and "AllNicks" both
    // take colour 11, which n0 lists once.
    EXPECT_EQ(keys.Count(), 31);
    EXPECT_EQ(theme.ReadString("Information", "Title", ""), "Imported mIRC Colours");
    EXPECT_EQ(rtl::ExtractFileName(MircThemeFileName()), "Imported mIRC Colours.thm");
    // The profile refers to its theme by title, which is also the file name without ".thm".
    EXPECT_EQ(p.ReadString("ColorSet", "THEME", ""), "Imported mIRC Colours");
}

TEST_F(MircImport, MissingValuesKeepTheDefaults)
{
    Install("[mirc]\r\nnick=bare\r\n[options]\r\nn4=1,1,1\r\n");
    // Comparing with a freshly defaulted profile keeps the test valid if the defaults change.
    TUserProfile defaults;
    defaults.LoadDefaults();
    ASSERT_TRUE(ImportMircSettings());
    TUserProfile p;
    // Without an e-mail address the profile is called FromMirc.
    ASSERT_TRUE(p.LoadFromFile(ProfilesFolder + "FromMirc.dat"));
    EXPECT_EQ(p.Email(), "FromMirc");
    EXPECT_EQ(p.Nick(), "bare");
    EXPECT_EQ(p.Server(), defaults.Server());
    EXPECT_EQ(p.Port(), defaults.Port());
    EXPECT_EQ(p.UseIdent(), defaults.UseIdent());
    EXPECT_EQ(p.TimeStamp(), defaults.TimeStamp()); // fewer than 12 options
    EXPECT_EQ(p.TimeStampText(), defaults.TimeStampText());
    // Without [Colours] no theme is made, and the profile gets no THEME key, so the fallback
    // "none" comes back.
    EXPECT_FALSE(rtl::FileExists(MircThemeFileName()));
    EXPECT_EQ(p.ReadString("ColorSet", "THEME", "none"), "none");
}

TEST_F(MircImport, NothingIsWrittenWithoutMircOrItsSettings)
{
    EXPECT_FALSE(MircInstalled());
    EXPECT_FALSE(ImportMircSettings());
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue,
                        root_ + "/elsewhere/uninstall.exe");
    // MircInstalled looks only for the uninstall entry. The import also needs a mirc.ini beside
    // the named program, so it can still fail after this returns true.
    EXPECT_TRUE(MircInstalled());
    EXPECT_FALSE(ImportMircSettings());
    EXPECT_EQ(ProfileFiles(), 0);
    std::string current = "unset";
    ReadGlobalIni("Defaults", "Profile", "unset", current);
    EXPECT_EQ(current, "unset");
}

TEST_F(MircImport, TheSettingsFileIsFoundBesideTheUninstallProgram)
{
    kvtest::WriteBytes(root_ + "/mIRC/mirc.ini", "[mirc]\r\n");
    std::string path = "kept";
    // Unquoted, padded with blanks and with the switch in capitals: all of that must be stripped
    // before the folder is taken.
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue,
                        "  " + root_ + "/mIRC/mirc.exe -UNINSTALL ");
    GetMircIniPath(path);
    EXPECT_EQ(path, root_ + "/mIRC/mirc.ini");

    // A Windows path names a file in the Wine prefix; names are found
    // without case.
    const std::string prefix = root_ + "/wine";
    rtl::ForceDirectories(prefix + "/drive_c/Program Files/MIRC");
    rtl::ForceDirectories(prefix + "/dosdevices");
    // The link target is relative to dosdevices itself, so "c:" leads to drive_c in the same
    // prefix.
    ASSERT_EQ(::symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()), 0);
    kvtest::WriteBytes(prefix + "/drive_c/Program Files/MIRC/MIRC.INI", "[mirc]\r\n");
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue,
                        "\"C:\\Program Files\\mIRC\\mirc.exe\" -uninstall");
    GetMircIniPath(path);
    // The drive link stays in the result unresolved, while folder and file take their spelling
    // from the disk, not from the registry.
    EXPECT_EQ(path, prefix + "/dosdevices/c:/Program Files/MIRC/MIRC.INI");

    // No settings file: Path stays.
    path = "kept";
    // The prefix has no "d:" link, so the lookup finds nothing even though WINEPREFIX is still
    // set.
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue, "D:\\mIRC\\mirc.exe");
    GetMircIniPath(path);
    EXPECT_EQ(path, "kept");
}

TEST(MircValues, ServerHostPortAndOptions)
{
    const struct {
        const char* host;
        const char* server;
        // 1 marks the fallback. The port is read only as a plain number between the colon and
        // GROUP, so "6667,7000" and a port without GROUP both give 1. The host needs just one end
        // mark, a colon or GROUP; "SERVER:irc.g.h" has neither and falls back.
        int port;
    } hosts[] = {
        {"Random serverSERVER:irc.a.b:6667GROUP:net", "irc.a.b", 6667},
        {"Random serverSERVER:irc.a.b:6667,7000GROUP:net", "irc.a.b", 1},
        {"SERVER:irc.c.d:7000", "irc.c.d", 1},
        {"SERVER:irc.e.fGROUP:x", "irc.e.f", 1},
        {"SERVER:irc.g.h", "default", 1},
        {"no markers", "default", 1},
        {"", "default", 1},
    };
    for (const auto& h : hosts) {
        std::string server;
        MircServerHost(h.host, "default", server);
        EXPECT_EQ(server, h.server) << h.host;
        EXPECT_EQ(MircServerPort(h.host, 1), h.port) << h.host;
    }
    // Options count from 0, so 11 is the twelfth. The fallback is the opposite of the expected
    // value here and in the next line, so neither can pass by falling back.
    EXPECT_TRUE(MircOptionBool("0,0,0,0,0,0,0,0,0,0,0,1", 11, false));
    EXPECT_FALSE(MircOptionBool("1,1,1,1,1,1,1,1,1,1,1,0", 11, true));
    // Only three options, so the fallback is returned.
    EXPECT_TRUE(MircOptionBool("0,0,0", 11, true));
    EXPECT_FALSE(MircOptionBool("0,0,0,0,0,0,0,0,0,0,0,maybe", 11, false));
}

} // namespace
