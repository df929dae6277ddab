/*
 * Checks that a TWSocket reaches its target through SOCKS 4, 4a and 5, and that a failure on the
 * way is reported as expected. Three kinds of proxy take part: a real dante, a scripted server
 * that answers with chosen bytes, and a small SOCKS 5 server that wants a login. Each test sets
 * the proxy and target fields first, calls Connect, then runs the event loop until a
 * WSocketRecorder has noted the outcome. The recorder's events, joined into one text, are compared
 * whole, so a missing, extra or misplaced report fails the test.
 */
#include "platform/WSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/SocketRecorder.h"
#include "support/DanteServer.h"
#include "support/NgircdServer.h"
#include "support/Socks5AuthServer.h"
#include "support/TestEnvironment.h"

using platform::TSocksAuthentication;
using platform::TWSocket;
using kvtest::WaitFor;
using kvtest::WSocketRecorder;

namespace {

// The condition never holds, so the wait runs to its full cap while events are handled; a second
// report that comes late is then in the recorder before the final comparison.
void Settle() { WaitFor([] { return false; }, 150); }

// Takes ints so that values above 127 such as 0xFF can stand in the braces without a narrowing
// error. Appending one char at a time keeps zero bytes, which a C string literal would end at.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// The echoing target behind the SOCKS server.
class Target {
public:
    // Port 0 lets the system choose a free port, so tests do not collide; Port() gives the number
    // chosen.
    Target()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // Takes all waiting connections at once. The sockets stay children of server_, so the
            // pointers kept in the vector are not owned here.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    const QByteArray bytes = s->readAll();
                    received += bytes.toStdString();
                    // The prefix goes on each chunk read, not on each message: "hello" in one read
                    // gives "echo:hello", but read as "he" and "llo" it would give
                    // "echo:heecho:llo". The tests therefore send short texts.
                    s->write("echo:" + bytes);
                });
                sockets.push_back(s);
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }

    std::vector<QTcpSocket*> sockets;
    std::string received;

private:
    // Declared last, so it is destroyed first and takes its child sockets along while the members
    // their handlers use still exist.
    QTcpServer server_;
};

// A SOCKS server that answers from a script: after Step.After bytes in all
// have come, it writes Step.Reply (byte by byte when Dribble), then closes
// when Close.
class ScriptedProxy {
public:
    struct Step {
        // Counts from the start of the connection, not from the previous step. A SOCKS 5 greeting
        // of 3 bytes and a request of 10 make the steps 3 and 13.
        size_t After;
        std::string Reply;
        bool Close = false;
        bool Dribble = false;
    };

    explicit ScriptedProxy(std::vector<Step> steps) : steps_(std::move(steps))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // A new connection replaces conn, but got and next_ carry on, so one proxy object
            // serves one connection; the tests build a new one for each case.
            conn = server_.nextPendingConnection();
            QObject::connect(conn, &QTcpSocket::readyRead, [this] {
                got += conn->readAll().toStdString();
                Answer();
            });
        });
    }
    std::string PortText() const { return std::to_string(server_.serverPort()); }

    std::string got;
    QTcpSocket* conn = nullptr;

private:
    // Runs after each read. It loops because one read may complete several steps, and next_ moves
    // on before the reply is written, so a step is answered once. With the script used up or
    // empty, the proxy stays silent and keeps the connection open.
    void Answer()
    {
        while (next_ < steps_.size() && got.size() >= steps_[next_].After) {
            const Step& step = steps_[next_++];
            if (step.Dribble) {
                // Byte i leaves after 5 * (i + 1) ms: 5, 10, 15 and so on. Each timer holds its
                // own copy of the byte, and conn as context drops the timers if the socket is
                // destroyed. No script here sets Close together with Dribble, because the close
                // would come before the timers.
                for (size_t i = 0; i < step.Reply.size(); ++i)
                    QTimer::singleShot(int(5 * (i + 1)), conn, [c = conn, b = step.Reply.substr(i, 1)] {
                        c->write(b.data(), 1);
                        c->flush();
                    });
            } else {
                conn->write(step.Reply.data(), qint64(step.Reply.size()));
            }
            // disconnectFromHost first sends what is still buffered, so the reply just written
            // reaches the client before the end of the connection.
            if (step.Close)
                conn->disconnectFromHost();
        }
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    QTcpServer server_;
};

// Sets only where the proxy is and which version to speak; user, password, authentication and
// timeout keep their defaults unless the test sets them. It has to run before Connect.
void ThroughSocks(TWSocket& sock, const std::string& proxyPort, const std::string& level)
{
    sock.SocksServer = "127.0.0.1";
    sock.SocksPort = proxyPort;
    sock.SocksLevel = level;
}

