// What the setup program writes, the installed client's uninstall removes:
// the wizard installs into a temporary home, then the installed client runs
// with -uninstall in a process of its own under that home, its question
// answered Yes by the message-box hook.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "rtl/Registry.h"
#include "setup/FrmMainSource.h"
#include "support/ClientProcess.h"
#include "utils/ExtFuncs.h"

namespace {

constexpr const char* UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn";

QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST(SetupUninstall, TheInstalledClientRemovesEverythingTheSetupWrote)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString root = home.path();
    const auto path = [&](const QString& rest) { return QDir(root).filePath(rest).toStdString(); };
    RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, UninstallKey);
    RegistryWriteString(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn", "Path", path("opt/Kelvarn"));

    // The places the client finds under this home.
    TSetupPlaces places;
    places.MenuGroup = {path("data/applications/Kelvarn"), path("config/menus/applications-merged/kelvarn.menu"),
                        path("data/desktop-directories/kelvarn.directory")};
    places.DesktopFolder = path("Desktop");
    {
        TFrmMain form(places);
        form.show();
        form.Next->click();
        form.LicenseBox->click();
        form.Next->click();
        form.Next->click();
        form.Next->click();
        ASSERT_EQ(form.Notebook1->currentIndex(), 4);
        ASSERT_TRUE(form.InstallError.empty()) << form.InstallError;
    }
    const QStringList written = FilesBelow(root);
    for (const char* f : {"opt/Kelvarn/kelvarn", "opt/Kelvarn/readme.txt", "data/applications/Kelvarn/Uninstall Kelvarn.desktop",
                          "config/menus/applications-merged/kelvarn.menu", "data/desktop-directories/kelvarn.directory",
                          "Desktop/Kelvarn IRC Client.desktop"})
        ASSERT_TRUE(written.contains(QString::fromLatin1(f))) << f << "\n" << written.join("\n").toStdString();
    std::string record;
    RegistryReadString(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", record, "");
    ASSERT_EQ(record, path("opt/Kelvarn/kelvarn") + " -uninstall");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", KV_ANSWER_YES_LIB);
    const QString answers = QDir(QDir::tempPath()).filePath(QFileInfo(root).fileName() + "-answers");
    QFile::remove(answers);
    env.insert("KV_ANSWERS_LOG", answers);
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QString::fromStdString(path("opt/Kelvarn/kelvarn")), {QStringLiteral("-uninstall")});
    ASSERT_TRUE(client.waitForStarted(10000));
    ASSERT_TRUE(client.waitForFinished(30000)) << client.readAll().toStdString();
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << client.readAll().toStdString();

    const std::string asked = kvtest::ReadDataFile(QDir::tempPath(), QFileInfo(answers).fileName());
    QFile::remove(answers);
    EXPECT_NE(asked.find("Uninstall Kelvarn|This will completely remove Kelvarn from your computer."), std::string::npos)
        << asked;
    EXPECT_NE(asked.find("Uninstall Complete|Uninstall of Kelvarn has been completed"), std::string::npos) << asked;

    // Not one file is left, the program itself included; the registry
    // record is gone.
    EXPECT_EQ(FilesBelow(root).join("\n").toStdString(), "");
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("data/applications/Kelvarn")));
    rtl::TRegistry reg;
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists(UninstallKey));
    reg.SetRootKey(rtl::HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists("Software\\Kelvarn"));
}

} // namespace
