// A small SOCKS 5 server on loopback that asks for a user name and password
// (RFC 1929) and relays CONNECT requests to their target. Dante's password
// method needs system users, so the authenticated case runs against this.
#pragma once

#include <QObject>
#include <QTcpServer>

#include <string>
#include <vector>

namespace kvtest {

class Socks5AuthServer : public QObject {
public:
    Socks5AuthServer(std::string user, std::string password);
    ~Socks5AuthServer() override;

    // Listens on a free loopback port; false with Error() on failure.
    bool Start();
    quint16 Port() const { return server_.serverPort(); }
    QString Error() const { return server_.errorString(); }

    // What the clients sent, for the tests to check.
    std::vector<std::string> Greetings;   // the offered method bytes of each greeting
    std::vector<std::string> Users;       // each user name tried
    std::vector<std::string> Passwords;   // each password tried
    std::vector<std::string> Targets;     // each CONNECT target, "host:port"
    int Accepted = 0;                     // logins accepted
    int Refused = 0;                      // logins refused

private:
    struct Session;
    void Accept();

    std::string user_, password_;
    QTcpServer server_;
};

} // namespace kvtest
