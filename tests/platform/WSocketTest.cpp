/*
 * Tests a TWSocket against real loopback connections and look-ups: connecting, sending, receiving,
 * closing, adopting an accepted socket and giving up early. The far end is mostly a Peer, which
 * lives in the same thread, so both sides advance only while WaitFor runs the event loop. Tests
 * start an action, wait for its report, often let the loop run a little longer, and then compare
 * the reports. Errors carry Winsock numbers such as 10061 for a refused connection. Several tests
 * also pump the loop or delete the socket inside a handler, to pin down what the socket may do
 * around such calls.
 */
#include "platform/WSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "rtl/Application.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"
#include "platform/SocketRecorder.h"

using platform::TWSocket;
using kvtest::WaitFor;
using kvtest::WSocketRecorder;

namespace {

// A loopback listener that keeps what each accepted peer sent.
class Peer {
public:
    Peer()
    {
        // Listens on IPv4 loopback only, on a free port that the system picks.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { received += s->readAll().toStdString(); });
                // Counts closed connections over the whole life of the Peer, whichever socket they
                // belong to.
                QObject::connect(s, &QTcpSocket::disconnected, [this] { ++disconnects; });
                sockets.push_back(s);
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    std::string PortText() const { return std::to_string(Port()); }
    // n is a total and not a number of new connections: a test that connects twice waits for 2.
    // Entries stay in the list after a disconnect, unless the test clears it.
    bool WaitAccepted(size_t n = 1)
    {
        return WaitFor([&] { return sockets.size() >= n; });
    }
    QTcpSocket* Last() { return sockets.empty() ? nullptr : sockets.back(); }

    std::vector<QTcpSocket*> sockets;
    std::string received;
    int disconnects = 0;

private:
    // Last member, so it is destroyed before the string, list and counter that its sockets'
    // handlers write to.
    QTcpServer server_;
};

// Pumps the loop for a while so that a late second report would show.
void Settle() { WaitFor([] { return false; }, 150); }

// Connects sock to the peer on 127.0.0.1 and waits until the connect is
// reported and the peer has accepted.
::testing::AssertionResult ConnectToPeer(TWSocket& sock, const WSocketRecorder& rec, Peer& peer)
{
    sock.Addr = "127.0.0.1";
    sock.Port = peer.PortText();
    sock.Connect();
    // The client can be connected before the Peer has handled its newConnection signal. Waiting
    // for both sides means that Last() is not null when the caller goes on.
    if (!WaitFor([&] { return rec.Has("connected:0"); }))
        return ::testing::AssertionFailure() << "no connect reported: " << rec.Text();
    if (!peer.WaitAccepted())
        return ::testing::AssertionFailure() << "the peer accepted nothing";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(WSocket, DirectConnectCarriesDataBothWays)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    sock.Addr = "127.0.0.1";
    sock.Port = peer.PortText();
    sock.Connect();
    // No event loop has run since Connect, so the attempt must still be open here, and handlers
    // set by a caller cannot be entered from within Connect itself.
    ASSERT_EQ(sock.State(), platform::TSocketState::wsConnecting);
    EXPECT_TRUE(rec.Events.empty()) << "Connect reports from the event loop, not from inside";
    ASSERT_TRUE(WaitFor([&] { return rec.Has("connected:0"); })) << rec.Text();
    EXPECT_EQ(sock.State(), platform::TSocketState::wsConnected);
    ASSERT_TRUE(peer.WaitAccepted());

    EXPECT_EQ(sock.Send("NICK a\r\n"), 8);
    ASSERT_TRUE(WaitFor([&] { return peer.received == "NICK a\r\n"; })) << peer.received;

    peer.Last()->write("line one\r\nline two\r\n");
    ASSERT_TRUE(WaitFor([&] { return rec.Received == "line one\r\nline two\r\n"; })) << rec.Received;

    EXPECT_EQ(sock.GetPeerAddr(), "127.0.0.1");
    EXPECT_EQ(sock.GetPeerPort(), peer.Port());
    EXPECT_EQ(sock.GetXAddr(), "127.0.0.1");
    // The socket's own port is the one the peer sees as the remote port, so the two ends are
    // checked against each other.
    EXPECT_EQ(sock.GetXPort(), peer.Last()->peerPort());
    Settle();
    EXPECT_EQ(rec.Count("connected:"), 1);
    EXPECT_EQ(rec.Count("closed:"), 0);
}

TEST(WSocket, HostNameConnectsToItsIPv4Address)
{
    // The listener is IPv4 only: an IPv6 choice for "localhost" would be refused.
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    sock.Addr = "localhost";
    sock.Port = peer.PortText();
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return !rec.Events.empty(); })) << rec.Text();
    EXPECT_EQ(rec.Text(), "connected:0");
    EXPECT_EQ(sock.GetPeerAddr(), "127.0.0.1");
}

