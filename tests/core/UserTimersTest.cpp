// The user timers of a session, driven tick by tick with set clocks: the
// lines they print, repetitions, times of day, replacing and stopping,
// the cap per session, and commands that stop their own timer or end the
// whole session from inside the tick. Commands run through the session's
// command dispatcher (a raw line goes to the server).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FedSessionSupport.h"
#include "core/kelvTimers.h"
#include "rtl/SysUtils.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::FedSession;

// The fixture takes over the hooks of the session's timers, so a test sets the clocks by assigning
// fields and reads back which commands came due. A timer added while now_ is 0 first comes due
// when now_ reaches its interval.
class Timers : public FedSession {
protected:
    Timers()
    {
        // A borrowed pointer: the timers belong to the session, so t_ must not be used once the
        // session has been deleted.
        t_ = s_->Timers.get();
        // The hooks read the fields at each call, so a change to now_ or date_ counts from the
        // next tick on.
        t_->TickCount = [this] { return now_; };
        t_->Now = [this] { return date_; };
        t_->Execute = [this](TServer*, const std::string& c) { runs_.push_back(c); };
    }
    // Ticks at each of the given clock readings.
    void TickAt(std::initializer_list<int64_t> times)
    {
        // The clock has to be set before the tick that reads it; date_ stays as the test left it.
        for (int64_t t : times) {
            now_ = t;
            t_->TimerTick();
        }
    }

    TTimers* t_ = nullptr;
    int64_t now_ = 0;
    rtl::TDateTime date_ = 0;
    std::vector<std::string> runs_;
};

TEST_F(Timers, RepetitionsIntervalsAndTheirLines)
{
    t_->AddTimer("", "/say three", 1, 3, 1000, s_, 0);
    t_->AddTimer("forever", "/say again", 0, 0, 500, s_, 0);
    // The interval counts from the last actual run, not from a fixed grid: "forever" runs late at
    // 2999, so at 3000 only 1 ms has passed and it stays quiet, and at 3500 it runs again. At 1000
    // both timers are due and run in the order they were added.
    TickAt({100, 499, 500, 999, 1000, 1500, 2000, 2999, 3000, 3500});
    EXPECT_EQ(runs_, (std::vector<std::string>{"/say again", "/say three", "/say again", "/say again",
                                               "/say three", "/say again", "/say again", "/say three",
                                               "/say again"}));
    EXPECT_EQ(Active(), (std::vector<std::string>{"* Timer 1 Activated", "* Timer forever Activated",
                                                   "* Timer 1 Halted"}));
    ASSERT_EQ(t_->Count(), 1);
    EXPECT_EQ(t_->Items(0).Name, "forever");
    // Count goes up with each run, here at 500, 1000, 1500, 2000, 2999 and 3500.
    EXPECT_EQ(t_->Items(0).Count, 6);
}

TEST_F(Timers, ReplacingFindingAndStopping)
{
    t_->AddTimer("ping", "/one", 0, 0, 1000, s_, 0);
    t_->AddTimer("PING", "/two", 0, 0, 1000, s_, 0);
    t_->AddTimer("a", "/a", 0, 0, 1000, s_, 0);
    t_->AddTimer("b", "/b", 0, 0, 1000, s_, 0);
    t_->AddTimer("", "/n5", 5, 0, 1000, s_, 0);
    t_->AddTimer("", "/n5 again", 5, 0, 1000, s_, 0);
    // Names match without regard to case, so PING replaces ping, and the second number 5 replaces
    // the first. PING, a, b and 5 remain.
    EXPECT_EQ(t_->Count(), 4);
    EXPECT_EQ(output_.Count("* Timer ping Activated") + output_.Count("* Timer PING Activated"), 2);
    EXPECT_EQ(t_->FindByName("ping")->Command, "/two");
    EXPECT_EQ(t_->FindByNumber(5)->Command, "/n5 again");
    EXPECT_EQ(t_->FindByNumber(0), nullptr) << "named timers are not found by number";

    Forget();
    std::string stopped = "x";
    t_->StopByName("A", stopped);
    EXPECT_EQ(stopped, "a");
    // Stopping closes the gap in the list: PING stays at 0 and b moves from 2 to 1.
    EXPECT_EQ(t_->IndexOfName("b"), 1);
    t_->StopByName("zz", stopped);
    EXPECT_EQ(stopped, "");
    EXPECT_EQ(t_->StopByNumber(7), -1);
    EXPECT_EQ(t_->StopByNumber(5), 5);
    EXPECT_EQ(Active(), (std::vector<std::string>{"* Timer a Halted", "* Timer zz Does Not Exist",
                                                   "* Timer 7 Does Not Exist", "* Timer 5 Halted"}));
    EXPECT_EQ(t_->Count(), 2);
}

