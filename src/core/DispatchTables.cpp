// The routing tables of received lines, with the treatments short enough to
// stand in their rows.
#include "core/DispatchTables.h"

#include <array>
#include <cstdint>

#include "core/NotifyList.h"
#include "core/PendingModes.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

namespace {

using L = const TDispatchLine&;

// Output of a line that may be hidden by the swear filter.
void Active(TServer& s, const std::string& text, TLineType kind)
{
    // The hidden check sits here and in Status, so a handler can update the session's state for a
    // filtered line and call these freely: only the output is dropped. Code that echoes by another
    // way has to test LineHidden itself, as rows 326 and 905 do.
    if (!s.LineHidden())
        EchoActive(text, kind);
}

void Status(TServer& s, const std::string& text, TLineType kind)
{
    if (!s.LineHidden())
        EchoStatus(&s, text, kind);
}

TServerList& List(TServer& s)
{
    // Throwing here spares the rows a null check on each call. Rows that only echo never come
    // through List, so they also work for a session that has no list.
    if (!s.ServerList)
        throw rtl::Exception("The session has no list");
    return *s.ServerList;
}

void EchoUnknownNumeric(TServer& s, int numeric, const std::string& text)
{
    // Every colon goes, not just the one before the trailing parameter. Numeric 700 with the text
    // "x :Oops" is shown as "* x Oops (700)".
    Active(s, "* " + WithoutColons(text) + " (" + rtl::IntToStr(numeric) + ")", ltInfo);
}

// Fmt with %1 := the first word of Text.
void EchoNumericFormat(TServer& s, const std::string& text, const char* fmt)
{
    Active(s, FormatMessageText(fmt, {WordOf(text, 1)}), ltServer);
}

void CannotJoin(TServer& s, const std::string& text, const char* reason)
{
    Active(s, "* Cannot join " + WordOf(text, 1) + " " + reason, ltServer);
}

// Swallows a line on purpose. The numerics 369, 818 and 819 need a row with this handler, because
// without a row NumericRoute would send them to the echo of unknown numerics.
void Nothing(TServer&, L) {}

// ---- commands ----------------------------------------------------------------

const TCommandRoute g_commands[] = {
    {"PRIVMSG", "HandlePrivMsg", [](TServer& s, L l) { List(s).HandlePrivMsg(&s, l.Rest, l.First, l.Nick, l.UserHost); }},
    {"NOTICE", "HandleNotice", [](TServer& s, L l) { List(s).HandleNotice(&s, l.Rest, l.First, l.Nick, l.UserHost); }},
    {"JOIN", "HandleJoin",
     [](TServer& s, L l) {
         // The same command means two things: for the own nick the session itself enters the
         // channel, so only the channel is passed on; for another nick the user and host go along
         // too. PART and NICK are split by the same test.
         if (s.IsMe(l.Nick))
             List(s).HandleOwnJoin(&s, l.First);
         else
             List(s).HandleJoin(&s, l.First, l.Nick, l.UserHost);
     }},
    {"PART", "HandlePart",
     [](TServer& s, L l) {
         if (s.IsMe(l.Nick))
             List(s).HandleOwnPart(&s, l.First);
         else
             List(s).HandlePart(&s, l.First, l.Nick, l.UserHost, l.Rest);
     }},
    {"KICK", "HandleKick", [](TServer& s, L l) { List(s).HandleKick(&s, l.Nick, l.UserHost, l.First, l.Rest); }},
    {"MODE", "HandleMode", [](TServer& s, L l) { List(s).HandleMode(&s, l.Nick, l.UserHost, l.Params); }},
    {"NICK", "HandleNick",
     [](TServer& s, L l) {
         // Checked before the split, so neither the own nick nor another user's can be changed to
         // an empty one. The exception leaves through the route function to whoever ran it.
         if (l.First.empty())
             throw rtl::EConvertError("NICK without a nick");
         if (s.IsMe(l.Nick))
             List(s).HandleOwnNick(&s, l.Nick, l.UserHost, l.First);
         else
             List(s).HandleNick(&s, l.Nick, l.UserHost, l.First);
     }},
    {"QUIT", "HandleQuit", [](TServer& s, L l) { List(s).HandleQuit(&s, l.Nick, l.UserHost, l.Rest.empty() ? l.First : l.Joined()); }},
    {"INVITE", "HandleInvite", [](TServer& s, L l) { List(s).HandleInvite(&s, l.Nick, l.UserHost, l.Rest); }},
    {"KILL", "HandleKill", [](TServer& s, L l) { List(s).HandleKill(&s, l.Nick, l.UserHost, l.Joined()); }},
    {"PING", "Pong",
     [](TServer& s, L l) {
         // The answer is sent before the profile is looked at, so a missing profile or a
         // switched-off kPingPong setting only suppresses the message, never the PONG.
         s.SendLine("PONG :" + l.FirstField);
         TUserProfile* p = s.GetProfile();
         if (p && p->ReadKey(kPingPong))
             Status(s, "Ping? Pong!", ltInfo2);
     }},
    {"WALLOPS", "HandleWallops", [](TServer& s, L l) { List(s).HandleWallops(&s, l.Nick, l.UserHost, l.Rest.empty() ? l.First : l.Joined()); }},
    {"TOPIC", "HandleTopic", [](TServer& s, L l) { List(s).HandleTopic(&s, l.Nick, l.UserHost, l.First, l.Rest); }},
    {"ERROR", "HandleError", [](TServer& s, L l) { List(s).HandleError(&s, l.Rest.empty() ? l.First : l.Joined()); }},
    {"CREATE", "HandleOwnJoin", [](TServer& s, L l) { List(s).HandleOwnJoin(&s, l.First); }},
    {"KNOCK", "HandleKnock", [](TServer& s, L l) { List(s).HandleKnock(&s, l.Nick, l.UserHost, l.First, l.Rest); }},
    {"PROP", "HandleProp", [](TServer& s, L l) { List(s).HandleProp(&s, l.Nick, l.UserHost, l.First, l.Rest); }},
    {"WHISPER", "HandleWhisper", [](TServer& s, L l) { List(s).HandleWhisper(&s, l.Nick, l.UserHost, l.First, l.Rest); }},
};
// Catches a missing or surplus row, but not two rows in the wrong order. A command's index is its
// position here, and IsProtocolCommand relies on the same positions, so new rows must follow the
// order of IRCCommandNames.
static_assert(std::size(g_commands) == IRCCommandCount);

// ---- numerics ----------------------------------------------------------------

void StatusNumeric(TServer& s, L l) { Status(s, l.Text, ltNormal); }
void StatusNumericNoColons(TServer& s, L l) { Status(s, WithoutColons(l.Text), ltNormal); }
void InfoNumeric(TServer& s, L l) { Active(s, "* " + l.Text, ltInfo); }
void ActiveInfo(TServer& s, L l) { Active(s, "* " + l.Text, ltInfo); }
void ActiveServerLine(TServer& s, L l) { Active(s, "* " + l.Text, ltServer); }
void WordsLine(TServer& s, L l)
{
    // Splitting and rejoining trims leading blanks and leaves one blank after the first word. A
    // colon before the remaining text is kept: "bob :No origin" gives "* bob :No origin".
    Active(s, "* " + WordOf(l.Text, 1) + " " + AfterWords(l.Text, 1), ltServer);
}
// Goes to the session's own whois output instead of Active, so no hidden check is made at this
// point.
void WhoisExtra(TServer& s, L l) { s.ShowWhoisLine(WithoutColons(l.Text)); }

void MotdLine(TServer& s, L l) { List(s).HandleMotdLine(&s, l.Text); }
void NoSuchChannel(TServer& s, L l) { Active(s, "* " + WordOf(l.Text, 1) + " does not exist", ltServer); }

// Rows are inclusive ranges in ascending order. NumericIndex reads First and Last to build its
// lookup, so a new range must not overlap an existing one: the later row would take over the
// shared numerics. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer of TRouteHandler.
const TNumericRoute g_numerics[] = {
    {1, 1, "HandleLogon", [](TServer& s, L l) { List(s).HandleLogon(&s, l.Text); }},
    {2, 4, "EchoStatusNumeric", StatusNumeric},
    {5, 5, "HandleServerSupport",
     [](TServer& s, L l) {
         // The parameters are taken in first, then the line is shown whether or not they were
         // accepted. A malformed line therefore gives both the complaint in the active window and
         // the line itself in the status window.
         if (!List(s).HandleServerSupport(&s, l.Text))
             Active(s, "* The server's mode syntax is malformed and was ignored", ltServer);
         StatusNumericNoColons(s, l);
     }},
    {8, 8, "EchoStatusNumericNoColons", StatusNumericNoColons},
    {10, 10, "HandleRedirect", [](TServer& s, L l) { List(s).HandleRedirect(&s, l.Text); }},
    {219, 219, "EndOfStats", [](TServer& s, L) { Status(s, "End of stats report", ltNormal); }},
    {241, 251, "EchoStatusNumeric", StatusNumeric},
    {252, 254, "EchoStatusNumericNoColons", StatusNumericNoColons},
    {255, 255, "EchoStatusNumeric", StatusNumeric},
    {263, 263, "EchoInfoNumeric", InfoNumeric},
    {265, 266, "EchoStatusNumeric", StatusNumeric},
    {276, 276, "EchoNumericWords",
     [](TServer& s, L l) {
         Active(s, "* " + WordOf(l.Text, 1) + " " + WithoutColon(AfterWords(l.Text, 1)), ltInfo);
     }},
    {277, 277, "Keys",
     [](TServer& s, L l) {
         Active(s, "* " + WordOf(l.Text, 1) + " keys: " + AfterWords(l.Text, 1), ltInfo);
     }},
    {278, 278, "ActiveInfo", ActiveInfo},
    {301, 301, "HandleAwayReply",
     [](TServer& s, L l) { List(s).HandleAwayReply(&s, l.Text, l.FullText()); }},
    {302, 302, "HandleUserhost", [](TServer& s, L l) { List(s).HandleUserhost(&s, l.Text); }},
    {303, 303, "HandleIsonReply", [](TServer& s, L l) { if (s.NotifyList) s.NotifyList->HandleIsonReply(&s, l.Text); }},
    {305, 305, "HandleUnaway", [](TServer& s, L) { List(s).HandleUnaway(&s); }},
    {306, 306, "HandleNowAway", [](TServer& s, L) { List(s).HandleNowAway(&s); }},
    {307, 309, "EchoWhoisExtra", WhoisExtra},
    {311, 311, "WhoisUserEcho",
     [](TServer& s, L l) {
         // FullText puts the own nick in front, which moves every word up by one: with Target "me"
         // and Text "bob user host", the nick asked about is word 2, "bob". The text kept from an
         // earlier away answer is cleared before the whois lines are shown, and an unknown user is
         // simply skipped.
         const std::string full = l.FullText();
         if (TUser* u = s.Users->FindUser(WordOf(full, 2)))
             u->AwayText.clear();
         s.WhoisUserEcho(full, "%1 is %2 ");
         s.WhoisCountryEcho(full);
     }},
    {312, 312, "WhoisEcho", [](TServer& s, L l) { s.WhoisEcho(l.FullText(), "%1 using %2 "); }},
    {313, 313, "WhoisEcho", [](TServer& s, L l) { s.WhoisEcho(l.FullText(), "%1 %2"); }},
    {314, 314, "WhoisUserEcho", [](TServer& s, L l) { s.WhoisUserEcho(l.FullText(), "%1 was %2 "); }},
    {315, 315, "HandleEndOfWho",
     [](TServer& s, L l) {
         // The reply may name a channel the session does not know, for instance after a WHO on a
         // nick, so the lookup can fail. WhoPending is reset even without a window; the nick list
         // is recoloured only when both the channel's window and the window service exist.
         if (TChannel* c = s.Channels->FindChannel(WordOf(l.Text, 1))) {
             c->WhoPending = false;
             if (c->Window)
                 if (ISessionWindows* w = SessionWindows())
                     w->RecolourNickList(c->Window);
         }
     }},
    {317, 317, "WhoisIdleEcho", [](TServer& s, L l) { s.WhoisIdleEcho(l.FullText()); }},
    {318, 318, "RunPending", [](TServer& s, L l) { if (s.PendingModes) s.PendingModes->RunPending(WordOf(l.Text, 1)); }},
    {319, 319, "WhoisEcho", [](TServer& s, L l) { s.WhoisEcho(l.FullText(), "%1 is on %2 "); }},
    {320, 320, "WhoisEcho", [](TServer& s, L l) { s.WhoisEcho(l.FullText(), "%1 is %2"); }},
    {321, 321, "HandleListStart", [](TServer& s, L) { List(s).HandleListStart(&s); }},
    {322, 322, "HandleListEntry", [](TServer& s, L l) { List(s).HandleListEntry(&s, l.Text); }},
    {323, 323, "HandleListEnd", [](TServer& s, L) { List(s).HandleListEnd(&s); }},
    {324, 324, "HandleChannelModeIs", [](TServer& s, L l) { List(s).HandleChannelModeIs(&s, l.Text); }},
    {325, 325, "EchoWhoisPair",
     [](TServer& s, L l) {
         // The colon is removed only when something follows it, so a remainder that is just ":" is
         // shown as it stands.
         std::string rest = AfterWords(l.Text, 1);
         if (rest.size() > 1)
             rest = WithoutColon(rest);
         Active(s, WordOf(l.Text, 1) + " " + rest, ltWhois);
     }},
    {326, 326, "HandleModeratedNotice", [](TServer& s, L l) { if (!s.LineHidden()) EchoNamedWindow("* Your message has been sent to the moderators", ltInfo2, WordOf(l.Text, 1), &s); }},
    {328, 328, "HandleChannelUrl", [](TServer& s, L l) { List(s).HandleChannelUrl(&s, l.Text); }},
    {329, 329, "HandleCreationTime",
     [](TServer& s, L l) { List(s).HandleCreationTime(&s, l.Text); }},
    {331, 331, "HandleNoTopic", [](TServer& s, L l) { Active(s, "* No topic is set for " + WordOf(l.Text, 1), ltInfo); }},
    {332, 332, "HandleTopicIs", [](TServer& s, L l) { List(s).HandleTopicIs(&s, l.Text); }},
    {333, 333, "HandleTopicWhoTime", [](TServer& s, L l) { List(s).HandleTopicWhoTime(&s, l.Text); }},
    {341, 341, "HandleInviting", [](TServer& s, L l) { Active(s, "* " + WordOf(l.Text, 1) + " has been invited to " + WordOf(l.Text, 2), ltInfo2); }},
    {351, 351, "HandleVersion", [](TServer& s, L l) { Active(s, "* Server Version: " + WithoutColons(l.Text), ltServer); }},
    {352, 352, "HandleWhoReply", [](TServer& s, L l) { List(s).HandleWhoReply(&s, l.Text); }},
    {353, 353, "HandleNames", [](TServer& s, L l) { List(s).HandleNames(&s, l.Text); }},
    {364, 364, "AddLinksLine", [](TServer& s, L l) { List(s).AddLinksLine(&s, l.FullText()); }},
    {365, 365, "HandleEndOfLinks", [](TServer& s, L) { List(s).HandleEndOfLinks(&s); }},
    {366, 366, "HandleEndOfNames", [](TServer& s, L l) { List(s).HandleEndOfNames(&s, l.Text); }},
    {367, 367, "HandleBanListEntry", [](TServer& s, L l) { List(s).HandleBanListEntry(&s, l.Text); }},
    {368, 368, "HandleEndOfBanList", [](TServer& s, L l) { List(s).HandleEndOfBanList(&s, l.Text); }},
    {369, 369, "Nothing", Nothing},
    {371, 371, "EchoActiveNumeric", [](TServer& s, L l) { Active(s, l.Text, ltInfo); }},
    {372, 372, "HandleMotdLine", MotdLine},
    {374, 374, "EchoActiveNumeric", [](TServer& s, L l) { Active(s, l.Text, ltInfo); }},
    {375, 375, "HandleMotdStart", [](TServer& s, L) { List(s).HandleMotdStart(&s); }},
    {376, 376, "HandleEndOfMotd", [](TServer& s, L l) { List(s).HandleEndOfMotd(&s, l.Text); }},
    {377, 378, "HandleMotdLine", MotdLine},
    {381, 381, "ActiveInfo", ActiveInfo},
    {391, 391, "HandleTime", [](TServer& s, L l) {
         // The time is whatever follows the first two words. When nothing is left after that and
         // after removing a colon, no line is printed.
         const std::string t = WithoutColon(AfterWords(l.Text, 2));
         if (!t.empty())
             Active(s, "* Server Time: " + t, ltInfo);
     }},
    {401, 402, "HandleNoSuchNick", [](TServer& s, L l) {
         // The empty test must come before w[0] is looked at. A first character of "#" or "&"
         // marks a channel, so "#chat" gives "* #chat does not exist" and "bob" gives "* bob is
         // not on IRC".
         const std::string w = WordOf(l.Text, 1);
         if (!w.empty())
             Active(s, "* " + w + (w[0] == '#' || w[0] == '&' ? " does not exist" : " is not on IRC"), ltServer);
     }},
    {403, 403, "HandleNoSuchChannel", NoSuchChannel},
    {404, 404, "HandleCannotSendToChannel", [](TServer& s, L l) { Active(s, "* Cannot send text to " + WordOf(l.Text, 1), ltServer); }},
    {407, 407, "HandleTooManyTargets", [](TServer& s, L l) { Active(s, "* " + WordOf(l.Text, 1) + ": " + WithoutColons(AfterWords(l.Text, 1)), ltServer); }},
    {409, 409, "ActiveWords", WordsLine},
    {412, 412, "NoText", [](TServer& s, L) { Active(s, "* No text to send", ltServer); }},
    {421, 421, "EchoNumericFormat",
     [](TServer& s, L l) { EchoNumericFormat(s, rtl::LowerCase(l.Text), "* /%1 no such command"); }},
    {432, 432, "InvalidNick",
     [](TServer& s, L l) { Active(s, "* " + WordOf(l.Text, 1) + " is not a valid nickname", ltServer); }},
    {433, 433, "HandleNickInUse", [](TServer& s, L l) { List(s).HandleNickInUse(&s, l.Text); }},
    {436, 436, "NickCollision", [](TServer& s, L) { Active(s, "* Nickname collision kill", ltServer); }},
    {437, 437, "HandleUnavailable", [](TServer& s, L l) {
         // As with 401, the first character decides between channel and nickname wording, and an
         // empty text ends the handler before that character is read.
         const std::string w = WordOf(l.Text, 1);
         if (w.empty())
             return;
         Active(s, w[0] == '#' || w[0] == '&' ? "* " + w + " is temporarily unavailable"
                                              : "* Nickname '" + w + "' is temporarily unavailable",
                ltServer);
     }},
    {441, 441, "HandleUserNotInChannel", [](TServer& s, L l) { Active(s, "* " + WordOf(l.Text, 1) + " is not on " + WordOf(l.Text, 2), ltServer); }},
    {442, 442, "HandleNotOnChannel", [](TServer& s, L l) { Active(s, "* You're not on " + WordOf(l.Text, 1), ltServer); }},
    {443, 443, "HandleUserOnChannel", [](TServer& s, L l) {
         const std::string w = WordOf(l.Text, 1);
         // When the user named is the session's own, the message goes to the status window; for
         // anybody else it goes to the active one.
         if (s.IsMe(w))
             Status(s, w + " is already on " + WordOf(l.Text, 2), ltNormal);
         else
             Active(s, "* " + w + " is already on " + WordOf(l.Text, 2), ltServer);
     }},
    {460, 460, "ActiveInfo", ActiveInfo},
    {461, 461, "EchoNumericFormat",
     [](TServer& s, L l) {
         // The whole text is lowered so that the command word reads as it would be typed: "JOIN
         // :Not enough parameters" gives "* /join not enough parameters". Row 421 does the same,
         // while 482 keeps the case because its first word is a channel.
         EchoNumericFormat(s, rtl::LowerCase(l.Text), "* /%1 not enough parameters");
     }},
    {471, 471, "HandleCannotJoin", [](TServer& s, L l) { CannotJoin(s, l.Text, "(channel is full)"); }},
    {472, 472, "HandleUnknownMode", [](TServer& s, L l) { Active(s, "* " + WordOf(l.Text, 1) + " is not a valid channel mode", ltServer); }},
    {473, 473, "HandleCannotJoin",
     [](TServer& s, L l) { CannotJoin(s, l.Text, "(you need an invitation)"); }},
    {474, 474, "HandleBannedFromChannel", [](TServer& s, L l) { List(s).HandleBannedFromChannel(&s, l.Text); }},
    {475, 475, "HandleCannotJoin",
     [](TServer& s, L l) { CannotJoin(s, l.Text, "(you need the correct key)"); }},
    {477, 477, "HandleCannotJoin",
     [](TServer& s, L l) { CannotJoin(s, l.Text, "(you need a registered nick)"); }},
    {481, 481, "ActiveServerLine", ActiveServerLine},
    {482, 482, "EchoNumericFormat",
     [](TServer& s, L l) { EchoNumericFormat(s, l.Text, "* You're not a %1 operator"); }},
    {491, 491, "ActiveServerLine", ActiveServerLine},
    {501, 501, "UnknownUserMode", [](TServer& s, L) { Active(s, "* Unknown user mode", ltServer); }},
    {502, 502, "ActiveWords", WordsLine},
    {513, 513, "HandleBadPing", [](TServer& s, L l) { List(s).HandleBadPing(&s, l.Text); }},
    {555, 555, "WhoisDisabled",
     [](TServer& s, L) { Active(s, "* Server WHOIS is disabled", ltServer); }},
    {616, 616, "HandleMotdLine", MotdLine},
    {800, 800, "HandleIrcx",
     [](TServer& s, L) {
         // While logging on, only the flag below is set. Later on, the change is announced and the
         // names of all channels are asked for again in one line: with "#a" and "#b" open it sends
         // "NAMES #a,#b". With no channel open nothing is sent, since a bare NAMES would not be
         // limited to the session's channels.
         if (s.State() != csLoggingOn) {
             Status(s, "* Now using IRCX mode", ltInfo2);
             std::string names;
             for (int i = 0; i < s.Channels->Count(); ++i)
                 names += (names.empty() ? "" : ",") + s.Channels->Items(i)->Name;
             if (!names.empty())
                 s.SendLine("NAMES " + names);
         }
         s.IsIRCX = true;
     }},
    {818, 818, "IgnoreNumeric", Nothing},
    {819, 819, "Nothing", Nothing},
    {900, 900, "HandleBadCommand", [](TServer& s, L) { Active(s, "* Bad command", ltInfo); }},
    {905, 905, "EchoTargetNumeric",
     [](TServer& s, L l) {
         if (!s.LineHidden())
             EchoTarget("* " + WithoutColon(AfterWords(l.Text, 1)), ltInfo, WordOf(l.Text, 1), &s);
     }},
    {908, 908, "EchoInfoNumeric", InfoNumeric},
    {924, 924, "HandleNoSuchChannel", NoSuchChannel},
    {927, 927, "HandleAlreadyOn",
     [](TServer& s, L l) { Active(s, "* Already on " + WordOf(l.Text, 1), ltServer); }},
};

// Kept outside g_numerics, so NumericRoutes does not list the two fallbacks and the index never
// points to them. This one shows the full text, own nick included; g_unknown shows only the text
// after it.
const TNumericRoute g_unknown3xx = {300, 399, "EchoUnknownNumeric",
                                    [](TServer& s, L l) { EchoUnknownNumeric(s, l.Numeric, l.FullText()); }};
// First and Last are not a range here: this row serves every numeric that has neither its own row
// nor a place in 300 to 399. The handler therefore prints l.Numeric, not the row's numbers.
const TNumericRoute g_unknown = {0, 0, "EchoUnknownNumeric",
                                 [](TServer& s, L l) { EchoUnknownNumeric(s, l.Numeric, l.Text); }};

// Every Last in g_numerics must stay below this size, because the index is filled without a bounds
// check. Numerics from here on go straight to the fallbacks.
constexpr int kIndexedNumerics = 1000;

// Row numbers by numeric, made once; -1 for none.
const std::array<int16_t, kIndexedNumerics>& NumericIndex()
{
    // A local static is built on the first call, by which time g_numerics is ready, and later
    // calls just read it.
    static const std::array<int16_t, kIndexedNumerics> index = [] {
        std::array<int16_t, kIndexedNumerics> a;
        // Row 0 is a real row (numeric 1), so zero cannot stand for "no row".
        a.fill(-1);
        // Each numeric of a range gets the number of its row: the second row, 2 to 4, writes 1
        // into a[2], a[3] and a[4].
        for (size_t r = 0; r < std::size(g_numerics); ++r)
            for (int n = g_numerics[r].First; n <= g_numerics[r].Last; ++n)
                a[size_t(n)] = int16_t(r);
        return a;
    }();
    return index;
}

// The swear words, one list per level.
const char* const g_swearWords[3] = {
    "fuck,cunt,cock,wank",
    "shit,piss,bitch,whore,slut,asshole",
    "penis,vagina,clitoris,c0ck,w4nk,blowjob",
};

// The word separators of the tokenizer.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

} // namespace

