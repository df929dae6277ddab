/*
 * Makes the standard controls usable from scripts, in both directions. For calls from a script, a
 * table row pairs a script name with a small function that fetches the host object from the call's
 * arguments, converts the values and hands them to the control. For events, the bridge class turns
 * a control's callback into variants, runs the script's handler and writes changed values back
 * into the control's variables. RegisterStdCtrlsBindings ties this together: it declares classes,
 * constants and event types under one unit name, then registers the same classes for streaming.
 */
#include "vcl/RAI2BindStdCtrls.h"

#include <memory>
#include <vector>

#include "rtl/ComponentStreaming.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Event.h"
#include "vcl/StdCtrls.h"
#include "vcl/RAI2BindControls.h"

using namespace bind;
using namespace vcl;

namespace {

// The one unit name that the classes, constants and event types below are declared under; a table
// declared with another name would end up outside this unit.
constexpr const char* Unit = "StdCtrls";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// ---- the event bridge ----------------------------------------------------------------

class TRAI2StdCtrlsEvent : public TRAI2Event,
                           public TDrawItemMethod,
                           public TMeasureItemMethod,
                           public TScrollMethod {
    // One bridge object implements the three callback interfaces at once. A control finds the one
    // it needs by a dynamic_cast on its event slot, so an event kind works only if its interface
    // is among the bases here.
    RTL_CLASS(TRAI2StdCtrlsEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;

    // Packs the parameters in the order the event passes them. The handler has none it could
    // change for the control, so Call gets no TArgs here and nothing is read back.
    void DrawItem(rtl::TObject* Control, int32_t Index, const TControlRect& Rect, TOwnerDrawState State) override
    {
        Variant p[4];
        ObjectToVariant(Control, p[0]);
        p[1] = Variant(Index);
        // The qualifier is needed: the parameter Rect hides the function of the same name in this
        // scope.
        bind::Rect(Rect, p[2]);
        p[3] = Variant::Set(State);
        Call(p);
    }
    // Height travels both ways. If the control passes 16 and the handler sets its third parameter
    // to 30, args.Values[2] holds 30 after the call and the control's own variable becomes 30.
    void MeasureItem(rtl::TObject* Control, int32_t Index, int32_t& Height) override
    {
        Variant p[3];
        ObjectToVariant(Control, p[0]);
        p[1] = Variant(Index);
        p[2] = Variant(Height);
        // Call hands the parameters back through this object once the handler has run. The index
        // read below must stay the place of Height in p, so a change in the parameter order has to
        // be made in both.
        TArgs args;
        Call(p, &args);
        Height = VarToInteger(args.Values[2]);
    }
    // The same round trip as MeasureItem, for the position. TScrollBar compares what comes back
    // with its slider and moves the slider when the two differ.
    void Scroll(rtl::TObject* Sender, TScrollCode ScrollCode, int32_t& ScrollPos) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant::Set(uint32_t(ScrollCode));
        p[2] = Variant(ScrollPos);
        TArgs args;
        Call(p, &args);
        // Read back in any case: a handler that leaves the parameter alone returns the value put
        // into p[2], so the position stays as it was.
        ScrollPos = VarToInteger(args.Values[2]);
    }
};

// ---- helpers -------------------------------------------------------------------------

// Copies the lines of the string list V into Target; no list is the
// library's nil-assignment error, another class the invalid typecast.
void AssignList(rtl::TStrings& target, const Variant& v)
{
    target.Assign(AssignSource<rtl::TStrings>(v, target.ClassName()));
}

// Short ways for the rows below to get at their object. It is fetched from the arguments on each
// call, so no row keeps a reference to a control between calls.
TCustomEdit& E(const TArgs& a) { return Self<TCustomEdit>(a); }
TCustomComboBox& CB(const TArgs& a) { return Self<TCustomComboBox>(a); }
TCustomListBox& LB(const TArgs& a) { return Self<TCustomListBox>(a); }

// The selection's text copied into a buffer of the call's own, the size
// bounded by the text handed over; the count the edit copied.
int32_t SelTextBuf(const TCustomEdit& edit, const TArgs& a)
{
    // The text argument serves only as a measure of how much room the caller has; its content is
    // not used.
    const std::string given = ArgText(a, 0);
    // The extra one is for the ending zero. A text of 3 bytes with a size argument of 10 gives
    // min(10, 4) = 4, so at most 3 bytes of the selection are copied and counted.
    const int32_t size = std::min<int64_t>(ArgInt(a, 1), int64_t(given.size()) + 1);
    // A zero or negative size must end here, before it is converted to size_t for the buffer,
    // where a negative number would become a huge one.
    if (size <= 0)
        return 0;
    // Holds exactly the size passed on, as GetSelTextBuf writes up to size - 1 bytes and then a
    // zero.
    std::vector<char> buffer(size_t(size), '\0');
    return edit.GetSelTextBuf(buffer.data(), size);
}

// A row gives the kind, the script name, the reading or calling function, the writing function,
// the number of arguments and their types. Methods are Getter rows too; one without a result
// leaves r untouched.
const TRAI2MethodRow CustomLabelMembers[] = {
    {K::Getter, "Create", Create<TCustomLabel>, nullptr, 1, One, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&Self<TCustomLabel>(a).Canvas(), r); }),
     nullptr, 0, {}, varEmpty},
};

