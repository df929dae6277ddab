// The window of the 16-colour picker: 16 boxes in the palette colours,
// two rows of eight, sized with the window.
#pragma once

#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "platform/Colors.h"

using platform::TColor;

// Fired with the colour as text: a palette number or six hexadecimal digits.
using TOnDblClickColor = std::function<void(QObject* Sender, const std::string& Color)>;

// A lowered panel in one colour, with a caption and click events.
class TColorPanel : public QLabel {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    void SetFontColor(TColor color);
    std::string Caption() const;
    void SetCaption(const std::string& caption);

    std::function<void(TColorPanel* Sender)> OnClick;
    std::function<void(TColorPanel* Sender)> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateLook();

    TColor color_ = platform::clBtnFace;
    TColor fontColor_ = platform::clBlack;
    bool pressed_ = false;
};

class TKColorSelector;

class TKColorSelectorFrm : public QWidget {
    Q_OBJECT
public:
    TKColorSelectorFrm(TKColorSelector* selector, QWidget* parent);

    // Box N, 1 to 16.
    TColorPanel* Panel(int n) const { return panels_[size_t(n - 1)]; }
    void UpdateBoxes();
    // Forgets the picker (it no longer wants this window's events).
    void Detach() { selector_ = nullptr; }
    // Set by the picker once the window is placed: resizes are remembered.
    std::function<void()> OnResize;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormClose();
    void FormResize();
    void Panel1DblClick(TColorPanel* sender);

    TKColorSelector* selector_;
    std::array<TColorPanel*, 16> panels_{};
};
