/*
 * Exercises the process-wide Application object, TTimer and the UTF-8 and Windows-1252 text
 * helpers. Messages posted to a Receiver and timer ticks arrive while the event queue is pumped,
 * by ProcessMessages, SleepWithMessages or kvtest::WaitFor, so the tests pump first and then look
 * at what the handlers recorded. The exception handler and the terminated flag outlive a single
 * test, which is why the tests that touch them share a fixture that resets both. The text tests
 * need no such state: they run tables of bytes through the helpers and compare the results.
 */
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "rtl/Timer.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Printers.h"
#include "support/TestEnvironment.h"

using namespace rtl;

namespace {

// One test also posts UM_TEST + 1, so that number is taken as well.
constexpr int UM_TEST = 0x0400 + 7;

// Records the private messages it receives.
class Receiver : public QObject {
public:
    // The defaulted comparison covers all three fields, which lets a test compare a whole vector
    // of messages in one expectation.
    struct Message {
        int Msg;
        int64_t WParam;
        std::string LParam;
        bool operator==(const Message&) const = default;
    };
    // Kept in order of arrival and not emptied between pumps, so a growing size shows what a later
    // pump delivered.
    std::vector<Message> Received;

protected:
    // Handles events of the message type itself and returns true to mark them as done.
    bool event(QEvent* e) override
    {
        // The type number is the only proof that the static_cast below is valid, so this check has
        // to come first.
        if (e->type() == TMessageEvent::EventType()) {
            const auto* m = static_cast<TMessageEvent*>(e);
            Received.push_back({m->Msg, m->WParam, m->LParam});
            return true;
        }
        // Other events, such as timer events and deferred deletion, still need QObject's own
        // handling.
        return QObject::event(e);
    }
};

// Leaves the process-wide state of Application as it found it.
class ApplicationTest : public ::testing::Test {
protected:
    // googletest runs this after a failed ASSERT too, so a test that stops early does not disturb
    // the next one.
    void TearDown() override
    {
        // The handlers set by the tests capture local variables by reference; one left in place
        // would write to variables that no longer exist.
        Application.SetExceptionHandler(nullptr);
        // A flag left set would cut short the waits of later tests.
        Application.ResetTerminated();
    }
};

// ---- messages ---------------------------------------------------------------

TEST_F(ApplicationTest, ProcessMessagesDeliversPostedMessagesInOrder)
{
    Receiver r;
    Application.PostMessage(&r, UM_TEST, 42, "#kelvarn");
    Application.PostMessage(&r, UM_TEST + 1);
    EXPECT_TRUE(r.Received.empty()) << "posted, not sent";
    Application.ProcessMessages();
    // The second message was posted without parameters, so it shows the defaults: 0 and an empty
    // text.
    const std::vector<Receiver::Message> expected = {{UM_TEST, 42, "#kelvarn"}, {UM_TEST + 1, 0, ""}};
    EXPECT_EQ(r.Received, expected);
    Application.ProcessMessages();
    EXPECT_EQ(r.Received.size(), 2u) << "each message arrives once";

    // Numbers below QEvent::User belong to Qt's own events. The second check requires the same
    // number on repeated calls; otherwise the comparison in Receiver::event would miss messages
    // posted earlier.
    EXPECT_GE(int(TMessageEvent::EventType()), int(QEvent::User));
    EXPECT_EQ(TMessageEvent::EventType(), TMessageEvent::EventType());
}

TEST_F(ApplicationTest, MessagesToAFreedReceiverAreDropped)
{
    Application.PostMessage(nullptr, UM_TEST); // no receiver: nothing happens
    auto doomed = std::make_unique<Receiver>();
    Receiver survivor;
    Application.PostMessage(doomed.get(), UM_TEST, 1);
    Application.PostMessage(&survivor, UM_TEST, 2);
    // The receiver dies while its message is still queued. The pump below must skip message 1
    // without touching freed memory and still deliver message 2 behind it.
    doomed.reset();
    Application.ProcessMessages();
    EXPECT_EQ(survivor.Received, (std::vector<Receiver::Message>{{UM_TEST, 2, ""}}));
}

// ---- pumped waits -----------------------------------------------------------

TEST_F(ApplicationTest, SleepWithMessagesRunsTimersAndEndsOnTerminate)
{
    Receiver r;
    TTimer timer;
    timer.SetInterval(5);
    int ticks = 0;
    // The first tick posts a message and the third ends the wait, so the message has two more
    // ticks in which to arrive.
    timer.OnTimer = [&] {
        if (++ticks == 1)
            Application.PostMessage(&r, UM_TEST, 9);
        if (ticks == 3)
            Application.Terminate();
    };
    // If the flag were already set, the long wait would return after one pump and prove nothing.
    ASSERT_FALSE(Application.Terminated());
    // Far longer than any test may take: only Terminate ends this wait.
    Application.SleepWithMessages(10 * 60 * 1000);
    EXPECT_TRUE(Application.Terminated());
    // A lower bound, because the timer stays enabled and may tick again before the wait returns.
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(r.Received.size(), 1u) << "messages are handled during the wait";

    // Once terminated a wait only pumps once.
    timer.SetEnabled(false);
    // With the timer off, this message is the one thing left to deliver: the count goes from 1 to
    // 2 although the wait does not run its ten minutes.
    Application.PostMessage(&r, UM_TEST, 10);
    Application.SleepWithMessages(10 * 60 * 1000);
    EXPECT_EQ(r.Received.size(), 2u);

    Application.ResetTerminated();
    EXPECT_FALSE(Application.Terminated());
}

// One Terminate must end both waits, so the inner wait may not clear the flag when it returns.
TEST_F(ApplicationTest, TerminateEndsNestedWaits)
{
    // Qt does not re-enter a timer whose handler is still running, so a
    // second timer ends the wait nested in the first one's handler.
    TTimer first, second;
    first.SetInterval(5);
    second.SetInterval(5);
    second.SetEnabled(false);
    std::vector<std::string> trace;
    first.OnTimer = [&] {
        // Makes the timer fire once; a further tick during the outer wait would add entries to the
        // trace.
        first.SetEnabled(false);
        // Started from inside the handler, so its tick falls into the nested wait and not into the
        // outer one.
        second.SetEnabled(true);
        trace.push_back("inner wait");
        Application.SleepWithMessages(10 * 60 * 1000); // re-entered from a handler
        trace.push_back("inner done");
    };
    second.OnTimer = [&] {
        second.SetEnabled(false);
        trace.push_back("terminate");
        Application.Terminate();
    };
    Application.SleepWithMessages(10 * 60 * 1000);
    trace.push_back("outer done");
    // "inner done" comes before "outer done" because the outer wait cannot go on until the handler
    // it called has returned.
    EXPECT_EQ(trace, (std::vector<std::string>{"inner wait", "terminate", "inner done", "outer done"}));
}

TEST_F(ApplicationTest, SleepWithMessagesWaitsForItsTime)
{
    // A wait ends by itself: a short one returns with the timer still unseen,
    // a longer series sees it fire.
    TTimer timer;
    timer.SetInterval(1);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    // The rounds of 10 add up to kWaitCap at most, so a timer that does not fire fails the test
    // and does not hang it.
    for (int i = 0; i < kvtest::kWaitCap / 10 && ticks == 0; ++i)
        Application.SleepWithMessages(10);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(Application.Terminated());
    Application.SleepWithMessages(0); // returns at once
    // A negative time must not turn into a very long wait.
    Application.SleepWithMessages(-5);
}

// ---- the exception handler --------------------------------------------------

TEST_F(ApplicationTest, GuardHandsExceptionsToTheHandler)
{
    std::vector<std::string> handled;
    // Guard hands over an exception_ptr, and ExceptionMessage turns it into the text collected
    // here.
    Application.SetExceptionHandler([&](std::exception_ptr e) { handled.push_back(ExceptionMessage(e)); });
    Application.Guard([] { throw EConvertError("'x' is not a valid integer value"); });
    Application.Guard([] { throw std::runtime_error("runtime"); });
    // Not derived from std::exception, so there is no message to read and the fixed text "Unknown
    // exception" is expected.
    Application.Guard([] { throw 42; });
    Application.Guard([] { StrToInt("x"); });
    bool ran = false;
    // A function that returns normally runs to its end and adds nothing to the list, which stays
    // at four entries.
    Application.Guard([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(handled, (std::vector<std::string>{"'x' is not a valid integer value", "runtime", "Unknown exception",
                                                 "'x' is not a valid integer value"}));
    Application.HandleException(nullptr);
    EXPECT_EQ(handled.size(), 4u) << "no exception, no call";
}

// The fallback line is "* ", the message and a line feed.
TEST_F(ApplicationTest, WithoutAHandlerExceptionsGoToStderr)
{
    ::testing::internal::CaptureStderr();
    Application.Guard([] { throw EFOpenError("Cannot open file \"a.ini\""); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "* Cannot open file \"a.ini\"\n");

    // A handler that fails falls back to stderr as well.
    Application.SetExceptionHandler([](std::exception_ptr) { throw std::runtime_error("handler failed"); });
    ::testing::internal::CaptureStderr();
    // The text printed is that of the first exception, not "handler failed": the error that
    // started it all must not be lost.
    Application.Guard([] { throw Exception("first"); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "* first\n");
}

// Replacing the handler could destroy the running lambda together with its captures. The call has
// to keep the function alive until it returns.
TEST_F(ApplicationTest, AHandlerMayReplaceItselfWhileItRuns)
{
    std::vector<std::string> handled;
    // At 100 characters the text is too long for the string's internal buffer, so a memory checker
    // can notice a read after the lambda was freed.
    const std::string tag(100, 'h'); // held by the handler, on the heap
    Application.SetExceptionHandler([&handled, tag](std::exception_ptr e) {
        // Done before tag is read; in the other order the test would not touch the captures after
        // the replacement.
        Application.SetExceptionHandler(nullptr);
        handled.push_back(tag.substr(0, 1) + ExceptionMessage(e));
    });
    Application.Guard([] { throw Exception("x"); });
    EXPECT_EQ(handled, (std::vector<std::string>{"hx"}));
    ::testing::internal::CaptureStderr();
    // The replacement took effect: no handler is set any more, so the text goes to stderr.
    Application.Guard([] { throw Exception("y"); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "* y\n");
}

// ---- TTimer -----------------------------------------------------------------

TEST_F(ApplicationTest, TimerFiresOnlyWhileEnabled)
{
    TTimer idle;
    EXPECT_EQ(idle.Interval(), 1000);
    EXPECT_TRUE(idle.Enabled());

    TTimer disabled, zero, stopsItself, clock;
    int disabledTicks = 0, zeroTicks = 0, selfTicks = 0, clockTicks = 0;
    disabled.SetInterval(1);
    disabled.SetEnabled(false);
    disabled.OnTimer = [&] { ++disabledTicks; };
    // An interval of 0 means that the timer does not fire, although it is still enabled.
    zero.SetInterval(0);
    zero.OnTimer = [&] { ++zeroTicks; };
    stopsItself.SetInterval(1);
    stopsItself.OnTimer = [&] {
        ++selfTicks;
        stopsItself.SetEnabled(false);
    };
    // The clock runs slower than the others, so while it ticks they would too.
    clock.SetInterval(5);
    clock.OnTimer = [&] { ++clockTicks; };
    // Five clock ticks of 5 leave time for many ticks of the timers set to 1, so their counts of 0
    // and 1 are not just a matter of timing.
    ASSERT_TRUE(kvtest::WaitFor([&] { return clockTicks >= 5; }));
    EXPECT_EQ(disabledTicks, 0);
    EXPECT_EQ(zeroTicks, 0);
    EXPECT_EQ(selfTicks, 1);
    EXPECT_FALSE(stopsItself.Enabled());

    // Enabling is enough: the interval and the handler set earlier are still in place.
    disabled.SetEnabled(true);
    ASSERT_TRUE(kvtest::WaitFor([&] { return disabledTicks >= 2; }));
}

TEST_F(ApplicationTest, TimerHandlerExceptionsGoToTheHandler)
{
    std::vector<std::string> handled;
    Application.SetExceptionHandler([&](std::exception_ptr e) { handled.push_back(ExceptionMessage(e)); });
    TTimer timer;
    timer.SetInterval(1);
    timer.OnTimer = [&] {
        // Stops the timer before throwing, since the statement after a throw is not reached and
        // further ticks would add more messages.
        timer.SetEnabled(false);
        throw EConvertError("bad tick");
    };
    ASSERT_TRUE(kvtest::WaitFor([&] { return !handled.empty(); }));
    EXPECT_EQ(handled, (std::vector<std::string>{"bad tick"}));
}

TEST_F(ApplicationTest, TimerHandlerMayFreeItsTimer)
{
    auto timer = std::make_unique<TTimer>();
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&] {
        ++ticks;
        // Destroys the timer and with it the OnTimer function being run. The lambda uses none of
        // its captures afterwards.
        timer.reset();
    };
    ASSERT_TRUE(kvtest::WaitFor([&] { return !timer; }));
    // A second timer keeps the queue running for a while, so a late tick of the freed one would
    // show up in ticks.
    TTimer clock;
    int clockTicks = 0;
    clock.SetInterval(5);
    clock.OnTimer = [&] { ++clockTicks; };
    ASSERT_TRUE(kvtest::WaitFor([&] { return clockTicks >= 3; }));
    EXPECT_EQ(ticks, 1);
}

// ---- text conversion ----------------------------------------------------------

TEST(Text, ReadsValidUtf8AsUtf8AndOtherBytesAsWindows1252)
{
    // Bytes is a std::string and not a char pointer because one row holds a zero byte, which has
    // to count as text.
    struct Case {
        std::string Bytes;
        QString Text;
        bool Utf8;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"plain", "plain", true},
        {"h\xC3\xA9llo \xE2\x82\xAC", QString::fromUtf8(u8"h\u00E9llo \u20AC"), true},
        {"\xF0\x9F\x98\x80", QString::fromUcs4(U"\U0001F600"), true},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", QString::fromUcs4(U"\uFFFF\U0010FFFF"), true},
        {std::string("a\0b", 3), QString::fromLatin1("a\0b", 3), true},
        {"\x80", QString(QChar(0x20AC)), false},
        {"caf\xE9", QString::fromUtf8(u8"caf\u00E9"), false},
        {"\x93quoted\x94", QString::fromUtf8(u8"\u201Cquoted\u201D"), false},
        {"\x8A\x9F\xA0\xFF", QString::fromUtf8(u8"\u0160\u0178\u00A0\u00FF"), false},
        {"\x81\x8D\x8F\x90\x9D", QString::fromUcs4(U"\u0081\u008D\u008F\u0090\u009D"), false},
        // One bad byte makes the whole text Windows-1252.
        {"\xC3\xA9\xE9", QString::fromUtf8(u8"\u00C3\u00A9\u00E9"), false},
        // Not UTF-8: overlong, surrogate, beyond U+10FFFF, cut short, stray continuation.
        {"\xC0\xAF", QString::fromUtf8(u8"\u00C0\u00AF"), false},
        {"\xE0\x80\xAF", QString::fromUtf8(u8"\u00E0\u20AC\u00AF"), false},
        {"\xED\xA0\x80", QString::fromUtf8(u8"\u00ED\u00A0\u20AC"), false},
        {"\xF4\x90\x80\x80", QString::fromUtf8(u8"\u00F4\u0090\u20AC\u20AC"), false},
        {"\xE2\x82", QString::fromUtf8(u8"\u00E2\u201A"), false},
        {"a\xA9", QString::fromUtf8(u8"a\u00A9"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.Utf8);
        EXPECT_EQ(ToQString(c.Bytes), c.Text);
        // Valid UTF-8 must come back byte for byte. The other rows are checked against the direct
        // Windows-1252 conversion, which has to agree with what ToQString chose.
        if (c.Utf8)
            EXPECT_EQ(FromQString(ToQString(c.Bytes)), c.Bytes);
        else
            EXPECT_EQ(Cp1252ToUtf8(c.Bytes), c.Text.toStdString());
    }
}

TEST(Text, LongTextsAreReadAtEveryOffset)
{
    // The first byte above 0x7F, a bad sequence or a valid one at each place
    // of a text longer than a few machine words.
    struct Case {
        const char* Name;
        std::string Piece;
        bool Utf8;
    };
    const std::vector<Case> cases = {
        {"Windows-1252 byte", "\xE9", false},
        {"stray continuation", "\x80", false},
        {"sequence cut short", "\xE2\x82", false},
        {"overlong", "\xC0\xAF", false},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
    };
    for (const Case& c : cases) {
        // Runs up to and including 20, the length of the text, so the piece also stands at the
        // very end.
        for (size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(at));
            std::string text(20, 'a');
            text.insert(at, c.Piece);
            // Each piece begins with a byte above 0x7F, so the plain prefix ends exactly where the
            // piece was put in.
            EXPECT_EQ(AsciiPrefixLength(text), at);
            EXPECT_EQ(IsValidUtf8(text), c.Utf8);
            // After a valid sequence the rest is read too.
            EXPECT_FALSE(IsValidUtf8(text + "\xC3\xA9" + std::string(9, 'b') + "\xFF"));
        }
    }
    // 37 is odd, so a scan that takes several bytes at a time also has a rest to deal with.
    const std::string ascii(37, 'x');
    EXPECT_EQ(AsciiPrefixLength(ascii), ascii.size());
    EXPECT_TRUE(IsValidUtf8(ascii));
    EXPECT_EQ(AsciiPrefixLength(""), 0u);
}

TEST(Text, Utf8SafeCutNeverSplitsASequence)
{
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the escape \x80.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b"; // a é € 😀 b
    // The offsets where a character begins, and 11, the end of the text. With max 5 the cut is 3,
    // since the € occupies bytes 3 to 5; with max 13 it is 11.
    const std::vector<size_t> starts = {0, 1, 3, 6, 10, 11};
    for (size_t max = 0; max <= text.size() + 2; ++max) {
        SCOPED_TRACE(max);
        size_t expected = 0;
        for (size_t s : starts)
            if (s <= max)
                expected = s;
        const size_t cut = Utf8SafeCut(text, max);
        EXPECT_EQ(cut, expected);
        EXPECT_TRUE(IsValidUtf8(std::string_view(text).substr(0, cut)));
        // The rest must be valid too, so a text can be cut again and again.
        EXPECT_TRUE(IsValidUtf8(std::string_view(text).substr(cut)));
    }
}

TEST(Text, Utf8SafeCutCutsOtherBytesAnywhere)
{
    struct Case {
        std::string Bytes;
        // Cut may be 0 even when Max is not, as for the € with room for two bytes. A loop that
        // cuts valid UTF-8 has to allow for that.
        size_t Max, Cut;
    };
    const std::vector<Case> cases = {
        {"caf\xE9 \x80\x80", 6, 6},        // Windows-1252 "café €€"
        {"\xE9\x80\x80\x80\x80", 4, 4},     // "é€€€€" (its first three bytes alone would be UTF-8)
        {"\x80\x80\x80\x80", 1, 1},
        {"\xE2\x82X", 1, 1},             // a lead byte without its sequence
        {"\xE2\x82\xAC", 2, 0},          // a whole € does not fit
        {"ab\xC3", 2, 2},
        {"ab\xC3\xA9", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes + " at " + std::to_string(c.Max));
        EXPECT_EQ(Utf8SafeCut(c.Bytes, c.Max), c.Cut);
    }
    // Cutting a Windows-1252 line into pieces always moves on.
    std::string rest(1000, '\x85');
    // 0x85 looks like a continuation byte, so stepping back to a character start would find none.
    // Cuts of 3 take 334 pieces for 1000 bytes; the limit and the ASSERT keep a cut of 0 from
    // looping forever.
    int pieces = 0;
    while (!rest.empty() && pieces < 1000) {
        const size_t n = Utf8SafeCut(rest, 3);
        ASSERT_GT(n, 0u);
        rest.erase(0, n);
        ++pieces;
    }
    EXPECT_TRUE(rest.empty());
}

} // namespace
