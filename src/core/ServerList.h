// The sessions: TServer is one IRC session (a connection with everything
// the client keeps per server), TServerList (AllServers) holds them all and
// owns the registry of built-in slash commands. TRejoiner rejoins a channel
// some time after a kick.
//
// Windows are reached through core/SessionWindows.h, the script and plug-in
// hosts through core/ExtensionServices.h, printing through utils/Output.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Channels.h"
#include "core/IRCSocket.h"
#include "rtl/Classes.h"
#include "rtl/System.h"

namespace rtl {
class TTimer;
}
class TCommandList;
class TCtcpReplyLimiter;
class TQueryOpenLimiter;
class TDccList;
class TMScript;
class TNotifyList;
class TPendingModeList;
struct TDispatchLine;
class TRejoiner;
class TServerList;
class TTimers;
class TTopicList;
class TUserProfile;
class TWindow;
class TWindowlist;
// An object of the window side whose type the session does not know.
class TFrontObject;

// ---- command registry -----------------------------------------------------

// The handler of one slash command; Args is the text after the command word.
using TCommandProc = std::function<void(TServer* Server, const std::string& Args)>;

class TCommand : public rtl::TObject {
    RTL_CLASS(TCommand, rtl::TObject)
public:
    // Appends itself to List.
    TCommand(TCommandList* List, std::string Name, TCommandProc Handler);
    // Leaves its list.
    ~TCommand() override;
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    TCommandList* List = nullptr;
    std::string Name;
    TCommandProc Handler;
};

class TCommandList : public rtl::TObject {
    RTL_CLASS(TCommandList, rtl::TObject)
public:
    TCommandList() = default;
    // Frees every command, always the first.
    ~TCommandList() override;
    TCommandList(const TCommandList&) = delete;
    TCommandList& operator=(const TCommandList&) = delete;

    // The first command of that name (without case); null when none.
    TCommand* FindCommand(const std::string& Name) const;
    // Raises rtl::EListError for an index out of range.
    TCommand* GetCommand(int Index) const;
    int Count() const { return int(items_.size()); }

private:
    friend class TCommand;
    std::vector<TCommand*> items_;
};

// One entry of the table of built-in commands: a name and its handler
// (null until the command is written).
struct TBuiltInCommand {
    const char* Name;
    void (*Handler)(TServer* Server, const std::string& Args);
};
// The 85 built-in command names in registration order; names of one
// handler are neighbours.
std::span<const TBuiltInCommand> BuiltInCommands();

// ---- rejoin after a kick --------------------------------------------------

// Joins Channel (with Key) on Server once Delay milliseconds have passed,
// then frees itself. Owned by its session: a rejoiner whose session ends
// first is freed with it and sends nothing.
class TRejoiner : public rtl::TObject {
    RTL_CLASS(TRejoiner, rtl::TObject)
public:
    TRejoiner();
    ~TRejoiner() override;
    TRejoiner(const TRejoiner&) = delete;
    TRejoiner& operator=(const TRejoiner&) = delete;

    TServer* Server = nullptr;
    std::string Channel;
    int32_t Delay = 0; // milliseconds; 0 or less rejoins on the next turn of the event loop
    std::unique_ptr<rtl::TTimer> Timer;
    std::string Key;

    void Start();

private:
    void Fire();
};

// ---- the session ----------------------------------------------------------

// Which channel modes take a parameter, as the server advertises them in
// 005 (CHANMODES and PREFIX); the defaults serve until it does.
struct TChannelModeSyntax {
    std::string ListModes = "beI";    // always a parameter (masks)
    std::string ParamModes;           // always a parameter
    std::string SetParamModes = "kl"; // a parameter only when set
    std::string PrefixModes = "qohv"; // member modes, always a nick
    std::string PrefixChars = ".@%+"; // their nick prefixes, in the same order

