// TFtmIRC: the base of every chat window. A console ("Viewer") above the
// input line ("EdtCommand"), the lines typed into this window ("History",
// newest first), and the road of everything typed: keys, the script and
// plug-in hooks, "/" commands, "//" one-line scripts, sending text (long
// lines cut into pieces) and pasting several lines.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/IRCFuncs.h" // MessagePieceLimit, SplitLongLine
#include "platform/Colors.h"
#include "rtl/Classes.h"
#include "rtl/System.h"
#include "ui/KeyCodes.h"

class QFrame;
class QHBoxLayout;
class TGConsole;
class TIRCMemo;
class TServer;
class TWindow;

// The typed line while "OnInput" runs; a script may replace it.
extern std::string ScriptText;

// What a window is asked to do by a posted system command.
enum class TSysCommand : uint8_t { Minimize, Maximize, Restore };

// Posts the command or a close to Form (it runs from the event loop; a form
// freed meanwhile gets nothing).
void PostSysCommand(QWidget* Form, TSysCommand Command);
void PostClose(QWidget* Form);


class TFtmIRC : public QWidget, public rtl::TObject {
    Q_OBJECT
    RTL_CLASS(TFtmIRC, rtl::TObject)
public:
    explicit TFtmIRC(QWidget* parent = nullptr);
    ~TFtmIRC() override;

    QFrame* Panel1 = nullptr;
    TGConsole* Viewer = nullptr;
    TIRCMemo* EdtCommand = nullptr;

    int RolledUpHeight = 0;
    bool FirstShow = true;
    rtl::TStringList History;
    TWindow* Window = nullptr; // the registry entry; none for a status window
    std::string Name;
    platform::TColor NodeColor = platform::clWindowText;
    TShiftState LastShift = 0;
    platform::TColor ActiveColor = platform::clWindow;
    platform::TColor InactiveColor = platform::clWindow;
    int HistoryIndex = 0;

    // The session; null once it has ended.
    TServer* Server() const;
    void SetServer(TServer* Server);

    // Sends one typed line to the window's target.
    virtual void SendText(const std::string& Text);
    virtual void ApplySettings() {}
    virtual void UpdateLogFile() {}
    virtual void SysCommand(TSysCommand Command);

    void AddToHistory(const std::string& Text);
    // Drops the newest history entry (a line that carried a password).
    void ForgetLastLine();
    // Shows the window and brings it to the front.
    void BringUp();
    bool IsStatusWindow() const;

    // ---- the input road ----------------------------------------------------
    virtual void EdtCommandKeyDown(uint16_t& Key, TShiftState Shift);
    virtual void EdtCommandKeyPress(char32_t& Key);
    void EdtCommandKeyUp(uint16_t& Key, TShiftState Shift);
    void EdtCommandPaste();
    // Code at the caret, or around the selection; in bracket mode the caret
    // then goes just behind the first code.
    void InsertFormatCode(char Code, bool Bracket);
    // Shows the window of switch-bar button N (1 to 9), or minimises it when
    // it was the one switched to last and is visible.
    static void SwitchToBarButton(int N);

protected:
    // The window may take a typed text line (the session's checks print
    // their own refusal).
    virtual bool ReadyToSend();
    // Closing: the windows' own clean-up before the form goes.
    virtual void FormClose() {}
    // The row of the console (the channel window adds its nick list).
    QHBoxLayout* ViewerRow = nullptr;

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnterRoad(TShiftState Shift);
    void ReplyShortcut(uint16_t& Key, TShiftState Shift);
    void ShowHistory(int Index);
    void ShowKColorSelector();
    void ShowMColorSelector();
    void HideColorSelectors();

    TServer* server_ = nullptr;
    std::weak_ptr<bool> serverAlive_;
};
