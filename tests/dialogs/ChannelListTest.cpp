// The channel list's rows, filter and file, and its window on the
// offscreen platform (no session: rows are added as a listing would).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>

#include "rtl/SysUtils.h"
#include "support/TestEnvironment.h"
#include "ui/ChanSettingList.h"
#include "ui/FrmChannelListSource.h"

namespace {

// One row of the filter table; Why is printed when the row fails, so it has to say what the row is
// about.
struct FilterCase {
    const char* Why;
    TListFilter Filter;
    const char* Name;
    int32_t Users;
    const char* Topic;
    bool Passes;
};

// Starts from the default filter, so a row names just the fields it changes. The parameter is a
// plain function pointer: a lambda passed here may not capture anything.
TListFilter With(void (*change)(TListFilter&))
{
    TListFilter f;
    change(f);
    return f;
}

TEST(ListFilter, Cases)
{
    // The last field is the expected answer for the whole filter, so a row changes one thing and
    // leaves the other tests passing. With HideMatch "a?c", "#xabcx" is hidden because "abc" lies
    // inside it, while "#ac" has no character for the '?'. The rows with a trailing or lone ','
    // pin down that an empty word is skipped: taken as a pattern, it would be found in every name.
    // In "#caf\xc3\xa9" the last two bytes are 195 and 169, both above 126.
    const FilterCase cases[] = {
        {"defaults pass a plain name", {}, "#linux", 5, "talk", true},
        {"a dot after the first character", {}, "#lin.ux", 5, "", false},
        {"a one-character name always passes", {}, ".", 5, "", true},
        {"a blank, '}' and '~' reject", {}, "#a}b", 5, "", false},
        {"bytes above 126 reject", {}, "#caf\xc3\xa9", 5, "", false},
        {"'@[\\]^_|' and digits are allowed", {}, "#a@[\\]^_|9", 5, "", true},
        {"the first character is not checked", {}, "+chan", 5, "", true},
        {"alphanumeric test off", With([](TListFilter& f) { f.AlphaNum = false; }), "#lin.ux", 5, "", true},
        {"below MinCnt", {}, "#a", 0, "", false},
        {"above MaxCnt", With([](TListFilter& f) { f.MaxCnt = 10; }), "#a", 11, "", false},
        {"both words in the name", With([](TListFilter& f) { f.Matches = "deb,ian"; }), "#DEBIAN", 3, "", true},
        {"one word missing", With([](TListFilter& f) { f.Matches = "deb,arch"; }), "#debian", 3, "", false},
        {"matches searches the topic", With([](TListFilter& f) { f.SearchType = 1; f.Matches = "rust"; }),
         "#x", 3, "All about Rust", true},
        {"name or topic", With([](TListFilter& f) { f.SearchType = 2; f.Matches = "x all"; }), "#x", 3,
         "All about Rust", true},
        {"an unknown search type passes", With([](TListFilter& f) { f.SearchType = 7; f.Matches = "zzz"; }),
         "#x", 3, "", true},
        {"'?' stands for one character", With([](TListFilter& f) { f.Hide = true; f.HideMatch = "a?c"; }),
         "#xabcx", 3, "", false},
        {"'?' needs a character", With([](TListFilter& f) { f.Hide = true; f.HideMatch = "a?c"; }), "#ac", 3,
         "", true},
        {"hide patterns off", With([](TListFilter& f) { f.HideMatch = "a"; }), "#a", 3, "", true},
        {"a trailing ',' in the hide patterns hides nothing more",
         With([](TListFilter& f) { f.Hide = true; f.HideMatch = "zz,"; }), "#a", 3, "", true},
        {"a trailing ',' in matches", With([](TListFilter& f) { f.Matches = "a,"; }), "#a", 3, "", true},
        {"only commas", With([](TListFilter& f) { f.Matches = ",,"; }), "#a", 3, "", true},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(PassesListFilter(c.Filter, c.Name, c.Users, c.Topic), c.Passes) << c.Why;
}

// Copies the names in the list's present order, so a whole ordering can be compared at once.
std::vector<std::string> Names(const TChanSettingList& list)
{
    std::vector<std::string> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i].Name);
    return r;
}

