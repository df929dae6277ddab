// What the setup program writes, the installed client's uninstall removes:
// the wizard installs into a temporary home, then the installed client runs
// with -uninstall in a process of its own under that home, its questions
// answered Yes by the message-box hook. A copy of the client anywhere else
// removes nothing. And the installed client, started by the launcher the
// setup made, has the release scripts' menus on its first run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <functional>

#include "rtl/Registry.h"
#include "setup/FrmMainSource.h"
#include "support/ClientProcess.h"
#include "support/FirstRunOnADisplay.h"
#include "support/RegistryProbe.h"
#include "support/TestEnvironment.h"
#include "utils/ExtFuncs.h"

namespace {

using kvtest::RegistryKeyExists;
using kvtest::RegistryValue;

constexpr const char* UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn";
constexpr const char* AboutUrlsKey = "Software\\Microsoft\\Internet Explorer\\AboutURLs";
// The other client's uninstall entry, which the first start looks for.
constexpr const char* MircUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\mIRC";

QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

class SetupUninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, UninstallKey);
        RegistryDeleteKey(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn");
    }
    QString Root() const { return home_.path(); }
    std::string Path(const QString& rest) const { return QDir(Root()).filePath(rest).toStdString(); }

    // The wizard clicked through, installing into Root()/opt/Kelvarn with
    // the places the client finds under this home.
    void InstallWithTheWizard()
    {
        RegistryWriteString(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn", "Path", Path("opt/Kelvarn"));
        TSetupPlaces places;
        places.MenuGroup = {Path("data/applications/Kelvarn"), Path("config/menus/applications-merged/kelvarn.menu"),
                            Path("data/desktop-directories/kelvarn.directory")};
        places.DesktopFolder = Path("Desktop");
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

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", Root());
        env.insert("XDG_DATA_HOME", Root() + "/data");
        env.insert("XDG_CONFIG_HOME", Root() + "/config");
        env.insert("XDG_CACHE_HOME", Root() + "/cache");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Runs Program with "-uninstall" under this home, every box answered
    // Yes or OK; Asked gets the boxes shown ("caption|text" lines).
    int Uninstall(const std::string& program, std::string& asked)
    {
        QProcessEnvironment env = Environment();
        env.insert("LD_PRELOAD", KV_ANSWER_YES_LIB);
        const QString answers = QDir(QDir::tempPath()).filePath(QFileInfo(Root()).fileName() + "-answers");
        QFile::remove(answers);
        env.insert("KV_ANSWERS_LOG", answers);
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QString::fromStdString(program), {QStringLiteral("-uninstall")});
        EXPECT_TRUE(client.waitForStarted(kvtest::kWaitCap));
        EXPECT_TRUE(client.waitForFinished(60000)) << client.readAll().toStdString();
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << client.readAll().toStdString();
        asked = kvtest::ReadDataFile(QDir::tempPath(), QFileInfo(answers).fileName());
        QFile::remove(answers);
        return client.exitCode();
    }

    QTemporaryDir home_;
};

