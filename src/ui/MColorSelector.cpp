/*
 * Owns the picker form and decides where it opens. SetVisible(true) works out a place from the
 * stored anchor and the frame's size, then moves, shows and raises the form, so a new anchor takes
 * effect at the next showing. The QPointer turns null if the parent widget destroys the form
 * first; SetVisible checks for that and Place relies on its check.
 */
#include "ui/MColorSelector.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QRect ScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// The form's constructor already asks this object for its handler, through ShowHexCaption, so
// onDblClickColor_ must stay declared before form_.
TMColorSelector::TMColorSelector(QObject* owner)
    : QObject(owner), form_(new TMColorSelectorFrm(this, qobject_cast<QWidget*>(owner)))
{
    const QRect screen = ScreenRect();
    anchorTop_ = screen.height() - 1;
    anchorBottom_ = screen.height();
}

TMColorSelector::~TMColorSelector()
{
    SetVisible(false);
    delete form_.data();
}

TSquareType TMColorSelector::SquareType() const
{
    return form_ ? form_->SquareType : stHSI;
}

void TMColorSelector::SetSquareType(TSquareType value)
{
    if (!form_)
        return;
    form_->SquareType = value;
    form_->DrawSquare();
}

bool TMColorSelector::Visible() const
{
    return form_ && form_->isVisible();
}

void TMColorSelector::SetOnDblClickColor(TOnDblClickColor handler)
{
    onDblClickColor_ = std::move(handler);
    if (form_)
        form_->ShowHexCaption();
}

void TMColorSelector::SetAnchor(int left, int top, int bottom)
{
    anchorLeft_ = left;
    anchorTop_ = top;
    anchorBottom_ = bottom;
}

void TMColorSelector::Place()
{
    const QRect screen = ScreenRect();
    const QRect frame = form_->frameGeometry();
    const int h = frame.height();
    const int w = frame.width();
    int top;
    // With a frame 280 high, an anchor top of 700 puts the window at 418, two pixels clear of the
    // input line; at 282 the difference is 2 and it goes below.
    if (anchorTop_ - h < 3) {
        // No room above the input line: below it, or at the top of the screen.
        top = anchorBottom_ + 2 + h + 2 <= screen.bottom() + 1 ? anchorBottom_ + 2 : screen.top();
    } else {
        top = anchorTop_ - h - 2;
    }
    int left = anchorLeft_;
    // QRect::right() is the last column inside the rectangle, hence the + 1 for the edge.
    if (left + w > screen.right() + 1)
        left = screen.right() + 1 - w;
    form_->move(left, top);
}

void TMColorSelector::SetVisible(bool value)
{
    if (!form_)
        return;
    if (!value) {
        form_->hide();
        return;
    }
    Place();
    form_->show();
    form_->raise();
}
