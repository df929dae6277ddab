// Our own stand-ins for the few Windows routines that scripts call by
// library and export name ("user32.dll" / "MessageBoxA" and the like), the
// thread's last-error value those calls read and leave. MessageBoxA shows
// its box through the service of platform/MessageBox.h.
//
// The routines have the platform's C convention and are called like any
// library export. They never let an exception out: one raised inside is kept
// for the caller, who takes it with TakeRoutineException after the call.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// One export of a built-in module.
struct TBuiltinExport {
    const char* Name;
    void* Code;
};

// A module whose exports are ours ("user32", "kernel32").
struct TBuiltinModule {
    const char* Name;  // without ".dll"
    std::span<const TBuiltinExport> Exports;
};

// The built-in module of a library name ("USER32.DLL", "user32"; ASCII case
// ignored, ".dll" optional); nullptr for any other name.
const TBuiltinModule* FindBuiltinModule(std::string_view libraryName);

// The calling thread's last-error value: what the last library call left.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The exception a built-in routine raised during the last call on this
// thread (and forgets it); null when none did.
std::exception_ptr TakeRoutineException();

} // namespace platform
