// The handlers of message-like server lines: PRIVMSG, NOTICE (and CTCP
// replies), actions, WALLOPS, INVITE, KILL, ERROR, KNOCK and WHISPER; the
// display form of nicks. CTCP requests are in CTCP.cpp.
#include <cmath>
#include <memory>

#include "core/DdeSounds.h"
#include "core/DispatchTables.h"
#include "core/ExtensionServices.h"
#include "core/FilterRules.h"
#include "core/Filters.h"
#include "core/Identifiers.h"
#include "core/RateLimit.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "platform/Colors.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

#include "core/ServerList_Shared.h"

namespace handlers {

// Tells whether the user is looking at another server, in which case callers add the host to the
// line. With no session windows at all the answer is also true.
bool Foreign(TServer& s)
{
    ISessionWindows* w = SessionWindows();
    return !w || w->ActiveServer() != &s;
}

bool Ignored(TServer& s, const std::string& Nick, const std::string& UserHost, int Kind)
{
    TUserProfile* p = s.GetProfile();
    // Returning early on an empty list spares building the mask for each message.
    if (!p || p->Ignores().Count() == 0)
        return false;
    return p->Ignores().IsIgnored(Nick + "!" + UserHost, TIgnoreKind(Kind));
}

// Without a profile the key's own default answers, so callers need no null test of their own.
bool ProfileBool(TServer& s, const TKey<bool>& Key)
{
    TUserProfile* p = s.GetProfile();
    return p ? p->ReadKey(Key) : ProfileDefault(Key);
}

int ProfileInt(TServer& s, const TKey<int32_t>& Key)
{
    TUserProfile* p = s.GetProfile();
    return p ? p->ReadKey(Key) : ProfileDefault(Key);
}

// Unlike the keyed settings this one is read by channel name, and it is off without a profile.
bool DeNoise(TServer& s, const std::string& Channel)
{
    TUserProfile* p = s.GetProfile();
    return p && p->ReadBool(Channel, "DeNoise", false);
}

// This and the helpers below are where a hidden line is kept off the screen. Handlers should print
// through them and not call the Echo functions directly, or filtered text would appear after all.
void ToActive(TServer& s, const std::string& Text, TLineType Kind)
{
    if (!s.LineHidden())
        EchoActive(Text, Kind);
}

void ToStatus(TServer& s, const std::string& Text, TLineType Kind)
{
    if (!s.LineHidden())
        EchoStatus(&s, Text, Kind);
}

void ToActiveOrStatus(TServer& s, const TKey<bool>& Key, const std::string& Text, TLineType Kind)
{
    if (ProfileBool(s, Key))
        ToActive(s, Text, Kind);
    else
        ToStatus(s, Text, Kind);
}

void ToWindow(TServer& s, TWindow* Window, const std::string& Text, TLineType Kind)
{
    // A null window is accepted, so callers can pass channel->Window as it is.
    if (Window && !s.LineHidden())
        EchoWindow(Window, Text, Kind);
}

void ToNamed(TServer& s, const std::string& Name, const std::string& Text, TLineType Kind)
{
    if (!s.LineHidden())
        EchoNamedWindow(Text, Kind, Name, &s);
}

void ToTarget(TServer& s, const std::string& Name, const std::string& Text, TLineType Kind)
{
    if (!s.LineHidden())
        EchoTarget(Text, Kind, Name, &s);
}

void Caption(TChannel* Channel)
{
    if (Channel && Channel->Window)
        if (ISessionWindows* w = SessionWindows())
            w->UpdateCaption(Channel->Window);
}

std::string Shown(TServer& s, const std::string& Nick, bool Coloured, const std::string& Channel)
{
    std::string text;
    // A server outside any list has nothing to format with, so its nicks are shown plain.
    if (s.ServerList)
        s.ServerList->DisplayNick(&s, Nick, text, Coloured, Channel);
    else
        text = Nick;
    return text;
}

bool IsChannelName(const std::string& Name)
{
    return !Name.empty() && (Name[0] == '#' || Name[0] == '&');
}

} // namespace handlers

