// The chain every received line goes through, the handlers of joins and of
// the end of a names list, and the WHOIS lines.
#include <memory>

#include "core/DdeSounds.h"
#include "core/DispatchTables.h"
#include "core/ExtensionServices.h"
#include "core/IRCFuncs.h"
#include "core/Identifiers.h"
#include "core/PostedMessages.h"
#include "core/PendingModes.h"
#include "core/SendPacer.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/NestedScratch.h"
#include "rtl/SysUtils.h"
#include "utils/Countries.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"
#include "utils/Version.h"

namespace {

// The result can be null, so callers test it before use.
ISessionWindows* Win() { return SessionWindows(); }

// The sender is ignored with the kind that strips control codes.
bool StripsCodesOf(const TUserProfile* Profile, const std::string& Nick, const std::string& UserHost)
{
    // An empty ignore list is the cheap way out: the mask string below is then not built for every
    // received line.
    if (!Profile || Profile->Ignores().Count() == 0)
        return false;
    return Profile->Ignores().IsIgnored(Nick + "!" + UserHost, ikStripCodes);
}

} // namespace

// Line, emptied, given the fields every line has; its strings keep their
// capacity (the caller holds it per nesting level).
TDispatchLine& TServer::HoldLine(TDispatchLine& Line, int Numeric, int Index, std::string_view Command,
                                 std::string_view Nick, std::string_view UserHost, std::string_view Params) const
{
    // The object is reused from line to line, so each field must be set or cleared here; one left
    // out would show the value of an earlier line. Numeric or Index is -1, depending on which kind
    // of line it is.
    Line.Numeric = Numeric;
    Line.Index = Index;
    Line.Command.assign(Command);
    Line.Nick.assign(Nick);
    Line.UserHost.assign(UserHost);
    Line.Params.assign(Params);
    Line.First.clear();
    Line.Rest.clear();
    Line.Target.clear();
    Line.Text.clear();
    // The third field exists only on lines long enough to have it; shorter lines get an empty
    // string instead of a read past the end.
    if (LineFields.Count() > 2)
        Line.FirstField = LineFields[2];
    else
        Line.FirstField.clear();
    return Line;
}

// ---- the chain ----------------------------------------------------------------

void TServer::CommandReceived(int Index, const std::string& Params, const std::string& LineNickArg,
                              const std::string& LineUserHost, const std::string& CommandArg)
{
    // This range check is what makes the unchecked index into CommandRoutes further down valid.
    if (Index < 0 || Index >= IRCCommandCount)
        return;
    TUserProfile* profile = GetProfile();
    const bool swear = SwearFilterMatch(profile, Params);
    // A line caught by the swear filter is dropped unless the protocol needs it. Those that are
    // needed go on with lineHidden_ set, so state such as members and channels is kept up while
    // the text stays off the screen.
    if (swear && !IsProtocolCommand(Index))
        return;

    // Copies, cut before anything runs that may pump or tokenize.
    const rtl::TNestedScratch<TDispatchLine> held;
    TDispatchLine& line = HoldLine(*held, -1, Index, CommandArg, LineNickArg, LineUserHost, Params);
    // Both ways of stripping come before First and Rest are cut, so the handlers, hooks and
    // scripts see the same stripped text.
    if (profile && profile->ReadKey(kStripAll))
        line.Params = StripControlCodes(line.Params);
    if (StripsCodesOf(profile, line.Nick, line.UserHost))
        line.Params = StripControlCodes(line.Params);
    // With Params "#chan :hello there", First becomes "#chan" and Rest "hello there".
    line.First.assign(WithoutColonView(WordView(line.Params, 1)));
    line.Rest.assign(WithoutColonView(AfterWordsView(line.Params, 1)));

    // Hooks, scripts and handlers can destroy this server. The weak token shows that afterwards
    // without touching the object, so it is tested after each such call and before any member is
    // used.
    const std::weak_ptr<bool> alive = AliveToken();
    // Hooks run ahead of the script, and either can claim the line; a claimed line does not reach
    // its route.
    if (CallCommandHooks(this, line.Command, line.Nick, line.UserHost, line.Params) || alive.expired())
        return;
    // A line's arguments are made only for a script that reads them.
    if (HasScriptProcedure("OnCommand")) {
        const uint8_t handled = FireScriptEvent(
            "OnCommand", {Handle(), line.Command, line.Nick, line.UserHost, line.Params});
        if (handled || alive.expired())
            return;
    }
    // A handler may pump messages and so dispatch another line inside this one. Saving and
    // restoring the flag keeps the inner line from changing the visibility of the outer one.
    const bool previous = lineHidden_;
    lineHidden_ = swear;
    RouteLine(line, CommandRoutes()[size_t(Index)].Run);
    if (!alive.expired())
        lineHidden_ = previous;
}

