// The server connection against real peers on loopback: ngircd (directly,
// behind a recording relay, and with its ident check), dante for SOCKS 4,
// 4a and 5, and a small SOCKS 5 server that asks for a password.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "core/IRCSocket.h"
#include "core/kelvident.h"
#include "core/userprofile.h"
#include "platform/WSocket.h"
#include "rtl/SysUtils.h"
#include "support/DanteServer.h"
#include "support/NgircdServer.h"
#include "support/RecordingOutput.h"
#include "support/Socks5AuthServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

namespace {

using kvtest::WaitFor;

// A connection as a session would use it: it answers PING (the session's
// job) and records what reaches it.
class NetConnection : public TIRCSocket {
public:
    // For a line sent by the server itself, UserHost holds the server's name.
    struct Numeric {
        int Number;
        std::string Params, UserHost;
    };
    std::vector<Numeric> Numerics;
    std::vector<std::string> Commands; // command word and Params
    std::vector<uint16_t> Connected;   // errors of SessionConnected
    std::vector<uint16_t> Closed;      // errors of SessionClosed
    std::vector<int> Errors;           // errors of SocketError
    // Set at 001 and not reset by this class: a test that connects again on the same object must
    // clear it first, or its next wait ends at once.
    bool LoggedOn = false;

    // The numeric is stored before LoggedOn is set, so a test that waited for LoggedOn can rely on
    // Find(1).
    void NumericReceived(int n, const std::string& params, const std::string&,
                         const std::string& userHost) override
    {
        Numerics.push_back({n, params, userHost});
        if (n == 1) {
            LoggedOn = true;
            SetState(csLoggedOn);
        }
    }
    void CommandReceived(int index, const std::string& params, const std::string&,
                         const std::string&, const std::string& command) override
    {
        Commands.push_back(command + " " + params);
        // Index 10 is PING. Params still carries the colon, while LineFields[2] has lost it, so
        // the answer adds it again: "PING :kv-check-1" is answered with "PONG :kv-check-1".
        if (index == 10)
            SendLine("PONG :" + LineFields[2]);
    }
    void SessionConnected(rtl::TObject* sender, uint16_t error) override
    {
        // This and the next two overrides record the error first and then call the base class,
        // which still has to do the real work, such as sending the registration.
        Connected.push_back(error);
        TIRCSocket::SessionConnected(sender, error);
    }
    void SessionClosed(rtl::TObject* sender, uint16_t error) override
    {
        Closed.push_back(error);
        TIRCSocket::SessionClosed(sender, error);
    }
    void SocketError(rtl::TObject* sender, int error) override
    {
        Errors.push_back(error);
        TIRCSocket::SocketError(sender, error);
    }

    // Returns the first match in order of arrival, or null. The pointer leads into Numerics and
    // may dangle once another numeric is added, so don't keep it across a wait.
    const Numeric* Find(int n) const
    {
        for (const Numeric& x : Numerics)
            if (x.Number == n)
                return &x;
        return nullptr;
    }
    // Used in the waits so that a failed connection ends them early instead of running into the
    // timeout. It stays true until the test clears the lists.
    bool Ended() const { return !Closed.empty() || !Errors.empty(); }
};

// A profile over a file of the given INI text.
using ProfileFile = kvtest::TempProfile;

// The extra text lands directly behind the [IRC] keys. It can therefore add more keys to that
// section, as the password test does, or open a section of its own, as the SOCKS tests do.
std::string IrcSection(const std::string& nick, const std::string& extra = "")
{
    return "[IRC]\r\nserver=127.0.0.1\r\nnick=" + nick +
           "\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\nUseIdent=0\r\n" + extra;
}

// Sits between the client and a server and records the bytes each way.
class RecordingRelay {
public:
    explicit RecordingRelay(quint16 targetPort) : target_(targetPort)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
    }
    // Port 0 lets the system pick a free port, so Port() means something only after Start().
    bool Start() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server_.serverPort(); }
    // Injected bytes go to the client alone and are not added to ToClient, which holds only what
    // the real server sent.
    void InjectToClient(const std::string& bytes)
    {
        if (client_)
            client_->write(bytes.data(), qint64(bytes.size()));
    }

    std::string ToServer, ToClient;

