// Registration with the desktop and the uninstall, on real files and the
// registry store under a temporary home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>

#include "core/mIRC.h"
#include "rtl/Registry.h"
#include "support/ClientProcess.h"
#include "support/RegistryProbe.h"
#include "support/TestEnvironment.h"
#include "ui/ShellRegistration.h"
#include "utils/ExtFuncs.h"

namespace {

using kvtest::ReadDataFile;
using kvtest::RegistryKeyExists;
using kvtest::RegistryValue;
using kvtest::WriteDataFile;

// Checks registration, desktop entry quoting and uninstall against real files and the registry
// store. SetUp points the file places the tests share into a fresh temporary home and deletes the
// file type keys and the uninstall record. A typical test then plants files or keys, registers,
// and reads back what was written. The uninstall tests also write an uninstall record and call
// RunUninstall with a callback that stands for the user's answer. They then check its result, the
// plan it filled in, and what is gone and what stayed.
class ShellRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // built from an invalid folder.
        ASSERT_TRUE(home_.isValid());
        places_.Executable = Path("opt/kelvarn/kelvarn");
        places_.ApplicationsFolder = Path("share/applications");
        places_.MimeFolder = Path("share/mime");
        places_.MimeAppsFile = Path("config/mimeapps.list");
        places_.DesktopFolder = Path("Desktop");
        // A text file is enough for the program, as the tests look only at its path and whether it
        // exists.
        WriteDataFile(Home(), "opt/kelvarn/kelvarn", "program");
        // The store outlives a test when the suite runs in one process.
        for (const char* key : {".irc", "irc", "ircfile", ".ops", "opsfile"})
            RegistryDeleteKey(rtl::HKEY_CLASSES_ROOT, key);
        // An uninstall goes ahead only with this record, so one left by an earlier test could let
        // a removal through that should be refused.
        RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, UninstallKey);
    }
    QString Home() const { return home_.path(); }
    // The argument must be relative. QDir::filePath returns an absolute path unchanged, which
    // would lead out of the temporary home.
    std::string Path(const char* rest) const { return QDir(Home()).filePath(rest).toStdString(); }
    // The uninstall record the setup program writes for Program.
    static void RecordInstallation(const std::string& program)
    {
        // The value is a whole command line, such as "/tmp/x/opt/kelvarn/kelvarn -uninstall". The
        // program in it has to be the one in places_.Executable, or the uninstall refuses.
        RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", program + " -uninstall");
    }
    static constexpr const char* UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn";

    // Each test gets a new fixture object and so a new folder, which QTemporaryDir deletes with
    // everything in it when the fixture goes.
    QTemporaryDir home_;
    // Tests may change this before a call; DataRoot and MenuGroup are set only by the tests that
    // need them.
    TShellPlaces places_;
};

