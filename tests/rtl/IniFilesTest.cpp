/*
 * Checks TIniFile against real files in a temporary folder made for each test, comparing both what
 * an object reads back and the exact bytes on disk. Objects that name one file share one document
 * in memory, so tests often write through one object and read through another, or change the file
 * behind both. A write usually fills a temporary file and renames it over the old one, and the
 * hook detail::IniBeforeRename lets a test fail, die or count at that moment. The hook and
 * detail::IniRecheckInterval outlive a test, so the fixture restores them.
 */
#include "support/TestFiles.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestEnvironment.h"

using namespace rtl;

namespace {

using kvtest::ModeOf;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

using Lines = std::vector<std::string>;

// Gives each test an empty folder and puts the global settings of the ini code back afterwards.
// The folder is removed when the QTemporaryDir is destroyed with the fixture.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>(kvtest::TestHome() + "/ini-XXXXXX");
        ASSERT_TRUE(dir_->isValid());
    }
    // Runs even when a failed ASSERT ends the test early, so a hook or a shortened interval cannot
    // leak into the next test.
    void TearDown() override
    {
        detail::IniBeforeRename = nullptr;
        detail::IniRecheckInterval = recheck_;
    }
    // Initialised when the fixture is constructed, before the test body can change the interval,
    // so it holds the value to restore.
    std::chrono::milliseconds recheck_ = detail::IniRecheckInterval;

    std::string Dir() const { return dir_->path().toStdString(); }
    std::string Path(const std::string& name) const { return Dir() + "/" + name; }
    // Every entry of the folder, hidden ones included.
    Lines Entries() const
    {
        // Hidden entries are listed so that a leftover temporary file shows up even if its name
        // starts with a dot.
        Lines r;
        for (const QString& e : QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            r.push_back(e.toStdString());
        return r;
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

// Fails at the last moment before the rename, when the new text is already in the temporary file
// but the old file is still in place.
void ThrowingHook(const std::string&, const std::string&) { throw EAbort("simulated failure"); }

// Counts the atomic replaces and notes the mode of the last temporary file.
int Replaces = 0;
mode_t TempMode = 0;
// Runs while the temporary file still has its own name, the one moment at which its mode can be
// read separately from that of the final file.
void CountingHook(const std::string& temp, const std::string&)
{
    ++Replaces;
    TempMode = ModeOf(temp);
}

// Tells a file that was appended to, which keeps its inode, from one that was replaced by a
// rename, which gets another. Returns 0 if the file cannot be examined.
ino_t InodeOf(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}
// Ends the process without unwinding or exit handlers, so no cleanup code gets to remove the
// temporary file. The status 42 marks that the hook was reached.
void DyingHook(const std::string&, const std::string&) { ::_exit(42); }

} // namespace

TEST_F(IniFileTest, SectionsAndKeysCompareWithoutCase)
{
    const std::string name = Path("case.ini");
    WriteBytes(name, "[Main]\nNickName=Bob\n");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("MAIN", "nickname", "?"), "Bob");
    EXPECT_TRUE(ini.ValueExists("main", "NICKNAME"));

    // An existing key is found without case and keeps the spelling in the file, while a new key
    // takes the caller's spelling. Hence NickName stays as it was and "other" is stored in lower
    // case.
    ini.WriteString("mAiN", "NICKNAME", "Al");
    ini.WriteString("MAIN", "other", "x");
    EXPECT_EQ(ReadBytes(name), "[Main]\nNickName=Al\nother=x\n");
    EXPECT_EQ(ini.ReadString("Main", "OTHER", "?"), "x");
}

TEST_F(IniFileTest, WritesKeepFileOrderCommentsAndUnknownLines)
{
    const std::string name = Path("order.ini");
    WriteBytes(name,
               "; written by hand\n"
               "top=ignored\n"
               "[One]\n"
               "a=1\n"
               "; about b\n"
               "\n"
               "[Two]\n"
               "b=2\n"
               "junk line\n");
    TIniFile ini(name);
    ini.WriteString("one", "A", "10");   // in place, spelling kept
    // "After the last line" means before the trailing blank lines: c=3 lands below "; about b",
    // and the empty line still separates the section from [Two].
    ini.WriteString("One", "c", "3");    // after the section's last line
    ini.WriteString("Three", "d", "4");  // new section at the end
    // The junk line is kept as part of [Two], so e=5 goes below it.
    ini.WriteString("two", "e", "5");
    ini.WriteString("One", "a", "10");   // no change, no rewrite
    EXPECT_EQ(ReadBytes(name),
              "; written by hand\n"
              "top=ignored\n"
              "[One]\n"
              "a=10\n"
              "; about b\n"
              "c=3\n"
              "\n"
              "[Two]\n"
              "b=2\n"
              "junk line\n"
              "e=5\n"
              "[Three]\n"
              "d=4\n");
    EXPECT_EQ(ini.ReadString("", "top", "none"), "none"); // lines before any section belong to none

    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"One", "Two", "Three"}));
    // Comments and lines without a key are left out of the listing, although they stay in the
    // file.
    ini.ReadSection("ONE", list);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"a", "c"}));
    ini.ReadSectionValues("Two", list);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"b=2", "e=5"}));
}

