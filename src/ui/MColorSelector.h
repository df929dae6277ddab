// The 16-million-colour picker: a tool window kept from creation on, opened
// above the input line (below it near the top of the screen).
#pragma once

#include <QObject>
#include <QPointer>

#include "ui/MColorSelectorForm.h"

class TMColorSelector : public QObject {
    Q_OBJECT
public:
    // A widget owner makes the window its tool window.
    explicit TMColorSelector(QObject* owner = nullptr);
    ~TMColorSelector() override;

    TSquareType SquareType() const;
    void SetSquareType(TSquareType value);
    bool Visible() const;
    void SetVisible(bool value);
    const TOnDblClickColor& OnDblClickColor() const { return onDblClickColor_; }
    void SetOnDblClickColor(TOnDblClickColor handler);

    // The input line's left, top and bottom edges in screen coordinates.
    int AnchorLeft() const { return anchorLeft_; }
    int AnchorTop() const { return anchorTop_; }
    int AnchorBottom() const { return anchorBottom_; }
    void SetAnchor(int left, int top, int bottom);

    TMColorSelectorFrm* Form() const { return form_; }

private:
    void Place();

    TOnDblClickColor onDblClickColor_;
    QPointer<TMColorSelectorFrm> form_;
    int anchorLeft_ = 0;
    int anchorTop_ = 0;
    int anchorBottom_ = 0;
};
