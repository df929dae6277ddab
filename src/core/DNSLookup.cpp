// Host look-ups over QHostInfo.
#include "core/DNSLookup.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>

#include <arpa/inet.h>

#include "core/DCC.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "rtl/Application.h"
#include "rtl/Text.h"
#include "utils/Output.h"

namespace {

// Goes up in BeginLookup and down in Answer, Release or the destructor, whichever comes first;
// counted_ makes sure that each object gives its place back once.
int g_running = 0;

// The dotted form of an address IsIPAddress takes ("127.1" -> "127.0.0.1").
std::string DottedAddress(const std::string& Text)
{
    in_addr addr{};
    if (::inet_aton(Text.c_str(), &addr) == 0)
        return Text;
    char buf[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &addr, buf, sizeof buf) ? std::string(buf) : Text;
}

} // namespace

TDNSLookup::TDNSLookup(TServer* Server) : QObject(QCoreApplication::instance())
{
    BindServer(Server);
}

TDNSLookup::~TDNSLookup()
{
    // Covers an object deleted without Release, for example by its parent, the application object.
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    if (counted_)
        --g_running;
}

int TDNSLookup::Running() { return g_running; }

void TDNSLookup::BindServer(TServer* Server)
{
    server_ = Server;
    // Needed because an empty weak_ptr also reports expired: without the flag, a look-up that
    // belongs to no session would look like one whose session is gone.
    hasSession_ = Server != nullptr;
    session_ = Server ? Server->AliveToken() : std::weak_ptr<bool>();
}

bool TDNSLookup::SessionGone() const { return hasSession_ && session_.expired(); }

void TDNSLookup::Release()
{
    finished_ = true;
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (counted_) {
        counted_ = false;
        --g_running;
    }
    // Deferred, so Answer can still read finished_ after LookupDone has called this.
    deleteLater();
}

bool TDNSLookup::BeginLookup()
{
    if (g_running >= MaxRunning)
        return false;
    reverse_ = IsIPAddress(Text);
    asked_ = reverse_ ? DottedAddress(Text) : Text;
    counted_ = true;
    ++g_running;
    lookupId_ = QHostInfo::lookupHost(rtl::ToQString(asked_), this,
                                      [this](const QHostInfo& info) { Answer(info); });
    return true;
}

void TDNSLookup::Answer(const QHostInfo& Info)
{
    // Cleared first, so that Release does not abort a look-up that has already ended. The place is
    // given back before LookupDone too.
    lookupId_ = -1;
    if (counted_) {
        counted_ = false;
        --g_running;
    }
    int error = Info.error() == QHostInfo::NoError ? 0 : 11001;
    std::string result;
    if (!error && reverse_) {
        // A reverse look-up that finds no name gives the address back.
        result = rtl::FromQString(Info.hostName());
        if (result.empty() || result == asked_)
            error = 11004;
    } else if (!error) {
        const QList<QHostAddress> addresses = Info.addresses();
        // The first IPv4 address wins even when IPv6 ones precede it; only a list without IPv4
        // gives its first entry.
        for (const QHostAddress& a : addresses)
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                result = rtl::FromQString(a.toString());
                break;
            }
        if (result.empty() && !addresses.isEmpty())
            result = rtl::FromQString(addresses.front().toString());
        if (result.empty())
            error = 11004;
    }
    rtl::Application.Guard([&] {
        if (!SessionGone())
            LookupDone(error, result);
    });
    // Reached with finished_ unset when the session is gone and LookupDone was skipped; the object
    // must be freed all the same.
    if (!finished_)
        Release();
}

void TDNSLookup::Start()
{
    if (SessionGone()) {
        Release();
        return;
    }
    // Tested before the "Looking up" line, so a refused look-up prints only the refusal.
    if (g_running >= MaxRunning) {
        EchoActive("* Unable to resolve " + Text + ": too many look-ups at once", ltOther);
        Release();
        return;
    }
    EchoActive("* Looking up " + Text, ltOther);
    BeginLookup();
}

void TDNSLookup::LookupDone(int Error, const std::string& Result)
{
    if (Error != 0)
        EchoActive("* Unable to resolve " + Text, ltOther);
    else
        EchoActive("* Resolved " + Text + " to " + Result, ltOther);
    Release();
}

// ---- the own host -----------------------------------------------------------------

void TUHostDNSLookup::SetServer(TServer* Server) { BindServer(Server); }

void TUHostDNSLookup::Start()
{
    if (SessionGone()) {
        Release();
        return;
    }
    // No answer will come from the resolver, so the error is delivered directly and the session
    // still gets its fallback address.
    if (!BeginLookup())
        LookupDone(11002, {});
}

void TUHostDNSLookup::LookupDone(int Error, const std::string& Result)
{
    // server_ is a raw pointer and only used while the session lives.
    TServer* s = SessionGone() ? nullptr : server_;
    if (s) {
        s->DccAddress = Error == 0 ? Result : OwnSessionIP(*s);
        if (s->ServerList)
            s->ServerList->EchoLocalHost(s);
    }
    Release();
}