TEST(WSocket, FailedConnectIsReportedOnceWithoutClose)
{
    struct Case {
        const char* Name;
        std::string Addr, Port;
        int Error;
    };
    // 11001 is Winsock's host not found, and names under .invalid are reserved never to resolve.
    // 10022 is an invalid argument. The port 70000 has to be refused as it stands: cut to 16 bits
    // it would become 4464 and the socket would try a wrong port.
    const std::vector<Case> cases = {
        {"closed port", "127.0.0.1", std::to_string(kvtest::FreeLoopbackPort()), 10061},
        {"unresolvable name", "nonexistent.invalid", "6667", 11001},
        {"port not a number", "127.0.0.1", "irc", 10022},
        {"port zero", "127.0.0.1", "0", 10022},
        {"port out of range", "127.0.0.1", "70000", 10022},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWSocket sock;
        WSocketRecorder rec(sock);
        sock.Addr = c.Addr;
        sock.Port = c.Port;
        sock.Connect();
        ASSERT_TRUE(WaitFor([&] { return !rec.Events.empty(); }));
        Settle();
        // The whole text is the one connect result. A connection that never opened must not report
        // a close as well.
        EXPECT_EQ(rec.Text(), "connected:" + std::to_string(c.Error));
        EXPECT_EQ(sock.LastError(), c.Error);
        EXPECT_EQ(sock.State(), platform::TSocketState::wsClosed);
        EXPECT_EQ(sock.Send("x"), -1);
    }
}

