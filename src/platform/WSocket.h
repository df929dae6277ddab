// An asynchronous TCP socket over QTcpSocket and QHostInfo, with a SOCKS 4,
// 4a and 5 client. Errors are reported once each, in the Winsock numbering
// the program uses (10053, 10054, 10060, 10061, 10065, 11001, ...).
//
// Every notification comes from the event loop (never from inside the call
// that started the work), except the close reported by Abort and by a
// Connect or Adopt that replaces an open connection. Each Connect ends in
// exactly one of:
//   - OnSessionConnected(Error != 0): no connection was made (look-up failed,
//     refused, unreachable, bad settings: 10022). Nothing follows.
//   - OnSocksError(Code, Text), then OnSessionClosed(Code): the SOCKS server
//     was reached but refused or broke the negotiation. OnSessionConnected is
//     not reported at all.
//   - OnSocksConnected(0) (through SOCKS only), then OnSessionConnected(0);
//     later exactly one OnSessionClosed(Error) when the connection ends, by
//     either side (0 for an orderly close or Close/Abort, 10054 for a reset).
// Close or Abort before that outcome cancels the attempt silently.
// A handler may delete the socket or start a new Connect; nothing of the old
// attempt is reported afterwards. OnDataAvailable is not nested unless
// NestedData is set: bytes that arrive while it pumps the event loop are
// handed on after it returns. A close is reported after the outermost call
// has returned.
//
// Reading is bounded: at most ReadBufferLimit received bytes wait in the
// socket (beyond that the kernel holds them and TCP slows the peer), and
// each OnDataAvailable hands on at most that many; bytes left over are
// offered again from the event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/System.h"

class QHostInfo;
class QTcpSocket;

namespace platform {

// Winsock error numbers.
enum : int {
    WSAEINTR = 10004,
    WSAEACCES = 10013,
    WSAEINVAL = 10022,
    WSAEWOULDBLOCK = 10035,
    WSAEALREADY = 10037,
    WSAEMSGSIZE = 10040,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// SOCKS negotiation errors (reported through OnSocksError with a text).
enum : int {
    socksProtocolError = 20001,
    socksVersionError = 20002,
    socksAuthMethodError = 20003,
    socksGeneralFailure = 20004,
    socksConnectionNotAllowed = 20005,
    socksNetworkUnreachable = 20006,
    socksHostUnreachable = 20007,
    socksConnectionRefused = 20008,
    socksTtlExpired = 20009,
    socksUnknownCommand = 20010,
    socksUnknownAddressType = 20011,
    socksRejectedOrFailed = 20012,
    socksIdentdUnreachable = 20013, // SOCKS 4 reply 92
    socksIdentdMismatch = 20014,    // SOCKS 4 reply 93
    socksAuthenticationFailed = 20015,
};

enum class TSocketState { wsClosed, wsDnsLookup, wsConnecting, wsSocksConnecting, wsConnected };

enum class TSocksAuthentication { socksNoAuthentication, socksAuthenticateUsercode };

class TWSocket : public QObject, public rtl::TObject {
    Q_OBJECT
    RTL_CLASS(TWSocket, rtl::TObject)
public:
    explicit TWSocket(QObject* parent = nullptr);
    ~TWSocket() override;

    // ---- settings, read when Connect is called ----
    std::string Addr;  // dotted address (or host name, resolved first) to connect to
    std::string Port;  // decimal port text
    // SOCKS: an empty SocksServer connects directly.
    std::string SocksServer;
    std::string SocksPort = "1080";
    std::string SocksLevel = "5"; // "4", "4a" or "5"
    std::string SocksUsercode;
    std::string SocksPassword; // never printed
    TSocksAuthentication SocksAuthentication = TSocksAuthentication::socksNoAuthentication;
    // Milliseconds the SOCKS server has to finish the negotiation.
    int SocksTimeout = 60000;
    // Tells a reset (10054) from an orderly close; costs a second
    // descriptor per connection. Read at Connect and Adopt.
    bool DetectReset = true;