TEST_F(ShellRegistration, WritesTheFileTypesAndTheDesktopDefaults)
{
    // Another program's old keys go; other defaults stay.
    RegistryWriteString(rtl::HKEY_CLASSES_ROOT, "irc\\Shell\\Open\\Command", "", "other %1");
    // Registration writes no Edit key of its own, so its absence afterwards shows that the old
    // tree was deleted and not just overwritten.
    RegistryWriteString(rtl::HKEY_CLASSES_ROOT, "irc\\Shell\\Edit", "", "other");
    // One foreign default shares the section registration adds to and one association sits in
    // another section, so a rewrite that drops either shows up.
    WriteDataFile(Home(), "config/mimeapps.list",
                  "[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
    places_.DataRoot = Path("my data");

    RegisterAssociations({"-r", places_.DataRoot}, places_);

    // Registry commands carry the program in quotes even without a blank in its path, unlike the
    // Exec line, which is quoted only when needed.
    const std::string exe = "\"" + places_.Executable + "\"";
    const std::string about = "Software\\Microsoft\\Internet Explorer\\AboutURLs";
    EXPECT_EQ(RegistryValue(rtl::HKEY_LOCAL_MACHINE, about, "kelvarn"), KelvarnWebAddress);
    EXPECT_EQ(RegistryValue(rtl::HKEY_LOCAL_MACHINE, about, "irc"), KelvarnWebAddress);
    // The extension names the type key and the type key holds the command: .irc leads to ircfile,
    // and ircfile\Shell\Open\Command starts the program.
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, ".irc", ""), "ircfile");
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, ".irc", "Content Type"), "text/x-irc-kelvarn");
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, "ircfile", ""), "IRC Connection");
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, "ircfile\\DefaultIcon", ""), exe + ",0");
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, "ircfile\\Shell\\Open\\Command", ""), exe + " -ircfile \"%1\"");
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, "irc", ""), "URL:IRC Protocol");
    // Windows takes a key for a URL scheme by the presence of this value, so its data is empty.
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, "irc", "URL protocol"), "");
    EXPECT_EQ(RegistryValue(rtl::HKEY_CLASSES_ROOT, "irc\\Shell\\Open\\Command", ""), exe + " -url \"%1\"");
    EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_CLASSES_ROOT, "irc\\Shell\\Edit"));
    {
        rtl::TRegistry reg;
        reg.SetRootKey(rtl::HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKeyReadOnly("ircfile"));
        uint8_t flags[4] = {};
        ASSERT_EQ(reg.ReadBinaryData("EditFlags", flags, 4), 4);
        // The four bytes are put together lowest first. Only the third may be 1: bytes 0, 0, 1, 0
        // give 1 << 16, which is 0x00010000.
        EXPECT_EQ(flags[0] | flags[1] << 8 | flags[2] << 16 | flags[3] << 24, 0x00010000);
    }

    // The data root of this start goes with the program; the blank makes
    // it a quoted argument.
    const std::string urlEntry = ReadDataFile(Home(), "share/applications/kelvarn.desktop");
    // The line breaks at both ends pin the complete line, so an extra argument would fail the test
    // too. With a home of /tmp/x it reads: Exec=/tmp/x/opt/kelvarn/kelvarn -r "/tmp/x/my data"
    // -url %u.
    EXPECT_NE(urlEntry.find("\nExec=" + places_.Executable + " -r \"" + places_.DataRoot + "\" -url %u\n"),
              std::string::npos)
        << urlEntry;
    EXPECT_NE(urlEntry.find("\nMimeType=x-scheme-handler/irc;\n"), std::string::npos);
    // The link handler is no second menu entry beside the setup's.
    EXPECT_NE(urlEntry.find("\nNoDisplay=true\n"), std::string::npos);
    // Files have an entry of their own because the switch differs: the desktop puts a file path in
    // place of %f, but a URL in place of %u.
    const std::string fileEntry = ReadDataFile(Home(), "share/applications/kelvarn-ircfile.desktop");
    EXPECT_NE(fileEntry.find(" -ircfile %f\n"), std::string::npos) << fileEntry;
    EXPECT_NE(fileEntry.find("\nMimeType=text/x-irc-kelvarn;\n"), std::string::npos);
    // The glob gives *.irc files the MIME type that the file entry above claims; without it the
    // desktop could not lead from the file name to that entry.
    EXPECT_NE(ReadDataFile(Home(), "share/mime/packages/kelvarn.xml").find("<glob pattern=\"*.irc\"/>"),
              std::string::npos);

    const std::string mimeApps = ReadDataFile(Home(), "config/mimeapps.list");
    EXPECT_NE(mimeApps.find("x-scheme-handler/irc=kelvarn.desktop"), std::string::npos) << mimeApps;
    EXPECT_NE(mimeApps.find("text/x-irc-kelvarn=kelvarn-ircfile.desktop"), std::string::npos);
    EXPECT_NE(mimeApps.find("text/html=browser.desktop"), std::string::npos);
    EXPECT_NE(mimeApps.find("image/png=viewer.desktop;"), std::string::npos);
}

