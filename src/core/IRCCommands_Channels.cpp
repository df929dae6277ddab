// The built-in commands that join and manage channels, ask about users,
// change the own nick and away state, and connect to or leave servers.
#include "core/Channels.h"
#include "core/ExtensionServices.h"
#include "core/IRCCommands.h"
#include "core/IRCCommands_Shared.h"
#include "core/IRCFuncs.h"
#include "core/PendingModes.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "platform/WSocket.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

using namespace commands;

namespace {

// Builds the protocol lines for channel, user and away commands and moves sessions between
// servers. Arguments are split with TWords; a command that may leave out its channel takes it from
// the last chat window, and wrong input ends in a usage line before anything is sent. Away changes
// for all sessions walk the server list, while topic animation, channel properties and the channel
// list are handed to the session windows. CmdServer reuses its session and so depends on a strict
// order: end the old connection, store the new host, port and password, then connect.
bool Connected(TServer* Server) { return CheckConnected(Server); }

ISessionWindows* Win() { return SessionWindows(); }

// NAMES or WHO of the whole network, asked first when the profile says so.
void WholeNetworkListing(TServer* Server, const TKey<bool>& Key, const std::string& Question,
                         const std::string& Line)
{
    // A true key means "ask". Only a profile whose key is false skips the question; without a
    // profile the user is asked each time, as there is nowhere to keep the answer.
    TUserProfile* profile = Server->GetProfile();
    if (profile && !profile->ReadKey(Key)) {
        Server->SendLine(Line);
        return;
    }
    bool askNext = true;
    ISessionWindows* w = Win();
    const bool yes = w && w->ConfirmLongListing(Question + "\nDo you wish to continue?", askNext);
    // askNext is stored whatever the answer was, so a user can say no and still switch the
    // question off. It starts as true, so when no dialog can be shown the question stays on and
    // nothing is sent.
    if (profile)
        profile->WriteKey(Key, askNext);
    if (yes)
        Server->SendLine(Line);
}

// The words of names or who.
struct TListing {
    const char* WithArgs;    // before the typed arguments
    const char* OfChannel;   // before the last channel window's name
    // Held by reference, so the key must outlive the listing; both callers build the listing just
    // for the one call.
    const TKey<bool>& AskKey;
    const char* Everything;  // the line of the whole network
    const char* Question;
};

// With arguments, as typed; in a channel window, that channel; else the
// whole network, asked first.
void ListMembers(TServer* Server, const std::string& Args, const TListing& L)
{
    if (!Connected(Server))
        return;
    if (!Args.empty()) {
        // The prefix is joined directly to the arguments, so WithArgs and OfChannel must end in a
        // blank: "who " and "#a" give "who #a".
        Server->SendLine(L.WithArgs + Args);
        return;
    }
    const TLastChat last = LastChat();
    if (last.Kind == TChatKind::Channel) {
        Server->SendLine(L.OfChannel + last.Target);
        return;
    }
    // Reached from any window that is not a channel, a query or status window included.
    WholeNetworkListing(Server, L.AskKey, L.Question, L.Everything);
}

void Animate(const std::string& Args, bool Scroll)
{
    (void)Args; // an argument is not used
    const TLastChat last = LastChat();
    // With no chat window at all the command does nothing; the refusal is shown only when there is
    // a window of another kind.
    if (last.Kind == TChatKind::None)
        return;
    if (last.Kind != TChatKind::Channel) {
        MustBeOnChannel();
        return;
    }
    // The session comes from the window and not from the command, since the two handlers that call
    // this ignore their Server argument.
    if (ISessionWindows* w = Win())
        w->AnimateTopic(last.Server, last.Target, Scroll);
}

// A port word: an integer from 1 to 65535.
bool IsPort(const std::string& Word)
{
    int32_t v = 0;
    // "0" and "65536" are refused, as is a word that is no number. The range is tested only after
    // the conversion succeeded, so v is never judged unset.
    return rtl::TryStrToInt(Word, v) && v >= 1 && v <= 65535;
}

// "&secret" is "secret"; a lone "&" stays.
std::string WithoutAmpersand(const std::string& Word)
{
    return Word.size() > 1 && Word[0] == '&' ? Word.substr(1) : Word;
}

// The text is stored in every session, connected or not, but only connected ones are told. An
// empty Text keeps the stored texts and sends a bare "away", which in the protocol ends the away
// state.
void SetAwayAll(TServerList* List, const std::string& Text)
{
    for (int i = 0; List && i < List->Count(); ++i) {
        TServer* s = List->GetServer(i);
        if (!Text.empty())
            s->AwayText = Text;
        if (s->IsConnected())
            s->SendLine(Text.empty() ? std::string("away") : "away :" + Text);
    }
}

// The result can still be null when the session has no list and AllServers is not set, which is
// why the loops over it test the pointer.
TServerList* ListOf(TServer* Server)
{
    return Server && Server->ServerList ? Server->ServerList : AllServers;
}

} // namespace

