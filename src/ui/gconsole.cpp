/*
 * Connects a scrolling text console to Qt: it paints the rows from the bottom up and turns mouse,
 * wheel, scroll bar and drop events into scrolling, selection and callbacks. Changes to the lines
 * or the range come in through Invalidate and ScrollRangeChanged, which only note what is stale; a
 * short timer then asks for one repaint. A left drag moves through three states, button down,
 * selecting and copied on release. PaintRows and PaintSelection compute row positions with the
 * same formula and must change together.
 */
#include "ui/gconsole.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

using platform::ColorToQColor;

namespace {

// Pixels the mouse must move with the button down before a drag selects.
constexpr int DragThreshold = 5;

} // namespace

// The console's scroll bar: while the console brings it up to date after
// appended lines, its changes are painted with the console's next repaint.
class TConsoleScrollBar : public QScrollBar {
public:
    explicit TConsoleScrollBar(TGConsole* console) : QScrollBar(Qt::Vertical, console) {}
    std::function<void()> Held; // set while painting is held

protected:
    // The slider has stored its new value before this call, so diverting it to Held holds back
    // only the immediate redraw.
    void sliderChange(SliderChange change) override
    {
        if (Held)
            Held();
        else
            QScrollBar::sliderChange(change);
    }
};

TGConsole::TGConsole(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so each paint has to cover its whole clip;
    // PaintBackground does that first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    // ScrollRangeChanged casts scrollBar_ back to this class, so it must not be created as a plain
    // QScrollBar.
    scrollBar_ = new TConsoleScrollBar(this);
    scrollBar_->setObjectName("ScrollBar");
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->setRange(1, 1);
    scrollBar_->setSingleStep(1);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) { ScrollBarMoved(value); });
    SetScrollBarWidth(scrollBar_->sizeHint().width());
    SetConsoleFont(font());
    resize(200, 100);
    // Qt delays the resize event of a hidden widget until it is shown, so layout and client size
    // are set by hand here.
    LayoutScrollBar();
    SetClientSize(width(), height());
}

TGConsole::~TGConsole()
{
    // The bar is a child and is destroyed only in the QWidget destructor, after this class's
    // members are gone; no signal of it may reach the console by then.
    scrollBar_->disconnect(this);
}

void TGConsole::SetBGColor(TColor Value)
{
    if (Value == bgColor_)
        return;
    bgColor_ = Value;
    update();
}

// An empty name removes the picture. A missing file removes the picture and the stored name
// without an error, while a file that can't be decoded removes the picture, keeps the name and
// throws.
void TGConsole::SetImageFilename(const std::string& Name)
{
    imageFilename_ = Name;
    if (Name.empty()) {
        picture_ = QImage();
        update();
        return;
    }
    const std::string path = rtl::FindPathNoCase(rtl::NormalizePath(Name));
    if (!rtl::FileExists(path)) {
        picture_ = QImage();
        imageFilename_.clear();
        update();
        return;
    }
    QImageReader reader(rtl::ToQString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        picture_ = QImage();
        // Requested before the throw, so the old picture leaves the screen even though the call
        // fails.
        update();
        throw EInvalidGraphic("Cannot load picture \"" + Name + "\": " + rtl::FromQString(reader.errorString()));
    }
    picture_ = std::move(image);
    update();
}

void TGConsole::SetImageStyle(TImageStyle Value)
{
    imageStyle_ = Value;
    if (!picture_.isNull())
        update();
}

void TGConsole::Invalidate()
{
    // With a parent and lines present, only the text area needs repainting; otherwise the whole
    // widget does.
    RequestRepaint(!(parentWidget() && HasLines), false);
}

// Requests add up until the timer fires. A running timer is not restarted, so a steady stream of
// new lines can't keep pushing the repaint back.
void TGConsole::RequestRepaint(bool Whole, bool Bar)
{
    repaintWhole_ = repaintWhole_ || Whole;
    repaintBar_ = repaintBar_ || Bar;
    if (!repaintTimer_.isActive())
        repaintTimer_.start(RepaintDelayMs, Qt::CoarseTimer, this);
}

void TGConsole::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != repaintTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The timer would repeat, and while it is active RequestRepaint would not start a new one.
    repaintTimer_.stop();
    if (repaintWhole_)
        update();
    else
        update(QRect(0, 0, width() - ScrollBarWidth(), height()));
    if (repaintBar_)
        scrollBar_->update();
    repaintWhole_ = repaintBar_ = false;
}

// ---- scroll bar and size ------------------------------------------------------------

