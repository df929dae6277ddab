// The console window on the offscreen platform: mouse selection and copy,
// events, scroll bar, drawing checked on grab() images, background pictures,
// dropped files, and a sample picture for looking at.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QTest>
#include <QUrl>

#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "rtl/Application.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "ui/ConsoleTestSupport.h"
#include "ui/gconsole.h"
#include "utils/IRCText.h"

using namespace platform;

namespace {

const std::string Block = "\xE2\x96\x88"; // a full block: solid pixels

class ConsoleWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        con.setFont(consoletest::TestFont());
        con.resize(500, 200);
        con.show();
        con.SetBGColor(clWhite);
        con.Colors().Normal = clBlack;
        con.OnTextCopy = [this](rtl::TObject*, const std::string& text) { copies.push_back(text); };
        platform::SetClipboardText("before");
    }

    // The middle of character N (from 0) of run Run of message Msg, on the
    // message's row Band (1 the bottom row of the view).
    QPoint CharPoint(int msg, int run, size_t n, int band)
    {
        const TLines& m = con.Lines.GetLines(msg);
        const std::string shown(m.GetDisplayText(run));
        TConsoleMetrics& metrics = con.Metrics();
        const TFontStyles style = m.GetRun(run).Style;
        const float x = m.TextX(run) + metrics.TextWidth(shown.substr(0, n), true, style) +
                        metrics.TextWidth(shown.substr(n, 1), true, style) / 2;
        return {int(x), consoletest::RowY(con, band)};
    }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers atRelease = {})
    {
        QTest::mousePress(&con, Qt::LeftButton, {}, from);
        QTest::mouseMove(&con, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(&con, to);
        QTest::mouseRelease(&con, Qt::LeftButton, atRelease, to);
    }

    std::string Clipboard()
    {
        std::string text;
        platform::GetClipboardText(text);
        return text;
    }

    QColor PixelAt(const QImage& image, float x, float y) { return image.pixelColor(int(x), int(y)); }

    TGConsole con;
    std::vector<std::string> copies;
};

} // namespace

TEST_F(ConsoleWidget, DragCopiesTheTextWithAndWithoutCodes)
{
    con.Lines.AddLine("first line here", ltNormal, false);
    con.Lines.AddLine("\0034red\017 second line", ltNormal, false);
    const QPoint from = CharPoint(0, 0, 6, 2); // the "l" of "line"
    const QPoint to(480, consoletest::RowY(con, 1));

    Drag(from, to);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], "line here\r\nred second line");
    EXPECT_EQ(Clipboard(), copies[0]);
    EXPECT_FALSE(con.Selecting);

    Drag(from, to, Qt::ControlModifier);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1], "line here\r\n\0034red\003 second line");
    EXPECT_EQ(Clipboard(), copies[1]);

    // Two whole lines: one CR LF between them, none around them.
    Drag(QPoint(0, consoletest::RowY(con, 2)), to);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[2], "first line here\r\nred second line");

    // Within one run: from a character to a character.
    Drag(CharPoint(0, 0, 1, 2), CharPoint(0, 0, 4, 2));
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[3], "irst");
}

TEST_F(ConsoleWidget, CopiedTextIsUTF8WhateverEachLineWas)
{
    con.Lines.AddLine("caf\xE9 \x80 old", ltNormal, false);     // Windows-1252
    con.Lines.AddLine("caf\xC3\xA9 \xE2\x82\xAC new", ltNormal, false); // UTF-8
    Drag(QPoint(0, consoletest::RowY(con, 2)), QPoint(480, consoletest::RowY(con, 1)));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], "caf\xC3\xA9 \xE2\x82\xAC old\r\ncaf\xC3\xA9 \xE2\x82\xAC new");
    EXPECT_EQ(Clipboard(), copies[0]);
}

TEST_F(ConsoleWidget, DragShowsTheSelectionInTheHighlightColours)
{
    con.Lines.AddLine("select some of this text", ltNormal, false);
    const QPoint from = CharPoint(0, 0, 7, 1);
    const QPoint to = CharPoint(0, 0, 12, 1);
    QTest::mousePress(&con, Qt::LeftButton, {}, from);
    QTest::mouseMove(&con, to);
    ASSERT_TRUE(con.SelectionShown);
    const QImage during = con.grab().toImage();
    QTest::mouseRelease(&con, Qt::LeftButton, {}, to);
    const QImage after = con.grab().toImage();
    const int top = con.height() - con.RowHeight();
    const QColor highlight = ColorToQColor(clHighlight);
    // The top line of the row over "some": highlighted while dragging only.
    const int x = CharPoint(0, 0, 9, 1).x();
    EXPECT_EQ(during.pixelColor(x, top + 1), highlight);
    EXPECT_EQ(after.pixelColor(x, top + 1), QColor(255, 255, 255));
    // Outside the selection: the background.
    EXPECT_EQ(during.pixelColor(CharPoint(0, 0, 1, 1).x(), top + 1), QColor(255, 255, 255));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], "some o");
}

