// What the fuzz targets share.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "rtl/SysUtils.h"

namespace fuzz {

// A failed check ends the run as a crash libFuzzer records with its input.
inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The application object that sockets and posted deletes need.
inline void StartApplication(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
}

// A handler for a script run's OnStatement that raises EAbort once the run
// has spent Statements statements or Time: one long statement looping costs
// far more than its count says, so the clock bounds what an input may take.
// Each is called first, on every statement.
inline std::function<void(rtl::TObject*)> WorkBudget(long statements, std::chrono::milliseconds time,
                                                     std::function<void()> each = {})
{
    struct State {
        long Left;
        std::chrono::steady_clock::time_point End;
    };
    auto state = std::make_shared<State>(State{statements, std::chrono::steady_clock::now() + time});
    return [state, each = std::move(each)](rtl::TObject*) {
        if (each)
            each();
        if (--state->Left < 0 || std::chrono::steady_clock::now() > state->End)
            throw rtl::EAbort("Statement budget spent");
    };
}

} // namespace fuzz
