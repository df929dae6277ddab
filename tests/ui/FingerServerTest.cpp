// The finger server on real loopback sockets with a real reply file; the
// system's finger client where port 79 can be bound; the main window's
// server from the profile's setting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

#include "app/FrmKelvarnSource.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RecordingOutput.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "ui/ChatWindows.h"
#include "ui/FrmChannelListSource.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "support/TestEnvironment.h"
#include "dialogs/FrmFingerSource.h"
#include "ui/FingerServer.h"

namespace {

// Milliseconds. The waits end as soon as their condition holds, so the large bound costs time only
// when something fails.
constexpr int kTimeout = 60000;

TEST(FingerRequest, SplitsUserAndHost)
{
    struct Case {
        const char* Line;
        const char* User;
        const char* Shown;
    };
    // The first @ divides the request, so "bob@a@b" gives user "bob" and shows "a@b". Blanks and
    // tabs at the end are cut, and a leading /W is dropped in either case. Shown carries its own
    // leading blank and brackets, so it can be put straight after the user in the printed line,
    // and is empty when no host was given.
    const Case cases[] = {
        {"bob", "bob", ""},
        {"bob  \t", "bob", ""},
        {"bob@example.org", "bob", " (example.org)"},
        {"bob@a@b", "bob", " (a@b)"},
        {"", "", ""},
        {"/W bob", "bob", ""},
        {"/w", "", ""},
    };
    for (const Case& c : cases) {
        const TFingerRequest r = SplitFingerRequest(c.Line);
        EXPECT_EQ(r.User, c.User) << c.Line;
        EXPECT_EQ(r.Shown, c.Shown) << c.Line;
    }
}

TEST(FingerRequest, ReplyFileOfTheSetting)
{
    // An empty setting and the bare default name, whatever its case, both lead to the lower-case
    // file beside the program; the spelling matters where file names are case-sensitive. A full
    // path is taken as it is.
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/finger.txt";
    EXPECT_EQ(FingerReplyFileOf(""), beside);
    EXPECT_EQ(FingerReplyFileOf("FINGER.TXT"), beside);
    EXPECT_EQ(FingerReplyFileOf("/srv/replies.ini"), "/srv/replies.ini");
}

class FingerNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its directory.
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("finger.txt").toStdString();
        // The three sections serve three cases: a name in mixed case, the fallback, and a section
        // without any entry.
        kvtest::WriteDataFile(dir_.path(), "finger.txt",
                              "[Bob]\r\nPlan=writing a client\r\nMail=bob at example\r\n"
                              "[default]\r\nInfo=nobody by that name\r\n[quiet]\r\n");
    }

    // One request on a connection of its own; the whole reply once the
    // server has closed.
    std::string Ask(const std::string& request, uint16_t port)
    {
        QTcpSocket socket;
        // Client and server share this thread. The connection can still be made while the thread
        // blocks, because the system completes it for a listening socket before the server accepts
        // it. The answer needs the event loop, which is why the rest goes through WaitFor.
        socket.connectToHost(QHostAddress::LocalHost, port);
        // This text differs from an empty reply, so a test that expects "" cannot pass merely
        // because the connection failed.
        if (!socket.waitForConnected(kTimeout))
            return "<no connection>";
        socket.write(QByteArray::fromStdString(request));
        std::string reply;
        kvtest::WaitFor(
            [&] {
                // The reply may come in pieces, so each pass adds what has arrived. Reading comes
                // before the state check, with no events run between them, so the last bytes are
                // collected before the loop ends.
                reply += socket.readAll().toStdString();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            kTimeout);
        return reply;
    }

    std::vector<std::string> Printed()
    {
        // Events still waiting are run first, so that lines they lead to are in the recording.
        QCoreApplication::processEvents();
        return out_.Texts();
    }

    // Members are destroyed in reverse order, so the server goes first, while the recorder and the
    // directory with its reply file still exist.
    QTemporaryDir dir_;
    std::string file_;
    kvtest::RecordingOutput out_;
    TFingerServer server_;
};

