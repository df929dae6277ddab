// One-shot host look-ups that do not block: TDNSLookup resolves a name (or,
// for a dotted IPv4 address, finds its name) and prints the result in the
// active window; TUHostDNSLookup resolves the own host the server reported
// and stores it as the session's DCC address.
//
// Each look-up belongs to the session that started it and frees itself
// when the answer comes (from the event loop); when that session is gone
// by then it prints and stores nothing. At most MaxRunning look-ups wait
// at once in the whole program; one more is refused.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "rtl/System.h"

class QHostInfo;
class TServer;

class TDNSLookup : public QObject, public rtl::TObject {
    RTL_CLASS(TDNSLookup, rtl::TObject)
public:
    static constexpr int MaxRunning = 16;

    // Server: the session whose look-up this is (null: none). Owned by the
    // application object until it frees itself.
    explicit TDNSLookup(TServer* Server = nullptr);
    ~TDNSLookup() override;
    TDNSLookup(const TDNSLookup&) = delete;
    TDNSLookup& operator=(const TDNSLookup&) = delete;

    // What to resolve.
    std::string Text;

    // "* Looking up <text>" (ltOther), then a reverse look-up for a dotted
    // IPv4 address, else a forward one. At the cap: "* Unable to resolve
    // <text>: too many look-ups at once" and the object frees itself.
    virtual void Start();
    // Error non-zero: "* Unable to resolve <text>"; else "* Resolved <text>
    // to <result>" (ltOther, active window); then the object frees itself.
    virtual void LookupDone(int Error, const std::string& Result);

    // Look-ups waiting for their answer, in the whole program.
    static int Running();
    // The object is done and waits to be freed.
    bool Finished() const { return finished_; }

protected:
    // Starts the look-up of Text; false (nothing started) at the cap.
    bool BeginLookup();
    // The session that started the look-up has been freed.
    bool SessionGone() const;
    // Frees the object from the event loop.
    void Release();
    // The look-up belongs to Server (null: to none).
    void BindServer(TServer* Server);

    TServer* server_ = nullptr;

private:
    void Answer(const QHostInfo& Info);

    std::weak_ptr<bool> session_;
    bool hasSession_ = false;
    bool reverse_ = false;
    std::string asked_; // the text handed to the resolver
    int lookupId_ = -1;
    bool counted_ = false;
    bool finished_ = false;
};

class TUHostDNSLookup : public TDNSLookup {
    RTL_CLASS(TUHostDNSLookup, TDNSLookup)
public:
    using TDNSLookup::TDNSLookup;

    void SetServer(TServer* Server);
    // The same look-up without a line; at the cap the fallback at once.
    void Start() override;
    // DccAddress := the result, or OwnSessionIP when the look-up failed;
    // then the local host line (EchoLocalHost).
    void LookupDone(int Error, const std::string& Result) override;
};
