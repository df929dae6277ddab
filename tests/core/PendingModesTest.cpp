// Actions waiting for a WHOIS, on a session fed with server lines: the
// ban, ignore, finger and host look-up of a nick whose address is unknown,
// the WHOIS lines they hide, a nick that is not on IRC, several entries for
// one user, a user record freed meanwhile, and the cap of waiting entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FedSessionSupport.h"
#include "core/Channels.h"
#include "core/DNSLookup.h"
#include "core/PendingModes.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::FedSession;

class Pending : public FedSession {
protected:
    ~Pending() override
    {
        SetFingerStarter(nullptr);
        // Look-ups started here answer before the next test.
        kvtest::WaitFor([] { return TDNSLookup::Running() == 0; });
    }
    TPendingModeList& List() { return *s_->PendingModes; }
    // The WHOIS reply of a user, ending with 318.
    void Whois(const std::string& nick, const std::string& user, const std::string& host)
    {
        Receive(":irc.example.org 311 me " + nick + " " + user + " " + host + " * :Real Name");
        Receive(":irc.example.org 312 me " + nick + " irc.example.org :Example server");
        Receive(":irc.example.org 317 me " + nick + " 5 1700000000 :seconds idle, signon time");
        Receive(":irc.example.org 318 me " + nick + " :End of WHOIS list");
    }
};

TEST_F(Pending, BanOfAnUnknownNickWaitsForItsWhoisQuietly)
{
    BanUser(s_, "carol", "#c", 3);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS carol"}));
    ASSERT_NE(s_->Users->FindUser("carol"), nullptr);
    EXPECT_FALSE(List().NotPending("CAROL"));

    Whois("carol", "~carol", "10.1.2.3");
    EXPECT_EQ(Sent().back(), "MODE #c +b *!*carol@10.1.2.*");
    EXPECT_TRUE(Active().empty()) << Active().front();
    EXPECT_EQ(List().Count(), 0);

    // The address is known now: the next ban goes at once; a WHOIS shows.
    Forget();
    BanUser(s_, "carol", "#d", 7);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #d +b carol!*@10.1.2.3"}));
    Whois("carol", "~carol", "10.1.2.3");
    EXPECT_FALSE(Active().empty());
}

TEST_F(Pending, ANickNotOnIrcIsNeverBannedAndItsLaterWhoisShows)
{
    BanUser(s_, "ghost", "#c", 2);
    Receive(":irc.example.org 401 me ghost :No such nick or channel name");
    Receive(":irc.example.org 318 me ghost :End of WHOIS list");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS ghost"}));
    EXPECT_EQ(List().Count(), 0) << "the WHOIS ended without an address";
    Forget();
    Whois("ghost", "g", "example.net");
    EXPECT_EQ(Active().size(), 3u) << "311, 312 and 317 are shown";
}

TEST_F(Pending, OtherNicksWaitForTheirOwnWhois)
{
    BanUser(s_, "carol", "#c", 2);
    BanUser(s_, "dan", "#c", 2);
    Whois("carol", "c", "a.example");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS carol", "WHOIS dan", "MODE #c +b *!*@a.example"}));
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().GetPendingMode(0)->Nick, "dan");
}

TEST_F(Pending, SeveralActionsForOneUserRunAtOneEndLaterQueuedFirst)
{
    std::vector<std::string> fingered;
    SetFingerStarter([&](TServer*, const std::string& a) { fingered.push_back(a); });
    BanUser(s_, "carol", "#c", 2);
    IgnoreUser(s_, "carol", "pn", 2);
    DnsUser(s_, "carol");
    FingerUser(s_, "carol");
    EXPECT_EQ(List().Count(), 4);
    // The user record goes meanwhile (a QUIT); the WHOIS makes it again.
    s_->Users->DeleteUser("carol");
    Whois("carol", "c", "127.0.0.1");
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(fingered, (std::vector<std::string>{"c@127.0.0.1"}));
    ASSERT_TRUE(kvtest::WaitFor([] { return TDNSLookup::Running() == 0; }));
    EXPECT_EQ(Active(), (std::vector<std::string>{"* Looking up 127.0.0.1",
                                                   "* Added *!*@127.0.0.1 to ignore list",
                                                   "* Resolved 127.0.0.1 to localhost"}));
    EXPECT_EQ(Sent().back(), "MODE #c +b *!*@127.0.0.1");
    EXPECT_NE(profile_.Profile.Ignores().FindMask("*!*@127.0.0.1"), nullptr);
    EXPECT_TRUE(profile_.Profile.IgnoreListEnabled());
}

TEST_F(Pending, KnownAddressesActAtOnce)
{
    std::vector<std::string> fingered;
    SetFingerStarter([&](TServer*, const std::string& a) { fingered.push_back(a); });
    s_->Users->AddUser("erin", "~e@host.example", -1);
    FingerUser(s_, "erin");
    FingerUser(s_, "x@y.example");
    FingerUser(s_, "");
    IgnoreUser(s_, "erin", "r", 2); // "r" removes
    BanUser(s_, "erin", "#c", 99);  // a type that makes no mask sends nothing
    EXPECT_EQ(fingered, (std::vector<std::string>{"e@host.example", "x@y.example", ""}));
    EXPECT_EQ(Active(), (std::vector<std::string>{"* Removed *!*@host.example from ignore list"}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(List().Count(), 0);

    SetFingerStarter(nullptr);
    FingerUser(s_, "x@y.example");
    EXPECT_EQ(Active().back(), "* The finger window is not available");
}

TEST_F(Pending, TheQueueIsCapped)
{
    for (int i = 0; i < TPendingModeList::MaxPending; ++i)
        BanUser(s_, "n" + std::to_string(i), "#c", 2);
    Forget();
    BanUser(s_, "onemore", "#c", 2);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(List().Count(), TPendingModeList::MaxPending);
    ASSERT_EQ(output_.Lines.size(), 1u);
    EXPECT_EQ(output_.Lines[0].Text,
              "* Too many actions wait for WHOIS replies (50); onemore was not queued");
}

} // namespace
