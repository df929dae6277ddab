// TFrmKelvarn: the private messages the sessions and chat windows post, and
// the appliers that lay the window out from the profile's display settings.
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ExtensionServices.h"
#include "core/PostedMessages.h"
#include "core/ProfileKeys.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmChanFolderSource.h"
#include "extension/kelvIRCScriptSystem.h"
#include "platform/Colors.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/FrmDCCFileSource.h"
#include "ui/IRCWindows.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"
#include "ui/ServerControl.h"
#include "ui/TaskbarSettings.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

// Asks for the current profile on every call. Callers can get null, and a pointer taken before
// messages are pumped may be stale afterwards, so code that pumps reads it after the pump.
TUserProfile* Profile() { return CurrentProfile(); }

// Changes two roles on a copy of the widget's palette, leaving its other colours alone.
void SetBackground(QWidget* w, platform::TColor colour)
{
    QPalette p = w->palette();
    // Plain panels paint with Window, while item views such as the trees paint with Base, so both
    // are set and one helper serves either kind.
    p.setColor(QPalette::Window, platform::ColorToQColor(colour));
    p.setColor(QPalette::Base, platform::ColorToQColor(colour));
    w->setPalette(p);
    // Without this a plain child widget lets its parent show through and the Window colour is
    // never painted.
    w->setAutoFillBackground(true);
}

platform::TColor ReadColour(const TUserProfile* p, const TKey<platform::TColor>& key) { return p->ReadKey(key); }

// The blend of the flat look's panels and buttons.
platform::TColor FaceBlend() { return BlendColors(platform::clBtnFace, platform::clWindow, 55); }

} // namespace

void RegisterProfileDefaultProviders()
{
    // The folder globals are read when the lambda runs, not at registration, so a folder set later
    // is still picked up.
    SetComputedStringDefault("DCC", "Path", [] { return DownloadsFolder; });
    SetComputedStringDefault("Logging", "Path", [] { return LogsFolder; });
    // Registers keys "0" to "12". The key is captured by value because the loop variable is gone
    // by the time a default is asked for.
    for (int key = 0; key <= 12; ++key)
        SetComputedIntegerDefault("TaskCols", rtl::IntToStr(key), [key] { return int32_t(SwitchBarColourDefault(key)); });
    for (const char* section : {"DEF_CHAN", "DEF_QUERY", "DEF_CHAT"})
        SetComputedIntegerDefault(section, "NLWidth", [] { return int32_t(DefaultNickListWidth); });
}

// Sessions arrive inside the message and are looked up through SessionOfMessage, whose result may
// be null by the time the message is handled. Unknown messages are ignored.
void TFrmKelvarn::HandleMessage(const rtl::TMessageEvent& Message)
{
    switch (Message.Msg) {
    case UM_STARTUP: HandleStartup(); break;
    case UM_LOGGEDON: LoggedOn(SessionOfMessage(Message)); break;
    case UM_SHOWFAVOURITES: {
        TServer* server = SessionOfMessage(Message);
        if (!server)
            break;
        // Pumping can destroy the session, and a raw pointer cannot reveal that, so the weak token
        // is taken first and tested afterwards.
        const std::weak_ptr<bool> alive = server->AliveToken();
        rtl::Application.ProcessMessages();
        if (!alive.expired() && !OpenFavouritesWindow())
            OpenFavouriteChannels(this);
        break;
    }
    case UM_JOINED: {
        TServer* server = SessionOfMessage(Message);
        if (server)
            Joined(server, Message.LParam);
        break;
    }
    case UM_ACTIVECHANGED: ActiveChanged(); break;
    case UM_OPTIONSCHANGED: ApplyDisplaySettings(); break;
    case UM_CHILDCLOSED: ChildClosed(); break;
    default: break;
    }
}

void TFrmKelvarn::LoggedOn(TServer* Server)
{
    if (Server)
        RejoinChannels(Server);
}