void TServer::NumericReceived(int Numeric, const std::string& Params, const std::string& LineNickArg,
                              const std::string& LineUserHost)
{
    // The numeric twin of CommandReceived: same filter, hook, script and route steps, with the
    // addressed nick handled in between.
    TUserProfile* profile = GetProfile();
    const bool swear = SwearFilterMatch(profile, Params);
    if (swear && !IsProtocolNumeric(Numeric))
        return;

    const rtl::TNestedScratch<TDispatchLine> held;
    TDispatchLine& line =
        HoldLine(*held, Numeric, -1, rtl::IntToStr(Numeric), LineNickArg, LineUserHost, Params);
    if (StripsCodesOf(profile, line.Nick, line.UserHost))
        line.Params = StripControlCodes(line.Params);
    // The own nick as the server addresses it, and the text after it.
    line.Target.assign(WithoutColonView(rtl::TrimmedView(WordView(line.Params, 1))));
    // With Params "bob :Welcome", Target is "bob" and Text "Welcome". Params itself keeps the
    // nick, which is why the WHOIS methods below start counting at word 2.
    line.Text.assign(WithoutColonView(AfterWordsView(line.Params, 1)));
    // Servers address a client without a registered nick as "*", so that is no nick to adopt. Any
    // other difference means the server knows this client under another nick, and the stored one
    // follows it, even if a hook then claims the line.
    if (!line.Target.empty() && line.Target != "*" && line.Target != Nick)
        SetNick(line.Target);

    const std::weak_ptr<bool> alive = AliveToken();
    if (CallNumericHooks(this, Numeric, line.Nick, line.UserHost, line.Params) || alive.expired())
        return;
    if (HasScriptProcedure("OnRaw")) {
        const uint8_t handled =
            FireScriptEvent("OnRaw", {Handle(), Numeric, line.Nick, line.UserHost, line.Params});
        if (handled || alive.expired())
            return;
    }
    const bool previous = lineHidden_;
    lineHidden_ = swear;
    RouteLine(line, NumericRoute(Numeric).Run);
    if (!alive.expired())
        lineHidden_ = previous;
}

void TServer::RouteLine(const TDispatchLine& Line, TRouteHandler Run)
{
    // A handler's error ends this line's handling only; the exception
    // handler prints its one "* " line.
    rtl::Application.Guard([&] {
        // A route without a handler is legal: the line is then shown raw instead of being lost.
        if (Run)
            Run(*this, Line);
        else
            EchoRawLine(*this, Line);
    });
}

// ---- joins and names ------------------------------------------------------------

void TServerList::HandleJoin(TServer* Server, const std::string& Channel, const std::string& Nick,
                             const std::string& UserHost)
{
    if (!Server)
        return;
    TServer& s = *Server;
    TChannel* channel = s.Channels->FindChannel(Channel);
    if (!channel)
        return;
    // The member is added before the event fires, so a script already finds the newcomer in the
    // channel.
    channel->Users->AddMember(Nick, UserHost);
    channel->Users->AddToNickList(Nick);

    const std::weak_ptr<bool> alive = s.AliveToken();
    uint8_t handled = 0;
    if (HasScriptProcedure("OnJoin")) {
        // The event gets a pointer to this local object, which is valid only until the call
        // returns.
        TIRCUser user(Nick, UserHost, 0);
        handled = FireScriptEvent("OnJoin", {s.Handle(), &user, Channel});
    }
    if (alive.expired())
        return;
    // Sent even when a script handled the join, since it gathers data and prints nothing;
    // TakeSilentWho later recognises the reply.
    RequestSilentWho(Server, Nick);
    // The script may have parted the channel.
    channel = s.Channels->FindChannel(Channel);
    if (!channel)
        return;
    TUserProfile* profile = s.GetProfile();
    // A script that handled the join and the channel's own DeNoise setting both withhold the text
    // line. The caption and the sound further down are not affected.
    const bool deNoise = !handled && profile && profile->ReadBool(Channel, "DeNoise", false);

    // The identifiers are global and shared by all events, so they are reset first; otherwise
    // fields of the previous event could turn up in this template.
    EventIdentifiers = TIdentifiers{};
    EventIdentifiers.nick = Nick;
    EventIdentifiers.address = UserHost;
    EventIdentifiers.chan = Channel;
    if (!handled && !deNoise && !s.LineHidden() && channel->Window) {
        // The built-in template turns nick "ann", address "a@b" and channel "#x" into "* ann (a@b)
        // has joined #x".
        const std::string templ =
            profile ? profile->EventTexts().Join : std::string("* $nick ($address) has joined $chan");
        std::string text;
        ExpandEventIdentifiers(templ, text);
        EchoWindow(channel->Window, text, ltJoin);
    }
    if (channel->Window)
        if (ISessionWindows* w = Win())
            w->UpdateCaption(channel->Window);
    PlayEventSound(Server, "OnJoin");
}