    // Received bytes held unread at most (and the most ReceiveStr takes).
    static constexpr int64_t ReadBufferLimit = 64 * 1024;
    // This socket's own bound in place of ReadBufferLimit (bulk transfers
    // take more per read); read at Connect and Adopt.
    int64_t ReadLimit = ReadBufferLimit;

    // ---- operations ----
    // Starts an asynchronous look-up of Host; OnDnsLookupDone reports it
    // (0, or 11001 unknown name, 11002 temporary failure, 11004 no address).
    // Names that resolve to both IPv4 and IPv6 give the IPv4 addresses first.
    // A new look-up replaces one in progress, which then reports nothing.
    void DnsLookup(const std::string& host);
    // Cancels a look-up in progress (no OnDnsLookupDone follows).
    void CancelDnsLookup();
    // The addresses of the last successful look-up, in dotted form.
    const std::vector<std::string>& DnsResultList() const { return dnsResults_; }
    std::string DnsResult() const { return dnsResults_.empty() ? std::string() : dnsResults_.front(); }

    // Connects to Addr:Port, through the SOCKS server when one is set; a host
    // name is resolved first (IPv4 preferred). SOCKS 4 needs an IPv4 address,
    // so a name is resolved here; 4a and 5 hand a name to the SOCKS server.
    // An open connection is aborted first (its OnSessionClosed(0) at once).
    // The outcome is reported as described above.
    void Connect();
    // Takes over an accepted connection (listening sockets use QTcpServer);
    // the socket becomes our child. No OnSessionConnected; bytes that came
    // before are handed on from the event loop, and so is a close.
    void Adopt(QTcpSocket* socket);
    // Graceful close: pending output is sent first, then OnSessionClosed(0)
    // (10060 when the peer takes none of it for 30 seconds). Send fails after it.
    void Close();
    // Writes what is queued now, waiting at most TimeoutMs (for the last line
    // of a connection that is about to be freed); true when nothing is left.
    bool Flush(int timeoutMs = 1000);
    // Immediate close: pending output is discarded; OnSessionClosed(0) is
    // reported before Abort returns.
    void Abort();

    // Queues bytes for sending; returns the count queued, -1 when not
    // connected (also during the SOCKS negotiation and after Close).
    int64_t Send(const std::string& data);
    int64_t SendStr(const std::string& data) { return Send(data); }
    // Takes the received bytes waiting, at most ReadBufferLimit of them.
    std::string ReceiveStr();
    // Send and ReceiveStr for bulk transfers: the bytes are handed over as
    // they are, not copied (Qt holds Data until it is written).
    int64_t SendBytes(const QByteArray& Data);
    QByteArray ReceiveBytes();
    int64_t RcvdCount() const;
    // Bytes queued but not yet written to the network.
    int64_t BufferedCount() const;

    TSocketState State() const { return state_; }
    int LastError() const { return lastError_; }
    // The addresses and ports of an open connection (dotted / decimal).
    std::string GetPeerAddr() const;
    int GetPeerPort() const;
    std::string GetXAddr() const; // local address
    int GetXPort() const;         // local port

    // Maps a QAbstractSocket error to its Winsock number.
    static int WinsockError(int qtSocketError);

    // ---- notifications (each exception goes to rtl::Application) ----
    // OnError: an error that left the connection open (rare; an error that
    // ends it is reported by OnSessionClosed alone). OnSocksConnected is
    // only called with 0.
    std::function<void(int Error)> OnDnsLookupDone;
    std::function<void(int Error)> OnSessionConnected;
    std::function<void(int Error)> OnSessionClosed;
    std::function<void(int Error)> OnDataAvailable;
    // OnDataAvailable may be entered again while it pumps the event loop
    // (its handler keeps the order of what it reads).
    bool NestedData = false;
    std::function<void()> OnDataSent; // the send buffer ran empty
    std::function<void(int Error)> OnError;
    std::function<void(int Error, const std::string& Msg)> OnSocksError;
    std::function<void(int Error)> OnSocksConnected;

private slots:
    // Every look-up reports here; the id tells whose it is.
    void HostFound(const QHostInfo& info);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    TSocketState state_ = TSocketState::wsClosed;
    int lastError_ = 0;
    std::vector<std::string> dnsResults_;
};

} // namespace platform