// Announces a join to the scripts, then recolours the nick list and asks the server for user
// details. Both the pump and the script can end the session or part the channel, so everything is
// checked again after each of them. Server must not be null.
void TFrmKelvarn::Joined(TServer* Server, const std::string& Channel)
{
    // Taken before the pump, while Server is certain to exist. In the test below, the expiry check
    // comes first so that a destroyed Server is never dereferenced.
    const std::weak_ptr<bool> alive = Server->AliveToken();
    rtl::Application.ProcessMessages();
    // A channel parted meanwhile is no join to announce.
    if (alive.expired() || !Server->Channels->FindChannel(Channel))
        return;
    FireScriptEvent("OnJoined", {Server->Handle(), Channel});
    if (alive.expired())
        return;
    // Looked up again: the pump and the script may have parted it.
    TChannel* channel = Server->Channels->FindChannel(Channel);
    TUserProfile* profile = Server->GetProfile();
    if (!channel || !profile || !profile->ReadKey(kNickListUseExtNicklist))
        return;
    // Comes before the user limit, so channels too large for a WHO are recoloured as well.
    if (channel->Window)
        if (auto* form = qobject_cast<TFrmChannel*>(channel->Window->Form.data()))
            form->ColourNickList(form->Nicks.Color());
    // With a limit of 200, a channel of 200 users is still queried and one of 201 is not. A
    // channel without a user list counts as 0.
    const int users = channel->Users ? channel->Users->Count() : 0;
    if (profile->ReadKey(kNickListUseCount) && users > profile->ReadKey(kNickListCount))
        return;
    // Set before the request goes out, so the flag already stands when replies arrive.
    channel->WhoPending = true;
    Server->SendLine("WHO " + channel->Name);
}

// Does only the cheap part at once and posts UM_ACTIVECHANGED for the rest, which ActiveChanged
// handles later from the message queue.
void TFrmKelvarn::ActiveFormChanged()
{
    QWidget* child = ActiveChild();
    if (!child)
        return;
    // Only chat windows are remembered here. Switching to a file transfer keeps the previous chat
    // as the last one, and any other child ends the method without posting.
    if (auto* chat = qobject_cast<TFtmIRC*>(child))
        lastChatWindow_ = chat;
    else if (!dynamic_cast<IDccFileForm*>(child))
        return;
    IRCTree->viewport()->update();
    NotifyTree->viewport()->update();
    rtl::Application.PostMessage(this, UM_ACTIVECHANGED);
}

// A chat window supplies its own tree node. A file window does not, so its session's window list
// is searched for the entry whose FileForm is this child.
void TFrmKelvarn::SelectActiveNode(QWidget* Child)
{
    QTreeWidgetItem* node = nullptr;
    if (auto* chat = qobject_cast<TFtmIRC*>(Child)) {
        node = chat->TreeNode();
    } else if (auto* file = dynamic_cast<IDccFileForm*>(Child)) {
        TServer* server = file->TransferServer();
        for (int i = 0; server && server->Windows && i < server->Windows->Count() && !node; ++i)
            if (TWindow* w = server->Windows->GetWindow(i); w->FileForm == Child)
                node = w->Node;
    }
    // When no node was found the tree keeps its present selection.
    if (node && IRCTree->currentItem() != node)
        IRCTree->setCurrentItem(node);
}

void TFrmKelvarn::ActiveChanged()
{
    // Read again rather than carried in the message, since another window may have become active,
    // or the last one closed, while it was queued.
    QWidget* child = ActiveChild();
    if (!child || shutDown_)
        return;
    TServer* server = nullptr;
    std::string name;
    if (auto* chat = qobject_cast<TFtmIRC*>(child)) {
        server = chat->Server();
        name = chat->Name;
    } else if (auto* file = dynamic_cast<IDccFileForm*>(child)) {
        server = file->TransferServer();
        name = file->TransferNick();
    }
    ShowActiveConnection();
    SelectActiveNode(child);
    // A child without a session leaves the previous nick showing, though the script event below
    // still fires, with handle 0.
    if (server) {
        StatusNick->setText(rtl::ToQString(server->Nick));
        // Measured from the label's new text, so it must follow setText. A nick 60 pixels wide
        // gives a minimum of 108.
        StatusNick->setMinimumWidth(StatusNick->fontMetrics().horizontalAdvance(StatusNick->text()) + 48);
    }
    const int32_t handle = server ? server->Handle() : 0;
    // Scripts get the handle their window functions take.
    FireScriptEvent("OnActiveFormChange", {handle, kelvscript::WindowHandleOf(child), name,
                                           rtl::FromQString(child->windowTitle()), int32_t(0)});
}

