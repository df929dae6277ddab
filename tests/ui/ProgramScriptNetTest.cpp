// The kelvarn program itself with a script from its profile, against a real
// ngircd and a raw second client: the fixture script writes one line per
// event it receives into a file, from Initialize at start-up to the peer's
// channel message.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestFiles.h"

namespace {

constexpr int kNetTimeout = 20000;

std::string FixtureScript(const std::string& logPath)
{
    std::string text = kvtest::ReadBytes(KV_FIXTURES_DIR "/scripthost/record.ops");
    const size_t at = text.find("@LOG@");
    if (at != std::string::npos)
        text.replace(at, 5, logPath);
    return text;
}

TEST(ProgramScriptNet, TheProfilesScriptRecordsTheEventsOfASession)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    kvtest::MarkFirstRunDone(root.path());
    const std::string log = root.path().toStdString() + "/events.log";
    const std::string script = FixtureScript(log);
    ASSERT_NE(script.find("unit Record;"), std::string::npos);
    kvtest::WriteDataFile(root.path(), "Scripts/record.ops", script);
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=kvrecord\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n"
                          "[Script]\r\nFile=record.ops\r\nUse=1\r\n");

    kvtest::RawIrcClient watcher;
    ASSERT_TRUE(watcher.Register(ngircd));
    watcher.Send("JOIN #chan");
    ASSERT_TRUE(watcher.WaitFor(" JOIN :#chan"));
    kvtest::ClientProcess client;
    ASSERT_TRUE(client.Start({"-r", root.path(), "-noregister", "-url",
                              QString::fromStdString("irc://127.0.0.1:" + std::to_string(ngircd.Port()) + "/chan")}));
    ASSERT_TRUE(watcher.WaitFor(":kvrecord!", kNetTimeout)) << client.Output() << kvtest::ReadBytes(log);
    // The peer joins after the program, so the program sees the join.
    kvtest::RawIrcClient peer("peer");
    ASSERT_TRUE(peer.Register(ngircd));
    peer.Send("JOIN #chan");
    ASSERT_TRUE(peer.WaitFor(" 366 peer #chan ", kNetTimeout));
    peer.Send("PRIVMSG #chan :hello script");

    const std::string expected[] = {
        "Initialize",
        "OnStartup",
        "OnConnect",
        "OnLogin kvrecord",
        "OnJoin peer ~peer@127.0.0.1 #chan",
        "OnChanMsg peer ~peer@127.0.0.1 #chan hello script",
    };
    std::string recorded;
    const bool complete = kvtest::WaitFor([&] {
        recorded = kvtest::ReadBytes(log);
        return recorded.find("OnChanMsg") != std::string::npos;
    }, kNetTimeout);
    EXPECT_TRUE(complete) << recorded << client.Output();
    std::istringstream lines(recorded);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    // Each once, in order, but OnStartup, which may come before or after
    // the socket connected.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "Initialize");
    size_t last = 0;
    for (const std::string& e : expected) {
        const auto it = std::find(got.begin(), got.end(), e);
        ASSERT_NE(it, got.end()) << e << "\n" << recorded;
        EXPECT_EQ(std::count(got.begin(), got.end(), e), 1) << e;
        const size_t at = size_t(it - got.begin());
        if (e != "OnStartup") {
            EXPECT_GE(at, last) << e << "\n" << recorded;
            last = at;
        }
    }
    EXPECT_EQ(client.Close(), 0) << client.Output();
}

} // namespace
