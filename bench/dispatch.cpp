// Received channel traffic from socket bytes to the consoles: a recorded
// flood (coloured PRIVMSGs, ACTIONs, JOIN/PART/QUIT/NICK, NAMES replies) fed
// in 16 KiB reads through line cutting, parsing, the session's chain and
// its handlers into real windows. The windows are shown (offscreen) but have
// their updates turned off while the flood runs, so nothing is painted and
// the figures are the cost of the traffic alone. Each figure is the best of
// five runs in the thread's CPU time (the machine's other work only ever
// adds to it), the median beside it. Prints, for 1k, 10k and 100k lines, the
// lines per second and the cost per line; then the cost per line of 10k
// lines in a channel of 1k, 10k and 100k members, and what closing that
// session costs; then the 100k lines with a script host whose script has an
// empty OnChanMsg, or one of five library calls, the channel window being
// the active one, and the 100k lines and the 10k-member row without a
// script, with the empty one and with the five calls in turns; last, 100k lines
// with the sample plug-in's numeric and command hooks loaded (answering 0)
// against the same lines without. "bench_dispatch LINES [MEMBERS [script|calls|active]]"
// makes one run only (to profile it).
// Lines whose handler is not written yet go raw to the status console,
// which costs about what a handler's own line does.
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Channels.h"
#include "core/ExtensionServices.h"
#include "core/ServerList.h"
#ifdef KV_SAMPLE_PLUGIN
#include "extension/kelvPluginEngine.h"
#endif
#include "core/userprofile.h"
#include "extension/RAI2All.h"
#include "extension/ScriptUnit.h"
#include "ui/IRCWindows.h"
#include "ui/FtmIRCSource.h"
#include "ui/MainWindowLink.h"

namespace {

// Seconds of CPU time this thread has used.
double ThreadSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A session whose writes go nowhere (the flood has no peer to answer).
class BenchServer : public TServer {
public:
    using TServer::TServer;

protected:
    void SendData(const std::string&) override {}
};

// The recorded flood: a repeating pattern of 100 lines, from 300 senders or,
// with members, from the members of a big channel.
std::string Flood(int lines, int members)
{
    std::string out;
    out.reserve(size_t(lines) * 80);
    for (int k = 0; k < lines; ++k) {
        const std::string n = std::to_string(k);
        const std::string nick = members > 0 ? "m" + std::to_string(int64_t(k) * 7919 % members)
                                             : "nick" + std::to_string(k % 300);
        const std::string who = ":" + nick + "!user@host" + std::to_string(k % 50) + ".example.org ";
        const int slot = k % 100;
        if (slot < 70)
            out += who + "PRIVMSG #bench :\00304hello\003 there \002everyone\002, message " + n + " \00312,01blue\003\r\n";
        else if (slot < 80)
            out += who + "PRIVMSG #bench :\001ACTION waves at line " + n + "\001\r\n";
        else if (slot < 85)
            out += ":joiner" + std::to_string(k % 500) + "!j@joined.example JOIN :#bench\r\n";
        else if (slot < 90)
            out += who + "PART #bench :bye " + n + "\r\n";
        else if (slot < 94)
            out += who + "QUIT :Quit: leaving " + n + "\r\n";
        else if (slot < 98)
            out += who + "NICK :renamed" + n + "\r\n";
        else if (slot == 98)
            out += ":irc.example.org 353 me = #bench :@op +voice nick1 nick2 nick3 nick4 nick5\r\n";
        else
            out += ":irc.example.org 366 me #bench :End of /NAMES list.\r\n";
    }
    return out;
}

// The NAMES replies of a channel of that many members.
std::string Names(int members)
{
    std::string out;
    for (int i = 0; i < members; i += 20) {
        out += ":irc.example.org 353 me = #bench :";
        for (int j = i; j < std::min(members, i + 20); ++j)
            out += "m" + std::to_string(j) + " ";
        out += "\r\n";
    }
    return out + ":irc.example.org 366 me #bench :End of /NAMES list.\r\n";
}

struct Times {
    double Flood = 0; // seconds the flood takes
    double Close = 0; // seconds freeing the session takes
};

// A session joined to #bench with that many members, its windows shown
// but never painted.
struct BenchSession {
    BenchSession(int members, bool active)
    {
        const std::string path = dir.path().toStdString() + "/bench.dat";
        std::ofstream(path) << "[IRC]\r\nnick=me\r\nserver=irc.example.org\r\nUseIdent=0\r\n";
        profile.LoadFromFile(path);
        s = new BenchServer(&list);
        s->SetProfile(&profile);
        s->SetState(csLoggingOn);
        s->ReceiveText(":irc.example.org 001 me :Welcome\r\n:me!u@h JOIN :#bench\r\n");
        if (members > 0)
            s->ReceiveText(Names(members));
        QApplication::processEvents();
        // With a script, the events see the channel window as the active one.
        if (active)
            if (TChannel* c = s->Channels->FindChannel("#bench"); c && c->Window)
                MainWindowLink()->SetActiveChild(c->Window->Form.data());
        // Shown, laid out, but never painted: update() of a widget whose
        // updates are off (and of its children) schedules nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->setUpdatesEnabled(false);
    }
    // The thread's CPU seconds Bytes take, in 16 KiB reads.
    double Feed(const std::string& bytes)
    {
        constexpr size_t Read = 16 * 1024;
        const double start = ThreadSeconds();
        for (size_t at = 0; at < bytes.size(); at += Read)
            s->ReceiveText(std::string_view(bytes).substr(at, Read));
        return ThreadSeconds() - start;
    }