TEST_F(FingerNet, AnswersFromTheUsersSectionOrTheDefault)
{
    // Port 0 lets the system pick a free port; Port() then tells which one the clients have to
    // use.
    ASSERT_TRUE(server_.Activate(file_, 0)) << server_.ErrorText();
    const uint16_t port = server_.Port();
    // A reply is the section's lines without its heading, each ended by CR LF, and then one empty
    // line.
    const std::string bob = "Plan=writing a client\r\nMail=bob at example\r\n\r\n";
    const std::string other = "Info=nobody by that name\r\n\r\n";
    EXPECT_EQ(Ask("BOB\r\n", port), bob);
    EXPECT_EQ(Ask("bob@example.org\r\n", port), bob);
    EXPECT_EQ(Ask("alice\r\n", port), other);
    EXPECT_EQ(Ask("\r\n", port), other);
    EXPECT_EQ(Ask("quiet\n", port), other); // an empty section is no section
    // The printed name is spelled as the client sent it, "BOB" and not the section's "Bob". An
    // empty request leaves the line ending in a blank.
    const std::vector<std::string> expected{
        "* Finger Query received for BOB",   "* Finger Query received for bob (example.org)",
        "* Finger Query received for alice", "* Finger Query received for ",
        "* Finger Query received for quiet",
    };
    EXPECT_EQ(Printed(), expected);
}

TEST_F(FingerNet, AMissingFileIsReportedAndNothingIsSent)
{
    // Activate succeeds without the reply file. Its absence is reported when a request comes in,
    // and the peer then sees the connection close with no data.
    ASSERT_TRUE(server_.Activate(file_ + ".gone", 0));
    EXPECT_EQ(Ask("bob\r\n", server_.Port()), "");
    EXPECT_EQ(Printed(), std::vector<std::string>{"* Finger File missing: " + file_ + ".gone"});
}

TEST_F(FingerNet, SimultaneousRequestsAreAllAnswered)
{
    ASSERT_TRUE(server_.Activate(file_, 0));
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // The five connections are open before the first request is written, so the server has to keep
    // them apart. They are held by pointer because Qt sockets can be neither copied nor moved.
    for (int i = 0; i < 5; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, server_.Port());
        ASSERT_TRUE(sockets.back()->waitForConnected(kTimeout));
    }
    for (auto& s : sockets)
        s->write("bob\r\n");
    std::vector<std::string> replies(sockets.size());
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            bool all = true;
            // The loop does not stop at the first open socket, so each pass empties them all and
            // every reply is collected in its own slot.
            for (size_t i = 0; i < sockets.size(); ++i) {
                replies[i] += sockets[i]->readAll().toStdString();
                all = all && sockets[i]->state() == QAbstractSocket::UnconnectedState;
            }
            return all;
        },
        kTimeout));
    for (const std::string& r : replies)
        EXPECT_EQ(r.rfind("Plan=writing a client\r\n", 0), 0u) << r;
}

// What one peer can take is capped: the request's length, the number of
// connections and their lifetime.
TEST_F(FingerNet, LongRequestsManyConnectionsAndIdlePeersAreCut)
{
    // The short idle time is set before the first connection comes in, so that the wait for the
    // connections to go takes a fraction of a second.
    server_.IdleTimeoutMs = 300;
    ASSERT_TRUE(server_.Activate(file_, 0));
    // The text has no line end, so it never becomes a request and the connection closes without a
    // reply.
    EXPECT_EQ(Ask(std::string(TFingerServer::MaxRequestBytes + 10, 'x'), server_.Port()), "");

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Four more than the limit connect. On the client side each can succeed, as the system accepts
    // it first; the cap shows in the server's own count.
    for (int i = 0; i < TFingerServer::MaxClients + 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server_.Port());
        ASSERT_TRUE(idle.back()->waitForConnected(kTimeout));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(kvtest::WaitFor([&] { return server_.ClientCount() == TFingerServer::MaxClients; }, kTimeout));
    // Every one of them is gone after the idle time, and the server answers again.
    EXPECT_TRUE(kvtest::WaitFor([&] { return server_.ClientCount() == 0; }, kTimeout));
    EXPECT_EQ(Ask("alice\r\n", server_.Port()), "Info=nobody by that name\r\n\r\n");
    EXPECT_TRUE(out_.Texts().size() <= 1u || out_.Texts()[0].find("alice") != std::string::npos);
}

