// TFtmIRC: the base of every chat window. A console ("Viewer") above the
// input line ("EdtCommand"), the lines typed into this window ("History",
// newest first), and the road of everything typed: keys, the script and
// plug-in hooks, "/" commands, "//" one-line scripts, sending text (long
// lines cut into pieces) and pasting several lines.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IRCFuncs.h" // MessagePieceLimit, SplitLongLine
#include "platform/Colors.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "ui/KeyCodes.h"
#include "ui/OnDemand.h"

class QFrame;
class QHBoxLayout;
class QMdiSubWindow;
class QMenu;
class QTreeWidgetItem;
class TUserProfile;
class TGConsole;
class TIRCMemo;
class TFtmIRC;
class TServer;
class TWindow;

// The typed line while "OnInput" runs; a script may replace it.
extern std::string ScriptText;

// What a window is asked to do by a posted system command.
enum class TSysCommand : uint8_t { Minimize, Maximize, Restore };

// How much arrived in a window while the user looked elsewhere.
enum class TActivity : uint8_t { None, Event, Message, Highlight };

// The menu a right click on the console opens (the URL menu is the
// window's own, the others are the main window's).
enum class TConsolePopup : uint8_t { None, URL, Status, Chan, Nick, Query, DCC };

// Command ids of the items a chat window adds to its system menu.
constexpr int cmdOptions = 4097;
constexpr int cmdSaveBuffer = 4098;
constexpr int cmdClearBuffer = 4099;
constexpr int cmdSavePosition = 4100;
constexpr int cmdForgetPosition = 4101;
constexpr int cmdRestorePosition = 4102;
constexpr int cmdClearAllBuffers = 4355;
constexpr int cmdSaveAllPositions = 4356;
constexpr int cmdForgetAllPositions = 4357;
constexpr int cmdRestoreAllPositions = 4358;
constexpr int cmdMinimize = 0xF020;

// Posts the command or a close to Form (it runs from the event loop; a form
// freed meanwhile gets nothing).
void PostSysCommand(QWidget* Form, TSysCommand Command);
void PostClose(QWidget* Form);


// ---- words under the pointer ----------------------------------------------
// Word without one leading and one trailing "%", "+", "." or "@".
std::string StripModeChars(std::string_view Word);
// The word without its mode characters begins with "#" or "&".
bool LooksLikeChannel(std::string_view Word);
// The one channel a channel-like word names: the mode characters off and
// cut at a "," (a list, or "0" to part all) or another character no
// channel name holds; empty when nothing is left.
std::string ChannelOfWord(std::string_view Word);
// Without a leading "'" or "(" and a trailing "'" or ")".
std::string StripURLDelimiters(std::string_view Word);
// Without a leading and a trailing double quote, "'" or parenthesis.
std::string StripURLQuotes(std::string_view Word);
// Without a leading and a trailing "'" or double quote.
std::string StripQuoteChars(std::string_view Word);

// The logs-folder path of a log name: "/" and "\" become "_", characters
// no file name takes go, the name is cut to 255 bytes (its extension
// kept); it never leaves the folder.
std::string LogFilePath(const std::string& Name);
// Writes the internet shortcut of URL as Name + ".url" into Folder (its
// "From Kelvarn" folder when Folder does not end in "/") and reports on the
// status bar; false and "URL addition failed" on any failure.
bool AddFavouriteFile(std::string Folder, const std::string& URL, std::string Name, bool Described);
// A chat window was made: the next registry window that applies its
// settings resets its button's colour.
void NoteNewChatWindow();
// The chat windows: those of the main window's MDI area in its child
// order, then the floating ones.
std::vector<TFtmIRC*> AllChatWindows();
// A profile of defaults only, for windows whose session has none.
const TUserProfile& DefaultsProfile();

class TFtmIRC : public QWidget, public rtl::TObject {
    Q_OBJECT
    RTL_CLASS(TFtmIRC, rtl::TObject)
public:
    explicit TFtmIRC(QWidget* parent = nullptr);
    ~TFtmIRC() override;

    QFrame* Panel1 = nullptr;
    TGConsole* Viewer = nullptr;
    // Made when the window first shows or when something reaches it.
    TOnDemand<TIRCMemo, TFtmIRC> EdtCommand{this, &TFtmIRC::MakeInputLine};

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
    // The profile's display settings: background picture, colours, frame,
    // time stamps, log options, buffer size. Each window class adds its own.
    virtual void ApplySettings();
    virtual void UpdateLogFile() {}
    virtual void SysCommand(TSysCommand Command);
    // A command of the system menu; false for one the window leaves to the
    // frame.
    bool Kill(int CommandId);
    // The window's Properties; the channel window opens the channel's.
    virtual void ShowOptions();