// An entry or MIME file whose name is a link the user made to a file of
// theirs: the link is replaced by the entry, the file it named is never
// written.
TEST_F(ShellRegistration, LinksAtTheEntriesAreReplacedNotWrittenThrough)
{
    // Holds the entry and MIME files of both registrations called below, the IRC one and the
    // script one.
    const char* entries[] = {"share/applications/kelvarn.desktop", "share/applications/kelvarn-ircfile.desktop",
                             "share/applications/kelvarn-opsfile.desktop", "share/mime/packages/kelvarn.xml",
                             "share/mime/packages/kelvarn-ops.xml"};
    const auto mine = [](int i) { return QString("mine/file%1").arg(i); };
    const int n = int(std::size(entries));
    for (int i = 0; i < n; ++i) {
        WriteDataFile(Home(), mine(i), "my own text");
        // create_symlink makes no parent folders, so they have to exist first.
        QDir().mkpath(QFileInfo(QString::fromStdString(Path(entries[i]))).path());
        // The target exists and can be written, so a write that followed the link would succeed
        // and show up as changed text.
        std::filesystem::create_symlink(QDir(Home()).filePath(mine(i)).toStdString(), Path(entries[i]));
    }
    RegisterAssociations({}, places_);
    ASSERT_TRUE(RegisterScriptFileType("/bin/sh", places_));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(entries[i]);
        // The three checks need each other. Untouched text and a missing link would also be seen
        // if the link were merely deleted; only the last check shows that a new file took its
        // place.
        EXPECT_EQ(ReadDataFile(Home(), mine(i)), "my own text");
        EXPECT_FALSE(std::filesystem::is_symlink(Path(entries[i])));
        const std::string written = ReadDataFile(Home(), entries[i]);
        EXPECT_TRUE(written.starts_with("[Desktop Entry]\n") || written.starts_with("<?xml")) << written;
    }
}

TEST_F(ShellRegistration, NoRegisterInAnySpellingWritesNothing)
{
    // The spellings vary the prefix (one dash, a slash, two dashes) and the letter case.
    for (const char* sw : {"-noregister", "/NoRegister", "--NOREGISTER"}) {
        SCOPED_TRACE(sw);
        // The spellings share one home and one store, with no cleaning between them, so a write by
        // the first makes the later ones fail as well.
        RegisterAssociations({sw}, places_);
        EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_CLASSES_ROOT, ".irc"));
        EXPECT_FALSE(QFile::exists(QDir(Home()).filePath("share/applications/kelvarn.desktop")));
        EXPECT_FALSE(QFile::exists(QDir(Home()).filePath("config/mimeapps.list")));
    }
}

// Needs no fixture, since the function only turns one string into another.
TEST(DesktopExec, ArgumentsAreQuotedOnlyWhenTheyMustBe)
{
    // Two layers of escaping add up. Inside quotes a dollar sign, backtick, quote or backslash
    // gets a backslash, and the desktop file format then doubles each backslash. So $ becomes \\$
    // in the file, and a single backslash becomes two and then four. A percent sign is doubled
    // without quotes, because a single one starts a field code. An empty argument becomes a pair
    // of quotes, or it would vanish from the command line.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/kelvarn/kelvarn", "/opt/kelvarn/kelvarn"},
        {"/home/a b/kelvarn", "\"/home/a b/kelvarn\""},
        {"/x/$HOME`id`", "\"/x/\\\\$HOME\\\\`id\\\\`\""},
        {"/x/a\"b", "\"/x/a\\\\\"b\""},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
        {"/x/100%", "/x/100%%"},
        {"", "\"\""},
    };
    for (const auto& [arg, expected] : cases)
        EXPECT_EQ(DesktopExecArgument(arg), expected) << arg;
}

