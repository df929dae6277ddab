/*
 * A plain text editor that shows control characters as visible symbols and offers its key, mouse
 * and paste events to hooks. Text is turned into symbols on its way in through SetText, InsertText
 * and insertFromMimeData, and back on its way out through Text, SelText and the copied selection,
 * so callers deal in the real characters. The event handlers run inside rtl::Application.Guard,
 * and a key press goes to the hooks before the editor acts on it.
 */
#include "ui/IRCEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

#include "rtl/Application.h"
#include "rtl/Text.h"
#include "ui/ConsoleMetrics.h"

namespace {

// Milliseconds on the monotonic clock (since the system started).
int64_t TickCount()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so the triple-click interval
    // holds.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Control characters the line holds as their visible symbols; tabs and
// line breaks stay what they are.
bool ShownAsSymbol(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7F;
}

// The character whose symbol C is, or C itself.
char16_t FromSymbol(char16_t c)
{
    // For a character below 0x2400 the subtraction wraps round, which does no harm because the
    // range test below rejects it. 0x2402 becomes 0x02 and 0x2421 becomes 0x7F, but 0x2409 stays
    // as it is, since tabs are not shown as symbols.
    const char16_t code = c == 0x2421 ? char16_t(0x7F) : char16_t(c - 0x2400);
    return c >= 0x2400 && c <= 0x2421 && ShownAsSymbol(code) ? code : c;
}

// Replaces one UTF-16 unit with one other, so length and positions stay the same.
QString ToSymbols(QString text)
{
    for (QChar& c : text)
        if (ShownAsSymbol(c.unicode()))
            c = QChar(char16_t(DisplayChar(c.unicode())));
    return text;
}

QString FromSymbols(QString text)
{
    for (QChar& c : text)
        c = QChar(FromSymbol(c.unicode()));
    return text;
}

} // namespace

TIRCMemo::TIRCMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Tab moves the focus on instead of being typed; tabs can still come in with inserted text.
    setTabChangesFocus(true);
}

std::string TIRCMemo::Text() const
{
    return rtl::FromQString(FromSymbols(toPlainText()));
}

void TIRCMemo::InsertText(const std::string& text)
{
    insertPlainText(ToSymbols(rtl::ToQString(text)));
}

std::string TIRCMemo::SelText() const
{
    // QTextCursor::selectedText() would give U+2029 for line breaks; going through the fragment
    // gives newlines.
    return rtl::FromQString(FromSymbols(textCursor().selection().toPlainText()));
}

// Replaces the whole text and clears the undo history, unlike InsertText(), which inserts at the
// cursor.
void TIRCMemo::SetText(const std::string& text)
{
    setPlainText(ToSymbols(rtl::ToQString(text)));
}

// A hook takes the paste over completely and should insert with InsertText(): calling paste() from
// it would lead through insertFromMimeData() back to the hook.
void TIRCMemo::Paste()
{
    if (OnPaste)
        OnPaste(this);
    else
        paste();
}

void TIRCMemo::ScrollLines(Qt::KeyboardModifiers shift, int direction)
{
    // The bar counts in lines and setValue() keeps within its range. With Ctrl and a system
    // setting of 3, scrolling up from 5 goes to 2.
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
        const QPoint pos = event->position().toPoint();
        const Qt::KeyboardModifiers shift = event->modifiers();
        // Counts down to zero from either side: 2 makes two steps up, -1 makes one step down.
        for (int n = wheel_.Add(event->angleDelta().y()); n != 0; n += n > 0 ? -1 : 1) {
            if (n > 0)
                DoMouseWheelUp(shift, pos);
            else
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

// Qt reports the second press of a double click as mouseDoubleClickEvent, so the next press is the
// third click. With an interval of 400, a press 300 ms after the double click is a triple click,
// one at 400 ms an ordinary press. The base class does not see a triple click.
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
        const TKeyStroke stroke = KeyStrokeOf(*event);
        currentKey_ = stroke;
        // A hook may delete the memo; after that neither its members nor the base class may be
        // touched.
        const QPointer<TIRCMemo> self(this);
        if (OnKeyDown && stroke.Key != 0) {
            uint16_t key = stroke.Key;
            OnKeyDown(this, key, stroke.Shift);
            if (!self)
                return;
            // A hook swallows the key by setting it to 0. Other changes have no effect here, as
            // the editor goes on with the original event.
            if (key == 0) {
                event->accept();
                return;
            }
        }
        if (OnKeyPress && stroke.Char != 0) {
            char32_t ch = stroke.Char;
            OnKeyPress(this, ch);
            if (!self)
                return;
            if (ch == 0) {
                event->accept();
                return;
            }
        }
        // Caught before the base class sees it, so OnPaste runs whatever the clipboard holds.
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
                // An ignored event goes on to the parent widget, which can then act on Return.
                event->ignore();
            }
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    });
}

void TIRCMemo::keyReleaseEvent(QKeyEvent* event)
{
    rtl::Application.Guard([&] {
        const TKeyStroke stroke = KeyStrokeOf(*event);
        if (OnKeyUp && stroke.Key != 0) {
            // Unlike in keyPressEvent(), the value is not looked at afterwards and the base class
            // gets the release either way.
            uint16_t key = stroke.Key;
            OnKeyUp(this, key, stroke.Shift);
        }
        QPlainTextEdit::keyReleaseEvent(event);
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
    // Text goes in as symbols, the form that Text() and SelText() turn back; data without text is
    // left to the base class.
    if (source && source->hasText()) {
        insertPlainText(ToSymbols(source->text()));
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

// Serves copying, cutting and dragging, so other programs get the real control characters instead
// of the symbols. The caller takes ownership of the returned object.
QMimeData* TIRCMemo::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(rtl::ToQString(SelText()));
    return data;
}
