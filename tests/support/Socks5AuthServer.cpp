/*
 * Serves SOCKS 5 logins and relays on the Qt event loop, with one Session for each accepted
 * connection. A session collects client bytes in in_, and Process moves through greeting, login,
 * request and relay as complete messages arrive; Open then connects to the target and joins the
 * two sockets. Sessions write what they parse into the server's public lists and counters, so the
 * server must outlive them. Refusals go through Fail, which ends the session in Done.
 */
#include "support/Socks5AuthServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace kvtest {

struct Socks5AuthServer::Session : QObject {
    enum class Step { Greeting, Auth, Request, Relay, Done };

    Session(Socks5AuthServer& owner, QTcpSocket* client) : owner_(owner), client_(client)
    {
        client_->setParent(this);
        connect(client_, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = client_->readAll();
            in_.append(bytes.constData(), size_t(bytes.size()));
            Process();
        });
        connect(client_, &QTcpSocket::disconnected, this, [this] { Finish(); });
    }

    // Unsigned, since a length byte such as 0xC8 must read as 200 and not as a negative char.
    unsigned char At(size_t i) const { return static_cast<unsigned char>(in_[i]); }

    void Reply(std::string bytes) { client_->write(bytes.data(), qint64(bytes.size())); }

    // disconnectFromHost sends what is still queued before it closes, so the reply gets out.
    void Fail(std::string bytes)
    {
        Reply(std::move(bytes));
        step_ = Step::Done;
        client_->disconnectFromHost();
    }

    // A break goes round the loop to try the next step on bytes already there; a return waits for
    // more. Nothing is erased from in_ until a message is complete, so messages may come split or
    // joined.
    void Process()
    {
        for (;;) {
            switch (step_) {
            case Step::Greeting: {
                // Version, count, then the methods: 05 02 00 02 has count 2, so 2 + 2 bytes are
                // needed.
                if (in_.size() < 2 || in_.size() < 2u + At(1))
                    return;
                const std::string methods = in_.substr(2, At(1));
                const bool versionOk = At(0) == 5;
                owner_.Greetings.push_back(methods);
                in_.erase(0, 2u + At(1));
                if (!versionOk) {
                    Fail({});
                    return;
                }
                if (methods.find('\x02') == std::string::npos) {
                    Fail(std::string("\x05\xFF", 2));
                    return;
                }
                Reply(std::string("\x05\x02", 2));
                step_ = Step::Auth;
                break;
            }
            case Step::Auth: {
                if (in_.size() < 2)
                    return;
                const size_t ulen = At(1);
                // For user bob and password pw the message is 01 03 bob 02 pw: ulen is 3, plen
                // stands at index 5, and the whole is 3 + 3 + 2 = 8 bytes.
                if (in_.size() < 2 + ulen + 1)
                    return;
                const size_t plen = At(2 + ulen);
                if (in_.size() < 3 + ulen + plen)
                    return;
                const std::string user = in_.substr(2, ulen);
                const std::string pass = in_.substr(3 + ulen, plen);
                const bool versionOk = At(0) == 1;
                in_.erase(0, 3 + ulen + plen);
                owner_.Users.push_back(user);
                owner_.Passwords.push_back(pass);
                if (!versionOk || user != owner_.user_ || pass != owner_.password_) {
                    ++owner_.Refused;
                    Fail(std::string("\x01\x01", 2));
                    return;
                }
                ++owner_.Accepted;
                // The explicit size keeps the zero byte, at which a plain literal would end.
                Reply(std::string("\x01\x00", 2));
                step_ = Step::Request;
                break;
            }
            case Step::Request: {
                // The fifth byte is needed as well, as it holds the length when the address is a
                // host name.
                if (in_.size() < 5)
                    return;
                size_t addrLen = 0;
                switch (At(3)) {
                case 1: addrLen = 4; break;
                case 3: addrLen = 1 + size_t(At(4)); break;
                case 4: addrLen = 16; break;
                default:
                    Fail(std::string("\x05\x08\x00\x01\0\0\0\0\0\0", 10));
                    return;
                }
                if (in_.size() < 4 + addrLen + 2)
                    return;
                QString host;
                if (At(3) == 1)
                    host = QHostAddress(quint32(At(4)) << 24 | quint32(At(5)) << 16 |
                                        quint32(At(6)) << 8 | At(7)).toString();
                else if (At(3) == 3)
                    host = QString::fromLatin1(in_.substr(5, At(4)));
                else
                    host = QHostAddress(reinterpret_cast<const quint8*>(in_.data() + 4)).toString();
                // High byte first: 1A 0B gives 6667.
                const quint16 port = quint16(At(4 + addrLen) << 8 | At(5 + addrLen));
                const bool connectCommand = At(1) == 1;
                in_.erase(0, 4 + addrLen + 2);
                owner_.Targets.push_back(host.toStdString() + ":" + std::to_string(port));
                if (!connectCommand) {
                    Fail(std::string("\x05\x07\x00\x01\0\0\0\0\0\0", 10));
                    return;
                }
                // Set before Open, as its error handler reports a failed connection only in this
                // step.
                step_ = Step::Relay;
                Open(host, port);
                return;
            }
            case Step::Relay:
                // Bytes that come before the target is connected stay in in_; the connected
                // handler calls Process again to send them.
                if (target_ && target_->state() == QAbstractSocket::ConnectedState && !in_.empty()) {
                    target_->write(in_.data(), qint64(in_.size()));
                    in_.clear();
                }
                return;
            case Step::Done:
                in_.clear();
                return;
            }
        }
    }

    void Open(const QString& host, quint16 port)
    {
        target_ = new QTcpSocket(this);
        connect(target_, &QTcpSocket::connected, this, [this] {
            std::string reply("\x05\x00\x00\x01\x7F\x00\x00\x01", 8);
            reply += char(target_->localPort() >> 8);
            reply += char(target_->localPort() & 0xFF);
            Reply(reply);
            Process(); // bytes that came early
        });
        connect(target_, &QTcpSocket::readyRead, this, [this] { client_->write(target_->readAll()); });
        connect(target_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            // Once the connection is made, a failure reply would land in the relayed data, so only
            // a failed connect is answered.
            if (target_->state() != QAbstractSocket::ConnectedState && step_ == Step::Relay) {
                const char rep = e == QAbstractSocket::ConnectionRefusedError ? '\x05' : '\x04';
                Fail(std::string("\x05", 1) + rep + std::string("\x00\x01\0\0\0\0\0\0", 8));
            }
        });
        connect(target_, &QTcpSocket::disconnected, this, [this] {
            step_ = Step::Done;
            client_->disconnectFromHost();
        });
        target_->connectToHost(host, port);
    }

    void Finish()
    {
        step_ = Step::Done;
        if (target_)
            target_->disconnectFromHost();
        // This runs inside a signal of client_, a child of this session, so deleting at once would
        // destroy the sender during its own call.
        deleteLater();
    }

    Socks5AuthServer& owner_;
    QTcpSocket* client_;
    QTcpSocket* target_ = nullptr;
    std::string in_;
    Step step_ = Step::Greeting;
};

Socks5AuthServer::Socks5AuthServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password))
{
    connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

Socks5AuthServer::~Socks5AuthServer()
{
    // Sessions are children; they use the members, so they go first.
    const QObjectList sessions = children();
    // The loop runs over a copy, as each deletion takes the session out of children().
    for (QObject* session : sessions)
        delete session;
}

bool Socks5AuthServer::Start()
{
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, 0);
}

void Socks5AuthServer::Accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto* session = new Session(*this, client);
        session->setParent(this);
    }
}

} // namespace kvtest
