/*
 * Draws sixteen numbered colour cells in two rows of eight and turns a double click on one into a
 * call of the selector's handler with the cell's caption. Resizing and closing are passed on to
 * the selector, which stores the bounds, has the cells laid out again and disposes of the window.
 */
#include "ui/KColorSelectorForm.h"

#include <QCloseEvent>
#include <QMouseEvent>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/KColorSelector.h"
#include "utils/IRCText.h"

TColorPanel::TColorPanel(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    UpdateLook();
}

void TColorPanel::SetColor(TColor color)
{
    color_ = color;
    UpdateLook();
}

void TColorPanel::SetFontColor(TColor color)
{
    fontColor_ = color;
    UpdateLook();
}

std::string TColorPanel::Caption() const
{
    return rtl::FromQString(text());
}

void TColorPanel::SetCaption(const std::string& caption)
{
    setText(rtl::ToQString(caption));
}

// The background shows because the constructor turned on autoFillBackground; the label draws its
// caption in WindowText.
void TColorPanel::UpdateLook()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::ColorToQColor(color_));
    pal.setColor(QPalette::WindowText, platform::ColorToQColor(fontColor_));
    setPalette(pal);
}

void TColorPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(event);
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed and released within this panel; dragging off before
    // the release cancels it. The result is taken before pressed_ is cleared for the next press.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click && OnClick)
        rtl::Application.Guard([&] { OnClick(this); });
}

void TColorPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's default double-click handling calls the virtual mousePressEvent, which sets pressed_
    // again, so the flag has to be cleared after this call.
    QLabel::mouseDoubleClickEvent(event);
    // The release that follows is no second click.
    pressed_ = false;
    if (event->button() == Qt::LeftButton && OnDblClick)
        rtl::Application.Guard([&] { OnDblClick(this); });
}

TKColorSelectorFrm::TKColorSelectorFrm(TKColorSelector* selector, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      selector_(selector)
{
    setWindowTitle(QStringLiteral("16 Color Picker"));
    setMinimumSize(200, 72);
    for (int i = 0; i < 16; ++i) {
        auto* panel = new TColorPanel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->SetColor(IRCPalette[i]);
        // The caption is also the value reported on a double click, so it must stay the palette
        // index as plain decimal text.
        panel->SetCaption(rtl::IntToStr(i));
        if (i == 1)
            panel->SetFontColor(platform::clWhite); // on black
        panel->OnDblClick = [this](TColorPanel* sender) { Panel1DblClick(sender); };
        panels_[size_t(i)] = panel;
    }
    resize(200, 72);
    UpdateBoxes();
}

void TKColorSelectorFrm::UpdateBoxes()
{
    // Integer division leaves any remainder uncovered at the right and bottom: 205 pixels give
    // eight cells of 25 and 5 spare. At 200 by 72, panel 10 sits at x 50, y 36.
    const int w = width() / 8;
    const int h = height() / 2;
    const int secondRow = height() / 2;
    for (int i = 0; i < 8; ++i) {
        panels_[size_t(i)]->setGeometry(i * w, 0, w, h);
        panels_[size_t(i + 8)]->setGeometry(i * w, secondRow, w, h);
    }
}

void TKColorSelectorFrm::closeEvent(QCloseEvent* event)
{
    event->accept();
    rtl::Application.Guard([&] { FormClose(); });
}

void TKColorSelectorFrm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rtl::Application.Guard([&] { FormResize(); });
}

void TKColorSelectorFrm::FormClose()
{
    // The picker frees this window once its closing has finished.
    if (selector_)
        selector_->SetVisible(false);
}

void TKColorSelectorFrm::FormResize()
{
    if (OnResize)
        OnResize();
}

void TKColorSelectorFrm::Panel1DblClick(TColorPanel* sender)
{
    // The handler receives text, not a colour: the cell of index 4 passes "4".
    if (selector_ && selector_->OnDblClickColor())
        selector_->OnDblClickColor()(selector_, sender->Caption());
}
