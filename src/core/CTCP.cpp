// CTCP requests and the automatic replies.
#include "core/CTCP.h"

#include <QDeadlineTimer>

#include "core/DdeSounds.h"
#include "core/DispatchTables.h"
#include "core/ExtensionServices.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"
#include "utils/Version.h"

#include "core/ServerList_Shared.h"

using namespace handlers;

namespace {

// Milliseconds on Qt's timer clock, not the time of day, so only the difference of two readings
// has a meaning.
int64_t NowMs() { return QDeadlineTimer::current().deadline(); }

std::string Framed(const std::string& Kind, const std::string& Text)
{
    // The space follows the kind even when Text is empty; "ping" with "42" goes out as PING 42
    // between two \x01 marks.
    return std::string("\x01") + rtl::UpperCase(Kind) + " " + Text + "\x01";
}

// The parts of the file version "a.b.c.d".
std::string VersionPart(int Index)
{
    // Index counts from 0, and a part the version lacks reads as "0": for "2.5" part 1 is "5" and
    // part 3 is "0".
    rtl::TStringList parts;
    SplitText(GetFileVersion(), ".", parts);
    return Index < parts.Count() ? parts[Index] : std::string("0");
}

std::string TimeReply()
{
    // One clock reading serves the date, its suffix and both time forms, so they agree even when
    // midnight passes meanwhile.
    const rtl::TDateTime now = rtl::Now();
    int y = 0, m = 0, d = 0;
    rtl::DecodeDate(now, y, m, d);
    return rtl::FormatDateTime("dddd, mmmm d", now) + DayOrdinalSuffix(d) +
           rtl::FormatDateTime(", h:nn am/pm ", now) + "[" + rtl::FormatDateTime("hh:nn", now) + "]";
}

} // namespace

void TServer::SendCtcp(const std::string& Nick, const std::string& Kind, const std::string& Text)
{
    SendLine("PRIVMSG " + Nick + " :" + Framed(Kind, Text));
}

// A reply travels as NOTICE where a request travels as PRIVMSG, which keeps two clients from
// answering each other's replies without end.
void TServer::SendCtcpReply(const std::string& Nick, const std::string& Kind, const std::string& Text)
{
    SendLine("NOTICE " + Nick + " :" + Framed(Kind, Text));
}

std::string CtcpAutoReplyText(TServer& Server, const std::string& Kind, const std::string& Params)
{
    TUserProfile* p = Server.GetProfile();
    // The parameters go back unchanged, so the asker can match the reply to its request; a PING
    // without any yields empty text and gets no reply.
    if (Kind == "PING")
        return Params;
    if (Kind == "VERSION")
        return FormatMessageText("Kelvarn v%1.%2 Dravonek", {VersionPart(0), VersionPart(1)});
    if (Kind == "CLIENTINFO")
        return FormatMessageText("Kelvarn v%1.%2 (Build %3) Dravonek [%4]",
                                 {VersionPart(0), VersionPart(1), VersionPart(3), GetOSShortName()}) +
               " https://kelvarn.example/";
    if (Kind == "FINGER") {
        std::string r = p ? p->ReadKey(kRealName) : std::string();
        const bool ident = p && p->ReadKey(kUseIdent);
        r += " (" + (p ? p->ReadKey(ident ? kIdentUserID : kEmail) : std::string()) + ")";
        // A LogonTick of 0 counts as no time online, and a negative difference is shown as 0 too.
        const int64_t since = Server.LogonTick ? NowMs() - int64_t(Server.LogonTick) : 0;
        r += " online " + FormatDuration(false, double(since < 0 ? 0 : since));
        const std::string message = p ? p->ReadKey(kFingerMessage) : std::string();
        if (!message.empty())
            r += " (" + message + ")";
        return r;
    }
    if (Kind == "TIME")
        return TimeReply();
    return {};
}

