// Joining a big channel: nicks added to a shown nick list one by one (as
// the NAMES replies arrive), one sort at the end of the names, then mode
// changes that each re-sort the list. Prints the time per phase for
// several sizes and its ratio to n log n, taken against the smallest size:
// ratios that stay near 1 mean the cost grows no worse than n log n.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/KNickList.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Nicks in no particular order, some beginning with symbols.
std::vector<std::string> MakeNicks(int n)
{
    static const char* const starts[] = {"", "", "", "_", "[", "^"};
    std::vector<std::string> nicks;
    nicks.reserve(size_t(n));
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string nick = starts[(seed >> 16) % 6];
        nick += char('a' + (seed >> 8) % 26);
        nick += "user" + std::to_string((seed >> 4) % 100000) + "x" + std::to_string(i);
        nicks.push_back(nick);
    }
    return nicks;
}

struct Result {
    int n;
    double addMs;      // all additions, then the one sort
    double modeMs;     // per mode change (level change and re-sort)
};

Result Run(int n, int modeChanges)
{
    const std::vector<std::string> nicks = MakeNicks(n);
    TKNickList list;
    list.resize(160, 600);
    list.SetUseSymbols(true);
    int added = 0;
    list.OnAddNick = [&](TKNickList*, TNickInfo* info, int, const TNickCount&) { added += info != nullptr; };
    list.show();
    QApplication::processEvents();

    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        const TNickLevel level = i % 50 == 0 ? nlOp : i % 20 == 0 ? nlVoice : nlNormal;
        list.AddNick(nicks[size_t(i)], "user@host.example", -1, -1, -1, level, i);
    }
    list.Resort();
    QApplication::processEvents(); // lay out and paint
    const auto t1 = Clock::now();

    for (int i = 0; i < modeChanges; ++i) {
        const std::string& nick = nicks[size_t((i * 7919) % n)];
        list.SetNickLevel(nick, i % 2 == 0 ? nlOp : nlNormal);
        QApplication::processEvents();
    }
    const auto t2 = Clock::now();

    if (added != n || list.Count() != n) {
        std::fprintf(stderr, "nick list lost entries: %d of %d\n", list.Count(), n);
        std::exit(1);
    }
    return {n, Ms(t1 - t0), Ms(t2 - t1) / modeChanges};
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::vector<int> sizes = {2500, 5000, 10000, 20000, 40000};
    const int modeChanges = 20;
    const int repeats = 5;
    Run(sizes.front(), 2); // warm up

    // The best of a few runs: the machine's other work only ever adds time.
    std::vector<Result> results;
    for (int n : sizes) {
        Result best = Run(n, modeChanges);
        for (int i = 1; i < repeats; ++i) {
            const Result r = Run(n, modeChanges);
            best.addMs = std::min(best.addMs, r.addMs);
            best.modeMs = std::min(best.modeMs, r.modeMs);
        }
        results.push_back(best);
    }

    const auto nlogn = [](int n) { return n * std::log2(double(n)); };
    const Result& base = results.front();
    std::printf("%8s %14s %10s %16s %10s\n", "nicks", "add+sort ms", "ratio", "per mode ms", "ratio");
    for (const Result& r : results) {
        const double scale = nlogn(r.n) / nlogn(base.n);
        std::printf("%8d %14.2f %10.2f %16.3f %10.2f\n", r.n, r.addMs, (r.addMs / base.addMs) / scale, r.modeMs,
                    (r.modeMs / base.modeMs) / scale);
    }
    std::printf("ratio: time relative to the smallest size, divided by n log n relative to it "
                "(about 1 or below: no worse than n log n)\n");
    return 0;
}
