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
    CurrentProfile()->SetNick("written");
    EXPECT_TRUE(rtl::FileExists(ProfilesFolder + "Default.dat"));
}

TEST_F(StartupProfile, ExistingDefaultFileIsLoaded)
{
    Write("default.DAT", "[IRC]\r\nnick=kept\r\nport=7000\r\n");
    LoadStartupProfile();
    EXPECT_EQ(CurrentProfile()->Nick(), "kept");
    EXPECT_EQ(CurrentProfile()->Port(), 7000);
}

} // namespace