TEST_F(IniFileTest, NewFileUsesLineFeeds)
{
    const std::string name = Path("new.ini");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(name))); // reading creates nothing
    ini.WriteString("S", "k", "v");
    ini.WriteInteger("S", "n", -7);
    ini.WriteBool("T", "on", true);
    ini.WriteBool("T", "off", false);
    // Booleans are stored as 1 and 0, and a file created by the first write starts without a byte
    // order mark.
    EXPECT_EQ(ReadBytes(name), "[S]\nk=v\nn=-7\n[T]\non=1\noff=0\n");
    EXPECT_EQ(ini.FileName(), name);
}

TEST_F(IniFileTest, ValuesAreTrimmedAndLoseOnePairOfQuotes)
{
    struct Case {
        std::string line;
        std::string value;
    };
    // Blanks around the value go first, then one pair of matching quotes, and what was inside the
    // pair is left alone. So k=\"  spaced  \" keeps its blanks, a doubled pair loses its outer
    // quotes only, and unbalanced, mixed or single quote marks stay. The line is split at its
    // first '=', which makes k=a=b give a=b. Bytes that are not valid UTF-8 come through
    // unchanged.
    const std::vector<Case> cases = {
        {"k=  v  ", "v"},
        {"  k =\tv", "v"},
        {"k=\"  spaced  \"", "  spaced  "},
        {"k=\"\"quoted twice\"\"", "\"quoted twice\""},
        {"k=\"unbalanced", "\"unbalanced"},
        {"k='single'", "single"},
        {"k='  spaced  '", "  spaced  "},
        {"k=\"'inner'\"", "'inner'"},
        {"k='mixed\"", "'mixed\""},
        {"k='", "'"},
        {"k=it's", "it's"},
        {"k=a=b", "a=b"},
        {"k=", ""},
        {"k=\xC3\xA9\xFF", "\xC3\xA9\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string name = Path("values.ini");
        WriteBytes(name, "[S]\n" + c.line + "\n");
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadString("S", "k", "missing"), c.value);
        // The key passed by the caller is trimmed as well, so " k " finds k.
        EXPECT_EQ(ini.ReadString("S", " k ", "missing"), c.value);
    }
    // Opens the file left by the last case, which has no key named "absent".
    TIniFile ini(Path("values.ini"));
    EXPECT_EQ(ini.ReadString("S", "absent", "def  "), "def  "); // the default as given
}

TEST_F(IniFileTest, TypedReads)
{
    const std::string name = Path("typed.ini");
    WriteBytes(name, "[N]\nhex=$1F\ncx=0x10\nneg=-5\nbad=12abc\nsp= 12 \nf=1.5\nt=1\nz=0\ntwo=2\nyes=yes\n");
    TIniFile ini(name);
    struct IntCase {
        const char* key;
        int32_t value;
    };
    // A leading $ or 0x means hexadecimal: $1F is 1*16 + 15 = 31 and 0x10 is 16. The whole value
    // has to be a number, so 12abc gives the default 99 instead of 12, while the blanks around 12
    // have been trimmed before the conversion.
    for (const IntCase& c : std::vector<IntCase>{
             {"hex", 31}, {"cx", 16}, {"neg", -5}, {"bad", 99}, {"sp", 12}, {"missing", 99}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.value);
    }
    EXPECT_TRUE(ini.ReadBool("N", "t", false));
    EXPECT_FALSE(ini.ReadBool("N", "z", true));
    // Any number other than zero counts as true, not just 1.
    EXPECT_TRUE(ini.ReadBool("N", "two", false));
    EXPECT_TRUE(ini.ReadBool("N", "yes", true)); // not a number: the default
    EXPECT_FALSE(ini.ReadBool("N", "yes", false));
    EXPECT_FALSE(ini.ReadBool("N", "missing", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 1.5);
    // As with integers, a number followed by other text is not read in part: 12abc gives the
    // default.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "bad", 2.5), 2.5);
    ini.WriteFloat("N", "g", 0.25);
    EXPECT_EQ(ini.ReadString("N", "g", ""), "0.25");
}

TEST_F(IniFileTest, EraseSectionDeleteKeyAndExistence)
{
    const std::string name = Path("erase.ini");
    // [A] and [a] are two copies of one section, and z occurs twice inside [B], so the erasing and
    // deleting calls below have more than one match each.
    WriteBytes(name,
               "[A]\nx=1\n; note\ny=2\n\n"
               "[Empty]\n"
               "[B]\nz=3\nz=4\n"
               "[a]\nw=5\n");
    TIniFile ini(name);
    EXPECT_TRUE(ini.SectionExists("a"));
    EXPECT_FALSE(ini.SectionExists("Empty")); // no keys
    EXPECT_FALSE(ini.SectionExists("Nope"));
    EXPECT_EQ(ini.ReadString("A", "w", ""), "5"); // the later copy of [A] is read too

    // Removing the last key leaves the header, so [B] is still in the file afterwards and must be
    // erased by name further down.
    ini.DeleteKey("b", "Z");      // every copy in the section
    ini.DeleteKey("B", "absent"); // nothing to do
    ini.EraseSection("A");        // both copies, with the comment
    EXPECT_EQ(ReadBytes(name), "[Empty]\n[B]\n");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    // Erasing a section that does not exist and then calling UpdateFile must leave the bytes as
    // they are.
    ini.EraseSection("Missing");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(name), "[Empty]\n[B]\n");

    ini.CreateSection("New");
    // Differs from the section just made in case alone, so no second header is added.
    ini.CreateSection("new");
    ini.EraseSections({"empty", "B"});
    EXPECT_EQ(ReadBytes(name), "[New]\n");
}

