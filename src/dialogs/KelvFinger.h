// TKelvFinger: a finger client. It looks up the host of "user@host",
// connects to its finger port, sends the user part and CR LF, and reports
// what comes back until the peer closes. A query ends with the peer's
// close, an error, Abort, or a time without a byte from the peer.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/System.h"

namespace platform {
class TWSocket;
}

class TKelvFinger : public QObject, public rtl::TObject {
    RTL_CLASS(TKelvFinger, rtl::TObject)
public:
    static constexpr uint16_t DefaultPort = 79;

    explicit TKelvFinger(QObject* parent = nullptr);
    ~TKelvFinger() override;

    static constexpr int DefaultTimeoutMs = 60000;

    std::string Query;              // "user@host"
    uint16_t Port = DefaultPort;    // the finger service
    // A query that hears nothing for this long ends with error 10060.
    int TimeoutMs = DefaultTimeoutMs;

    // Error: a socket error code, 0 for success.
    std::function<void(TKelvFinger* Sender, int Error)> OnSessionConnected;
    std::function<void(TKelvFinger* Sender, int Error)> OnDataAvailable;
    // Once per query.
    std::function<void(TKelvFinger* Sender, int Error)> OnQueryDone;

    // Raises rtl::Exception for a query without "@" or without a host.
    void StartQuery();
    // Cancels a running look-up and drops the connection; no OnQueryDone
    // follows.
    void Abort();
    // Takes received bytes, at most Length of them; the count taken.
    int Receive(char* Buffer, int Length);
    // A query is on its way (look-up, connecting or reading).
    bool Busy() const { return !done_; }

private:
    void QueryDone(int Error);
    std::unique_ptr<platform::TWSocket> socket_;
    QTimer* silence_ = nullptr;
    bool done_ = true;
    std::string unread_;
};
