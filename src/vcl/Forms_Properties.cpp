// The published sets of forms, scroll boxes, data modules and the
// application object.
#include <vector>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace vcl {

namespace {

using rtl::TObject;
using rtl::TPropInfo;
using rtl::TPropValue;
using rtl::TTypeKind;

// The cast is static and unchecked: an accessor in the tables below must be handed a TCustomForm,
// or the behaviour is undefined. The second overload does the same for the getters, which see a
// const object.
TCustomForm* AsForm(TObject* self) { return static_cast<TCustomForm*>(self); }
const TCustomForm* AsForm(const TObject* self) { return static_cast<const TCustomForm*>(self); }

// The event is a template argument, so the two lambdas capture nothing. The form keeps an id and
// no pointer: once the handler object has gone, the getter gives a null Object, and a script can
// replace or free its handler without leaving a dangling pointer in the form.
template <TFormEvent E>
TPropInfo FormEvent(const char* name, const char* type)
{
    return {name, TTypeKind::tkMethod, type,
            [](const TObject* s, TPropValue& v) { v.Object = AsForm(s)->FormHandler(E); },
            [](TObject* s, const TPropValue& v) { AsForm(s)->SetFormHandler(E, v.Object); }};
}

// Get and Set are member pointers bound at compile time, so one template serves every enumeration
// property of the form. The setter takes an int32_t and not the enumeration, so a number outside
// the enumeration reaches the setter as it is and can be refused there.
template <auto Get, auto Set>
TPropInfo FormOrdinal(const char* name, const char* type)
{
    return {name, TTypeKind::tkEnumeration, type,
            [](const TObject* s, TPropValue& v) { v.Ordinal = int64_t((AsForm(s)->*Get)()); },
            [](TObject* s, const TPropValue& v) { (AsForm(s)->*Set)(int32_t(v.Ordinal)); }};
}

// Casts to TScrollingWinControl, where AutoScroll lives, so the entry would fit any class derived
// from it. In the tables here TScrollBox takes it and TForm does not. Any ordinal but 0 counts as
// True.
TPropInfo AutoScrollProperty()
{
    return {"AutoScroll", TTypeKind::tkEnumeration, "Boolean",
            [](const TObject* s, TPropValue& v) {
                v.Ordinal = static_cast<const TScrollingWinControl*>(s)->AutoScroll();
            },
            [](TObject* s, const TPropValue& v) {
                static_cast<TScrollingWinControl*>(s)->SetAutoScroll(v.Ordinal != 0);
            }};
}

// Builds the form's table by value: entries shared with other controls are picked by name, then
// the form's own are added. The own ones follow the picked ones, so the table as a whole is not in
// name order, and a search must not count on that.
std::vector<TPropInfo> FormTable()
{
    rtl::TPropertyTable common = PickControlProperties(
        {"Caption", "Color", "Ctl3D", "Cursor", "Enabled", "Font", "Height", "HelpContext", "Hint", "Left",
         "ParentFont", "PopupMenu", "ShowHint", "Top", "Visible", "Width", "OnClick", "OnDblClick", "OnDragDrop",
         "OnDragOver", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnPaint",
         "OnResize"});
    // Copied into a vector of its own, because the picked table cannot be appended to.
    std::vector<TPropInfo> table(common.begin(), common.end());
    // A class property carries a plain object pointer. The dynamic_cast turns an object that is no
    // window control, like a null one, into nullptr, so the setter never sees a wrongly typed
    // pointer.
    table.push_back({"ActiveControl", TTypeKind::tkClass, "TWinControl",
                     [](const TObject* s, TPropValue& v) { v.Object = AsForm(s)->ActiveControl(); },
                     [](TObject* s, const TPropValue& v) {
                         AsForm(s)->SetActiveControl(dynamic_cast<TWinControl*>(v.Object));
                     }});
    // A set travels as a bit mask in Ordinal, with bit n standing for the TBorderIcon of value n.
    // The form's initial icons, biSystemMenu, biMinimize and biMaximize, are bits 0, 1 and 2 and
    // so read as 7.
    table.push_back({"BorderIcons", TTypeKind::tkSet, "TBorderIcons",
                     [](const TObject* s, TPropValue& v) { v.Ordinal = AsForm(s)->BorderIcons(); },
                     [](TObject* s, const TPropValue& v) { AsForm(s)->SetBorderIcons(uint32_t(v.Ordinal)); }});
    table.push_back(FormOrdinal<&TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle>("BorderStyle",
                                                                                          "TFormBorderStyle"));
    table.push_back({"ClientHeight", TTypeKind::tkInteger, "Integer",
                     [](const TObject* s, TPropValue& v) { v.Ordinal = AsForm(s)->ClientHeight(); },
                     [](TObject* s, const TPropValue& v) { AsForm(s)->SetClientHeight(int32_t(v.Ordinal)); }});
    table.push_back({"ClientWidth", TTypeKind::tkInteger, "Integer",
                     [](const TObject* s, TPropValue& v) { v.Ordinal = AsForm(s)->ClientWidth(); },
                     [](TObject* s, const TPropValue& v) { AsForm(s)->SetClientWidth(int32_t(v.Ordinal)); }});
    table.push_back(FormOrdinal<&TCustomForm::FormStyle, &TCustomForm::SetFormStyle>("FormStyle", "TFormStyle"));
    table.push_back({"HelpFile", TTypeKind::tkLString, "String",
                     [](const TObject* s, TPropValue& v) { v.Text = AsForm(s)->HelpFile(); },
                     [](TObject* s, const TPropValue& v) { AsForm(s)->SetHelpFile(v.Text); }});
    // The getter needs the const_cast because HorzScrollBar() has no const form. Writing copies
    // the settings into the bar the form owns and does not keep the pointer; null or an object of
    // another class changes nothing. VertScrollBar below works alike.
    table.push_back({"HorzScrollBar", TTypeKind::tkClass, "TControlScrollBar",
                     [](const TObject* s, TPropValue& v) {
                         v.Object = &const_cast<TCustomForm*>(AsForm(s))->HorzScrollBar();
                     },
                     [](TObject* s, const TPropValue& v) {
                         if (auto* b = dynamic_cast<TControlScrollBar*>(v.Object))
                             AsForm(s)->SetHorzScrollBar(*b);
                     }});
    table.push_back({"KeyPreview", TTypeKind::tkEnumeration, "Boolean",
                     [](const TObject* s, TPropValue& v) { v.Ordinal = AsForm(s)->KeyPreview(); },
                     [](TObject* s, const TPropValue& v) { AsForm(s)->SetKeyPreview(v.Ordinal != 0); }});
    // Null and an object that is no TMainMenu both arrive as nullptr, which takes the form's menu
    // away instead of being ignored.
    table.push_back({"Menu", TTypeKind::tkClass, "TMainMenu",
                     [](const TObject* s, TPropValue& v) { v.Object = AsForm(s)->Menu(); },
                     [](TObject* s, const TPropValue& v) { AsForm(s)->SetMenu(dynamic_cast<TMainMenu*>(v.Object)); }});
    table.push_back(FormOrdinal<&TCustomForm::Position, &TCustomForm::SetPosition>("Position", "TPosition"));
    table.push_back(FormOrdinal<&TCustomForm::PrintScale, &TCustomForm::SetPrintScale>("PrintScale", "TPrintScale"));
    table.push_back({"VertScrollBar", TTypeKind::tkClass, "TControlScrollBar",
                     [](const TObject* s, TPropValue& v) {
                         v.Object = &const_cast<TCustomForm*>(AsForm(s))->VertScrollBar();
                     },
                     [](TObject* s, const TPropValue& v) {
                         if (auto* b = dynamic_cast<TControlScrollBar*>(v.Object))
                             AsForm(s)->SetVertScrollBar(*b);
                     }});
    table.push_back(FormOrdinal<&TCustomForm::WindowState, &TCustomForm::SetWindowState>("WindowState",
                                                                                          "TWindowState"));
    // The type name tells which method object a handler must be. OnClose and OnCloseQuery have
    // shapes of their own, since they pass an answer back by reference; the other six share
    // TNotifyEvent. The name and the template argument of a line must stay in step.
    table.push_back(FormEvent<TFormEvent::OnActivate>("OnActivate", "TNotifyEvent"));
    table.push_back(FormEvent<TFormEvent::OnClose>("OnClose", "TCloseEvent"));
    table.push_back(FormEvent<TFormEvent::OnCloseQuery>("OnCloseQuery", "TCloseQueryEvent"));
    table.push_back(FormEvent<TFormEvent::OnCreate>("OnCreate", "TNotifyEvent"));
    table.push_back(FormEvent<TFormEvent::OnDeactivate>("OnDeactivate", "TNotifyEvent"));
    table.push_back(FormEvent<TFormEvent::OnDestroy>("OnDestroy", "TNotifyEvent"));
    table.push_back(FormEvent<TFormEvent::OnHide>("OnHide", "TNotifyEvent"));
    table.push_back(FormEvent<TFormEvent::OnShow>("OnShow", "TNotifyEvent"));
    return table;
}

} // namespace