using namespace handlers;

// ---- display form -------------------------------------------------------------

void TServerList::DisplayNick(TServer* Server, const std::string& Nick, std::string& Text,
                              bool Coloured, const std::string& Channel)
{
    // Set first, so every early return below leaves a usable text: the bare nick.
    Text = Nick;
    if (!Server)
        return;
    const TChannel* channel = Channel.empty() ? nullptr : Server->Channels->FindChannel(Channel);
    // The prefix depends on membership in the given channel. With an empty or unknown channel, or
    // a nick that is not in it, no prefix is added.
    const TChanUser* member = channel ? channel->Users->FindMember(Nick) : nullptr;
    TUserProfile* profile = Server->GetProfile();
    if (member && profile && profile->ReadKey(kUsePrefix)) {
        // Tested from the highest rank down and ending at the first hit: a member who is both
        // operator and voiced gets "@" alone.
        if (member->Flags.Has(cmOwner))
            Text = "." + Text;
        else if (member->Flags.Has(cmOp))
            Text = "@" + Text;
        else if (member->Flags.Has(cmSubop))
            Text = "%" + Text;
        else if (member->Flags.Has(cmVoice))
            Text = "+" + Text;
    }
    if (!Coloured)
        return;
    // Compared without case, since IRC nicks do not differ by it; the own nick has its own colour
    // setting.
    const bool own = rtl::SameText(Nick, Server->Nick);
    const TColor colour = TColor(
        profile ? profile->ReadInteger("ColorSet", own ? "OwnNick" : "AllNicks", int32_t(platform::clWindowText))
                : int32_t(platform::clWindowText));
    // The console's own text colour needs no code around the nick.
    if (colour == platform::clWindowText)
        return;
    std::string code;
    ColorToCode(colour, code);
    char end = 0;
    ColorCodeCharFor(colour, end);
    // The closing character keeps the colour from running on into the text after the nick. It is
    // zero when the colour has none, and nothing is then appended.
    Text = code + Text + (end ? std::string(1, end) : std::string());
}

// ---- PRIVMSG ------------------------------------------------------------------

