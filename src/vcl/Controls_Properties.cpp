// The catalogue of control properties that concrete control classes
// publish, and the published set of TImageList.
#include <deque>
#include <memory>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Controls.h"

namespace vcl {

namespace {

using rtl::TObject;
using rtl::TPropInfo;
using rtl::TPropValue;
using rtl::TTypeKind;

// The getter or setter is a template argument, so each instantiation is a plain function of one
// common signature and can stand in a table row. These accessors expect a TControl; the
// static_cast does not check it.
template <auto Get>
void Ordinal(const TObject* self, TPropValue& v)
{
    // The const_cast lets getters that are not const members be used too.
    v.Ordinal = int64_t((const_cast<TControl*>(static_cast<const TControl*>(self))->*Get)());
}
// Setters get a plain int32_t, for enumerations as well, so a setter used here must accept one.
template <auto Set>
void SetOrdinal(TObject* self, const TPropValue& v)
{
    (static_cast<TControl*>(self)->*Set)(int32_t(v.Ordinal));
}
// Booleans travel in Ordinal as 0 or 1.
template <auto Get>
void Flag(const TObject* self, TPropValue& v)
{
    v.Ordinal = (static_cast<const TControl*>(self)->*Get)() ? 1 : 0;
}
// Every value other than 0 counts as true, so 2 and -1 both set the flag.
template <auto Set>
void SetFlag(TObject* self, const TPropValue& v)
{
    (static_cast<TControl*>(self)->*Set)(v.Ordinal != 0);
}
template <auto Get>
void Text(const TObject* self, TPropValue& v)
{
    v.Text = (static_cast<const TControl*>(self)->*Get)();
}
// Strings are passed in v.Text, not in Ordinal.
template <auto Set>
void SetText(TObject* self, const TPropValue& v)
{
    // The events the write sets off (an edit's OnChange) fail to the writer.
    TEventsToCaller::Run([&] { (static_cast<TControl*>(self)->*Set)(v.Text); });
}
// Members of window controls; nothing on another control.
template <auto Get>
void WinOrdinal(const TObject* self, TPropValue& v)
{
    // The object may be a control that is not a TWinControl, so the type is tested at run time. In
    // that case v keeps what the caller put into it.
    if (const auto* w = dynamic_cast<const TWinControl*>(self))
        v.Ordinal = int64_t((w->*Get)());
}
// A write to a control without a window is ignored, not reported as an error.
template <auto Set>
void SetWinOrdinal(TObject* self, const TPropValue& v)
{
    if (auto* w = dynamic_cast<TWinControl*>(self))
        (w->*Set)(int32_t(v.Ordinal));
}
// Same rule as WinOrdinal: v.Text is filled only for a TWinControl.
template <auto Get>
void WinText(const TObject* self, TPropValue& v)
{
    if (const auto* w = dynamic_cast<const TWinControl*>(self))
        v.Text = (w->*Get)();
}
template <auto Set>
void SetWinText(TObject* self, const TPropValue& v)
{
    if (auto* w = dynamic_cast<TWinControl*>(self))
        (w->*Set)(v.Text);
}
// The event is fixed at compile time by E, and the value exchanged is the handler object, not a
// function pointer.
template <TControlEvent E>
void Event(const TObject* self, TPropValue& v)
{
    v.Object = static_cast<const TControl*>(self)->Handler(E);
}
template <TControlEvent E>
void SetEvent(TObject* self, const TPropValue& v)
{
    // The object is handed on without a type test here; a null v.Object is passed on like any
    // other value.
    static_cast<TControl*>(self)->SetHandler(E, v.Object);
}

// Hands out the address of the font that Font() refers to, not a copy. Changes made through the
// pointer act on that font, and the reader must not free it.
void FontOf(const TObject* self, TPropValue& v) { v.Object = &const_cast<TControl*>(static_cast<const TControl*>(self))->Font(); }
// Goes through SetFont with the font's contents. A null object or one of another class is ignored,
// so the control keeps its font.
void SetFontOf(TObject* self, const TPropValue& v)
{
    if (auto* f = dynamic_cast<TFont*>(v.Object))
        static_cast<TControl*>(self)->SetFont(*f);
}
void PopupOf(const TObject* self, TPropValue& v) { v.Object = static_cast<const TControl*>(self)->PopupMenu(); }
// Unlike the font, null is meaningful here: a null object, or one that is not a component, is
// passed on as null and so replaces the present menu.
void SetPopupOf(TObject* self, const TPropValue& v)
{
    static_cast<TControl*>(self)->SetPopupMenu(dynamic_cast<rtl::TComponent*>(v.Object));
}
// Has its own pair of functions because SetWinOrdinal would pass an int32_t, while this flag must
// first be reduced to true or false.
void WinTabStop(const TObject* self, TPropValue& v)
{
    if (const auto* w = dynamic_cast<const TWinControl*>(self))
        v.Ordinal = w->TabStop();
}
void SetWinTabStop(TObject* self, const TPropValue& v)
{
    if (auto* w = dynamic_cast<TWinControl*>(self))
        w->SetTabStop(v.Ordinal != 0);
}
void WinCtl3D(const TObject* self, TPropValue& v)
{
    if (const auto* w = dynamic_cast<const TWinControl*>(self))
        v.Ordinal = w->Ctl3D();
}
// Follows SetWinTabStop: nonzero is true, and controls without a window are skipped.
void SetWinCtl3D(TObject* self, const TPropValue& v)
{
    if (auto* w = dynamic_cast<TWinControl*>(self))
        w->SetCtl3D(v.Ordinal != 0);
}
void WinParentCtl3D(const TObject* self, TPropValue& v)
{
    if (const auto* w = dynamic_cast<const TWinControl*>(self))
        v.Ordinal = w->ParentCtl3D();
}
// Written like SetWinCtl3D, as a boolean of window controls only.
void SetWinParentCtl3D(TObject* self, const TPropValue& v)
{
    if (auto* w = dynamic_cast<TWinControl*>(self))
        w->SetParentCtl3D(v.Ordinal != 0);
}

// Name serves both as the property's text and as the TControlEvent member, so the two cannot drift
// apart. An event name that is not in the enumeration fails to compile.
#define KV_EVENT(Name, Type) {#Name, TTypeKind::tkMethod, Type, Event<TControlEvent::Name>, SetEvent<TControlEvent::Name>}

// Holds the full choice from which PickControlProperties copies rows. A name must occur once,
// since every matching row is taken. A new row for a TWinControl member needs the Win accessors;
// the plain ones would cast every control to TControl and could not reach the member. Booleans are
// listed as tkEnumeration with the type name Boolean.
const TPropInfo Catalogue[] = {
    {"Align", TTypeKind::tkEnumeration, "TAlign", Ordinal<&TControl::Align>, SetOrdinal<&TControl::SetAlign>},
    {"Caption", TTypeKind::tkLString, "TCaption", Text<&TControl::Caption>, SetText<&TControl::SetCaption>},
    {"Color", TTypeKind::tkInteger, "TColor", Ordinal<&TControl::Color>, SetOrdinal<&TControl::SetColor>},
    {"Ctl3D", TTypeKind::tkEnumeration, "Boolean", WinCtl3D, SetWinCtl3D},
    {"Cursor", TTypeKind::tkInteger, "TCursor", Ordinal<&TControl::Cursor>, SetOrdinal<&TControl::SetCursor>},
    {"DragCursor", TTypeKind::tkInteger, "TCursor", Ordinal<&TControl::DragCursor>,
     SetOrdinal<&TControl::SetDragCursor>},
    {"DragMode", TTypeKind::tkEnumeration, "TDragMode", Ordinal<&TControl::DragMode>,
     SetOrdinal<&TControl::SetDragMode>},
    {"Enabled", TTypeKind::tkEnumeration, "Boolean", Flag<&TControl::Enabled>, SetFlag<&TControl::SetEnabled>},
    {"Font", TTypeKind::tkClass, "TFont", FontOf, SetFontOf},
    {"Height", TTypeKind::tkInteger, "Integer", Ordinal<&TControl::Height>, SetOrdinal<&TControl::SetHeight>},
    {"HelpContext", TTypeKind::tkInteger, "THelpContext", WinOrdinal<&TWinControl::HelpContext>,
     SetWinOrdinal<&TWinControl::SetHelpContext>},
    {"Hint", TTypeKind::tkLString, "String", Text<&TControl::Hint>, SetText<&TControl::SetHint>},
    {"ImeMode", TTypeKind::tkEnumeration, "TImeMode", WinOrdinal<&TWinControl::ImeMode>,
     SetWinOrdinal<&TWinControl::SetImeMode>},
    {"ImeName", TTypeKind::tkLString, "TImeName", WinText<&TWinControl::ImeName>,
     SetWinText<&TWinControl::SetImeName>},
    {"Left", TTypeKind::tkInteger, "Integer", Ordinal<&TControl::Left>, SetOrdinal<&TControl::SetLeft>},
    {"ParentColor", TTypeKind::tkEnumeration, "Boolean", Flag<&TControl::ParentColor>,
     SetFlag<&TControl::SetParentColor>},
    {"ParentCtl3D", TTypeKind::tkEnumeration, "Boolean", WinParentCtl3D, SetWinParentCtl3D},
    {"ParentFont", TTypeKind::tkEnumeration, "Boolean", Flag<&TControl::ParentFont>,
     SetFlag<&TControl::SetParentFont>},
    {"ParentShowHint", TTypeKind::tkEnumeration, "Boolean", Flag<&TControl::ParentShowHint>,
     SetFlag<&TControl::SetParentShowHint>},
    {"PopupMenu", TTypeKind::tkClass, "TPopupMenu", PopupOf, SetPopupOf},
    {"ShowHint", TTypeKind::tkEnumeration, "Boolean", Flag<&TControl::ShowHint>, SetFlag<&TControl::SetShowHint>},
    {"TabOrder", TTypeKind::tkInteger, "TTabOrder", WinOrdinal<&TWinControl::TabOrder>,
     SetWinOrdinal<&TWinControl::SetTabOrder>},
    {"TabStop", TTypeKind::tkEnumeration, "Boolean", WinTabStop, SetWinTabStop},
    {"Text", TTypeKind::tkLString, "TCaption", Text<&TControl::Text>, SetText<&TControl::SetText>},
    {"Top", TTypeKind::tkInteger, "Integer", Ordinal<&TControl::Top>, SetOrdinal<&TControl::SetTop>},
    {"Visible", TTypeKind::tkEnumeration, "Boolean", Flag<&TControl::Visible>, SetFlag<&TControl::SetVisible>},
    {"Width", TTypeKind::tkInteger, "Integer", Ordinal<&TControl::Width>, SetOrdinal<&TControl::SetWidth>},
    KV_EVENT(OnCanResize, "TCanResizeEvent"),
    KV_EVENT(OnClick, "TNotifyEvent"),
    KV_EVENT(OnConstrainedResize, "TConstrainedResizeEvent"),
    KV_EVENT(OnContextPopup, "TContextPopupEvent"),
    KV_EVENT(OnDblClick, "TNotifyEvent"),
    KV_EVENT(OnDockDrop, "TDockDropEvent"),
    KV_EVENT(OnDockOver, "TDockOverEvent"),
    KV_EVENT(OnDragDrop, "TDragDropEvent"),
    KV_EVENT(OnDragOver, "TDragOverEvent"),
    KV_EVENT(OnEndDock, "TEndDockEvent"),
    KV_EVENT(OnEndDrag, "TEndDragEvent"),
    KV_EVENT(OnEnter, "TNotifyEvent"),
    KV_EVENT(OnExit, "TNotifyEvent"),
    KV_EVENT(OnGetSiteInfo, "TGetSiteInfoEvent"),
    KV_EVENT(OnKeyDown, "TKeyEvent"),
    KV_EVENT(OnKeyPress, "TKeyPressEvent"),
    KV_EVENT(OnKeyUp, "TKeyEvent"),
    KV_EVENT(OnMouseDown, "TMouseEvent"),
    KV_EVENT(OnMouseMove, "TMouseMoveEvent"),
    KV_EVENT(OnMouseUp, "TMouseEvent"),
    KV_EVENT(OnMouseWheel, "TMouseWheelEvent"),
    KV_EVENT(OnMouseWheelDown, "TMouseWheelUpDownEvent"),
    KV_EVENT(OnMouseWheelUp, "TMouseWheelUpDownEvent"),
    KV_EVENT(OnPaint, "TNotifyEvent"),
    KV_EVENT(OnResize, "TNotifyEvent"),
    KV_EVENT(OnStartDock, "TStartDockEvent"),
    KV_EVENT(OnStartDrag, "TStartDragEvent"),
    KV_EVENT(OnUnDock, "TUnDockEvent"),
};

#undef KV_EVENT

} // namespace

// The result follows the order of names, not that of the catalogue. SameText ignores case, and an
// unknown name is skipped silently: Width, Nope, left gives Width and Left. Each call builds
// another table that is never released, so a class should call this once and keep the result.
rtl::TPropertyTable PickControlProperties(std::initializer_list<const char*> names)
{
    // One table per class, made once and kept for the run.
    static std::deque<std::vector<TPropInfo>> tables;
    // A deque leaves its existing elements in place when one is added at the end, so references to
    // tables made earlier stay valid.
    std::vector<TPropInfo>& table = tables.emplace_back();
    for (const char* name : names)
        for (const TPropInfo& p : Catalogue)
            if (rtl::SameText(name, p.Name))
                table.push_back(p);
    // The table is complete here and is not changed again, as later calls fill tables of their
    // own.
    return table;
}

// The accessors cast to TCustomImageList, where the members live. Width and Height go through
// their setters, so writing a new size empties the list; sizes must therefore be set before images
// are added. AllocBy, the colours, Masked and ShareImages are written straight to the fields and
// cause no change notification.
rtl::TPropertyTable TImageList::PublishedProperties()
{
    using L = TCustomImageList;
    // Static, so the rows are built on the first call and outlive the returned table.
    static const TPropInfo props[] = {
        {"AllocBy", TTypeKind::tkInteger, "Integer",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->AllocBy; },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->AllocBy = int32_t(v.Ordinal); }},
        {"BlendColor", TTypeKind::tkInteger, "TColor",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->BlendColor; },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->BlendColor = TColor(v.Ordinal); }},
        {"BkColor", TTypeKind::tkInteger, "TColor",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->BkColor; },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->BkColor = TColor(v.Ordinal); }},
        {"DrawingStyle", TTypeKind::tkEnumeration, "TDrawingStyle",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->DrawingStyle; },
         [](TObject* s, const TPropValue& v) {
             // The test is made on the 64-bit value, before the cast. Narrowed first, 4294967296
             // would turn into 0 and could pass as a valid style. Both ends of the range are
             // allowed, and a refused value leaves the old style in place.
             if (v.Ordinal < dsFocus || v.Ordinal > dsTransparent)
                 throw rtl::ERangeError("Range check error");
             static_cast<L*>(s)->DrawingStyle = TDrawingStyle(v.Ordinal);
         }},
        {"Height", TTypeKind::tkInteger, "Integer",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->Height(); },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->SetHeight(int32_t(v.Ordinal)); }},
        {"ImageType", TTypeKind::tkEnumeration, "TImageType",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->ImageType; },
         [](TObject* s, const TPropValue& v) {
             // Same check as for DrawingStyle, with itImage and itMask as the inclusive ends.
             if (v.Ordinal < itImage || v.Ordinal > itMask)
                 throw rtl::ERangeError("Range check error");
             static_cast<L*>(s)->ImageType = TImageType(v.Ordinal);
         }},
        {"Masked", TTypeKind::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->Masked; },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->Masked = v.Ordinal != 0; }},
        {"OnChange", TTypeKind::tkMethod, "TNotifyEvent",
         [](const TObject* s, TPropValue& v) { v.Object = static_cast<const L*>(s)->OnChangeMethod(); },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->SetOnChangeMethod(v.Object); }},
        {"ShareImages", TTypeKind::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->ShareImages; },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->ShareImages = v.Ordinal != 0; }},
        {"Width", TTypeKind::tkInteger, "Integer",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const L*>(s)->Width(); },
         [](TObject* s, const TPropValue& v) { static_cast<L*>(s)->SetWidth(int32_t(v.Ordinal)); }},
    };
    return props;
}

} // namespace vcl
