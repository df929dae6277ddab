/*
 * Queues a session's lines and passes them on in order, at most Burst within a sliding window of
 * WindowMs. Send and the timer both end in Drain, which sends until the queue is empty or the
 * window is full, then leaves the rest to the timer. The free functions keep one pacer per session
 * handle, created on first use and kept until FreeOwnLines erases it.
 */
#include "core/SendPacer.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "core/ServerList.h"
#include "rtl/Application.h"

namespace {

int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// By the session's never reused handle.
std::unordered_map<int32_t, std::unique_ptr<TSendPacer>>& Pacers()
{
    static std::unordered_map<int32_t, std::unique_ptr<TSendPacer>> pacers;
    return pacers;
}

} // namespace

TSendPacer::TSendPacer(std::function<void(const std::string&)> Send)
    : send_(std::move(Send)), timer_(std::make_unique<QTimer>())
{
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { rtl::Application.Guard([&] { Drain(); }); });
}

TSendPacer::~TSendPacer() = default;

void TSendPacer::Send(const std::string& Line)
{
    waiting_.push_back(Line);
    Drain();
}

void TSendPacer::Clear()
{
    // sentAt_ stays, so lines already sent still count against the window.
    waiting_.clear();
    timer_->stop();
}

void TSendPacer::Drain()
{
    while (!waiting_.empty()) {
        const int64_t now = SteadyNowMs();
        while (!sentAt_.empty() && now - sentAt_.front() >= WindowMs)
            sentAt_.pop_front();
        if (int(sentAt_.size()) >= Burst) {
            // Wakes when the oldest send leaves the window: five lines sent at 0 and now at 4000
            // give 6000 ms.
            if (!timer_->isActive())
                timer_->start(int(std::clamp<int64_t>(sentAt_.front() + WindowMs - now, 1, WindowMs)));
            return;
        }
        sentAt_.push_back(now);
        // Taken off the queue before the call, so a nested Drain cannot send it twice.
        const std::string line = std::move(waiting_.front());
        waiting_.pop_front();
        send_(line); // may pump: the loop looks at the queue again
    }
}

TSendPacer& OwnLinesOf(TServer& Server)
{
    std::unique_ptr<TSendPacer>& p = Pacers()[Server.Handle()];
    if (!p) {
        TServer* server = &Server; // the pacer goes with the session
        p = std::make_unique<TSendPacer>([server](const std::string& Line) { server->SendLine(Line); });
    }
    return *p;
}

TSendPacer* FindOwnLines(const TServer& Server)
{
    // Unlike operator[], find adds no empty entry.
    const auto it = Pacers().find(Server.Handle());
    return it == Pacers().end() ? nullptr : it->second.get();
}

void FreeOwnLines(const TServer& Server) { Pacers().erase(Server.Handle()); }

void SendOwnLine(TServer& Server, const std::string& Line) { OwnLinesOf(Server).Send(Line); }

bool IsJoinableChannel(std::string_view Name)
{
    // The explicit length 6 keeps the final NUL in the set.
    return !Name.empty() && Name != "0" && Name.find_first_of(std::string_view(" ,\a\r\n\0", 6)) == Name.npos;
}
