// A second IRC client written raw against the test server: registers with
// a nick, sends lines and waits for what it receives.
#pragma once

#include <QTcpSocket>

#include <string>

#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"

namespace kvtest {

class RawIrcClient {
public:
    explicit RawIrcClient(std::string nick = "watcher") : nick_(std::move(nick)) {}

    bool Register(const NgircdServer& server)
    {
        socket_.connectToHost(server.Host(), server.Port());
        if (!socket_.waitForConnected(5000))
            return false;
        Send("NICK " + nick_);
        Send("USER " + nick_ + " 0 * :" + nick_);
        return WaitFor(" 001 " + nick_ + " ");
    }
    void Send(const std::string& line) { socket_.write(QByteArray::fromStdString(line + "\r\n")); }
    bool WaitFor(const std::string& needle, int timeoutMs = 15000)
    {
        return kvtest::WaitFor([&] { return Seen().find(needle) != std::string::npos; }, timeoutMs);
    }
    // Asks WHOIS until the server knows Nick (its reply holds Needle after
    // the nick: the user name, say).
    bool WaitForUser(const std::string& nick, const std::string& needle = "", int timeoutMs = 20000)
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
        return seen_;
    }

private:
    std::string nick_;
    QTcpSocket socket_;
    std::string seen_;
};

} // namespace kvtest