// ---- a real dante ----

class DanteSocks : public ::testing::Test {
protected:
    // One dante serves all tests of the suite. The result of the start is kept and asserted in
    // SetUp, so without dante each test fails with the server's own error text.
    static void SetUpTestSuite()
    {
        dante_ = new kvtest::DanteServer;
        started_ = dante_->Start();
    }
    static void TearDownTestSuite()
    {
        delete dante_;
        dante_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started_) << "dante is needed for the SOCKS tests: " << dante_->Error().toStdString();
    }
    static std::string ProxyPort() { return std::to_string(dante_->Port()); }

    static kvtest::DanteServer* dante_;
    static bool started_;
};

kvtest::DanteServer* DanteSocks::dante_ = nullptr;
bool DanteSocks::started_ = false;

TEST_F(DanteSocks, EveryLevelReachesTheTarget)
{
    struct Case {
        std::string Level, Addr;
    };
    // Dante does not take the host names of SOCKS 4a (the scripted proxy
    // below checks those bytes); the connection hands it addresses anyway.
    const std::vector<Case> cases = {
        {"4", "127.0.0.1"}, {"4", "localhost"}, // SOCKS 4 resolves the name here
        {"4a", "127.0.0.1"}, {"4A", "127.0.0.1"},
        {"5", "127.0.0.1"}, {"5", "localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Level + " to " + c.Addr);
        Target target;
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, ProxyPort(), c.Level);
        sock.Addr = c.Addr;
        sock.Port = std::to_string(target.Port());
        sock.Connect();
        // A successful connect gives two events, first from the proxy and then from the target.
        // The wait goes on while the last one is still the proxy's success, and ends on the
        // connect or on any error.
        ASSERT_TRUE(WaitFor([&] { return !rec.Events.empty() && rec.Events.back() != "socks-connected:0"; }))
            << rec.Text() << "\n" << dante_->Log().toStdString();
        EXPECT_EQ(rec.Text(), "socks-connected:0 connected:0");
        EXPECT_EQ(sock.State(), platform::TSocketState::wsConnected);
        ASSERT_EQ(sock.Send("PING :x\r\n"), 9);
        ASSERT_TRUE(WaitFor([&] { return rec.Received == "echo:PING :x\r\n"; })) << rec.Received;
        EXPECT_EQ(target.received, "PING :x\r\n");
        sock.Close();
        ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); }));
        EXPECT_EQ(rec.Events.back(), "closed:0");
    }
}

TEST_F(DanteSocks, RefusedTargetIsOneSocksErrorThenTheClose)
{
    // Nothing listens on this port, so dante itself is refused and has to pass that on in its
    // reply.
    const std::string closedPort = std::to_string(kvtest::FreeLoopbackPort());
    struct Case {
        std::string Level;
        int Error;
    };
    // SOCKS 4 has one general code for a request that was rejected or failed, while SOCKS 5 has a
    // separate one for a refused connection. Hence the different errors for the same target.
    const std::vector<Case> cases = {
        {"4", platform::socksRejectedOrFailed},
        {"4a", platform::socksRejectedOrFailed},
        {"5", platform::socksConnectionRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Level);
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, ProxyPort(), c.Level);
        sock.Addr = "127.0.0.1";
        sock.Port = closedPort;
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); })) << rec.Text();
        Settle();
        const std::string e = std::to_string(c.Error);
        EXPECT_EQ(rec.Text(), "socks-error:" + e + " closed:" + e);
        EXPECT_EQ(sock.State(), platform::TSocketState::wsClosed);
        EXPECT_EQ(sock.LastError(), c.Error);
        ASSERT_EQ(rec.SocksMessages.size(), 1u);
        EXPECT_FALSE(rec.SocksMessages[0].empty());
    }
}

TEST_F(DanteSocks, NgircdWelcomesThroughSocks)
{
    kvtest::NgircdServer irc;
    ASSERT_TRUE(irc.Start()) << irc.Error().toStdString();
    for (const std::string level : {"4", "5"}) {
        SCOPED_TRACE(level);
        TWSocket sock;
        WSocketRecorder rec(sock);
        // Assigned after the recorder is set up, so this handler is the one in force. It notes the
        // event itself to keep rec.Text() useful, and registers with the IRC server as soon as the
        // tunnel is open.
        sock.OnSessionConnected = [&](int error) {
            rec.Events.push_back("connected:" + std::to_string(error));
            if (!error)
                sock.Send("NICK socks" + level + "\r\nUSER kelvarn 127.0.0.1 irc :Kelvarn\r\n");
        };
        ThroughSocks(sock, ProxyPort(), level);
        sock.Addr = "127.0.0.1";
        sock.Port = std::to_string(irc.Port());
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return rec.Received.find(" 001 socks" + level + " ") != std::string::npos; }))
            << rec.Text() << "\n" << rec.Received;
        // rfind from position 0 tests the beginning of the text. The first bytes handed on must be
        // the IRC welcome, so nothing of the proxy's reply may leak in front of it.
        EXPECT_EQ(rec.Received.rfind(":irc.kelvarn.test 001 ", 0), 0u) << rec.Received;
    }
}

