// TFrmKelvarn: the main menu, toolbar, tray and pop-up menus, the panes,
// the Window menu, and the switch bar's and tray icon's handlers.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "app/FrmKelvarnSource.h"
#include "core/ExtensionServices.h"
#include "core/IRCCommands.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmAboutSource.h"
#include "extension/ScriptMenus.h"
#include "extension/ScriptUnit.h"
#include "dialogs/FrmChanFolderSource.h"
#include "dialogs/FrmFingerSource.h"
#include "dialogs/FrmJoinChannel.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/FrmProfileWizardSource.h"
#include "dialogs/FrmURLCatcherSource.h"
#include "rtl/Application.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/DCCSndDlg.h"
#include "ui/Echoes.h"
#include "ui/FrmDCCReqSource.h"
#include "ui/FrmListOptionsSource.h"
#include "ui/HighResImages.h"
#include "ui/IRCWindows.h"
#include "ui/KelvSwitchbar.h"
#include "ui/LinesList.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "vcl/Controls.h"

namespace {

TUserProfile* Profile() { return CurrentProfile(); }

// The maker's web site and the fixed entries of the connect drop-down
// (caption, and host "||" port).
constexpr const char* KelvarnWebSite = "https://kelvarn.example.org/";
const std::pair<const char*, const char*> RandomServerEntries[] = {
    {"Random EFNet Server", "irc.efnet.org||6667"},
    {"Random IRCNet Server", "open.ircnet.net||6667"},
    {"Random Undernet Server", "irc.undernet.org||6667"},
    {"Random DALnet Server", "irc.dal.net||7000"},
};

// The favourites drop-down's own entries while the profile has none.
const char* const BuiltInFavouriteEntries[] = {
    "#AllNiteCafe||",
    "#Kelvarn|Kelvarn Support|",
    "#CyberCafe|",
    "#CyberChat|",
    "#DivX|Online Movie Trading|",
    "#Help|General Help|",
    "#Linux|Linux OS Chat|",
    "#New2IRC|Newbie Help|",
    "#Windows|Microsoft Windows Chat|",
    "#qt|Qt Programming Help|",
};

// Empty fields are kept, so the position of a field can be relied on: "irc.dal.net||7000" split at
// '|' gives "irc.dal.net", "" and "7000", and "#CyberCafe|" gives the name and one empty field.
// Even an empty text yields one empty field, so the result is never empty and front() on it is
// valid.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> r;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        r.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return r;
        start = at + 1;
    }
}

// An action whose handler runs guarded.
template <class F>
QAction* Item(QMenu* menu, const char* name, const char* caption, F&& handler, QKeySequence key = {})
{
    // The action belongs to the menu, and the object name given here is what findChild looks for
    // when the toolbar and the tray menu take up the same action. Renaming one means changing
    // those lookups too.
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    // The handler is stored in the connection by value, so it may capture only what outlives the
    // building method: this, copies, or other lambdas taken by copy. The menu is the context
    // object, so the connection ends with it.
    QObject::connect(a, &QAction::triggered, menu, [h = std::forward<F>(handler)] { rtl::Application.Guard(h); });
    return a;
}

// The session and window a switch-bar button or node data stands for,
// looked up among the live ones.
bool FindOwner(const void* data, TServer*& server, TWindow*& window)
{
    // Both results are cleared first, so a caller's earlier values never survive a failed lookup.
    // On success a session's own button or node gives server with a null window, and a chat
    // window's gives both.
    server = nullptr;
    window = nullptr;
    if (!data || !AllServers)
        return false;
    // The pointer handed in is only compared, never followed, so it may belong to a session or
    // window that has already gone; it then matches nothing and the result is false. Since the
    // comparison is by address, the stored data must be the address of the TServer or TWindow
    // itself.
    for (int i = 0; i < AllServers->Count(); ++i) {
        TServer* s = AllServers->GetServer(i);
        if (s == data) {
            server = s;
            return true;
        }
        for (int j = 0; s->Windows && j < s->Windows->Count(); ++j) {
            if (s->Windows->GetWindow(j) == data) {
                server = s;
                window = s->Windows->GetWindow(j);
                return true;
            }
        }
    }
    return false;
}

QWidget* FormOf(TServer* server, TWindow* window)
{
    // A file transfer keeps its form in FileForm and the other kinds in Form; without a window the
    // session's status window stands in. The result can be null, so the callers test it before
    // use.
    if (window)
        return window->Kind == wkDCCFile ? window->FileForm.data() : static_cast<QWidget*>(window->Form.data());
    return StatusWindowOf(server);
}

} // namespace

// The last lines of a console for a hint: two (one when there is only one),
// without control codes, each cut to 47 characters and "..." past 50.
std::string LastLinesHint(const TGConsole* Console)
{
    if (!Console)
        return {};
    // Starting at Count() - 2, but not below 0, gives the last two lines: with 10 lines it reads 8
    // and 9, with one line it reads 0, and with none the loop does not run.
    const TLinesList& lines = Console->Lines;
    std::string r;
    for (int i = std::max(0, lines.Count() - 2); i < lines.Count(); ++i) {
        std::string text = StripControlCodes(lines.GetLines(i).Text());
        // A text of exactly 50 bytes stays whole. One of 51 is cut at no more than 47 and gets the
        // three dots, so it never ends up longer than 50. Lengths are bytes of UTF-8, not
        // characters.
        if (text.size() > 50)
            text = text.substr(0, rtl::Utf8SafeCut(text, 47)) + "...";
        r += (r.empty() ? "" : "\n\r") + text;
    }
    return r;
}