void TServerList::HandleOwnJoin(TServer* Server, const std::string& Channel)
{
    if (!Server)
        return;
    TServer& s = *Server;
    // A channel that is still known means a rejoin: its object and window are kept and only its
    // state starts over. An unknown one is created.
    if (TChannel* channel = s.Channels->FindChannel(Channel)) {
        TUserProfile* profile = s.GetProfile();
        const bool newbie = profile && profile->ReadKey(kNewbieMode);
        if (channel->Window && !s.LineHidden())
            EchoWindow(channel->Window,
                       newbie ? "* Welcome back to " + Channel : FormatMessageText(SRejoined, {Channel}),
                       ltJoin);
        // Resetting this lets the next end of the names list complete the window again. Topic and
        // modes go too, because they may have changed while this client was away.
        channel->NamesDone = false;
        channel->Topic.clear();
        channel->Modes.clear();
        if (channel->Window)
            if (ISessionWindows* w = Win())
                w->UpdateCaption(channel->Window);
    } else {
        s.Channels->AddChannel(Channel);
    }
    // MODE with nothing but a channel asks the server for its current modes, which are needed
    // after a first join as well as after a rejoin.
    SendOwnLine(s, "MODE " + Channel);
}

void TServerList::HandleCreationTime(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    // Params hold the channel as word 1 and the creation time as word 2. A channel that is not
    // known is left alone.
    const int64_t created = rtl::StrToInt64(WordOf(Params, 2));
    if (TChannel* channel = Server->Channels->FindChannel(WordOf(Params, 1)))
        channel->Created = created;
}

void TServerList::HandleEndOfNames(TServer* Server, const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string name = WordOf(Params, 1);
    const std::string rest = WithoutColon(AfterWords(Params, 1));
    if (TChannel* channel = s.Channels->FindChannel(name)) {
        // Cleared before the nick list is filled, so the window is filled from a list that is
        // marked complete.
        channel->Users->NamesInProgress = false;
        if (channel->Window)
            if (ISessionWindows* w = Win())
                w->FillNickList(channel->Window);
        const std::weak_ptr<bool> alive = s.AliveToken();
        // Pending messages run here, and with them possibly further lines or the end of this
        // server. Hence the token, and the lookup by the local copy of the name afterwards.
        rtl::Application.ProcessMessages();
        if (alive.expired())
            return;
        // The pump may have parted the channel.
        channel = s.Channels->FindChannel(name);
        // Completion happens once per join. A later NAMES for the same channel refills the nick
        // list above but skips this block, until HandleOwnJoin clears the flag.
        if (channel && !channel->NamesDone) {
            if (channel->Window)
                if (ISessionWindows* w = Win())
                    w->CompleteChannelWindow(channel->Window);
            PostSessionMessage(UM_JOINED, Server, channel->Name);
            channel->NamesDone = true;
        }
    }
    if (!s.LineHidden())
        EchoStatus(Server, name + " " + rest, ltInfo3);
}

void TServerList::RequestSilentWho(TServer* Server, const std::string& Nick)
{
    if (!Server)
        return;
    // Noted before the request goes out, so that the reply cannot arrive ahead of its entry.
    Server->PendingWhos.Add(Nick);
    SendOwnLine(*Server, "WHO " + Nick);
}

// Consumes one entry: the first reply for a nick yields true, and a further one yields false
// unless another request was noted. A caller must therefore ask once per reply.
bool TServerList::TakeSilentWho(TServer* Server, const std::string& Nick)
{
    if (!Server)
        return false;
    const int i = Server->PendingWhos.IndexOf(Nick);
    if (i < 0)
        return false;
    Server->PendingWhos.Delete(i);
    return true;
}

// ---- away and WHOIS ---------------------------------------------------------------

