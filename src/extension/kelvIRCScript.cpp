/*
 * Carries out the script unit's client functions by passing them to the client's own commands,
 * session methods and windows. Some routines get a live session, which FindSession looks up from a
 * script's number; others take the session of the active window through Active and do nothing, or
 * give an empty or zero result, when there is none. Several build one line of command text from
 * their arguments and hand it to a command handler, so the order of words and blanks in that text
 * matters. Time values are 64-bit milliseconds cut to 32 bits for scripts.
 */
#include "extension/kelvIRCScript.h"

#include <QDeadlineTimer>

#include <cmath>

#include "core/Channels.h"
#include "core/IRCCommands.h"
#include "core/PendingModes.h"
#include "core/ServerList.h"
#include "core/ServerNetwork.h"
#include "core/SessionWindows.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/PluginCommands.h"
#include "extension/kelvPluginEngine.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/MainWindowLink.h"
#include "ui/MainWindowServices.h"
#include "ui/ServerControl.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

namespace kelvscript {

// The list pointer is tested too, so a lookup while no session list exists also gives null.
TServer* FindSession(int32_t ServerID)
{
    return ServerID != 0 && AllServers ? AllServers->FindServer(ServerID) : nullptr;
}

rtl::HKEY RegistryRoot(const Variant& Value)
{
    // A double holds every 32-bit value exactly; an Integer (a root the
    // script computed) arrives as its 32-bit pattern.
    const double d = VarToDouble(Value);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(d >= double(INT32_MIN) && d <= double(UINT32_MAX)) || d != std::trunc(d))
        RaiseRangeError();
    // Goes through int64_t because converting a negative double straight to an unsigned type is
    // undefined. So -2147483647 and 2147483649 both end as 0x80000001 and name the same root.
    return rtl::HKEY(uint32_t(int64_t(d)));
}

namespace {

// The session of the active window; null when no window is active.
TServer* Active() { return FindActiveServer(); }

// A command's text: the words joined by one blank, empty ones left out.
std::string Words(std::initializer_list<std::string> words)
{
    // {"SEND", "bob", ""} gives "SEND bob", with no blank left at the end for the missing word.
    std::string r;
    for (const std::string& w : words)
        if (!w.empty())
            r += (r.empty() ? "" : " ") + w;
    return r;
}

// Milliseconds of Qt's steady clock, not the time of day. GetIRCTime subtracts LogonTick from it,
// so that value must come from the same clock.
uint64_t TickNow() { return uint64_t(QDeadlineTimer::current().deadline()); }

} // namespace

// ---- connections -------------------------------------------------------------

void Nserver(const std::string& Host, const std::string& ProfileFile, int32_t Port)
{
    ConnectServer(Host, rtl::IntToStr(Port), ProfileFile, "");
}

void NServerEx(const std::string& Host, const std::string& ProfileFile, const std::string& Password, int32_t Port)
{
    ConnectServer(Host, rtl::IntToStr(Port), ProfileFile, Password);
}

void Server(const std::string& Host, const std::string& Password, int32_t Port)
{
    // The handler gets one text: host "h", port 6667 and password "pw" make "h 6667 pw", and an
    // empty password leaves no trailing blank.
    if (TServer* s = Active())
        CmdServer(s, Host + " " + rtl::IntToStr(Port) + (Password.empty() ? "" : " " + Password));
}

void ServerEx(const std::string& Host, const std::string&, const std::string& Password, int32_t Port)
{
    // Same text as Server builds, except that a password is led by "&": "h 6667 &pw".
    if (TServer* s = Active())
        CmdServer(s, Host + " " + rtl::IntToStr(Port) + (Password.empty() ? "" : " &" + Password));
}

// The line is run as a client command here, while Quote hands it to the session to be sent.
void Cmd(TServer& Server, const std::string& Line) { ExecuteCommand(&Server, Line); }

void Quote(TServer& Server, const std::string& Line) { Server.SendLine(Line); }

int32_t ActiveServer()
{
    TServer* s = Active();
    // 0 stands for no session, which FindSession turns back into null.
    return s ? s->Handle() : 0;
}

std::string Me()
{
    TServer* s = Active();
    return s ? s->Nick : std::string();
}

// The result is in lower case; GetNetworkEx instead looks up the host as the session stores it.
std::string GetServerName(TServer& Server) { return rtl::LowerCase(Server.Host); }

