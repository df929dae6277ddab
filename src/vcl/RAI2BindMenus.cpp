/*
 * Makes the menu classes and shortcut helpers usable from scripts, under the unit name "Menus".
 * Four static tables map script member names to small lambdas; each lambda takes the native object
 * from the call's arguments through a Self helper, converts the script values, calls the native
 * method and writes any result back into a Variant. Free functions cover shortcut packing, text
 * conversion and the creation of items and separator lines. RegisterMenusBindings hands the tables
 * and functions to an adapter, then registers three of the classes and their factories with the
 * rtl class registry, so nothing here takes effect until it is called.
 */
#include "vcl/RAI2BindMenus.h"

#include <memory>

#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "vcl/Menus.h"

using namespace bind;
using namespace vcl;

namespace {

// Passed with each declaration below, so the classes and functions all land in the same script
// unit. G and S wrap the lambdas in the function type that the getter or setter column of a row
// expects.
constexpr const char* Unit = "Menus";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// Shared by the ShortCut property, ShortCutToKey, ShortCutToText and NewItem, so they all apply
// the same range 0 to 0xFFFF. The range goes through Within before the cast, because a bare cast
// would not report a value that does not fit.
TShortCut ShortCutOf(const Variant& v) { return TShortCut(Within(v, 0, 0xFFFF)); }

// ---- TMenuItem --------------------------------------------------------------------

TMenuItem& Item(const TArgs& a) { return Self<TMenuItem>(a); }

// A row holds kind, name, getter, setter, parameter count, parameter types and result type.
// Methods are entered as K::Getter too, with the arguments in TArgs. Setter rows give a count of 0
// because the assigned value arrives separately as v. A property without a Setter row, such as
// Command, Handle, Count, Items or Parent, has no write path here. Break and GroupIndex are
// range-limited before their casts; 255 is the largest value a uint8_t holds.
const TRAI2MethodRow MenuItemMembers[] = {
    {K::Getter, "Create", Create<TMenuItem>, nullptr, 1, One, varEmpty},
    {K::Getter, "Insert",
     G([](Variant&, TArgs& a) {
         // Self, index and item are read in separate steps to fix their order. Written as two
         // arguments of one call, the index and the item could be converted in either order, and
         // so could their errors.
         TMenuItem& self = Item(a);
         const int index = ArgInt(a, 0);
         self.Insert(index, &ObjectRef<TMenuItem>(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "Delete", G([](Variant&, TArgs& a) { Item(a).Delete(ArgInt(a, 0)); }), nullptr, 1, One, varEmpty},
    {K::Getter, "Click", G([](Variant&, TArgs& a) { Item(a).Click(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "IndexOf",
     G([](Variant& r, TArgs& a) {
         TMenuItem& self = Item(a);
         // ObjectArg gives a pointer, while Insert, Add and Remove use ObjectRef, which gives a
         // reference. Any null that ObjectArg yields therefore goes on to IndexOf, as nothing here
         // tests for it.
         r = Int(self.IndexOf(ObjectArg<TMenuItem>(a, 0)));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Add",
     G([](Variant&, TArgs& a) {
         TMenuItem& self = Item(a);
         // Taking the address of a reference means that Add is handed an actual item, never a null
         // pointer.
         self.Add(&ObjectRef<TMenuItem>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Remove",
     G([](Variant&, TArgs& a) {
         TMenuItem& self = Item(a);
         self.Remove(&ObjectRef<TMenuItem>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Command", G([](Variant& r, TArgs& a) { r = WordResult(Item(a).Command()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Item(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Count", G([](Variant& r, TArgs& a) { r = Int(Item(a).Count()); }), nullptr, 0, {}, varEmpty},
    {K::IndexedGetter, "Items", G([](Variant& r, TArgs& a) { HostObjectResult(Item(a).Items(ArgInt(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "MenuIndex", G([](Variant& r, TArgs& a) { r = Int(Item(a).MenuIndex()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "MenuIndex", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetMenuIndex(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Parent", G([](Variant& r, TArgs& a) { HostObjectResult(Item(a).Parent(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Break", G([](Variant& r, TArgs& a) { r = ByteResult(Item(a).Break()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Break", nullptr,
     S([](const Variant& v, TArgs& a) { Item(a).SetBreak(TMenuBreak(Within(v, mbNone, mbBarBreak))); }), 0, {},
     varEmpty},
    {K::Getter, "Caption", G([](Variant& r, TArgs& a) { r = Variant(Item(a).Caption()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Caption", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetCaption(VarToString(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Checked", G([](Variant& r, TArgs& a) { r = Variant(Item(a).Checked()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Checked", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetChecked(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Default", G([](Variant& r, TArgs& a) { r = Variant(Item(a).Default()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Default", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetDefault(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Enabled", G([](Variant& r, TArgs& a) { r = Variant(Item(a).Enabled()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Enabled", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetEnabled(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "GroupIndex", G([](Variant& r, TArgs& a) { r = ByteResult(Item(a).GroupIndex()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "GroupIndex", nullptr,
     S([](const Variant& v, TArgs& a) { Item(a).SetGroupIndex(uint8_t(Within(v, 0, 255))); }), 0, {}, varEmpty},
    {K::Getter, "HelpContext", G([](Variant& r, TArgs& a) { r = Int(Item(a).HelpContext()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "HelpContext", nullptr,
     S([](const Variant& v, TArgs& a) { Item(a).SetHelpContext(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "Hint", G([](Variant& r, TArgs& a) { r = Variant(Item(a).Hint()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Hint", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetHint(VarToString(v)); }), 0, {},
     varEmpty},
    {K::Getter, "RadioItem", G([](Variant& r, TArgs& a) { r = Variant(Item(a).RadioItem()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "RadioItem", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetRadioItem(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "ShortCut", G([](Variant& r, TArgs& a) { r = WordResult(Item(a).ShortCut()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ShortCut", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetShortCut(ShortCutOf(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Visible", G([](Variant& r, TArgs& a) { r = Variant(Item(a).Visible()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Visible", nullptr, S([](const Variant& v, TArgs& a) { Item(a).SetVisible(VarToBoolean(v)); }), 0,
     {}, varEmpty},
};
// Stops the build when a row is added or dropped without updating the number. A property that can
// be read and written counts as two rows.
static_assert(std::size(MenuItemMembers) == 36);

// ---- TMenu ------------------------------------------------------------------------

TMenu& Menu(const TArgs& a) { return Self<TMenu>(a); }

// There is no Create row, so this table gives scripts no way to construct a plain TMenu. Items is
// an ordinary getter that returns one object, unlike the indexed Items of TMenuItem.
const TRAI2MethodRow MenuMembers[] = {
    {K::Getter, "DispatchCommand",
     G([](Variant& r, TArgs& a) {
         TMenu& self = Menu(a);
         // The range matches the uint16_t parameter. With the cast alone, 0x10005 would turn into
         // command 5 and could fire an unrelated item.
         r = Variant(self.DispatchCommand(uint16_t(Within(Arg(a, 0), 0, 0xFFFF))));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "DispatchPopup", G([](Variant& r, TArgs& a) { r = Variant(Menu(a).DispatchPopup(ArgInt(a, 0))); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "FindItem",
     G([](Variant& r, TArgs& a) {
         const TMenu& self = Menu(a);
         const int32_t value = ArgInt(a, 0);
         // The bounds are the first and last kinds accepted. An enumerator added after fkShortCut
         // stays out of reach of scripts until the upper bound is moved.
         const auto kind = TFindItemKind(Within(Arg(a, 1), fkCommand, fkShortCut));
         HostObjectResult(self.FindItem(value, kind), r);
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "GetHelpContext",
     G([](Variant& r, TArgs& a) {
         const TMenu& self = Menu(a);
         r = Int(self.GetHelpContext(ArgInt(a, 0), ArgBool(a, 1)));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Menu(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "WindowHandle", G([](Variant& r, TArgs& a) { r = Int(Menu(a).WindowHandle()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "WindowHandle", nullptr,
     S([](const Variant& v, TArgs& a) { Menu(a).SetWindowHandle(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "Items", G([](Variant& r, TArgs& a) { HostObjectResult(Menu(a).Items(), r); }), nullptr, 0, {},
     varEmpty},
};
static_assert(std::size(MenuMembers) == 8);

// ---- TMainMenu --------------------------------------------------------------------

TMainMenu& MainMenu(const TArgs& a) { return Self<TMainMenu>(a); }

// Lists only what TMainMenu adds; members such as Items, FindItem and Handle are declared once, in
// the TMenu table.
const TRAI2MethodRow MainMenuMembers[] = {
    {K::Getter, "Create", Create<TMainMenu>, nullptr, 1, One, varEmpty},
    {K::Getter, "Merge",
     G([](Variant&, TArgs& a) {
         TMainMenu& self = MainMenu(a);
         // Passes a pointer rather than a reference, so how a null menu is treated is up to Merge.
         // Unmerge works the same way.
         self.Merge(ObjectArg<TMainMenu>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Unmerge",
     G([](Variant&, TArgs& a) {
         TMainMenu& self = MainMenu(a);
         self.Unmerge(ObjectArg<TMainMenu>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "AutoMerge", G([](Variant& r, TArgs& a) { r = Variant(MainMenu(a).AutoMerge()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "AutoMerge", nullptr,
     S([](const Variant& v, TArgs& a) { MainMenu(a).SetAutoMerge(VarToBoolean(v)); }), 0, {}, varEmpty},
};
static_assert(std::size(MainMenuMembers) == 5);

// ---- TPopupMenu -------------------------------------------------------------------

TPopupMenu& PopupMenu(const TArgs& a) { return Self<TPopupMenu>(a); }

// PopupComponent accepts an object of type rtl::TComponent, not just menu classes. Alignment is
// limited to paLeft through paCenter before the cast to the enumeration.
const TRAI2MethodRow PopupMenuMembers[] = {
    {K::Getter, "Create", Create<TPopupMenu>, nullptr, 1, One, varEmpty},
    {K::Getter, "Popup", G([](Variant&, TArgs& a) { PopupMenu(a).Popup(ArgInt(a, 0), ArgInt(a, 1)); }), nullptr, 2,
     Two, varEmpty},
    {K::Getter, "PopupComponent", G([](Variant& r, TArgs& a) { HostObjectResult(PopupMenu(a).PopupComponent(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "PopupComponent", nullptr,
     S([](const Variant& v, TArgs& a) { PopupMenu(a).SetPopupComponent(ValueAs<rtl::TComponent>(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Alignment", G([](Variant& r, TArgs& a) { r = ByteResult(PopupMenu(a).Alignment()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "Alignment", nullptr,
     S([](const Variant& v, TArgs& a) { PopupMenu(a).SetAlignment(TPopupAlignment(Within(v, paLeft, paCenter))); }),
     0, {}, varEmpty},
    {K::Getter, "AutoPopup", G([](Variant& r, TArgs& a) { r = Variant(PopupMenu(a).AutoPopup()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "AutoPopup", nullptr,
     S([](const Variant& v, TArgs& a) { PopupMenu(a).SetAutoPopup(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "HelpContext", G([](Variant& r, TArgs& a) { r = Int(PopupMenu(a).HelpContext()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "HelpContext", nullptr,
     S([](const Variant& v, TArgs& a) { PopupMenu(a).SetHelpContext(VarToInteger(v)); }), 0, {}, varEmpty},
};
static_assert(std::size(PopupMenuMembers) == 10);

// ---- functions --------------------------------------------------------------------

void ShortCutFunction(Variant& r, TArgs& a)
{
    const int32_t key = ArgInt(a, 0);
    const uint32_t shift = VariantToSet(Arg(a, 1));
    // A negative key is replaced by 0x100, one past the single-byte range, instead of wrapping
    // around: -1 would otherwise become 0xFFFFFFFF. A key of 65 passes through as 65.
    r = WordResult(vcl::ShortCut(key < 0 ? 0x100 : uint32_t(key), shift));
}

// ShortCutToKey(ShortCut, var Key, var Shift).
void ShortCutToKeyFunction(Variant&, TArgs& a)
{
    const TShortCut shortCut = ShortCutOf(Arg(a, 0));
    // Shift starts from the caller's current value, so that variable must already convert to a
    // set. Key starts at 0 and its incoming value is never read.
    uint32_t shift = VariantToSet(Arg(a, 2));
    uint16_t key = 0;
    vcl::ShortCutToKey(shortCut, key, shift);
    // Results go back through argument slots 1 and 2, after the call has filled both locals. The
    // function result r is left untouched.
    a.Values[1] = Int(key);
    SetToVariant(shift, a.Values[2]);
}

// NewItem(ACaption, AShortCut, AChecked, AEnabled, AOnClick, hCtx, AName);
// AOnClick is not used.
void NewItemFunction(Variant& r, TArgs& a)
{
    // All arguments are converted before the item is created, so a failed conversion leaves no
    // half-built item behind. Slot 4 is skipped, which is why the help context is read from 5 and
    // the name from 6.
    const std::string caption = ArgText(a, 0);
    const TShortCut shortCut = ShortCutOf(Arg(a, 1));
    const bool checked = ArgBool(a, 2), enabled = ArgBool(a, 3);
    const int32_t helpContext = ArgInt(a, 5);
    const std::string name = ArgText(a, 6);
    // The unique_ptr takes ownership of the raw pointer at once and is then handed to
    // NewObjectResult, which receives the arguments as well as the result.
    NewObjectResult(std::unique_ptr<TMenuItem>(NewItem(caption, shortCut, checked, enabled, helpContext, name)), a,
                    r);
}

} // namespace

void RegisterMenusBindings(TRAI2Adapter& adapter)
{
    // Carries the adapter and unit name, so the calls below need just a class and its table. The
    // tables have static storage, so their rows outlive this function.
    const TClassDeclarer declare{adapter, Unit};
    // Declared directly on the adapter because it has no member table.
    adapter.DeclareClass(Unit, EMenuError::StaticClass(), "EMenuError");
    declare(TMenuItem::StaticClass(), MenuItemMembers);
    declare(TMenu::StaticClass(), MenuMembers);
    declare(TMainMenu::StaticClass(), MainMenuMembers);
    declare(TPopupMenu::StaticClass(), PopupMenuMembers);

    adapter.DeclareFunction(Unit, "ShortCut", ShortCutFunction, 2, Two, varEmpty);
    // The varByRef entries must line up with slots 1 and 2, the ones ShortCutToKeyFunction writes
    // to.
    adapter.DeclareFunction(Unit, "ShortCutToKey", ShortCutToKeyFunction, 3, {varEmpty, varByRef, varByRef},
                            varEmpty);
    adapter.DeclareFunction(
        Unit, "ShortCutToText", [](Variant& r, TArgs& a) { r = Variant(ShortCutToText(ShortCutOf(Arg(a, 0)))); }, 1,
        One, varEmpty);
    adapter.DeclareFunction(
        Unit, "TextToShortCut", [](Variant& r, TArgs& a) { r = WordResult(TextToShortCut(ArgText(a, 0))); }, 1, One,
        varEmpty);
    // Seven types for seven parameters, including the unused fifth; removing it would shift the
    // indexes NewItemFunction reads.
    adapter.DeclareFunction(Unit, "NewItem", NewItemFunction, 7,
                            {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty);
    adapter.DeclareFunction(
        Unit, "NewLine", [](Variant& r, TArgs& a) { NewObjectResult(std::unique_ptr<TMenuItem>(NewLine()), a, r); }, 0,
        {}, varEmpty);

    // TMenu is left out here and has no factory below, in line with its table lacking a Create
    // row.
    rtl::RegisterClasses({TMainMenu::StaticClass(), TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
    // Factories take no owner, unlike the script Create with its one argument. Each returns a raw
    // pointer from new, so the object belongs to whoever calls the factory. The cast gives the
    // lambda the base pointer as its return type.
    rtl::RegisterClassFactory(TMainMenu::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new TMainMenu); });
    rtl::RegisterClassFactory(TPopupMenu::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new TPopupMenu); });
    rtl::RegisterClassFactory(TMenuItem::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new TMenuItem); });
}
