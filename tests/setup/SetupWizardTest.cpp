// The setup wizard offscreen, clicked through as a user would, installing
// its real payload into temporary folders with the registry store of the
// test process.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QResource>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/RunningPrograms.h"
#include "rtl/Registry.h"
#include "setup/FrmMainSource.h"
#include "setup/Payload.h"
#include "support/ClientProcess.h"
#include "support/RegistryProbe.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "utils/ExtFuncs.h"

namespace {

using kvtest::ReadDataFile;
using kvtest::RegistryKeyExists;
using kvtest::RegistryValue;
using kvtest::WriteDataFile;

// SetUp deletes this key so that a record left by an earlier test can't pass for a fresh one. The
// failure test also takes its absence as proof that the install stopped early, so the name must
// stay the one the wizard writes, or that check would hold for nothing.
constexpr const char* UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn";

// The mask 07777 drops the file type and keeps the permission, set-id and sticky bits, so a plain
// file of mode 0644 gives 0644. A file that can't be read gives 0, which differs from the modes
// expected here. A link gives the mode of its target.
unsigned ModeOf(const QString& path)
{
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Adds up the embedded files that belong to one box, so the expected totals follow the payload
// table and need no edit when a file grows. A box without files gives 0.
int64_t PayloadSize(TPayloadBox box)
{
    int64_t size = 0;
    for (const TPayloadFile& f : PayloadFiles())
        if (f.Box == box)
            size += ResourceSize(f.Id);
    return size;
}

// The shipped plug-ins, whose boxes start checked.
constexpr TPayloadBox PluginBoxes[] = {TPayloadBox::PlayerRemote, TPayloadBox::UserManual, TPayloadBox::Correct,
                                       TPayloadBox::Update};
// The share of the plug-ins in an install whose plug-in boxes were left as they start. Tests add
// it to the share of Always, and to that of Script while the script box is checked.
int64_t PluginsSize()
{
    int64_t size = 0;
    for (TPayloadBox box : PluginBoxes)
        size += PayloadSize(box);
    return size;
}

// Each test gets its own temporary root, with the menu and desktop places below it, and a launcher
// that records what would be started. The registry store is shared by the whole process, so it is
// cleared in SetUp and not by the fixture's lifetime.
class SetupWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no wizard installs into
        // paths that don't lie in a temporary folder.
        ASSERT_TRUE(root_.isValid());
        RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, UninstallKey);
        RegistryDeleteKey(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn");
        places_.MenuGroup = {Path("data/applications/Kelvarn"), Path("config/menus/applications-merged/kelvarn.menu"),
                             Path("data/desktop-directories/kelvarn.directory")};
        places_.DesktopFolder = Path("Desktop");
        // The wizard offers its desktop icon just where the folder exists, so it has to be made
        // before the form is built. The test without a desktop removes it again first.
        QDir().mkpath(QString::fromStdString(places_.DesktopFolder));
    }
    QString Root() const { return root_.path(); }
    std::string Path(const QString& rest) const { return QDir(Root()).filePath(rest).toStdString(); }
    // Follows links, so a dangling link counts as not there.
    bool Exists(const QString& rest) const { return QFileInfo::exists(QDir(Root()).filePath(rest)); }

