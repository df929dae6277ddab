// Fuzzes whole programs grown far past what an input holds: "<<N|piece>>"
// stands for the piece written N times (up to 50,000, the program at most
// 64 KB), so that deep recursion, long chains of operators and deep nesting
// are reached. Each program runs as a main block with the test registry and
// then as a whole unit or program, within a statement budget, while every
// statement checks that calls stay within their limit. Bad input may only
// raise the runtime's exceptions, and error 2 always says what went wrong.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ScriptRuns.h"

namespace {

constexpr size_t MaxProgram = 64 * 1024;
constexpr long MaxRepeat = 50000;

// The input with every "<<N|piece>>" written out; a marker that does not
// read stays as it is.
std::string Expand(std::string_view input)
{
    std::string out;
    size_t i = 0;
    while (i < input.size() && out.size() < MaxProgram) {
        const size_t open = input.find("<<", i);
        if (open == std::string_view::npos) {
            out.append(input.substr(i));
            break;
        }
        out.append(input.substr(i, open - i));
        size_t p = open + 2;
        long count = 0;
        while (p < input.size() && input[p] >= '0' && input[p] <= '9' && count <= MaxRepeat)
            count = count * 10 + (input[p++] - '0');
        const size_t close = input.find(">>", p);
        if (p == open + 2 || p >= input.size() || input[p] != '|' || close == std::string_view::npos) {
            out.append("<<");
            i = open + 2;
            continue;
        }
        const std::string_view piece = input.substr(p + 1, close - p - 1);
        if (count > MaxRepeat)
            count = MaxRepeat;
        for (long n = 0; n < count && out.size() + piece.size() <= MaxProgram; ++n)
            out.append(piece);
        i = close + 2;
    }
    if (out.size() > MaxProgram)
        out.resize(MaxProgram);
    return out;
}

// Every error says what it is: error 2 names what went wrong.
void CheckError(const ERAI2Error& e)
{
    fuzz::Check(e.Position >= -1 && !e.Message.empty());
    fuzz::Check(e.Code != ieInternal || e.BaseMessage != "Internal interpreter error: ");
}

// A budget of statements and time that also checks the calls open stay
// within their limit.
void SetBudgets(scripttest::TCorpusProgram& f, long statements)
{
    f.OnStatement = fuzz::WorkBudget(statements, std::chrono::milliseconds(500),
                                     [&f] { fuzz::Check(f.FrameCount() <= StateStackSize + 1); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source = Expand(std::string_view(reinterpret_cast<const char*>(data), size));
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    fuzz::RunMainBlockAndProgram(
        f, source, [](scripttest::TCorpusProgram& p) { SetBudgets(p, 20000); },
        [](const ERAI2Error& e, bool) { CheckError(e); });
    scripttest::RunScript(f, "begin Print(F(3)); end;\nfunction F(n: Integer): Integer;\n"
                             "begin if n = 0 then Result := 0 else Result := F(n - 1) + 1; end;\n");
    fuzz::Check(scripttest::Printed() == "3\n");
    scripttest::Printed().clear();
    return 0;
}
