/*
 * Exercises the nick list control through its public calls, its events and simulated input.
 * Entries carry a level that gives them a symbol, an image, a place in the counts and the leading
 * digit of their sort key. Adding puts an entry at the end, and Resort orders the rows; level
 * changes and renames move the entry themselves. The selection exists twice, live in the widget
 * and saved in the entries, and much of what is checked concerns when one is copied to the other.
 * Tests that click, drop or grab pixels have to call Show first.
 */
#include "ui/KNickList.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace {

// Gives the rows in list order with their level symbols, so that one comparison checks order and
// text together.
std::vector<std::string> Texts(const TKNickList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Nick(i)->DisplayText());
    return out;
}

// The rows come in ascending order, whatever order they were selected in.
std::vector<int> SelectedRows(const TKNickList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i)
        if (list.ItemSelected(i))
            out.push_back(i);
    return out;
}

// Passes -1 for the image and both colours to ask for the defaults. The result is null when the
// list refuses the nick.
TNickInfo* Add(TKNickList& list, const std::string& nick, TNickLevel level = nlNormal)
{
    return list.AddNick(nick, "user@host", -1, -1, -1, level, 0);
}

class NickListTest : public ::testing::Test {
protected:
    // A fixed font and size keep the row positions used for clicks the same from one machine to
    // another.
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        list.setFont(font);
        list.resize(160, 300);
    }

    // Waits until the window is really on screen, since clicks and grabs depend on laid-out rows.
    void Show()
    {
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, kvtest::kWaitCap));
    }

    // The point is in viewport coordinates, which is why the mouse events go to the viewport and
    // not to the list.
    QPoint RowCenter(int row) { return list.visualRect(list.model()->index(row, 0)).center(); }

    TKNickList list;
};

