// The kelvarn program itself with a script from its profile, against a real
// ngircd and a raw second client: the fixture script writes one line per
// event it receives into a file, from Initialize at start-up to the peer's
// channel message; a user's chat form, driven by a timer of its script,
// says a line the peer sees and lists the channel's nicks.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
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

// The server a test plays to see what the program sends it (ngircd does not
// show the PONGs it gets): it welcomes the registration, confirms the join
// of #chan and sends what the test asks for.
class PlayedServer {
public:
    bool Start() { return listener_.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return listener_.serverPort(); }
    // Everything the program has sent so far.
    const std::string& Received()
    {
        if (!peer_ && listener_.hasPendingConnections())
            peer_ = listener_.nextPendingConnection();
        if (!peer_)
            return received_;
        received_ += peer_->readAll().toStdString();
        if (!welcomed_ && received_.find("USER ") != std::string::npos) {
            welcomed_ = true;
            Send(":played.test 001 kvloop :Welcome\r\n:played.test 376 kvloop :End of MOTD\r\n");
        }
        if (!joined_ && received_.find("JOIN #chan") != std::string::npos) {
            joined_ = true;
            Send(":kvloop!u@127.0.0.1 JOIN :#chan\r\n:played.test 353 kvloop = #chan :kvloop peer\r\n"
                 ":played.test 366 kvloop #chan :End of NAMES\r\n");
        }
        return received_;
    }
    bool Joined()
    {
        Received();
        return joined_;
    }
    void Send(const std::string& bytes)
    {
        if (peer_)
            peer_->write(bytes.data(), qint64(bytes.size()));
    }
    // Waits until Needle arrives after offset From; its offset, or npos.
    size_t WaitFor(const std::string& needle, size_t from = 0)
    {
        size_t at = std::string::npos;
        kvtest::WaitFor([&] { return (at = Received().find(needle, from)) != std::string::npos; }, 60000);
        return at;
    }

private:
    QTcpServer listener_;
    QTcpSocket* peer_ = nullptr;
    std::string received_;
    bool welcomed_ = false, joined_ = false;
};

// A channel message starts a script that never returns and swallows every
// error: its connection still answers the server's PING and a CTCP while the
// script goes on, and SIGTERM ends the program (the script stops at its
// next statement).
TEST(ProgramScriptLoop, AScriptThatNeverReturnsLeavesItsConnectionServedAndTheProgramEndable)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Scripts/loop.ops",
                          "unit Loop;\n"
                          "var T: Integer;\n"
                          "procedure OnChanMsg(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
                          "begin\n"
                          "  Raw(Server, 'PRIVMSG #chan :looping');\n"
                          "  T := GetTickCount;\n"
                          "  while True do\n"
                          "    try\n"
                          "      if GetTickCount - T > 300 then begin\n"
                          "        T := GetTickCount;\n"
                          "        Raw(Server, 'PRIVMSG #chan :tick');\n"
                          "      end;\n"
                          "    except\n"
                          "    end;\n"
                          "end;\n"
                          "end.\n");
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=kvloop\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n"
                          "[Script]\r\nFile=loop.ops\r\nUse=1\r\n");
    PlayedServer server;
    ASSERT_TRUE(server.Start());
    kvtest::ClientProcess client;
    ASSERT_TRUE(client.Start({"-r", root.path(), "-noregister", "-url",
                              QString::fromStdString("irc://127.0.0.1:" + std::to_string(server.Port()) + "/chan")}));
    ASSERT_TRUE(kvtest::WaitFor([&] { return server.Joined(); }, 60000)) << server.Received() << client.Output();
    server.Send(":peer!p@127.0.0.1 PRIVMSG #chan :go\r\n");
    const size_t looping = server.WaitFor("PRIVMSG #chan :looping");
    ASSERT_NE(looping, std::string::npos) << server.Received() << client.Output();

    server.Send("PING :probe-1\r\n:peer!p@127.0.0.1 PRIVMSG kvloop :\x01VERSION\x01\r\n");
    const size_t pong = server.WaitFor("PONG :probe-1\r\n", looping);
    ASSERT_NE(pong, std::string::npos) << server.Received() << client.Output();
    EXPECT_NE(server.WaitFor("NOTICE peer :\x01VERSION ", looping), std::string::npos) << server.Received();
    // Answered while the script still runs: it ticks on after the answer.
    EXPECT_NE(server.WaitFor("PRIVMSG #chan :tick\r\n", pong), std::string::npos) << server.Received();

    EXPECT_EQ(client.Close(60000), 0) << client.Output();
    EXPECT_NE(server.WaitFor("QUIT :", pong), std::string::npos) << server.Received();
}

} // namespace
