// The canvas of a widget: drawing during the widget's paint event lands on
// the widget; drawing outside one lands on an overlay that the next paint
// shows over the widget's own picture until Invalidate clears it. A plain
// widget hosts it, offscreen.
#include <functional>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "vcl/Graphics.h"

namespace {

class CanvasHost : public QWidget {
public:
    CanvasHost() : Canvas(this) { resize(120, 80); }

    vcl::TWidgetCanvas Canvas;
    // What the host's paint event asks of the canvas.
    std::function<void(vcl::TCanvas&)> OnPaint;
    vcl::TCanvasRect PaintClip;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(230, 230, 230));
        Canvas.BeginPaintEvent(&p);
        if (OnPaint)
            OnPaint(Canvas);
        PaintClip = Canvas.ClipRect();
        Canvas.EndPaintEvent();
        Canvas.PaintOverlay(p);
    }
};

QRgb At(QWidget& w, int x, int y) { return w.grab().toImage().pixel(x, y) | 0xFF000000u; }

TEST(WidgetCanvas, DrawingOutsideThePaintEventShowsUntilInvalidated)
{
    CanvasHost host;
    host.Canvas.Brush().SetColor(platform::clRed);
    host.Canvas.FillRect({10, 10, 40, 30});
    host.Canvas.Pen().SetColor(platform::clBlue);
    host.Canvas.MoveTo(0, 50);
    host.Canvas.LineTo(120, 50);
    EXPECT_TRUE(host.Canvas.HasOverlay());
    host.grab().save(QString(KV_BUILD_DIR) + "/widget-canvas.png");
    EXPECT_EQ(At(host, 20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(host, 60, 50), qRgb(0, 0, 255));
    // Where nothing was drawn the widget's own picture shows.
    EXPECT_EQ(At(host, 60, 20), qRgb(230, 230, 230));

    host.Canvas.Invalidate();
    EXPECT_FALSE(host.Canvas.HasOverlay());
    EXPECT_EQ(At(host, 20, 20), qRgb(230, 230, 230));
    EXPECT_EQ(At(host, 60, 50), qRgb(230, 230, 230));
}

TEST(WidgetCanvas, DrawingInThePaintEventLandsOnTheWidget)
{
    CanvasHost host;
    host.OnPaint = [](vcl::TCanvas& c) {
        c.Brush().SetColor(platform::clLime);
        c.Rectangle(5, 5, 25, 25);
    };
    EXPECT_EQ(At(host, 15, 15), qRgb(0, 255, 0));
    EXPECT_EQ(At(host, 5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(At(host, 25, 25), qRgb(230, 230, 230));
    EXPECT_FALSE(host.Canvas.HasOverlay());
    EXPECT_EQ(host.PaintClip.Right - host.PaintClip.Left, 120);
    EXPECT_EQ(host.PaintClip.Bottom - host.PaintClip.Top, 80);
}

TEST(WidgetCanvas, AGoneWidgetTakesNoDrawing)
{
    auto host = std::make_unique<QWidget>();
    vcl::TWidgetCanvas canvas(host.get());
    host.reset();
    EXPECT_THROW(canvas.FillRect({0, 0, 5, 5}), vcl::EInvalidGraphicOperation);
}

} // namespace

namespace {

// The overlay follows the widget's size; what was drawn stays where it was.
TEST(WidgetCanvas, TheOverlayFollowsTheWidgetsSize)
{
    CanvasHost host;
    host.Canvas.Brush().SetColor(platform::clRed);
    host.Canvas.FillRect({0, 0, 10, 10});
    host.resize(200, 150);
    host.Canvas.FillRect({190, 140, 200, 150});
    const vcl::TCanvasRect clip = host.Canvas.ClipRect();
    EXPECT_EQ(clip.Right * 1000 + clip.Bottom, 200150);
    EXPECT_EQ(At(host, 5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(At(host, 195, 145), qRgb(255, 0, 0));
    EXPECT_EQ(At(host, 100, 100), qRgb(230, 230, 230));
}

} // namespace
