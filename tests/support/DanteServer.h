// A real dante SOCKS server (4, 4a and 5, no authentication) on a free
// loopback port, allowed to reach loopback targets only.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/PeerProcess.h"

namespace kvtest {

class DanteServer {
public:
    DanteServer();
    ~DanteServer();

    // Writes the configuration and starts danted; returns once the port
    // answers. On failure returns false with a readable Error().
    bool Start();
    void Stop();
    bool IsRunning() const;

    quint16 Port() const { return port_; }
    QString Host() const { return "127.0.0.1"; }
    QString Error() const { return error_; }
    QString ConfigPath() const;
    // What danted logged so far (for failure messages).
    QString Log() const;

private:
    bool WriteConfig();

    QTemporaryDir dir_;
    quint16 port_ = 0;
    PeerProcess peer_{"danted"};
    QString error_;
};

} // namespace kvtest
