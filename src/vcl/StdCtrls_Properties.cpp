// The published properties of the standard controls.
#include "vcl/PublishedProps.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

// Builds, for each concrete control class, the table of properties and events reachable by name.
// Each PublishedProperties joins shared groups picked by name from the common control properties
// with a class's own entries, which pair a name and type name with accessors or an event slot. The
// results sit in function-local statics, so a table is built on the first call and later calls
// return the same one. The own arrays are static too, because the accessors in them must stay
// valid after the function returns.
rtl::TPropertyTable Geometry()
{
    static const rtl::TPropertyTable t = PickControlProperties({"Left", "Top", "Width", "Height"});
    return t;
}
// What window controls publish in common.
rtl::TPropertyTable WinCommon()
{
    // Everything named here reaches each table that joins WinCommon, from group boxes to static
    // texts. A property that only some window controls should show belongs in their own Pick or
    // own array instead.
    static const rtl::TPropertyTable t = PickControlProperties(
        {"Align", "Color", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font", "HelpContext", "Hint", "ParentColor",
         "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Visible"});
    return t;
}
rtl::TPropertyTable Events()
{
    static const rtl::TPropertyTable t = PickControlProperties(
        {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown",
         "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
    return t;
}
// Keeps no static of its own, unlike the groups above. Its calls stand inside the initialisers of
// static tables, so each list of names is looked up once.
rtl::TPropertyTable Pick(std::initializer_list<const char*> names) { return PickControlProperties(names); }

} // namespace

rtl::TPropertyTable TGroupBox::PublishedProperties()
{
    // A group box adds no accessors of its own; Caption is picked by name like the shared
    // properties.
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), Pick({"Caption"}), Events()});
    return t;
}

rtl::TPropertyTable TLabel::PublishedProperties()
{
    using C = TCustomLabel;
    // The own arrays name the custom base class as C, since the accessors are declared there and
    // the published class only adds the table.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Alignment", "TAlignment", &C::Alignment, &C::SetAlignment),
        KV_BOOL(C, "AutoSize", &C::AutoSize, &C::SetAutoSize),
        {"FocusControl", rtl::TTypeKind::tkClass, "TWinControl",
         [](const rtl::TObject* s, rtl::TPropValue& v) { v.Object = props::Of<C>(s)->FocusControl(); },
         [](rtl::TObject* s, const rtl::TPropValue& v) {
             // The value arrives as a plain object, so the cast checks its class: nil or an object
             // that is not a window control becomes nullptr, and SetFocusControl gets that instead
             // of a wrongly typed pointer.
             props::Of<C>(s)->SetFocusControl(dynamic_cast<TWinControl*>(v.Object));
         }},
        KV_ORD(C, "Layout", "TTextLayout", &C::Layout, &C::SetLayout),
        KV_BOOL(C, "ShowAccelChar", &C::ShowAccelChar, &C::SetShowAccelChar),
        KV_BOOL(C, "Transparent", &C::Transparent, &C::SetTransparent),
        KV_BOOL(C, "WordWrap", &C::WordWrap, &C::SetWordWrap),
    };
    // A label is a graphic control, so it picks its names one by one. Against WinCommon and Events
    // it leaves out Ctl3D, ParentCtl3D, HelpContext, TabOrder, TabStop, OnEnter, OnExit and the
    // three key events.
    static const rtl::TPropertyTable t = JoinProperties(
        {Geometry(),
         Pick({"Align", "Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font", "Hint", "ParentColor",
               "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDblClick",
               "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"}),
         own});
    return t;
}

namespace {

rtl::TPropertyTable EditOwn()
{
    using C = TCustomEdit;
    // Shared by TEdit and TMemo. MaxLength and ReadOnly are virtual, so these TCustomEdit pointers
    // still run the memo's overrides when the object is a memo.
    static const rtl::TPropInfo own[] = {
        KV_BOOL(C, "AutoSelect", &C::AutoSelect, &C::SetAutoSelect),
        KV_ORD(C, "CharCase", "TEditCharCase", &C::CharCase, &C::SetCharCase),
        KV_BOOL(C, "HideSelection", &C::HideSelection, &C::SetHideSelection),
        KV_INT(C, "MaxLength", &C::MaxLength, &C::SetMaxLength),
        KV_BOOL(C, "ReadOnly", &C::ReadOnly, &C::SetReadOnly),
        KV_EV(C, "OnChange", "TNotifyEvent", &C::OnChange),
    };
    return own;
}

} // namespace

