/*
 * Makes shapes, images, bevels, timers, notebooks, headers, splitters and a few bare controls
 * usable from scripts. Tables of rows tie a member name to a small function that takes the target
 * object from the call's arguments, converts the script value and calls the C++ method. Objects
 * that a control holds, such as a brush, a picture or a string list, are handed out by address,
 * and an assignment to them copies into the held object instead of replacing it.
 * RegisterExtctrlsBindings passes the tables to the adapter, each group of constants ahead of the
 * class it serves, and then makes the creatable classes known to component streaming.
 */
#include "vcl/RAI2BindExtCtrls.h"

#include <memory>

#include "rtl/Timer.h"
#include "rtl/ComponentStreaming.h"
#include "script/RAI2Bind.h"
#include "vcl/ExtCtrls.h"

using namespace bind;
using namespace vcl;

namespace {

// Shared by the class declarer and by the DeclareConstants calls, so classes and constants land in
// the same script unit.
constexpr const char* Unit = "Extctrls";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// Assigns the value, cast to T, to Target (copied): no object is the
// library's nil-assignment error, another class the invalid typecast.
template <class T, class Target>
void AssignTo(Target& target, const Variant& v)
{
    // The source is converted before Assign is entered, so a value that fails the conversion
    // leaves the target's contents as they were.
    target.Assign(AssignSource<T>(v, target.ClassName()));
}

// Short accessors for the row functions below: each gives the object on which the script used the
// member, already typed for the table it serves.
TShape& Sh(const TArgs& a) { return Self<TShape>(a); }
TImage& Im(const TArgs& a) { return Self<TImage>(a); }
TBevel& Bv(const TArgs& a) { return Self<TBevel>(a); }
rtl::TTimer& Tm(const TArgs& a) { return Self<rtl::TTimer>(a); }
TNotebook& Nb(const TArgs& a) { return Self<TNotebook>(a); }
THeader& Hd(const TArgs& a) { return Self<THeader>(a); }
TSplitter& Sp(const TArgs& a) { return Self<TSplitter>(a); }

// Columns are kind, script name, read function, write function, parameter count, parameter types
// and result type. Methods use the Getter kind too: StyleChanged simply leaves its result
// untouched. A property that can be read and written needs two rows of the same name, and the
// assigned value arrives as v, outside the count, which is why the setter of Brush declares 0
// parameters. Brush and Pen are returned by address, so a script that changes them changes this
// shape's own objects.
const TRAI2MethodRow ShapeMembers[] = {
    {K::Getter, "Create", Create<TShape>, nullptr, 1, One, varEmpty},
    // The sender is passed as it stands, of any class.
    {K::Getter, "StyleChanged",
     G([](Variant&, TArgs& a) { Sh(a).StyleChanged(VariantToObject(Arg(a, 0))); }), nullptr, 1, One, varEmpty},
    {K::Getter, "Brush", G([](Variant& r, TArgs& a) { HostObjectResult(&Sh(a).Brush(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Brush", nullptr, S([](const Variant& v, TArgs& a) { AssignTo<TBrush>(Sh(a).Brush(), v); }), 0, {},
     varEmpty},
    {K::Getter, "Pen", G([](Variant& r, TArgs& a) { HostObjectResult(&Sh(a).Pen(), r); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Pen", nullptr, S([](const Variant& v, TArgs& a) { AssignTo<TPen>(Sh(a).Pen(), v); }), 0, {},
     varEmpty},
    {K::Getter, "Shape", G([](Variant& r, TArgs& a) { r = ByteResult(Sh(a).Shape()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Shape", nullptr, S([](const Variant& v, TArgs& a) { Sh(a).SetShape(VarToInteger(v)); }), 0, {},
     varEmpty},
};

// Construction is all that this table adds for the paint box; its one argument is the owner, as
// for the other components here.
const TRAI2MethodRow PaintBoxMembers[] = {{K::Getter, "Create", Create<TPaintBox>, nullptr, 1, One, varEmpty}};

// Canvas can only be read, while Picture also has a setter, which copies the given picture into
// the one the image already holds. A script variable that holds Picture therefore still refers to
// the image's picture after such an assignment.
const TRAI2MethodRow ImageMembers[] = {
    {K::Getter, "Create", Create<TImage>, nullptr, 1, One, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&Im(a).ImageCanvas(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "AutoSize", G([](Variant& r, TArgs& a) { r = Variant(Im(a).AutoSize()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "AutoSize", nullptr, S([](const Variant& v, TArgs& a) { Im(a).SetAutoSize(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Center", G([](Variant& r, TArgs& a) { r = Variant(Im(a).Center()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Center", nullptr, S([](const Variant& v, TArgs& a) { Im(a).SetCenter(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "IncrementalDisplay", G([](Variant& r, TArgs& a) { r = Variant(Im(a).IncrementalDisplay()); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "IncrementalDisplay", nullptr,
     S([](const Variant& v, TArgs& a) { Im(a).SetIncrementalDisplay(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "Picture", G([](Variant& r, TArgs& a) { HostObjectResult(&Im(a).Picture(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Picture", nullptr, S([](const Variant& v, TArgs& a) { AssignTo<TPicture>(Im(a).Picture(), v); }), 0,
     {}, varEmpty},
    {K::Getter, "Stretch", G([](Variant& r, TArgs& a) { r = Variant(Im(a).Stretch()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Stretch", nullptr, S([](const Variant& v, TArgs& a) { Im(a).SetStretch(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Transparent", G([](Variant& r, TArgs& a) { r = Variant(Im(a).Transparent()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Transparent", nullptr, S([](const Variant& v, TArgs& a) { Im(a).SetTransparent(VarToBoolean(v)); }),
     0, {}, varEmpty},
};

// Shape and Style are enumerations: read as a byte, written from an integer. The names for both
// come from the one table BevelConstants.
const TRAI2MethodRow BevelMembers[] = {
    {K::Getter, "Create", Create<TBevel>, nullptr, 1, One, varEmpty},
    {K::Getter, "Shape", G([](Variant& r, TArgs& a) { r = ByteResult(Bv(a).Shape()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Shape", nullptr, S([](const Variant& v, TArgs& a) { Bv(a).SetShape(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Style", G([](Variant& r, TArgs& a) { r = ByteResult(Bv(a).Style()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Style", nullptr, S([](const Variant& v, TArgs& a) { Bv(a).SetStyle(VarToInteger(v)); }), 0, {},
     varEmpty},
};

// The timer belongs to rtl and not to vcl, hence the qualified name here, in its accessor and in
// the registration.
const TRAI2MethodRow TimerMembers[] = {
    {K::Getter, "Create", Create<rtl::TTimer>, nullptr, 1, One, varEmpty},
    {K::Getter, "Enabled", G([](Variant& r, TArgs& a) { r = Variant(Tm(a).Enabled()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Enabled", nullptr, S([](const Variant& v, TArgs& a) { Tm(a).SetEnabled(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Interval", G([](Variant& r, TArgs& a) { r = Int(Tm(a).Interval()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Interval", nullptr, S([](const Variant& v, TArgs& a) { Tm(a).SetInterval(VarToInteger(v)); }), 0,
     {}, varEmpty},
};

const TRAI2MethodRow PanelMembers[] = {{K::Getter, "Create", Create<TPanel>, nullptr, 1, One, varEmpty}};
const TRAI2MethodRow PageMembers[] = {{K::Getter, "Create", Create<TPage>, nullptr, 1, One, varEmpty}};

// ActivePage and PageIndex address the current page in two ways, by its text and by its number.
// Pages has an indexed kind but declares no parameters: the getter returns the whole string list,
// so no index is read from the arguments. Assigning to Pages fills that list from another one and
// keeps the list object.
const TRAI2MethodRow NotebookMembers[] = {
    {K::Getter, "Create", Create<TNotebook>, nullptr, 1, One, varEmpty},
    {K::Getter, "ActivePage", G([](Variant& r, TArgs& a) { r = Variant(Nb(a).ActivePage()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ActivePage", nullptr, S([](const Variant& v, TArgs& a) { Nb(a).SetActivePage(VarToString(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "PageIndex", G([](Variant& r, TArgs& a) { r = Int(Nb(a).PageIndex()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "PageIndex", nullptr, S([](const Variant& v, TArgs& a) { Nb(a).SetPageIndex(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::IndexedGetter, "Pages", G([](Variant& r, TArgs& a) { HostObjectResult(&Nb(a).Pages(), r); }), nullptr, 0, {},
     varEmpty},
    {K::IndexedSetter, "Pages", nullptr,
     S([](const Variant& v, TArgs& a) { AssignTo<rtl::TStrings>(Nb(a).Pages(), v); }), 0, {}, varEmpty},
};

// Two sorts of indexed access meet here. SectionWidth takes its index as a real parameter: for
// SectionWidth[2] := 80 the setter finds 2 in argument 0 and 80 in v, and calls SetSectionWidth(2,
// 80). Sections declares no parameter and hands out the header's string list itself.
const TRAI2MethodRow HeaderMembers[] = {
    {K::Getter, "Create", Create<THeader>, nullptr, 1, One, varEmpty},
    {K::Getter, "SectionWidth", G([](Variant& r, TArgs& a) { r = Int(Hd(a).SectionWidth(ArgInt(a, 0))); }), nullptr,
     1, One, varEmpty},
    {K::Setter, "SectionWidth", nullptr,
     S([](const Variant& v, TArgs& a) { Hd(a).SetSectionWidth(ArgInt(a, 0), VarToInteger(v)); }), 1, {varNull},
     varEmpty},
    {K::Getter, "AllowResize", G([](Variant& r, TArgs& a) { r = Variant(Hd(a).AllowResize()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "AllowResize", nullptr, S([](const Variant& v, TArgs& a) { Hd(a).SetAllowResize(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "BorderStyle", G([](Variant& r, TArgs& a) { r = ByteResult(Hd(a).BorderStyle()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "BorderStyle", nullptr, S([](const Variant& v, TArgs& a) { Hd(a).SetBorderStyle(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::IndexedGetter, "Sections", G([](Variant& r, TArgs& a) { HostObjectResult(&Hd(a).Sections(), r); }), nullptr,
     0, {}, varEmpty},
    {K::IndexedSetter, "Sections", nullptr,
     S([](const Variant& v, TArgs& a) { AssignTo<rtl::TStrings>(Hd(a).Sections(), v); }), 0, {}, varEmpty},
};

const TRAI2MethodRow RadioGroupMembers[] = {{K::Getter, "Create", Create<TRadioGroup>, nullptr, 1, One, varEmpty}};

// MinSize is widened to 64 bits before it becomes a script value, so a large size keeps its sign:
// 4000000000 stays 4000000000, where a signed 32-bit reading would give -294967296.
const TRAI2MethodRow SplitterMembers[] = {
    {K::Getter, "Create", Create<TSplitter>, nullptr, 1, One, varEmpty},
    {K::Getter, "Beveled", G([](Variant& r, TArgs& a) { r = Variant(Sp(a).Beveled()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Beveled", nullptr, S([](const Variant& v, TArgs& a) { Sp(a).SetBeveled(VarToBoolean(v)); }), 0, {},
     varEmpty},
    // An unsigned 32-bit size, given as a whole number (never a value of
    // the kind whose number sets share).
    {K::Getter, "MinSize", G([](Variant& r, TArgs& a) { r = WholeNumber(int64_t(Sp(a).MinSize())); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "MinSize", nullptr, S([](const Variant& v, TArgs& a) { Sp(a).SetMinSize(VarToInteger(v)); }), 0, {},
     varEmpty},
};

// The values are taken from the C++ enumerators, not typed in as numbers, so the script names
// follow the enumeration if its order changes.
const TRAI2ConstantRow ShapeConstants[] = {
    {"stRectangle", B(stRectangle)}, {"stSquare", B(stSquare)}, {"stRoundRect", B(stRoundRect)},
    {"stRoundSquare", B(stRoundSquare)}, {"stEllipse", B(stEllipse)}, {"stCircle", B(stCircle)}};
// Holds the names of two enumerations: bsLowered and bsRaised are for Style, the others for Shape.
// A number is therefore meaningful only together with the property it is meant for.
const TRAI2ConstantRow BevelConstants[] = {
    {"bsLowered", B(bsLowered)}, {"bsRaised", B(bsRaised)},   {"bsBox", B(bsBox)},
    {"bsFrame", B(bsFrame)},     {"bsTopLine", B(bsTopLine)}, {"bsBottomLine", B(bsBottomLine)},
    {"bsLeftLine", B(bsLeftLine)}, {"bsRightLine", B(bsRightLine)}};
const TRAI2ConstantRow PanelConstants[] = {{"bvNone", B(bvNone)}, {"bvLowered", B(bvLowered)}, {"bvRaised", B(bvRaised)}};

} // namespace

// A new control needs its table declared here and, if forms are to stream it, an entry in the list
// at the end as well.
void RegisterExtctrlsBindings(TRAI2Adapter& adapter)
{
    // Keeps the adapter and the unit name together, so that the calls below need only a class and
    // its table.
    const TClassDeclarer declare{adapter, Unit};
    adapter.DeclareConstants(Unit, ShapeConstants);
    declare(TShape::StaticClass(), ShapeMembers);
    declare(TPaintBox::StaticClass(), PaintBoxMembers);
    declare(TImage::StaticClass(), ImageMembers);
    adapter.DeclareConstants(Unit, BevelConstants);
    declare(TBevel::StaticClass(), BevelMembers);
    declare(rtl::TTimer::StaticClass(), TimerMembers);
    adapter.DeclareConstants(Unit, PanelConstants);
    // Declared with no members of its own, ahead of TPanel, which descends from it in the VCL.
    // TCustomRadioGroup is treated the same way before TRadioGroup.
    declare(TCustomPanel::StaticClass(), {});
    declare(TPanel::StaticClass(), PanelMembers);
    declare(TPage::StaticClass(), PageMembers);
    declare(TNotebook::StaticClass(), NotebookMembers);
    declare(THeader::StaticClass(), HeaderMembers);
    declare(TCustomRadioGroup::StaticClass(), {});
    declare(TRadioGroup::StaticClass(), RadioGroupMembers);
    declare(TSplitter::StaticClass(), SplitterMembers);
    // Lists the eleven classes whose tables have a Create row. The two custom base classes are
    // left out, since they are declared to scripts without a constructor.
    rtl::RegisterStreamableClasses<TShape, TPaintBox, TImage, TBevel, rtl::TTimer, TPanel, TPage, TNotebook, THeader,
                                   TRadioGroup, TSplitter>();
}
