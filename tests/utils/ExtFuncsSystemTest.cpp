/*
 * Exercises the system helpers against real files, registry keys, the clipboard, timers and child
 * processes. File tests build their trees in temporary folders, and several place symbolic links
 * to a neighbouring folder, so that a helper which followed a link would do visible damage. Folder
 * deletion depends on a list of installation folders shared by the whole process, which a fixture
 * sets before each of its tests and clears afterwards. The tests that need a program to delete
 * itself, or the folder it runs from, start a copy of a helper program as a child process.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "rtl/Application.h"
#include "rtl/Classes.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "support/TestEnvironment.h"
#include "utils/ExtFuncs.h"
#include "utils/SystemFonts.h"

namespace {

using kvtest::Entries;

using Strings = std::vector<std::string>;

std::string Home() { return rtl::FromQString(kvtest::TestHome()); }

// A failed ASSERT returns from this function only, so the calling test carries on. The file is
// closed, and its data flushed, when f goes out of scope.
void WriteFile(const std::string& path, const std::string& text = "x")
{
    ASSERT_TRUE(rtl::ForceDirectories(rtl::ExtractFileDir(path))) << path;
    QFile f(rtl::ToQString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(text.data(), qint64(text.size()));
}

// lstat looks at the link itself. With stat, a dangling link left behind would pass for deleted.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Gives the owner access to every folder of a tree (links not followed).
void GiveBackAccess(const std::string& folder)
{
    ::chmod(folder.c_str(), 0700);
    // The chmod has to come before this listing, as the children of a folder with mode 0 could not
    // be read. Links are left out because chmod would act on their targets.
    QDir dir(rtl::ToQString(folder));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        GiveBackAccess(folder + "/" + rtl::FromQString(name));
}

// A fresh folder below the test home, removed afterwards (access given back
// first, as a failing test may leave locked folders behind).
class TempFolder {
public:
    // QTemporaryDir replaces the X characters with random ones, so folders made at different times
    // do not collide.
    TempFolder() : dir_(kvtest::TestHome() + "/tree-XXXXXX") {}
    ~TempFolder()
    {
        // dir_ is destroyed after this body has run, and its removal of the tree needs the access
        // given back here. The check covers a folder that is already gone.
        if (rtl::DirectoryExists(Path()))
            GiveBackAccess(Path());
    }
    std::string Path() const { return rtl::FromQString(dir_.path()); }

private:
    QTemporaryDir dir_;
};

// getenv returns null for an unset variable, from which no std::string may be built, so unset and
// empty both read as "".
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

// ---- operating system -------------------------------------------------------------

TEST(ExtFuncsSystem, OSVersionNames)
{
    struct Case {
        int Code;
        std::string Long, Short;
    };
    // Codes 0 to 8 have names of their own, and the higher ones tested give "OS Unknown", which is
    // a different text from the "Unknown" of code 0. For 0x81 the top bit is dropped, which leaves
    // 1 and so Windows 95.
    const std::vector<Case> cases = {
        {0, "Unknown", "Unknown"},           {1, "Windows 95", "Win95"},     {2, "Windows 95 SR2", "Win95SR2"},
        {3, "Windows 98", "Win98"},          {4, "Windows 98 SE", "Win98SE"}, {5, "Windows ME", "WinME"},
        {6, "Windows NT", "WinNT"},          {7, "Windows 2000", "Win2k"},   {8, "Windows XP", "WinXP"},
        {9, "OS Unknown", "OS Unknown"},     {127, "OS Unknown", "OS Unknown"},
        {0x81, "Windows 95", "Win95"}, // only the low 7 bits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(OSVersionLongName(uint8_t(c.Code)), c.Long);
        EXPECT_EQ(OSVersionShortName(uint8_t(c.Code)), c.Short);
    }
    // This system is none of the Windows versions.
    EXPECT_EQ(GetOSVersionCode(), OSUnknown);
    EXPECT_EQ(GetOSLongName(), "Unknown");
    EXPECT_EQ(GetOSShortName(), "Unknown");
}

TEST(ExtFuncsSystem, SystemFacts)
{
    EXPECT_EQ(GetWindowsFolder(), "");
    EXPECT_EQ(GetSystemFolder(), "");

    const std::string temp = GetTempFolder();
    ASSERT_FALSE(temp.empty());
    // The temporary folder ends in its separator, unlike the desktop and documents folders tested
    // further down, so code that joins paths must treat them differently.
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(rtl::DirectoryExists(temp));

    // gethostname need not write a closing NUL when it cuts a long name. Offering one byte less
    // than the zeroed buffer holds keeps the text terminated.
    char host[300] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(GetComputerNameText(), host);
    EXPECT_FALSE(GetUserNameText().empty());
    EXPECT_FALSE(GetUserLanguageName().empty());

    // The offscreen screen.
    EXPECT_GT(GetScreenColorDepth(), 15);
    EXPECT_TRUE(IsHighColorDisplay());
}

// The whole family name has to match: "DejaVu" is only the start of an installed family and is not
// found. The test needs the DejaVu Sans font on the machine.
TEST(ExtFuncsSystem, IsFontInstalledIgnoresCase)
{
    EXPECT_TRUE(IsFontInstalled("DejaVu Sans"));
    EXPECT_TRUE(IsFontInstalled("dejavu sans"));
    EXPECT_FALSE(IsFontInstalled("DejaVu"));
    EXPECT_FALSE(IsFontInstalled("No Such Font Kelvarn"));
    EXPECT_FALSE(IsFontInstalled(""));
}

// Windows fonts that are not installed show in their counterparts here;
// installed fonts and other names stay as they are.
TEST(ExtFuncsSystem, WindowsFontsShowInTheSystemFonts)
{
    // Both replacements must be installed themselves, or the mapping would swap one missing font
    // for another.
    const std::string fixed = SystemFixedFontName();
    const std::string ui = SystemUIFontName();
    ASSERT_TRUE(IsFontInstalled(fixed)) << fixed;
    ASSERT_TRUE(IsFontInstalled(ui)) << ui;
    EXPECT_TRUE(QFontInfo(QFont(QString::fromStdString(fixed))).fixedPitch()) << fixed;
    // Verdana may be present on the machine, so its expected name is worked out at run time:
    // itself when installed, otherwise the interface font.
    const std::pair<const char*, std::string> cases[] = {
        {"FixedSys", fixed},    {"fixedsys", fixed},         {"Terminal", fixed},
        {"Tahoma", ui},         {"MS Sans Serif", ui},       {"Verdana", IsFontInstalled("Verdana") ? "Verdana" : ui},
        {"DejaVu Sans", "DejaVu Sans"}, {"No Such Font Kelvarn", "No Such Font Kelvarn"}, {"", ""},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(LocalFontName(stored), shown) << stored;
}

TEST(ExtFuncsSystem, SpecialFoldersFollowTheXdgFolders)
{
    struct Case {
        int Id;
        std::string Path;
    };
    // The expected paths are built from the environment of the test run, not from fixed names.
    // Roaming and local application data share one folder, and so do the programs and start menu
    // entries.
    const std::vector<Case> cases = {
        {CSIDL_APPDATA, Env("XDG_DATA_HOME")},
        {CSIDL_LOCAL_APPDATA, Env("XDG_DATA_HOME")},
        {CSIDL_STARTUP, Env("XDG_CONFIG_HOME") + "/autostart"},
        {CSIDL_PROGRAMS, Env("XDG_DATA_HOME") + "/applications"},
        {CSIDL_STARTMENU, Env("XDG_DATA_HOME") + "/applications"},
        {CSIDL_FAVORITES, Env("XDG_DATA_HOME") + "/Kelvarn/Favorites"},
        {CSIDL_PROFILE, Home()},
        {CSIDL_COMMON_STARTUP, "/etc/xdg/autostart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        std::string path = "unchanged";
        GetSpecialFolderPath(c.Id, path);
        EXPECT_EQ(path, c.Path);
    }
    // Desktop and documents are below the home folder, without a trailing "/".
    for (int id : {CSIDL_DESKTOP, CSIDL_PERSONAL}) {
        SCOPED_TRACE(id);
        std::string path;
        GetSpecialFolderPath(id, path);
        EXPECT_TRUE(rtl::StartsText(Home() + "/", path)) << path;
        EXPECT_NE(path.back(), '/');
    }
    // An unknown id leaves the caller's text alone, and so does the quick launch folder. A caller
    // therefore has to fill in its fallback before the call.
    std::string path = "unchanged";
    GetSpecialFolderPath(0x7777, path);
    EXPECT_EQ(path, "unchanged");
    GetQuickLaunchFolder(path);
    EXPECT_EQ(path, "unchanged");
}

// ---- command line -------------------------------------------------------------------

TEST(ExtFuncsSystem, HasSwitchIgnoresSwitchCharsAndCase)
{
    struct Case {
        std::string Name;
        Strings Params;
        bool Result;
    };
    // Up to two leading switch characters are dropped on both sides before the comparison, so
    // "//NOREGISTER" matches "noregister", while "---noregister" keeps one dash and does not. A
    // name with nothing left after that, such as "--", matches no parameter, not even an equal
    // one.
    const std::vector<Case> cases = {
        {"-noregister", {"/NoRegister"}, true},
        {"-noregister", {"--noregister"}, true},
        {"-noregister", {"-noregister"}, true},
        {"noregister", {"-r", "/tmp/x", "//NOREGISTER"}, true},
        {"/noregister", {"noregister"}, true},
        {"-noregister", {"-noregisterx"}, false},
        {"-noregister", {"---noregister"}, false}, // at most two switch characters go
        {"-noregister", {}, false},
        {"", {"", "-"}, false},
        {"--", {"-", "--"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HasSwitch(c.Name, c.Params), c.Result);
    }
}

TEST(ExtFuncsSystem, GetSwitchValueTakesTheParameterAfterTheLastMatch)
{
    struct Case {
        std::string Name;
        Strings Params;
        std::string Value;
    };
    // The later pair wins, so "/data/two" replaces "/data/one". In the third row "--r" matches as
    // well but has nothing after it, so the value found earlier stands. Without a usable match the
    // output keeps "old".
    const std::vector<Case> cases = {
        {"r", {"-r", "/data/one"}, "/data/one"},
        {"r", {"-r", "/data/one", "/R", "/data/two"}, "/data/two"},
        {"-r", {"-r", "/data/one", "--r"}, "/data/one"}, // a match as the last parameter is skipped
        {"r", {"-r"}, "old"},
        {"r", {"-x", "y"}, "old"},
        {"", {"", "y"}, "old"},
        {"url", {"-URL", "irc://irc.example.net/#chan"}, "irc://irc.example.net/#chan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string value = "old";
        GetSwitchValue(c.Name, value, c.Params);
        EXPECT_EQ(value, c.Value);
    }
}

TEST(ExtFuncsSystem, CommandLineParamsLeaveOutTheProgram)
{
    const QStringList args = QCoreApplication::arguments();
    const Strings params = CommandLineParams();
    // arguments() starts with the program's name, so there is one parameter less and parameter i
    // equals argument i + 1. The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(params.size(), size_t(args.size() - 1));
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(params[i], rtl::FromQString(args[qsizetype(i) + 1]));
}

// ---- registry ---------------------------------------------------------------------------

namespace {

// The leading backslash makes the path start at the root key.
bool KeyExists(rtl::HKEY root, const std::string& key)
{
    rtl::TRegistry reg;
    reg.SetRootKey(root);
    return reg.KeyExists("\\" + key);
}

// Reads the unnamed value of a key. The two marker texts tell a missing key from a missing value,
// and both from a value that is stored but empty.
std::string DefaultValue(rtl::HKEY root, const std::string& key)
{
    rtl::TRegistry reg;
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly("\\" + key))
        return "<no key>";
    if (!reg.ValueExists(""))
        return "<no value>";
    return reg.ReadString("");
}

} // namespace

// The default does not stand in for a missing value: the result is "" although "Default" was
// passed. It comes into play in the last case, where the value exists but has another type.
TEST(ExtFuncsRegistry, ReadStringOfAMissingValueIsEmptyAndCreatesTheKey)
{
    const rtl::HKEY hkcu = rtl::HKEY_CURRENT_USER;
    ASSERT_TRUE(RegistryCreateKey(hkcu, "Software\\KvTest\\Read"));
    std::string value = "old";
    RegistryReadString(hkcu, "Software\\KvTest\\Read", "Missing", value, "Default");
    EXPECT_EQ(value, "");

    // A key left over from an earlier run would let the creation check below pass without proving
    // anything, so its absence is asserted first.
    ASSERT_FALSE(KeyExists(hkcu, "Software\\KvTest\\Created"));
    value = "old";
    RegistryReadString(hkcu, "Software\\KvTest\\Created", "Missing", value, "Default");
    EXPECT_EQ(value, "");
    EXPECT_TRUE(KeyExists(hkcu, "Software\\KvTest\\Created"));

    // A value that is not a string cannot be read as one: the default.
    const unsigned char bytes[] = {1, 2, 3};
    ASSERT_TRUE(RegistryWriteBinary(hkcu, "Software\\KvTest\\Read", "Bin", 3, bytes));
    RegistryReadString(hkcu, "Software\\KvTest\\Read", "Bin", value, "Default");
    EXPECT_EQ(value, "Default");
}

TEST(ExtFuncsRegistry, WriteReadAndDelete)
{
    const rtl::HKEY hkcu = rtl::HKEY_CURRENT_USER;
    const std::string key = "Software\\KvTest\\Tree\\Sub";
    ASSERT_TRUE(RegistryWriteString(hkcu, key, "Path", "/opt/kelvarn"));
    // The deeper key is there so that deleting "Tree" later shows the whole subtree going, not
    // just the named key.
    ASSERT_TRUE(RegistryWriteString(hkcu, key + "\\Deeper", "Name", "x"));
    std::string value;
    RegistryReadString(hkcu, key, "Path", value, "");
    EXPECT_EQ(value, "/opt/kelvarn");
    // The key names its own root: the same path under another root is apart.
    RegistryReadString(rtl::HKEY_LOCAL_MACHINE, key, "Path", value, "");
    EXPECT_EQ(value, "");

    // The zero byte and the newline would cut or split the data if it were handled as plain text
    // on its way to storage and back.
    const unsigned char bytes[] = {0, 0xFF, 0x10, '\n'};
    ASSERT_TRUE(RegistryWriteBinary(hkcu, key, "Blob", 4, bytes));
    {
        // No root key is set here, so finding the key also shows that a new TRegistry starts at
        // HKEY_CURRENT_USER.
        rtl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + key));
        // The buffer is larger than the value, so the 4 returned is the stored size and not the
        // size asked for.
        unsigned char back[8] = {};
        EXPECT_EQ(reg.ReadBinaryData("Blob", back, sizeof back), 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 4), std::string(reinterpret_cast<const char*>(bytes), 4));
    }
    EXPECT_FALSE(RegistryWriteBinary(hkcu, key, "Bad", -1, bytes));

    // Deleting a value reports whether there was one, so the second call gives false. Deleting a
    // key further down differs: it succeeds even when the key is already gone.
    EXPECT_TRUE(RegistryDeleteValue(hkcu, key, "Path"));
    EXPECT_FALSE(RegistryDeleteValue(hkcu, key, "Path"));
    value = "old";
    RegistryReadString(hkcu, key, "Path", value, "Default");
    EXPECT_EQ(value, "");

    EXPECT_TRUE(RegistryDeleteKey(hkcu, "Software\\KvTest\\Tree"));
    EXPECT_FALSE(KeyExists(hkcu, "Software\\KvTest\\Tree"));
    EXPECT_FALSE(KeyExists(hkcu, key + "\\Deeper"));
    EXPECT_TRUE(KeyExists(hkcu, "Software\\KvTest"));
    // Gone already, and a root is never deleted.
    EXPECT_TRUE(RegistryDeleteKey(hkcu, "Software\\KvTest\\Tree"));
    EXPECT_FALSE(RegistryDeleteKey(hkcu, ""));
    EXPECT_TRUE(KeyExists(hkcu, "Software\\KvTest"));
}

// The extension key ".kvs" holds the class name "kvsfile", and the description, icon and commands
// hang on that class. With no command in the record, one is built from the program path, with the
// program and "%1" each in quotes so that paths with spaces stay whole. The icon entry joins file
// and index with a comma.
TEST(ExtFuncsRegistry, RegisterFileTypeWritesTheClassKeys)
{
    TFileTypeRec rec;
    rec.Description = "Kelvarn Script";
    rec.Extension = "kvs";
    rec.ProgramPath = "/opt/kelvarn/kelvarn";
    rec.Verb = "open";
    rec.IconFile = "/opt/kelvarn/kelvarn.png";
    rec.IconIndex = 2;
    ASSERT_TRUE(RegisterFileType(rec));
    const rtl::HKEY hkcr = rtl::HKEY_CLASSES_ROOT;
    EXPECT_EQ(DefaultValue(hkcr, ".kvs"), "kvsfile");
    EXPECT_EQ(DefaultValue(hkcr, "kvsfile"), "Kelvarn Script");
    EXPECT_EQ(DefaultValue(hkcr, "kvsfile\\DefaultIcon"), "/opt/kelvarn/kelvarn.png,2");
    EXPECT_EQ(DefaultValue(hkcr, "kvsfile\\Shell\\open\\command"), "\"/opt/kelvarn/kelvarn\" \"%1\"");

    // The record is used again with another verb. A given command is stored as it stands, without
    // added quotes, and the open command from the first call has to survive beside it.
    rec.Verb = "edit";
    rec.Command = "/opt/kelvarn/editor %1";
    ASSERT_TRUE(RegisterFileType(rec));
    EXPECT_EQ(DefaultValue(hkcr, "kvsfile\\Shell\\edit\\command"), "/opt/kelvarn/editor %1");
    EXPECT_EQ(DefaultValue(hkcr, "kvsfile\\Shell\\open\\command"), "\"/opt/kelvarn/kelvarn\" \"%1\"");
}

// ---- DeleteFolder ---------------------------------------------------------------------------

class ExtFuncsDeleteFolder : public ::testing::Test {
protected:
    // Sets up two neighbours: install, which is registered as deletable, and outside, whose files
    // must survive whatever a test deletes.
    void SetUp() override
    {
        install = root.Path() + "/install";
        outside = root.Path() + "/outside";
        WriteFile(outside + "/keep.txt");
        WriteFile(outside + "/sub/keep.txt");
        ASSERT_TRUE(rtl::ForceDirectories(install));
        SetInstallationFolders({install});
    }
    // The list belongs to the process and not to the fixture, so folders left in it would still
    // count as deletable in later tests.
    void TearDown() override { SetInstallationFolders({}); }

    // A new fixture object is made for each test, and with it a fresh tree.
    TempFolder root;
    std::string install, outside;
};

TEST_F(ExtFuncsDeleteFolder, DeletesTheTreeAndNeverFollowsLinks)
{
    const std::string tree = install + "/tree";
    WriteFile(tree + "/file.txt");
    WriteFile(tree + "/.hidden");
    WriteFile(tree + "/nested/deeper/x.txt");
    WriteFile(tree + "/readonly/ro.txt");
    // Removing a file takes write access to its folder, not to the file, so the folder's 0555 is
    // the real obstacle. The modes are set after the files are written, since afterwards nothing
    // could be added.
    ASSERT_EQ(::chmod((tree + "/readonly/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((tree + "/readonly").c_str(), 0555), 0);
    WriteFile(tree + "/locked/inside.txt");
    // With mode 0 an ordinary user cannot even list the folder, so the deletion has to change the
    // mode before it can reach inside.txt.
    ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (tree + "/file-link").c_str()), 0);
    // A check that follows links would take this one for absent, and the folder holding it could
    // then not be removed.
    ASSERT_EQ(::symlink("/nonexistent-kelvarn", (tree + "/dangling").c_str()), 0);

    DeleteFolder(tree);
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(install));
    // The targets of the links survive.
    EXPECT_TRUE(rtl::FileExists(outside + "/keep.txt"));
}

TEST_F(ExtFuncsDeleteFolder, DeletesTheInstallationFolderItself)
{
    WriteFile(install + "/Profiles/Default.dat");
    DeleteFolder(install + "/"); // a trailing "/" names the same folder
    EXPECT_FALSE(Exists(install));
}

// The link lies in the installation but leads out of it. Naming the link itself is accepted, as
// only the link goes, while a path that passes through such a link is refused in the next test.
TEST_F(ExtFuncsDeleteFolder, ALinkIsRemovedNotItsTarget)
{
    const std::string link = install + "/link";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    DeleteFolder(link);
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(rtl::FileExists(outside + "/keep.txt"));
}

TEST_F(ExtFuncsDeleteFolder, RefusesWhatIsNotAFolderOfTheInstallation)
{
    const std::string escape = install + "/escape";
    ASSERT_EQ(::symlink(outside.c_str(), escape.c_str()), 0);
    const std::string home = Home();
    // The path with ".." begins with the installation folder's text, so a plain prefix comparison
    // would let it through; it has to be resolved first. The last entry is the reverse case, a
    // parent whose deletion would take the installation and its neighbour with it.
    const std::vector<std::string> refused = {
        "",
        "/",
        "//",
        home,
        home + "/",
        rtl::ExtractFileDir(home),
        outside,
        install + "/../outside",
        escape + "/sub", // through a link that leads out
        root.Path(),   // holds the installation folder
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_THROW(CheckDeletableFolder(path), rtl::EInOutError);
    }
    // The home folder itself is refused even when registered.
    SetInstallationFolders({home});
    EXPECT_THROW(CheckDeletableFolder(home), rtl::EInOutError);
    // The call above replaced the list, so the installation folder has to be registered again for
    // the refusals that follow.
    SetInstallationFolders({install});

    // DeleteFolder applies the same checks before it touches anything.
    for (const std::string& path : {outside, install + "/../outside", escape + "/sub"}) {
        SCOPED_TRACE(path);
        // The exception is caught by hand because its text is compared too: another failure, such
        // as a missing folder, raises the same type.
        try {
            DeleteFolder(path);
            ADD_FAILURE() << "not refused";
        } catch (const rtl::EInOutError& e) {
            EXPECT_NE(e.Message.find("not a folder of the installation"), std::string::npos) << e.Message;
        }
        // Both files are checked after each path, as a deletion that began before the refusal
        // would show here.
        EXPECT_TRUE(rtl::FileExists(outside + "/keep.txt"));
        EXPECT_TRUE(rtl::FileExists(outside + "/sub/keep.txt"));
    }
    // With an empty list nothing is deletable, not even the folder the other tests delete.
    SetInstallationFolders({});
    WriteFile(install + "/x.txt");
    EXPECT_THROW(DeleteFolder(install), rtl::EInOutError);
    EXPECT_TRUE(rtl::FileExists(install + "/x.txt"));
}

// A copy of the program in the home folder has the home folder for its
// installation: the desktop's user folders in it are refused all the same.
TEST_F(ExtFuncsDeleteFolder, RefusesTheUserFoldersOfTheDesktop)
{
    const std::string home = Home();
    const std::string dirs = Env("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    // The lines cover a folder given through $HOME, an absolute one, an entry that names the home
    // folder itself, and a key that is no user folder. The last two must not turn up in
    // DesktopUserFolders.
    WriteFile(dirs, "# written by xdg-user-dirs-update\n"
                    "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                    "XDG_VIDEOS_DIR=\"" + install + "/Films\"\n"
                    "XDG_TEMPLATES_DIR=\"$HOME\"\n"
                    "OTHER_SETTING=\"$HOME/Scripts\"\n");
    SetInstallationFolders({home, install});
    // Downloads, Documents and Desktop have no line in the file written above, so they must be
    // known without it. Documents also carries a trailing "/", which must not hide the match.
    const Strings refused = {home + "/Downloads", home + "/Documents/", home + "/Desktop", home + "/Tunes",
                             install + "/Films", install /* holds Films */};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // The reason is compared, since a folder outside the installation is refused with the same
        // exception type.
        const std::string why = kvtest::MessageOf<rtl::EInOutError>([&] { CheckDeletableFolder(path); });
        EXPECT_NE(why.find("is a user folder of the desktop"), std::string::npos) << why;
    }
    // These show that the registration of both folders took effect: what lies in them and is no
    // user folder may be deleted.
    for (const std::string& path : {home + "/Scripts", home + "/Logs", install + "/Logs"}) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(CheckDeletableFolder(path));
    }
    const Strings folders = DesktopUserFolders();
    for (const std::string& f : {home + "/Tunes", install + "/Films", home + "/Downloads", home + "/Public"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), f), folders.end()) << f;
    for (const std::string& f : {home, home + "/Scripts"})
        EXPECT_EQ(std::find(folders.begin(), folders.end(), f), folders.end()) << f;
    // The configuration folder is shared with other tests, where a leftover file would change
    // which folders are refused.
    QFile::remove(rtl::ToQString(dirs));
}