// Idle connections cannot lock honest queries out: a new connection drops
// the oldest one that has sent no request line yet.
TEST_F(FingerNet, AQueryDropsTheOldestIdleConnectionWhenFull)
{
    server_.IdleTimeoutMs = 60000; // no help from the idle time here
    ASSERT_TRUE(server_.Activate(file_, 0));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Fills the server up to its limit one connection at a time, waiting for its count to rise
    // before opening the next. The index in idle is thereby the order of arrival, and idle[0] is
    // the oldest. Failure is returned as false because the fatal gtest checks cannot be used in a
    // function that returns a value.
    auto fill = [&] {
        while (server_.ClientCount() < TFingerServer::MaxClients) {
            const int held = server_.ClientCount();
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server_.Port());
            if (!idle.back()->waitForConnected(kTimeout) ||
                !kvtest::WaitFor([&] { return server_.ClientCount() == held + 1; }, kTimeout))
                return false;
        }
        return true;
    };
    auto closed = [&](size_t i) {
        return kvtest::WaitFor([&] { return idle[i]->state() == QAbstractSocket::UnconnectedState; }, kTimeout);
    };
    ASSERT_TRUE(fill());
    idle[1]->write("half a request"); // not a line yet: still idle
    // The bytes are handed to the system at once. They must not save this connection: without a
    // line end it remains next in turn to be dropped.
    idle[1]->flush();

    // The server is full, so this query's connection takes the place of idle[0], which is then
    // seen to close.
    EXPECT_EQ(Ask("bob\r\n", server_.Port()), "Plan=writing a client\r\nMail=bob at example\r\n\r\n");
    EXPECT_TRUE(closed(0));
    // Ask returns when the client sees the close, which may be before the server has updated its
    // count. Once bob's connection is gone the count is one below the limit, and fill adds one
    // newer connection at the end of idle. The next query then has to drop idle[1], now the
    // oldest.
    ASSERT_TRUE(kvtest::WaitFor([&] { return server_.ClientCount() == TFingerServer::MaxClients - 1; }, kTimeout));
    ASSERT_TRUE(fill());
    EXPECT_EQ(Ask("alice\r\n", server_.Port()), "Info=nobody by that name\r\n\r\n");
    EXPECT_TRUE(closed(1));
    // The others are still held.
    for (size_t i = 2; i < idle.size(); ++i)
        EXPECT_EQ(idle[i]->state(), QAbstractSocket::ConnectedState) << i;
}