TEST(NickListText, StripNickSymbolAndLevelChar)
{
    struct Case {
        std::string in, symbol, level;
    };
    // At most one character is taken off, so "@@x" keeps its second sign, and a leading blank
    // protects what follows. The two functions differ on sort digits: StripLevelChar also removes
    // the 3 from "3dnick", but leaves the 6 of "6six" because 6 is no level digit.
    const std::vector<Case> cases = {
        {"@op", "op", "op"},       {".owner", "owner", "owner"}, {"%half", "half", "half"},
        {"+voice", "voice", "voice"}, {"plain", "plain", "plain"}, {"@@x", "@x", "@x"},
        {"3dnick", "3dnick", "dnick"}, {"6six", "6six", "6six"},  {"", "", ""},
        {"  ", "  ", "  "},           {"@", "", ""},               {" @x", " @x", " @x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TKNickList::StripNickSymbol(c.in), c.symbol);
        EXPECT_EQ(TKNickList::StripLevelChar(c.in), c.level);
    }
}

TEST_F(NickListTest, SymbolsAndDuplicateAdds)
{
    list.SetUseSymbols(true);
    std::vector<std::pair<TNickInfo*, int>> added;
    TNickCount lastCount{};
    // Records each call, so the test can see that a refused duplicate is reported too, with a null
    // entry.
    list.OnAddNick = [&](TKNickList*, TNickInfo* info, int count, const TNickCount& levels) {
        added.push_back({info, count});
        lastCount = levels;
    };

    TNickInfo* op = Add(list, "Bob", nlOp);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->DisplayText(), "@Bob");
    EXPECT_EQ(op->GetNick(), "Bob");
    // The key is the level digit followed by the nick in lower case, without the symbol.
    EXPECT_EQ(op->SortKey(), "1bob");
    EXPECT_EQ(op->Host, "user@host");

    // The op's item reads "@Bob", so a plain "Bob" is still new.
    TNickInfo* plain = Add(list, "Bob", nlNormal);
    ASSERT_NE(plain, nullptr);
    // The duplicate check compares the bare nick with the texts shown, ignoring case. "@Bob"
    // therefore does not block "Bob", but "Bob" blocks "bOB" even at voice level, where it would
    // have read "+bOB".
    EXPECT_EQ(plain->DisplayText(), "Bob");
    // Now "bob" is shown: nothing is added, yet the event fires with none.
    EXPECT_EQ(Add(list, "bOB", nlVoice), nullptr);
    EXPECT_EQ(Add(list, "@bob", nlOp), nullptr); // its level character is dropped first

    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0], std::make_pair(op, 1));
    EXPECT_EQ(added[1], std::make_pair(plain, 2));
    // The count stays at 2 because nothing was added.
    EXPECT_EQ(added[2], std::make_pair(static_cast<TNickInfo*>(nullptr), 2));
    // The counts run from owner through op, half-op and voice to normal, so this is one op and one
    // normal nick.
    EXPECT_EQ(lastCount, (TNickCount{0, 1, 0, 0, 1}));
    EXPECT_EQ(list.Count(), 2);

    // A nick that is only a level character is refused.
    EXPECT_EQ(Add(list, "@"), nullptr);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(NickListTest, LevelSymbolsAndImages)
{
    list.SetUseSymbols(true);
    list.SetUseNickImages(true);
    // Four different numbers show which setting an entry took its image from; owners have none of
    // their own and share the op's 7.
    list.NickImages().OpImageIndex = 7;
    list.NickImages().SubOpImageIndex = 8;
    list.NickImages().VoiceImageIndex = 9;
    list.NickImages().NormalImageIndex = 10;
    struct Case {
        TNickLevel level;
        std::string text;
        int image;
        char digit;
    };
    const std::vector<Case> cases = {
        {nlOwner, ".a", 7, '0'}, {nlOp, "@b", 7, '1'},  {nlSubOp, "%c", 8, '2'},
        {nlVoice, "+d", 9, '3'}, {nlNormal, "e", 10, '4'}, {9, "f", 42, '5'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 42 is the image the caller asks for. A known level replaces it with its own, so it
        // survives only for the unknown level 9, which also gets the last sort digit, 5.
        TNickInfo* info = list.AddNick(TKNickList::StripNickSymbol(c.text), "", 42, -1, -1, c.level, 0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->DisplayText(), c.text);
        EXPECT_EQ(info->ImageIndex, c.image);
        EXPECT_EQ(info->SortKey()[0], c.digit);
        EXPECT_EQ(info->Level(), c.level);
    }
    // Level 9 is not counted.
    EXPECT_EQ(list.NickCount(), (TNickCount{1, 1, 1, 1, 1}));
}

TEST_F(NickListTest, SortsByLevelThenNickWithSymbolNicksLast)
{
    list.SetUseSymbols(true);
    // The nicks go in out of order on purpose, with mixed case, a leading digit, symbols and an
    // unknown level.
    Add(list, "zed");
    Add(list, "_under");
    Add(list, "Alice");
    Add(list, "bob", nlVoice);
    Add(list, "[x]", nlOp);
    Add(list, "carol", nlOp);
    Add(list, "Boss", nlOwner);
    Add(list, "half", nlSubOp);
    Add(list, "9lives");
    Add(list, "alan");
    Add(list, "odd", 7);
    // Added at the end until the caller sorts.
    EXPECT_EQ(list.Nick(0)->DisplayText(), "zed");
    list.Resort();
    // Level decides first, and the unknown level 7 comes after the normal nicks. Within a level
    // case is ignored, so alan precedes Alice, digits come before letters, and nicks that begin
    // with a symbol follow the letters, as [x] does after carol.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{".Boss", "@carol", "@[x]", "%half", "+bob", "9lives",
                                                    "alan", "Alice", "zed", "_under", "odd"}));
}