TEST_F(ExtFuncsDeleteFolder, FailuresCarryTheSystemMessage)
{
    try {
        // The name lies in the installation, so it is not refused as foreign. The error comes from
        // the system, with its code and its text.
        DeleteFolder(install + "/missing");
        ADD_FAILURE() << "no error";
    } catch (const rtl::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_NE(e.Message.find("No such file or directory"), std::string::npos) << e.Message;
    }
    WriteFile(install + "/plain.txt");
    // A plain file is no folder, so the call fails and the file must stay, although it lies in the
    // installation.
    EXPECT_THROW(DeleteFolder(install + "/plain.txt"), rtl::EInOutError);
    EXPECT_TRUE(rtl::FileExists(install + "/plain.txt"));
}

// The running program's own file stays, with the folders that hold it.
TEST_F(ExtFuncsDeleteFolder, KeepsTheRunningProgram)
{
    const std::string program = install + "/bin/helper";
    WriteFile(install + "/Profiles/Default.dat");
    WriteFile(install + "/bin/lib.so");
    ASSERT_TRUE(rtl::ForceDirectories(install + "/bin"));
    // The copy runs from inside the folder it is told to delete. Its own file and "bin" have to
    // stay, while "lib.so" next to it and the Profiles folder go.
    ASSERT_TRUE(QFile::copy(KV_SELF_DELETE_HELPER, rtl::ToQString(program)));
    QProcess run;
    run.start(rtl::ToQString(program), {"--delete-folder", rtl::ToQString(install)});
    // The wait is capped, so a helper that hangs fails the test instead of blocking it.
    ASSERT_TRUE(run.waitForFinished(kvtest::kWaitCap));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    // Leaving its own file behind does not count as an error: the helper still reports success.
    EXPECT_EQ(run.readAllStandardOutput().toStdString(), "deleted\n");
    EXPECT_TRUE(rtl::FileExists(program));
    EXPECT_FALSE(Exists(install + "/bin/lib.so"));
    EXPECT_FALSE(Exists(install + "/Profiles"));
}

