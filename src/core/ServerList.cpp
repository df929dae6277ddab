// The list of sessions, the logon, the rejoiner and the display form of
// nicks.
#include "core/ServerList.h"
#include "core/DCC.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTimer>

#include "core/DispatchTables.h"
#include "core/ExtensionServices.h"
#include "core/NotifyList.h"
#include "core/ProfileKeys.h"
#include "core/SendPacer.h"
#include "core/SessionWindows.h"
#include "core/kelvident.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Timer.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

TServerList* AllServers = nullptr;

namespace {

ISessionWindows* Win() { return SessionWindows(); }

// The session's notify node reads its host once that is known.
void NameNotifyNode(TServer& Server)
{
    if (INotifyTree* tree = NotifyTree(); tree && Server.NotifyList && !Server.Host.empty())
        tree->NameServerNode(Server.NotifyList.get(), Server.Host);
}

} // namespace

std::string OwnLocalIP()
{
    // No name look-up (which may block, and on many systems gives an
    // address of /etc/hosts no peer can reach): the first IPv4 address of
    // an interface that is up and not a loopback one, else a loopback one.
    std::string loopback;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (!a.isLoopback() && !(i.flags() & QNetworkInterface::IsLoopBack))
                return a.toString().toStdString();
            if (loopback.empty())
                loopback = a.toString().toStdString();
        }
    }
    return loopback;
}

// ---- TRejoiner --------------------------------------------------------------

TRejoiner::TRejoiner() : Timer(std::make_unique<rtl::TTimer>())
{
    Timer->SetEnabled(false);
    Timer->OnTimer = [this] { Fire(); };
}

TRejoiner::~TRejoiner() = default;

void TRejoiner::Start()
{
    // The timer does not run at 0 ms: a delay of 0 or less rejoins on the
    // next turn of the event loop.
    Timer->SetInterval(Delay > 0 ? Delay : 1);
    Timer->SetEnabled(true);
}

void TRejoiner::Fire()
{
    Timer->SetEnabled(false);
    TServer* server = Server;
    if (!server)
        return;
    const std::string channel = Channel;
    const std::string key = Key;
    server->RemoveRejoiner(this); // freed once the timer's handler has returned
    server->Join(channel, key);
}

// ---- TServerList ------------------------------------------------------------

TServerList::TServerList() : commands_(std::make_unique<TCommandList>())
{
    // A handler sees one line of arguments, however it is called.
    for (const TBuiltInCommand& c : BuiltInCommands())
        if (c.Handler)
            RegisterCommand(c.Name, [handler = c.Handler](TServer* Server, const std::string& Args) {
                handler(Server, FirstLineOf(Args));
            });
}

TServerList::~TServerList()
{
    while (!servers_.empty()) {
        delete servers_.front(); // leaves the list itself
        rtl::Application.ProcessMessages();
    }
    commands_.reset();
    if (AllServers == this)
        AllServers = nullptr;
}

TServer* TServerList::AddServer(TUserProfile* Profile)
{
    auto* server = new TServer(this); // owned by the list
    server->SetProfile(Profile);
    server->Port = Profile ? Profile->Port() : ProfileDefault(kPort);
    const std::string host = Profile ? Profile->Server() : std::string();
    if (ISessionWindows* w = Win()) {
        w->AddServerNode(server, host);
        w->AddServerButton(server, host);
    }
    NameNotifyNode(*server);
    return server;
}

TServer* TServerList::GetServer(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return servers_[size_t(Index)];
}

int TServerList::IndexOf(const TServer* Server) const
{
    for (size_t i = 0; i < servers_.size(); ++i)
        if (servers_[i] == Server)
            return int(i);
    return -1;
}

TServer* TServerList::FindServer(int32_t Handle) const
{
    for (TServer* s : servers_)
        if (s->Handle() == Handle)
            return s;
    return nullptr;
}

void TServerList::FreeServerLater(TServer* Server)
{
    if (!Server || IndexOf(Server) < 0)
        return;
    const int32_t handle = Server->Handle();
    QTimer::singleShot(0, [this, handle, alive = Server->AliveToken()] {
        if (alive.expired())
            return;
        rtl::Application.Guard([&] { delete FindServer(handle); });
    });
}

