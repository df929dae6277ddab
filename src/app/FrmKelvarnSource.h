// TFrmKelvarn: the client's main window. An MDI frame for the chat windows
// with the side panel (session and notify trees), the status bar panes,
// the toolbar, the switch bar and the tray icon; its creation and first
// showing bring the client up in a fixed order.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/System.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TFingerServer;
class TFtmIRC;
class TKelvPluginEngine;
class TkelvButtonList;
class TKelvSwitchbar;
class TMainLink;
class TMainServices;
class TNotify;
class TNotifyTreeView;
class TScriptHost;
class TScriptEditorLink;
class TServer;
class TWindow;
class TWindowServices;
struct TSwitchButton;
namespace platform {
class TSingleInstance;
}
namespace vcl {
class TImageList;
}
namespace rtl {
class TMessageEvent;
}

// Private messages of the main window (UM_LOGGEDON, UM_SHOWFAVOURITES
// and UM_JOINED come from the sessions: core/PostedMessages.h).
constexpr int UM_STARTUP = 0x7F2;
constexpr int UM_ACTIVECHANGED = 0x824;
constexpr int UM_OPTIONSCHANGED = 0x842;
constexpr int UM_CHILDCLOSED = 0x1B79;

class TFrmKelvarn : public QMainWindow, public rtl::TObject {
    Q_OBJECT
    RTL_CLASS(TFrmKelvarn, rtl::TObject)
public:
    // Runs FormCreate with the command line Params (without the program
    // name). When it decides that the program ends at once (a second copy,
    // the uninstall), EndRequested() is true and nothing else was made.
    explicit TFrmKelvarn(std::vector<std::string> Params, QWidget* parent = nullptr);
    ~TFrmKelvarn() override;

    bool EndRequested() const { return endRequested_; }
    int ExitCode() const { return exitCode_; }
    // The main window is to be shown when the loop starts (not when the
    // profile starts it in the tray).
    bool ShowMainForm() const { return showMainForm_; }

    // ---- components ----------------------------------------------------------
    // The pictures the menus, trees and switch bar show by number.
    std::unique_ptr<vcl::TImageList> HighResImgs;
    QMdiArea* MDIArea = nullptr;
    QWidget* IRCPanel = nullptr;
    QSplitter* MainSplit = nullptr;   // side panel and MDI area
    QSplitter* NotifySplit = nullptr; // session tree over notify tree
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QTreeWidget* IRCTree = nullptr;
    QWidget* PnlContacts = nullptr;
    QWidget* Panel3 = nullptr;
    QTreeWidget* NotifyTree = nullptr;
    QLabel* StatusGlyph = nullptr;
    QLabel* Status = nullptr;
    QLabel* StatusNick = nullptr;
    QLabel* RzStatusPane1 = nullptr;
    QLabel* DatePanel = nullptr;
    QToolBar* kelvTools = nullptr;
    TKelvSwitchbar* Taskbar = nullptr;
    QWidget* TopPnl = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QTimer* UTCTimer = nullptr;
    QTimer* LogTimer = nullptr;
    // Menus (the main menu's items carry their documented object names).
    QMenu* File1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Tools1 = nullptr;
    QMenu* Window1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* MoreHelp1 = nullptr;
    QMenu* Plugins1 = nullptr;
    QMenu* ServerPopup = nullptr;
    QMenu* Favorites = nullptr;
    QMenu* MnuTrayicon = nullptr;
    QMenu* MnuNotify = nullptr;
    QMenu* ChanPopup = nullptr;
    QMenu* NickPopup = nullptr;
    QMenu* QueryPopup = nullptr;
    QMenu* DCCPopup = nullptr;
    QMenu* StatusPopup = nullptr;
    QMenu* EdtMenu = nullptr;
    QAction* AutoTile1 = nullptr;
    QAction* AutoCascade1 = nullptr;
    QAction* Close1 = nullptr;
    std::unique_ptr<platform::TSingleInstance> SingleInst;
    std::unique_ptr<TFingerServer> FingerServer;
    // The plug-in host; its About items go to Help > Plugins.
    TKelvPluginEngine* PluginEngine = nullptr;
    // The plug-ins' toolbar buttons, after the separator PlugSep (shown
    // while any exists).
    QAction* PlugSep = nullptr;
    std::unique_ptr<TkelvButtonList> ButtonList;

    // ---- fields ---------------------------------------------------------------
    uint64_t StartTick = 0;
    bool BanListRequested = false;
    // The chat window that was active last; null once it is gone.
    TFtmIRC* LastChatWindow() const;

    // The active chat window: the active top-level chat window, else the
    // current MDI child; null when none.
    QWidget* ActiveChild() const;
    const std::vector<std::string>& Params() const { return params_; }

    // ---- operations -------------------------------------------------------------
    void OpenFromCommandLine();
    void UpdateClock();
    // The new-server dialog; on OK a further session connects.
    void Server1Click();
    // Wraps a chat form in an MDI window of the area.
    void AdoptForm(QWidget* Form);
    void BringUpForm(QWidget* Form);
    // The text and glyph of the Status pane.
    void SetStatusPane(const std::string& Text, bool Connected);
    // The connection pane's dot shows whether the active window's session
    // is logged on.
    void ShowActiveConnection();
    bool StatusShowsConnected() const { return glyphConnected_; }
    // The finger server follows [Extras] FingerServer; a port it cannot
    // bind gives one "* " line.
    void ApplyFingerServerSetting();
    // A later copy of the client was started: restore and come to the front.
    void RestoreFromOtherCopy();

