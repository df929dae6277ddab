// DCC chats and files between a session and another IRC client, WeeChat
// (its headless build), on a real ngircd: each side offers, each side
// receives, and every file arrives byte for byte.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "DccPeerSupport.h"
#include "SessionTestSupport.h"
#include "core/DCC.h"
#include "core/ServerList.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "utils/Global.h"

namespace {

using kvtest::RecordingServer;

constexpr int kTimeout = kvtest::kDccPeerTimeout;

// WeeChat as nick "wee" on the test server: files it receives go to
// Downloads(), lines of its buffers to logs, commands through its fifo.
class Weechat {
public:
    // Each step waits for a proof that the one before it took effect: the process runs, its fifo
    // exists, then the server answers it. A false return always comes with a text in error, which
    // the fixture prints. kTimeout applies to each wait on its own, so a slow start may take up to
    // three times that.
    bool Start(quint16 port, std::string& error)
    {
        const QString program = QStandardPaths::findExecutable("weechat-headless");
        if (program.isEmpty()) {
            error = "weechat-headless is not installed (./test.sh installs the test peers)";
            return false;
        }
        const std::string d = dir_.path().toStdString();
        QDir().mkpath(dir_.path() + "/dl");
        // Flush delay 0 puts lines in the log files at once, and the waits below and in the tests
        // poll those files. Auto-accept is needed because nobody is there to confirm an offer. The
        // port range 41000-49000 stays clear of alice's 30000-40000, so the two sides never
        // compete for a listening port.
        const std::string commands =
            "/set logger.file.flush_delay 0;/set logger.file.path " + d + "/logs;"
            "/set xfer.file.download_path " + d + "/dl;/set xfer.file.auto_accept_files on;"
            "/set xfer.file.auto_accept_chats on;/set xfer.network.own_ip 127.0.0.1;"
            "/set xfer.network.port_range 41000-49000;/set fifo.file.path " + d + "/fifo;"
            "/set fifo.file.enabled on;/server add kv 127.0.0.1/" + std::to_string(port) + " -notls;"
            "/set irc.server.kv.nicks wee;/connect kv";
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // The home folder lies in the temporary directory, so the settings of whoever runs the
        // tests are neither read nor changed.
        process_.start(program, {"-d", dir_.path() + "/home", "-P", "irc,xfer,fifo,logger", "--stdout", "-r",
                                 QString::fromStdString(commands)});
        if (!process_.waitForStarted(kTimeout)) {
            error = "weechat-headless did not start";
            return false;
        }
        if (!kvtest::WaitFor([&] { return QFile::exists(QString::fromStdString(d + "/fifo")); }, kTimeout)) {
            error = "weechat-headless made no fifo: " + process_.readAll().toStdString();
            return false;
        }
        // Registered once a WHOIS of itself comes back (asked again until
        // it is connected).
        QDeadlineTimer next(0);
        // The deadline starts expired, so the first pass sends the WHOIS at once. Later passes
        // send it again at most once a second, while the log is read on every pass.
        if (!kvtest::WaitFor(
                [&] {
                    if (next.hasExpired()) {
                        Command("irc.server.kv */whois wee");
                        next.setRemainingTime(1000);
                    }
                    return Log("irc.server.kv").find("End of WHOIS") != std::string::npos;
                },
                kTimeout)) {
            error = "weechat-headless did not log on: " + process_.readAll().toStdString();
            return false;
        }
        return true;
    }
    ~Weechat()
    {
        // Runs before the members are destroyed, so WeeChat has been told to stop before its
        // folder is removed. A polite end gets 5 seconds, then the process is killed and waited
        // for again.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // "buffer *command or text" as its fifo takes it.
    void Command(const std::string& line)
    {
        // Opened anew for each command; the newline ends it. If the open fails the line is dropped
        // without a report, so callers wait for the effect of a command.
        QFile fifo(dir_.path() + "/fifo");
        if (fifo.open(QIODevice::WriteOnly | QIODevice::Append))
            fifo.write(QByteArray::fromStdString(line + "\n"));
    }
    std::string Log(const std::string& buffer) const
    {
        // Read whole on each call, so a polling caller sees lines added since the last one.
        return kvtest::ReadBytes(dir_.path().toStdString() + "/logs/" + buffer + ".weechatlog");
    }
    std::string Downloads() const { return dir_.path().toStdString() + "/dl/"; }
    std::string Folder() const { return dir_.path().toStdString(); }

private:
    // Declared before process_ and therefore destroyed after it.
    QTemporaryDir dir_;
    QProcess process_;
};

class DccWeechat : public kvtest::DccPeerTest {
protected:
    void SetUp() override
    {
        // A fatal failure in here only returns from the base SetUp; StartPeerAndAlice checks for
        // it and then does nothing. WeeChat is registered before alice logs on, so "wee" can be
        // reached as soon as a test begins.
        DccPeerTest::SetUp();
        StartPeerAndAlice([&](quint16 port, std::string& error) { return wee_.Start(port, error); },
                          "[General]\r\nServerIP=2\r\nIPSpecify=127.0.0.1\r\n");
    }
    bool LinesHave(TDccSocket* d, const std::string& text) { return dcc_.LinesHave(d, text); }
    // The chat lines both ways over the chat with wee.
    void TalkBothWays(TDccSocket* chat)
    {
        ASSERT_TRUE(kvtest::WaitFor([&] { return chat->IsConnected(); }, kTimeout));
        // WeeChat's chat buffer must be up before it can type into it.
        ASSERT_TRUE(kvtest::WaitFor([&] {
            return wee_.Log("xfer.irc_dcc.kv.alice").find("connected to alice") != std::string::npos;
        }, kTimeout)) << wee_.Log("xfer.irc_dcc.kv.alice");
        chat->SendChatLine("hello wee");
        EXPECT_TRUE(kvtest::WaitFor([&] {
            // The log puts a tab between nick and text, hence "alice\thello wee".
            return wee_.Log("xfer.irc_dcc.kv.alice").find("alice\thello wee") != std::string::npos;
        }, kTimeout)) << wee_.Log("xfer.irc_dcc.kv.alice");
        wee_.Command("xfer.irc_dcc.kv.alice *hi alice");
        // LinesHave compares whole lines, so the nick in its brackets must match too.
        EXPECT_TRUE(kvtest::WaitFor([&] { return LinesHave(chat, "<wee> hi alice"); }, kTimeout));
    }

