/*
 * Drives a TKelvSwitchbar through its public calls and synthetic mouse events, then checks the
 * button list, the button rectangles, the callbacks and the pixels of a grabbed image. The usual
 * path is AddButton, then Paint() to lay the buttons out, then reading ButtonRect or clicking at
 * Center(). SwitchbarTest holds the shared bar, with a fixed font and size because many expected
 * numbers depend on both. Unless stretched, buttons on a horizontal bar are at most 88 wide and 3
 * apart, and the first starts at x 2, or at x 8 behind the XP drag handle. The repaint and hover
 * tests also show the window, while the others work on a hidden bar.
 */
#include "ui/KelvSwitchbar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rtl/Text.h"
#include "support/TestEnvironment.h"

using namespace platform;

namespace {

// Converts a bar colour to the QColor that pixelColor() returns. ColorToRGB comes first because a
// system colour such as clBtnFace is an index, whose bytes are not red, green and blue.
QColor Q(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++Count;
        // Returning false lets the event go on to the widget, so counting does not stop the
        // painting.
        return false;
    }
};

// Google Test builds a new fixture for each TEST_F, so buttons, sort type and handlers set by one
// test do not reach the next.
class SwitchbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed face and pixel size keep the layout independent of the desktop's default font. At
        // 11 pixels the bar still has its smallest height, 25, which the literal coordinates in
        // the tests rely on.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        bar.setFont(font);
        bar.SetAlign(alBottom);
        bar.resize(700, 25);
    }

    // Paints once, which places the buttons.
    QImage Paint() { return bar.grab().toImage(); }

    // A button is identified by an address, so the value of the int behind it does not matter. The
    // index is not checked and must stay below 64, the size of keys.
    const void* Key(int n) { return &keys[size_t(n)]; }

    // Captions in list order, which is how the tests observe sorting.
    std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (int i = 0; i < bar.List().Count(); ++i)
            out.push_back(bar.List()[i]->Caption);
        return out;
    }

    // Reads the rectangle stored on the button, so call Paint() first if the layout may have
    // changed. The key must belong to a button on the bar, since the result of FindButton is used
    // without a null check.
    QPoint Center(int n)
    {
        const TSwitchRect& r = bar.FindButton(Key(n))->ButtonRect;
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    // Pressed flags in list order, not key order. A newly added button may sort in front and shift
    // the positions.
    std::vector<bool> DownStates()
    {
        std::vector<bool> out;
        for (int i = 0; i < bar.List().Count(); ++i)
            out.push_back(bar.List()[i]->Down);
        return out;
    }

    TKelvSwitchbar bar;
    int keys[64] = {};
};

TEST(SwitchbarColours, MixColors)
{
    // Each byte: (255 - A) * b1 div 256 + b2 * A div 256.
    EXPECT_EQ(MixColors(RGB(240, 240, 240), clWhite, 130), RGB(246, 246, 246));
    // With A = 80 the first colour is weighted 175. Green gives 175 * 100 div 256 = 68 and 50 * 80
    // div 256 = 15; blue gives 136 and 79. Each product is divided on its own before adding, so
    // dividing the sum instead could be one higher: for green, 21500 div 256 is 83, but for blue
    // 55400 div 256 is 216, not 215.
    EXPECT_EQ(MixColors(RGB(10, 100, 200), RGB(0, 50, 255), 80), RGB(6, 68 + 15, 136 + 79));
    // The weights add up to 255 but the divisor is 256, so even at A = 0 a byte above zero loses
    // one: 255 * 200 div 256 is 199. Black has no such byte and comes back unchanged.
    EXPECT_EQ(MixColors(clBlack, clWhite, 0), clBlack);
    // System colours are resolved first.
    EXPECT_EQ(MixColors(clBtnFace, clWhite, 130), MixColors(ColorToRGB(clBtnFace), clWhite, 130));
    TKelvSwitchbar bar;
    EXPECT_EQ(bar.DitherColor(), MixColors(clBtnFace, clWhite, 130));
}