// ---- channels ------------------------------------------------------------------

void CmdJoin(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("join", "#Channel[,#Channel2...] [Key]");
        return;
    }
    if (!w.W(2).empty())
        ForgetTypedLine(); // a channel key
    // The whole text is passed on, so the channel list and the key reach Join together.
    Server->Join(Args, "");
}

void CmdCjoin(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    if (Args.empty()) {
        EchoCommandUsage("cjoin", "#VirtualChannel");
        return;
    }
    Server->SendLine("CJOIN " + Args);
}

void CmdTopic(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("topic", "#Channel Topic");
        return;
    }
    // Without a text the line asks for the topic; with one it sets it. The colon lets the topic
    // contain blanks.
    Server->SendLine(w.Rest(1).empty() ? "TOPIC " + w.W(1) : "TOPIC " + w.W(1) + " :" + w.Rest(1));
}

void CmdKick(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("kick", "[Channel] Nickname");
        return;
    }
    std::string channel, nick, reason;
    // The first word decides the form: "#a bob spam" names the channel, while "bob spam" takes the
    // active one. Both send "KICK #a bob :spam" when #a is active.
    if (IsChannel(w.W(1))) {
        channel = w.W(1);
        nick = w.W(2);
        reason = w.Rest(2);
    } else {
        channel = ChannelOrRefuse();
        if (channel.empty())
            return;
        nick = w.W(1);
        reason = w.Rest(1);
    }
    // Catches a channel typed without a nick, such as "#a" alone, before an incomplete KICK is
    // sent.
    if (!IsChannel(channel) || nick.empty()) {
        EchoCommandUsage("kick", "[Channel] Nickname");
        return;
    }
    Server->SendLine(reason.empty() ? "KICK " + channel + " " + nick
                                    : "KICK " + channel + " " + nick + " :" + reason);
}

void CmdBan(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    const std::string& target = w.W(1);
    if (target.empty()) {
        EchoCommandUsage("ban", "Nickname|Address [Channel] [Level 1-19]");
        return;
    }
    // A "." or "!" marks an address rather than a nick. It is banned exactly as typed, so no level
    // is applied and no WHOIS is needed.
    if (target.find_first_of(".!") != std::string::npos) {
        // ChannelOrRefuse runs only when no channel was typed, so its refusal cannot appear for a
        // command that names one.
        const std::string channel = w.W(2).empty() ? ChannelOrRefuse() : w.W(2);
        if (!channel.empty())
            Server->SendLine("MODE " + channel + " +b " + target);
        return;
    }
    // Level 3 holds unless a number is given. "bob 5" means level 5 on the active channel, so the
    // number must not be kept as the channel name; "bob #a 5" gives both, and "bob #a" keeps level
    // 3.
    int level = 3;
    std::string channel = w.W(2);
    if (w.W(3).empty()) {
        if (IsInteger(w.W(2))) {
            level = rtl::StrToInt(w.W(2));
            channel.clear();
        }
    } else if (IsInteger(w.W(3))) {
        level = rtl::StrToInt(w.W(3));
    }
    if (channel.empty())
        channel = ChannelOrRefuse();
    if (channel.empty())
        return;
    // A trial run with a made-up address: an empty mask means that MakeMask does not accept the
    // level. Testing it here shows the usage at once, before BanUser starts a request to the
    // server. The address is never sent.
    if (MakeMask(target + "!user@host.example", level).empty()) {
        EchoCommandUsage("ban", "Nickname|Address [Channel] [Level 1-19]");
        return;
    }
    // With the address unknown the ban waits for the WHOIS it asks.
    BanUser(Server, target, channel, level);
}

void CmdMode(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("mode", "Channel|Nickname (+|-)modes [parameters]");
        return;
    }
    Server->SendLine("MODE " + w.W(1) + " " + w.Rest(1));
}

void CmdUmode(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("umode", "(+|-)modes");
        return;
    }
    // Only the first word is sent, always for the session's own nick; later words are dropped.
    Server->SendLine("MODE " + Server->Nick + " " + w.W(1));
}