TEST_F(IniFileTest, ObjectsOnOneFileShareTheDocument)
{
    const std::string name = Path("shared.ini");
    // The folder has to exist, or the system could not resolve sub/../shared.ini to the same file.
    QDir().mkpath(QString::fromStdString(Path("sub")));
    TIniFile a(name);
    TIniFile b(Path("sub/../shared.ini")); // another spelling of the same file
    a.WriteString("S", "k", "one");
    EXPECT_EQ(b.ReadString("S", "k", ""), "one");
    b.WriteString("S", "k", "two");
    EXPECT_EQ(a.ReadString("S", "k", ""), "two");

    // A link is a third way to reach the same document. Writing through it must change the target,
    // since renaming a new file over the link itself would cut it off from shared.ini.
    ASSERT_EQ(::symlink(name.c_str(), Path("link.ini").c_str()), 0);
    {
        TIniFile viaLink(Path("link.ini"));
        EXPECT_EQ(viaLink.ReadString("S", "k", ""), "two");
        viaLink.WriteString("S", "l", "3");
    }
    EXPECT_EQ(a.ReadString("S", "l", ""), "3");
    QFileInfo link(QString::fromStdString(Path("link.ini")));
    EXPECT_TRUE(link.isSymLink()); // the write went to the target, the link stays

    // Someone else rewrites the file: a write looks at the disk at once and
    // keeps their change...
    WriteBytes(name, "[S]\nk=changed elsewhere\n");
    // The write reads the changed file first and then adds its key. The document takes over the
    // text from disk whole, so l, which that text lacks, is gone, while m is added to it.
    b.WriteString("S", "m", "4");
    EXPECT_EQ(a.ReadString("S", "k", ""), "changed elsewhere");
    EXPECT_EQ(a.ReadString("S", "l", "gone"), "gone");
    EXPECT_EQ(ReadBytes(name), "[S]\nk=changed elsewhere\nm=4\n");
    // ...and a read does once the document is older than the recheck interval.
    detail::IniRecheckInterval = std::chrono::milliseconds(0);
    WriteBytes(name, "[S]\nk=again\n");
    EXPECT_EQ(b.ReadString("S", "k", ""), "again");
}

// The stamp a cache of reads checks: it moves at once for a change in this
// process, for a change on disk after the recheck interval, and at once
// after a read that failed.
TEST_F(IniFileTest, ChangeStampMovesWheneverAReadMayGiveSomethingNew)
{
    const std::string name = Path("stamp.ini");
    WriteBytes(name, "[S]\nk=1\n");
    // Long enough that no recheck falls due during the test by itself. A change on disk stays
    // unnoticed until a step shortens the interval.
    detail::IniRecheckInterval = std::chrono::hours(1);
    TIniFile a(name), b(name);
    uint64_t stamp = a.ChangeStamp();
    // Compares the stamp with the one seen at the previous call and then remembers the new one, so
    // every call starts a new comparison. Calling it once more than intended would hide a change.
    const auto moved = [&] {
        const uint64_t now = a.ChangeStamp();
        const bool changed = now != stamp;
        stamp = now;
        return changed;
    };
    EXPECT_EQ(a.ReadString("S", "k", ""), "1");
    EXPECT_FALSE(moved()) << "reads change nothing";
    EXPECT_EQ(b.ChangeStamp(), stamp) << "one document, one stamp";

    // One change and what must follow from it: whether the stamp moves, what a read then returns,
    // and whether the stamp rests afterwards.
    struct Step {
        const char* How;
        std::function<void()> Change;
        bool Moves;
        std::string Value;
        bool Stays = true; // an unreadable file is read again on every look
    };
    // The steps build on one another and have to run in this order. The cancelled batch moves the
    // stamp although the value is 3 again, since a reader may have cached the 4 in between. The
    // next step writes "disk" to the file unseen, and the one after it changes nothing but the
    // interval, which brings that same text into view. Putting a folder in the file's place then
    // makes reads fail.
    const Step steps[] = {
        {"another object writes", [&] { b.WriteString("S", "k", "2"); }, true, "2"},
        {"another thread writes",
         [&] { std::thread([&] { TIniFile(name).WriteString("S", "k", "3"); }).join(); }, true, "3"},
        {"a batch cancelled", [&] { a.BeginUpdate(); a.WriteString("S", "k", "4"); a.CancelUpdate(); }, true, "3"},
        {"the disk within the interval", [&] { WriteBytes(name, "[S]\nk=disk\n"); }, false, "3"},
        {"the disk after it", [&] { detail::IniRecheckInterval = std::chrono::milliseconds(0); }, true, "disk"},
        {"the file made unreadable", [&] { std::remove(name.c_str()); ASSERT_EQ(::mkdir(name.c_str(), 0700), 0); }, true, "", false},
        {"and readable again under a long interval",
         [&] {
             // Makes sure the last read was a failed one before the interval grows to an hour. The
             // recovery must then be noticed at once, without waiting for that interval.
             a.ReadString("S", "k", ""); // the failed read, at interval 0
             detail::IniRecheckInterval = std::chrono::hours(1);
             ASSERT_EQ(::rmdir(name.c_str()), 0);
             WriteBytes(name, "[S]\nk=back\n");
         },
         true, "back"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.How);
        step.Change();
        // The stamp is checked before the read, as a cache would do it: the stamp alone has to
        // show the change.
        EXPECT_EQ(moved(), step.Moves);
        EXPECT_EQ(a.ReadString("S", "k", ""), step.Value);
        if (step.Stays) {
            EXPECT_FALSE(moved()) << "and stays while nothing changes";
        }
    }
}