TEST(WSocket, DnsLookupPrefersIPv4AndReportsUnknownNames)
{
    struct Case {
        std::string Host;
        int Error;
        std::string First;
    };
    const std::vector<Case> cases = {
        {"localhost", 0, "127.0.0.1"},
        {"127.0.0.1", 0, "127.0.0.1"},
        {"::ffff:127.0.0.1", 0, "127.0.0.1"},
        {"::1", 0, "::1"},
        {"nonexistent.invalid", 11001, ""},
        {"", 11001, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        TWSocket sock;
        std::vector<int> results;
        sock.OnDnsLookupDone = [&](int error) { results.push_back(error); };
        sock.DnsLookup(c.Host);
        EXPECT_TRUE(results.empty()) << "reported from the event loop";
        ASSERT_TRUE(WaitFor([&] { return !results.empty(); }));
        Settle();
        // Comparing the whole list also catches a second report that came during Settle.
        ASSERT_EQ(results, std::vector<int>{c.Error});
        if (!c.Error) {
            EXPECT_EQ(sock.DnsResult(), c.First);
            EXPECT_EQ(sock.DnsResultList().front(), c.First);
        }
    }
}

TEST(WSocket, CancelledDnsLookupReportsNothing)
{
    TWSocket sock;
    std::vector<int> results;
    sock.OnDnsLookupDone = [&](int error) { results.push_back(error); };
    // Cancels one look-up of a name and one of a literal address. The loop has not run in between,
    // so a result already queued for either would show up in Settle.
    sock.DnsLookup("localhost");
    sock.CancelDnsLookup();
    sock.DnsLookup("127.0.0.1");
    sock.CancelDnsLookup();
    Settle();
    EXPECT_TRUE(results.empty());
    // A new look-up after a cancelled one reports only itself.
    sock.DnsLookup("localhost");
    ASSERT_TRUE(WaitFor([&] { return !results.empty(); }));
    Settle();
    EXPECT_EQ(results, std::vector<int>{0});
}

// Bytes the main heap holds in use (the look-ups are started and given up
// on this thread, so what they leave behind stays there).
size_t HeapInUse() { return mallinfo2().uordblks; }

// Look-ups given up before they end (cancelled, by an aborted connect by
// name, by freeing the socket) report nothing and leave nothing behind.
// Under LeakSanitizer a look-up handed to Qt with a functor shows here as a
// leak; elsewhere the main heap shows it.
TEST(WSocket, AbandonedLookupsLeaveNothingBehind)
{
    // Gives each round a host name of its own, so that no look-up is answered from Qt's cache of
    // earlier ones.
    int name = 0;
    std::vector<int> reports;
    auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const std::string host = "kv-abandoned-" + std::to_string(++name) + ".invalid";
            TWSocket sock;
            sock.OnDnsLookupDone = [&](int e) { reports.push_back(e); };
            sock.OnSessionConnected = [&](int e) { reports.push_back(e); };
            sock.DnsLookup(host);
            sock.CancelDnsLookup();
            sock.Addr = host;
            sock.Port = "6667";
            sock.Connect();
            // The result is ignored on purpose: the wait is only there to catch the connect during
            // its look-up, and the cap of 100 keeps a round short if that state is not seen.
            WaitFor([&] { return sock.State() == platform::TSocketState::wsDnsLookup; }, 100);
            // Odd rounds abort the connect. Even rounds leave it as it is, so giving it up falls
            // to the next look-up or to the destructor.
            if (i % 2)
                sock.Abort();
            sock.DnsLookup(host + "x"); // freed while it runs
        }
        // Lets look-ups that outlive their sockets finish, so late results would be reported now
        // and their memory is released before it is measured.
        WaitFor([] { return false; }, 300);
    };
    cycles(300); // Qt's look-up cache and thread pool settle
    // Measured after the warm-up rounds, so that what Qt allocates once and keeps is not counted
    // as growth.
    const size_t before = HeapInUse();
    // The limit of 40 * 1024 bytes spread over 1000 rounds allows about 41 bytes a round. A larger
    // block left behind in every round goes over it, while small one-time allocations do not.
    cycles(1000);
#if !defined(__SANITIZE_ADDRESS__)
    // Look-ups still queued in Qt's threads hold memory until they end: a
    // leak stays, a loaded machine's backlog goes.
    WaitFor([&] { return HeapInUse() < before + 40 * 1024; });
    const size_t after = HeapInUse();
    EXPECT_LT(after, before + 40 * 1024) << "grew by " << (after - before) << " bytes";
#endif
    EXPECT_TRUE(reports.empty()) << reports.size() << " reports of abandoned look-ups";
    // A look-up after them is reported as usual.
    TWSocket sock;
    sock.OnDnsLookupDone = [&](int e) { reports.push_back(e); };
    sock.DnsLookup("localhost");
    ASSERT_TRUE(WaitFor([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<int>{0});
}

TEST(WSocket, PeerCloseIsOneCloseAfterTheLastBytes)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    ASSERT_TRUE(ConnectToPeer(sock, rec, peer));
    peer.Last()->write("ERROR :Closing link\r\n");
    // Closes only after the buffered line is sent, so the data and the end of the connection may
    // reach the socket together. It must hand on the line before it reports the close.
    peer.Last()->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); })) << rec.Text();
    Settle();
    EXPECT_EQ(rec.Received, "ERROR :Closing link\r\n");
    EXPECT_EQ(rec.Count("closed:"), 1);
    EXPECT_EQ(rec.Events.back(), "closed:0");
    EXPECT_EQ(sock.State(), platform::TSocketState::wsClosed);
}