rtl::TPropertyTable TForm::PublishedProperties()
{
    // Static, so the entries outlive the call that returns them. FormTable runs once, at the first
    // call.
    static const std::vector<TPropInfo> table = FormTable();
    return table;
}

rtl::TPropertyTable TScrollBox::PublishedProperties()
{
    // The lambda lets the table be put together in steps and still be a const static, made once at
    // the first call.
    static const std::vector<TPropInfo> table = [] {
        rtl::TPropertyTable common = PickControlProperties(
            {"Align", "Color", "Ctl3D", "Cursor", "DragCursor", "DragMode", "Enabled", "Font", "Height", "Hint",
             "Left", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint",
             "TabOrder", "TabStop", "Top", "Visible", "Width", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver",
             "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize",
             "OnStartDrag"});
        std::vector<TPropInfo> t(common.begin(), common.end());
        t.push_back(AutoScrollProperty());
        // The value is a TFormBorderStyle although the published type name is TBorderStyle. The
        // setter takes bsNone and bsSingle alone and raises the range error for the other styles.
        t.push_back({"BorderStyle", TTypeKind::tkEnumeration, "TBorderStyle",
                     [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TScrollBox*>(s)->BorderStyle(); },
                     [](TObject* s, const TPropValue& v) {
                         static_cast<TScrollBox*>(s)->SetBorderStyle(int32_t(v.Ordinal));
                     }});
        return t;
    }();
    return table;
}

