// The user timers of a session.
#include "core/kelvTimers.h"

#include <QDeadlineTimer>

#include <cmath>

#include "core/ServerList.h"
#include "rtl/Application.h"
#include "rtl/Timer.h"
#include "utils/Output.h"

namespace {

// Shared by the lists of all sessions and raised before use, so the first key is 1 and a new timer
// does not take the key of one that is gone.
uint64_t g_lastKey = 0;

void Say(const std::string& Text) { EchoActive(Text, ltServer); }

} // namespace

std::string TkelvTimer::Id() const { return Name.empty() ? rtl::IntToStr(Number) : Name; }

TTimers::TTimers()
{
    tick_ = std::make_unique<rtl::TTimer>();
    tick_->SetInterval(TickMs);
    tick_->OnTimer = [this] { TimerTick(); };
}

TTimers::~TTimers()
{
    // alive_ holds the only strong reference, so this makes the weak copy in a running TimerTick
    // expire and tells it to leave without touching the list again.
    alive_.reset();
    tick_.reset();
}

int64_t TTimers::Ticks() const
{
    return TickCount ? TickCount() : QDeadlineTimer::current().deadline();
}

const TkelvTimer& TTimers::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return *timers_[size_t(Index)];
}

bool TTimers::AddTimer(const std::string& Name, const std::string& Command, int32_t Number,
                       int32_t Repetitions, int64_t IntervalMs, TServer* Target, double TimeOfDay)
{
    // Looked up before the limit is checked, because a replacement does not make the list longer:
    // with 50 timers running, one of them can still be restarted.
    const int existing = Name.empty() ? IndexOfNumber(Number) : IndexOfName(Name);
    auto t = std::make_unique<TkelvTimer>();
    t->Name = Name;
    t->Number = Name.empty() ? Number : 0;
    t->Repetitions = Repetitions;
    // A zero interval is due on every tick, so about every 100 ms.
    t->Interval = IntervalMs < 0 ? 0 : IntervalMs;
    t->TimeOfDay = TimeOfDay;
    t->Target = Target;
    t->Command = Command;
    t->StartTick = Ticks();
    t->Count = 0;
    // A replacement gets a new key too, so a tick in progress does not take it for the timer it
    // replaced.
    t->key_ = ++g_lastKey;
    if (Target)
        t->targetAlive_ = Target->AliveToken();
    if (existing < 0 && Count() >= MaxTimers) {
        Say("* Timer " + t->Id() + " not started: a session can run " +
            rtl::IntToStr(MaxTimers) + " timers at most");
        return false;
    }
    Say("* Timer " + t->Id() + " Activated");
    if (existing >= 0)
        timers_[size_t(existing)] = std::move(t);
    else
        timers_.push_back(std::move(t));
    return true;
}

int TTimers::IndexOfName(const std::string& Name) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (rtl::SameText(timers_[size_t(i)]->Name, Name))
            return i;
    return -1;
}

int TTimers::IndexOfNumber(int32_t Number) const
{
    // Named timers also hold Number 0, so the empty name is tested to keep them from answering to
    // number 0.
    for (int i = Count() - 1; i >= 0; --i)
        if (timers_[size_t(i)]->Name.empty() && timers_[size_t(i)]->Number == Number)
            return i;
    return -1;
}

int TTimers::IndexOfKey(uint64_t Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (timers_[size_t(i)]->key_ == Key)
            return i;
    return -1;
}

TkelvTimer* TTimers::FindByName(const std::string& Name)
{
    const int i = IndexOfName(Name);
    return i < 0 ? nullptr : timers_[size_t(i)].get();
}

TkelvTimer* TTimers::FindByNumber(int32_t Number)
{
    const int i = IndexOfNumber(Number);
    return i < 0 ? nullptr : timers_[size_t(i)].get();
}

void TTimers::Remove(int Index) { timers_.erase(timers_.begin() + Index); }

int32_t TTimers::StopByNumber(int32_t Number)
{
    const int i = IndexOfNumber(Number);
    if (i < 0) {
        Say("* Timer " + rtl::IntToStr(Number) + " Does Not Exist");
        return -1;
    }
    Remove(i);
    Say("* Timer " + rtl::IntToStr(Number) + " Halted");
    return Number;
}

void TTimers::StopByName(const std::string& Name, std::string& StoppedName)
{
    const int i = IndexOfName(Name);
    if (i < 0) {
        StoppedName.clear();
        Say("* Timer " + Name + " Does Not Exist");
        return;
    }
    // Taken before Remove frees the timer; it is the stored spelling, which can differ in case
    // from Name.
    StoppedName = timers_[size_t(i)]->Name;
    Remove(i);
    Say("* Timer " + StoppedName + " Halted");
}

void TTimers::TimerTick()
{
    // Timers of this turn, by key: a command may add, stop or replace
    // timers, or end the session and with it this list.
    std::vector<uint64_t> keys;
    keys.reserve(timers_.size());
    for (const auto& t : timers_)
        keys.push_back(t->key_);
    const std::weak_ptr<bool> alive = alive_;
    for (uint64_t key : keys) {
        int i = IndexOfKey(key);
        if (i < 0)
            continue;
        TkelvTimer* t = timers_[size_t(i)].get();
        if (t->Target && t->targetAlive_.expired()) {
            Remove(i); // its session is gone
            continue;
        }
        const int64_t now = Ticks();
        bool halts = false;
        if (t->TimeOfDay != 0) {
            const rtl::TDateTime date = Now ? Now() : rtl::Now();
            // The fraction of a TDateTime is the time of day: 45000.75 is 18:00, which is past a
            // TimeOfDay of 0.5, noon. Interval and Repetitions play no part in this branch.
            if (date - std::floor(date) < t->TimeOfDay)
                continue;
            halts = true;
        } else {
            if (now - t->StartTick < t->Interval)
                continue;
            // The next interval counts from the actual firing, so missed time is not made up with
            // a burst. An interval of 250 is found due at the 300 ms tick and next at about 600.
            t->StartTick = now;
            ++t->Count;
            // Count already includes this firing: with Repetitions 3 the third run halts the
            // timer.
            halts = t->Repetitions > 0 && t->Count >= t->Repetitions;
        }
        // Copies, since the command may free the timer; t is not used once the command has run.
        const std::string id = t->Id();
        TServer* target = t->Target;
        const std::string command = t->Command;
        // A command that raises is reported and does not stop the tick.
        rtl::Application.Guard([&] {
            if (Execute)
                Execute(target, command);
            else
                ExecuteCommand(target, command);
        });
        if (alive.expired())
            return; // the command ended the session
        if (!halts)
            continue;
        // The command may have shifted the positions, so the key is looked up again.
        i = IndexOfKey(key);
        if (i < 0)
            continue; // the command stopped or replaced its own timer
        Say("* Timer " + id + " Halted");
        Remove(i);
    }
}
