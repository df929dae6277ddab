// Records the notifications of a TWSocket as short words, in order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/WSocket.h"

namespace kvtest {

// The handlers hold this object's address, so it must stay in place and live as long as the socket
// can raise events; a copy would not receive them. It takes the place of handlers set before.
struct WSocketRecorder {
    explicit WSocketRecorder(platform::TWSocket& sock) : Sock(sock)
    {
        sock.OnSessionConnected = [this](int e) { Events.push_back("connected:" + std::to_string(e)); };
        sock.OnSessionClosed = [this](int e) { Events.push_back("closed:" + std::to_string(e)); };
        sock.OnSocksConnected = [this](int e) { Events.push_back("socks-connected:" + std::to_string(e)); };
        sock.OnSocksError = [this](int e, const std::string& msg) {
            Events.push_back("socks-error:" + std::to_string(e));
            SocksMessages.push_back(msg);
        };
        sock.OnError = [this](int e) { Events.push_back("error:" + std::to_string(e)); };
        // Plain arrivals leave no word in Events, only errors do; the data is read and added to
        // Received either way.
        sock.OnDataAvailable = [this](int e) {
            if (e)
                Events.push_back("data:" + std::to_string(e));
            Received += Sock.ReceiveStr();
        };
    }

    bool Has(const std::string& prefix) const { return Count(prefix) > 0; }
    int Count(const std::string& prefix) const
    {
        // Matches only at the start, so "error:" does not count a "socks-error:" entry.
        return int(std::count_if(Events.begin(), Events.end(),
                                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    // Gives for example "connected:0 closed:0", so a test can compare the whole order at once.
    std::string Text() const
    {
        std::string out;
        for (const std::string& e : Events)
            out += (out.empty() ? "" : " ") + e;
        return out;
    }

    platform::TWSocket& Sock;
    std::vector<std::string> Events;
    std::vector<std::string> SocksMessages;
    std::string Received;
};

} // namespace kvtest
