// Script unit "inifiles": TIniFile with its string readers and writers, the
// section readers and the erasers.
#include <memory>

#include "rtl/IniFiles.h"
#include "script/RAI2Bind.h"

using namespace bind;

namespace {

constexpr const char* Unit = "inifiles";
using K = TRAI2MethodKind;

// Every handler below except Create and Free reaches its INI object through this cast of the
// call's target, so it must run on a TIniFile instance.
rtl::TIniFile& Ini(const TArgs& a) { return Self<rtl::TIniFile>(a); }

// There is no instance yet, so Self is not used; the new object is handed over as a temporary
// unique_ptr, and this function keeps no ownership of it.
void Create(Variant& r, TArgs& a) { NewObjectResult(std::make_unique<rtl::TIniFile>(ArgText(a, 0)), a, r); }
// Only an INI object the script made is the script's to free.
void Free(Variant& r, TArgs& a)
{
    FreeScriptObject(a.Obj, a.ObjTyp);
    // The script gets Null as the result, not a reference to the object.
    r = Variant::Null();
}
// For the arguments "Main", "Lang", "en", index 0 is the section, 1 the key and 2 the default.
void ReadString(Variant& r, TArgs& a) { r = Variant(Ini(a).ReadString(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2))); }
// The result parameter is unnamed because nothing is returned; r stays as the caller set it.
void WriteString(Variant&, TArgs& a) { Ini(a).WriteString(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }
void ReadSection(Variant&, TArgs& a)
{
    // The list belongs to the caller and is passed by reference, so the names come back through it
    // and not through r.
    rtl::TStrings& list = ObjectRef<rtl::TStrings>(a, 1);
    Ini(a).ReadSection(ArgText(a, 0), list);
}
void ReadSections(Variant&, TArgs& a)
{
    // With no section argument, the list moves to index 0.
    rtl::TStrings& list = ObjectRef<rtl::TStrings>(a, 0);
    Ini(a).ReadSections(list);
}
void ReadSectionValues(Variant&, TArgs& a)
{
    rtl::TStrings& list = ObjectRef<rtl::TStrings>(a, 1);
    Ini(a).ReadSectionValues(ArgText(a, 0), list);
}
void EraseSection(Variant&, TArgs& a) { Ini(a).EraseSection(ArgText(a, 0)); }
void DeleteKey(Variant&, TArgs& a) { Ini(a).DeleteKey(ArgText(a, 0), ArgText(a, 1)); }
void UpdateFile(Variant&, TArgs& a) { Ini(a).UpdateFile(); }

// The count and types in a row must match the indexes its handler reads: ReadSection declares 2,
// {varString, varObject}, and reads text at 0 and an object at 1.
const TRAI2MethodRow IniFileMembers[] = {
    {K::Getter, "Create", Create, nullptr, 1, {varString}, varEmpty, "FileName -> TIniFile"},
    {K::Getter, "free", Free, nullptr, 0, {}, varEmpty, ""},
    {K::Getter, "ReadString", ReadString, nullptr, 3, {varString, varString, varString}, varEmpty, "Section, Ident, Default -> string"},
    {K::Getter, "WriteString", WriteString, nullptr, 3, {varString, varString, varString}, varEmpty, "Section, Ident, Value"},
    {K::Getter, "ReadSection", ReadSection, nullptr, 2, {varString, varObject}, varEmpty, "Section, Strings: TStrings"},
    {K::Getter, "ReadSections", ReadSections, nullptr, 1, {varObject}, varEmpty, "Strings: TStrings"},
    {K::Getter, "ReadSectionValues", ReadSectionValues, nullptr, 2, {varString, varObject}, varEmpty, "Section, Strings: TStrings"},
    {K::Getter, "EraseSection", EraseSection, nullptr, 1, {varString}, varEmpty, "Section"},
    {K::Getter, "DeleteKey", DeleteKey, nullptr, 2, {varString, varString}, varEmpty, "Section, Ident"},
    {K::Getter, "UpdateFile", UpdateFile, nullptr, 0, {}, varEmpty, ""},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(IniFileMembers) == 10);

} // namespace

void RegisterIniFilesBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareClass(Unit, rtl::TIniFile::StaticClass(), "TIniFile");
    // The members are tied to the class by the same StaticClass() as above; the unit name is given
    // only there.
    adapter.DeclareMethods(rtl::TIniFile::StaticClass(), IniFileMembers);
}