TEST(WSocket, PeerResetIsReportedAs10054)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    ASSERT_TRUE(ConnectToPeer(sock, rec, peer));
    // Linger with a zero timeout turns the close into a reset.
    const linger hard{1, 0};
    // Needs the descriptor, so it has to come before the close. The client then gets a reset
    // instead of an orderly end, which Winsock numbers 10054.
    ASSERT_EQ(::setsockopt(int(peer.Last()->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    peer.Last()->close();
    ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); })) << rec.Text();
    Settle();
    EXPECT_EQ(rec.Text(), "connected:0 closed:10054");
}

TEST(WSocket, CloseSendsPendingOutputFirst)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    ASSERT_TRUE(ConnectToPeer(sock, rec, peer));
    // Builds at least 8 MiB of numbered lines, so a lost, doubled or misplaced piece changes the
    // text.
    std::string big;
    for (int i = 0; big.size() < 8u << 20; ++i)
        big += "PRIVMSG #c :line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(sock.Send(big), int64_t(big.size()));
    // Makes sure the test means something: if the kernel had taken all bytes at once, Close would
    // have nothing left to send.
    ASSERT_GT(sock.BufferedCount(), 0);
    sock.Close();
    EXPECT_EQ(sock.Send("late"), -1) << "nothing is queued after Close";
    ASSERT_TRUE(WaitFor([&] { return peer.disconnects == 1; }));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); }));
    Settle();
    EXPECT_EQ(peer.received.size(), big.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both texts of 8 MiB.
    EXPECT_TRUE(peer.received == big);
    EXPECT_EQ(rec.Text(), "connected:0 closed:0");
}

TEST(WSocket, AbortReportsTheCloseAtOnceAndOnlyOnce)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    ASSERT_TRUE(ConnectToPeer(sock, rec, peer));
    sock.Abort();
    // Checked without running the loop in between: unlike Close, which lets pending output go
    // first, Abort reports the close before it returns.
    EXPECT_EQ(rec.Text(), "connected:0 closed:0");
    EXPECT_EQ(sock.State(), platform::TSocketState::wsClosed);
    // On a closed socket both calls do nothing, and the text below must stay the same.
    sock.Abort();
    sock.Close();
    ASSERT_TRUE(WaitFor([&] { return peer.disconnects == 1; }));
    Settle();
    EXPECT_EQ(rec.Text(), "connected:0 closed:0");
}

TEST(WSocket, CancelledAttemptReportsNothing)
{
    Peer peer;
    for (bool useAbort : {true, false}) {
        SCOPED_TRACE(useAbort ? "Abort" : "Close");
        TWSocket sock;
        WSocketRecorder rec(sock);
        sock.Addr = "localhost";
        sock.Port = peer.PortText();
        // The loop does not run between this call and the cancel, so nothing about the attempt has
        // been reported yet. The user gave it up, so neither a connect result nor a close may
        // follow.
        sock.Connect();
        if (useAbort)
            sock.Abort();
        else
            sock.Close();
        Settle();
        EXPECT_EQ(rec.Text(), "");
        EXPECT_EQ(sock.State(), platform::TSocketState::wsClosed);
    }
}

TEST(WSocket, ConnectAgainClosesTheOldConnectionFirst)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    sock.Addr = "127.0.0.1";
    sock.Port = peer.PortText();
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return rec.Has("connected:0"); }));
    // The old connection's close is reported inside this call, while the new connect comes later
    // from the loop. A handler therefore sees the two connections one after the other and never
    // mixed.
    sock.Connect();
    EXPECT_EQ(rec.Text(), "connected:0 closed:0");
    ASSERT_TRUE(WaitFor([&] { return rec.Count("connected:0") == 2; }));
    ASSERT_TRUE(peer.WaitAccepted(2));
    ASSERT_TRUE(WaitFor([&] { return peer.disconnects == 1; }));
    // The peer's total includes both connections, but the first is already gone, so this byte can
    // only have come through the second.
    EXPECT_EQ(sock.Send("x"), 1);
    ASSERT_TRUE(WaitFor([&] { return peer.received == "x"; }));
    Settle();
    EXPECT_EQ(rec.Text(), "connected:0 closed:0 connected:0");
}

