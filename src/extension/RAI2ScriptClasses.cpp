/*
 * Lets scripts read and write the fields of three small classes as properties. Get and Set are
 * templates over a class and a member pointer, both finding their object through Fields, and
 * KV_FIELD turns each member into a getter and a setter row.
 */
#include "extension/RAI2ScriptClasses.h"

#include <iterator>
#include <span>
#include <string>
#include <type_traits>

#include "extension/IRCServers.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"

namespace {

const char* const Unit = "ScriptClasses";
using K = TRAI2MethodKind;

// The object a field is read from or written to; a freed one or none is an
// invalid pointer, another class an invalid cast.
template <class C>
C& Fields(const TArgs& a)
{
    rtl::TObject* obj = VariantToObject(a.Obj);
    auto* self = dynamic_cast<C*>(obj);
    if (!self) {
        // The failed cast has two causes, told apart by obj. Both calls must raise, as the return
        // below would otherwise dereference null.
        if (obj)
            RaiseInvalidCast();
        RaiseInvalidPointer();
    }
    return *self;
}

template <class C, auto Field>
void Get(Variant& r, TArgs& a)
{
    r = Variant(Fields<C>(a).*Field);
}

template <class C, auto Field>
void Set(const Variant& v, TArgs& a)
{
    // The field's own type picks the conversion at compile time. Whatever is not a std::string
    // goes through VarToInteger, so a field of a third type needs a branch here.
    auto& field = Fields<C>(a).*Field;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>)
        field = VarToString(v);
    else
        field = VarToInteger(v);
}

// The member's name becomes the script's property name, so renaming a member changes what scripts
// must write. Kind is given by hand and has to match the member's type.
#define KV_FIELD(C, Name, Kind)                                                  \
    {K::Getter, #Name, Get<C, &C::Name>, nullptr, 0, {}, Kind},                 \
    {                                                                            \
        K::Setter, #Name, nullptr, Set<C, &C::Name>, 0, {}, varEmpty            \
    }

const TRAI2MethodRow VersionFields[] = {
    KV_FIELD(TVersionInfo, Major, varInteger),
    KV_FIELD(TVersionInfo, Minor, varInteger),
    KV_FIELD(TVersionInfo, Release, varInteger),
    KV_FIELD(TVersionInfo, Build, varInteger),
};
const TRAI2MethodRow ServerFields[] = {
    KV_FIELD(TIRCServer, ID, varInteger),
    KV_FIELD(TIRCServer, Address, varString),
    KV_FIELD(TIRCServer, Port, varInteger),
};
const TRAI2MethodRow UserFields[] = {
    KV_FIELD(TIRCUser, Nick, varString),
    KV_FIELD(TIRCUser, Address, varString),
    KV_FIELD(TIRCUser, Level, varInteger),
};

#undef KV_FIELD

} // namespace

void RegisterScriptClassesBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareExternalUnit(Unit);
    const bind::TClassDeclarer declare{adapter, Unit};
    declare(TVersionInfo::StaticClass(), VersionFields);
    declare(TIRCServer::StaticClass(), ServerFields);
    declare(TIRCUser::StaticClass(), UserFields);
}
