// The input road of the base chat window with real keys on the offscreen
// platform: the reply cycle on Tab, Alt+digit switching, formatting codes,
// history, and the cutting of long lines into pieces.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/ServerList.h"
#include "ui/FtmIRCSource.h"
#include "ui/IRCEdit.h"
#include "ui/KColorSelector.h"
#include "ui/SessionWidgets.h"

namespace {

using wintest::Settle;

// Keys go to the input box of channel #a in a session with a status window, and the tests read
// back the text and caret they leave.
class KeyRoad : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        s = AddSession("irc.one.test");
        chan = AddChannel(s, "#a");
        form = chan->Form;
        edit = form->EdtCommand;
    }
    // The key is sent straight to the input box and handled before this returns, so text and caret
    // can be checked at once. It goes to #a's box even when another window is in front.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(edit, key, mods); }
    std::string Text() const { return edit->Text(); }
    // Qt counts in UTF-16 units while Text() is in bytes; the two agree for the ASCII used here.
    int Caret() const { return edit->textCursor().position(); }

    TServer* s = nullptr;
    TWindow* chan = nullptr;
    TFtmIRC* form = nullptr;
    TIRCMemo* edit = nullptr;
};

// A line wider than the one-row input box scrolls with the caret: no
// scroll bar takes the row, and the caret and the text by it stay in view.
TEST_F(KeyRoad, LongLineScrollsWithTheCaretInTheOneRowBox)
{
    form->resize(320, 200);
    form->show();
    Settle();
    edit->setFocus();
    // These are 158 characters, far wider than a window of 320 pixels.
    QTest::keyClicks(edit, QString(150, QLatin1Char('x')) + QStringLiteral(" the end"));
    Settle();
    EXPECT_FALSE(edit->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(edit->verticalScrollBar()->isVisible());
    EXPECT_GE(edit->viewport()->height(), edit->fontMetrics().height());
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect())) << "the caret is out of view";
    // A hidden scroll bar still holds the scroll position, so its value shows how far the line has
    // moved.
    EXPECT_GT(edit->horizontalScrollBar()->value(), 0) << "the line did not scroll";
    EXPECT_TRUE(form->grab().save(QString::fromStdString(std::string(KV_BUILD_DIR) + "/input-line-long.png")));
}

TEST_F(KeyRoad, TabCyclesThroughRecentSenders)
{
    s->AddRecentNick("alice");
    s->AddRecentNick("bob");
    struct Step {
        Qt::KeyboardModifiers Mods;
        const char* Text;
    };
    // Each step starts from the state the one before left. Plain Tab goes from alice to bob and
    // then to an empty line; the next press wraps round to alice, and Shift makes it a notice.
    const Step steps[] = {
        {Qt::NoModifier, "/msg alice "},  {Qt::NoModifier, "/msg bob "},
        {Qt::NoModifier, ""},             {Qt::ShiftModifier, "/notice alice "},
        {Qt::ControlModifier, "/notice alice "}, // Ctrl+Tab does nothing
    };
    for (const Step& st : steps) {
        Key(Qt::Key_Tab, st.Mods);
        EXPECT_EQ(Text(), st.Text);
        // The caret has to stand after the trailing blank, so that the message can be typed right
        // away.
        EXPECT_EQ(Caret(), edit->toPlainText().size()) << st.Text;
    }
    // A changed line ends the cycle: Tab then goes on to the channel
    // window's nick completion, which finds no "x" and types no Tab.
    Key(Qt::Key_X);
    // -1 means that no cycle is running.
    EXPECT_EQ(s->RecentIndex, -1);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Text(), "/notice alice x");
}