    // The mode letter takes a parameter with that sign.
    bool TakesParam(char Letter, bool Adding) const;
    // The member mode (cmOwner ... cmSubop) of a prefix mode letter; -1 for
    // a letter that is none, or one the model has no place for.
    int MemberModeOf(char Letter) const;
    // The member mode of a nick prefix character; -1 when it is none.
    int MemberModeOfPrefix(char Prefix) const;
};

// The private-message senders a session keeps for replying.
constexpr int MaxRecentNicks = 100;

class TServer : public TIRCSocket {
    RTL_CLASS(TServer, TIRCSocket)
public:
    // Appends itself to List (which owns it).
    explicit TServer(TServerList* List);
    // Sends QUIT (when logged on) and lets it reach the server, leaves its
    // list and frees everything it owns.
    ~TServer() override;

    // ---- fields ------------------------------------------------------------
    TServerList* ServerList = nullptr;
    std::unique_ptr<TUserList> Users;
    TWindowlist* Windows = nullptr; // made and freed by the window side
    rtl::TStringList JoinOnLogon;   // "#chan" or "#chan key", joined at the next logon
    std::unique_ptr<TChannelList> Channels;
    std::unique_ptr<TTopicList> Topics;
    std::unique_ptr<TPendingModeList> PendingModes; // actions waiting for a WHOIS
    std::unique_ptr<TNotifyList> NotifyList;
    std::unique_ptr<TTimers> Timers;                // the timer command's timers
    // Window-side objects of the session (its status window, its nodes in
    // the server tree, its switch-bar button), made and kept by the window
    // side, which alone knows their types (ui/SessionWidgets.h).
    TFrontObject* StatusWindow = nullptr;
    TFrontObject* TreeNode = nullptr;
    TFrontObject* ChannelsNode = nullptr;
    TFrontObject* PrivateNode = nullptr;
    TFrontObject* DCCFilesNode = nullptr;
    TFrontObject* SwitchButton = nullptr;
    uint64_t LogonTick = 0;         // the monotonic clock in ms at the last logon
    std::string UserModes;
    bool UserQuit = false;          // no reconnect
    int32_t RetryCount = 0;         // reconnect attempts since the last logon
    rtl::TStringList RecentNicks;   // senders of private messages, oldest first (MaxRecentNicks)
    std::unique_ptr<rtl::TTimer> RetryTimer;
    bool Away = false;
    std::string AwayText;
    uint64_t AwaySince = 0;
    std::string OwnUserHost;
    std::string DccAddress;
    std::unique_ptr<rtl::TTimer> AutoAwayTimer;
    bool AwaitingOwnAddress = false;
    bool MotdDone = false;
    int32_t RecentIndex = -1;
    rtl::TStringList PendingWhos;
    // The dollar-identifier expander of the session's texts.
    std::unique_ptr<TMScript> Identifiers;
    // The channel-mode syntax of this connection (reset at every logon).
    TChannelModeSyntax ModeSyntax;
    // The alternative nick was sent during this registration.
    bool AltNickTried = false;
    // The session's DCC chats and transfers (core/DCC.h).
    std::unique_ptr<TDccList> Dcc;
    // Paces the automatic CTCP replies (core/CTCP.cpp).
    std::unique_ptr<TCtcpReplyLimiter> CtcpReplies;
    // Paces the query windows others open (core/RateLimit.h).
    std::unique_ptr<TQueryOpenLimiter> QueryOpenings;