// Reads under a clock hold take the time once: a change on disk within the
// hold waits for the next hold (or a nested one), which reads the clock anew.
TEST_F(IniFileTest, AClockHoldReadsTheClockOncePerHold)
{
    const std::string name = Path("held.ini");
    WriteBytes(name, "[S]\nk=1\n");
    // Shorter than the 300 ms pause below, so after each pause a recheck is due, and only a held
    // clock can keep a read from looking at the disk.
    detail::IniRecheckInterval = std::chrono::milliseconds(200);
    TIniFile a(name);
    ASSERT_EQ(a.ReadString("S", "k", ""), "1");
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    {
        // The hold lasts until the end of its block. Its first read fixes the time, so the pause
        // that follows does not exist for later reads in the same block.
        const TIniClockHold hold;
        EXPECT_EQ(a.ReadString("S", "k", ""), "1");
        WriteBytes(name, "[S]\nk=22\n");
        later();
        EXPECT_EQ(a.ReadString("S", "k", ""), "1") << "the time of the hold's first read";
    }
    {
        const TIniClockHold hold;
        EXPECT_EQ(a.ReadString("S", "k", ""), "22") << "the next hold looks again";
        WriteBytes(name, "[S]\nk=333\n");
        later();
        {
            const TIniClockHold inner;
            EXPECT_EQ(a.ReadString("S", "k", ""), "333") << "so does a nested one";
        }
        // The outer hold still has its old time, but the nested read has already refreshed the
        // shared document, so the new value is seen here as well.
        EXPECT_EQ(a.ReadString("S", "k", ""), "333");
    }
    WriteBytes(name, "[S]\nk=4444\n");
    later();
    EXPECT_EQ(a.ReadString("S", "k", ""), "4444") << "without a hold every read may look";
}

TEST_F(IniFileTest, WindowsFileReadsAndKeepsItsStyle)
{
    // Combines a byte order mark, CRLF line ends, blanks around names and values, and a last line
    // without a line end. Reads must give the same results as for the plain text below.
    const std::string windows =
        "\xEF\xBB\xBF[Settings]\r\n"
        "  Nick = Bob \r\n"
        "Quit=\"Bye now \"\r\n"
        "\r\n"
        "[ Other ]\r\n"
        "x=1";
    const std::string unix = "[Settings]\nNick=Bob\nQuit=\"Bye now \"\n[Other]\nx=1\n";
    WriteBytes(Path("win.ini"), windows);
    WriteBytes(Path("unix.ini"), unix);
    for (const char* file : {"win.ini", "unix.ini"}) {
        SCOPED_TRACE(file);
        TIniFile ini(Path(file));
        EXPECT_EQ(ini.ReadString("settings", "nick", ""), "Bob");
        EXPECT_EQ(ini.ReadString("Settings", "Quit", ""), "Bye now ");
        EXPECT_EQ(ini.ReadInteger("Other", "x", 0), 1);
        TStringList sections;
        ini.ReadSections(sections);
        EXPECT_EQ(kvtest::Entries(sections), (Lines{"Settings", "Other"}));
    }

    TIniFile ini(Path("win.ini"));
    ini.WriteString("Settings", "Nick", "Al");
    ini.WriteString("Other", "y", "2");
    ini.WriteString("New", "z", "3");
    // Only the touched line is written anew, which is why Nick loses its blanks while "[ Other ]"
    // keeps its own. The byte order mark stays, new lines get CRLF, and x=1 receives the line end
    // it lacked before y=2 follows it.
    EXPECT_EQ(ReadBytes(Path("win.ini")),
              "\xEF\xBB\xBF[Settings]\r\n"
              "Nick=Al\r\n"
              "Quit=\"Bye now \"\r\n"
              "\r\n"
              "[ Other ]\r\n"
              "x=1\r\n"
              "y=2\r\n"
              "[New]\r\n"
              "z=3\r\n");
}

