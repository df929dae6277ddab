// The ident server on a free loopback port, asked by real TCP clients.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/kelvident.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"

namespace {

// One ident client: connects, sends, and collects the reply until the
// server closes the connection.
class IdentAsker {
public:
    explicit IdentAsker(int port)
    {
        QObject::connect(&socket_, &QTcpSocket::readyRead,
                         [this] { Reply += socket_.readAll().toStdString(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { Closed = true; });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] { Failed = true; });
        socket_.connectToHost(QHostAddress::LocalHost, quint16(port));
        kvtest::WaitFor([this] { return Failed || socket_.state() == QAbstractSocket::ConnectedState; });
        Connected = socket_.state() == QAbstractSocket::ConnectedState;
    }
    void Send(const std::string& bytes)
    {
        socket_.write(bytes.data(), qint64(bytes.size()));
        socket_.flush();
    }
    bool WaitClosed(int ms = kvtest::kWaitCap) { return kvtest::WaitFor([this] { return Closed; }, ms); }

    bool Connected = false;
    bool Failed = false;
    bool Closed = false;
    std::string Reply;

private:
    QTcpSocket socket_;
};

struct Request {
    std::string Addr, Text, Reply;
};

class KelvIdentServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_ = kvtest::FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        ident_.Port = std::to_string(port_);
        ident_.Ident = "Kelvarn";
        ident_.System = "Unix";
        ident_.ClientTimeout = kvtest::kWaitCap; // the tests of the time-out set their own
        ident_.OnIdentRequest = [this](rtl::TObject* sender, const std::string& addr,
                                       const std::string& request, std::string& reply) {
            EXPECT_EQ(sender, &ident_);
            Requests.push_back({addr, request, reply});
            if (OnRequest)
                OnRequest();
        };
        ident_.SetEnabled(true);
        ASSERT_TRUE(ident_.Enabled());
        ASSERT_EQ(ident_.ListeningPort(), port_);
    }

    // Sends one request and returns the reply (the server closes after it).
    std::string Ask(const std::string& request)
    {
        IdentAsker a(port_);
        EXPECT_TRUE(a.Connected);
        a.Send(request);
        EXPECT_TRUE(a.WaitClosed()) << "no close after the reply to " << request;
        return a.Reply;
    }

    int port_ = 0;
    TKelvIdent ident_;
    std::vector<Request> Requests;
    std::function<void()> OnRequest;
};

TEST_F(KelvIdentServer, AnswersTheConnectionsPortPairWithTheUserId)
{
    ident_.SetConnectionPorts(6193, 23);
    EXPECT_EQ(Ask("6193 , 23\r\n"), "6193, 23 : USERID : Unix : Kelvarn\r\n");
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Addr, "127.0.0.1");
    EXPECT_EQ(Requests[0].Text, "6193, 23");
    EXPECT_EQ(Requests[0].Reply, "Unix, Kelvarn");
    EXPECT_TRUE(kvtest::WaitFor([&] { return ident_.ClientCount() == 0; }));
}

TEST_F(KelvIdentServer, FormsOfTheRequest)
{
    struct Case {
        const char* Name;
        std::string Request, Reply;
    };
    const std::vector<Case> cases = {
        {"no line ending", "6193 , 23", "6193, 23 : USERID : Unix : Kelvarn\r\n"},
        {"a bare LF", "6193 , 23\n", "6193, 23 : USERID : Unix : Kelvarn\r\n"},
        {"no blanks", "6193,23\r\n", "6193,23 : USERID : Unix : Kelvarn\r\n"},
        {"blanks after the comma only", "6193, 23\r\n", "6193, 23 : USERID : Unix : Kelvarn\r\n"},
        // Only the first CR and LF go: the second line joins the first and
        // the request names no pair.
        {"two lines in one read", "6193 , 23\r\n6193 , 23\r\n",
         "6193, 236193, 23 : ERROR : INVALID-PORT\r\n"},
        {"another port pair", "6194 , 23\r\n", "6194 , 23 : ERROR : NO-USER\r\n"},
        {"the pair reversed", "23 , 6193\r\n", "23 , 6193 : ERROR : NO-USER\r\n"},
        {"not a port pair", "hello\r\n", "hello : ERROR : INVALID-PORT\r\n"},
        {"a port out of range", "70000 , 23\r\n", "70000, 23 : ERROR : INVALID-PORT\r\n"},
    };
    ident_.SetConnectionPorts(6193, 23);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(Ask(k.Request), k.Reply);
    }
    // Only the requests for the pair were told to the handler.
    EXPECT_EQ(Requests.size(), 4u);
}