namespace {

// An event's arguments made in place (a braced list copies each text
// twice), in the room the last event handed back.
template <class... A>
TScriptArgs ScriptArgs(A&&... args)
{
    TScriptArgs out = SpareScriptArgs();
    // Room for the whole pack is taken at once; the fold then appends from left to right, which is
    // the order the script receives.
    out.reserve(sizeof...(A));
    (out.emplace_back(std::forward<A>(args)), ...);
    return out;
}

// Whether another user's message may open a query window now; when not, the
// status window is told once that new query windows are held back.
bool QueryWindowAllowed(TServer& s)
{
    // Each server has its own limiter, made at the first message that needs it.
    if (!s.QueryOpenings)
        s.QueryOpenings = std::make_unique<TQueryOpenLimiter>();
    TQueryOpenLimiter& limit = *s.QueryOpenings;
    if (limit.Allow(SteadyNowMs())) {
        // An opening that is allowed rearms the notice, so each new spell of holding back is
        // announced once and not once per message.
        limit.HeldBackShown = false;
        return true;
    }
    if (!limit.HeldBackShown) {
        limit.HeldBackShown = true;
        ToStatus(s,
                 "* New query windows are held back (more than " + std::to_string(TQueryOpenLimiter::Burst) +
                     " a minute): messages of nicks without a window show here",
                 ltInfo);
    }
    return false;
}

// A message to this client: its query window, else a line where the
// settings say.
void PrivateMessage(TServer& s, const std::string& text, const std::string& nick, const std::string& userHost)
{
    // Tested before anything is recorded, so an ignored sender does not reach the list of recent
    // nicks either.
    if (Ignored(s, nick, userHost, ikPrivate))
        return;
    const std::weak_ptr<bool> alive = s.AliveToken();
    s.AddRecentNick(nick);
    uint8_t handled = 0;
    if (HasScriptProcedure("OnPrivMsg")) {
        TIRCUser user(nick, userHost, 0);
        handled = FireScriptEvent("OnPrivMsg", {s.Handle(), &user, text});
    }
    if (handled || alive.expired())
        return;
    ISessionWindows* w = SessionWindows();
    // Asked after the event, because a script may have opened or closed the window meanwhile.
    const bool hasQuery = w && w->HasWindow(&s, nick);
    // The setting concerns only nicks without a window; an existing query goes on receiving its
    // messages.
    if (ProfileBool(s, kPrivateInActive) && !hasQuery) {
        ToActive(s, "*" + nick + "* " + text, ltNotice);
        return;
    }
    // The limiter is asked only when a window would really be opened, so messages to existing
    // queries use up none of its allowance. A held-back message is not lost but goes to the status
    // window.
    if (!hasQuery && !QueryWindowAllowed(s)) {
        ToStatus(s, "*" + nick + "* " + text, ltNotice);
        return;
    }
    const bool activate = !ProfileBool(s, kQueryMin);
    // True only when the window is new, so the sound and the flash below mark the start of a
    // conversation and not every line. The line itself is printed after this call, when the window
    // exists.
    const bool opened = w && w->ShowQueryWindow(&s, nick, nick + " (" + userHost + ")", activate);
    ToNamed(s, nick, "<" + Shown(s, nick, true, "") + "> " + text, ltNormal);
    if (opened) {
        PlayEventSound(&s, "OnQuery");
        FlashWhenMinimised();
    }
}

// A channel line as the filter that matched it says.
void ShowFilteredChannelLine(TServer& s, TChannel& channel, const std::string& nick, const std::string& target,
                             const std::string& shownText, const std::string& normal, TLineType kind, TColor colour,
                             int action)
{
    // Runs after a filter has matched. shownText may already be rewritten by it, and normal is the
    // same text in its usual form.
    switch (action) {
    case faHideLine:
        return;
    case faLineColour: {
        std::string code;
        // The colour spans the whole line, so the nick is asked for without its own; a colour code
        // ending inside the line would cut this one short.
        ColorToCode(colour, code);
        char end = 0;
        ColorCodeCharFor(colour, end);
        ToWindow(s, channel.Window,
                 code + "<" + Shown(s, nick, false, target) + "> " + shownText +
                     (end ? std::string(1, end) : std::string()),
                 kind);
        return;
    }
    case faEchoActive: {
        ISessionWindows* w = SessionWindows();
        const bool activeIsChannel =
            w && w->ActiveServer() == &s && rtl::SameText(w->ActiveTargetName(), target);
        // When the channel is already in front, one copy is enough. Otherwise the active window
        // gets a copy marked with its origin, as in "--> <ann:#x> hi", and the channel still gets
        // its normal line.
        if (activeIsChannel) {
            ToActive(s, normal, kind);
        } else {
            ToActive(s, "--> <" + Shown(s, nick, true, target) + ":" + target + "> " + shownText, ltNormal);
            ToWindow(s, channel.Window, normal, kind);
        }
        return;
    }
    // Any other action leaves the placement alone; the line may still carry text or a line type
    // the filter changed.
    default:
        ToWindow(s, channel.Window, normal, kind);
    }
}

// A message to a channel.
void ChannelMessage(TServer& s, const std::string& text, const std::string& target, const std::string& nick,
                    const std::string& userHost)
{
    if (Ignored(s, nick, userHost, ikChannel))
        return;
    TChannel* channel = s.Channels->FindChannel(target);
    if (!channel)
        return;
    // Serves as find or add: someone who speaks without being in the member list is entered now.
    // The last words are noted before the event, so they count even when a script handles the
    // message.
    if (TChanUser* member = channel->Users->AddMember(nick, userHost)) {
        member->LastText = text;
        member->LastSpoke = rtl::Now();
    }
    const std::weak_ptr<bool> alive = s.AliveToken();
    uint8_t handled = 0;
    if (HasScriptProcedure("OnChanMsg")) {
        TIRCUser user(nick, userHost, 0);
        // The views point at the caller's strings, which outlive the call, so the texts are not
        // copied just to be passed.
        handled = FireScriptEvent("OnChanMsg", ScriptArgs(s.Handle(), &user, std::string_view(target), std::string_view(text)));
    }
    if (handled || alive.expired())
        return;
    // The event may have parted the channel.
    channel = s.Channels->FindChannel(target);
    if (!channel)
        return;
    TLineType kind = ltNormal;
    std::string filtered;
    TColor colour = platform::clWindowText;
    int action = faNothing;
    bool acted = false;
    TUserProfile* profile = s.GetProfile();
    if (profile && profile->Filters().Count() > 0) {
        // ApplyFilters may rewrite its text, so it works on a copy and the received text stays
        // intact. Without any filters the copy is not made.
        filtered = text;
        acted = ApplyFilters(profile->Filters(), FilterChannelWindow, target, colour, action, kind, filtered);
    }
    // A reference to one of the two strings, not a third copy; both live until the end of the
    // method.
    const std::string& shownText = acted ? filtered : text;
    const std::string shownNick = Shown(s, nick, true, target);
    std::string normal;
    // The 3 stands for "<" and "> ": nick "ann" and text "hi" need 3 + 2 + 3 = 8 characters for
    // "<ann> hi".
    normal.reserve(shownNick.size() + shownText.size() + 3);
    normal.append("<").append(shownNick).append("> ").append(shownText);
    if (!acted) {
        ToWindow(s, channel->Window, normal, kind);
        return;
    }
    ShowFilteredChannelLine(s, *channel, nick, target, shownText, normal, kind, colour, action);
}

} // namespace