private:
    // Meant for one client per relay: the handlers work through client_ and upstream_, which a
    // second connection would replace.
    void Accept()
    {
        client_ = server_.nextPendingConnection();
        upstream_ = new QTcpSocket(&server_);
        QObject::connect(client_, &QTcpSocket::readyRead, [this] {
            const QByteArray b = client_->readAll();
            ToServer += b.toStdString();
            // The client may send before the upstream connection stands; QTcpSocket buffers what
            // is written while it is connecting.
            upstream_->write(b);
        });
        QObject::connect(upstream_, &QTcpSocket::readyRead, [this] {
            const QByteArray b = upstream_->readAll();
            ToClient += b.toStdString();
            client_->write(b);
        });
        // Either side's close is passed on to the other. disconnectFromHost first sends what is
        // still waiting to be written, so the server's last lines reach the client before the
        // close.
        QObject::connect(upstream_, &QTcpSocket::disconnected, [this] { client_->disconnectFromHost(); });
        QObject::connect(client_, &QTcpSocket::disconnected, [this] { upstream_->disconnectFromHost(); });
        // Comes last, when the handlers for data and close are in place.
        upstream_->connectToHost(QHostAddress::LocalHost, target_);
    }

    quint16 target_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QPointer<QTcpSocket> upstream_;
};

// Fails the test (with the reason) when ngircd cannot run.
#define START_NGIRCD(server) ASSERT_TRUE((server).Start()) << (server).Error().toStdString()

// Looks for a part of the text, so one call with "secret" covers both "srv-secret" and
// "profile-secret".
bool NoLineContains(const kvtest::RecordingOutput& out, const std::string& secret)
{
    for (const auto& l : out.Lines)
        if (l.Text.find(secret) != std::string::npos)
            return false;
    for (const auto& s : out.StatusTexts)
        if (s.find(secret) != std::string::npos)
            return false;
    for (const auto& p : out.Panes)
        if (p.Text.find(secret) != std::string::npos)
            return false;
    return true;
}

// ---- registration ---------------------------------------------------------------

TEST(IRCSocketNet, RegistersWithNgircdAndAnswersPing)
{
    kvtest::NgircdServer ngircd;
    START_NGIRCD(ngircd);
    RecordingRelay relay(ngircd.Port());
    ASSERT_TRUE(relay.Start());
    // Not handed to the connection: it collects what is printed while it exists, so it must be
    // created before Connect.
    kvtest::RecordingOutput out;
    ProfileFile p(IrcSection("kvreg"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = relay.Port();
    c.Connect();
    // Connect returns before the connection is made; the rest happens while WaitFor pumps events.
    EXPECT_EQ(c.State(), csConnecting);
    // The wait ends on success or failure, and the assertion after it tells which one it was. Most
    // tests below use this pair.
    ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); })) << relay.ToClient;
    ASSERT_TRUE(c.LoggedOn) << relay.ToClient;
    EXPECT_EQ(c.Connected, std::vector<uint16_t>{0});

    // Nothing else is sent before 001.
    EXPECT_EQ(relay.ToServer,
              "ISIRCX\r\nNICK kvreg\r\n"
              "USER kvuser 127.0.0.1 127.0.0.1 :Kelvarn Test\r\n");
    const NetConnection::Numeric* welcome = c.Find(1);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->UserHost, ngircd.ServerName().toStdString());
    // rfind with position 0 can match only at the start, so 0 means that the text begins with this
    // prefix.
    EXPECT_EQ(welcome->Params.rfind("kvreg :Welcome", 0), 0u) << welcome->Params;
    EXPECT_EQ(c.LineFields[0], ngircd.ServerName().toStdString());

    // A PING from the server reaches CommandReceived; the answer goes out.
    relay.InjectToClient("PING :kv-check-1\r\n");
    // The answer has to cross the loopback connection before the relay can record it, hence a wait
    // and not a direct check.
    ASSERT_TRUE(WaitFor([&] { return relay.ToServer.find("PONG :kv-check-1\r\n") != std::string::npos; }));
    EXPECT_NE(std::find(c.Commands.begin(), c.Commands.end(), "PING :kv-check-1"), c.Commands.end());

    // The server ends the session: ERROR, then the close.
    c.SendLine("QUIT :done");
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{0});
    EXPECT_TRUE(c.Errors.empty());
    EXPECT_EQ(c.State(), csDisconnected);
    ASSERT_FALSE(c.Commands.empty());
    // The ERROR line is the last command, which shows that text received before the close is still
    // handled as lines.
    EXPECT_EQ(c.Commands.back().rfind("ERROR ", 0), 0u) << c.Commands.back();
    ASSERT_FALSE(out.StatusTexts.empty());
    EXPECT_EQ(out.StatusTexts.back(), "Disconnected from 127.0.0.1");
}