TEST_F(ConsoleWidget, CtrlCopyWritesLineColoursAndTimeStamps)
{
    con.Lines.AddLine("plain normal", ltNormal, false);
    con.Lines.AddLine("info text", ltInfo, false);
    con.Lines.AddLine("x \0034red\003 y", ltNormal, false);
    con.Lines.AddLine("x \0034red\003 y", ltInfo, false);
    const std::string info = ColorToCodeText(con.Colors().Info);
    ASSERT_EQ(info, "\0032");

    struct Case {
        const char* Name;
        QPoint From, To;
        std::string Copy;
    };
    const std::vector<Case> cases = {
        {"a plain run of a normal line has no colour code", QPoint(0, consoletest::RowY(con, 4)),
         QPoint(480, consoletest::RowY(con, 4)), "plain normal"},
        {"a plain run of an info line opens with the info colour and is not closed",
         QPoint(0, consoletest::RowY(con, 3)), QPoint(480, consoletest::RowY(con, 3)), info + "info text"},
        {"a code-3 run of a normal line", CharPoint(2, 1, 0, 2), CharPoint(2, 1, 2, 2), "\0034red\003"},
        {"a code-3 run of an info line, after the codes of the line's start", CharPoint(3, 1, 0, 1),
         CharPoint(3, 1, 2, 1), info + "\0034red\003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        copies.clear();
        Drag(c.From, c.To, Qt::ControlModifier);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0], c.Copy);
    }

    // Time stamps: in the stamp colour before each message start, only with
    // the codes.
    con.Lines.Clear();
    con.SetShowTimeStamp(true);
    TLines* a = con.Lines.AddLine("alpha", ltNormal, true);
    TLines* b = con.Lines.AddLine("beta", ltNormal, true);
    const std::string stampCode = ColorToCodeText(con.Colors().TimeStamp);
    const QPoint from(0, consoletest::RowY(con, 2));
    const QPoint to(480, consoletest::RowY(con, 1));
    copies.clear();
    Drag(from, to, Qt::ControlModifier);
    Drag(from, to);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], stampCode + con.StampText(a->Time()) + stampCode[0] + "alpha\r\n" + stampCode +
                             con.StampText(b->Time()) + stampCode[0] + "beta");
    EXPECT_EQ(copies[1], "alpha\r\nbeta");
}

TEST_F(ConsoleWidget, CopyOfAWrappedLineKeepsItsSpaces)
{
    con.resize(220, 200);
    const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen";
    TLines* msg = con.Lines.AddLine(text, ltNormal, false);
    ASSERT_GE(msg->RowCount(), 3);
    const int rows = msg->RowCount();
    Drag(QPoint(0, consoletest::RowY(con, rows)), QPoint(con.TextRight() + 1, consoletest::RowY(con, 1)));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], text);
}

TEST_F(ConsoleWidget, CtrlCopyFromAnyRowOfAWrappedColouredRunIsBalanced)
{
    con.resize(220, 200);
    const std::string plain = "one two three four five six seven eight nine ten eleven twelve thirteen";
    TLines* msg = con.Lines.AddLine("\0034" + plain + "\003", ltNormal, false);
    const int rows = msg->RowCount();
    ASSERT_GE(rows, 3);
    // From the start of each row to the end: the copy opens the run's colour
    // once, closes it once, and holds the text from that row on.
    for (int band = rows; band >= 1; --band) {
        SCOPED_TRACE("row " + std::to_string(rows - band + 1));
        copies.clear();
        Drag(QPoint(0, consoletest::RowY(con, band)), QPoint(con.TextRight() + 1, consoletest::RowY(con, 1)),
             Qt::ControlModifier);
        ASSERT_EQ(copies.size(), 1u);
        const std::string& copy = copies[0];
        const std::string text = StripCodes(copy);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(plain.ends_with(text)) << text;
        EXPECT_EQ(copy, "\0034" + text + "\003");
    }
}