std::span<const TCommandRoute> CommandRoutes() { return g_commands; }

std::span<const TNumericRoute> NumericRoutes() { return g_numerics; }

// The range test comes first because it guards the array access; a negative number or one of 1000
// and more skips the lookup. So 3 finds the row 2 to 4, 310 has none and gets g_unknown3xx, and
// 1200 gets g_unknown. The result refers to a static table and stays valid.
const TNumericRoute& NumericRoute(int Numeric)
{
    if (Numeric >= 0 && Numeric < kIndexedNumerics) {
        const int16_t r = NumericIndex()[size_t(Numeric)];
        if (r >= 0)
            return g_numerics[r];
    }
    return Numeric >= 300 && Numeric <= 399 ? g_unknown3xx : g_unknown;
}

bool IsProtocolCommand(int Index)
{
    // The numbers are positions in g_commands, so inserting or moving a row there means
    // renumbering these cases. An index of -1, used for lines that are not known commands, falls
    // to the default.
    switch (Index) {
    case 2:  // JOIN
    case 3:  // PART
    case 4:  // KICK
    case 5:  // MODE
    case 6:  // NICK
    case 7:  // QUIT
    case 10: // PING
    case 13: // ERROR
    case 14: // CREATE
        return true;
    default:
        return false;
    }
}

