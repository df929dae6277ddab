// The tests' recorder, declared into the shared registry once per test
// program (after the program's own bindings, the script function library
// among them): a script's TestLog(S) records S in ScriptLog().
#pragma once

#include <string>
#include <vector>

#include "extension/RAI2All.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"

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
}

} // namespace kvtest