void TServerList::UpdateServerCaption(TServer* Server)
{
    if (!Server)
        return;
    if (ISessionWindows* w = Win())
        w->UpdateServerCaption(Server, Server->Host);
    NameNotifyNode(*Server);
}

// ---- logon ------------------------------------------------------------------

void TServerList::HandleLogon(TServer* Server, const std::string& Text)
{
    if (!Server)
        return;
    TServer& s = *Server;
    TUserProfile* profile = s.GetProfile();
    const std::string text = Text;
    const std::weak_ptr<bool> alive = s.AliveToken();

    s.OwnUserHost.clear();
    s.UserModes.clear();
    // The name the server gives itself need not resolve: retries go to the
    // address this connection was made to.
    s.connectHost_ = s.Host;
    s.Host = s.LineFields[0];

    const int32_t serverIP = profile ? profile->ReadKey(kServerIP) : 1;
    if (serverIP == 0) {
        s.AwaitingOwnAddress = true;
        s.SendLine("who " + s.Nick);
    } else if (serverIP == 2) {
        const std::string specified = profile->ReadKey(kIPSpecify);
        s.DccAddress = rtl::Trim(specified).empty() ? OwnSessionIP(s) : specified;
        // A host name goes into offers as its address.
        ResolveDccAddress(Server);
    } else {
        s.DccAddress = OwnSessionIP(s);
    }

    const std::string loggedOn = "Logged on to " + s.Host;
    ::SetStatusText(loggedOn);
    SetConnectionPane(loggedOn, TConnectionPicture::Connected);

    // Clearing the users also empties every member list: the channel
    // records stay for the rejoin, their members come again with NAMES.
    s.Users->Clear();
    s.Users->DefaultLevel = profile ? uint8_t(profile->ReadKey(kDefULevel)) : 1;

    s.MotdDone = false;
    s.RetryCount = 0;
    s.UserQuit = false;
    s.StopRetrying();

    if (s.IsIRCX)
        s.SendLine("IRCX");
    if (!profile || profile->ReadKey(kAutoI))
        s.SendLine("MODE " + s.Nick + " +i");
    if (ISessionWindows* w = Win())
        w->SetStatusTarget(Server, s.Host);
    if (profile && profile->UseIdent())
        s.IdentServer.reset();
    s.SetState(csLoggedOn);
    s.Users->AddUser(s.Nick, "", 255);
    if (!s.LineHidden())
        EchoStatus(Server, text, ltNormal);
    UpdateServerCaption(Server);
    s.LogonTick = uint64_t(QDeadlineTimer::current().deadline());
    s.UpdateStatusCaption();

    if (profile && !profile->RestoreAway()) {
        s.Away = false;
        s.AwayText.clear();
    } else if (s.Away) {
        s.SendLine(s.AwayText.empty() ? std::string("AWAY auto-gone") : "AWAY :" + s.AwayText);
    }

    for (int i = 0; i < s.JoinOnLogon.Count(); ++i)
        if (IsJoinableChannel(WordOf(s.JoinOnLogon[i], 1)))
            SendOwnLine(s, "JOIN " + s.JoinOnLogon[i]);
    s.JoinOnLogon.Clear();
    if (s.NotifyList)
        s.NotifyList->StartChecking();

    FireScriptEvent("OnLogin", {s.Handle(), s.Nick});
    if (alive.expired())
        return;
    if (ISessionWindows* w = Win())
        w->PostLoggedOn(Server);
    if (!profile || profile->ShowChansOnCon())
        if (ISessionWindows* w = Win())
            w->PostShowFavourites(Server);
}

// ---- abort ------------------------------------------------------------------

void AbortConnection(TServer* Server)
{
    if (!Server)
        return;
    EchoStatus(Server, "* Connection aborted", ltServer);
    Server->UserQuit = true;
    Server->Disconnect(true);
    Server->StopRetrying();
    Server->RetryCount = 0;
    std::string caption;
    LangStr(38, "Status", caption);
    Server->SetStatusCaption(caption);
    Server->Channels->ForgetMembers();
}
