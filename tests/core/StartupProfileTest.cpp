// The profile a start loads: the one the global INI names, else
// Default.dat (loaded when it exists).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "support/TestFiles.h"

namespace {

class StartupProfile : public ::testing::Test {
protected:
    void SetUp() override { InitDataFolders({"-r", dir_.path().toStdString()}); }
    void TearDown() override { FreeCurrentProfile(); }
    void Write(const std::string& name, const std::string& text) { kvtest::WriteBytes(ProfilesFolder + name, text); }

    QTemporaryDir dir_;
};

TEST_F(StartupProfile, NamedProfileElseDefaultFile)
{
    Write("work.Dat", "[IRC]\r\nnick=worker\r\n");
    WriteGlobalIni("Defaults", "Profile", "work");
    LoadStartupProfile();
    EXPECT_EQ(CurrentProfile()->Nick(), "worker");

    // A named file that is missing: the defaults, on Default.dat.
    WriteGlobalIni("Defaults", "Profile", "gone");
    LoadStartupProfile();
    EXPECT_EQ(CurrentProfile()->Nick(), "NewNick");
    EXPECT_EQ(CurrentProfile()->GetFileName(), ProfilesFolder + "Default.dat");
    CurrentProfile()->WriteKey(kNick, "written");
    EXPECT_TRUE(rtl::FileExists(ProfilesFolder + "Default.dat"));
}

TEST_F(StartupProfile, ExistingDefaultFileIsLoaded)
{
    Write("default.DAT", "[IRC]\r\nnick=kept\r\nport=7000\r\n");
    LoadStartupProfile();
    EXPECT_EQ(CurrentProfile()->Nick(), "kept");
    EXPECT_EQ(CurrentProfile()->Port(), 7000);
}

// A name from the global INI never leads out of the profiles folder.
TEST_F(StartupProfile, NamesThatLeadOutOfTheProfilesFolderStayInIt)
{
    const std::string outside = dir_.filePath("x.Dat").toStdString();
    kvtest::WriteBytes(outside, "[IRC]\r\nnick=outsider\r\n");
    Write("x.Dat", "[IRC]\r\nnick=insider\r\n");
    for (const char* name : {"../x", "..\\x", "../../x", "/abs/x"}) {
        WriteGlobalIni("Defaults", "Profile", name);
        LoadStartupProfile();
        EXPECT_EQ(CurrentProfile()->Nick(), "insider") << name;
        EXPECT_EQ(rtl::ExtractFilePath(CurrentProfile()->GetFileName()), ProfilesFolder) << name;
        CurrentProfile()->WriteKey(kNick, "changed");
        CurrentProfile()->WriteKey(kNick, "insider");
    }
    EXPECT_EQ(kvtest::ReadBytes(outside), "[IRC]\r\nnick=outsider\r\n");
    // Nothing of the name is left: the default file.
    WriteGlobalIni("Defaults", "Profile", "..");
    LoadStartupProfile();
    EXPECT_EQ(CurrentProfile()->GetFileName(), ProfilesFolder + "Default.dat");
}

} // namespace
