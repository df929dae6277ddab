#include "core/IRCSocket.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTimer>

#include "core/kelvident.h"
#include "core/userprofile.h"
#include "platform/WSocket.h"
#include "rtl/Application.h"
#include "rtl/IniFiles.h"
#include "rtl/NestedScratch.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "rtl/Timer.h"
#include "utils/Output.h"
#include "utils/Token.h"

const char* const IRCCommandNames[IRCCommandCount] = {
    "PRIVMSG", "NOTICE", "JOIN",    "PART",  "KICK",  "MODE",   "NICK",  "QUIT", "INVITE",
    "KILL",    "PING",   "WALLOPS", "TOPIC", "ERROR", "CREATE", "KNOCK", "PROP", "WHISPER",
};

namespace {

// The fields HandleLine hands on, and the line ReceiveText cuts.
struct HandedFields {
    std::string Params, Nick, UserHost, Command;
};
struct ReceivedLine;

// The first MaxLineText bytes of Text, never ending inside a UTF-8 sequence.
std::string_view CutText(std::string_view text)
{
    return text.substr(0, rtl::Utf8SafeCut(text, MaxLineText));
}

// The dotted IPv4 form of Text, or empty when it is no IPv4 address.
std::string DottedIPv4(const std::string& text)
{
    QHostAddress a;
    if (text.empty() || !a.setAddress(QString::fromLatin1(text.c_str())))
        return {};
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok); // also the mapped form ::ffff:a.b.c.d
    if (!ok)
        return {};
    return QHostAddress(v4).toString().toStdString();
}

} // namespace

std::string DefaultIfBlank(const std::string& Value)
{
    return rtl::Trim(Value).empty() ? std::string("Kelvarn") : Value;
}

std::string FirstLineOf(std::string_view Text)
{
    const size_t end = Text.find_first_of(std::string_view("\r\n\0", 3));
    return std::string(Text.substr(0, end));
}

TIRCSocket::TIRCSocket()
    : socket_(std::make_unique<platform::TWSocket>()), nickTimer_(std::make_unique<rtl::TTimer>())
{
    nickTimer_->SetEnabled(false);
    nickTimer_->SetInterval(NickWriteIntervalMs);
    nickTimer_->OnTimer = [this] {
        nickTimer_->SetEnabled(false);
        SetNick(Nick);
    };
    for (int i = 0; i < LineFieldCount; ++i)
        LineFields.Add("");
    platform::TWSocket& s = *socket_;
    s.OnDnsLookupDone = [this](int e) { DnsLookupDone(e); };
    s.OnDataAvailable = [this](int e) { DataAvailable(e); };
    // A handler that pumps (a running script) still gets the lines after its own.
    s.NestedData = true;
    s.OnSessionClosed = [this](int e) { HandleSessionClosed(e); };
    s.OnSessionConnected = [this](int e) {
        if (endReported_)
            return; // the attempt already ended (aborted or failed)
        SessionConnected(socket_.get(), static_cast<uint16_t>(e));
    };
    s.OnError = [this](int e) { HandleSocketError(e); };
    s.OnSocksError = [this](int e, const std::string& msg) { SocksError(e, msg); };
    s.OnSocksConnected = [](int) {};
}

TIRCSocket::~TIRCSocket()
{
    *alive_ = false;
    rtl::Application.Guard([&] { SaveNick(); });
    IdentServer.reset();
    // The socket may be the one whose notification is running: no further
    // notifications, and it is freed once control is back in the event loop.
    platform::TWSocket* s = socket_.release();
    s->OnDnsLookupDone = nullptr;
    s->OnDataAvailable = nullptr;
    s->OnSessionClosed = nullptr;
    s->OnSessionConnected = nullptr;
    s->OnError = nullptr;
    s->OnSocksError = nullptr;
    s->OnSocksConnected = nullptr;
    s->OnDataSent = nullptr;
    s->CancelDnsLookup();
    s->Abort();
    s->deleteLater();
}

