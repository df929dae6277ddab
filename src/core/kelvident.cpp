/*
 * Answers ident queries over TCP: a peer sends a pair of ports and gets back a user line if the
 * pair is that of the current connection, or an error line. Each accepted socket gets a client
 * object that collects bytes until a line break, the size limit or a pause ends the request. A
 * malformed request is answered at once, while a well-formed one waits until SetConnectionPorts
 * supplies the ports. The owner keeps plain pointers to its clients, so a client must be off that
 * list before it is deleted. Deletion is deferred, as a client can end inside one of its own
 * callbacks.
 */
#include "core/kelvident.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include "core/IRCSocket.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"

namespace {

std::string TrimBlanks(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

bool ParsePort(std::string_view s, int& port)
{
    const std::string t = TrimBlanks(s);
    // At most five digits keep std::stoi from overflowing; the range check then turns away values
    // such as 0 and 70000.
    if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(t);
    return port >= 1 && port <= 65535;
}

// The two ports of a request "local , remote".
bool ParsePortPair(const std::string& request, int& local, int& remote)
{
    const size_t comma = request.find(',');
    if (comma == std::string::npos)
        return false;
    // The split is at the first comma, so a second one stays in the remote part and fails the
    // digit test. "6113 , 6667" gives 6113 and 6667.
    return ParsePort(std::string_view(request).substr(0, comma), local) &&
           ParsePort(std::string_view(request).substr(comma + 1), remote);
}

} // namespace

bool AppendIdentRequest(std::string& Buffer, std::string_view Bytes)
{
    // The min keeps the unsigned subtraction from wrapping when the buffer is already past the
    // limit; bytes that do not fit are dropped.
    const size_t room = MaxIdentRequest - std::min(Buffer.size(), MaxIdentRequest);
    const size_t from = Buffer.size();
    Buffer.append(Bytes.substr(0, room));
    return Buffer.find('\n', from) != std::string::npos || Buffer.size() >= MaxIdentRequest;
}

// ---- TKelvIdentClient -------------------------------------------------------

TKelvIdentClient::TKelvIdentClient(TKelvIdent* Owner, int TimeoutMs, int QuietMs)
    : owner_(Owner), timer_(new QTimer(this)), quiet_(new QTimer(this))
{
    DetectReset = false; // no second descriptor per client
    OnDataAvailable = [this](int e) { RequestReceived(e); };
    OnSessionClosed = [this](int e) { Closed(e); };
    OnError = [this](int) { Close(); };
    timer_->setSingleShot(true);
    // Started once at creation and not restarted by incoming data, so it bounds the whole life of
    // the connection, the wait for ports included.
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        rtl::Application.Guard([this] {
            Abort();
            Closed(0);
        });
    });
    timer_->start(std::max(TimeoutMs, 0));
    quiet_->setSingleShot(true);
    quiet_->setInterval(std::max(QuietMs, 0));
    QObject::connect(quiet_, &QTimer::timeout, this, [this] {
        rtl::Application.Guard([this] {
            if (!hasRequest_ && !request_.empty())
                RequestComplete();
        });
    });
}

TKelvIdentClient::~TKelvIdentClient() = default;

void TKelvIdentClient::Detach()
{
    // The owner and the callbacks are cleared before Abort, so nothing it sets off can reach an
    // owner that is being destroyed. Taking the client off the owner's list is left to the caller.
    owner_ = nullptr;
    OnDataAvailable = nullptr;
    OnSessionClosed = nullptr;
    OnError = nullptr;
    OnDataSent = nullptr;
    timer_->stop();
    quiet_->stop();
    Abort();
    deleteLater();
}

void TKelvIdentClient::RequestReceived(int Error)
{
    if (Error != 0)
        return;
    const std::string text = ReceiveStr();
    if (text.empty() || hasRequest_ || !owner_)
        return; // one request per connection
    // Each further piece restarts the quiet timer, so only an unbroken pause of its full interval
    // ends an unfinished request.
    if (AppendIdentRequest(request_, text))
        RequestComplete();
    else
        quiet_->start();
}

void TKelvIdentClient::RequestComplete()
{
    quiet_->stop();
    hasRequest_ = true;
    int local = 0;
    int remote = 0;
    const bool isPair = ParsePortPair(TKelvIdent::NormalizeRequest(request_), local, remote);
    // A well-formed request waits until the connection's ports are known.
    if (!isPair || owner_->HasConnectionPorts())
        AnswerRequest();
}

void TKelvIdentClient::AnswerRequest()
{
    if (!HasPendingRequest() || !owner_)
        return;
    answered_ = true;
    bool mine = false;
    // Built before the handler runs, because owner_ may be null afterwards.
    const std::string line = owner_->ReplyTo(request_, &mine);
    if (mine && owner_->OnIdentRequest) {
        std::string reply = owner_->System + ", " + owner_->Ident;
        const TKelvIdentRequest handler = owner_->OnIdentRequest; // may disable or free the owner
        handler(owner_, GetPeerAddr(), TKelvIdent::NormalizeRequest(request_), reply);
    }
    if (State() != platform::TSocketState::wsConnected)
        return; // detached (its owner was freed) or already closed
    Send(line);
    Close();
}