TEST(ExtFuncsExit, DeleteSelfAndExitRemovesTheProgram)
{
    TempFolder folder;
    const std::string program = folder.Path() + "/uninstaller";
    // The program removes its own file, so a copy is run and the built helper stays for other
    // tests.
    ASSERT_TRUE(QFile::copy(KV_SELF_DELETE_HELPER, rtl::ToQString(program)));
    QProcess run;
    run.start(rtl::ToQString(program), {});
    ASSERT_TRUE(run.waitForFinished(kvtest::kWaitCap));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    // Buffered output reached its pipe before the exit.
    EXPECT_EQ(run.readAllStandardOutput().toStdString(), "bye");
    EXPECT_FALSE(Exists(program));
}

// ---- replacing a file ---------------------------------------------------------------------

TEST(ExtFuncsReplacement, ReplacesWhatStandsAtTheNameAndNeverWritesThroughALink)
{
    TempFolder root;
    const std::string dir = root.Path() + "/install";
    const std::string outside = root.Path() + "/outside";
    WriteFile(outside + "/mine.txt", "mine");
    ASSERT_TRUE(rtl::ForceDirectories(dir));
    // Each case prepares what stands at the target name before the replacement is created.
    struct Case {
        const char* Name;
        std::function<void(const std::string& path)> Prepare;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const std::string&) {}},
        {"an older file", [](const std::string& path) { WriteFile(path, "older"); }},
        {"a link to a file outside",
         [&](const std::string& path) { ASSERT_EQ(::symlink((outside + "/mine.txt").c_str(), path.c_str()), 0); }},
        {"a dangling link outside",
         [&](const std::string& path) { ASSERT_EQ(::symlink((outside + "/new.txt").c_str(), path.c_str()), 0); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own name, so the folder ends up with as many files as there are
        // cases, which the count after the loop relies on.
        const std::string path = dir + "/file" + std::to_string(++n) + ".txt";
        c.Prepare(path);
        TFileReplacement file(path, 0640);
        file.Write("new");
        file.Commit();
        struct stat st;
        // lstat does not follow links, so a link still standing at the name would fail the regular
        // file check below.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask keeps the permission bits and drops the file type.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(kvtest::ReadBytes(path), "new");
        EXPECT_EQ(kvtest::ReadBytes(outside + "/mine.txt"), "mine");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(Exists(outside + "/new.txt"));
    }
    // Without Commit nothing is left, not even the new file.
    {
        TFileReplacement file(dir + "/dropped.txt", 0644);
        file.Write("half");
    }
    // Hidden entries are counted as well, so a temporary file left under a dot name would be
    // noticed: four cases must give exactly four entries.
    EXPECT_EQ(QDir(rtl::ToQString(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              qsizetype(cases.size()));
    // The folder "none" does not exist, and the error already comes from the constructor, before
    // there is anything to write.
    const std::string why =
        kvtest::MessageOf<rtl::EInOutError>([&] { TFileReplacement file(root.Path() + "/none/x.txt", 0644); });
    EXPECT_EQ(why, "Cannot write file \"" + root.Path() + "/none/x.txt\". No such file or directory");
}

// ---- file lists ---------------------------------------------------------------------------

class ExtFuncsFileLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = root.Path() + "/Themes";
        // The names cover upper case, ".thm" in the middle of a name, hidden files and folders,
        // and a folder that itself contains ".thm" but must not be listed as a file.
        for (const char* name : {"b.THM", "a.thm", "x.thm.bak", "readme.txt", ".hidden.thm", "sub/c.thm",
                                 "sub/deep/d.thm", "sub/notes.txt", ".dotdir/e.thm", "folder.thm/f.txt"})
            WriteFile(dir + "/" + name);
        // The link leads back to "sub", so a search that followed it would list c.thm and d.thm a
        // second time.
        ASSERT_EQ(::symlink((dir + "/sub").c_str(), (dir + "/sublink").c_str()), 0);
    }

    TempFolder root;
    std::string dir;
};

