// What the chat windows, their registry and the output routing use of the
// main window: the active child, the status bar's panes, the server tree,
// the switch bar, the colour pickers and a few services. The main window
// derives from TMainWindowLink and installs itself; until then (and in
// tests) the base class stands in: it keeps the panes' texts itself, has
// no tree widget and no switch bar unless given one, and answers every
// service "not done".
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/KelvSwitchbar.h"
#include "utils/Output.h"

class QMenu;
class QWidget;
class TFtmIRC;
class TGConsole;
class TKColorSelector;
class TMColorSelector;
class TServer;
namespace rtl {
class TStringList;
}
namespace vcl {
class TCustomImageList;
}

class TMainWindowLink : public QObject {
    Q_OBJECT
public:
    TMainWindowLink();
    ~TMainWindowLink() override;

    // ---- windows -----------------------------------------------------------
    // The active chat window, a DCC-file window, or null.
    virtual QWidget* ActiveChild() const { return activeChild_; }
    // A chat window was activated (also sets the active child here).
    virtual void ChildActivated(QWidget* Child);
    void SetActiveChild(QWidget* Child) { activeChild_ = Child; }
    // The chat window that was active last (the active child here).
    virtual QWidget* LastChatWindow() const { return activeChild_; }
    // The parent of new chat forms; null makes them top-level windows.
    virtual QWidget* FormParent() const;
    // A chat form was made with FormParent(), or is docked again: the main
    // window may adopt it (its MDI area then holds the form).
    virtual void AdoptForm(QWidget* Form);
    // The MDI area the chat windows dock into; the stand-in has one only
    // when given one.
    virtual QMdiArea* MdiArea() const { return mdiArea_; }
    void SetMdiArea(QMdiArea* Area) { mdiArea_ = Area; }
    // Puts Form into a new frame of MdiArea(), hidden when the form is;
    // the frame goes with the form. Null without an area.
    QMdiSubWindow* AddToArea(QWidget* Form);
    // A form was brought to the front (the MDI area activates it).
    virtual void FormBroughtUp(QWidget* Form) {}
    // The server tree; null while there is none (nodes are then kept
    // without a tree).
    virtual QTreeWidget* ServerTree() const { return tree_; }
    void SetServerTree(QTreeWidget* Tree) { tree_ = Tree; }
    virtual TKelvSwitchbar* Switchbar() const { return switchbar_; }
    void SetSwitchbar(TKelvSwitchbar* Bar) { switchbar_ = Bar; }
    // The image list of the menus (HighResImgs); null while there is none.
    vcl::TCustomImageList* MenuImageList() const;
    void SetMenuImageList(vcl::TCustomImageList* Images);
    // The input line's pop-up menu.
    virtual QMenu* EdtMenu() const { return nullptr; }
    // The main window's menus for the console and the nick list
    // (StatusPopup, ChanPopup, NickPopup, QueryPopup, DCCPopup); null while
    // there are none.
    virtual QMenu* ConsoleMenu(int Popup) const { return nullptr; }
    // The status bar is shown: pointer hints go to its Status pane rather
    // than to the console's tool tip.
    virtual bool StatusBarVisible() const { return true; }
    // The Properties dialog of a chat window, or the channel's properties.
    virtual void ShowWindowOptions(TFtmIRC* Form);
    // The options dialog on Page (-1: the page shown last); false when
    // there is no main window to open it.
    virtual bool ShowOptions(int Page) { return false; }
    // The two colour pickers (made on first use when the main window has
    // none of its own).
    virtual TKColorSelector* KColorSelector();
    virtual TMColorSelector* MColorSelector();

    // ---- status bar ----------------------------------------------------------
    // The text pane and its clearing timer (4 seconds, single run).
    virtual std::string StatusPaneText() const { return statusText_; }
    virtual void SetStatusPaneText(const std::string& Text) { statusText_ = Text; }
    QTimer& StatusTimer() { return statusTimer_; }
    // The connection pane.
    virtual void SetConnectionPane(const std::string& Text, TConnectionPicture Picture);
    const std::string& ConnectionText() const { return connectionText_; }
    TConnectionPicture ConnectionPicture() const { return connectionPicture_; }

    // ---- services --------------------------------------------------------------
    // The saved typed-line history of a window of the session on Host.
    virtual void LoadCommandHistory(const std::string& Host, const std::string& Name,
                                    rtl::TStringList& History);
    // Replays the saved last lines of a window into Console.
    virtual void DoLastLines(const std::string& Host, const std::string& Name, TGConsole* Console);
    // Runs Source as a one-line script; false when there is no script host.
    virtual bool RunShortScript(const std::string& Source);
    virtual void ShowHelpContents() {}
    // The nick pane shows the session's own nick.
    virtual void ShowOwnNick(const std::string& Nick) {}
    // A chat window closed (the main window may arrange the others).
    virtual void ChildClosed() {}
    // The favourite channels after a logon.
    virtual void ShowFavourites(TServer* Server);

private:
    QPointer<QWidget> activeChild_;
    QPointer<QTreeWidget> tree_;
    QPointer<QMdiArea> mdiArea_;
    QPointer<TKelvSwitchbar> switchbar_;
    int32_t images_ = 0;
    std::unique_ptr<TKColorSelector> kColors_;
    std::unique_ptr<TMColorSelector> mColors_;
    std::string statusText_;
    QTimer statusTimer_;
    std::string connectionText_;
    TConnectionPicture connectionPicture_ = TConnectionPicture::Disconnected;
};

// The installed link, or the stand-in made on first use.
TMainWindowLink* MainWindowLink();
// Installs Link (nullptr goes back to the stand-in); returns the one it replaces.
TMainWindowLink* SetMainWindowLink(TMainWindowLink* Link);
