// The transport of one IRC server connection: connects (directly or through
// a SOCKS server), runs the ident server during registration, sends the
// registration lines, cuts the received bytes into lines and parses each
// line into prefix, command and parameters. Numeric replies and the known
// commands go to two virtual operations; the session derives from this
// class and overrides all of them. It knows nothing of channels, windows or
// scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/Classes.h"
#include "rtl/System.h"

namespace platform {
class TWSocket;
}
namespace rtl {
class TTimer;
}
class TDccSocket;
class TKelvIdent;
class TServer;
class TUserProfile;

enum TConnectionState : uint8_t {
    csDisconnected = 0,
    csConnecting = 1, // DNS look-up and TCP connect under way
    csLoggingOn = 2,  // connected, registration sent, waiting for 001
    csLoggedOn = 3,   // 001 received (set by the session)
};

// The command words handed to CommandReceived; the index is the Index
// argument.
constexpr int IRCCommandCount = 18;
extern const char* const IRCCommandNames[IRCCommandCount];

// Fields of LineFields: 0 the prefix, 1 the command, 2 to 25 the parameters.
constexpr int LineFieldCount = 26;
// Longest text kept after a word is taken off a line (bytes; a UTF-8
// sequence is never split).
constexpr size_t MaxLineText = 512;
// Unterminated received text beyond this many bytes is handed on as a line
// of its own, so a peer that never sends a line feed cannot grow the buffer
// without bound.
constexpr size_t MaxPendingText = 64 * 1024;
// Lines of one connection nest at most this deep (a handler that pumps gets
// the next lines handled inside it); deeper, they wait for a running pass.
constexpr int MaxReceiveDepth = 16;
// The profile gets an adopted nick at once, then at most once per this many
// milliseconds (the newest nick), and at the disconnect.
constexpr int NickWriteIntervalMs = 1000;

class TIRCSocket : public rtl::TObject {
    RTL_CLASS(TIRCSocket, rtl::TObject)
public:
    TIRCSocket();
    ~TIRCSocket() override;
    TIRCSocket(const TIRCSocket&) = delete;
    TIRCSocket& operator=(const TIRCSocket&) = delete;

    // ---- fields ----------------------------------------------------------
    // The server answered the IRCX probe (set by the session); cleared when
    // registration starts.
    bool IsIRCX = false;
    // The ident server made by Connect; null when none.
    std::unique_ptr<TKelvIdent> IdentServer;
    // The connection's own nick.
    std::string Nick;
    // The server to connect to; the session replaces it by the 001 sender.
    std::string Host;
    // Sent as PASS instead of the profile's password when not empty.
    std::string Password;
    // The profile's stored password may be sent (only to the profile's own
    // server: a session opened on another host never gets it).
    bool UseProfilePassword = true;
    int32_t Port = 0;
    // Command word and everything after it (at most 512 bytes) of the
    // current line.
    std::string Command;
    std::string Params;
    // The current line: prefix, command, up to 24 parameters (26 entries).
    rtl::TStringList LineFields;
    // The prefix after "!" (the whole prefix when it has none); the prefix
    // before "!" (empty when it has none).
    std::string UserHost;
    std::string LineNick;

    // ---- operations ------------------------------------------------------
    // Stores the profile, takes Host from its server, then ProfileChanged.
    // A shared profile is held while the connection uses it.
    void SetProfile(TUserProfile* Profile);
    TUserProfile* GetProfile() const { return profile_; }
    // Sets Nick and writes it to the profile when it differs there; writes
    // that follow within NickWriteIntervalMs are coalesced into one.
    void SetNick(const std::string& Nick);
    // Writes a coalesced nick that is still due (done at the disconnect).
    void SaveNick();
    // Asks for Nick in place of one in use while logging on. That nick
    // serves this connection only: it is not written to the profile (a
    // later change to another nick is).
    void SendFallbackNick(const std::string& Nick);
    bool IsConnected() const { return state_ != csDisconnected; }
    TConnectionState State() const { return state_; }
    // Stores a changed state and shows it (connection pane, "* Disconnected").
    void SetState(TConnectionState NewState);
    // A graceful close when logged on and not Abort, else an abort; then
    // csDisconnected.
    void Disconnect(bool Abort);
    void SendLine(const std::string& Text) { WriteLine(Text); }
    // Sends Text up to its first CR, LF or NUL, cut to 510 bytes (no UTF-8
    // sequence split), followed by CR LF; dropped while disconnected.
    void WriteLine(const std::string& Text);