TEST_F(IniFileTest, FailedWriteBeforeRenameLeavesTheOldFile)
{
    const std::string name = Path("profile.dat");
    const std::string before = "[User]\nNick=Bob\n";
    WriteBytes(name, before);
    TIniFile ini(name);
    detail::IniBeforeRename = ThrowingHook;
    // The hook's own exception type reaches the caller and is not turned into an
    // EIniFileException.
    EXPECT_THROW(ini.WriteString("User", "Nick", "Mallory"), EAbort);
    detail::IniBeforeRename = nullptr;
    EXPECT_EQ(ReadBytes(name), before);
    EXPECT_EQ(Entries(), (Lines{"profile.dat"})); // the temporary file is gone
    // The failed change must be dropped from the shared document too, or readers would see a value
    // that the file does not have.
    EXPECT_EQ(ini.ReadString("User", "Nick", ""), "Bob");
}

TEST_F(IniFileTest, CrashBeforeRenameLeavesTheOldFileIntact)
{
    const std::string name = Path("profile.dat");
    const std::string before = "[User]\r\nNick=Bob\r\nReal=Robert\r\n";
    WriteBytes(name, before);
    {
        TIniFile ini(name);
        // Loads the document before the fork, so the child starts with a copy of it in memory.
        ASSERT_EQ(ini.ReadString("User", "Nick", ""), "Bob");
        // The child writes the new text, syncs it and dies before the rename.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child's copy of memory, so the parent's hook stays unset and its later
            // write goes through.
            detail::IniBeforeRename = DyingHook;
            try {
                // The hook is expected to end the child here with status 42. Status 2 means the
                // write raised and 1 that it returned, and leaving through _exit keeps the child
                // from running the rest of the test or removing the parent's folder.
                ini.WriteString("User", "Nick", "Mallory");
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 42) << "the hook did not run";
    }
    EXPECT_EQ(ReadBytes(name), before);
    const Lines entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Picks out the temporary file by elimination, without relying on how it is named or sorted.
    const std::string stray = entries[0] == "profile.dat" ? entries[1] : entries[0];
    // The stray file holds the complete new text, which shows that the child died after writing
    // and before the rename.
    EXPECT_EQ(ReadBytes(Path(stray)), "[User]\r\nNick=Mallory\r\nReal=Robert\r\n");

    // The stray file must not disturb later use: reads still come from the old file, and a new
    // write succeeds.
    TIniFile reopened(name);
    EXPECT_EQ(reopened.ReadString("User", "Nick", ""), "Bob");
    reopened.WriteString("User", "Nick", "Carol");
    EXPECT_EQ(ReadBytes(name), "[User]\r\nNick=Carol\r\nReal=Robert\r\n");
    TStringList sections;
    reopened.ReadSections(sections);
    EXPECT_EQ(kvtest::Entries(sections), (Lines{"User"}));
}

TEST_F(IniFileTest, PrivateFilesAreOwnerOnlyAndModesAreKept)
{
    // The mask belongs to the whole process, so it is set to a known value here and restored at
    // the end. With 022, an ordinary new file gets 0666 less 022, which is 0644.
    const mode_t oldMask = ::umask(022);
    {
        TIniFile priv(Path("secret.dat"), true);
        priv.WriteString("S", "password", "x");
        TIniFile later(Path("later.dat"));
        // Setting the flag after construction works as long as it happens before the write that
        // creates the file.
        later.SetPrivate(true);
        later.WriteString("S", "k", "v");
        TIniFile plain(Path("open.ini"));
        plain.WriteString("S", "k", "v");
    }
    EXPECT_EQ(ModeOf(Path("secret.dat")), 0600);
    EXPECT_EQ(ModeOf(Path("later.dat")), 0600);
    EXPECT_EQ(ModeOf(Path("open.ini")), 0644);

    // An existing file keeps its mode through the replace.
    ASSERT_EQ(::chmod(Path("open.ini").c_str(), 0640), 0);
    // Being private decides the mode of a file that is created. This one exists already, so its
    // 0640 is kept and not narrowed to 0600.
    TIniFile priv(Path("open.ini"), true);
    priv.WriteString("S", "k", "w");
    EXPECT_EQ(ModeOf(Path("open.ini")), 0640);
    ::umask(oldMask);
}

TEST_F(IniFileTest, WriteThatCannotReachTheFileRaises)
{
    const std::string name = Path("no/such/folder/x.ini");
    TIniFile ini(name);
    try {
        ini.WriteString("S", "k", "v");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        // The message ends with the system's own text for the error, here that of a folder that
        // does not exist.
        EXPECT_EQ(e.Message, "Unable to write to " + name + ". No such file or directory");
    }
    EXPECT_FALSE(QDir(QString::fromStdString(Path("no"))).exists()); // no folder is made
    // The value that could not be written must not linger in the document either, so the read
    // gives the default.
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");

    // A folder where the file should be: reads give defaults, writes raise.
    QDir().mkpath(QString::fromStdString(Path("dir.ini")));
    TIniFile onDir(Path("dir.ini"));
    EXPECT_EQ(onDir.ReadString("S", "k", "def"), "def");
    EXPECT_THROW(onDir.WriteString("S", "k", "v"), EIniFileException);

    // A NUL in the name would cut it short at the system: refused.
    TIniFile cut(Path("short") + std::string("\0.ini", 5));
    // The explicit length 5 keeps the NUL and the four characters after it in the string, where a
    // plain literal would end at the NUL.
    EXPECT_THROW(cut.WriteString("S", "k", "v"), EIniFileException);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("short"))));
}

