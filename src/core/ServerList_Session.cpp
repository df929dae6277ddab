// One session: its life cycle, the sending helpers, reconnection and the
// auto-away.
#include <QTimer>

#include <algorithm>
#include <cstdint>

#include "core/ExtensionServices.h"
#include "core/NotifyList.h"
#include "core/PendingModes.h"
#include "core/SendPacer.h"
#include "core/kelvTimers.h"
#include "core/ServerList.h"
#include "core/CTCP.h"
#include "core/DCC.h"
#include "core/SessionWindows.h"
#include "core/TopicHistory.h"
#include "core/mscript.h"
#include "core/kelvident.h"
#include "core/userprofile.h"
#include "platform/WSocket.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Timer.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"
#include "utils/Token.h"
#include "utils/Version.h"

namespace {

// Runs one server session from construction to destruction. Sending helpers build protocol lines
// and echo what was sent; connection events reset the registration state, clear queued lines and
// lead into ScheduleReconnect when a connection is lost. Reconnecting uses two timers: RetryTimer
// limits a running attempt, and retryWait_ spaces an attempt from the failure before it. UserQuit,
// startingConnect_ and destroying_ are the flags that hold reconnecting back. Code that may run
// scripts takes an alive token first, since a script can free the session. The counter here gives
// each session its handle, starting at 1.
int32_t g_lastHandle = 0;

ISessionWindows* Win() { return SessionWindows(); }

// Count units of UnitMs as a timer interval: 0 for none or less, at most
// the largest interval a timer takes (profile values are not trusted).
int IntervalOf(int64_t count, int64_t unitMs)
{
    if (count <= 0)
        return 0;
    // The count is compared with the quotient so that the product is only formed when it fits.
    // With a unit of 60000, 35791 minutes give 2147460000 ms, while 35792 would pass INT32_MAX and
    // is cut to it.
    const int64_t ms = count > INT32_MAX / unitMs ? INT32_MAX : count * unitMs;
    return int(ms);
}

// A timer made stopped.
std::unique_ptr<rtl::TTimer> StoppedTimer()
{
    auto t = std::make_unique<rtl::TTimer>();
    t->SetEnabled(false);
    return t;
}

} // namespace

// ---- life cycle -------------------------------------------------------------

TServer::TServer(TServerList* List) : handle_(++g_lastHandle)
{
    AwaitingOwnAddress = false;
    ServerList = List;
    // The session joins the list before its parts exist, so code that walks the list during
    // construction can meet one with null members.
    if (List)
        List->servers_.push_back(this);
    Users = std::make_unique<TUserList>(this);
    Users->DefaultLevel = 0;
    Topics = std::make_unique<TTopicList>();
    RecentIndex = -1;
    if (ISessionWindows* w = Win())
        Windows = w->CreateWindowList(this);
    Channels = std::make_unique<TChannelList>(this);
    PendingModes = std::make_unique<TPendingModeList>(this);
    if (ISessionWindows* w = Win())
        w->CreateStatusWindow(this);
    NotifyList = std::make_unique<TNotifyList>(this);
    Timers = std::make_unique<TTimers>();
    RetryTimer = StoppedTimer();
    retryWait_ = StoppedTimer();
    retryWait_->OnTimer = [this] { RetryWaitDone(); };
    AwaySince = 0;
    AutoAwayTimer = StoppedTimer();
    AutoAwayTimer->OnTimer = [this] { AutoAwayTick(); };
    DccAddress = OwnLocalIP();
    Identifiers = std::make_unique<TMScript>(this);
}