void TGConsole::LayoutScrollBar()
{
    const int w = scrollBar_->sizeHint().width();
    scrollBar_->setGeometry(width() - w, 0, w, height());
    // The width is passed on only when it differs, for instance after a style change altered the
    // size hint.
    if (w != ScrollBarWidth())
        SetScrollBarWidth(w);
}

void TGConsole::ScrollRangeChanged()
{
    // The bar shows this range and position already: nothing to set or redraw.
    const int max = Max(), position = Position();
    if (scrollBar_->maximum() == max && scrollBar_->value() == position && scrollBar_->sliderPosition() == position &&
        scrollBar_->minimum() == 1 && scrollBar_->pageStep() == PageStep())
        return;
    // These values come from the console itself and must not return through ScrollBarMoved.
    // Without the blocker, lowering the maximum from 50 to 30 could clamp the bar and report 30 as
    // a user's scroll before the real position is set.
    const QSignalBlocker blocker(scrollBar_);
    auto* bar = static_cast<TConsoleScrollBar*>(scrollBar_);
    bar->Held = [this] { RequestRepaint(false, true); };
    // The range goes before the value, because setValue clamps to the range in force: with an old
    // maximum of 10, position 12 would end up as 10.
    bar->setRange(1, max);
    bar->setPageStep(PageStep());
    bar->setValue(position);
    bar->Held = nullptr;
    RequestRepaint(false, true);
}

void TGConsole::MinWidthChanged()
{
    setMinimumWidth(MinWidth());
}

void TGConsole::ScrollBarMoved(int value)
{
    rtl::Application.Guard([&] {
        if (value != Position())
            SetPosition(value);
        else if (HasLines)
            Invalidate();
    });
}

void TGConsole::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rtl::Application.Guard([&] {
        // The bar comes first, as laying it out can change the width reserved for it.
        LayoutScrollBar();
        SetClientSize(width(), height());
        update();
    });
}

void TGConsole::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        rtl::Application.Guard([&] { SetConsoleFont(font()); });
}

// ---- painting ---------------------------------------------------------------------------

void TGConsole::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    rtl::Application.Guard([&] {
        // The order is the stacking order: background, text, then the highlight, which redraws the
        // selected text on top.
        PaintBackground(painter, event->rect());
        PaintRows(painter);
        if (SelectionShown || CopyPending)
            PaintSelection(painter);
    });
}

void TGConsole::PaintBackground(QPainter& painter, const QRect& clip)
{
    const QColor bg = ColorToQColor(bgColor_, platform::clWindow);
    if (picture_.isNull()) {
        painter.fillRect(clip, bg);
        return;
    }
    const int pw = picture_.width();
    const int ph = picture_.height();
    switch (imageStyle_) {
    case isNormal:
        painter.fillRect(clip, bg);
        painter.drawImage(0, 0, picture_);
        break;
    case isStretch:
        // Over the text area (not the clip), so a partial repaint matches.
        painter.fillRect(clip, bg);
        painter.drawImage(QRect(0, 0, width() - ScrollBarWidth(), height()), picture_);
        break;
    case isTile: {
        painter.fillRect(clip, bg);
        // One more than fits, to cover the cut-off tile at the edge: 250 pixels with a 100 pixel
        // picture give 3 columns.
        const int cols = (width() - ScrollBarWidth()) / pw + 1;
        const int rows = height() / ph + 1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const QRect cell(c * pw, r * ph, pw, ph);
                if (cell.intersects(clip))
                    painter.drawImage(cell.topLeft(), picture_);
            }
        break;
    }
    case isCenter:
        painter.fillRect(clip, bg);
        // A picture larger than the console gets a negative origin and loses the same amount on
        // both sides: width 300 and picture 400 start at -50.
        painter.drawImage(width() / 2 - pw / 2, height() / 2 - ph / 2, picture_);
        break;
    }
}