void TIRCSocket::SetProfile(TUserProfile* Profile)
{
    if (Profile != profile_)
        nickTimer_->SetEnabled(false); // the new profile's nick is adopted below
    profile_ = Profile;
    profileHold_ = Profile ? Profile->Shared() : nullptr;
    Host = Profile ? Profile->Server() : std::string();
    ProfileChanged();
}

void TIRCSocket::SetNick(const std::string& Value)
{
    // The nick the fallback asked for serves this connection only; any
    // other nick (one the user chose) is stored again.
    if (Value != fallbackNick_)
        fallbackNick_.clear();
    Nick = Value;
    if (!fallbackNick_.empty())
        return;
    // A write is due: it takes the newest nick when the interval ends.
    if (!profile_ || nickTimer_->Enabled() || profile_->Nick() == Value)
        return;
    profile_->WriteKey(kNick, Value);
    nickTimer_->SetEnabled(true);
}

void TIRCSocket::SaveNick()
{
    if (!nickTimer_->Enabled())
        return;
    nickTimer_->SetEnabled(false);
    if (profile_ && fallbackNick_.empty() && profile_->Nick() != Nick)
        profile_->WriteKey(kNick, Nick);
}

void TIRCSocket::SendFallbackNick(const std::string& Value)
{
    fallbackNick_ = Value;
    WriteLine("NICK " + Value);
}

void TIRCSocket::SetState(TConnectionState NewState)
{
    if (NewState == state_)
        return;
    state_ = NewState;
    switch (NewState) {
    case csConnecting:
        endReported_ = false; // a new attempt: its end is yet to be reported
        SetConnectionPane("Connecting...", TConnectionPicture::Unchanged);
        break;
    case csLoggingOn:
        SetConnectionPane("Logging on...", TConnectionPicture::Unchanged);
        break;
    case csLoggedOn:
        break;
    case csDisconnected: {
        rtl::Application.Guard([&] { SaveNick(); });
        fallbackNick_.clear();
        const std::string line = "* Disconnected";
        TServer* server = AsServer();
        EchoStatusOnce(server, line, ltServer);
        EchoChannelsOnce(server, line, ltServer);
        EchoActiveOnce(line, ltServer);
        const std::string text = "Disconnected from " + Host;
        ::SetStatusText(text);
        SetConnectionPane(text, TConnectionPicture::Disconnected);
        break;
    }
    }
}

void TIRCSocket::Disconnect(bool Abort)
{
    // Whatever the socket reports about this attempt from now on still
    // counts as its end (a graceful close reports through SessionClosed).
    socket_->CancelDnsLookup();
    if (state_ == csLoggedOn && !Abort)
        socket_->Close();
    else
        socket_->Abort();
    SetState(csDisconnected);
}

void TIRCSocket::WriteLine(const std::string& Text)
{
    if (!IsConnected())
        return;
    // One line of at most 512 bytes with its CR LF.
    std::string line = FirstLineOf(Text);
    line.resize(rtl::Utf8SafeCut(line, MaxLineText - 2));
    SendData(line + "\r\n");
}

void TIRCSocket::SendData(const std::string& Bytes) { socket_->SendStr(Bytes); }

// ---- virtual operations ---------------------------------------------------

void TIRCSocket::NumericReceived(int, const std::string&, const std::string&, const std::string&) {}

void TIRCSocket::CommandReceived(int, const std::string&, const std::string&, const std::string&,
                                 const std::string&)
{
}

void TIRCSocket::ProfileChanged()
{
    if (profile_)
        SetNick(profile_->Nick());
}

void TIRCSocket::DccConnected(TDccSocket*) {}
void TIRCSocket::DccClosed(TDccSocket*, uint16_t) {}
void TIRCSocket::DccFreeStream(TDccSocket*) {}
void TIRCSocket::DccChatLine(TDccSocket*, const std::string&) {}
void TIRCSocket::DccGetProgress(TDccSocket*) {}
void TIRCSocket::DccSendProgress(TDccSocket*) {}

