/*
 * Drives the multi-line input control with synthetic mouse, key, wheel and drag events and checks
 * both what its hooks report and what its text holds. The hooks differ: a set paste handler
 * replaces the paste and a triple-click handler swallows the third click, while the wheel handlers
 * only count notches and the text still scrolls. The control also keeps two forms of its text,
 * visible symbols in the Qt document and raw control codes from Text. The double-click time is an
 * application-wide setting, so the fixture saves it before each test and puts it back afterwards.
 */
#include "ui/IRCEdit.h"

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/Clipboard.h"
#include "support/TestEnvironment.h"

namespace {

// Owns a fresh control for each test, so text and handlers never carry over from one test to the
// next.
class IRCMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        // The font and size are fixed because the tests aim clicks at drawn characters and need 30
        // lines to overflow the 60 pixel height.
        memo.setFont(font);
        memo.resize(300, 60);
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo, kvtest::kWaitCap));
        // This has to be read before a test changes it, since TearDown writes this value back.
        interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    void TearDown() override { QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval); }

    // Where the middle of character Pos of the first line is drawn.
    QPoint CharPoint(int pos)
    {
        // The cursor is a separate one made on the document, so asking for a point does not move
        // the control's own caret.
        QTextCursor c(memo.document());
        c.setPosition(pos);
        return memo.cursorRect(c).center();
    }

    // A positive delta means away from the user; 120 is one notch in Qt's units of an eighth of a
    // degree.
    void Wheel(int delta, Qt::KeyboardModifiers mods = {})
    {
        const QPointF pos(20, 20);
        QWheelEvent ev(pos, memo.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so the tests can read counters and the scroll bar
        // straight after the call.
        QApplication::sendEvent(memo.viewport(), &ev);
    }

    TIRCMemo memo;
    int interval = 400;
};

TEST_F(IRCMemoTest, ThirdClickSoonAfterDoubleClickFiresTripleClick)
{
    // One minute keeps the third click inside the double-click time even on a slow machine.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
    memo.SetText("hello brave new world");
    int triples = 0;
    memo.OnTrplClick = [&](TIRCMemo* sender) {
        EXPECT_EQ(sender, &memo);
        ++triples;
    };
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    // Position 8 lies inside "brave", which covers positions 6 to 10, so the double click selects
    // that word and leaves the caret there.
    const int caret = memo.textCursor().position();
    ASSERT_EQ(memo.textCursor().selectedText(), QStringLiteral("brave"));

    // The third click fires the event and is not passed on: the caret stays.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(1));
    // The click aimed at position 1; a caret still at its old place proves the control did not
    // handle it as a normal click.
    EXPECT_EQ(triples, 1);
    EXPECT_EQ(memo.textCursor().position(), caret);
}

TEST_F(IRCMemoTest, ClickAfterDoubleClickTimeIsOrdinary)
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(50);
    memo.SetText("hello brave new world");
    int triples = 0;
    memo.OnTrplClick = [&](TIRCMemo*) { ++triples; };
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    // 120 ms is well past the 50 ms set above, so the next click no longer counts as the third.
    QTest::qWait(120);
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(1));
    EXPECT_EQ(triples, 0);
    EXPECT_EQ(memo.textCursor().position(), 1);
}

TEST_F(IRCMemoTest, WithoutHandlerThirdClickIsOrdinary)
{
    // The long interval puts the third click in time, so only the absent handler can make it
    // ordinary.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
    memo.SetText("hello brave new world");
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, CharPoint(8));
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, CharPoint(1));
    EXPECT_EQ(memo.textCursor().position(), 1);
}

TEST_F(IRCMemoTest, PasteGoesToHookInsteadOfText)
{
    ASSERT_TRUE(platform::SetClipboardText("pasted"));
    memo.SetText("x");
    // The caret goes behind the "x", so the real paste at the end gives "xpasted" and not
    // "pastedx".
    memo.moveCursor(QTextCursor::End);
    int pastes = 0;
    memo.OnPaste = [&](TIRCMemo*) { ++pastes; };

    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);
    memo.Paste();
    EXPECT_EQ(pastes, 2);
    // The context menu's paste reaches the text control directly.
    memo.paste();
    EXPECT_EQ(pastes, 3);
    EXPECT_EQ(memo.Text(), "x");

    // Without a handler the clipboard is pasted.
    memo.OnPaste = nullptr;
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.Text(), "xpasted");
}

TEST_F(IRCMemoTest, PasteHookFiresWithEmptyClipboard)
{
    // The hook must not depend on there being text to paste, since a handler may look for
    // something else on the clipboard.
    ASSERT_TRUE(platform::SetClipboardText(""));
    int pastes = 0;
    memo.OnPaste = [&](TIRCMemo*) { ++pastes; };
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);
}