    // The wizard with the install folder Dir registered as the client's.
    std::unique_ptr<TFrmMain> Wizard(const std::string& dir)
    {
        // The form takes its proposed folder from this value while it is built, so the write must
        // come before the constructor. The test for the unregistered case therefore builds its
        // form without this helper.
        RegistryWriteString(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn", "Path", dir);
        auto form = std::make_unique<TFrmMain>(places_);
        // Without this the later check that Finish closes the form would pass on a form that was
        // never open.
        form->show();
        return form;
    }
    // Next through the pages up to the install page, accepting the licence.
    static void ToInstallPage(TFrmMain& form)
    {
        // Goes from page 0 to page 3. A disabled button ignores click(), so without the licence
        // click the later ones would do nothing and the page would stay 1. The box is toggled, not
        // set: the helper needs a fresh form whose licence is still unchecked.
        form.Next->click();
        form.LicenseBox->click();
        form.Next->click();
        form.Next->click();
        // A failed assertion leaves just this helper; the calling test goes on.
        ASSERT_EQ(form.Notebook1->currentIndex(), 3);
    }
    static void Install(TFrmMain& form)
    {
        // The click after this runs the whole install before it returns. Page 4 is reached by a
        // failed install as well as by a good one, so callers must look at InstallError
        // themselves.
        ToInstallPage(form);
        form.Next->click();
        ASSERT_EQ(form.Notebook1->currentIndex(), 4);
    }

    QTemporaryDir root_;
    TSetupPlaces places_;
    kvtest::RecordingLauncher launcher_;
    // Runs as the fixture is constructed, so launcher_ has to be declared above it. TearDown puts
    // the old launcher back while launcher_ still lives; otherwise the process would keep a
    // pointer to a destroyed object for the next test.
    platform::ILauncher* previousLauncher_ = platform::SetLauncher(&launcher_);
    void TearDown() override { platform::SetLauncher(previousLauncher_); }
};

TEST_F(SetupWizard, ClicksThroughAndInstallsTheFilesTheEntriesAndTheRecord)
{
    // A folder given with a trailing "/" gets no doubled one.
    auto form = Wizard(Path("opt/Kelvarn") + "/");
    Install(*form);

    EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;
    // Asks whether the label would show inside the form, whatever the state of the form's own
    // window.
    EXPECT_FALSE(form->ErrorLabel->isVisibleTo(form.get()));
    EXPECT_EQ(form->FinishTitle->text(), "Setup Complete");
    // The folder came in as "opt/Kelvarn/"; joined as it stands it would give
    // "opt/Kelvarn//kelvarn" here and in the entries and the record below.
    EXPECT_EQ(form->ClientPath, Path("opt/Kelvarn/kelvarn"));
    EXPECT_EQ(form->ReadmePath, Path("opt/Kelvarn/readme.txt"));
    // All boxes are as they start, so the total is the sum of the three groups. A file left out or
    // counted twice makes the two sides differ.
    EXPECT_EQ(form->Total, PayloadSize(TPayloadBox::Always) + PayloadSize(TPayloadBox::Script) + PluginsSize());
    // Guards the sum above: a plug-in missing from the payload would add 0 to the expected total
    // and go unnoticed there.
    for (TPayloadBox box : PluginBoxes)
        EXPECT_TRUE(PayloadHas(box));

    // Every file of the payload, byte for byte, with its mode.
    for (const TPayloadFile& f : PayloadFiles()) {
        const QString file = QDir(Root()).filePath(QString("opt/Kelvarn/") + f.Target);
        SCOPED_TRACE(file.toStdString());
        QResource resource(QString::fromStdString(ResourceName(f.Id)));
        ASSERT_TRUE(resource.isValid());
        // The resource may be stored compressed, so its raw data can differ from the file; the
        // comparison needs the unpacked bytes.
        EXPECT_EQ(ReadDataFile(Root(), QString("opt/Kelvarn/") + f.Target), resource.uncompressedData().toStdString());
        EXPECT_EQ(ModeOf(file), f.Mode);
    }
    // The loop compares the modes with the payload table, so a wrong mode in the table itself
    // would pass it. These two fixed values catch that: the program can be run, the readme can't.
    EXPECT_EQ(ModeOf(QDir(Root()).filePath("opt/Kelvarn/kelvarn")), 0755u);
    EXPECT_EQ(ModeOf(QDir(Root()).filePath("opt/Kelvarn/readme.txt")), 0644u);
    for (const char* folder : {"Plugins", "Scripts", "Profiles"})
        EXPECT_TRUE(QFileInfo(QDir(Root()).filePath(QString("opt/Kelvarn/") + folder)).isDir()) << folder;

    // The menu group: programs start, files open through the desktop, only
    // the uninstall entry passes "-uninstall".
    const std::string client = Path("opt/Kelvarn/kelvarn");
    // The line breaks on both sides are part of the match. Without the last one, the client's
    // "Exec=.../kelvarn" would also be found in the uninstall entry, which goes on with "
    // -uninstall".
    const std::pair<const char*, std::string> entries[] = {
        {"Kelvarn IRC Client.desktop", "\nExec=" + client + "\n"},
        {"Uninstall Kelvarn.desktop", "\nExec=" + client + " -uninstall\n"},
        {"Readme Information.desktop", "\nExec=xdg-open " + Path("opt/Kelvarn/readme.txt") + "\n"},
        {"Version Changes.desktop", "\nExec=xdg-open " + Path("opt/Kelvarn/changes.txt") + "\n"},
        {"Kelvarn Help.desktop", "\nExec=xdg-open " + Path("opt/Kelvarn/kelvarn.html") + "\n"},
    };
    const std::string menu = ReadDataFile(Root(), "config/menus/applications-merged/kelvarn.menu");
    // Every entry names the client's icon, installed with it.
    const std::string iconLine = "\nIcon=" + Path("opt/Kelvarn/kelvarn.png") + "\n";
    // A picture that is missing or can't be decoded loads as a null image, whose width is 0.
    EXPECT_TRUE(QImage(QString::fromStdString(Path("opt/Kelvarn/kelvarn.png"))).width() > 0);
    for (const auto& [entry, exec] : entries) {
        SCOPED_TRACE(entry);
        const std::string text = ReadDataFile(Root(), QString("data/applications/Kelvarn/") + entry);
        // Searching backwards from position 0 can match just at the start, so this is a test for
        // the prefix: the group header must be the first line.
        EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
        EXPECT_NE(text.find(exec), std::string::npos) << text;
        EXPECT_NE(text.find("\nPath=" + Path("opt/Kelvarn") + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(iconLine), std::string::npos) << text;
        // The menu names an entry by its id, where the subfolder of the applications folder is
        // joined with a dash: "Kelvarn/Readme Information.desktop" becomes "Kelvarn-Readme
        // Information.desktop". Renaming the folder without the prefix would leave the menu empty.
        EXPECT_NE(menu.find(std::string("<Filename>Kelvarn-") + entry + "</Filename>"), std::string::npos) << menu;
    }
    EXPECT_NE(ReadDataFile(Root(), "data/desktop-directories/kelvarn.directory").find(iconLine), std::string::npos);
    EXPECT_NE(ReadDataFile(Root(), "Desktop/Kelvarn IRC Client.desktop").find(iconLine), std::string::npos);
    EXPECT_NE(ReadDataFile(Root(), "data/applications/Kelvarn/Version Changes.desktop")
                  .find("\nComment=What's New in Kelvarn v1.40\n"),
              std::string::npos);
    EXPECT_NE(menu.find("<Directory>kelvarn.directory</Directory>"), std::string::npos) << menu;
    EXPECT_NE(ReadDataFile(Root(), "data/desktop-directories/kelvarn.directory").find("\nType=Directory\nName=Kelvarn\n"),
              std::string::npos);

    const std::string icon = ReadDataFile(Root(), "Desktop/Kelvarn IRC Client.desktop");
    EXPECT_NE(icon.find("\nComment=Lets you chat with thousands of people on the internet\n"), std::string::npos) << icon;
    EXPECT_NE(icon.find("\nExec=" + client + "\n"), std::string::npos) << icon;
    // Some desktops start a launcher lying on them only if it has the execute bit.
    EXPECT_EQ(ModeOf(QDir(Root()).filePath("Desktop/Kelvarn IRC Client.desktop")), 0755u);

    // The uninstall record, in the key the client's uninstall deletes.
    const std::pair<const char*, std::string> values[] = {
        {"DisplayIcon", client},
        {"DisplayName", "Kelvarn IRC Client (remove only)"},
        {"DisplayVersion", "1.40"},
        {"HelpLink", "https://www.kelvarn.org/"},
        {"Publisher", "The Kelvarn Project"},
        {"UninstallString", client + " -uninstall"},
        {"URLInfoAbout", "https://www.kelvarn.org/"},
        {"URLUpdateInfo", "https://www.kelvarn.org/download/"},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(RegistryValue(rtl::HKEY_LOCAL_MACHINE, UninstallKey, name), value) << name;

    // Finish opens the readme and starts the client.
    form->Next->click();
    // Whole lists are compared, so a second start or a file opened twice fails too. The readme
    // goes the way of files and the client that of programs.
    EXPECT_EQ(launcher_.Files, std::vector<std::string>{Path("opt/Kelvarn/readme.txt")});
    EXPECT_EQ(launcher_.Programs, std::vector<std::string>{client});
    EXPECT_FALSE(form->isVisible());
}

// One form is walked through all its pages, and each step builds on the state the last one left:
// the folder, the unchecked script box and the half-made install. A step moved or taken out
// changes what the later ones see.
TEST_F(SetupWizard, PagesFollowTheStepTableAndTheirEnablingRules)
{
    auto form = Wizard(Path("opt/Kelvarn"));
    EXPECT_EQ(form->windowTitle(), "Kelvarn 1.40 Setup");
    EXPECT_EQ(form->size(), QSize(488, 360));
    EXPECT_FALSE(form->Back->isEnabled());
    // Gives the child that has the focus within the form, even where the offscreen window is not
    // the active one.
    EXPECT_EQ(form->focusWidget(), form->Next);
    EXPECT_FALSE(form->QuickLaunchBox->isVisibleTo(form.get()));

    // The licence must be accepted again on each visit.
    form->Next->click();
    EXPECT_FALSE(form->Next->isEnabled());
    form->LicenseBox->click();
    EXPECT_TRUE(form->Next->isEnabled());
    form->Back->click();
    EXPECT_EQ(form->Notebook1->currentIndex(), 0);
    form->Next->click();
    EXPECT_FALSE(form->LicenseBox->isChecked());
    EXPECT_FALSE(form->Next->isEnabled());
    form->LicenseBox->click();
    form->Next->click();

    // The folder shown whole when it fits the page's width, else cut
    // before its last name, which stays; the tip holds it whole.
    EXPECT_EQ(form->LabelPath->text().toStdString(), Path("opt/Kelvarn"));
    // The temporary root comes before these 24 letters and counts towards the width, so a very
    // long temporary path would be cut here as well. The 90 letters below are meant to be too wide
    // in any case.
    const std::string fits = Path(QString(24, 'x') + "/Kelvarn");
    form->SetInstallDir(fits);
    EXPECT_EQ(form->LabelPath->text().toStdString(), fits);
    const std::string tooLong = Path(QString(90, 'x') + "/Kelvarn");
    form->SetInstallDir(tooLong);
    const QString shown = form->LabelPath->text();
    EXPECT_TRUE(shown.contains("...") && shown.endsWith("/Kelvarn")) << shown.toStdString();
    // Measured with the label's own font, so the check doesn't depend on the fonts of the machine.
    EXPECT_LE(form->LabelPath->fontMetrics().horizontalAdvance(shown), form->LabelPath->contentsRect().width());
    EXPECT_EQ(form->LabelPath->toolTip().toStdString(), tooLong);
    // The pick below must be offered this folder as its start.
    form->SetInstallDir(Path("opt/Kelvarn"));

    // Browse changes the folder; a cancelled pick keeps it.
    std::string asked;
    // Stands in for the folder dialog: it gets the current folder and returns the picked one,
    // taken as it is with no name added. An empty text means cancelled.
    form->ChooseFolder = [&](const std::string& start) {
        asked = start;
        return Path("elsewhere");
    };
    form->Button1->click();
    EXPECT_EQ(asked, Path("opt/Kelvarn"));
    EXPECT_EQ(form->InstallDir, Path("elsewhere"));
    form->ChooseFolder = [](const std::string&) { return std::string(); };
    form->Button1->click();
    EXPECT_EQ(form->InstallDir, Path("elsewhere"));

    // The box starts checked, so this click turns the scripts off. Their bytes leave the maximum
    // of the progress bar, and the backup box loses its purpose.
    form->ScriptBox->click();
    form->Next->click();
    EXPECT_EQ(form->Next->text(), "&Install");
    EXPECT_FALSE(form->CheckBox2->isEnabled());
    EXPECT_EQ(form->ProgressBar->maximum(), PayloadSize(TPayloadBox::Always) + PluginsSize());

    // An install that stops half way leaves Back open for another try.
    QDir().mkpath(QDir(Root()).filePath("elsewhere/Plugins/wordfix.so/x"));
    // A folder with something in it now stands where a plug-in file has to go, so the install
    // fails at that file.
    form->Next->click();
    EXPECT_EQ(form->Next->text(), "&Finish");
    EXPECT_FALSE(form->Cancel->isEnabled());
    EXPECT_FALSE(form->InstallError.empty());
    // Files written before the blocked plug-in have been counted, which shows that the install
    // stopped on its way and not at its start.
    EXPECT_GT(form->Total, 0);
    EXPECT_TRUE(form->Back->isEnabled());
    form->Back->click();
    EXPECT_EQ(form->Notebook1->currentIndex(), 3);
    // After the install the unchecked script box still keeps the backup box off.
    EXPECT_FALSE(form->CheckBox2->isEnabled());
    EXPECT_TRUE(form->ScriptBox->isEnabled());
    EXPECT_TRUE(form->Cancel->isEnabled());

    // A second run starts its total afresh; once it went through there is
    // no going back.
    QDir(QDir(Root()).filePath("elsewhere/Plugins/wordfix.so")).removeRecursively();
    form->Next->click();
    EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;
    // An exact sum: had the bytes of the failed try been kept, the total would be larger by them.
    EXPECT_EQ(form->Total, PayloadSize(TPayloadBox::Always) + PluginsSize());
    EXPECT_EQ(form->Notebook1->currentIndex(), 4);
    EXPECT_FALSE(form->Back->isEnabled());
    EXPECT_FALSE(form->CheckBox2->isEnabled());
}

TEST_F(SetupWizard, WithoutARegisteredPathTheUsersDataFolderIsProposed)
{
    RegistryDeleteKey(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn");
    // Built directly, as the Wizard helper would register a path. Just the proposed folder is
    // read, so the form needn't be shown.
    TFrmMain form(places_);
    EXPECT_EQ(form.InstallDir, kvtest::TestHome().toStdString() + "/.local/share/Kelvarn");
}

TEST_F(SetupWizard, OldScriptsAreBackedUpAndKept)
{
    struct Case {
        const char* name;
        bool backup;
    };
    for (const Case& c : {Case{"with the backup box", true}, Case{"without it", false}}) {
        SCOPED_TRACE(c.name);
        // The second case must not see the backups the first one made. The root is made again
        // under the same name, so the fixture still cleans it up. The Desktop folder from SetUp
        // goes as well.
        QDir(Root()).removeRecursively();
        QDir().mkpath(Root());
        // Units found as the client names them, in any letter case.
        WriteDataFile(Root(), "opt/Kelvarn/Scripts/Kelvarn.ops", "unit Kelvarn; // mine\nend.\n");
        // The release has a unit of this name too, so it is one to back up; "other" is the user's
        // alone and must be left out. The "older" backup tells the cases apart: it is replaced
        // with the box and kept without it.
        WriteDataFile(Root(), "opt/Kelvarn/Scripts/events.ops", "unit Events; end.\n");
        WriteDataFile(Root(), "opt/Kelvarn/Scripts/other.ops", "unit Other; end.\n");
        WriteDataFile(Root(), "opt/Kelvarn/Scripts/Backup/events.ops", "older");
        auto form = Wizard(Path("opt/Kelvarn"));
        // Stops one click before the install, as the backup box has to be set first.
        ToInstallPage(*form);
        form->CheckBox2->setChecked(c.backup);
        form->Next->click();
        EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;

        // The release's unit replaces the one of another letter case.
        EXPECT_EQ(ReadDataFile(Root(), "opt/Kelvarn/Scripts/Kelvarn.ops"),
                  QResource(QString::fromStdString(ResourceName(106))).uncompressedData().toStdString());
        // File names differ by case here, so a release file written under its own spelling would
        // lie beside the user's and leave two units of one name. The user's spelling is kept and
        // gets the new content.
        EXPECT_FALSE(Exists("opt/Kelvarn/Scripts/kelvarn.ops"));
        // Without the backup no copy is made, and the missing file is expected to read as empty
        // text.
        EXPECT_EQ(ReadDataFile(Root(), "opt/Kelvarn/Scripts/Backup/Kelvarn.ops"),
                  c.backup ? "unit Kelvarn; // mine\nend.\n" : "");
        EXPECT_EQ(ReadDataFile(Root(), "opt/Kelvarn/Scripts/Backup/events.ops"), c.backup ? "unit Events; end.\n" : "older");
        EXPECT_FALSE(Exists("opt/Kelvarn/Scripts/Backup/other.ops"));
    }
}

TEST_F(SetupWizard, AFailureIsShownWithTheFileAndTheReason)
{
    // Prepare puts the obstacle in place, file is the path the message must name, and reason is
    // the system's own text for the error.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the folder lies below a file", [&] { WriteDataFile(Root(), "opt", "a file"); }, "opt/Kelvarn",
         "Not a directory"},
        {"the client's place is a folder", [&] { QDir().mkpath(QDir(Root()).filePath("opt/Kelvarn/kelvarn/x")); },
         "opt/Kelvarn/kelvarn", "Is a directory"},
        {"the folder cannot be written",
         [&] {
             // Mode 0555 allows listing and entering but no new files, so the folder itself passes
             // and the program file is the first to be refused.
             QDir().mkpath(QDir(Root()).filePath("opt/Kelvarn"));
             ::chmod(Path("opt/Kelvarn").c_str(), 0555);
         },
         "opt/Kelvarn/kelvarn", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner of every file writes anywhere: no unwritable folder for it.
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0)
            continue;
        ::chmod(Path("opt/Kelvarn").c_str(), 0755);
        // The mode is put back first because nothing can be removed from a folder without write
        // permission. Where the folder doesn't exist yet, that call merely fails and its result is
        // not needed.
        QDir(Root()).removeRecursively();
        QDir().mkpath(Root());
        c.prepare();
        auto form = Wizard(Path("opt/Kelvarn"));
        Install(*form);
        const std::string shown = form->ErrorLabel->text().toStdString();
        EXPECT_TRUE(form->ErrorLabel->isVisibleTo(form.get()));
        EXPECT_NE(shown.find(Path(c.file)), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        EXPECT_EQ(form->FinishTitle->text(), "Setup Failed");
        // Finish neither shows the readme nor starts the client.
        EXPECT_FALSE(form->ReadmeBox->isVisibleTo(form.get()) || form->ReadmeBox->isChecked());
        EXPECT_FALSE(form->AppBox->isVisibleTo(form.get()) || form->AppBox->isChecked());
        // Nothing after the failure ran.
        EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_LOCAL_MACHINE, UninstallKey));
        EXPECT_FALSE(Exists("Desktop/Kelvarn IRC Client.desktop"));
        EXPECT_FALSE(form->ProgressBar->isVisibleTo(form.get()));
        EXPECT_TRUE(form->Back->isEnabled());
        ::chmod(Path("opt/Kelvarn").c_str(), 0755);
    }
}

// The folder the user typed is the folder written: a "\" stays part of
// its name.
TEST_F(SetupWizard, ABackslashInTheFolderNameStaysPartOfTheName)
{
    // The literal holds a single backslash, so the middle folder is one name of three characters.
    const std::string dir = Path("opt/a\\b/Kelvarn");
    auto form = Wizard(dir);
    Install(*form);
    EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;
    EXPECT_EQ(form->ClientPath, dir + "/kelvarn");
    for (const char* f : {"kelvarn", "readme.txt", "Scripts/kelvarn.ops", "Plugins/helpbook.so"})
        EXPECT_TRUE(QFileInfo(QString::fromStdString(dir + "/" + f)).isFile()) << f;
    // Had the backslash been taken for a separator, the files would lie in this folder.
    EXPECT_FALSE(Exists("opt/a/b"));
    // The registry keeps the one backslash as it is, unlike the key file below, which holds two.
    EXPECT_EQ(RegistryValue(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"), dir + "/kelvarn -uninstall");
    // The key file escapes the "\" in the launcher's folder.
    EXPECT_NE(ReadDataFile(Root(), "Desktop/Kelvarn IRC Client.desktop").find("\nPath=" + Path("opt/a\\\\b/Kelvarn") + "\n"),
              std::string::npos);
}

// A link the setup did not make, at a name it writes, is replaced by the
// real file; what it points to is never written.
TEST_F(SetupWizard, NeverWritesThroughALinkItDidNotMake)
{
    // The one target that exists: its content shows whether something was written through a link.
    // The other targets are missing, so writing through their links would create them.
    WriteDataFile(Root(), "outside/mine.txt", "mine");
    const std::pair<const char*, const char*> links[] = {
        {"opt/Kelvarn/readme.txt", "outside/readme.txt"},   // dangling, out of the folder
        {"opt/Kelvarn/changes.txt", "outside/mine.txt"},    // to a file of the user's
        {"opt/Kelvarn/Scripts/kelvarn.ops", "outside/script.ops"},
        {"Desktop/Kelvarn IRC Client.desktop", "outside/launcher.desktop"},
        {"data/applications/Kelvarn/Kelvarn IRC Client.desktop", "outside/entry.desktop"},
        {"config/menus/applications-merged/kelvarn.menu", "outside/kelvarn.menu"},
    };
    for (const auto& [link, target] : links) {
        // A link can't be made in a folder that isn't there, and the setup has not run yet.
        QDir().mkpath(QFileInfo(QDir(Root()).filePath(link)).path());
        ASSERT_TRUE(QFile::link(QDir(Root()).filePath(target), QDir(Root()).filePath(link))) << link;
    }
    auto form = Wizard(Path("opt/Kelvarn"));
    Install(*form);
    EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;
    for (const auto& [link, target] : links) {
        SCOPED_TRACE(link);
        const QFileInfo written(QDir(Root()).filePath(link));
        // Both checks are needed: isFile follows a link, so a link to a regular file would pass it
        // too.
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
    }
    EXPECT_EQ(ReadDataFile(Root(), "opt/Kelvarn/readme.txt"),
              QResource(QString::fromStdString(ResourceName(105))).uncompressedData().toStdString());
    EXPECT_EQ(ReadDataFile(Root(), "outside/mine.txt"), "mine");
    // Exactly the user's file is left: a launcher or script written through a dangling link would
    // turn up in this list.
    EXPECT_EQ(QDir(QDir(Root()).filePath("outside")).entryList(QDir::Files), QStringList{"mine.txt"});
}

// The desktop icon goes only onto a desktop that is there.
TEST_F(SetupWizard, WithoutADesktopFolderNoneIsMade)
{
    QDir(QString::fromStdString(places_.DesktopFolder)).removeRecursively();
    auto form = Wizard(Path("opt/Kelvarn"));
    EXPECT_FALSE(form->DesktopBox->isVisibleTo(form.get()));
    Install(*form);
    EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;
    EXPECT_FALSE(Exists("Desktop"));
    // The menu group doesn't depend on the desktop, so its entry for the client is still made.
    EXPECT_TRUE(Exists("data/applications/Kelvarn/Kelvarn IRC Client.desktop"));
}

TEST_F(SetupWizard, WarnsAboutARunningClient)
{
    // Other suites run the real client meanwhile: the quiet case is one of
    // a name nothing runs.
    EXPECT_FALSE(platform::IsProgramRunning("kelvarn-not-running-" + std::to_string(::getpid())));
    // An empty name must match no process.
    EXPECT_FALSE(platform::IsProgramRunning(""));

    // A program file named as the client, run by this user.
    const QString fake = QDir(Root()).filePath("bin/kelvarn");
    QDir().mkpath(QFileInfo(fake).path());
    // The copy keeps the execute permission, and the process then runs from a file with the
    // client's name, though it merely sleeps.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    QProcess running;
    running.start(fake, {QStringLiteral("3600")}); // killed below
    // The process has to be there before the form is built, or the wizard could look too early and
    // show no warning.
    ASSERT_TRUE(running.waitForStarted());
    auto form = Wizard(Path("opt/Kelvarn"));
    EXPECT_TRUE(form->WarningLabel->isVisibleTo(form.get()));
    EXPECT_TRUE(form->RunningLabel->isVisibleTo(form.get()));
    // The warning doesn't hold the user back: Next still leads to the licence page.
    form->Next->click();
    EXPECT_EQ(form->Notebook1->currentIndex(), 1);
    // Once the client has closed the warning goes.
    running.kill();
    // Collects the ended child, which would otherwise stay in the process table under the client's
    // name.
    running.waitForFinished();
    form->Back->click();
    // Waited for, as a real client run by another suite may keep the warning up for a while.
    EXPECT_TRUE(kvtest::WaitFor([&] { return !form->RunningLabel->isVisibleTo(form.get()); }, 60000));
    EXPECT_FALSE(form->WarningLabel->isVisibleTo(form.get()));
}

TEST_F(SetupWizard, PagesAsPictures)
{
    // For a look at each page (in the build folder).
    auto form = Wizard(Path("opt/a rather long folder name for the label/that goes on and on/Kelvarn"));
    const QString out = QStringLiteral(KV_BUILD_DIR "/setup-pages");
    QDir().mkpath(out);
    // Paints the form into a picture, for which no display is needed. The number in each name is
    // the page's index, so the files sort in the order of the pages.
    const auto grab = [&](const char* name) { EXPECT_TRUE(form->grab().save(out + "/" + name + ".png")); };
    grab("0-welcome");
    // Shown by hand, so that the picture needs no running client; hidden again below to keep them
    // off the form afterwards.
    form->WarningLabel->show();
    form->RunningLabel->show();
    grab("0-welcome-running");
    form->WarningLabel->hide();
    form->RunningLabel->hide();
    form->Next->click();
    form->LicenseBox->click();
    grab("1-license");
    form->Next->click();
    grab("2-features");
    form->Next->click();
    grab("3-options");
    // A failed install first: Back stays open for the try that follows.
    const std::string dir = form->InstallDir;
    // A plain file where the path needs a folder: nothing can be made below it, so the install
    // fails.
    WriteDataFile(Root(), "blocked", "x");
    form->SetInstallDir(Path("blocked/Kelvarn"));
    form->Next->click();
    grab("4-finish-failed");
    form->Back->click();
    // Back on the options page, the good folder is set again, so the same form goes through and
    // gives the picture of a finished install.
    form->SetInstallDir(dir);
    form->Next->click();
    EXPECT_TRUE(form->InstallError.empty()) << form->InstallError;
    grab("4-finish");
}

} // namespace