TEST_F(ExtFuncsFileLists, FindFilesContaining)
{
    rtl::TStringList list;
    list.Add("kept");
    // Matches are added behind what the list already holds. The text may stand anywhere in the
    // name, so "x.thm.bak" counts, while ".hidden.thm" is left out.
    FindFilesContaining(dir, ".thm", list, false);
    EXPECT_EQ(Entries(list), (Strings{"kept", dir + "/a.thm", dir + "/b.THM", dir + "/x.thm.bak"}));

    list.Clear();
    // The trailing "/" must not be doubled in the results. A folder's own files come before those
    // of its subfolders, and ".dotdir" is not entered.
    FindFilesContaining(dir + "/", ".THM", list, true);
    EXPECT_EQ(Entries(list), (Strings{dir + "/a.thm", dir + "/b.THM", dir + "/x.thm.bak", dir + "/sub/c.thm",
                                      dir + "/sub/deep/d.thm"}));

    list.Clear();
    // A missing folder and an empty folder name give no entries and raise no error.
    FindFilesContaining(dir + "/missing", "", list, true);
    FindFilesContaining("", "", list, true);
    EXPECT_EQ(list.Count(), 0);
}

// Unlike FindFilesContaining, this replaces the list's contents, but not on failure: for a missing
// folder or a plain file the old entries stay.
TEST_F(ExtFuncsFileLists, GetFolderFiles)
{
    rtl::TStringList list;
    list.Add("replaced");
    ASSERT_TRUE(GetFolderFiles(dir, list));
    EXPECT_EQ(Entries(list), (Strings{dir + "/a.thm", dir + "/b.THM", dir + "/readme.txt", dir + "/x.thm.bak"}));

    list.Clear();
    list.Add("untouched");
    EXPECT_FALSE(GetFolderFiles(dir + "/missing", list));
    EXPECT_FALSE(GetFolderFiles(dir + "/readme.txt", list));
    EXPECT_EQ(Entries(list), Strings{"untouched"});
}