// Takes the session apart in a fixed order. It first makes itself known as dying, then stops what
// could call back, says goodbye to the server while the socket still works, leaves the list, and
// only then frees its parts. Members are reset one by one because some, such as the channels,
// still use others while they are cleared.
TServer::~TServer()
{
    // The close below is reported back to this object. destroying_ makes SessionClosed and
    // SocketError return before they touch channels or start a retry.
    destroying_ = true;
    // From here on every weak token counts as expired, so callers further up the stack stop using
    // the session.
    alive_.reset();
    FreeOwnLines(*this);
    Timers.reset(); // no timer runs a command on a session being freed
    rtl::Application.Guard([&] {
        TUserProfile* profile = GetProfile();
        if (profile && IsLoggedOn()) {
            // Quit comes before Disconnect because it needs the connection. FlushOutput between
            // them pushes the line out without the event loop, which gets no turn during
            // destruction.
            Quit(profile->ReadKey(kQuitMessage));
            FlushOutput();
            Disconnect(false); // a graceful close: the QUIT goes before the FIN
        }
    });
    ::SetStatusText("");
    if (ServerList) {
        auto& list = ServerList->servers_;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == this) {
                list.erase(it);
                break;
            }
        }
    }
    rejoiners_.clear();
    Dcc.reset(); // quietly: no DCC reports to a session that is going
    rtl::Application.Guard([&] { Channels->Clear(); });
    Channels.reset();
    Topics.reset();
    JoinOnLogon.Clear();
    RetryTimer.reset();
    retryWait_.reset();
    PendingModes.reset();
    NotifyList.reset();
    AutoAwayTimer.reset();
    RecentNicks.Clear();
    PendingWhos.Clear();
    if (Windows) {
        TWindowlist* windows = Windows;
        // The member is cleared before the list is freed, so code called from FreeWindowList finds
        // no list instead of one half gone.
        Windows = nullptr;
        if (ISessionWindows* w = Win())
            rtl::Application.Guard([&] { w->FreeWindowList(this, windows); });
    }
    Users.reset();
    Identifiers.reset();
    if (ISessionWindows* w = Win())
        rtl::Application.Guard([&] { w->RemoveServerNode(this); });
}

void TServer::FlushOutput()
{
    // The socket writes from the event loop; the QUIT must leave now, before
    // the socket is closed.
    Socket().Flush();
}

// ---- simple operations ------------------------------------------------------

bool TServer::IsMe(const std::string& OtherNick) const { return rtl::SameText(OtherNick, Nick); }

void TServer::Join(const std::string& Channel, const std::string& Key)
{
    SendLine(Key.empty() ? "JOIN " + Channel : "JOIN " + Channel + " " + Key);
}

void TServer::Quit(const std::string& Message)
{
    // Set before sending, so the close that answers the QUIT is seen as wanted and
    // ScheduleReconnect leaves it alone.
    UserQuit = true;
    SendLine("QUIT :" + Message);
}

void TServer::SendAction(const std::string& Target, const std::string& Text)
{
    if (Target.empty())
        return;
    // The literal is split because a hex escape takes all hex digits that follow: "\x01ACTION" in
    // one piece would read the A and C as part of the number. Only the first line of Text is used,
    // since a line break ends an IRC command.
    const std::string action = "\x01" "ACTION " + FirstLineOf(Text) + "\x01";
    // A target such as "=Ann" means a DCC chat with Ann; the text goes through that chat's window
    // and not to the server.
    if (Target[0] == '=') {
        if (ISessionWindows* w = Win())
            w->SendDccChatLine(this, Target.substr(1), action);
        return;
    }
    SendLine("PRIVMSG " + Target + " :" + action);
}

void TServer::SendWindowText(const std::string& Target, const std::string& Text)
{
    // What is shown is what was sent.
    const std::string text = FirstLineOf(Text);
    SendLine("PRIVMSG " + Target + " :" + text);
    TUserProfile* profile = GetProfile();
    if (Away && (!profile || profile->ReadKey(kCancelAwayOnKeyPress))) {
        // Cleared at once and not when the server confirms, so a second line typed before the
        // answer doesn't send AWAY again. AWAY without text ends the away state. With no profile,
        // typing cancels it as well.
        Away = false;
        SendLine("AWAY");
    }
    std::string own;
    FormatNick(Nick, own, true, Target);
    EchoTarget("<" + own + "> " + text, ltOwn, Target, this);
    RestartAutoAway();
}

void TServer::SendQueryText(const std::string& QueryNick, const std::string& Text)
{
    // A copy of its own, because QueryNick may refer to a string that changes while the window is
    // opened. The window opens even when there is no text to send.
    const std::string nick = QueryNick;
    const std::string text = FirstLineOf(Text);
    if (ISessionWindows* w = Win())
        w->OpenQueryWindow(this, nick);
    if (text.empty())
        return;
    SendLine("PRIVMSG " + nick + " :" + text);
    std::string own;
    FormatNick(Nick, own, true, "");
    EchoTarget("<" + own + "> " + text, ltOwn, nick, this);
}