void TFrmKelvarn::ChildClosed()
{
    // Lets pending close events finish before the remaining windows are arranged. The shutdown
    // flag and profile are tested only afterwards, because the pump can change both.
    rtl::Application.ProcessMessages();
    if (shutDown_ || !Profile())
        return;
    // Tiling wins when both settings are on.
    if (Profile()->ReadKey(kAutoTile))
        MDIArea->tileSubWindows();
    else if (Profile()->ReadKey(kAutoCascade))
        MDIArea->cascadeSubWindows();
}

// Needs a current profile, which ApplyDisplaySettings has checked before calling.
void TFrmKelvarn::ApplyFlatStyle(bool Flat)
{
    TUserProfile* p = Profile();
    const platform::TColor panel = Flat ? BlendColors(platform::clWindow, platform::clBtnFace, 120) : platform::clBtnFace;
    for (QWidget* w : {Panel1, PnlContacts}) {
        SetBackground(w, panel);
        w->setContentsMargins(Flat ? 1 : 0, Flat ? 1 : 0, Flat ? 1 : 0, Flat ? 1 : 0);
    }
    // Without a stored colour the flat look blends the button face.
    platform::TColor toolbar = p->Holds(kColourToolbar) ? ReadColour(p, kColourToolbar)
                               : Flat                   ? FaceBlend()
                                                        : platform::clBtnFace;
    // In the flat look the toolbar's palette is left untouched unless kDitherToolbar is set.
    if (!Flat || p->ReadKey(kDitherToolbar))
        SetBackground(kelvTools, toolbar);
    SetBackground(IRCTree, ReadColour(p, kColourIRCTree));
    SetBackground(NotifyTree, ReadColour(p, kColourNotifyTree));
    MDIArea->setBackground(platform::ColorToQColor(ReadColour(p, kColourMain)));
    const QString frame = Flat ? QStringLiteral("QLabel { border: 1px solid palette(mid); padding: 0 4px; }")
                               : QStringLiteral("QLabel { border: 1px inset palette(mid); padding: 0 4px; }");
    for (QWidget* w : {static_cast<QWidget*>(Status), static_cast<QWidget*>(StatusNick),
                       static_cast<QWidget*>(RzStatusPane1), static_cast<QWidget*>(DatePanel)})
        w->setStyleSheet(frame);
}

void TFrmKelvarn::ApplyTaskbarSettings()
{
    TUserProfile* p = Profile();
    ApplySwitchBarLooks(*Taskbar, ReadSwitchBarLooks(*p));
    // 0 is top, 1 bottom, 2 left and 3 right, matching the order of the align array. Top and
    // bottom go to the ends of the outer column, left and right to the ends of the middle row.
    const int place = p->ReadKey(kTaskBarBottom);
    if (place >= 0 && place <= 3) { // other values leave the bar where it is
        const TAlign align[] = {alTop, alBottom, alLeft, alRight};
        Taskbar->SetAlign(align[place]);
        auto* column = qobject_cast<QVBoxLayout*>(centralWidget()->layout());
        auto* middle = centralWidget()->findChild<QHBoxLayout*>(QStringLiteral("MiddleRow"));
        if (column && middle) {
            // The bar may sit in either layout, so it is taken out of both. Removing a widget from
            // a layout that does not hold it does nothing.
            column->removeWidget(Taskbar);
            middle->removeWidget(Taskbar);
            if (place == 0)
                column->insertWidget(0, Taskbar);
            else if (place == 1)
                column->addWidget(Taskbar);
            else if (place == 2)
                middle->insertWidget(0, Taskbar);
            else
                middle->addWidget(Taskbar);
        }
    }
    // isVisibleTo asks whether the bar would show once this form does, so the answer also holds
    // while the form itself is still hidden.
    TopPnl->setVisible(Taskbar->Align() == alBottom && Taskbar->isVisibleTo(this));
    const int sort = p->ReadKey(kTaskSort);
    // The range is checked before the cast, so an out-of-range stored number leaves the sort type
    // as it was.
    if (sort >= 0 && sort <= 3)
        Taskbar->SetSortType(TTaskbarSortType(sort));
    ApplySwitchBarColours(*Taskbar, ReadSwitchBarColours(*p));
}

