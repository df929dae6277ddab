// The real kelvarn program, with at most 1,024 open descriptors, against a
// hostile scripted server on loopback: private messages from thousands of
// new nicks, thousands of forced joins, a quit storm in a channel of
// 100,000 members and a long flood of printed numerics. Each leaves the
// client answering PING, its descriptors bounded, and every line logged;
// the forced joins do not make it flood the server with queries.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/RateLimit.h"
#include "core/SendPacer.h"
#include "core/ScriptedServer.h"
#include "support/ClientProcess.h"
#include "support/TestEnvironment.h"

namespace {

constexpr int kStartTimeout = 60000;
// A cap on the wait for the client to work through a flood, far above
// what a loaded machine needs; how fast it goes is for bench/.
constexpr int kBacklogTimeout = 240000;

class HostilePeerNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(root_.isValid());
        kvtest::MarkFirstRunDone(Root());
        kvtest::WriteDataFile(Root(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=hostile\r\nUseIdent=0\r\n[DEF_CHAN]\r\nLogging=1\r\n"
                              "[DEF_QUERY]\r\nLogging=1\r\n[STATUS]\r\nLogging=1\r\n"
                              "[Perform]\r\nShowChansOnCon=0\r\n");
        client_.LimitDescriptors(1024);
        ASSERT_TRUE(client_.Start({"-r", Root(), "-noregister", "-url",
                                   QString("irc://127.0.0.1:%1/#home").arg(server_.Port())}));
        ASSERT_TRUE(server_.WaitForConnections(1, kStartTimeout)) << client_.Output();
        ASSERT_TRUE(kvtest::WaitFor([&] { return server_.Received().find("JOIN #home") != std::string::npos; },
                                    kStartTimeout))
            << server_.Received();
        ASSERT_TRUE(server_.Script({":hostile!u@127.0.0.1 JOIN :#home",
                                    ":irc.scripted.test 366 hostile #home :End of /NAMES list."},
                                   kStartTimeout));
    }
    void TearDown() override { client_.Close(); }

    QString Root() const { return root_.path(); }

