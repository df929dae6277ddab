// File handles, searches, attributes, file dates, disks and folders, on
// real files in the test's own folder.
#include "rtl/SysUtils.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rtl/Classes.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

using namespace rtl;

namespace {

// Gives each test a folder named after it and removes the folder with its contents afterwards, so
// the tests do not see each other's files.
class FileHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash lets tests append a file name directly, and comparisons of whole paths
        // count on it.
        root = kvtest::TestHome().toStdString() + "/" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ASSERT_TRUE(ForceDirectories(root));
    }
    void TearDown() override { QDir(QString::fromStdString(root)).removeRecursively(); }

    std::string root;
};

TEST_F(FileHandles, AreTheProgramsOwnIdsAndCapped)
{
    const int h = FileCreate(root + "a.bin");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "abcdef", 6), 6);
    // Origin 0 counts from the start and 2 from the end. Three bytes from offset 2 of "abcdef" are
    // "cde", and the zeros in buf end the string. Origin 3 does not exist and gives -1.
    EXPECT_EQ(FileSeek(h, 2, 0), 2);
    char buf[8] = {};
    EXPECT_EQ(FileRead(h, buf, 3), 3);
    EXPECT_STREQ(buf, "cde");
    EXPECT_EQ(FileSeek(h, 0, 2), 6);
    EXPECT_EQ(FileSeek(h, 0, 3), -1);
    FileClose(h);
    EXPECT_FALSE(IsFileHandle(h));
    EXPECT_EQ(FileRead(h, buf, 1), -1);
    EXPECT_EQ(kvtest::ReadBytes(root + "a.bin"), "abcdef");

    // A descriptor opened elsewhere is no handle, whatever its number.
    const int fd = ::open((root + "other").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    FileClose(fd);
    EXPECT_EQ(FileWrite(fd, "x", 1), -1);
    // fcntl fails on a closed descriptor, so this shows that FileClose left fd alone.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);

    // Ids are never reused; past the cap opening fails without a leak.
    std::vector<int> open;
    // No handle is open at this point, so the first MaxFileHandles calls succeed and the last
    // three give -1.
    for (int i = 0; i < MaxFileHandles + 3; ++i)
        open.push_back(FileOpen(root + "a.bin", fmOpenRead));
    EXPECT_EQ(std::count(open.begin(), open.end(), -1), 3);
    EXPECT_TRUE(std::find(open.begin(), open.end(), h) == open.end());
    for (int id : open)
        FileClose(id);
    const int again = FileOpen(root + "a.bin", fmOpenReadWrite);
    // Ids go on rising after the others were closed, so a stale one cannot come to mean a
    // different file.
    EXPECT_GT(again, *std::max_element(open.begin(), open.end()));
    FileClose(again);
    EXPECT_EQ(FileOpen(root + "missing", fmOpenRead), -1);
}