    // Belongs to the derived class, so WeeChat is stopped before the base's ngircd_ is destroyed.
    Weechat wee_;
};

TEST_F(DccWeechat, ChatOfferedToWeechat)
{
    ASSERT_TRUE(s_->OfferDccChat("wee"));
    // Read without a wait: the chat's window must have been opened by the time OfferDccChat
    // returns.
    TalkBothWays(dcc_.Of("wee").at(0));
}

TEST_F(DccWeechat, ChatOfferedByWeechat)
{
    wee_.Command("irc.server.kv */dcc chat alice");
    // The offer travels through the server and is answered from the event loop, so the window
    // appears only some time after the command.
    ASSERT_TRUE(kvtest::WaitFor([&] { return !dcc_.Of("wee").empty(); }, kTimeout));
    TalkBothWays(dcc_.Of("wee").at(0));
}

TEST_F(DccWeechat, FileSentToWeechat)
{
    // 3145733 bytes: the 5 over 3 MiB leave a short last block. The fixed seed gives the same
    // bytes on every run.
    const std::string data = kvtest::RandomBytes(3 * 1024 * 1024 + 5, 7);
    const std::string file = dir_.path().toStdString() + "/to wee.bin";
    kvtest::WriteBytes(file, data);
    ASSERT_TRUE(s_->OfferDccSend("wee", file));
    ASSERT_TRUE(kvtest::WaitFor([&] { return Saw("DCC send of to wee.bin to wee completed"); }, kTimeout))
        << kvtest::ReadBytes(wee_.Folder() + "/logs/core.weechat.weechatlog");
    // WeeChat names a received file after its sender, blanks made "_".
    const std::string got = wee_.Downloads() + "alice.to_wee.bin";
    // Alice may report completion before WeeChat has written its last bytes, so the size is
    // awaited before the contents are compared.
    ASSERT_TRUE(kvtest::WaitFor([&] { return kvtest::ReadBytes(got).size() == data.size(); }, kTimeout));
    EXPECT_TRUE(kvtest::ReadBytes(got) == data);
}

TEST_F(DccWeechat, FileSentByWeechat)
{
    const std::string data = kvtest::RandomBytes(3 * 1024 * 1024 + 11, 7);
    const std::string file = wee_.Folder() + "/from-wee.bin";
    kvtest::WriteBytes(file, data);
    wee_.Command("irc.server.kv */dcc send alice " + file);
    ASSERT_TRUE(kvtest::WaitFor([&] { return Saw("DCC get of from-wee.bin from wee completed"); }, kTimeout))
        << wee_.Log("irc.server.kv");
    EXPECT_FALSE(Saw("incomplete"));
    // LogOnAlice pointed DownloadsFolder at the fixture's temporary directory. On this side the
    // file keeps its name, with no sender put before it.
    EXPECT_TRUE(kvtest::ReadBytes(DownloadsFolder + "from-wee.bin") == data);
    // WeeChat's offer has no turbo flag: this side acknowledged every read.
    EXPECT_FALSE(dcc_.Of("wee").at(0)->Turbo);
}

} // namespace