TEST_F(SetupUninstall, TheInstalledClientRemovesEverythingTheSetupAndTheClientMade)
{
    // The user's own files, beside and in the folders the install uses.
    kvtest::WriteDataFile(Root(), "Downloads/photo.jpg", "mine");
    kvtest::WriteDataFile(Root(), "Desktop/notes.txt", "mine");
    InstallWithTheWizard();
    const QStringList written = FilesBelow(Root());
    for (const char* f : {"opt/Kelvarn/kelvarn", "opt/Kelvarn/readme.txt", "opt/Kelvarn/kelvarn.png",
                          "data/applications/Kelvarn/Uninstall Kelvarn.desktop",
                          "config/menus/applications-merged/kelvarn.menu", "data/desktop-directories/kelvarn.directory",
                          "Desktop/Kelvarn IRC Client.desktop"})
        ASSERT_TRUE(written.contains(QString::fromLatin1(f))) << f << "\n" << written.join("\n").toStdString();
    std::string record;
    RegistryReadString(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", record, "");
    ASSERT_EQ(record, Path("opt/Kelvarn/kelvarn") + " -uninstall");

    // One ordinary start of the installed client first: its registration,
    // its data folders and the keys its reads make.
    kvtest::MarkFirstRunDone(QString::fromStdString(Path("opt/Kelvarn")));
    {
        QProcess client;
        client.setProcessEnvironment(Environment());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QString::fromStdString(Path("opt/Kelvarn/kelvarn")), {});
        ASSERT_TRUE(client.waitForStarted(kvtest::kWaitCap));
        ASSERT_TRUE(kvtest::WaitFor([&] { return QFile::exists(Root() + "/data/applications/kelvarn.desktop"); }, 60000))
            << client.readAll().toStdString();
        client.terminate();
        ASSERT_TRUE(client.waitForFinished(60000));
    }
    ASSERT_TRUE(RegistryKeyExists(rtl::HKEY_LOCAL_MACHINE, AboutUrlsKey));
    ASSERT_TRUE(QFileInfo(Root() + "/opt/Kelvarn/Downloads").isDir());
    // Links the user made to folders of theirs: one in a data folder, and a
    // data folder that is a link. The links go, their targets stay whole.
    kvtest::WriteDataFile(Root(), "mine/shared/keep.txt", "mine");
    kvtest::WriteDataFile(Root(), "mine/logs/old.log", "mine");
    ASSERT_TRUE(QFileInfo(Root() + "/opt/Kelvarn/Plugins").isDir());
    ASSERT_TRUE(QFile::link(Root() + "/mine/shared", Root() + "/opt/Kelvarn/Plugins/shared"));
    ASSERT_TRUE(QDir(Root() + "/opt/Kelvarn/Logs").removeRecursively());
    ASSERT_TRUE(QFile::link(Root() + "/mine/logs", Root() + "/opt/Kelvarn/Logs"));

    std::string asked;
    EXPECT_EQ(Uninstall(Path("opt/Kelvarn/kelvarn"), asked), 0);
    EXPECT_NE(asked.find("Uninstall Kelvarn|This will completely remove Kelvarn from your computer."), std::string::npos)
        << asked;
    // The question names the folder and the data folders that go with it.
    EXPECT_NE(asked.find("From the folder " + Path("opt/Kelvarn")), std::string::npos) << asked;
    for (const char* folder : {"Downloads", "Scripts", "Plugins", "Profiles"})
        EXPECT_NE(asked.find(folder), std::string::npos) << folder << "\n" << asked;
    EXPECT_NE(asked.find("Uninstall Complete|Uninstall of Kelvarn has been completed"), std::string::npos) << asked;

    // Only the user's files are left: not one of the installation's, the
    // program included, and its folder is gone. The MIME database's own
    // files, which the system's tool rebuilt, are not the installation's.
    QStringList left = FilesBelow(Root());
    left.removeIf([](const QString& f) { return f.startsWith("data/mime/") && !f.startsWith("data/mime/packages/"); });
    EXPECT_EQ(left.join("\n").toStdString(),
              "Desktop/notes.txt\nDownloads/photo.jpg\nmine/logs/old.log\nmine/shared/keep.txt");
    for (const char* gone : {"opt/Kelvarn", "data/applications/Kelvarn"})
        EXPECT_FALSE(QFileInfo::exists(QDir(Root()).filePath(gone))) << gone;
    EXPECT_TRUE(QFileInfo::exists(QDir(Root()).filePath("opt")));
    // The registry keys are gone, the empty ones start-up made among them.
    for (const auto& [root, key] : {std::pair{rtl::HKEY_LOCAL_MACHINE, UninstallKey},
                                    std::pair{rtl::HKEY_CURRENT_USER, "Software\\Kelvarn"},
                                    std::pair{rtl::HKEY_LOCAL_MACHINE, MircUninstallKey},
                                    std::pair{rtl::HKEY_LOCAL_MACHINE, AboutUrlsKey},
                                    std::pair{rtl::HKEY_CLASSES_ROOT, ".irc"},
                                    std::pair{rtl::HKEY_CLASSES_ROOT, ".ops"}})
        EXPECT_FALSE(RegistryKeyExists(root, key)) << key;
}

