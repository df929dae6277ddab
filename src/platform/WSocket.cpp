#include "platform/WSocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "platform/SocksReply.h"
#include "rtl/Application.h"
#include "rtl/Text.h"

namespace platform {

namespace {

// A graceful close whose output the peer stops taking is dropped after this.
constexpr int kCloseTimeoutMs = 30000;

bool ParsePort(const std::string& text, quint16& port)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    unsigned value = 0;
    for (size_t i = b; i <= e; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    port = quint16(value);
    return true;
}

// An IPv4-mapped IPv6 address in its IPv4 form.
QHostAddress Plain(const QHostAddress& a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

std::string Dotted(const QHostAddress& a)
{
    return a.isNull() ? std::string() : rtl::FromQString(Plain(a).toString());
}

// IPv4 addresses first, order otherwise kept; duplicates dropped.
std::vector<QHostAddress> IPv4First(const QList<QHostAddress>& in)
{
    std::vector<QHostAddress> v4, v6;
    for (const QHostAddress& raw : in) {
        const QHostAddress a = Plain(raw);
        auto& list = a.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6;
        if (std::find(list.begin(), list.end(), a) == list.end())
            list.push_back(a);
    }
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

int LookupError(QHostInfo::HostInfoError e)
{
    switch (e) {
    case QHostInfo::NoError:
        return 0;
    case QHostInfo::HostNotFound:
        return WSAHOST_NOT_FOUND;
    default:
        return WSATRY_AGAIN;
    }
}

// Qt folds several connect failures into NetworkError; its text tells them apart.
int RefineNetworkError(const QString& text)
{
    const QString t = text.toLower();
    if (t.contains("timed out"))
        return WSAETIMEDOUT;
    if (t.contains("host unreachable") || t.contains("no route"))
        return WSAEHOSTUNREACH;
    if (t.contains("network unreachable"))
        return WSAENETUNREACH;
    if (t.contains("refused"))
        return WSAECONNREFUSED;
    return WSAENETDOWN;
}

// A second descriptor of a connected socket. Qt closes its own descriptor
// before it reports a remote close; this one still tells a reset (the
// connection is gone) from an orderly close (it waits for our close).
class ResetProbe {
public:
    ResetProbe() = default;
    ResetProbe(const ResetProbe&) = delete;
    ResetProbe& operator=(const ResetProbe&) = delete;
    ~ResetProbe() { Release(); }

    void Hold(qintptr fd)
    {
        Release();
        if (fd >= 0)
            fd_ = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    }
    bool WasReset() const
    {
        if (fd_ < 0)
            return false;
        tcp_info info{};
        socklen_t len = sizeof info;
        if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
            return false;
        return info.tcpi_state == TCP_CLOSE;
    }
    // Must follow every close of Qt's descriptor, or the connection stays open.
    void Release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

void Wipe(std::string& s)
{
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

} // namespace

// ---------------------------------------------------------------------------

struct TWSocket::Impl {
    using Socks = TSocksStage;

    explicit Impl(TWSocket* owner) : q(owner)
    {
        socksTimer.setSingleShot(true);
        QObject::connect(&socksTimer, &QTimer::timeout, q, [this] {
            if (socks != Socks::None)
                FailSocks(WSAETIMEDOUT, "The SOCKS server did not answer");
        });
        closeTimer.setSingleShot(true);
        QObject::connect(&closeTimer, &QTimer::timeout, q, [this] {
            if (opened && closing)
                EndConnection(WSAETIMEDOUT);
        });
    }

    TWSocket* q;

    // Look-up of DnsLookup. Look-ups report to HostFound by id: an aborted
    // one leaves nothing behind, as a functor handed to Qt would.
    int dnsId = -1;
    unsigned dnsGeneration = 0;
    std::function<void(const QHostInfo&)> dnsDone;

    // The current connection attempt or connection.
    unsigned generation = 0;   // bumped whenever the attempt is dropped
    QPointer<QTcpSocket> sock;
    int lookupId = -1;         // a look-up made by Connect
    std::function<void(const QHostInfo&)> lookupDone;
    bool opened = false;       // OnSessionConnected(0) was reported
    bool closing = false;      // Close was called; waiting for the output to drain
    int closeError = 0;        // error to report with OnSessionClosed
    std::string pending;       // bytes that came with the SOCKS reply

    // SOCKS negotiation.
    Socks socks = Socks::None;
    bool viaSocks = false;            // the attempt goes through a SOCKS server
    std::string socksIn;
    std::string level;                // "4", "4a" or "5"
    std::string targetName;           // the name to hand to the SOCKS server (4a/5)
    QHostAddress targetAddr;          // the address to hand to it (4/5)
    quint16 targetPort = 0;
    QTimer socksTimer;
    QTimer closeTimer;
    ResetProbe probe;

    // OnDataAvailable delivery.
    int dataDepth = 0; // OnDataAvailable calls running now
    bool dataQueued = false;
    uint64_t taken = 0; // bytes ReceiveStr has handed out
    bool closeWaits = false; // the connection ended; reported after its last bytes

    bool Writable() const { return q->state_ == TSocketState::wsConnected && sock && !closing; }

    // Received bytes, at most room of them (see ReceiveStr).
    template <class Bytes>
    Bytes Take(int64_t room);

    bool Alive(const QPointer<TWSocket>& self, unsigned gen) const
    {
        return self && generation == gen;
    }

    // Runs a notification; false when the socket died in it.
    template <class F>
    static bool Call(TWSocket* q, F&& f)
    {
        QPointer<TWSocket> self(q);
        rtl::Application.Guard(std::forward<F>(f));
        return !self.isNull();
    }

    // ---- teardown ----

    // Drops the Qt socket and every pending step of the attempt, silently.
    void Drop()
    {
        ++generation;
        if (lookupId >= 0) {
            QHostInfo::abortHostLookup(lookupId);
            lookupId = -1;
        }
        lookupDone = nullptr;
        socksTimer.stop();
        closeTimer.stop();
        if (sock) {
            QTcpSocket* s = sock;
            sock = nullptr;
            QObject::disconnect(s, nullptr, q, nullptr);
            s->abort();
            probe.Release();
            // It may be emitting the signal that brought us here: free it later.
            s->setParent(nullptr);
            s->deleteLater();
        }
        opened = false;
        closing = false;
        closeError = 0;
        socks = Socks::None;
        viaSocks = false;
        socksIn.clear();
        pending.clear();
        pending.shrink_to_fit();
        dataQueued = false;
        closeWaits = false;
        q->state_ = TSocketState::wsClosed;
    }

    // Ends the attempt with OnSessionConnected(Error) (nothing opened).
    void FailConnect(int error)
    {
        Drop();
        q->lastError_ = error;
        auto f = q->OnSessionConnected;
        if (f)
            Call(q, [&] { f(error); });
    }

    // Ends an open connection with one OnSessionClosed(Error).
    void EndConnection(int error)
    {
        Drop();
        if (error)
            q->lastError_ = error;
        auto f = q->OnSessionClosed;
        if (f)
            Call(q, [&] { f(error); });
    }

    // A refused or broken SOCKS step: OnSocksError, then the close.
    void FailSocks(int error, const std::string& msg)
    {
        Drop();
        q->lastError_ = error;
        const unsigned gen = generation;
        QPointer<TWSocket> self(q);
        auto f = q->OnSocksError;
        if (f && !Call(q, [&] { f(error, msg); }))
            return;
        if (!Alive(self, gen))
            return; // the handler started something new
        auto c = q->OnSessionClosed;
        if (c)
            Call(q, [&] { c(error); });
    }

    // ---- attempt ----

    // Resolves Name (IPv4 first) and calls Done with the addresses, or the error.
    template <class F>
    void Resolve(const std::string& name, F done)
    {
        QHostAddress literal;
        if (literal.setAddress(rtl::ToQString(name))) {
            done(std::vector<QHostAddress>{Plain(literal)}, 0);
            return;
        }
        if (name.empty()) {
            done(std::vector<QHostAddress>{}, WSAHOST_NOT_FOUND);
            return;
        }
        q->state_ = TSocketState::wsDnsLookup;
        const unsigned gen = generation;
        lookupDone = [this, gen, done](const QHostInfo& info) {
            if (generation != gen)
                return;
            const int err = LookupError(info.error());
            std::vector<QHostAddress> list = IPv4First(info.addresses());
            if (!err && list.empty())
                done(list, WSANO_DATA);
            else
                done(list, err);
        };
        lookupId = QHostInfo::lookupHost(rtl::ToQString(name), q, SLOT(HostFound(QHostInfo)));
    }

    void Start()
    {
        viaSocks = !q->SocksServer.empty();
        if (!ParsePort(q->Port, targetPort)) {
            FailConnect(WSAEINVAL);
            return;
        }
        if (!viaSocks) {
            const unsigned gen = generation;
            Resolve(q->Addr, [this, gen](const std::vector<QHostAddress>& list, int err) {
                if (generation != gen)
                    return;
                if (err)
                    FailConnect(err);
                else
                    Open(list.front(), targetPort);
            });
            return;
        }

        level = q->SocksLevel;
        for (char& c : level)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        quint16 proxyPort = 0;
        if ((level != "4" && level != "4a" && level != "5") || !ParsePort(q->SocksPort, proxyPort)) {
            FailConnect(WSAEINVAL);
            return;
        }
        targetName.clear();
        targetAddr.clear();
        QHostAddress literal;
        if (literal.setAddress(rtl::ToQString(q->Addr)))
            targetAddr = Plain(literal);
        else if (q->Addr.empty() || q->Addr.size() > 255 || q->Addr.find('\0') != std::string::npos) {
            FailConnect(q->Addr.empty() ? WSAHOST_NOT_FOUND : WSAEINVAL);
            return;
        } else
            targetName = q->Addr;

        const unsigned gen = generation;
        auto toProxy = [this, gen, proxyPort] {
            Resolve(q->SocksServer, [this, gen, proxyPort](const std::vector<QHostAddress>& list, int err) {
                if (generation != gen)
                    return;
                if (err)
                    FailConnect(err);
                else
                    Open(list.front(), proxyPort);
            });
        };
        // SOCKS 4 carries only an IPv4 address: a name is resolved here first.
        if (level == "4" && !targetName.empty()) {
            Resolve(targetName, [this, gen, toProxy](const std::vector<QHostAddress>& list, int err) {
                if (generation != gen)
                    return;
                auto v4 = std::find_if(list.begin(), list.end(), [](const QHostAddress& a) {
                    return a.protocol() == QAbstractSocket::IPv4Protocol;
                });
                if (err || v4 == list.end()) {
                    FailConnect(err ? err : WSAHOST_NOT_FOUND);
                    return;
                }
                targetAddr = *v4;
                targetName.clear();
                toProxy();
            });
            return;
        }
        toProxy();
    }

    void Open(const QHostAddress& addr, quint16 port)
    {
        auto* s = new QTcpSocket(q);
        s->setProxy(QNetworkProxy::NoProxy);
        Attach(s);
        q->state_ = TSocketState::wsConnecting;
        s->connectToHost(addr, port);
    }

    void Attach(QTcpSocket* s)
    {
        sock = s;
        // Qt stops reading from the kernel while this much waits unread.
        s->setReadBufferSize(q->ReadLimit > 0 ? q->ReadLimit : ReadBufferLimit);
        const unsigned gen = generation;
        QObject::connect(s, &QTcpSocket::connected, q, [this, gen] {
            if (generation == gen)
                Connected();
        });
        QObject::connect(s, &QTcpSocket::readyRead, q, [this, gen] {
            if (generation == gen)
                ReadyRead();
        });
        QObject::connect(s, &QTcpSocket::disconnected, q, [this, gen] {
            if (generation == gen)
                Disconnected();
        });
        QObject::connect(s, &QTcpSocket::errorOccurred, q, [this, gen](QAbstractSocket::SocketError e) {
            if (generation == gen)
                Error(e);
        });
        QObject::connect(s, &QTcpSocket::bytesWritten, q, [this, gen](qint64) {
            if (generation == gen)
                Written();
        });
    }

    void Connected()
    {
        if (sock && q->DetectReset)
            probe.Hold(sock->socketDescriptor());
        if (!viaSocks) {
            Established();
            return;
        }
        q->state_ = TSocketState::wsSocksConnecting;
        socksIn.clear();
        socksTimer.start(std::max(q->SocksTimeout, 1));
        if (level == "5")
            SendGreeting();
        else
            SendV4Request();
    }

    // The way to the peer is open: report it, then any bytes that came along.
    void Established()
    {
        socksTimer.stop();
        socks = Socks::None;
        opened = true;
        q->state_ = TSocketState::wsConnected;
        q->lastError_ = 0;
        const unsigned gen = generation;
        QPointer<TWSocket> self(q);
        if (viaSocks) {
            auto f = q->OnSocksConnected;
            if (f && !Call(q, [&] { f(0); }))
                return;
            if (!Alive(self, gen))
                return;
        }
        auto f = q->OnSessionConnected;
        if (f && !Call(q, [&] { f(0); }))
            return;
        if (!Alive(self, gen))
            return;
        if (q->RcvdCount() > 0)
            Deliver();
    }

    // ---- SOCKS ----

    void Write(const std::string& bytes)
    {
        if (sock)
            sock->write(bytes.data(), qint64(bytes.size()));
    }

    static void PutPort(std::string& out, quint16 port)
    {
        out += char(port >> 8);
        out += char(port & 0xFF);
    }

    bool UseAuth() const
    {
        return q->SocksAuthentication == TSocksAuthentication::socksAuthenticateUsercode;
    }

    void SendV4Request()
    {
        std::string out;
        out += char(4);
        out += char(1); // CONNECT
        PutPort(out, targetPort);
        const bool byName = !targetName.empty(); // only for 4a: 4 resolved it
        if (!byName && targetAddr.protocol() != QAbstractSocket::IPv4Protocol) {
            FailSocks(socksUnknownAddressType, "SOCKS 4 can only reach IPv4 addresses");
            return;
        }
        const quint32 ip = byName ? 1u : targetAddr.toIPv4Address();
        out += char(ip >> 24);
        out += char((ip >> 16) & 0xFF);
        out += char((ip >> 8) & 0xFF);
        out += char(ip & 0xFF);
        if (UseAuth())
            out += q->SocksUsercode.substr(0, q->SocksUsercode.find('\0'));
        out += '\0';
        if (byName) {
            out += targetName;
            out += '\0';
        }
        socks = Socks::V4Reply;
        Write(out);
    }

    void SendGreeting()
    {
        std::string out;
        out += char(5);
        if (UseAuth()) {
            out += char(2);
            out += char(0);
            out += char(2);
        } else {
            out += char(1);
            out += char(0);
        }
        socks = Socks::V5Method;
        Write(out);
    }

    void SendAuth()
    {
        const std::string& user = q->SocksUsercode;
        const std::string& pass = q->SocksPassword;
        if (user.empty() || user.size() > 255 || pass.size() > 255) {
            FailSocks(socksAuthenticationFailed, "The SOCKS user code or password is empty or too long");
            return;
        }
        std::string out;
        out += char(1);
        out += char(user.size());
        out += user;
        out += char(pass.size());
        out += pass;
        socks = Socks::V5Auth;
        Write(out);
        Wipe(out);
    }

    void SendV5Request()
    {
        std::string out;
        out += char(5);
        out += char(1); // CONNECT
        out += char(0);
        if (!targetName.empty()) {
            out += char(3);
            out += char(targetName.size());
            out += targetName;
        } else if (targetAddr.protocol() == QAbstractSocket::IPv4Protocol) {
            const quint32 ip = targetAddr.toIPv4Address();
            out += char(1);
            out += char(ip >> 24);
            out += char((ip >> 16) & 0xFF);
            out += char((ip >> 8) & 0xFF);
            out += char(ip & 0xFF);
        } else {
            const Q_IPV6ADDR ip6 = targetAddr.toIPv6Address();
            out += char(4);
            out.append(reinterpret_cast<const char*>(ip6.c), 16);
        }
        PutPort(out, targetPort);
        socks = Socks::V5Reply;
        Write(out);
    }

    // Consumes the SOCKS replies in socksIn, sending the next step or finishing.
    void ProcessSocks()
    {
        while (socks != Socks::None) {
            const TSocksStep step = ReadSocksReply(socks, socksIn, UseAuth());
            switch (step.Kind) {
            case TSocksStep::NeedMore:
                return;
            case TSocksStep::Failed:
                FailSocks(step.Error, step.Text);
                return;
            case TSocksStep::Connected:
                pending = socksIn.substr(step.Consumed);
                socksIn.clear();
                Established();
                return;
            case TSocksStep::Next:
                socksIn.erase(0, step.Consumed);
                if (socks == Socks::V5Method && step.Method == 2) {
                    QPointer<TWSocket> self(q);
                    SendAuth(); // may fail at once, and its handler free us
                    if (!self)
                        return;
                } else {
                    SendV5Request();
                }
                break;
            }
        }
    }

    // ---- Qt socket events ----

    void ReadyRead()
    {
        if (!sock)
            return;
        if (socks != Socks::None) {
            // Bounded by the read buffer limit.
            const QByteArray bytes = sock->readAll();
            socksIn.append(bytes.constData(), size_t(bytes.size()));
            ProcessSocks();
            return;
        }
        if (!opened)
            return;
        // Qt signals no read while its readyRead handler runs: a handler that
        // may be nested runs from the event loop instead.
        if (q->NestedData)
            QueueData();
        else
            Deliver();
    }

    // One OnDataAvailable, nested only with NestedData. Bytes it leaves (or
    // that came while it ran) are offered again from the event loop, so a
    // fast peer never holds the loop; a close waits until the bytes before
    // it are handed on, and until the outermost call has returned.
    void Deliver()
    {
        if (dataDepth > 0 && !q->NestedData)
            return; // offered again when the running handler returns
        if (!opened)
            return;
        QPointer<TWSocket> self(q);
        const unsigned gen = generation;
        const int64_t before = q->RcvdCount();
        const uint64_t takenBefore = taken;
        auto f = q->OnDataAvailable;
        if (before > 0 && f) {
            ++dataDepth;
            if (!Call(q, [&] { f(0); }))
                return;
            --dataDepth;
            if (!Alive(self, gen)) {
                // The handler started a new connection; its bytes wait for the loop.
                if (opened && q->RcvdCount() > 0)
                    QueueData();
                return;
            }
            if (!opened)
                return;
        }
        const int64_t after = q->RcvdCount();
        // Nothing taken and nothing new: wait for the next read (no spinning).
        const bool again = after > 0 && (taken != takenBefore || after != before);
        if (again) {
            QueueData();
            return;
        }
        if (closeWaits && dataDepth == 0)
            EndConnection(closeError);
    }

    void QueueData()
    {
        if (dataQueued)
            return;
        dataQueued = true;
        const unsigned gen = generation;
        QTimer::singleShot(0, q, [this, gen] {
            if (generation != gen)
                return;
            dataQueued = false;
            Deliver();
        });
    }

    // The connection ended: the bytes still unread go first, then the close.
    void CloseAfterData()
    {
        closeWaits = true;
        if (dataDepth == 0)
            Deliver();
    }

    void Written()
    {
        if (closing && closeTimer.isActive())
            closeTimer.start(kCloseTimeoutMs); // the peer still takes our output
        if (!sock || !opened || sock->bytesToWrite() > 0)
            return;
        auto f = q->OnDataSent;
        if (f)
            Call(q, [&] { f(); });
    }

    void Disconnected()
    {
        if (!closeError && probe.WasReset())
            closeError = WSAECONNRESET;
        probe.Release(); // Qt has closed its descriptor
        if (socks != Socks::None) {
            FailSocks(closeError ? closeError : socksProtocolError,
                      "The SOCKS server closed the connection");
            return;
        }
        if (!opened)
            return;
        CloseAfterData();
    }

    int Code(QAbstractSocket::SocketError e) const
    {
        if (e == QAbstractSocket::NetworkError && sock)
            return RefineNetworkError(sock->errorString());
        return WinsockError(int(e));
    }

    void Error(QAbstractSocket::SocketError e)
    {
        if (!sock)
            return;
        if (e == QAbstractSocket::RemoteHostClosedError) {
            // A close, not an error; a reset carries 10054.
            if (!closeError && probe.WasReset())
                closeError = WSAECONNRESET;
            probe.Release();
            return; // the disconnected signal follows
        }
        const int code = Code(e);
        if (socks != Socks::None) {
            FailSocks(code, "The connection to the SOCKS server failed: " +
                                rtl::FromQString(sock->errorString()));
            return;
        }
        if (!opened) {
            FailConnect(code);
            return;
        }
        if (!closeError)
            closeError = code;
        q->lastError_ = code;
        // Most errors end the connection (disconnected follows); one that leaves
        // it open is reported by itself.
        const unsigned gen = generation;
        QTimer::singleShot(0, q, [this, gen, code] {
            if (generation != gen || !sock)
                return;
            if (sock->state() == QAbstractSocket::ConnectedState) {
                closeError = 0;
                auto f = q->OnError;
                if (f)
                    Call(q, [&] { f(code); });
            } else {
                CloseAfterData();
            }
        });
    }
};

// ---------------------------------------------------------------------------

TWSocket::TWSocket(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>(this)) {}

TWSocket::~TWSocket()
{
    CancelDnsLookup();
    d_->Drop();
}

void TWSocket::DnsLookup(const std::string& host)
{
    CancelDnsLookup();
    const unsigned gen = ++d_->dnsGeneration;
    auto finish = [this, gen](std::vector<std::string> list, int err) {
        if (d_->dnsGeneration != gen)
            return;
        d_->dnsId = -1;
        if (!err)
            dnsResults_ = std::move(list);
        else
            lastError_ = err;
        auto f = OnDnsLookupDone;
        if (f)
            Impl::Call(this, [&] { f(err); });
    };
    QHostAddress literal;
    if (literal.setAddress(rtl::ToQString(host)) || host.empty()) {
        // Known at once; reported from the event loop like every look-up.
        std::vector<std::string> list;
        if (!host.empty())
            list.push_back(Dotted(literal));
        const int err = host.empty() ? WSAHOST_NOT_FOUND : 0;
        QTimer::singleShot(0, this, [finish, list, err] { finish(list, err); });
        return;
    }
    d_->dnsDone = [finish](const QHostInfo& info) {
        int err = LookupError(info.error());
        std::vector<std::string> list;
        for (const QHostAddress& a : IPv4First(info.addresses()))
            list.push_back(Dotted(a));
        if (!err && list.empty())
            err = WSANO_DATA;
        finish(std::move(list), err);
    };
    d_->dnsId = QHostInfo::lookupHost(rtl::ToQString(host), this, SLOT(HostFound(QHostInfo)));
}

void TWSocket::HostFound(const QHostInfo& info)
{
    const int id = info.lookupId();
    std::function<void(const QHostInfo&)> done;
    if (id >= 0 && id == d_->dnsId) {
        done = std::move(d_->dnsDone);
        d_->dnsDone = nullptr;
        d_->dnsId = -1;
    } else if (id >= 0 && id == d_->lookupId) {
        done = std::move(d_->lookupDone);
        d_->lookupDone = nullptr;
        d_->lookupId = -1;
    }
    if (done)
        rtl::Application.Guard([&] { done(info); });
}

void TWSocket::CancelDnsLookup()
{
    ++d_->dnsGeneration;
    if (d_->dnsId >= 0) {
        QHostInfo::abortHostLookup(d_->dnsId);
        d_->dnsId = -1;
    }
    d_->dnsDone = nullptr;
}

void TWSocket::Connect()
{
    if (d_->opened) {
        QPointer<TWSocket> self(this);
        Abort(); // reports the close of the old connection
        if (!self)
            return;
    }
    d_->Drop();
    lastError_ = 0;
    state_ = TSocketState::wsConnecting;
    // Started from the event loop, so every outcome arrives after Connect returns.
    const unsigned gen = d_->generation;
    QTimer::singleShot(0, this, [this, gen] {
        if (d_->generation == gen)
            d_->Start();
    });
}

void TWSocket::Adopt(QTcpSocket* socket)
{
    if (d_->opened) {
        QPointer<TWSocket> self(this);
        Abort();
        if (!self) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
    }
    d_->Drop();
    lastError_ = 0;
    if (!socket)
        return;
    socket->setParent(this);
    d_->Attach(socket);
    if (DetectReset && socket->state() == QAbstractSocket::ConnectedState)
        d_->probe.Hold(socket->socketDescriptor());
    d_->opened = true;
    state_ = TSocketState::wsConnected;
    // Bytes or a close that came before the take-over are handed on from the loop.
    const unsigned gen = d_->generation;
    QTimer::singleShot(0, this, [this, gen] {
        if (d_->generation != gen || !d_->sock)
            return;
        if (d_->sock->state() == QAbstractSocket::UnconnectedState)
            d_->CloseAfterData();
        else if (RcvdCount() > 0)
            d_->Deliver();
    });
}

void TWSocket::Close()
{
    if (!d_->opened) {
        d_->Drop(); // an attempt that has not connected yet ends silently
        return;
    }
    if (d_->closing || !d_->sock)
        return;
    d_->closing = true;
    d_->closeTimer.start(kCloseTimeoutMs);
    // Qt sends what is queued, then closes; disconnected reports the close.
    d_->sock->disconnectFromHost();
}

bool TWSocket::Flush(int timeoutMs)
{
    QTcpSocket* s = d_->sock;
    if (!d_->opened || !s || s->state() != QAbstractSocket::ConnectedState)
        return false;
    s->flush();
    if (s->bytesToWrite() > 0)
        s->waitForBytesWritten(timeoutMs);
    return s->bytesToWrite() == 0;
}

void TWSocket::Abort()
{
    if (!d_->opened) {
        d_->Drop();
        return;
    }
    d_->EndConnection(0);
}

int64_t TWSocket::Send(const std::string& data)
{
    if (!d_->Writable())
        return -1;
    return data.empty() ? 0 : d_->sock->write(data.data(), qint64(data.size()));
}

int64_t TWSocket::SendBytes(const QByteArray& Data)
{
    if (!d_->Writable())
        return -1;
    return Data.isEmpty() ? 0 : d_->sock->write(Data);
}

template <class Bytes>
Bytes TWSocket::Impl::Take(int64_t room)
{
    Bytes out;
    if (!pending.empty()) {
        // What came with the SOCKS reply (within the limit) goes first.
        const size_t n = std::min(size_t(room), pending.size());
        out.append(pending.data(), static_cast<decltype(out.size())>(n));
        pending.erase(0, n);
        room -= int64_t(n);
    }
    QTcpSocket* s = sock;
    if (room > 0 && s && socks == Socks::None) {
        const qint64 n = std::min<qint64>(room, s->bytesAvailable());
        if constexpr (std::is_same_v<Bytes, QByteArray>) {
            // A whole chunk of Qt's buffer moves out without a copy.
            if (n > 0)
                out.append(s->read(n));
        } else if (n > 0) {
            const size_t at = out.size();
            out.resize(at + size_t(n));
            const qint64 got = s->read(out.data() + at, n);
            out.resize(at + size_t(std::max<qint64>(got, 0)));
        }
    }
    taken += uint64_t(out.size());
    return out;
}

std::string TWSocket::ReceiveStr()
{
    return d_->Take<std::string>(ReadLimit > 0 ? ReadLimit : ReadBufferLimit);
}

QByteArray TWSocket::ReceiveBytes()
{
    return d_->Take<QByteArray>(ReadLimit > 0 ? ReadLimit : ReadBufferLimit);
}

int64_t TWSocket::RcvdCount() const
{
    int64_t n = int64_t(d_->pending.size());
    if (d_->sock && d_->socks == Impl::Socks::None)
        n += d_->sock->bytesAvailable();
    return n;
}

int64_t TWSocket::BufferedCount() const
{
    return d_->sock ? d_->sock->bytesToWrite() : 0;
}

std::string TWSocket::GetPeerAddr() const
{
    return d_->sock ? Dotted(d_->sock->peerAddress()) : std::string();
}

int TWSocket::GetPeerPort() const
{
    return d_->sock ? d_->sock->peerPort() : 0;
}

std::string TWSocket::GetXAddr() const
{
    return d_->sock ? Dotted(d_->sock->localAddress()) : std::string();
}

int TWSocket::GetXPort() const
{
    return d_->sock ? d_->sock->localPort() : 0;
}

int TWSocket::WinsockError(int qtSocketError)
{
    switch (static_cast<QAbstractSocket::SocketError>(qtSocketError)) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return WSAECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return WSAECONNRESET;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return WSAHOST_NOT_FOUND;
    case QAbstractSocket::SocketAccessError:
        return WSAEACCES;
    case QAbstractSocket::SocketResourceError:
        return WSAENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return WSAETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return WSAEMSGSIZE;
    case QAbstractSocket::NetworkError:
        return WSAENETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return WSAEADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return WSAEADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return WSAEAFNOSUPPORT;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return WSAEALREADY;
    case QAbstractSocket::TemporaryError:
        return WSAEWOULDBLOCK;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return WSAECONNABORTED;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::OperationError:
    case QAbstractSocket::UnknownSocketError:
    default:
        return WSAEINVAL;
    }
}

} // namespace platform
