#include "extension/RAI2ScriptClasses.h"

#include "core/ExtensionServices.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"

namespace {

const char* const Unit = "ScriptClasses";

// The user an event handed over; a freed one is an invalid pointer.
TIRCUser& UserOf(const TArgs& a)
{
    rtl::TObject* obj = VariantToObject(a.Obj);
    auto* user = dynamic_cast<TIRCUser*>(obj);
    if (!user) {
        if (obj)
            RaiseInvalidCast();
        RaiseInvalidPointer();
    }
    return *user;
}

void Nick(Variant& r, TArgs& a) { r = Variant(UserOf(a).Nick); }
void SetNick(const Variant& v, TArgs& a) { UserOf(a).Nick = VarToString(v); }
void Address(Variant& r, TArgs& a) { r = Variant(UserOf(a).Address); }
void SetAddress(const Variant& v, TArgs& a) { UserOf(a).Address = VarToString(v); }
void Level(Variant& r, TArgs& a) { r = Variant(UserOf(a).Level); }
void SetLevel(const Variant& v, TArgs& a) { UserOf(a).Level = VarToInteger(v); }

} // namespace

void RegisterScriptClassesBindings(TRAI2Adapter& adapter)
{
    const rtl::TClass user = TIRCUser::StaticClass();
    adapter.DeclareExternalUnit(Unit);
    adapter.DeclareClass(Unit, user, "TIRCUser");
    adapter.DeclareGet(user, "Nick", Nick, 0, {}, varString);
    adapter.DeclareSet(user, "Nick", SetNick, 0, {});
    adapter.DeclareGet(user, "Address", Address, 0, {}, varString);
    adapter.DeclareSet(user, "Address", SetAddress, 0, {});
    adapter.DeclareGet(user, "Level", Level, 0, {}, varInteger);
    adapter.DeclareSet(user, "Level", SetLevel, 0, {});
}