void TServerList::HandlePrivMsg(TServer* Server, const std::string& TextArg, const std::string& TargetArg,
                                const std::string& NickArg, const std::string& UserHostArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    // No copies: the dispatch line these come from is held for this line
    // alone, also while the events below parse further lines.
    const std::string &text = TextArg, &target = TargetArg, &nick = NickArg, &userHost = UserHostArg;
    // The byte 0x01 opens a CTCP message, which has its own handler and is not to be shown as chat
    // text.
    if (!text.empty() && text[0] == '\x01') {
        HandleCtcpQuery(Server, text, target, nick, userHost);
        return;
    }
    // With no sender the target takes the place in the brackets. Neither the user list nor the
    // script events are involved, as both need a nick.
    if (nick.empty()) {
        const std::string line = "<" + Shown(s, target, true, target) + "> " + text;
        if (TChannel* c = s.Channels->FindChannel(target))
            ToWindow(s, c->Window, line, ltNormal);
        else
            ToActive(s, line, ltNormal);
        return;
    }
    s.Users->AddUser(nick, userHost, -1);
    // Anything not addressed to the own nick is taken as a channel message; ChannelMessage drops
    // it if that channel is not known.
    if (s.IsMe(target))
        PrivateMessage(s, text, nick, userHost);
    else
        ChannelMessage(s, text, target, nick, userHost);
}

// ---- NOTICE and CTCP ------------------------------------------------------------