void CtcpAutoReply(TServer& Server, const std::string& Nick, const std::string& Kind,
                   const std::string& Params)
{
    // The length 3 is given because the literal holds a NUL, at which a plain conversion would
    // stop.
    if (Params.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return;
    const std::string text = CtcpAutoReplyText(Server, Kind, Params);
    if (text.empty())
        return;
    if (!Server.CtcpReplies)
        Server.CtcpReplies = std::make_unique<TCtcpReplyLimiter>();
    // Asked only once there is text to send, so requests of unknown kinds use up none of the four
    // replies allowed in ten seconds.
    if (!Server.CtcpReplies->Allow(NowMs()))
        return;
    Server.SendCtcpReply(Nick, Kind, text);
}

void TServerList::HandleCtcpQuery(TServer* Server, const std::string& TextArg, const std::string& TargetArg,
                                  const std::string& NickArg, const std::string& UserHostArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    // No copies: the dispatch line these come from is held for this line alone.
    const std::string &target = TargetArg, &nick = NickArg, &userHost = UserHostArg;
    // A CR or NUL inside the request stays in Params (and is never answered).
    std::string text;
    TrimNonPrintable(TextArg, text);
    const std::string kind = rtl::UpperCase(WordOf(text, 1));
    const std::string params = AfterWords(text, 1);
    const bool priv = s.IsMe(target);
    TChannel* channel = nullptr;
    if (priv) {
        // Level -1 leaves a known user's level alone and gives a new one the list's default.
        s.Users->AddUser(nick, userHost, -1);
    } else {
        // A request to a channel that is not in the session's list ends here, before any event or
        // reply.
        channel = s.Channels->FindChannel(target);
        if (!channel)
            return;
        channel->Users->AddMember(nick, userHost);
    }
    if (kind == "DCC") {
        HandleDccQuery(Server, nick, userHost, params);
        return;
    }
    if (kind == "ACTION") {
        if (!Ignored(s, nick, userHost, ikAction))
            HandleAction(Server, target, nick, userHost, params);
        return;
    }
    if (Ignored(s, nick, userHost, kind == "PAGE" ? ikPage : ikCtcp))
        return;
    if (kind == "PAGE") {
        HandlePage(Server, target, nick, userHost, params);
        return;
    }
    // The script event may close the session and free s, so the token is asked before s is used
    // again.
    const std::weak_ptr<bool> alive = s.AliveToken();
    const uint8_t handled =
        ScriptHost() ? FireScriptEvent("OnCTCPQuery", {s.Handle(), nick, priv ? std::string() : target, kind, params})
                     : 0;
    if (handled || alive.expired())
        return;
    const std::string m = Foreign(s) ? s.Host + " - " : std::string();
    if (priv) {
        ToActive(s, "[" + m + nick + " " + kind + "]", ltCTCP);
    } else if ((channel = s.Channels->FindChannel(target)) != nullptr) {
        ToWindow(s, channel->Window, "[" + m + nick + ":" + target + " " + kind + "]", ltCTCP);
    }
    // Reached even when the channel went away during the event: the reply goes to the nick, not to
    // the channel.
    CtcpAutoReply(s, nick, kind, params);
}

void TServerList::HandlePage(TServer* Server, const std::string& Target, const std::string& Nick,
                             const std::string& UserHost, const std::string& Text)
{
    if (!Server || !Server->PagerActive())
        return;
    TServer& s = *Server;
    const std::weak_ptr<bool> alive = s.AliveToken();
    // The token has to be read after the event, which the order of the two tests ensures.
    if (FireScriptEvent("OnPage", {s.Handle(), Target, Nick, UserHost, Text}) || alive.expired())
        return;
    ToActive(s, "* You have been paged by " + Nick + (Text.empty() ? std::string() : " (" + Text + ")"), ltInfo2);
    TUserProfile* profile = s.GetProfile();
    const std::string sound = profile ? profile->ReadKey(kPagerSound) : std::string();
    if (sound.empty())
        return;
    if (sound == "(System Beep)") {
        platform::SystemBeep();
        return;
    }
    // The sounds folder is tried first, then the setting as a path of its own.
    std::string file = ExistingSoundFile(SoundsFolder() + sound);
    if (file.empty())
        file = ExistingSoundFile(sound);
    if (!file.empty())
        PlayWaveFile(file);
}
