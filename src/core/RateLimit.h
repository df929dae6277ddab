// Pacing of what a peer can make the client do: at most Burst events within
// any WindowMs milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

// The monotonic clock in milliseconds, which the limits count in.
inline int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <int BurstCount, int64_t WindowLength>
class TRateLimit {
public:
    static constexpr int Burst = BurstCount;
    static constexpr int64_t WindowMs = WindowLength;

    // True when one more may happen at NowMs (and counts it).
    bool Allow(int64_t NowMs)
    {
        while (!times_.empty() && NowMs - times_.front() >= WindowMs)
            times_.pop_front();
        if (int(times_.size()) >= Burst)
            return false;
        times_.push_back(NowMs);
        return true;
    }

private:
    std::deque<int64_t> times_;
};

// The query windows other users' private messages open in one session:
// beyond Burst a minute, messages of nicks without a window show in the
// status window, and one line there says so.
class TQueryOpenLimiter : public TRateLimit<20, 60000> {
public:
    // The line has been shown since a window was last opened.
    bool HeldBackShown = false;
};