TEST_F(KeyRoad, AltDigitSwitchesAndSecondPressMinimises)
{
    TWindow* other = AddChannel(s, "#b");
    other->Setup(true);
    chan->Setup(true);
    ASSERT_EQ(Link.Bar.List().Count(), 3); // the session's button and two channels
    // The button is looked up by its window instead of taking its place for granted. Digits count
    // from 1, so 0 is free to mean not found.
    const int indexOfB = [&] {
        for (int i = 0; i < Link.Bar.List().Count(); ++i)
            if (Link.Bar.List()[i]->Data == other)
                return i + 1;
        return 0;
    }();
    ASSERT_GT(indexOfB, 0);
    const Qt::Key digit = Qt::Key(Qt::Key_0 + indexOfB);

    Key(digit, Qt::AltModifier);
    Settle();
    EXPECT_TRUE(other->Form->isVisible());
    EXPECT_EQ(Text(), "") << "the digit is consumed";
    // The window is already in front, so the same digit now hides it.
    Key(digit, Qt::AltModifier);
    Settle();
    EXPECT_FALSE(other->Form->isVisible());

    // There are three buttons, so 4 names none and must change nothing.
    Key(Qt::Key_4, Qt::AltModifier); // beyond the buttons
    Settle();
    EXPECT_FALSE(other->Form->isVisible());
    Key(digit, Qt::AltModifier | Qt::ControlModifier); // other modifiers: not a switch
    Settle();
    EXPECT_FALSE(other->Form->isVisible());
}

TEST_F(KeyRoad, FormattingCodes)
{
    struct Case {
        const char* Before;
        int SelStart, SelEnd; // -1: no selection, caret at the end
        Qt::Key Key;
        const char* After;
        int Caret;
    };
    // A selection is wrapped in a pair of codes. For "world" at 6 to 11, Ctrl+B leaves the caret
    // behind the closing code, 11 + 2 = 13, but Ctrl+K leaves it at 7, just after the opening
    // code, where the colour digits belong. Without a selection one code goes in at the caret,
    // which moves from 2 to 3. A Ctrl+K case has to stay last, because the picker checks below use
    // the text and the open picker it leaves.
    const Case cases[] = {
        {"hello world", 6, 11, Qt::Key_K, "hello \x03world\x03", 7},
        {"hello world", 6, 11, Qt::Key_B, "hello \x02world\x02", 13},
        {"ab", -1, -1, Qt::Key_B, "ab\x02", 3},
        {"ab", -1, -1, Qt::Key_U, "ab\x1F", 3},
        {"ab", -1, -1, Qt::Key_R, "ab\x16", 3},
        {"ab", -1, -1, Qt::Key_O, "ab\x0F", 3},
        {"ab", -1, -1, Qt::Key_N, "ab\x1D", 3},
        {"ab", -1, -1, Qt::Key_K, "ab\x03", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.After);
        edit->SetText(c.Before);
        QTextCursor cursor = edit->textCursor();
        if (c.SelStart >= 0) {
            cursor.setPosition(c.SelStart);
            cursor.setPosition(c.SelEnd, QTextCursor::KeepAnchor);
        } else {
            cursor.movePosition(QTextCursor::End);
        }
        // textCursor() returns a copy, so the changed selection has no effect until it is set
        // back.
        edit->setTextCursor(cursor);
        Key(c.Key, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.After);
        EXPECT_EQ(Caret(), c.Caret);
    }
    // Ctrl+K opened the 16-colour picker just above the input line; a
    // digit keeps it open, a letter closes it.
    TKColorSelector* picker = Link.KColorSelector();
    ASSERT_TRUE(picker->Visible());
    const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(picker->BoundsLeft(), origin.x() + 2);
    EXPECT_EQ(picker->BoundsBottom(), origin.y() - 2);
    Key(Qt::Key_4);
    EXPECT_TRUE(picker->Visible());
    // The digit reaches the text although the picker is open. The literal is in two parts because
    // "\x034" would be read as one longer escape.
    EXPECT_EQ(Text(), "ab\x03" "4");
    Key(Qt::Key_Q);
    EXPECT_FALSE(picker->Visible());
}

