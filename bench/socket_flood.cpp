// A loopback peer that sends numeric replies as fast as the kernel takes
// them, read by a real server connection (socket, line cutting, parsing and
// the pump after each numeric). Prints, for 10k, 100k and 1M lines, the
// lines per second, the growth of the resident memory over its value before
// the run, and the longest gap between two ticks of a 5 ms timer (how long
// the event loop was held). A second table does the same with a session
// that is addressed by a different own nick on every line (the nick it
// adopts goes to its profile file).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "LoopbackListener.h"
#include "ResidentMemory.h"
#include "core/IRCSocket.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "platform/WSocket.h"

namespace {

// Listens on a free loopback port; a thread accepts one client, sends the
// lines with blocking writes and closes.
class FloodPeer {
public:
    FloodPeer(long lines, bool alternateNick) : lines_(lines), alternate_(alternateNick)
    {
        fd_ = bench::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~FloodPeer()
    {
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }

private:
    void Run()
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        std::string batch;
        for (long i = 0; i < lines_; ++i) {
            const char* nick = alternate_ ? (i % 2 ? "kvbenchA" : "kvbenchB") : "kvbench";
            batch += ":irc.bench.test 372 ";
            batch += nick;
            batch += " :- message of the day, line " + std::to_string(i) + "\r\n";
            if (batch.size() >= 32 * 1024 || i + 1 == lines_) {
                for (size_t at = 0; at < batch.size();) {
                    const ssize_t n = ::send(c, batch.data() + at, batch.size() - at, MSG_NOSIGNAL);
                    if (n <= 0) {
                        ::close(c);
                        return;
                    }
                    at += size_t(n);
                }
                batch.clear();
            }
        }
        ::shutdown(c, SHUT_WR);
        char sink[4096];
        while (::recv(c, sink, sizeof sink, 0) > 0) {
        }
        ::close(c);
    }

    long lines_;
    bool alternate_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

class CountingConnection : public TIRCSocket {
public:
    long Numerics = 0;
    bool Closed = false;
    void NumericReceived(int, const std::string&, const std::string&, const std::string&) override
    {
        ++Numerics;
    }
    void SessionClosed(rtl::TObject* sender, uint16_t error) override
    {
        Closed = true;
        TIRCSocket::SessionClosed(sender, error);
    }
};

class CountingSession : public TServer {
public:
    using TServer::TServer;
    long Numerics = 0;
    bool Closed = false;
    void NumericReceived(int n, const std::string& params, const std::string& nick,
                         const std::string& userHost) override
    {
        ++Numerics;
        TServer::NumericReceived(n, params, nick, userHost);
    }
    void SessionClosed(rtl::TObject* sender, uint16_t error) override
    {
        Closed = true;
        TServer::SessionClosed(sender, error);
    }
};

struct Result {
    long Lines = 0;
    double Seconds = 0;
    long RssGrowthKiB = 0;
    long LongestGapMs = 0;
};

template <class Conn>
Result Run(Conn& c, long lines, bool alternateNick)
{
    FloodPeer peer(lines, alternateNick);
    const long rssBefore = benchmem::RssKiB();
    long rssPeak = rssBefore;
    long longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, long(sinceTick.restart()));
        rssPeak = std::max(rssPeak, benchmem::RssKiB());
    });
    c.Host = "127.0.0.1";
    c.Port = peer.Port();
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    c.Connect();
    while (!c.Closed && total.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    Result r;
    r.Lines = c.Numerics;
    r.Seconds = double(total.elapsed()) / 1000.0;
    r.RssGrowthKiB = std::max(0L, rssPeak - rssBefore);
    r.LongestGapMs = longestGap;
    return r;
}

void Print(const char* what, long lines, const Result& r)
{
    std::printf("%-26s %8ld lines  %10.0f lines/s  RSS +%6ld KiB  longest loop gap %5ld ms%s\n", what,
                lines, r.Seconds > 0 ? double(r.Lines) / r.Seconds : 0.0, r.RssGrowthKiB,
                r.LongestGapMs, r.Lines == lines ? "" : "  (lines lost!)");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (long lines : {10000L, 100000L, 1000000L}) {
        CountingConnection c;
        Print("numeric flood", lines, Run(c, lines, false));
    }
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/bench.dat";
    std::ofstream(path) << "[IRC]\r\nnick=kvbench\r\nUseIdent=0\r\n";
    for (long lines : {1000L, 10000L, 100000L}) {
        TUserProfile profile;
        profile.LoadFromFile(path);
        // In a list, as the client's sessions are: their numerics are handled.
        TServerList list;
        CountingSession s(&list);
        s.SetProfile(&profile);
        Print("own nick on every line", lines, Run(s, lines, true));
    }
    return 0;
}
