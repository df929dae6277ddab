// The script host's statement handler: a 100,000-iteration loop run as an
// event by the host (its handler counts statements and looks at the clock
// now and then, pumping messages at most every 10 ms) against the same loop
// in a program without a handler. Best of five runs in the thread's CPU
// time each; the ratio is the host's time over the plain one (goal: at
// most 2). Beside it, a handler that runs the message loop before every
// statement.
#include <QApplication>
#include <QTemporaryDir>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CpuTime.h"
#include "extension/RAI2All.h"
#include "extension/ScriptUnit.h"
#include "script/RAI2Program.h"

namespace {

constexpr int Runs = 5;

const char* const Loops[][2] = {
    {"for loop", "for i := 1 to 100000 do c := c + 1;"},
    {"for loop, two statements", "for i := 1 to 100000 do begin c := c + 1; if c < 0 then c := 0; end;"},
    {"while loop", "i := 0; while i < 100000 do begin i := i + 1; c := c + i mod 7; end;"},
};

std::string Unit(const char* body)
{
    return std::string("unit Bench;\nprocedure Run;\nvar i, c: Integer;\nbegin\n  c := 0;\n  ") + body +
           "\nend;\nend.\n";
}

template <class F>
double Best(F run)
{
    return benchtime::Best(run, Runs);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterAllBindings();
    QTemporaryDir dir;
    std::printf("100,000 iterations run by the script host against a program without a statement handler (goal: 2x)\n");
    for (const auto& loop : Loops) {
        const std::string source = Unit(loop[1]);
        TRAI2Program plain;
        plain.SetSource(source);
        plain.CompileUnit();
        const double without = Best([&] { plain.InvokeFunction("Run", nullptr, {}); });

        const std::string file = dir.path().toStdString() + "/bench.ops";
        std::ofstream(file) << source;
        TScriptHost host;
        host.LoadScript(file, false, false);
        const double with = Best([&] { host.FireScriptEvent("Run", {}); });

        // For comparison: the message loop run before every statement.
        TRAI2Program pumping;
        pumping.OnStatement = [](rtl::TObject*) { QApplication::processEvents(); };
        pumping.SetSource(source);
        pumping.CompileUnit();
        const double every = Best([&] { pumping.InvokeFunction("Run", nullptr, {}); });
        std::printf("  %-26s %7.2f ms plain  %7.2f ms host  %5.2fx   (pumping every statement %6.0f ms, %4.0fx)\n",
                    loop[0], without * 1e3, with * 1e3, with / without, every * 1e3, every / without);
    }
    return 0;
}
