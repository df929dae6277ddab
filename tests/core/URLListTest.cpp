#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/RecordingOutput.h"
#include "support/TestFiles.h"
#include "core/URLList.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

using rtl::EncodeDate;
using rtl::EncodeTime;

namespace {

using kvtest::ReadBytes;
using kvtest::WriteBytes;

class URLListFile : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const
    {
        return dir_.path().toStdString() + "/" + name;
    }
    QTemporaryDir dir_;
};

const std::string D(1, '\x7f');

} // namespace

TEST_F(URLListFile, EntriesRoundTripThroughTheCompanionFile)
{
    const std::string file = Path("Default.urls");
    const rtl::TDateTime afternoon = EncodeDate(2004, 1, 5) + EncodeTime(15, 30, 0, 0);
    {
        TURLList list;
        list.LoadFromFile(file);  // no file yet: nothing read, the name is kept
        EXPECT_EQ(list.FileName(), file);
        EXPECT_EQ(list.Count(), 0);
        ASSERT_TRUE(list.AddURL("Home", "http://example.org/", "Kelvarn", afternoon));
        ASSERT_TRUE(list.AddURL("Docs", "http://example.org/docs", "alice", EncodeDate(2010, 6, 1)));
    }
    // Appended one at a time under the key of their index; the date is a
    // whole number of days.
    const std::string days = rtl::IntToStr(int64_t(EncodeDate(2004, 1, 5)));
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("[URLList]"), std::string::npos);
    EXPECT_NE(text.find("0=Home" + D + "http://example.org/" + D + "Kelvarn" + D + days),
              std::string::npos);
    EXPECT_NE(text.find("1=Docs" + D), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TURLList reread;
    reread.LoadFromFile(file);
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread[0]->Title, "Home");
    EXPECT_EQ(reread[0]->URL, "http://example.org/");
    EXPECT_EQ(reread[0]->From, "Kelvarn");
    EXPECT_EQ(reread[0]->Date, EncodeDate(2004, 1, 5));  // midnight of that day
    EXPECT_EQ(reread[1]->From, "alice");
    EXPECT_EQ(reread[0]->Owner, &reread);

    // Change and save: the section is rewritten whole.
    reread.Delete(0);
    reread.GetURL(0)->Title = "Manual";
    reread.SaveToFile(file);
    TURLList third;
    third.LoadFromFile(file);
    ASSERT_EQ(third.Count(), 1);
    EXPECT_EQ(third[0]->Title, "Manual");
    rtl::TIniFile ini(file);
    EXPECT_FALSE(ini.ValueExists("URLList", "1"));
}

TEST_F(URLListFile, HandWrittenOldFileReadsTheSame)
{
    const std::string file = Path("Old.urls");
    WriteBytes(file, "[URLList]\r\n"
                     "0=Home" + D + "http://example.org/" + D + "bob" + D + "38000\r\n"
                     "1=Short" + D + "http://short.example/\r\n"
                     "2=\r\n"
                     "x=Bad date" + D + "u" + D + "f" + D + "soon\r\n");
    TURLList list;
    list.LoadFromFile(file);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0]->From, "bob");
    EXPECT_EQ(list[0]->Date, 38000.0);
    // Only title and address: empty From, date 0.
    EXPECT_EQ(list[1]->Title, "Short");
    EXPECT_EQ(list[1]->URL, "http://short.example/");
    EXPECT_EQ(list[1]->From, "");
    EXPECT_EQ(list[1]->Date, 0.0);
    // An empty value gives an entry with empty fields.
    EXPECT_EQ(list[2]->Title, "");
    EXPECT_EQ(list[2]->URL, "");
    // A date that is not an integer gives 0; key names carry no meaning.
    EXPECT_EQ(list[3]->Title, "Bad date");
    EXPECT_EQ(list[3]->Date, 0.0);

    // Loading again keeps what is there: the entries double.
    list.LoadFromFile(file);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list[4]->Title, "Home");
}

TEST_F(URLListFile, CompanionFileSpeltInAnotherCaseIsFound)
{
    WriteBytes(Path("Default.URLS"), "[URLList]\r\n0=Home" + D + "http://example.org/\r\n");
    TURLList list;
    list.LoadFromFile(Path("Default.urls"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FileName(), Path("Default.URLS"));
}

TEST_F(URLListFile, DuplicateTitleIsRefusedAndWritesNothing)
{
    const std::string file = Path("Dup.urls");
    TURLList list;
    list.LoadFromFile(file);
    ASSERT_TRUE(list.AddURL("Home", "http://a.example/", "x", 0));
    const std::string before = ReadBytes(file);
    EXPECT_FALSE(list.AddURL("HOME", "http://b.example/", "y", 0));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(ReadBytes(file), before);
}

TEST_F(URLListFile, AppendAfterARemovalKeepsTheStoredEntries)
{
    // Entries removed in memory but not saved yet: the appended entry must
    // not overwrite one that is still stored.
    const std::string file = Path("Append.urls");
    TURLList list;
    list.LoadFromFile(file);
    for (const char* title : {"a", "b", "c"})
        ASSERT_TRUE(list.AddURL(title, std::string("http://") + title + ".example/", "n", 0));
    list.Delete(0);
    ASSERT_TRUE(list.AddURL("d", "http://d.example/", "n", 0));

    TURLList reread;
    reread.LoadFromFile(file);
    ASSERT_EQ(reread.Count(), 4);
    EXPECT_EQ(reread[2]->Title, "c");
    EXPECT_EQ(reread[3]->Title, "d");
}

TEST_F(URLListFile, SeparatorInsideAFieldDoesNotShiftTheOthers)
{
    const std::string file = Path("Odd.urls");
    TURLList list;
    list.LoadFromFile(file);
    ASSERT_TRUE(list.AddURL("a" + D + "b", "http://x.example/\r\nmore", "n", 40000));
    TURLList reread;
    reread.LoadFromFile(file);
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_EQ(reread[0]->Title, "a b");
    EXPECT_EQ(reread[0]->URL, "http://x.example/  more");
    EXPECT_EQ(reread[0]->From, "n");
    EXPECT_EQ(reread[0]->Date, 40000.0);
}

TEST_F(URLListFile, WithoutAFileEntriesStayInMemory)
{
    TURLList list;
    EXPECT_TRUE(list.AddURL("Home", "http://example.org/", "Kelvarn", rtl::Now()));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.FileName().empty());
}