// The order matters: the File, Tools and Window actions are made first, because the toolbar and
// the tray menu below reuse the same action objects, some through local pointers and some by
// object name. The method ends with BuildPopups, which needs the session tree and the image list
// to exist already.
void TFrmKelvarn::BuildMenus()
{
    QMenuBar* bar = menuBar();
    // ---- File
    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    QAction* connect1 = Item(File1, "Connect1", "&Connect", [this] { ConnectActive(); });
    // The active session is looked up at the click, not when the menu is built. Nothing happens
    // without a session or when it is already disconnected.
    QAction* disconnect1 = Item(File1, "Disconnect1", "&Disconnect", [] {
        TServer* s = FindActiveServer();
        if (s && s->State() != csDisconnected)
            AbortConnection(s);
    });
    File1->addSeparator();
    QAction* server1 = Item(File1, "Server1", "&New Server...", [this] { Server1Click(); }, QKeySequence(Qt::ALT | Qt::Key_N));
    Item(File1, "JoinChannel1", "&Join Channel...", [this] { ShowJoinDialog(); }, QKeySequence(Qt::CTRL | Qt::Key_J));
    File1->addSeparator();
    Item(File1, "NewUserProfile1", "New &User Profile...", [] { RunProfileWizard(); });
    Item(File1, "ImportExport1", "&Import / Export...", [] {})->setVisible(false);
    File1->addSeparator();
    QAction* exit1 = Item(File1, "Exit1", "E&xit", [this] { close(); });

    // ---- View
    View1 = bar->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    QAction* servers = Item(View1, "IRCServerList1", "IRC &Server List", [this] { ToggleServerPane(); },
                            QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* notify = Item(View1, "NotifyList1", "&Notify List", [this] { ToggleNotifyPane(); },
                           QKeySequence(Qt::CTRL | Qt::Key_L));
    View1->addSeparator();
    // isVisibleTo(this) asks whether the widget would show if the main window did, so the answer
    // stays right while the window itself is hidden or minimised; isVisible() would then report
    // false. The handlers below each hold a copy of this lambda, as the local one is gone when
    // BuildMenus returns.
    auto toggle = [this](QWidget* w, const TKey<bool>& key) {
        const bool on = !w->isVisibleTo(this);
        w->setVisible(on);
        if (w == Taskbar)
            ApplyTaskbarSettings(); // the thin panel follows the bar
        Profile()->WriteKey(key, on);
    };
    // The toolbar does not exist yet at this point. The handler reads the member kelvTools through
    // this at the click, by which time it has been made further down.
    QAction* toolbar = Item(View1, "Toolbar1", "&Toolbar", [=, this] { toggle(kelvTools, kDisplayToolbar); });
    QAction* taskbar = Item(View1, "Taskbar1", "Tas&kbar", [=, this] { toggle(Taskbar, kTaskBar); });
    QAction* statusbar = Item(View1, "Statusbar1", "Status&bar", [=, this] { toggle(statusBar(), kStatusbar); });
    for (QAction* a : {servers, notify, toolbar, taskbar, statusbar})
        a->setCheckable(true);
    QMenu* layouts = View1->addMenu(QStringLiteral("Layout St&yles"));
    layouts->setObjectName(QStringLiteral("LayoutStyles1"));
    Item(layouts, "KelvarnDefault1", "Kelvarn &Default", [this] { SetLayoutStyle(false); });
    Item(layouts, "BasicStyle1", "&Basic Style", [this] { SetLayoutStyle(true); });
    // Qt flips a checkable item by itself on a click, so the marks are set again from the real
    // panes at each opening. The two side panes count as shown only when IRCPanel around them is
    // shown too, the same test the toggle methods use.
    connect(View1, &QMenu::aboutToShow, this, [=, this] {
        servers->setChecked(Panel1->isVisibleTo(this) && IRCPanel->isVisibleTo(this));
        notify->setChecked(PnlContacts->isVisibleTo(this) && IRCPanel->isVisibleTo(this));
        statusbar->setChecked(statusBar()->isVisibleTo(this));
        toolbar->setChecked(kelvTools->isVisibleTo(this));
        taskbar->setChecked(Taskbar->isVisibleTo(this));
    });

    // ---- Tools
    Tools1 = bar->addMenu(QStringLiteral("&Tools"));
    Tools1->setObjectName(QStringLiteral("Tools1"));
    Item(Tools1, "ScriptEditor1", "&Script Editor...", [this] { ScriptEditor1Click(); });
    // The script host is reached through this at the click, so it need not be installed when the
    // menu is built, only by the time the item is used.
    Item(Tools1, "StopScript1", "S&top Script", [this] { scriptHost_->StopScripts(); });
    Tools1->addSeparator();
    Item(Tools1, "DCCSendFile1", "DCC S&end File...", [] { ShowDccSendDialog(FindActiveServer(), ""); },
         QKeySequence(Qt::ALT | Qt::Key_S));
    Item(Tools1, "DCCChat1", "DCC &Chat...", [] { ShowDccChatUserDialog(FindActiveServer()); },
         QKeySequence(Qt::ALT | Qt::Key_C));
    Tools1->addSeparator();
    Item(Tools1, "ListChannels1", "&List Channels...", [] { ListChannels(FindActiveServer()); });
    QAction* favourites = Item(Tools1, "FavouriteChannels1", "Fa&vourite Channels...",
                               [this] { ShowFavouriteChannels(this); }, QKeySequence(Qt::CTRL | Qt::Key_H));
    Item(Tools1, "URLCatcher1", "&URL Catcher...", [] { ShowURLCatcher(FindActiveServer()); },
         QKeySequence(Qt::ALT | Qt::Key_U));
    Item(Tools1, "Finger1", "&Finger...", [] { ShowFingerWindow(); });
    Tools1->addSeparator();
    Item(Tools1, "Options1", "&Options...", [this] { ShowOptions(-1); }, QKeySequence(Qt::ALT | Qt::Key_O));

    // ---- Window: five fixed items, then the sessions
    Window1 = bar->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    QAction* tile = Item(Window1, "Tile1", "&Tile", [this] { MDIArea->tileSubWindows(); });
    QAction* cascade = Item(Window1, "Cascade1", "&Cascade", [this] { MDIArea->cascadeSubWindows(); });
    Window1->addSeparator();
    QMenu* automatically = Window1->addMenu(QStringLiteral("&Automatically"));
    automatically->setObjectName(QStringLiteral("Automatically1"));
    // The two automatic modes exclude each other, but both may be off. Switching tiling on
    // arranges the windows now, stores kAutoTile as true and kAutoCascade as false, and takes the
    // other mark away; switching it off only stores its own key.
    auto autoArrange = [this](bool tiling) {
        QAction* own = tiling ? AutoTile1 : AutoCascade1;
        const bool on = own->isChecked(); // already toggled by the click
        if (on)
            tiling ? MDIArea->tileSubWindows() : MDIArea->cascadeSubWindows();
        Profile()->WriteKey(tiling ? kAutoTile : kAutoCascade, on);
        if (on) {
            // setChecked does not emit triggered, so clearing the other mark does not run this
            // handler a second time for that item.
            Profile()->WriteKey(tiling ? kAutoCascade : kAutoTile, false);
            (tiling ? AutoCascade1 : AutoTile1)->setChecked(false);
        }
    };
    AutoTile1 = Item(automatically, "AutoTile1", "&Tile", [=] { autoArrange(true); });
    AutoCascade1 = Item(automatically, "AutoCascade1", "&Cascade", [=] { autoArrange(false); });
    AutoTile1->setCheckable(true);
    AutoCascade1->setCheckable(true);
    // This has to stay the last of the fixed entries, at index 4, because BuildWindowMenu takes
    // away everything from index 5 on. It is kept in a member so that BuildWindowMenu can enable
    // and disable it, which also governs its shortcut.
    Close1 = Item(Window1, "Close1", "Cl&ose", [this] {
        if (QWidget* child = ActiveChild())
            PostClose(child);
    }, QKeySequence(Qt::ALT | Qt::Key_Z));
    // The session part is rebuilt at each opening, so it need not be kept up to date when sessions
    // and windows come and go or change their titles.
    connect(Window1, &QMenu::aboutToShow, this, [this] { rtl::Application.Guard([&] { BuildWindowMenu(); }); });

    // ---- Help
    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    // The handbook opens in the browser, which has its own search.
    Item(Help1, "Contents1", "&Contents...", [] { CmdHelp(nullptr, {}); });
    Item(Help1, "Search1", "&Search...", [] { CmdHelp(nullptr, {}); });
    MoreHelp1 = Help1->addMenu(QStringLiteral("&More Help"));
    MoreHelp1->setObjectName(QStringLiteral("MoreHelp1"));
    Help1->addSeparator();
    Item(Help1, "WebSite1", "Kelvarn on the &Web", [] { OpenURL(KelvarnWebSite); });
    Plugins1 = Help1->addMenu(QStringLiteral("&Plugins"));
    Plugins1->setObjectName(QStringLiteral("Plugins1"));
    Help1->addSeparator();
    QAction* about = Item(Help1, "About1", "&About...", [this] { ShowAboutBox(); });
    connect(Help1, &QMenu::aboutToShow, this, [this] { rtl::Application.Guard([&] { BuildMoreHelp(); }); });

    // ---- toolbar
    kelvTools = new QToolBar(QStringLiteral("Toolbar"), this);
    kelvTools->setObjectName(QStringLiteral("kelvTools"));
    kelvTools->setIconSize(QSize(16, 16));
    kelvTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ServerPopup = new QMenu(this);
    ServerPopup->setObjectName(QStringLiteral("ServerPopup"));
    connect(ServerPopup, &QMenu::aboutToShow, this, [this] { rtl::Application.Guard([&] { BuildServerPopup(); }); });
    Favorites = new QMenu(this);
    Favorites->setObjectName(QStringLiteral("Favorites"));
    connect(Favorites, &QMenu::aboutToShow, this, [this] { rtl::Application.Guard([&] { BuildFavoritesMenu(); }); });
    auto button = [this](QAction* action, const char* name, const char* text, const char* hint, QMenu* drop = nullptr) {
        auto* b = new QToolButton(kelvTools);
        b->setObjectName(QString::fromLatin1(name));
        // setDefaultAction copies the action's text and tool tip to the button, so the shorter
        // caption and the hint of the button must be set after it, or they would be overwritten.
        b->setDefaultAction(action);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoRaise(true);
        if (drop) {
            b->setMenu(drop);
            // With MenuButtonPopup only the arrow opens the drop-down; a click on the button
            // itself still runs its action.
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        kelvTools->addWidget(b);
        return b;
    };
    button(connect1, "BtnConnect", "Connect", "Connect to IRC Server", ServerPopup);
    // These two change their hints when the pointer enters them.
    button(disconnect1, "BtnDisconnect", "Disconnect", "Disconnect from IRC Server")->installEventFilter(this);
    button(server1, "BtnNewServer", "New Server", "New Server");
    kelvTools->addSeparator();
    // The button asks for an active session; the menu item does not.
    auto* options = new QAction(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("BtnOptionsAction"));
    // This is an action of its own, so the condition applies to the button alone, while Options1
    // in the Tools menu and in the tray menu opens the dialog without a session as well.
    connect(options, &QAction::triggered, this, [this] {
        rtl::Application.Guard([&] {
            if (FindActiveServer())
                ShowOptions(-1);
        });
    });
    button(options, "BtnOptions", "Options", "Change a Setting");
    button(favourites, "BtnFavourites", "Favourites", "Favourite Channels", Favorites);
    // The actions below were not kept in variables and are found again by the object names Item
    // gave them. The search goes through the menu bar and its menus, as they are descendants of
    // this window.
    button(findChild<QAction*>(QStringLiteral("ScriptEditor1")), "BtnScript", "Script", "Load Script Editor")
        ->installEventFilter(this);
    button(findChild<QAction*>(QStringLiteral("ListChannels1")), "BtnList", "List", "List Channels");
    button(findChild<QAction*>(QStringLiteral("URLCatcher1")), "BtnURLs", "URLs", "URL Catcher");
    button(findChild<QAction*>(QStringLiteral("Finger1")), "BtnFinger", "Finger", "Finger User");
    button(findChild<QAction*>(QStringLiteral("DCCSendFile1")), "BtnDCCSend", "Send", "DCC Send File");
    kelvTools->addSeparator();
    button(tile, "BtnTile", "Tile", "Tile Windows");
    button(cascade, "BtnCascade", "Cascade", "Cascade Windows");
    PlugSep = kelvTools->addSeparator();
    PlugSep->setObjectName(QStringLiteral("PlugSep"));
    PlugSep->setVisible(false);
    addToolBar(Qt::TopToolBarArea, kelvTools);
    // The signal also comes when the bar starts to float, where there is no area to store. Once it
    // is docked, the key is true for the top area and false for each of the other three.
    connect(kelvTools, &QToolBar::topLevelChanged, this, [this](bool floating) {
        if (!floating && Profile())
            Profile()->WriteKey(kToolBarTop, toolBarArea(kelvTools) == Qt::TopToolBarArea);
    });

    // ---- tray
    MnuTrayicon = new QMenu(this);
    MnuTrayicon->setObjectName(QStringLiteral("MnuTrayicon"));
    MnuTrayicon->addAction(connect1);
    connect1->setVisible(true);
    QAction* trayConnect = Item(MnuTrayicon, "TrayConnect1", "&Connect", [this] { ConnectActive(); });
    trayConnect->setVisible(false);
    MnuTrayicon->removeAction(connect1);
    // These are the very actions of the main menu, not copies, so a change to their text or to
    // whether they are enabled shows in both places and their handlers are written once.
    MnuTrayicon->addAction(disconnect1);
    MnuTrayicon->addSeparator();
    MnuTrayicon->addAction(findChild<QAction*>(QStringLiteral("ScriptEditor1")));
    MnuTrayicon->addAction(favourites);
    MnuTrayicon->addAction(findChild<QAction*>(QStringLiteral("Options1")));
    MnuTrayicon->addSeparator();
    Item(MnuTrayicon, "TrayAbout1", "About Kelvarn...", [this] { ShowAboutBox(); });
    MnuTrayicon->addSeparator();
    // Both Exit items call close() rather than ending the program directly, so each of them goes
    // through closeEvent.
    Item(MnuTrayicon, "TrayExit1", "E&xit Kelvarn", [this] { close(); });
    (void)exit1;
    (void)about;
    BuildPopups();
}

void TFrmKelvarn::BuildPopups()
{
    // The five menus scripts fill; opening one tells the script.
    auto popup = [this](const char* name, int tag) {
        // The tag is kept twice: as a property on the menu for whoever gets hold of the menu, and
        // by value in the handler, which passes it to the script event.
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        m->setProperty("Tag", tag);
        SetMenuImages(m, HighResImgs.get());
        // Qt emits aboutToShow before the menu appears, so entries that the script adds or changes
        // while it handles OnMenuPopup are part of that same opening.
        connect(m, &QMenu::aboutToShow, this,
                [tag] { rtl::Application.Guard([&] { FireScriptEvent("OnMenuPopup", {int32_t(tag)}); }); });
        return m;
    };
    ChanPopup = popup("ChanPopup", TagChanPopup);
    NickPopup = popup("NickPopup", TagNickPopup);
    QueryPopup = popup("QueryPopup", TagQueryPopup);
    DCCPopup = popup("DCCPopup", TagDCCPopup);
    StatusPopup = popup("StatusPopup", TagStatusPopup);
    // The handler is stored outside this window and can outlive it. The QPointer turns null when
    // the window is destroyed, and a late click is then ignored instead of reaching a dead object.
    SetScriptMenuClickHandler([frm = QPointer<TFrmKelvarn>(this)](QAction* item) {
        if (frm)
            frm->ScriptMenuItemClick(item);
    });

    BuildNotifyMenu();
    BuildEdtMenu();
    IRCTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the tree's viewport, which is what itemAt
    // expects, and so the viewport, not the tree, maps it to the screen.
    connect(IRCTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        rtl::Application.Guard([&] {
            TServer* s = nullptr;
            TWindow* w = nullptr;
            QTreeWidgetItem* node = IRCTree->itemAt(at);
            if (!node || !AllServers)
                return;
            // Session nodes and window nodes are recognised in different ways. A session's node is
            // compared with TreeNodeOf for each session; when none fits, the pointer stored in the
            // node is looked up with FindOwner, which then fills in the window as well.
            for (int i = 0; i < AllServers->Count() && !s; ++i)
                if (TreeNodeOf(AllServers->GetServer(i)) == node)
                    s = AllServers->GetServer(i);
            if (!s)
                FindOwner(node->data(0, NodeDataRole).value<void*>(), s, w);
            // A node that belongs to no live session gets no menu, and neither does a file
            // transfer.
            if (!s || (w && w->Kind == wkDCCFile))
                return;
            // The order of the tests counts: a null window means the session itself and must be
            // caught before Kind is read. With file transfers already sorted out, what is left at
            // the end gets the DCC menu.
            QMenu* menu = !w ? StatusPopup
                          : w->Kind == wkChannel ? ChanPopup
                          : w->Kind == wkQuery   ? QueryPopup
                                                 : DCCPopup;
            menu->popup(IRCTree->viewport()->mapToGlobal(at));
        });
    });
}

QMenu* TFrmKelvarn::ConsoleMenu(int Popup) const
{
    // The number is turned into the enumeration here, so a value outside the five named kinds ends
    // in the default branch and gives null; callers have to allow for that.
    switch (TConsolePopup(Popup)) {
    case TConsolePopup::Status: return StatusPopup;
    case TConsolePopup::Chan: return ChanPopup;
    case TConsolePopup::Nick: return NickPopup;
    case TConsolePopup::Query: return QueryPopup;
    case TConsolePopup::DCC: return DCCPopup;
    default: return nullptr;
    }
}

// ---- the Window menu ---------------------------------------------------------------

void TFrmKelvarn::BuildWindowMenu()
{
    // Indexes 0 to 4 are Tile, Cascade, the separator, Automatically and Close; the rest comes
    // from the last opening. The list is a copy, so removing actions does not disturb the loop. A
    // further fixed entry in BuildMenus needs this start index raised with it.
    const QList<QAction*> items = Window1->actions();
    for (int i = 5; i < items.size(); ++i) {
        Window1->removeAction(items[i]);
        if (QMenu* sub = items[i]->menu())
            sub->deleteLater();
        // The action leaves the menu at once, but the object itself is destroyed only when control
        // is back in the event loop.
        items[i]->deleteLater();
    }
    // The marks follow the profile, which may have changed since the last opening; without a
    // profile both are off. setChecked does not trigger the items, so nothing is arranged here.
    AutoTile1->setChecked(Profile() && Profile()->ReadKey(kAutoTile));
    AutoCascade1->setChecked(Profile() && Profile()->ReadKey(kAutoCascade));
    const int count = AllServers ? AllServers->Count() : 0;
    Close1->setEnabled(count > 0);
    if (count == 0)
        return;
    // The separator is added only when sessions follow, so an empty client shows just the five
    // fixed entries.
    Window1->addSeparator();
    QWidget* active = ActiveChild();
    for (int i = 0; i < count; ++i) {
        TServer* s = AllServers->GetServer(i);
        // The first session on irc.efnet.org becomes "&1 irc.efnet.org", with the digit as its
        // access key. The object name counts from 1 in the same way.
        QMenu* sub = Window1->addMenu(rtl::ToQString("&" + rtl::IntToStr(i + 1) + " " + s->Host));
        sub->setObjectName(QStringLiteral("WindowSession%1").arg(i + 1));
        sub->menuAction()->setIcon(ImageListIcon(HighResImgs.get(), ImgServer));
        bool activeHere = false;
        // The entries keep this handle instead of the session pointer, since the session may be
        // gone by the time one of them is clicked.
        const int32_t handle = s->Handle();
        // The lambda uses the loop's variables by reference and is called only within this pass.
        // What it connects lives on in the menu and therefore takes the handle and the window
        // pointer by value.
        auto entry = [&](int number, const std::string& caption, TWindow* w, QWidget* form) {
            const std::string text = TruncateText("&" + rtl::IntToStr(number) + " " + caption, 49);
            QAction* a = sub->addAction(rtl::ToQString(text));
            // The status entry has no window and so no kind of its own; it is marked with 4, one
            // past the four kinds that have a picture below.
            a->setProperty("Kind", w ? int(w->Kind) : 4);
            if (w) {
                // The table is indexed by Kind, so its order must stay that of the window kinds up
                // to wkDCCChat. A kind beyond that gets image number -1 and does not read past the
                // end.
                static constexpr int kindImages[] = {ImgChannel, ImgQuery, ImgDCCFile, ImgDCCChat};
                a->setIcon(ImageListIcon(HighResImgs.get(), w->Kind <= wkDCCChat ? kindImages[w->Kind] : -1));
            }
            // The session is found again by its handle, and the window pointer is used only as a
            // search key until FindOwner confirms it. Comparing the owner makes sure that the
            // window still belongs to the session under whose name it was listed.
            connect(a, &QAction::triggered, this, [handle, w] {
                rtl::Application.Guard([&] {
                    TServer* server = AllServers ? AllServers->FindServer(handle) : nullptr;
                    TServer* owner = nullptr;
                    TWindow* window = nullptr;
                    if (!server)
                        return;
                    if (!w)
                        BringUpStatusWindow(server);
                    else if (FindOwner(w, owner, window) && owner == server)
                        window->Show();
                });
            });
            // The active window's entry is drawn bold, and activeHere carries this up so that the
            // session's submenu is bold as well.
            if (form && form == active) {
                QFont bold = a->font();
                bold.setBold(true);
                a->setFont(bold);
                activeHere = true;
            }
        };
        TFrmStatus* status = StatusWindowOf(s);
        // The status window is entry 1, so the chat windows start at j + 2: the first one is
        // number 2.
        entry(1, status ? rtl::FromQString(status->windowTitle()) : std::string("Status"), nullptr, status);
        for (int j = 0; s->Windows && j < s->Windows->Count(); ++j) {
            TWindow* w = s->Windows->GetWindow(j);
            QWidget* form = FormOf(s, w);
            // The title of the form is preferred; a window whose form is missing is still listed,
            // under its name.
            entry(j + 2, form ? rtl::FromQString(form->windowTitle()) : w->Name, w, form);
        }
        if (activeHere) {
            QFont bold = sub->menuAction()->font();
            bold.setBold(true);
            sub->menuAction()->setFont(bold);
        }
    }
}

// ---- other menus rebuilt on opening -----------------------------------------------

void TFrmKelvarn::BuildServerPopup()
{
    ServerPopup->clear();
    auto connectTo = [](const std::string& hint) {
        // An entry consists of host, caption and ports. "irc.undernet.org||6667" gives the host,
        // an empty caption and the port; an entry with fewer than three fields connects to
        // nothing.
        const std::vector<std::string> f = Split(hint, '|');
        if (f.size() < 3)
            return;
        const std::string host = f[0];
        // Of several ports parted by commas the first is taken: "7000,6667" gives 7000. A text
        // that is not a number falls back to 6667.
        const int port = rtl::StrToIntDef(rtl::Trim(Split(f[2], ',').front()), 6667);
        TServer* s = FindActiveServer();
        if (!s) {
            NewServerWindow(Profile());
            return;
        }
        EchoStatus(s, "* Connecting to " + host + " (" + rtl::IntToStr(port) + ")", ltServer);
        if (TFrmStatus* status = StatusWindowOf(s))
            status->setWindowTitle(QStringLiteral("Status"));
        // The choice is put on the session only and is not written to the profile; ConnectActive
        // sets the host from the profile again.
        s->Host = host;
        s->Port = port;
        s->Connect();
    };
    auto add = [&](QMenu* menu, const std::string& caption, const std::string& hint) {
        QAction* a = menu->addAction(rtl::ToQString(caption));
        a->setToolTip(rtl::ToQString(hint));
        // The inner lambda copies both connectTo and the hint, because all the locals of this
        // method are gone when the entry is clicked.
        connect(a, &QAction::triggered, this, [=] { rtl::Application.Guard([&] { connectTo(hint); }); });
    };
    for (const auto& [text, hint] : RandomServerEntries)
        add(ServerPopup, text, hint);
    ServerPopup->addSeparator();
    TServer* active = FindActiveServer();
    // The server list comes from the active session's profile; without a session or profile,
    // servers.dat in the program's folder is used. If the file is not there, the menu has only the
    // fixed entries and More.
    const std::string file = active && active->GetProfile() ? active->GetProfile()->ServerListFile()
                                                            : rtl::IncludeTrailingPathDelimiter(TUserProfile::ExecutableFolder()) + "servers.dat";
    if (!file.empty() && rtl::FileExists(file)) {
        rtl::TIniFile ini(file);
        // The first text is the section in the file, the second the caption of the submenu. A
        // network whose section is missing gets no submenu.
        const std::pair<const char*, const char*> networks[] = {
            {"efnet", "EFNet"}, {"ircnet", "IRCNet"}, {"undernet", "Undernet"}, {"dalnet", "DALNet"}};
        for (const auto& [section, caption] : networks) {
            if (!ini.SectionExists(section))
                continue;
            QMenu* sub = ServerPopup->addMenu(QString::fromLatin1(caption));
            rtl::TStringList values;
            ini.ReadSectionValues(section, values);
            for (int i = 0; i < values.Count(); ++i) {
                const std::string value = values.ValueFromIndex(i);
                const std::vector<std::string> f = Split(value, '|');
                // The caption is the second field, while the whole value goes along as the hint,
                // since connectTo splits it again for the host and the port.
                if (f.size() >= 2)
                    add(sub, f[1], value);
            }
        }
    }
    ServerPopup->addSeparator();
    // OK in the dialog opened from here posts no UM_OPTIONSCHANGED, because Announce is false.
    Item(ServerPopup, "More1", "&More...", [this] { ShowOptions(2, false); });
}

void TFrmKelvarn::BuildFavoritesMenu()
{
    TServer* s = FindActiveServer();
    // This comes before clear(), so without an active session the menu stays as it was. Its
    // entries look their session up by handle and do nothing if that one has ended.
    if (!s)
        return;
    Favorites->clear();
    std::vector<std::string> values;
    TUserProfile* p = s->GetProfile();
    if (p && p->Ini() && rtl::FileExists(p->GetFileName())) {
        rtl::TStringList list;
        p->Ini()->ReadSectionValues("ChanFolder", list);
        for (int i = 0; i < list.Count(); ++i)
            values.push_back(list.ValueFromIndex(i));
    }
    // The built-in entries replace an empty list and are never mixed with the user's own; a single
    // stored channel is enough to leave them out.
    if (values.empty())
        values.assign(std::begin(BuiltInFavouriteEntries), std::end(BuiltInFavouriteEntries));
    // Whole entries are compared byte by byte, so capitals come before small letters: "#Windows"
    // stands before "#qt".
    std::sort(values.begin(), values.end());
    const int32_t handle = s->Handle();
    for (const std::string& value : values) {
        const std::vector<std::string> f = Split(value, '|');
        // An entry without a channel name or with more than three fields is left out.
        // "#Help|General Help|" has three fields and is shown as "#Help: General Help";
        // "#CyberCafe|" has an empty description and is shown as the bare name.
        if (f.empty() || f.size() > 3 || f[0].empty())
            continue;
        const std::string caption = f.size() >= 2 && !f[1].empty() ? f[0] + ": " + f[1] : f[0];
        QAction* a = Favorites->addAction(rtl::ToQString(caption));
        // The channel is joined on the session that was active when the menu opened, even if
        // another has become active since.
        connect(a, &QAction::triggered, this, [handle, name = f[0]] {
            if (TServer* server = AllServers ? AllServers->FindServer(handle) : nullptr)
                server->SendLine("JOIN " + name);
        });
    }
}

void TFrmKelvarn::BuildMoreHelp()
{
    MoreHelp1->clear();
    const QDir dir(QCoreApplication::applicationDirPath());
    QStringList texts;
    QStringList helps;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        // The extension is searched for anywhere in the name and in either case, so ".htm" also
        // finds ".html" files. Text is tested first: a name containing both counts as a text file
        // and is listed once.
        if (name.contains(QStringLiteral(".txt"), Qt::CaseInsensitive))
            texts << name;
        else if (name.contains(QStringLiteral(".htm"), Qt::CaseInsensitive))
            helps << name;
    }
    if (texts.isEmpty() && helps.isEmpty()) {
        MoreHelp1->addAction(QStringLiteral("[Empty]"))->setEnabled(false);
        return;
    }
    auto add = [&](const QString& name, int image) {
        // The full path is worked out now and captured by value, as the directory object ends with
        // this method. The entry itself shows only the file name.
        const std::string path = rtl::FromQString(dir.filePath(name));
        QAction* a = MoreHelp1->addAction(ImageListIcon(HighResImgs.get(), image), name);
        a->setToolTip(rtl::ToQString(path));
        connect(a, &QAction::triggered, this, [path] { OpenLocalFile(path); });
    };
    for (const QString& t : texts)
        add(t, ImgTextFile);
    // The separator appears only between two groups that both have entries.
    if (!texts.isEmpty() && !helps.isEmpty())
        MoreHelp1->addSeparator();
    for (const QString& h : helps)
        add(h, ImgHelpFile);
}

