// The 16-colour picker: a tool window opened above the input line, created
// when shown and freed when hidden; it remembers its place and size.
#pragma once

#include <QObject>
#include <QPointer>

#include "ui/KColorSelectorForm.h"

class TKColorSelector : public QObject {
    Q_OBJECT
public:
    // A widget owner makes the window its tool window.
    explicit TKColorSelector(QObject* owner = nullptr);
    ~TKColorSelector() override;

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    const TOnDblClickColor& OnDblClickColor() const { return onDblClickColor_; }
    void SetOnDblClickColor(TOnDblClickColor handler) { onDblClickColor_ = std::move(handler); }

    // The remembered bounds, in screen coordinates.
    int BoundsLeft() const { return boundsLeft_; }
    int BoundsTop() const { return boundsTop_; }
    int BoundsRight() const { return boundsRight_; }
    int BoundsBottom() const { return boundsBottom_; }
    void SetBounds(int left, int top, int right, int bottom);
    // Moves the remembered bounds, keeping their size, so that they start
    // at Left and end at Bottom.
    void MoveBoundsTo(int left, int bottom);

    // The window the picker's window stands by (a tool window of it, on
    // top of it) when shown next; the owner when none.
    void SetOwnerWindow(QWidget* Window) { ownerWindow_ = Window; }

    // The window while shown, else nil.
    TKColorSelectorFrm* Form() const { return form_; }

private:
    void FormResized();

    bool visible_ = false;
    TOnDblClickColor onDblClickColor_;
    QPointer<TKColorSelectorFrm> form_;
    QPointer<QWidget> ownerWindow_;
    int boundsLeft_ = 0;
    int boundsTop_ = 0;
    int boundsRight_ = 200;
    int boundsBottom_ = 72;
};
