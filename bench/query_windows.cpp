// One more query window on the real main window (offscreen), opened as an
// incoming private message opens it: the session parses the line, makes the
// window and shows it (activated) or leaves it waiting for its button (in
// the background). Prints the CPU time of one more window of each kind at
// 10, 100, 500 and 2,000 open (the median and the best of eight each, the
// two kinds in turns so the machine's load falls on both alike), with the
// events the opening posted handled; and the resident memory the windows
// between two rows took, per window, and that of 200 background windows
// and of 200 shown ones; then that of a channel window joined in the
// background (past the windows a session brings up in a minute), with its
// topic and a names list of 20. "bench_query_windows N [background]"
// opens N windows and prints the time of the last one only (to profile it);
// "bench_query_windows channels" prints the channel figure only;
// "bench_query_windows mdi" prints what Qt's MDI area alone costs for one
// more shown frame (a plain widget, titled, placed as the main window
// places its frames) at 10 to 2,000 frames (the main window holds 1,000
// at 2,000 open, half of them shown): the floor under the shown figure.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "CpuTime.h"
#include "ResidentMemory.h"
#include "core/RateLimit.h"
#include "core/ServerList.h"
#include "core/userprofile.h"

namespace {

void WriteFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::fromStdString(text));
}

// A home, configuration and registry store of the bench's own.
void IsolateEnvironment(const QString& home)
{
    for (const auto& [name, sub] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CACHE_HOME", "/.cache"},
                                    {"XDG_RUNTIME_DIR", "/runtime"}}) {
        const QString path = home + sub;
        QDir().mkpath(path);
        ::setenv(name, path.toLocal8Bit().constData(), 1);
    }
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("KELVARN_REGISTRY", (home + "/registry.ini").toLocal8Bit().constData(), 1);
}

// The offscreen platform's notes on what it cannot do (raise, masks).
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The main window with one session that believes it is logged on; its
// writes go to a socket that is not connected.
class Bench {
public:
    explicit Bench(const QString& root)
    {
        WriteFile(root + "/Kelvarn.ini", "[startup]\r\nfirstrun=0\r\n");
        WriteFile(root + "/Profiles/Default.dat",
                  "[IRC]\r\nnick=kvbench\r\nserver=127.0.0.1\r\nport=1\r\nUseIdent=0\r\n"
                  "[Perform]\r\nAutoConnect=0\r\n");
        frm_ = std::make_unique<TFrmKelvarn>(std::vector<std::string>{"-r", root.toStdString(), "-noregister"});
        frm_->resize(1000, 700);
        frm_->show();
        Settle();
        server_ = AllServers && AllServers->Count() > 0 ? AllServers->GetServer(0) : nullptr;
        if (!server_)
            return;
        server_->SetState(csLoggingOn);
        server_->ReceiveText(":irc.bench.test 001 kvbench :Welcome\r\n");
        Settle();
    }
    ~Bench()
    {
        frm_->close();
        frm_.reset();
        Settle();
    }
    bool Ready() const { return server_ && server_->GetProfile(); }
    int Open() const { return opened_; }

    // Opens one more window by a private message; its CPU seconds.
    double OneMore(bool shown)
    {
        if (shown != shown_) {
            server_->GetProfile()->WriteBool("DISPLAY", "QueryMin", !shown);
            shown_ = shown;
        }
        // The bench opens more than the rate limit of new windows lets a
        // server open: each window is the first of its minute.
        server_->QueryOpenings.reset();
        const std::string line = ":peer" + std::to_string(opened_++) + "!user@host.example.org PRIVMSG kvbench :hello there\r\n";
        const double start = benchtime::ThreadSeconds();
        server_->ReceiveText(line);
        Settle();
        return benchtime::ThreadSeconds() - start;
    }

    // Joins one more channel with its topic and names; the channel windows
    // after the session's first 20 of the minute stay in the background.
    void JoinOne()
    {
        const std::string chan = "#chan" + std::to_string(joined_++);
        std::string names;
        for (int k = 0; k < 20; ++k)
            names += (k % 5 == 0 ? " @user" : " user") + std::to_string(k);
        server_->ReceiveText(":kvbench!user@host.example.org JOIN " + chan + "\r\n" +
                             ":irc.bench.test 332 kvbench " + chan + " :the topic of " + chan + "\r\n" +
                             ":irc.bench.test 353 kvbench = " + chan + " :kvbench" + names + "\r\n" +
                             ":irc.bench.test 366 kvbench " + chan + " :End of /NAMES list.\r\n");
        Settle();
    }

private:
    std::unique_ptr<TFrmKelvarn> frm_;
    TServer* server_ = nullptr;
    int opened_ = 0;
    int joined_ = 0;
    bool shown_ = false;
};