TEST_F(FingerNet, TheSystemsFingerClientGetsTheUsersSection)
{
    // Low ports such as 79 often need special rights and may be in use, so a failed bind skips the
    // test instead of failing it.
    if (!server_.Activate(file_, 79))
        GTEST_SKIP() << "port 79 cannot be bound here: " << server_.ErrorText();
    QProcess finger;
    finger.start("finger", {"bob@127.0.0.1"});
    // The server answers from this thread's event loop, so the wait has to keep that loop running;
    // QProcess's own blocking wait would leave the client without an answer.
    ASSERT_TRUE(kvtest::WaitFor([&] { return finger.state() == QProcess::NotRunning; }, kTimeout));
    const std::string shown = finger.readAllStandardOutput().toStdString();
    // The client may add lines of its own, so the reply is searched for and not compared whole.
    EXPECT_NE(shown.find("Plan=writing a client"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Mail=bob at example"), std::string::npos) << shown;
}

// The main window starts the server when the profile asks for it, and a
// port it cannot bind gives one line, not a failed start.
TEST(FingerMainWindow, FollowsTheProfileAndReportsAPortInUse)
{
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "finger.ini", "[default]\r\nInfo=hello\r\n");
    // FingerFile is a full path, which is used as given and not looked up beside the program.
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=fingers\r\n[EXTRAS]\r\nFingerServer=1\r\nFingerFile=" +
                              QDir(root.path()).filePath("finger.ini").toStdString() + "\r\n");
    const std::vector<std::string> params{"-r", root.path().toStdString(), "-noregister"};

    // The port is a global that has to be set before the main window is built: the server is
    // already active when the constructor returns.
    FingerServerPort = kvtest::FreeLoopbackPort();
    {
        // The inner block destroys this main window, and its server with it, before the second one
        // is built.
        auto frm = std::make_unique<TFrmKelvarn>(params);
        ASSERT_TRUE(frm->FingerServer->Active());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, FingerServerPort);
        ASSERT_TRUE(socket.waitForConnected(kTimeout));
        socket.write("anyone\r\n");
        std::string reply;
        kvtest::WaitFor(
            [&] {
                reply += socket.readAll().toStdString();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            kTimeout);
        EXPECT_EQ(reply, "Info=hello\r\n\r\n");
    }

    // This listener holds a port picked by the system until the test ends, so the second window's
    // server cannot bind it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    FingerServerPort = taken.serverPort();
    {
        auto frm = std::make_unique<TFrmKelvarn>(params);
        EXPECT_FALSE(frm->EndRequested());
        EXPECT_FALSE(frm->FingerServer->Active());
        frm->show(); // the status window comes up
        // The text stops after the colon because the system's error message follows, and its
        // wording varies.
        const std::string expected = "* Finger server not started on port " + std::to_string(FingerServerPort) + ": ";
        EXPECT_TRUE(kvtest::WaitFor(
            [&] {
                // Session and status window may not exist yet in the first passes, so both are
                // checked before use and the wait goes on. The whole console is searched, since
                // other lines may stand before or after this one.
                TServer* server = CurrentServer();
                if (!server || !StatusWindowOf(server))
                    return false;
                auto& lines = StatusWindowOf(server)->Viewer->Lines;
                for (int i = 0; i < lines.Count(); ++i)
                    if (lines[i].Text().find(expected) != std::string::npos)
                        return true;
                return false;
            },
            kTimeout));
    }
    // The global outlives the test, so the default is put back for whatever runs after it.
    FingerServerPort = TFingerServer::DefaultPort;
}

// The finger and channel list windows open over the main window, wherever
// that is on the screen.
TEST(ToolWindowPlacement, FingerAndChannelListOpenOverTheMainWindow)
{
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat", "[IRC]\r\nnick=placed\r\n");
    auto main = std::make_unique<TFrmKelvarn>(std::vector<std::string>{"-r", root.path().toStdString(), "-noregister"});
    // The main window is moved away from the screen's corner, so a tool window left there would
    // have its centre outside. The centre is what counts; its edges may reach beyond the main
    // window.
    main->setGeometry(420, 260, 900, 700);
    main->show();
    // The session is needed further down, where ChannelListStarted is given CurrentServer().
    ASSERT_TRUE(kvtest::WaitFor([&] { return CurrentServer() != nullptr; }, kTimeout));
    const QRect over = main->frameGeometry();

    // QPointer turns null if the window is deleted elsewhere, so the delete at the end cannot free
    // it twice.
    QPointer<TFrmFinger> finger = ShowFingerWindow();
    EXPECT_TRUE(over.contains(finger->frameGeometry().center()))
        << finger->frameGeometry().x() << "," << finger->frameGeometry().y();
    ChannelListStarted(CurrentServer());
    QPointer<TFrmChannelList> list = OpenChannelList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(over.contains(list->frameGeometry().center()))
        << list->frameGeometry().x() << "," << list->frameGeometry().y();
    // Both tool windows are deleted while the main window they were opened over still exists.
    delete finger.data();
    delete list.data();
}

} // namespace
