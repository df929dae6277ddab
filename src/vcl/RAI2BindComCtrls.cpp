/*
 * Makes the tab, status bar, header and tree view controls usable from scripts, by declaring their
 * classes, members, enumeration constants and event types to the script adapter. A script call
 * arrives at a table row, whose function takes the host object and the arguments out of TArgs,
 * calls the native member and leaves any result in a Variant. Events go the other way: a control
 * calls the bridge object, which runs the script routine and hands var parameters back to the
 * control. RegisterComCtrlsBindings is the one entry point; it declares constants and classes,
 * then event types, and last fills the class registry and its factories.
 */
#include "vcl/RAI2BindComCtrls.h"

#include <memory>

#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Event.h"
#include "vcl/ComCtrls.h"
#include "vcl/RAI2BindComCtrlsRich.h"
#include "vcl/RAI2BindControls.h"

using namespace bind;
using namespace vcl;

namespace {

// The unit name under which the constants, classes and event types below are declared to the
// adapter.
constexpr const char* Unit = "ComCtrls";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// ---- the event bridge ----------------------------------------------------------------

// The bridge of the unit's event types: each method packs the event's
// arguments in their order, runs the script routine, and reads the var
// argument back from the call's own block.
class TRAI2ComCtrlsEvent : public TRAI2Event,
                           public TTabChangingMethod,
                           public TDrawPanelMethod,
                           public TDrawSectionMethod,
                           public TSectionNotifyMethod,
                           public TSectionTrackMethod,
                           public TTVAllowMethod,
                           public TTVNodeMethod,
                           public TTVEditedMethod,
                           public TTVCompareMethod {
    RTL_CLASS(TRAI2ComCtrlsEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;

    // AllowChange is a var parameter: it goes in with the control's value and comes back with what
    // the script left there. If the control passes true and the routine sets it to False,
    // args.Values[1] holds False and the caller's variable becomes false.
    void TabChanging(rtl::TObject* Sender, bool& AllowChange) override
    {
        // The position in p is the parameter's position in the script routine, so the order must
        // match the declared event type.
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant(AllowChange);
        // A block local to this call keeps the returned values apart from those of another event
        // that fires while the routine runs.
        TArgs args;
        Call(p, &args);
        // Index 1 is the second parameter. The result is read from args and not from p, which
        // holds only what was sent; the conversion also accepts a value the script stored in
        // another type.
        AllowChange = VarToBoolean(args.Values[1]);
    }
    // Has no var parameter, so Call gets no argument block and nothing is read back.
    void DrawPanel(rtl::TObject* StatusBar, rtl::TObject* Panel, const TControlRect& Rect) override
    {
        Variant p[3];
        ObjectToVariant(StatusBar, p[0]);
        ObjectToVariant(Panel, p[1]);
        // The namespace must be written out, because the parameter Rect hides the function of the
        // same name.
        bind::Rect(Rect, p[2]);
        Call(p);
    }
    // Pressed is passed by value: a script may change its copy, but the control does not see that.
    void DrawSection(rtl::TObject* HeaderControl, rtl::TObject* Section, const TControlRect& Rect,
                     bool Pressed) override
    {
        Variant p[4];
        ObjectToVariant(HeaderControl, p[0]);
        ObjectToVariant(Section, p[1]);
        bind::Rect(Rect, p[2]);
        p[3] = Variant(Pressed);
        Call(p);
    }
    // Carries nothing but the two objects, so it fits any section event without further data.
    void SectionNotify(rtl::TObject* HeaderControl, rtl::TObject* Section) override
    {
        Variant p[2];
        ObjectToVariant(HeaderControl, p[0]);
        ObjectToVariant(Section, p[1]);
        Call(p);
    }
    // State travels as its ordinal, which is what a script compares with tsTrackBegin, tsTrackMove
    // and tsTrackEnd, declared below as 0, 1 and 2.
    void SectionTrack(rtl::TObject* HeaderControl, rtl::TObject* Section, int32_t Width,
                      TSectionTrackState State) override
    {
        Variant p[4];
        ObjectToVariant(HeaderControl, p[0]);
        ObjectToVariant(Section, p[1]);
        p[2] = Variant(Width);
        p[3] = Variant(int32_t(State));
        Call(p);
    }
    // Not tied to one event: any tree event that asks permission for a node has this shape. The
    // answer is the third parameter, hence index 2 on the way back.
    void TVAllow(rtl::TObject* Sender, rtl::TObject* Node, bool& Allow) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Node, p[1]);
        p[2] = Variant(Allow);
        TArgs args;
        Call(p, &args);
        Allow = VarToBoolean(args.Values[2]);
    }
    // The counterpart of TVAllow for events that only report: the script can act on the node but
    // has no answer to give.
    void TVNode(rtl::TObject* Sender, rtl::TObject* Node) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Node, p[1]);
        Call(p);
    }
    // S enters as the proposed text and leaves as the script's version of it, so a routine that
    // does not touch S keeps the text as it was.
    void TVEdited(rtl::TObject* Sender, rtl::TObject* Node, std::string& S) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Node, p[1]);
        p[2] = Variant(S);
        TArgs args;
        Call(p, &args);
        S = VarToString(args.Values[2]);
    }
    // The comparison result is the fifth parameter and also goes in with the caller's value, so a
    // routine that never assigns it leaves that value standing.
    void TVCompare(rtl::TObject* Sender, rtl::TObject* Node1, rtl::TObject* Node2, int32_t Data,
                   int32_t& Compare) override
    {
        Variant p[5];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Node1, p[1]);
        ObjectToVariant(Node2, p[2]);
        p[3] = Variant(Data);
        p[4] = Variant(Compare);
        TArgs args;
        Call(p, &args);
        // Index 4 must follow the parameter if one is ever added before it; the other indices in p
        // move in the same way.
        Compare = VarToInteger(args.Values[4]);
    }
};

