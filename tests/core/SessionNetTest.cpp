// Sessions against a real ngircd on loopback: the logon lines and what the
// server answers, reconnection across a server restart, the retry limit,
// a session freed while a retry waits, the QUIT of a freed session as a
// second client sees it, and the rejoin after a kick.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SessionNetSupport.h"
#include "rtl/Timer.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::RecordingServer;

using kvtest::kNetTimeout;

// A second client on the same server, written raw.
class RawClient {
public:
    bool Register(const kvtest::NgircdServer& server, const std::string& nick)
    {
        socket_.connectToHost(server.Host(), server.Port());
        if (!socket_.waitForConnected(kvtest::kWaitCap))
            return false;
        Send("NICK " + nick);
        Send("USER " + nick + " 0 * :watcher");
        return WaitFor(" 001 " + nick + " ");
    }
    void Send(const std::string& line) { socket_.write(QByteArray::fromStdString(line + "\r\n")); }
    // Waits until the text received so far holds Needle.
    bool WaitFor(const std::string& needle, int timeoutMs = kNetTimeout)
    {
        return kvtest::WaitFor(
            [&] {
                seen_ += socket_.readAll().toStdString();
                return seen_.find(needle) != std::string::npos;
            },
            timeoutMs);
    }
    int Occurrences(const std::string& needle)
    {
        seen_ += socket_.readAll().toStdString();
        int n = 0;
        for (size_t p = 0; (p = seen_.find(needle, p)) != std::string::npos; ++p)
            ++n;
        return n;
    }
    const std::string& Seen() const { return seen_; }

private:
    QTcpSocket socket_;
    std::string seen_;
};

class SessionNet : public kvtest::NetSessionTest {
protected:
    // The "* Connection retry N ..." lines so far.
    std::vector<std::string> RetryLines() const
    {
        std::vector<std::string> r;
        for (const std::string& t : output_.TextsOf("EchoStatus"))
            if (t.rfind("* Connection retry ", 0) == 0)
                r.push_back(t);
        return r;
    }
};

TEST_F(SessionNet, LogonLinesAndReplies)
{
    RecordingServer* s = NewServer("[General]\r\nServerIP=0\r\n");
    s->JoinOnLogon.Add("#a");
    s->JoinOnLogon.Add("#b");
    std::vector<int> numerics;
    std::vector<std::string> joins, modes;
    s->OnNumeric = [&](int n, const std::string&) { numerics.push_back(n); };
    s->OnCommand = [&](int index, const std::string& params, const std::string& nick) {
        if (index == 2 && nick == "kvtester")
            joins.push_back(params);
        if (index == 5)
            modes.push_back(params);
    };
    s->Connect();
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
    // Connected, then logged on.
    EXPECT_EQ(windows_.Captions[s],
              (std::vector<std::string>{"Status: kvtester", "Status: kvtester on irc.kelvarn.test"}));

    const std::vector<std::string> sent = s->SentLines();
    ASSERT_EQ(sent.size(), 7u) << s->Sent;
    EXPECT_EQ(sent[0], "ISIRCX");
    EXPECT_EQ(sent[1], "NICK kvtester");
    EXPECT_EQ(sent[2].rfind("USER kvuser ", 0), 0u) << sent[2];
    EXPECT_EQ(s->LinesAfter("USER "),
              (std::vector<std::string>{"who kvtester", "MODE kvtester +i", "JOIN #a", "JOIN #b"}));

    EXPECT_EQ(s->Host, ngircd_.ServerName().toStdString());
    EXPECT_EQ(windows_.ServerCaptions[s].back(), "irc.kelvarn.test");
    EXPECT_EQ(windows_.StatusTargets[s], "irc.kelvarn.test");

    // What ngircd made of them: the WHO reply and its end, the +i, both
    // joins with their names lists.
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            auto has = [&](int n) { return std::count(numerics.begin(), numerics.end(), n); };
            return has(352) >= 1 && has(315) >= 1 && has(366) >= 2 && joins.size() >= 2 &&
                   !modes.empty();
        },
        kNetTimeout));
    EXPECT_NE(modes[0].find("+i"), std::string::npos) << modes[0];
    EXPECT_NE(joins[0].find("#a"), std::string::npos);
    EXPECT_NE(joins[1].find("#b"), std::string::npos);
    // The WHO reply of the own nick gave the session its address.
    EXPECT_FALSE(s->AwaitingOwnAddress);
    EXPECT_NE(s->OwnUserHost.find("@"), std::string::npos) << s->OwnUserHost;
}

TEST_F(SessionNet, ReconnectCountsAttemptsAndLogsOnAgain)
{
    RecordingServer* s =
        NewServer("[Perform]\r\nUseAutoRecon=1\r\nAutoConDelay=1\r\nAutoConNum=10\r\n");
    ASSERT_TRUE(LogOn(s));
    s->JoinOnLogon.Add("#back");
    // A channel record with members, as the join left it.
    TChannel* back = s->Channels->AddChannel("#back");
    back->Users->AddMember("kvtester", "");
    back->Users->AddMember("friend", "f@host");

    ngircd_.Stop();
    // The drop retries at once, the refused attempts after each delay.
    ASSERT_TRUE(kvtest::WaitFor([&] { return RetryLines().size() >= 2; }, kNetTimeout));
    EXPECT_FALSE(s->IsLoggedOn());
    ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));

    const std::vector<std::string> lines = RetryLines();
    ASSERT_GE(lines.size(), 2u);
    ASSERT_LT(lines.size(), 10u);
    const std::string tail = " 127.0.0.1 (" + std::to_string(ngircd_.Port()) + ")";
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "* Connection retry " + std::to_string(i + 1) + tail);
    EXPECT_EQ(s->RetryCount, 0);
    EXPECT_FALSE(s->RetryPending());
    EXPECT_FALSE(s->UserQuit);
    EXPECT_EQ(s->LinesAfter("USER ").back(), "JOIN #back");
    // The record stays for the rejoin, its members went with the users;
    // the names that follow the rejoin come in as new members.
    ASSERT_EQ(s->Channels->FindChannel("#back"), back);
    EXPECT_EQ(back->Users->Count(), 0);
    EXPECT_EQ(s->Users->Count(), 1);
    TChanUser* me = back->Users->AddMember("kvtester", "");
    EXPECT_EQ(me->User->Level, 255);
}