TEST_F(IniFileTest, NamesThatBreakTheFileAreRefusedAndValuesEndAtALineBreak)
{
    const std::string name = Path("inject.ini");
    TIniFile ini(name);
    // The value is cut at its first line break. Written whole, the rest would become a section
    // [Evil] with a key of its own when the file is next read.
    ini.WriteString("S", "k", "line1\r\n[Evil]\r\nx=1");
    EXPECT_EQ(ReadBytes(name), "[S]\nk=line1\n");

    struct Case {
        std::string section, key;
    };
    // Each name would read back as something else: a ']' ends the header early, '=' splits the
    // key, a leading '[' or ';' turns the line into a header or a comment, and a line break starts
    // another line. The length 3 keeps the NUL inside the last key.
    for (const Case& c : std::vector<Case>{{"a]b", "k"},
                                           {"a\nb", "k"},
                                           {"S", "a=b"},
                                           {"S", "[k"},
                                           {"S", ";k"},
                                           {"S", "k\r\nx"},
                                           {"S", std::string("k\0x", 3)}}) {
        SCOPED_TRACE(c.section + "/" + c.key);
        EXPECT_THROW(ini.WriteString(c.section, c.key, "v"), EIniFileException);
    }
    // None of the refused writes may leave a trace, not even an empty section header.
    EXPECT_EQ(ReadBytes(name), "[S]\nk=line1\n");
}

TEST_F(IniFileTest, ThreadsWritingOneFileLoseNothing)
{
    const std::string name = Path("threads.ini");
    // Each thread has its own TIniFile, but both reach the same document. Since a write replaces
    // the whole file, a thread working from stale text would wipe out keys of the other.
    auto writer = [&](const std::string& section) {
        TIniFile ini(name);
        for (int i = 0; i < 15; ++i)
            ini.WriteInteger(section, "k" + std::to_string(i), i);
    };
    std::thread t1(writer, "One"), t2(writer, "Two");
    t1.join();
    t2.join();
    TIniFile ini(name);
    TStringList keys;
    for (const char* section : {"One", "Two"}) {
        ini.ReadSection(section, keys);
        // Every one of the 15 keys k0 to k14 must have survived in both sections. A single lost
        // update would lower a count.
        EXPECT_EQ(keys.Count(), 15) << section;
        EXPECT_EQ(ini.ReadInteger(section, "k14", -1), 14);
    }
}

TEST_F(IniFileTest, WrittenValuesReadBackAsWritten)
{
    struct Case {
        std::string value;
        std::string stored; // the line in the file
    };
    // Double quotes are added just where a plain line would read back differently, that is, for
    // blanks at the ends or a matching pair of quotes around the value. So 'quoted' is wrapped,
    // while it's and a lone quote mark are stored bare, because there is no pair for the reader to
    // strip.
    const std::vector<Case> cases = {
        {"plain", "k=plain"},
        {"it's", "k=it's"},
        {"'quoted'", "k=\"'quoted'\""},
        {"\"double\"", "k=\"\"double\"\""},
        {"  blanks  ", "k=\"  blanks  \""},
        {"tab\t", "k=\"tab\t\""},
        {"'", "k='"},
        {"\"", "k=\""},
        {"", "k="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.value + "]");
        // The file is deleted at the end of each round, so every case starts without a file and
        // the expected bytes hold a single section and key.
        const std::string name = Path("roundtrip.ini");
        {
            TIniFile ini(name);
            ini.WriteString("S", "k", c.value);
            EXPECT_EQ(ini.ReadString("S", "k", "missing"), c.value);
        }
        EXPECT_EQ(ReadBytes(name), "[S]\n" + c.stored + "\n");
        TIniFile again(name); // read from the file, not the document
        EXPECT_EQ(again.ReadString("S", "k", "missing"), c.value);
        ::unlink(name.c_str());
    }
}