TEST_F(Timers, TimeOfDayFiresOnceWhenReachedOrAlreadyPast)
{
    // 00:10 is past at 10:00: the next tick fires it, not the next midnight.
    date_ = 46000 + rtl::EncodeTime(10, 0, 0, 0);
    t_->AddTimer("early", "/early", 0, 0, 0, s_, rtl::EncodeTime(0, 10, 0, 0));
    t_->AddTimer("noon", "/noon", 0, 0, 0, s_, rtl::EncodeTime(12, 0, 0, 0));
    // Neither timer has an interval or a repetition count, yet a time of day runs once only: the
    // second tick must not repeat "/early".
    TickAt({100, 200});
    EXPECT_EQ(runs_, (std::vector<std::string>{"/early"}));
    date_ = 46000 + rtl::EncodeTime(11, 59, 59, 0);
    TickAt({300});
    EXPECT_EQ(runs_.size(), 1u);
    date_ = 46000 + rtl::EncodeTime(12, 0, 0, 0);
    TickAt({400, 500});
    EXPECT_EQ(runs_, (std::vector<std::string>{"/early", "/noon"}));
    EXPECT_EQ(t_->Count(), 0);
    EXPECT_EQ(output_.Count("* Timer early Halted"), 1);
    EXPECT_EQ(output_.Count("* Timer noon Halted"), 1);
}

TEST_F(Timers, TwoExpiringInOneTickBothRun)
{
    t_->AddTimer("first", "/first", 0, 1, 1000, s_, 0);
    t_->AddTimer("second", "/second", 0, 2, 1000, s_, 0);
    // "first" uses up its single run and leaves the list during the tick. "second" then moves into
    // its place and must not be skipped; it has one run left.
    TickAt({1000});
    EXPECT_EQ(runs_, (std::vector<std::string>{"/first", "/second"}));
    EXPECT_EQ(t_->Count(), 1);
}

TEST_F(Timers, ASessionRunsAtMostItsCap)
{
    for (int i = 1; i <= TTimers::MaxTimers; ++i)
        ASSERT_TRUE(t_->AddTimer("", "/x", i, 0, 1000, s_, 0));
    Forget();
    EXPECT_FALSE(t_->AddTimer("extra", "/x", 0, 0, 1000, s_, 0));
    EXPECT_EQ(Active(), (std::vector<std::string>{"* Timer extra not started: a session can run 50 timers at most"}));
    // The list is full, but number 7 is already in it, so the count does not grow.
    EXPECT_TRUE(t_->AddTimer("", "/replaced", 7, 0, 1000, s_, 0)) << "replacing stays possible";
    EXPECT_EQ(t_->Count(), TTimers::MaxTimers);
}

TEST_F(Timers, ACommandThatStopsOrReplacesTimersLeavesTheTickInOrder)
{
    t_->Execute = [this](TServer*, const std::string& c) {
        runs_.push_back(c);
        std::string stopped;
        if (c == "/stop self")
            t_->StopByName("self", stopped);
        if (c == "/stop next")
            t_->StopByName("next", stopped);
        if (c == "/add")
            t_->AddTimer("added", "/added", 0, 1, 0, s_, 0);
    };
    t_->AddTimer("self", "/stop self", 0, 1, 100, s_, 0); // halts by itself and by its command
    t_->AddTimer("stopper", "/stop next", 0, 0, 100, s_, 0);
    // Its turn would come in the same tick, but "stopper" stands before it and removes it first.
    t_->AddTimer("next", "/never", 0, 0, 100, s_, 0);
    t_->AddTimer("adder", "/add", 0, 1, 100, s_, 0);
    TickAt({100});
    EXPECT_EQ(runs_, (std::vector<std::string>{"/stop self", "/stop next", "/add"}));
    EXPECT_EQ(output_.Count("* Timer self Halted"), 1);
    // A timer added during a tick waits for the following one, even with an interval of 0.
    // "stopper" runs again here too, but "added" stands behind it in the list and so comes last.
    TickAt({200});
    EXPECT_EQ(runs_.back(), "/added");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Timers, ACommandMayEndItsOwnSessionFromTheRealTick)
{
    t_->Execute = nullptr; // the session's own dispatcher
    list_.RegisterCommand("endsession", [this](TServer* s, const std::string&) {
        delete s;
        // The pointer is dead now, and its being null is also what the wait below looks for.
        s_ = nullptr;
    });
    t_->TickCount = nullptr; // the real clock and the real 100 ms tick
    t_->AddTimer("end", "/endsession", 0, 0, 0, s_, 0);
    // This timer stands behind the one that deletes the session, so the tick must not go on to it
    // or touch the list again.
    t_->AddTimer("after", "/PRIVMSG bob too late", 0, 0, 0, s_, 0);
    EXPECT_TRUE(kvtest::WaitFor([this] { return s_ == nullptr; }));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Timers, RawLineReachesTheServer)
{
    t_->Execute = nullptr;
    t_->AddTimer("raw", "/PRIVMSG bob hello there", 0, 1, 100, s_, 0);
    TickAt({100});
    // The text after the target holds a space, so it is sent with a leading colon; otherwise the
    // server would take "there" as a separate parameter.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG bob :hello there"}));
}

} // namespace
