/*
 * Pins down the string list, the pointer lists and the streams of rtl/Classes.h through their
 * results and the exact texts of their exceptions. Many list tests fill a TStringList from a Lines
 * value, call one operation and read the list back with kvtest::Entries, so the whole content is
 * compared at once. Error tests go through MessageOf, which names the expected exception class and
 * yields its message. Ownership is observed by counting destructor runs, and file tests work in a
 * temporary folder made for each test.
 */
#include "support/TestFiles.h"
#include "rtl/Classes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "support/TestEnvironment.h"

using namespace rtl;

namespace {

using kvtest::MessageOf;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

using Lines = std::vector<std::string>;

// Goes through Add and not SetText, so an entry with a line break, comma or quote in it arrives as
// one entry. Clearing first lets a test refill a list it has already used; the delimiter settings
// stay as they were.
void Fill(TStrings& list, const Lines& lines)
{
    list.Clear();
    for (const std::string& s : lines)
        list.Add(s);
}

// Makes freeing visible: each destructor run adds one to a counter owned by the test.
class Counted : public TObject {
public:
    explicit Counted(int& deaths) : deaths_(deaths) {}
    ~Counted() override { ++deaths_; }

private:
    // A reference, so the counter must be declared before, and outlive, the lists and objects that
    // report to it.
    int& deaths_;
};

// Gives each file test an empty folder of its own, so names such as "out.txt" cannot clash between
// tests.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir replaces the XXXXXX with a unique suffix and removes the folder with its
        // content when it is destroyed.
        dir_ = std::make_unique<QTemporaryDir>(kvtest::TestHome() + "/classes-XXXXXX");
        ASSERT_TRUE(dir_->isValid());
    }
    // Just joins the names and creates nothing, so it also serves for files that are meant to be
    // missing.
    std::string Path(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }

    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace

// ---- TStringList: Text ----------------------------------------------------------