void TServerList::HandleNotice(TServer* Server, const std::string& TextArg, const std::string& TargetArg,
                               const std::string& NickArg, const std::string& UserHostArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string text = TextArg, target = TargetArg, nick = NickArg, userHost = UserHostArg;
    if (!text.empty() && text[0] == '\x01') {
        HandleCtcpReply(Server, text, target, nick, userHost);
        return;
    }
    const std::weak_ptr<bool> alive = s.AliveToken();
    // A nick marks a notice from a user. Without one it comes from the server and is treated by
    // the settings further down.
    if (!nick.empty()) {
        if (Ignored(s, nick, userHost, ikNotice))
            return;
        const uint8_t handled = HasScriptProcedure("OnNotice")
                                    ? FireScriptEvent("OnNotice", {s.Handle(), nick, userHost, target, text})
                                    : 0;
        // Handled notices end before the user list is touched, so only those that get past the
        // script add their sender.
        if (handled || alive.expired())
            return;
        s.Users->AddUser(nick, userHost, -1);
        // Worked out after the event, since a script may have switched the active window.
        const std::string m = Foreign(s) ? "[" + s.Host + "] " : std::string();
        if (IsChannelName(target)) {
            const std::string line = m + "-" + Shown(s, nick, false, target) + ":" + target + "- " + text;
            // A notice to a channel that is not joined has no window of its own and appears in the
            // active one.
            if (TChannel* c = s.Channels->FindChannel(target))
                ToWindow(s, c->Window, line, ltNotice);
            else
                ToActive(s, line, ltNotice);
        } else {
            const std::string line = m + "-" + nick + "- " + text;
            ToActiveOrStatus(s, kActiveWindowNotices, line, ltNotice);
        }
        return;
    }
    // This setting drops the notice before the event, so scripts do not see it either.
    if (ProfileBool(s, kIgnoresSNotices))
        return;
    const uint8_t handled = FireScriptEvent("OnServerNotice", {s.Handle(), target, text});
    if (handled || alive.expired())
        return;
    const std::string line = "-" + s.Host + "- " + text;
    ToActiveOrStatus(s, kActiveWindowSNotices, line, ltNotice);
}

void TServerList::HandleCtcpReply(TServer* Server, const std::string& TextArg, const std::string& TargetArg,
                                  const std::string& NickArg, const std::string& UserHostArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string nick = NickArg, userHost = UserHostArg;
    if (Ignored(s, nick, userHost, ikCtcp))
        return;
    std::string text;
    // Takes off the 0x01 bytes that frame a CTCP reply, so that word 1 is the bare type. Upper
    // case then makes "ping" and "PING" equal in the comparison below.
    TrimNonPrintable(TextArg, text);
    const std::string type = rtl::UpperCase(WordOf(text, 1));
    const std::string rest = AfterWords(text, 1);
    const std::weak_ptr<bool> alive = s.AliveToken();
    const uint8_t handled = FireScriptEvent("OnCTCPReply", {s.Handle(), nick, type, rest});
    if (handled || alive.expired())
        return;
    const std::string m = Foreign(s) ? s.Host + " - " : std::string();
    std::string line = "[" + m + nick + " " + type + " reply]: ";
    if (type == "PING") {
        // A PING reply returns the sending time in Unix seconds. Sent at 1700000000 and back at
        // 1700000003.4, the lag rounds to 3 and is formatted from 3000 milliseconds; a lag that
        // rounds to 0 shows as "0 Seconds".
        const double sent = rtl::StrToFloat(rtl::Trim(rest));
        const double lag = std::nearbyint(DateTimeToUnixTime(rtl::Now()) - sent);
        std::string d = lag != 0 ? FormatDuration(true, lag * 1000.0) : std::string();
        line += d.empty() ? "0 Seconds" : d;
    } else {
        line += rest;
    }
    ToActiveOrStatus(s, kActiveWindowCTCPs, line, ltCTCP);
}