TEST_F(KeyRoad, HistoryUpAndDown)
{
    for (const char* line : {"one", "two", "three"})
        form->AddToHistory(line);
    struct Step {
        Qt::Key Key;
        const char* Text;
    };
    // After Up, Up a Down shows the same line once more.
    const Step steps[] = {{Qt::Key_Up, "three"}, {Qt::Key_Up, "two"}, {Qt::Key_Down, "two"},
                          {Qt::Key_Down, "three"}, {Qt::Key_Down, ""}, {Qt::Key_Up, "three"},
                          {Qt::Key_Up, "two"}, {Qt::Key_Up, "one"}, {Qt::Key_Up, ""}};
    // The steps share one place in the history. Going down past the newest line or up past the
    // oldest gives an empty input, and the opposite key comes back in from that end.
    for (const Step& st : steps) {
        Key(st.Key);
        EXPECT_EQ(Text(), st.Text);
    }
    form->ForgetLastLine();
    EXPECT_EQ(form->History.Count(), 2);
    // Index 0 is the newest line: with "three" forgotten, "two" has moved up to it.
    EXPECT_EQ(form->History[0], "two");
}

TEST_F(KeyRoad, StatusWindowRefusesTextAndPastes)
{
    Link.SetActiveChild(StatusWindowOf(s));
    StatusWindowOf(s)->SendText("hi");
    EXPECT_EQ(wintest::Newest(StatusWindowOf(s)), "* Cannot talk in a status window");
    // Text of two lines would be sent as messages, which a status window refuses. The single line
    // further down just goes into the input box, with its trailing blanks cut.
    QApplication::clipboard()->setText("a\nb");
    StatusWindowOf(s)->EdtCommand->Paste();
    EXPECT_EQ(wintest::Newest(StatusWindowOf(s)), "* Cannot paste text in a status window");
    QApplication::clipboard()->setText("one line  ");
    StatusWindowOf(s)->EdtCommand->Paste();
    EXPECT_EQ(StatusWindowOf(s)->EdtCommand->Text(), "one line");
}

TEST(SplitLongLine, PiecesAtTheirLimit)
{
    const std::string a440(440, 'a');
    struct Case {
        const char* Label;
        std::string Text;
        std::vector<std::string> Pieces;
    };
    const std::string u = "\xC3\xBC"; // two bytes
    std::string utf8;
    for (int i = 0; i < 221; ++i)
        utf8 += u; // 442 bytes: byte 439 starts a sequence, 440 continues it
    // The limit counts bytes and includes the hyphen, so a forced cut takes 439 bytes of text: 900
    // gives 439, 439 and 22. In the UTF-8 case a cut after 439 bytes would split a character, so
    // the piece ends after 438, which is 219 characters, and the other two form the rest.
    const Case cases[] = {
        {"exactly the limit", a440, {a440}},
        {"a blank after the limit begins the rest", a440 + " ", {a440, " "}},
        {"else 439 and a hyphen", a440 + "b", {std::string(439, 'a') + "-", "ab"}},
        {"three pieces", std::string(900, 'c'),
         {std::string(439, 'c') + "-", std::string(439, 'c') + "-", std::string(22, 'c')}},
        {"no UTF-8 sequence cut", utf8,
         {[&] { std::string p; for (int i = 0; i < 219; ++i) p += u; return p + "-"; }(), u + u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(SplitLongLine(c.Text, 440), c.Pieces);
    }
}

TEST(SplitLongLine, LimitLeavesRoomForPrefixCommandAndTarget)
{
    TServer s(nullptr);
    s.Nick = "kvtester";
    s.OwnUserHost = "~kv@127.0.0.1";
    // The frame around the text takes 1 + 8 + 1 + 13 + 1 + 8 + 3 + 2 + 2 = 39 bytes, and 39 + 440
    // = 479 stays within IRC's 512.
    EXPECT_EQ(MessagePieceLimit(s, "#kv"), 440u) << "short names: the usual 440";
    s.OwnUserHost.clear();
    const std::string longTarget(200, 'x');
    const size_t limit = MessagePieceLimit(s, longTarget);
    // This is the line as the server passes it on, with its prefix, command, target and CR LF.
    // With OwnUserHost empty, 75 bytes are counted in its place. The parts around the text come to
    // 298, so the limit may be at most 512 - 298 = 214.
    const size_t relayed = 1 + s.Nick.size() + 1 + 75 + 1 + 8 + longTarget.size() + 2 + limit + 2;
    EXPECT_LE(relayed, 512u);
    EXPECT_LT(limit, 440u);
}

} // namespace