TEST_F(NickListTest, LevelChangeMovesEntryAndKeepsSavedSelectionAside)
{
    list.SetUseSymbols(true);
    for (const char* n : {"amy", "dan", "zoe"})
        Add(list, n, nlVoice);
    Add(list, "bert", nlOp);
    Add(list, "xena");
    list.Resort();
    ASSERT_EQ(Texts(list), (std::vector<std::string>{"@bert", "+amy", "+dan", "+zoe", "xena"}));

    Show();
    // The user selects xena; mouse up saves the selection into the entries.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCenter(4));
    ASSERT_EQ(SelectedRows(list), std::vector<int>{4});
    // This is the saved copy of the selection, held in the entry itself and so able to outlast a
    // rebuild of the rows.
    EXPECT_TRUE(list.Nick(4)->Selected);

    struct Change {
        TNickInfo* info;
        TNickCount counts;
        TNickLevel from, to;
    };
    std::vector<Change> changes;
    list.OnChangeNickLevel = [&](TKNickList*, TNickInfo* info, const TNickCount& c, TNickLevel from, TNickLevel to) {
        changes.push_back({info, c, from, to});
    };
    // The pointer is taken before the change to show that the same entry is moved and not replaced
    // by a new one.
    TNickInfo* bert = list.FindNick("BERT");
    list.SetNickLevel("bert", nlVoice);
    // bert's key goes from 1bert to 3bert, which takes the entry from the top to between amy and
    // dan.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"+amy", "+bert", "+dan", "+zoe", "xena"}));
    EXPECT_EQ(bert->SortKey(), "3bert");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].info, bert);
    // The counts passed already include the change: amy, dan, zoe and bert are voices, and xena is
    // normal.
    EXPECT_EQ(changes[0].counts, (TNickCount{0, 0, 0, 4, 1}));
    EXPECT_EQ(changes[0].from, nlOp);
    EXPECT_EQ(changes[0].to, nlVoice);
    // The items were rebuilt and the selection is not restored by a level change...
    EXPECT_TRUE(SelectedRows(list).empty());
    EXPECT_TRUE(list.Nick(4)->Selected);
    // ...but a rename restores it.
    list.ChangeNick(0, "amelia");
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"+amelia", "+bert", "+dan", "+zoe", "xena"}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{4});

    // An unknown nick changes nothing and fires nothing.
    list.SetNickLevel("nobody", nlOp);
    EXPECT_EQ(changes.size(), 1u);
    // An unknown nick reads as normal, so this result alone does not tell whether the nick is in
    // the list.
    EXPECT_EQ(list.GetNickLevel("nobody"), nlNormal);
    // The look-up drops the level symbol and ignores case.
    EXPECT_EQ(list.GetNickLevel("@Bert"), nlVoice);
}

