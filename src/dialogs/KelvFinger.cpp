/*
 * Runs a finger query as a chain of socket callbacks: StartQuery begins the look-up, its result
 * starts the connect, the connect sends the user part, and the peer's close ends it. Endings are
 * reported through QueryDone, where done_ lets only the first one pass. A single-shot timer,
 * restarted by arriving data, bounds the silence.
 */
#include "dialogs/KelvFinger.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/WSocket.h"
#include "rtl/SysUtils.h"

TKelvFinger::TKelvFinger(QObject* parent)
    : QObject(parent), socket_(std::make_unique<platform::TWSocket>()), silence_(new QTimer(this))
{
    silence_->setSingleShot(true);
    connect(silence_, &QTimer::timeout, this, [this] {
        // The close the abort may report is not the query's end: the time is.
        const bool wasDone = std::exchange(done_, true);
        socket_->CancelDnsLookup();
        socket_->Abort();
        // With the old value back, QueryDone reports the time-out, or nothing if the query had
        // already ended.
        done_ = wasDone;
        QueryDone(platform::WSAETIMEDOUT);
    });
    socket_->OnDnsLookupDone = [this](int Error) {
        if (Error) {
            QueryDone(Error);
            return;
        }
        socket_->Addr = socket_->DnsResult();
        socket_->Port = rtl::IntToStr(Port);
        socket_->Connect();
    };
    socket_->OnSessionConnected = [this](int Error) {
        if (OnSessionConnected)
            OnSessionConnected(this, Error);
        if (Error) {
            QueryDone(Error);
            socket_->Close();
            return;
        }
        socket_->SendStr(Query.substr(0, Query.find('@')) + "\r\n");
    };
    socket_->OnDataAvailable = [this](int Error) {
        if (!done_)
            silence_->start(TimeoutMs);
        if (OnDataAvailable)
            OnDataAvailable(this, Error);
    };
    socket_->OnSessionClosed = [this](int Error) { QueryDone(Error); };
}

TKelvFinger::~TKelvFinger()
{
    // Nothing reaches a half-destroyed owner.
    OnSessionConnected = nullptr;
    OnDataAvailable = nullptr;
    OnQueryDone = nullptr;
    socket_->Abort();
}

void TKelvFinger::StartQuery()
{
    const size_t at = Query.find('@');
    if (at == std::string::npos)
        throw rtl::Exception("TKelvFinger, Invalid Query: " + Query);
    const std::string host = Query.substr(at + 1);
    if (host.empty())
        throw rtl::Exception("TKelvFinger, Invalid Host in query: " + Query);
    unread_.clear();
    done_ = false;
    silence_->start(TimeoutMs);
    socket_->DnsLookup(host);
}

void TKelvFinger::Abort()
{
    // Set before the socket is dropped, so a close event raised by that reports nothing.
    done_ = true;
    silence_->stop();
    socket_->CancelDnsLookup();
    socket_->Abort();
}

int TKelvFinger::Receive(char* Buffer, int Length)
{
    if (Length <= 0)
        return 0;
    // What does not fit in Buffer waits in unread_ for the next call: 10 bytes read with Length 4
    // come out as 4, 4 and 2.
    if (unread_.empty())
        unread_ = socket_->ReceiveStr();
    const int n = int(std::min<size_t>(unread_.size(), size_t(Length)));
    std::memcpy(Buffer, unread_.data(), size_t(n));
    unread_.erase(0, size_t(n));
    return n;
}

void TKelvFinger::QueryDone(int Error)
{
    if (done_)
        return;
    // Set before the callback, so Busy is already false inside it.
    done_ = true;
    silence_->stop();
    if (OnQueryDone)
        OnQueryDone(this, Error);
}
