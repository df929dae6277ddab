/*
 * Checks the colour arithmetic, then the two colour pickers built on top of it. The conversions
 * are tried on plain numbers and the square and triangle pictures on sample pixels; the same
 * picture functions later give the expected content of the large picker's square. The picker tests
 * work on real windows, so they need a running QApplication and a screen; they send mouse and key
 * events and read the result back through the picker, its form and children found by object name.
 * The pickers differ in the life of their window: the 16-colour one makes it when shown and drops
 * it when hidden, while the 16-million one keeps it. Each picker test has its own picker, so no
 * state passes between tests.
 */
#include "ui/KColorSelector.h"
#include "ui/MColorSelector.h"
#include "ui/UtilsColor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"
#include "utils/IRCText.h"

using namespace platform;

namespace {

QRect Screen()
{
    // The full screen rather than the available area, because the default anchor of the large
    // picker is compared with the full height.
    return QGuiApplication::primaryScreen()->geometry();
}

// ---- colour maths -------------------------------------------------------------

TEST(UtilsColor, RGBToHSVAndBack)
{
    // Input r, g, b and the expected hue in degrees, with saturation and value in 0 to 1. For 1,
    // 0, 0.5 the hue works out at -30 and must come back as 330.
    struct Case {
        double r, g, b, h, s, v;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 0, 1, 1},        {0, 1, 0, 120, 1, 1},     {0, 0, 1, 240, 1, 1},
        {1, 0, 1, 300, 1, 1},      {1, 1, 0, 60, 1, 1},      {0.5, 0.25, 0, 30, 1, 0.5},
        {1, 0, 0.5, 330, 1, 1},    {0.8, 0.4, 0.4, 0, 0.5, 0.8},
        // Every grey, white and black included, is all zeros.
        {1, 1, 1, 0, 0, 0},        {0.5, 0.5, 0.5, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        double h, s, v;
        RGBToHSV(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-9);
        EXPECT_NEAR(s, c.s, 1e-9);
        EXPECT_NEAR(v, c.v, 1e-9);
        // Greys are left out of the way back: RGBToHSV gives them value 0 as well, so a 0.5 grey
        // has lost its level and could not be rebuilt.
        if (c.s > 0) {
            double r, g, b;
            HSVToRGB(h, s, v, r, g, b);
            EXPECT_NEAR(r, c.r, 1e-9);
            EXPECT_NEAR(g, c.g, 1e-9);
            EXPECT_NEAR(b, c.b, 1e-9);
        }
    }
    double r, g, b;
    // With saturation 0 the hue has no effect and the value goes to the three channels as it is,
    // hence the exact comparison.
    HSVToRGB(200, 0, 0.25, r, g, b);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.25);
    EXPECT_EQ(b, 0.25);
}