TEST_F(URLListFile, FailedWriteIsReportedAndTheEntryNotKept)
{
    TURLList list;
    list.LoadFromFile(Path("missing-folder/Default.urls"));
    EXPECT_FALSE(list.AddURL("Home", "http://example.org/", "x", 0));
    EXPECT_EQ(list.Count(), 0);
}

TEST(URLList, EntriesLeaveTheirListWhenFreed)
{
    TURLList list;
    TURL* a = new TURL(&list);
    TURL* b = new TURL(&list);
    EXPECT_EQ(list.Count(), 2);
    delete a;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], b);
    EXPECT_THROW(list.GetURL(1), rtl::EListError);
}

namespace {
int Replaces = 0;
void CountReplaces(const std::string&, const std::string&) { ++Replaces; }
} // namespace

// Entries caught one by one must not rewrite a large file each time: the
// new line is appended and the stored text before it is left alone.
TEST_F(URLListFile, AddedEntriesAreAppendedWithoutRewritingTheFile)
{
    const std::string file = Path("Caught.urls");
    {
        TURLList list;
        for (const char* title : {"a", "b"}) {
            TURL* u = new TURL(&list);
            u->Title = title;
        }
        list.SaveToFile(file);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string stored = ReadBytes(file);

    rtl::detail::IniBeforeRename = CountReplaces;
    Replaces = 0;
    TURLList list;
    list.LoadFromFile(file);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(list.AddURL("t" + std::to_string(i), "http://x.example/", "n", 40000));
    rtl::detail::IniBeforeRename = nullptr;
    EXPECT_EQ(Replaces, 0);

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(file).substr(0, stored.size()), stored);
    TURLList reread;
    reread.LoadFromFile(file);
    ASSERT_EQ(reread.Count(), 22);
    EXPECT_EQ(reread[21]->Title, "t19");
}

// The title index follows the entries however they join or leave, and a
// full list refuses new addresses with one line.
TEST_F(URLListFile, TitlesAreFoundAfterRemovalsAndAFullListSaysSoOnce)
{
    kvtest::RecordingOutput out;
    TURLList list;
    WriteBytes(Path("Full.urls"), "");
    list.LoadFromFile(Path("Full.urls"));
    ASSERT_TRUE(list.AddURL("http://a.example/", "", "bob", 1));
    ASSERT_TRUE(list.AddURL("http://b.example/", "", "bob", 1));
    EXPECT_FALSE(list.AddURL("HTTP://A.EXAMPLE/", "", "bob", 1));
    // Made directly, as the catcher's dialog makes them, then freed.
    auto* direct = new TURL(&list);
    direct->Title = "http://c.example/";
    EXPECT_FALSE(list.AddURL("http://c.example/", "", "bob", 1));
    delete direct;
    list.Delete(0);
    EXPECT_TRUE(list.AddURL("http://a.example/", "", "bob", 2));
    EXPECT_TRUE(list.AddURL("http://c.example/", "", "bob", 2));
    list.Clear();
    EXPECT_TRUE(list.AddURL("http://b.example/", "", "bob", 3));

    while (list.Count() < TURLList::MaxEntries)
        ASSERT_TRUE(list.AddURL("http://u" + std::to_string(list.Count()) + ".example/", "", "bob", 3));
    EXPECT_FALSE(list.AddURL("http://one-more.example/", "", "bob", 3));
    EXPECT_FALSE(list.AddURL("http://and-another.example/", "", "bob", 3));
    EXPECT_EQ(list.Count(), TURLList::MaxEntries);
    EXPECT_EQ(out.Texts(), std::vector<std::string>{"* The URL Catcher holds " +
                                                     std::to_string(TURLList::MaxEntries) +
                                                     " addresses: new ones are not kept"});
    // Every kept entry is in the file under a key of its own.
    rtl::TIniFile ini(Path("Full.urls"));
    rtl::TStringList values;
    ini.ReadSectionValues(URLListSection, values);
    EXPECT_EQ(values.Count(), TURLList::MaxEntries + 4); // the file keeps what Delete and Clear took
}