// ngircd refuses a PASS it has no password for: the PASS line is shown
// against a scripted server that reads the registration and welcomes.
TEST(IRCSocketNet, SendsThePasswordFirst)
{
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    std::string received;
    QPointer<QTcpSocket> client;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        client = peer.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, [&] {
            received += client->readAll().toStdString();
            // TCP may deliver the registration in pieces. Welcoming only after "USER " and a final
            // line end makes sure that received holds all of it when it is compared below.
            if (received.find("USER ") != std::string::npos && received.back() == '\n')
                client->write(":irc.raw.test 001 kvpass :Welcome\r\n");
        });
    });
    kvtest::RecordingOutput out;
    ProfileFile p(IrcSection("kvpass", "Password=profile-secret\r\n"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    // The profile has a password as well. The expected PASS line carries this one, so the value
    // set on the connection wins.
    c.Password = "srv-secret";
    c.Port = peer.serverPort();
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); }));
    ASSERT_TRUE(c.LoggedOn);
    EXPECT_EQ(received, "PASS srv-secret\r\nISIRCX\r\nNICK kvpass\r\n"
                        "USER kvuser 127.0.0.1 127.0.0.1 :Kelvarn Test\r\n");
    EXPECT_EQ(c.Find(1)->UserHost, "irc.raw.test");
    c.Disconnect(true);
    EXPECT_TRUE(NoLineContains(out, "secret"));
}

TEST(IRCSocketNet, GracefulDisconnectWhenLoggedOn)
{
    kvtest::NgircdServer ngircd;
    START_NGIRCD(ngircd);
    ProfileFile p(IrcSection("kvbye"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = ngircd.Port();
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); }));
    ASSERT_TRUE(c.LoggedOn);
    c.SendLine("QUIT :leaving");
    c.Disconnect(false);
    // The state changes at once, but SessionClosed is reported later from the event loop, so
    // Closed is checked only after a wait.
    EXPECT_EQ(c.State(), csDisconnected);
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{0});
    // A new connection on the same object registers again (with another
    // nick: the server may not have seen the old one leave yet).
    c.LoggedOn = false;
    // Without this, Ended() would still be true from the first connection and the next wait would
    // return immediately.
    c.Closed.clear();
    c.SetNick("kvbye2");
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); }));
    EXPECT_TRUE(c.LoggedOn);
    // Connect while connected aborts the old connection first.
    c.LoggedOn = false;
    c.SetNick("kvbye3");
    c.Connect();
    // Checked without a wait: the old connection's close is reported inside Connect itself.
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{0});
    // Closed already holds the aborted connection's entry, so Ended() can't be used here. A second
    // entry would mean that the new connection failed.
    ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Closed.size() > 1; }));
    EXPECT_TRUE(c.LoggedOn);
    c.Disconnect(true);
}

// ---- failures -------------------------------------------------------------------