TEST_F(ConsoleWidget, UpwardDragCopiesNothingAndTheViewReturnsToTheBottom)
{
    for (int k = 0; k < 3; ++k)
        con.Lines.AddLine("line " + std::to_string(k), ltNormal, false);
    const QPoint lower = CharPoint(2, 0, 2, 1);
    const QPoint upper = CharPoint(1, 0, 2, 2);
    QTest::mousePress(&con, Qt::LeftButton, {}, lower);
    QTest::mouseMove(&con, upper);
    EXPECT_TRUE(con.Selecting);
    // Lines arriving during the drag do not move the view.
    con.Lines.AddLine("during", ltNormal, false);
    con.Lines.AddLine("the drag", ltNormal, false);
    EXPECT_EQ(con.Position(), con.Max() - 2);
    QTest::mouseRelease(&con, Qt::LeftButton, {}, upper);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(Clipboard(), "before");
    EXPECT_EQ(con.Position(), con.Max());

    // Leftwards within one row selects nothing either.
    Drag(CharPoint(4, 0, 5, 1), CharPoint(4, 0, 1, 1));
    EXPECT_TRUE(copies.empty());
}

TEST_F(ConsoleWidget, ClickWithoutDragOnlyFiresOnClick)
{
    con.Lines.AddLine("some text", ltNormal, false);
    std::vector<std::string> events;
    con.OnClick = [&](rtl::TObject* sender, int x, int y, Qt::MouseButton button) {
        EXPECT_EQ(sender, static_cast<rtl::TObject*>(&con));
        events.push_back((button == Qt::LeftButton ? "left " : "right ") + std::to_string(x) + "," +
                         std::to_string(y));
    };
    con.OnDblClick = [&](rtl::TObject*, int, int, Qt::MouseButton button) {
        events.push_back(button == Qt::LeftButton ? "double left" : "double right");
    };
    int moves = 0;
    con.OnMouseMove = [&](rtl::TObject*, Qt::KeyboardModifiers, int, int) { ++moves; };
    // At the left edge of a character: the anchor is where the button went
    // down, and the mouse stays within 5 pixels of it.
    const QPoint p(int(con.Lines.GetLines(0).TextX(0) + con.Metrics().TextWidth("so", true, 0)) + 1,
                   consoletest::RowY(con, 1));
    QTest::mousePress(&con, Qt::LeftButton, {}, p);
    QTest::mouseMove(&con, p + QPoint(5, -5));
    QTest::mouseRelease(&con, Qt::LeftButton, {}, p + QPoint(5, -5));
    QTest::mousePress(&con, Qt::RightButton, {}, p);
    QTest::mouseRelease(&con, Qt::RightButton, {}, p);
    QTest::mouseDClick(&con, Qt::LeftButton, {}, p);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(moves, 1);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "left " + std::to_string(p.x()) + "," + std::to_string(p.y()));
    EXPECT_EQ(events[1], "right " + std::to_string(p.x()) + "," + std::to_string(p.y()));
    EXPECT_EQ(events.back(), "double left");
}

TEST_F(ConsoleWidget, ScrollBarShowsAndMovesTheView)
{
    QScrollBar* bar = con.findChild<QScrollBar*>("ScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, con.ScrollBar());
    for (int k = 0; k < 40; ++k)
        con.Lines.AddLine("line " + std::to_string(k), ltNormal, false);
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(bar->pageStep(), con.height() / con.RowHeight() - 1);
    EXPECT_EQ(bar->geometry().right(), con.width() - 1);
    bar->setValue(10);
    EXPECT_EQ(con.Position(), 10);
    con.PageDown();
    EXPECT_EQ(bar->value(), 10 + con.PageStep());
    con.ScrollToBottom();
    EXPECT_EQ(bar->value(), 40);
}

// A handler that pumps messages after each line (as the numeric replies'
// does) paints the console once an interval, not once a line; the last
// line is painted all the same.
TEST_F(ConsoleWidget, LinesBetweenMessagePumpsArePaintedOnceAnInterval)
{
    struct PaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++Paints;
            return false;
        }
    } counter;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&con, kvtest::kWaitCap));
    QApplication::processEvents();
    con.installEventFilter(&counter);
    con.ScrollBar()->installEventFilter(&counter);
    const int lines = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < lines; ++k) {
        con.Lines.AddLine("ban list line " + std::to_string(k), ltNormal, false);
        rtl::Application.ProcessMessages();
    }
    // A few paints (the text, the bar) once an interval (a coarse timer:
    // 5% early at most), over however long the lines took; once a line
    // would be thousands.
    const qint64 took = clock.elapsed();
    EXPECT_LE(counter.Paints, 3 * (int(took / (TGConsole::RepaintDelayMs * 95 / 100)) + 3)) << took << " ms";
    EXPECT_TRUE(kvtest::WaitFor([&] { return counter.Paints > 0; }));
    EXPECT_EQ(con.ScrollBar()->value(), con.Max());
}

