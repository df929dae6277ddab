// The script interpreter against Debian's lua5.4 on the same three programs:
// a counting loop, string building and recursive Fibonacci, each at three
// sizes, so that the growth of the cost shows. Both sides report the CPU
// time of the run alone (Lua through os.clock inside its process, Kelvarn
// the thread's CPU clock), the best of several runs each, so that other work
// on the machine counts against neither; the ratio is Kelvarn's time over
// Lua's. Results are compared, so both did the work.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <time.h>

#include "script/RAI2Bind.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"

namespace {

constexpr int Runs = 5;

double ThreadSeconds()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Case {
    const char* Name;
    int Sizes[3];
    std::string (*Pascal)(int n);
    std::string (*Lua)(int n);
};

std::string CountPascal(int n)
{
    return "program Count;\nvar i, c: Integer;\nbegin\n  c := 0;\n  for i := 1 to " + std::to_string(n) +
           " do c := c + 1;\n  Result := c;\nend.";
}
std::string CountLua(int n)
{
    return "local c = 0\nfor i = 1, " + std::to_string(n) + " do c = c + 1 end\nr = c";
}

std::string StringsPascal(int n)
{
    return "program Strings;\nvar i: Integer; s: string;\nbegin\n  s := '';\n  for i := 1 to " +
           std::to_string(n) + " do s := s + 'ab';\n  Result := s;\nend.";
}
std::string StringsLua(int n)
{
    return "local s = ''\nfor i = 1, " + std::to_string(n) + " do s = s .. 'ab' end\nr = s";
}

std::string AppendPascal(int n)
{
    return "program Append;\nvar i: Integer; s: string;\nbegin\n  s := '';\n  for i := 1 to " +
           std::to_string(n) + " do s := s + 'x';\n  Result := s;\nend.";
}

// Each appended character made by a call.
std::string AppendCallPascal(int n)
{
    return "program AppendCall;\nvar i: Integer; s: string;\nbegin\n  s := '';\n  for i := 0 to " +
           std::to_string(n - 1) + " do s := s + Chr(65 + i mod 26);\n  Result := s;\nend.";
}

std::string FibPascal(int n)
{
    return "program Fibonacci;\nfunction Fib(n: Integer): Integer;\nbegin\n  if n < 2 then Result := n\n"
           "  else Result := Fib(n - 1) + Fib(n - 2);\nend;\nbegin\n  Result := Fib(" +
           std::to_string(n) + ");\nend.";
}
std::string FibLua(int n)
{
    return "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nr = fib(" +
           std::to_string(n) + ")";
}

// The runtime library's System unit, for the programs that call it.
TRAI2Adapter& SystemUnit()
{
    static TRAI2Adapter adapter;
    if (adapter.FunList.Count() == 0)
        RegisterSystemBindings(adapter);
    return adapter;
}

// The result's text (a string's length) and the seconds of the run.
std::pair<std::string, double> RunKelvarn(const std::string& source, TRAI2Adapter* shared = nullptr)
{
    TRAI2Program program(nullptr, shared);
    program.SetSource(source);
    const double start = ThreadSeconds();
    program.Execute();
    const double s = ThreadSeconds() - start;
    const Variant& r = program.ResultValue;
    return {r.IsString() ? std::to_string(r.Text().size()) : VarToString(r), s};
}

std::pair<std::string, double> RunLua(const std::string& body)
{
    const std::string script = "local t0 = os.clock()\n" + body +
                               "\nlocal t = os.clock() - t0\n"
                               "if type(r) == 'string' then r = #r end\n"
                               "io.write(string.format('%d %.9f', r, t))\n";
    char path[] = "/tmp/kelvarn-bench-XXXXXX.lua";
    const int fd = mkstemps(path, 4);
    if (fd < 0)
        return {"", 0};
    FILE* f = fdopen(fd, "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string command = "lua5.4 " + std::string(path);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char result[64] = {};
    double seconds = 0;
    const bool read = pipe && std::fscanf(pipe.get(), "%63s %lf", result, &seconds) == 2;
    pipe.reset();
    std::remove(path);
    return read ? std::make_pair(std::string(result), seconds) : std::make_pair(std::string(), 0.0);
}

} // namespace

int main()
{
    if (std::system("lua5.4 -v > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "lua5.4 is missing (scripts/debian-packages.txt lists it)\n");
        return 1;
    }
    const Case cases[] = {
        {"counting loop", {1000, 10000, 100000}, CountPascal, CountLua},
        {"string building", {1000, 10000, 30000}, StringsPascal, StringsLua},
        {"recursive Fibonacci", {15, 20, 25}, FibPascal, FibLua},
    };
    int failed = 0;
    std::printf("%-20s %8s %12s %12s %9s\n", "program", "size", "kelvarn ms", "lua ms", "ratio");
    for (const Case& c : cases) {
        for (const int n : c.Sizes) {
            std::string kResult, lResult;
            double kSeconds = 1e9, lSeconds = 1e9;
            for (int run = 0; run < Runs; ++run) {
                const auto k = RunKelvarn(c.Pascal(n));
                const auto l = RunLua(c.Lua(n));
                kResult = k.first;
                lResult = l.first;
                kSeconds = std::min(kSeconds, k.second);
                lSeconds = std::min(lSeconds, l.second);
            }
            if (kResult != lResult) {
                std::printf("%-20s %8d results differ: %s / %s\n", c.Name, n, kResult.c_str(), lResult.c_str());
                failed = 1;
                continue;
            }
            std::printf("%-20s %8d %12.3f %12.3f %8.1fx\n", c.Name, n, kSeconds * 1000, lSeconds * 1000,
                        lSeconds > 0 ? kSeconds / lSeconds : 0.0);
        }
    }
    // Appending one character at a time, the interpreter alone (Lua's
    // strings copy on every append): the cost per append stays flat.
    // The same with the character made by a call (Chr) each time.
    std::printf("\n%-20s %8s %12s %12s\n", "appends", "size", "kelvarn ms", "ns/append");
    const struct {
        const char* Name;
        std::string (*Pascal)(int n);
        TRAI2Adapter* Shared;
    } appends[] = {{"appending a char", AppendPascal, nullptr},
                   {"appending Chr(...)", AppendCallPascal, &SystemUnit()}};
    for (const auto& a : appends)
        for (const int n : {65536, 131072, 1048576}) {
            double best = 1e9;
            std::string result;
            for (int run = 0; run < Runs; ++run) {
                const auto k = RunKelvarn(a.Pascal(n), a.Shared);
                result = k.first;
                best = std::min(best, k.second);
            }
            if (result != std::to_string(n)) {
                std::printf("%-20s %8d wrong length %s\n", a.Name, n, result.c_str());
                failed = 1;
                continue;
            }
            std::printf("%-20s %8d %12.3f %12.1f\n", a.Name, n, best * 1000, best * 1e9 / n);
        }
    return failed;
}