void CmdProp(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty() || w.W(2).empty()) {
        EchoCommandUsage("prop", "#Channel Type [Parameters]");
        return;
    }
    // The property name is sent in upper case and the remaining text as one parameter: "#a topic
    // hi all" becomes "PROP #a TOPIC :hi all".
    Server->SendLine("PROP " + w.W(1) + " " + rtl::UpperCase(w.W(2)) + " :" + w.Rest(2));
}

void CmdAccept(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    if (Args.empty()) {
        EchoCommandUsage("accept", "*|[-]Nick");
        return;
    }
    Server->SendLine("ACCEPT " + Args);
}

void CmdNames(TServer* Server, const std::string& Args)
{
    ListMembers(Server, Args, {"Names ", "names ", kAskNames, "NAMES",
                               "The /names command forces the IRC server to send you a list of all "
                               "nicknames on IRC.  This can take a very long time."});
}

void CmdWho(TServer* Server, const std::string& Args)
{
    ListMembers(Server, Args, {"who ", "who ", kAskWho, "who",
                               "The /who command forces the IRC server to send you a list of all users "
                               "connected to IRC.  This can take a very long time."});
}

void CmdChannel(TServer* Server, const std::string&)
{
    if (!Connected(Server))
        return;
    const TLastChat last = LastChat();
    if (last.Kind != TChatKind::Channel) {
        MustBeOnChannel();
        return;
    }
    // The window's own session is preferred, since that is where its channel lives; the command's
    // session serves only when the window has none.
    if (ISessionWindows* w = Win())
        w->ShowChannelProperties(last.Server ? last.Server : Server, last.Target);
}

void CmdFlashtopic(TServer*, const std::string& Args) { Animate(Args, false); }
void CmdScrolltopic(TServer*, const std::string& Args) { Animate(Args, true); }

void CmdList(TServer*, const std::string&)
{
    if (ISessionWindows* w = Win())
        w->ListChannels();
}

void CmdLastspoke(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    const std::string& nick = w.W(1);
    if (nick.empty()) {
        EchoCommandUsage("lastspoke", "Nickname [Channel]");
        return;
    }
    // A null channel covers both an unknown name and a channel without a window, and both are
    // answered with "hasn't spoken". A nick missing from a channel that was found gets its own
    // answer.
    TChannel* channel = nullptr;
    if (!w.W(2).empty()) {
        channel = FindChannel(Server, w.W(2));
        if (channel && !channel->Window)
            channel = nullptr; // no channel window of that name
    } else {
        const TLastChat last = LastChat();
        if (last.Kind != TChatKind::Channel) {
            EchoCommandUsage("lastspoke", "Nickname [Channel]");
            return;
        }
        channel = FindChannel(Server, last.Target);
    }
    if (!channel) {
        EchoActive("* " + nick + " hasn't spoken", ltInfo);
        return;
    }
    const TChanUser* member = channel->Users->FindMember(nick);
    if (!member) {
        EchoActive("* " + nick + " isn't on " + channel->Name, ltInfo);
        return;
    }
    // An empty LastText is the sign that the member has said nothing, so LastSpoke is read only
    // past this point.
    if (member->LastText.empty()) {
        EchoActive("* " + nick + " hasn't spoken", ltInfo);
        return;
    }
    const TUserProfile* profile = Server->GetProfile();
    // Without a profile a fixed long date format stands in for the user's own.
    const std::string format = profile ? profile->LongDate() : std::string("dddd, d mmmm yyyy");
    EchoActive("* " + nick + " last spoke: " + rtl::FormatDateTime(format, member->LastSpoke) + " (" +
                   member->LastText + ")",
               ltInfo);
}

// ---- users and away state -------------------------------------------------------

void CmdWhois(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("whois", "Nickname");
        return;
    }
    const TUserProfile* profile = Server->GetProfile();
    // The nick is given twice because WHOIS takes a server as its first parameter, and a nick
    // there sends the question to that user's server, which knows the idle time. IRCX servers, and
    // profiles without this option, get the text as typed.
    if (profile && profile->ExtWhois() && !Server->IsIRCX)
        Server->SendLine("WHOIS " + w.W(1) + " " + w.W(1));
    else
        Server->SendLine("WHOIS " + w.Rest(0));
}

void CmdWi(TServer* Server, const std::string& Args) { CmdWhois(Server, Args); }

