// Fuzzes the statement interpreter over whole scripts: every input runs as a
// main block with the test registry (printing, exception classes, a raising
// host routine) and a budget of statements and time raised from OnStatement,
// then as a whole unit or program. Bad input may only raise the runtime's exceptions;
// afterwards no frame or saved state is left and the interpreter runs a
// script again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ScriptRuns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    fuzz::RunMainBlockAndProgram(
        f, source, [](scripttest::TCorpusProgram& p) { p.OnStatement = fuzz::WorkBudget(2000, std::chrono::milliseconds(500)); },
        [size](const ERAI2Error& e, bool program) {
            fuzz::Check(e.Position >= -1 && (program || e.Position <= static_cast<int>(size)) &&
                        !e.Message.empty());
        });
    scripttest::RunScript(f, "begin try raise Exception.Create('ok') except on E: Exception do Print(E.Message) end; end;");
    fuzz::Check(scripttest::Printed() == "ok\n");
    scripttest::Printed().clear();
    return 0;
}