TEST_F(NickListTest, ChangeNickKeepsLevelAndResorts)
{
    list.SetUseSymbols(true);
    Add(list, "alpha", nlOp);
    Add(list, "beta", nlOp);
    Add(list, "gamma", nlOp);
    Add(list, "zed", nlNormal);
    list.Resort();
    std::vector<std::string> seen;
    list.OnChangeNick = [&](TKNickList*, TNickInfo* info, const std::string& newNick, const std::string& oldNick) {
        // The handler runs with the entry already renamed, and both names it receives carry the
        // level symbol.
        seen = {info->DisplayText(), newNick, oldNick};
    };
    list.ChangeNick(0, "Zulu");
    // The renamed entry moves behind gamma but stays above zed, because the level still decides
    // first.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"@beta", "@gamma", "@Zulu", "zed"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"@Zulu", "@Zulu", "@alpha"}));
    EXPECT_EQ(list.Nick(2)->Level(), nlOp);
    // A rename keeps the case of the nick in the key, unlike an addition, which gave "1bob" for
    // Bob.
    EXPECT_EQ(list.Nick(2)->SortKey(), "1Zulu");
    EXPECT_EQ(list.FindNick("zulu"), list.Nick(2));
    EXPECT_EQ(list.FindNick("alpha"), nullptr);

    // The duplicate check follows the rename.
    list.ChangeNick(3, "_x");
    // A nick that starts with a symbol gets a z after the level digit, which pushes it behind the
    // letters.
    EXPECT_EQ(list.Nick(3)->SortKey(), "4z_x");
    EXPECT_EQ(Add(list, "_X"), nullptr);
    EXPECT_NE(Add(list, "zed"), nullptr);
    // Out of range: nothing.
    list.ChangeNick(17, "x");
    list.ChangeNick(-1, "x");
    // Four entries at the start and the new zed make five; neither bad index changed that.
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(NickListTest, FindNickStartingWrapsAround)
{
    for (const char* n : {"adam", "bill", "Kate", "carl", "dora", "kevin", "zack"})
        Add(list, n);
    // "k" matches entries 2 and 5.
    struct Case {
        std::string prefix;
        int start, expected;
    };
    // The search begins at the start row itself, so K from 2 gives 2. From 3 it goes on to 5, and
    // from 6 it wraps round to 2. A start of -1 or 99 lies outside the seven rows and still finds
    // the first match, 2. An empty prefix returns the start row, and a prefix longer than the nick
    // matches nothing.
    const std::vector<Case> cases = {
        {"k", 3, 5}, {"k", 6, 2}, {"k", -1, 2}, {"K", 2, 2}, {"ke", 0, 5},
        {"k", 99, 2}, {"q", 0, -1}, {"", 4, 4}, {"kevinx", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " from " + std::to_string(c.start));
        EXPECT_EQ(list.FindNickStarting(c.prefix, c.start), c.expected);
    }
}

TEST_F(NickListTest, FindNickStartingIgnoresSymbols)
{
    list.SetUseSymbols(true);
    Add(list, "kim", nlOp);
    // The row reads "@kim", but the prefix is compared with the nick behind the symbol.
    EXPECT_EQ(list.FindNickStarting("ki", 0), 0);
    EXPECT_EQ(list.FindNickStarting("@", 0), -1);
}

TEST_F(NickListTest, LookUpsSearchFromTheirEnds)
{
    list.SetUseSymbols(true);
    Add(list, "Bob", nlOp);
    Add(list, "bob", nlNormal);
    Add(list, "carl");
    // Both entries have the nick "bob".
    EXPECT_EQ(list.FindNick("@BOB"), list.Nick(0));
    EXPECT_EQ(list.FindNick(""), nullptr);
    // NickIndex gives the first match and IndexOfNick the last, so the two differ as soon as a
    // nick appears twice.
    EXPECT_EQ(list.NickIndex("BoB"), 0);
    EXPECT_EQ(list.IndexOfNick("BoB"), 1);
    EXPECT_EQ(list.IndexOfNick("carl"), 2);
    // These compare the argument as given: a symbol in it does not match.
    EXPECT_EQ(list.NickIndex("@bob"), -1);
    EXPECT_EQ(list.IndexOfNick("nobody"), -1);

    list.SelectNick("carl");
    EXPECT_EQ(SelectedRows(list), std::vector<int>{2});
    EXPECT_EQ(list.ItemIndex(), 2);
    list.SelectNick("BOB");
    // The earlier selection is replaced, and with two entries of this nick the first one is taken.
    EXPECT_EQ(SelectedRows(list), std::vector<int>{0});
    EXPECT_EQ(list.ItemIndex(), 0);
}

TEST_F(NickListTest, RemoveNickMatchesCaseExactly)
{
    list.SetUseSymbols(true);
    Add(list, "Op", nlOp);
    Add(list, "Op", nlNormal);
    Add(list, "other");
    std::vector<std::pair<std::string, int>> removed;
    TNickCount before{};
    list.OnRemoveNick = [&](TKNickList*, TNickInfo* info, int count, const TNickCount& levels) {
        // The entry is still readable in the handler. The count is of the entries that remain, 2
        // and then 1 out of 3.
        removed.push_back({info->DisplayText(), count});
        if (removed.size() == 1)
            before = levels;
    };
    // Additions and look-ups ignore case but removal does not, so "op" leaves both "Op" entries
    // alone.
    list.RemoveNick("op");
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(list.Count(), 3);

    list.RemoveNick("Op");
    // From the last entry to the first; the counts are those before each removal.
    EXPECT_EQ(removed, (std::vector<std::pair<std::string, int>>{{"Op", 2}, {"@Op", 1}}));
    // Unlike the plain count, the level counts still include the entry that is going: one op and
    // two normal nicks.
    EXPECT_EQ(before, (TNickCount{0, 1, 0, 0, 2}));
    EXPECT_EQ(Texts(list), std::vector<std::string>{"other"});
    EXPECT_EQ(list.NickCount(), (TNickCount{0, 0, 0, 0, 1}));
    // The texts are free again.
    EXPECT_NE(Add(list, "op"), nullptr);
}

TEST_F(NickListTest, RemoveNickSurvivesHandlerThatClears)
{
    Add(list, "a");
    Add(list, "a2");
    // The handler empties the list in the middle of the removal, so RemoveNick must not go on
    // using entries or indexes from before the call.
    list.OnRemoveNick = [&](TKNickList* sender, TNickInfo*, int, const TNickCount&) { sender->ClearNicks(); };
    list.RemoveNick("a");
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(NickListTest, SelectionIsSavedAndRestoredAroundChanges)
{
    for (const char* n : {"a", "b", "c", "d", "e"})
        Add(list, n);
    Show();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCenter(1));
    // Ctrl adds the row to the selection, and the release of the button saves both rows.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, RowCenter(3));
    ASSERT_EQ(SelectedRows(list), (std::vector<int>{1, 3}));

    // A selection made by code is not saved: the next addition restores the saved one.
    list.SelectNick("e");
    ASSERT_EQ(SelectedRows(list), std::vector<int>{4});
    Add(list, "f");
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{1, 3}));

    // Removal saves first and restores afterwards, on the moved rows.
    list.RemoveNick("a");
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
    // b and d were rows 1 and 3, and each moves up by one when a goes.
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{0, 2}));

    // Keys save the selection too.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    const std::vector<int> afterKey = SelectedRows(list);
    ASSERT_FALSE(afterKey.empty());
    Add(list, "g");
    // The new entry goes to the end, so the row numbers from before the addition still fit.
    EXPECT_EQ(SelectedRows(list), afterKey);
}