    QTemporaryDir dir;
    TUserProfile profile;
    TServerList list;
    BenchServer* s = nullptr;
};

Times Run(int lines, int members, bool active = false)
{
    BenchSession b(members, active || ScriptHost());
    Times t;
    t.Flood = b.Feed(Flood(lines, members));
    const double closing = ThreadSeconds();
    delete b.s;
    t.Close = ThreadSeconds() - closing;
    return t;
}

// The seconds Quits members quitting from a channel of Members cost, the
// best of three runs.
double QuitStorm(int members, int quits)
{
    double best = 1e9;
    for (int k = 0; k < 3; ++k) {
        BenchSession b(members, false);
        std::string bytes;
        const int step = std::max(1, members / quits);
        for (int q = 0; q < quits; ++q)
            bytes += ":m" + std::to_string(q * step) + "!u@host.example.org QUIT :Quit: storm " + std::to_string(q) + "\r\n";
        best = std::min(best, b.Feed(bytes));
    }
    return best;
}

// The best and the median of five runs; the best run's seconds.
double Report(int lines, int members)
{
    std::vector<double> runs;
    double close = 1e9;
    for (int k = 0; k < 5; ++k) {
        const Times t = Run(lines, members);
        runs.push_back(t.Flood);
        close = std::min(close, t.Close);
    }
    std::sort(runs.begin(), runs.end());
    const double best = runs.front(), median = runs[runs.size() / 2];
    if (members > 0)
        std::printf("%7d members:", members);
    else
        std::printf("%7d lines:  ", lines);
    std::printf(" %10.0f lines/s  %6.0f ns per line  (median %6.0f ns)", lines / best, best * 1e9 / lines,
                median * 1e9 / lines);
    if (members > 0)
        std::printf("  closed in %.1f ms", close * 1e3);
    std::printf("\n");
    return best;
}

#ifdef KV_SAMPLE_PLUGIN
// Runs with and without the plug-in take turns, so the machine's load
// falls on both alike; the best of nine of each.
void ReportHooks(int lines)
{
    ::setenv("KELVSAMPLE_HOOKS", "nc", 1);
    ::unsetenv("KELVSAMPLE_LOG");
    ::unsetenv("KELVSAMPLE_NUMERIC");
    ::unsetenv("KELVSAMPLE_COMMAND");
    TKelvPluginEngine engine(nullptr);
    engine.AddPlugin(KV_SAMPLE_PLUGIN);
    if (!engine.LoadPluginFile(KV_SAMPLE_PLUGIN)) {
        std::printf("the sample plug-in did not load: %s\n", engine.Plugins().Items(0)->LastError.c_str());
        return;
    }
    double without = 1e9, with = 1e9;
    for (int k = 0; k < 18; ++k) {
        // The windows of the run before go first, and the runs go without,
        // with, with, without, so neither side inherits more of the
        // machine's load or of the program's state.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool hooked = (k % 4 == 1 || k % 4 == 2);
        SetPluginHost(hooked ? &engine : nullptr);
        double& best = hooked ? with : without;
        best = std::min(best, Run(lines, 0).Flood);
    }
    SetPluginHost(&engine);
    std::printf("with the sample plug-in's numeric and command hooks (answering 0), %d lines:\n", lines);
    std::printf("  without %10.0f lines/s, with %10.0f lines/s: %.1f%% kept\n", lines / without, lines / with,
                100.0 * without / with);
    // The broadcast alone.
    const std::string command = "PRIVMSG", nick = "nick", address = "user@host", params = "#bench :hello";
    constexpr int calls = 1000000;
    double best = 1e9;
    for (int k = 0; k < 5; ++k) {
        const double start = ThreadSeconds();
        for (int i = 0; i < calls; ++i)
            engine.CallCommandHooks(nullptr, command, nick, address, params);
        best = std::min(best, ThreadSeconds() - start);
    }
    std::printf("  one call of the command hooks: %.1f ns\n", best * 1e9 / calls);
}
#endif

// The bodies of the OnChanMsg scripts: empty, and five calls of the
// library (LowerCase, Pos, Length, Pos, Copy) that a greeter might make.
const char* const EmptyHandler = "begin\nend;\n";
const char* const FiveCalls = "var s: string; n: Integer;\nbegin\n"
                              "  s := LowerCase(Text);\n"
                              "  n := Pos('hello', s) + Length(Channel);\n"
                              "  if Pos('!', s) = 1 then n := 0;\n"
                              "  s := Copy(s, 1, 8);\n"
                              "end;\n";

// A script host whose script has an OnChanMsg of that body.
struct BenchScript {
    explicit BenchScript(const char* body = EmptyHandler)
    {
        RegisterAllBindings();
        std::ofstream(file) << "unit Bench;\nprocedure OnChanMsg(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
                            << body << "end.\n";
        host.LoadScript(file, false, false);
    }
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/bench.ops";
    TScriptHost host;
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TWindowServices services; // the real windows and output routing
    if (argc > 1) { // one run of that many lines, for a profiler
        std::unique_ptr<BenchScript> script;
        if (argc > 3 && (std::string(argv[3]) == "script" || std::string(argv[3]) == "calls")) {
            script = std::make_unique<BenchScript>(std::string(argv[3]) == "calls" ? FiveCalls : EmptyHandler);
            SetScriptHost(&script->host);
        }
        const int lines = std::max(1, std::atoi(argv[1]));
        // "active": no script, the channel window active as with one.
        const bool active = argc > 3 && std::string(argv[3]) == "active";
        const double seconds = Run(lines, argc > 2 ? std::atoi(argv[2]) : 0, active).Flood;
        std::printf("%7d lines: %10.0f lines/s  %6.0f ns per line\n", lines, lines / seconds,
                    seconds * 1e9 / lines);
        return 0;
    }
    std::printf("channel flood through parsing and dispatch into the consoles (goal: 500,000 lines/s)\n");
    for (int lines : {1000, 10000, 100000})
        Report(lines, 0);
    std::printf("10,000 lines in a channel of\n");
    for (int members : {1000, 10000, 100000})
        Report(10000, members);
    std::printf("members quitting a channel of\n");
    for (int members : {1000, 10000, 100000}) {
        const int quits = members / 5;
        const double seconds = QuitStorm(members, quits);
        std::printf("%7d members: %6d quits %8.2f us per quit\n", members, quits, seconds * 1e6 / quits);
    }