TEST(IRCSocketNet, AnUnresolvableHostGives11001)
{
    kvtest::RecordingOutput out;
    ProfileFile p(IrcSection("kvnohost"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    // Host set on the connection replaces the profile's server. The .invalid domain is reserved
    // and never resolves.
    c.Host = "no-such-host.invalid";
    c.Port = 6667;
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    // A failed look-up is reported through SessionClosed alone. No connection attempt took place,
    // so SessionConnected is not called.
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{platform::WSAHOST_NOT_FOUND});
    EXPECT_TRUE(c.Connected.empty());
    EXPECT_EQ(c.State(), csDisconnected);
    EXPECT_EQ(out.StatusTexts.back(), "Disconnected from no-such-host.invalid");
}

TEST(IRCSocketNet, AClosedPortGives10061AndNoRegistration)
{
    kvtest::RecordingOutput out;
    ProfileFile p(IrcSection("kvclosed"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    // The port was free a moment ago, so nothing listens there and loopback refuses the connection
    // at once.
    c.Port = kvtest::FreeLoopbackPort();
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    // A refused connection is reported twice with the same error, first by SessionConnected and
    // then by SessionClosed. The first must not start the registration.
    EXPECT_EQ(c.Connected, std::vector<uint16_t>{platform::WSAECONNREFUSED});
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{platform::WSAECONNREFUSED});
    EXPECT_EQ(c.State(), csDisconnected);
    EXPECT_EQ(out.Lines.size(), 3u); // the "* Disconnected" lines only
    // Nothing more is reported for this attempt.
    kvtest::Pump(100);
    EXPECT_EQ(c.Closed.size(), 1u);
}

// ---- SOCKS --------------------------------------------------------------------

TEST(IRCSocketNet, ThroughDanteWithSocks4And4aAnd5)
{
    kvtest::NgircdServer ngircd;
    START_NGIRCD(ngircd);
    kvtest::DanteServer dante;
    ASSERT_TRUE(dante.Start()) << dante.Error().toStdString();
    // 45 is the profile's value for SOCKS 4a.
    for (int protocol : {4, 45, 5}) {
        SCOPED_TRACE("SockProtocol " + std::to_string(protocol));
        // Each round has its own nick, such as kvsocks45, because ngircd may not yet have dropped
        // the one from the round before.
        ProfileFile p(IrcSection("kvsocks" + std::to_string(protocol)) +
                      "[FireWall]\r\nUseSocks=1\r\nSockHost=127.0.0.1\r\nSockPort=" +
                      std::to_string(dante.Port()) + "\r\nSockProtocol=" + std::to_string(protocol) +
                      "\r\nSockID=kvuser\r\n");
        NetConnection c;
        c.SetProfile(&p.Profile);
        c.Port = ngircd.Port();
        c.Connect();
        ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); })) << dante.Log().toStdString();
        EXPECT_TRUE(c.LoggedOn) << dante.Log().toStdString();
        // The connection is the SOCKS server's.
        EXPECT_EQ(c.Socket().GetPeerPort(), dante.Port());
        c.Disconnect(true);
    }
}

TEST(IRCSocketNet, Socks5WithUserAndPassword)
{
    kvtest::NgircdServer ngircd;
    START_NGIRCD(ngircd);
    kvtest::Socks5AuthServer socks("kvsock", "s0cks-secret");
    ASSERT_TRUE(socks.Start()) << socks.Error().toStdString();
    // Ends inside the [FireWall] section without a SockPass, so each half of the test can append
    // its own password line.
    const std::string firewall = "[FireWall]\r\nUseSocks=1\r\nSockHost=127.0.0.1\r\nSockPort=" +
                                 std::to_string(socks.Port()) + "\r\nSockProtocol=5\r\nSockID=kvsock\r\n";
    {
        ProfileFile p(IrcSection("kvauth") + firewall + "SockPass=s0cks-secret\r\n");
        NetConnection c;
        c.SetProfile(&p.Profile);
        c.Port = ngircd.Port();
        c.Connect();
        ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); }));
        EXPECT_TRUE(c.LoggedOn);
        EXPECT_EQ(socks.Users, std::vector<std::string>{"kvsock"});
        EXPECT_EQ(socks.Passwords, std::vector<std::string>{"s0cks-secret"});
        // The proxy is asked for the IRC server's address and port, not for its own.
        EXPECT_EQ(socks.Targets, std::vector<std::string>{"127.0.0.1:" + std::to_string(ngircd.Port())});
        c.Disconnect(true);
    }
    // A refused password: the SOCKS error line, then the close; the password
    // is printed nowhere.
    kvtest::RecordingOutput out;
    // Uses the same proxy with a wrong password. The first connection went out of scope before out
    // was created, so the output checked below belongs to this attempt alone.
    ProfileFile p(IrcSection("kvauth2") + firewall + "SockPass=wrong-secret\r\n");
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = ngircd.Port();
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    EXPECT_FALSE(c.LoggedOn);
    // The SOCKS failure code itself arrives as the close error, so callers can tell a refused
    // password from a lost connection.
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{platform::socksAuthenticationFailed});
    EXPECT_EQ(c.State(), csDisconnected);
    ASSERT_FALSE(out.Lines.empty());
    EXPECT_EQ(out.Lines[0].Routine, "EchoStatus");
    EXPECT_EQ(out.Lines[0].Text.rfind("* Socks Error: ", 0), 0u);
    EXPECT_NE(out.Lines[0].Text.find(" [20015]"), std::string::npos) << out.Lines[0].Text;
    EXPECT_EQ(out.Lines[0].Kind, ltInfo2);
    EXPECT_TRUE(NoLineContains(out, "wrong-secret"));
    EXPECT_TRUE(NoLineContains(out, "s0cks-secret"));
}

