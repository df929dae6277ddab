// The URL catcher taking distinct addresses one at a time (AddURL with its
// companion file, as the consoles hand them over): the cost of one add at
// growing list sizes, and of one refused add once the list is full. Flat
// figures mean one more address costs the same however many are kept.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "CpuTime.h"
#include "core/URLList.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "url_catcher: %s\n", what);
        std::exit(1);
    }
}

std::string Address(int i) { return "https://host" + std::to_string(i) + ".example.org/page?id=" + std::to_string(i); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    char tmpl[] = "/tmp/kelvarn-bench-XXXXXX";
    Check(::mkdtemp(tmpl) != nullptr, "no temporary folder");
    const std::string file = std::string(tmpl) + "/catcher.urls";
    std::FILE* f = std::fopen(file.c_str(), "w");
    Check(f != nullptr, "no companion file");
    std::fclose(f);

    TURLList list;
    list.LoadFromFile(file);
    std::printf("%-26s %9s %10s\n", "phase", "entries", "us/add");
    int added = 0;
    const int step = 1000;
    const int total = 64000;
    for (int upTo : {1000, 2000, 5000, 10000, 20000, 64000}) {
        // The last step adds before upTo, timed.
        while (added < upTo - step) {
            list.AddURL(Address(added), "", "nick", 45000);
            ++added;
        }
        const double t0 = benchtime::ThreadSeconds();
        for (; added < upTo; ++added)
            list.AddURL(Address(added), "", "nick", 45000);
        const double us = (benchtime::ThreadSeconds() - t0) * 1e6 / step;
        std::printf("%-26s %9d %10.2f\n", list.Count() < upTo ? "add (list full: refused)" : "add", upTo, us);
        std::fflush(stdout);
    }
    Check(added == total, "not every address was offered");
    std::printf("kept %d of %d addresses\n", list.Count(), total);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}