    // Scripts with an OnChanMsg (goal: 300,000 lines/s with the empty one;
    // at most 1.1 times the time without a script with the empty one, 1.3
    // with the five calls). Runs without a script, with the empty one and
    // with the five calls take turns, all with the channel window active,
    // so the machine's load falls on each alike.
    {
        BenchScript empty, calls(FiveCalls);
        IScriptHost* previous = SetScriptHost(&empty.host);
        std::printf("with an empty OnChanMsg loaded\n");
        Report(100000, 0);
        SetScriptHost(&calls.host);
        std::printf("with an OnChanMsg of five library calls loaded\n");
        Report(100000, 0);
        IScriptHost* const hosts[] = {nullptr, &empty.host, &calls.host};
        const struct {
            const char* Name;
            int Lines, Members;
        } rows[] = {{"100,000 lines", 100000, 0}, {"10,000 members", 10000, 10000}};
        for (const auto& row : rows) {
            double best[3] = {1e9, 1e9, 1e9};
            // Each of the three goes first, second and last as often.
            constexpr int order[] = {0, 1, 2, 2, 1, 0, 1, 2, 0, 0, 2, 1};
            for (int k = 0; k < 2 * int(std::size(order)); ++k) {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const int which = order[k % std::size(order)];
                SetScriptHost(hosts[which]);
                best[which] = std::min(best[which], Run(row.Lines, row.Members, true).Flood);
            }
            std::printf("  %s: without a script %6.0f ns a line; empty OnChanMsg %6.0f ns, %.2fx; "
                        "five library calls %6.0f ns, %.2fx\n",
                        row.Name, best[0] * 1e9 / row.Lines, best[1] * 1e9 / row.Lines, best[1] / best[0],
                        best[2] * 1e9 / row.Lines, best[2] / best[0]);
        }
        MainWindowLink()->SetActiveChild(nullptr);
        SetScriptHost(previous);
    }
#ifdef KV_SAMPLE_PLUGIN
    ReportHooks(100000);
#endif
    return 0;
}
