// Routines the tests' scripts call, declared into the shared registry once
// per test program (after the program's own bindings): TestLog(S) records
// S in ScriptLog(), Write(S) prints S in the active window and Sleep(Ms)
// waits with messages. They stand in for the script function library,
// which is not part of this build.
#pragma once

#include <string>
#include <vector>

#include "extension/RAI2All.h"
#include "rtl/Application.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "utils/Output.h"

namespace kvtest {

inline std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> log;
    return log;
}

inline void DeclareScriptStandIns()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllBindings();
    TRAI2Adapter& a = SharedAdapter();
    a.DeclareFunction("Test", "TestLog", [](Variant&, TArgs& args) { ScriptLog().push_back(VarToString(args.Values[0])); },
                      1, {varEmpty}, varEmpty);
    a.DeclareFunction("Test", "Write", [](Variant&, TArgs& args) { EchoActive(VarToString(args.Values[0]), ltNormal); },
                      1, {varEmpty}, varEmpty);
    a.DeclareFunction("Test", "Sleep",
                      [](Variant&, TArgs& args) { rtl::Application.SleepWithMessages(VarToInteger(args.Values[0])); },
                      1, {varEmpty}, varEmpty);
}

} // namespace kvtest