TEST(ChanSettingList, MergedBatchesGiveTheFullSortsOrder)
{
    // A fixed seed gives the same names in each run. Four letters out of four choices make 256
    // names at most, so 1000 rows are bound to hold duplicates, and the mixed case would show a
    // comparison that minds case.
    std::mt19937 random(7);
    TChanSettingList list;
    std::vector<std::string> all;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "#";
        for (int k = 0; k < 4; ++k)
            name += "aBcD"[random() % 4];
        all.push_back(name);
        list.Add(name, i, "");
        // Sorts after rows 75, 150 and so on up to 975, so each sort meets a sorted part followed
        // by 75 new rows. The last 25 rows are left for the sort after the loop.
        if (i % 75 == 74)
            list.SortByName();
    }
    list.SortByName();
    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return rtl::CompareText(a, b) < 0;
    });
    // Equal names are the same text here, since each letter occurs in one case only. The
    // comparison therefore proves the order of names, not which of two equal rows comes first.
    EXPECT_EQ(Names(list), all);

    // After another column's order, a name sort starts from scratch.
    list.Sort(TChanSortColumn::Users);
    // Users was filled with the loop counter, so ascending order puts 0 in the first row and 999
    // in the last.
    EXPECT_EQ(list[0].Users, 0);
    EXPECT_EQ(list[999].Users, 999);
    // The rows now stand in Users order, so merging one new name into them would give a wrong
    // result; the name sort has to order all 1001 rows again. "#0" must come first because '0'
    // sorts before any letter.
    list.Add("#0", 5, "");
    list.SortByName();
    EXPECT_EQ(list[0].Name, "#0");
    const std::vector<std::string> after = Names(list);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end(),
                               [](const std::string& a, const std::string& b) { return rtl::CompareText(a, b) < 0; }));
}

// An unreadable file gives a text of its own, so it can't be mistaken for an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
}

TEST(ChanSettingList, FileHoldsTheCountThenEachNameAndTopicAfterItsLength)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("list.dat").toStdString();
    TChanSettingList list;
    std::string error;
    ASSERT_TRUE(list.SaveToFile(path, error)) << error;
    // An empty list still writes its count, a four-byte zero.
    EXPECT_EQ(ReadAll(QString::fromStdString(path)), QByteArray(4, '\0'));

    list.Add("#ab", 9, "hi");
    list.Add("#c", 1, "");
    ASSERT_TRUE(list.SaveToFile(path, error)) << error;
    // Numbers take four bytes, lowest byte first: the count 2, then 3 and "#ab", 2 and "hi", 2 and
    // "#c", and 0 for the empty topic, 27 bytes in all. The user counts 9 and 1 are not stored.
    // The length is passed explicitly because the text contains zero bytes, at which a plain C
    // string would end.
    const QByteArray expected("\x02\0\0\0" "\x03\0\0\0#ab" "\x02\0\0\0hi" "\x02\0\0\0#c" "\0\0\0\0", 4 + 7 + 6 + 6 + 4);
    EXPECT_EQ(ReadAll(QString::fromStdString(path)), expected);

    // The folder "missing" does not exist, so the file can't be created; the failure comes back as
    // false with a text in error.
    EXPECT_FALSE(list.SaveToFile(dir.filePath("missing/list.dat").toStdString(), error));
    EXPECT_FALSE(error.empty());
}

TEST(ChanSettingList, HoldsAtMostTheLimit)
{
    TChanSettingList list;
    // The same name is added each time, which also shows that duplicates count as rows of their
    // own.
    for (int i = 0; i < MaxChannelListRows; ++i)
        ASSERT_TRUE(list.Add("#c", 1, ""));
    // A refused row is reported by false and leaves the count as it was.
    EXPECT_FALSE(list.Add("#one-more", 1, ""));
    EXPECT_EQ(list.Count(), MaxChannelListRows);
}