TEST_F(ExtFuncsFileLists, GetFilesByMaskMatchesTheWholeName)
{
    struct Case {
        std::string Mask;
        Strings Names;
    };
    // The part after the last "/" is the mask. It has to cover the whole name, so "*.thm" leaves
    // out "x.thm.bak". An empty mask lists the same files as "*.*" here, since the visible names
    // each contain a dot.
    const std::vector<Case> cases = {
        {"*.thm", {"a.thm", "b.THM"}},
        {"*.THM", {"a.thm", "b.THM"}},
        {"*.bak", {"x.thm.bak"}},
        {"b*", {"b.THM"}},
        {"?.thm", {"a.thm", "b.THM"}},
        {"*.*", {"a.thm", "b.THM", "readme.txt", "x.thm.bak"}},
        {"", {"a.thm", "b.THM", "readme.txt", "x.thm.bak"}},
        {"*.dll", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask);
        rtl::TStringList list;
        list.Add("replaced");
        ASSERT_TRUE(GetFilesByMask(dir + "/" + c.Mask, list));
        Strings expected;
        for (const std::string& name : c.Names)
            expected.push_back(dir + "/" + name);
        EXPECT_EQ(Entries(list), expected);
    }
    // A mask without a folder fails instead of searching the current one. Finding nothing is no
    // failure: "*.dll" above returns true with an empty list.
    rtl::TStringList list;
    EXPECT_FALSE(GetFilesByMask(dir + "/missing/*.thm", list));
    EXPECT_FALSE(GetFilesByMask("*.thm", list));
}