void TServer::FormatNick(const std::string& OfNick, std::string& Text, bool Coloured,
                         const std::string& Channel)
{
    if (ServerList)
        ServerList->DisplayNick(this, OfNick, Text, Coloured, Channel);
    else
        Text = OfNick;
}

void TServer::SetStatusCaption(const std::string& Caption)
{
    if (ISessionWindows* w = Win())
        w->SetStatusCaption(this, Caption);
}

void TServer::UpdateStatusCaption()
{
    ISessionWindows* w = Win();
    if (!w || !w->HasStatusWindow(this))
        return;
    if (!IsLoggedOn()) {
        SetStatusCaption(SStatusCaption);
        return;
    }
    const std::string suffix = Away ? " [Away]" : "";
    if (UserModes.empty()) {
        SetStatusCaption(FormatMessageText(SStatusLoggedOn, {Nick, Host}) + suffix);
        return;
    }
    const std::string nick = Nick + " [+" + UserModes + "]";
    const bool oper = UserModes.find_first_of("oO") != std::string::npos;
    SetStatusCaption(FormatMessageText(SStatusLoggedOn, {nick, Host}) + (oper ? " [Oper]" : "") +
                     suffix);
}

bool TServer::PagerActive() const
{
    TUserProfile* profile = GetProfile();
    if (!profile)
        return false;
    return profile->ReadKey(kPagerEnabled) &&
           (profile->ReadKey(kPagerAlways) || Away);
}

void TServer::GetDccAddress(std::string& Text) const { Text = rtl::Trim(DccAddress); }

void TServer::AddRecentNick(const std::string& Sender)
{
    if (IsMe(Sender))
        return;
    // Removes an older entry of the same nick, so that each appears once and the newest stands
    // last. Counting down keeps the indices still to be visited right after a deletion.
    for (int i = RecentNicks.Count() - 1; i >= 0; --i)
        if (rtl::SameText(RecentNicks[i], Sender))
            RecentNicks.Delete(i);
    RecentNicks.Add(Sender);
    // The newest senders only: the list is for replying, and any number of
    // nicks may write.
    if (RecentNicks.Count() > MaxRecentNicks)
        RecentNicks.Delete(0);
}

void TServer::NextRecentNick(std::string& Result)
{
    // Steps through the list by one nick per call. Past the end the result is empty and the index
    // returns to -1, so with two nicks the calls give the first, the second, an empty text and
    // then the first again.
    ++RecentIndex;
    if (RecentIndex < 0 || RecentIndex >= RecentNicks.Count()) {
        Result.clear();
        RecentIndex = -1;
        return;
    }
    Result = RecentNicks[RecentIndex];
}

// ---- rejoin -----------------------------------------------------------------

void TServer::ScheduleRejoin(const std::string& Channel, int32_t DelaySeconds)
{
    TChannel* channel = Channels->FindChannel(Channel);
    if (channel && channel->Window)
        EchoWindow(channel->Window,
                   "* Attempting to rejoin channel in " + rtl::IntToStr(DelaySeconds) + " seconds",
                   ltServer);
    auto rejoiner = std::make_unique<TRejoiner>();
    // A delay of 5 seconds becomes 5000 ms. Name and key are copied into the rejoiner because the
    // channel may be deleted before the timer fires.
    rejoiner->Delay = IntervalOf(DelaySeconds, 1000);
    rejoiner->Channel = channel ? channel->Name : Channel;
    rejoiner->Server = this;
    rejoiner->Key = channel ? channel->Key : std::string();
    // The list owns the rejoiner before it starts, so RemoveRejoiner can find it however soon it
    // is called.
    rejoiners_.push_back(std::move(rejoiner));
    rejoiners_.back()->Start();
}

void TServer::RemoveRejoiner(TRejoiner* Rejoiner)
{
    for (auto it = rejoiners_.begin(); it != rejoiners_.end(); ++it) {
        if (it->get() != Rejoiner)
            continue;
        TRejoiner* r = it->release();
        rejoiners_.erase(it);
        // The rejoiner lives on until the event loop frees it, perhaps longer than this session,
        // so its link back is cut first.
        r->Server = nullptr;
        // Its timer's handler is running: free it from the event loop.
        QTimer::singleShot(0, [r] { delete r; });
        return;
    }
}