TEST_F(ShellRegistration, UninstallAnsweredNoTouchesNothing)
{
    RegisterAssociations({}, places_);
    RecordInstallation(places_.Executable);
    WriteDataFile(Home(), "opt/kelvarn/Profiles/Default.dat", "[IRC]\n");
    WriteDataFile(Home(), "opt/kelvarn/downloads/photo.jpg", "mine");
    std::string asked;
    TUninstallPlan plan;
    // The callback keeps the question for the comparison below and then declines.
    EXPECT_FALSE(RunUninstall(places_, [&](const std::string& question) {
        asked = question;
        return false;
    }, plan));
    // The question names the folder and each data folder that goes with it.
    EXPECT_EQ(asked, "This will completely remove Kelvarn from your computer. \n\r\n\rFrom the folder "
                         + Path("opt/kelvarn")
                         + " the program and its files are removed, and these folders with everything in them: "
                           "downloads, Profiles.\n\r\n\rAre you sure you wish to continue?");
    // RunUninstall returns false both for a declined question and for a refusal; the empty Refusal
    // tells the first from the second.
    EXPECT_EQ(plan.Refusal, "");
    EXPECT_TRUE(QFile::exists(QDir(Home()).filePath("opt/kelvarn/downloads/photo.jpg")));
    EXPECT_TRUE(RegistryKeyExists(rtl::HKEY_CLASSES_ROOT, ".irc"));
    EXPECT_TRUE(QFile::exists(QDir(Home()).filePath("share/applications/kelvarn.desktop")));
    EXPECT_TRUE(QFile::exists(QDir(Home()).filePath("opt/kelvarn/Profiles/Default.dat")));
}

TEST_F(ShellRegistration, UninstallRemovesTheInstallationAndNothingElse)
{
    // Written before registration, so the uninstall has to take its own lines out of a file that
    // also holds someone else's.
    WriteDataFile(Home(), "config/mimeapps.list", "[Default Applications]\ntext/html=browser.desktop\n");
    RegisterAssociations({}, places_);
    ASSERT_TRUE(RegisterScriptFileType("/bin/sh", places_));
    RegistryWriteString(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn", "Path", Path("opt/kelvarn"));
    RecordInstallation(places_.Executable);
    // Keys that reads at start-up made, empty, and a key of another's that is not.
    std::string none;
    RegistryReadString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue, none, "");
    const std::string otherKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
    // This key shares its parent with Kelvarn's uninstall key, so clearing empty parents has to
    // stop at that level.
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, otherKey, "x", "y");
    // The folders and files beside the program, in any letter case.
    for (const char* f : {"Logs/a.log", "downloads/f.bin", "Profiles/Default.dat", "scripts/k.ops",
                          "Plugins/p.so", "Kelvarn.ini", "servers.dat", "README.txt", "changes.txt"})
        WriteDataFile(Home(), QString("opt/kelvarn/") + f, "x");
    // A name that is not the installation's, inside its folder: the folder must not be deleted as
    // a whole.
    WriteDataFile(Home(), "opt/kelvarn/keep.txt", "mine");
    WriteDataFile(Home(), "Desktop/Kelvarn IRC Client.desktop", "[Desktop Entry]\n");
    // A link in a data folder to something outside: the link goes, not its target.
    WriteDataFile(Home(), "elsewhere/precious.txt", "keep");
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path("opt/kelvarn/Logs/link"));
    // A link of the user's beside the program is none of the installation's.
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path("opt/kelvarn/my link"));
    // The data root of "-r" lives elsewhere and stays.
    WriteDataFile(Home(), "data/Profiles/Default.dat", "[IRC]\n");

    TUninstallPlan plan;
    // The answer is yes, so true here means the removal was carried out.
    EXPECT_TRUE(RunUninstall(places_, [](const std::string&) { return true; }, plan));
    // The folder is taken from the program's path, opt/kelvarn/kelvarn without its last part.
    EXPECT_EQ(plan.InstallFolder, Path("opt/kelvarn"));

    for (const char* gone : {"opt/kelvarn/Logs", "opt/kelvarn/downloads", "opt/kelvarn/Profiles",
                             "opt/kelvarn/scripts", "opt/kelvarn/Plugins", "opt/kelvarn/Kelvarn.ini",
                             "opt/kelvarn/servers.dat", "opt/kelvarn/README.txt", "opt/kelvarn/changes.txt",
                             "share/applications/kelvarn.desktop", "share/applications/kelvarn-ircfile.desktop",
                             "share/mime/packages/kelvarn.xml", "Desktop/Kelvarn IRC Client.desktop",
                             "share/applications/kelvarn-opsfile.desktop", "share/mime/packages/kelvarn-ops.xml"})
        EXPECT_FALSE(QFileInfo::exists(QDir(Home()).filePath(gone))) << gone;
    // The program file itself is still in place when RunUninstall returns, while the files beside
    // it are gone.
    for (const char* kept : {"opt/kelvarn/keep.txt", "opt/kelvarn/kelvarn", "elsewhere/precious.txt",
                             "data/Profiles/Default.dat"})
        EXPECT_TRUE(QFileInfo::exists(QDir(Home()).filePath(kept))) << kept;
    // Asks about the link itself; QFileInfo::exists would follow it and report on its target.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("opt/kelvarn/my link")));

    for (const char* key : {".irc", "irc", "ircfile", ".ops", "opsfile"})
        EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn"));
    EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_LOCAL_MACHINE, UninstallKey));
    // The empty keys go with the empty keys above them; another's stays.
    EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey));
    // Registration put its two about values below this key. Once they are removed, the keys left
    // empty above them have to go too.
    EXPECT_FALSE(RegistryKeyExists(rtl::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer"));
    EXPECT_EQ(RegistryValue(rtl::HKEY_LOCAL_MACHINE, otherKey, "x"), "y");

    const std::string mimeApps = ReadDataFile(Home(), "config/mimeapps.list");
    // One search covers each handler line, since the entry names all start with kelvarn.
    EXPECT_EQ(mimeApps.find("kelvarn"), std::string::npos) << mimeApps;
    EXPECT_NE(mimeApps.find("text/html=browser.desktop"), std::string::npos);
    // SetUp does not clear this key, and the store may outlive the test.
    RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, otherKey);
}