TEST(TStringListText, SplitsAtEveryLineEndAndJoinsWithCrLf)
{
    // The text column differs from the input on purpose: whatever line ends were read, CR LF is
    // written after each entry, the last one included.
    struct Case {
        std::string in;
        Lines lines;
        std::string text;
    };
    // CR LF counts as one line end but LF CR as two, hence the empty entry in "a\n\rb". A lone
    // line end is one empty entry, while an empty text is no entry at all. The lengths given in
    // the last row keep its zero byte inside the string.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"a\nb", {"a", "b"}, "a\r\nb\r\n"},
        {"a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
        {"a\r\n\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"\r\n", {""}, "\r\n"},
        {"", {}, ""},
        {std::string("\xC3\xA9\0z\xFF", 5), {std::string("\xC3\xA9\0z\xFF", 5)},
         std::string("\xC3\xA9\0z\xFF\r\n", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        TStringList list;
        list.SetText(c.in);
        EXPECT_EQ(kvtest::Entries(list), c.lines);
        EXPECT_EQ(list.Text(), c.text);
    }
}

// ---- TStringList: CommaText and DelimitedText ------------------------------------

TEST(TStringListCommaText, QuotesWhatWouldNotReadBack)
{
    struct Case {
        Lines lines;
        std::string text;
    };
    // A list with a single empty entry is written as two quotes, because an empty text would read
    // back as no entries. Between other entries an empty one needs no quotes: a,,b is clear
    // enough.
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, "a,b,c"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\tin"}, "\"tab\tin\""},
        {{""}, "\"\""},
        {{}, ""},
        {{"a", "", "b"}, "a,,b"},
        {{"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        Fill(list, c.lines);
        EXPECT_EQ(list.CommaText(), c.text);
    }
}

// Reading is more lenient than writing: blanks separate items like commas, a missing closing quote
// is accepted, and text right after a closing quote starts a new item.
TEST(TStringListCommaText, ReadsQuotedBlankAndEmptyItems)
{
    struct Case {
        std::string text;
        Lines lines;
    };
    // A comma at either end adds an empty item, so "a," gives two. In "ab"cd,e the closing quote
    // ends the first item, which makes three items from one comma.
    const std::vector<Case> cases = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b,c", {"a", "b", "c"}},
        {"  a , b  ", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"x\"\"y\"", {"x\"y"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"\"\"", {""}},
        {"", {}},
        {"\"unclosed text", {"unclosed text"}},
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(kvtest::Entries(list), c.lines);
    }
}

TEST(TStringListCommaText, DelimiterQuoteCharAndStrictDelimiter)
{
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');

    // Not strict yet, so the blank in "a b" splits as well as the semicolon does. The quotes
    // protect the semicolon in d;e.
    list.SetDelimitedText("a b;c;'d;e'");
    EXPECT_EQ(kvtest::Entries(list), (Lines{"a", "b", "c", "d;e"}));

    // From here on blanks are ordinary text and are kept at the edges of an item. The semicolon at
    // the end of the next text therefore adds an empty fourth item.
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" a b ;c;'d;e';");
    EXPECT_EQ(kvtest::Entries(list), (Lines{" a b ", "c", "d;e", ""}));

    // In strict mode "a b" needs no quotes, but the delimiter and the quote character still do:
    // q'r is quoted and its quote doubled.
    Fill(list, {"a b", "x;y", "q'r", "plain"});
    EXPECT_EQ(list.DelimitedText(), "a b;'x;y';'q''r';plain");
    // CommaText keeps its own rules whatever the delimiter settings say.
    EXPECT_EQ(list.CommaText(), "\"a b\",x;y,q'r,plain");
}

// What one list writes, a second one must read back unchanged, in both strict modes, even for line
// breaks, zero bytes and bytes that are not UTF-8.
TEST(TStringListCommaText, RoundTripsEveryList)
{
    const std::vector<Lines> lists = {
        {"plain", "two words", "", "  edges  ", "a,b", "\"", "x\"\"y"},
        {""},
        {"", ""},
        {"tab\tand\nline", std::string("nul\0byte", 8), "\xFF\xFE"},
    };
    for (bool strict : {false, true})
        for (const Lines& lines : lists) {
            // Reads the first entry for the label, so a list added to the table needs at least
            // one.
            SCOPED_TRACE(::testing::Message() << "strict=" << strict << " first=" << lines[0]);
            TStringList a, b;
            Fill(a, lines);
            b.SetCommaText(a.CommaText());
            EXPECT_EQ(kvtest::Entries(b), lines);
            // Both sides need the same settings, as the text itself does not say how it was
            // written.
            a.SetStrictDelimiter(strict);
            b.SetStrictDelimiter(strict);
            a.SetDelimiter('|');
            b.SetDelimiter('|');
            b.SetDelimitedText(a.DelimitedText());
            EXPECT_EQ(kvtest::Entries(b), lines);
        }
}

// ---- TStringList: names and values -----------------------------------------------

TEST(TStringListValues, NamesValuesAndSetValue)
{
    TStringList list;
    // The entries cover the edges: no separator at all, a second separator that belongs to the
    // value, and an empty name.
    Fill(list, {"a=1", "Key=2", "noeq", "c=x=y", "=empty"});

    EXPECT_EQ(list.Values("KEY"), "2");
    EXPECT_EQ(list.Values("c"), "x=y");
    EXPECT_EQ(list.Values("missing"), "");
    // An empty name is a name like others and finds "=empty"; it does not mean "not found".
    EXPECT_EQ(list.Values(""), "empty");
    EXPECT_EQ(list.Names(1), "Key");
    // Without a separator an entry has neither name nor value, so IndexOfName does not find "noeq"
    // either.
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.ValueFromIndex(3), "x=y");
    EXPECT_EQ(list.IndexOfName("C"), 3);
    EXPECT_EQ(list.IndexOfName("noeq"), -1);

    list.SetValue("A", "9");    // in place, with the caller's spelling
    list.SetValue("new", "v");  // at the end
    list.SetValue("key", "");   // deletes
    list.SetValue("gone", "");  // nothing to delete
    // "Key=2" is gone, which moves the later entries up by one: "c=x=y" now stands at index 2,
    // where the next step changes it.
    EXPECT_EQ(kvtest::Entries(list), (Lines{"A=9", "noeq", "c=x=y", "=empty", "new=v"}));

    // Replaces all that follows the first separator, so "x=y" becomes "z" and the name stays.
    list.SetValueFromIndex(2, "z");
    EXPECT_EQ(list[2], "c=z");

    // The separator is applied when an entry is read, so the next entry is split at the colon
    // without any conversion of the list.
    list.SetNameValueSeparator(':');
    list.Add("host:irc.example.org");
    EXPECT_EQ(list.Values("HOST"), "irc.example.org");
}

// Writing an entry by index raises on a sorted list, yet SetValue has to work there, both for new
// names and for existing ones.
TEST(TStringListValues, SetValueOnSortedListKeepsOrder)
{
    TStringList list;
    list.SetSorted(true);
    list.SetValue("m", "1");
    list.SetValue("b", "2");
    list.SetValue("x", "3");
    // Replaces "b=2" and leaves one entry for the name, still in its sorted place.
    list.SetValue("b", "22");
    EXPECT_EQ(kvtest::Entries(list), (Lines{"b=22", "m=1", "x=3"}));
    EXPECT_EQ(list.IndexOf("m=1"), 1);
}

// ---- TStringList: sorting and duplicates -----------------------------------------

TEST(TStringListSorted, DuplicatesIgnoreAcceptOrRaise)
{
    struct Case {
        TDuplicates dup;
        Lines expect;
    };
    const std::vector<Case> cases = {
        {dupIgnore, {"a", "b", "c"}},
        {dupAccept, {"a", "B", "b", "c"}}, // before the equal entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dup));
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.dup);
        // Added in falling order, each of the three belongs at the front, so Add returns 0 each
        // time.
        EXPECT_EQ(list.Add("c"), 0);
        EXPECT_EQ(list.Add("b"), 0);
        EXPECT_EQ(list.Add("a"), 0);
        // Equal to "b" when case is ignored. With dupIgnore the answer 1 is the index of the entry
        // already there; with dupAccept it is the place where "B" was inserted.
        const int again = list.Add("B");
        EXPECT_EQ(again, 1);
        EXPECT_EQ(kvtest::Entries(list), c.expect);
    }

    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupError);
    list.Add("x");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("X"); }), "String list does not allow duplicates");
    // The refused entry must not have been added before the exception was raised.
    EXPECT_EQ(list.Count(), 1);
}

