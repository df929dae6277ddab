// The helpers of the built-in commands and the messaging commands.
#include "core/IRCCommands.h"

#include "core/Channels.h"
#include "core/IRCCommands_Shared.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"
#include "utils/Token.h"

namespace commands {

// Turns the text typed after a messaging command into IRC protocol lines and shows the user an own
// copy of what went out. A handler checks the session, splits its text with TWords, shows the
// usage when a needed word is absent, then echoes and sends. The tokenizer works on one shared
// line, so TWords copies every word and rest before anything else can tokenize. Text that may hold
// a password is masked for display and dropped from the input history, while the server still gets
// it whole.
TWords::TWords(const std::string& Args)
{
    // The tokenizer's line is shared: every word is taken here, at once.
    TokenLine = Args;
    RestOfLine(rests_[0]);
    for (int i = 1; i <= kWords; ++i) {
        NextToken(words_[size_t(i)]);
        RestOfLine(rests_[size_t(i)]);
    }
}

// Words count from 1, and a number outside 1 to kWords gives an empty string, so callers test for
// a missing word with empty() and need no range check. The reference points into this object and
// must not outlive it.
const std::string& TWords::W(int n) const
{
    static const std::string none;
    return n >= 1 && n <= kWords ? words_[size_t(n)] : none;
}

// Rest(n) is what follows word n and Rest(0) is the text before any word is taken. For "bob hi
// there", W(1) is "bob" and Rest(1) holds "hi there".
const std::string& TWords::Rest(int n) const
{
    static const std::string none;
    return n >= 0 && n <= kWords ? rests_[size_t(n)] : none;
}

// Without a window layer the result is a default TLastChat, so callers look at its Kind or Target
// and never at a null pointer.
TLastChat LastChat()
{
    ISessionWindows* w = SessionWindows();
    return w ? w->LastChatWindow() : TLastChat{};
}

void MustBeOnChannel() { EchoActive("* This command must be typed on a channel", ltInfo); }

// An empty result means the refusal has already been shown, so a caller just returns and must not
// print a second message.
std::string ChannelOrRefuse()
{
    const TLastChat last = LastChat();
    if (last.Kind == TChatKind::Channel && !last.Target.empty())
        return last.Target;
    MustBeOnChannel();
    return {};
}

TChannel* FindChannel(TServer* Server, const std::string& Name)
{
    return Server && Server->Channels ? Server->Channels->FindChannel(Name) : nullptr;
}

// Only the first character is looked at: "#" and "&" make a channel, and an empty name is none.
bool IsChannel(const std::string& Name) { return !Name.empty() && (Name[0] == '#' || Name[0] == '&'); }

void SendMessagePieces(TServer* Server, const std::string& Command, const std::string& Target,
                       const std::string& Text)
{
    const std::string head = Command + " " + Target + " :";
    // The 2 leaves room for the CR LF that ends a protocol line. For "PRIVMSG bob :" the head is
    // 13 bytes, so a text of 100 bytes is tested as 115. A text that fits goes out unsplit, and an
    // empty one still sends the bare head.
    if (head.size() + Text.size() + 2 <= MaxLineText) {
        Server->SendLine(head + Text);
        return;
    }
    // Every piece gets the full head again, because the server treats each line as a message of
    // its own. Server is dereferenced here, so callers must have checked it.
    for (const std::string& piece : SplitLongLine(Text, MessagePieceLimit(*Server, Target)))
        Server->SendLine(head + piece);
}

} // namespace commands

using namespace commands;