// Only the installation the setup program recorded, started from its own
// program, is removed; anything else is refused before the question, with
// the reason, and nothing changes.
TEST_F(ShellRegistration, UninstallRefusesAnythingButTheRecordedInstallation)
{
    // Done once for all the cases: a refusal changes nothing, so each case finds the registration
    // and the files still there.
    RegisterAssociations({}, places_);
    for (const char* f : {"opt/kelvarn/Downloads/photo.jpg", "opt/kelvarn/Logs/a.log", "opt/kelvarn/readme.txt",
                          "other/kelvarn"})
        WriteDataFile(Home(), f, "mine");
    const QString testHome = kvtest::TestHome();
    WriteDataFile(testHome, "kelvarn", "a copy in the home folder");
    // This file lies in the configuration folder named by the environment, not below home_, so it
    // has to be removed by hand between cases and at the end.
    const QString userDirs = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs";
    // One case points places_ at another program; this copy brings the usual places back.
    const TShellPlaces installed = places_;
    // Prepare sets up one situation on top of the cleared state, and Why is a piece of the reason
    // expected in the plan.
    struct Case {
        const char* Name;
        std::function<void()> Prepare;
        const char* Why;
    };
    const std::vector<Case> cases = {
        {"no record", [] {}, "No installation of Kelvarn by its setup program is recorded"},
        {"the record names another copy", [&] { RecordInstallation(Path("other/kelvarn")); },
         "is not the installed Kelvarn"},
        {"a copy in the home folder recorded as installed there",
         [&] {
             // Program and record agree here, so the match of the two cannot be what refuses; only
             // the rule about the home folder can.
             places_.Executable = (testHome + "/kelvarn").toStdString();
             RecordInstallation(places_.Executable);
         },
         "it is the home folder"},
        {"a data folder is the user's downloads folder",
         [&] {
             // The record is valid again. What refuses is that the desktop uses a folder inside
             // the installation, one that would be deleted with its contents.
             RecordInstallation(places_.Executable);
             WriteDataFile(QFileInfo(userDirs).path(), "user-dirs.dirs",
                           "XDG_DOWNLOAD_DIR=\"" + Path("opt/kelvarn/Downloads") + "\"\n");
         },
         "is a user folder of the desktop"},
        {"the folder is the user's documents folder",
         [&] {
             // As above, but now the desktop's folder is the installation folder itself.
             RecordInstallation(places_.Executable);
             WriteDataFile(QFileInfo(userDirs).path(), "user-dirs.dirs",
                           "XDG_DOCUMENTS_DIR=\"" + Path("opt/kelvarn") + "\"\n");
         },
         "is a user folder of the desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The reset must come before Prepare, or a record or user-dirs file from the previous case
        // would decide this one.
        places_ = installed;
        RegistryDeleteKey(rtl::HKEY_LOCAL_MACHINE, UninstallKey);
        QFile::remove(userDirs);
        c.Prepare();
        bool asked = false;
        TUninstallPlan plan;
        // The assignment also answers yes, so if the question were wrongly asked the removal would
        // go ahead and the file checks below would fail as well.
        EXPECT_FALSE(RunUninstall(places_, [&](const std::string&) { return asked = true; }, plan));
        EXPECT_FALSE(asked);
        EXPECT_NE(plan.Refusal.find(c.Why), std::string::npos) << plan.Refusal;
        EXPECT_NE(plan.Refusal.find("Nothing was removed."), std::string::npos) << plan.Refusal;
        for (const char* kept : {"opt/kelvarn/Downloads/photo.jpg", "opt/kelvarn/Logs/a.log", "opt/kelvarn/readme.txt",
                                 "share/applications/kelvarn.desktop"})
            EXPECT_TRUE(QFile::exists(QDir(Home()).filePath(kept))) << kept;
        EXPECT_TRUE(RegistryKeyExists(rtl::HKEY_CLASSES_ROOT, ".irc"));
    }
    // Both files lie outside home_ and would otherwise stay behind for later tests.
    QFile::remove(userDirs);
    QFile::remove(testHome + "/kelvarn");
}

} // namespace