void TIRCSocket::SessionConnected(rtl::TObject* Sender, uint16_t Error)
{
    if (state_ != csConnecting)
        return; // a late report of an attempt that was given up
    if (Error != 0) {
        ReportClosed(Sender, Error);
        return;
    }
    IsIRCX = false;
    SetState(csLoggingOn);
    if (IdentServer && socket_->State() == platform::TSocketState::wsConnected)
        IdentServer->SetConnectionPorts(socket_->GetXPort(), socket_->GetPeerPort());

    std::string pass = Password;
    if (pass.empty() && profile_ && UseProfilePassword)
        pass = profile_->Password();
    if (!pass.empty())
        WriteLine("PASS " + pass);
    WriteLine("ISIRCX");
    const std::string nick = profile_ ? profile_->Nick() : std::string();
    WriteLine("NICK " + DefaultIfBlank(nick));
    const std::string email = profile_ ? profile_->Email() : std::string();
    const std::string server = profile_ ? profile_->Server() : std::string();
    const std::string realName = profile_ ? profile_->RealName() : std::string();
    WriteLine("USER " + DefaultIfBlank(email) + " " + DefaultIfBlank(LocalAddress()) + " " +
              DefaultIfBlank(server) + " :" + DefaultIfBlank(realName));
}

void TIRCSocket::SocketError(rtl::TObject*, int) { SetState(csDisconnected); }

void TIRCSocket::SessionClosed(rtl::TObject*, uint16_t) { SetState(csDisconnected); }

void TIRCSocket::Connect()
{
    if (IsConnected())
        Disconnect(true);
    else if (socket_->State() != platform::TSocketState::wsClosed)
        socket_->Abort(); // left open after an error report
    // Nothing of an earlier connection's last line joins the new one.
    buffer_.clear();
    bufferStart_ = 0;
    SetState(csConnecting);

    platform::TWSocket& s = *socket_;
    s.SocksServer.clear();
    s.SocksUsercode.clear();
    s.SocksPassword.clear();
    s.SocksAuthentication = platform::TSocksAuthentication::socksNoAuthentication;
    if (profile_ && profile_->UseSocks()) {
        s.SocksServer = profile_->SockHost();
        s.SocksPort = rtl::IntToStr(profile_->SockPort());
        s.SocksLevel =
            profile_->SockProtocol() == 45 ? std::string("4a") : rtl::IntToStr(profile_->SockProtocol());
        s.SocksUsercode = profile_->SockID();
        s.SocksPassword = profile_->SockPass();
        if (!profile_->SockID().empty() && s.SocksLevel != "4")
            s.SocksAuthentication = platform::TSocksAuthentication::socksAuthenticateUsercode;
    }

    IdentServer.reset();
    if (profile_ && profile_->UseIdent()) {
        IdentServer = std::make_unique<TKelvIdent>();
        IdentServer->OnIdentRequest = [this](rtl::TObject* sender, const std::string& addr,
                                             const std::string& request, std::string& reply) {
            IdentRequested(sender, addr, request, reply);
        };
        IdentServer->Ident = profile_->IdentUserID();
        IdentServer->Port = rtl::IntToStr(profile_->IdentPort());
        IdentServer->System = profile_->IdentSystem();
        if (!IdentServer->Enabled())
            IdentServer->SetEnabled(true);
    }

    s.Port = rtl::IntToStr(Port);
    s.DnsLookup(Host);
}

// ---- socket notifications -------------------------------------------------

void TIRCSocket::DnsLookupDone(int Error)
{
    if (state_ != csConnecting || endReported_)
        return;
    if (Error != 0 || socket_->DnsResult().empty()) {
        ReportClosed(this, platform::WSAHOST_NOT_FOUND);
        return;
    }
    socket_->Addr = socket_->DnsResult();
    socket_->Connect();
}