void TServerList::HandleAwayReply(TServer* Server, const std::string& Params,
                                  const std::string& FullText)
{
    if (!Server)
        return;
    const std::string nick = WordOf(Params, 1);
    const std::string away = WithoutColon(AfterWords(Params, 1));
    if (TUser* user = Server->Users->FindUser(nick)) {
        // The text is remembered per user, so messaging someone who is away does not repeat the
        // same line. A nick without a user record has no such memory and is shown each time.
        if (rtl::SameText(user->AwayText, away))
            return; // shown already
        user->AwayText = away;
    }
    Server->WhoisEcho(FullText, "%1 is away: %2");
}

void TServer::ShowWhoisLine(const std::string& Text)
{
    if (lineHidden_)
        return;
    TUserProfile* profile = GetProfile();
    // Without a profile the active window is the default.
    if (!profile || profile->ReadKey(kActiveWindowWhois))
        EchoActive(Text, ltWhois);
    else
        EchoStatus(this, Text, ltWhois);
}

void TServer::WhoisEcho(const std::string& Text, const std::string& Format)
{
    if (!PendingModes->NotPending(WordOf(Text, 2)))
        return; // asked for an action, not for the user
    ShowWhoisLine(FormatMessageText(Format, {WordOf(Text, 2), WithoutColons(AfterWords(Text, 2))}));
}

void TServer::WhoisUserEcho(const std::string& Text, const std::string& Format)
{
    const std::string nick = WordOf(Text, 2);
    const std::string address = WordOf(Text, 3) + "@" + WordOf(Text, 4);
    const std::string rest = WithoutColons(AfterWords(Text, 4));
    // The user record is updated before the pending test, so a WHOIS made for some internal action
    // still refreshes address and real name though nothing is shown.
    if (TUser* user = Users->AddUser(nick, address, -1)) {
        // The rest normally reads like "* Bob Smith": the star is cut and the remainder trimmed
        // into RealName. Two characters or fewer hold no name, and the stored one is then kept.
        if (rest.size() > 2) {
            std::string real = rest[0] == '*' ? rest.substr(1) : rest;
            TrimNonPrintable(real, user->RealName);
        }
    }
    if (PendingModes->NotPending(nick))
        ShowWhoisLine(FormatMessageText(Format, {nick, address + " " + rest}));
}

void TServer::WhoisCountryEcho(const std::string& Text)
{
    const std::string nick = WordOf(Text, 2);
    const std::string host = WordOf(Text, 4);
    const size_t dot = host.rfind('.');
    if (!PendingModes->NotPending(nick) || host.empty() || dot == std::string::npos || IsIPAddress(host))
        return;
    // These endings name no country. The length test must come first, since size() - 4 would wrap
    // around for a shorter host.
    for (const char* generic : {".com", ".net", ".org", ".edu", ".mil", ".gov"})
        if (host.size() >= 4 && host.compare(host.size() - 4, 4, generic) == 0)
            return;
    std::string country;
    // Only the part after the last dot is looked up: "host.example.de" gives "de".
    DomainToCountry(host.substr(dot + 1), country);
    // The lookup reports failure through this text, so the comparison is what keeps unknown
    // endings quiet.
    if (!rtl::SameText(country, "Unknown Country"))
        ShowWhoisLine(nick + " is in " + country);
}

void TServer::WhoisIdleEcho(const std::string& Text)
{
    const std::string nick = WordOf(Text, 2);
    const std::string idleWord = WordOf(Text, 3);
    const std::string signOn = WordOf(Text, 4);
    if (!PendingModes->NotPending(nick))
        return;
    int64_t seconds = 0;
    std::string idle = "0 secs";
    // A word that is no number, and a plain zero, both keep "0 secs". FormatDuration takes
    // milliseconds, so "90" is passed as 90000.
    if (rtl::TryStrToInt64(idleWord, seconds) && seconds != 0)
        idle = FormatDuration(false, double(seconds) * 1000.0);
    idle = rtl::Trim(idle);
    // Not every server sends the sign-on time. For "me bob 90 :seconds idle" word 4 is ":seconds",
    // so the short form is shown; for "me bob 90 1700000000 :seconds idle" it is the time itself.
    if (signOn.find("seconds") != std::string::npos || signOn.empty()) {
        ShowWhoisLine(nick + " has been idle " + idle);
        return;
    }
    TUserProfile* profile = GetProfile();
    // Without a profile the time is taken as not UTC and the fixed format below applies.
    const bool utc = profile && profile->UseUTC();
    const std::string format = profile ? profile->LongDate() : std::string("dddd mmm dd hh:nn am/pm");
    const rtl::TDateTime date = DateTimeFromUnixTime(utc, double(rtl::StrToInt64(signOn)));
    ShowWhoisLine(nick + " has been idle " + idle + ", signed on " + rtl::FormatDateTime(format, date));
}