TEST(UtilsColor, HSIToRGBSumsToOne)
{
    double r, g, b;
    // The arguments are intensity, saturation and hue in degrees. With saturation above 0 the
    // channels share the intensity between them, so pure red at intensity 1 is 1, 0, 0.
    HSIToRGB(1, 1, 0, r, g, b);
    EXPECT_NEAR(r, 1, 1e-9);
    EXPECT_NEAR(g, 0, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    HSIToRGB(1, 1, 120, r, g, b);
    EXPECT_NEAR(g, 1, 1e-9);
    HSIToRGB(1, 1, 240, r, g, b);
    EXPECT_NEAR(b, 1, 1e-9);
    // Half way through the first sector: red and green share.
    HSIToRGB(1, 1, 60, r, g, b);
    EXPECT_NEAR(r, 0.5, 1e-9);
    EXPECT_NEAR(g, 0.5, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    // A negative hue counts from 360.
    double r2, g2, b2;
    HSIToRGB(1, 0.5, -30, r, g, b);
    HSIToRGB(1, 0.5, 330, r2, g2, b2);
    EXPECT_NEAR(r, r2, 1e-12);
    EXPECT_NEAR(b, b2, 1e-12);
    for (double h = 0; h < 360; h += 7.5)
        for (double s : {0.1, 0.5, 0.9}) {
            HSIToRGB(1, s, h, r, g, b);
            EXPECT_NEAR(r + g + b, 1, 1e-9) << h << " " << s;
            // The weakest channel depends on saturation alone: at 0.5 it is 0.5 / 3, about 0.167,
            // whatever the hue.
            EXPECT_NEAR(std::min({r, g, b}), (1 - s) / 3, 1e-9);
        }
    // Saturation 0 is a case of its own: each channel gets the full intensity, so the sum is 2.1
    // here and not 0.7.
    HSIToRGB(0.7, 0, 100, r, g, b);
    EXPECT_EQ(r, 0.7);
    EXPECT_EQ(b, 0.7);
    HSIToRGB(0, 1, 100, r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(UtilsColor, SplitAndMake)
{
    double r, g, b;
    // The channels come out as doubles on the 0 to 255 scale, not the 0 to 1 scale of the
    // conversions above.
    SplitRGB(RGB(1, 2, 3), r, g, b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    // For a named system colour the channels are those of the colour that ColorToRGB finds for it,
    // so splitting and joining ends at a plain RGB value.
    SplitRGB(clBtnFace, r, g, b);
    EXPECT_EQ(MakeColor(r, g, b), ColorToRGB(clBtnFace));
    // Fractions are cut off, not rounded: 254.999 becomes 254.
    EXPECT_EQ(MakeColor(12.99, 0.5, 254.999), RGB(12, 0, 254));
    // Channels out of range are clamped before they are packed, so 300 cannot spill into the
    // neighbouring channel.
    EXPECT_EQ(MakeColor(-3, 300, 255), RGB(0, 255, 255));
}

TEST(UtilsColor, HSISquare)
{
    const QImage sq = MakeHSISquare(175);
    ASSERT_EQ(sq.size(), QSize(175, 175));
    // Hue 0 in the first two columns; full saturation in the top row.
    EXPECT_EQ(sq.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(sq.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_NE(sq.pixel(2, 0), qRgb(255, 0, 0));
    // The components of every pixel add up to 255, less truncation.
    for (int y = 0; y < 175; y += 7)
        for (int x = 0; x < 175; x += 7) {
            const QRgb p = sq.pixel(x, y);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            // Truncation takes less than 1 from each of three channels, so a sum may fall short of
            // 255 by at most 3.
            EXPECT_GE(sum, 252) << x << "," << y;
            EXPECT_LE(sum, 255) << x << "," << y;
        }
    // Saturation falls towards the bottom: the last row is nearly grey.
    const QRgb bottom = sq.pixel(0, 174);
    // With a saturation of 1/175 left, the weaker channels are (1 - 1/175) / 3 of 255, about 84.5,
    // and red takes the rest, about 86.
    EXPECT_NEAR(qRed(bottom), 86, 2);
    EXPECT_NEAR(qGreen(bottom), 84, 2);
    // Hue 120 lies a third of the way across.
    const QRgb third = sq.pixel(1 + 175 / 3, 0);
    // Column 1 + 58 = 59 has a hue just under 120 because of the whole-number division, so green
    // is tested as nearly full rather than as 255.
    EXPECT_GT(qGreen(third), 240);
}

TEST(UtilsColor, MaxwellTriangle)
{
    const QImage tri = MakeMaxwellTriangle(175);
    ASSERT_EQ(tri.size(), QSize(175, 175));
    // Names the strongest channel of a pixel, or 'w' for the white outside the triangle. It uses
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    const auto dominant = [&](int x, int y) {
        const QRgb p = tri.pixel(x, y);
        // White has to be sorted out first: its three channels tie at the maximum, and a tie is
        // answered with red.
        if (qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255)
            return 'w';
        const int m = std::max({qRed(p), qGreen(p), qBlue(p)});
        EXPECT_EQ(m, 255) << x << "," << y; // scaled so the largest is full
        return m == qRed(p) ? 'r' : m == qGreen(p) ? 'g' : 'b';
    };
    EXPECT_EQ(dominant(0, 0), 'w');
    EXPECT_EQ(dominant(170, 10), 'w');
    EXPECT_EQ(dominant(87, 20), 'g');
    EXPECT_EQ(dominant(20, 168), 'b');
    EXPECT_EQ(dominant(154, 168), 'r');
    // The middle of a row has red and blue alike.
    const QRgb mid = tri.pixel(87, 120);
    EXPECT_NEAR(qRed(mid), qBlue(mid), 6);
    // The outline runs along the bottom row.
    EXPECT_EQ(tri.pixel(87, 174), qRgb(255, 255, 255));
    // The smallest picture is a single pixel of outline, a size at which a division by width less
    // 1 would be by zero.
    EXPECT_EQ(MakeMaxwellTriangle(1).pixel(0, 0), qRgb(255, 255, 255));
}

// ---- 16-colour picker -------------------------------------------------------------

TEST(KColorSelector, ShowsAtRememberedBoundsAndKeepsNewSize)
{
    TKColorSelector picker;
    EXPECT_FALSE(picker.Visible());
    // No window exists until the first showing, so callers have to expect a null Form() here.
    EXPECT_EQ(picker.Form(), nullptr);
    EXPECT_EQ(picker.BoundsRight(), 200);
    EXPECT_EQ(picker.BoundsBottom(), 72);

    // The chat window puts it above the input line, keeping its size.
    picker.MoveBoundsTo(102, 498);
    // The second argument of MoveBoundsTo is the bottom edge: 498 less the height of 72 gives top
    // 426, and 102 plus the width of 200 gives right 302.
    EXPECT_EQ(picker.BoundsLeft(), 102);
    EXPECT_EQ(picker.BoundsTop(), 426);
    EXPECT_EQ(picker.BoundsRight(), 302);
    picker.SetVisible(true);
    TKColorSelectorFrm* form = picker.Form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, kvtest::kWaitCap));
    // geometry() leaves out the window frame, so the remembered bounds describe the client area.
    EXPECT_EQ(form->geometry(), QRect(102, 426, 200, 72));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("16 Color Picker"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->minimumSize(), QSize(200, 72));

    // Resizing is remembered and lays the boxes out again.
    form->resize(400, 100);
    // Lets pending window events run, so that the bounds are read after the resize has been
    // handled.
    QApplication::processEvents();
    EXPECT_EQ(picker.BoundsRight() - picker.BoundsLeft(), 400);
    EXPECT_EQ(picker.BoundsBottom() - picker.BoundsTop(), 100);
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        TColorPanel* box = form->findChild<TColorPanel*>(QStringLiteral("Panel%1").arg(n));
        ASSERT_NE(box, nullptr);
        // Two rows of eight: 400 / 8 gives 50 across and 100 / 2 gives 50 down. Box 10 has column
        // 9 % 8 = 1 in the second row, so it starts at 50, 50.
        EXPECT_EQ(box->geometry(), QRect(((n - 1) % 8) * 50, n <= 8 ? 0 : 50, 50, 50));
        // Boxes are named from 1, while the captions and the palette index count from 0.
        EXPECT_EQ(box->Caption(), std::to_string(n - 1));
        EXPECT_EQ(box->Color(), IRCPalette[n - 1]);
    }
    EXPECT_EQ(form->Panel(2)->palette().color(QPalette::WindowText), QColor(Qt::white));

    // Hiding frees the window; showing again keeps the new size.
    QPointer<TKColorSelectorFrm> old(form);
    picker.SetVisible(false);
    EXPECT_EQ(picker.Form(), nullptr);
    // The picker drops its pointer at once, but a window deleted through deleteLater goes only
    // when its DeferredDelete event is delivered. No event loop does that here, so the event is
    // sent by hand before the QPointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    picker.SetVisible(true);
    ASSERT_NE(picker.Form(), nullptr);
    EXPECT_EQ(picker.Form()->size(), QSize(400, 100));
    // The new window is laid out for the remembered size: box 10 starts at 50, where the default
    // width of 200 would put it at 25.
    EXPECT_EQ(picker.Form()->Panel(10)->geometry().left(), 50);
}

TEST(KColorSelector, DoubleClickReportsNumberAndCloseHides)
{
    TKColorSelector picker;
    std::vector<std::string> colours;
    QObject* sender = nullptr;
    // The handler receives the picker itself as sender, not the box or the form, and the colour
    // number as text: box 13 reports "12".
    picker.SetOnDblClickColor([&](QObject* s, const std::string& c) {
        sender = s;
        colours.push_back(c);
    });
    picker.SetVisible(true);
    TKColorSelectorFrm* form = picker.Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, kvtest::kWaitCap));
    QTest::mouseDClick(form->Panel(13), Qt::LeftButton);
    QTest::mouseDClick(form->Panel(1), Qt::LeftButton);
    EXPECT_EQ(colours, (std::vector<std::string>{"12", "0"}));
    EXPECT_EQ(sender, &picker);

    QPointer<TKColorSelectorFrm> old(form);
    // Closing the window by hand ends as SetVisible(false) does, with the form released. The local
    // form pointer must not be used after this.
    form->close();
    EXPECT_FALSE(picker.Visible());
    EXPECT_EQ(picker.Form(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST(KColorSelector, WritesPicture)
{
    TKColorSelector picker;
    picker.SetBounds(0, 0, 320, 72);
    picker.SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.Form(), kvtest::kWaitCap));
    // KV_BUILD_DIR has to be a string literal, as it is joined to the file name at compile time.
    // save() returns false when the file cannot be written.
    EXPECT_TRUE(picker.Form()->grab().save(QStringLiteral(KV_BUILD_DIR "/colorselector-k.png")));
}

// ---- 16-million-colour picker -----------------------------------------------------

class MColorSelectorTest : public ::testing::Test {
protected:
    // Dereferenced without a check because this picker has its window from the start and keeps it
    // while hidden; the same shortcut would crash with the 16-colour picker.
    TMColorSelectorFrm& Form() { return *picker.Form(); }
    // Edits 1, 2 and 3 hold red, green and blue. findChild gives null for an unknown name, so n
    // has to stay in that range.
    QLineEdit* Edit(int n) { return Form().findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n)); }
    TColorPanel* Panel1() { return Form().findChild<TColorPanel*>(QStringLiteral("Panel1")); }
    std::vector<std::string> Edits()
    {
        return {Edit(1)->text().toStdString(), Edit(2)->text().toStdString(), Edit(3)->text().toStdString()};
    }
    // Column 1 lies in the coloured part of the bar; column 12 lies in the strip that carries the
    // marker. Row 0 is the top.
    QRgb Bar(int y) { return Form().Image2()->Picture.pixel(1, y); }

    TMColorSelector picker;
};

TEST_F(MColorSelectorTest, CreatedWhite)
{
    EXPECT_EQ(Form().size(), QSize(356, 255));
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("16 Million Color Selector"));
    EXPECT_EQ(Form().Image1()->size(), QSize(175, 176));
    EXPECT_EQ(Form().Image2()->size(), QSize(17, 244));
    EXPECT_EQ(Form().Image1()->Picture, MakeHSISquare(175));
    EXPECT_EQ(Form().ChosenColor(), clWhite);
    EXPECT_EQ(Edits(), (std::vector<std::string>{"255", "255", "255"}));
    EXPECT_EQ(Form().ValueMarker(), 0);
    // White: the whole bar is a grey ramp from black at the bottom to white at the top.
    EXPECT_EQ(Bar(0), qRgb(255, 255, 255));
    EXPECT_EQ(Bar(243), qRgb(0, 0, 0));
    // The bar has 244 rows, 0 to 243, so row 122 is 121 steps above black: 255 * 121 / 243 is
    // 126.97, cut to 126.
    EXPECT_EQ(qRed(Bar(122)), int(255.0 * 121 / 243));
    // The cells: 17 x 17, six to a row, 24 apart.
    for (int n : {1, 2, 7, 60}) {
        TColorPanel* cell = Form().findChild<TColorPanel*>(QStringLiteral("CColor%1").arg(n));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->size(), QSize(17, 17));
        // Cell 7 starts the second row at 0, 24, and cell 60 ends the tenth at 120, 216.
        EXPECT_EQ(cell->pos() - Form().Cell(1)->pos(), QPoint(24 * ((n - 1) % 6), 24 * ((n - 1) / 6)));
    }
    for (const char* name : {"Panel2", "Panel3", "Button1", "Label1"})
        EXPECT_NE(Form().findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // The form is not shown yet, so isVisible() would be false for each child; isVisibleTo tells
    // whether the label would appear along with the form.
    EXPECT_FALSE(Form().findChild<QLabel*>(QStringLiteral("Label1"))->isVisibleTo(&Form()));
}