// Works upwards from the newest visible row. c counts the rows below the current one and below
// those scrolled out under the view, so c == below is the lowest visible row. With h 100, rh 20
// and below 2, c = 2 gives y = 80 and c = 7 gives -20, which is fully above the top and ends the
// walk.
void TGConsole::PaintRows(QPainter& painter)
{
    TConsoleMetrics& metrics = Metrics();
    const int h = ClientHeight();
    const int rh = RowHeight();
    const int below = Max() - Position();
    const float ascent = metrics.Ascent();
    const QColor bg = ColorToQColor(bgColor_, platform::clWindow);
    int c = 0;
    for (int m = MessageAboveRows(below, c); m >= 0; --m) {
        const TLines& msg = Lines.GetLines(m);
        const int rc = msg.RowCount();
        if (c + rc <= below) {
            c += rc; // every row of the message lies below the view
            continue;
        }
        if (h + rh * (below - c - 1) <= -rh)
            break;
        // Runs go from last to first, and c grows only after the run that begins a row, so all
        // runs of one row share the same y.
        for (int r = msg.RunCount() - 1; r >= 0; --r) {
            const int y = h + rh * (below - c - 1);
            if (y <= -rh)
                return;
            const TLine& run = msg.GetRun(r);
            // Rows still below the view are not drawn, but the walk must pass them to keep c
            // right.
            if (y < h) {
                const TColor color = LineColor(msg, r);
                // The stamp belongs to the first run, so a wrapped message shows it once, on its
                // top row.
                if (r == 0 && ShowTimeStamp() && msg.Stamped()) {
                    painter.setFont(metrics.StyledFont(0));
                    painter.setPen(ColorToQColor(UseTimeStampColor ? Colors().TimeStamp : color));
                    painter.drawText(QPointF(LeftIndent(), y + ascent), rtl::ToQString(StampText(msg.Time())));
                }
                const std::string_view shown = msg.GetDisplayText(r);
                if (!shown.empty()) {
                    const QRectF cell(msg.TextX(r), y, run.DisplayWidth, rh);
                    QColor pen = ColorToQColor(color);
                    // Reverse swaps the colours: the cell takes the text colour, and the text
                    // takes the run's background or, when that is 0, the console's. In a normal
                    // run 0 means no fill, unless the colour code had a comma and so named a
                    // background.
                    if (run.Reverse()) {
                        painter.fillRect(cell, pen);
                        pen = run.BackColor != 0 ? ColorToQColor(run.BackColor) : bg;
                    } else if (run.BackColor != 0 || msg.CodeHasComma(r)) {
                        painter.fillRect(cell, ColorToQColor(run.BackColor));
                    }
                    painter.setFont(metrics.StyledFont(run.Style));
                    painter.setPen(pen);
                    // Drawing at a point places the baseline there, hence the ascent added to the
                    // top of the row.
                    painter.drawText(QPointF(cell.x(), y + ascent), MessageTextToQString(shown, msg.Utf8()));
                }
            }
            if (run.BeginsRow())
                ++c;
        }
    }
}

void TGConsole::PaintSelection(QPainter& painter)
{
    const std::vector<TSelectionPiece> pieces = SelectionPieces(SelStartX, SelStartY, SelEndX, SelEndY);
    if (pieces.empty())
        return;
    TConsoleMetrics& metrics = Metrics();
    const int h = ClientHeight();
    const int rh = RowHeight();
    const int below = Max() - Position();
    const QColor highlight = ColorToQColor(platform::clHighlight);
    const QColor highlightText = ColorToQColor(platform::clHighlightText);
    // Rows below the last row of the current message.
    int message = -1;
    int rowsAfter = 0;
    for (const TSelectionPiece& p : pieces) {
        // The first piece adds up the rows of all later messages; after that only the messages
        // passed are subtracted, which needs the pieces in ascending message order. With messages
        // of 1, 2, 1 and 3 rows, the first has 6 rows after it, and moving to the third takes off
        // 2 + 1 and leaves 3.
        if (p.Pos.Message != message) {
            if (message < 0) {
                rowsAfter = 0;
                for (int m = p.Pos.Message + 1; m < Lines.Count(); ++m)
                    rowsAfter += Lines.GetLines(m).RowCount();
            } else {
                for (int m = message + 1; m <= p.Pos.Message; ++m)
                    rowsAfter -= Lines.GetLines(m).RowCount();
            }
            message = p.Pos.Message;
        }
        const TLines& msg = Lines.GetLines(p.Pos.Message);
        int c = rowsAfter;
        // Adds the rows of the same message that lie below this run, one for each later run that
        // begins a row.
        for (int r = msg.RunCount() - 1; r > p.Pos.Run; --r)
            if (msg.GetRun(r).BeginsRow())
                ++c;
        const int y = h + rh * (below - c - 1);
        if (y <= -rh || y >= h || p.Len == 0)
            continue;
        const TLine& run = msg.GetRun(p.Pos.Run);
        const QRectF cell(p.X, y, p.Width, rh);
        painter.fillRect(cell, highlight);
        painter.setFont(metrics.StyledFont(run.Style));
        painter.setPen(highlightText);
        // The whole run cut to the piece: each character keeps the font
        // and place it has in the run.
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        painter.drawText(QPointF(msg.TextX(p.Pos.Run), y + metrics.Ascent()),
                         MessageTextToQString(msg.GetDisplayText(p.Pos.Run), msg.Utf8()));
        // Undoes the clip; otherwise each piece would be cut down to its overlap with the ones
        // before it.
        painter.restore();
    }
}