TEST_F(SwitchbarTest, DefaultsAndAlignment)
{
    EXPECT_TRUE(bar.DragHandleVisible());
    EXPECT_EQ(bar.DragHandle(), dhXP);
    EXPECT_EQ(bar.SortType(), tbsUsePrefix);
    EXPECT_EQ(bar.FlatColors().color, clBlack);
    EXPECT_EQ(bar.FlatColors().BtnDown, TColor(0xE3D3C3));
    EXPECT_EQ(bar.height(), 25);
    // The bar fixes its own thickness: the requested height of 60 is dropped and 25 stays. On a
    // side bar the width is the fixed side, so 300 becomes 99 while the height of 400 is accepted.
    bar.resize(700, 60);
    EXPECT_EQ(bar.height(), 25);
    bar.SetAlign(alLeft);
    bar.resize(300, 400);
    EXPECT_EQ(bar.width(), 99);
    EXPECT_EQ(bar.height(), 400);
}

TEST_F(SwitchbarTest, UsePrefixGroupsByServerThenKindThenName)
{
    // Three sessions, their windows added in no order.
    struct B {
        std::string caption, group, kind;
    };
    // The kind is a digit held as text, and "0" marks the server's own entry, so it comes before
    // its channels and chats. The list mixes upper and lower case to show that case is ignored:
    // "Carl" must follow "bob" when sorting by name.
    const std::vector<B> adds = {
        {"#zebra", "irc.b.net", "2"}, {"bob", "irc.a.net", "3"},   {"irc.c.net", "irc.c.net", "0"},
        {"#Apple", "irc.a.net", "2"}, {"irc.a.net", "irc.a.net", "0"}, {"alice", "irc.a.net", "3"},
        {"irc.b.net", "irc.b.net", "0"}, {"#chat", "irc.a.net", "2"}, {"file.zip", "irc.a.net", "5"},
        {"Carl", "irc.a.net", "4"},
    };
    // Under the default tbsUsePrefix each AddButton puts the button in its sorted place, so no
    // Sort() call is needed before the check.
    for (size_t i = 0; i < adds.size(); ++i)
        bar.AddButton(nullptr, Key(int(i)), adds[i].caption, -1, false, adds[i].group, adds[i].kind);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"irc.a.net", "#Apple", "#chat", "alice", "bob", "Carl",
                                                    "file.zip", "irc.b.net", "#zebra", "irc.c.net"}));

    // Sort() is called explicitly after the type changes, so the check does not depend on the
    // setter reordering buttons already in the list. By type, the kind leads and the group no
    // longer matters: the three "0" entries come first, then the "2" channels from both servers.
    bar.SetSortType(tbsType);
    bar.Sort();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"irc.a.net", "irc.b.net", "irc.c.net", "#Apple", "#chat",
                                                    "#zebra", "alice", "bob", "Carl", "file.zip"}));

    bar.SetSortType(tbsName);
    bar.Sort();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"#Apple", "#chat", "#zebra", "alice", "bob", "Carl",
                                                    "file.zip", "irc.a.net", "irc.b.net", "irc.c.net"}));

    // Without sorting, new buttons go to the end.
    bar.SetSortType(tbsNone);
    // Sorted by name, "#aaa" would come first, so finding it last shows that no sorting took
    // place.
    bar.AddButton(nullptr, Key(20), "#aaa", -1, false, "irc.a.net", "2");
    EXPECT_EQ(Captions().back(), "#aaa");
}

TEST_F(SwitchbarTest, AddButtonKeepsAnExistingButton)
{
    int window = 0;
    PSwitchButton a = bar.AddButton(&window, Key(0), "#a", 3, true, "h", "2");
    EXPECT_EQ(a->Window, &window);
    EXPECT_EQ(a->ImageIndex, 3);
    // -1 stands for "not set" in the image, colour and charset fields.
    EXPECT_EQ(a->DownImageIndex, -1);
    EXPECT_EQ(a->FontColor, -1);
    EXPECT_EQ(a->Charset, -1);
    EXPECT_TRUE(a->Down);
    // A new pressed button releases the others.
    PSwitchButton b = bar.AddButton(nullptr, Key(1), "#b", -1, true, "h", "2");
    EXPECT_FALSE(a->Down);
    EXPECT_TRUE(b->Down);
    // Adding with the same key changes only the group and kind.
    EXPECT_EQ(bar.AddButton(nullptr, Key(0), "renamed", 9, true, "g", "3"), a);
    EXPECT_EQ(a->Caption, "#a");
    EXPECT_EQ(a->ImageIndex, 3);
    EXPECT_FALSE(a->Down);
    EXPECT_TRUE(b->Down);
    EXPECT_EQ(a->Group, "g");
    EXPECT_EQ(a->Kind, "3");
    EXPECT_EQ(bar.List().Count(), 2);
    // a's key "g3#a" sorts before b's "h2#b".
    EXPECT_EQ(bar.List()[0], a);

    // Key(0) belongs to a, which now comes first in the list, so the first flag is the one that
    // turns true. Selecting it also releases b.
    bar.SelectButton(Key(0));
    EXPECT_EQ(DownStates(), (std::vector<bool>{true, false}));
    bar.UnselectButton(Key(0));
    EXPECT_EQ(DownStates(), (std::vector<bool>{false, false}));
    bar.RemoveButton(Key(0));
    EXPECT_EQ(bar.FindButton(Key(0)), nullptr);
    EXPECT_EQ(bar.List().Count(), 1);
    bar.RemoveButton(Key(7)); // unknown: nothing
    EXPECT_EQ(bar.List().Count(), 1);
}

