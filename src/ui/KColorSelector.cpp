/*
 * Builds a new picker window at the stored bounds on each showing and lets go of it on hiding.
 * Resizing the window writes its geometry back through FormResized, so the next one opens with it;
 * closing it comes back here as SetVisible(false).
 */
#include "ui/KColorSelector.h"

TKColorSelector::TKColorSelector(QObject* owner) : QObject(owner) {}

TKColorSelector::~TKColorSelector()
{
    // The form is not a child of this object, so it could otherwise outlive the picker that its
    // OnResize callback captures.
    SetVisible(false);
}

void TKColorSelector::SetVisible(bool value)
{
    // A window that went with its owner window is made anew.
    if (value == visible_ && (!value || form_))
        return;
    visible_ = value;
    if (value) {
        QWidget* owner = ownerWindow_ ? ownerWindow_.data() : qobject_cast<QWidget*>(parent());
        form_ = new TKColorSelectorFrm(this, owner);
        form_->setGeometry(boundsLeft_, boundsTop_, boundsRight_ - boundsLeft_, boundsBottom_ - boundsTop_);
        form_->OnResize = [this] { FormResized(); };
        form_->UpdateBoxes();
        form_->show();
        return;
    }
    if (form_) {
        // The window may be in the middle of closing: free it afterwards.
        form_->OnResize = nullptr;
        form_->Detach();
        form_->hide();
        form_->deleteLater();
        form_ = nullptr;
    }
}

void TKColorSelector::SetBounds(int left, int top, int right, int bottom)
{
    boundsLeft_ = left;
    boundsTop_ = top;
    boundsRight_ = right;
    boundsBottom_ = bottom;
}

void TKColorSelector::MoveBoundsTo(int left, int bottom)
{
    const int w = boundsRight_ - boundsLeft_;
    const int h = boundsBottom_ - boundsTop_;
    SetBounds(left, bottom - h, left + w, bottom);
}

void TKColorSelector::FormResized()
{
    if (!form_)
        return;
    const QRect g = form_->geometry();
    // Right and bottom are exclusive: left 100 and width 200 store 300, where QRect::right() would
    // give 299.
    SetBounds(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    form_->UpdateBoxes();
}