    // ---- operations --------------------------------------------------------
    // The session's never reused positive id (how scripts and plug-ins name
    // it); TServerList::FindServer finds it while it lives.
    int32_t Handle() const { return handle_; }
    bool IsMe(const std::string& Nick) const;
    bool IsLoggedOn() const { return State() == csLoggedOn; }
    // The host this session connects to (Host may since be the name the
    // server gave itself at logon).
    const std::string& ConnectHost() const { return connectHost_.empty() ? Host : connectHost_; }
    // "JOIN Channel" or "JOIN Channel Key".
    void Join(const std::string& Channel, const std::string& Key);
    // No reconnect after this; "QUIT :Message".
    void Quit(const std::string& Message);
    // A CTCP ACTION to Target ("=nick": over that DCC chat).
    void SendAction(const std::string& Target, const std::string& Text);
    // PRIVMSG to the window of Target with the echo "<nick> Text"; cancels
    // the away state when the profile says so and restarts the auto-away.
    void SendWindowText(const std::string& Target, const std::string& Text);
    // Opens the query window of Nick and sends Text there (when any).
    void SendQueryText(const std::string& Nick, const std::string& Text);
    // The display form of Nick: with its mode prefix in Channel when the
    // profile asks for prefixes.
    void FormatNick(const std::string& Nick, std::string& Text, bool Coloured,
                    const std::string& Channel);
    void UpdateStatusCaption();
    bool PagerActive() const;
    void SetPagerEnabled(bool Value) { pagerEnabled_ = Value; }
    bool PagerEnabled() const { return pagerEnabled_; }
    void GetDccAddress(std::string& Text) const;
    // "PRIVMSG Nick :\1KIND Text\1" / the same as a NOTICE (a reply).
    void SendCtcp(const std::string& Nick, const std::string& Kind, const std::string& Text);
    void SendCtcpReply(const std::string& Nick, const std::string& Kind, const std::string& Text);
    // Outgoing DCC offers (core/DCCNegotiation.cpp); false when refused
    // (a "* " line tells why).
    bool OfferDccChat(const std::string& Nick);
    bool OfferDccSend(const std::string& Nick, const std::string& FileName);
    void AddRecentNick(const std::string& Nick);
    void NextRecentNick(std::string& Nick);
    // The kick handler's rejoin: shows the notice in the channel window and
    // starts a rejoiner of DelaySeconds with the channel's name and key.
    void ScheduleRejoin(const std::string& Channel, int32_t DelaySeconds);
    // Rejoiners waiting to fire.
    int PendingRejoins() const { return int(rejoiners_.size()); }
    // The retry timer runs or a failed retry waits for its delay.
    bool RetryPending() const;
    // Expires when the session is freed; for callers that may outlive it.
    std::weak_ptr<bool> AliveToken() const { return alive_; }
    // The line being handled matched the swear filter: it changes the model
    // and gets its answers, but nothing of it is shown.
    bool LineHidden() const { return lineHidden_; }

    // ---- WHOIS lines ---------------------------------------------------------
    // Each takes the reply's full text (own nick first, then the nick) and
    // shows its line in the active window ([ActiveWindow] Whois) or the
    // status window. Format fills %1 with the nick and %2 with the rest.
    void WhoisEcho(const std::string& Text, const std::string& Format);
    // Also records the user's address and real name.
    void WhoisUserEcho(const std::string& Text, const std::string& Format);
    // "nick is in <country>" for a host under a country domain.
    void WhoisCountryEcho(const std::string& Text);
    // The idle time and sign-on date of 317.
    void WhoisIdleEcho(const std::string& Text);
    // Shows a WHOIS line where the profile says (nothing for a hidden line).
    void ShowWhoisLine(const std::string& Text);

    // ---- overrides ---------------------------------------------------------
    // The chain of every received line: swear filter, control-code
    // stripping, the plug-in hooks, the script event, then the handler its
    // routing table names (each handler guarded on its own).
    void NumericReceived(int Numeric, const std::string& Params, const std::string& Nick,
                         const std::string& UserHost) override;
    void CommandReceived(int Index, const std::string& Params, const std::string& Nick,
                         const std::string& UserHost, const std::string& Command) override;
    void ProfileChanged() override;
    void DccConnected(TDccSocket* Dcc) override;
    void DccClosed(TDccSocket* Dcc, uint16_t Error) override;
    void DccFreeStream(TDccSocket* Dcc) override;
    void DccChatLine(TDccSocket* Dcc, const std::string& Line) override;
    void DccGetProgress(TDccSocket* Dcc) override;
    void DccSendProgress(TDccSocket* Dcc) override;
    void SessionConnected(rtl::TObject* Sender, uint16_t Error) override;
    void SocketError(rtl::TObject* Sender, int Error) override;
    void SessionClosed(rtl::TObject* Sender, uint16_t Error) override;
    void Connect() override;
    TServer* AsServer() override { return this; }