TEST(WSocket, HandlersMayDeleteTheSocket)
{
    Peer peer;
    // Deleted in each notification in turn; nothing may touch it afterwards.
    for (const std::string when : {"connected", "data", "closed"}) {
        SCOPED_TRACE(when);
        auto* sock = new TWSocket;
        QPointer<TWSocket> alive(sock);
        int calls = 0;
        // The socket may be gone when this returns, so it has to be the last thing a handler does;
        // the data handler reads its bytes before calling it.
        auto maybeDelete = [&](const std::string& what) {
            ++calls;
            if (what == when)
                delete sock;
        };
        sock->OnSessionConnected = [&](int) { maybeDelete("connected"); };
        sock->OnDataAvailable = [&](int) {
            sock->ReceiveStr();
            maybeDelete("data");
        };
        sock->OnSessionClosed = [&](int) { maybeDelete("closed"); };
        sock->Addr = "127.0.0.1";
        sock->Port = peer.PortText();
        sock->Connect();
        if (when != "connected") {
            // There is no recorder here, so the state is polled. Checking alive first keeps the
            // condition from using a deleted socket.
            ASSERT_TRUE(WaitFor([&] { return !peer.sockets.empty() && alive && sock->State() == platform::TSocketState::wsConnected; }));
            peer.Last()->write("abc");
            // Only the last round needs the peer to close. In the data round the three bytes are
            // enough to reach the handler that deletes.
            if (when == "closed")
                peer.Last()->disconnectFromHost();
        }
        ASSERT_TRUE(WaitFor([&] { return !alive; })) << calls;
        Settle();
        // The next round waits for a non-empty list, and an old entry would satisfy it too early
        // and then be written to. The sockets still belong to the server, so dropping the pointers
        // frees nothing.
        peer.sockets.clear();
    }
}

TEST(WSocket, HandlerExceptionsGoToTheApplication)
{
    Peer peer;
    std::vector<std::string> caught;
    // The handler is global and refers to a local list, so it is taken off again before the list
    // goes out of scope.
    rtl::Application.SetExceptionHandler(
        [&](std::exception_ptr e) { caught.push_back(rtl::ExceptionMessage(e)); });
    TWSocket sock;
    std::string got;
    sock.OnSessionConnected = [](int) { throw rtl::Exception("connect handler failed"); };
    sock.OnDataAvailable = [&](int) {
        got += sock.ReceiveStr();
        throw rtl::Exception("data handler failed");
    };
    sock.Addr = "127.0.0.1";
    sock.Port = peer.PortText();
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return !caught.empty() && peer.Last(); }));
    peer.Last()->write("one");
    // Waits for the first bytes before sending more. Sent together, both words could arrive in one
    // call, and the list would hold one data failure instead of two.
    ASSERT_TRUE(WaitFor([&] { return got == "one"; }));
    peer.Last()->write("two");
    ASSERT_TRUE(WaitFor([&] { return got == "onetwo"; }));
    rtl::Application.SetExceptionHandler(nullptr);
    // Three failures and still all data: an exception in a handler neither closes the socket nor
    // stops later notifications.
    EXPECT_EQ(caught, (std::vector<std::string>{"connect handler failed", "data handler failed",
                                                 "data handler failed"}));
}

