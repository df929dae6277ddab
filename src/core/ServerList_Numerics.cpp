// The handlers of numeric replies with a treatment of their own: redirects,
// the server's mode syntax, away state, USERHOST and WHO replies, names,
// modes, topics, URLs, ban lists, the channel list, links, the message of
// the day, nicks in use and failed rejoins.
#include <QDeadlineTimer>
#include <QHostInfo>

#include <memory>

#include "core/DispatchTables.h"
#include "core/DNSLookup.h"
#include "core/ExtensionServices.h"
#include "core/IRCFuncs.h"
#include "core/NotifyList.h"
#include "core/ServerList.h"
#include "core/ServerList_Shared.h"
#include "core/SessionWindows.h"
#include "core/TopicHistory.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

using namespace handlers;

namespace {

// Turns numeric server replies into session state and window lines. Handlers that find no server
// do nothing, the others pick words out of Params, update the session, its channels or its user
// list, and then show a line unless a script, a session window or a pending silent request has
// taken the reply. Some replies work in pairs: a topic is stored first and its setter and date are
// added by the next reply, and links are gathered until their end arrives. Script events may free
// the session, so handlers that fire one hold an alive token and check it before touching the
// session again.
uint64_t TickNow() { return uint64_t(QDeadlineTimer::current().deadline()); }

// A USERHOST reply the notify list asked for: the user's address is
// recorded (without the operator and away marks) and nothing is shown.
bool TakeNotifyUserhost(TServer& s, std::string Nick, std::string Address)
{
    // An operator's nick comes with "*" behind it.
    if (!Nick.empty() && Nick.back() == '*')
        Nick.pop_back();
    // This check also takes the nick off the pending requests, so it must follow the removal of
    // "*": the request was made for the bare nick.
    if (!s.NotifyList->TakePendingUserhost(Nick))
        return false;
    if (!Address.empty() && (Address[0] == '+' || Address[0] == '-'))
        Address.erase(0, 1);
    s.Users->AddUser(Nick, Address, -1);
    return true;
}

// A Unix time as the profile shows dates (" (UTC)" behind in UTC mode).
std::string UnixDate(TServer& s, int64_t Seconds, bool WithTime)
{
    TUserProfile* p = s.GetProfile();
    const bool utc = p && p->UseUTC();
    std::string format = p ? p->LongDate() : std::string("dddd mmm dd hh:nn am/pm");
    if (WithTime)
        format += ", " + (p ? p->TimeFormat() : std::string("hh:nn am/pm"));
    std::string r = rtl::FormatDateTime(format, DateTimeFromUnixTime(utc, double(Seconds)));
    if (utc && !WithTime)
        r += " (UTC)";
    return r;
}

// Empty text passes, which lets a server leave a mode group empty. The unsigned char keeps bytes
// above 127 from turning negative; they fail both ranges.
bool AllLetters(const std::string& Text)
{
    for (unsigned char c : Text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

} // namespace

// Moves the session to the host and port in words 1 and 2 and connects there. Both are checked
// before anything changes, so a malformed redirect throws and leaves the session as it was.
void TServerList::HandleRedirect(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string host = WordOf(Params, 1);
    const std::string portText = WordOf(Params, 2);
    // Text that is no number becomes 0 and is refused by the same range check as a real 0, so
    // valid ports are 1 to 65535.
    const int32_t port = rtl::StrToIntDef(portText, 0);
    if (host.empty() || port <= 0 || port > 65535)
        throw rtl::EConvertError("'" + portText + "' is not a valid port");
    ToStatus(s, "* Redirecting to " + host + " (" + portText + ")", ltInfo2);
    // The password is for the server the user named, never for another.
    const std::string configured = s.connectHost_.empty() ? s.Host : s.connectHost_;
    // The comparison ignores case, and a redirect to another port of the same host keeps the
    // password. UseProfilePassword must go too, or the profile's password could take the place of
    // the cleared one.
    if (!rtl::SameText(host, configured)) {
        s.Password.clear();
        s.UseProfilePassword = false;
    }
    s.Host = host;
    // RetryNow copies connectHost_ back into Host before each retry. Without this line a failed
    // connection to the new host would be retried at the old one.
    s.connectHost_ = host;
    s.Port = port;
    s.Connect();
}

// Reads the mode syntax from a support line into a copy and stores it only if every CHANMODES and
// PREFIX value in the line is sound. Returns false for a broken line, and true when there is no
// server or nothing relevant in it. Values the line doesn't name keep their present setting, so
// the syntax can be built up over several lines.
bool TServerList::HandleServerSupport(TServer* Server, const std::string& Params)
{
    if (!Server)
        return true;
    TServer& s = *Server;
    TChannelModeSyntax syntax = s.ModeSyntax;
    bool sound = true;
    for (int i = 1;; ++i) {
        const std::string word = WordOf(Params, i);
        // The words end at the first one with a colon in front, which opens the free text; a
        // setting-like word in that text is not read.
        if (word.empty() || word[0] == ':')
            break;
        if (word.compare(0, 10, "CHANMODES=") == 0) {
            // The value is cut at its commas: "b,k,l,imn" gives list modes b, modes with a
            // parameter k, modes with a parameter only when set l, and plain modes imn. The fourth
            // group is checked for letters but not stored, since a mode found in none of the first
            // three is a plain one.
            std::string parts[4];
            int n = 0;
            for (char c : word.substr(10)) {
                if (c == ',') {
                    // A fourth comma ends the reading, so further groups are ignored and do not
                    // make the value unsound. Stopping here also keeps n inside the four parts.
                    if (++n > 3)
                        break;
                } else {
                    parts[n] += c;
                }
            }
            if (n < 3 || !AllLetters(parts[0] + parts[1] + parts[2] + parts[3])) {
                sound = false;
                continue;
            }
            syntax.ListModes = parts[0];
            syntax.ParamModes = parts[1];
            syntax.SetParamModes = parts[2];
        } else if (word.compare(0, 7, "PREFIX=") == 0) {
            const std::string v = word.substr(7);
            const size_t close = v.find(')');
            // For "(ov)@+" close is 3, modes becomes "ov" and chars "@+"; the two are matched by
            // position, so their lengths must agree. "()" is sound and means no member prefixes,
            // while an empty value is refused.
            if (v.empty() || v[0] != '(' || close == std::string::npos) {
                sound = false;
                continue;
            }
            const std::string modes = v.substr(1, close - 1);
            const std::string chars = v.substr(close + 1);
            if (modes.size() != chars.size() || !AllLetters(modes)) {
                sound = false;
                continue;
            }
            syntax.PrefixModes = modes;
            syntax.PrefixChars = chars;
        }
    }
    // A line with a broken value changes nothing.
    if (sound)
        s.ModeSyntax = syntax;
    return sound;
}

// ---- away ---------------------------------------------------------------------

void TServerList::HandleNowAway(TServer* Server)
{
    if (!Server)
        return;
    TServer& s = *Server;
    s.Away = true;
    const std::string text = s.AwayText;
    // The script may close this session. The weak token notices that without touching the freed
    // object, and text was copied so that the line doesn't depend on what the script does to
    // AwayText.
    const std::weak_ptr<bool> alive = s.AliveToken();
    const uint8_t handled = FireScriptEvent("OnAway", {s.Handle(), text});
    if (alive.expired())
        return;
    if (!handled) {
        const std::string line = text.empty() ? "* You are now away" : "* You are now away (" + text + ")";
        if (Foreign(s))
            ToStatus(s, line, ltInfo2);
        else
            ToActive(s, line, ltInfo2);
    }
    s.UpdateStatusCaption();
    // A tick in milliseconds from a monotonic clock, so a change of the system time doesn't
    // distort the duration that HandleUnaway works out.
    s.AwaySince = TickNow();
}

void TServerList::HandleUnaway(TServer* Server)
{
    if (!Server)
        return;
    TServer& s = *Server;
    s.Away = false;
    const uint64_t since = s.AwaySince;
    // AwaySince is 0 when the start of the away state was not seen. The script then gets 0 and the
    // line leaves out the duration, instead of counting from the clock's own start.
    const uint64_t gone = since ? TickNow() - since : 0;
    const std::weak_ptr<bool> alive = s.AliveToken();
    const uint8_t handled = FireScriptEvent("OnBack", {s.Handle(), s.AwayText, double(gone)});
    if (alive.expired())
        return;
    if (!handled) {
        std::string duration = rtl::Trim(FormatDuration(false, double(gone)));
        // A stay too short for FormatDuration to give any text is shown as "0 secs", so the
        // brackets are not left without a value.
        if (duration.empty())
            duration = "0 secs";
        const std::string line = since ? "* You are no longer marked away (gone: " + duration + ")"
                                       : std::string("* You are no longer marked away");
        if (Foreign(s))
            ToStatus(s, line, ltInfo2);
        else
            ToActive(s, line, ltInfo2);
    }
    s.UpdateStatusCaption();
    s.AwaySince = 0;
}

// ---- USERHOST and WHO -----------------------------------------------------------

void TServerList::HandleUserhost(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    const std::string text = rtl::Trim(Params);
    // Cuts at the first "=", so the nick keeps its "*" here. A reply without "=" is taken as a
    // nick with an empty address.
    const size_t eq = text.find('=');
    const std::string nick = eq == std::string::npos ? text : text.substr(0, eq);
    const std::string address = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    if (Server->NotifyList && TakeNotifyUserhost(*Server, nick, address))
        return;
    ToActive(*Server, "* " + nick + " Userhost: " + address, ltInfo);
}

// Stores what the reply tells about a user, then decides whether anyone wants to see it. The
// checks run from the session's own address lookup through silent requests and a channel's pending
// WHO to the script, and the first to take the reply ends the handling. For "#c ann host srv Ann
// H* :0 Ann B" the nick is Ann, the flags are "H*", the hops 0 and the real name "Ann B".
void TServerList::HandleWhoReply(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channel = WordOf(Params, 1), user = WordOf(Params, 2), host = WordOf(Params, 3),
                      server = WordOf(Params, 4), nick = WordOf(Params, 5), flags = WordOf(Params, 6),
                      hopsText = WithoutColon(WordOf(Params, 7)), realName = AfterWords(Params, 7);
    // Hops are the last word that is needed, so a reply without them was cut short. It is refused
    // before a half-read user is recorded.
    if (hopsText.empty())
        throw rtl::EConvertError("Malformed WHO reply");
    const std::string address = user + "@" + host;
    TUser* record = s.Users->AddUser(nick, address, -1);
    if (record)
        record->RealName = realName;
    // AwaitingOwnAddress is cleared at once, so just one reply about the own nick is taken for
    // this purpose; a later WHO on oneself is shown like others.
    if (rtl::SameText(nick, s.Nick) && s.AwaitingOwnAddress) {
        s.AwaitingOwnAddress = false;
        s.OwnUserHost = address;
        // A numeric host can serve as the DCC address as it stands. A name has to be resolved
        // first, which the lookup does after this handler has returned.
        if (IsIPAddress(host)) {
            s.DccAddress = host;
            EchoLocalHost(Server);
        } else {
            auto* lookup = new TUHostDNSLookup(Server); // frees itself
            lookup->Text = host;
            lookup->Start();
        }
        return;
    }
    if (record) {
        // "*" marks an operator and "G" a user who is away. Both are assigned, not just set, so a
        // new reply also takes back an old mark.
        record->IrcOp = flags.find('*') != std::string::npos;
        record->Away = flags.find('G') != std::string::npos;
    }
    if (TakeSilentWho(Server, nick))
        return;
    // While the channel's own WHO is running its replies only fill the user list; a large channel
    // would otherwise flood the active window.
    if (TChannel* c = s.Channels->FindChannel(channel))
        if (c->WhoPending)
            return;
    const int32_t hops = rtl::StrToInt(hopsText);
    const std::weak_ptr<bool> alive = s.AliveToken();
    const uint8_t handled =
        FireScriptEvent("OnWho", {s.Handle(), channel, nick, address, realName, server, flags, hops});
    if (handled || alive.expired())
        return;
    ToActive(s,
             channel + " " + nick + " (" + address + ") [" + realName + "]: " + server + " (" +
                 rtl::IntToStr(hops) + " hops) [" + flags + "]",
             ltInfo);
}

void TServerList::EchoLocalHost(TServer* Server)
{
    if (Server)
        ToStatus(*Server,
                 "Local host: " + QHostInfo::localHostName().toStdString() + " (" +
                     rtl::Trim(Server->DccAddress) + ")",
                 ltInfo2);
}

// ---- names and modes ------------------------------------------------------------

void TServerList::HandleNames(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channelName = WordOf(Params, 2);
    const size_t colon = Params.find(':');
    if (channelName.empty() || colon == std::string::npos)
        throw rtl::EConvertError("Malformed names reply");
    const std::string names = Params.substr(colon + 1);
    if (WordOf(names, 1).empty())
        throw rtl::EConvertError("Malformed names reply");
    if (TChannel* channel = s.Channels->FindChannel(channelName)) {
        TChanUserList& members = *channel->Users;
        const TChannelModeSyntax& syntax = s.ModeSyntax;
        for (int i = 1;; ++i) {
            std::string entry = WordOf(names, i);
            if (entry.empty())
                break;
            // Every prefix the server advertises goes; the highest one counts.
            int mode = -1;
            size_t n = 0;
            // Counts the prefix characters in front of the nick. Servers that send several put the
            // highest first, so the first one that maps to a member mode decides and the rest are
            // only skipped. With "@+" advertised, "@+Ann" gives n = 2, the nick Ann and the mode
            // of "@".
            while (n < entry.size() &&
                   (syntax.PrefixChars.find(entry[n]) != std::string::npos ||
                    syntax.MemberModeOfPrefix(entry[n]) >= 0)) {
                if (mode < 0)
                    mode = syntax.MemberModeOfPrefix(entry[n]);
                ++n;
            }
            if (s.ModeSyntax.PrefixChars == ".@%+" && n > 1)
                n = 1; // without an advertised list one prefix character goes
            const std::string nick = entry.substr(n);
            if (nick.empty())
                continue;
            // A fresh list starts with its first real name, so garbage keeps the old one.
            if (!members.NamesInProgress) {
                members.Clear();
                members.NamesInProgress = true;
            }
            TChanUser* member = members.AddMember(nick, "");
            if (member && mode >= 0)
                member->Flags.Include(TChanUserFlag(mode));
        }
    }
    ToStatus(s, channelName + " " + names, ltInfo3);
}

void TServerList::HandleChannelModeIs(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    const std::string channelName = WordOf(Params, 1);
    const std::string letters = WithoutColon(WordOf(Params, 2));
    // The letters are checked in full before ParseChannelModes sees them, so a malformed reply
    // changes no mode at all.
    for (char c : letters)
        if (!(c == '+' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            throw rtl::EConvertError("Malformed channel modes");
    std::vector<std::string> args;
    for (int i = 3;; ++i) {
        const std::string w = WithoutColon(WordOf(Params, i));
        if (w.empty())
            break;
        args.push_back(w);
    }
    // ParseChannelModes needs a variable for its last argument; its value has no use here.
    bool unused = false;
    ParseChannelModes(Server, channelName, letters, args, "", "", unused);
    Caption(Server->Channels->FindChannel(channelName));
}

// ---- topics and URLs ------------------------------------------------------------

void TServerList::HandleTopicIs(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channelName = WordOf(Params, 1);
    const std::string topic = WithoutColon(AfterWords(Params, 1));
    if (TChannel* channel = s.Channels->FindChannel(channelName)) {
        channel->Topic = topic;
        ToWindow(s, channel->Window, "* Topic is '" + topic + "'", ltTopic);
        Caption(channel);
    }
    if (s.Topics && !channelName.empty())
        s.Topics->SetTopic("", topic, channelName, "");
}

// Completes the topic from HandleTopicIs with setter and date. It relies on channel->Topic being
// set already, because this reply carries no topic text and the history entry is written again
// with all its parts.
void TServerList::HandleTopicWhoTime(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channelName = WordOf(Params, 1);
    const std::string setter = WordOf(Params, 2);
    const int64_t when = rtl::StrToInt64(WithoutColon(WordOf(Params, 3)));
    TChannel* channel = s.Channels->FindChannel(channelName);
    if (!channel)
        return;
    const std::string date = UnixDate(s, when, false);
    ToWindow(s, channel->Window, "* Topic set by " + setter + " on " + date, ltTopic);
    channel->TopicSetBy = setter;
    channel->TopicSetAt = date;
    if (s.Topics)
        s.Topics->SetTopic(setter, channel->Topic, channelName, date);
}

void TServerList::HandleChannelUrl(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    const std::string rest = AfterWords(Params, 1);
    if (rest.empty())
        return;
    if (TChannel* channel = Server->Channels->FindChannel(WordOf(Params, 1))) {
        channel->URL = WithoutColon(rest);
        ToWindow(*Server, channel->Window, "* Channel URL is " + channel->URL, ltInfo2);
    }
}

// ---- ban lists, channel list, links -----------------------------------------------

void TServerList::HandleBanListEntry(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channel = WordOf(Params, 1);
    const std::string mask = WordOf(Params, 2);
    std::string setter = WordOf(Params, 3);
    const std::string timeText = WithoutColon(WordOf(Params, 4));
    if (mask.empty())
        throw rtl::EConvertError("Malformed ban list entry");
    ISessionWindows* w = SessionWindows();
    // A window that takes the entry gets the raw words with the Unix time unformatted. Only when
    // none does is the line made readable and shown in the active window.
    if (w && w->BanListEntry(Server, channel, mask + " " + setter + " " + timeText))
        return;
    const std::string date = timeText.empty() ? std::string("Unknown")
                                              : UnixDate(s, rtl::StrToInt64(timeText), true);
    const size_t bang = setter.find('!');
    // "ann!user@host" becomes "ann (user@host)"; a setter without "!", such as a server name,
    // stays as it is.
    if (bang != std::string::npos)
        setter = setter.substr(0, bang) + " (" + setter.substr(bang + 1) + ")";
    ToActive(s, mask + " set by " + setter + " " + date, ltMode);
}

void TServerList::HandleEndOfBanList(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    const std::string channel = WordOf(Params, 1);
    ISessionWindows* w = SessionWindows();
    if (w && w->BanListEnded(Server, channel))
        return;
    ToTarget(*Server, channel, "* End of " + channel + " ban list", ltServer);
}

void TServerList::HandleListStart(TServer* Server)
{
    if (ISessionWindows* w = SessionWindows(); w && Server)
        w->ListStarted(Server);
}

void TServerList::HandleListEntry(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    const std::string channel = WordOf(Params, 1);
    if (channel.empty() || channel == "*")
        return;
    const std::string count = WordOf(Params, 2);
    int32_t users = -1;
    // Only plain digits reach the conversion, which rules out signs and other notations.
    // TryStrToInt then catches a count too large for 32 bits, and the malformed line is shown
    // instead of being dropped silently.
    const bool digits = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || !rtl::TryStrToInt(count, users) || users < 0) {
        ToActive(*Server, "* Malformed channel list entry: " + Params, ltInfo);
        return;
    }
    const std::string topic = WithoutColon(AfterWords(Params, 2));
    ISessionWindows* w = SessionWindows();
    if (w && w->ListEntry(Server, channel, users, topic))
        return;
    ToActive(*Server, channel + " [" + rtl::IntToStr(users) + "] " + topic, ltInfo);
}

void TServerList::HandleListEnd(TServer* Server)
{
    if (ISessionWindows* w = SessionWindows(); w && Server)
        w->ListEnded(Server);
}

void TServerList::AddLinksLine(TServer* Server, const std::string& FullText)
{
    // Bounded: a server that never ends the list cannot grow it without end.
    if (LinksBuffer.Count() < 10000)
        LinksBuffer.Add("364: " + FullText);
}

void TServerList::HandleEndOfLinks(TServer* Server)
{
    ISessionWindows* w = SessionWindows();
    if (Server && !(w && w->ShowLinks(Server, LinksBuffer)))
        for (int i = 0; i < LinksBuffer.Count(); ++i)
            ToActive(*Server, "* " + WithoutColons(LinksBuffer[i].substr(5)), ltInfo);
    // The buffer is emptied on every path, also without a server or when a window showed the
    // links, so that the next list starts from nothing.
    LinksBuffer.Clear();
}

// ---- message of the day -----------------------------------------------------------

void TServerList::HandleMotdStart(TServer* Server)
{
    // MotdDone is false until the first message of the day after logon has ended. The profile can
    // hide that first one; one that comes later was asked for and is shown regardless.
    // HandleMotdLine follows the same rule.
    if (Server && (Server->MotdDone || ProfileBool(*Server, kShowMOTD)))
        ToStatus(*Server, "Message of the day for " + Server->Host, ltNormal);
}

void TServerList::HandleMotdLine(TServer* Server, const std::string& Params)
{
    if (Server && (Server->MotdDone || ProfileBool(*Server, kShowMOTD)))
        ToStatus(*Server, Params, ltNormal);
}

void TServerList::HandleEndOfMotd(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    if (s.MotdDone) {
        ToStatus(s, Params, ltNormal);
        return;
    }
    s.MotdDone = true;
    // While the WHO reply about the own nick is still outstanding the address isn't settled. The
    // echo is then left out here, and HandleWhoReply makes it when the host is numeric.
    if (!s.AwaitingOwnAddress)
        EchoLocalHost(Server);
    if (ProfileBool(s, kShowMOTD))
        ToStatus(s, Params, ltNormal);
}

// ---- nick in use, banned, bad ping ---------------------------------------------------

void TServerList::HandleNickInUse(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string nick = WordOf(Params, 1);
    // After logon the old nick stays valid, so a refused change needs only a message. During logon
    // the server waits for a usable nick and one has to be found.
    if (s.State() != csLoggingOn) {
        ToActive(s, "* Nickname '" + nick + "' already in use", ltNick);
        return;
    }
    ToActive(s, "* Nickname '" + nick + "' is not available", ltNick);
    TUserProfile* p = s.GetProfile();
    const std::string alt = p ? p->ReadKey(kAltNick) : std::string("AltNick");
    // Once per registration: a server that cuts or refuses the alternative
    // answers with another nick, which must not start the same again.
    if (nick != alt && !s.AltNickTried && !rtl::Trim(alt).empty()) {
        s.AltNickTried = true;
        s.SendFallbackNick(alt);
        return;
    }
    if (ISessionWindows* w = SessionWindows())
        w->PromptForNick(Server);
}

void TServerList::HandleBannedFromChannel(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channelName = WordOf(Params, 1);
    const std::string reason = "(you're banned!)";
    TChannel* channel = s.Channels->FindChannel(channelName);
    if (!channel) {
        ToActive(s, "* Cannot join " + channelName + " " + reason, ltServer);
        return;
    }
    if (ProfileBool(s, kCloseOnRejoinBan)) {
        // The session is not in the channel any more, so deleting it must not send a PART.
        channel->PartOnDelete = false;
        // channel is gone after this call, and its window with it. The message therefore uses
        // channelName and goes to the active window.
        s.Channels->DeleteChannel(channelName);
        ToActive(s, "* Cannot rejoin " + channelName + " " + reason, ltServer);
    } else {
        ToWindow(s, channel->Window, "* Cannot rejoin " + channelName + " " + reason, ltServer);
    }
}

void TServerList::HandleBadPing(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    if (Params.find("PONG") == std::string::npos) {
        ToStatus(*Server, Params, ltNormal);
        return;
    }
    // For a text that ends in "PONG 12345" the last word is sent back as "PONG 12345". Only a
    // number is returned; a text that names PONG but doesn't end in one gets no answer and is not
    // shown.
    const size_t blank = Params.rfind(' ');
    const std::string last = blank == std::string::npos ? std::string() : Params.substr(blank + 1);
    if (IsInteger(last))
        Server->SendLine("PONG " + last);
}
