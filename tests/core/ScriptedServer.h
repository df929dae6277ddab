// A scripted IRC server on 127.0.0.1 (a free port): it accepts real
// connections, answers the registration with 001-005 (the 005 it is
// given), then sends whatever lines the test hands it. Every connection's
// received text is kept, so a test can see what a client sent.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace kvtest {

class ScriptedServer {
public:
    static constexpr int kMaxConnections = 4;

    explicit ScriptedServer(std::string isupport = "CHANMODES=beI,k,l,imnpst PREFIX=(ov)@+")
        : isupport_(std::move(isupport))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
    }

    bool Start() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server_.serverPort(); }
    const std::string& Name() const { return name_; }

    // Lines go to the latest connection, all in one write.
    void Send(const std::vector<std::string>& lines)
    {
        if (conns_.empty())
            return;
        std::string bytes;
        for (const std::string& l : lines)
            bytes += l + "\r\n";
        conns_.back()->Socket->write(QByteArray::fromStdString(bytes));
        conns_.back()->Socket->flush();
    }
    // Sends the lines then a PING and waits for its PONG: the client has
    // handled every line before it.
    bool Script(const std::vector<std::string>& lines, int timeoutMs = 60000)
    {
        const std::string token = "script" + std::to_string(++pings_);
        std::vector<std::string> all = lines;
        all.push_back("PING :" + token);
        Send(all);
        return WaitFor([&] { return Received().find("PONG") != std::string::npos &&
                                    Received().find(token) != std::string::npos; },
                       timeoutMs);
    }
    bool WaitForConnections(int n, int timeoutMs = 60000)
    {
        return WaitFor([&] { return Connections() >= n; }, timeoutMs);
    }

    int Connections() const { return int(conns_.size()); }
    // What the client sent on connection Index (the latest by default).
    const std::string& Received(int index = -1) const
    {
        static const std::string none;
        if (conns_.empty())
            return none;
        return conns_[index < 0 ? conns_.size() - 1 : size_t(index)]->Text;
    }
    std::vector<std::string> ReceivedLines(int index = -1) const
    {
        std::vector<std::string> r;
        const std::string& t = Received(index);
        size_t from = 0;
        for (size_t lf; (lf = t.find('\n', from)) != std::string::npos; from = lf + 1) {
            std::string l = t.substr(from, lf - from);
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            r.push_back(l);
        }
        return r;
    }

private:
    struct Connection {
        std::unique_ptr<QTcpSocket> Socket;
        std::string Text;
        std::string Nick;
        bool User = false;
        bool Welcomed = false;
    };

    void Accept()
    {
        while (QTcpSocket* raw = server_.nextPendingConnection()) {
            if (Connections() >= kMaxConnections) {
                raw->abort();
                raw->deleteLater();
                continue;
            }
            auto c = std::make_unique<Connection>();
            c->Socket.reset(raw);
            Connection* p = c.get();
            QObject::connect(raw, &QTcpSocket::readyRead, [this, p] { Read(*p); });
            conns_.push_back(std::move(c));
        }
    }

    void Read(Connection& c)
    {
        c.Text += c.Socket->readAll().toStdString();
        if (c.Welcomed)
            return;
        // Registration: NICK and USER, in either order.
        size_t start = 0;
        for (size_t lf; (lf = c.Text.find('\n', start)) != std::string::npos; start = lf + 1) {
            std::string l = c.Text.substr(start, lf - start);
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            if (l.rfind("NICK ", 0) == 0)
                c.Nick = l.substr(5);
            else if (l.rfind("USER ", 0) == 0)
                c.User = true;
        }
        if (c.Nick.empty() || !c.User)
            return;
        c.Welcomed = true;
        const std::string n = c.Nick, p = ":" + name_ + " ";
        const std::string bytes = p + "001 " + n + " :Welcome to the scripted network " + n + "\r\n" +
                                  p + "002 " + n + " :Your host is " + name_ + "\r\n" +
                                  p + "003 " + n + " :This server was created today\r\n" +
                                  p + "004 " + n + " " + name_ + " scripted-1 iosw beIiklmnopstv\r\n" +
                                  p + "005 " + n + " " + isupport_ + " :are supported by this server\r\n";
        c.Socket->write(QByteArray::fromStdString(bytes));
    }

    QTcpServer server_;
    std::string isupport_;
    std::string name_ = "irc.scripted.test";
    std::vector<std::unique_ptr<Connection>> conns_;
    int pings_ = 0;
};

} // namespace kvtest