void TServerList::HandleAction(TServer* Server, const std::string& TargetArg, const std::string& NickArg,
                               const std::string& UserHostArg, const std::string& TextArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    // Leaves before the event, so with this setting on scripts are not told of actions either.
    if (ProfileBool(s, kIgnoreActions))
        return;
    // No copies: what the CTCP handler hands on stays as it is while this runs.
    const std::string &target = TargetArg, &nick = NickArg, &userHost = UserHostArg, &text = TextArg;
    ISessionWindows* w = SessionWindows();
    const bool priv = s.IsMe(target);
    // A private action belongs to the sender's window, a public one to the channel's.
    const std::string windowName = priv ? nick : target;
    const TChannel* joined = priv ? nullptr : s.Channels->FindChannel(target);
    // An action does not open a window. One from a nick without a query ends here, before any
    // event, which also means it needs no query limiter.
    if (!(joined && joined->Window) && !(w && w->HasWindow(Server, windowName)))
        return;
    EventIdentifiers = TIdentifiers{};
    EventIdentifiers.address = userHost;
    EventIdentifiers.text = text;
    EventIdentifiers.chan = priv ? std::string() : target;
    // In a channel the nick carries its rank prefix but no colour; the template decides how the
    // line looks.
    EventIdentifiers.nick = priv ? nick : Shown(s, nick, false, target);
    if (HasScriptProcedure("OnAction")) {
        const std::weak_ptr<bool> alive = s.AliveToken();
        const TIdentifiers ids = EventIdentifiers;
        TIRCUser user(nick, userHost, 0);
        const uint8_t handled = FireScriptEvent("OnAction", {s.Handle(), &user, target, text});
        if (handled || alive.expired())
            return;
        EventIdentifiers = ids; // a script may have shown another event meanwhile
    }
    TUserProfile* profile = s.GetProfile();
    // Static, so that the reference below can bind to it without building the string for each
    // action.
    static const std::string defaultTemplate = "* $nick $text";
    const std::string& templ = profile ? profile->EventTexts().Action : defaultTemplate;
    std::string line;
    ExpandEventIdentifiers(templ, line);
    if (priv) {
        ToNamed(s, nick, line, ltAction);
    } else if (TChannel* c = s.Channels->FindChannel(target)) {
        if (TChanUser* member = c->Users->FindMember(nick)) {
            member->LastText = text;
            member->LastSpoke = rtl::Now();
        }
        ToWindow(s, c->Window, line, ltAction);
    } else {
        // Reached when the channel is gone but was there, or had a window by that name, at the
        // start; the line then goes out by name.
        ToNamed(s, target, line, ltAction);
    }
}

// ---- other messages -------------------------------------------------------------

void TServerList::HandleWallops(TServer* Server, const std::string& Nick, const std::string& UserHost,
                                const std::string& Text)
{
    if (!Server)
        return;
    TServer& s = *Server;
    // A sender without a nick leaves no stray space: "ann" gives "!WALLOPS! ann (a@b): hi", an
    // empty nick "!WALLOPS! (a@b): hi".
    const std::string n = Nick.empty() ? std::string() : Nick + " ";
    const std::string body = "!WALLOPS! " + n + "(" + UserHost + "): " + Text;
    // Only the line in the active window names the server; the status window already belongs to
    // it.
    if (ProfileBool(s, kActiveWindowWallops))
        ToActive(s, (Foreign(s) ? "-" + s.Host + "- " : std::string()) + body, ltWallops);
    else
        ToStatus(s, body, ltWallops);
}

bool IsWellFormedChannel(const std::string& Name)
{
    // At least one character must follow the prefix, and 200 is the upper limit for the whole
    // name.
    if (Name.size() < 2 || Name.size() > 200)
        return false;
    if (Name[0] != '#' && Name[0] != '&' && Name[0] != '+' && Name[0] != '!')
        return false;
    // A comma would make JOIN take several channels, and a blank or line break would end the name
    // early. The bytes are read as unsigned because with a signed char those from 0x80 up would be
    // negative, and the first test would reject every UTF-8 name.
    for (unsigned char c : Name)
        if (c <= ' ' || c == ',' || c == 7 || c == ':')
            return false;
    return true;
}