    // ---- reconnection ------------------------------------------------------
    // After a socket error or a close: starts or continues the retries.
    void ScheduleReconnect();
    // Stops the retry timer and a pending wait.
    void StopRetrying();

private:
    friend class TServerList;
    friend class TRejoiner;
    friend void AbortConnection(TServer* Server);

    void RetryNow();
    void RetryTimerTick();
    void RetryWaitDone();
    // Stops retrying once RetryCount reaches AutoConNum.
    void CheckRetryLimit();
    void AutoAwayTick();
    void RestartAutoAway();
    void SetStatusCaption(const std::string& Caption);
    void RemoveRejoiner(TRejoiner* Rejoiner);
    // Runs the line's handler (or prints it raw) inside its own guard.
    void RouteLine(const TDispatchLine& Line, void (*Run)(TServer&, const TDispatchLine&));
    TDispatchLine& HoldLine(TDispatchLine& Line, int Numeric, int Index, std::string_view Command,
                            std::string_view Nick, std::string_view UserHost, std::string_view Params) const;
    // Hands queued output to the network before the socket goes.
    void FlushOutput();

    int32_t handle_ = 0;
    std::string connectHost_; // the host connected to before the 001 renamed it
    bool pagerEnabled_ = true;
    bool lineHidden_ = false;
    bool destroying_ = false;
    bool startingConnect_ = false; // our own Connect is aborting the old attempt
    std::unique_ptr<rtl::TTimer> retryWait_; // single shot: a failed retry waits
    std::vector<std::unique_ptr<TRejoiner>> rejoiners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- all sessions ---------------------------------------------------------

class TServerList : public rtl::TObject {
    RTL_CLASS(TServerList, rtl::TObject)
public:
    // Makes the command registry and registers the built-in commands that
    // have a handler.
    TServerList();
    // Frees the sessions, always the first, pumping messages after each;
    // then the registry.
    ~TServerList() override;
    TServerList(const TServerList&) = delete;
    TServerList& operator=(const TServerList&) = delete;

    // A new session using Profile (not owned): its host and port, its tree
    // node and switch-bar button.
    TServer* AddServer(TUserProfile* Profile);
    TServer* GetServer(int Index) const;
    int Count() const { return int(servers_.size()); }
    int IndexOf(const TServer* Server) const;
    // The session of a handle; null once it is gone.
    TServer* FindServer(int32_t Handle) const;
    // Frees Server from the event loop (when it is still in the list), so a
    // window may end its session from inside the session's own handlers.
    void FreeServerLater(TServer* Server);
    // The tree node, notify node and switch-bar button show Host.
    void UpdateServerCaption(TServer* Server);

    // Replaces the handler of a registered name, else appends a command.
    void RegisterCommand(const std::string& Name, TCommandProc Handler);
    TCommandList& Commands() const { return *commands_; }

    // Numeric 001: Text is the text after the own nick.
    void HandleLogon(TServer* Server, const std::string& Text);
    // ---- handlers of the line dispatch ----------------------------------------
    // Another user joined a channel of this session.
    void HandleJoin(TServer* Server, const std::string& Channel, const std::string& Nick,
                    const std::string& UserHost);
    // The own JOIN (or an IRCX CREATE): a new channel, or a rejoin.
    void HandleOwnJoin(TServer* Server, const std::string& Channel);
    // 329: the channel's creation time; a time that is not an integer
    // raises EConvertError.
    void HandleCreationTime(TServer* Server, const std::string& Params);
    // 366: the names list is complete; the first time the window is
    // completed and UM_JOINED posted.
    void HandleEndOfNames(TServer* Server, const std::string& Params);
    // 301: an away message, shown once until it changes.
    void HandleAwayReply(TServer* Server, const std::string& Params, const std::string& FullText);
    // WHO Nick without showing the reply (PendingWhos).
    void RequestSilentWho(TServer* Server, const std::string& Nick);
    // Nick was queued by RequestSilentWho: the entry goes, true.
    bool TakeSilentWho(TServer* Server, const std::string& Nick);