// A request for another pair does not use up the answer: the pair of the
// connection is still answered after it.
TEST_F(KelvIdentServer, AnotherPairGetsNoUserAndTheRightOneStillItsAnswer)
{
    ident_.SetConnectionPorts(40001, 6667);
    EXPECT_EQ(Ask("40002 , 6667\r\n"), "40002 , 6667 : ERROR : NO-USER\r\n");
    EXPECT_TRUE(Requests.empty());
    EXPECT_TRUE(ident_.Enabled());
    EXPECT_EQ(Ask("40001 , 6667\r\n"), "40001, 6667 : USERID : Unix : Kelvarn\r\n");
    EXPECT_EQ(Requests.size(), 1u);
}

// A request that comes before the connection knows its ports waits for them.
TEST_F(KelvIdentServer, ARequestWaitsForThePortPair)
{
    IdentAsker a(port_);
    ASSERT_TRUE(a.Connected);
    a.Send("5000 , 6667\r\n");
    ASSERT_TRUE(kvtest::WaitFor([&] { return ident_.ClientCount() == 1; }));
    kvtest::Pump(100); // no reply comes
    EXPECT_EQ(a.Reply, "");
    EXPECT_FALSE(a.Closed);
    ident_.SetConnectionPorts(5000, 6667);
    ASSERT_TRUE(a.WaitClosed());
    EXPECT_EQ(a.Reply, "5000, 6667 : USERID : Unix : Kelvarn\r\n");
}

// An honest request that comes in two pieces is answered as one; the
// reply does not wait for a quiet time once the line end is there.
TEST_F(KelvIdentServer, ARequestInTwoPiecesIsAnsweredWhole)
{
    struct Case {
        const char* First;
        const char* Second;
    };
    const std::vector<Case> cases = {
        {"6193 , ", "23\r\n"},
        {"6193 , 2", "3\r\n"},
        {"61", "93 , 23\n"},
        {"6193 , 23\r", "\n"},
    };
    ident_.SetConnectionPorts(6193, 23);
    // A quiet time no test waits out: the reply can only follow the line end.
    ident_.RequestQuietMs = 10 * kvtest::kWaitCap;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.First) + "|" + k.Second);
        IdentAsker a(port_);
        ASSERT_TRUE(a.Connected);
        a.Send(k.First);
        EXPECT_TRUE(kvtest::StaysFalseFor([&] { return !a.Reply.empty(); }, 100))
            << "answered before the line end: " << a.Reply;
        a.Send(k.Second);
        ASSERT_TRUE(a.WaitClosed());
        EXPECT_EQ(a.Reply, "6193, 23 : USERID : Unix : Kelvarn\r\n");
    }
}

TEST(KelvIdentRequest, ABufferedRequestIsBoundedAndEndsAtItsLineFeed)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Pieces;
        bool Complete;
        size_t Size;
    };
    const std::vector<Case> cases = {
        {"one line", {"1 , 2\r\n"}, true, 7},
        {"no line end yet", {"1 , ", "2"}, false, 5},
        {"the line end in the last piece", {"1", " , 2", "\n"}, true, 6},
        {"text after the line feed stays", {"1 , 2\nmore"}, true, 10},
        {"endless text stops at the limit", {std::string(600, 'x'), std::string(600, 'y')}, true,
         MaxIdentRequest},
        {"nothing", {""}, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        std::string buffer;
        bool complete = false;
        for (const std::string& p : k.Pieces)
            complete = AppendIdentRequest(buffer, p);
        EXPECT_EQ(complete, k.Complete);
        EXPECT_EQ(buffer.size(), k.Size);
    }
}

int OpenDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }

