// Our own stand-ins for the few Windows routines that scripts call by
// library and export name ("user32.dll" / "MessageBoxA" and the like), the
// thread's last-error value those calls read and leave, and the message box
// service the front installs.
//
// The routines have the platform's C convention and are called like any
// library export. They never let an exception out: one raised inside is kept
// for the caller, who takes it with TakeRoutineException after the call.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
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

// Shows a message box and gives the number of the pressed button (IDOK 1,
// IDCANCEL 2, ...). Flags are the MB_ values.
using TMessageBoxService =
    std::function<int32_t(const std::string& text, const std::string& caption, uint32_t flags)>;
// Installs the service; an empty one removes it (MessageBoxA then fails:
// result 0, last error 1400, "invalid window handle").
void SetMessageBoxService(TMessageBoxService service);

// The exception a built-in routine raised during the last call on this
// thread (and forgets it); null when none did.
std::exception_ptr TakeRoutineException();

} // namespace platform