    // ---- messages -------------------------------------------------------------
    // HandlePrivMsg, HandleCtcpQuery and HandleAction read their arguments
    // in place: they must stay unchanged while the handler runs, also when
    // it pumps (a dispatch line held for its nesting level does).
    void HandlePrivMsg(TServer* Server, const std::string& Text, const std::string& Target,
                       const std::string& Nick, const std::string& UserHost);
    void HandleNotice(TServer* Server, const std::string& Text, const std::string& Target,
                      const std::string& Nick, const std::string& UserHost);
    void HandleCtcpReply(TServer* Server, const std::string& Text, const std::string& Target,
                         const std::string& Nick, const std::string& UserHost);
    // A CTCP request inside a PRIVMSG (core/CTCP.cpp): DCC offers, actions,
    // pages, and the automatic replies.
    void HandleCtcpQuery(TServer* Server, const std::string& Text, const std::string& Target,
                         const std::string& Nick, const std::string& UserHost);
    // CTCP DCC (core/DCCNegotiation.cpp); Params: the text after "DCC".
    void HandleDccQuery(TServer* Server, const std::string& Nick, const std::string& UserHost,
                        const std::string& Params);
    void HandleAction(TServer* Server, const std::string& Target, const std::string& Nick,
                      const std::string& UserHost, const std::string& Text);
    // A CTCP PAGE the ignore list let through: OnPage, the line and the
    // pager sound, while the pager is active.
    void HandlePage(TServer* Server, const std::string& Target, const std::string& Nick,
                    const std::string& UserHost, const std::string& Text);
    void HandleWallops(TServer* Server, const std::string& Nick, const std::string& UserHost,
                       const std::string& Text);
    void HandleInvite(TServer* Server, const std::string& Nick, const std::string& UserHost,
                      const std::string& Channel);
    void HandleKill(TServer* Server, const std::string& Nick, const std::string& UserHost,
                    const std::string& Text);
    void HandleError(TServer* Server, const std::string& Text);
    void HandleKnock(TServer* Server, const std::string& Nick, const std::string& UserHost,
                     const std::string& Channel, const std::string& Reason);
    void HandleWhisper(TServer* Server, const std::string& Nick, const std::string& UserHost,
                       const std::string& Channel, const std::string& Rest);

    // ---- channels, nicks and modes --------------------------------------------
    void HandlePart(TServer* Server, const std::string& Channel, const std::string& Nick,
                    const std::string& UserHost, const std::string& Reason);
    void HandleOwnPart(TServer* Server, const std::string& Channel);
    void HandleQuit(TServer* Server, const std::string& Nick, const std::string& UserHost,
                    const std::string& Reason);
    void HandleOwnNick(TServer* Server, const std::string& OldNick, const std::string& UserHost,
                       const std::string& NewNick);
    void HandleNick(TServer* Server, const std::string& OldNick, const std::string& UserHost,
                    const std::string& NewNick);
    void HandleKick(TServer* Server, const std::string& Kicker, const std::string& UserHost,
                    const std::string& Channel, const std::string& Rest);
    // Params: the MODE line's parameters (target, letters, their parameters).
    void HandleMode(TServer* Server, const std::string& Nick, const std::string& UserHost,
                    const std::string& Params);
    // Channel, the mode letters and their parameters, set by Nick
    // (UserHost); MemberHandled: the result of the line's last member event.
    // Every mode is applied also when a handler raises (no later event fires
    // then, and the error is raised again at the end); FireEvents off fires
    // none.
    void ParseChannelModes(TServer* Server, const std::string& Channel, const std::string& Letters,
                           const std::vector<std::string>& Args, const std::string& Nick,
                           const std::string& UserHost, bool& MemberHandled, bool FireEvents = true);
    void HandleUserMode(TServer* Server, const std::string& Modes);
    void HandleBan(TServer* Server, const std::string& SetterNick, const std::string& Mask,
                   const std::string& Channel, const std::string& SetterAddress);
    void HandleUnban(TServer* Server, const std::string& SetterNick, const std::string& Mask,
                     const std::string& Channel, const std::string& SetterAddress);
    void HandleTopic(TServer* Server, const std::string& Nick, const std::string& UserHost,
                     const std::string& Channel, const std::string& Topic);
    void HandleProp(TServer* Server, const std::string& Nick, const std::string& UserHost,
                    const std::string& Channel, const std::string& Rest);