// The bar is brought up to date once an append ends: after a plain line,
// after one that drops the oldest (full buffer), and after one whose URL
// handler appends another line while the first is being added.
TEST_F(ConsoleWidget, ScrollBarFollowsEveryAppend)
{
    QScrollBar* bar = con.ScrollBar();
    con.SetMaxLines(5);
    con.OnURLSeen = [&](rtl::TObject*, const std::string& url, const std::string&, rtl::TDateTime) {
        con.Lines.AddLine("* seen " + url, ltInfo, false);
    };
    struct Case {
        std::string Text;
        int Lines; // in the buffer afterwards
    };
    const std::vector<Case> cases = {
        {"one", 1}, {"two", 2}, {"see www.example.com", 4}, {"four", 5}, {"five", 5}, {"www.example.org", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        con.Lines.AddLine(c.Text, ltNormal, false);
        EXPECT_EQ(con.Lines.Count(), c.Lines);
        EXPECT_EQ(bar->maximum(), con.Max());
        EXPECT_EQ(bar->value(), con.Position());
        EXPECT_EQ(bar->value(), bar->maximum()); // still at the bottom
    }
    EXPECT_EQ(con.Lines.GetLines(4).Text(), "www.example.org");
}

TEST_F(ConsoleWidget, WheelScrollsThreeRowsANotchAndAddsUpSmallSteps)
{
    for (int k = 0; k < 40; ++k)
        con.Lines.AddLine("line " + std::to_string(k), ltNormal, false);
    const QPoint at(10, 10);
    auto wheel = [&](int delta) {
        QWheelEvent ev(at, con.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                       false);
        QApplication::sendEvent(&con, &ev);
    };
    struct Case {
        std::vector<int> Deltas;
        int Rows; // upwards
    };
    const std::vector<Case> cases = {
        {{120}, 3},
        {{-120}, -3},
        {{240}, 6},
        {{15, 15, 15, 15, 15, 15, 15, 15}, 3}, // a high-resolution wheel: eighths of a notch
        {{20, 20}, 1},
        {{30, -30, 30}, 0}, // a turn the other way drops what was left
        {{5}, 0},
    };
    for (const Case& c : cases) {
        con.ScrollToBottom();
        con.SetPosition(30);
        const int before = con.Position();
        for (int d : c.Deltas)
            wheel(d);
        EXPECT_EQ(before - con.Position(), c.Rows) << ::testing::PrintToString(c.Deltas);
    }
}

TEST_F(ConsoleWidget, DrawsColoursReverseAndBackgrounds)
{
    con.Lines.AddLine("\0034" + Block + Block + Block + Block, ltNormal, false);        // red text
    con.Lines.AddLine("\026        \026plain", ltNormal, false);                            // reversed spaces
    con.Lines.AddLine("\0031,4        \017 \0031,1        ", ltNormal, false);             // backgrounds
    con.Lines.AddLine(Block + Block + Block, ltNotify, false);                              // line type colour
    const QImage image = con.grab().toImage();
    const int rh = con.RowHeight();
    auto rowTop = [&](int band) { return float(con.height() - band * rh); };
    // The middle of a run's first character.
    auto middle = [&](int msg, int run) {
        const TLines& m = con.Lines.GetLines(msg);
        const std::string shown(m.GetDisplayText(run));
        const size_t first = shown.starts_with(Block) ? Block.size() : 1;
        return m.TextX(run) + con.Metrics().TextWidth(shown.substr(0, first), true, 0) / 2;
    };
    EXPECT_EQ(PixelAt(image, middle(0, 1), rowTop(4) + rh / 2.0f), QColor(255, 0, 0));
    EXPECT_EQ(PixelAt(image, middle(1, 1), rowTop(3) + rh / 2.0f), QColor(0, 0, 0));
    EXPECT_EQ(PixelAt(image, middle(2, 1), rowTop(2) + 1), QColor(255, 0, 0));
    // A comma makes black an explicit background.
    EXPECT_EQ(PixelAt(image, middle(2, 3), rowTop(2) + 1), QColor(0, 0, 0));
    EXPECT_EQ(PixelAt(image, middle(3, 0), rowTop(1) + rh / 2.0f), ColorToQColor(con.Colors().Notify));
    // Beside the text: the background.
    EXPECT_EQ(PixelAt(image, 400, rowTop(4) + rh / 2.0f), QColor(255, 255, 255));
    // The background colour fills what no text covers.
    con.SetBGColor(HexRGB(0x00FF00));
    const QImage green = con.grab().toImage();
    EXPECT_EQ(PixelAt(green, 400, rowTop(4) + rh / 2.0f), QColor(0, 255, 0));
}

TEST_F(ConsoleWidget, ScrolledViewDrawsTheRowsAtPosition)
{
    for (int k = 0; k < 30; ++k)
        con.Lines.AddLine(k == 5 ? "\0034" + Block + Block + Block : Block + Block + Block, ltNormal, false);
    // Row 6 (message 5) at the bottom of the view.
    con.SetPosition(6);
    const QImage image = con.grab().toImage();
    const TLines& m = con.Lines.GetLines(5);
    const float x = m.TextX(1) + con.Metrics().TextWidth(Block, true, 0) / 2;
    EXPECT_EQ(PixelAt(image, x, float(con.height() - con.RowHeight() / 2)), QColor(255, 0, 0));
    EXPECT_EQ(con.LineAt(int(x), consoletest::RowY(con, 1)), (TRunPos{5, 1}));
}

TEST_F(ConsoleWidget, BackgroundPictures)
{
    QTemporaryDir dir;
    // Left half green, right half blue, 8 by 8.
    QImage tile(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixelColor(x, y, x < 4 ? QColor(0, 255, 0) : QColor(0, 0, 255));
    const std::string bmp = dir.filePath("tile.bmp").toStdString();
    ASSERT_TRUE(tile.save(QString::fromStdString(bmp), "BMP"));
    con.SetImageFilename(bmp);
    ASSERT_FALSE(con.Picture().isNull());
    con.SetImageStyle(isTile);
    QImage image = con.grab().toImage();
    for (int x : {1, 9, 17, 201, 409})
        EXPECT_EQ(image.pixelColor(x, 1), QColor(0, 255, 0)) << x;
    for (int x : {5, 13, 205, 413})
        EXPECT_EQ(image.pixelColor(x, 190), QColor(0, 0, 255)) << x;

    con.SetImageStyle(isNormal);
    image = con.grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(9, 1), QColor(255, 255, 255));

    con.SetImageStyle(isStretch);
    image = con.grab().toImage();
    const int textWidth = con.width() - con.ScrollBarWidth();
    EXPECT_EQ(image.pixelColor(textWidth / 4, 100), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(textWidth * 3 / 4, 100), QColor(0, 0, 255));

    // A JPEG through the same readers, centred.
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const std::string jpeg = dir.filePath("Red.JPG").toStdString();
    ASSERT_TRUE(red.save(QString::fromStdString(jpeg), "JPEG"));
    con.SetImageFilename(dir.filePath("red.jpg").toStdString()); // found without regard to case
    ASSERT_FALSE(con.Picture().isNull());
    con.SetImageStyle(isCenter);
    image = con.grab().toImage();
    const QColor c = image.pixelColor(con.width() / 2, con.height() / 2);
    EXPECT_GT(c.red(), 240);
    EXPECT_LT(c.green(), 20);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 255, 255));

    // A missing file clears the picture and the name; a file that is no
    // picture raises.
    con.SetImageFilename(dir.filePath("none.bmp").toStdString());
    EXPECT_TRUE(con.Picture().isNull());
    EXPECT_EQ(con.ImageFilename(), "");
    const std::string junk = dir.filePath("junk.bmp").toStdString();
    kvtest::WriteBytes(junk, "not a picture");
    EXPECT_THROW(con.SetImageFilename(junk), EInvalidGraphic);
    con.SetImageFilename("");
    EXPECT_TRUE(con.Picture().isNull());
}

