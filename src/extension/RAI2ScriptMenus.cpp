/*
 * Connects script calls to the menu items of the script pop-ups, which are QAction objects that
 * scripts know by number. Adding returns that number, and the calls that change, remove or query
 * an item pass it back through OnItem, which does the lookup. The callbacks keep no state of their
 * own.
 */
#include "extension/RAI2ScriptMenus.h"

#include <QAction>

#include "extension/ScriptMenus.h"
#include "script/RAI2Bind.h"

using namespace bind;

namespace {

const char* const Unit = "ScriptMenus";

void AddMenuItem(Variant& r, TArgs& a) { r = Variant(AddScriptMenuItem(ArgInt(a, 0), ArgText(a, 1), ArgText(a, 2))); }

void AddMenuItemEx(Variant& r, TArgs& a)
{
    // Arguments 3 to 10 fill this record in order, while 0 to 2 name the menu, caption and
    // procedure as in AddMenuItem. GroupIndex wraps when it doesn't fit a byte: 300 becomes 44 and
    // -1 becomes 255.
    TScriptMenuItemEx ex;
    ex.BitmapFile = ArgText(a, 3);
    ex.Enabled = ArgBool(a, 4);
    ex.Checked = ArgBool(a, 5);
    ex.Default = ArgBool(a, 6);
    ex.RadioItem = ArgBool(a, 7);
    // Kept to its low byte.
    ex.GroupIndex = uint8_t(ArgInt(a, 8));
    ex.Visible = ArgBool(a, 9);
    ex.ImageIndex = ArgInt(a, 10);
    r = Variant(AddScriptMenuItemEx(ArgInt(a, 0), ArgText(a, 1), ArgText(a, 2), ex));
}

void ClearMenu(Variant&, TArgs& a) { ClearScriptMenu(ArgInt(a, 0)); }

// The calls on an ID that names no item do nothing.
template <class F>
void OnItem(TArgs& a, F&& f)
{
    // With no such item f never runs, so the remaining arguments are not read either. f runs
    // before OnItem returns, which is why the callers' lambdas may capture by reference.
    if (QAction* item = FindScriptMenuItem(ArgInt(a, 0)))
        f(*item);
}

// Only exactly 1 enables the item; 0, 2 and -1 all disable it. Checked and visible follow the same
// rule.
void SetMenuEnabled(Variant&, TArgs& a) { OnItem(a, [&](QAction& i) { i.setEnabled(ArgInt(a, 1) == 1); }); }
void SetMenuChecked(Variant&, TArgs& a) { OnItem(a, [&](QAction& i) { SetScriptMenuChecked(&i, ArgInt(a, 1) == 1); }); }
void SetMenuVisible(Variant&, TArgs& a) { OnItem(a, [&](QAction& i) { i.setVisible(ArgInt(a, 1) == 1); }); }
// The item must not be used after this call, and OnItem does not touch it again.
void RemoveMenuItem(Variant&, TArgs& a) { OnItem(a, [](QAction& i) { RemoveScriptMenuItem(&i); }); }
void SetMenuCaption(Variant&, TArgs& a)
{
    OnItem(a, [&](QAction& i) { SetScriptMenuCaption(&i, ArgText(a, 1)); });
}
void MenuChecked(Variant& r, TArgs& a)
{
    // Set first, so an unknown ID answers False instead of leaving the result as it was.
    r = Variant(false);
    OnItem(a, [&](QAction& i) { r = Variant(ScriptMenuChecked(&i)); });
}

// Short names that keep the kind lists of the table below on one line.
constexpr TVarKind I = varInteger;
constexpr TVarKind S = varString;
constexpr TVarKind B = varBoolean;

const TRAI2FunctionRow Functions[] = {
    {"AddMenuItem", AddMenuItem, 3, {I, S, S}, varEmpty, "Menu, Caption, ProcName -> Integer"},
    {"AddMenuItemEx", AddMenuItemEx, 11, {I, S, S, varEmpty, B, B, B, B, I, B, I}, varEmpty, "Menu, Caption, ProcName, BitmapFile: string, Enabled, Checked, Default, RadioItem, GroupIndex, Visible, ImageIndex -> Integer"},
    {"ClearMenu", ClearMenu, 1, {I}, varEmpty, "Menu"},
    {"SetMenuEnabled", SetMenuEnabled, 2, {I, I}, varEmpty, "ID, Value"},
    {"SetMenuChecked", SetMenuChecked, 2, {I, I}, varEmpty, "ID, Value"},
    {"SetMenuVisible", SetMenuVisible, 2, {I, I}, varEmpty, "ID, Value"},
    {"RemoveMenuItem", RemoveMenuItem, 1, {I}, varEmpty, "ID"},
    {"SetMenuCaption", SetMenuCaption, 2, {I, S}, varEmpty, "ID, Caption"},
    {"MenuChecked", MenuChecked, 1, {I}, varEmpty, "ID -> Boolean"},
};

} // namespace

void RegisterScriptMenusBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareExternalUnit(Unit);
    adapter.DeclareFunctions(Unit, Functions);
}