// ---- clipboard --------------------------------------------------------------------------

TEST(ExtFuncsClipboard, SetAndAppend)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);

    // The literal is split before "e" because a hex escape takes in all hex digits that follow,
    // and "\x9fe" would be a single value too large for a char.
    ASSERT_TRUE(SetClipboardText("Gr\xc3\xbc\xc3\x9f" "e"));
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));

    ASSERT_TRUE(AppendClipboardText("second"));
    EXPECT_EQ(rtl::FromQString(clipboard->text()), "Gr\xc3\xbc\xc3\x9f" "e\r\nsecond");

    // The separator is written even when there is no text before it, so "only" comes back with a
    // leading line break.
    clipboard->clear();
    ASSERT_TRUE(AppendClipboardText("only"));
    EXPECT_EQ(rtl::FromQString(clipboard->text()), "\r\nonly");
}

// ---- waiting ------------------------------------------------------------------------------

TEST(ExtFuncsWaiting, WaitThenCallCallsItsProcedureWhileMessagesRun)
{
    int calls = 0;
    bool messageRan = false;
    // A zero timer fires once the event loop runs, so the flag shows that the wait handles
    // messages and does not just block.
    QTimer::singleShot(0, [&] { messageRan = true; });
    WaitThenCall([&] { ++calls; }, 20);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(messageRan);

    // A zero interval still calls, once.
    WaitThenCall([&] { ++calls; }, 0);
    EXPECT_EQ(calls, 2);
    // No procedure at all.
    WaitThenCall(nullptr, 1);

    // A handler may start another wait inside the first one.
    std::vector<std::string> order;
    WaitThenCall(
        [&] {
            order.push_back("outer");
            WaitThenCall([&] { order.push_back("inner"); }, 5);
        },
        5);
    // The inner wait runs to its end inside the outer procedure, so both entries are there when
    // the outer call returns.
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));
}