TEST(WSocket, BytesArrivingWhileTheHandlerPumpsAreHandedOn)
{
    Peer peer;
    TWSocket sock;
    std::string got;
    int depth = 0, maxDepth = 0;
    // depth is the number of calls running at the same moment; maxDepth above 1 would mean that
    // the handler was entered again while it pumped.
    sock.OnDataAvailable = [&](int) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        got += sock.ReceiveStr();
        if (got == "first") {
            // More data arrives while this handler runs the loop.
            peer.Last()->write("second");
            // Keeps the handler busy while "second" arrives. Those bytes must wait and bring a new
            // call after this one returns; without that call, got would stay at "first".
            WaitFor([] { return false; }, 200);
        }
        --depth;
    };
    sock.Addr = "127.0.0.1";
    sock.Port = peer.PortText();
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return sock.State() == platform::TSocketState::wsConnected && peer.Last(); }));
    peer.Last()->write("first");
    ASSERT_TRUE(WaitFor([&] { return got == "firstsecond"; })) << got;
    EXPECT_EQ(maxDepth, 1);
}

// A peer that sends far faster than the handler takes: while the handler
// pumps, what waits in the socket stays within the limit (the rest stays in
// the kernel, so TCP slows the peer), each read is bounded, and every byte
// arrives once and in order; then the close.
TEST(WSocket, AFloodWaitsInTheKernelWhileTheHandlerPumps)
{
    Peer peer;
    TWSocket sock;
    WSocketRecorder rec(sock);
    std::string got;
    int64_t mostWaiting = 0;
    size_t largestRead = 0;
    int depth = 0, maxDepth = 0;
    sock.OnDataAvailable = [&](int) {
        maxDepth = std::max(maxDepth, ++depth);
        const std::string bytes = sock.ReceiveStr();
        largestRead = std::max(largestRead, bytes.size());
        got += bytes;
        WaitFor([] { return false; }, 3); // as the connection does after each numeric
        --depth;
    };
    // Samples the waiting bytes about every millisecond. The timer also fires inside the handler's
    // own pumping, which is when a backlog would build up.
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { mostWaiting = std::max(mostWaiting, sock.RcvdCount()); });
    ASSERT_TRUE(ConnectToPeer(sock, rec, peer));
    // At least 4 MiB of numbered lines, queued in one go and followed by the close, so the end of
    // the connection is already on its way while most bytes are unread.
    std::string flood;
    for (int i = 0; flood.size() < 4u << 20; ++i)
        flood += ":irc.test 372 me :- line " + std::to_string(i) + "\r\n";
    probe.start();
    peer.Last()->write(flood.data(), qint64(flood.size()));
    peer.Last()->disconnectFromHost();
    // Has a long cap because the handler pauses 3 ms after each read, and the bounded reads make
    // many calls out of the flood.
    ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); }, 60000)) << got.size();
    EXPECT_EQ(got.size(), flood.size());
    EXPECT_TRUE(got == flood);
    EXPECT_LE(mostWaiting, TWSocket::ReadBufferLimit);
    EXPECT_LE(largestRead, size_t(TWSocket::ReadBufferLimit));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(rec.Text(), "connected:0 closed:0");
}

TEST(WSocket, PeerCloseWhileTheHandlerPumpsIsReportedAfterIt)
{
    Peer peer;
    TWSocket sock;
    std::vector<std::string> events;
    std::string got;
    sock.OnDataAvailable = [&](int) {
        events.push_back("data");
        got += sock.ReceiveStr();
        if (got == "first") {
            // Both the data and the close reach the socket while the first call is still running.
            // Neither may be reported from inside it.
            peer.Last()->write("second");
            peer.Last()->disconnectFromHost();
            WaitFor([] { return false; }, 200);
        }
        events.push_back("end");
    };
    sock.OnSessionClosed = [&](int error) { events.push_back("closed:" + std::to_string(error)); };
    sock.Addr = "127.0.0.1";
    sock.Port = peer.PortText();
    sock.Connect();
    ASSERT_TRUE(WaitFor([&] { return sock.State() == platform::TSocketState::wsConnected && peer.Last(); }));
    peer.Last()->write("first");
    ASSERT_TRUE(WaitFor([&] { return !events.empty() && events.back().rfind("closed:", 0) == 0; })) << got;
    EXPECT_EQ(got, "firstsecond");
    // The first call ends before the second begins, the second brings the remaining bytes, and the
    // close comes last. A handler can thus rely on having all data when it hears of the close.
    EXPECT_EQ(events, (std::vector<std::string>{"data", "end", "data", "end", "closed:0"}));
}

