// The timers a user or script starts with the timer command: each runs a
// command line on its session after an interval, a number of times or
// without end, or once when the time of day reaches a given time. One
// 100 ms message-loop timer drives all timers of a session.
//
// A session holds at most MaxTimers; a timer whose session is gone is
// dropped without a line. A command that stops timers, adds timers or ends
// the session itself leaves the tick in order: the tick goes on with the
// list as it is, or ends at once when the list is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/System.h"

namespace rtl {
class TTimer;
}
class TServer;

struct TkelvTimer {
    std::string Name;       // empty for a timer known by number only
    int32_t Number = 0;     // 0 when named
    int32_t Repetitions = 0; // 0 or less: without end
    int64_t Interval = 0;   // ms between firings
    double TimeOfDay = 0;   // non-zero: fire once when the time of day reaches it
    TServer* Target = nullptr;
    std::string Command;
    int64_t StartTick = 0;  // when the current interval began
    int32_t Count = 0;      // firings so far

    // The name, or the number for a timer without a name.
    std::string Id() const;

private:
    friend class TTimers;
    uint64_t key_ = 0;                 // never reused while the program runs
    std::weak_ptr<bool> targetAlive_;  // expires with Target
};

class TTimers : public rtl::TObject {
    RTL_CLASS(TTimers, rtl::TObject)
public:
    static constexpr int MaxTimers = 50;
    static constexpr int TickMs = 100;

    // The empty list and its running 100 ms tick.
    TTimers();
    // Frees every timer without a line.
    ~TTimers() override;
    TTimers(const TTimers&) = delete;
    TTimers& operator=(const TTimers&) = delete;

    // The clocks (tests set them): milliseconds of a monotonic clock, and
    // the current date-time.
    std::function<int64_t()> TickCount;
    std::function<rtl::TDateTime()> Now;
    // Runs a timer's command line on its session (default: ExecuteCommand).
    std::function<void(TServer* Target, const std::string& Command)> Execute;

    // "* Timer <id> Activated", then the timer replaces the one of the same
    // name (without case) or, unnamed, of the same number, or is appended.
    // A new timer beyond MaxTimers is refused with a line: false.
    bool AddTimer(const std::string& Name, const std::string& Command, int32_t Number,
                  int32_t Repetitions, int64_t IntervalMs, TServer* Target, double TimeOfDay);
    // The last timer of that name (without case) / number; null when none.
    TkelvTimer* FindByName(const std::string& Name);
    TkelvTimer* FindByNumber(int32_t Number);
    int IndexOfName(const std::string& Name) const;
    int IndexOfNumber(int32_t Number) const;
    // "* Timer <number> Halted" and the number; "* Timer <number> Does Not
    // Exist" and -1 when there is none.
    int32_t StopByNumber(int32_t Number);
    // "* Timer <name> Halted", StoppedName := its name; "* Timer <name>
    // Does Not Exist" and StoppedName := "" when there is none.
    void StopByName(const std::string& Name, std::string& StoppedName);

    int Count() const { return int(timers_.size()); }
    const TkelvTimer& Items(int Index) const; // raises EListError out of range

    // One turn of the 100 ms tick (the platform timer calls it).
    void TimerTick();

private:
    int IndexOfKey(uint64_t Key) const;
    void Remove(int Index);
    int64_t Ticks() const;

    std::vector<std::unique_ptr<TkelvTimer>> timers_;
    std::unique_ptr<rtl::TTimer> tick_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
