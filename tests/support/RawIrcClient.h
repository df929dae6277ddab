// A second IRC client written raw against the test server: registers with
// a nick, sends lines and waits for what it receives. It answers the
// server's PINGs whenever the event loop runs, as a client must.
#pragma once

#include <QTcpSocket>

#include <string>

#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"

namespace kvtest {

class RawIrcClient {
public:
    explicit RawIrcClient(std::string nick = "watcher") : nick_(std::move(nick))
    {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Seen(); });
    }

    bool Register(const NgircdServer& server)
    {
        socket_.connectToHost(server.Host(), server.Port());
        if (!socket_.waitForConnected(kvtest::kWaitCap))
            return false;
        Send("NICK " + nick_);
        Send("USER " + nick_ + " 0 * :" + nick_);
        return WaitFor(" 001 " + nick_ + " ");
    }
    void Send(const std::string& line) { socket_.write(QByteArray::fromStdString(line + "\r\n")); }
    bool WaitFor(const std::string& needle, int timeoutMs = 60000)
    {
        return kvtest::WaitFor([&] { return Seen().find(needle) != std::string::npos; }, timeoutMs);
    }
    // Asks WHOIS until the server knows Nick (its reply holds Needle after
    // the nick: the user name, say).
    bool WaitForUser(const std::string& nick, const std::string& needle = "", int timeoutMs = 60000)
    {
        return kvtest::WaitFor(
            [&] {
                Send("WHOIS " + nick);
                return WaitFor(" 311 " + nick_ + " " + nick + " " + needle, 500);
            },
            timeoutMs);
    }
    // Everything received so far.
    const std::string& Seen()
    {
        seen_ += socket_.readAll().toStdString();
        for (size_t end; (end = seen_.find('\n', answered_)) != std::string::npos; answered_ = end + 1)
            if (seen_.compare(answered_, 5, "PING ") == 0)
                Send("PONG " + seen_.substr(answered_ + 5, end - answered_ - 5 - (seen_[end - 1] == '\r')));
        return seen_;
    }

private:
    std::string nick_;
    QTcpSocket socket_;
    std::string seen_;
    size_t answered_ = 0; // the start of the first line not looked at for PING
};

} // namespace kvtest
