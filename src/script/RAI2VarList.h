// Script variables and their owning list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/RAI2Values.h"

// The value a variable had before it first changed, while someone watches it.
struct TRAI2Before {
    Variant Value;
    bool Changed = false;
};

struct TRAI2Var {
    std::string UnitName;
    std::string Identifier;
    std::string TypeName;
    TVarKind Kind = varEmpty;  // may carry varByRef
    Variant Value;
    // Set while an append waits on calls that might change the variable.
    TRAI2Before* Watch = nullptr;

    // Before Value changes or the variable goes: the watcher gets the old value.
    void Changing()
    {
        if (!Watch)
            return;
        Watch->Value = Value;
        Watch->Changed = true;
        Watch = nullptr;
    }
};

// Variables by unit and name (ASCII case ignored); searches find the newest
// first.
class TRAI2VarList {
public:
    // Raises 111 when the unit already has a variable of that name.
    void AddVar(std::string unitName, std::string identifier, const Variant& value, TVarKind kind,
                std::string typeName);
    // Adds a variable that hides any older one of the same name until it is
    // deleted again (DeleteVar removes the newest).
    void PushVar(std::string unitName, std::string identifier, const Variant& value, TVarKind kind,
                 std::string typeName);
    // AddVar without unit or type name, reusing the storage of a spare entry.
    void AddPlain(std::string_view identifier, const Variant& value, TVarKind kind);
    // An empty UnitName matches every unit.
    TRAI2Var* FindVar(std::string_view unitName, std::string_view identifier);
    const TRAI2Var* FindVar(std::string_view unitName, std::string_view identifier) const;
    bool DeleteVar(std::string_view unitName, std::string_view identifier);

    // Reads the newest variable of that name in UnitName (any unit when empty).
    bool GetVarValue(std::string_view identifier, Variant& value, std::string_view unitName = {}) const;
    // Stores into the newest variable of that name in any unit: unchanged
    // when it is declared any value (0, 12) or has the value's kind, else
    // converted to its declared kind. A constant raises error 112.
    bool SetVarValue(std::string_view identifier, const Variant& value);

    // Values are dropped at once; the emptied entries serve later variables.
    void Clear();
    // Drops the variables from Index on as Clear does, and the values of
    // the older ones, which keep their names.
    void DropFrom(int index);
    // Drops the variables from Index on as Clear does; the older ones stay
    // as they are.
    void RemoveFrom(int index);
    // A new value and kind for the variable at Index (counted from the
    // oldest), as if it were added anew.
    void Refill(int index, const Variant& value, TVarKind kind)
    {
        TRAI2Var& var = *FVars[size_t(index)];
        var.Changing();
        var.Kind = kind;
        var.Value = value;
        ++FVersion;
    }
    void Refill(int index, Variant&& value, TVarKind kind)
    {
        TRAI2Var& var = *FVars[size_t(index)];
        var.Changing();
        var.Kind = kind;
        var.Value = std::move(value);
        ++FVersion;
    }
    // The index of the newest variable of that name in any unit, -1 for none.
    // Indexes count from the oldest and hold until Version changes.
    int IndexOf(std::string_view identifier) const;
    TRAI2Var& At(int index) { return *FVars[index]; }
    // Bumped by every addition and removal.
    uint64_t Version() const { return FVersion; }
    // Whether Var takes Value as it is: declared any value, or of its kind.
    static bool TakesAsIs(const TRAI2Var& var, const Variant& value)
    {
        return var.Kind == varEmpty || var.Kind == varVariant || var.Kind == value.Kind();
    }
    // Stores as SetVarValue does into that variable.
    static void Store(TRAI2Var& var, const Variant& value)
    {
        if (TakesAsIs(var, value)) {
            var.Changing();
            var.Value = value;
        } else {
            StoreConverted(var, value);
        }
    }
    int Count() const { return static_cast<int>(FVars.size()); }
    // Index 0 is the newest.
    const TRAI2Var& operator[](int index) const { return *FVars[FVars.size() - 1 - index]; }

private:
    static void StoreConverted(TRAI2Var& var, const Variant& value);
    // A new newest entry, a spare one when there is one.
    TRAI2Var& NewVar(TVarKind kind, const Variant& value);

    std::vector<std::unique_ptr<TRAI2Var>> FVars;  // oldest first
    std::vector<std::unique_ptr<TRAI2Var>> FSpare;
    uint64_t FVersion = 0;
};
