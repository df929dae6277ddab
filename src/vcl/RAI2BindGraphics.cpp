/*
 * Makes the drawing classes (font, pen, brush, canvas, graphic, picture, metafile, bitmap and
 * icon) usable from scripts by describing them in constant tables of rows. A row joins a script
 * name to a small function that finds the receiver in the argument block, converts the arguments
 * or the assigned value, calls the native object and puts what comes back into a Variant. Objects
 * made by a script and handles given up by the library pass through helpers that settle who owns
 * them. The tables are inert until the registration function at the end hands them to an adapter,
 * together with the named constants. Counts checked at compile time guard the tables against rows
 * lost or added unnoticed.
 */
#include "vcl/RAI2BindGraphics.h"

#include <memory>

#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Expression.h"
#include "vcl/Graphics.h"

using namespace bind;
using namespace vcl;

namespace {

// The classes and the constants below are all declared under this one unit name, through the
// declarer or directly, so both uses must keep sharing it.
constexpr const char* Unit = "Graphics";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// Create of a class made without an owner.
template <class T>
void CreateUnowned(Variant& r, TArgs& a)
{
    // The new object travels as a temporary unique_ptr, so ownership leaves this function with the
    // call and nothing here has to free it, even when an exception is thrown.
    NewObjectResult(std::make_unique<T>(), a, r);
}

// Assign(Source) of a graphic or picture: no source empties it.
void AssignGraphic(Variant& r, TArgs& a)
{
    // The receiver is taken as TPersistent because this one function stands in the rows of
    // TPicture as well as TMetafile, TBitmap and TIcon, and a picture is not handled as a graphic.
    rtl::TPersistent& self = Self<rtl::TPersistent>(a);
    // ObjectArg gives a pointer that may be null, and that decides the path: a real source goes on
    // to the general Assign with the same argument block, while null falls through to the emptying
    // below.
    if (ObjectArg<rtl::TPersistent>(a, 0))
        return AssignPersistent(r, a);
    // The two kinds are emptied differently: a graphic clears its own image, while a picture drops
    // the graphic it holds. A receiver that is neither is left unchanged without an error.
    if (auto* g = dynamic_cast<TGraphic*>(&self))
        g->MakeEmpty();
    else if (auto* p = dynamic_cast<TPicture*>(&self))
        p->SetGraphic(nullptr);
}

// The canvas's own font, pen or brush takes Value, as Assign does.
template <class T, void (TCanvas::*Set)(const T&)>
void SetCanvasObject(const Variant& v, TArgs& a)
{
    // The setter to call is a template argument, so the brush, font and pen versions each have the
    // plain signature a setter row needs. The canvas receives the source as a const reference and
    // not as a pointer to keep. The class name goes along so that AssignSource knows which class
    // was asked for.
    TCanvas& c = Self<TCanvas>(a);
    (c.*Set)(AssignSource<T>(v, T::StaticClass()->Name));
}

// A handle the library hands over (a released one, clipboard data) names
// an object of the calling program's, freed with it when the script does not.
Variant Handed(int32_t id, TArgs& a)
{
    // Adoption needs both a calling program to own the object and a handle other than zero. With
    // id 0, or with no caller, nothing is adopted and the number is still returned as it is.
    if (a.Caller && id)
        a.Caller->AdoptObject(id);
    // The script sees a plain number in either case, so the result doesn't show whether the object
    // was adopted.
    return Variant(id);
}

// ---- TFont ------------------------------------------------------------------------------

TFont& Font(const TArgs& a) { return Self<TFont>(a); }

// A row gives its kind, script name, getter function, setter function, parameter count and
// parameter kinds, in that order. Methods such as Create and Assign use the Getter kind too. A
// writable property takes two rows with the same name, each leaving the other function slot null.
// The value being assigned arrives separately as v, so it isn't counted as a parameter and the
// setter rows here say 0.
const TRAI2MethodRow FontMembers[] = {
    {K::Getter, "Create", CreateUnowned<TFont>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Font(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetHandle(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "PixelsPerInch", G([](Variant& r, TArgs& a) { r = Int(Font(a).PixelsPerInch()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "PixelsPerInch", nullptr,
     S([](const Variant& v, TArgs& a) { Font(a).SetPixelsPerInch(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "Charset", G([](Variant& r, TArgs& a) { r = ByteResult(Font(a).Charset()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Charset", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetCharset(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Color", G([](Variant& r, TArgs& a) { r = Int(Font(a).Color()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Color", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetColor(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Height", G([](Variant& r, TArgs& a) { r = Int(Font(a).Height()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Height", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetHeight(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Size", G([](Variant& r, TArgs& a) { r = Int(Font(a).Size()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Size", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetSize(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Name", G([](Variant& r, TArgs& a) { r = Variant(Font(a).Name()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Name", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetName(VarToString(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Pitch", G([](Variant& r, TArgs& a) { r = ByteResult(Font(a).Pitch()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Pitch", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetPitch(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Style", G([](Variant& r, TArgs& a) { r = SetResult(Font(a).Style()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Style", nullptr, S([](const Variant& v, TArgs& a) { Font(a).SetStyle(VariantToSet(v)); }), 0, {},
     varEmpty},
};
// Two methods and nine read-write properties of two rows each make 2 + 9 * 2 = 20. Adding or
// removing a row stops the build until this number is changed as well.
static_assert(std::size(FontMembers) == 20);

// ---- TPen -------------------------------------------------------------------------------

TPen& Pen(const TArgs& a) { return Self<TPen>(a); }

// Mode and Style are read back as byte results, while Handle, Color and Width are full integers.
// The setters convert the assigned Variant to an integer first, so a failed conversion leaves the
// pen untouched.
const TRAI2MethodRow PenMembers[] = {
    {K::Getter, "Create", CreateUnowned<TPen>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Pen(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Pen(a).SetHandle(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Color", G([](Variant& r, TArgs& a) { r = Int(Pen(a).Color()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Color", nullptr, S([](const Variant& v, TArgs& a) { Pen(a).SetColor(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Width", G([](Variant& r, TArgs& a) { r = Int(Pen(a).Width()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Width", nullptr, S([](const Variant& v, TArgs& a) { Pen(a).SetWidth(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Mode", G([](Variant& r, TArgs& a) { r = ByteResult(Pen(a).Mode()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Mode", nullptr, S([](const Variant& v, TArgs& a) { Pen(a).SetMode(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Style", G([](Variant& r, TArgs& a) { r = ByteResult(Pen(a).Style()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Style", nullptr, S([](const Variant& v, TArgs& a) { Pen(a).SetStyle(VarToInteger(v)); }), 0, {},
     varEmpty},
};
// Two methods plus five read-write properties: 2 + 5 * 2 = 12.
static_assert(std::size(PenMembers) == 12);

// ---- TBrush -----------------------------------------------------------------------------

TBrush& Brush(const TArgs& a) { return Self<TBrush>(a); }

// Bitmap is the one property here that holds an object. Reading it wraps the brush's own pointer
// as a host object, so the script gets no ownership through HostObjectResult's name alone to rely
// on; writing it passes the pointer found by ValueAs, not a copy made here.
const TRAI2MethodRow BrushMembers[] = {
    {K::Getter, "Create", CreateUnowned<TBrush>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Bitmap", G([](Variant& r, TArgs& a) { HostObjectResult(Brush(a).Bitmap(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Bitmap", nullptr, S([](const Variant& v, TArgs& a) { Brush(a).SetBitmap(ValueAs<TBitmap>(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Brush(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Brush(a).SetHandle(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Color", G([](Variant& r, TArgs& a) { r = Int(Brush(a).Color()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Color", nullptr, S([](const Variant& v, TArgs& a) { Brush(a).SetColor(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Style", G([](Variant& r, TArgs& a) { r = ByteResult(Brush(a).Style()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Style", nullptr, S([](const Variant& v, TArgs& a) { Brush(a).SetStyle(VarToInteger(v)); }), 0, {},
     varEmpty},
};
// Two methods plus four read-write properties: 2 + 4 * 2 = 10.
static_assert(std::size(BrushMembers) == 10);

// ---- TCanvas ----------------------------------------------------------------------------

TCanvas& Canvas(const TArgs& a) { return Self<TCanvas>(a); }
// Turns the script record in argument i into the rectangle type the canvas takes. The result is a
// separate value, so the drawing rows can fetch two rectangles before they draw without holding on
// to the script's records.
TCanvasRect RectOf(const TArgs& a, int i)
{
    // This is a reference into the argument's record, used just long enough to copy the four
    // edges.
    const TRectBlock& r = RectArg(a, i);
    // The edges are matched by position, so this order must stay that of TCanvasRect. A record
    // with Left 10, Top 20, Right 110 and Bottom 70 gives {10, 20, 110, 70}.
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// Shared by the Polygon, Polyline and TextExtent rows. Their names and single parameter stay known
// to scripts, but a call ends in the not-implemented error for TCanvas instead of drawing or
// measuring.
void CanvasNotProvided(Variant&, TArgs& a) { RaiseMemberNotImplemented("TCanvas", a); }

// Parameter kinds for Arc, Chord and Pie: eight parameters, none marked as passed by reference.
// The length has to agree with the count of 8 in those rows.
const TParamKinds Eight = {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty};

// Drawing rows leave the result Variant alone, which is why their lambdas don't name it;
// TextHeight, TextWidth and TryLock are methods that do set it. Rows with mixed arguments first
// fetch the canvas and rectangles into locals. C++ doesn't fix the order in which the arguments of
// one call are evaluated, so the locals make it certain which conversions come first.
const TRAI2MethodRow CanvasMembers[] = {
    {K::Getter, "Create", CreateUnowned<TCanvas>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Arc",
     G([](Variant&, TArgs& a) { Canvas(a).Arc(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7)); }),
     nullptr, 8, Eight, varEmpty},
    {K::Getter, "Chord",
     G([](Variant&, TArgs& a) {
         // The eight integers go through in script order. They all have the same type, so two
         // swapped indexes would still compile and show up only as a wrong shape.
         Canvas(a).Chord(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
     }),
     nullptr, 8, Eight, varEmpty},
    {K::Getter, "Pie",
     G([](Variant&, TArgs& a) { Canvas(a).Pie(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7)); }),
     nullptr, 8, Eight, varEmpty},
    {K::Getter, "Ellipse", G([](Variant&, TArgs& a) { Canvas(a).Ellipse(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "Rectangle", G([](Variant&, TArgs& a) { Canvas(a).Rectangle(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "RoundRect",
     G([](Variant&, TArgs& a) { Canvas(a).RoundRect(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5)); }),
     nullptr, 6, {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty},
    {K::Getter, "LineTo", G([](Variant&, TArgs& a) { Canvas(a).LineTo(I(a, 0), I(a, 1)); }), nullptr, 2,
     {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "MoveTo", G([](Variant&, TArgs& a) { Canvas(a).MoveTo(I(a, 0), I(a, 1)); }), nullptr, 2,
     {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "FloodFill",
     G([](Variant&, TArgs& a) {
         // The canvas is found first, then the style is checked, and the other three arguments are
         // converted last, inside the call.
         TCanvas& c = Canvas(a);
         // The style is held to the range 0 to fsBorder while it is still an integer, because the
         // cast to TFillStyle in the call below checks nothing itself.
         const int style = Within(Arg(a, 3), 0, fsBorder);
         // The script passes the style as its fourth argument, and it is the last one here too,
         // after the three integers.
         c.FloodFill(I(a, 0), I(a, 1), I(a, 2), TFillStyle(style));
     }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "DrawFocusRect", G([](Variant&, TArgs& a) { Canvas(a).DrawFocusRect(RectOf(a, 0)); }), nullptr, 1,
     {varEmpty}, varEmpty},
    {K::Getter, "FillRect", G([](Variant&, TArgs& a) { Canvas(a).FillRect(RectOf(a, 0)); }), nullptr, 1, {varEmpty},
     varEmpty},
    {K::Getter, "FrameRect", G([](Variant&, TArgs& a) { Canvas(a).FrameRect(RectOf(a, 0)); }), nullptr, 1,
     {varEmpty}, varEmpty},
    {K::Getter, "BrushCopy",
     G([](Variant&, TArgs& a) {
         // Script order is destination, bitmap, source, colour value, so the two rectangles are
         // not next to each other in the argument block.
         TCanvas& c = Canvas(a);
         // Index 1 is skipped because the bitmap sits between the two rectangles.
         const TCanvasRect dest = RectOf(a, 0), source = RectOf(a, 2);
         // BrushCopy wants a pointer, but the bitmap is fetched with ObjectRef, which yields a
         // reference, so a bitmap is required here. Draw and StretchDraw differ: they fetch their
         // graphic with ObjectArg.
         c.BrushCopy(dest, &ObjectRef<TBitmap>(a, 1), source, I(a, 3));
     }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "CopyRect",
     G([](Variant&, TArgs& a) {
         // The receiver is the canvas drawn on; the canvas copied from is argument 1.
         TCanvas& c = Canvas(a);
         // As in BrushCopy, the rectangles are arguments 0 and 2, with the source object between
         // them.
         const TCanvasRect dest = RectOf(a, 0), source = RectOf(a, 2);
         // The source must be a real canvas, since ObjectRef gives a reference and has no way to
         // stand for none.
         c.CopyRect(dest, ObjectRef<TCanvas>(a, 1), source);
     }),
     nullptr, 3, {varEmpty, varEmpty, varEmpty}, varEmpty},
    {K::Getter, "StretchDraw",
     G([](Variant&, TArgs& a) {
         // Here the rectangle comes before the graphic, while Draw takes two coordinates first and
         // the graphic as its third argument.
         TCanvas& c = Canvas(a);
         const TCanvasRect r = RectOf(a, 0);
         // ObjectArg yields a pointer that can be null, so a script that passes no graphic reaches
         // StretchDraw with null instead of being stopped at the argument.
         c.StretchDraw(r, ObjectArg<TGraphic>(a, 1));
     }),
     nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "TextRect",
     G([](Variant&, TArgs& a) {
         // Arguments are the rectangle, two integers and then the text, so the text is at index 3,
         // whereas TextOut has it at index 2.
         TCanvas& c = Canvas(a);
         const TCanvasRect r = RectOf(a, 0);
         c.TextRect(r, I(a, 1), I(a, 2), ArgText(a, 3));
     }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "Draw", G([](Variant&, TArgs& a) { Canvas(a).Draw(I(a, 0), I(a, 1), ObjectArg<TGraphic>(a, 2)); }),
     nullptr, 3, {varEmpty, varEmpty, varEmpty}, varEmpty},
    {K::Getter, "TextOut", G([](Variant&, TArgs& a) { Canvas(a).TextOut(I(a, 0), I(a, 1), ArgText(a, 2)); }),
     nullptr, 3, {varEmpty, varEmpty, varEmpty}, varEmpty},
    {K::Getter, "TextHeight", G([](Variant& r, TArgs& a) { r = Int(Canvas(a).TextHeight(ArgText(a, 0))); }),
     nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "TextWidth", G([](Variant& r, TArgs& a) { r = Int(Canvas(a).TextWidth(ArgText(a, 0))); }), nullptr,
     1, {varEmpty}, varEmpty},
    {K::Getter, "Lock", G([](Variant&, TArgs& a) { Canvas(a).Lock(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Unlock", G([](Variant&, TArgs& a) { Canvas(a).Unlock(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Refresh", G([](Variant&, TArgs& a) { Canvas(a).Refresh(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "TryLock", G([](Variant& r, TArgs& a) { r = Variant(Canvas(a).TryLock()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Polygon", CanvasNotProvided, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Polyline", CanvasNotProvided, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "TextExtent", CanvasNotProvided, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "ClipRect",
     G([](Variant& r, TArgs& a) {
         // The reverse of RectOf: the canvas's rectangle is copied into the record type that
         // scripts use. The script therefore gets a snapshot, and changing its fields doesn't
         // alter the canvas.
         const TCanvasRect c = Canvas(a).ClipRect();
         RectResult(TRectBlock{c.Left, c.Top, c.Right, c.Bottom}, r);
     }),
     nullptr, 0, {}, varEmpty},
    {K::Getter, "LockCount", G([](Variant& r, TArgs& a) { r = Int(Canvas(a).LockCount()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Canvas(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Canvas(a).SetHandle(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "CopyMode", G([](Variant& r, TArgs& a) { r = Int(Canvas(a).CopyMode()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "CopyMode", nullptr, S([](const Variant& v, TArgs& a) { Canvas(a).SetCopyMode(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "PenPos",
     G([](Variant& r, TArgs& a) {
         // The canvas offers the pen position as two separate numbers, which are joined here into
         // one point record for the script.
         const TCanvas& c = Canvas(a);
         PointResult(TPointBlock{c.PenX(), c.PenY()}, r);
     }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "PenPos", nullptr,
     S([](const Variant& v, TArgs& a) {
         TCanvas& c = Canvas(a);
         // The assigned value must be a TPoint record, and RecordArg is told that name. The
         // reference is used at once, before the setter returns.
         const TPointBlock& p = RecordArg<TPointBlock>(v, "TPoint");
         // Both coordinates are set in a single call, so a point of 5 and 7 becomes SetPenPos(5,
         // 7) with no state in between.
         c.SetPenPos(p.X, p.Y);
     }),
     0, {}, varEmpty},
    {K::Getter, "Brush", G([](Variant& r, TArgs& a) { HostObjectResult(&Canvas(a).Brush(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Brush", nullptr, SetCanvasObject<TBrush, &TCanvas::SetBrush>, 0, {}, varEmpty},
    {K::Getter, "Font", G([](Variant& r, TArgs& a) { HostObjectResult(&Canvas(a).Font(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Font", nullptr, SetCanvasObject<TFont, &TCanvas::SetFont>, 0, {}, varEmpty},
    {K::Getter, "Pen", G([](Variant& r, TArgs& a) { HostObjectResult(&Canvas(a).Pen(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Pen", nullptr, SetCanvasObject<TPen, &TCanvas::SetPen>, 0, {}, varEmpty},
};
// Create to TextExtent are 28 rows, ClipRect and LockCount are read-only, and six properties take
// two rows each: 28 + 2 + 12 = 42.
static_assert(std::size(CanvasMembers) == 42);

// ---- TGraphic ---------------------------------------------------------------------------

TGraphic& Graphic(const TArgs& a) { return Self<TGraphic>(a); }

// Marks all three parameters as var parameters. SaveToClipboard answers through its arguments and
// not its result, so its rows need this in place of the plain kinds used for loading.
const TParamKinds ThreeByRef = {varByRef, varByRef, varByRef};

// SaveToClipboardFormat(var Format, var Data, var Palette) of T.
template <class T>
void SaveToClipboard(Variant&, TArgs& a)
{
    // Starting from zero means an output that the save doesn't fill in comes back to the script as
    // 0 and not as an undefined number.
    int32_t format = 0, data = 0, palette = 0;
    // The save writes to native integers first. If it throws, the lines below don't run and the
    // script's own three variables keep their old values.
    Self<T>(a).SaveToClipboardFormat(format, data, palette);
    a.Values[0] = Variant(format);
    // Of the three outputs, data alone goes through Handed, so the calling program adopts it and
    // frees it if the script doesn't. If the save leaves it at 0, there is nothing to adopt.
    a.Values[1] = Handed(data, a);
    // The palette goes back as a plain number and isn't adopted, just as ReleasePalette of a
    // bitmap returns its value.
    a.Values[2] = Variant(palette);
}
// The loading counterpart for TGraphic, TPicture, TMetafile and TBitmap. Its parameters are plain
// ones, so nothing is written back to the script, and unlike saving it adopts no handle.
template <class T>
void LoadFromClipboard(Variant&, TArgs& a)
{
    T& self = Self<T>(a);
    // The order is format, data, palette, the same as the one SaveToClipboard stores, so three
    // values saved by a script can be passed back unchanged.
    self.LoadFromClipboardFormat(I(a, 0), I(a, 1), I(a, 2));
}
// A template because both TGraphic and TPicture have a row for it, and the receiver has to be
// fetched as the right one of the two.
template <class T>
void LoadFromFile(Variant&, TArgs& a)
{
    Self<T>(a).LoadFromFile(ArgText(a, 0));
}
// Used with TGraphic, TPicture and also TMetafile, which has a SaveToFile row of its own but none
// for LoadFromFile.
template <class T>
void SaveToFile(Variant&, TArgs& a)
{
    Self<T>(a).SaveToFile(ArgText(a, 0));
}
// Needs no template: the graphic, metafile, bitmap and icon tables share this function, since all
// four can be fetched as a TGraphic. TPicture has no stream rows.
void LoadFromStream(Variant&, TArgs& a)
{
    TGraphic& g = Graphic(a);
    // The stream is required, as ObjectRef gives a reference. The caller keeps it; nothing here
    // closes it or moves it back to its start.
    g.LoadFromStream(ObjectRef<rtl::TStream>(a, 0));
}
void SaveToStream(Variant&, TArgs& a)
{
    TGraphic& g = Graphic(a);
    // Writing goes to the stream as the script left it, and the stream stays the script's to
    // close.
    g.SaveToStream(ObjectRef<rtl::TStream>(a, 0));
}

// The base class has no Create and no Assign row; the metafile, bitmap and icon tables bring their
// own. In turn Width, Height, Empty, Modified and LoadFromFile stand here and are not repeated in
// those three tables.
const TRAI2MethodRow GraphicMembers[] = {
    {K::Getter, "LoadFromFile", LoadFromFile<TGraphic>, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToFile", SaveToFile<TGraphic>, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "LoadFromStream", LoadFromStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToStream", SaveToStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "LoadFromClipboardFormat", LoadFromClipboard<TGraphic>, nullptr, 3, Three, varEmpty},
    {K::Getter, "SaveToClipboardFormat", SaveToClipboard<TGraphic>, nullptr, 3, ThreeByRef, varEmpty},
    {K::Getter, "Empty", G([](Variant& r, TArgs& a) { r = Variant(Graphic(a).Empty()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Height", G([](Variant& r, TArgs& a) { r = Int(Graphic(a).Height()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Height", nullptr, S([](const Variant& v, TArgs& a) { Graphic(a).SetHeight(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Width", G([](Variant& r, TArgs& a) { r = Int(Graphic(a).Width()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Width", nullptr, S([](const Variant& v, TArgs& a) { Graphic(a).SetWidth(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Palette", G([](Variant& r, TArgs& a) { r = Int(Graphic(a).Palette()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Palette", nullptr, S([](const Variant& v, TArgs& a) { Graphic(a).SetPalette(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Modified", G([](Variant& r, TArgs& a) { r = Variant(Graphic(a).Modified()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Modified", nullptr, S([](const Variant& v, TArgs& a) { Graphic(a).SetModified(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "PaletteModified", G([](Variant& r, TArgs& a) { r = Variant(Graphic(a).PaletteModified()); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "PaletteModified", nullptr,
     S([](const Variant& v, TArgs& a) { Graphic(a).SetPaletteModified(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "Transparent", G([](Variant& r, TArgs& a) { r = Variant(Graphic(a).Transparent()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "Transparent", nullptr,
     S([](const Variant& v, TArgs& a) { Graphic(a).SetTransparent(VarToBoolean(v)); }), 0, {}, varEmpty},
};
// Six methods, the read-only Empty and six read-write properties: 6 + 1 + 6 * 2 = 19.
static_assert(std::size(GraphicMembers) == 19);

// ---- TPicture ---------------------------------------------------------------------------

TPicture& Picture(const TArgs& a) { return Self<TPicture>(a); }

// Setting Bitmap, Icon, Metafile or Graphic ends in the same SetGraphic call, and the properties
// differ just in the class ValueAs asks for. They are four views of one slot, so setting Icon
// replaces a bitmap set before. Reading the first three takes the address of a reference, while
// Graphic hands over a pointer as the picture returns it.
const TRAI2MethodRow PictureMembers[] = {
    {K::Getter, "Create", CreateUnowned<TPicture>, nullptr, 0, {}, varEmpty},
    {K::Getter, "LoadFromFile", LoadFromFile<TPicture>, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToFile", SaveToFile<TPicture>, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "LoadFromClipboardFormat", LoadFromClipboard<TPicture>, nullptr, 3, Three, varEmpty},
    {K::Getter, "SaveToClipboardFormat", SaveToClipboard<TPicture>, nullptr, 3, ThreeByRef, varEmpty},
    {K::Getter, "SupportsClipboardFormat",
     G([](Variant& r, TArgs& a) {
         // SupportsClipboardFormat is a static function and needs no picture. This call is made
         // for its lookup of the receiver alone, which would otherwise be skipped.
         Picture(a);
         r = Variant(TPicture::SupportsClipboardFormat(I(a, 0)));
     }),
     nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Assign", AssignGraphic, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Bitmap", G([](Variant& r, TArgs& a) { HostObjectResult(&Picture(a).Bitmap(), r); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "Bitmap", nullptr,
     S([](const Variant& v, TArgs& a) { Picture(a).SetGraphic(ValueAs<TBitmap>(v)); }), 0, {}, varEmpty},
    {K::Getter, "Icon", G([](Variant& r, TArgs& a) { HostObjectResult(&Picture(a).Icon(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Icon", nullptr, S([](const Variant& v, TArgs& a) { Picture(a).SetGraphic(ValueAs<TIcon>(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Metafile", G([](Variant& r, TArgs& a) { HostObjectResult(&Picture(a).Metafile(), r); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "Metafile", nullptr,
     S([](const Variant& v, TArgs& a) { Picture(a).SetGraphic(ValueAs<TMetafile>(v)); }), 0, {}, varEmpty},
    {K::Getter, "Graphic", G([](Variant& r, TArgs& a) { HostObjectResult(Picture(a).Graphic(), r); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "Graphic", nullptr,
     S([](const Variant& v, TArgs& a) { Picture(a).SetGraphic(ValueAs<TGraphic>(v)); }), 0, {}, varEmpty},
    // No interface objects exist here: the adapter reads as none.
    {K::Getter, "PictureAdapter",
     G([](Variant& r, TArgs& a) {
         // The picture isn't used for the answer; fetching it keeps the receiver lookup the same
         // as in the other rows.
         Picture(a);
         r = NoInterface();
     }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "PictureAdapter", nullptr,
     S([](const Variant&, TArgs& a) {
         // The receiver is looked up before the error is raised. The assigned value isn't read at
         // all, so its type makes no difference to the outcome.
         Picture(a);
         RaiseNotImplemented("TPicture.PictureAdapter");
     }),
     0, {}, varEmpty},
    {K::Getter, "Height", G([](Variant& r, TArgs& a) { r = Int(Picture(a).Height()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Width", G([](Variant& r, TArgs& a) { r = Int(Picture(a).Width()); }), nullptr, 0, {}, varEmpty},
};
// Seven methods, five read-write properties and the read-only Height and Width: 7 + 5 * 2 + 2 =
// 19.
static_assert(std::size(PictureMembers) == 19);

// ---- TMetafile --------------------------------------------------------------------------

TMetafile& Metafile(const TArgs& a) { return Self<TMetafile>(a); }

// ReleaseHandle and the Handle getter both return a number but differ in ownership: the released
// one passes through Handed and is adopted by the calling program, while a handle merely read is
// not. Inch is read back as a word, unlike the integer MMWidth and MMHeight.
const TRAI2MethodRow MetafileMembers[] = {
    {K::Getter, "Create", CreateUnowned<TMetafile>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Clear", G([](Variant&, TArgs& a) { Metafile(a).Clear(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "LoadFromStream", LoadFromStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToStream", SaveToStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToFile", SaveToFile<TMetafile>, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "LoadFromClipboardFormat", LoadFromClipboard<TMetafile>, nullptr, 3, Three, varEmpty},
    {K::Getter, "SaveToClipboardFormat", SaveToClipboard<TMetafile>, nullptr, 3, ThreeByRef, varEmpty},
    {K::Getter, "Assign", AssignGraphic, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "ReleaseHandle", G([](Variant& r, TArgs& a) { r = Handed(Metafile(a).ReleaseHandle(), a); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "CreatedBy", G([](Variant& r, TArgs& a) { r = Variant(Metafile(a).CreatedBy()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Description", G([](Variant& r, TArgs& a) { r = Variant(Metafile(a).Description()); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "Enhanced", G([](Variant& r, TArgs& a) { r = Variant(Metafile(a).Enhanced()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Enhanced", nullptr, S([](const Variant& v, TArgs& a) { Metafile(a).SetEnhanced(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Metafile(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Metafile(a).SetHandle(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "MMWidth", G([](Variant& r, TArgs& a) { r = Int(Metafile(a).MMWidth()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "MMWidth", nullptr, S([](const Variant& v, TArgs& a) { Metafile(a).SetMMWidth(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "MMHeight", G([](Variant& r, TArgs& a) { r = Int(Metafile(a).MMHeight()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "MMHeight", nullptr,
     S([](const Variant& v, TArgs& a) { Metafile(a).SetMMHeight(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "Inch", G([](Variant& r, TArgs& a) { r = WordResult(Metafile(a).Inch()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Inch", nullptr, S([](const Variant& v, TArgs& a) { Metafile(a).SetInch(VarToInteger(v)); }), 0, {},
     varEmpty},
};
// Nine methods, the read-only CreatedBy and Description, and five read-write properties: 9 + 2 + 5
// * 2 = 21.
static_assert(std::size(MetafileMembers) == 21);

// ---- TBitmap ----------------------------------------------------------------------------

TBitmap& Bitmap(const TArgs& a) { return Self<TBitmap>(a); }

// Row pointers are opaque: nothing here reads or writes memory through a
// number a script holds, so the value only names the row it was given for.
void ScanLine(Variant& r, TArgs& a)
{
    TBitmap& b = Bitmap(a);
    // The row is converted once and kept, so the number checked is the same number that is packed
    // below.
    const int32_t row = I(a, 0);
    // The check comes before any value is built. Its result isn't used, so a row it refuses can
    // stop the call only through an exception.
    b.CheckScanLine(row);
    // The handle fills the upper 32 bits and the row the lower 32: handle 5 and row 3 give
    // 0x0000000500000003. The handle is widened before the shift because shifting a 32-bit value
    // by 32 is undefined. Going through uint32_t prevents sign extension, which for a negative
    // number would fill the upper half with ones. If the bitmap's handle changes, the same row
    // gives a different value.
    r = Variant::Pointer((uint64_t(uint32_t(b.Handle())) << 32) | uint32_t(row));
}

// ReleaseHandle and ReleaseMaskHandle go through Handed, so the calling program adopts what they
// return; ReleasePalette returns its number without adoption. Canvas gives the bitmap's own canvas
// and has no setter row. ScanLine is a getter with one parameter, the row index, and can't be
// assigned.
const TRAI2MethodRow BitmapMembers[] = {
    {K::Getter, "Create", CreateUnowned<TBitmap>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Assign", AssignGraphic, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Dormant", G([](Variant&, TArgs& a) { Bitmap(a).Dormant(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "FreeImage", G([](Variant&, TArgs& a) { Bitmap(a).FreeImage(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "LoadFromClipboardFormat", LoadFromClipboard<TBitmap>, nullptr, 3, Three, varEmpty},
    {K::Getter, "LoadFromStream", LoadFromStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToStream", SaveToStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToClipboardFormat", SaveToClipboard<TBitmap>, nullptr, 3, ThreeByRef, varEmpty},
    {K::Getter, "LoadFromResourceName",
     G([](Variant&, TArgs& a) { Bitmap(a).LoadFromResourceName(I(a, 0), ArgText(a, 1)); }), nullptr, 2,
     {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "LoadFromResourceID", G([](Variant&, TArgs& a) { Bitmap(a).LoadFromResourceID(I(a, 0), I(a, 1)); }),
     nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "Mask", G([](Variant&, TArgs& a) { Bitmap(a).Mask(I(a, 0)); }), nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "ReleaseHandle", G([](Variant& r, TArgs& a) { r = Handed(Bitmap(a).ReleaseHandle(), a); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "ReleaseMaskHandle", G([](Variant& r, TArgs& a) { r = Handed(Bitmap(a).ReleaseMaskHandle(), a); }),
     nullptr, 0, {}, varEmpty},
    {K::Getter, "ReleasePalette", G([](Variant& r, TArgs& a) { r = Int(Bitmap(a).ReleasePalette()); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&Bitmap(a).Canvas(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "MaskHandle", G([](Variant& r, TArgs& a) { r = Int(Bitmap(a).MaskHandle()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Bitmap(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Bitmap(a).SetHandle(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "TransparentColor", G([](Variant& r, TArgs& a) { r = Int(Bitmap(a).TransparentColor()); }), nullptr,
     0, {}, varEmpty},
    {K::Setter, "TransparentColor", nullptr,
     S([](const Variant& v, TArgs& a) { Bitmap(a).SetTransparentColor(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "HandleType", G([](Variant& r, TArgs& a) { r = ByteResult(Bitmap(a).HandleType()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "HandleType", nullptr,
     S([](const Variant& v, TArgs& a) { Bitmap(a).SetHandleType(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "PixelFormat", G([](Variant& r, TArgs& a) { r = ByteResult(Bitmap(a).PixelFormat()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "PixelFormat", nullptr,
     S([](const Variant& v, TArgs& a) { Bitmap(a).SetPixelFormat(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "TransparentMode", G([](Variant& r, TArgs& a) { r = ByteResult(Bitmap(a).TransparentMode()); }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "TransparentMode", nullptr,
     S([](const Variant& v, TArgs& a) { Bitmap(a).SetTransparentMode(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "IgnorePalette", G([](Variant& r, TArgs& a) { r = Variant(Bitmap(a).IgnorePalette()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "IgnorePalette", nullptr,
     S([](const Variant& v, TArgs& a) { Bitmap(a).SetIgnorePalette(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "Monochrome", G([](Variant& r, TArgs& a) { r = Variant(Bitmap(a).Monochrome()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Monochrome", nullptr,
     S([](const Variant& v, TArgs& a) { Bitmap(a).SetMonochrome(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "ScanLine", ScanLine, nullptr, 1, {varEmpty}, varEmpty},
};
// Fourteen methods, the read-only Canvas and MaskHandle, seven read-write properties and ScanLine:
// 14 + 2 + 7 * 2 + 1 = 31.
static_assert(std::size(BitmapMembers) == 31);

// ---- TIcon ------------------------------------------------------------------------------

TIcon& Icon(const TArgs& a) { return Self<TIcon>(a); }

// The icon has stream rows of its own but no clipboard rows, unlike the metafile and the bitmap. A
// released handle is adopted as theirs are.
const TRAI2MethodRow IconMembers[] = {
    {K::Getter, "Create", CreateUnowned<TIcon>, nullptr, 0, {}, varEmpty},
    {K::Getter, "Assign", AssignGraphic, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "LoadFromStream", LoadFromStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SaveToStream", SaveToStream, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "ReleaseHandle", G([](Variant& r, TArgs& a) { r = Handed(Icon(a).ReleaseHandle(), a); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(Icon(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { Icon(a).SetHandle(VarToInteger(v)); }), 0, {},
     varEmpty},
};
// Five methods and the read-write Handle: 5 + 2 = 7.
static_assert(std::size(IconMembers) == 7);

// ---- constants ----------------------------------------------------------------------------

const TRAI2ConstantRow DrawingObjectConstants[] = {
    {"fsBold", B(fsBold)}, {"fsItalic", B(fsItalic)}, {"fsUnderline", B(fsUnderline)},
    {"fsStrikeOut", B(fsStrikeOut)},
    {"fpDefault", B(fpDefault)}, {"fpVariable", B(fpVariable)}, {"fpFixed", B(fpFixed)},
    {"psSolid", B(psSolid)}, {"psDash", B(psDash)}, {"psDot", B(psDot)}, {"psDashDot", B(psDashDot)},
    {"psDashDotDot", B(psDashDotDot)}, {"psClear", B(psClear)}, {"psInsideFrame", B(psInsideFrame)},
    {"pmBlack", B(pmBlack)}, {"pmWhite", B(pmWhite)}, {"pmNop", B(pmNop)}, {"pmNot", B(pmNot)},
    {"pmCopy", B(pmCopy)}, {"pmNotCopy", B(pmNotCopy)}, {"pmMergePenNot", B(pmMergePenNot)},
    {"pmMaskPenNot", B(pmMaskPenNot)}, {"pmMergeNotPen", B(pmMergeNotPen)}, {"pmMaskNotPen", B(pmMaskNotPen)},
    {"pmMerge", B(pmMerge)}, {"pmNotMerge", B(pmNotMerge)}, {"pmMask", B(pmMask)}, {"pmNotMask", B(pmNotMask)},
    {"pmXor", B(pmXor)}, {"pmNotXor", B(pmNotXor)},
    {"bsSolid", B(bsSolid)}, {"bsClear", B(bsClear)}, {"bsHorizontal", B(bsHorizontal)},
    {"bsVertical", B(bsVertical)}, {"bsFDiagonal", B(bsFDiagonal)}, {"bsBDiagonal", B(bsBDiagonal)},
    {"bsCross", B(bsCross)}, {"bsDiagCross", B(bsDiagCross)},
};
// The two fill styles come from the native enum, and fsBorder is also the upper bound that
// FloodFill applies. The fm and cs values have no enum behind them here; they are written out,
// counting from 0 within each group.
const TRAI2ConstantRow CanvasConstants[] = {
    {"fsSurface", B(fsSurface)}, {"fsBorder", B(fsBorder)}, {"fmAlternate", B(0)}, {"fmWinding", B(1)},
    {"csHandleValid", B(0)},     {"csFontValid", B(1)},     {"csPenValid", B(2)},  {"csBrushValid", B(3)},
};
// Written out by hand as 0, 1 and 2. They share the ps prefix with the pen styles, so a new name
// must not repeat one from that list.
const TRAI2ConstantRow ProgressConstants[] = {{"psStarting", B(0)}, {"psRunning", B(1)}, {"psEnding", B(2)}};
// Three groups in one table, for the HandleType, PixelFormat and TransparentMode properties of a
// bitmap. The values come from the native enums, so scripts and native code agree on them.
const TRAI2ConstantRow BitmapConstants[] = {
    {"bmDIB", B(bmDIB)},     {"bmDDB", B(bmDDB)},     {"pfDevice", B(pfDevice)}, {"pf1bit", B(pf1bit)},
    {"pf4bit", B(pf4bit)},   {"pf8bit", B(pf8bit)},   {"pf15bit", B(pf15bit)},   {"pf16bit", B(pf16bit)},
    {"pf24bit", B(pf24bit)}, {"pf32bit", B(pf32bit)}, {"pfCustom", B(pfCustom)}, {"tmAuto", B(tmAuto)},
    {"tmFixed", B(tmFixed)},
};
// The tables hold 38, 8, 3 and 13 names, 62 together. Only the total is checked, so moving a
// constant from one table to another goes unnoticed, while adding or dropping one stops the build.
static_assert(std::size(DrawingObjectConstants) + std::size(CanvasConstants) + std::size(ProgressConstants) +
                  std::size(BitmapConstants) ==
              62);

} // namespace

// Hands the tables to the adapter in one pass. They are constants at namespace scope, so they stay
// valid after this function returns. A new table has no effect for scripts until it gets a line
// here.
void RegisterGraphicsBindings(TRAI2Adapter& adapter)
{
    // Joins the adapter and the unit name, so the class lines below need to give just a class and
    // its table. Constants go to the adapter directly and name the unit themselves.
    const TClassDeclarer declare{adapter, Unit};
    adapter.DeclareConstants(Unit, DrawingObjectConstants);
    declare(TFont::StaticClass(), FontMembers);
    declare(TPen::StaticClass(), PenMembers);
    declare(TBrush::StaticClass(), BrushMembers);
    adapter.DeclareConstants(Unit, CanvasConstants);
    declare(TCanvas::StaticClass(), CanvasMembers);
    adapter.DeclareConstants(Unit, ProgressConstants);
    // The base class is declared ahead of the metafile, bitmap and icon classes, which leave its
    // shared members out of their own tables.
    declare(TGraphic::StaticClass(), GraphicMembers);
    declare(TPicture::StaticClass(), PictureMembers);
    declare(TMetafile::StaticClass(), MetafileMembers);
    adapter.DeclareConstants(Unit, BitmapConstants);
    declare(TBitmap::StaticClass(), BitmapMembers);
    declare(TIcon::StaticClass(), IconMembers);
}
