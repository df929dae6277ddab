// A real ngircd on a free loopback port, for tests that talk IRC.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/PeerProcess.h"

namespace kvtest {

class NgircdServer {
public:
    struct Options {
        bool Ident = false; // ask connecting clients' ident servers
        // Flood penalties slow each connection's commands down; without them
        // a test can send hundreds of commands at once.
        bool Penalties = true;
        // Seconds of silence before the server sends PING, and seconds it
        // waits for the PONG before it drops the client.
        int PingTimeout = 120;
        int PongTimeout = 60;
        // The password clients must give with PASS (empty: none).
        QString Password{};
    };

    NgircdServer();
    explicit NgircdServer(Options options);
    ~NgircdServer();

    // Writes the configuration and starts ngircd; returns once the port
    // answers. On failure returns false with a readable Error().
    bool Start();
    // Stops the server; Start() may be called again and keeps the port.
    void Stop();
    bool IsRunning() const;

    quint16 Port() const { return port_; }
    QString Host() const { return "127.0.0.1"; }
    QString ServerName() const { return "irc.kelvarn.test"; }
    QString Error() const { return error_; }
    QString ConfigPath() const;

private:
    bool WriteConfig();

    Options options_;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    PeerProcess peer_{"ngircd"};
    QString error_;
};

// A loopback port nobody listens on right now.
quint16 FreeLoopbackPort();

} // namespace kvtest