// ---- actions ------------------------------------------------------------------------

void TFrmKelvarn::ConnectActive()
{
    TServer* s = FindActiveServer();
    // The session's own profile is used here, not the current one, as sessions may differ in it.
    // Without a session or a profile nothing is done.
    TUserProfile* p = s ? s->GetProfile() : nullptr;
    if (!s || !p)
        return;
    if (TFrmStatus* status = StatusWindowOf(s))
        status->setWindowTitle(QStringLiteral("Status"));
    // Host and nick are set from the profile before Connect, so the new attempt does not go on
    // with a server picked from the drop-down or a nick changed in the meantime.
    s->Host = p->Server();
    s->SetNick(p->Nick());
    EchoStatus(s, "* Connecting to " + s->Host + " (" + rtl::IntToStr(p->Port()) + ")", ltServer);
    s->Connect();
}

void TFrmKelvarn::ShowJoinDialog()
{
    TFrmJoin dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The session is asked for only after the dialog has closed: exec() keeps events running, so
    // the active session may have changed or ended while it was open. An empty line means there is
    // nothing to join and is not sent.
    const std::string line = JoinLineOf(dialog.ChannelName(), dialog.Key());
    TServer* s = FindActiveServer();
    if (s && !line.empty())
        s->SendLine(line);
}