void CmdWii(TServer* Server, const std::string& Args)
{
    // Doubling the text asks for the extended answer whatever the profile says: "bob" becomes
    // "WHOIS bob bob". An empty text is passed on as it is, so that CmdWhois shows its usage.
    CmdWhois(Server, Args.empty() ? Args : Args + " " + Args);
}

void CmdKline(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("kline", "[Time] Nickname|User@Host [ON Server|*] [Reason]");
        return;
    }
    std::string line = "KLINE";
    // A leading number is the ban's time and moves all later words by one. In "60 u@h on srv spam"
    // the target is word 2, next is 3, and the line becomes "KLINE 60 u@h on srv :spam".
    int next = 2; // the word after the target
    std::string target = w.W(1);
    if (IsInteger(w.W(1))) {
        line += " " + w.W(1);
        target = w.W(2);
        next = 3;
    }
    if (!target.empty())
        line += " " + target;
    // This word is either "on", with a server name behind it, or already the start of the reason.
    // In the second case it is put back in front of the rest: "bob bad bot" gives "KLINE bob :bad
    // bot".
    const std::string& x = w.W(next);
    if (rtl::SameText(x, "on")) {
        line += " on " + w.W(next + 1);
        if (!w.Rest(next + 1).empty())
            line += " :" + w.Rest(next + 1);
    } else if (!x.empty()) {
        line += " :" + x;
        if (!w.Rest(next).empty())
            line += " " + w.Rest(next);
    }
    Server->SendLine(line);
}

void CmdAway(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    // An empty text does not wipe the stored one, but the line is sent either way.
    if (!Args.empty())
        Server->AwayText = Args;
    Server->SendLine("away :" + Args);
}

void CmdBack(TServer* Server, const std::string&)
{
    // AWAY without a parameter is how the protocol marks a user as back. AwayText is left alone.
    if (Connected(Server))
        Server->SendLine("away");
}

void CmdAaway(TServer* Server, const std::string& Args)
{
    // The session of the window must be connected for the command to run at all; SetAwayAll then
    // checks each session of the list for itself.
    if (Connected(Server))
        SetAwayAll(ListOf(Server), Args);
}

void CmdAback(TServer* Server, const std::string&)
{
    TServerList* list = ListOf(Server);
    // The session the command was typed in need not be connected, as the loop picks out those that
    // are.
    for (int i = 0; list && i < list->Count(); ++i)
        if (list->GetServer(i)->IsConnected())
            list->GetServer(i)->SendLine("away");
}

void CmdNick(TServer* Server, const std::string& Args)
{
    const TWords w(Args);
    const std::string nick = w.W(1);
    if (nick.empty()) {
        EchoCommandUsage("nick", "Nickname");
        return;
    }
    if (!Server)
        return;
    // From the login on, the server decides whether a nick is free, so it is only asked and
    // nothing local changes here. In any other state the nick is just a setting and is changed at
    // once below.
    if (Server->State() == csLoggingOn || Server->State() == csLoggedOn) {
        Server->SendLine("NICK " + nick);
        return;
    }
    // Taken before SetNick overwrites it, because ChangeNick at the end needs both the old and the
    // new nick.
    const std::string oldNick = Server->Nick;
    Server->SetNick(nick);
    const std::string line = "* Your nick is now " + nick;
    EchoStatus(Server, line, ltNick);
    const TLastChat last = LastChat();
    const bool ownStatus = last.Kind == TChatKind::Status && last.Server == Server;
    // The status window has already shown the line, so it is left out to avoid showing it twice.
    // Channel windows are skipped as well, which leaves windows such as queries or another
    // session's status.
    if (last.Kind != TChatKind::None && !ownStatus && !IsChannel(last.Target))
        EchoActive(line, ltNick);
    Server->UpdateStatusCaption();
    Server->Channels->ChangeNick(oldNick, "", nick);
}

void CmdAnick(TServer* Server, const std::string& Args)
{
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("anick", "Alt-Nick");
        return;
    }
    TUserProfile* profile = Server ? Server->GetProfile() : nullptr;
    if (!profile)
        return;
    profile->WriteKey(kAltNick, w.W(1));
    // The nick is read back from the profile, so the line shows what is really stored.
    EchoActive("* Your alt-nick is now " + profile->AltNick(), ltNick);
}

// ---- servers -------------------------------------------------------------------