void TIRCSocket::DataAvailable(int Error)
{
    if (Error != 0)
        return;
    // Inside a running pass the lines read so far go first (QueueReceive
    // reads on once they are handled), and passes nest only so deep.
    if (receiveDepth_ >= MaxReceiveDepth || (receiveDepth_ > 0 && HasWholeLine()))
        return;
    const std::string bytes = socket_->ReceiveStr();
    ReceiveText(bytes);
}

void TIRCSocket::HandleSessionClosed(int Error) { ReportClosed(socket_.get(), static_cast<uint16_t>(Error)); }

void TIRCSocket::HandleSocketError(int Error) { ReportError(socket_.get(), Error); }

void TIRCSocket::SocksError(int Error, const std::string& Msg)
{
    EchoStatus(AsServer(), "* Socks Error: " + Msg + " [" + rtl::IntToStr(Error) + "]", ltInfo2);
}

void TIRCSocket::ReportClosed(rtl::TObject* Sender, uint16_t Error)
{
    if (endReported_) {
        // A close after the end was reported (an abort, or the close that
        // follows an error) only makes sure the state says so.
        SetState(csDisconnected);
        return;
    }
    endReported_ = true;
    SessionClosed(Sender, Error);
}

void TIRCSocket::ReportError(rtl::TObject* Sender, int Error)
{
    if (endReported_) {
        SetState(csDisconnected);
        return;
    }
    endReported_ = true;
    SocketError(Sender, Error);
}

void TIRCSocket::IdentRequested(rtl::TObject*, const std::string& Addr, const std::string& Request,
                                std::string& Reply)
{
    if (profile_ && profile_->ShowIdent()) {
        EchoStatus(AsServer(), "* Ident request from: " + Addr + " " + Request, ltInfo2);
        EchoStatus(AsServer(), "* Ident reply sent: " + Reply, ltInfo2);
    }
    if (IdentServer)
        IdentServer->SetEnabled(false);
}

std::string TIRCSocket::LocalAddress() const
{
    if (socket_->State() == platform::TSocketState::wsConnected) {
        const std::string own = DottedIPv4(socket_->GetXAddr());
        if (!own.empty())
            return own;
    }
    return "127.0.0.1";
}

// ---- receiving and parsing ------------------------------------------------

void TIRCSocket::ReceiveText(std::string_view Bytes)
{
    buffer_.append(Bytes);
    if (receiveDepth_ >= MaxReceiveDepth)
        return; // a running pass takes them
    const std::shared_ptr<bool> alive = alive_;
    ++receiveDepth_;
    while (!rtl::Application.Terminated()) {
        const size_t lf = buffer_.find('\n', bufferStart_);
        // A copy: a handler that receives may move the buffer.
        const rtl::TNestedScratch<std::string, ReceivedLine> held;
        std::string& line = *held;
        if (lf == std::string::npos) {
            if (buffer_.size() - bufferStart_ <= MaxPendingText)
                break;
            line.assign(buffer_, bufferStart_);
            bufferStart_ = buffer_.size();
        } else {
            size_t end = lf;
            if (end > bufferStart_ && buffer_[end - 1] == '\r')
                --end;
            line.assign(buffer_, bufferStart_, end - bufferStart_);
            bufferStart_ = lf + 1;
        }
        if (!line.empty()) {
            // A handler that pumps goes on with the lines after this one.
            if (receiveDepth_ < MaxReceiveDepth && HasWholeLine())
                QueueReceive();
            // A handler's exception is reported; the lines after it go on.
            rtl::Application.Guard([&] { HandleLine(line); });
            if (!*alive)
                return; // freed by a handler
        }
    }
    // Handed-on text goes at the end of the outermost call, or earlier once
    // it is large (a handler that keeps receiving), never on every line.
    if (--receiveDepth_ == 0 || bufferStart_ >= MaxPendingText) {
        buffer_.erase(0, bufferStart_);
        bufferStart_ = 0;
    }
}