TEST_F(IniFileTest, RepeatedKeysAndSectionCopiesAreAllRead)
{
    const std::string name = Path("edited.dat");
    WriteBytes(name,
               "[List]\n0=first\n0=second\n; mine\n"
               "[Other]\nx=1\n"
               "[LIST]\n1=third\n0=fourth\n");
    TIniFile ini(name);
    TStringList list;
    // Lists every line with a key in file order, across both copies of the section and with
    // repeated keys. ReadSection, below, gives each name once.
    ini.ReadSectionValues("list", list);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"0=first", "0=second", "1=third", "0=fourth"}));
    ini.ReadSection("List", list);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"0", "1"}));
    ini.ReadSections(list);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"List", "Other"}));
    EXPECT_EQ(ini.ReadString("List", "0", ""), "first"); // the first key wins
    EXPECT_EQ(ini.ReadString("List", "1", ""), "third");

    ini.WriteString("List", "0", "changed"); // the line that is read
    // No copy of the section has this key, so it is added to the last copy, while the change to
    // "0" was made in the first.
    ini.WriteString("List", "2", "new");     // after the last copy's keys
    EXPECT_EQ(ReadBytes(name),
              "[List]\n0=changed\n0=second\n; mine\n"
              "[Other]\nx=1\n"
              "[LIST]\n1=third\n0=fourth\n2=new\n");
    // Deletes all three lines with key 0, from both copies. Removing just the first would make
    // "second" the value that is read.
    ini.DeleteKey("list", "0");
    EXPECT_EQ(ReadBytes(name), "[List]\n; mine\n[Other]\nx=1\n[LIST]\n1=third\n2=new\n");
    ini.EraseSection("List");
    EXPECT_EQ(ReadBytes(name), "[Other]\nx=1\n");
}

TEST_F(IniFileTest, BatchWritesTheFileOnceAtItsEnd)
{
    const std::string name = Path("batch.dat");
    WriteBytes(name, "[Keep]\na=1\n[List]\n0=old\n");
    detail::IniBeforeRename = CountingHook;
    // The counter is shared by the tests that use CountingHook, so each starts it from zero.
    Replaces = 0;
    TIniFile ini(name);
    TIniFile other(name);
    {
        // Opens the batch here and ends it with the block, where the collected changes are written
        // in one replace.
        TIniBatch batch(ini);
        ini.EraseSection("List");
        for (int i = 0; i < 50; ++i)
            other.WriteString("List", std::to_string(i), "v" + std::to_string(i)); // joins the batch
        {
            // Batches nest on the shared document, whichever object opened them. The end of this
            // inner one writes nothing, as the check below shows.
            TIniBatch inner(other);
            ini.WriteString("Keep", "b", "2");
        }
        EXPECT_EQ(Replaces, 0);
        EXPECT_EQ(ReadBytes(name), "[Keep]\na=1\n[List]\n0=old\n");
        EXPECT_EQ(other.ReadString("List", "49", ""), "v49"); // the batch is seen by readers
    }
    EXPECT_EQ(Replaces, 1);
    TStringList values;
    TIniFile(name).ReadSectionValues("List", values);
    // Exactly the 50 new values: the old line with key 0 was erased within the batch and does not
    // come back.
    EXPECT_EQ(values.Count(), 50);
    EXPECT_EQ(TIniFile(name).ReadString("Keep", "b", ""), "2");

    // A write outside a batch still goes straight to the file.
    ini.WriteString("Keep", "c", "3");
    EXPECT_EQ(Replaces, 2);
}

TEST_F(IniFileTest, BatchThatFailsLeavesTheFileAndTheDocumentAsTheyWere)
{
    const std::string name = Path("failing.dat");
    const std::string before = "[List]\n0=a\n1=b\n";
    WriteBytes(name, before);
    TIniFile ini(name);

    // An exception inside the batch: the half-done rewrite is dropped.
    EXPECT_THROW(
        {
            TIniBatch batch(ini);
            ini.EraseSection("List");
            ini.WriteString("List", "0", "x");
            throw EAbort("stopped half way");
        },
        EAbort);
    EXPECT_EQ(ReadBytes(name), before);
    EXPECT_EQ(ini.ReadString("List", "1", ""), "b");

    // An inner level cancelled, its error handled: the outer end raises.
    ini.BeginUpdate();
    // The batch opened by hand is the outer level and the TIniBatch below is the inner one. The
    // exception is handled here, so the outer level does not learn of the failure from it.
    ini.EraseSection("List");
    try {
        TIniBatch inner(ini);
        ini.WriteString("List", "0", "x");
        throw EAbort("inner failure");
    } catch (const EAbort&) {
    }
    // The inner cancel spoils the whole batch. Writing at this point would save the erasing of
    // [List] without the lines meant to replace it, so the end raises and everything goes back to
    // the state before the batch.
    EXPECT_THROW(ini.EndUpdate(), EIniFileException);
    EXPECT_EQ(ReadBytes(name), before);
    EXPECT_EQ(ini.ReadString("List", "1", ""), "b");

    // The replace at the end fails: raised, nothing written, nothing kept.
    detail::IniBeforeRename = ThrowingHook;
    ini.BeginUpdate();
    ini.WriteString("List", "2", "c");
    // The hook's exception passes through EndUpdate unchanged, as it does for a single write.
    EXPECT_THROW(ini.EndUpdate(), EAbort);
    detail::IniBeforeRename = nullptr;
    EXPECT_EQ(ReadBytes(name), before);
    EXPECT_EQ(ini.ReadString("List", "2", "gone"), "gone");
    EXPECT_EQ(Entries(), (Lines{"failing.dat"}));

    // Unmatched ends do nothing.
    ini.EndUpdate();
    ini.CancelUpdate();
    // Shows that the unmatched calls did not upset the nesting level: this write is outside any
    // batch and reaches the file immediately.
    ini.WriteString("List", "2", "c");
    EXPECT_EQ(ReadBytes(name), before + "2=c\n");
}

