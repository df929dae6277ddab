// The kelvarn program itself with a script from its profile, against a real
// ngircd and a raw second client: the fixture script writes one line per
// event it receives into a file, from Initialize at start-up to the peer's
// channel message; a user's chat form, driven by a timer of its script,
// says a line the peer sees and lists the channel's nicks.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestFiles.h"

namespace {

constexpr int kNetTimeout = 60000;

std::string FixtureScript(const std::string& logPath)
{
    std::string text = kvtest::ReadBytes(KV_FIXTURES_DIR "/scripthost/record.ops");
    const size_t at = text.find("@LOG@");
    if (at != std::string::npos)
        text.replace(at, 5, logPath);
    return text;
}

// ngircd, a data root whose profile loads Scripts/<File> as Nick, and a
// watcher in #chan.
class ProgramScriptNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
        ASSERT_TRUE(root.isValid());
        kvtest::MarkFirstRunDone(root.path());
        ASSERT_TRUE(watcher.Register(ngircd));
        watcher.Send("JOIN #chan");
        ASSERT_TRUE(watcher.WaitFor(" JOIN :#chan"));
    }
    void WriteScript(const std::string& name, const std::string& text)
    {
        kvtest::WriteDataFile(root.path(), QString::fromStdString("Scripts/" + name), text);
    }
    // The program as Nick with the profile's script File, told to join #chan.
    bool StartClient(const std::string& nick, const std::string& file)
    {
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=" + nick + "\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n"
                              "[Script]\r\nFile=" + file + "\r\nUse=1\r\n");
        return client.Start({"-r", root.path(), "-noregister", "-url",
                             QString::fromStdString("irc://127.0.0.1:" + std::to_string(ngircd.Port()) + "/chan")});
    }

    kvtest::NgircdServer ngircd;
    QTemporaryDir root;
    kvtest::RawIrcClient watcher;
    kvtest::ClientProcess client;
};

TEST_F(ProgramScriptNet, TheProfilesScriptRecordsTheEventsOfASession)
{
    const std::string log = root.path().toStdString() + "/events.log";
    const std::string script = FixtureScript(log);
    ASSERT_NE(script.find("unit Record;"), std::string::npos);
    WriteScript("record.ops", script);
    ASSERT_TRUE(StartClient("kvrecord", "record.ops"));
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

// The user's ChatForm unit is used by a driver unit that, once the channel
// is joined, shows the form, types into its edit and clicks its button
// from a timer: no one can click in an offscreen program of its own.
TEST_F(ProgramScriptNet, AScriptFormSaysItsLineToTheChannelAndListsTheNicks)
{
    for (const char* unit : {"chatform.ops", "chatdrive.ops"})
        WriteScript(unit, kvtest::ReadBytes(std::string(KV_FIXTURES_DIR "/scripthost/") + unit));
    ASSERT_TRUE(StartClient("kvform", "chatdrive.ops"));
    const std::string log = root.path().toStdString() + "/Scripts/chatdrive.log";
    EXPECT_TRUE(watcher.WaitFor(":kvform!~Kelvarn@127.0.0.1 PRIVMSG #chan :hello from the form\r\n", kNetTimeout))
        << watcher.Seen() << client.Output() << kvtest::ReadBytes(log);
    std::string driven;
    EXPECT_TRUE(kvtest::WaitFor([&] {
        driven = kvtest::ReadBytes(log);
        return driven.find("done\n") != std::string::npos;
    }, kNetTimeout)) << driven << client.Output();
    EXPECT_EQ(driven, "joined #chan\n"
                      "menu item 1\n"
                      "caption Talk to #chan\n"
                      "nicks watcher,kvform\n"
                      "line after the click []\n"
                      "done\n");
    // The picture of the form, for a look.
    const QImage form(root.filePath("Scripts/chatform.bmp"));
    EXPECT_EQ(form.size(), QSize(320, 220));
    EXPECT_TRUE(form.save(QDir(KV_BUILD_DIR).filePath("program-chatform.png")));
    EXPECT_EQ(client.Close(), 0) << client.Output();
}

} // namespace