rtl::TPropertyTable TEdit::PublishedProperties()
{
    using C = TCustomEdit;
    // PasswordChar stays out of EditOwn so that memos do not publish it. Its accessors work on
    // strings although the kind is tkChar, hence the entry written out with the text helpers.
    static const rtl::TPropInfo own[] = {
        {"PasswordChar", rtl::TTypeKind::tkChar, "Char", props::Text<C, &C::PasswordChar>,
         props::SetText<C, &C::SetPasswordChar>},
    };
    static const rtl::TPropertyTable t =
        JoinProperties({Geometry(), WinCommon(), Pick({"Text"}), EditOwn(), own, Events()});
    return t;
}

rtl::TPropertyTable TMemo::PublishedProperties()
{
    using C = TCustomMemo;
    // Lines is given by its accessor alone, which returns a reference to the memo's live list and
    // not a copy. The table below publishes Lines where TEdit picks Text.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Alignment", "TAlignment", &C::Alignment, &C::SetAlignment),
        KV_LIST(C, "Lines", &C::Lines),
        KV_ORD(C, "ScrollBars", "TScrollStyle", &C::ScrollBars, &C::SetScrollBars),
        KV_BOOL(C, "WantReturns", &C::WantReturns, &C::SetWantReturns),
        KV_BOOL(C, "WantTabs", &C::WantTabs, &C::SetWantTabs),
        KV_BOOL(C, "WordWrap", &C::WordWrap, &C::SetWordWrap),
    };
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), EditOwn(), own, Events()});
    return t;
}

namespace {

// A template because ItemHeight and the two draw events come from TItemsSite, which is not an
// rtl::TObject: an object has to be taken as the concrete control C before that base can be
// reached. Each C gets its own static array.
template <class C>
rtl::TPropertyTable ItemsOwn()
{
    static const rtl::TPropInfo own[] = {
        KV_INT(C, "ItemHeight", &C::ItemHeight, &C::SetItemHeight),
        KV_LIST(C, "Items", &C::Items),
        KV_BOOL(C, "Sorted", &C::Sorted, &C::SetSorted),
        KV_EV(C, "OnDrawItem", "TDrawItemEvent", &C::OnDrawItem),
        KV_EV(C, "OnMeasureItem", "TMeasureItemEvent", &C::OnMeasureItem),
    };
    return own;
}

} // namespace

rtl::TPropertyTable TComboBox::PublishedProperties()
{
    using C = TCustomComboBox;
    // Style decides whether the item events from ItemsOwn matter: csDropDownList (2) is not
    // owner-drawn, csOwnerDrawFixed (3) is, and csOwnerDrawVariable (4) also has items of
    // differing height.
    static const rtl::TPropInfo own[] = {
        KV_INT(C, "DropDownCount", &C::DropDownCount, &C::SetDropDownCount),
        KV_INT(C, "MaxLength", &C::MaxLength, &C::SetMaxLength),
        KV_ORD(C, "Style", "TComboBoxStyle", &C::Style, &C::SetStyle),
        KV_EV(C, "OnChange", "TNotifyEvent", &C::OnChange),
        KV_EV(C, "OnDropDown", "TNotifyEvent", &C::OnDropDown),
    };
    static const rtl::TPropertyTable t =
        JoinProperties({Geometry(), WinCommon(), Pick({"Text"}), ItemsOwn<C>(), own, Events()});
    return t;
}

rtl::TPropertyTable TButton::PublishedProperties()
{
    using C = TButton;
    // Cancel and ModalResult are merely stored by their setters and read back later; a click is
    // what hands ModalResult to the form.
    static const rtl::TPropInfo own[] = {
        KV_BOOL(C, "Cancel", &C::Cancel, &C::SetCancel),
        KV_BOOL(C, "Default", &C::Default, &C::SetDefault),
        KV_INT(C, "ModalResult", &C::ModalResult, &C::SetModalResult),
    };
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), Pick({"Caption"}), own, Events()});
    return t;
}