    // ---- docking, positions ------------------------------------------------
    // The window is a child of the main window's MDI area.
    bool IsDocked() const;
    // A channel window that has not come up yet: a hidden child of the MDI
    // area without a frame (it gets one when it comes up or is sized).
    bool AwaitingFrame() const;
    void SetDocked(bool Docked);
    // The MDI frame when docked, else the form itself.
    QWidget* Frame();
    // The system menu: the MDI frame's when docked, else the form's own
    // (shown with Alt+Space). The items of AddSystemMenuItems come first.
    QMenu* SystemMenu();
    void AddSystemMenuItems();
    void SavePosition();
    void RestorePosition();
    void ForgetPosition();
    // Every chat window of the main window, in its child order.
    static void SaveAllPositions();
    static void RestoreAllPositions();
    static void ForgetAllPositions();
    static void ClearAllBuffers();
    // Tiles or cascades the main window's children as the profile says.
    static void AutoArrange();
    // Right click on the caption: the window rolls up to its caption, or
    // gets its height back.
    void RollUp();
    bool RolledUp() const { return rolledUp_; }

    // ---- activity, activation ----------------------------------------------
    TActivity Activity = TActivity::None;
    // The key of the window's switch-bar button (its entry, or the session
    // of a status window).
    const void* ButtonKey() const;
    // The window's node in the main window's tree.
    QTreeWidgetItem* TreeNode() const;
    void FormActivate();
    void FormDeactivate();
    // Marks the window's node and button after a message was added.
    void ViewerChange();

    // ---- the console and its URL menu ---------------------------------------
    TConsolePopup ConsolePopup = TConsolePopup::None;
    TOnDemand<QMenu, TFtmIRC> URLPopup{this, &TFtmIRC::MakeURLPopup};
    TOnDemand<QMenu, TFtmIRC> SendTo{this, &TFtmIRC::MakeSendTo};
    virtual void ViewerMouseMove(int X, int Y);
    virtual void ViewerDblClick(int X, int Y);
    virtual void ViewerClick(int X, int Y);
    virtual void ViewerContextPopup(int X, int Y);
    void ViewerURLSeen(const std::string& URL, const std::string& From, rtl::TDateTime When);
    void ViewerTextInBuffer();
    // The word of the console at a point.
    std::string WordAt(int X, int Y) const;
    void URLPopupPopup();
    void OpenURLInBrowser(const std::string& URL);
    // The browser program: [urls] browser, else the desktop's.
    std::string GetBrowser();
    void AddToFavourites(bool Described);
    // Runs Command with the context identifiers expanded.
    void RunContextCommand(const std::string& Command);
    // The session's profile, or null.
    TUserProfile* Profile() const;

    void AddToHistory(const std::string& Text);
    // Drops the newest history entry (a line that carried a password).
    void ForgetLastLine();
    // Shows the window and brings it to the front.
    void BringUp();
    bool IsStatusWindow() const;

    // ---- the input road ----------------------------------------------------
    // The input line's font, background and text colour; kept for an input
    // line not made yet.
    void SetInputFont(const QFont& Font);
    void SetInputBackground(platform::TColor Colour);
    void SetInputText(platform::TColor Colour);
    virtual void EdtCommandKeyDown(uint16_t& Key, TShiftState Shift);
    virtual void EdtCommandKeyPress(char32_t& Key);
    void EdtCommandKeyUp(uint16_t& Key, TShiftState Shift);
    void EdtCommandPaste();
    // Code at the caret, or around the selection; in bracket mode the caret
    // then goes just behind the first code.
    void InsertFormatCode(char Code, bool Bracket);
    // F1 to F12: the script's "f1" ... "f12" with the shift letters; F1
    // opens the help when the script has no "f1".
    static void FunctionKey(uint16_t Key, TShiftState Shift);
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

    // The form comes up: settings, then the saved position.
    virtual void FormShow();
    // The position key in [Windows] and the class's dimension key.
    std::string PositionKey() const;
    virtual const char* DimensionKey() const { return nullptr; }
    // The window's default section for backgrounds (none for a status window).
    virtual const char* DefaultSection() const { return nullptr; }
    // Writes the window's log file name from its template and settings.
    void SetLogFile(bool Logging, const std::string& LogVariable, bool Strip, bool CloseWhenOff);
    // The input line's height for one or two rows.
    void SizeInputLine(bool TwoRows);
    // Makes every part made on demand (the window is about to show).
    virtual void MakeParts();
    // The profile's time-stamp settings on the console.
    void ApplyTimeStamps();

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void setVisible(bool visible) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnterRoad(TShiftState Shift);
    void ReplyShortcut(uint16_t& Key, TShiftState Shift);
    void ShowHistory(int Index);
    void ShowKColorSelector();
    void ShowMColorSelector();
    void HideColorSelectors();

    TIRCMemo* MakeInputLine();
    QMenu* MakeURLPopup();
    QMenu* MakeSendTo();
    void LookInputLine(TIRCMemo* Memo);
    void WatchFrame();
    void MarkActivity(TActivity Level, platform::TColor Color);
    void ShowNodeColor();
    void SetPaneOrHint(const std::string& Text);

    TServer* server_ = nullptr;
    std::weak_ptr<bool> serverAlive_;
    QMenu* ownSystemMenu_ = nullptr;
    QPointer<QWidget> watchedFrame_; // the MDI frame watched for activation
    bool rolledUp_ = false;
    QMenu* sendTo_ = nullptr;
    // The input line's look, given to it when it is made.
    struct TInputLook {
        bool HasFont = false;
        QFont Font;
        std::optional<platform::TColor> Back;
        std::optional<platform::TColor> Text;
        bool Sized = false;
        bool TwoRows = false;
    } inputLook_;
};