TEST(TStringListSorted, FindIndexOfAndCaseSensitive)
{
    TStringList list;
    Fill(list, {"delta", "Alpha", "charlie", "bravo"});
    // Turning sorting on also sorts the entries that are already in the list.
    list.SetSorted(true);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"Alpha", "bravo", "charlie", "delta"}));

    int index = -1;
    EXPECT_TRUE(list.Find("CHARLIE", index));
    EXPECT_EQ(index, 2);
    // When nothing is found, index still receives an answer: the place that would keep the order.
    EXPECT_FALSE(list.Find("beta", index));
    EXPECT_EQ(index, 1); // where "beta" would go
    EXPECT_FALSE(list.Find("aaa", index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);

    // Bytes put "Zulu" before "bravo", since Z is 0x5A and b is 0x62. A lookup relies on the new
    // order, so the switch has to sort again at once.
    list.SetCaseSensitive(true); // resorts by bytes: upper case first
    list.Add("Zulu");
    EXPECT_EQ(kvtest::Entries(list), (Lines{"Alpha", "Zulu", "bravo", "charlie", "delta"}));
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);

    // A position chosen by the caller could break the order that lookups depend on, so both calls
    // are refused whatever the text is.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetStrings(0, "x"); }), "Operation not allowed on sorted list");
}

