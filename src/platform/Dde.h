// A DDE client conversation. This system has no DDE: no server ever
// answers, so SetLink fails, and poke, request and execute do nothing on a
// conversation without a link (a request gives an empty text), exactly as
// when the named service is not running.
#pragma once

#include <string>

namespace platform {

// The system offers DDE conversations (never here).
bool DdeAvailable();

class TDdeClientConv {
public:
    TDdeClientConv() = default;
    TDdeClientConv(const TDdeClientConv&) = delete;
    TDdeClientConv& operator=(const TDdeClientConv&) = delete;
    ~TDdeClientConv() { CloseLink(); }

    // The program started when the service does not answer (kept only).
    std::string ServiceApplication;

    // True when a server of Service answered on Topic.
    bool SetLink(const std::string& Service, const std::string& Topic);
    bool Linked() const { return linked_; }
    const std::string& Service() const { return service_; }
    const std::string& Topic() const { return topic_; }

    // Each is False (or empty) without a link.
    bool PokeData(const std::string& Item, const std::string& Data);
    std::string RequestData(const std::string& Item);
    bool ExecuteMacro(const std::string& Macro, bool WaitFlag);
    void CloseLink();

private:
    std::string service_;
    std::string topic_;
    bool linked_ = false;
};

} // namespace platform