void TFrmKelvarn::ShowOptions(int Page, bool Announce)
{
    // At most one options dialog is open. A second call only brings it forward, and its Page and
    // Announce have no effect on it.
    if (TFrmOptionsHolder* open = OpenOptionsDialog()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new TFrmOptionsHolder(this);
    // The dialog is shown without waiting, so no code here is left to delete it; it deletes itself
    // when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Page 2 starts on page 2. With -1 the stored page is used, or -1 is passed on when there is
    // no profile; any lower number is raised to -1.
    dialog->SetStartPage(Page == -1 && Profile() ? Profile()->ReadKey(kOptionsPg) : std::max(Page, -1));
    if (Announce)
        connect(dialog, &QDialog::accepted, this, [this] { rtl::Application.PostMessage(this, UM_OPTIONSCHANGED); });
    // Modal for the user; the sessions go on in the one event loop.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void TFrmKelvarn::ShowAboutBox()
{
    TFrmAbout about(this);
    about.exec();
}

void TFrmKelvarn::ToggleServerPane()
{
    // A pane inside a hidden IRCPanel counts as hidden, so the next toggle shows it again instead
    // of hiding it a second time. The new state is stored before the widgets change.
    const bool shown = Panel1->isVisibleTo(this) && IRCPanel->isVisibleTo(this);
    Profile()->WriteKey(kServers, !shown);
    if (shown) {
        // When the notify pane is hidden too, the whole side panel goes, so that no empty strip is
        // left beside the chat windows.
        Panel1->hide();
        if (!PnlContacts->isVisibleTo(this))
            IRCPanel->hide();
    } else {
        IRCPanel->show();
        Panel1->show();
    }
}

void TFrmKelvarn::ToggleNotifyPane()
{
    // The counterpart of ToggleServerPane with the two panes exchanged; a change to the rules of
    // one has to be made in the other as well.
    const bool shown = PnlContacts->isVisibleTo(this) && IRCPanel->isVisibleTo(this);
    Profile()->WriteKey(kNotify, !shown);
    if (shown) {
        PnlContacts->hide();
        if (!Panel1->isVisibleTo(this))
            IRCPanel->hide();
    } else {
        IRCPanel->show();
        PnlContacts->show();
    }
}

void TFrmKelvarn::SetLayoutStyle(bool Basic)
{
    TUserProfile* p = Profile();
    // The batch lasts until the end of the method and so covers the writes at the bottom. It needs
    // a current profile with its ini file, as both are used without a test.
    rtl::TIniBatch batch(*p->Ini()); // one write for the four keys
    // Basic shows the switch bar and hides the side panel and the status bar; the default style
    // does the opposite. The toolbar is shown in both.
    IRCPanel->setVisible(!Basic);
    if (!Basic) {
        Panel1->setVisible(true);
        // The notify pane comes back as its own key says. That key is not written here, so the
        // user's choice survives a change to the basic style and back.
        PnlContacts->setVisible(p->ReadKey(kNotify));
    }
    statusBar()->setVisible(!Basic);
    Taskbar->setVisible(Basic);
    kelvTools->setVisible(true);
    // This runs after the switch bar has been shown or hidden, because the thin panel takes its
    // state from the bar.
    ApplyTaskbarSettings();
    p->WriteKey(kServers, !Basic);
    p->WriteKey(kStatusbar, !Basic);
    p->WriteKey(kTaskBar, Basic);
    p->WriteKey(kDisplayToolbar, true);
}

// ---- switch bar -------------------------------------------------------------------------

void TFrmKelvarn::TaskbarButtonClick(TSwitchButton* Button, int Direction, Qt::KeyboardModifiers Shift)
{
    TServer* s = nullptr;
    TWindow* w = nullptr;
    // A button may still be there when its session or window has gone; such a click is dropped.
    if (!Button || !FindOwner(Button->Data, s, w))
        return;
    QWidget* form = FormOf(s, w);
    // Shift closes a chat window whatever the Direction. A session's button cannot close anything
    // this way: it beeps, and its status window is minimised if Direction is 1.
    if (Shift & Qt::ShiftModifier) {
        if (w) {
            if (form)
                PostClose(form);
            return;
        }
        QApplication::beep();
        if (TFrmStatus* status = StatusWindowOf(s); Direction == 1 && status)
            status->SysCommand(TSysCommand::Minimize);
        return;
    }
    // Direction 1 asks for the window to be minimised, and other values bring it up. Chat forms
    // take this through their own SysCommand; a form of another type, such as a file transfer, is
    // minimised by Qt directly.
    if (Direction == 1) {
        if (auto* chat = qobject_cast<TFtmIRC*>(form))
            chat->SysCommand(TSysCommand::Minimize);
        else if (form)
            form->showMinimized();
        return;
    }
    if (w)
        w->Show();
    else
        BringUpStatusWindow(s);
}

void TFrmKelvarn::TaskbarButtonRightClick(TSwitchButton* Button)
{
    TServer* s = nullptr;
    TWindow* w = nullptr;
    if (!Button || !FindOwner(Button->Data, s, w))
        return;
    // The window is brought up first, so the menu chosen below belongs to the window the user now
    // sees.
    if (w)
        w->Show();
    else
        BringUpStatusWindow(s);
    if (w && w->Kind == wkDCCFile)
        return;
    Taskbar->SetPopupMenu(!w ? StatusPopup
                          : w->Kind == wkChannel ? ChanPopup
                          : w->Kind == wkQuery   ? QueryPopup
                                                 : DCCPopup);
}

void TFrmKelvarn::TaskbarMouseHover(TSwitchButton* Button)
{
    TServer* s = nullptr;
    TWindow* w = nullptr;
    if (!Button || !FindOwner(Button->Data, s, w))
        return;
    // The cast gives null for a missing form and for one that is not a chat window, such as a file
    // transfer; there are then no last lines to show.
    auto* chat = qobject_cast<TFtmIRC*>(FormOf(s, w));
    // Either sign is enough: a colour set on the button or activity noted by the window itself.
    // Without any, the last lines are not read at all.
    const bool activity = Button->FontColor != -1 || (chat && chat->Activity != TActivity::None);
    const std::string last = activity && chat ? LastLinesHint(chat->Viewer) : std::string();
    // A session's button stands for its host, a window's for the title of its form, or for its
    // name when there is no chat form.
    const std::string full = w ? (chat ? rtl::FromQString(chat->windowTitle()) : w->Name) : s->Host;
    std::string hint;
    // A cut-off caption is given in full, followed by the last lines if there are some. A caption
    // that fits is not repeated, so a quiet window with a short name gets an empty hint.
    if (Button->Truncated)
        hint = last.empty() ? full : full + "\n\r" + last;
    else
        hint = last;
    Taskbar->SetHint(hint);
}

// ---- tray ---------------------------------------------------------------------------------

void TFrmKelvarn::TrayIconDblClick()
{
    // The flag is cleared before the window is shown, so a hide still waiting from changeEvent
    // finds it false and leaves the window alone.
    inTray_ = false;
    showNormal();
    raise();
    activateWindow();
    // The icon stays only when the profile keeps it in the tray permanently; without a profile it
    // is hidden.
    if (!Profile() || !Profile()->ReadKey(kAlwaysInTray))
        TrayIcon->hide();
}

void TFrmKelvarn::changeEvent(QEvent* event)
{
    // The base class handles the event first. Only a change of window state that leaves the window
    // minimised goes further, and not once the shutdown has run.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || shutDown_)
        return;
    rtl::Application.Guard([&] {
        // Without a tray the window stays on the desktop's task bar.
        if (!Profile() || !Profile()->ReadKey(kMinToTray) || !TrayAvailable || !TrayAvailable())
            return;
        // The icon is shown before the window is hidden, so there is always something to bring the
        // window back with.
        inTray_ = true;
        TrayIcon->show();
        // Hiding waits for the next turn of the event loop, when the change of state has been
        // dealt with. The flag is tested again there, as the user may have restored the window by
        // then, and with this as context the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (inTray_)
                hide();
        });
    });
}