std::string GetNetwork(const std::string& Host)
{
    // The server list is that of the current profile, also when GetNetworkEx asks for a given
    // session. Without a profile the network is empty.
    TUserProfile* profile = CurrentProfile();
    return profile ? GetServerNetwork(profile->ServerListFile(), Host) : std::string();
}

std::string GetNetworkEx(TServer& Server) { return GetNetwork(Server.Host); }

bool ServerISIRCX(TServer& Server) { return Server.IsIRCX; }

std::string GetProfileFile(TServer& Server)
{
    // The profile of this session, which need not be the current one that GetProfile reports.
    TUserProfile* profile = Server.GetProfile();
    return profile ? profile->GetFileName() : std::string();
}

std::string GetProfile()
{
    TUserProfile* profile = CurrentProfile();
    return profile ? profile->GetFileName() : std::string();
}

bool NewbieMode(TServer& Server)
{
    TUserProfile* profile = Server.GetProfile();
    return profile && profile->ReadKey(kNewbieMode);
}

int32_t GetIRCTime(TServer* Server)
{
    const uint64_t now = TickNow();
    // Cut to the low 32 bits and read as signed, so it turns negative after 2^31 ms, about 24.8
    // days: 3000000000 ms comes out as -1294967296.
    return int32_t(uint32_t(Server ? now - Server->LogonTick : now));
}

std::string MyHost(TServer& Server)
{
    // Takes what follows the last "@": "me@host" gives "host". Text without "@" is returned whole.
    const size_t at = Server.OwnUserHost.rfind('@');
    return at == std::string::npos ? Server.OwnUserHost : Server.OwnUserHost.substr(at + 1);
}

std::string MyIP(TServer& Server)
{
    std::string address;
    Server.GetDccAddress(address);
    return address;
}

// The stored text is given only while away, so a text left from an earlier absence does not show.
std::string AwayReason(TServer& Server) { return Server.Away ? Server.AwayText : std::string(); }
bool AmAway(TServer& Server) { return Server.Away; }
bool IsPagerOn(TServer& Server) { return Server.PagerActive(); }

void DNS(TServer& Server, const std::string& Target) { CmdDns(&Server, Target); }

std::string GetFunctionNames()
{
    // Without an active session the list is empty, and FunctionExists then answers false for any
    // name.
    if (!Active() || !AllServers)
        return {};
    // Names end in CR LF, the last one included. FunctionExists finds a name by its terminator, so
    // a last name without one would be missed.
    std::string r;
    const TCommandList& commands = AllServers->Commands();
    for (int i = 0; i < commands.Count(); ++i)
        r += commands.GetCommand(i)->Name + "\r\n";
    // Then the plug-in commands whose plug-in is loaded, in list order.
    for (int i = 0; PluginCommandList && i < PluginCommandList->Count(); ++i) {
        const TPluginCommand* command = PluginCommandList->Items(i);
        if (command && TPluginRec::IsLoaded(command->Plugin()))
            r += command->Name() + "\r\n";
    }
    return r;
}

bool FunctionExists(const std::string& Name)
{
    const std::string names = GetFunctionNames();
    size_t start = 0;
    // For "AWAY\r\nJOIN\r\n" the names are cut at 0 to 4 and 6 to 10; the search from 12 finds no
    // terminator and ends the loop.
    for (size_t end; (end = names.find("\r\n", start)) != std::string::npos; start = end + 2)
        if (rtl::SameText(std::string_view(names).substr(start, end - start), Name))
            return true;
    return false;
}

// ---- messages ----------------------------------------------------------------

void Say(const std::string& Text)
{
    if (ISessionWindows* w = SessionWindows())
        w->SayText(Text);
}