// ---- SOCKS failures before and during the negotiation ----

TEST(WSocketSocks, UnreachableSocksServerIsAFailedConnect)
{
    TWSocket sock;
    WSocketRecorder rec(sock);
    ThroughSocks(sock, std::to_string(kvtest::FreeLoopbackPort()), "5");
    sock.Addr = "127.0.0.1";
    sock.Port = "6667";
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return !rec.Events.empty(); }));
    Settle();
    // 10061 is the Winsock code for a refused connection. Without a proxy there is no negotiation,
    // so the failure arrives as a plain connect result, with neither a SOCKS error nor a close.
    EXPECT_EQ(rec.Text(), "connected:10061");
}

TEST(WSocketSocks, BadSettingsAreAFailedConnect)
{
    // No proxy is started for these. The expected 10022, Winsock's invalid argument, comes from
    // the level alone; a real attempt on a port without a listener would give 10061.
    for (const std::string level : {"6", "", "4b"}) {
        SCOPED_TRACE(level);
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, "1080", level);
        sock.Addr = "127.0.0.1";
        sock.Port = "6667";
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return !rec.Events.empty(); }));
        Settle();
        EXPECT_EQ(rec.Text(), "connected:10022");
    }
}

TEST(WSocketSocks, RequestsCarryTheDocumentedBytes)
{
    const std::string ok4 = Bytes({0, 90, 0, 0, 0, 0, 0, 0});
    const std::string ok5 = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});
    struct Case {
        const char* Name;
        std::string Level, Addr, User;
        TSocksAuthentication Auth;
        std::vector<ScriptedProxy::Step> Script;
        std::string Sent;
    };
    const auto none = TSocksAuthentication::socksNoAuthentication;
    const auto user = TSocksAuthentication::socksAuthenticateUsercode;
    const std::vector<Case> cases = {
        {"4 sends no user id without authentication", "4", "10.1.2.3", "kv", none,
         {{9, ok4}},
         Bytes({4, 1, 0x1A, 0x0B, 10, 1, 2, 3, 0})},
        {"4a with a name and a user id", "4a", "irc.example.org", "kv", user,
         {{27, ok4}},
         Bytes({4, 1, 0x1A, 0x0B, 0, 0, 0, 1}) + "kv" + Bytes({0}) + "irc.example.org" + Bytes({0})},
        {"4a with an address is plain 4", "4a", "10.1.2.3", "", none,
         {{9, ok4}},
         Bytes({4, 1, 0x1A, 0x0B, 10, 1, 2, 3, 0})},
        {"5 with an address", "5", "10.1.2.3", "", none,
         {{3, Bytes({5, 0})}, {13, ok5}},
         Bytes({5, 1, 0}) + Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1A, 0x0B})},
        {"5 with a name", "5", "irc.example.org", "", none,
         {{3, Bytes({5, 0})}, {25, ok5}},
         Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 15}) + "irc.example.org" + Bytes({0x1A, 0x0B})},
        {"5 with an IPv6 address", "5", "2001:db8::1", "", none,
         {{3, Bytes({5, 0})}, {25, ok5}},
         Bytes({5, 1, 0}) + Bytes({5, 1, 0, 4, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1A, 0x0B})},
        {"5 offers user/password and may be let in without", "5", "10.1.2.3", "kv", user,
         {{4, Bytes({5, 0})}, {14, ok5}},
         Bytes({5, 2, 0, 2}) + Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1A, 0x0B})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedProxy proxy(c.Script);
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, proxy.PortText(), c.Level);
        sock.SocksUsercode = c.User;
        // Set in every case, though none of the expected requests contains it: a password may go
        // out only when the server picks that method.
        sock.SocksPassword = "secret";
        sock.SocksAuthentication = c.Auth;
        sock.Addr = c.Addr;
        sock.Port = "6667";
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return rec.Has("connected:") || rec.Has("closed:"); })) << rec.Text();
        EXPECT_EQ(rec.Text(), "socks-connected:0 connected:0");
        EXPECT_EQ(proxy.got, c.Sent);
    }
}