TEST(WSocket, AdoptTakesOverAnAcceptedConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    client.write("6193, 23\r\n");
    QTcpSocket* accepted = server.nextPendingConnection();
    // Waits until the bytes lie in the accepted socket's buffer. No new arrival will announce them
    // after the take-over, so the socket has to hand them on by itself.
    ASSERT_TRUE(WaitFor([&] { return accepted->bytesAvailable() > 0; }));

    // The request came before the take-over: it is still handed on.
    TWSocket sock;
    // Attached before Adopt, so that no notification of the take-over is missed.
    WSocketRecorder rec(sock);
    sock.Adopt(accepted);
    EXPECT_EQ(sock.State(), platform::TSocketState::wsConnected);
    ASSERT_TRUE(WaitFor([&] { return rec.Received == "6193, 23\r\n"; })) << rec.Received;
    EXPECT_EQ(sock.GetPeerPort(), client.localPort());
    EXPECT_EQ(sock.GetXPort(), server.serverPort());
    EXPECT_EQ(sock.Send("6193, 23 : USERID : Unix : Kelvarn\n"), 35);
    sock.Close();
    ASSERT_TRUE(WaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.readAll().toStdString(), "6193, 23 : USERID : Unix : Kelvarn\n");
    Settle();
    EXPECT_EQ(rec.Count("closed:0"), 1);
    // The connection was open already when it was adopted, so there is no connect to report, only
    // the later close.
    EXPECT_EQ(rec.Count("connected:"), 0);
}

// Bulk bytes go out and come in as they are, within the socket's own read
// limit, and only while the connection is open.
TEST(WSocket, BulkBytesGoBothWaysWithinTheReadLimit)
{
    Peer peer;
    TWSocket sock;
    // Set before connecting, so that it holds from the first read.
    sock.ReadLimit = 100 * 1024;
    WSocketRecorder rec(sock);
    QByteArray got;
    qsizetype largestRead = 0;
    // Assigned after the recorder, so the data goes to this handler through ReceiveBytes, and the
    // recorder only notes connect and close.
    sock.OnDataAvailable = [&](int) {
        const QByteArray bytes = sock.ReceiveBytes();
        largestRead = std::max(largestRead, bytes.size());
        got += bytes;
    };
    EXPECT_EQ(sock.SendBytes(QByteArray("early")), -1);
    ASSERT_TRUE(ConnectToPeer(sock, rec, peer));

    // The odd 17 bytes keep the size off any round block size, so a short last piece has to be
    // sent as well.
    QByteArray out(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The first factor alone repeats every 256 bytes; mixing in i >> 9 changes the pattern every
    // 512, so swapped or repeated blocks are noticed.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char((i * 131) ^ (i >> 9));
    // Sending nothing on an open connection returns 0, which is distinct from the -1 of a socket
    // that is not connected.
    EXPECT_EQ(sock.SendBytes(QByteArray()), 0);
    EXPECT_EQ(sock.SendBytes(out), out.size());
    ASSERT_TRUE(WaitFor([&] { return peer.received.size() >= size_t(out.size()); }));
    EXPECT_TRUE(peer.received == out.toStdString());

    const QByteArray in = out.right(2 * 1024 * 1024);
    peer.Last()->write(in);
    peer.Last()->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return rec.Has("closed:"); })) << got.size();
    EXPECT_TRUE(got == in);
    EXPECT_LE(largestRead, sock.ReadLimit);
    // Shows that the larger limit was in fact used: with the default still in force, reads would
    // stay small and the check above would pass all the same.
    EXPECT_GT(largestRead, TWSocket::ReadBufferLimit) << "the socket's own limit, not the default";
    EXPECT_EQ(sock.SendBytes(QByteArray("late")), -1);
}
