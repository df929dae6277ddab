// TGConsole: the scroll-back text control of every chat window, painted by
// hand over its line store (see ConsoleCore.h) with a vertical scroll bar
// ("ScrollBar") at its right edge. Drag with the left button to copy (plain
// text, or with Ctrl held at release the codes too); dropped files, the
// background picture and the log file are handled here.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/ConsoleCore.h"
#include "ui/ControlCodes.h"
#include "ui/WheelSteps.h"

class QScrollBar;

using TOnClickEvent = std::function<void(rtl::TObject* Sender, int X, int Y, Qt::MouseButton Button)>;
using TOnConsoleMouseMove =
    std::function<void(rtl::TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TOnDropFiles = std::function<void(rtl::TObject* Sender, QPoint Position, rtl::TStringList& FileList)>;

enum TImageStyle : uint8_t { isNormal, isStretch, isTile, isCenter };

// A picture file the image readers cannot read.
class EInvalidGraphic : public rtl::Exception {
    RTL_CLASS(EInvalidGraphic, rtl::Exception)
public:
    using rtl::Exception::Exception;
    RTL_RAISE_COPY
};

class TGConsole : public QWidget, public TConsoleCore {
    Q_OBJECT
    RTL_CLASS(TGConsole, TConsoleCore)
public:
    explicit TGConsole(QWidget* parent = nullptr);
    ~TGConsole() override;

    QScrollBar* ScrollBar() const { return scrollBar_; }

    // The background; setting a different value repaints.
    TColor BGColor() const { return bgColor_; }
    void SetBGColor(TColor Value);
    // The font of all text (the widget's font).
    void SetFont(const QFont& Font) { setFont(Font); }

    // The background picture: an empty name clears it, a missing file
    // clears the picture and the name; raises EInvalidGraphic for a file the
    // image readers cannot read.
    const std::string& ImageFilename() const { return imageFilename_; }
    void SetImageFilename(const std::string& Name);
    TImageStyle ImageStyle() const { return imageStyle_; }
    void SetImageStyle(TImageStyle Value);
    const QImage& Picture() const { return picture_; }

    bool DoubleBuffered = true;

    TOnClickEvent OnClick;
    TOnClickEvent OnDblClick;
    TOnConsoleMouseMove OnMouseMove;
    TOnDropFiles OnDropFiles;

    // Selection state (the anchor and the current point while dragging).
    int SelStartX = 0, SelStartY = 0, SelEndX = 0, SelEndY = 0;
    bool MouseIsDown = false;
    bool SelectionShown = false;
    bool CopyPending = false;
    bool CopyStripped = false;
    bool WasAtBottom = false;

    // Repaints the text area (the whole control before the first message)
    // at the end of a short interval: however many lines arrive meanwhile,
    // also through message pumps between them, the console paints once.
    void Invalidate() override;
    static constexpr int RepaintDelayMs = 20;

    QSize sizeHint() const override { return {200, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void ScrollRangeChanged() override;
    void MinWidthChanged() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void PaintBackground(QPainter& painter, const QRect& clip);
    void PaintRows(QPainter& painter);
    void PaintSelection(QPainter& painter);
    void LayoutScrollBar();
    void ScrollBarMoved(int value);

    QScrollBar* scrollBar_;
    TColor bgColor_ = platform::clWindow;
    std::string imageFilename_;
    TImageStyle imageStyle_ = isNormal;
    QImage picture_;
    bool syncingBar_ = false;
    // A repaint waits for this timer; whether the whole control and the
    // scroll bar are to be repainted then.
    void RequestRepaint(bool Whole, bool Bar);
    QBasicTimer repaintTimer_;
    bool repaintWhole_ = false;
    bool repaintBar_ = false;
    TWheelSteps wheel_{TWheelSteps::Notch / 3};
};