TEST(ExtFuncsWaiting, WaitsEndWhenTheApplicationTerminates)
{
    // Application is shared by the tests. The destructor clears the flag even if this test ends
    // early; left set, it would cut short the waits of later tests.
    struct Reset {
        ~Reset() { rtl::Application.ResetTerminated(); }
    } reset;
    rtl::Application.Terminate();
    bool messageRan = false;
    QTimer::singleShot(0, [&] { messageRan = true; });
    int calls = 0;
    // The flag is already set, so both waits must return without calling the procedure or running
    // messages, and the timer stays pending.
    WaitThenCall([&] { ++calls; }, 10);
    SleepWithMessages(10);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(messageRan);
    rtl::Application.ResetTerminated();
    // The same timer fires now that the flag is cleared, which shows that it was held back and not
    // lost.
    SleepWithMessages(5);
    EXPECT_TRUE(messageRan);
}

TEST(ExtFuncsWaiting, SleepWithMessagesLetsMessagesRun)
{
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    // This timer is not yet due when the sleep begins, so a single pass over the waiting messages
    // would miss it; they have to be handled throughout the 40 ms.
    QTimer::singleShot(5, [&] { ++ran; });
    SleepWithMessages(int64_t(40));
    EXPECT_EQ(ran, 2);
}