void TKelvIdentClient::Closed(int)
{
    timer_->stop();
    quiet_->stop();
    if (owner_) {
        owner_->ClientGone(this);
        owner_ = nullptr;
    }
    OnDataAvailable = nullptr;
    OnSessionClosed = nullptr;
    OnError = nullptr;
    deleteLater();
}

// ---- TKelvIdent ---------------------------------------------------------------

TKelvIdent::TKelvIdent(QObject* Parent) : QObject(Parent), listener_(std::make_unique<QTcpServer>())
{
    QObject::connect(listener_.get(), &QTcpServer::newConnection, this,
                     [this] { rtl::Application.Guard([this] { Accept(); }); });
    QObject::connect(listener_.get(), &QTcpServer::acceptError, this,
                     [this](QAbstractSocket::SocketError) { listener_->close(); });
}

TKelvIdent::~TKelvIdent()
{
    listener_->close();
    const std::vector<TKelvIdentClient*> clients = std::move(clients_);
    clients_.clear();
    for (TKelvIdentClient* c : clients)
        c->Detach();
}

bool TKelvIdent::Enabled() const { return listener_->isListening(); }

void TKelvIdent::SetEnabled(bool Value)
{
    if (Value == Enabled())
        return;
    if (!Value) {
        listener_->close();
        return;
    }
    const std::string port = TrimBlanks(Port);
    int32_t number = -1;
    // Without the upper bound, 65536 would become 0 in the cast to quint16. Port 0 itself passes
    // and lets the system choose a port, which ListeningPort then reports.
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos ||
        !rtl::TryStrToInt(port, number) || number > 65535)
        return;
    listener_->listen(QHostAddress::AnyIPv4, static_cast<quint16>(number));
}

int TKelvIdent::ListeningPort() const { return Enabled() ? listener_->serverPort() : 0; }

void TKelvIdent::SetConnectionPorts(int LocalPort, int RemotePort)
{
    localPort_ = LocalPort;
    remotePort_ = RemotePort;
    // Answering may end clients (and change the list): walk a copy.
    const std::vector<TKelvIdentClient*> clients = clients_;
    for (TKelvIdentClient* c : clients) {
        // The pointer is only compared, not followed, until it is found in the current list, as an
        // earlier answer may have ended that client.
        if (std::find(clients_.begin(), clients_.end(), c) != clients_.end())
            c->AnswerRequest();
    }
}

void TKelvIdent::ClearConnectionPorts()
{
    localPort_ = 0;
    remotePort_ = 0;
}

int TKelvIdent::ClientCount() const { return static_cast<int>(clients_.size()); }

std::string TKelvIdent::NormalizeRequest(const std::string& Request)
{
    std::string r = Request;
    const size_t cr = r.find('\r');
    if (cr != std::string::npos)
        r.erase(cr, 1);
    const size_t lf = r.find('\n');
    if (lf != std::string::npos)
        r.erase(lf, 1);
    // "6113 , 6667\r\n" becomes "6113, 6667", the form echoed in the user reply.
    return rtl::StringReplace(r, " , ", ", ", rtl::rfReplaceAll);
}

std::string TKelvIdent::ReplyTo(const std::string& Request, bool* ForThisConnection) const
{
    if (ForThisConnection)
        *ForThisConnection = false;
    const std::string request = NormalizeRequest(Request);
    int local = 0;
    int remote = 0;
    if (!ParsePortPair(request, local, remote)) {
        std::string echo = FirstLineOf(request);
        echo.resize(std::min<size_t>(echo.size(), 100));
        return echo + " : ERROR : INVALID-PORT\r\n";
    }
    // Zero ports, as ClearConnectionPorts leaves them, match no request. With 6113 and 6667 set,
    // "6113, 6667" matches and the reversed pair gets NO-USER.
    if (localPort_ > 0 && local == localPort_ && remote == remotePort_) {
        if (ForThisConnection)
            *ForThisConnection = true;
        return request + " : USERID : " + FirstLineOf(System) + " : " + FirstLineOf(Ident) + "\r\n";
    }
    return rtl::IntToStr(local) + " , " + rtl::IntToStr(remote) + " : ERROR : NO-USER\r\n";
}

void TKelvIdent::Accept()
{
    while (listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        if (!socket)
            break;
        // A client is dropped only when the list is full, since the second test runs only then. A
        // MaxClients below 1 counts as 1.
        if (int(clients_.size()) >= std::max(MaxClients, 1) && !DropIdleClient()) {
            socket->abort(); // full of requests that wait: refused at once
            socket->deleteLater();
            continue;
        }
        // Pending sockets are children of the QTcpServer; without this, freeing the listener would
        // delete a socket its client still uses.
        socket->setParent(nullptr);
        auto* client = new TKelvIdentClient(this, ClientTimeout, RequestQuietMs);
        // Listed before Adopt, so that a client which ends during that call is found in the list
        // and removed.
        clients_.push_back(client);
        client->Adopt(socket);
    }
}

bool TKelvIdent::DropIdleClient()
{
    for (TKelvIdentClient* c : clients_) { // oldest first
        if (c->Idle()) {
            // This erase invalidates the loop's iterators, so the function must return without
            // another step.
            ClientGone(c);
            c->Detach();
            return true;
        }
    }
    return false;
}

void TKelvIdent::ClientGone(TKelvIdentClient* Client)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), Client), clients_.end());
}