// ---- mouse ----------------------------------------------------------------------------------

void TGConsole::mousePressEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        const QPoint pt = event->position().toPoint();
        if (event->button() == Qt::LeftButton) {
            if (OnClick)
                OnClick(this, pt.x(), pt.y(), Qt::LeftButton);
            SelStartY = pt.y();
            // Kept for the release, which returns to the bottom only if the view was there when
            // the button went down.
            WasAtBottom = AtBottom();
            MouseIsDown = true;
            int x = pt.x();
            if (Lines.Count() == 0)
                x += int(std::ceil(Metrics().CharWidth(U' ', 0)));
            else
                x = CharLeftAt(LineAt(pt.x(), pt.y()), x);
            // The selection starts from the left edge of the character under the mouse, not from
            // the exact point; the drag threshold is measured from here as well.
            SelStartX = x + 1;
            SelEndX = pt.x();
            SelEndY = pt.y();
        } else if (event->button() == Qt::RightButton) {
            if (OnClick)
                OnClick(this, pt.x(), pt.y(), Qt::RightButton);
        }
    });
}

void TGConsole::mouseMoveEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        const QPoint pt = event->position().toPoint();
        if (OnMouseMove)
            OnMouseMove(this, event->modifiers(), pt.x(), pt.y());
        // Runs until the threshold is passed once: from a start at 40, x = 45 is still a click and
        // 46 selects. Clearing MouseIsDown ends the test, so dragging back close to the start does
        // not cancel the selection.
        if (MouseIsDown &&
            (std::abs(pt.x() - SelStartX) > DragThreshold || std::abs(pt.y() - SelStartY) > DragThreshold)) {
            Selecting = true;
            MouseIsDown = false;
        }
        if (Selecting && (pt.x() != SelEndX || pt.y() != SelEndY)) {
            SelectionShown = true;
            SelEndX = pt.x();
            SelEndY = pt.y();
            update();
        }
    });
}

void TGConsole::mouseReleaseEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        if (event->button() != Qt::LeftButton)
            return;
        SelectionShown = false;
        MouseIsDown = false;
        // A plain click ends here, with nothing copied and no scrolling.
        if (!Selecting)
            return;
        Selecting = false;
        CopyPending = true;
        // Holding Ctrl at the moment of release, not of the press, turns stripping off.
        CopyStripped = !(event->modifiers() & Qt::ControlModifier);
        // The copy is made here rather than in the next paint, so a
        // console that is not painted (hidden, minimised) copies too.
        CopyPending = false;
        CopySelection(SelStartX, SelStartY, SelEndX, SelEndY, CopyStripped);
        if (WasAtBottom)
            ScrollToBottom();
        else
            Invalidate();
        update();
    });
}

// QWidget's own handler would treat this as another press; without calling it, the second click
// neither reports OnClick nor starts a selection.
void TGConsole::mouseDoubleClickEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        const QPoint pt = event->position().toPoint();
        if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && OnDblClick)
            OnDblClick(this, pt.x(), pt.y(), event->button());
    });
}

void TGConsole::wheelEvent(QWheelEvent* event)
{
    rtl::Application.Guard([&] {
        // Three rows a notch, a row for each third of one.
        const int rows = wheel_.Add(event->angleDelta().y());
        if (rows > 0)
            ScrollUp(rows);
        else if (rows < 0)
            ScrollDown(-rows);
    });
    // Accepted even when no full row was reached, so the event does not go on to the parent and
    // scroll that instead.
    event->accept();
}

// ---- dropped files ----------------------------------------------------------------------------

void TGConsole::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TGConsole::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt asks again on each move, so the condition has to match the one in dragEnterEvent.
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TGConsole::dropEvent(QDropEvent* event)
{
    if (!OnDropFiles || !event->mimeData()->hasUrls())
        return;
    rtl::Application.Guard([&] {
        rtl::TStringList files;
        // Links to remote places are left out. If nothing local remains the handler is not called,
        // yet the drop still counts as accepted, since the return leaves only the lambda.
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                files.Add(rtl::FromQString(url.toLocalFile()));
        if (files.Count() == 0)
            return;
        OnDropFiles(this, event->position().toPoint(), files);
    });
    event->acceptProposedAction();
}
