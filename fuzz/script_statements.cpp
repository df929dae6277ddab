// Fuzzes the statement interpreter over whole scripts: every input runs as a
// main block with the test registry (printing, exception classes, a raising
// host routine) and a statement budget raised from OnStatement, then as a
// whole unit or program. Bad input may only raise the runtime's exceptions;
// afterwards no frame or saved state is left and the interpreter runs a
// script again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/script/StatementSupport.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    scripttest::SetStatementBudget(f, 2000);
    scripttest::Printed().clear();
    try {
        scripttest::RunScript(f, source);
    } catch (const ERAI2Error& e) {
        fuzz::Check(e.Position >= -1 && e.Position <= static_cast<int>(size) && !e.Message.empty());
    } catch (const rtl::Exception&) {
    }
    fuzz::Check(f.FrameCount() == 0 && f.SavedStates() == 0);
    fuzz::Check(!f.BreakFlag && !f.ContinueFlag && !f.ExitFlag);
    // The same input as a whole unit or program, which names itself as the
    // source of every unit it uses.
    f.OnGetUnitSource = [&](const std::string&, std::string& text, bool& done) {
        text = source;
        done = true;
    };
    scripttest::SetStatementBudget(f, 2000);
    f.SetSource(source);
    try {
        f.Execute();
    } catch (const ERAI2Error& e) {
        fuzz::Check(e.Position >= -1 && !e.Message.empty());
    } catch (const rtl::Exception&) {
    }
    fuzz::Check(f.FrameCount() == 0 && f.SavedStates() == 0 && !f.Running());
    f.OnGetUnitSource = nullptr;
    f.OnStatement = nullptr;
    scripttest::Printed().clear();
    scripttest::RunScript(f, "begin try raise Exception.Create('ok') except on E: Exception do Print(E.Message) end; end;");
    fuzz::Check(scripttest::Printed() == "ok\n");
    scripttest::Printed().clear();
    return 0;
}