TEST(WSocketSocks, RepliesInPiecesOrWithDataBehindThemAreRead)
{
    struct Case {
        const char* Name;
        std::string Level;
        std::vector<ScriptedProxy::Step> Script;
    };
    // The replies differ in length, so the socket must work out where they end: after type 3 comes
    // a length byte, 9 for "proxy.lan", and after type 4 come 16 address bytes, each followed by 2
    // for the port. The first case dribbles 8 + 22 bytes, the last one after 150 ms.
    const std::vector<Case> cases = {
        {"4 reply byte by byte", "4",
         {{9, Bytes({0, 90, 1, 2, 3, 4, 5, 6}) + ":srv NOTICE * :hello\r\n", false, true}}},
        {"5 replies byte by byte", "5",
         {{3, Bytes({5, 0}), false, true},
          {13, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 1}) + ":srv NOTICE * :hello\r\n", false, true}}},
        {"5 reply naming a host, with data in the same packet", "5",
         {{3, Bytes({5, 0})},
          {13, Bytes({5, 0, 0, 3, 9}) + "proxy.lan" + Bytes({4, 0}) + ":srv NOTICE * :hello\r\n"}}},
        {"5 reply with an IPv6 address", "5",
         {{3, Bytes({5, 0})},
          {13, Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({4, 0}) + ":srv NOTICE * :hello\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedProxy proxy(c.Script);
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, proxy.PortText(), c.Level);
        sock.Addr = "10.1.2.3";
        sock.Port = "6667";
        sock.Connect();
        // Equality shows both mistakes at a reply's end: reading too far would cut the line, and
        // stopping early would put reply bytes before it.
        ASSERT_TRUE(WaitFor([&] { return rec.Received == ":srv NOTICE * :hello\r\n"; })) << rec.Text() << " " << rec.Received;
        EXPECT_EQ(rec.Text(), "socks-connected:0 connected:0");
    }
}

TEST(WSocketSocks, BrokenNegotiationIsOneSocksErrorThenTheClose)
{
    struct Case {
        const char* Name;
        std::string Level;
        std::vector<ScriptedProxy::Step> Script;
        int Error;
        int Timeout = 60000;
    };
    // The HTTP text put into a SOCKS 4 reply is cut to 8 bytes, the full size of such a reply, so
    // only its first byte is wrong. Method 0xFF means none accepted and 2 means user and password.
    // Address type 9 is unknown, so the reply's length cannot be told. The silent server has an
    // empty script and a timeout of 300, and ends with 10060, Winsock's timeout.
    const std::vector<Case> cases = {
        {"not a SOCKS server", "5", {{3, "HTTP/1.0 400 Bad Request\r\n\r\n"}}, platform::socksVersionError},
        {"4 reply of another version", "4", {{9, Bytes({'H', 'T', 'T', 'P', '/', '1', '.', '0'})}},
         platform::socksVersionError},
        {"closed before the reply", "5", {{3, "", true}}, platform::socksProtocolError},
        {"closed in the middle of the reply", "4", {{9, Bytes({0, 90, 0}), true}}, platform::socksProtocolError},
        {"no acceptable method", "5", {{3, Bytes({5, 0xFF})}}, platform::socksAuthMethodError},
        {"asks for a password we did not offer", "5", {{3, Bytes({5, 2})}}, platform::socksAuthMethodError},
        {"4 rejected", "4", {{9, Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}, platform::socksRejectedOrFailed},
        {"4 identd not reached", "4", {{9, Bytes({0, 92, 0, 0, 0, 0, 0, 0})}}, platform::socksIdentdUnreachable},
        {"5 not allowed", "5", {{3, Bytes({5, 0})}, {13, Bytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0})}},
         platform::socksConnectionNotAllowed},
        {"5 host unreachable", "5", {{3, Bytes({5, 0})}, {13, Bytes({5, 4, 0, 1, 0, 0, 0, 0, 0, 0})}},
         platform::socksHostUnreachable},
        {"5 unknown address type in the reply", "5", {{3, Bytes({5, 0})}, {13, Bytes({5, 0, 0, 9, 0, 0})}},
         platform::socksProtocolError},
        {"silent server", "5", {}, 10060, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedProxy proxy(c.Script);
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, proxy.PortText(), c.Level);
        sock.SocksTimeout = c.Timeout;
        sock.Addr = "10.1.2.3";
        sock.Port = "6667";
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:") || rec.Has("connected:"); })) << rec.Text();
        Settle();
        const std::string e = std::to_string(c.Error);
        EXPECT_EQ(rec.Text(), "socks-error:" + e + " closed:" + e);
        EXPECT_EQ(sock.Send("x"), -1);
    }
}