    // ---- private messages and display settings ------------------------------
    void ActiveFormChanged();
    void ApplyFlatStyle(bool Flat);
    void ApplyTaskbarSettings();
    // Everything UM_OPTIONSCHANGED re-applies.
    void ApplyDisplaySettings();
    void ChildClosed();
    // The session's channels are joined again and its tasks run.
    void LoggedOn(TServer* Server);
    // A channel's names list came in: OnJoined and the extended nick list.
    void Joined(TServer* Server, const std::string& Channel);
    void ActiveChanged();
    // The pop-up menu of a console popup kind (TConsolePopup); null for none.
    QMenu* ConsoleMenu(int Popup) const;

    // ---- menus, trees, tray and switch bar ---------------------------------
    // The Window menu is rebuilt from the sessions and their windows.
    void BuildWindowMenu();
    void ShowJoinDialog();
    void ShowAboutBox();
    // Opens the options dialog (modal, without stopping what runs beneath)
    // on Page, or on the page of [Extras] OptionsPg when Page is -1; OK
    // posts UM_OPTIONSCHANGED unless Announce is false. An open one is
    // brought to the front.
    void ShowOptions(int Page, bool Announce = true);
    // Session and notify panes (Servers / Notify of [Display]).
    void ToggleServerPane();
    void ToggleNotifyPane();
    void SetLayoutStyle(bool Basic);
    void ConnectActive();
    void TaskbarButtonClick(TSwitchButton* Button, int Direction, Qt::KeyboardModifiers Shift);
    void TaskbarButtonRightClick(TSwitchButton* Button);
    void TaskbarMouseHover(TSwitchButton* Button);
    // The tray icon: the window comes back from the tray.
    void TrayIconDblClick();
    // The input-line menu's enable rules for LastChatWindow.
    void UpdateEdtMenu();
    // A menu item a script added: runs the script procedure its hint
    // (tool tip) names.
    void ScriptMenuItemClick(QAction* Item);

    // ---- scripts ---------------------------------------------------------------
    // The script host, installed while this window lives.
    TScriptHost& Scripts() const { return *scriptHost_; }
    // The loaded main script as LoadScript resolved it; empty when none.
    const std::string& ScriptFile() const;
    // The warning before a script is loaded (when the profile asks for it);
    // true when the user answered Yes.
    bool ConfirmScriptLoad();
    // Starts the external script editor with the script and this window's id.
    void ScriptEditor1Click();
    // The link with the script editor.
    TScriptEditorLink* EditorLink() const { return editorLink_.get(); }

    // ---- notify tree and status bar ------------------------------------------
    // The entry a notify-tree node stands for; null for other nodes.
    TNotify* NotifyEntryOf(QTreeWidgetItem* Node) const;
    QTreeWidgetItem* NotifyNodeOf(const TNotify* Entry) const;
    void NotifyTreeDblClick(QTreeWidgetItem* Node);
    // The nick box laid over StatusNick; null while it is not shown.
    QLineEdit* NickEdit() const;
    void StatusNickDblClick();
    // The tree node is drawn bold (the active window's session).
    bool NodeIsBold(const QTreeWidget* Tree, const QTreeWidgetItem* Node) const;

    // Whether the desktop has a tray (tests replace it).
    std::function<bool()> TrayAvailable;
    // The main window went to the tray at the last minimising.
    bool InTray() const { return inTray_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildComponents();
    void FormCreate();
    void FormShow();
    void HandleStartup();
    void HandleMessage(const rtl::TMessageEvent& Message);
    void BuildMenus();
    void BuildPopups();
    void BuildServerPopup();
    void BuildFavoritesMenu();
    void BuildMoreHelp();
    void ApplyTrayOptions();
    void TreeClicked(QTreeWidgetItem* Item);
    // The server tree's current node is the active window's.
    void SelectActiveNode(QWidget* Child);
    void BuildEdtMenu();
    void BuildNotifyMenu();
    // The notify dialog adding an entry to the active session's list, or
    // editing Entry.
    void AddNotifyUser();
    void EditNotifyUser(TNotify* Entry);
    void InstallTreeDrawing();
    void NickEditDone(bool Send);
    void UpdateToolbarHint(QObject* Button);
    void UpdateStatusHint(int X);
    bool StatusEvent(QObject* Watched, QEvent* Event);
    void FormCloseQuery();
    void SavePlacement();
    void RestorePlacement();
    void Shutdown();

    std::vector<std::string> params_;
    std::unique_ptr<TMainLink> link_;
    std::unique_ptr<TMainServices> mainServices_;
    std::unique_ptr<TWindowServices> services_;
    std::unique_ptr<class TFilterEffects> filterEffects_;
    std::unique_ptr<TScriptHost> scriptHost_;
    class IScriptHost* previousScriptHost_ = nullptr;
    std::unique_ptr<TScriptEditorLink> editorLink_;
    QPointer<TFtmIRC> lastChatWindow_;
    std::shared_ptr<TNotifyTreeView> notifyTree_; // (its type is private to the trees' file)
    QPointer<QLineEdit> nickEdit_;
    bool endRequested_ = false;
    int exitCode_ = 0;
    bool showMainForm_ = true;
    bool shutDown_ = false;
    bool glyphConnected_ = false;
    bool inTray_ = false;
    QObject* previousMessageTarget_ = nullptr;
};

// The computed defaults of the key table that need the data folders and
// the windows' measures ([DCC] Path, [Logging] Path, [TaskCols], NLWidth).
void RegisterProfileDefaultProviders();

// The main window while it lives.
extern TFrmKelvarn* FrmKelvarn;
// This start ran the first-run step.
extern bool FirstRun;
// The first showing has not run yet.
extern bool FirstShowPending;

// The profile's application font on the main window and its panes.
void ApplyAppFont();