TEST(TStringListSorted, UnsortedIndexOfIgnoresCaseUnlessCaseSensitive)
{
    TStringList list;
    Fill(list, {"One", "two", "ONE"});
    // Both "One" and "ONE" match here; an unsorted list answers with the first.
    EXPECT_EQ(list.IndexOf("one"), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("one"), -1);
    EXPECT_EQ(list.IndexOf("ONE"), 2);
}

TEST(TStringListSorted, CustomSortIsStableAndSurvivesABadCompare)
{
    TStringList list;
    Fill(list, {"ccc", "a", "bb", "x", "dd"});
    // Compares lengths alone, so "a" and "x" tie, as do "bb" and "dd". A stable sort leaves such
    // pairs in their earlier order.
    list.CustomSort([](TStringList& l, int a, int b) { return int(l[a].size()) - int(l[b].size()); });
    EXPECT_EQ(kvtest::Entries(list), (Lines{"a", "x", "bb", "dd", "ccc"}));

    // A compare function that answers at random must not break the list.
    Lines many;
    for (int i = 0; i < 300; ++i)
        many.push_back(std::to_string(i));
    Fill(list, many);
    // A fixed seed makes the run repeatable. The answers of -1, 0 or 1 contradict each other,
    // which std::sort, for one, does not permit of a comparison.
    std::mt19937 rng(7);
    list.CustomSort([&](TStringList&, int, int) { return int(rng() % 3) - 1; });
    Lines after = kvtest::Entries(list);
    // The order after such a sort means nothing, so both sides are sorted as text and compared: no
    // entry may be lost or doubled.
    std::sort(after.begin(), after.end());
    std::sort(many.begin(), many.end());
    EXPECT_EQ(after, many);
}

// ---- TStringList: index errors ---------------------------------------------------

