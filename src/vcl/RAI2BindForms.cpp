/*
 * Gives scripts the forms side of the VCL: scroll bars and boxes, forms, data modules, the screen
 * and application objects, some free functions and the form events. Script calls come in through
 * row tables, whose functions fetch the object, convert the arguments and pass the result back;
 * events go the other way, from the VCL through TRAI2FormsEvent into a script routine. Ownership
 * is the point to watch: objects that a script creates are recorded as the script's, and forms
 * that belong to the application also get an unload guard, while objects that already live in the
 * host are only referred to. RegisterFormsBindings declares everything under one unit name and
 * installs the class factories that Application.CreateForm relies on.
 */
#include "vcl/RAI2BindForms.h"

#include <memory>

#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Event.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

using namespace bind;
using namespace vcl;

namespace {

// Used for the classes, constants, functions and event types alike, so a script finds them all in
// one unit.
constexpr const char* Unit = "Forms";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// ---- the event bridge ----------------------------------------------------------------

// The bridge of the form and application event types: packs the event's
// arguments, runs the script routine, and reads the var argument back from
// the call's block. A routine that raises leaves the var value as it was.
class TRAI2FormsEvent : public TRAI2Event,
                        public TCloseMethod,
                        public TCloseQueryMethod,
                        public TMessageMethod,
                        public TExceptionMethod,
                        public TIdleMethod,
                        public TShowHintMethod {
    // One object implements all six handler interfaces, so a single class can stand behind each
    // name in EventTypes. The constructors are inherited unchanged from TRAI2Event, and the bridge
    // adds no state of its own.
    RTL_CLASS(TRAI2FormsEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;

    // Action travels as a byte and comes back through Within, which is given caNone and caMinimize
    // as its limits, before the cast to the enumeration. If the routine sets Action to caFree,
    // that value is read from slot 1 and becomes the form's close action.
    void Close(rtl::TObject* Sender, TCloseAction& Action) override
    {
        // The order must be that of the event's parameters: Sender in slot 0, the var parameter in
        // slot 1. The read-back below relies on the same position.
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant::Byte(uint8_t(Action));
        // Receives the argument block of the call. The array p is only the input, so without this
        // block a change that the script makes to the var parameter would not reach the caller.
        TArgs args;
        Call(p, &args);
        Action = TCloseAction(Within(args.Values[1], caNone, caMinimize));
    }
    // The current CanClose goes in as the starting value, so a routine that does not touch it
    // leaves the answer unchanged. With true going in and the script assigning False, slot 1 holds
    // False and the form is told not to close.
    void CloseQuery(rtl::TObject* Sender, bool& CanClose) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant(CanClose);
        TArgs args;
        Call(p, &args);
        // Comes after the call on purpose: an exception from the script skips this assignment.
        CanClose = VarToBoolean(args.Values[1]);
    }
    void Message() override { RaiseNotImplemented("TMessageEvent"); }
    // Neither parameter is a var parameter, so nothing is read back after the call. The exception
    // is passed as an ordinary object, next to the sender.
    void ExceptionEvent(rtl::TObject* Sender, rtl::TObject* E) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(E, p[1]);
        TArgs args;
        Call(p, &args);
    }
    // Works like CloseQuery, with Done as the value that goes in and comes out. In the VCL, Done
    // left true lets the application wait for the next message, while false asks for further idle
    // calls.
    void Idle(rtl::TObject* Sender, bool& Done) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant(Done);
        TArgs args;
        Call(p, &args);
        Done = VarToBoolean(args.Values[1]);
    }
    void ShowHint(std::string&, bool&, THintInfo&) override { RaiseNotImplemented("TShowHintEvent"); }
};

// ---- helpers ---------------------------------------------------------------------

template <class T>
T& RefOf(const Variant& v)
{
    // For setters whose C++ side takes a reference, such as those of the scroll bars, IconFont and
    // Icon. Nil has no meaning there, so a null pointer is turned into the script's error for a
    // missing object. Properties that may be cleared call ValueAs directly and pass the null on.
    T* obj = ValueAs<T>(v);
    if (!obj)
        RaiseNoObject();
    return *obj;
}

// A script's form or data module; one owned by the application object (which
// lives with the program) is freed with the script all the same.
void NewComponentResult(std::unique_ptr<rtl::TComponent> made, TArgs& a, Variant& r)
{
    // Taken before the move below, after which made is empty and could no longer be asked for its
    // object.
    rtl::TComponent* component = made.get();
    // From here on the object belongs to the script's result, and component is only a plain
    // pointer used for the checks.
    NewObjectResult(std::move(made), a, r);
    auto* form = dynamic_cast<TCustomForm*>(component);
    // The cast is null for a data module or a scroll box, so only forms can get a guard. A form
    // with another owner, or with none, needs none either, since only the application's ownership
    // would keep it alive past the script.
    if (form && component->Owner() == &vcl::Application()) {
        // Needed only because ScriptObjectResult wants a variant to fill; nobody reads it. What
        // counts is that the guard becomes an object of the script, so that it goes when the
        // script goes and takes the form with it.
        Variant guard;
        ScriptObjectResult(NewUnloadGuard(*form), a, guard);
    }
}

