/*
 * Turns a script's access to a named member into a call on a dispatch object: arguments are
 * gathered into one list, labelled by kind, the name is resolved to an id, and the converted
 * values are passed on. Reads and puts both run through CallMember, which relies on
 * OleDispatchInvoke for the look-up and call and turns automation errors into script errors. The
 * rest keeps a process-wide table of classes under lower-case names, with a factory and a running
 * object that are set and removed independently; an entry goes when both are empty.
 */
#include "script/RAI2Automation.h"

#include <map>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace {

// The first NameCount names of a NUL-ended sequence, the member first and
// the further names in reverse order, within the look-up's bounds.
std::vector<std::string> NameTable(std::string_view names, int nameCount)
{
    // The count includes the member itself, so zero is refused too.
    if (nameCount < 1 || nameCount > MaxDispNames)
        RaiseRangeError();
    std::vector<std::string> table(static_cast<size_t>(nameCount));
    size_t at = 0;
    for (int k = 0; k < nameCount; ++k) {
        const size_t end = names.find('\0', at);
        // The limit includes the closing NUL: with 1024 characters allowed, the last NUL may stand
        // at index 1023 at most.
        if (end == std::string_view::npos || end + 1 > static_cast<size_t>(MaxDispNameChars))
            RaiseRangeError();
        // For "Add", "x", "y" and a count of 3, k = 1 goes to slot 2 and k = 2 to slot 1, giving
        // Add, y, x.
        table[k == 0 ? 0 : static_cast<size_t>(nameCount - k)] = std::string(names.substr(at, end - at));
        at = end + 1;
    }
    return table;
}

// The argument kind of a value passed to a member.
uint8_t ArgKindOf(const Variant& v)
{
    switch (v.Kind()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varWord:
        return dispArgInteger;
    case varSingle:
    case varDouble:
        return dispArgDouble;
    case varBoolean:
        return dispArgBoolean;
    case varString:
    case varOleStr:
        return dispArgString;
    case varDispatch:
        return dispArgDispatch;
    // Empty, currency and date values end here; CallMember reports the error under the member's
    // name.
    default:
        throw EOleError("Type mismatch");
    }
}

// For calls from CallMember the kind was derived from the value itself, so this merely widens
// within a family, such as Single to Double. A direct caller of OleDispatchInvoke may ask for a
// real conversion, such as integer to string. Objects pass unchanged or not at all.
Variant ConvertArg(const Variant& v, uint8_t kind)
{
    switch (kind) {
    case dispArgInteger: return Variant(VarToInteger(v));
    case dispArgDouble: return Variant(VarToDouble(v));
    case dispArgBoolean: return Variant(VarToBoolean(v));
    case dispArgString: return Variant(VarToString(v));
    case dispArgDispatch:
        if (v.Kind() == varDispatch)
            return v;
        [[fallthrough]];
    default: throw EOleError("Type mismatch");
    }
}

void CallMember(const std::string& name, uint8_t callType, const Variant* put, Variant& value, TArgs& args)
{
    std::vector<Variant> params;
    // The new value of a put is parameter 0, ahead of any further arguments.
    if (put)
        params.push_back(*put);
    for (int i = 0; i < args.Count && i < MaxArgs; ++i)
        params.push_back(args.Values[i]);
    // This reference keeps the object alive during the call, even if the member called clears the
    // script's variable. It is taken before value is overwritten.
    const std::shared_ptr<IRAI2Dispatch> dispatch = args.Obj.DispatchRef();
    value = Variant::Null();
    try {
        // NamedArgCount stays 0: script arguments go by position, so the member's name is the
        // single name looked up.
        TCallDesc desc;
        desc.CallType = callType;
        desc.ArgCount = static_cast<int>(params.size());
        for (size_t i = 0; i < params.size(); ++i)
            desc.ArgTypes[i] = ArgKindOf(params[i]);
        if (!dispatch)
            throw EOleError("Automation object is not assigned");
        // A read always takes its result: the value is used in conditions
        // and bounds too, where no operator follows.
        OleDispatchInvoke(put ? nullptr : &value, *dispatch, name + '\0', desc, params);
    } catch (const EOleError& e) {
        // EOleException is caught here as well, being a subclass; other exceptions pass through
        // unchanged.
        RaiseScriptError(ieCallFailed, -1, name, e.Message);
    }
    if (value.Kind() == varOleStr)
        value = Variant(value.Text());
}

struct TAutomationClass {
    TDispatchFactory Factory;
    std::shared_ptr<IRAI2Dispatch> Active;
};

