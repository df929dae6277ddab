// The first run of the main window imports mIRC's settings (a mirc.ini
// written here, found through its uninstall entry) instead of running the
// profile wizard, and starts on the imported profile and its colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include "app/FrmKelvarnSource.h"
#include "core/StartupProfile.h"
#include "core/mIRC.h"
#include "core/userprofile.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/TestFiles.h"
#include "ui/StyleColours.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/IRCText.h"

namespace {

TEST(MircFirstRun, TheImportReplacesTheWizard)
{
    QTemporaryDir root;
    const std::string folder = root.path().toStdString() + "/mIRC";
    rtl::ForceDirectories(folder);
    kvtest::WriteBytes(folder + "/mirc.ini",
                       "[mirc]\r\nemail=imp@example.org\r\nnick=imported\r\n"
                       "host=NetSERVER:irc.imp.test:7001GROUP:Imp\r\n"
                       "[Colours]\r\nn0=1,2,3,4,12\r\n[rgb]\r\nn12=10,20,30\r\n");
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue,
                        folder + "/uninstall.exe -uninstall");
    // Any modal dialog (the wizard) would be a failure: answer it at once.
    int modals = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++modals;
            w->close();
        }
    });
    guard.start(50);
    {
        TFrmKelvarn frm({"-r", root.path().toStdString(), "-noregister"});
        ASSERT_FALSE(frm.EndRequested());
        EXPECT_TRUE(FirstRun);
        ASSERT_NE(CurrentProfile(), nullptr);
        EXPECT_EQ(rtl::ExtractFileName(CurrentProfile()->GetFileName()), "imp.dat");
        EXPECT_EQ(CurrentProfile()->Nick(), "imported");
        EXPECT_EQ(CurrentProfile()->Server(), "irc.imp.test");
        EXPECT_EQ(CurrentProfile()->Port(), 7001);
        TColorSet colours;
        LoadColorSet(*CurrentProfile(), colours);
        EXPECT_EQ(colours.info, platform::RGB(10, 20, 30)); // slot 4 is palette colour 12
        EXPECT_EQ(colours.AViewer, IRCPalette[1]);
        const rtl::TIniFile theme(MircThemeFileName());
        EXPECT_EQ(theme.ReadInteger("ColorSet", "server", -1), platform::RGB(10, 20, 30));
    }
    EXPECT_EQ(modals, 0);
    std::string firstRun;
    ReadGlobalIni("startup", "firstrun", "", firstRun);
    EXPECT_EQ(firstRun, "0");
    RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey);
}

} // namespace