void TServerList::HandleInvite(TServer* Server, const std::string& NickArg, const std::string& UserHostArg,
                               const std::string& ChannelArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string nick = NickArg, userHost = UserHostArg, channel = ChannelArg;
    const std::string suffix = Foreign(s) ? " [" + s.Host + "]" : std::string();
    // Ignored senders can cause neither a line nor an automatic join.
    if (Ignored(s, nick, userHost, ikInvite))
        return;
    const std::weak_ptr<bool> alive = s.AliveToken();
    uint8_t handled = 0;
    {
        TIRCUser user(nick, userHost, 0);
        handled = FireScriptEvent("OnInvite", {s.Handle(), &user, channel});
    }
    // A script that handles the invitation also prevents the automatic join below.
    if (handled || alive.expired())
        return;
    const bool toActive = ProfileBool(s, kActiveWindowInvites);
    // Only one plain channel name is joined; anything else is just shown.
    const bool join = ProfileBool(s, kAutoJoinOnInvite) && IsWellFormedChannel(channel);
    // The wording follows the decision just made, so a name that fails the check is reported as a
    // plain invitation even with automatic joining on.
    const std::string line = join ? "* Joining " + channel + " at the request of " + nick + " (" +
                                        userHost + ")"
                                  : "* " + nick + " (" + userHost + ") has invited you to " + channel;
    if (toActive)
        ToActive(s, line + suffix, ltInfo2);
    else
        ToStatus(s, line, ltInfo2);
    if (join)
        s.SendLine("JOIN " + channel);
    PlayEventSound(Server, "OnInvited");
}

void TServerList::HandleKill(TServer* Server, const std::string& Nick, const std::string& UserHost,
                             const std::string& Text)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string suffix = Foreign(s) ? " [" + s.Host + "]" : std::string();
    // The first two words of the text are skipped; what follows them is shown as the reason.
    std::string reason = AfterWords(Text, 2);
    ToActive(s, "* You were killed by " + Nick + " [" + UserHost + "] " + reason + suffix, ltInfo);
}

void TServerList::HandleError(TServer* Server, const std::string& Text)
{
    if (!Server)
        return;
    std::string caption;
    // The caption comes from the language table, with "Status" passed along as the English text.
    LangStr(38, "Status", caption);
    Server->SetStatusCaption(caption);
    ToStatus(*Server, Text, ltInfo2);
    // IRC servers send ERROR when they are about to close the link, so a new attempt is planned
    // here. It is planned for hidden lines too, as only the echo above depends on visibility.
    Server->ScheduleReconnect();
}

void TServerList::HandleKnock(TServer* Server, const std::string& Nick, const std::string& UserHost,
                              const std::string& Channel, const std::string& Reason)
{
    if (!Server)
        return;
    const char* why = "unknown reason";
    // The reason arrives as the IRC numeric that refused the join: "473" reads as "channel is
    // invite only". Any other number keeps "unknown reason".
    switch (rtl::StrToInt(rtl::Trim(Reason))) {
    case 471: why = "channel is full"; break;
    case 473: why = "channel is invite only"; break;
    case 474: why = "address is banned"; break;
    case 475: why = "channel is locked"; break;
    default: break;
    }
    ToTarget(*Server, Channel, "* " + Nick + " (" + UserHost + ") has knocked (" + why + ")", ltInfo2);
}

void TServerList::HandleWhisper(TServer* Server, const std::string& Nick, const std::string& UserHost,
                                const std::string& Channel, const std::string& Rest)
{
    if (!Server)
        return;
    // The first word of Rest is skipped and the colon before the message removed: "ann :hi there"
    // leaves "hi there". With nothing left, no line is shown.
    const std::string message = WithoutColon(AfterWords(Rest, 1));
    if (message.empty())
        return;
    ToTarget(*Server, Channel, "* " + Shown(*Server, Nick, false, Channel) + " Whispers: " + message,
             ltNotice);
}