namespace {

bool Connected(TServer* Server) { return CheckConnected(Server); }

// A message as it may be shown: a secret word and "******" when more
// follows it. Secret: the message began with one.
std::string ShownMessage(const std::string& Message, bool& Secret)
{
    // FirstToken and RestOfLine work as a pair on the shared tokenizer line, so no other
    // tokenizing may come between them. "identify abc" gives "identify ******", "identify" alone
    // stays as it is but still sets Secret, and "hello abc" comes back unchanged.
    std::string word;
    FirstToken(Message, word);
    std::string rest;
    RestOfLine(rest);
    Secret = IsSecretWord(word);
    if (!Secret)
        return Message;
    return rest.empty() ? word : word + " ******";
}

// "PING" with the time as a decimal number of seconds.
void SendCtcpPing(TServer* Server, const std::string& Nick)
{
    // A CTCP PING is answered with the same argument, so the sending time travels in the request
    // and the reply can be timed without keeping a list of open pings.
    const std::string stamp = rtl::FloatToStr(DateTimeToUnixTime(rtl::Now()));
    Server->SendLine("PRIVMSG " + Nick + " :\x01" "PING " + stamp + "\x01");
}

// An own message that is shown where its target's window is, else in the
// active window.
void ShowOwnMessage(TServer* Server, const std::string& Target, const std::string& Shown)
{
    ISessionWindows* w = SessionWindows();
    const TChannel* channel = FindChannel(Server, Target);
    // Either test is enough: a joined channel that has its window, or a window that the session
    // windows know under the target's name, such as a query. With neither, the line goes to the
    // active window and names the target, as it would otherwise be unclear who was addressed.
    if ((channel && channel->Window) || (w && w->HasWindow(Server, Target))) {
        std::string own;
        Server->FormatNick(Server->Nick, own, true, "");
        EchoTarget("<" + own + "> " + Shown, ltOwn, Target, Server);
        return;
    }
    EchoActive("-> *" + Target + "* " + Shown, ltOwn);
}

// Command is the protocol word that is sent, while Word is the typed command's name and is used
// only in the usage line.
void SendOperMessage(TServer* Server, const std::string& Args, const char* Command,
                     const char* Word)
{
    if (!Connected(Server))
        return;
    if (Args.empty()) {
        EchoCommandUsage(Word, "Message");
        return;
    }
    Server->SendLine(std::string(Command) + " :" + Args);
}

void SendServiceCommand(TServer* Server, const std::string& Args, const char* Word)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    // The words are split only for this test; the server gets Args exactly as typed. Nothing is
    // echoed here, so dropping the line from the input history is all the hiding that is needed.
    if (IsSecretWord(w.W(1)))
        ForgetTypedLine();
    Server->SendLine(std::string(Word) + " " + Args);
}

} // namespace

// ---- secrets ----------------------------------------------------------------------

bool IsSecretWord(const std::string& Word)
{
    static const char* const kWords[] = {"op", "ident", "addhost", "pass", "identify", "register",
                                         "ghost"};
    // The whole word is compared without regard to case: "IDENTIFY" matches, "operator" does not
    // match "op".
    for (const char* k : kWords)
        if (rtl::SameText(Word, k))
            return true;
    return false;
}

// The result is for display only, and a caller that sends must send its own unmasked text. The
// command is compared in upper case but put back as it was typed, and a line in which nothing is
// hidden is returned unchanged with Masked false.
std::string MaskSecrets(const std::string& Line, bool& Masked)
{
    Masked = false;
    const TWords w(Line);
    const std::string command = rtl::UpperCase(w.W(1));
    if (command == "PASS" && !w.Rest(1).empty()) {
        Masked = true;
        return w.W(1) + " ******";
    }
    // The name given to OPER stays readable: "OPER joe abc" becomes "OPER joe ******", and "OPER
    // joe" has nothing to hide.
    if (command == "OPER" && !w.Rest(2).empty()) {
        Masked = true;
        return w.W(1) + " " + w.W(2) + " ******";
    }
    if (command == "PRIVMSG" || command == "NOTICE") {
        std::string text = w.Rest(2);
        // The protocol's leading colon must go first, or ":identify" would not match the secret
        // word "identify". It is put back below, so "PRIVMSG X :identify abc" becomes "PRIVMSG X
        // :identify ******".
        if (!text.empty() && text[0] == ':')
            text.erase(0, 1);
        bool secret = false;
        const std::string shown = ShownMessage(text, secret);
        // A secret word with nothing behind it hides nothing, so the line is not reported as
        // masked.
        if (!secret || shown == text)
            return Line;
        Masked = true;
        return w.W(1) + " " + w.W(2) + " :" + shown;
    }
    static const char* const kServices[] = {"NS", "CS", "MS", "NICKSERV", "CHANSERV", "MEMOSERV"};
    for (const char* service : kServices) {
        // Here the secret word is the second word, as in "NS identify abc", and it counts only
        // when something follows it.
        if (command == service && IsSecretWord(w.W(2)) && !w.Rest(2).empty()) {
            Masked = true;
            return w.W(1) + " " + w.W(2) + " ******";
        }
    }
    return Line;
}

void ForgetTypedLine()
{
    if (ISessionWindows* w = SessionWindows())
        w->ForgetLastLine();
}