// ---- overrides --------------------------------------------------------------

void TServer::ProfileChanged()
{
    TIRCSocket::ProfileChanged();
    TUserProfile* profile = GetProfile();
    if (profile && NotifyList)
        NotifyList->LoadFromFile(profile->GetFileName());
    // The timer is null before the constructor has made it and after the destructor has freed it.
    // The duration is in minutes: 10 gives an interval of 600000 ms.
    if (!profile || !AutoAwayTimer)
        return;
    AutoAwayTimer->SetInterval(IntervalOf(profile->ReadKey(kAutoAwayDur), 60000));
    AutoAwayTimer->SetEnabled(profile->ReadKey(kUseAutoAway));
}

void TServer::SessionConnected(rtl::TObject* Sender, uint16_t Error)
{
    if (Error != 0 || State() != csConnecting || destroying_) {
        TIRCSocket::SessionConnected(Sender, Error); // reports the failure
        return;
    }
    // Registration starts afresh: the mode syntax until 005, no alternative nick tried.
    ModeSyntax = TChannelModeSyntax{};
    AltNickTried = false;
    const std::weak_ptr<bool> alive = AliveToken();
    if (ServerList)
        ServerList->UpdateServerCaption(this);
    SetStatusCaption(SStatusCaption + ": " + Nick);
    if (HasScriptProcedure("OnConnect")) {
        FireScriptEvent("OnConnect", {Handle()});
        if (alive.expired())
            return;
    }
    TIRCSocket::SessionConnected(Sender, Error);
}

void TServer::SocketError(rtl::TObject* Sender, int Error)
{
    if (TSendPacer* own = FindOwnLines(*this))
        own->Clear();
    TIRCSocket::SocketError(Sender, Error);
    if (destroying_)
        return;
    const std::weak_ptr<bool> alive = AliveToken();
    // Members are forgotten because joins, parts and nick changes can't be seen while
    // disconnected. The channels themselves stay.
    Channels->ForgetMembers();
    if (alive.expired())
        return; // freed by a caption's script
    if (ISessionWindows* w = SessionWindows())
        w->ConnectionClosed(this);
    SetStatusCaption(SStatusCaption);
    ScheduleReconnect();
}

// Handles the end of an established connection much like SocketError, but also tells scripts and
// shows the reason. The reconnect comes last, after the windows have shown the close and only if
// the script left the session alive.
void TServer::SessionClosed(rtl::TObject* Sender, uint16_t Error)
{
    if (TSendPacer* own = FindOwnLines(*this))
        own->Clear();
    TIRCSocket::SessionClosed(Sender, Error);
    if (destroying_)
        return;
    const std::weak_ptr<bool> alive = AliveToken();
    Channels->ForgetMembers();
    if (alive.expired())
        return;
    if (ISessionWindows* w = SessionWindows())
        w->ConnectionClosed(this);
    SetStatusCaption(SStatusCaption);
    FireScriptEvent("OnDisconnect", {Handle(), Error});
    if (alive.expired())
        return;
    // The SOCKS errors (20000 to 20017) were shown by their own line.
    if (Error != 0 && (Error < 20000 || Error > 20017)) {
        std::string text;
        SocketErrorText(Error, text);
        EchoStatus(this, "* " + text, ltInfo2);
    }
    ScheduleReconnect();
}

void TServer::Connect()
{
    // Closes reported while the old attempt is dropped here are ours, not
    // a failure to retry.
    const bool nested = startingConnect_;
    startingConnect_ = true;
    if (TSendPacer* own = FindOwnLines(*this))
        own->Clear(); // nothing of the last connection's queue goes to the next
    try {
        TIRCSocket::Connect();
    } catch (...) {
        startingConnect_ = nested;
        throw;
    }
    startingConnect_ = nested;
    // Cleared only after a successful start, so a new connection may be retried again.
    // CheckRetryLimit sets the flag after this and must therefore run after Connect.
    UserQuit = false;
}

// ---- reconnection -----------------------------------------------------------

bool TServer::RetryPending() const
{
    return (RetryTimer && RetryTimer->Enabled()) || (retryWait_ && retryWait_->Enabled());
}