// A burst of connections that send nothing: at most MaxClients are held
// (each with no descriptor besides its own), the oldest idle ones make
// room, the rest are dropped after the client time-out; an honest request
// that comes during the burst is still answered.
TEST_F(KelvIdentServer, ABurstOfIdleConnectionsIsCapped)
{
    ident_.ClientTimeout = 5000;
    ident_.SetConnectionPorts(6193, 23);
    const int before = OpenDescriptors();
    constexpr int burst = 200;
    // The counters outlive the sockets, whose destruction still signals.
    int closedByServer = 0;
    int mostHeld = 0;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < burst; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QObject::connect(s.get(), &QTcpSocket::disconnected, [&] { ++closedByServer; });
        s->connectToHost(QHostAddress::LocalHost, quint16(port_));
        idle.push_back(std::move(s));
    }
    ASSERT_TRUE(kvtest::WaitFor([&] {
        mostHeld = std::max(mostHeld, ident_.ClientCount());
        int connected = 0;
        for (const auto& s : idle)
            connected += s->state() == QAbstractSocket::ConnectedState ||
                         s->state() == QAbstractSocket::UnconnectedState;
        return connected == burst && mostHeld == ident_.MaxClients;
    })) << ident_.ClientCount();
    EXPECT_LE(mostHeld, ident_.MaxClients);
    // Our 200 client sockets, the 16 held, and a few of Qt's own.
    EXPECT_LE(OpenDescriptors(), before + burst + ident_.MaxClients + 8);

    EXPECT_EQ(Ask("6193 , 23\r\n"), "6193, 23 : USERID : Unix : Kelvarn\r\n");
    EXPECT_LE(ident_.ClientCount(), ident_.MaxClients);

    // The held ones are dropped once their time is up. (Connections beyond
    // the listen backlog wait in the kernel, unseen by the server.)
    EXPECT_TRUE(kvtest::WaitFor([&] { return ident_.ClientCount() == 0; })) << ident_.ClientCount();
    EXPECT_GE(closedByServer, ident_.MaxClients);
}

TEST_F(KelvIdentServer, DisablingInTheHandlerStillSendsTheReply)
{
    ident_.SetConnectionPorts(6193, 23);
    OnRequest = [this] { ident_.SetEnabled(false); };
    EXPECT_EQ(Ask("6193 , 23\r\n"), "6193, 23 : USERID : Unix : Kelvarn\r\n");
    EXPECT_FALSE(ident_.Enabled());
    EXPECT_EQ(ident_.ListeningPort(), 0);
    IdentAsker late(port_);
    EXPECT_FALSE(late.Connected) << "nobody should listen any more";
}

TEST_F(KelvIdentServer, AnIdleConnectionIsClosed)
{
    ident_.SetEnabled(false);
    ident_.ClientTimeout = 1000;
    ident_.SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    IdentAsker a(port_);
    ASSERT_TRUE(a.Connected);
    EXPECT_TRUE(a.WaitClosed());
    // Held until its time was up (a coarse timer fires 5% early at most),
    // however slow the machine.
    EXPECT_GE(clock.elapsed(), ident_.ClientTimeout * 95 / 100);
    EXPECT_EQ(a.Reply, "");
    EXPECT_TRUE(kvtest::WaitFor([&] { return ident_.ClientCount() == 0; }));
}

TEST_F(KelvIdentServer, APortInUseLeavesASecondServerDisabled)
{
    TKelvIdent second;
    second.Port = ident_.Port;
    second.SetEnabled(true);
    EXPECT_FALSE(second.Enabled());
    for (const char* bad : {"", "abc", "70000", "-1"}) {
        SCOPED_TRACE(bad);
        second.Port = bad;
        second.SetEnabled(true);
        EXPECT_FALSE(second.Enabled());
    }
}

// Freeing the server (as the logon does) with a client still connected
// closes that client.
TEST(KelvIdent, FreedWithAClientConnected)
{
    auto ident = std::make_unique<TKelvIdent>();
    ident->Port = "0";
    ident->SetEnabled(true);
    ASSERT_TRUE(ident->Enabled());
    IdentAsker a(ident->ListeningPort());
    ASSERT_TRUE(a.Connected);
    ASSERT_TRUE(kvtest::WaitFor([&] { return ident->ClientCount() == 1; }));
    a.Send("1 , 2\r\n");
    kvtest::Pump(50);
    ident.reset();
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_EQ(a.Reply, "");
}

TEST(KelvIdent, Defaults)
{
    TKelvIdent ident;
    EXPECT_EQ(ident.Port, "113");
    EXPECT_EQ(ident.Ident, "user");
    EXPECT_EQ(ident.System, "UNIX");
    EXPECT_EQ(ident.ClientTimeout, 5000);
    EXPECT_EQ(ident.MaxClients, 16);
    EXPECT_FALSE(ident.Enabled());
}

} // namespace