// ---- messaging ---------------------------------------------------------------------

void CmdMsg(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    const std::string target = w.W(1);
    const std::string message = w.Rest(1);
    if (message.empty()) {
        EchoCommandUsage("msg", "Nickname Message");
        return;
    }
    bool secret = false;
    const std::string shown = ShownMessage(message, secret);
    // This comes before the branch for "=", so a password sent over a DCC chat leaves the input
    // history too.
    if (secret)
        ForgetTypedLine();
    // "=bob" addresses the DCC chat with "bob". That text goes over the chat's own connection, so
    // neither the echo nor the splitting for server lines below applies.
    if (target[0] == '=') {
        if (ISessionWindows* win = SessionWindows())
            win->SendDccChatText(Server, target.substr(1), message);
        return;
    }
    ShowOwnMessage(Server, target, shown);
    SendMessagePieces(Server, "PRIVMSG", target, message);
}

void CmdNotice(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.Rest(1).empty()) {
        EchoCommandUsage("notice", "Nickname Message");
        return;
    }
    bool secret = false;
    const std::string shown = ShownMessage(w.Rest(1), secret);
    if (secret)
        ForgetTypedLine();
    EchoActive("-> -" + w.W(1) + "- " + shown, ltNormal);
    SendMessagePieces(Server, "NOTICE", w.W(1), w.Rest(1));
}

void CmdQuery(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("query", "Nickname [Message]");
        return;
    }
    bool secret = false;
    const std::string shown = ShownMessage(w.Rest(1), secret);
    // The usual path hands the unmasked text to SendQueryText. It is taken only when the first
    // word is not secret; a lone "identify" goes the other way, although nothing in it is masked.
    if (!secret) {
        Server->SendQueryText(w.W(1), w.Rest(1));
        return;
    }
    // The window opens as always; the message goes whole, shown masked.
    ForgetTypedLine();
    // The empty text opens the query without sending the message. It must come before
    // ShowOwnMessage, which looks for that window to decide where the masked line goes.
    Server->SendQueryText(w.W(1), "");
    ShowOwnMessage(Server, w.W(1), shown);
    SendMessagePieces(Server, "PRIVMSG", w.W(1), w.Rest(1));
}

void CmdMe(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    if (Args.empty()) {
        EchoCommandUsage("me", "Action");
        return;
    }
    const TLastChat last = LastChat();
    if (last.Target.empty() || last.Kind == TChatKind::None || last.Kind == TChatKind::Status) {
        MustBeOnChannel();
        return;
    }
    // The literal is split on purpose: A and C are hexadecimal digits, so "\x01ACTION" written in
    // one piece would read "\x01AC" as a single escape.
    const std::string action = "\x01" "ACTION " + Args + "\x01";
    // A DCC chat carries the action without a PRIVMSG head, since its connection has only one
    // other end.
    if (last.Kind == TChatKind::DccChat) {
        if (ISessionWindows* w = SessionWindows())
            w->SendDccChatLine(Server, last.Target, action);
    } else {
        Server->SendLine("PRIVMSG " + last.Target + " :" + action);
    }
    std::string own = Server->Nick;
    // The nick is formatted for the channel only when the target is one; elsewhere the plain nick
    // is shown.
    if (IsChannel(last.Target))
        Server->FormatNick(Server->Nick, own, false, last.Target);
    EchoActive("* " + own + " " + Args, ltAction);
}

// There is no connection check and no usage line here; an empty text is ignored and the rest is
// left to SayText.
void CmdSay(TServer*, const std::string& Args)
{
    if (Args.empty())
        return;
    if (ISessionWindows* w = SessionWindows())
        w->SayText(Args);
}

void CmdAmsg(TServer* Server, const std::string& Args)
{
    if (Connected(Server) && !Args.empty())
        Server->Channels->SayToAll(Args);
}

void CmdAme(TServer* Server, const std::string& Args)
{
    if (Connected(Server) && !Args.empty())
        Server->Channels->ActionToAll(Args);
}