namespace {

TEST_F(ShellRegistration, UninstallRemovesTheMenuGroupAndItsFiles)
{
    // The group consists of its folder of entries, the menu file merged into the desktop's menu,
    // and the description of the folder.
    places_.MenuGroup = {Path("share/applications/Kelvarn"), Path("config/menus/applications-merged/kelvarn.menu"),
                         Path("share/desktop-directories/kelvarn.directory")};
    WriteMenuGroupFiles(places_.MenuGroup, {"Kelvarn IRC Client.desktop"});
    // Gives the entry named in the call above some content, so the group folder is not empty when
    // it is removed.
    WriteDataFile(Home(), "share/applications/Kelvarn/Kelvarn IRC Client.desktop", "[Desktop Entry]\n");
    // A link in the group to something outside: the link goes, not its target.
    WriteDataFile(Home(), "elsewhere/precious.txt", "keep");
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path("share/applications/Kelvarn/link"));
    // Sits right beside the group folder, so clearing the parent folder instead of the group would
    // be noticed.
    WriteDataFile(Home(), "share/applications/other.desktop", "[Desktop Entry]\n");

    // Associations are not registered in this test; the record alone is enough for the uninstall
    // to go ahead.
    RecordInstallation(places_.Executable);
    TUninstallPlan plan;
    EXPECT_TRUE(RunUninstall(places_, [](const std::string&) { return true; }, plan));

    for (const char* gone : {"share/applications/Kelvarn", "config/menus/applications-merged/kelvarn.menu",
                             "share/desktop-directories/kelvarn.directory"})
        EXPECT_FALSE(QFileInfo::exists(QDir(Home()).filePath(gone))) << gone;
    for (const char* kept : {"elsewhere/precious.txt", "share/applications/other.desktop", "opt/kelvarn/kelvarn"})
        EXPECT_TRUE(QFileInfo::exists(QDir(Home()).filePath(kept))) << kept;
}

} // namespace