rtl::TPropertyTable TCheckBox::PublishedProperties()
{
    using C = TCustomCheckBox;
    // Checked and State are two views of one state. Checked is True only for cbChecked (1), so a
    // grayed box (2) reads False, and writing that False back sets cbUnchecked (0) and loses the
    // gray. Either setter clicks the box when the state changes. Alignment is a TLeftRight, which
    // has no centre value.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Alignment", "TLeftRight", &C::Alignment, &C::SetAlignment),
        KV_BOOL(C, "AllowGrayed", &C::AllowGrayed, &C::SetAllowGrayed),
        KV_BOOL(C, "Checked", &C::Checked, &C::SetChecked),
        KV_ORD(C, "State", "TCheckBoxState", &C::State, &C::SetState),
    };
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), Pick({"Caption"}), own, Events()});
    return t;
}

rtl::TPropertyTable TRadioButton::PublishedProperties()
{
    using C = TRadioButton;
    // Writing Checked is not a silent store: checking clicks the button and unchecks its siblings.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Alignment", "TLeftRight", &C::Alignment, &C::SetAlignment),
        KV_BOOL(C, "Checked", &C::Checked, &C::SetChecked),
    };
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), Pick({"Caption"}), own, Events()});
    return t;
}

rtl::TPropertyTable TListBox::PublishedProperties()
{
    using C = TCustomListBox;
    // Both lbOwnerDrawFixed (1) and lbOwnerDrawVariable (2) count as owner-drawn here, unlike the
    // combo box, whose owner-drawn styles start at 3.
    static const rtl::TPropInfo own[] = {
        KV_INT(C, "Columns", &C::Columns, &C::SetColumns),
        KV_BOOL(C, "ExtendedSelect", &C::ExtendedSelect, &C::SetExtendedSelect),
        KV_BOOL(C, "IntegralHeight", &C::IntegralHeight, &C::SetIntegralHeight),
        KV_BOOL(C, "MultiSelect", &C::MultiSelect, &C::SetMultiSelect),
        KV_ORD(C, "Style", "TListBoxStyle", &C::Style, &C::SetStyle),
    };
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), ItemsOwn<C>(), own, Events()});
    return t;
}

rtl::TPropertyTable TScrollBar::PublishedProperties()
{
    using C = TScrollBar;
    // Max, Min and Position each go through SetParams with the other two as they stand, so the
    // order of writing counts. To move a bar from 0..100 to 200..300, set Max first: Min = 200
    // while Max is still 100 raises EInvalidOperation. Position comes last, as it is kept within
    // the range of the moment.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Kind", "TScrollBarKind", &C::Kind, &C::SetKind),
        KV_INT(C, "LargeChange", &C::LargeChange, &C::SetLargeChange),
        KV_INT(C, "Max", &C::Max, &C::SetMax),
        KV_INT(C, "Min", &C::Min, &C::SetMin),
        KV_INT(C, "PageSize", &C::PageSize, &C::SetPageSize),
        KV_INT(C, "Position", &C::Position, &C::SetPosition),
        KV_INT(C, "SmallChange", &C::SmallChange, &C::SetSmallChange),
        KV_EV(C, "OnChange", "TNotifyEvent", &C::OnChange),
        KV_EV(C, "OnScroll", "TScrollEvent", &C::OnScroll),
    };
    // Picks its events instead of joining Events(), which leaves out OnClick, OnDblClick and the
    // three mouse events; the bar reports its use through OnChange and OnScroll.
    static const rtl::TPropertyTable t = JoinProperties(
        {Geometry(), WinCommon(), own,
         Pick({"OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
               "OnStartDrag"})});
    return t;
}

rtl::TPropertyTable TStaticText::PublishedProperties()
{
    using C = TCustomStaticText;
    // Unlike TLabel, this is a window control, so it joins the full WinCommon and Events groups,
    // with tab order and key events. Alignment is the three-valued TAlignment.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Alignment", "TAlignment", &C::Alignment, &C::SetAlignment),
        KV_ORD(C, "BorderStyle", "TStaticBorderStyle", &C::BorderStyle, &C::SetBorderStyle),
        KV_BOOL(C, "ShowAccelChar", &C::ShowAccelChar, &C::SetShowAccelChar),
    };
    static const rtl::TPropertyTable t = JoinProperties({Geometry(), WinCommon(), Pick({"Caption"}), own, Events()});
    return t;
}

} // namespace vcl
