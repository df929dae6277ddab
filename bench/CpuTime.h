// Timing of the benchmarks: the calling thread's CPU time, and the best of
// several runs of a piece of work.
#pragma once

#include <time.h>

#include <algorithm>

namespace benchtime {

inline double ThreadSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The shortest of Runs runs of Run, in seconds.
template <class F>
double Best(F run, int runs = 5)
{
    double best = 1e9;
    for (int k = 0; k < runs; ++k) {
        const double start = ThreadSeconds();
        run();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

} // namespace benchtime
