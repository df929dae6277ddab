// The published properties of the extra controls.
#include "vcl/ExtCtrls.h"
#include "vcl/PublishedProps.h"

namespace vcl {

namespace {

// Takes a braced list of names, so a class can reuse entries for the shared control properties
// instead of writing their accessors again.
rtl::TPropertyTable Pick(std::initializer_list<const char*> names) { return PickControlProperties(names); }

// What graphic controls publish in common.
rtl::TPropertyTable GraphicCommon()
{
    // Built on the first call and kept; later calls only return it. C++ makes this first
    // initialisation run once even if threads race to it.
    static const rtl::TPropertyTable t =
        Pick({"Left", "Top", "Width", "Height", "Align", "DragCursor", "DragMode", "Enabled", "Hint", "ParentShowHint",
              "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag",
              "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
    return t;
}
// What the custom window controls publish in common.
rtl::TPropertyTable CustomCommon()
{
    // Beyond the graphic set this adds colour, font and Ctl3D with their Parent switches, the tab
    // order and the focus events. Caption is left out, so the classes that publish one pick it
    // themselves.
    static const rtl::TPropertyTable t = Pick(
        {"Left", "Top", "Width", "Height", "Align", "Color", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font",
         "Hint", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder",
         "TabStop", "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
         "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
    return t;
}

} // namespace

rtl::TPropertyTable TShape::PublishedProperties()
{
    using C = TShape;
    // Static, so the entries outlive the call even where a joined table only refers to them. Brush
    // and Pen pass a getter alone: callers reach the object the shape owns and change it in place.
    static const rtl::TPropInfo own[] = {
        KV_OBJ(C, "Brush", "TBrush", TBrush, &C::Brush),
        KV_OBJ(C, "Pen", "TPen", TPen, &C::Pen),
        KV_ORD(C, "Shape", "TShapeType", &C::Shape, &C::SetShape),
    };
    static const rtl::TPropertyTable t = JoinProperties({GraphicCommon(), own});
    return t;
}

rtl::TPropertyTable TPaintBox::PublishedProperties()
{
    // The canvas OnPaint draws on; not stored.
    static const rtl::TPropInfo own[] = {
        {"Canvas", rtl::TTypeKind::tkClass, "TCanvas",
         [](const rtl::TObject* s, rtl::TPropValue& v) {
             // The getter receives a const object, but the canvas is handed out for drawing, hence
             // the const_cast. The static_cast does no check, so s must really be a TPaintBox. The
             // paint box keeps ownership of the canvas.
             v.Object = &const_cast<TPaintBox*>(static_cast<const TPaintBox*>(s))->Canvas();
         },
         nullptr, false},
    };
    static const rtl::TPropertyTable t =
        JoinProperties({GraphicCommon(), Pick({"Color", "Font", "ParentColor", "ParentFont", "OnPaint"}), own});
    return t;
}

rtl::TPropertyTable TImage::PublishedProperties()
{
    using C = TImage;
    static const rtl::TPropInfo own[] = {
        KV_BOOL(C, "AutoSize", &C::AutoSize, &C::SetAutoSize),
        KV_BOOL(C, "Center", &C::Center, &C::SetCenter),
        KV_BOOL(C, "IncrementalDisplay", &C::IncrementalDisplay, &C::SetIncrementalDisplay),
        KV_OBJ(C, "Picture", "TPicture", TPicture, &C::Picture),
        KV_BOOL(C, "Stretch", &C::Stretch, &C::SetStretch),
        KV_BOOL(C, "Transparent", &C::Transparent, &C::SetTransparent),
    };
    static const rtl::TPropertyTable t = JoinProperties({GraphicCommon(), own});
    return t;
}

rtl::TPropertyTable TBevel::PublishedProperties()
{
    using C = TBevel;
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Shape", "TBevelShape", &C::Shape, &C::SetShape),
        KV_ORD(C, "Style", "TBevelStyle", &C::Style, &C::SetStyle),
    };
    // Picks its own short list instead of GraphicCommon, so a bevel publishes no mouse or drag
    // events, no Enabled and no PopupMenu.
    static const rtl::TPropertyTable t = JoinProperties(
        {Pick({"Left", "Top", "Width", "Height", "Align", "Hint", "ParentShowHint", "ShowHint", "Visible"}), own});
    return t;
}

rtl::TPropertyTable TPanel::PublishedProperties()
{
    using C = TCustomPanel;
    // The accessors belong to TCustomPanel, which publishes nothing itself; a property added there
    // reaches scripts only once it is listed here.
    static const rtl::TPropInfo own[] = {
        KV_ORD(C, "Alignment", "TAlignment", &C::Alignment, &C::SetAlignment),
        KV_ORD(C, "BevelInner", "TPanelBevel", &C::BevelInner, &C::SetBevelInner),
        KV_ORD(C, "BevelOuter", "TPanelBevel", &C::BevelOuter, &C::SetBevelOuter),
        KV_INT(C, "BevelWidth", &C::BevelWidth, &C::SetBevelWidth),
        KV_INT(C, "BorderWidth", &C::BorderWidth, &C::SetBorderWidth),
    };
    static const rtl::TPropertyTable t =
        JoinProperties({CustomCommon(), Pick({"Caption", "OnResize"}), own});
    return t;
}

rtl::TPropertyTable TPage::PublishedProperties()
{
    static const rtl::TPropertyTable t = JoinProperties({CustomCommon(), Pick({"Caption"})});
    return t;
}

rtl::TPropertyTable TNotebook::PublishedProperties()
{
    using C = TNotebook;
    // ActivePage and PageIndex select the same page, by name or by number. Both ignore a page that
    // does not exist, so on a new notebook, with its single page, PageIndex 2 takes effect only
    // after Pages holds at least three names.
    static const rtl::TPropInfo own[] = {
        KV_STR(C, "ActivePage", &C::ActivePage, &C::SetActivePage),
        KV_INT(C, "PageIndex", &C::PageIndex, &C::SetPageIndex),
        KV_LIST(C, "Pages", &C::Pages),
        KV_EV(C, "OnPageChanged", "TNotifyEvent", &C::OnPageChanged),
    };
    static const rtl::TPropertyTable t = JoinProperties({CustomCommon(), own});
    return t;
}

rtl::TPropertyTable THeader::PublishedProperties()
{
    using C = THeader;
    // The published type name is TBorderStyle although the C++ enum is THeaderBorder. Section
    // widths have no entry here; they are reached through SectionWidth and SetSectionWidth.
    static const rtl::TPropInfo own[] = {
        KV_BOOL(C, "AllowResize", &C::AllowResize, &C::SetAllowResize),
        KV_ORD(C, "BorderStyle", "TBorderStyle", &C::BorderStyle, &C::SetBorderStyle),
        KV_LIST(C, "Sections", &C::Sections),
    };
    static const rtl::TPropertyTable t = JoinProperties({CustomCommon(), own});
    return t;
}

rtl::TPropertyTable TRadioGroup::PublishedProperties()
{
    using C = TCustomRadioGroup;
    // ItemIndex is held within the current items, so Items must be filled first: with three items
    // it can be -1 to 2, with none only -1.
    static const rtl::TPropInfo own[] = {
        KV_INT(C, "Columns", &C::Columns, &C::SetColumns),
        KV_INT(C, "ItemIndex", &C::ItemIndex, &C::SetItemIndex),
        KV_LIST(C, "Items", &C::Items),
    };
    static const rtl::TPropertyTable t = JoinProperties({CustomCommon(), Pick({"Caption"}), own});
    return t;
}

rtl::TPropertyTable TSplitter::PublishedProperties()
{
    using C = TSplitter;
    // MinSize reads as unsigned but is set through a signed value, which lets the setter raise 0
    // or -5 to 1 instead of wrapping to a huge size.
    static const rtl::TPropInfo own[] = {
        KV_BOOL(C, "Beveled", &C::Beveled, &C::SetBeveled),
        KV_INT(C, "MinSize", &C::MinSize, &C::SetMinSize),
        KV_EV(C, "OnMoved", "TNotifyEvent", &C::OnMoved),
    };
    // Align matters beyond placement here: left or right makes the splitter vertical.
    static const rtl::TPropertyTable t = JoinProperties(
        {Pick({"Left", "Top", "Width", "Height", "Align", "Color", "Cursor", "Hint", "ParentColor", "ParentShowHint",
               "ShowHint", "Visible"}),
         own});
    return t;
}

} // namespace vcl