TEST_F(SessionNet, RetryLimitCountsAttemptsThatFailFast)
{
    // Nobody listens: every attempt is refused at once.
    RecordingServer* s = NewServer("[Perform]\r\nUseAutoRecon=1\r\nAutoConDelay=1\r\nAutoConNum=3\r\n",
                                   kvtest::FreeLoopbackPort());
    s->Connect();
    ASSERT_TRUE(kvtest::WaitFor(
        [&] { return s->UserQuit && !s->RetryPending() && s->State() == csDisconnected; },
        kNetTimeout));
    const std::string tail = " 127.0.0.1 (" + std::to_string(s->Port) + ")";
    EXPECT_EQ(RetryLines(),
              (std::vector<std::string>{"* Connection retry 1" + tail, "* Connection retry 2" + tail,
                                        "* Connection retry 3" + tail}));
    EXPECT_EQ(s->RetryCount, 0);
    // A later drop schedules nothing.
    s->ScheduleReconnect();
    EXPECT_FALSE(s->RetryPending());
}

TEST_F(SessionNet, SessionFreedWhileARetryWaits)
{
    RecordingServer* s = NewServer("[Perform]\r\nUseAutoRecon=1\r\nAutoConDelay=1\r\nAutoConNum=10\r\n",
                                   kvtest::FreeLoopbackPort());
    s->Connect();
    // The first retry failed too: the next one waits for its delay.
    ASSERT_TRUE(kvtest::WaitFor(
        [&] { return RetryLines().size() == 1 && s->RetryPending() && !s->RetryTimer->Enabled(); },
        kNetTimeout));
    delete s; // its status window closed
    // A timer of the same delay started now fires after the wait would have.
    rtl::TTimer later;
    bool fired = false;
    later.SetInterval(1000);
    later.OnTimer = [&] { fired = true; };
    later.SetEnabled(true);
    ASSERT_TRUE(kvtest::WaitFor([&] { return fired; }, kNetTimeout));
    EXPECT_EQ(RetryLines().size(), 1u);
    EXPECT_EQ(list_.Count(), 0);
}

TEST_F(SessionNet, QuitOfAFreedSessionReachesTheServer)
{
    RawClient watcher;
    ASSERT_TRUE(watcher.Register(ngircd_, "watcher"));
    watcher.Send("JOIN #q");
    ASSERT_TRUE(watcher.WaitFor("366 watcher #q"));

    RecordingServer* s = NewServer("[EXTRAS]\r\nquitmsg=Gone for lunch\r\n");
    s->JoinOnLogon.Add("#q");
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(watcher.WaitFor(":kvtester!"));
    ASSERT_TRUE(watcher.WaitFor(" JOIN "));

    list_.FreeServerLater(s); // as when its status window closes
    ASSERT_TRUE(watcher.WaitFor(" QUIT :\"Gone for lunch\"")) << watcher.Seen();
    EXPECT_EQ(list_.Count(), 0);
}

TEST_F(SessionNet, KickRejoinsWithTheKey)
{
    RawClient op;
    ASSERT_TRUE(op.Register(ngircd_, "chanop"));
    op.Send("JOIN #c");
    op.Send("MODE #c +k sekrit");
    ASSERT_TRUE(op.WaitFor("MODE #c +k"));

    RecordingServer* s =
        NewServer("[Perform]\r\nRejoinOnKick=1\r\nRejoinOnKickDelay=1\r\n");
    // The own KICK starts the rejoin with the key the mode reply gave the channel.
    s->JoinOnLogon.Add("#c sekrit");
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(op.WaitFor(":kvtester!"));
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->Channels->FindChannel("#c") != nullptr; }, kNetTimeout));
    const auto joins = [&] {
        const std::vector<std::string> lines = s->SentLines();
        return std::count(lines.begin(), lines.end(), "JOIN #c sekrit");
    };

    op.Send("KICK #c kvtester :out");
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->PendingRejoins() == 1; }, kNetTimeout));
    EXPECT_EQ(joins(), 1); // not yet
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->PendingRejoins() == 0; }, kNetTimeout));
    EXPECT_EQ(joins(), 2);
    // ngircd let it in again with the key: the operator sees a second join.
    ASSERT_TRUE(kvtest::WaitFor([&] { return op.Occurrences(" JOIN :#c") + op.Occurrences(" JOIN #c") >= 3; },
                                kNetTimeout))
        << op.Seen();
    const TChannel* c = s->Channels->FindChannel("#c");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(kvtest::WaitFor(
        [&] { return windows_.Window(const_cast<TChannel*>(c))->Lines.size() >= 3; }, kNetTimeout));
    EXPECT_EQ(windows_.Window(const_cast<TChannel*>(c))->Lines,
              (std::vector<std::string>{"* You have been kicked by chanop (out)",
                                        "* Attempting to rejoin channel in 1 seconds", "* Rejoined #c"}));
    EXPECT_EQ(joins(), 2);
}

} // namespace