// ---- hostile servers ----------------------------------------------------------------

// A server that answers the registration of each client it accepts with
// the given bytes, then closes that connection.
class ScriptedServer {
public:
    ScriptedServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Copied for this connection before the entry is erased, so later connections
                // don't change what this one sends.
                const std::string bytes = Replies.empty() ? std::string() : Replies.front();
                if (!Replies.empty())
                    Replies.erase(Replies.begin());
                ++Accepted;
                // Writes once the registration is read, and closes once all is
                // written: input left unread would turn the close into a reset.
                auto input = std::make_shared<std::string>();
                QObject::connect(s, &QTcpSocket::readyRead, [s, input, bytes] {
                    // Worked out before the new bytes are added, so the reply goes out once, at
                    // the read that completes "USER ". If one read ends in "US" and the next
                    // starts with "ER ", the second one triggers it; later input does not.
                    const bool started = input->find("USER ") != std::string::npos;
                    *input += s->readAll().toStdString();
                    if (!started && input->find("USER ") != std::string::npos)
                        s->write(bytes.data(), qint64(bytes.size()));
                });
                QObject::connect(s, &QTcpSocket::bytesWritten, [s] {
                    // bytesWritten comes once per written block. A large reply takes many, and
                    // only the last leaves nothing to write.
                    if (s->bytesToWrite() == 0)
                        s->disconnectFromHost();
                });
            }
        });
    }
    bool Start() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server_.serverPort(); }

    // Fill this before the client connects: a reply is taken when its connection is accepted.
    std::vector<std::string> Replies; // one per connection, in order
    int Accepted = 0;

private:
    QTcpServer server_;
};

// A server that sends numerics far faster than they are handled (each is
// followed by a pump): the bytes waiting in the socket and the text waiting
// for its line end stay within their limits, and every line arrives once,
// in order.
TEST(IRCSocketNet, AFloodOfNumericsStaysWithinTheReadLimits)
{
    ScriptedServer server;
    ASSERT_TRUE(server.Start());
    std::string flood;
    int lines = 0;
    // The shift binds tighter than the comparison, so lines are added until the text reaches 3 *
    // 1048576 = 3145728 bytes. Numbering starts at 0, so the last line carries lines - 1.
    for (; flood.size() < 3u << 20; ++lines)
        flood += ":irc.test 372 kvflood :- message of the day, line " + std::to_string(lines) + "\r\n";
    server.Replies = {flood};
    ProfileFile p(IrcSection("kvflood"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = server.Port();
    int64_t mostWaiting = 0;
    size_t longestText = 0;
    QTimer probe;
    probe.setInterval(1);
    // The timer runs in the same event loop that handles the lines. It fires while the pump after
    // each numeric runs, and so samples both buffers in the middle of the flood.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        mostWaiting = std::max(mostWaiting, c.Socket().RcvdCount());
        longestText = std::max(longestText, c.Buffer().size());
    });
    probe.start();
    c.Connect();
    // Waits for the close and not for LoggedOn, since the flood contains no 001. The longer limit
    // leaves time for a pump after each line.
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }, 60000)) << c.Numerics.size();
    // A missing or doubled line changes the count. The message prints the first close and socket
    // errors, or -1 where there was none.
    ASSERT_EQ(int(c.Numerics.size()), lines) << "closed " << (c.Closed.empty() ? -1 : c.Closed[0]) << " errors " << (c.Errors.empty() ? -1 : c.Errors[0]);
    EXPECT_EQ(c.Numerics.back().Params,
              "kvflood :- message of the day, line " + std::to_string(lines - 1));
    EXPECT_LE(mostWaiting, platform::TWSocket::ReadBufferLimit);
    EXPECT_LE(longestText, MaxPendingText);
}

