// Automation: values of kind 9 refer to a dispatch interface of our own,
// whose members are found by name at run time (names to ids) and called
// with a call description (call type, argument kinds, argument values).
// The registry reaches an automation member through AutomationGetMember and
// AutomationSetMember, and makes automation values with the constructors
// "CreateOleObject", "GetActiveOleObject" and "GetOleObject".
//
// Every buffer of the road is bounded: one call holds at most 256 arguments,
// a name look-up at most 64 names of 1024 characters together; beyond these
// the runtime's range error is raised.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rtl/System.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Values.h"

// Failures of automation: unknown members and classes, and errors the
// object reports (EOleException).
class EOleError : public rtl::Exception {
    RTL_CLASS(EOleError, rtl::Exception)
public:
    using Exception::Exception;
    RTL_RAISE_COPY
};
RTL_EXCEPTION(EOleException, EOleError)

// Call types, combinable.
enum : uint8_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

// Argument kinds of a call description.
enum : uint8_t {
    dispArgInteger = 3,
    dispArgDouble = 5,
    dispArgDispatch = 9,
    dispArgBoolean = 11,
    dispArgString = 72,
};

constexpr int MaxDispArgs = 256;
constexpr int MaxDispNames = 64;
constexpr int MaxDispNameChars = 1024;

struct TCallDesc {
    uint8_t CallType = 0;
    int ArgCount = 0;       // at most MaxDispArgs
    int NamedArgCount = 0;  // the last NamedArgCount arguments are named
    std::array<uint8_t, MaxDispArgs> ArgTypes{};
};

class IRAI2Dispatch {
public:
    virtual ~IRAI2Dispatch() = default;
    // The ids of Names[0] (a member) and of Names[1..] (argument names of
    // that member), in the same order; false when a name is unknown.
    virtual bool GetIDsOfNames(std::span<const std::string> names, std::span<int32_t> ids) = 0;
    // Calls member DispId. Args are in source order; NamedIds[j] is the id of
    // the j-th of the last NamedIds.size() arguments. Result is nullptr when
    // no result is wanted. Failures raise EOleException.
    virtual void Invoke(int32_t dispId, uint8_t callType, std::span<const Variant> args,
                        std::span<const int32_t> namedIds, Variant* result) = 0;
};

// The ids of the first NameCount names of Names (each ended by a NUL: the
// member, then its named arguments). The table passed on has the member at
// index 0 and the k-th further name at NameCount - k; DispIds receive the
// ids in that order. An unknown name raises EOleError "Method '%s' not
// supported by automation object" with the member's name.
void OleGetIDsOfNames(IRAI2Dispatch& dispatch, std::string_view names, int nameCount,
                      std::span<int32_t> dispIds);

// Looks up the member and named arguments of Names and calls the member with
// Params converted by the kinds of CallDesc. Result, when given, is cleared
// first and receives the member's value.
void OleDispatchInvoke(Variant* result, IRAI2Dispatch& dispatch, std::string_view names,
                       const TCallDesc& callDesc, std::span<const Variant> params);

// A member read (method call or property get) on the automation value
// Args.Obj, with arguments 0 .. Count - 1; it always gives the member's value
// (HasResult is not consulted).
// Automation errors become error 201 with the member's name; a wide-string
// result becomes a string.
void AutomationGetMember(const std::string& name, Variant& value, TArgs& args);
// A property put of Value on Args.Obj.
void AutomationSetMember(const std::string& name, const Variant& value, TArgs& args);

// ---- Classes by name -------------------------------------------------------

// Makes a new object of an automation class.
using TDispatchFactory = std::function<std::shared_ptr<IRAI2Dispatch>()>;
// Class names compare without regard to ASCII case. An empty factory
// removes the class.
void RegisterAutomationClass(const std::string& className, TDispatchFactory factory);
// The running object of a class, as GetActiveOleObject finds it; nullptr
// removes it.
void RegisterActiveObject(const std::string& className, std::shared_ptr<IRAI2Dispatch> object);
// A new object of the class; EOleError "Invalid class string" for a class
// nobody registered.
std::shared_ptr<IRAI2Dispatch> CreateOleObject(const std::string& className);
// The running object; EOleError "Operation unavailable" when none runs.
std::shared_ptr<IRAI2Dispatch> GetActiveOleObject(const std::string& className);
// The running object, else a new one.
std::shared_ptr<IRAI2Dispatch> GetOleObject(const std::string& className);