TEST(TStringListErrors, OutOfRangeIndexRaisesWithTheIndex)
{
    TStringList list;
    Fill(list, {"a", "b"});
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The calls share one list of two entries, so each has to raise before it changes anything.
    // The comparison after the loop checks that. Exchange(0, 7) reports the index that is wrong
    // and not the first one.
    const std::vector<Case> cases = {
        {"Get", [&] { (void)list[2]; }, "List index out of bounds (2)"},
        {"Get -1", [&] { (void)list.Strings(-1); }, "List index out of bounds (-1)"},
        {"Set", [&] { list.SetStrings(5, "x"); }, "List index out of bounds (5)"},
        {"Delete", [&] { list.Delete(2); }, "List index out of bounds (2)"},
        {"Insert", [&] { list.Insert(3, "x"); }, "List index out of bounds (3)"},
        {"Objects", [&] { (void)list.Objects(9); }, "List index out of bounds (9)"},
        {"Exchange", [&] { list.Exchange(0, 7); }, "List index out of bounds (7)"},
        {"Move", [&] { list.Move(4, 0); }, "List index out of bounds (4)"},
        {"Names", [&] { (void)list.Names(2); }, "List index out of bounds (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageOf<EStringListError>(c.call), c.message);
    }
    EXPECT_EQ(kvtest::Entries(list), (Lines{"a", "b"}));
    list.Insert(2, "c"); // at the end is allowed
    EXPECT_EQ(list[2], "c");
}

// ---- TStringList: objects, changes, copies ---------------------------------------

TEST(TStringListObjects, OwnsObjectsFreesOnDeleteClearAndDestruction)
{
    int deaths = 0;
    {
        // true makes the list own its objects: it deletes them when their entries go away.
        TStringList list(true);
        list.AddObject("a", new Counted(deaths));
        list.AddObject("b", new Counted(deaths));
        list.AddObject("c", new Counted(deaths));
        list.Delete(0);
        EXPECT_EQ(deaths, 1);
        // An implementation that deletes and inserts again would free the object here, and the
        // count would rise.
        list.Move(1, 0); // moving keeps the objects
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(list.IndexOfObject(list.Objects(0)), 0);
        list.Clear();
        EXPECT_EQ(deaths, 3);
        // Left in the list on purpose, so the destructor of the list has to free it and bring the
        // count to 4.
        list.AddObject("d", new Counted(deaths));
    }
    EXPECT_EQ(deaths, 4);

    // Lives on the stack, so a list that freed it would do more than spoil the count.
    Counted kept(deaths);
    {
        TStringList list; // not owning
        list.AddObject("k", &kept);
        EXPECT_EQ(list.Objects(0), &kept);
        list.Delete(0);
    }
    EXPECT_EQ(deaths, 4);
}

TEST(TStringListObjects, OnChangeFiresAfterChangesAndOnceForAnUpdate)
{
    TStringList list;
    int changes = 0;
    int seenCount = -1;
    // Reads the list from inside the callback, which shows that the change is complete by then and
    // that the list can be used.
    list.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
        seenCount = list.Count();
    };
    list.Add("a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seenCount, 1);
    list.SetStrings(0, "b");
    list.Delete(0);
    EXPECT_EQ(changes, 3);

    list.BeginUpdate();
    list.Add("x");
    list.Add("y");
    // Updates nest: the inner EndUpdate reports nothing, and the outer one fires a single time for
    // all the changes.
    list.BeginUpdate();
    list.SetText("p\nq\nr");
    list.EndUpdate();
    EXPECT_EQ(changes, 3);
    list.EndUpdate();
    EXPECT_EQ(changes, 4);
    // SetText replaced "x" and "y", so the callback saw the three lines p, q and r.
    EXPECT_EQ(seenCount, 3);
}

TEST(TStringListObjects, ExchangeMoveAddStringsAssignEquals)
{
    TStringList list;
    Fill(list, {"a", "b", "c", "d"});
    list.Exchange(0, 3);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"d", "b", "c", "a"}));
    // The target index counts after the removal: taking "d" out leaves b c a, and putting it in at
    // 2 gives b c d a.
    list.Move(0, 2);
    EXPECT_EQ(kvtest::Entries(list), (Lines{"b", "c", "d", "a"}));

    TStringList other;
    Fill(other, {"x"});
    other.AddStrings(list);
    EXPECT_EQ(kvtest::Entries(other), (Lines{"x", "b", "c", "d", "a"}));
    // A loop that runs up to the current count would chase its own additions and not end. Five
    // entries have to become ten.
    other.AddStrings(other); // adds its own entries once
    EXPECT_EQ(other.Count(), 10);

    TStringList copy;
    copy.Assign(list);
    EXPECT_TRUE(copy.Equals(list));
    // Equals tells "B" from "b", although IndexOf on a list with default settings does not.
    copy.SetStrings(0, "B");
    EXPECT_FALSE(copy.Equals(list));

    TPersistent plain;
    // Assign takes any TPersistent, so a source of the wrong kind shows up at run time, and the
    // message names both classes.
    EXPECT_EQ(MessageOf<EConvertError>([&] { copy.Assign(plain); }),
              "Cannot assign a TPersistent to a TStringList");
    EXPECT_TRUE(copy.Equals(copy));
}

// ---- TStringList: files -------------------------------------------------------------

using TStringListFiles = TempFolder;

TEST_F(TStringListFiles, SaveWritesTextAndLoadDropsTheByteOrderMark)
{
    TStringList list;
    Fill(list, {"first", "\xE4\xF6\xFC", ""});
    list.SaveToFile(Path("out.txt"));
    // The bytes are written as they are, without conversion to UTF-8 and without a byte order
    // mark. The empty third entry accounts for the last CR LF.
    EXPECT_EQ(ReadBytes(Path("out.txt")), "first\r\n\xE4\xF6\xFC\r\n\r\n");

    WriteBytes(Path("bom.txt"), "\xEF\xBB\xBFone\ntwo");
    list.LoadFromFile(Path("bom.txt"));
    EXPECT_EQ(kvtest::Entries(list), (Lines{"one", "two"}));
}