TEST_F(NickListTest, RightClickSelectsUnselectedNickAlone)
{
    for (const char* n : {"a", "b", "c", "d"})
        Add(list, n);
    Show();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCenter(0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, RowCenter(1));
    ASSERT_EQ(SelectedRows(list), (std::vector<int>{0, 1}));

    // On a selected item the selection stays, for the pop-up menu to act on.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowCenter(1));
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{0, 1}));
    // On another item, that nick alone.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowCenter(3));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{3});
    // The current item has to follow the right click as well as the selection.
    EXPECT_EQ(list.ItemIndex(), 3);
}

TEST_F(NickListTest, ClickReportsCurrentItem)
{
    for (const char* n : {"a", "b", "c"})
        Add(list, n);
    Show();
    std::vector<std::pair<int, TNickInfo*>> clicks;
    list.OnMouseItemClicked = [&](TKNickList*, int index, TNickInfo* info) { clicks.push_back({index, info}); };
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCenter(2));
    ASSERT_EQ(clicks.size(), 1u);
    // The handler gets the row together with its entry, and both must belong to the clicked item.
    EXPECT_EQ(clicks[0], std::make_pair(2, list.Nick(2)));
}

TEST_F(NickListTest, ResortKeepsTopRow)
{
    for (int i = 0; i < 200; ++i)
        Add(list, "n" + std::to_string(1000 + i));
    Show();
    list.SetTopIndex(50);
    ASSERT_EQ(list.TopIndex(), 50);
    list.SetNickLevel("n1199", nlOp);
    // The row number is kept, not the nick: n1199 moves to the top and pushes the rest down, so
    // row 50 now shows n1049 where n1050 was.
    EXPECT_EQ(list.TopIndex(), 50);
    EXPECT_EQ(list.Nick(0)->GetNick(), "n1199");
}