// Create(AOwner) of a form, data module or other component of the unit.
template <class T>
void CreateGuarded(Variant& r, TArgs& a)
{
    // The owner is converted before the component is built, so an error in the conversion leaves
    // nothing to clean up.
    NewComponentResult(std::make_unique<T>(ObjectArg<rtl::TComponent>(a, 0)), a, r);
}
// Goes through the static CreateNew of the class, which in the VCL builds a form without loading
// its form resource. The second argument is fixed at 0, so a script passes only the owner; the
// result gets the same ownership treatment as one from Create.
template <class T>
void CreateNew(Variant& r, TArgs& a)
{
    NewComponentResult(T::CreateNew(ObjectArg<rtl::TComponent>(a, 0), 0), a, r);
}

// ---- TControlScrollBar -------------------------------------------------------------

TControlScrollBar& Bar(const TArgs& a) { return Self<TControlScrollBar>(a); }

// There is no Create row: a script reaches a bar through HorzScrollBar or VertScrollBar of the
// control that owns it. Kind and ScrollPos can only be read. Margin and Increment are returned as
// words, Range and Position as integers, though all four are written from an integer.
const TRAI2MethodRow ScrollBarMembers[] = {
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, One, varEmpty},
    {K::Getter, "Kind", G([](Variant& r, TArgs& a) { r = ByteResult(Bar(a).Kind()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ScrollPos", G([](Variant& r, TArgs& a) { r = Int(Bar(a).ScrollPos()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Margin", G([](Variant& r, TArgs& a) { r = WordResult(Bar(a).Margin()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Margin", nullptr, S([](const Variant& v, TArgs& a) { Bar(a).SetMargin(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Increment", G([](Variant& r, TArgs& a) { r = WordResult(Bar(a).Increment()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Increment", nullptr, S([](const Variant& v, TArgs& a) { Bar(a).SetIncrement(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Range", G([](Variant& r, TArgs& a) { r = Int(Bar(a).Range()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Range", nullptr, S([](const Variant& v, TArgs& a) { Bar(a).SetRange(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Position", G([](Variant& r, TArgs& a) { r = Int(Bar(a).Position()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Position", nullptr, S([](const Variant& v, TArgs& a) { Bar(a).SetPosition(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Tracking", G([](Variant& r, TArgs& a) { r = Variant(Bar(a).Tracking()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Tracking", nullptr, S([](const Variant& v, TArgs& a) { Bar(a).SetTracking(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Visible", G([](Variant& r, TArgs& a) { r = Variant(Bar(a).Visible()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Visible", nullptr, S([](const Variant& v, TArgs& a) { Bar(a).SetVisible(VarToBoolean(v)); }), 0,
     {}, varEmpty},
};
// Three single rows (Assign, Kind, ScrollPos) and six properties with two rows each make 15. The
// check stops the build when a row is lost or added without the count being revised.
static_assert(std::size(ScrollBarMembers) == 15);

// ---- TScrollingWinControl -------------------------------------------------------------

TScrollingWinControl& Scrolling(const TArgs& a) { return Self<TScrollingWinControl>(a); }

// The two bars are returned by address, so HorzScrollBar.Position := 10 acts on the control's own
// bar. DisableAutoRange and EnableAutoRange belong together as a pair, the second undoing the
// first.
const TRAI2MethodRow ScrollingMembers[] = {
    {K::Getter, "Create", CreateGuarded<TScrollingWinControl>, nullptr, 1, One, varEmpty},
    {K::Getter, "DisableAutoRange", G([](Variant&, TArgs& a) { Scrolling(a).DisableAutoRange(); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "EnableAutoRange", G([](Variant&, TArgs& a) { Scrolling(a).EnableAutoRange(); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "ScrollInView",
     G([](Variant&, TArgs& a) {
         // Fetched in a statement of its own, so that a problem with the object is reported before
         // one with the argument. The other rows that name a local self keep the same order.
         TScrollingWinControl& self = Scrolling(a);
         self.ScrollInView(ObjectArg<TControl>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "HorzScrollBar", G([](Variant& r, TArgs& a) { HostObjectResult(&Scrolling(a).HorzScrollBar(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "HorzScrollBar", nullptr,
     S([](const Variant& v, TArgs& a) {
         // RefOf raises for nil before SetHorzScrollBar is entered, so the control keeps its bar
         // settings in that case.
         TScrollingWinControl& self = Scrolling(a);
         self.SetHorzScrollBar(RefOf<TControlScrollBar>(v));
     }),
     0, {}, varEmpty},
    {K::Getter, "VertScrollBar", G([](Variant& r, TArgs& a) { HostObjectResult(&Scrolling(a).VertScrollBar(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "VertScrollBar", nullptr,
     S([](const Variant& v, TArgs& a) {
         TScrollingWinControl& self = Scrolling(a);
         self.SetVertScrollBar(RefOf<TControlScrollBar>(v));
     }),
     0, {}, varEmpty},
};
static_assert(std::size(ScrollingMembers) == 8);

// BorderStyle takes its names from the BorderStyles table, which is declared just before this
// class. Of those, a scroll box in the VCL uses only bsNone and bsSingle.
const TRAI2MethodRow ScrollBoxMembers[] = {
    {K::Getter, "Create", CreateGuarded<TScrollBox>, nullptr, 1, One, varEmpty},
    {K::Getter, "BorderStyle", G([](Variant& r, TArgs& a) { r = ByteResult(Self<TScrollBox>(a).BorderStyle()); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "BorderStyle", nullptr,
     S([](const Variant& v, TArgs& a) { Self<TScrollBox>(a).SetBorderStyle(VarToInteger(v)); }), 0, {}, varEmpty},
};

// ---- TCustomForm --------------------------------------------------------------------

TCustomForm& Form(const TArgs& a) { return Self<TCustomForm>(a); }

// Holds what forms of any kind share; the constructors are left to the tables of the concrete
// classes. Two ways of returning objects differ in ownership: GetFormImage makes a new bitmap,
// which becomes the script's, while Canvas, ActiveControl and Menu refer to objects that the host
// keeps. Release is the way for a form to go away from within its own event handlers, because the
// VCL puts off the destruction until they have finished.
const TRAI2MethodRow CustomFormMembers[] = {
    {K::Getter, "Close", G([](Variant&, TArgs& a) { Form(a).Close(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "CloseQuery", G([](Variant& r, TArgs& a) { r = Variant(Form(a).CloseQuery()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "DefocusControl",
     G([](Variant&, TArgs& a) {
         // Object, control and flag are converted in that order, so the first unsuitable one
         // decides which error the script sees.
         TCustomForm& self = Form(a);
         TWinControl* control = ObjectArg<TWinControl>(a, 0);
         self.DefocusControl(control, ArgBool(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "FocusControl",
     G([](Variant&, TArgs& a) {
         TCustomForm& self = Form(a);
         self.FocusControl(ObjectArg<TWinControl>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "GetFormImage", G([](Variant& r, TArgs& a) { NewObjectResult(Form(a).GetFormImage(), a, r); }),
     nullptr, 0, {}, varEmpty},
    {K::Getter, "Hide", G([](Variant&, TArgs& a) { Form(a).Hide(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Print", G([](Variant&, TArgs& a) { Form(a).Print(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Release", G([](Variant&, TArgs& a) { Form(a).Release(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "SendCancelMode",
     G([](Variant&, TArgs& a) {
         TCustomForm& self = Form(a);
         self.SendCancelMode(ObjectArg<TControl>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "SetFocus", G([](Variant&, TArgs& a) { Form(a).SetFocus(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "SetFocusedControl",
     G([](Variant& r, TArgs& a) {
         // Unlike FocusControl, this call gives its Boolean result back to the script.
         TCustomForm& self = Form(a);
         r = Variant(self.SetFocusedControl(ObjectArg<TWinControl>(a, 0)));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Show", G([](Variant&, TArgs& a) { Form(a).Show(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ShowModal", G([](Variant& r, TArgs& a) { r = Int(Form(a).ShowModal()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Active", G([](Variant& r, TArgs& a) { r = Variant(Form(a).Active()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&Form(a).Canvas(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "ActiveControl", G([](Variant& r, TArgs& a) { HostObjectResult(Form(a).ActiveControl(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "ActiveControl", nullptr,
     S([](const Variant& v, TArgs& a) {
         // ValueAs lets nil through as a null pointer, so a script can clear the active control
         // with ActiveControl := nil. RefOf would raise here instead.
         TCustomForm& self = Form(a);
         self.SetActiveControl(ValueAs<TWinControl>(v));
     }),
     0, {}, varEmpty},
    {K::Getter, "ActiveOleControl",
     G([](Variant& r, TArgs& a) { HostObjectResult(Form(a).ActiveOleControl(), r); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "ActiveOleControl", nullptr,
     S([](const Variant& v, TArgs& a) {
         TCustomForm& self = Form(a);
         self.SetActiveOleControl(ValueAs<TWinControl>(v));
     }),
     0, {}, varEmpty},
    {K::Getter, "DropTarget", G([](Variant& r, TArgs& a) { r = Variant(Form(a).DropTarget()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "DropTarget", nullptr, S([](const Variant& v, TArgs& a) { Form(a).SetDropTarget(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "HelpFile", G([](Variant& r, TArgs& a) { r = Variant(Form(a).HelpFile()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "HelpFile", nullptr, S([](const Variant& v, TArgs& a) { Form(a).SetHelpFile(VarToString(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "KeyPreview", G([](Variant& r, TArgs& a) { r = Variant(Form(a).KeyPreview()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "KeyPreview", nullptr, S([](const Variant& v, TArgs& a) { Form(a).SetKeyPreview(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Menu", G([](Variant& r, TArgs& a) { HostObjectResult(Form(a).Menu(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Menu", nullptr,
     S([](const Variant& v, TArgs& a) {
         // Nil is allowed and takes the menu off the form. The value is asked for as a TMainMenu,
         // since a popup menu cannot serve as a form's menu bar.
         TCustomForm& self = Form(a);
         self.SetMenu(ValueAs<TMainMenu>(v));
     }),
     0, {}, varEmpty},
    {K::Getter, "ModalResult", G([](Variant& r, TArgs& a) { r = Int(Form(a).ModalResult()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ModalResult", nullptr,
     S([](const Variant& v, TArgs& a) { Form(a).SetModalResult(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "WindowState", G([](Variant& r, TArgs& a) { r = ByteResult(Form(a).WindowState()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "WindowState", nullptr,
     S([](const Variant& v, TArgs& a) { Form(a).SetWindowState(VarToInteger(v)); }), 0, {}, varEmpty},
};
// Thirteen methods, the read-only Active and Canvas, and eight properties with two rows each: 13 +
// 2 + 16 = 31.
static_assert(std::size(CustomFormMembers) == 31);

// ---- TForm, TDataModule -----------------------------------------------------------

TForm& F(const TArgs& a) { return Self<TForm>(a); }

// Create is an ordinary member row, while CreateNew is a class member, called on the class itself.
// Both end in NewComponentResult, so a form made with Application as its owner gets the unload
// guard either way. The five methods after them arrange or step through the child windows of an
// MDI parent.
const TRAI2MethodRow FormMembers[] = {
    {K::Getter, "Create", CreateGuarded<TForm>, nullptr, 1, One, varEmpty},
    {K::ClassGetter, "CreateNew", CreateNew<TForm>, nullptr, 1, One, varEmpty},
    {K::Getter, "ArrangeIcons", G([](Variant&, TArgs& a) { F(a).ArrangeIcons(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Cascade", G([](Variant&, TArgs& a) { F(a).Cascade(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Next", G([](Variant&, TArgs& a) { F(a).Next(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Previous", G([](Variant&, TArgs& a) { F(a).Previous(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Tile", G([](Variant&, TArgs& a) { F(a).Tile(); }), nullptr, 0, {}, varEmpty},
};

// Uses the same two constructor templates as TForm. As a data module is not a TCustomForm, the
// guard branch is never taken for it.
const TRAI2MethodRow DataModuleMembers[] = {
    {K::Getter, "Create", CreateGuarded<TDataModule>, nullptr, 1, One, varEmpty},
    {K::ClassGetter, "CreateNew", CreateNew<TDataModule>, nullptr, 1, One, varEmpty},
};

// ---- TScreen ------------------------------------------------------------------------

TScreen& Scr(const TArgs& a) { return Self<TScreen>(a); }

// The three lists are read with a count and an index that belong together: with FormCount at 3,
// Forms takes 0 to 2. Active objects are passed on as pointers and may be nil when nothing has the
// focus, while Fonts, Imes and IconFont are parts of the screen object and are passed by address.
// Cursor is returned as a 16-bit number that selects an entry; Cursors gives the handle stored
// under such a number.
const TRAI2MethodRow ScreenMembers[] = {
    {K::Getter, "Create", CreateGuarded<TScreen>, nullptr, 1, One, varEmpty},
    {K::Getter, "ActiveControl", G([](Variant& r, TArgs& a) { HostObjectResult(Scr(a).ActiveControl(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Getter, "ActiveCustomForm", G([](Variant& r, TArgs& a) { HostObjectResult(Scr(a).ActiveCustomForm(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Getter, "ActiveForm", G([](Variant& r, TArgs& a) { HostObjectResult(Scr(a).ActiveForm(), r); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "Fonts", G([](Variant& r, TArgs& a) { HostObjectResult(&Scr(a).Fonts(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Imes", G([](Variant& r, TArgs& a) { HostObjectResult(&Scr(a).Imes(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "CustomFormCount", G([](Variant& r, TArgs& a) { r = Int(Scr(a).CustomFormCount()); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "DataModuleCount", G([](Variant& r, TArgs& a) { r = Int(Scr(a).DataModuleCount()); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "FormCount", G([](Variant& r, TArgs& a) { r = Int(Scr(a).FormCount()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "DefaultKbLayout", G([](Variant& r, TArgs& a) { r = Int(Scr(a).DefaultKbLayout()); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "Height", G([](Variant& r, TArgs& a) { r = Int(Scr(a).Height()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "PixelsPerInch", G([](Variant& r, TArgs& a) { r = Int(Scr(a).PixelsPerInch()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Width", G([](Variant& r, TArgs& a) { r = Int(Scr(a).Width()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "DefaultIme", G([](Variant& r, TArgs& a) { r = Variant(Scr(a).DefaultIme()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "CustomForms", G([](Variant& r, TArgs& a) { HostObjectResult(Scr(a).CustomForms(ArgInt(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "DataModules", G([](Variant& r, TArgs& a) { HostObjectResult(Scr(a).DataModules(ArgInt(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Forms", G([](Variant& r, TArgs& a) { HostObjectResult(Scr(a).Forms(ArgInt(a, 0)), r); }), nullptr,
     1, One, varEmpty},
    {K::Getter, "Cursor", G([](Variant& r, TArgs& a) { r = Variant::Smallint(Scr(a).Cursor()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Cursor", nullptr, S([](const Variant& v, TArgs& a) { Scr(a).SetCursor(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Cursors", G([](Variant& r, TArgs& a) { r = Int(Scr(a).Cursors(ArgInt(a, 0))); }), nullptr, 1, One,
     varEmpty},
    {K::Setter, "Cursors", nullptr,
     S([](const Variant& v, TArgs& a) {
         // The index is argument 0 and the handle is the assigned value: Screen.Cursors[5] := H
         // stores H under number 5, which Screen.Cursor := 5 can then select.
         TScreen& self = Scr(a);
         self.SetCursors(ArgInt(a, 0), VarToInteger(v));
     }),
     1, {varNull}, varEmpty},
    {K::Getter, "IconFont", G([](Variant& r, TArgs& a) { HostObjectResult(&Scr(a).IconFont(), r); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "IconFont", nullptr,
     S([](const Variant& v, TArgs& a) {
         // Nil raises in RefOf, so the icon font in use is kept.
         TScreen& self = Scr(a);
         self.SetIconFont(RefOf<TFont>(v));
     }),
     0, {}, varEmpty},
};
// Seventeen single rows plus Cursor, Cursors and IconFont with two each: 17 + 6 = 23.
static_assert(std::size(ScreenMembers) == 23);

// ---- TApplication ---------------------------------------------------------------------

TApplication& App(const TArgs& a) { return Self<TApplication>(a); }

// Turns a method without arguments or result into a function that fits the read column. The method
// is a template argument, so each one gets its own function and no lambda has to be written out.
// Methods that take arguments or return something cannot use it.
template <void (TApplication::*M)()>
void Plain(Variant&, TArgs& a)
{
    (App(a).*M)();
}

// Writes both rows of a Boolean that is a public data member of TApplication. The script name is
// made from the member's own name, so the two cannot differ. The expansion ends without a comma,
// which the place of use supplies. Handle, Title and Icon are written out by hand instead, because
// they are set through a method and not by plain assignment.
#define KV_APP_FLAG(Name)                                                                                         \
    {K::Getter, #Name, G([](Variant& r, TArgs& a) { r = Variant(App(a).Name); }), nullptr, 0, {}, varEmpty},        \
        {K::Setter, #Name, nullptr, S([](const Variant& v, TArgs& a) { App(a).Name = VarToBoolean(v); }), 0, {},    \
         varEmpty}
// The same pair for whole numbers. The cast on reading brings handles, colours and pauses,
// whatever integer type the member has, to the one 32-bit form that scripts get.
#define KV_APP_INT(Name)                                                                                          \
    {K::Getter, #Name, G([](Variant& r, TArgs& a) { r = Int(int32_t(App(a).Name)); }), nullptr, 0, {}, varEmpty},  \
        {K::Setter, #Name, nullptr, S([](const Variant& v, TArgs& a) { App(a).Name = VarToInteger(v); }), 0, {},    \
         varEmpty}
// The same pair for text, converted with VarToString on writing.
#define KV_APP_TEXT(Name)                                                                                         \
    {K::Getter, #Name, G([](Variant& r, TArgs& a) { r = Variant(App(a).Name); }), nullptr, 0, {}, varEmpty},        \
        {K::Setter, #Name, nullptr, S([](const Variant& v, TArgs& a) { App(a).Name = VarToString(v); }), 0, {},     \
         varEmpty}

// CreateForm(InstanceClass, var Reference): a class value of a component
// class with a factory; anything else raises the invalid typecast and the
// variable keeps its value.
void CreateFormMember(Variant&, TArgs& a)
{
    // The class check, the creation, the writing of the variable and the guard must stay in this
    // order: each step uses the result of the one before, and a failure in the first two leaves
    // the script's variable alone.
    TApplication& self = App(a);
    const Variant& cls = Arg(a, 0);
    // Tested before VariantToClass, so that a number, a string or an object passed as the first
    // argument ends here and nothing has been created yet.
    if (cls.Kind() != varClass)
        RaiseInvalidCast();
    rtl::TComponent* made = self.CreateForm(VariantToClass(cls));
    // Writes straight into the argument block: the row declares the second parameter as by
    // reference, so slot 1 is what the script's variable receives.
    ObjectToVariant(made, a.Values[1], rtl::TObjectOwner::Script);
    // The payload of the variable just written is the object's id. Setting the owner through it
    // makes the script the recorded owner even if the object was already known under another one.
    rtl::SetObjectOwner(rtl::TObjectId(a.Values[1].Payload()), rtl::TObjectOwner::Script);
    // No test of the owner is needed, unlike in NewComponentResult, as the form was made by the
    // application object itself. A data module fails the cast and goes without a guard.
    if (auto* form = dynamic_cast<TCustomForm*>(made)) {
        Variant guard;
        ScriptObjectResult(NewUnloadGuard(*form), a, guard);
    }
}

// Parameterless calls come first and go through Plain, then the calls with arguments, the
// read-only values and the properties. CreateForm is the only row with a by-reference parameter.
// MainForm is returned as a pointer and can be nil, for instance before the first form has been
// created.
const TRAI2MethodRow ApplicationMembers[] = {
    {K::Getter, "Create", CreateGuarded<TApplication>, nullptr, 1, One, varEmpty},
    {K::Getter, "BringToFront", Plain<&TApplication::BringToFront>, nullptr, 0, {}, varEmpty},
    {K::Getter, "CancelHint", Plain<&TApplication::CancelHint>, nullptr, 0, {}, varEmpty},
    {K::Getter, "CreateHandle", Plain<&TApplication::CreateHandle>, nullptr, 0, {}, varEmpty},
    {K::Getter, "HandleMessage", Plain<&TApplication::HandleMessage>, nullptr, 0, {}, varEmpty},
    {K::Getter, "HideHint", Plain<&TApplication::HideHint>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Initialize", Plain<&TApplication::Initialize>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Minimize", Plain<&TApplication::Minimize>, nullptr, 0, {}, varEmpty},
    {K::Getter, "NormalizeAllTopMosts", Plain<&TApplication::NormalizeAllTopMosts>, nullptr, 0, {}, varEmpty},
    {K::Getter, "NormalizeTopMosts", Plain<&TApplication::NormalizeTopMosts>, nullptr, 0, {}, varEmpty},
    {K::Getter, "ProcessMessages", Plain<&TApplication::ProcessMessages>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Restore", Plain<&TApplication::Restore>, nullptr, 0, {}, varEmpty},
    {K::Getter, "RestoreTopMosts", Plain<&TApplication::RestoreTopMosts>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Run", Plain<&TApplication::Run>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Terminate", Plain<&TApplication::Terminate>, nullptr, 0, {}, varEmpty},
    {K::Getter, "ControlDestroyed",
     G([](Variant&, TArgs& a) {
         TApplication& self = App(a);
         self.ControlDestroyed(ObjectArg<TControl>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "CreateForm", CreateFormMember, nullptr, 2, {varEmpty, varByRef}, varEmpty},
    {K::Getter, "HandleException",
     G([](Variant&, TArgs& a) {
         // Any class is accepted as the sender, since the value is checked against TObject only.
         TApplication& self = App(a);
         self.HandleException(ObjectOf(Arg(a, 0), rtl::TObject::StaticClass()));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "HelpCommand",
     G([](Variant& r, TArgs& a) {
         TApplication& self = App(a);
         // Converted into a local first, because C++ does not fix the order in which the arguments
         // of a call are evaluated. This way a bad command is reported ahead of bad data.
         const int32_t command = ArgInt(a, 0);
         r = Variant(self.HelpCommand(command, ArgInt(a, 1)));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "HelpContext", G([](Variant& r, TArgs& a) { r = Variant(App(a).HelpContext(ArgInt(a, 0))); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "HelpJump", G([](Variant& r, TArgs& a) { r = Variant(App(a).HelpJump(ArgText(a, 0))); }), nullptr,
     1, One, varEmpty},
    {K::Getter, "MessageBox",
     G([](Variant& r, TArgs& a) {
         TApplication& self = App(a);
         // Both texts are converted here, left to right, and the flags only in the call below, so
         // errors follow the order of the script's arguments. The number returned tells which
         // button was pressed.
         const std::string text = ArgText(a, 0), caption = ArgText(a, 1);
         r = Int(self.MessageBox(text, caption, ArgInt(a, 2)));
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "ShowException",
     G([](Variant&, TArgs& a) {
         // Takes a reference, so an exception object is required here, whereas HandleException is
         // given only the sender.
         TApplication& self = App(a);
         self.ShowException(ObjectRef<rtl::Exception>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Active", G([](Variant& r, TArgs& a) { r = Variant(App(a).Active()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Terminated", G([](Variant& r, TArgs& a) { r = Variant(App(a).Terminated()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "CurrentHelpFile", G([](Variant& r, TArgs& a) { r = Variant(App(a).CurrentHelpFile()); }), nullptr,
     0, {}, varEmpty},
    {K::Getter, "ExeName", G([](Variant& r, TArgs& a) { r = Variant(App(a).ExeName()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "MainForm", G([](Variant& r, TArgs& a) { HostObjectResult(App(a).MainForm(), r); }), nullptr, 0, {},
     varEmpty},
    KV_APP_FLAG(AllowTesting),
    KV_APP_FLAG(ShowHint),
    KV_APP_FLAG(ShowMainForm),
    KV_APP_FLAG(UpdateFormatSettings),
    KV_APP_FLAG(UpdateMetricSettings),
    KV_APP_INT(DialogHandle),
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(App(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { App(a).SetHandle(VarToInteger(v)); }), 0, {},
     varEmpty},
    KV_APP_INT(HintColor),
    KV_APP_INT(HintPause),
    KV_APP_INT(HintShortPause),
    KV_APP_INT(HintHidePause),
    KV_APP_TEXT(HelpFile),
    KV_APP_TEXT(Hint),
    {K::Getter, "Title", G([](Variant& r, TArgs& a) { r = Variant(App(a).Title()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Title", nullptr, S([](const Variant& v, TArgs& a) { App(a).SetTitle(VarToString(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Icon", G([](Variant& r, TArgs& a) { HostObjectResult(&App(a).Icon(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Icon", nullptr,
     S([](const Variant& v, TArgs& a) {
         // The given icon is passed by reference, so nil raises before the application's icon is
         // touched.
         TApplication& self = App(a);
         self.SetIcon(RefOf<TIcon>(v));
     }),
     0, {}, varEmpty},
};
// The first number counts the getter rows, the second the setter rows. There are 28 methods and
// read-only values and 15 properties with both rows, which gives 28 + 15 = 43 getters and 15
// setters, 58 in all. A new property adds one to each number, a new method only to the first.
static_assert(std::size(ApplicationMembers) == 43 + 15);

#undef KV_APP_FLAG
#undef KV_APP_INT
#undef KV_APP_TEXT

// ---- functions ------------------------------------------------------------------------

void ControlFormResult(TCustomForm* form, Variant& r) { HostObjectResult(form, r); }

// These rows have no write column, as functions cannot be assigned to. Application and Screen
// return the program's single objects by reference, so the script does not own them. GetParentForm
// may give nil for a control without a form, where ValidParentForm raises in the VCL. The value
// from DisableTaskWindows is meant to be kept by the script and handed to EnableTaskWindows later,
// and the two shift-state functions return sets.
const TRAI2FunctionRow Functions[] = {
    {"Application", G([](Variant& r, TArgs&) { HostObjectResult(&vcl::Application(), r); }), 0, {}, varEmpty},
    {"Screen", G([](Variant& r, TArgs&) { HostObjectResult(&vcl::Screen(), r); }), 0, {}, varEmpty},
    {"GetParentForm", G([](Variant& r, TArgs& a) { ControlFormResult(GetParentForm(ObjectArg<TControl>(a, 0)), r); }),
     1, One, varEmpty},
    {"ValidParentForm",
     G([](Variant& r, TArgs& a) { ControlFormResult(ValidParentForm(ObjectArg<TControl>(a, 0)), r); }), 1, One,
     varEmpty},
    {"DisableTaskWindows", G([](Variant& r, TArgs& a) { PointerToVariant(DisableTaskWindows(ArgInt(a, 0)), r); }), 1,
     One, varEmpty},
    // Only a pointer value DisableTaskWindows gave does anything.
    {"EnableTaskWindows",
     G([](Variant&, TArgs& a) {
         // An integer, an empty value or an object is passed over without an error, so a number is
         // not taken for an address.
         if (Arg(a, 0).Kind() == varPointer)
             EnableTaskWindows(VariantToPointer(Arg(a, 0)));
     }),
     1, One, varEmpty},
    {"IsAccel", G([](Variant& r, TArgs& a) { r = Variant(IsAccel(ArgInt(a, 0), ArgText(a, 1))); }), 2, Two,
     varEmpty},
    {"KeysToShiftState", G([](Variant& r, TArgs& a) { SetToVariant(KeysToShiftState(ArgInt(a, 0)), r); }), 1, One,
     varEmpty},
    {"KeyDataToShiftState", G([](Variant& r, TArgs& a) { SetToVariant(KeyDataToShiftState(ArgInt(a, 0)), r); }), 1,
     One, varEmpty},
    {"ForegroundTask", G([](Variant& r, TArgs&) { r = Variant(ForegroundTask()); }), 0, {}, varEmpty},
};
static_assert(std::size(Functions) == 10);

// ---- constants ----------------------------------------------------------------------

const TRAI2ConstantRow ScrollBarKinds[] = {{"sbHorizontal", B(sbHorizontal)}, {"sbVertical", B(sbVertical)}};
// Kept apart from the other form constants so that it can be declared ahead of TScrollBox, which
// needs the names before TCustomForm does.
const TRAI2ConstantRow BorderStyles[] = {
    {"bsNone", B(bsNone)},         {"bsSingle", B(bsSingle)},         {"bsSizeable", B(bsSizeable)},
    {"bsDialog", B(bsDialog)},     {"bsToolWindow", B(bsToolWindow)}, {"bsSizeToolWin", B(bsSizeToolWin)},
};
// Several enumerations share this table, told apart mostly by prefix. The prefix fs serves two of
// them: fsNormal to fsStayOnTop are form styles, fsCreating to fsCreatedMDIChild are form states.
// Values are unique only within one enumeration, so they should not be compared across groups.
const TRAI2ConstantRow FormConstants[] = {
    {"wsNormal", B(wsNormal)},
    {"wsMinimized", B(wsMinimized)},
    {"wsMaximized", B(wsMaximized)},
    {"fsNormal", B(fsNormal)},
    {"fsMDIChild", B(fsMDIChild)},
    {"fsMDIForm", B(fsMDIForm)},
    {"fsStayOnTop", B(fsStayOnTop)},
    {"biSystemMenu", B(biSystemMenu)},
    {"biMinimize", B(biMinimize)},
    {"biMaximize", B(biMaximize)},
    {"biHelp", B(biHelp)},
    {"poDesigned", B(poDesigned)},
    {"poDefault", B(poDefault)},
    {"poDefaultPosOnly", B(poDefaultPosOnly)},
    {"poDefaultSizeOnly", B(poDefaultSizeOnly)},
    {"poScreenCenter", B(poScreenCenter)},
    {"poNone", B(poNone)},
    {"poProportional", B(poProportional)},
    {"poPrintToFit", B(poPrintToFit)},
    {"saIgnore", B(saIgnore)},
    {"saRestore", B(saRestore)},
    {"saMinimize", B(saMinimize)},
    {"saMaximize", B(saMaximize)},
    {"tbHorizontal", B(tbHorizontal)},
    {"tbVertical", B(tbVertical)},
    {"caNone", B(caNone)},
    {"caHide", B(caHide)},
    {"caFree", B(caFree)},
    {"caMinimize", B(caMinimize)},
    {"fsCreating", B(fsCreating)},
    {"fsVisible", B(fsVisible)},
    {"fsShowing", B(fsShowing)},
    {"fsModal", B(fsModal)},
    {"fsCreatedMDIChild", B(fsCreatedMDIChild)},
};
// Declared just before TApplication, apart from the form constants.
const TRAI2ConstantRow TimerModes[] = {{"tmShow", B(tmShow)}, {"tmHide", B(tmHide)}};
// Adds up as 2 + 6 + 34 + 2 = 44, so a name dropped from one of the four tables is noticed at
// build time.
static_assert(std::size(ScrollBarKinds) + std::size(BorderStyles) + std::size(FormConstants) +
                  std::size(TimerModes) ==
              44);

// Follows the order of the handler interfaces in TRAI2FormsEvent. A name added here needs a
// matching interface and method in that class.
const char* const EventTypes[] = {"TCloseEvent",     "TCloseQueryEvent", "TMessageEvent",
                                  "TExceptionEvent", "TIdleEvent",       "TShowHintEvent"};

} // namespace

// Each table of constants is declared ahead of the class it serves, and base classes come before
// those derived from them: TScrollingWinControl before TScrollBox and TCustomForm, TCustomForm
// before TForm. The factories come last and do not depend on the adapter.
void RegisterFormsBindings(TRAI2Adapter& adapter)
{
    const TClassDeclarer declare{adapter, Unit};
    adapter.DeclareConstants(Unit, ScrollBarKinds);
    declare(TControlScrollBar::StaticClass(), ScrollBarMembers);
    declare(TScrollingWinControl::StaticClass(), ScrollingMembers);
    adapter.DeclareConstants(Unit, BorderStyles);
    declare(TScrollBox::StaticClass(), ScrollBoxMembers);
    adapter.DeclareConstants(Unit, FormConstants);
    declare(TCustomForm::StaticClass(), CustomFormMembers);
    declare(TForm::StaticClass(), FormMembers);
    declare(TDataModule::StaticClass(), DataModuleMembers);
    declare(TScreen::StaticClass(), ScreenMembers);
    adapter.DeclareConstants(Unit, TimerModes);
    declare(TApplication::StaticClass(), ApplicationMembers);
    adapter.DeclareFunctions(Unit, Functions);
    // Binds the six event names to the one bridge class, so a script routine assigned to any of
    // these events is wrapped in the same kind of object.
    DeclareBridgeTypes<TRAI2FormsEvent>(adapter, Unit, EventTypes);

    // The scroll box is registered both as a class and with a factory, while the form and the data
    // module below get a factory only.
    rtl::RegisterClasses({TScrollBox::StaticClass()});
    rtl::RegisterClassFactory(TScrollBox::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new TScrollBox); });
    // What Application.CreateForm builds.
    rtl::RegisterClassFactory(TForm::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new TForm); });
    // The object is built without an owner, so whoever calls the factory has to take charge of it.
    // The cast gives the lambda the base pointer type that factories return.
    rtl::RegisterClassFactory(TDataModule::StaticClass(),
                              [] { return static_cast<rtl::TPersistent*>(new TDataModule); });
}