void CmdCtcp(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    const std::string kind = rtl::UpperCase(w.W(2));
    if (kind.empty()) {
        EchoCommandUsage("ctcp", "Nickname Command [Message]");
        return;
    }
    // PING is caught apart because its argument must be the sending time; what was typed after the
    // word is not sent.
    if (kind == "PING") {
        EchoActive("-> [" + w.W(1) + "] PING", ltCTCP);
        SendCtcpPing(Server, w.W(1));
        return;
    }
    // The CTCP word is sent in upper case and its arguments as typed: "bob version" sends
    // "VERSION", and "bob foo Bar" sends "FOO Bar".
    const std::string text = w.Rest(2).empty() ? kind : kind + " " + w.Rest(2);
    Server->SendLine("PRIVMSG " + w.W(1) + " :\x01" + text + "\x01");
    EchoActive("-> [" + w.W(1) + "] " + text, ltCTCP);
}

void CmdPing(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("ping", "Nickname");
        return;
    }
    SendCtcpPing(Server, w.W(1));
    EchoActive("-> [" + w.W(1) + "] PING", ltCTCP);
}

void CmdPage(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("page", "Nick [Reason]");
        return;
    }
    const std::string& reason = w.Rest(1);
    if (reason.empty()) {
        Server->SendLine("PRIVMSG " + w.W(1) + " :\x01" "PAGE\x01");
        EchoActive("* " + w.W(1) + " has been paged", ltInfo2);
        return;
    }
    Server->SendLine("PRIVMSG " + w.W(1) + " :\x01" "PAGE " + reason + "\x01");
    EchoActive("* " + w.W(1) + " has been paged (" + reason + ")", ltInfo2);
}

void CmdWhisper(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    const TWords w(Args);
    // All three parts are required, so "#a bob" without a message gives the usage. "#a bob,joe hi"
    // is sent as "whisper #a bob,joe :hi".
    if (w.W(1).empty() || w.W(2).empty() || w.Rest(2).empty()) {
        EchoCommandUsage("whisper", "#Channel Nick1,Nick2... Message");
        return;
    }
    Server->SendLine("whisper " + w.W(1) + " " + w.W(2) + " :" + w.Rest(2));
    EchoActive("-> Whisper: *" + w.W(1) + ":" + w.W(2) + "* " + w.Rest(2), ltNormal);
}

void CmdOnotice(TServer* Server, const std::string& Args)
{
    if (!Connected(Server))
        return;
    if (Args.empty()) {
        EchoCommandUsage("onotice", "Message");
        return;
    }
    const std::string name = ChannelOrRefuse();
    if (name.empty())
        return;
    // The active window may name a channel that this session does not have in its list; that gets
    // the same refusal as a window that is no channel.
    if (TChannel* channel = FindChannel(Server, name))
        channel->Users->NoticeOps(Args);
    else
        MustBeOnChannel();
}

void CmdWallops(TServer* Server, const std::string& Args) { SendOperMessage(Server, Args, "WALLOPS", "wallops"); }
void CmdLocops(TServer* Server, const std::string& Args) { SendOperMessage(Server, Args, "LOCOPS", "locops"); }
void CmdOperwall(TServer* Server, const std::string& Args) { SendOperMessage(Server, Args, "OPERWALL", "operwall"); }

void CmdRaw(TServer* Server, const std::string& Args)
{
    if (!CheckNotDisconnected(Server))
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("quote|raw", "ServerCommand");
        return;
    }
    // ISON goes out without an echo in the active window, and its command word is always sent in
    // upper case.
    if (rtl::SameText(w.W(1), "ison")) {
        Server->SendLine("ISON " + w.Rest(1));
        return;
    }
    bool masked = false;
    const std::string shown = MaskSecrets(Args, masked);
    if (masked)
        ForgetTypedLine();
    // Only the echo uses the masked text; the server gets Args untouched, as a password replaced
    // by asterisks would be refused.
    EchoActive("-> Server: " + shown, ltNormal);
    Server->SendLine(Args);
}

void CmdIson(TServer* Server, const std::string& Args)
{
    if (!CheckNotDisconnected(Server))
        return;
    if (Args.empty()) {
        EchoCommandUsage("ison", "nick1 [nick2...]");
        return;
    }
    Server->SendLine("ISON " + Args);
}

void CmdNs(TServer* Server, const std::string& Args) { SendServiceCommand(Server, Args, "NS"); }
void CmdNickserv(TServer* Server, const std::string& Args) { SendServiceCommand(Server, Args, "nickserv"); }
void CmdChanserv(TServer* Server, const std::string& Args) { SendServiceCommand(Server, Args, "chanserv"); }
void CmdMemoserv(TServer* Server, const std::string& Args) { SendServiceCommand(Server, Args, "memoserv"); }