TEST_F(IRCMemoTest, WheelFiresEventAndScrollsOwnText)
{
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + std::to_string(i) + "\n";
    memo.SetText(lines);
    QScrollBar* bar = memo.verticalScrollBar();
    // Starting at 10 leaves room to scroll both ways without hitting the top.
    bar->setValue(10);
    int downs = 0, ups = 0;
    // The last argument is a flag the handler may change; these leave it alone, and the text
    // scrolls as well.
    memo.OnMouseWheelDown = [&](TIRCMemo*, Qt::KeyboardModifiers, QPoint, bool&) { ++downs; };
    memo.OnMouseWheelUp = [&](TIRCMemo*, Qt::KeyboardModifiers, QPoint, bool&) { ++ups; };

    Wheel(-120); // one notch towards the user
    EXPECT_EQ(downs, 1);
    // Without modifiers one notch moves one line, here from 10 to 11 and back.
    EXPECT_EQ(bar->value(), 11);
    Wheel(120);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(bar->value(), 10);
    // With Ctrl, by the system's wheel scroll lines.
    Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 10 + QApplication::wheelScrollLines());
    // Small steps add up to a notch.
    Wheel(60);
    EXPECT_EQ(ups, 1);
    Wheel(60);
    EXPECT_EQ(ups, 2);
    // Two notches at once are two events.
    Wheel(-240);
    // The count was 2 after the plain and the Ctrl notch, and -240 adds two more.
    EXPECT_EQ(downs, 4);
}

TEST_F(IRCMemoTest, ControlCodesShowAsSymbolsAndReadBackAsCodes)
{
    // The document holds the symbols the console draws; Text gives the
    // codes back; tabs and line breaks stay.
    memo.SetText("\002bold\002 \0034red\003 \037u\x7F");
    // A code below 0x20 shows as 0x2400 plus its value, so 0x1F becomes U+241F; 0x7F has its own
    // symbol, U+2421. An octal escape ends after three digits, so "\0034" is code 3 followed by
    // the digit 4.
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("\u2402bold\u2402 \u24034red\u2403 \u241Fu\u2421"));
    EXPECT_EQ(memo.Text(), "\002bold\002 \0034red\003 \037u\x7F");
    memo.SetText(std::string("\001\002\003\004\005\017\026\035\037", 9));
    for (QChar c : memo.toPlainText())
        EXPECT_GE(c.unicode(), 0x2400) << int(c.unicode());

    memo.SetText("a\tb\nc");
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a\tb\nc"));
    memo.moveCursor(QTextCursor::End);
    memo.InsertText("\026x");
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("a\tb\nc\u2416x"));
    EXPECT_EQ(memo.Text(), "a\tb\nc\026x");
    // One undo takes back the whole insertion, symbol and letter together.
    memo.undo();
    EXPECT_EQ(memo.Text(), "a\tb\nc");

    // A copy gives the codes; text with codes dropped in shows the symbols.
    memo.SetText("x\002bold\002y");
    memo.selectAll();
    memo.copy();
    std::string copied;
    platform::GetClipboardText(copied);
    EXPECT_EQ(copied, "x\002bold\002y");
    QMimeData dropped;
    dropped.setText(QStringLiteral("\x1Fu"));
    memo.moveCursor(QTextCursor::End);
    QTextCursor at = memo.textCursor();
    const QPoint where = memo.cursorRect(at).center();
    // Enter, move and drop are sent in the order of a real drag, all to the viewport.
    QDragEnterEvent enter(where, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(memo.viewport(), &enter);
    QDragMoveEvent move(where, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(memo.viewport(), &move);
    QDropEvent drop(where, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(memo.viewport(), &drop);
    EXPECT_EQ(memo.Text(), "x\002bold\002y\037u");
    EXPECT_FALSE(memo.toPlainText().contains(QChar(0x1F)));
}

TEST_F(IRCMemoTest, ReturnsAndTabs)
{
    // With returns unwanted a plain Return adds nothing, yet Ctrl+Return still breaks the line;
    // with tabs wanted, Tab types a tab.
    memo.SetWantReturns(false);
    memo.SetWantTabs(true);
    memo.setFocus();
    QTest::keyClicks(&memo, "ab");
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClick(&memo, Qt::Key_Tab);
    EXPECT_EQ(memo.Text(), "ab\t");
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(memo.Text(), "ab\t\n");
    memo.SetWantReturns(true);
    QTest::keyClick(&memo, Qt::Key_Return);
    EXPECT_EQ(memo.Text(), "ab\t\n\n");
    EXPECT_TRUE(memo.WantTabs());
}

} // namespace