TEST_F(ConsoleWidget, DroppedFilesReachTheHandler)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a file.txt"), QUrl("https://example.com/"),
                  QUrl::fromLocalFile("/tmp/b.log")});
    // A drop reaches the widget that accepted the drag's entry.
    auto dropAt = [&](QPoint where) {
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&con, &enter);
        QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&con, &drop);
        return enter.isAccepted();
    };
    EXPECT_FALSE(dropAt(QPoint(30, 40))); // without a handler: not accepted

    std::vector<std::string> files;
    QPoint where;
    con.OnDropFiles = [&](rtl::TObject*, QPoint position, rtl::TStringList& list) {
        where = position;
        files = kvtest::Entries(list);
    };
    EXPECT_TRUE(dropAt(QPoint(30, 40)));
    EXPECT_EQ(where, QPoint(30, 40));
    EXPECT_EQ(files, (std::vector<std::string>{"/tmp/a file.txt", "/tmp/b.log"}));
}

// CJK characters are drawn in a fallback font, and so are the punctuation
// and spaces that follow them (in the desktop's font "Sans Serif"): each
// run is as wide as it is drawn, so the next run starts where it ends and
// a selection over it highlights the characters drawn.
TEST_F(ConsoleWidget, RunsAfterCjkTextStartWhereTheDrawnTextEnds)
{
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")))
        << "the CJK font of fonts-wqy-microhei is missing (scripts/debian-packages.txt)";
    QFont desktop(QStringLiteral("Sans Serif"));
    desktop.setPixelSize(13);
    con.setFont(desktop);
    con.resize(600, 200);
    const std::string firsts[] = {
        "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88, ", // テキスト,
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x82 ", // 日本語。
        "\xC2\xAB\xE3\x83\x86\xC2\xBB - ",                          // «テ» -
        "caf\xC3\xA9 \xE2\x82\xAC ",                                 // café € (measured by character)
    };
    for (const std::string& first : firsts) {
        con.Lines.AddLine(first + "\002emoji\002 after", ltNormal, false);
        const TLines& m = con.Lines.GetLines(con.Lines.Count() - 1);
        ASSERT_GE(m.RunCount(), 2) << first;
        const QFontMetricsF drawn(con.Metrics().StyledFont(0));
        const float width = float(drawn.horizontalAdvance(MessageTextToQString(m.GetDisplayText(0), true)));
        EXPECT_NEAR(m.TextX(1) - m.TextX(0), width, 0.5f) << first;
        EXPECT_NEAR(m.GetRun(0).DisplayWidth, width, 0.5f) << first;
    }
    const std::string path = std::string(KV_BUILD_DIR) + "/console-cjk.png";
    ASSERT_TRUE(con.grab().save(QString::fromStdString(path), "PNG"));
}

