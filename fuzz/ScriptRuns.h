// What the fuzz targets over whole scripts share: one input run as a main
// block and then as a whole unit or program.
#pragma once

#include <functional>
#include <string>

#include "../tests/script/StatementSupport.h"
#include "FuzzSupport.h"

namespace fuzz {

// Runs Source as the main block of a unit with its functions declared, then
// as a whole unit or program that names itself as the source of every unit
// it uses, each time with the budget Budget sets. An interpreter error goes
// to Check (with whether the whole program ran), other exceptions of the
// runtime end the run quietly; afterwards no frame, saved state or flag is
// left, and handlers are gone.
inline void RunMainBlockAndProgram(scripttest::TCorpusProgram& f, const std::string& source,
                                   const std::function<void(scripttest::TCorpusProgram&)>& budget,
                                   const std::function<void(const ERAI2Error&, bool program)>& check)
{
    budget(f);
    scripttest::Printed().clear();
    try {
        scripttest::RunScript(f, source);
    } catch (const ERAI2Error& e) {
        check(e, false);
    } catch (const rtl::Exception&) {
    }
    Check(f.FrameCount() == 0 && f.SavedStates() == 0);
    Check(!f.BreakFlag && !f.ContinueFlag && !f.ExitFlag);
    f.OnGetUnitSource = [&](const std::string&, std::string& text, bool& done) {
        text = source;
        done = true;
    };
    budget(f);
    f.SetSource(source);
    try {
        f.Execute();
    } catch (const ERAI2Error& e) {
        check(e, true);
    } catch (const rtl::Exception&) {
    }
    Check(f.FrameCount() == 0 && f.SavedStates() == 0 && !f.Running());
    f.OnGetUnitSource = nullptr;
    f.OnStatement = nullptr;
    scripttest::Printed().clear();
}

} // namespace fuzz