TEST_F(TStringListFiles, MissingFileRaisesEFOpenError)
{
    TStringList list;
    Fill(list, {"kept"});
    const std::string name = Path("nope.txt");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { list.LoadFromFile(name); }),
              "Cannot open file \"" + name + "\". No such file or directory");
    // A failed load must leave the old entries, so the file has to be opened before the list is
    // cleared.
    EXPECT_EQ(kvtest::Entries(list), (Lines{"kept"}));
    EXPECT_EQ(MessageOf<EFCreateError>([&] { list.SaveToFile(Path("no/such/dir.txt")); }),
              "Cannot create file \"" + Path("no/such/dir.txt") + "\". No such file or directory");
}

// ---- TList and TObjectList ----------------------------------------------------------

TEST(TList, AddInsertRemoveExtractAndOrder)
{
    int a = 1, b = 2, c = 3, d = 4;
    TList list;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&c), 1);
    list.Insert(1, &b);
    // 3 equals the count at this point, so this insertion appends.
    list.Insert(3, &d);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Last(), &d);
    EXPECT_EQ(list[2], &c);
    EXPECT_EQ(list.IndexOf(&b), 1);

    // Remove answers with the index where the entry was, or -1 if it is not there; Extract answers
    // with the pointer itself, or null.
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), -1);
    EXPECT_EQ(list.Extract(&c), &c);
    EXPECT_EQ(list.Extract(&c), nullptr);
    EXPECT_EQ(list.Count(), 2);

    // The list now holds a, d, c and b, so the sort by the numbers behind the pointers has
    // something to do.
    list.Add(&c);
    list.Add(&b);
    list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list[2], &c);
    EXPECT_EQ(list[3], &d);

    list.Exchange(0, 3); // d b c a
    list.Move(0, 2);     // b c d a
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[2], &d);
    EXPECT_EQ(list[3], &a);

    // Growing the list fills the two new places with null, and Pack takes them out again: 4, 6, 4.
    list.SetCount(6);
    EXPECT_EQ(list[5], nullptr);
    list.Pack();
    EXPECT_EQ(list.Count(), 4);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TList, OutOfRangeRaisesEListError)
{
    TList list;
    int x = 0;
    list.Add(&x);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // Declared before the table because its lambdas refer to it.
    TList empty;
    const std::vector<Case> cases = {
        {"Items", [&] { (void)list.Items(1); }, "List index out of bounds (1)"},
        {"Delete", [&] { list.Delete(-1); }, "List index out of bounds (-1)"},
        {"Insert", [&] { list.Insert(2, &x); }, "List index out of bounds (2)"},
        {"Move", [&] { list.Move(0, 1); }, "List index out of bounds (1)"},
        {"First of empty", [&] { (void)empty.First(); }, "List index out of bounds (0)"},
        {"Last of empty", [&] { (void)empty.Last(); }, "List index out of bounds (-1)"},
        {"Count", [&] { list.SetCount(-1); }, "List count out of bounds (-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string m = MessageOf<EListError>(c.call);
        EXPECT_EQ(m, c.message);
    }
    // EStringListError is caught first, so it would be noticed even if it could also be caught as
    // an EListError.
    bool notStringListError = true;
    try {
        list.Delete(5);
    } catch (const EStringListError&) {
        notStringListError = false;
    } catch (const EListError&) {
    }
    EXPECT_TRUE(notStringListError);
}

// Follows six objects through deaths: Delete makes it 1, Remove 2, Extract leaves it at 2,
// SetItems makes it 3, the end of the list 5 and the delete by the test 6.
TEST(TObjectList, FreesWhatItOwnsButNotWhatIsExtracted)
{
    int deaths = 0;
    Counted* extracted = nullptr;
    {
        TObjectList<Counted> list;
        for (int i = 0; i < 5; ++i)
            list.Add(new Counted(deaths));
        list.Delete(0);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(list.Remove(list[0]), 0);
        EXPECT_EQ(deaths, 2);
        // After this the test owns the object and has to delete it itself, which it does once the
        // list is gone.
        extracted = list.Extract(list.Last());
        EXPECT_EQ(deaths, 2);
        list.SetItems(0, new Counted(deaths)); // replacing frees the old entry
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.ClassName(), "TObjectList");
    }
    EXPECT_EQ(deaths, 5);
    delete extracted;
    EXPECT_EQ(deaths, 6);

    // The list below is told not to own its entries, so clearing it leaves this stack object
    // alone.
    Counted kept(deaths);
    {
        TObjectList<Counted> list(false);
        list.Add(&kept);
        list.Clear();
    }
    EXPECT_EQ(deaths, 6);
}