TEST_F(FileHandles, AttributesFollowTheModeAndTheName)
{
    kvtest::WriteBytes(root + "f.txt", "x");
    kvtest::WriteBytes(root + ".hidden", "x");
    ASSERT_TRUE(CreateDir(root + "dir"));
    EXPECT_EQ(FileGetAttr(root + "f.txt"), 0);
    EXPECT_EQ(FileGetAttr(root + ".hidden"), faHidden);
    EXPECT_EQ(FileGetAttr(root + "dir"), faDirectory);
    EXPECT_EQ(FileGetAttr(root + "dir/"), faDirectory);
    EXPECT_EQ(FileGetAttr(root + "none"), -1);

    // faHidden is accepted without effect, since being hidden follows from a leading dot in the
    // name. Read-only is kept by clearing the owner's write bit.
    EXPECT_EQ(FileSetAttr(root + "f.txt", faReadOnly | faHidden), 0);
    struct stat st;
    ASSERT_EQ(::stat((root + "f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(FileGetAttr(root + "f.txt"), faReadOnly);
    EXPECT_EQ(FileSetAttr(root + "f.txt", 0), 0);
    EXPECT_EQ(FileGetAttr(root + "f.txt"), 0);
    // Setting answers with 0 or an errno value, unlike FileGetAttr, which gives -1 for a missing
    // file.
    EXPECT_EQ(FileSetAttr(root + "none", 0), ENOENT);
}

TEST_F(FileHandles, FileDatesRoundTrip)
{
    const int h = FileCreate(root + "d.txt");
    const TDateTime when = EncodeDate(2010, 6, 7) + EncodeTime(8, 9, 10, 0);
    const int32_t packed = DateTimeToFileDate(when);
    // From the low bits up: 10 seconds in steps of two give 5, then minute 9, hour 8, day 7, month
    // 6 and year 2010 - 1980 = 30. An odd second would not survive the round trip.
    EXPECT_EQ(packed, int32_t(5 | 9 << 5 | 8 << 11 | 7 << 16 | 6 << 21 | 30 << 25));
    EXPECT_EQ(FileSetDate(h, packed), 0);
    EXPECT_EQ(FileGetDate(h), packed);
    FileClose(h);
    EXPECT_EQ(FileAge(root + "d.txt"), packed);
    EXPECT_DOUBLE_EQ(FileDateToDateTime(packed), when);
    EXPECT_EQ(FileAge(root + "none"), -1);
    EXPECT_EQ(FileGetDate(h), -1);
    // The packed year starts at 1980, so an earlier date gives 0. That has month 0 and day 0,
    // which is no date, so unpacking it throws.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
    EXPECT_THROW(FileDateToDateTime(0), EConvertError);
}

TEST_F(FileHandles, FindFirstMatchesMasksAndAttributes)
{
    for (const char* name : {"one.txt", "Two.TXT", "three.log", ".dot.txt", "noext"})
        kvtest::WriteBytes(root + name, "12");
    ASSERT_TRUE(CreateDir(root + "folder.txt"));

    // Collects names until a call returns something other than 0, and closes the search even if
    // nothing matched. The names are sorted because a folder has no fixed order; by byte value, a
    // dot comes before capitals and capitals before small letters.
    const auto find = [&](const std::string& mask, int attr) {
        std::vector<std::string> names;
        TSearchRec f;
        for (int r = FindFirst(root + mask, attr, f); r == 0; r = FindNext(f))
            names.push_back(f.Name + (f.Attr & faDirectory ? "/" : ""));
        FindClose(f);
        std::sort(names.begin(), names.end());
        return names;
    };
    // Without their attributes asked for, the hidden file and the folder are left out. Letter case
    // does not matter.
    EXPECT_EQ(find("*.txt", 0), (std::vector<std::string>{"Two.TXT", "one.txt"}));
    EXPECT_EQ(find("*.txt", faAnyFile), (std::vector<std::string>{".dot.txt", "Two.TXT", "folder.txt/", "one.txt"}));
    EXPECT_EQ(find("t*", 0), (std::vector<std::string>{"Two.TXT", "three.log"}));
    EXPECT_EQ(find("?????", 0), (std::vector<std::string>{"noext"}));
    // "*.*" takes in noext as well, although it has no dot.
    EXPECT_EQ(find("*.*", 0), (std::vector<std::string>{"Two.TXT", "noext", "one.txt", "three.log"}));
    // The attribute adds folders to the plain files instead of selecting folders alone. "." and
    // ".." count as folders and not as hidden.
    EXPECT_EQ(find("*", faDirectory), (std::vector<std::string>{"../", "./", "Two.TXT", "folder.txt/", "noext",
                                                                 "one.txt", "three.log"}));

    TSearchRec f;
    // 2 means no match in an existing folder and 3 a missing folder; below, 18 means no further
    // match and 6 a search that is closed.
    EXPECT_EQ(FindFirst(root + "*.none", 0, f), 2);
    EXPECT_EQ(f.FindHandle, 0);
    EXPECT_EQ(FindFirst(root + "nowhere/*", 0, f), 3);
    ASSERT_EQ(FindFirst(root + "one.txt", 0, f), 0);
    EXPECT_EQ(f.Size, 2);
    EXPECT_EQ(f.Time, FileAge(root + "one.txt"));
    EXPECT_EQ(FindNext(f), 18);
    FindClose(f);
    EXPECT_EQ(FindNext(f), 6) << "a closed search finds nothing";

    EXPECT_TRUE(MatchesFileMask("ABC.txt", "a?c.*"));
    EXPECT_FALSE(MatchesFileMask("abc", "*.txt"));
    EXPECT_TRUE(MatchesFileMask("abc", "*.*"));
}

TEST_F(FileHandles, FoldersDisksAndNames)
{
    // Disk 0 is the current one; the other numbers tried give -1.
    EXPECT_GT(DiskFree(0), 0);
    EXPECT_GE(DiskSize(0), DiskFree(0));
    EXPECT_EQ(DiskFree(1), -1);
    EXPECT_EQ(DiskSize(-1), -1);

    // The current folder belongs to the whole process, so it is put back before TearDown removes
    // root.
    const std::string home = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(root));
    EXPECT_EQ(IncludeTrailingPathDelimiter(GetCurrentDir()), root);
    // Neither a nor b exists: dots are resolved in the text alone, where b and ".." cancel out.
    EXPECT_EQ(ExpandFileName("a/./b/../c.txt"), root + "a/c.txt");
    EXPECT_EQ(ExpandFileName("/x/y/../z"), "/x/z");
    EXPECT_TRUE(CreateDir("sub"));
    EXPECT_FALSE(CreateDir("sub"));
    kvtest::WriteBytes(root + "sub/f", "");
    // The list is split at semicolons, and a folder that does not exist is passed over.
    EXPECT_EQ(FileSearch("f", "nowhere;" + root + "sub"), root + "sub/f");
    // Even with an empty list the name is tried from the current folder, and it comes back as
    // given.
    EXPECT_EQ(FileSearch("sub/f", ""), "sub/f");
    EXPECT_EQ(FileSearch("g", "sub"), "");
    // The folder still holds f, and RemoveDir does not empty it.
    EXPECT_FALSE(RemoveDir("sub"));
    ASSERT_TRUE(SetCurrentDir(home));

    // The base counts up to its last slash, so base.txt adds no level. From /a/b/ to /a/c/ takes
    // one step up.
    EXPECT_EQ(ExtractRelativePath("/a/b/", "/a/c/f.txt"), "../c/f.txt");
    EXPECT_EQ(ExtractRelativePath("/a/b/base.txt", "/a/b/x/f.txt"), "x/f.txt");
    EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
}

} // namespace