struct Figure {
    double Median = 0;
    double Best = 0;
};

Figure Of(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.front()};
}

// One more titled frame shown and activated in a bare MDI area of the
// main window's size, all frames before it still shown; its CPU seconds.
void MdiAlone()
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    window.resize(1000, 700);
    window.show();
    Settle();
    int opened = 0;
    const auto oneMore = [&] {
        auto* form = new QWidget;
        form->setWindowTitle(QStringLiteral("peer%1").arg(opened));
        QMdiSubWindow* frame = area->addSubWindow(form);
        const int step = 20, at = step * (opened++ % 11);
        frame->setGeometry(at, at, 760, 480);
        const double start = benchtime::ThreadSeconds();
        frame->show();
        area->setActiveSubWindow(frame);
        Settle();
        return benchtime::ThreadSeconds() - start;
    };
    std::printf("one more shown frame in a bare MDI area (Qt's own cost)\n");
    for (int level : {10, 100, 500, 1000, 2000}) {
        while (opened < level)
            oneMore();
        std::vector<double> runs;
        for (int k = 0; k < 8; ++k)
            runs.push_back(oneMore());
        const Figure f = Of(runs);
        std::printf("%6d frames: %7.2f ms (best %6.2f)\n", level, f.Median * 1e3, f.Best * 1e3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QTemporaryDir dir;
    IsolateEnvironment(dir.path() + "/home");
    QApplication app(argc, argv);
    qInstallMessageHandler(Quiet);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::string(argv[1]) == "mdi") {
        MdiAlone();
        return 0;
    }
    Bench bench(dir.path() + "/root");
    if (!bench.Ready()) {
        std::printf("the main window has no session\n");
        return 1;
    }
    const auto backgroundChannels = [&bench] {
        constexpr int Burst = 20, More = 200;
        for (int k = 0; k < Burst; ++k)
            bench.JoinOne();
        const long before = benchmem::RssKiB();
        for (int k = 0; k < More; ++k)
            bench.JoinOne();
        std::printf("        resident memory: %.1f KiB per background channel window\n",
                    double(benchmem::RssKiB() - before) / More);
    };
    if (argc > 1 && std::string(argv[1]) == "channels") {
        backgroundChannels();
        return 0;
    }
    if (argc > 1) { // that many windows, the last one timed
        const int n = std::max(1, std::atoi(argv[1]));
        while (bench.Open() + 1 < n)
            bench.OneMore(bench.Open() % 2 == 0);
        const bool shown = argc < 3 || std::string(argv[2]) != "background";
        std::printf("window %d (%s): %.2f ms\n", n, shown ? "shown" : "in the background",
                    bench.OneMore(shown) * 1e3);
        return 0;
    }
    std::printf("one more query window by a private message (goal: under 3 ms, flat within 1.5x)\n");
    constexpr int Samples = 8;
    long rss = benchmem::RssKiB();
    int rssAt = bench.Open();
    for (int level : {10, 100, 500, 2000}) {
        // Half of the windows before were shown, half opened in the background.
        while (bench.Open() < level)
            bench.OneMore(bench.Open() % 2 == 0);
        const long now = benchmem::RssKiB();
        if (bench.Open() > rssAt && rssAt > 0)
            std::printf("        resident memory: %.1f KiB per window from %d to %d open\n",
                        double(now - rss) / (bench.Open() - rssAt), rssAt, bench.Open());
        std::vector<double> shown, background;
        for (int k = 0; k < Samples; ++k) {
            shown.push_back(bench.OneMore(true));
            background.push_back(bench.OneMore(false));
        }
        const Figure s = Of(shown), b = Of(background);
        std::printf("%6d open: shown %7.2f ms (best %6.2f), in the background %7.2f ms (best %6.2f)\n", level,
                    s.Median * 1e3, s.Best * 1e3, b.Median * 1e3, b.Best * 1e3);
        rss = benchmem::RssKiB();
        rssAt = bench.Open();
    }
    // Background windows alone (never shown), then shown ones alone.
    for (const bool shown : {false, true}) {
        constexpr int More = 200;
        const long before = benchmem::RssKiB();
        for (int k = 0; k < More; ++k)
            bench.OneMore(shown);
        std::printf("        resident memory: %.1f KiB per %s window\n", double(benchmem::RssKiB() - before) / More,
                    shown ? "shown" : "background");
    }
    backgroundChannels();
    return 0;
}
