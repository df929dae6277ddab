// The input line of the chat windows: a plain-text memo with a triple-click
// event, a paste hook that replaces the built-in paste, mouse-wheel events
// that also scroll its own text, and key events in the form of KeyCodes.h.
#pragma once

#include <QPlainTextEdit>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/KeyCodes.h"
#include "ui/WheelSteps.h"

class TIRCMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TIRCMemo* Sender)>;
    using TMouseWheelUpDownEvent =
        std::function<void(TIRCMemo* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled)>;
    // A handler that sets Key to 0 consumes it.
    using TKeyEvent = std::function<void(TIRCMemo* Sender, uint16_t& Key, TShiftState Shift)>;
    using TKeyPressEvent = std::function<void(TIRCMemo* Sender, char32_t& Key)>;

    explicit TIRCMemo(QWidget* parent = nullptr);

    // Return inserts a line break only when set (else the key goes on to
    // the parent); Tab inserts a tab only when set (else it moves the focus).
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }
    bool WantTabs() const { return !tabChangesFocus(); }
    void SetWantTabs(bool value) { setTabChangesFocus(!value); }

    // The text as a byte string, and back. Control codes are held as their
    // visible symbols (as the console draws them) and read back as the
    // codes; text with codes goes in through SetText, InsertText or a paste,
    // and a copy gives the codes.
    std::string Text() const;
    void SetText(const std::string& text);
    // Inserts at the caret, replacing the selection.
    void InsertText(const std::string& text);
    // The selected text, codes as codes.
    std::string SelText() const;

    // A paste request: goes to OnPaste when it is assigned.
    void Paste();

    TNotifyEvent OnTrplClick;
    TNotifyEvent OnPaste;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    // Each key event goes to OnKeyDown (keys with a virtual-key code), then
    // to OnKeyPress (keys that type a character), then to the memo itself,
    // stopping where a handler consumed it. OnKeyUp follows the release.
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    // The key event being handled.
    const TKeyStroke& CurrentKey() const { return currentKey_; }

protected:
    // One wheel notch: fire the event, then scroll the text.
    virtual bool DoMouseWheelDown(Qt::KeyboardModifiers Shift, QPoint MousePos);
    virtual bool DoMouseWheelUp(Qt::KeyboardModifiers Shift, QPoint MousePos);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void ScrollLines(Qt::KeyboardModifiers shift, int direction);

    bool wantReturns_ = true;
    // Milliseconds on the monotonic clock at the last left double click.
    int64_t lastDblClick_ = 0;
    TWheelSteps wheel_;
    TKeyStroke currentKey_;
};
