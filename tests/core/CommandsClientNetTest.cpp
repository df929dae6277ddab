// The client commands against a real ngircd: a typed ban of a nick whose
// address the session does not know ends in MODE +b as another member
// sees it, a typed notify entry goes on line and off line with a second
// client, and dns looks up a host, an address and a nick's host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "SessionNetSupport.h"
#include "core/Channels.h"
#include "core/DNSLookup.h"
#include "core/NotifyList.h"
#include "core/PendingModes.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::kNetTimeout;
using kvtest::RecordingServer;
using kvtest::WaitFor;

class ClientCommandsNet : public kvtest::NetSessionTest {
protected:
    ~ClientCommandsNet() override { WaitFor([] { return TDNSLookup::Running() == 0; }, kNetTimeout); }
    RecordingServer* Joined(const std::string& channel)
    {
        RecordingServer* s = NewServer();
        windows_.Active = s;
        EXPECT_TRUE(LogOn(s));
        ExecuteCommand(s, "/join " + channel);
        EXPECT_TRUE(WaitFor([&] { return s->Channels->FindChannel(channel) != nullptr; }, kNetTimeout));
        windows_.LastChat = {TChatKind::Channel, channel, s};
        return s;
    }
};

TEST_F(ClientCommandsNet, ATypedBanOfAnUnknownNickEndsInModeB)
{
    RecordingServer* s = Joined("#bans");
    kvtest::RawIrcClient observer("observer"), carol("carol");
    ASSERT_TRUE(observer.Register(ngircd_));
    ASSERT_TRUE(carol.Register(ngircd_));
    observer.Send("JOIN #bans");
    ASSERT_TRUE(observer.WaitFor(" 366 observer #bans "));
    ASSERT_EQ(s->Users->FindUser("carol"), nullptr) << "the session must not know carol yet";

    ExecuteCommand(s, "/ban carol 2");
    EXPECT_EQ(s->PendingModes->Count(), 1);
    ASSERT_TRUE(observer.WaitFor(" MODE #bans +b *!*@127.0.0.1"));
    EXPECT_EQ(s->PendingModes->Count(), 0);
}

TEST_F(ClientCommandsNet, ATypedNotifyEntryGoesOnLineAndOffLine)
{
    RecordingServer* s = NewServer();
    windows_.Active = s;
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(WaitFor([&] { return s->NotifyList->PendingChecks() == 0; }, kNetTimeout));
    ExecuteCommand(s, "/notify bobby my friend");
    ASSERT_NE(s->NotifyList->FindNotify("bobby"), nullptr);
    EXPECT_EQ(output_.Count("* Added bobby to notify list (my friend)"), 1);

    // Each turn asks again with the typed command until the entry is as wanted.
    auto checkUntil = [&](bool online) {
        return WaitFor(
            [&] {
                WaitFor([&] { return s->NotifyList->PendingChecks() == 0; }, 500);
                ExecuteCommand(s, "/notify");
                WaitFor([&] { return s->NotifyList->PendingChecks() == 0; }, 500);
                return s->NotifyList->FindNotify("bobby")->Online == online;
            },
            kNetTimeout);
    };
    ASSERT_TRUE(checkUntil(false));
    {
        kvtest::RawIrcClient bobby("bobby");
        ASSERT_TRUE(bobby.Register(ngircd_));
        ASSERT_TRUE(checkUntil(true));
        bobby.Send("QUIT :bye");
        ASSERT_TRUE(bobby.WaitFor("ERROR"));
    }
    ASSERT_TRUE(checkUntil(false));
}

TEST_F(ClientCommandsNet, DnsLooksUpHostsAddressesAndTheHostOfANick)
{
    RecordingServer* s = NewServer();
    windows_.Active = s;
    ASSERT_TRUE(LogOn(s));
    // A word without a dot is a nick: here a client named like the host.
    kvtest::RawIrcClient named("localhost");
    ASSERT_TRUE(named.Register(ngircd_));

    struct Row {
        const char* typed;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"/dns 127.1", {"* Looking up 127.1", "* Resolved 127.1 to localhost"}},
        {"/dns 127.0.0.1", {"* Looking up 127.0.0.1", "* Resolved 127.0.0.1 to localhost"}},
        {"/dns localhost", {"* Looking up 127.0.0.1", "* Resolved 127.0.0.1 to localhost"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        output_.Lines.clear();
        ExecuteCommand(s, r.typed);
        ASSERT_TRUE(WaitFor([&] { return output_.Count(r.lines.back()) > 0 && TDNSLookup::Running() == 0; },
                            kNetTimeout));
        std::vector<std::string> lookups;
        for (const std::string& l : output_.TextsOf("EchoActive"))
            if (l.rfind("* Looking up", 0) == 0 || l.rfind("* Resolved", 0) == 0)
                lookups.push_back(l);
        EXPECT_EQ(lookups, r.lines);
    }
    EXPECT_EQ(s->PendingModes->Count(), 0);
}

} // namespace
