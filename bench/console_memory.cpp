// Scroll-back at scale: bytes per stored line for a typical 80-character
// coloured line, and the time to add, paint, scroll and re-wrap a console
// holding 100,000 of them.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/ControlCodes.h"
#include "ConsoleBench.h"
#include "ui/gconsole.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both fields are needed: glibc serves large requests by mmap and counts those in hblkhd, not in
// uordblks.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// About 80 characters shown, with a coloured nick, a bold word, a coloured
// word and a reverse stretch: seven runs.
std::string TypicalLine(int k)
{
    // An octal escape ends after three digits, so \00312 is the code \003 followed by the colour
    // number 12. For k = 7 the line has 80 visible characters and 12 bytes of codes; longer
    // numbers add up to three characters.
    return "<\00312Nick" + std::to_string(k % 100) + "\003> I think the \002new build\002 works fine now, " +
           "see \00304issue " + std::to_string(k % 1000) + "\003 and the \026notes\026 for more";
}

// Draws straight into the image, with no paint event to wait for. The time is wall time and
// includes opening the painter.
double PaintMs(TGConsole& con, QImage& target)
{
    const auto start = Clock::now();
    QPainter painter(&target);
    con.render(&painter);
    return MsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    constexpr int Lines = 100000;

    TGConsole con;
    bench::ShowConsole(con);
    con.SetMaxLines(Lines);
    con.SetShowTimeStamp(true);

    const std::string sample = TypicalLine(7);
    // Taken after the sample is made, so that string is not counted as part of the console.
    const size_t heapBefore = HeapInUse();
    auto start = Clock::now();
    // The time covers building each text as well as adding it.
    for (int k = 0; k < Lines; ++k)
        con.Lines.AddLine(TypicalLine(k), ltNormal, true);
    const double addMs = MsSince(start);
    const size_t heapAfter = HeapInUse();

    // Adds up what the lines report for themselves; the heap difference above also holds the
    // container around them and the allocator's overhead.
    size_t stored = 0;
    for (int k = 0; k < con.Lines.Count(); ++k)
        stored += con.Lines.GetLines(k).MemoryUsed();
    const TLines& one = con.Lines.GetLines(7);

    std::printf("typical line: %zu characters shown, %zu bytes with codes, %d runs, %d row(s)\n",
                StripCodes(sample).size(), sample.size(), one.RunCount(), one.RowCount());
    std::printf("bytes per line (heap, measured): %.1f\n", double(heapAfter - heapBefore) / Lines);
    std::printf("bytes per line (message, runs and text): %.1f  (one run: %zu bytes)\n", double(stored) / Lines,
                sizeof(TLine));
    std::printf("add %d lines: %.1f ms (%.2f us per line)\n", Lines, addMs, addMs * 1000 / Lines);

    // Made at the console's 1000 x 700; the paints below all happen at that size, the last one
    // after the width is back.
    QImage target(con.size(), QImage::Format_RGB32);
    // This first paint is not reported, which keeps one-time work such as filling glyph caches out
    // of the next figure.
    PaintMs(con, target);
    std::printf("paint at the bottom: %.2f ms\n", PaintMs(con, target));
    double scroll = 0;
    for (int k = 0; k < 50; ++k) {
        con.ScrollUp(3);
        scroll += PaintMs(con, target);
    }
    std::printf("scroll 3 rows and paint (mean of 50): %.2f ms\n", scroll / 50);
    con.ScrollToTop();
    std::printf("paint at the top: %.2f ms\n", PaintMs(con, target));
    con.SetPosition(con.Max() / 2);
    std::printf("paint in the middle: %.2f ms\n", PaintMs(con, target));
    con.ScrollToBottom();

    // A visible widget gets its resize event inside resize(), so the layout work done there falls
    // within the time. The clock is restarted for each width to leave the printing out.
    start = Clock::now();
    con.resize(1100, 700); // every line still fits: layouts kept
    std::printf("widen (no line re-wrapped): %.1f ms\n", MsSince(start));
    start = Clock::now();
    con.resize(420, 700); // every line wraps
    std::printf("narrow (every line re-wrapped): %.1f ms, %d rows\n", MsSince(start), con.Max());
    start = Clock::now();
    con.resize(1000, 700);
    std::printf("widen again (every line re-wrapped): %.1f ms, %d rows\n", MsSince(start), con.Max());
    std::printf("paint at the bottom after re-wrap: %.2f ms\n", PaintMs(con, target));
    return 0;
}