std::map<std::string, TAutomationClass>& Classes()
{
    // Built on first use, so a class can be registered while other static objects are still being
    // constructed.
    static std::map<std::string, TAutomationClass> classes;
    return classes;
}

TAutomationClass* FindClass(const std::string& className)
{
    auto& classes = Classes();
    const auto it = classes.find(rtl::LowerCase(className));
    return it == classes.end() ? nullptr : &it->second;
}

// Key must already be in lower case, unlike the name given to FindClass.
void DropIfUnused(const std::string& key)
{
    auto& classes = Classes();
    const auto it = classes.find(key);
    if (it != classes.end() && !it->second.Factory && !it->second.Active)
        classes.erase(it);
}

} // namespace

void OleGetIDsOfNames(IRAI2Dispatch& dispatch, std::string_view names, int nameCount, std::span<int32_t> dispIds)
{
    const std::vector<std::string> table = NameTable(names, nameCount);
    if (dispIds.size() < table.size())
        RaiseRangeError();
    // The message gives the member's name even when an argument name was the unknown one.
    if (!dispatch.GetIDsOfNames(table, dispIds.first(table.size())))
        throw EOleError("Method '" + table[0] + "' not supported by automation object");
}

void OleDispatchInvoke(Variant* result, IRAI2Dispatch& dispatch, std::string_view names, const TCallDesc& callDesc,
                       std::span<const Variant> params)
{
    const int count = callDesc.ArgCount;
    const int named = callDesc.NamedArgCount;
    // The member takes one of the 64 name places, which leaves room for 63 named arguments.
    if (count < 0 || count > MaxDispArgs || static_cast<size_t>(count) != params.size() || named < 0 ||
        named > count || named + 1 > MaxDispNames)
        RaiseRangeError();
    std::array<int32_t, MaxDispNames> ids{};
    OleGetIDsOfNames(dispatch, names, named + 1, ids);
    std::vector<Variant> args;
    args.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        args.push_back(ConvertArg(params[i], callDesc.ArgTypes[i]));
    // The table holds the argument names last to first.
    std::vector<int32_t> namedIds(static_cast<size_t>(named));
    // With two named arguments, ids[1] belongs to the last and ids[2] to the first, so namedIds
    // becomes ids[2], ids[1], in source order.
    for (int j = 0; j < named; ++j)
        namedIds[j] = ids[named - j];
    // Cleared after the arguments were converted into their own list and before the call, so a
    // failing member leaves an empty result.
    if (result)
        *result = Variant();
    dispatch.Invoke(ids[0], callDesc.CallType, args, namedIds, result);
}

void AutomationGetMember(const std::string& name, Variant& value, TArgs& args)
{
    // A script read does not tell a property from a method without arguments, so both bits are set
    // and the object decides.
    CallMember(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, value, args);
}

void AutomationSetMember(const std::string& name, const Variant& value, TArgs& args)
{
    Variant ignored;
    CallMember(name, DISPATCH_PROPERTYPUT, &value, ignored, args);
}

void RegisterAutomationClass(const std::string& className, TDispatchFactory factory)
{
    const std::string key = rtl::LowerCase(className);
    // Removing an unknown class first creates an empty entry here, which DropIfUnused takes out
    // again. A class with a running object keeps its entry.
    Classes()[key].Factory = std::move(factory);
    DropIfUnused(key);
}

void RegisterActiveObject(const std::string& className, std::shared_ptr<IRAI2Dispatch> object)
{
    const std::string key = rtl::LowerCase(className);
    Classes()[key].Active = std::move(object);
    DropIfUnused(key);
}

std::shared_ptr<IRAI2Dispatch> CreateOleObject(const std::string& className)
{
    const TAutomationClass* c = FindClass(className);
    // A class with just a running object, or a factory that returns nullptr, gives the same error
    // as an unknown class.
    std::shared_ptr<IRAI2Dispatch> object = c && c->Factory ? c->Factory() : nullptr;
    if (!object)
        throw EOleError("Invalid class string");
    return object;
}

std::shared_ptr<IRAI2Dispatch> GetActiveOleObject(const std::string& className)
{
    const TAutomationClass* c = FindClass(className);
    if (!c || !c->Active)
        throw EOleError("Operation unavailable");
    return c->Active;
}

std::shared_ptr<IRAI2Dispatch> GetOleObject(const std::string& className)
{
    try {
        // If creation fails as well, the caller sees the error from CreateOleObject, not the one
        // caught here.
        return GetActiveOleObject(className);
    } catch (const EOleError&) {
        return CreateOleObject(className);
    }
}
