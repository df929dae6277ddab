#include "script/RAI2Dll.h"

#include <ffi.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/DynamicLibrary.h"
#include "platform/WindowsRoutines.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "utils/Global.h"

namespace {

// One argument's C value: an integer passed by value, or the slot a
// by-reference argument points to.
union TSlot {
    int16_t Small;
    int32_t Int;
};

// The C arguments of one call and the storage behind them, alive until the
// call returns.
struct TCallFrame {
    std::array<ffi_type*, MaxArgs> Types{};
    std::array<void*, MaxArgs> Values{};
    std::array<TSlot, MaxArgs> Slots{};
    std::array<void*, MaxArgs> Pointers{};  // pointer arguments: the address passed
    std::array<std::unique_ptr<char[]>, MaxArgs> Texts;
};

// A private copy of Text with its NUL, as long as the text itself: the
// callee may write over it, never into the script's value.
char* CopyText(const std::string& text, std::unique_ptr<char[]>& owner)
{
    owner = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(owner.get(), text.data(), text.size());
    owner[text.size()] = '\0';
    return owner.get();
}

void MarshalArgument(TCallFrame& frame, int i, TVarKind kind, const Variant& value, const std::string& name)
{
    const TVarKind base = kind & ~varByRef;
    TSlot& slot = frame.Slots[i];
    if (kind & varByRef) {
        if (base == varSmallint || base == varWord)
            slot.Small = static_cast<int16_t>(VarToInteger(value));
        else if (base == varInteger || base == varBoolean)
            slot.Int = VarToInteger(value);
        else
            RaiseScriptError(ieDllArgumentType, -1, name);
        frame.Pointers[i] = &slot;
        frame.Types[i] = &ffi_type_pointer;
        frame.Values[i] = &frame.Pointers[i];
        return;
    }
    switch (base) {
    case varSmallint:
        slot.Small = static_cast<int16_t>(VarToInteger(value));
        frame.Types[i] = &ffi_type_sint16;
        frame.Values[i] = &slot.Small;
        return;
    case varWord:
        slot.Small = static_cast<int16_t>(VarAsType(value, varWord).Payload());
        frame.Types[i] = &ffi_type_uint16;
        frame.Values[i] = &slot.Small;
        return;
    case varInteger:
    case varBoolean:
        slot.Int = VarToInteger(value);
        frame.Types[i] = &ffi_type_sint32;
        frame.Values[i] = &slot.Int;
        return;
    case varString:
        frame.Pointers[i] = CopyText(VarToString(value), frame.Texts[i]);
        frame.Types[i] = &ffi_type_pointer;
        frame.Values[i] = &frame.Pointers[i];
        return;
    default:
        RaiseScriptError(ieDllArgumentType, -1, name);
    }
}

ffi_type* ResultType(TVarKind kind, const std::string& name)
{
    switch (kind) {
    case varEmpty: return &ffi_type_void;
    case varSmallint:
    case varWord: return &ffi_type_uint16;
    case varInteger: return &ffi_type_sint32;
    case varBoolean: return &ffi_type_uint8;
    default: RaiseScriptError(ieDllResultType, -1, name);
    }
}

Variant ResultValue(TVarKind kind, ffi_arg raw)
{
    switch (kind) {
    case varSmallint:
    case varWord: return Variant::Word(static_cast<uint16_t>(raw));
    case varInteger: return Variant(static_cast<int32_t>(raw));
    case varBoolean: return Variant(static_cast<uint8_t>(raw) != 0);
    default: return Variant::Null();
    }
}

// What a by-reference slot holds after the call, as the declared kind.
Variant SlotValue(TVarKind base, const TSlot& slot)
{
    if (base == varSmallint)
        return Variant::Smallint(slot.Small);
    if (base == varWord)
        return Variant::Word(static_cast<uint16_t>(slot.Small));
    if (base == varBoolean)
        return Variant(slot.Int != 0);
    return Variant(slot.Int);
}

// An interpreter error passes unchanged, any other exception becomes a plain
// one with its message; anything else passes on.
[[noreturn]] void RaiseFromCall(const std::exception_ptr& raised)
{
    try {
        std::rethrow_exception(raised);
    } catch (const ERAI2Error&) {
        throw;
    } catch (const std::exception& e) {
        throw rtl::Exception(e.what());
    }
}

[[noreturn]] void RaiseLoadError(const std::string& dllName, const std::string& reason)
{
    ERAI2Error e(ieLoadLibrary, -1, dllName);
    if (!reason.empty()) {
        e.Message += ": " + reason;
        e.BaseMessage = e.Message;
    }
    throw e;
}

} // namespace


void CallDllEntry(const platform::TModule& module, const std::string& exportName, int32_t ordinal,
                  TArgs& args, Variant& result, TVarKind resultKind, const TKindArray& paramKinds)
{
    result = Variant::Null();
    // Shared objects have no export numbers: a function declared by index
    // is never found.
    void* code = ordinal < 0 ? module.Symbol(exportName) : nullptr;
    const std::string name = exportName.empty() && ordinal >= 0 ? "#" + rtl::IntToStr(ordinal) : exportName;
    if (!code)
        RaiseScriptError(ieProcAddress, -1, name);

    const int count = args.Count;
    if (count < 0 || count > MaxArgs)
        RaiseRangeError();
    TCallFrame frame;
    for (int i = 0; i < count; ++i)
        MarshalArgument(frame, i, paramKinds[i], args.Values[i], name);
    ffi_type* rtype = ResultType(resultKind, name);
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), rtype, frame.Types.data()) != FFI_OK)
        RaiseScriptError(ieDllArgumentType, -1, name);

    // Native code leaves its error in errno; it starts with the last one, as
    // a function that sets none leaves the value as it was.
    const bool native = !module.IsBuiltin();
    ffi_arg raw = 0;
    if (native)
        errno = static_cast<int>(platform::GetLastError());
    ffi_call(&cif, reinterpret_cast<void (*)()>(code), &raw, frame.Values.data());
    const int error = errno;
    if (native)
        platform::SetLastError(static_cast<uint32_t>(error));
    if (std::exception_ptr raised = platform::TakeRoutineException())
        RaiseFromCall(raised);

    for (int i = 0; i < count; ++i)
        if (paramKinds[i] & varByRef)
            args.Values[i] = SlotValue(paramKinds[i] & ~varByRef, frame.Slots[i]);
    result = ResultValue(resultKind, raw);
}

void CallDllByName(const std::string& dllName, const std::string& exportName, int32_t ordinal, TArgs& args,
                   Variant& result, TVarKind resultKind, const TKindArray& paramKinds)
{
    std::string reason;
    const std::shared_ptr<platform::TModule> module = platform::LoadModule(dllName, OwnLibraryFolders(), reason);
    if (!module)
        RaiseLoadError(dllName, reason);
    CallDllEntry(*module, exportName, ordinal, args, result, resultKind, paramKinds);
}

void CallExternalFunction(const TRAI2ExtFun& fun, TArgs& args, Variant& result)
{
    const TRAI2FunDesc& desc = fun.FunDesc;
    if (fun.ModuleHandle == 0) {
        CallDllByName(fun.DllName, fun.ExportName, fun.ExportIndex, args, result, desc.ResultType, desc.ParamTypes);
        return;
    }
    const std::shared_ptr<platform::TModule> module = platform::HandleToModule(fun.ModuleHandle);
    if (!module)
        RaiseLoadError(fun.DllName, "the module was released");
    CallDllEntry(*module, fun.ExportName, fun.ExportIndex, args, result, desc.ResultType, desc.ParamTypes);
}