rtl::TPropertyTable TDataModule::PublishedProperties()
{
    // These entries reach the ids OnCreateMethod and OnDestroyMethod, not the rtl::TNotifyEvent
    // members named OnCreate and OnDestroy. A handler set in code through those members therefore
    // does not show when the property is read.
    static const TPropInfo table[] = {
        {"OnCreate", TTypeKind::tkMethod, "TNotifyEvent",
         [](const TObject* s, TPropValue& v) {
             v.Object = rtl::FindObject(static_cast<const TDataModule*>(s)->OnCreateMethod);
         },
         [](TObject* s, const TPropValue& v) {
             static_cast<TDataModule*>(s)->OnCreateMethod = rtl::RegisterObject(v.Object);
         }},
        {"OnDestroy", TTypeKind::tkMethod, "TNotifyEvent",
         [](const TObject* s, TPropValue& v) {
             v.Object = rtl::FindObject(static_cast<const TDataModule*>(s)->OnDestroyMethod);
         },
         [](TObject* s, const TPropValue& v) {
             static_cast<TDataModule*>(s)->OnDestroyMethod = rtl::RegisterObject(v.Object);
         }},
    };
    return table;
}

rtl::TPropertyTable TApplication::PublishedProperties()
{
    using A = TApplication;
    // The numbers 0 to 3 are slots of Handlers, in the order OnException, OnIdle, OnMessage,
    // OnShowHint. Code that fires an event must use the same slot, so the order cannot be changed
    // here alone. Reading looks the id up directly, while writing goes through SetHandler.
    static const TPropInfo table[] = {
        {"OnException", TTypeKind::tkMethod, "TExceptionEvent",
         [](const TObject* s, TPropValue& v) { v.Object = rtl::FindObject(static_cast<const A*>(s)->Handlers[0]); },
         [](TObject* s, const TPropValue& v) { static_cast<A*>(s)->SetHandler(0, v.Object); }},
        {"OnIdle", TTypeKind::tkMethod, "TIdleEvent",
         [](const TObject* s, TPropValue& v) { v.Object = rtl::FindObject(static_cast<const A*>(s)->Handlers[1]); },
         [](TObject* s, const TPropValue& v) { static_cast<A*>(s)->SetHandler(1, v.Object); }},
        {"OnMessage", TTypeKind::tkMethod, "TMessageEvent",
         [](const TObject* s, TPropValue& v) { v.Object = rtl::FindObject(static_cast<const A*>(s)->Handlers[2]); },
         [](TObject* s, const TPropValue& v) { static_cast<A*>(s)->SetHandler(2, v.Object); }},
        {"OnShowHint", TTypeKind::tkMethod, "TShowHintEvent",
         [](const TObject* s, TPropValue& v) { v.Object = rtl::FindObject(static_cast<const A*>(s)->Handlers[3]); },
         [](TObject* s, const TPropValue& v) { static_cast<A*>(s)->SetHandler(3, v.Object); }},
    };
    return table;
}

} // namespace vcl
