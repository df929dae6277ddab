// Host look-ups through the system's resolver: forward and reverse look-ups
// and their lines, a name that does not resolve, a look-up whose session
// is freed before the answer, the cap of look-ups at once, and the own
// host stored as the session's DCC address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FedSessionSupport.h"
#include "core/DNSLookup.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::FedSession;

class Lookups : public FedSession {
protected:
    // Look-ups run on after a test body ends. This destructor runs before the base fixture's, so
    // their answers still find the session and the output in place, and none is left in the shared
    // Running() count for the next test.
    ~Lookups() override { WaitDone(); }
    static bool WaitDone() { return kvtest::WaitFor([] { return TDNSLookup::Running() == 0; }); }
    void Look(const std::string& text, TServer* server)
    {
        auto* l = new TDNSLookup(server);
        l->Text = text;
        l->Start();
    }
};

TEST_F(Lookups, ForwardAndReverseLookUpsPrintTheirResult)
{
    struct Case {
        const char* text;
        const char* result;
    } const cases[] = {
        {"localhost", "* Resolved localhost to 127.0.0.1"},
        {"127.0.0.1", "* Resolved 127.0.0.1 to localhost"},
        {"127.1", "* Resolved 127.1 to localhost"}, // a classic numeric form
        {"nosuchhost.invalid", "* Unable to resolve nosuchhost.invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Forget();
        Look(c.text, s_);
        // Only the opening line may be there yet: Start() returns before the answer, which comes
        // while WaitDone() waits.
        EXPECT_EQ(Active(), (std::vector<std::string>{std::string("* Looking up ") + c.text}));
        ASSERT_TRUE(WaitDone());
        EXPECT_EQ(Active(), (std::vector<std::string>{std::string("* Looking up ") + c.text, c.result}));
        EXPECT_EQ(output_.Lines.back().Kind, ltOther);
    }
}

TEST_F(Lookups, ALookUpWhoseSessionIsGoneByTheAnswerPrintsNothing)
{
    Look("localhost", s_);
    delete s_;
    // Clearing the pointer keeps later code from using the freed session.
    s_ = nullptr;
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(Active(), (std::vector<std::string>{"* Looking up localhost"}));
}

TEST_F(Lookups, AtMostSoManyWaitAtOnce)
{
    // Nothing waits inside this loop, so the look-ups pile up until the count reaches the cap.
    for (int i = 0; i < TDNSLookup::MaxRunning; ++i)
        Look("localhost", s_);
    EXPECT_EQ(TDNSLookup::Running(), TDNSLookup::MaxRunning);
    Forget();
    Look("localhost", s_);
    EXPECT_EQ(Active(), (std::vector<std::string>{
                            "* Unable to resolve localhost: too many look-ups at once"}));
    ASSERT_TRUE(WaitDone());
    // A count of exactly MaxRunning shows that each accepted look-up was answered and the refused
    // one was not.
    EXPECT_EQ(output_.Count("* Resolved localhost to 127.0.0.1"), TDNSLookup::MaxRunning);
}

TEST_F(Lookups, TheOwnHostBecomesTheDccAddress)
{
    // Starting from an empty address means that only the look-up can make the last check pass.
    s_->DccAddress.clear();
    auto* own = new TUHostDNSLookup(nullptr);
    own->SetServer(s_);
    own->Text = "localhost";
    own->Start();
    EXPECT_TRUE(Active().empty()) << "the own host is looked up without a line";
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(s_->DccAddress, "127.0.0.1");
}

} // namespace

namespace {

class OwnHostLookup : public kvtest::FedSession {
protected:
    OwnHostLookup() : FedSession("[General]\r\nServerIP=0\r\n") {}
};

TEST_F(OwnHostLookup, TheOwnWhoReplyWithAHostNameIsResolved)
{
    ASSERT_TRUE(s_->AwaitingOwnAddress);
    s_->DccAddress.clear();
    // The reply's user "~me" and host "localhost" make up OwnUserHost, and the host part alone is
    // then looked up.
    Receive(":irc.example.org 352 me * ~me localhost irc.example.org me H :0 Me");
    EXPECT_EQ(s_->OwnUserHost, "~me@localhost");
    // If the reply started no look-up, this wait ends at once and the emptied address fails the
    // next check.
    ASSERT_TRUE(kvtest::WaitFor([] { return TDNSLookup::Running() == 0; }));
    EXPECT_EQ(s_->DccAddress, "127.0.0.1");
}

} // namespace
