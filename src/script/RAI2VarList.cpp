/*
 * Keeps script variables in a vector, oldest first, and searches it from the back so that a newer
 * variable hides an older one of the same name. Additions end in NewVar, which takes its entry
 * from the spares that DropFrom and RemoveFrom fill. Before a value is replaced or dropped,
 * Changing hands the old one to a watcher. Additions and removals raise FVersion, which tells
 * holders of an index that it may no longer fit.
 */
#include "script/RAI2VarList.h"

#include <algorithm>
#include <utility>

#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Spares.h"

namespace {

// Spare entries are few: as many as one list of locals needs.
constexpr size_t MaxSpareVars = 16;

} // namespace

void TRAI2VarList::AddVar(std::string unitName, std::string identifier, const Variant& value,
                          TVarKind kind, std::string typeName)
{
    // With an empty unit name this finds the name in any unit, so such a variable is refused even
    // if only another unit has it.
    if (FindVar(unitName, identifier))
        RaiseScriptError(ieRedeclared, -1, identifier);
    PushVar(std::move(unitName), std::move(identifier), value, kind, std::move(typeName));
}

void TRAI2VarList::AddPlain(std::string_view identifier, const Variant& value, TVarKind kind)
{
    if (FindVar({}, identifier))
        RaiseScriptError(ieRedeclared, -1, std::string(identifier));
    TRAI2Var& var = NewVar(kind, value);
    // A spare entry may still carry its former names, and NewVar sets only kind and value, so all
    // three are overwritten.
    var.UnitName.clear();
    var.Identifier.assign(identifier);
    var.TypeName.clear();
}

void TRAI2VarList::PushVar(std::string unitName, std::string identifier, const Variant& value,
                           TVarKind kind, std::string typeName)
{
    TRAI2Var& var = NewVar(kind, value);
    var.UnitName = std::move(unitName);
    var.Identifier = std::move(identifier);
    var.TypeName = std::move(typeName);
}

TRAI2Var& TRAI2VarList::NewVar(TVarKind kind, const Variant& value)
{
    std::unique_ptr<TRAI2Var> var = TakeSpare(FSpare);
    var->Kind = kind;
    // The value is copied before the entry joins the list, so a copy that throws leaves the list
    // unchanged.
    var->Value = value;
    FVars.push_back(std::move(var));
    ++FVersion;
    return *FVars.back();
}

void TRAI2VarList::Clear() { DropFrom(0); }

void TRAI2VarList::DropFrom(int index)
{
    // Starts at 0 because the older values are emptied too: with five variables, DropFrom(2)
    // empties all five, passes on entries 2 to 4 and leaves 0 and 1 with their names.
    for (size_t i = 0; i < FVars.size(); ++i) {
        FVars[i]->Changing();
        FVars[i]->Value.Drop();
        if (static_cast<int>(i) >= index)
            KeepSpare(FSpare, std::move(FVars[i]), MaxSpareVars);
    }
    FVars.resize(std::min(FVars.size(), static_cast<size_t>(std::max(index, 0))));
    ++FVersion;
}

void TRAI2VarList::RemoveFrom(int index)
{
    // Clamped at both ends: a negative index removes everything, and one past the end nothing.
    // Without the upper bound the resize would add null entries.
    const size_t keep = std::min(FVars.size(), static_cast<size_t>(std::max(index, 0)));
    for (size_t i = keep; i < FVars.size(); ++i) {
        FVars[i]->Changing();
        FVars[i]->Value.Drop();
        KeepSpare(FSpare, std::move(FVars[i]), MaxSpareVars);
    }
    FVars.resize(keep);
    ++FVersion;
}

int TRAI2VarList::IndexOf(std::string_view identifier) const
{
    for (int i = static_cast<int>(FVars.size()) - 1; i >= 0; --i)
        if (rtl::SameText(FVars[i]->Identifier, identifier))
            return i;
    return -1;
}

const TRAI2Var* TRAI2VarList::FindVar(std::string_view unitName, std::string_view identifier) const
{
    for (auto it = FVars.rbegin(); it != FVars.rend(); ++it)
        if (rtl::SameText((*it)->Identifier, identifier) &&
            (unitName.empty() || rtl::SameText((*it)->UnitName, unitName)))
            return it->get();
    return nullptr;
}

TRAI2Var* TRAI2VarList::FindVar(std::string_view unitName, std::string_view identifier)
{
    // as_const selects the const overload; without it this function would call itself forever.
    return const_cast<TRAI2Var*>(std::as_const(*this).FindVar(unitName, identifier));
}

bool TRAI2VarList::DeleteVar(std::string_view unitName, std::string_view identifier)
{
    const TRAI2Var* var = FindVar(unitName, identifier);
    if (!var)
        return false;
    // FindVar gives the entry, not its position, so the owning slot is found again by address.
    for (auto it = FVars.begin(); it != FVars.end(); ++it)
        if (it->get() == var) {
            (*it)->Changing();
            FVars.erase(it);
            ++FVersion;
            break;
        }
    return true;
}

bool TRAI2VarList::GetVarValue(std::string_view identifier, Variant& value, std::string_view unitName) const
{
    const TRAI2Var* var = FindVar(unitName, identifier);
    if (!var)
        return false;
    value = var->Value;
    return true;
}

bool TRAI2VarList::SetVarValue(std::string_view identifier, const Variant& value)
{
    TRAI2Var* var = FindVar({}, identifier);
    if (!var)
        return false;
    Store(*var, value);
    return true;
}

void TRAI2VarList::StoreConverted(TRAI2Var& var, const Variant& value)
{
    // A constant always gets here: an Integer constant has kind 0x8003, which never equals a
    // value's kind 3 in TakesAsIs.
    if (var.Kind & varConstant)
        RaiseScriptError(ieConstantAssigned, -1, var.Identifier);
    // Converting first means that a failed conversion leaves both the variable and its watcher
    // untouched. A by-reference Integer, 0x4003, converts to kind 3.
    Variant converted = ConvertToKind(value, var.Kind & ~varByRef);
    var.Changing();
    var.Value = std::move(converted);
}