// ---- streams ------------------------------------------------------------------------

using TFileStreamTest = TempFolder;

TEST_F(TFileStreamTest, CreateWriteSeekReadSize)
{
    const std::string name = Path("data.bin");
    {
        // The block closes the file before it is read back by other means.
        TFileStream out(name, fmCreate);
        out.WriteBuffer("hello world", 11);
        EXPECT_EQ(out.Position(), 11);
        EXPECT_EQ(out.Size(), 11);
        // Five back from the end of 11 is 6, the w of "world", so the next write replaces that
        // word and the size stays 11.
        EXPECT_EQ(out.Seek(-5, soFromEnd), 6);
        out.WriteBuffer("WORLD", 5);
        EXPECT_EQ(out.FileName(), name);
    }
    EXPECT_EQ(ReadBytes(name), "hello WORLD");

    TFileStream in(name, fmOpenRead | fmShareDenyNone);
    char buf[16] = {};
    in.SetPosition(6);
    // Read may return less than was asked for: 5 of 16 here, and 0 at the end, without an
    // exception.
    EXPECT_EQ(in.Read(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "WORLD");
    EXPECT_EQ(in.Read(buf, 4), 0);
    EXPECT_EQ(in.Seek(2, soFromBeginning), 2);
    EXPECT_EQ(in.Seek(3, soCurrent), 5);
    // A seek to before the start answers -1 and leaves the position at 5.
    EXPECT_EQ(in.Seek(-1, soFromBeginning), -1);
    EXPECT_EQ(in.Position(), 5);
    in.SetPosition(8);
    // From 8 there are 3 bytes left. ReadBuffer, unlike Read, insists on the full count and
    // raises.
    EXPECT_EQ(MessageOf<EReadError>([&] { in.ReadBuffer(buf, 4); }), "Stream read error");
    EXPECT_EQ(MessageOf<EWriteError>([&] { in.WriteBuffer("x", 1); }), "Stream write error");

    {
        // The reading stream is still open, so this second open has to succeed beside it.
        TFileStream rw(name, fmOpenReadWrite);
        rw.SetSize(5);
        // SetSize moves the position to the new end, even though this stream had not read or
        // written anything, so "!" lands right after "hello".
        EXPECT_EQ(rw.Position(), 5);
        rw.WriteBuffer("!", 1);
    }
    EXPECT_EQ(ReadBytes(name), "hello!");
}

TEST_F(TFileStreamTest, OpenFailuresNameTheFileAndTheReason)
{
    struct Case {
        std::string name;
        unsigned mode;
        std::string message;
    };
    // The directory has to exist, or these rows would report a missing file and not "Is a
    // directory".
    QDir().mkpath(QString::fromStdString(Path("folder")));
    const std::vector<Case> cases = {
        {Path("missing.bin"), fmOpenRead, "Cannot open file \"" + Path("missing.bin") + "\". No such file or directory"},
        {Path("missing.bin"), fmOpenReadWrite, "Cannot open file \"" + Path("missing.bin") + "\". No such file or directory"},
        {Path("folder"), fmOpenRead, "Cannot open file \"" + Path("folder") + "\". Is a directory"},
        {Path("none/x.bin"), fmCreate, "Cannot create file \"" + Path("none/x.bin") + "\". No such file or directory"},
        {Path("folder"), fmCreate | fmShareExclusive, "Cannot create file \"" + Path("folder") + "\". Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode decides the exception class: creating raises EFCreateError, opening raises
        // EFOpenError.
        if (c.mode == fmCreate || c.mode == (fmCreate | fmShareExclusive))
            EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream s(c.name, c.mode); }), c.message);
        else
            EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream s(c.name, c.mode); }), c.message);
    }
    // Opening for reading and writing must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("missing.bin"))));
    // C file functions stop at the zero byte and would create "cut". Such a name has to be refused
    // as a whole.
    EXPECT_THROW(TFileStream(Path("cut") + std::string("\0.bin", 5), fmCreate), EFCreateError);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("cut"))));

    // A relative name is reported as the absolute path.
    const std::string cwd = QDir::currentPath().toStdString();
    EXPECT_EQ(MessageOf<EFOpenError>([] { TFileStream s("kv-no-such-file.bin", fmOpenRead); }),
              "Cannot open file \"" + cwd + "/kv-no-such-file.bin\". No such file or directory");
}

