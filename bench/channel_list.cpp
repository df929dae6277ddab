// A scripted server that answers nothing but sends a channel listing: 321,
// 50,000 322 replies and 323, with a PING after the first half and one
// before the end. Prints the CPU time of the client's thread, once with
// no window side (the replies go nowhere: plain dispatch) and once with
// the channel list window taking them, and how long each PING waited for
// its PONG.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackListener.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "ui/FrmChannelListSource.h"
#include "ui/IRCWindows.h"
#include "ui/MainWindowLink.h"

namespace {

using Clock = std::chrono::steady_clock;

// 7919 shares no factor with 50,000, so (i * 7919) % Entries names each channel once, in scattered
// order: 0, 7919, 15838 and so on. Another count has to keep that, and keep the product within an
// int.
constexpr int Entries = 50000;

// User plus system time of the calling thread alone, so the peer's two threads in the same process
// stay out of the client's figure.
double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Serves one client from two threads: the writer accepts, sends the listing and sets Done, while
// the reader it starts watches for the PONGs, so a PONG is timed even while a send is blocked.
class ListingPeer {
public:
    ListingPeer()
    {
        fd_ = bench::ListenOnLoopback(port_);
        // Started in the body, once all members are built: the thread uses pingAt_, which is
        // declared after writer_.
        writer_ = std::thread([this] { Run(); });
    }
    ~ListingPeer()
    {
        // Joined first because the writer is the thread that assigns reader_.
        writer_.join();
        if (reader_.joinable())
            reader_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    std::atomic<bool> Done{false};
    // Milliseconds from each PING's write to its PONG (-1: none came).
    std::atomic<long> PongMs[2] = {-1, -1};

private:
    void Send(int c, const std::string& text)
    {
        // send may take only part of the text. On an error the rest is dropped; MSG_NOSIGNAL makes
        // a closed connection such an error instead of a SIGPIPE.
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::send(c, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += size_t(n);
        }
    }
    void Run()
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        reader_ = std::thread([this, c] {
            // Keeps all that came, since an answer may be split over two reads.
            std::string seen;
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) {
                seen.append(buf, size_t(n));
                for (int i = 0; i < 2; ++i)
                    if (PongMs[i] < 0 && seen.find(i ? ":end" : ":mid") != std::string::npos &&
                        seen.find("PONG") != std::string::npos)
                        PongMs[i] = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             Clock::now() - pingAt_[i].load())
                                             .count());
                if (PongMs[0] >= 0 && PongMs[1] >= 0)
                    break;
            }
        });
        Send(c, ":irc.bench.test 001 kvbench :Welcome\r\n:irc.bench.test 321 kvbench Channel :Users  Name\r\n");
        std::string batch;
        for (int i = 0; i < Entries; ++i) {
            batch += ":irc.bench.test 322 kvbench #channel" + std::to_string((i * 7919) % Entries) + " " +
                     std::to_string(i % 300 + 1) + " :[+nt] the topic of a channel of the bench, number " +
                     std::to_string(i) + "\r\n";
            // Blocks of about 32 KB, cut short at i = 25,000 so that the PING sent there stands
            // behind all 25,001 replies built so far.
            if (batch.size() >= 32 * 1024 || i + 1 == Entries || i == Entries / 2) {
                Send(c, batch);
                batch.clear();
            }
            if (i == Entries / 2) {
                // Stored before the send, as the reader may see the PONG at once. The wait
                // includes the replies still queued ahead of the PING.
                pingAt_[0] = Clock::now();
                Send(c, "PING :mid\r\n");
            }
        }
        pingAt_[1] = Clock::now();
        Send(c, "PING :end\r\n:irc.bench.test 323 kvbench :End of LIST\r\n");
        // After 30 s without the last PONG the peer finishes all the same, and its time stays -1.
        while (PongMs[1] < 0 && Clock::now() - pingAt_[1].load() < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Done = true;
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread writer_, reader_;
    std::atomic<Clock::time_point> pingAt_[2] = {Clock::now(), Clock::now()};
};

struct Result {
    double Cpu = 0;
    long Pong[2] = {-1, -1};
    // Stays -1 without a channel list window; Print then leaves the count out.
    int Rows = -1;
};

// Puts a server list of its own in AllServers for one listing, and restores the earlier pointer
// only after that list is destroyed.
Result Run(const std::string& profilePath)
{
    TUserProfile profile;
    profile.LoadFromFile(profilePath);
    auto list = std::make_unique<TServerList>();
    TServerList* previous = AllServers;
    AllServers = list.get();
    TServer* s = list->AddServer(&profile);
    ListingPeer peer;
    s->Host = "127.0.0.1";
    s->Port = peer.Port();
    const double before = ThreadCpuSeconds();
    s->Connect();
    QElapsedTimer total;
    total.start();
    while (!peer.Done && total.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Result r;
    r.Cpu = ThreadCpuSeconds() - before;
    r.Pong[0] = peer.PongMs[0];
    r.Pong[1] = peer.PongMs[1];
    if (TFrmChannelList* frm = OpenChannelList()) {
        r.Rows = frm->Rows.Count();
        frm->StopListing();
        delete frm;
    }
    list.reset();
    AllServers = previous;
    return r;
}

void Print(const char* what, const Result& r)
{
    std::printf("%-34s CPU %6.3f s  PONG after %5ld ms (mid), %5ld ms (end)%s\n", what, r.Cpu, r.Pong[0], r.Pong[1],
                r.Rows >= 0 ? ("  rows " + std::to_string(r.Rows)).c_str() : "");
}

// Installs itself as the main window link for its lifetime and then puts back the one it replaced,
// so nested links must end in reverse order.
class BenchLink : public TMainWindowLink {
public:
    BenchLink() : previous_(SetMainWindowLink(this)) {}
    ~BenchLink() override { SetMainWindowLink(previous_); }

private:
    TMainWindowLink* previous_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/bench.dat";
    // The unnamed stream closes at the end of this statement, so the profile is on disk before Run
    // loads it.
    std::ofstream(path) << "[IRC]\r\nnick=kvbench\r\nUseIdent=0\r\n[List]\r\nAlphaNum=0\r\nMinCnt=0\r\n";
    const Result plain = Run(path);
    Print("321, 50,000 x 322, 323: dispatch", plain);
    Result windowed;
    {
        BenchLink link;
        TWindowServices services;
        windowed = Run(path);
    }
    Print("the same into the channel list", windowed);
    std::printf("listing cost beyond dispatch: %.3f s of CPU\n", windowed.Cpu - plain.Cpu);
    return 0;
}