void CmdServer(TServer* Server, const std::string& Args)
{
    const TWords w(Args);
    const std::string host = w.W(1);
    if (host.empty() || !Server) {
        EchoCommandUsage("server", "ServerName [Port] [&Password]");
        return;
    }
    std::string port = "6667";
    std::string password;
    // An integer as second word is a port, anything else a password, with the usual IRC port 6667
    // kept. A password made of digits therefore needs its ampersand: "host 1234" is port 1234,
    // "host &1234" is password "1234".
    if (IsInteger(w.W(2))) {
        // A number out of range is refused instead of being taken for a password. This happens
        // before the old connection is touched, so a typing error does not cost the user the
        // session.
        if (!IsPort(w.W(2))) {
            EchoCommandUsage("server", "ServerName [Port] [&Password]");
            return;
        }
        port = w.W(2);
        password = w.W(3);
    } else {
        password = w.W(2);
    }
    password = WithoutAmpersand(password);
    if (!password.empty())
        ForgetTypedLine();

    if (Server->IsLoggedOn()) {
        Server->Quit("Changing Servers");
        Server->Socket().Flush(); // the QUIT leaves before the old connection goes
    }
    TUserProfile* profile = Server->GetProfile();
    // The profile's stored password belongs to its own server.
    if (profile && !rtl::SameText(host, profile->Server()))
        Server->UseProfilePassword = false;
    if (profile)
        profile->WriteKey(kServer, host);
    Server->Host = host;
    if (ISessionWindows* win = Win())
        win->SetStatusCaption(Server, "Status");
    if (profile)
        profile->KeepPort(rtl::StrToInt(port));
    // The conversion cannot fail, as port is either the default or a word that passed IsPort.
    Server->Port = rtl::StrToInt(port);
    // Assigned even when empty, so a password typed for an earlier server is not sent to this one.
    Server->Password = password;
    // Retries for the old server are stopped and the count is cleared before the new attempt, so
    // that this one starts afresh.
    Server->StopRetrying();
    Server->RetryCount = 0;
    EchoStatus(Server, "* Connecting to " + host + " (" + port + ")", ltServer);
    Server->Connect();
}

void CmdNserver(TServer* Server, const std::string& Args)
{
    const TWords w(Args);
    if (w.W(1).empty() || !Server) {
        EchoCommandUsage("nserver", "ServerName [Port] [Profile] [&Password]");
        return;
    }
    // A session that has no host yet is used for the connection itself, in place of opening
    // another one.
    if (Server->Host.empty()) {
        CmdServer(Server, Args);
        return;
    }
    const std::string host = w.W(1);
    std::string port = "6667";
    std::string profileName;
    std::string passwordWord;
    if (IsInteger(w.W(2))) {
        if (!IsPort(w.W(2))) {
            EchoCommandUsage("nserver", "ServerName [Port] [Profile] [&Password]");
            return;
        }
        port = w.W(2);
        profileName = w.W(3);
        passwordWord = w.W(4);
    } else {
        profileName = w.W(2);
        passwordWord = w.W(3);
    }
    std::string password;
    // In the password's own place the ampersand is optional. Without that word, a profile name
    // such as "&abc" is taken as the password "abc" and the profile stays empty, so "host 6667
    // &abc" works without naming a profile. A lone "&" remains a profile name.
    if (!passwordWord.empty()) {
        password = WithoutAmpersand(passwordWord);
    } else if (profileName.size() > 1 && profileName[0] == '&') {
        password = profileName.substr(1);
        profileName.clear();
    }
    if (!password.empty())
        ForgetTypedLine();
    // The profile's server field stays: the new session would take the
    // host for the profile's own and send it the stored password.
    Server->StopRetrying();
    Server->RetryCount = 0;
    if (ISessionWindows* win = Win())
        win->ConnectServer(host, port, profileName, password);
}

void CmdQuit(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TUserProfile* profile = Server->GetProfile();
    // A typed message wins over the profile's, and without either the QUIT gets an empty text.
    Server->Quit(!Args.empty() ? Args : profile ? profile->ReadKey(kQuitMessage) : std::string());
    // Quitting the last connection stops a script that still runs.
    for (int i = 0; AllServers && i < AllServers->Count(); ++i)
        if (TServer* s = AllServers->GetServer(i); s && s != Server && s->IsConnected())
            return;
    if (IScriptHost* host = ScriptHost())
        host->StopScripts();
}

// Drops the connection through AbortConnection, with neither the quit message nor the script
// handling of CmdQuit.
void CmdDisconnect(TServer* Server, const std::string&) { AbortConnection(Server); }
