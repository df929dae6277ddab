// One very long line in a console: the time to add (and so wrap) a line of
// 20 KB to 10 MB of words, plain and with a colour change every 50 bytes,
// and the rows kept for it. A flat figure per kilobyte means wrapping is
// linear in the line's length.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CpuTime.h"
#include "ConsoleBench.h"
#include "ui/gconsole.h"

namespace {

std::string LongLine(size_t bytes, bool coloured)
{
    std::string s;
    s.reserve(bytes + 16);
    for (int k = 0; s.size() < bytes; ++k) {
        if (coloured && k % 8 == 0)
            s += "\003" + std::to_string(k % 15 + 1);
        s += "word" + std::to_string(k % 97) + " ";
    }
    s.resize(bytes);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    TGConsole con;
    bench::ShowConsole(con);
    std::printf("%-9s %10s %10s %10s %8s\n", "line", "bytes", "add ms", "us per KB", "rows");
    for (bool coloured : {false, true})
        for (size_t bytes : {20000, 200000, 1000000, 10000000}) {
            const std::string line = LongLine(bytes, coloured);
            con.Lines.Clear();
            const double s = benchtime::Best([&] {
                con.Lines.Clear();
                con.Lines.AddLine(line, ltNormal, false);
            }, bytes > 1000000 ? 1 : 3);
            std::printf("%-9s %10zu %10.1f %10.1f %8d\n", coloured ? "coloured" : "plain", bytes, s * 1000,
                        s * 1e6 / (double(bytes) / 1000), con.Lines.TotalRows());
            std::fflush(stdout);
        }
    return 0;
}