    // Received text not yet ended by a line feed; empty at every Connect.
    std::string Buffer() const { return buffer_.substr(bufferStart_); }
    // Appends received bytes to the buffer and hands on each complete line
    // (what every read of the socket does). Re-entrant: while a handler
    // pumps, the lines after its own are handled inside it (in order, each
    // once), at most MaxReceiveDepth passes deep.
    void ReceiveText(std::string_view Bytes);
    // Parses Line into the fields and hands it to NumericReceived or
    // CommandReceived; other lines are dropped.
    void HandleLine(const std::string& Line);
    // Fills LineNick, UserHost, Command, Params and LineFields from Line.
    void ParseLine(const std::string& Line);

    // The socket (owned).
    platform::TWSocket& Socket() const { return *socket_; }

    // ---- virtual operations, in slot order -------------------------------
    virtual void NumericReceived(int Numeric, const std::string& Params, const std::string& Nick,
                                 const std::string& UserHost);
    virtual void CommandReceived(int Index, const std::string& Params, const std::string& Nick,
                                 const std::string& UserHost, const std::string& Command);
    virtual void ProfileChanged();
    virtual void DccConnected(TDccSocket* Dcc);
    virtual void DccClosed(TDccSocket* Dcc, uint16_t Error);
    virtual void DccFreeStream(TDccSocket* Dcc);
    virtual void DccChatLine(TDccSocket* Dcc, const std::string& Line);
    virtual void DccGetProgress(TDccSocket* Dcc);
    virtual void DccSendProgress(TDccSocket* Dcc);
    // The connect completed: registers. A failed connect (Error not 0) is
    // reported through SessionClosed instead.
    virtual void SessionConnected(rtl::TObject* Sender, uint16_t Error);
    virtual void SocketError(rtl::TObject* Sender, int Error);
    virtual void SessionClosed(rtl::TObject* Sender, uint16_t Error);
    // Starts a connection to Host:Port (aborting one under way).
    virtual void Connect();

    // The session this connection is (null for a bare connection); the
    // target of its status lines.
    virtual TServer* AsServer() { return nullptr; }

protected:
    // Writes bytes to the socket (the one place a line leaves).
    virtual void SendData(const std::string& Bytes);

private:
    void DnsLookupDone(int Error);
    void DataAvailable(int Error);
    // Hands on the buffered lines from the event loop (once while queued),
    // then reads on.
    void QueueReceive();
    // The text not yet handed on holds a line feed.
    bool HasWholeLine() const;
    void HandleSessionClosed(int Error);
    void HandleSocketError(int Error);
    void SocksError(int Error, const std::string& Msg);
    void IdentRequested(rtl::TObject* Sender, const std::string& Addr, const std::string& Request,
                        std::string& Reply);
    // Each connection attempt ends once: the first of a close, an error or
    // a failed connect or look-up is reported, later ones are ignored.
    void ReportClosed(rtl::TObject* Sender, uint16_t Error);
    void ReportError(rtl::TObject* Sender, int Error);
    // The dotted local address for the USER line.
    std::string LocalAddress() const;

    TConnectionState state_ = csDisconnected;
    TUserProfile* profile_ = nullptr;
    std::shared_ptr<TUserProfile> profileHold_; // profile_ when it is shared
    std::unique_ptr<platform::TWSocket> socket_;
    std::string buffer_;
    size_t bufferStart_ = 0; // start of the text not yet handed on
    std::unique_ptr<rtl::TTimer> nickTimer_; // runs while a nick write is coalesced
    std::string fallbackNick_;               // asked for in place of a nick in use
    int receiveDepth_ = 0;
    bool receiveQueued_ = false;
    // LineFields from 2 up to this were filled by the last ParseLine.
    int filledFields_ = LineFieldCount;
    std::string fieldScratch_;
    bool endReported_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Value when its trimmed form is not empty, else "Kelvarn".
std::string DefaultIfBlank(const std::string& Value);
// Text up to its first CR, LF or NUL.
std::string FirstLineOf(std::string_view Text);
