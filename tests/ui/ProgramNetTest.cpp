// The kelvarn program itself against a real ngircd: started with an irc://
// address or an .irc file it logs on and joins, a second copy with the
// single-instance setting hands over and ends, irc:// links reach it through
// the desktop once it has registered itself, and ending the program
// quits the sessions.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"

namespace {

constexpr int kNetTimeout = 60000;

class ProgramNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        ASSERT_TRUE(root_.isValid());
        kvtest::MarkFirstRunDone(Root());
        ASSERT_TRUE(watcher_.Register(ngircd_));
        watcher_.Send("JOIN #chan");
        ASSERT_TRUE(watcher_.WaitFor(" JOIN :#chan"));
    }

    QString Root() const { return root_.path(); }
    std::string Port() const { return std::to_string(ngircd_.Port()); }
    QString Url(const std::string& rest) const
    {
        return QString::fromStdString("irc://" + rest);
    }
    // A profile of the data root that later starts load.
    void WriteProfile(const std::string& extra, bool withPassword = false)
    {
        // No favourites window after the logon.
        std::string rest = extra;
        const size_t perform = rest.find("[Perform]\r\n");
        if (perform == std::string::npos)
            rest += "[Perform]\r\nShowChansOnCon=0\r\n";
        else
            rest.insert(perform + 11, "ShowChansOnCon=0\r\n");
        kvtest::WriteDataFile(Root(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=progtest\r\nUseIdent=0\r\n" + std::string(withPassword ? "Password=stored-secret\r\n" : "") + rest);
    }

    // The joins of #chan the watcher has seen, after a round trip through
    // the server; 0 when the round trip fails.
    size_t JoinsOfChan()
    {
        watcher_.Send("NAMES #chan");
        if (!watcher_.WaitFor(" 366 watcher #chan ", kNetTimeout))
            return 0;
        const std::string seen = watcher_.Seen();
        size_t joins = 0;
        for (size_t at = 0; (at = seen.find(" JOIN :#chan", at)) != std::string::npos; ++at)
            ++joins;
        return joins;
    }

    kvtest::NgircdServer ngircd_;
    QTemporaryDir root_;
    kvtest::RawIrcClient watcher_;
};

TEST_F(ProgramNet, UrlLogsOnJoinsTheChannelAndQuitsWhenClosed)
{
    WriteProfile("");
    kvtest::ClientProcess client;
    // ",1" and anything after the first "," are not part of the channel.
    ASSERT_TRUE(client.Start({"-r", Root(), "-noregister", "--URL",
                              Url("127.0.0.1:" + Port() + "/#chan,#other,1")}));
    ASSERT_TRUE(watcher_.WaitFor(":progtest!", kNetTimeout)) << client.Output();
    EXPECT_TRUE(watcher_.WaitFor(" JOIN :#chan", kNetTimeout)) << watcher_.Seen();
    EXPECT_EQ(watcher_.Seen().find("#other"), std::string::npos);

    EXPECT_EQ(client.Close(), 0) << client.Output();
    EXPECT_TRUE(watcher_.WaitFor(" QUIT :", kNetTimeout)) << watcher_.Seen();
}

// The favourite channels window opens by itself after the logon (the
// default) and stays open, as a new user leaves it: the channel of the
// address is joined beneath it and logs what a peer says there.
TEST_F(ProgramNet, ChannelJoinedBeneathTheFavouritesWindowLogs)
{
    kvtest::WriteDataFile(Root(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=progtest\r\nUseIdent=0\r\n[DEF_CHAN]\r\nLogging=1\r\n");
    kvtest::ClientProcess client;
    ASSERT_TRUE(client.Start({"-r", Root(), "-noregister", "-url", Url("127.0.0.1:" + Port() + "/#chan")}));
    ASSERT_TRUE(watcher_.WaitFor(":progtest!", kNetTimeout)) << client.Output();
    ASSERT_TRUE(watcher_.WaitFor(" JOIN :#chan", kNetTimeout)) << watcher_.Seen();
    watcher_.Send("PRIVMSG #chan :said beneath the favourites");
    // Every log file of the data root, read together.
    const auto logs = [this] {
        std::string text;
        for (QDirIterator it(QDir(Root()).filePath("Logs"), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll().toStdString();
        }
        return text;
    };
    EXPECT_TRUE(kvtest::WaitFor([&] { return logs().find("said beneath the favourites") != std::string::npos; },
                                kNetTimeout))
        << logs() << client.Output();
    EXPECT_EQ(client.Close(), 0) << client.Output();
}

TEST_F(ProgramNet, IrcFileWinsOverUrl)
{
    WriteProfile("");
    kvtest::WriteDataFile(Root(), "server.irc", "[Connection]\r\nServer=127.0.0.1\r\nPort=" + Port() + "\r\n");
    kvtest::ClientProcess client;
    // The -url address names a port nobody listens on.
    const std::string deadPort = std::to_string(kvtest::FreeLoopbackPort());
    ASSERT_TRUE(client.Start({"-r", Root(), "-noregister", "-url", Url("127.0.0.1:" + deadPort + "/#chan"),
                              "/ircfile", QDir(Root()).filePath("server.irc")}));
    ASSERT_TRUE(watcher_.WaitForUser("progtest"))
        << client.Output();
    // Only the address carries a channel; the file opens none.
    EXPECT_EQ(watcher_.Seen().find(":progtest!"), std::string::npos);
    EXPECT_EQ(client.Close(), 0);
}

// A server password from the command line is sent to that server and
// never stored; the profile's stored password goes only to the profile's
// own server. ngircd refuses every password it was not given, so the
// server here is a listener that keeps the lines it receives.
TEST_F(ProgramNet, CommandLinePasswordsServeTheSessionOnly)
{
    struct Case {
        const char* Name;
        bool IrcFile;
        const char* Secret;        // in the address or file; empty for none
        const char* ProfileServer; // the profile's [IRC] Server
        const char* Expected;      // the PASS line sent, empty for none
    };
    const Case cases[] = {
        {"url", false, "url-secret", "", "PASS url-secret\r\n"},
        {"ircfile", true, "file-secret", "", "PASS file-secret\r\n"},
        {"url to another host", false, "", "irc.example.org", ""},
        {"ircfile to another host", true, "", "irc.example.org", ""},
        {"url to the profile's server", false, "", "127.0.0.1", "PASS stored-secret\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string server = *c.ProfileServer ? "Server=" + std::string(c.ProfileServer) + "\r\n" : "";
        WriteProfile(server, true);
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        const std::string port = std::to_string(listener.serverPort());
        const std::string secret = c.Secret;
        QStringList args{"-r", Root(), "-noregister"};
        if (c.IrcFile) {
            kvtest::WriteDataFile(Root(), "pass.irc",
                                  "[Connection]\r\nServer=127.0.0.1\r\nPort=" + port + "\r\n" +
                                      (secret.empty() ? "" : "Pass=" + secret + "\r\n"));
            args << "-ircfile" << QDir(Root()).filePath("pass.irc");
        } else {
            args << "-url" << Url((secret.empty() ? "" : secret + "@") + "127.0.0.1:" + port);
        }
        kvtest::ClientProcess client;
        ASSERT_TRUE(client.Start(args));
        std::string received;
        QTcpSocket* peer = nullptr;
        ASSERT_TRUE(kvtest::WaitFor(
            [&] {
                if (!peer && listener.hasPendingConnections())
                    peer = listener.nextPendingConnection();
                if (peer)
                    received += peer->readAll().toStdString();
                return received.find("NICK ") != std::string::npos;
            },
            kNetTimeout))
            << client.Output();
        if (*c.Expected) {
            EXPECT_NE(received.find(c.Expected), std::string::npos) << received;
        } else {
            EXPECT_EQ(received.find("PASS "), std::string::npos) << received;
        }
        const std::string profile = kvtest::ReadDataFile(Root(), "Profiles/Default.dat");
        EXPECT_NE(profile.find("stored-secret"), std::string::npos);
        if (!secret.empty()) {
            EXPECT_EQ(profile.find(secret), std::string::npos);
        }
        EXPECT_EQ(client.Close(), 0);
    }
}

TEST_F(ProgramNet, SecondCopyWithSingletonHandsOverAndEnds)
{
    WriteProfile("[DISPLAY]\r\nSingleton=1\r\n");
    kvtest::ClientProcess first;
    ASSERT_TRUE(first.Start({"-r", Root(), "-noregister", "-url", Url("127.0.0.1:" + Port() + "/#chan")}));
    ASSERT_TRUE(watcher_.WaitFor(":progtest!", kNetTimeout)) << first.Output();

    kvtest::ClientProcess second;
    ASSERT_TRUE(second.Start({"-r", Root(), "-noregister", "-url", Url("127.0.0.1:" + Port() + "/#chan")}));
    EXPECT_EQ(second.WaitForExit(), 0) << second.Output();
    EXPECT_TRUE(first.Running());
    // The second copy never reached the server: after a round trip the
    // channel has seen two joins, the watcher's and the first copy's.
    EXPECT_EQ(JoinsOfChan(), 2u) << watcher_.Seen();
    EXPECT_EQ(first.Close(), 0);
}

// Started once, the client registers itself; an irc:// link opened through
// the desktop then starts it, and a second link reaches the running copy.
// The test's home is a temporary folder (the suite's environment).
TEST_F(ProgramNet, IrcLinksReachTheClientThroughTheDesktop)
{
    WriteProfile("server=127.0.0.1\r\nport=" + Port() + "\r\n[DISPLAY]\r\nSingleton=1\r\n");
    {
        // Up once it has logged on to the profile's server.
        kvtest::ClientProcess client;
        ASSERT_TRUE(client.Start({"-r", Root()}));
        ASSERT_TRUE(watcher_.WaitForUser("progtest")) << client.Output();
        const QString entry = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications/kelvarn.desktop");
        EXPECT_TRUE(QFile::exists(entry));
        EXPECT_EQ(client.Close(), 0);
    }
    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/irc"});
    ASSERT_TRUE(query.waitForFinished(kNetTimeout));
    EXPECT_EQ(query.readAllStandardOutput().trimmed().toStdString(), "kelvarn.desktop");

    // The link's copy runs in a process group of its own, so that it can be
    // ended with the opener that waits for it.
    // The opener hands links to their handler only on a display; the
    // client itself runs offscreen, so any display name will do.
    auto opener = [this](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DISPLAY", ":99");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setChildProcessModifier([] { ::setpgid(0, 0); });
        p.start("xdg-open", {Url("127.0.0.1:" + Port() + "/#chan")});
        return p.waitForStarted(kNetTimeout);
    };
    QProcess first;
    ASSERT_TRUE(opener(first));
    ASSERT_TRUE(watcher_.WaitFor(":progtest!", kNetTimeout)) << first.readAll().toStdString();
    EXPECT_TRUE(watcher_.WaitFor(" JOIN :#chan", kNetTimeout));

    QProcess second;
    ASSERT_TRUE(opener(second));
    EXPECT_TRUE(second.waitForFinished(kNetTimeout));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(JoinsOfChan(), 2u) << watcher_.Seen();

    const size_t beforeQuit = watcher_.Seen().size();
    ::kill(-pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(kvtest::WaitFor([&] { return watcher_.Seen().find(" QUIT :", beforeQuit) != std::string::npos; },
                                kNetTimeout))
        << watcher_.Seen();
    EXPECT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(kNetTimeout));
}

} // namespace
