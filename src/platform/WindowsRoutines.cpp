/*
 * Gives scripts local versions of a few user32 and kernel32 routines, found through static tables
 * of export names and code addresses. A caller looks up the module with FindBuiltinModule,
 * searches its exports and calls the address. The last-error value and the kept exception are
 * thread-local, so calls on different threads do not disturb each other.
 */
#include "platform/WindowsRoutines.h"

#include <utility>

#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "rtl/SysUtils.h"

namespace platform {

namespace {

thread_local uint32_t LastError = 0;
thread_local std::exception_ptr RoutineException;

// Runs Body, keeping whatever it raises for the caller; Failed is the result then.
template <class R, class F>
R Guarded(R failed, F body) noexcept
{
    try {
        return body();
    } catch (...) {
        // A later success does not clear this slot, so the caller has to take the exception after
        // each call or it will seem to come from a later one.
        RoutineException = std::current_exception();
        return failed;
    }
}

int32_t MessageBoxA(int32_t owner, const char* text, const char* caption, int32_t flags) noexcept
{
    return Guarded<int32_t>(0, [&] {
        return MessageBox(owner, text ? text : "", caption ? caption : "", static_cast<uint32_t>(flags));
    });
}

int32_t MessageBeep(int32_t) noexcept
{
    return Guarded<int32_t>(0, [] { return SystemBeep() == TSoundOutcome::Played ? 1 : 0; });
}

uint32_t GetLastErrorRoutine() noexcept { return LastError; }
void SetLastErrorRoutine(uint32_t code) noexcept { LastError = code; }

const TBuiltinExport User32[] = {
    {"MessageBoxA", reinterpret_cast<void*>(&MessageBoxA)},
    {"MessageBeep", reinterpret_cast<void*>(&MessageBeep)},
};

const TBuiltinExport Kernel32[] = {
    {"GetLastError", reinterpret_cast<void*>(&GetLastErrorRoutine)},
    {"SetLastError", reinterpret_cast<void*>(&SetLastErrorRoutine)},
};

const TBuiltinModule Modules[] = {
    {"user32", User32},
    {"kernel32", Kernel32},
};

} // namespace

const TBuiltinModule* FindBuiltinModule(std::string_view libraryName)
{
    // The length test leaves a bare ".dll" as it is instead of cutting it to an empty name.
    if (libraryName.size() > 4 && rtl::EndsText(".dll", libraryName))
        libraryName.remove_suffix(4);
    for (const TBuiltinModule& m : Modules)
        if (rtl::SameText(libraryName, m.Name))
            return &m;
    return nullptr;
}

uint32_t GetLastError() { return LastError; }
void SetLastError(uint32_t code) { LastError = code; }

std::exception_ptr TakeRoutineException() { return std::exchange(RoutineException, nullptr); }

} // namespace platform