void TServer::StopRetrying()
{
    if (RetryTimer)
        RetryTimer->SetEnabled(false);
    if (retryWait_)
        retryWait_->SetEnabled(false);
}

// Called after each lost connection or failed attempt. It does nothing when the user quit, when
// the close came from Connect itself or when the profile has reconnecting off.
void TServer::ScheduleReconnect()
{
    if (destroying_ || startingConnect_ || UserQuit)
        return;
    TUserProfile* profile = GetProfile();
    if (!profile || !profile->UseAutoRecon())
        return;
    const int delay = IntervalOf(profile->AutoConDelay(), 1000);
    RetryTimer->OnTimer = [this] { RetryTimerTick(); };
    // Neither timer running means this is the first failure. RetryTimer is switched on before
    // RetryNow, so a failure of that attempt finds it pending and takes the path with the wait
    // below.
    if (!RetryPending()) {
        // The first failure: retry at once, then every delay.
        RetryTimer->SetInterval(delay);
        RetryTimer->SetEnabled(true);
        RetryNow();
        return;
    }
    // A retry failed: the next one follows after the delay, and the timer
    // starts its interval anew then.
    RetryTimer->SetEnabled(false);
    RetryTimer->SetInterval(delay);
    // At least 1 ms, so the next attempt starts from the event loop even with no delay set, and
    // not from inside the event that reported the failure.
    retryWait_->SetInterval(std::max(1, delay));
    retryWait_->SetEnabled(true);
}

void TServer::RetryWaitDone()
{
    retryWait_->SetEnabled(false);
    RetryNow();
    // RetryNow may have reached the limit, which sets UserQuit, or a new wait may have been
    // started; in both cases the attempt timer has to stay off.
    if (!UserQuit && !retryWait_->Enabled())
        RetryTimer->SetEnabled(true);
}

// RetryTimer runs only while an attempt is under way. Its tick means neither success nor failure
// was reported within the delay, so that attempt is given up for a new one.
void TServer::RetryTimerTick()
{
    EchoStatus(this, "* Connection attempt timed out", ltServer);
    RetryNow();
}

void TServer::RetryNow()
{
    if (!connectHost_.empty())
        Host = connectHost_;
    // Every attempt counts, so attempts that fail fast also end at the limit.
    EchoStatus(this,
               "* Connection retry " + rtl::IntToStr(RetryCount + 1) + " " + Host + " (" +
                   rtl::IntToStr(Port) + ")",
               ltServer);
    ++RetryCount;
    const std::weak_ptr<bool> alive = AliveToken();
    Connect();
    if (alive.expired())
        return;
    CheckRetryLimit();
}

void TServer::CheckRetryLimit()
{
    TUserProfile* profile = GetProfile();
    const int32_t limit = profile ? profile->AutoConNum() : 0;
    // A limit of 0 or less means no end. With a limit of 3 the third attempt brings RetryCount to
    // 3: it may still succeed, but its failure starts no other, and the count is back at 0 for the
    // next series.
    if (limit > 0 && RetryCount >= limit) {
        UserQuit = true; // the attempt just started still runs
        RetryCount = 0;
        StopRetrying();
    }
}

// ---- auto-away --------------------------------------------------------------

void TServer::AutoAwayTick()
{
    TUserProfile* profile = GetProfile();
    // RestartAutoAway switches the timer on without looking at the profile, so the setting is
    // checked here and the timer stopped if auto-away is off.
    if (!profile || !profile->ReadKey(kUseAutoAway)) {
        AutoAwayTimer->SetEnabled(false);
        return;
    }
    if (Away)
        return;
    const std::string message = FormatMessageText(profile->ReadKey(kAAwayMsg),
                                                  {FormatDuration(false, AutoAwayTimer->Interval())});
    // Stored before the command goes out, because HandleNowAway shows AwayText when the answer
    // comes.
    AwayText = message;
    SendLine("AWAY :" + message);
    AutoAwayTimer->SetEnabled(false);
}

void TServer::RestartAutoAway()
{
    // Switching the timer off and on starts its interval from zero, so each line typed in a window
    // puts off the auto-away by the full duration. It also restarts the timer that AutoAwayTick
    // stopped.
    AutoAwayTimer->SetEnabled(false);
    AutoAwayTimer->SetEnabled(true);
}