TEST(ChannelList, NamesArePackedIntoLinesThatFit)
{
    EXPECT_EQ(PackedNameLines("JOIN", {"#a", "#b"}), std::vector<std::string>{"JOIN #a,#b"});
    // One hundred names of 20 characters are far more than one line holds. Twenty-four of them
    // with their commas take 503 characters, 509 with "NAMES "; a twenty-fifth would make 530.
    std::vector<std::string> many(100, std::string(20, 'x'));
    const auto lines = PackedNameLines("NAMES", many);
    ASSERT_GT(lines.size(), 1u);
    size_t names = 0;
    for (const std::string& l : lines) {
        // An IRC line is at most 512 bytes including its closing CR LF, which leaves 510 for the
        // text.
        EXPECT_LE(l.size(), 510u);
        EXPECT_EQ(l.rfind("NAMES ", 0), 0u);
        // A line with n commas carries n + 1 names; the sum over the lines shows that no name was
        // lost or repeated at a line break.
        names += size_t(std::count(l.begin(), l.end(), ',')) + 1;
    }
    EXPECT_EQ(names, many.size());
}

TEST(ChannelListWindow, SortsTypesAheadKeepsTheSelectionAndIsPictured)
{
    auto* frm = new TFrmChannelList;
    // The users run from 10 for "#zulu" to 60 for "#yankee", so name order and users order put
    // "#zulu" at opposite ends.
    const char* names[] = {"#zulu", "#alpha", "#Mike", "#bravo", "#kelvarn", "#yankee"};
    for (int i = 0; i < 6; ++i)
        frm->AddChannel(names[i], 10 * (i + 1), std::string("Topic of ") + names[i]);
    // Six rows are sorted by an explicit call; the 75 rows added further down get no such call.
    frm->SortRows();
    EXPECT_EQ(frm->windowTitle(), "Channel List: 6 Channels");
    EXPECT_EQ(frm->ListView1->model()->index(0, 0).data().toString(), "#alpha");
    EXPECT_EQ(frm->ListView1->model()->index(5, 1).data().toString(), "10");
    frm->show();
    // The keys typed below need a window that is up and a list that has the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm, kvtest::kWaitCap));
    frm->ListView1->setFocus();

    // The typed start of the last row's name selects it.
    QTest::keyClicks(frm->ListView1, "#z");
    EXPECT_EQ(frm->ListView1->currentIndex().row(), 5);
    EXPECT_TRUE(frm->ListView1->selectionModel()->isRowSelected(5, {}));

    // The users column sorts by count; the selected row goes with its row.
    frm->ListView1->horizontalHeader()->sectionClicked(1);
    // "#zulu" has the smallest count, 10, and moves from the last row to the first.
    EXPECT_EQ(frm->ListView1->model()->index(0, 0).data().toString(), "#zulu");
    EXPECT_EQ(frm->ListView1->currentIndex().row(), 0);
    EXPECT_TRUE(frm->ListView1->selectionModel()->isRowSelected(0, {}));

    // Seventy-five more rows sort by name again, merged with the others.
    for (int i = 0; i < 75; ++i)
        frm->AddChannel("#m" + std::to_string(100 + i), 2, "");
    EXPECT_EQ(frm->windowTitle(), "Channel List: 81 Channels");
    EXPECT_EQ(frm->ListView1->model()->index(0, 0).data().toString(), "#alpha");
    // The name is looked up through the current index, since the row number changes with the sort;
    // what must stay is the channel.
    EXPECT_EQ(frm->ListView1->model()->index(frm->ListView1->currentIndex().row(), 0).data().toString(), "#zulu");

    frm->ListView1->selectAll();
    // Emitting the signal by hand updates the menu's texts without opening it. The caption is
    // plural for several selected rows and singular for one.
    emit frm->PopupMenu->aboutToShow();
    EXPECT_EQ(frm->findChild<QAction*>("JoinChannel1")->text(), "&Join Channels");
    frm->ListView1->clearSelection();
    frm->ListView1->selectRow(0);
    emit frm->PopupMenu->aboutToShow();
    EXPECT_EQ(frm->findChild<QAction*>("JoinChannel1")->text(), "&Join Channel");

    frm->ListView1->scrollToTop();
    ASSERT_TRUE(frm->grab().save(QDir(KV_BUILD_DIR).filePath("channel-list.png")));
    // Without a session nothing is listing: it closes.
    EXPECT_TRUE(frm->close());
}

} // namespace