bool IsProtocolNumeric(int Numeric)
{
    // Registration, the nick answers of registration, and the names list
    // that completes a join.
    return (Numeric >= 1 && Numeric <= 5) || Numeric == 432 || Numeric == 433 || Numeric == 436 ||
           Numeric == 437 || Numeric == 353 || Numeric == 366;
}

// Only Text is lowered, so Words must be given in lower case to match at all. With the words
// "ab,cd", the text "xCDy" becomes "xcdy" and matches on "cd".
bool ContainsAnyWord(const std::string& Text, const char* Words)
{
    const std::string text = rtl::LowerCase(Text);
    std::string_view words(Words);
    while (!words.empty()) {
        const size_t comma = words.find(',');
        const std::string_view w = words.substr(0, comma);
        // An empty entry, as between two commas, must be skipped: searching for an empty string
        // succeeds at position 0 and would make every text match.
        if (!w.empty() && text.find(w) != std::string::npos)
            return true;
        // After the last word there is no comma. Leaving here is necessary, because npos + 1 wraps
        // to 0, nothing would be removed and the loop would never end.
        if (comma == std::string_view::npos)
            break;
        words.remove_prefix(comma + 1);
    }
    return false;
}

bool SwearFilterMatch(const TUserProfile* Profile, const std::string& Text)
{
    if (!Profile || !Profile->ReadKey(kSwearFilter))
        return false;
    // The levels add up: 1 takes the first list, 2 the first two, 3 or more all three. Zero or a
    // negative level takes none, so the filter then matches nothing even though it is on.
    const int level = Profile->ReadKey(kSwearFilterLevel);
    for (int i = 0; i < 3 && i < level; ++i)
        if (ContainsAnyWord(Text, g_swearWords[i]))
            return true;
    return false;
}