void TIRCSocket::QueueReceive()
{
    if (receiveQueued_)
        return;
    receiveQueued_ = true;
    // A pass further up the stack may hold the flag's owner while this
    // socket is destroyed: the flag itself tells.
    const auto gone = [alive = std::weak_ptr<bool>(alive_)] {
        const std::shared_ptr<bool> flag = alive.lock();
        return !flag || !*flag;
    };
    QTimer::singleShot(0, [this, gone] {
        if (gone())
            return;
        receiveQueued_ = false;
        rtl::Application.Guard([&] {
            ReceiveText({});
            // Bytes refused while those lines waited.
            if (!gone() && socket_->RcvdCount() > 0)
                DataAvailable(0);
        });
    });
}

bool TIRCSocket::HasWholeLine() const { return buffer_.find('\n', bufferStart_) != std::string::npos; }

void TIRCSocket::HandleLine(const std::string& Line)
{
    // The settings this line reads look at the clock once.
    const rtl::TIniClockHold clock;
    // Every server line becomes the client's one tokenizer line.
    TokenLine.assign(Line);
    ParseLine(Line);
    if (Command.empty())
        return;
    // Handlers may pump and so parse further lines: they get copies.
    const rtl::TNestedScratch<HandedFields> held;
    HandedFields& f = *held;
    f.Params.assign(Params);
    f.Nick.assign(LineNick);
    f.UserHost.assign(UserHost);
    int32_t numeric = -1;
    if (rtl::TryStrToInt(Command, numeric) && numeric >= 0) {
        const std::shared_ptr<bool> alive = alive_;
        NumericReceived(numeric, f.Params, f.Nick, f.UserHost);
        if (*alive)
            rtl::Application.ProcessMessages();
        return;
    }
    for (int i = 0; i < IRCCommandCount; ++i) {
        if (Command == IRCCommandNames[i]) {
            f.Command.assign(Command);
            CommandReceived(i, f.Params, f.Nick, f.UserHost, f.Command);
            return;
        }
    }
}

void TIRCSocket::ParseLine(const std::string& Line)
{
    LineNick.clear();
    UserHost.clear();
    Command.clear();
    Params.clear();

    // Views into Line; the fields are assigned in place, so a line costs no
    // allocation once they have grown.
    std::string_view rest(Line);
    const auto takeRest = [&](std::string_view after) { rest = CutText(after); };
    const auto putField = [this](int index, std::string_view text) {
        fieldScratch_.assign(text);
        LineFields.Put(index, fieldScratch_);
    };

    if (!rest.empty() && rest[0] == ':') {
        const size_t blank = rest.find(' ');
        const size_t prefixEnd = blank == std::string_view::npos ? rest.size() : blank;
        const std::string_view prefix = rest.substr(1, prefixEnd - 1);
        if (blank == std::string_view::npos)
            takeRest({});
        else
            takeRest(rest.substr(blank + 1));
        putField(0, prefix);
        const size_t bang = prefix.find('!');
        if (bang != std::string_view::npos) {
            LineNick.assign(prefix.substr(0, bang));
            UserHost.assign(CutText(prefix.substr(bang + 1)));
        } else {
            UserHost.assign(prefix);
        }
    } else {
        putField(0, {});
    }

    const size_t blank = rest.find(' ');
    if (blank != std::string_view::npos) {
        Command.assign(rest.substr(0, blank));
        takeRest(rest.substr(blank + 1));
        Params.assign(rest);
    } else {
        rest = {};
    }
    LineFields.Put(1, Command);

    int field = 2;
    while (!rest.empty() && field < LineFieldCount) {
        if (rest[0] == ':') {
            putField(field++, rest.substr(1));
            break;
        }
        const size_t next = rest.find(' ');
        if (next == std::string_view::npos) {
            putField(field++, CutText(rest));
            break;
        }
        putField(field++, rest.substr(0, next));
        rest = rest.substr(next + 1);
    }
    // Parameters beyond the 24th stay in Params only. Only the fields the
    // previous line filled need clearing.
    const int filled = field;
    for (; field < filledFields_; ++field)
        LineFields.Put(field, std::string());
    filledFields_ = filled;
}
