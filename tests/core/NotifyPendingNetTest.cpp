// The notify list and the pending ban against a real ngircd: an entry goes
// on line and off line as a second client comes and quits, a list of 300
// entries is asked in ISON lines under 512 bytes and every line answered,
// and the ban of a nick whose address the session does not know ends in
// MODE +b as another member of the channel sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionNetSupport.h"
#include "core/Channels.h"
#include "core/NotifyList.h"
#include "core/PendingModes.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::kNetTimeout;
using kvtest::RecordingServer;
using kvtest::WaitFor;

class NotifyNet : public kvtest::NetSessionTest {
protected:
    // Checks until the entry is on line (or off line).
    bool CheckUntil(RecordingServer* s, const std::string& entry, bool online)
    {
        return WaitFor(
            [&] {
                s->NotifyList->SendIson();
                WaitFor([&] { return s->NotifyList->PendingChecks() == 0; }, 500);
                TNotify* n = s->NotifyList->FindNotify(entry);
                return n && n->Online == online;
            },
            kNetTimeout);
    }
};

TEST_F(NotifyNet, AnEntryGoesOnLineAndOffLineWithASecondClient)
{
    RecordingServer* s = NewServer("[NotifyList]\r\n0=bobby,False,a note,,\r\n");
    ASSERT_EQ(s->NotifyList->Count(), 1);
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(WaitFor([&] { return s->NotifyList->PendingChecks() == 0; }, kNetTimeout))
        << "the check at logon is answered";
    EXPECT_FALSE(s->NotifyList->FindNotify("bobby")->Online);
    EXPECT_NE(s->Sent.find("ISON bobby \r\n"), std::string::npos);

    {
        kvtest::RawIrcClient bobby("bobby");
        ASSERT_TRUE(bobby.Register(ngircd_));
        ASSERT_TRUE(CheckUntil(s, "bobby", true));
        bobby.Send("QUIT :bye");
        ASSERT_TRUE(bobby.WaitFor("ERROR"));
    }
    ASSERT_TRUE(CheckUntil(s, "bobby", false));
}

TEST_F(NotifyNet, ThreeHundredEntriesAreAskedInLinesThatFit)
{
    std::vector<std::string> nicks;
    std::string section = "[NotifyList]\r\n";
    for (int i = 0; i < 300; ++i) {
        nicks.push_back("nw" + std::to_string(1000 + i) + "abc"); // nine letters, ngircd's limit
        section += std::to_string(i) + "=" + nicks.back() + ",False,,,\r\n";
    }
    kvtest::RawIrcClient first(nicks.front()), last(nicks.back());
    ASSERT_TRUE(first.Register(ngircd_));
    ASSERT_TRUE(last.Register(ngircd_));

    RecordingServer* s = NewServer(section);
    ASSERT_EQ(s->NotifyList->Count(), 300);
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(WaitFor([&] { return s->NotifyList->PendingChecks() == 0; }, kNetTimeout));

    int lines = 0;
    for (const std::string& l : s->SentLines()) {
        if (l.rfind("ISON ", 0) != 0)
            continue;
        ++lines;
        EXPECT_LT(l.size() + 2, 512u);
    }
    EXPECT_EQ(lines, 20) << "15 nicks a line";
    EXPECT_TRUE(s->NotifyList->FindNotify(nicks.front())->Online);
    EXPECT_TRUE(s->NotifyList->FindNotify(nicks.back())->Online);
    int online = 0;
    for (int i = 0; i < s->NotifyList->Count(); ++i)
        online += (*s->NotifyList)[i]->Online;
    EXPECT_EQ(online, 2);
}

TEST_F(NotifyNet, BanOfANickWithAnUnknownAddressEndsInModeB)
{
    RecordingServer* s = NewServer();
    ASSERT_TRUE(LogOn(s));
    s->SendLine("JOIN #bans");
    ASSERT_TRUE(WaitFor([&] { return s->Channels->FindChannel("#bans") != nullptr; }, kNetTimeout));

    kvtest::RawIrcClient observer("observer"), carol("carol");
    ASSERT_TRUE(observer.Register(ngircd_));
    ASSERT_TRUE(carol.Register(ngircd_));
    observer.Send("JOIN #bans");
    ASSERT_TRUE(observer.WaitFor(" 366 observer #bans "));
    ASSERT_EQ(s->Users->FindUser("carol"), nullptr) << "the session must not know carol yet";

    BanUser(s, "carol", "#bans", 2);
    EXPECT_EQ(s->PendingModes->Count(), 1);
    ASSERT_TRUE(observer.WaitFor(" MODE #bans +b *!*@127.0.0.1"));
    EXPECT_EQ(s->PendingModes->Count(), 0);
    EXPECT_EQ(output_.Count("carol is ~carol@127.0.0.1 carol "), 0) << "its WHOIS stays hidden";
}

} // namespace
