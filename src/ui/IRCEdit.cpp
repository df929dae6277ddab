#include "ui/IRCEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <chrono>

#include "rtl/Application.h"
#include "rtl/Text.h"

namespace {

// Milliseconds on the monotonic clock (since the system started).
int64_t TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One notch of the wheel.
constexpr int WheelDelta = 120;

} // namespace

TIRCMemo::TIRCMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

std::string TIRCMemo::Text() const
{
    return rtl::FromQString(toPlainText());
}

void TIRCMemo::SetText(const std::string& text)
{
    setPlainText(rtl::ToQString(text));
}

void TIRCMemo::Paste()
{
    if (OnPaste)
        OnPaste(this);
    else
        paste();
}

void TIRCMemo::ScrollLines(Qt::KeyboardModifiers shift, int direction)
{
    const int lines = (shift & Qt::ControlModifier) ? QApplication::wheelScrollLines() : 1;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + direction * lines);
}

bool TIRCMemo::DoMouseWheelDown(Qt::KeyboardModifiers Shift, QPoint MousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    ScrollLines(Shift, 1);
    return true;
}

bool TIRCMemo::DoMouseWheelUp(Qt::KeyboardModifiers Shift, QPoint MousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    ScrollLines(Shift, -1);
    return true;
}

void TIRCMemo::wheelEvent(QWheelEvent* event)
{
    rtl::Application.Guard([&] {
        event->accept();
        // Touch pads send small steps: a notch is 120 of them.
        wheelRemainder_ += event->angleDelta().y();
        const QPoint pos = event->position().toPoint();
        const Qt::KeyboardModifiers shift = event->modifiers();
        while (wheelRemainder_ >= WheelDelta) {
            wheelRemainder_ -= WheelDelta;
            DoMouseWheelUp(shift, pos);
        }
        while (wheelRemainder_ <= -WheelDelta) {
            wheelRemainder_ += WheelDelta;
            DoMouseWheelDown(shift, pos);
        }
    });
}

void TIRCMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        lastDblClick_ = TickCount();
}

void TIRCMemo::mousePressEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        if (event->button() == Qt::LeftButton && OnTrplClick
            && TickCount() - lastDblClick_ < QApplication::doubleClickInterval()) {
            event->accept();
            OnTrplClick(this);
            return;
        }
        QPlainTextEdit::mousePressEvent(event);
    });
}

void TIRCMemo::keyPressEvent(QKeyEvent* event)
{
    rtl::Application.Guard([&] {
        if (event->matches(QKeySequence::Paste)) {
            event->accept();
            Paste();
            return;
        }
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (isReturn && !wantReturns_) {
            if (event->modifiers() & Qt::ControlModifier) {
                // Ctrl+Return still breaks the line.
                insertPlainText(QStringLiteral("\n"));
                event->accept();
            } else {
                event->ignore();
            }
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    });
}

void TIRCMemo::insertFromMimeData(const QMimeData* source)
{
    // Pastes from the clipboard (the context menu's too) go to the hook;
    // drops and the mouse selection insert as usual.
    if (OnPaste && source && source == QApplication::clipboard()->mimeData(QClipboard::Clipboard)) {
        rtl::Application.Guard([&] { OnPaste(this); });
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
