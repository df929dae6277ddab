// The resident set size of the benchmark's own process.
#pragma once

#include <fstream>
#include <string>

namespace benchmem {

// In KiB; 0 when /proc does not tell.
inline long RssKiB()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

} // namespace benchmem