// A server that closes in the middle of a line: the next connection starts
// with an empty buffer, so its first line is read as it was sent.
TEST(IRCSocketNet, AHalfLineIsNotGluedToTheNextConnection)
{
    ScriptedServer server;
    ASSERT_TRUE(server.Start());
    // The first reply stops inside its second line. Numeric 020 is complete and gets handled,
    // while the 372 has no line end and stays in the buffer.
    server.Replies = {":irc.test 020 kvhalf :first\r\n:irc.test 372 kvhalf :cut he",
                      ":irc.test 001 kvhalf :Welcome\r\n"};
    ProfileFile p(IrcSection("kvhalf"));
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = server.Port();
    c.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    // The close itself leaves the unfinished text where it is; the next Connect clears it.
    EXPECT_EQ(c.Buffer(), ":irc.test 372 kvhalf :cut he");
    c.Closed.clear();
    c.Connect();
    // Checked before any event is pumped, so it is Connect that empties the buffer. Otherwise the
    // welcome would be joined to "cut he" and its 001 would not be seen as a numeric.
    EXPECT_EQ(c.Buffer(), "");
    ASSERT_TRUE(WaitFor([&] { return c.Ended(); }));
    EXPECT_TRUE(c.LoggedOn);
    // One numeric from each connection: 020 from the first and 001 from the second. The cut 372 is
    // never reported.
    ASSERT_EQ(c.Numerics.size(), 2u);
    EXPECT_EQ(c.Numerics[0].Number, 20);
    EXPECT_EQ(c.Numerics[1].Number, 1);
    EXPECT_EQ(c.Numerics[1].Params, "kvhalf :Welcome");
}

// ---- ident ------------------------------------------------------------------------

// A scripted IRC server that asks the client's ident server, as ngircd does,
// once for another port pair and then for the pair of the connection.
class IdentAskingPeer {
public:
    explicit IdentAskingPeer(quint16 identPort) : identPort_(identPort)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            client_ = server_.nextPendingConnection();
            // An ident request names the port on the asked machine first. That is the IRC client's
            // own port, which this side sees as peerPort, followed by the IRC server's port.
            Pair = std::to_string(client_->peerPort()) + " , " + std::to_string(client_->localPort());
            AskNext();
        });
    }
    bool Start() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server_.serverPort(); }

    std::string Pair;
    std::vector<std::string> Replies;

private:
    void AskNext()
    {
        // With no reply yet, the client port is raised by one to ask about a connection that is
        // not this one. The second request uses the true pair.
        const std::string request =
            Replies.empty() ? std::to_string(client_->peerPort() + 1) + " , " +
                                  std::to_string(client_->localPort()) + "\r\n"
                            : Pair + "\r\n";
        auto* ask = new QTcpSocket(&server_);
        // Collects the answer over several reads. It belongs to this one request, and the
        // disconnected handler deletes it after copying it to Replies.
        auto* reply = new std::string;
        QObject::connect(ask, &QTcpSocket::connected, [ask, request] {
            ask->write(request.data(), qint64(request.size()));
        });
        QObject::connect(ask, &QTcpSocket::readyRead,
                         [ask, reply] { *reply += ask->readAll().toStdString(); });
        QObject::connect(ask, &QTcpSocket::disconnected, [this, ask, reply] {
            Replies.push_back(*reply);
            delete reply;
            // The socket is still emitting its signal here, so it must not be deleted directly.
            ask->deleteLater();
            // The next request starts only when the ident server has closed the last one, so
            // Replies keeps the order of asking: wrong pair first, right pair second.
            if (Replies.size() < 2)
                AskNext();
        });
        ask->connectToHost(QHostAddress::LocalHost, identPort_);
    }

    quint16 identPort_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
};