// The result points into Text and lives only as long as Text does. With "  a  bc", word 1 is "a"
// and word 2 is "bc"; an N below 1 never equals the counter, so the scan runs to the end and gives
// an empty view.
std::string_view WordView(std::string_view Text, int N)
{
    size_t i = 0;
    for (int w = 1;; ++w) {
        while (i < Text.size() && IsBlank(Text[i]))
            ++i;
        if (i >= Text.size())
            return {};
        size_t end = i;
        while (end < Text.size() && !IsBlank(Text[end]))
            ++end;
        if (w == N)
            return Text.substr(i, end - i);
        i = end;
    }
}

// Copies the word, so unlike WordView it may be called on a temporary and its result kept.
std::string WordOf(std::string_view Text, int N)
{
    return std::string(WordView(Text, N));
}

// Also returns a view into Text. "#c  :hi there" with N = 1 gives ":hi there", whose inner blanks
// are untouched; N = 0 just drops the leading blanks. With too few words i stops at the size,
// where substr is still valid and gives an empty view.
std::string_view AfterWordsView(std::string_view Text, int N)
{
    size_t i = 0;
    for (int w = 0; w < N; ++w) {
        while (i < Text.size() && IsBlank(Text[i]))
            ++i;
        while (i < Text.size() && !IsBlank(Text[i]))
            ++i;
    }
    while (i < Text.size() && IsBlank(Text[i]))
        ++i;
    return Text.substr(i);
}