void Act(const std::string& Text)
{
    // Gives null when there is no main window, no active child, or a child that is not a chat
    // window.
    auto* chat = qobject_cast<TFtmIRC*>(MainWindowLink() ? MainWindowLink()->ActiveChild() : nullptr);
    if (!chat)
        return;
    if (chat->IsStatusWindow()) {
        EchoActive("* You can't act in a status window", ltServer);
        return;
    }
    TServer* server = chat->Server();
    if (!server)
        return;
    const std::string target = chat->Name;
    if (auto* dcc = qobject_cast<TFrmDCCChat*>(chat)) {
        EchoActive("* " + server->Nick + " " + Text, ltAction);
        // The literal is split after \x01 because a hex escape takes all hex digits that follow,
        // and the A and C of ACTION are such digits. The echo above appears even when the socket
        // is not connected. Only the first line is sent, while the echo has the whole Text.
        if (dcc->Socket && dcc->Socket->IsConnected())
            dcc->Socket->SendChatLine("\x01" "ACTION " + FirstLineOf(Text) + "\x01");
        return;
    }
    // The plain nick stays for a private chat; only a name led by "#" or "&" counts as a channel
    // and has the nick formatted for it.
    std::string own = server->Nick;
    if (!target.empty() && (target[0] == '#' || target[0] == '&'))
        server->FormatNick(server->Nick, own, false, target);
    EchoActive("* " + own + " " + Text, ltAction);
    server->SendAction(target, Text);
}

void Msg(TServer& Server, const std::string& Target, const std::string& Text)
{
    // Text after the first line is dropped before the message is handed on.
    commands::SendMessagePieces(&Server, "PRIVMSG", Target, FirstLineOf(Text));
}

void AMe(TServer& Server, const std::string& Text) { CmdAme(&Server, Text); }
void AMsg(TServer& Server, const std::string& Text) { CmdAmsg(&Server, Text); }

void Onotice(TServer& Server, const std::string& Channel, const std::string& Text)
{
    // Nothing is sent when the session has no channel list or the channel is not in it.
    if (TChannel* channel = Server.Channels ? Server.Channels->FindChannel(Channel) : nullptr)
        channel->Users->NoticeOps(Text);
}

void CTCP(TServer& Server, const std::string& Nick, const std::string& Command, const std::string& Message)
{
    CmdCtcp(&Server, Nick + " " + Command + (Message.empty() ? "" : " " + Message));
}

void SendCTCPReply(const std::string& Nick, const std::string& CtcpType, const std::string& Text, TServer* Server)
{
    if (TServer* s = Server ? Server : Active())
        s->SendCtcpReply(Nick, CtcpType, Text);
}

void Query(TServer& Server, const std::string& Nick)
{
    if (ISessionWindows* w = SessionWindows())
        w->OpenQueryWindow(&Server, Nick);
}

void DCCChat(TServer& Server, const std::string& Nick) { CmdDcc(&Server, "CHAT " + Nick); }

void DCCSend(TServer& Server, const std::string& Nick, const std::string& FileName)
{
    CmdDcc(&Server, Words({"SEND", Nick, FileName}));
}

void Join(TServer& Server, const std::string& Channel, const std::string& Key) { Server.Join(Channel, Key); }

void Kick(TServer& Server, const std::string& Channel, const std::string& Nick, const std::string& Reason)
{
    // The colon marks the last IRC parameter, so the reason may contain blanks; an empty reason
    // still sends the colon.
    Server.SendLine("KICK " + Channel + " " + Nick + " :" + Reason);
}

// ---- output ------------------------------------------------------------------

void Write(const std::string& Text) { EchoActive(Text, ltNormal); }

// ---- time --------------------------------------------------------------------

rtl::TDateTime UTC() { return GetUTCNow(); }
std::string NetBeats() { return GetInternetTime(); }
std::string GetNetBeats(rtl::TDateTime DateTime, int32_t Decimals) { return FormatInternetTime(Decimals, DateTime); }
int32_t GetTickCount() { return int32_t(uint32_t(TickNow())); }
int32_t AppTime()
{
    // Gives the main window's start tick itself, not a time elapsed, and 0 while there is no main
    // window.
    TMainWindowServices* main = MainWindowServices();
    return main ? int32_t(uint32_t(main->StartTick())) : 0;
}
void Sleep(int32_t Milliseconds) { SleepWithMessages(Milliseconds); }
std::string Duration(int32_t Milliseconds) { return FormatDuration(false, Milliseconds); }
// Full weekday name, day without a leading zero, full month name and four-digit year.
std::string NiceDate(rtl::TDateTime DateTime) { return rtl::FormatDateTime("dddd, d mmmm yyyy", DateTime); }
std::string GetTimeZone() { return GetTimeZoneAbbrev(); }
std::string GetTimeZoneLong() { return GetTimeZoneName(); }
rtl::TDateTime UnixTimeToDateTime(double Seconds, bool AsUTC) { return DateTimeFromUnixTime(AsUTC, Seconds); }

} // namespace kelvscript