    // Sends Lines in writes of 500, then a PING: the client has handled
    // them all when its PONG comes.
    bool Flood(const std::vector<std::string>& lines)
    {
        for (size_t at = 0; at < lines.size(); at += 500)
            server_.Send(std::vector<std::string>(lines.begin() + std::ptrdiff_t(at),
                                                  lines.begin() + std::ptrdiff_t(std::min(lines.size(), at + 500))));
        return server_.Script({}, kBacklogTimeout);
    }
    // The PONG of a PING sent now comes.
    bool AnswersPing() { return server_.Script({}, kBacklogTimeout); }
    int Descriptors() const
    {
        return int(QDir(QString("/proc/%1/fd").arg(client_.Pid())).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    }
    QStringList Logs(const QString& pattern) const
    {
        return QDir(QDir(Root()).filePath("Logs")).entryList({pattern}, QDir::Files | QDir::Hidden);
    }
    std::string Log(const QString& name) const { return kvtest::ReadDataFile(Root(), "Logs/" + name); }
    // Every log of the data root, one after the other.
    std::string AllLogs() const
    {
        std::string all;
        for (const QString& name : Logs("*"))
            all += Log(name);
        return all;
    }

    kvtest::ScriptedServer server_;
    QTemporaryDir root_;
    kvtest::ClientProcess client_;
};

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

TEST_F(HostilePeerNet, PrivateMessagesOfThousandsOfNewNicksOpenFewWindows)
{
    std::vector<std::string> lines;
    for (int k = 0; k < 5000; ++k)
        lines.push_back(":opener" + std::to_string(k) + "!o@opener.example PRIVMSG hostile :hello from nick " +
                        std::to_string(k));
    ASSERT_TRUE(Flood(lines)) << "the client did not answer PING after the flood";
    EXPECT_TRUE(AnswersPing());
    EXPECT_LT(Descriptors(), 100);

    const int windows = int(Logs("opener*.log").size());
    EXPECT_GE(windows, 1);
    EXPECT_LE(windows, TQueryOpenLimiter::Burst);
    // The others' messages are in the status window (and its log), told once.
    const std::string all = AllLogs();
    EXPECT_EQ(Occurrences(all, "New query windows are held back"), 1u);
    for (int k : {0, 2500, 4999})
        EXPECT_NE(all.find("hello from nick " + std::to_string(k) + "\r\n"), std::string::npos) << k;
}

TEST_F(HostilePeerNet, ThousandsOfForcedJoinsCostNoDescriptors)
{
    std::vector<std::string> lines;
    for (int k = 0; k < 2000; ++k) {
        const std::string ch = "#forced" + std::to_string(k);
        lines.push_back(":hostile!u@127.0.0.1 JOIN :" + ch);
        lines.push_back(":irc.scripted.test 353 hostile = " + ch + " :@hostile member" + std::to_string(k));
        lines.push_back(":irc.scripted.test 366 hostile " + ch + " :End of /NAMES list.");
    }
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Flood(lines)) << "the client did not answer PING after the joins";
    // The mode queries of the joins are paced: a burst, then at most a
    // burst per window over the time the joins took, however long.
    const size_t queries = Occurrences(server_.Received(), "MODE #forced");
    const qint64 took = clock.elapsed();
    EXPECT_GE(queries, 1u);
    EXPECT_LE(queries, size_t(TSendPacer::Burst * (took / TSendPacer::WindowMs + 2))) << took << " ms";
    EXPECT_TRUE(AnswersPing());
    EXPECT_LT(Descriptors(), 100);
    EXPECT_EQ(Logs("#forced*.log").size(), 2000);
    // Lines after the joins are still logged.
    ASSERT_TRUE(server_.Script({":member1999!m@member.example PRIVMSG #forced1999 :still logged"}));
    EXPECT_NE(Log("#forced1999.log").find("<member1999> still logged"), std::string::npos);
}

TEST_F(HostilePeerNet, QuitStormInAChannelOfAHundredThousand)
{
    std::vector<std::string> lines{":hostile!u@127.0.0.1 JOIN :#big"};
    std::string names;
    for (int k = 0; k < 100000; ++k) {
        names += (names.empty() ? "" : " ") + ("m" + std::to_string(k));
        if (k % 40 == 39) {
            lines.push_back(":irc.scripted.test 353 hostile = #big :" + names);
            names.clear();
        }
    }
    lines.push_back(":irc.scripted.test 366 hostile #big :End of /NAMES list.");
    ASSERT_TRUE(Flood(lines));
    lines.clear();
    for (int k = 0; k < 20000; ++k)
        lines.push_back(":m" + std::to_string(k * 5) + "!q@quitter.example QUIT :storm " + std::to_string(k));
    ASSERT_TRUE(Flood(lines)) << "the client did not answer PING after the quits";
    EXPECT_TRUE(AnswersPing());
    const std::string log = Log("#big.log");
    EXPECT_EQ(Occurrences(log, " has quit IRC (storm "), 20000u);
}

TEST_F(HostilePeerNet, AFloodOfPrintedNumericsKeepsTheClientAnswering)
{
    std::vector<std::string> lines;
    for (int k = 0; k < 50000; ++k)
        lines.push_back(":irc.scripted.test 367 hostile #home *!*@banned" + std::to_string(k) +
                        ".example op 1700000000");
    lines.push_back(":irc.scripted.test 368 hostile #home :End of Channel Ban List");
    ASSERT_TRUE(Flood(lines)) << "the client did not answer PING after the ban list";
    EXPECT_TRUE(AnswersPing());
    EXPECT_NE(AllLogs().find("banned49999.example"), std::string::npos);
}

} // namespace