void TFrmKelvarn::ApplyTrayOptions()
{
    TUserProfile* p = Profile();
    TrayIcon->hide();
    const std::string icon = p->ReadKey(kICOFile);
    // A missing or unset icon file falls back to the window's own icon.
    TrayIcon->setIcon(!icon.empty() && rtl::FileExists(icon) ? QIcon(rtl::ToQString(icon)) : windowIcon());
    if (p->ReadKey(kAlwaysInTray))
        TrayIcon->show();
    else if (isVisible() || !p->ReadKey(kMinToTray))
        TrayIcon->hide();
}

// Reapplies the whole profile to the main window and its children. The profile is fetched after
// the first pump and is not used again after the last one.
void TFrmKelvarn::ApplyDisplaySettings()
{
    rtl::Application.ProcessMessages();
    TUserProfile* p = Profile();
    if (!p || shutDown_)
        return;
    ApplyAppFont();
    InitDataFolders(params_);
    setWindowFlag(Qt::WindowStaysOnTopHint, p->ReadKey(kAlwaysOnTop));
    for (TFtmIRC* chat : AllChatWindows()) {
        if (chat->parentWidget()) { // docked, or a channel window not yet come up
            chat->ApplySettings();
            if (chat->Window && chat->Window->Kind == wkChannel)
                chat->Window->UpdateCaption();
        }
    }
    for (TFrmDCCFile* file : AllDccFileWindows())
        ApplyDCCFileFont(file);
    ApplyTaskbarSettings();
    // Follows ApplyTaskbarSettings, which hands the bar its sort type.
    Taskbar->Sort();
    ApplyFlatStyle(p->ReadKey(kFlat));
    ApplyTrayOptions();
    if (p->ReadKey(kUTCClock)) {
        // Fills the pane at once instead of leaving it blank until the timer's first tick.
        UpdateClock();
        UTCTimer->start();
    } else {
        DatePanel->clear();
        DatePanel->setToolTip({});
        UTCTimer->stop();
    }
    // Index 0 means the panel is on the left. Inserting a widget the splitter already holds moves
    // it, so nothing is duplicated.
    if (!p->ReadKey(kSListLeft) && MainSplit->indexOf(IRCPanel) == 0)
        MainSplit->insertWidget(1, IRCPanel);
    statusBar()->setVisible(p->ReadKey(kStatusbar));
    Taskbar->setVisible(p->ReadKey(kTaskBar));
    // Adding a toolbar that is already in the window moves it to the given area.
    addToolBar(p->ReadKey(kToolBarTop) ? Qt::TopToolBarArea : Qt::BottomToolBarArea, kelvTools);
    kelvTools->setVisible(p->ReadKey(kDisplayToolbar));
    if (TServer* server = FindActiveServer()) {
        if (server->AutoAwayTimer) {
            // Stopped while the interval changes, then switched on again only if the setting asks
            // for it. Only the active session's timer is updated here.
            server->AutoAwayTimer->SetEnabled(false);
            // The clamp turns 0 into 1, giving 60000, and keeps the product within a 32-bit int:
            // 35000 gives 2,100,000,000, whereas 36000 would overflow.
            server->AutoAwayTimer->SetInterval(std::clamp(p->ReadKey(kAutoAwayDur), 1, 35000) * 60000);
            server->AutoAwayTimer->SetEnabled(p->ReadKey(kUseAutoAway));
        }
        server->SetPagerEnabled(p->ReadKey(kPagerEnabled));
    }
    rtl::Application.ProcessMessages();
    CallConverse(36995, nullptr);
    // An exception from this last step is swallowed, so it cannot escape into the message handler,
    // and the display settings applied above stand.
    try {
        ApplyFingerServerSetting();
    } catch (...) {
    }
}