// Covers what each mouse button does to the pressed state and which callback follows. The steps
// build on one another: each starts from the pressed state the previous one left, so their order
// matters.
TEST_F(SwitchbarTest, ClickDirections)
{
    for (int i = 0; i < 3; ++i)
        bar.AddButton(nullptr, Key(i), "#c" + std::to_string(i), -1, i == 0, "h", "2");
    Paint();
    struct Click {
        PSwitchButton button;
        int direction;
        Qt::KeyboardModifiers shift;
    };
    std::vector<Click> clicks;
    std::vector<PSwitchButton> rights;
    bar.OnButtonClick = [&](TKelvSwitchbar*, PSwitchButton b, int d, Qt::KeyboardModifiers s) {
        clicks.push_back({b, d, s});
    };
    bar.OnButtonRightClick = [&](TKelvSwitchbar*, PSwitchButton b) { rights.push_back(b); };

    // A click on another button presses it alone: direction 0.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::ShiftModifier, Center(1));
    // An assertion that ends the test, because the next lines index clicks[0].
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].button, bar.FindButton(Key(1)));
    EXPECT_EQ(clicks[0].direction, 0);
    EXPECT_EQ(clicks[0].shift, Qt::ShiftModifier);
    EXPECT_EQ(DownStates(), (std::vector<bool>{false, true, false}));

    // A click on the pressed button releases it: direction 1.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, Center(1));
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].direction, 1);
    EXPECT_EQ(DownStates(), (std::vector<bool>{false, false, false}));

    // A right click presses an unpressed button, and releases the pressed one.
    QTest::mouseClick(&bar, Qt::RightButton, {}, Center(2));
    EXPECT_EQ(DownStates(), (std::vector<bool>{false, false, true}));
    QTest::mouseClick(&bar, Qt::RightButton, {}, Center(2));
    EXPECT_EQ(DownStates(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(rights, (std::vector<PSwitchButton>{bar.FindButton(Key(2)), bar.FindButton(Key(2))}));
    EXPECT_EQ(clicks.size(), 2u);

    // The middle button only changes the pressed state.
    QTest::mouseClick(&bar, Qt::MiddleButton, {}, Center(0));
    EXPECT_EQ(DownStates(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_EQ(rights.size(), 2u);

    // Beside the buttons: nothing.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(695, 12));
    EXPECT_EQ(DownStates(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(clicks.size(), 2u);
}

// A click lands on the button under it even when no paint came between a
// change to the bar and the click.
TEST_F(SwitchbarTest, ClicksHitTheButtonsWhereTheyAreNowWithoutAPaint)
{
    bar.AddButton(nullptr, Key(1), "#b", -1, false, "h", "2");
    // Lays out the bar with "#b" alone at 8. From here on the test does not paint, so a click
    // resolved against these old positions would hit the wrong button or none.
    Paint();
    std::vector<std::string> clicked;
    bar.OnButtonClick = [&](TKelvSwitchbar*, PSwitchButton b, int, Qt::KeyboardModifiers) {
        // Keeps the caption rather than the pointer, because a later case removes a button.
        clicked.push_back(b->Caption);
    };
    struct Case {
        const char* Change;
        std::function<void()> Apply;
        int X;              // where the click lands
        const char* Caption; // the button it must hit; empty: none
    };
    // The cases run in order on one bar and each builds on the last. Without the handle the first
    // button starts at 2, so x 4 now hits it. Stretched, a single button is (700 - 9) div 1 - 1 =
    // 690 wide and covers x 600, which the normal width of 88 would not reach. At a bar width of
    // 300 it is 290 wide and ends at 292, so 295 misses, though it would hit under the previous
    // layout.
    const std::vector<Case> cases = {
        // The XP handle puts the first button at 8; buttons are 88 wide, 3 apart.
        {"a button sorted first", [&] { bar.AddButton(nullptr, Key(0), "#a", -1, false, "h", "2"); }, 20, "#a"},
        {"the one after it", [] {}, 8 + 91 + 10, "#b"},
        {"the first one gone", [&] { bar.RemoveButton(Key(0)); }, 20, "#b"},
        {"no drag handle", [&] { bar.SetDragHandleVisible(false); }, 4, "#b"},
        {"stretched", [&] { bar.SetStretchButtons(true); }, 600, "#b"},
        {"narrower: the button ends at 292", [&] { bar.resize(300, 25); }, 295, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Apply();
        // Cleared for each case, so a missed click cannot pass on the caption left by the one
        // before.
        clicked.clear();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(c.X, 12));
        EXPECT_EQ(clicked, *c.Caption ? std::vector<std::string>{c.Caption} : std::vector<std::string>{});
    }
}

TEST_F(SwitchbarTest, HandlerMayRemoveTheClickedButton)
{
    bar.AddButton(nullptr, Key(0), "#a", -1, false, "h", "2");
    Paint();
    bar.OnButtonClick = [&](TKelvSwitchbar* sender, PSwitchButton b, int, Qt::KeyboardModifiers) {
        // Data is the key given to AddButton. The button is removed while the bar is still
        // handling the mouse event that reported it, so the bar must not use the button after the
        // callback returns.
        sender->RemoveButton(b->Data);
    };
    QTest::mouseClick(&bar, Qt::LeftButton, {}, Center(0));
    EXPECT_EQ(bar.List().Count(), 0);
    // Paints once more to show that drawing copes with the list now being empty.
    Paint();
}

TEST_F(SwitchbarTest, RightClickClearsPopupMenuBeforeHandler)
{
    QMenu menu;
    bar.AddButton(nullptr, Key(0), "#a", -1, false, "h", "2");
    Paint();
    bar.SetPopupMenu(&menu);
    // Starts as the menu's address, so the check for null also fails if the handler is not called.
    QMenu* seen = &menu;
    bar.OnButtonRightClick = [&](TKelvSwitchbar* sender, PSwitchButton) { seen = sender->PopupMenu(); };
    // Only a press, with no release: the right-click handler must already have run at this point.
    QTest::mousePress(&bar, Qt::RightButton, {}, Center(0));
    EXPECT_EQ(seen, nullptr);
}

TEST_F(SwitchbarTest, TwentyButtonsOn700PixelsAreCutShort)
{
    // The two-digit numbers 10 to 29 make sorted order the same as insertion order, so List()[i]
    // below is the button added with Key(i).
    for (int i = 0; i < 20; ++i)
        bar.AddButton(nullptr, Key(i), "#channel-" + std::to_string(10 + i), -1, false, "h", "2");
    bar.SetDragHandleVisible(false);
    const QImage shot = Paint();
    // (700 - 9) div 20 - 1 = 33; buttons start at 2, 3 apart.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const PSwitchButton b = bar.List()[i];
        EXPECT_EQ(b->ButtonRect.Left, 2 + 36 * i);
        EXPECT_EQ(b->ButtonRect.Top, 2);
        EXPECT_EQ(b->ButtonRect.Bottom, 23);
        // Button 18 starts at 650 and fits. Button 19 starts at 686 and would end at 719, beyond
        // the bar, so its right edge is pulled back to 697 and it is only 11 wide.
        if (b->ButtonRect.Left + 33 < 700)
            EXPECT_EQ(b->ButtonRect.Width(), 33);
        else
            EXPECT_EQ(b->ButtonRect.Right, 697); // the last one stops 3 short of the end
        EXPECT_TRUE(b->Truncated);
    }

    // Captions that cannot fit stay inside their buttons: the gaps keep the bar's colour.
    const QColor barColour = Q(clBtnFace);
    // Stops before the last button, which has no neighbour to its right. Right is exclusive, so x
    // = r.Right is already the first pixel of the gap.
    for (int i = 0; i + 1 < 20; ++i) {
        const TSwitchRect& r = bar.List()[i]->ButtonRect;
        for (int y = 0; y < 25; ++y)
            for (int x = r.Right; x < r.Right + 3; ++x)
                ASSERT_EQ(shot.pixelColor(x, y), barColour) << x << "," << y;
    }
}

TEST_F(SwitchbarTest, CaptionFitsOrIsCutByTheRule)
{
    bar.SetDragHandleVisible(true);
    bar.AddButton(nullptr, Key(0), "#ok", -1, false, "h", "2");
    bar.AddButton(nullptr, Key(1), "#a-rather-long-channel-name", -1, false, "h", "2");
    Paint();
    const PSwitchButton ok = bar.FindButton(Key(0));
    const PSwitchButton cut = bar.FindButton(Key(1));
    // The XP handle moves the first button ("#a-..." sorts first) to x 8; buttons are 88 wide.
    EXPECT_EQ(bar.DragHandleRect().Left, 1);
    EXPECT_EQ(bar.DragHandleRect().Right, 6);
    EXPECT_EQ(cut->ButtonRect.Left, 8);
    EXPECT_EQ(cut->ButtonRect.Right, 96);
    EXPECT_EQ(ok->ButtonRect.Left, 99);
    EXPECT_FALSE(ok->Truncated);
    EXPECT_TRUE(cut->Truncated);
    // The cut caption with its "..." ends before the button's right edge less 2.
    const QImage shot = Paint();
    // Sampled left of the caption, which starts 23 pixels into the button, and on a button without
    // an image, so this is the plain face colour.
    const QColor face = shot.pixelColor(cut->ButtonRect.Left + 5, 5);
    bool inked = false;
    for (int y = cut->ButtonRect.Top + 1; y < cut->ButtonRect.Bottom - 1; ++y) {
        // Checks the single column Right - 2, between the caption's limit and the button's edge
        // column at Right - 1.
        for (int x = cut->ButtonRect.Right - 2; x < cut->ButtonRect.Right - 1; ++x)
            EXPECT_EQ(shot.pixelColor(x, y), face) << x << "," << y;
        for (int x = cut->ButtonRect.Left + 23; x < cut->ButtonRect.Right - 2; ++x)
            inked = inked || shot.pixelColor(x, y) != face;
    }
    // Without this, a button that drew no caption at all would pass the check of the empty column.
    EXPECT_TRUE(inked);

    // Stretched, two buttons share the bar.
    bar.SetStretchButtons(true);
    Paint();
    // (700 - 9) / 2 - 1 = 344, since stretching lifts the limit of 88. The long caption now fits,
    // so Truncated must be recomputed rather than kept from the earlier layout.
    EXPECT_EQ(ok->ButtonRect.Width(), (700 - 9) / 2 - 1);
    EXPECT_FALSE(cut->Truncated);
}

// A query and a DCC chat with one nick, at the default button width: both
// show the nick, the chat after its marker, and they read apart. A nick too
// long for the button is cut; the marker is not.
TEST_F(SwitchbarTest, AChatAndAQueryWithOneNickReadApartAndShowTheNick)
{
    const struct {
        std::string nick;
        bool fits;
    } cases[] = {{"carol", true}, {"Wanderer", true}, {"a_nick_far_too_long_for_a_button", false}};
    bar.SetDragHandleVisible(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        // Kind "3" is the query and "4" the chat. The other arguments that affect the text are
        // equal, so any difference in Shown comes from the kind.
        bar.AddButton(nullptr, Key(0), c.nick, -1, false, "h", "3");
        bar.AddButton(nullptr, Key(1), c.nick, -1, false, "h", "4");
        Paint();
        const PSwitchButton query = bar.FindButton(Key(0));
        const PSwitchButton chat = bar.FindButton(Key(1));
        EXPECT_EQ(query->ButtonRect.Width(), 88);
        EXPECT_EQ(chat->ButtonRect.Width(), 88);
        EXPECT_NE(chat->Shown, query->Shown);
        // Ends the test if the marker is missing, since the code below cuts Shown on the
        // assumption that it is there.
        ASSERT_EQ(chat->Shown.substr(0, 1), "=");
        if (c.fits) {
            EXPECT_EQ(query->Shown, c.nick);
            EXPECT_EQ(chat->Shown, "=" + c.nick);
            EXPECT_FALSE(chat->Truncated);
        } else {
            // The nick's first part, then "...", inside the button.
            EXPECT_TRUE(chat->Truncated);
            // Drops the leading "=" and the trailing "...", four characters in all: "=abc..." has
            // 7, so 3 are taken from index 1 and "abc" remains.
            const std::string shown = chat->Shown.substr(1, chat->Shown.size() - 4);
            EXPECT_EQ(chat->Shown.substr(chat->Shown.size() - 3), "...");
            EXPECT_GE(shown.size(), 3u);
            EXPECT_EQ(c.nick.substr(0, shown.size()), shown);
            // The room for text is the button's width less 23 on the left and 2 on the right: 88 -
            // 25 = 63 pixels.
            EXPECT_LT(QFontMetrics(bar.font()).horizontalAdvance(QString::fromStdString(chat->Shown)),
                      chat->ButtonRect.Right - (chat->ButtonRect.Left + 23) - 2);
        }
        // Both must go before the next nick. AddButton with a known key keeps the existing
        // caption, so the next round would otherwise test the old nick again.
        bar.RemoveButton(Key(0));
        bar.RemoveButton(Key(1));
    }
}

// At any font the buttons hold their text: the bar and its buttons grow with
// the font's height, from 25 and 21 at the smallest, and the caption's ink
// is whole, inside its button.
TEST_F(SwitchbarTest, ButtonsGrowWithTheFontAndHoldTheirText)
{
    bar.SetDragHandleVisible(false);
    // "Ag|" has a tall capital, a descender and a bar, so text cut at either the top or the bottom
    // shows up in the rows scanned below.
    bar.AddButton(nullptr, Key(0), "Ag|", -1, false, "h", "2");
    for (const int pixels : {8, 11, 16, 24, 36}) {
        SCOPED_TRACE(pixels);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        bar.setFont(font);
        const QFontMetrics fm(font);
        // The same rule the bar must follow: font height plus 8, but at least 21. A font height of
        // 30 gives a button of 38 and a bar of 42; up to a height of 13 the button stays at 21.
        const int button = std::max(21, fm.height() + 8);
        // setFont alone must resize the bar. Nothing in the loop calls resize() or paints before
        // this check.
        EXPECT_EQ(bar.height(), button + 4);
        EXPECT_EQ(bar.sizeHint().height(), button + 4);
        const QImage shot = Paint();
        const TSwitchRect r = bar.FindButton(Key(0))->ButtonRect;
        EXPECT_EQ(r.Top, 2);
        EXPECT_EQ(r.Height(), button);
        // The rows with ink of the caption (the buttons' face aside).
        const QColor face = shot.pixelColor(r.Left + 2, r.Top + 2);
        int top = -1, bottom = -1;
        // Scans only inside the border and from the caption's start, so neither the button's edges
        // nor its left margin count as ink.
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            for (int x = r.Left + 23; x < r.Right - 2; ++x)
                if (shot.pixelColor(x, y) != face) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        // A caption that was not drawn leaves top at -1, and the limits below would then mean
        // nothing.
        ASSERT_GE(top, 0);
        // Not cut at the button's inner edges.
        EXPECT_GT(top, r.Top + 1);
        EXPECT_LT(bottom, r.Bottom - 2);
        // Allows one row less than the font's tight bounds, while a caption missing more than that
        // fails.
        EXPECT_GE(bottom - top + 1, fm.tightBoundingRect(QStringLiteral("Ag|")).height() - 1);
    }
    // A side bar's buttons grow alike.
    bar.SetAlign(alLeft);
    bar.resize(99, 300);
    bar.AddButton(nullptr, Key(1), "#v", -1, false, "h", "2");
    Paint();
    // The bar still has the 36 pixel font from the loop's last round. On a side bar buttons are 2
    // taller than on a horizontal one and keep the gap of 3, hence a step of button + 5.
    const int button = std::max(21, QFontMetrics(bar.font()).height() + 8);
    EXPECT_EQ(bar.List()[1]->ButtonRect.Top - bar.List()[0]->ButtonRect.Top, button + 5);
    EXPECT_EQ(bar.List()[0]->ButtonRect.Height(), button + 2);
}

TEST_F(SwitchbarTest, VerticalBarStacksButtons)
{
    bar.SetAlign(alLeft);
    bar.resize(99, 300);
    for (int i = 0; i < 3; ++i)
        bar.AddButton(nullptr, Key(i), "#v" + std::to_string(i), -1, false, "h", "2");
    Paint();
    for (int i = 0; i < 3; ++i) {
        const TSwitchRect r = bar.List()[i]->ButtonRect;
        EXPECT_EQ(r.Left, 3);
        EXPECT_EQ(r.Right, 94);
        // At the smallest font the button height is 21 + 2 = 23 and the step 23 + 3 = 26, so the
        // tops are at 2, 28 and 54.
        EXPECT_EQ(r.Top, 2 + 26 * i);
        EXPECT_EQ(r.Bottom, 25 + 26 * i);
    }
    EXPECT_EQ(bar.DragHandleRect().Width(), 0); // no handle on a side bar
}

TEST_F(SwitchbarTest, RepaintsOnlyWhenStateChanges)
{
    bar.AddButton(nullptr, Key(0), "#a", -1, false, "h", "2");
    bar.show();
    // Paint events reach only a visible widget. If the window is not exposed in time the counts
    // mean nothing, so the test ends here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, kvtest::kWaitCap));
    // Delivers paints still pending from show() before counting starts, so that the first count
    // belongs to SetButtonState alone.
    QApplication::processEvents();
    PaintCounter counter;
    bar.installEventFilter(&counter);

    bar.SetButtonState(Key(0), clRed);
    QApplication::processEvents();
    EXPECT_EQ(counter.Count, 1);
    EXPECT_EQ(bar.FindButton(Key(0))->FontColor, clRed);

    bar.SetButtonState(Key(0), clRed);
    // Checked together with the repeated colour: neither call may schedule a paint, so one look at
    // the counter covers both.
    bar.SetButtonState(Key(5), clBlue); // no such button
    QApplication::processEvents();
    EXPECT_EQ(counter.Count, 1);

    // -1 is the FontColor of a new button, so this clears the red and counts as a change.
    bar.SetButtonState(Key(0), -1);
    QApplication::processEvents();
    EXPECT_EQ(counter.Count, 2);
    // Selecting the pressed button again changes nothing either.
    bar.SelectButton(Key(0));
    QApplication::processEvents();
    EXPECT_EQ(counter.Count, 3);
    bar.SelectButton(Key(0));
    QApplication::processEvents();
    EXPECT_EQ(counter.Count, 3);
    bar.removeEventFilter(&counter);
}

TEST_F(SwitchbarTest, HotTrackingAndDragHandle)
{
    bar.SetFlat(true);
    bar.SetHotTrack(true);
    bar.AddButton(nullptr, Key(0), "#a", -1, false, "h", "2");
    bar.AddButton(nullptr, Key(1), "#b", -1, false, "h", "2");
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, kvtest::kWaitCap));
    Paint();
    std::vector<PSwitchButton> hovers;
    int leaves = 0;
    bar.OnMouseHover = [&](TKelvSwitchbar* sender, PSwitchButton b) {
        hovers.push_back(b);
        // The hint is set from inside the callback and must still be there afterwards, so the bar
        // may not clear it after calling the handler.
        sender->SetHint("hint of " + b->Caption);
    };
    bar.OnMouseLeave = [&](TKelvSwitchbar*) { ++leaves; };
    bar.SetHint("old");

    // Sends the move straight to the bar. It is handled before sendEvent returns, and the real
    // mouse pointer does not have to move.
    const auto move = [&](QPoint p) {
        QMouseEvent ev(QEvent::MouseMove, p, bar.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &ev);
    };
    move(Center(1));
    EXPECT_TRUE(bar.FindButton(Key(1))->Hot);
    EXPECT_FALSE(bar.FindButton(Key(0))->Hot);
    EXPECT_EQ(hovers, std::vector<PSwitchButton>{bar.FindButton(Key(1))});
    EXPECT_EQ(bar.Hint(), "hint of #b");
    EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);

    // Over the handle: the size-all cursor and nothing more.
    move(QPoint(3, 10));
    EXPECT_EQ(bar.cursor().shape(), Qt::SizeAllCursor);
    EXPECT_TRUE(bar.FindButton(Key(1))->Hot);
    EXPECT_EQ(hovers.size(), 1u);

    // Between buttons: no hot button, the hint is cleared.
    move(QPoint(650, 10));
    EXPECT_FALSE(bar.FindButton(Key(1))->Hot);
    EXPECT_EQ(bar.Hint(), "");
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);

    // Makes a button hot again, so that the leave event has something to clear.
    move(Center(0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(bar.FindButton(Key(0))->Hot);
    EXPECT_EQ(leaves, 1);
}

TEST_F(SwitchbarTest, FlatAndRaisedButtonColours)
{
    bar.SetDragHandleVisible(false);
    bar.AddButton(nullptr, Key(0), "#up", -1, false, "h", "2");
    bar.AddButton(nullptr, Key(1), "#down", -1, true, "h", "2");
    const auto fill = [&](const QImage& shot, int n) {
        const TSwitchRect& r = bar.FindButton(Key(n))->ButtonRect;
        // 10 pixels in is past the border and still left of the caption at 23, so the sample is
        // the button's fill. No image is drawn here, as both buttons have index -1.
        return shot.pixelColor(r.Left + 10, r.Top + 10);
    };

    bar.SetFlat(true);
    // FlatColors() gives access to the bar's own colours, so the assignment takes effect at the
    // next paint.
    bar.FlatColors().color = RGB(1, 2, 3);
    QImage shot = Paint();
    // The buttons start at 2, 2, so pixel 1, 1 belongs to the bar.
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(1, 2, 3)); // the bar itself
    EXPECT_EQ(fill(shot, 0), Q(bar.FlatColors().BtnNormal));
    EXPECT_EQ(fill(shot, 1), Q(bar.FlatColors().BtnDown));
    // A copy, used again after the switch to the raised look. This holds because changing the look
    // does not move the buttons.
    const TSwitchRect down = bar.FindButton(Key(1))->ButtonRect;
    EXPECT_EQ(shot.pixelColor(down.Left, down.Top + 5), Q(bar.FlatColors().BorderDown));

    bar.SetFlat(false);
    shot = Paint();
    EXPECT_EQ(shot.pixelColor(1, 1), Q(clBtnFace));
    EXPECT_EQ(fill(shot, 0), Q(clBtnFace));
    EXPECT_EQ(fill(shot, 1), Q(clBtnFace));
    // Pressed: shadow at the top and left, highlight at the right and bottom.
    EXPECT_EQ(shot.pixelColor(down.Left, down.Top + 5), Q(clBtnShadow));
    // Right is exclusive, so the button's last column is Right - 1.
    EXPECT_EQ(shot.pixelColor(down.Right - 1, down.Top + 5), Q(clBtnHighlight));
    const TSwitchRect up = bar.FindButton(Key(0))->ButtonRect;
    EXPECT_EQ(shot.pixelColor(up.Left, up.Top + 5), Q(clBtnHighlight));
    bar.SetDitherButtons(true);
    shot = Paint();
    // Only the pressed button's fill is checked. It takes the same mix of face and white that
    // DitherColor() returns.
    EXPECT_EQ(fill(shot, 1), Q(bar.DitherColor()));
}

// Writes the looks into the build folder for a visual check.
TEST_F(SwitchbarTest, WritesPictures)
{
    QList<QPixmap> images;
    // One plain square for each image index used below: 0 for the server, 1 for the channels and 2
    // for the query.
    for (QColor c : {QColor(0, 128, 0), QColor(0, 0, 192), QColor(192, 0, 0)}) {
        QPixmap pm(16, 16);
        pm.fill(c);
        images.append(pm);
    }
    bar.SetImages(images);
    bar.SetHotTrack(true);
    bar.SetDitherButtons(true);
    bar.AddButton(nullptr, Key(0), "irc.example.net", 0, false, "irc.example.net", "0");
    bar.AddButton(nullptr, Key(1), "#kelvarn", 1, true, "irc.example.net", "2");
    bar.AddButton(nullptr, Key(2), "#a-channel-with-a-long-name", 1, false, "irc.example.net", "2");
    bar.AddButton(nullptr, Key(3), "alice", 2, false, "irc.example.net", "3");
    bar.SetButtonState(Key(3), clRed);
    // Set directly on the button, so the hot look appears without any mouse event.
    bar.FindButton(Key(2))->Hot = true;

    bar.SetFlat(true);
    bar.FlatColors().color = MixColors(clBtnFace, clWindow, 55);
    // Unpressed buttons get the bar's own colour and so blend into it in the flat picture.
    bar.FlatColors().BtnNormal = bar.FlatColors().color;
    const QString dir = QStringLiteral(KV_BUILD_DIR);
    EXPECT_TRUE(bar.grab().save(dir + "/switchbar-flat.png"));
    bar.SetFlat(false);
    bar.SetDragHandle(dhDouble);
    EXPECT_TRUE(bar.grab().save(dir + "/switchbar-raised.png"));
}

} // namespace