TEST_F(MColorSelectorTest, SetColorDrawsBarAndPlacesMarker)
{
    struct Case {
        TColor color;
        int marker;
        TColor shown;
    };
    // For a colour that is not grey, row y of the lower half has value (243 - y) / 121. With 128 /
    // 255 = 0.502, row 183 gives 0.496 and row 182 gives 0.504, so the marker is 182. A grey uses
    // the whole height: for 128, row 122 gives 0.498 and row 121 gives 0.502.
    const std::vector<Case> cases = {
        {RGB(255, 0, 0), 121, RGB(255, 0, 0)},     // value 1: just above the middle
        {RGB(0, 0, 255), 121, RGB(0, 0, 255)},
        {RGB(128, 0, 0), 182, RGB(128, 0, 0)},     // the first row from the bottom above its value
        {RGB(200, 100, 50), 148, RGB(200, 100, 50)},
        {RGB(255, 255, 255), 0, RGB(255, 255, 255)},
        {RGB(128, 128, 128), 121, RGB(128, 128, 128)}, // greys keep their level
        {RGB(0, 0, 0), 243, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        Form().SetColor(c.color);
        EXPECT_EQ(Form().ValueMarker(), c.marker);
        const TColor shown = Form().ChosenColor();
        EXPECT_NEAR(GetRValue(shown), GetRValue(c.shown), 2);
        EXPECT_NEAR(GetGValue(shown), GetGValue(c.shown), 2);
        EXPECT_NEAR(GetBValue(shown), GetBValue(c.shown), 2);
        // The edits have to agree with the colour actually chosen, which may be up to 2 away from
        // the one asked for.
        EXPECT_EQ(Edits(), (std::vector<std::string>{std::to_string(GetRValue(shown)),
                                                     std::to_string(GetGValue(shown)),
                                                     std::to_string(GetBValue(shown))}));
        // The marker: a black line in the strip right of the colours.
        const QImage& bar = Form().Image2()->Picture;
        EXPECT_EQ(bar.pixel(12, c.marker), qRgb(0, 0, 0));
        // The neighbouring row is white, so the line is one row thick. Marker 0 has no row above
        // it, so row 1 is looked at instead.
        EXPECT_EQ(bar.pixel(12, c.marker == 0 ? 1 : c.marker - 1), qRgb(255, 255, 255));
    }
    // A colour: the lower half runs from black to the full-value colour at the middle,
    // the upper half from grey at the top to the colour itself.
    Form().SetColor(RGB(128, 0, 0));
    EXPECT_EQ(Bar(243), qRgb(0, 0, 0));
    // The halves meet with a jump: row 122 is the full-value red, and row 121 directly above it is
    // the colour that was set. From there up, red stays at 128 while green and blue rise to 128.
    EXPECT_EQ(Bar(122), qRgb(255, 0, 0));
    EXPECT_EQ(Bar(121), qRgb(128, 0, 0));
    EXPECT_EQ(Bar(0), qRgb(128, 128, 128));
    // A black pixel in the upper half is drawn white.
    Form().SetColor(RGB(0, 0, 0));
    EXPECT_EQ(Bar(10), qRgb(255, 255, 255));
}

TEST_F(MColorSelectorTest, EditsClampAndRefuseLetters)
{
    // Starting from black keeps green and blue at 0, so the chosen colour shows the effect of the
    // red edit alone.
    Form().SetColor(RGB(0, 0, 0));
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
    QLineEdit* red = Edit(1);
    red->selectAll();
    // The first key replaces the selected text; the value then grows from 3 to 30, and 300 is cut
    // to 255 in the edit as well as in the colour.
    QTest::keyClicks(red, "300");
    EXPECT_EQ(red->text(), QStringLiteral("255"));
    EXPECT_EQ(Form().ChosenColor(), RGB(255, 0, 0));

    QTest::keyClick(red, Qt::Key_A);
    QTest::keyClick(red, Qt::Key_Minus);
    EXPECT_EQ(red->text(), QStringLiteral("255"));
    EXPECT_EQ(red->maxLength(), 3);

    // Emptied, the edit reads 0.
    red->end(false);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(red, Qt::Key_Backspace);
    EXPECT_EQ(red->text(), QStringLiteral("0"));
    EXPECT_EQ(Form().ChosenColor(), RGB(0, 0, 0));

    // Blue from the third edit.
    QLineEdit* blue = Edit(3);
    blue->selectAll();
    QTest::keyClicks(blue, "255");
    EXPECT_EQ(Form().ChosenColor(), RGB(0, 0, 255));
}

TEST_F(MColorSelectorTest, DoubleClickAndHexCaption)
{
    std::vector<std::string> colours;
    Form().SetColor(RGB(255, 0, 128));
    EXPECT_TRUE(Panel1()->text().isEmpty()); // no handler: no caption
    picker.SetOnDblClickColor([&](QObject* sender, const std::string& c) {
        EXPECT_EQ(sender, &picker);
        colours.push_back(c);
    });
    // The colour is set again once the handler is there, because the caption is checked as a
    // result of SetColor; whether installing a handler writes it by itself is not tested.
    Form().SetColor(RGB(255, 0, 128));
    EXPECT_EQ(Panel1()->text(), QStringLiteral("FF0080"));
    // Two digits per channel with red first, and a leading zero is kept: 0x0A gives "0A".
    EXPECT_EQ(TMColorSelectorFrm::ColorToHexText(RGB(0x0A, 0xBC, 0x01)), "0ABC01");
    EXPECT_EQ(TMColorSelectorFrm::ColorToHexText(clBtnFace).size(), 6u);

    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
    QTest::mouseDClick(Panel1(), Qt::LeftButton);
    // A double click on the square picks the pixel first.
    QTest::mouseDClick(Form().Image1(), Qt::LeftButton, {}, QPoint(1, 0)); // hue 0 in columns 0 and 1
    // One entry per double click: the presses that belong to a double click pick a colour but
    // report nothing.
    EXPECT_EQ(colours, (std::vector<std::string>{"FF0080", "FF0000"}));
}

TEST_F(MColorSelectorTest, PickingFromSquareAndBar)
{
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
    TColorImage* square = Form().Image1();
    QTest::mousePress(square, Qt::LeftButton, {}, QPoint(1, 0));
    EXPECT_EQ(Form().ChosenColor(), RGB(255, 0, 0));
    // Dragging picks on; beyond the picture the nearest pixel counts.
    QMouseEvent drag(QEvent::MouseMove, QPointF(500, -20), square->mapToGlobal(QPointF(500, -20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The event is built by hand so that buttons() holds the left button while button() is
    // NoButton, which is how Qt describes a drag. The point 500, -20 is pulled back to pixel 174,
    // 0.
    QApplication::sendEvent(square, &drag);
    const QRgb corner = square->Picture.pixel(174, 0);
    EXPECT_EQ(Form().ChosenColor(), RGB(qRed(corner), qGreen(corner), qBlue(corner)));
    QTest::mouseRelease(square, Qt::LeftButton, {}, QPoint(500, 0));
    QMouseEvent after(QEvent::MouseMove, QPointF(0, 0), square->mapToGlobal(QPointF(0, 0)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // Without a held button a move picks nothing, so the colour from the drag stays although the
    // mouse is now over pixel 0, 0.
    QApplication::sendEvent(square, &after);
    EXPECT_EQ(Form().ChosenColor(), RGB(qRed(corner), qGreen(corner), qBlue(corner)));

    // The bar: the marker follows the mouse, kept between 0 and the height less 2.
    Form().SetColor(RGB(255, 0, 0));
    TColorImage* bar = Form().Image2();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(3, 200));
    EXPECT_EQ(Form().ValueMarker(), 200);
    // Row 200 is 43 steps above black, so red is about 255 * 43 / 121 = 90; green and blue stay 0
    // because the hue is unchanged.
    EXPECT_EQ(Form().ChosenColor(), RGB(qRed(Bar(200)), 0, 0));
    QMouseEvent down(QEvent::MouseMove, QPointF(3, 400), bar->mapToGlobal(QPointF(3, 400)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &down);
    // The limit is 244 - 2 = 242. Row 243, where SetColor puts the marker for black, is not
    // reached with the mouse.
    EXPECT_EQ(Form().ValueMarker(), 242);
    QMouseEvent up(QEvent::MouseMove, QPointF(3, -50), bar->mapToGlobal(QPointF(3, -50)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
    EXPECT_EQ(Form().ValueMarker(), 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(3, 0));
}

TEST_F(MColorSelectorTest, CustomColours)
{
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
    auto* button = Form().findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* label = Form().findChild<QLabel*>(QStringLiteral("Label1"));
    EXPECT_EQ(button->text(), QStringLiteral("Set Custom Color"));

    Form().SetColor(RGB(255, 0, 0));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Form().CustomColorMode());
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(Panel1()->isVisible());
    // In custom mode a click on a cell stores the current colour there and ends the mode; outside
    // it, the same click picks the colour of the cell.
    QTest::mouseClick(Form().Cell(5), Qt::LeftButton);
    EXPECT_EQ(Form().Cell(5)->Color(), RGB(255, 0, 0));
    EXPECT_FALSE(Form().CustomColorMode());
    EXPECT_EQ(button->text(), QStringLiteral("Set Custom Color"));
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(Panel1()->isVisible());

    // An empty cell gives white; a filled one its colour.
    QTest::mouseClick(Form().Cell(6), Qt::LeftButton);
    EXPECT_EQ(Form().ChosenColor(), clWhite);
    // An empty cell is one that holds clBtnFace. Picking from it gives white but does not fill it.
    EXPECT_EQ(Form().Cell(6)->Color(), clBtnFace);
    QTest::mouseClick(Form().Cell(5), Qt::LeftButton);
    EXPECT_EQ(Form().ChosenColor(), RGB(255, 0, 0));

    // Cancel ends the mode without storing.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(Form().CustomColorMode());
    QTest::mouseClick(Form().Cell(7), Qt::LeftButton);
    EXPECT_EQ(Form().Cell(7)->Color(), clBtnFace);
}

TEST_F(MColorSelectorTest, SquareTypeFromPropertyAndMenu)
{
    picker.SetSquareType(stMaxwell);
    EXPECT_EQ(picker.SquareType(), stMaxwell);
    EXPECT_EQ(Form().Image1()->Picture, MakeMaxwellTriangle(175));
    auto* hsi = Form().findChild<QAction*>(QStringLiteral("HSI1"));
    auto* maxwell = Form().findChild<QAction*>(QStringLiteral("MaxwellTriangle1"));
    ASSERT_NE(hsi, nullptr);
    ASSERT_NE(maxwell, nullptr);
    EXPECT_EQ(hsi->text(), QStringLiteral("HSI"));
    EXPECT_EQ(maxwell->text(), QStringLiteral("Maxwell Triangle"));
    auto* menu = Form().findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    // The signal is emitted by hand so that the check marks can be read without opening the menu
    // on screen.
    emit menu->aboutToShow();
    EXPECT_TRUE(maxwell->isChecked());
    EXPECT_FALSE(hsi->isChecked());
    hsi->trigger();
    // The menu and the property share one setting, so a choice from the menu is seen through the
    // picker and redraws the square.
    EXPECT_EQ(picker.SquareType(), stHSI);
    EXPECT_EQ(Form().Image1()->Picture, MakeHSISquare(175));
}

TEST_F(MColorSelectorTest, PlacedAboveOrBelowTheInputLine)
{
    const QRect screen = Screen();
    EXPECT_EQ(picker.AnchorTop(), screen.height() - 1);
    EXPECT_EQ(picker.AnchorBottom(), screen.height());
    struct Case {
        const char* what;
        int left, top, bottom;
        int expectLeft, expectTop;
    };
    // The frame is known once the window has been shown.
    picker.SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
    picker.SetVisible(false);
    const int h = Form().frameGeometry().height();
    const int w = Form().frameGeometry().width();
    // Above means top - h - 2, accepted from row 1 on: a top of h + 3 gives 1, while h + 2 would
    // give 0 and sends the window to bottom + 2. If it does not fit there either, it goes to row
    // 0. The expectations use the measured frame, so they hold for other title bar heights, as
    // long as h lies between 98 and 397.
    const std::vector<Case> cases = {
        {"above", 40, 400, 420, 40, 400 - h - 2},
        {"below near the top", 40, 100, 120, 40, 122},
        {"just too little room above", 40, h + 2, h + 22, 40, h + 24},
        {"just enough room above", 40, h + 3, h + 23, 40, 1},
        {"no room below either", 40, 100, screen.height() - h - 3, 40, 0},
        {"pushed back from the right", screen.width() - 100, 500, 520, screen.width() - w, 500 - h - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The anchor is set while the window is hidden, and the following show places it; hiding
        // at the end of each round keeps that order for the next case.
        picker.SetAnchor(c.left, c.top, c.bottom);
        picker.SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
        EXPECT_TRUE(picker.Visible());
        EXPECT_EQ(Form().frameGeometry().topLeft(), QPoint(c.expectLeft, c.expectTop));
        picker.SetVisible(false);
        EXPECT_FALSE(picker.Visible());
    }
    // Closing the window hides it; the picker keeps it.
    picker.SetVisible(true);
    Form().close();
    EXPECT_FALSE(picker.Visible());
    EXPECT_NE(picker.Form(), nullptr);
}

TEST_F(MColorSelectorTest, WritesPicture)
{
    // Even an empty handler makes Panel1 show its hex caption, which then appears in the picture.
    picker.SetOnDblClickColor([](QObject*, const std::string&) {});
    Form().SetColor(RGB(0x33, 0x99, 0xCC));
    // Colours put straight into the cells, without going through custom mode.
    Form().Cell(1)->SetColor(RGB(255, 0, 0));
    Form().Cell(2)->SetColor(RGB(0, 128, 0));
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form(), kvtest::kWaitCap));
    EXPECT_TRUE(Form().grab().save(QStringLiteral(KV_BUILD_DIR "/colorselector-m.png")));
}

} // namespace