// A property that can be written has two rows of the same name, a Getter with the first function
// and a Setter with the second. Leaving out the Setter row makes it read-only for scripts, as
// SelCount of the list box is.
const TRAI2MethodRow CustomEditMembers[] = {
    {K::Getter, "Create", Create<TCustomEdit>, nullptr, 1, One, varEmpty},
    {K::Getter, "Clear", G([](Variant&, TArgs& a) { E(a).Clear(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ClearSelection", G([](Variant&, TArgs& a) { E(a).ClearSelection(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "CopyToClipboard", G([](Variant&, TArgs& a) { E(a).CopyToClipboard(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "CutToClipboard", G([](Variant&, TArgs& a) { E(a).CutToClipboard(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "PasteFromClipboard", G([](Variant&, TArgs& a) { E(a).PasteFromClipboard(); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "GetSelTextBuf", G([](Variant& r, TArgs& a) { r = Int(SelTextBuf(E(a), a)); }), nullptr, 2, Two,
     varEmpty},
    {K::Getter, "SelectAll", G([](Variant&, TArgs& a) { E(a).SelectAll(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "SetSelTextBuf", G([](Variant&, TArgs& a) { E(a).SetSelTextBuf(ArgText(a, 0)); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "Modified", G([](Variant& r, TArgs& a) { r = Variant(E(a).Modified()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Modified", nullptr, S([](const Variant& v, TArgs& a) { E(a).SetModified(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "SelLength", G([](Variant& r, TArgs& a) { r = Int(E(a).SelLength()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "SelLength", nullptr, S([](const Variant& v, TArgs& a) { E(a).SetSelLength(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "SelStart", G([](Variant& r, TArgs& a) { r = Int(E(a).SelStart()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "SelStart", nullptr, S([](const Variant& v, TArgs& a) { E(a).SetSelStart(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "SelText", G([](Variant& r, TArgs& a) { r = Variant(E(a).SelText()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "SelText", nullptr, S([](const Variant& v, TArgs& a) { E(a).SetSelText(VarToString(v)); }), 0, {},
     varEmpty},
};

// Lists just what a memo adds to an edit. Assigning Lines copies the strings into the list the
// memo already owns and does not replace that object, so a reference a script took earlier still
// reaches the memo's lines.
const TRAI2MethodRow CustomMemoMembers[] = {
    {K::Getter, "Create", Create<TCustomMemo>, nullptr, 1, One, varEmpty},
    {K::Getter, "Lines", G([](Variant& r, TArgs& a) { HostObjectResult(&Self<TCustomMemo>(a).Lines(), r); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "Lines", nullptr,
     S([](const Variant& v, TArgs& a) { AssignList(Self<TCustomMemo>(a).Lines(), v); }), 0, {},
     varEmpty},
};

// The selection rows repeat names from the edit's table because they fetch a TCustomComboBox,
// which has selection methods of its own. Items is copied into the existing list, as Lines of the
// memo is.
const TRAI2MethodRow CustomComboBoxMembers[] = {
    {K::Getter, "Create", Create<TCustomComboBox>, nullptr, 1, One, varEmpty},
    {K::Getter, "Clear", G([](Variant&, TArgs& a) { CB(a).Clear(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "SelectAll", G([](Variant&, TArgs& a) { CB(a).SelectAll(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&CB(a).Canvas(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "DroppedDown", G([](Variant& r, TArgs& a) { r = Variant(CB(a).DroppedDown()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "DroppedDown", nullptr, S([](const Variant& v, TArgs& a) { CB(a).SetDroppedDown(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Items", G([](Variant& r, TArgs& a) { HostObjectResult(&CB(a).Items(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Items", nullptr, S([](const Variant& v, TArgs& a) { AssignList(CB(a).Items(), v); }),
     0, {}, varEmpty},
    {K::Getter, "ItemIndex", G([](Variant& r, TArgs& a) { r = Int(CB(a).ItemIndex()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "ItemIndex", nullptr, S([](const Variant& v, TArgs& a) { CB(a).SetItemIndex(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "SelLength", G([](Variant& r, TArgs& a) { r = Int(CB(a).SelLength()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "SelLength", nullptr, S([](const Variant& v, TArgs& a) { CB(a).SetSelLength(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "SelStart", G([](Variant& r, TArgs& a) { r = Int(CB(a).SelStart()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "SelStart", nullptr, S([](const Variant& v, TArgs& a) { CB(a).SetSelStart(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "SelText", G([](Variant& r, TArgs& a) { r = Variant(CB(a).SelText()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "SelText", nullptr, S([](const Variant& v, TArgs& a) { CB(a).SetSelText(VarToString(v)); }), 0, {},
     varEmpty},
};

// Click from a script runs TButton::Click, so the button's modal result is passed on just as for a
// click by the user.
const TRAI2MethodRow ButtonMembers[] = {
    {K::Getter, "Create", Create<TButton>, nullptr, 1, One, varEmpty},
    {K::Getter, "Click", G([](Variant&, TArgs& a) { Self<TButton>(a).Click(); }), nullptr, 0, {}, varEmpty},
};

// Selected is an indexed property: its index is argument 0 in both rows, and the Setter gets the
// new value apart from it in v. Hence its Setter counts one argument where those of the plain
// properties count none.
const TRAI2MethodRow CustomListBoxMembers[] = {
    {K::Getter, "Create", Create<TCustomListBox>, nullptr, 1, One, varEmpty},
    {K::Getter, "Clear", G([](Variant&, TArgs& a) { LB(a).Clear(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ItemAtPos",
     G([](Variant& r, TArgs& a) {
         // The point is in the list box's own coordinates. The second argument chooses the answer
         // for a place without an item: -1 when true, the number of items when false.
         const TCustomListBox& l = LB(a);
         const TPointBlock& p = PointArg(a, 0);
         r = Int(l.ItemAtPos({p.X, p.Y}, ArgBool(a, 1)));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "ItemRect",
     G([](Variant& r, TArgs& a) {
         // An index outside the list gives the default rectangle and no error, unlike Selected,
         // which raises an index error.
         const TControlRect rect = LB(a).ItemRect(I(a, 0));
         RectResult({rect.Left, rect.Top, rect.Right, rect.Bottom}, r);
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&LB(a).Canvas(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Items", G([](Variant& r, TArgs& a) { HostObjectResult(&LB(a).Items(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Items", nullptr, S([](const Variant& v, TArgs& a) { AssignList(LB(a).Items(), v); }),
     0, {}, varEmpty},
    {K::Getter, "ItemIndex", G([](Variant& r, TArgs& a) { r = Int(LB(a).ItemIndex()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "ItemIndex", nullptr, S([](const Variant& v, TArgs& a) { LB(a).SetItemIndex(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "SelCount", G([](Variant& r, TArgs& a) { r = Int(LB(a).SelCount()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Selected", G([](Variant& r, TArgs& a) { r = Variant(LB(a).Selected(I(a, 0))); }), nullptr, 1, One,
     varEmpty},
    {K::Setter, "Selected", nullptr,
     S([](const Variant& v, TArgs& a) { LB(a).SetSelected(I(a, 0), VarToBoolean(v)); }), 1, {varNull}, varEmpty},
    {K::Getter, "TopIndex", G([](Variant& r, TArgs& a) { r = Int(LB(a).TopIndex()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "TopIndex", nullptr, S([](const Variant& v, TArgs& a) { LB(a).SetTopIndex(VarToInteger(v)); }), 0,
     {}, varEmpty},
};

// The arguments are position, minimum and maximum, in this order. SetParams(150, 0, 100) leaves
// the bar at 100, as the position is held within the range; a maximum below the minimum raises an
// exception.
const TRAI2MethodRow ScrollBarMembers[] = {
    {K::Getter, "Create", Create<TScrollBar>, nullptr, 1, One, varEmpty},
    {K::Getter, "SetParams", G([](Variant&, TArgs& a) { Self<TScrollBar>(a).SetParams(I(a, 0), I(a, 1), I(a, 2)); }),
     nullptr, 3, Three, varEmpty},
};

// The table of a class that offers scripts nothing beyond its constructor. Being a template, it
// gives each class an array of its own whose Create makes that very class.
template <class T>
const TRAI2MethodRow CreateOnly[] = {{K::Getter, "Create", Create<T>, nullptr, 1, One, varEmpty}};

// ---- constants ---------------------------------------------------------------------

const TRAI2ConstantRow LayoutConstants[] = {{"tlTop", B(tlTop)}, {"tlCenter", B(tlCenter)}, {"tlBottom", B(tlBottom)}};
const TRAI2ConstantRow CaseConstants[] = {
    {"ecNormal", B(ecNormal)}, {"ecUpperCase", B(ecUpperCase)}, {"ecLowerCase", B(ecLowerCase)}};
const TRAI2ConstantRow ScrollStyleConstants[] = {
    {"ssNone", B(ssNone)}, {"ssHorizontal", B(ssHorizontal)}, {"ssVertical", B(ssVertical)}, {"ssBoth", B(ssBoth)}};
// Combo box styles and the item states of owner drawing share this table. The od values are bit
// numbers in the State of a draw event: an item both selected and focused has the bits 1 <<
// odSelected and 1 << odFocused set.
const TRAI2ConstantRow ComboConstants[] = {
    {"csDropDown", B(csDropDown)}, {"csSimple", B(csSimple)}, {"csDropDownList", B(csDropDownList)},
    {"csOwnerDrawFixed", B(csOwnerDrawFixed)}, {"csOwnerDrawVariable", B(csOwnerDrawVariable)},
    {"odSelected", B(odSelected)}, {"odGrayed", B(odGrayed)}, {"odDisabled", B(odDisabled)},
    {"odChecked", B(odChecked)}, {"odFocused", B(odFocused)}};
const TRAI2ConstantRow CheckConstants[] = {
    {"cbUnchecked", B(cbUnchecked)}, {"cbChecked", B(cbChecked)}, {"cbGrayed", B(cbGrayed)}};
const TRAI2ConstantRow ListStyleConstants[] = {
    {"lbStandard", B(lbStandard)}, {"lbOwnerDrawFixed", B(lbOwnerDrawFixed)},
    {"lbOwnerDrawVariable", B(lbOwnerDrawVariable)}};
// A scroll handler gets one of these as its code. The bar sends scTrack while the slider is
// dragged, then scPosition and scEndScroll on its release; line, page and end steps are followed
// by scEndScroll when the key or button goes up.
const TRAI2ConstantRow ScrollCodeConstants[] = {
    {"scLineUp", B(scLineUp)},     {"scLineDown", B(scLineDown)}, {"scPageUp", B(scPageUp)},
    {"scPageDown", B(scPageDown)}, {"scPosition", B(scPosition)}, {"scTrack", B(scTrack)},
    {"scTop", B(scTop)},           {"scBottom", B(scBottom)},     {"scEndScroll", B(scEndScroll)}};
const TRAI2ConstantRow BorderConstants[] = {
    {"sbsNone", B(sbsNone)}, {"sbsSingle", B(sbsSingle)}, {"sbsSunken", B(sbsSunken)}};

// One name for each callback interface TRAI2StdCtrlsEvent implements. A further event type needs
// its interface and override in that class as well as its name here.
const char* const EventTypes[] = {"TDrawItemEvent", "TMeasureItemEvent", "TScrollEvent"};

} // namespace

// Declares the unit's contents on the given adapter. Each TCustom class comes before the plain
// class built on it, and the constants of a control stand just ahead of that control; keep that
// order when adding one.
void RegisterStdCtrlsBindings(TRAI2Adapter& adapter)
{
    // Binds the adapter and the unit name together, so that each declaration below needs only the
    // class and its table.
    const TClassDeclarer declare{adapter, Unit};
    declare(TGroupBox::StaticClass(), CreateOnly<TGroupBox>);
    adapter.DeclareConstants(Unit, LayoutConstants);
    declare(TCustomLabel::StaticClass(), CustomLabelMembers);
    declare(TLabel::StaticClass(), CreateOnly<TLabel>);
    adapter.DeclareConstants(Unit, CaseConstants);
    declare(TCustomEdit::StaticClass(), CustomEditMembers);
    declare(TEdit::StaticClass(), CreateOnly<TEdit>);
    adapter.DeclareConstants(Unit, ScrollStyleConstants);
    declare(TCustomMemo::StaticClass(), CustomMemoMembers);
    declare(TMemo::StaticClass(), CreateOnly<TMemo>);
    adapter.DeclareConstants(Unit, ComboConstants);
    declare(TCustomComboBox::StaticClass(), CustomComboBoxMembers);
    declare(TComboBox::StaticClass(), CreateOnly<TComboBox>);
    declare(TButton::StaticClass(), ButtonMembers);
    adapter.DeclareConstants(Unit, CheckConstants);
    declare(TCustomCheckBox::StaticClass(), CreateOnly<TCustomCheckBox>);
    declare(TCheckBox::StaticClass(), CreateOnly<TCheckBox>);
    declare(TRadioButton::StaticClass(), CreateOnly<TRadioButton>);
    adapter.DeclareConstants(Unit, ListStyleConstants);
    declare(TCustomListBox::StaticClass(), CustomListBoxMembers);
    declare(TListBox::StaticClass(), CreateOnly<TListBox>);
    adapter.DeclareConstants(Unit, ScrollCodeConstants);
    declare(TScrollBar::StaticClass(), ScrollBarMembers);
    adapter.DeclareConstants(Unit, BorderConstants);
    declare(TCustomStaticText::StaticClass(), CreateOnly<TCustomStaticText>);
    declare(TStaticText::StaticClass(), CreateOnly<TStaticText>);
    // Makes the names in EventTypes known to the adapter with the bridge class as their
    // implementation, so that script handlers of these types become TRAI2StdCtrlsEvent objects.
    DeclareBridgeTypes<TRAI2StdCtrlsEvent>(adapter, Unit, EventTypes);
    // The same classes as declared above, now for component streaming. A control added to the
    // declarations has to be added to this list too if forms are to be streamed with it.
    rtl::RegisterStreamableClasses<TGroupBox, TCustomLabel, TLabel, TCustomEdit, TEdit, TCustomMemo, TMemo,
                                   TCustomComboBox, TComboBox, TButton, TCustomCheckBox, TCheckBox, TRadioButton,
                                   TCustomListBox, TListBox, TScrollBar, TCustomStaticText, TStaticText>();
}