// ---- helpers -------------------------------------------------------------------------

// The written value of an indexed property that assigns it to an entry;
// nil is refused as Assign refuses it.
template <class T>
const T& AssignedValue(const Variant& v)
{
    return AssignSource<T>(v, T::StaticClass()->Name);
}


// Constants 0, 1, 2, ... of an enumeration, as byte-sized values.
void Enumeration(TRAI2Adapter& adapter, std::initializer_list<const char*> names)
{
    // The position in the list is the value, so names must stand in the order of the C++
    // enumeration: pbNone, pbLowered, pbRaised become 0, 1, 2. A name put in the middle shifts all
    // that follow. One byte holds at most 256 names.
    uint8_t value = 0;
    for (const char* name : names)
        adapter.DeclareConstant(Unit, name, Variant::Byte(value++));
}

// ---- tab and page controls ----------------------------------------------------------------

TTabSheet& Sheet(const TArgs& a) { return Self<TTabSheet>(a); }
// The object a member was called on, as its C++ type. Rows go through such helpers so that each
// lambda can stay free of captures and convert to a plain function pointer.
TPageControl& Pages(const TArgs& a) { return Self<TPageControl>(a); }

// A row holds the kind, the script name, the getter and the setter (nullptr for the one that does
// not apply), then the parameter count and the parameter list. Count and list must agree, as in 1
// with One. Methods and constructors are rows of kind Getter as well, since they too deliver
// through the result Variant.
const TRAI2MethodRow TabControlMembers[] = {
    {K::Getter, "Create", Create<TTabControl>, nullptr, 1, One, varEmpty},
};

// A property that can be written takes two rows of the same name, one per direction, as
// PageControl does. TabIndex has only the getter row, which makes it read-only for scripts.
const TRAI2MethodRow TabSheetMembers[] = {
    {K::Getter, "Create", Create<TTabSheet>, nullptr, 1, One, varEmpty},
    {K::Getter, "PageControl", G([](Variant& r, TArgs& a) { HostObjectResult(Sheet(a).PageControl(), r); }), nullptr,
     0, {}, varEmpty},
    {K::Setter, "PageControl", nullptr,
     S([](const Variant& v, TArgs& a) {
         // Converted before the sheet is touched, so a value of the wrong class leaves the sheet
         // on its present page control.
         TPageControl* control = ValueAs<TPageControl>(v);
         Sheet(a).SetPageControl(control);
     }),
     0, {}, varEmpty},
    {K::Getter, "TabIndex", G([](Variant& r, TArgs& a) { r = Int(Sheet(a).TabIndex()); }), nullptr, 0, {}, varEmpty},
};