// A copy of the program in the home folder, started with -uninstall and
// answered Yes, once deleted the home's Downloads, Scripts and Logs and left
// the real installation whole. Now it says why and changes nothing.
TEST_F(SetupUninstall, ACopyInTheHomeFolderRemovesNothingAndSaysWhy)
{
    const std::string copy = Path("kelvarn");
    struct Case {
        const char* Name;
        std::function<void()> Prepare;
        const char* Why;
    };
    const std::vector<Case> cases = {
        {"nothing is installed", [] {}, "No installation of Kelvarn by its setup program is recorded"},
        {"the setup installed elsewhere", [&] { InstallWithTheWizard(); }, "is not the installed Kelvarn"},
        {"the home folder recorded as the installation",
         [&] {
             RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", copy + " -uninstall");
         },
         "it is the home folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Root()).removeRecursively();
        QDir().mkpath(Root());
        RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, UninstallKey);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_KELVARN_EXE), QString::fromStdString(copy)));
        for (const char* f : {"Downloads/photo.jpg", "Scripts/mine.ops", "Logs/#chan.log", "Profiles/Default.dat",
                              "Kelvarn.ini", "readme.txt"})
            kvtest::WriteDataFile(Root(), f, "mine");
        c.Prepare();
        const QStringList before = FilesBelow(Root());
        std::string record;
        RegistryReadString(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", record, "<none>");

        std::string asked;
        EXPECT_EQ(Uninstall(copy, asked), 1);
        EXPECT_EQ(asked.rfind("Uninstall Kelvarn|", 0), 0u) << asked;
        EXPECT_NE(asked.find(c.Why), std::string::npos) << asked;
        EXPECT_NE(asked.find("Nothing was removed."), std::string::npos) << asked;
        EXPECT_EQ(asked.find("Are you sure"), std::string::npos) << asked;

        EXPECT_EQ(FilesBelow(Root()).join("\n").toStdString(), before.join("\n").toStdString());
        EXPECT_EQ(RegistryValue(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"), record);
    }
}

// The installed client as the user starts it: by the desktop launcher the
// setup made. Its first run keeps its data in the installed folder, imports
// the other client's settings, and the release scripts' menu entries do
// what they say.
class InstalledClient : public SetupUninstall {};

TEST_F(InstalledClient, ItsLauncherStartsAFirstRunWithTheReleaseScriptsMenus)
{
    ASSERT_TRUE(QDir(Root()).mkpath("Desktop"));
    InstallWithTheWizard();
    const std::string launcher = kvtest::ReadDataFile(Root(), "Desktop/Kelvarn IRC Client.desktop");
    QString exec;
    for (const QString& line : QString::fromStdString(launcher).split('\n'))
        if (line.startsWith("Exec="))
            exec = line.mid(5);
    const QStringList command = QProcess::splitCommand(exec);
    ASSERT_FALSE(command.isEmpty()) << launcher;
    ASSERT_EQ(command.front().toStdString(), Path("opt/Kelvarn/kelvarn")) << launcher;

    ASSERT_NO_FATAL_FAILURE(kvtest::RunFirstStartAndTheReleaseMenus(
        {command.front(), QString::fromStdString(Path("opt/Kelvarn")), Root(), MircUninstallKey, "UninstallString"}));
    // The scripts it ran are the installed ones.
    const std::string script =
        rtl::TIniFile(Path("opt/Kelvarn/Profiles/fresh.dat")).ReadString("Script", "File", "");
    EXPECT_TRUE(script == Path("opt/Kelvarn/Scripts/kelvarn.ops") || script == "Scripts/kelvarn.ops") << script;
    EXPECT_FALSE(QFileInfo::exists(Root() + "/.local/share/Kelvarn"));
}

} // namespace