TEST_F(IniFileTest, AppendStringAddsOnlyTheNewLineWhenTheSectionEndsTheFile)
{
    const std::string name = Path("list.urls");
    // The last line has no line end, so the first append must supply one before its own line, or
    // the file would read 0=a1=b.
    WriteBytes(name, "[Other]\nx=1\n[List]\n0=a");
    detail::IniBeforeRename = CountingHook;
    Replaces = 0;
    const ino_t inode = InodeOf(name);
    {
        TIniFile ini(name);
        ini.AppendString("List", "1", "b");
        // Blanks at the ends are quoted just as WriteString does it, and the section is matched
        // without case.
        ini.AppendString("list", "2", " c ");
        ini.AppendString("New", "0", "d"); // a new section at the end
        EXPECT_EQ(ini.ReadString("List", "2", ""), " c ");
    }
    EXPECT_EQ(Replaces, 0);
    // An equal inode confirms that the text was added to the existing file, with no rename in
    // between.
    EXPECT_EQ(InodeOf(name), inode); // appended, not replaced
    const std::string appended = "[Other]\nx=1\n[List]\n0=a\n1=b\n2=\" c \"\n[New]\n0=d\n";
    EXPECT_EQ(ReadBytes(name), appended);

    // Where an append cannot keep the file's shape, the file is replaced.
    TIniFile ini(name);
    ini.AppendString("Other", "y", "2");  // not the last section
    ini.AppendString("New", "0", "e");    // a key in use is replaced
    // One replace for each of the two calls above: y belongs in the middle of the file, and
    // changing the value of 0 alters a line already there.
    EXPECT_EQ(Replaces, 2);
    EXPECT_EQ(ReadBytes(name), "[Other]\nx=1\ny=2\n[List]\n0=a\n1=b\n2=\" c \"\n[New]\n0=e\n");
    {
        TIniBatch batch(ini); // in a batch it waits for the end
        ini.AppendString("New", "1", "f");
        EXPECT_EQ(Replaces, 2);
    }
    EXPECT_EQ(Replaces, 3);

    // Someone else changed the file: their text is read first and kept.
    WriteBytes(name, "[New]\n0=theirs\n\n");
    ini.AppendString("New", "1", "mine"); // after trailing blank lines: a replace
    // The new key goes above the trailing blank line, so the text does not end with the added line
    // and a plain append would not do.
    EXPECT_EQ(ReadBytes(name), "[New]\n0=theirs\n1=mine\n\n");
}

TEST_F(IniFileTest, WritingASecretMakesTheFileOwnerOnly)
{
    const mode_t oldMask = ::umask(022);
    // Decides which keys are secret. Comparing without case matters, because the test writes the
    // key as irc/PASSWORD.
    const auto secret = [](std::string_view section, std::string_view key) {
        return SameText(section, "IRC") && SameText(key, "Password");
    };
    detail::IniBeforeRename = CountingHook;
    const std::string name = Path("profile.dat");
    WriteBytes(name, "[IRC]\nnick=Bob\n");
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
    {
        // The private flag alone does not narrow this existing file, so the change of mode below
        // comes from the secret key.
        TIniFile ini(name, true);
        ini.SetSecretKeys(secret);
        ini.WriteString("IRC", "nick", "Al");
        EXPECT_EQ(ModeOf(name), 0644); // no secret: the mode is kept
        ini.WriteString("irc", "PASSWORD", "hunter2");
        EXPECT_EQ(TempMode, 0600); // the temporary file held the secret owner-only
        EXPECT_EQ(ModeOf(name), 0600);
        // An ordinary write afterwards must not open the file again, as the password is still in
        // it.
        ini.WriteString("IRC", "nick", "Bob"); // stays owner-only
        EXPECT_EQ(ModeOf(name), 0600);
    }

    // In a batch, and for a new file that is not private.
    const std::string fresh = Path("fresh.ini");
    {
        TIniFile ini(fresh);
        ini.SetSecretKeys(secret);
        // Declared after ini so that it is destroyed first, while the object it refers to still
        // exists.
        TIniBatch batch(ini);
        ini.WriteString("IRC", "Password", "x");
        // The last write of the batch is not a secret one. The batch has to remember that an
        // earlier write was, or the new file would get 0644 under this mask.
        ini.WriteString("IRC", "nick", "y");
    }
    EXPECT_EQ(ModeOf(fresh), 0600);
    // A secret key added with AppendString also closes the file.
    const std::string listed = Path("listed.ini");
    WriteBytes(listed, "[IRC]\nnick=Bob\n");
    ASSERT_EQ(::chmod(listed.c_str(), 0644), 0);
    {
        TIniFile ini(listed);
        ini.SetSecretKeys(secret);
        // The key belongs at the end of the file, where an append would otherwise leave the mode
        // at 0644. The file must still end up as 0600.
        ini.AppendString("IRC", "Password", "x");
    }
    EXPECT_EQ(ModeOf(listed), 0600);
    EXPECT_EQ(ReadBytes(listed), "[IRC]\nnick=Bob\nPassword=x\n");
    ::umask(oldMask);
}