std::string AfterWords(std::string_view Text, int N)
{
    return std::string(AfterWordsView(Text, N));
}

// Takes off one colon at most, so "::x" becomes ":x" and a lone ":" becomes empty.
std::string_view WithoutColonView(std::string_view Text)
{
    return !Text.empty() && Text[0] == ':' ? Text.substr(1) : Text;
}

std::string WithoutColon(const std::string& Text)
{
    return std::string(WithoutColonView(Text));
}

// Chosen for temporaries such as the result of AfterWords. The colon is erased in place and the
// same buffer is handed on; a caller that moves a named string in must not count on its content
// afterwards.
std::string WithoutColon(std::string&& Text)
{
    if (!Text.empty() && Text[0] == ':')
        Text.erase(0, 1);
    return std::move(Text);
}

// Colons inside the text go as well: "at 12:30" becomes "at 1230". Where times or addresses must
// stay readable, WithoutColon is the one to use.
std::string WithoutColons(const std::string& Text)
{
    std::string r;
    r.reserve(Text.size());
    for (char c : Text)
        if (c != ':')
            r += c;
    return r;
}

void EchoRawLine(TServer& Server, const TDispatchLine& Line)
{
    if (Server.LineHidden())
        return;
    // Without a nick the sender is just UserHost, and when that is empty too the line gets no
    // prefix at all. Nick "bob", UserHost "u@h", Command "FOO" and Params "x" give ":bob!u@h FOO
    // x".
    const std::string prefix = Line.Nick.empty() ? Line.UserHost : Line.Nick + "!" + Line.UserHost;
    // Numerics are padded to the three digits they have on the wire, so 5 is printed as "005"; -1
    // marks a command line, which prints its word.
    const std::string command = Line.Numeric >= 0 ? rtl::Format("%.3d", {Line.Numeric}) : Line.Command;
    EchoStatus(&Server, (prefix.empty() ? "" : ":" + prefix + " ") + command + " " + Line.Params,
               ltNormal);
}