TEST(WSocketSocks, SocksErrorHandlerMayDeleteTheSocket)
{
    ScriptedProxy proxy({{3, Bytes({5, 0xFF})}});
    auto* sock = new TWSocket;
    QPointer<TWSocket> alive(sock);
    int closes = 0;
    // Deletes the socket from inside its own notification. The QPointer turns null at that moment,
    // which is what the wait below looks for.
    sock->OnSocksError = [&](int, const std::string&) { delete sock; };
    sock->OnSessionClosed = [&](int) { ++closes; };
    ThroughSocks(*sock, proxy.PortText(), "5");
    sock->Addr = "10.1.2.3";
    sock->Port = "6667";
    sock->Connect();
    ASSERT_TRUE(WaitFor([&] { return !alive; }));
    Settle();
    // A SOCKS error is otherwise followed by a close; once the handler has deleted the socket,
    // that second report must not come.
    EXPECT_EQ(closes, 0);
}

// ---- user/password against the small SOCKS 5 server ----

TEST(WSocketSocks, UserAndPasswordLogIn)
{
    kvtest::Socks5AuthServer proxy("kelv", "s3cret pass");
    ASSERT_TRUE(proxy.Start()) << proxy.Error().toStdString();
    Target target;
    TWSocket sock;
    WSocketRecorder rec(sock);
    ThroughSocks(sock, std::to_string(proxy.Port()), "5");
    sock.SocksUsercode = "kelv";
    sock.SocksPassword = "s3cret pass";
    sock.SocksAuthentication = TSocksAuthentication::socksAuthenticateUsercode;
    sock.Addr = "127.0.0.1";
    sock.Port = std::to_string(target.Port());
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return rec.Has("connected:") || rec.Has("closed:"); })) << rec.Text();
    EXPECT_EQ(rec.Text(), "socks-connected:0 connected:0");
    // The server notes only the methods offered: 0 for none and 2 for user and password.
    EXPECT_EQ(proxy.Greetings, std::vector<std::string>{Bytes({0, 2})});
    EXPECT_EQ(proxy.Users, std::vector<std::string>{"kelv"});
    EXPECT_EQ(proxy.Passwords, std::vector<std::string>{"s3cret pass"});
    EXPECT_EQ(proxy.Targets, std::vector<std::string>{"127.0.0.1:" + std::to_string(target.Port())});
    ASSERT_EQ(sock.Send("hello"), 5);
    ASSERT_TRUE(WaitFor([&] { return rec.Received == "echo:hello"; })) << rec.Received;
}

TEST(WSocketSocks, RefusedLoginNeverConnects)
{
    kvtest::Socks5AuthServer proxy("kelv", "right");
    ASSERT_TRUE(proxy.Start()) << proxy.Error().toStdString();
    struct Case {
        const char* Name;
        std::string User, Password;
        TSocksAuthentication Auth;
        int Error;
    };
    // The last case holds the right user and password but does not enable their use. The socket
    // then offers only the method without login, which this server refuses, so the error is about
    // the method and not the login.
    const std::vector<Case> cases = {
        {"wrong password", "kelv", "wrong", TSocksAuthentication::socksAuthenticateUsercode,
         platform::socksAuthenticationFailed},
        {"wrong user", "other", "right", TSocksAuthentication::socksAuthenticateUsercode,
         platform::socksAuthenticationFailed},
        {"no authentication offered", "kelv", "right", TSocksAuthentication::socksNoAuthentication,
         platform::socksAuthMethodError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The proxy is shared by all cases and collects passwords; without clearing, the last case
        // would find those of the earlier ones.
        proxy.Passwords.clear();
        TWSocket sock;
        WSocketRecorder rec(sock);
        ThroughSocks(sock, std::to_string(proxy.Port()), "5");
        sock.SocksUsercode = c.User;
        sock.SocksPassword = c.Password;
        sock.SocksAuthentication = c.Auth;
        sock.Addr = "127.0.0.1";
        sock.Port = "6667";
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:") || rec.Has("connected:"); })) << rec.Text();
        Settle();
        const std::string e = std::to_string(c.Error);
        EXPECT_EQ(rec.Text(), "socks-error:" + e + " closed:" + e);
        ASSERT_EQ(rec.SocksMessages.size(), 1u);
        EXPECT_EQ(rec.SocksMessages[0].find(c.Password), std::string::npos) << "the password is never shown";
        if (c.Auth == TSocksAuthentication::socksNoAuthentication) {
            EXPECT_TRUE(proxy.Passwords.empty()) << "no password is sent without authentication";
        }
    }
}

} // namespace