TEST_F(TFileStreamTest, MemoryStreamFileRoundTripAndCopyFrom)
{
    TMemoryStream mem;
    mem.WriteBuffer("abc", 3);
    // The size is 3 here, so bytes 3 to 5 become the gap and "z" at 6 makes the size 7.
    mem.SetPosition(6); // writing past the end fills with zeros
    mem.WriteBuffer("z", 1);
    EXPECT_EQ(mem.Size(), 7);
    EXPECT_EQ(std::string(static_cast<char*>(mem.Memory()), 7), std::string("abc\0\0\0z", 7));
    mem.SetSize(4);
    // The position was 7 and is pulled back to the new end.
    EXPECT_EQ(mem.Position(), 4);
    mem.SaveToFile(Path("mem.bin"));
    EXPECT_EQ(ReadBytes(Path("mem.bin")), std::string("abc\0", 4));

    TMemoryStream loaded;
    loaded.LoadFromFile(Path("mem.bin"));
    EXPECT_EQ(loaded.Size(), 4);

    TStringStream text("0123456789");
    text.SetPosition(3);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(text, 4), 4);
    EXPECT_EQ(std::string(static_cast<char*>(part.Memory()), 4), "3456");
    // A count of 0 also rewinds the source, which stood at 7, and copies all 10 bytes behind the 4
    // already there. That leaves the source at its end, so the next copy of one byte fails.
    EXPECT_EQ(part.CopyFrom(text, 0), 10); // 0: the whole source
    EXPECT_EQ(part.Size(), 14);
    EXPECT_EQ(MessageOf<EReadError>([&] { part.CopyFrom(text, 1); }), "Stream read error");

    mem.Clear();
    EXPECT_EQ(mem.Size(), 0);
    EXPECT_EQ(mem.Memory(), nullptr);
}

TEST(TStringStream, WritesInPlaceAndReadsStrings)
{
    TStringStream s("hello world");
    EXPECT_EQ(s.ReadString(5), "hello");
    // Reading left the position at 5, so this overwrites the blank and inserts nothing.
    s.WriteString("_");
    EXPECT_EQ(s.DataString(), "hello_world");
    EXPECT_EQ(s.Seek(-5, soFromEnd), 6);
    // Asking for more than is left gives the rest and does not raise.
    EXPECT_EQ(s.ReadString(100), "world");
    // A position past the end is held at 11, so the next write appends and leaves no gap, unlike
    // the memory stream above.
    EXPECT_EQ(s.Seek(50, soFromBeginning), 11);
    s.WriteString("!");
    EXPECT_EQ(s.DataString(), "hello_world!");
    s.SetSize(5);
    EXPECT_EQ(s.DataString(), "hello");
    EXPECT_EQ(s.Position(), 5);
}