TEST_F(NickListTest, DrawsEntryColoursAndItemHeight)
{
    list.SetColor(platform::clWhite);
    list.SetDefaultTextColour(platform::clBlack);
    Add(list, "plain");
    // The first colour is the text's and the second the background's.
    list.AddNick("red", "", -1, platform::clWhite, platform::clRed, nlNormal, 0);
    Add(list, "chosen");
    Show();
    const QFontMetrics fm(list.font());
    EXPECT_EQ(list.ItemHeight(), fm.height() + 1);
    EXPECT_EQ(list.visualRect(list.model()->index(1, 0)).height(), fm.height() + 1);

    list.SelectNick("chosen");
    // Lets the pending repaint happen before the widget is grabbed.
    QApplication::processEvents();
    const QImage shot = list.viewport()->grab().toImage();
    const auto pixel = [&](int row) {
        const QRect r = list.visualRect(list.model()->index(row, 0));
        // Samples near the right edge, away from these short nicks, so that the pixel is
        // background and not text.
        return shot.pixelColor(r.right() - 2, r.top() + 1);
    };
    EXPECT_EQ(pixel(0), QColor(Qt::white));
    EXPECT_EQ(pixel(1), QColor(Qt::red));
    // The selected row shows the highlight colour in place of its own background.
    EXPECT_EQ(pixel(2), list.palette().color(QPalette::Active, QPalette::Highlight));

    // The -1 leaves the text colour at its default. clLime is pure green, the same value as
    // Qt::green.
    list.SetNickColors(0, -1, platform::clLime);
    QApplication::processEvents();
    // A new grab is needed, because the earlier picture was taken before the colour changed.
    EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(list.visualRect(list.model()->index(0, 0)).right() - 2,
                                                          list.visualRect(list.model()->index(0, 0)).top() + 1),
              QColor(Qt::green));

    // A larger font gives taller items.
    QFont big = list.font();
    big.setPixelSize(24);
    list.setFont(big);
    QApplication::processEvents();
    // The item height is worked out again from the new font, with the same extra pixel as before.
    EXPECT_EQ(list.ItemHeight(), QFontMetrics(big).height() + 1);
    EXPECT_EQ(list.visualRect(list.model()->index(1, 0)).height(), QFontMetrics(big).height() + 1);
}

TEST_F(NickListTest, DroppedFilesGoToHandler)
{
    Show();
    QMimeData mime;
    // One name has a blank in it, to show that the handler gets plain paths and not encoded URLs.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a file.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b"))});
    const QPoint at(10, 20);
    // A drop reaches the widget that took the drag's entering.
    const auto drop = [&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        // An enter that is refused ends the attempt, as it would in a real drag, and no drop is
        // sent.
        if (!enter.isAccepted())
            return false;
        QDropEvent ev(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &ev);
        return ev.isAccepted();
    };
    // Without a handler the drop is refused.
    EXPECT_FALSE(drop());

    std::vector<std::string> files;
    QPoint where;
    list.OnDropFiles = [&](TKNickList*, QPoint pos, const rtl::TStringList& names) {
        where = pos;
        for (int i = 0; i < names.Count(); ++i)
            files.push_back(names[i]);
    };
    EXPECT_TRUE(drop());
    EXPECT_EQ(files, (std::vector<std::string>{"/tmp/a file.txt", "/tmp/b"}));
    // The event arrives in viewport coordinates, but the handler is given the position relative to
    // the list.
    EXPECT_EQ(where, list.viewport()->mapTo(&list, at));
}

TEST_F(NickListTest, MouseLeavingFiresMouseOut)
{
    int outs = 0;
    list.OnMouseOut = [&](TKNickList*) { ++outs; };
    Show();
    QEvent leave(QEvent::Leave);
    // Sending the event directly makes the test independent of where the real pointer is.
    QApplication::sendEvent(&list, &leave);
    EXPECT_EQ(outs, 1);
}

} // namespace