TEST(IRCSocketNet, TheIdentServerAnswersOnlyTheConnectionsPortPair)
{
    // A free high port avoids the standard ident port 113, which needs special rights to open.
    const quint16 identPort = kvtest::FreeLoopbackPort();
    IdentAskingPeer peer(identPort);
    ASSERT_TRUE(peer.Start());
    kvtest::RecordingOutput out;
    ProfileFile p("[IRC]\r\nserver=127.0.0.1\r\nnick=kvid\r\nUseIdent=1\r\nShowIdent=1\r\n"
                  "IdentUserID=kvident\r\nIdentSystem=Unix\r\nIdentPort=" +
                  std::to_string(identPort) + "\r\n");
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = peer.Port();
    c.Connect();
    ASSERT_NE(c.IdentServer, nullptr);
    // The ident server must be listening by the time Connect returns, because the peer asks as
    // soon as it has accepted the connection.
    EXPECT_TRUE(c.IdentServer->Enabled());
    ASSERT_TRUE(WaitFor([&] { return peer.Replies.size() == 2 || c.Ended(); }));
    ASSERT_EQ(peer.Replies.size(), 2u);
    // Takes the port pair from the reply itself, so only the error part is really compared:
    // "40001, 6000 : ERROR : NO-USER" gives "40001, 6000".
    const std::string wrong = peer.Replies[0].substr(0, peer.Replies[0].find(" :"));
    EXPECT_EQ(peer.Replies[0], wrong + " : ERROR : NO-USER\r\n");
    // The request has a space before the comma and the reply has none, so the pair is rewritten
    // before the comparison.
    const std::string pair = rtl::StringReplace(peer.Pair, " , ", ", ", rtl::rfReplaceAll);
    EXPECT_EQ(peer.Replies[1], pair + " : USERID : Unix : kvident\r\n");
    // One answer per registration: the server stops listening.
    EXPECT_FALSE(c.IdentServer->Enabled());
    std::vector<std::string> status;
    for (const auto& l : out.Lines)
        if (l.Routine == "EchoStatus") {
            status.push_back(l.Text);
            EXPECT_EQ(l.Kind, ltInfo2);
        }
    // Exactly two lines, both about the right pair: the request for the other pair is not shown to
    // the user.
    EXPECT_EQ(status, (std::vector<std::string>{"* Ident request from: 127.0.0.1 " + pair,
                                                "* Ident reply sent: Unix, kvident"}));
    c.Disconnect(true);
}

// ngircd with its ident check: the user name it shows is the ident reply,
// without the "~" of an unconfirmed name. ngircd asks port 113.
TEST(IRCSocketNet, NgircdTakesTheIdentReply)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root: ngircd asks the ident server on port 113";
    kvtest::NgircdServer ngircd(kvtest::NgircdServer::Options{true});
    START_NGIRCD(ngircd);
    // ngircd 26 runs its ident check in its resolver, which runs only with
    // its DNS option on.
    ASSERT_EQ(kvtest::ReadBytes(ngircd.ConfigPath().toStdString()).find("DNS = no"), std::string::npos)
        << "NgircdServer's Ident option must also set [Options] DNS = yes: ngircd 26 asks a "
           "client's ident server only when its DNS look-ups are on";
    ProfileFile p("[IRC]\r\nserver=127.0.0.1\r\nnick=kvidnick\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\n"
                  "UseIdent=1\r\nShowIdent=0\r\nIdentUserID=kvident\r\nIdentSystem=Unix\r\n"
                  "IdentPort=113\r\n");
    NetConnection c;
    c.SetProfile(&p.Profile);
    c.Port = ngircd.Port();
    c.Connect();
    ASSERT_NE(c.IdentServer, nullptr);
    // Enabled() is false when the port could not be opened, and then ngircd would have nobody to
    // ask.
    ASSERT_TRUE(c.IdentServer->Enabled()) << "port 113 is taken by another ident server";
    ASSERT_TRUE(WaitFor([&] { return c.LoggedOn || c.Ended(); }));
    ASSERT_TRUE(c.LoggedOn);
    EXPECT_FALSE(c.IdentServer->Enabled());
    c.SendLine("WHOIS kvidnick");
    ASSERT_TRUE(WaitFor([&] { return c.Find(311) != nullptr || c.Ended(); }));
    const NetConnection::Numeric* whois = c.Find(311);
    ASSERT_NE(whois, nullptr);
    // "<me> <nick> <user> <host> * :<real name>"
    c.ParseLine(":srv 311 " + whois->Params);
    // The email key would give the user name kvuser. Seeing kvident without "~" proves that ngircd
    // used the ident reply.
    EXPECT_EQ(c.LineFields[4], "kvident") << whois->Params;
    EXPECT_EQ(c.LineFields[7], "Kelvarn Test");
    c.Disconnect(true);
}

} // namespace
