// Start-up registration of the binding units: every set into a fresh
// registry and the first sort of its lists (what the first name a script
// looks up pays), for the sets System, Windows and SysUtils alone and for
// every set with Classes and inifiles. The thread's CPU clock, best of
// several runs, so that other work on the machine counts against neither.
#include <algorithm>
#include <cstdio>

#include <time.h>

#include "extension/RAI2All.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Bind.h"

namespace {

constexpr int Runs = 20;
constexpr double BudgetMs = 5.0;

double ThreadSeconds()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void EarlierSets(TRAI2Adapter& a)
{
    RegisterSystemBindings(a);
    RegisterWindowsBindings(a);
    RegisterSysUtilsBindings(a);
}

// Milliseconds of the best run, and the entries declared.
template <class Register>
double Best(Register registerSets, size_t& entries)
{
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        TRAI2Adapter a;
        const double start = ThreadSeconds();
        registerSets(a);
        a.SortAll();
        best = std::min(best, ThreadSeconds() - start);
        entries = size_t(a.GetList.Count() + a.SetList.Count() + a.IGetList.Count() + a.ISetList.Count() +
                         a.DGetList.Count() + a.DSetList.Count() + a.ClassList.Count() + a.ConstList.Count() +
                         a.FunList.Count() + a.RecList.Count() + a.RecGetList.Count() + a.RecSetList.Count() +
                         a.ExtFunList.Count() + a.EventList.Count() + a.ExtUnitList.Count());
    }
    return best * 1000;
}

} // namespace

int main()
{
    size_t earlier = 0, all = 0;
    const double earlierMs = Best(EarlierSets, earlier);
    const double allMs = Best([](TRAI2Adapter& a) { RegisterBindings(a); }, all);
    std::printf("registration and first sort, best of %d runs\n", Runs);
    std::printf("  System, Windows, SysUtils     %5zu entries  %7.3f ms\n", earlier, earlierMs);
    std::printf("  every set (+ Classes, inifiles) %3zu entries  %7.3f ms  (budget %.1f ms)\n", all, allMs,
                BudgetMs);
    return allMs <= BudgetMs ? 0 : 1;
}
