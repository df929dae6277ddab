// Calls of functions in shared libraries that a script declared "external"
// or the host registered: the arguments are marshalled by their declared
// kinds into C values of the right width, the function is called through
// libffi with the platform's C convention (argument order kept), and the
// result comes back with its declared kind.
//
// Kinds: by value 2 (16-bit), 3 and 11 (32-bit integers; a Boolean as its
// integer value) and 256 (a pointer to a private NUL-terminated copy of the
// text, valid until the call returns); by reference 2, 3 and 11 (a pointer to
// a slot of that width, whose content becomes the argument's new value).
// Results 0 (none: Null), 2 (the low 16 bits, unsigned), 3 (32-bit integer)
// and 11 (true when the low byte is not 0). Any other argument kind raises
// error 185, any other result kind 186, both before the call.
//
// The last-error value (platform::GetLastError) is what the function left in
// errno; the built-in Windows routines set it themselves.
#pragma once

#include <string>
#include <vector>

#include "script/RAI2Adapter.h"

namespace platform {
class TModule;
}

// The call of a registered library function: through its module handle
// when it has one, else by its library name.
void CallExternalFunction(const TRAI2ExtFun& fun, TArgs& args, Variant& result);

// Loads DllName (error 184 when it cannot be loaded or is refused) and calls
// its export.
void CallDllByName(const std::string& dllName, const std::string& exportName, int32_t ordinal,
                   TArgs& args, Variant& result, TVarKind resultKind, const TKindArray& paramKinds);

// Calls the export of Module: error 187 when it has none of that name (no
// export is found by ordinal here), 185 and 186 for kinds it cannot pass.
void CallDllEntry(const platform::TModule& module, const std::string& exportName, int32_t ordinal,
                  TArgs& args, Variant& result, TVarKind resultKind, const TKindArray& paramKinds);