// SelectNextPage leaves its result Variant alone, the way these tables express a procedure. The
// page results are references to live pages that still belong to the control; no copy is made for
// the script.
const TRAI2MethodRow PageControlMembers[] = {
    {K::Getter, "Create", Create<TPageControl>, nullptr, 1, One, varEmpty},
    {K::Getter, "FindNextPage",
     G([](Variant& r, TArgs& a) {
         // The control and the page are resolved in statements of their own, which fixes the order
         // of their checks; C++ leaves the order among the arguments of one call open.
         TPageControl& self = Pages(a);
         TTabSheet* current = ObjectArg<TTabSheet>(a, 0);
         HostObjectResult(self.FindNextPage(current, ArgBool(a, 1), ArgBool(a, 2)), r);
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "SelectNextPage", G([](Variant&, TArgs& a) { Pages(a).SelectNextPage(ArgBool(a, 0)); }), nullptr, 1,
     One, varEmpty},
    {K::Getter, "PageCount", G([](Variant& r, TArgs& a) { r = Int(Pages(a).PageCount()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Pages", G([](Variant& r, TArgs& a) { HostObjectResult(Pages(a).Pages(ArgInt(a, 0)), r); }), nullptr,
     1, One, varEmpty},
};

// ---- status bar ---------------------------------------------------------------------------

TStatusPanels& Panels(const TArgs& a) { return Self<TStatusPanels>(a); }

// The second type given to Create is the class of the owner argument: a panel is made in a
// collection, where a control's Create names no such type.
const TRAI2MethodRow StatusPanelMembers[] = {
    {K::Getter, "Create", Create<TStatusPanel, rtl::TCollection>, nullptr, 1, One, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, One, varEmpty},
};

// Items is asymmetric: reading hands out the live panel, so changing it changes the bar, while
// writing copies the value's properties into the panel at that index and keeps the panel itself.
const TRAI2MethodRow StatusPanelsMembers[] = {
    {K::Getter, "Create", Create<TStatusPanels, TStatusBar>, nullptr, 1, One, varEmpty},
    {K::Getter, "Add", G([](Variant& r, TArgs& a) { HostObjectResult(Panels(a).Add(), r); }), nullptr, 0, {},
     varEmpty},
    {K::IndexedGetter, "Items", G([](Variant& r, TArgs& a) { HostObjectResult(Panels(a).Items(ArgInt(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::IndexedSetter, "Items", nullptr,
     S([](const Variant& v, TArgs& a) {
         // The value is checked before the index is read, so a nil or a wrong class is reported
         // first when both are bad.
         TStatusPanels& self = Panels(a);
         const TStatusPanel& value = AssignedValue<TStatusPanel>(v);
         self.SetItems(ArgInt(a, 0), value);
     }),
     1, Index, varEmpty},
};

// Canvas goes through the base class TCustomStatusBar. The getter returns a reference, so its
// address is taken for the script; the bar remains the owner and there is no setter row.
const TRAI2MethodRow StatusBarMembers[] = {
    {K::Getter, "Create", Create<TStatusBar>, nullptr, 1, One, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&Self<TCustomStatusBar>(a).Canvas(), r); }),
     nullptr, 0, {}, varEmpty},
};

// ---- header control ---------------------------------------------------------------------------

THeaderSections& Sections(const TArgs& a) { return Self<THeaderSections>(a); }

// Left and Right have no setter rows, so a script can read a section's edges but not move them
// directly.
const TRAI2MethodRow HeaderSectionMembers[] = {
    {K::Getter, "Create", Create<THeaderSection, rtl::TCollection>, nullptr, 1, One, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, One, varEmpty},
    {K::Getter, "Left", G([](Variant& r, TArgs& a) { r = Int(Self<THeaderSection>(a).Left()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Right", G([](Variant& r, TArgs& a) { r = Int(Self<THeaderSection>(a).Right()); }), nullptr, 0, {},
     varEmpty},
};

// Follows the pattern of the status panels: Add returns the new live section, reading Items
// returns the section itself, and writing Items assigns to it.
const TRAI2MethodRow HeaderSectionsMembers[] = {
    {K::Getter, "Create", Create<THeaderSections, THeaderControl>, nullptr, 1, One, varEmpty},
    {K::Getter, "Add", G([](Variant& r, TArgs& a) { HostObjectResult(Sections(a).Add(), r); }), nullptr, 0, {},
     varEmpty},
    {K::IndexedGetter, "Items",
     G([](Variant& r, TArgs& a) { HostObjectResult(Sections(a).Items(ArgInt(a, 0)), r); }), nullptr, 1, One,
     varEmpty},
    {K::IndexedSetter, "Items", nullptr,
     S([](const Variant& v, TArgs& a) {
         // As with the panels, self and value are settled before the index, so nothing has changed
         // yet if the value is refused.
         THeaderSections& self = Sections(a);
         const THeaderSection& value = AssignedValue<THeaderSection>(v);
         self.SetItems(ArgInt(a, 0), value);
     }),
     1, Index, varEmpty},
};

// Self is taken as TCustomHeaderControl for Canvas, so the row needs nothing of the derived class
// but its constructor.
const TRAI2MethodRow HeaderControlMembers[] = {
    {K::Getter, "Create", Create<THeaderControl>, nullptr, 1, One, varEmpty},
    {K::Getter, "Canvas",
     G([](Variant& r, TArgs& a) { HostObjectResult(&Self<TCustomHeaderControl>(a).Canvas(), r); }), nullptr, 0, {},
     varEmpty},
};

// ---- tree nodes ---------------------------------------------------------------------------------

TTreeNode& Node(const TArgs& a) { return Self<TTreeNode>(a); }
// Takes the node list itself as self, not the view; a script reaches it through a property or as a
// node's Owner.
TTreeNodes& Nodes(const TArgs& a) { return Self<TTreeNodes>(a); }
// Typed as the base class, so the rows that use it serve TTreeView and any other descendant.
TCustomTreeView& Tree(const TArgs& a) { return Self<TCustomTreeView>(a); }

// A null node is an allowed argument: GetNode passes one for an id it cannot look up, and the step
// methods can run out of nodes.
void NodeResult(TTreeNode* node, Variant& r) { HostObjectResult(node, r); }

// A getter and setter pair of a Boolean node property.
#define KV_NODE_FLAG(Name, Get, Set)                                                                             \
    {K::Getter, Name, G([](Variant& r, TArgs& a) { r = Bool(Node(a).Get()); }), nullptr, 0, {}, varEmpty},       \
    {                                                                                                           \
        K::Setter, Name, nullptr, S([](const Variant& v, TArgs& a) { Node(a).Set(VarToBoolean(v)); }), 0, {},   \
            varEmpty                                                                                            \
    }
// Expands to two rows, getter then setter, which the size check below the table counts separately.
// Name is the script's name and is free to differ from the C++ members Get and Set.
#define KV_NODE_INT(Name, Get, Set)                                                                              \
    {K::Getter, Name, G([](Variant& r, TArgs& a) { r = Int(Node(a).Get()); }), nullptr, 0, {}, varEmpty},        \
    {                                                                                                           \
        K::Setter, Name, nullptr, S([](const Variant& v, TArgs& a) { Node(a).Set(VarToInteger(v)); }), 0, {},   \
            varEmpty                                                                                            \
    }
// Expands to one row. Name is both the script name and the C++ method called, so renaming the
// method would rename the script member too.
#define KV_NODE_STEP(Name)                                                                                       \
    {                                                                                                           \
        K::Getter, #Name, G([](Variant& r, TArgs& a) { NodeResult(Node(a).Name(), r); }), nullptr, 0, {},        \
            varEmpty                                                                                            \
    }

// CustomSort is declared although it only raises the not-implemented error, so a script that calls
// it gets that error with the class name and not one about an unknown member. AlphaSort passes a
// fixed false, as the script form has no parameter. GetHandle and Handle read the same value.
// Delete must be the last use of the node in its row, since the node is gone afterwards.
const TRAI2MethodRow TreeNodeMembers[] = {
    {K::Getter, "Create", Create<TTreeNode, TTreeNodes>, nullptr, 1, One, varEmpty},
    {K::Getter, "AlphaSort", G([](Variant& r, TArgs& a) { r = Bool(Node(a).AlphaSort(false)); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, One, varEmpty},
    {K::Getter, "Collapse", G([](Variant&, TArgs& a) { Node(a).Collapse(ArgBool(a, 0)); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "CustomSort", G([](Variant&, TArgs& a) { RaiseMemberNotImplemented("TTreeNode", a); }), nullptr, 2,
     Two, varEmpty},
    {K::Getter, "Delete", G([](Variant&, TArgs& a) { Node(a).Delete(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "DeleteChildren", G([](Variant&, TArgs& a) { Node(a).DeleteChildren(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "DisplayRect", G([](Variant& r, TArgs& a) { Rect(Node(a).DisplayRect(ArgBool(a, 0)), r); }), nullptr,
     1, One, varEmpty},
    {K::Getter, "EditText", G([](Variant& r, TArgs& a) { r = Bool(Node(a).EditText()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "EndEdit", G([](Variant&, TArgs& a) { Node(a).EndEdit(ArgBool(a, 0)); }), nullptr, 1, One, varEmpty},
    {K::Getter, "Expand", G([](Variant&, TArgs& a) { Node(a).Expand(ArgBool(a, 0)); }), nullptr, 1, One, varEmpty},
    KV_NODE_STEP(GetFirstChild),
    {K::Getter, "GetHandle", G([](Variant& r, TArgs& a) { r = Int(Node(a).Handle()); }), nullptr, 0, {}, varEmpty},
    KV_NODE_STEP(GetLastChild),
    KV_NODE_STEP(GetNext),
    {K::Getter, "GetNextChild",
     G([](Variant& r, TArgs& a) {
         // The const reference keeps this to the const interface of the node: stepping through
         // children changes nothing. The argument is a second node, looked up after self.
         const TTreeNode& self = Node(a);
         NodeResult(self.GetNextChild(ObjectArg<TTreeNode>(a, 0)), r);
     }),
     nullptr, 1, One, varEmpty},
    KV_NODE_STEP(GetNextSibling),
    KV_NODE_STEP(GetNextVisible),
    KV_NODE_STEP(GetPrev),
    {K::Getter, "GetPrevChild",
     G([](Variant& r, TArgs& a) {
         const TTreeNode& self = Node(a);
         NodeResult(self.GetPrevChild(ObjectArg<TTreeNode>(a, 0)), r);
     }),
     nullptr, 1, One, varEmpty},
    KV_NODE_STEP(GetPrevSibling),
    KV_NODE_STEP(GetPrevVisible),
    {K::Getter, "HasAsParent",
     G([](Variant& r, TArgs& a) {
         // Both nodes come from the script: self is the one asked about, the argument the supposed
         // ancestor.
         const TTreeNode& self = Node(a);
         r = Bool(self.HasAsParent(ObjectArg<TTreeNode>(a, 0)));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "IndexOf",
     G([](Variant& r, TArgs& a) {
         const TTreeNode& self = Node(a);
         r = Int(self.IndexOf(ObjectArg<TTreeNode>(a, 0)));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "MakeVisible", G([](Variant&, TArgs& a) { Node(a).MakeVisible(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "MoveTo",
     G([](Variant&, TArgs& a) {
         // The mode is passed on as an integer, matching the constants naAdd to naInsert that are
         // declared as 0 to 4; a script that writes naAddChild sends 2.
         TTreeNode& self = Node(a);
         TTreeNode* destination = ObjectArg<TTreeNode>(a, 0);
         self.MoveTo(destination, ArgInt(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "AbsoluteIndex", G([](Variant& r, TArgs& a) { r = Int(Node(a).AbsoluteIndex()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Count", G([](Variant& r, TArgs& a) { r = Int(Node(a).Count()); }), nullptr, 0, {}, varEmpty},
    KV_NODE_FLAG("Cut", Cut, SetCut),
    {K::Getter, "Data", G([](Variant& r, TArgs& a) { PointerToVariant(Node(a).Data(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Data", nullptr, S([](const Variant& v, TArgs& a) { Node(a).SetData(VariantToPointer(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Deleting", G([](Variant& r, TArgs& a) { r = Bool(Node(a).Deleting()); }), nullptr, 0, {}, varEmpty},
    KV_NODE_FLAG("Focused", Focused, SetFocused),
    KV_NODE_FLAG("DropTarget", DropTarget, SetDropTarget),
    KV_NODE_FLAG("Selected", Selected, SetSelected),
    KV_NODE_FLAG("Expanded", Expanded, SetExpanded),
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Node(a).Handle()); }), nullptr, 0, {}, varEmpty},
    KV_NODE_FLAG("HasChildren", HasChildren, SetHasChildren),
    KV_NODE_INT("ImageIndex", ImageIndex, SetImageIndex),
    {K::Getter, "Index", G([](Variant& r, TArgs& a) { r = Int(Node(a).Index()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "IsVisible", G([](Variant& r, TArgs& a) { r = Bool(Node(a).IsVisible()); }), nullptr, 0, {},
     varEmpty},
    {K::IndexedGetter, "Item", G([](Variant& r, TArgs& a) { NodeResult(Node(a).Item(ArgInt(a, 0)), r); }), nullptr,
     1, One, varEmpty},
    {K::IndexedSetter, "Item", nullptr,
     S([](const Variant& v, TArgs& a) {
         // Writing Item assigns to the child at that index and does not put another node in its
         // place. SetItem takes a pointer, which is never null here because AssignedValue refuses
         // nil.
         TTreeNode& self = Node(a);
         const TTreeNode& value = AssignedValue<TTreeNode>(v);
         self.SetItem(ArgInt(a, 0), &value);
     }),
     1, Index, varEmpty},
    {K::Getter, "ItemId", G([](Variant& r, TArgs& a) { PointerToVariant(uint64_t(Node(a).ItemId()), r); }), nullptr,
     0, {}, varEmpty},
    {K::Getter, "Level", G([](Variant& r, TArgs& a) { r = Int(Node(a).Level()); }), nullptr, 0, {}, varEmpty},
    KV_NODE_INT("OverlayIndex", OverlayIndex, SetOverlayIndex),
    {K::Getter, "Owner", G([](Variant& r, TArgs& a) { HostObjectResult(Node(a).Owner(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Parent", G([](Variant& r, TArgs& a) { NodeResult(Node(a).Parent(), r); }), nullptr, 0, {}, varEmpty},
    KV_NODE_INT("SelectedIndex", SelectedIndex, SetSelectedIndex),
    KV_NODE_INT("StateIndex", StateIndex, SetStateIndex),
    {K::Getter, "Text", G([](Variant& r, TArgs& a) { r = Variant(Node(a).Text()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Text", nullptr, S([](const Variant& v, TArgs& a) { Node(a).SetText(VarToString(v)); }), 0, {},
     varEmpty},
    {K::Getter, "TreeView", G([](Variant& r, TArgs& a) { HostObjectResult(Node(a).TreeView(), r); }), nullptr, 0, {},
     varEmpty},
};
// Counted after macro expansion: 35 rows written out, six flag pairs (12), four integer pairs (8)
// and eight step rows make 63. A row lost or added by accident stops the build; change the number
// together with the table.
static_assert(std::size(TreeNodeMembers) == 63);

#undef KV_NODE_FLAG
#undef KV_NODE_INT
#undef KV_NODE_STEP

// Add(Node, S) and AddObject(Node, S, Data) of the node list.
template <TTreeNode* (TTreeNodes::*Add)(TTreeNode*, const std::string&, uint64_t), bool WithData>
void AddNode(Variant& r, TArgs& a)
{
    // Self, node, text and data are read one after another in separate statements, so the first
    // bad argument is the one reported and no node is added before all have converted.
    TTreeNodes& self = Nodes(a);
    TTreeNode* node = ObjectArg<TTreeNode>(a, 0);
    const std::string text = ArgText(a, 1);
    // Without WithData the third argument must not be read, as those rows declare two parameters
    // only; the node then gets 0 as its data.
    const uint64_t data = WithData ? VariantToPointer(Arg(a, 2)) : 0;
    // Add is a template argument, so the method is chosen at compile time and each instance still
    // fits the plain function pointer of a row.
    NodeResult((self.*Add)(node, text, data), r);
}

// The ten adding and inserting rows come from five C++ methods, each bound once without and once
// with data. AddObject, for instance, is Add with WithData true. Item is read-only here, unlike
// the Item of a node.
const TRAI2MethodRow TreeNodesMembers[] = {
    {K::Getter, "Create", Create<TTreeNodes, TCustomTreeView>, nullptr, 1, One, varEmpty},
    {K::Getter, "AddChildFirst", AddNode<&TTreeNodes::AddChildFirst, false>, nullptr, 2, Two, varEmpty},
    {K::Getter, "AddChild", AddNode<&TTreeNodes::AddChild, false>, nullptr, 2, Two, varEmpty},
    {K::Getter, "AddChildObjectFirst", AddNode<&TTreeNodes::AddChildFirst, true>, nullptr, 3, Three, varEmpty},
    {K::Getter, "AddChildObject", AddNode<&TTreeNodes::AddChild, true>, nullptr, 3, Three, varEmpty},
    {K::Getter, "AddFirst", AddNode<&TTreeNodes::AddFirst, false>, nullptr, 2, Two, varEmpty},
    {K::Getter, "Add", AddNode<&TTreeNodes::Add, false>, nullptr, 2, Two, varEmpty},
    {K::Getter, "AddObjectFirst", AddNode<&TTreeNodes::AddFirst, true>, nullptr, 3, Three, varEmpty},
    {K::Getter, "AddObject", AddNode<&TTreeNodes::Add, true>, nullptr, 3, Three, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, One, varEmpty},
    {K::Getter, "BeginUpdate", G([](Variant&, TArgs& a) { Nodes(a).BeginUpdate(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Clear", G([](Variant&, TArgs& a) { Nodes(a).Clear(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Delete",
     G([](Variant&, TArgs& a) {
         // The list deletes the node given as argument; the Delete row of a node acts on self
         // instead.
         TTreeNodes& self = Nodes(a);
         self.Delete(ObjectArg<TTreeNode>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "EndUpdate", G([](Variant&, TArgs& a) { Nodes(a).EndUpdate(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "GetFirstNode", G([](Variant& r, TArgs& a) { NodeResult(Nodes(a).GetFirstNode(), r); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "GetNode",
     G([](Variant& r, TArgs& a) {
         // Ids reach scripts as pointer-sized values, while the lookup takes 32 bits. Without the
         // range test 4294967301 would be cut to 5 and find the wrong node; with it the result is
         // nil.
         const uint64_t id = VariantToPointer(Arg(a, 0));
         NodeResult(id <= uint64_t(INT32_MAX) ? Nodes(a).GetNode(int32_t(id)) : nullptr, r);
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Insert", AddNode<&TTreeNodes::Insert, false>, nullptr, 2, Two, varEmpty},
    {K::Getter, "InsertObject", AddNode<&TTreeNodes::Insert, true>, nullptr, 3, Three, varEmpty},
    {K::Getter, "Count", G([](Variant& r, TArgs& a) { r = Int(Nodes(a).Count()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Nodes(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Item", G([](Variant& r, TArgs& a) { NodeResult(Nodes(a).Item(ArgInt(a, 0)), r); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "Owner", G([](Variant& r, TArgs& a) { HostObjectResult(Nodes(a).Owner(), r); }), nullptr, 0, {},
     varEmpty},
};
// One constructor, ten adding and inserting rows and eleven others; no macro is involved, so each
// line of the table counts once.
static_assert(std::size(TreeNodesMembers) == 22);

// A getter and setter pair of a node property of the view.
#define KV_VIEW_NODE(Name, Set)                                                                                  \
    {K::Getter, #Name, G([](Variant& r, TArgs& a) { NodeResult(Tree(a).Name(), r); }), nullptr, 0, {}, varEmpty}, \
    {                                                                                                           \
        K::Setter, #Name, nullptr, S([](const Variant& v, TArgs& a) {                                           \
            TCustomTreeView& self = Tree(a);                                                                    \
            self.Set(ValueAs<TTreeNode>(v));                                                                    \
        }),                                                                                                     \
            0, {}, varEmpty                                                                                     \
    }

// These rows belong to the base class, so TTreeView's own table needs no more than a constructor.
// Loading and saving by file name call the view, while the stream forms go to its node list.
// Selected, DropTarget and TopItem hand out live nodes and accept one in return.
const TRAI2MethodRow CustomTreeViewMembers[] = {
    {K::Getter, "AlphaSort", G([](Variant& r, TArgs& a) { r = Bool(Tree(a).AlphaSort()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "CustomSort", G([](Variant&, TArgs& a) { RaiseMemberNotImplemented("TCustomTreeView", a); }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "FullCollapse", G([](Variant&, TArgs& a) { Tree(a).FullCollapse(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "FullExpand", G([](Variant&, TArgs& a) { Tree(a).FullExpand(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "GetHitTestInfoAt",
     G([](Variant& r, TArgs& a) { r = SetResult(Tree(a).GetHitTestInfoAt(ArgInt(a, 0), ArgInt(a, 1))); }), nullptr,
     2, Two, varEmpty},
    {K::Getter, "GetNodeAt", G([](Variant& r, TArgs& a) { NodeResult(Tree(a).GetNodeAt(ArgInt(a, 0), ArgInt(a, 1)), r); }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "IsEditing", G([](Variant& r, TArgs& a) { r = Bool(Tree(a).IsEditing()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "LoadFromFile", G([](Variant&, TArgs& a) { Tree(a).LoadFromFile(ArgText(a, 0)); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "LoadFromStream",
     G([](Variant&, TArgs& a) {
         // ObjectRef yields a reference, so a stream has to be given; ObjectArg, used for nodes
         // elsewhere, yields a pointer.
         TCustomTreeView& self = Tree(a);
         self.Items().LoadFromStream(ObjectRef<rtl::TStream>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "SaveToFile", G([](Variant&, TArgs& a) { Tree(a).SaveToFile(ArgText(a, 0)); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "SaveToStream",
     G([](Variant&, TArgs& a) {
         // The stream belongs to the script: it is written to here but neither closed nor freed.
         TCustomTreeView& self = Tree(a);
         self.Items().SaveToStream(ObjectRef<rtl::TStream>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    KV_VIEW_NODE(DropTarget, SetDropTarget),
    KV_VIEW_NODE(Selected, SetSelected),
    KV_VIEW_NODE(TopItem, SetTopItem),
};
// Eleven methods and three node properties of two rows each.
static_assert(std::size(CustomTreeViewMembers) == 17);

#undef KV_VIEW_NODE

// The only row is the constructor, since a script can create this class but the base class table
// offers none.
const TRAI2MethodRow TreeViewMembers[] = {
    {K::Getter, "Create", Create<TTreeView>, nullptr, 1, One, varEmpty},
};

// Thirteen type names go to a bridge with nine methods, so event types with the same parameters
// can share one: those for changing, editing, expanding and collapsing each ask permission for a
// node.
const char* const EventTypes[] = {
    "TTabChangingEvent", "TDrawPanelEvent",   "TDrawSectionEvent",  "TSectionNotifyEvent", "TSectionTrackEvent",
    "TTVChangingEvent",  "TTVChangedEvent",   "TTVEditingEvent",    "TTVEditedEvent",      "TTVExpandingEvent",
    "TTVCollapsingEvent", "TTVExpandedEvent", "TTVCompareEvent",
};

template <class T>
void Factory()
{
    // The object is made without an owner, so whoever calls the factory must take charge of it.
    // The cast fixes the lambda's return type as TPersistent, the same for every class.
    rtl::RegisterClassFactory(T::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new T(nullptr)); });
}

} // namespace

void RegisterComCtrlsBindings(TRAI2Adapter& adapter)
{
    // Bundles the adapter with the unit name, so the lines below give only a class and its table.
    const TClassDeclarer declare{adapter, Unit};
    Enumeration(adapter, {"tpTop", "tpBottom"});
    // Declared with an empty table: scripts get to know the class, but it adds no members and
    // cannot be created by name.
    declare(TCustomTabControl::StaticClass(), {});
    declare(TTabControl::StaticClass(), TabControlMembers);
    declare(TTabSheet::StaticClass(), TabSheetMembers);
    declare(TPageControl::StaticClass(), PageControlMembers);

    // Each call starts again at 0, so psText and pbNone are both 0; two enumerations must never be
    // joined in one list.
    Enumeration(adapter, {"psText", "psOwnerDraw"});
    Enumeration(adapter, {"pbNone", "pbLowered", "pbRaised"});
    declare(TStatusPanel::StaticClass(), StatusPanelMembers);
    declare(TStatusPanels::StaticClass(), StatusPanelsMembers);
    declare(TStatusBar::StaticClass(), StatusBarMembers);

    Enumeration(adapter, {"hsText", "hsOwnerDraw"});
    declare(THeaderSection::StaticClass(), HeaderSectionMembers);
    declare(THeaderSections::StaticClass(), HeaderSectionsMembers);
    Enumeration(adapter, {"tsTrackBegin", "tsTrackMove", "tsTrackEnd"});
    declare(THeaderControl::StaticClass(), HeaderControlMembers);

    // The node constants come before the node classes whose members take them, such as MoveTo with
    // its na values.
    Enumeration(adapter, {"nsCut", "nsDropHilited", "nsFocused", "nsSelected", "nsExpanded"});
    Enumeration(adapter, {"naAdd", "naAddFirst", "naAddChild", "naAddChildFirst", "naInsert"});
    Enumeration(adapter, {"taAddFirst", "taAdd", "taInsert"});
    declare(TTreeNode::StaticClass(), TreeNodeMembers);
    declare(TTreeNodes::StaticClass(), TreeNodesMembers);
    // Twelve names, htAbove as 0 to htToRight as 11, for the parts of the view that
    // GetHitTestInfoAt reports.
    Enumeration(adapter, {"htAbove", "htBelow", "htNowhere", "htOnItem", "htOnButton", "htOnIcon", "htOnIndent",
                          "htOnLabel", "htOnRight", "htOnStateIcon", "htToLeft", "htToRight"});
    Enumeration(adapter, {"stNone", "stData", "stText", "stBoth"});
    declare(TCustomTreeView::StaticClass(), CustomTreeViewMembers);
    declare(TTreeView::StaticClass(), TreeViewMembers);

    // The remaining classes of the unit are declared elsewhere and join here, ahead of the event
    // types.
    RegisterComCtrlsRichListClasses(adapter);

    // The array is passed whole, so a type name added to EventTypes is declared without a change
    // here.
    DeclareBridgeTypes<TRAI2ComCtrlsEvent>(adapter, Unit, EventTypes);
    RegisterComCtrlsRichListEventTypes(adapter);

    // The registry is separate from the script declarations above: it is the runtime library's
    // list of classes to be found by name. A class added to the script side has to be entered here
    // as well to be found that way.
    rtl::RegisterClasses({TTabSheet::StaticClass(), TPageControl::StaticClass(), TStatusPanel::StaticClass(),
                          TStatusPanels::StaticClass(), TStatusBar::StaticClass(), THeaderSection::StaticClass(),
                          THeaderSections::StaticClass(), THeaderControl::StaticClass(), TTreeNode::StaticClass(),
                          TTreeNodes::StaticClass(), TTreeView::StaticClass()});
    RegisterComCtrlsRichListRegistry();
    // Only the components get a factory here, as they can be built with a null owner. Panels,
    // sections and nodes are registered without one, since they are made inside their collections.
    Factory<TTabSheet>();
    Factory<TPageControl>();
    Factory<TStatusBar>();
    Factory<THeaderControl>();
    Factory<TTreeView>();
}