TEST_F(ConsoleWidget, SamplePicture)
{
    con.resize(720, 330);
    con.SetShowTimeStamp(true);
    con.Colors().TimeStamp = clGray;
    const char* names[16] = {"white", "black", "navy", "green", "red", "maroon", "purple", "orange",
                             "yellow", "lime", "teal", "aqua", "blue", "fuchsia", "grey", "silver"};
    for (int row = 0; row < 2; ++row) {
        std::string line;
        for (int k = row * 8; k < row * 8 + 8; ++k)
            line += "\003" + std::to_string(k) + (k == 0 || k == 8 || k == 9 || k == 11 || k == 15 ? ",1" : "") +
                    " " + std::to_string(k) + " " + names[k] + " \017 ";
        con.Lines.AddLine(line, ltNormal, true);
    }
    std::string blocks;
    for (int k = 0; k < 16; ++k)
        blocks += "\003" + std::to_string(k) + Block + Block;
    con.Lines.AddLine(blocks + "\017  all 16 palette colours", ltNormal, true);
    con.Lines.AddLine("\002bold\002 \035italic\035 \037underline\037 \026reverse\026 \002\035\037all three\017 plain",
                      ltNormal, true);
    con.Lines.AddLine("\0034,12red on blue\017 \004#FF8000 24-bit orange \017\026\0039reversed lime\017", ltNormal,
                      true);
    con.Lines.AddLine("* Info line in its line type's colour", ltInfo, true);
    con.Lines.AddLine("* Error line", ltError, true);
    con.Lines.AddLine("* Someone waves (action)", ltAction, true);
    con.Lines.AddLine("<nick> a long line that wraps: Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
                      "sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.",
                      ltNormal, true);
    con.Lines.AddLine("UTF-8: caf\xC3\xA9 \xE2\x82\xAC", ltNormal, true);
    con.Lines.AddLine("Windows-1252: caf\xE9 \x80", ltNormal, true);
    const std::string path = std::string(KV_BUILD_DIR) + "/console-sample.png";
    ASSERT_TRUE(con.grab().save(QString::fromStdString(path), "PNG"));
}