    // ---- numerics (Params: the text after the own nick) ---------------------------
    void HandleRedirect(TServer* Server, const std::string& Params);
    // 005: CHANMODES and PREFIX; false when one of them is malformed.
    bool HandleServerSupport(TServer* Server, const std::string& Params);
    void HandleUserhost(TServer* Server, const std::string& Params);
    void HandleNowAway(TServer* Server);
    void HandleUnaway(TServer* Server);
    void HandleWhoReply(TServer* Server, const std::string& Params);
    void HandleNames(TServer* Server, const std::string& Params);
    void HandleChannelModeIs(TServer* Server, const std::string& Params);
    void HandleTopicIs(TServer* Server, const std::string& Params);
    void HandleTopicWhoTime(TServer* Server, const std::string& Params);
    void HandleChannelUrl(TServer* Server, const std::string& Params);
    void HandleBanListEntry(TServer* Server, const std::string& Params);
    void HandleEndOfBanList(TServer* Server, const std::string& Params);
    void HandleListStart(TServer* Server);
    void HandleListEntry(TServer* Server, const std::string& Params);
    void HandleListEnd(TServer* Server);
    void AddLinksLine(TServer* Server, const std::string& FullText);
    void HandleEndOfLinks(TServer* Server);
    void HandleMotdStart(TServer* Server);
    void HandleMotdLine(TServer* Server, const std::string& Params);
    void HandleEndOfMotd(TServer* Server, const std::string& Params);
    void EchoLocalHost(TServer* Server);
    void HandleNickInUse(TServer* Server, const std::string& Params);
    void HandleBannedFromChannel(TServer* Server, const std::string& Params);
    void HandleBadPing(TServer* Server, const std::string& Params);

    // The links lines (364) collected until the end of the list.
    rtl::TStringList LinksBuffer;

    // The display form of a nick (mode prefix when [Extras] UsePrefix).
    void DisplayNick(TServer* Server, const std::string& Nick, std::string& Text, bool Coloured,
                     const std::string& Channel);

private:
    friend class TServer;
    std::unique_ptr<TCommandList> commands_;
    std::vector<TServer*> servers_;
};

// The program's sessions; set at start-up.
extern TServerList* AllServers;

// "* Connection aborted"; no reconnect; the socket is aborted without QUIT.
void AbortConnection(TServer* Server);
// Typed commands: a plug-in command, else a script procedure, else a
// built-in command, else the line goes to the server raw.
void ExecuteCommand(TServer* Server, const std::string& Text);

// The checks of commands that need a connection; each prints "* Not
// connected to server" in the active window when it refuses.
bool CheckLoggedOn(TServer* Server);
// Logged on, or connected and registering (lines reach the server).
bool CheckConnected(TServer* Server);
bool CheckNotDisconnected(TServer* Server);

// The first IPv4 address of an interface that is up and not a loopback
// one (else a loopback one); empty when there is none.
std::string OwnLocalIP();
