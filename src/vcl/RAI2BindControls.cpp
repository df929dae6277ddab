/*
 * Lets scripts use the control classes, the image lists and the cursor, hint and drag functions by
 * name. Most of it is tables: a row ties a script name to a small function that takes the receiver
 * and arguments from an argument block, calls the native object and puts the answer into a result
 * variant. RegisterControlsBindings hands the tables to the adapter class by class, then declares
 * the event types and sets the scope in which property writes run. Calls in the other direction go
 * through the bridge class, which turns a native event into a script call and copies changed var
 * arguments back to the native caller.
 */
#include "vcl/RAI2BindControls.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rtl/Methods.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Event.h"
#include "script/RAI2WriteScope.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"

using namespace bind;
using namespace vcl;

namespace {

// The unit name under which the tables below are declared; only THackCustomControl goes under a
// different one. In the method rows that follow, the fields are the kind, the script name, the
// getter, the setter, the parameter count, the parameter kinds and the result kind. A setter row
// leaves the getter slot null and the other way round, so a property that can be read and written
// takes two rows of the same name.
constexpr const char* Unit = "Controls";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// ---- the event bridge ----------------------------------------------------------------

// The bridge of the control event types; each method packs the event's
// arguments in their order, runs the script routine, and reads the var
// arguments back from the call's own block.
class TRAI2ControlsEvent : public TRAI2Event,
                           public TMouseMethod,
                           public TMouseMoveMethod,
                           public TKeyMethod,
                           public TKeyPressMethod,
                           public TDragOverMethod,
                           public TDragDropMethod,
                           public TStartDragMethod,
                           public TEndDragMethod {
    // The bases after TRAI2Event are one method interface per event signature, so a single bridge
    // object can stand behind any of the eight event types. An event calls the override of its own
    // signature; the others stay idle for that object. A new event type needs an interface here,
    // an override that packs its arguments, and a name in EventTypes.
    RTL_CLASS(TRAI2ControlsEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;

    // Nothing in this event is a var parameter, so Call gets no argument block and whatever the
    // script assigns to its parameters ends with the call. The button travels as its ordinal in
    // one byte, the shift state as a set.
    void Mouse(rtl::TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override
    {
        // The array length is the argument count Call sees, so it must equal the number of
        // parameters of the event type. A slot left over would reach the script as an extra, empty
        // argument.
        Variant p[5];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant::Byte(uint8_t(Button));
        p[2] = Variant::Set(Shift);
        p[3] = Variant(X);
        p[4] = Variant(Y);
        Call(p);
    }
    // The same as Mouse without the button, which moves the shift state to slot 1 and the
    // coordinates to slots 2 and 3. The slots follow the order of the event's parameters, not a
    // layout shared between events.
    void MouseMove(rtl::TObject* Sender, TShiftState Shift, int32_t X, int32_t Y) override
    {
        Variant p[4];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant::Set(Shift);
        p[2] = Variant(X);
        p[3] = Variant(Y);
        Call(p);
    }
    // Key is a var parameter: the script sees the current code and may replace it. With Key at 13
    // and a handler that sets it to 0, Values[1] reads 0 after the call and the native caller
    // finds its own variable at 0.
    void Key(rtl::TObject* Sender, uint16_t& Key, TShiftState Shift) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant::Word(Key);
        p[2] = Variant::Set(Shift);
        // The block is a local of this call. A handler that sets off a further event while it runs
        // gets another block for that one, so the value read below is still the one left by this
        // handler.
        TArgs args;
        Call(p, &args);
        // Index 1 is the slot Key was packed into, and the two must change together. The cast
        // keeps the low 16 bits, so a 65537 that got this far would become 1. If Call raises, this
        // line is not reached and the caller's Key keeps its old value.
        Key = uint16_t(VarToInteger(args.Values[1]));
    }
    // The character goes out as a one-character text and comes back as text, because the script
    // may have assigned a string of any length to it. Only the first character counts: 'ab' gives
    // 'a'.
    void KeyPress(rtl::TObject* Sender, char& Key) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        p[1] = OneChar(Key);
        TArgs args;
        Call(p, &args);
        const std::string text = VarToString(args.Values[1]);
        // An empty text has no character to hand back, and text[0] would quietly yield the
        // terminating zero. Raising before the assignment leaves the caller's Key as it was. A
        // text that consists of one zero character is not empty and passes.
        if (text.empty())
            RaiseRangeError();
        Key = text[0];
    }
    // Accept is both input and output. Its current value is packed into slot 5, so the script can
    // read the default before it decides, and the same slot is read after the call.
    void DragOver(rtl::TObject* Sender, rtl::TObject* Source, int32_t X, int32_t Y, TDragState State,
                  bool& Accept) override
    {
        Variant p[6];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Source, p[1]);
        p[2] = Variant(X);
        p[3] = Variant(Y);
        p[4] = Variant::Set(State);
        p[5] = Variant(Accept);
        TArgs args;
        Call(p, &args);
        // Slot 5 is the last of the six packed above; slots 0 to 4 are not read back, so changes
        // the script makes to the source, the position or the state are dropped.
        Accept = VarToBoolean(args.Values[5]);
    }
    // The drop has happened by now and the script has nothing to answer, so this passes values
    // only and needs no argument block, unlike DragOver.
    void DragDrop(rtl::TObject* Sender, rtl::TObject* Source, int32_t X, int32_t Y) override
    {
        Variant p[4];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Source, p[1]);
        p[2] = Variant(X);
        p[3] = Variant(Y);
        Call(p);
    }
    // The script may put a drag object of its own into the var parameter. What was in DragObject
    // before goes along in slot 1, so a handler can look at it or leave it.
    void StartDrag(rtl::TObject* Sender, TDragObject*& DragObject) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(DragObject, p[1]);
        TArgs args;
        Call(p, &args);
        // The cast is unchecked, so it relies on ObjectOf being asked for TDragObject; a wider
        // class there would let another kind of object through. The caller gets a bare pointer,
        // and this method does not take ownership of the object.
        DragObject = static_cast<TDragObject*>(ObjectOf(args.Values[1], TDragObject::StaticClass()));
    }
    // Same layout as DragDrop, except that slot 1 holds the target of the drag and not its source.
    // The values go one way, from the event to the script.
    void EndDrag(rtl::TObject* Sender, rtl::TObject* Target, int32_t X, int32_t Y) override
    {
        Variant p[4];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Target, p[1]);
        p[2] = Variant(X);
        p[3] = Variant(Y);
        Call(p);
    }
};

// ---- helpers -------------------------------------------------------------------------

TControl& C(const TArgs& a) { return Self<TControl>(a); }
// The receiver of a row, taken as a windowed control. Rows written with W belong in tables
// registered on TWinControl or a descendant, as those of plain controls use C.
TWinControl& W(const TArgs& a) { return Self<TWinControl>(a); }
// The receiver as an image list. The rows for TDragImageList use it too, so the drag methods they
// call are reached through a TCustomImageList reference.
TCustomImageList& L(const TArgs& a) { return Self<TCustomImageList>(a); }
// For cursors and tab orders, which scripts see as 16-bit signed values. Numbers from -32768 to
// 32767 come through unchanged; beyond that the cast wraps, so 40000 would read as -25536.
Variant Small(int32_t v) { return Variant::Smallint(int16_t(v)); }


// Ends a read or write of a property that has a row but no implementation. Keeping the row means
// the script name is still found, and the error names the property, as in "TControl.WindowProc",
// instead of calling it unknown.
[[noreturn]] void NotHere(const char* member) { RaiseNotImplemented(member); }

// The text a buffer argument holds: a memory block up to its first zero, else the value as text.
std::string BufferText(const Variant& v)
{
    // A null from FindBlock means that the value is no memory block; it is then converted as an
    // ordinary value at the end, so a script may pass either a buffer or a plain string to
    // SetTextBuf.
    if (const std::vector<uint8_t>* block = FindBlock(v)) {
        // If the block holds no zero, find returns its end and the whole block becomes the text,
        // so reading stops inside the block either way. The bytes 'a', 'b', 0, 'c' give "ab"; the
        // bytes 'a', 'b' alone give "ab" as well.
        const auto end = std::find(block->begin(), block->end(), uint8_t(0));
        return std::string(block->begin(), end);
    }
    return VarToString(v);
}

// Copies up to BufSize - 1 characters and a zero into a memory block,
// never past its end; the count copied. Any other value takes nothing.
int32_t CopyToBuffer(const std::string& text, const Variant& v, int32_t bufSize)
{
    std::vector<uint8_t>* block = FindBlock(v);
    // Both tests protect the unsigned arithmetic below. A negative bufSize cast to size_t would
    // turn into a huge number, and an empty block would make room 0, so that room - 1 wraps round.
    // Past this point room is at least 1.
    if (!block || bufSize <= 0 || block->empty())
        return 0;
    // The script's stated size and the real size of the block both limit the copy, and the smaller
    // wins. For "Hello" with bufSize 4 and a block of 10 bytes, room is 4, n is 3, the block gets
    // "Hel" and a zero, and the result is 3. With a block of 2 bytes, room is 2 and just "H" fits.
    const size_t room = std::min(size_t(bufSize), block->size());
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(block->data(), text.data(), n);
    (*block)[n] = 0;
    // The terminating zero is not counted, so a result of 0 can mean an empty text as well as a
    // value that took nothing.
    return int32_t(n);
}

// ---- TControl ------------------------------------------------------------------------

const TRAI2MethodRow ControlMembers[] = {
    {K::Getter, "Create", Create<TControl>, nullptr, 1, One, varEmpty},
    {K::Getter, "BeginDrag", G([](Variant&, TArgs& a) { C(a).BeginDrag(ArgBool(a, 0), -1); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "BringToFront", G([](Variant&, TArgs& a) { C(a).BringToFront(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ClientToScreen", G([](Variant& r, TArgs& a) { Point(C(a).ClientToScreen(PointOf(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Dragging", G([](Variant& r, TArgs& a) { r = Variant(C(a).Dragging()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "DragDrop",
     G([](Variant&, TArgs& a) {
         // The receiver is resolved first, then the source, then the coordinates inside the call.
         // The source is asked for as a plain TObject because a drag may start from something that
         // is no control.
         TControl& c = C(a);
         rtl::TObject* source = ObjectOf(Arg(a, 0), rtl::TObject::StaticClass());
         c.DragDrop(source, I(a, 1), I(a, 2));
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "EndDrag", G([](Variant&, TArgs& a) { C(a).EndDrag(ArgBool(a, 0)); }), nullptr, 1, One, varEmpty},
    {K::Getter, "GetTextBuf",
     G([](Variant& r, TArgs& a) { r = Int(CopyToBuffer(C(a).Text(), Arg(a, 0), I(a, 1))); }), nullptr, 2, Two,
     varEmpty},
    {K::Getter, "GetTextLen", G([](Variant& r, TArgs& a) { r = Int(C(a).GetTextLen()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Hide", G([](Variant&, TArgs& a) { C(a).Hide(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Invalidate", G([](Variant&, TArgs& a) { C(a).Invalidate(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Perform",
     G([](Variant& r, TArgs& a) { r = Int(C(a).Perform(uint32_t(I(a, 0)), ArgInt64(a, 1), ArgInt64(a, 2))); }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "Refresh", G([](Variant&, TArgs& a) { C(a).Refresh(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Repaint", G([](Variant&, TArgs& a) { C(a).Repaint(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ScreenToClient", G([](Variant& r, TArgs& a) { Point(C(a).ScreenToClient(PointOf(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "SendToBack", G([](Variant&, TArgs& a) { C(a).SendToBack(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "SetBounds", G([](Variant&, TArgs& a) { C(a).SetBounds(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "SetTextBuf", G([](Variant&, TArgs& a) { C(a).SetText(BufferText(Arg(a, 0))); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "Show", G([](Variant&, TArgs& a) { C(a).Show(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Update", G([](Variant&, TArgs& a) { C(a).Update(); }), nullptr, 0, {}, varEmpty},
    // Public properties.
    {K::Getter, "Align", G([](Variant& r, TArgs& a) { r = ByteResult(C(a).Align()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Align", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetAlign(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "BoundsRect",
     G([](Variant& r, TArgs& a) {
         // The rectangle is passed on by its four edges, in the same order in both types. Right
         // and Bottom are edges, not a width and height; the setter below keeps to the same
         // reading.
         const TControlRect b = C(a).BoundsRect();
         RectResult({b.Left, b.Top, b.Right, b.Bottom}, r);
     }),
     nullptr, 0, {}, varEmpty},
    {K::Setter, "BoundsRect", nullptr,
     S([](const Variant& v, TArgs& a) {
         TControl& c = C(a);
         // The name "TRect" goes along with the C++ type of the record, and the two must describe
         // the same script record. The four fields are copied into a new rectangle before the
         // control is touched.
         const TRectBlock& b = RecordArg<TRectBlock>(v, "TRect");
         c.SetBoundsRect({b.Left, b.Top, b.Right, b.Bottom});
     }),
     0, {}, varEmpty},
    {K::Getter, "ClientHeight", G([](Variant& r, TArgs& a) { r = Int(C(a).ClientHeight()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ClientHeight", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetClientHeight(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "ClientOrigin", G([](Variant& r, TArgs& a) { Point(C(a).ClientOrigin(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "ClientRect", G([](Variant&, TArgs&) { NotHere("TControl.ClientRect"); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ClientWidth", G([](Variant& r, TArgs& a) { r = Int(C(a).ClientWidth()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ClientWidth", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetClientWidth(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "ControlState", G([](Variant&, TArgs&) { NotHere("TControl.ControlState"); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ControlState", nullptr, S([](const Variant&, TArgs&) { NotHere("TControl.ControlState"); }), 0, {},
     varEmpty},
    {K::Getter, "ControlStyle", G([](Variant&, TArgs&) { NotHere("TControl.ControlStyle"); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ControlStyle", nullptr, S([](const Variant&, TArgs&) { NotHere("TControl.ControlStyle"); }), 0, {},
     varEmpty},
    {K::Getter, "Parent", G([](Variant& r, TArgs& a) { HostObjectResult(C(a).Parent(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "Parent", nullptr,
     S([](const Variant& v, TArgs& a) {
         // The pointer goes to SetParent without a null test, so a nil from the script is passed
         // on as a null parent. The Font setter differs here: it skips the call on null.
         TControl& c = C(a);
         c.SetParent(ValueAs<TWinControl>(v));
     }),
     0, {}, varEmpty},
    {K::Getter, "ShowHint", G([](Variant& r, TArgs& a) { r = Variant(C(a).ShowHint()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "ShowHint", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetShowHint(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Visible", G([](Variant& r, TArgs& a) { r = Variant(C(a).Visible()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Visible", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetVisible(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Enabled", G([](Variant& r, TArgs& a) { r = Variant(C(a).Enabled()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Enabled", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetEnabled(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "WindowProc", G([](Variant&, TArgs&) { NotHere("TControl.WindowProc"); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "WindowProc", nullptr, S([](const Variant&, TArgs&) { NotHere("TControl.WindowProc"); }), 0, {},
     varEmpty},
    {K::Getter, "Left", G([](Variant& r, TArgs& a) { r = Int(C(a).Left()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Left", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetLeft(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Top", G([](Variant& r, TArgs& a) { r = Int(C(a).Top()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Top", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetTop(VarToInteger(v)); }), 0, {}, varEmpty},
    {K::Getter, "Width", G([](Variant& r, TArgs& a) { r = Int(C(a).Width()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Width", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetWidth(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Height", G([](Variant& r, TArgs& a) { r = Int(C(a).Height()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Height", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetHeight(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Cursor", G([](Variant& r, TArgs& a) { r = Small(C(a).Cursor()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Cursor", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetCursor(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Hint", G([](Variant& r, TArgs& a) { r = Variant(C(a).Hint()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Hint", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetHint(VarToString(v)); }), 0, {},
     varEmpty},
};
// Twenty methods, then nineteen property getters and seventeen setters; the two properties without
// a setter are ClientOrigin and ClientRect. A row added or dropped stops the build until the sum
// is brought into line, which catches a row lost in an edit.
static_assert(std::size(ControlMembers) == 20 + 19 + 17);

// Properties that are registered on TControl itself, so a script can reach them on any control,
// whether or not its class publishes them. The Caption and Text setters run inside
// TEventsToCaller::Run because such a write can set off an event handler, and an error in that
// handler has to come out of the write that caused it.
const TRAI2MethodRow ControlProtected[] = {
    {K::Getter, "Caption", G([](Variant& r, TArgs& a) { r = Variant(C(a).Caption()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Caption", nullptr,
     S([](const Variant& v, TArgs& a) { TEventsToCaller::Run([&] { C(a).SetCaption(VarToString(v)); }); }), 0, {},
     varEmpty},
    {K::Getter, "Color", G([](Variant& r, TArgs& a) { r = Int(C(a).Color()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Color", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetColor(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "DesktopFont", G([](Variant& r, TArgs& a) { r = Variant(C(a).DesktopFont()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "DesktopFont", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetDesktopFont(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "DragCursor", G([](Variant& r, TArgs& a) { r = Small(C(a).DragCursor()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "DragCursor", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetDragCursor(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "DragMode", G([](Variant& r, TArgs& a) { r = ByteResult(C(a).DragMode()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "DragMode", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetDragMode(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "Font", G([](Variant& r, TArgs& a) { HostObjectResult(&C(a).Font(), r); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Font", nullptr,
     S([](const Variant& v, TArgs& a) {
         TControl& c = C(a);
         // SetFont takes a reference, which cannot stand for null. Assigning nil therefore leaves
         // the font as it is, without an error.
         if (TFont* f = ValueAs<TFont>(v))
             c.SetFont(*f);
     }),
     0, {}, varEmpty},
    {K::Getter, "IsControl", G([](Variant& r, TArgs& a) { r = Variant(C(a).IsControl()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "IsControl", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetIsControl(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "MouseCapture", G([](Variant& r, TArgs& a) { r = Variant(C(a).MouseCapture()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "MouseCapture", nullptr,
     S([](const Variant& v, TArgs& a) { C(a).SetMouseCapture(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "ParentColor", G([](Variant& r, TArgs& a) { r = Variant(C(a).ParentColor()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ParentColor", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetParentColor(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "ParentFont", G([](Variant& r, TArgs& a) { r = Variant(C(a).ParentFont()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ParentFont", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetParentFont(VarToBoolean(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "ParentShowHint", G([](Variant& r, TArgs& a) { r = Variant(C(a).ParentShowHint()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "ParentShowHint", nullptr,
     S([](const Variant& v, TArgs& a) { C(a).SetParentShowHint(VarToBoolean(v)); }), 0, {}, varEmpty},
    {K::Getter, "PopupMenu", G([](Variant& r, TArgs& a) { HostObjectResult(C(a).PopupMenu(), r); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "PopupMenu", nullptr,
     S([](const Variant& v, TArgs& a) {
         TControl& c = C(a);
         // The cast trusts the class given to ObjectOf, so the two class names in this line have
         // to stay the same. There is no null test: whatever pointer comes out replaces the
         // current menu.
         c.SetPopupMenu(static_cast<TPopupMenu*>(ObjectOf(v, TPopupMenu::StaticClass())));
     }),
     0, {}, varEmpty},
    {K::Getter, "Text", G([](Variant& r, TArgs& a) { r = Variant(C(a).Text()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Text", nullptr,
     S([](const Variant& v, TArgs& a) { TEventsToCaller::Run([&] { C(a).SetText(VarToString(v)); }); }), 0, {},
     varEmpty},
    {K::Getter, "WindowText", G([](Variant& r, TArgs& a) { r = Variant(C(a).WindowText()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "WindowText", nullptr, S([](const Variant& v, TArgs& a) { C(a).SetWindowText(VarToString(v)); }), 0,
     {}, varEmpty},
};
// Fourteen properties, each with a getter and a setter row.
static_assert(std::size(ControlProtected) == 28);

// ---- TWinControl -------------------------------------------------------------------

void CreateParented(Variant& r, TArgs& a)
{
    // The row for this function is a ClassGetter: it is called on the class, so there is no
    // receiver to resolve and W must not be used here. The single argument is the handle of the
    // parent window, read as an integer.
    NewObjectResult(TWinControl::CreateParented(I(a, 0)), a, r);
}

// Broadcast(var Message): a memory block of at least four 32-bit fields
// (message, WParam, LParam, Result); the children's answer goes into Result.
void Broadcast(Variant&, TArgs& a)
{
    TWinControl& w = W(a);
    std::vector<uint8_t>* block = FindBlock(Arg(a, 0));
    // Sixteen bytes are the four 32-bit fields. A value that is no block, or a shorter block, ends
    // the call without a broadcast and without an error.
    if (!block || block->size() < 16)
        return;
    // The fields are copied out with memcpy because a byte vector is not a list of int32_t and its
    // data should not be read as one. The local copy also stays valid while the children run,
    // whatever happens to the block meanwhile.
    int32_t fields[4];
    std::memcpy(fields, block->data(), sizeof fields);
    // The fourth field is overwritten by the answer, so the Result the script put in has no
    // influence. After the call only this field is written, at byte 12, behind three fields of
    // four bytes. The block is looked up and measured again first, since script code run by a
    // child could also have made it shorter than sixteen bytes.
    fields[3] = w.Broadcast(uint32_t(fields[0]), fields[1], fields[2]);
    // The children may have freed the block.
    if ((block = FindBlock(Arg(a, 0))) && block->size() >= 16)
        std::memcpy(block->data() + 12, &fields[3], 4);
}

// Some names here, such as Create, SetBounds, Repaint and Update, are in ControlMembers as well;
// these rows make the call through TWinControl. CreateParented is called on the class, Controls
// takes its index as an argument, and Broadcast marks its parameter varByRef because the answer
// travels back inside it.
const TRAI2MethodRow WinControlMembers[] = {
    {K::Getter, "Create", Create<TWinControl>, nullptr, 1, One, varEmpty},
    {K::ClassGetter, "CreateParented", CreateParented, nullptr, 1, One, varEmpty},
    {K::Getter, "Broadcast", Broadcast, nullptr, 1, {varByRef}, varEmpty},
    {K::Getter, "CanFocus", G([](Variant& r, TArgs& a) { r = Variant(W(a).CanFocus()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ContainsControl",
     G([](Variant& r, TArgs& a) { r = Variant(W(a).ContainsControl(ObjectArg<TControl>(a, 0))); }), nullptr, 1, One,
     varEmpty},
    {K::Getter, "ControlAtPos",
     G([](Variant& r, TArgs& a) { HostObjectResult(W(a).ControlAtPos(PointOf(a, 0), ArgBool(a, 1)), r); }), nullptr,
     2, Two, varEmpty},
    {K::Getter, "DisableAlign", G([](Variant&, TArgs& a) { W(a).DisableAlign(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "EnableAlign", G([](Variant&, TArgs& a) { W(a).EnableAlign(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Focused", G([](Variant& r, TArgs& a) { r = Variant(W(a).Focused()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "GetTabOrderList",
     G([](Variant&, TArgs& a) {
         // ObjectRef yields a reference where ObjectArg yields a pointer: the native method fills
         // a list that the script has made beforehand, so an object is required and nothing is
         // returned in the result.
         TWinControl& w = W(a);
         w.GetTabOrderList(ObjectRef<rtl::TList>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "HandleAllocated", G([](Variant& r, TArgs& a) { r = Variant(W(a).HandleAllocated()); }), nullptr, 0,
     {}, varEmpty},
    {K::Getter, "HandleNeeded", G([](Variant&, TArgs& a) { W(a).HandleNeeded(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "InsertControl",
     G([](Variant&, TArgs& a) {
         // The receiver is resolved before the argument. The child goes over as a pointer, and
         // RemoveControl below takes its argument in the same way.
         TWinControl& w = W(a);
         w.InsertControl(ObjectArg<TControl>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Invalidate", G([](Variant&, TArgs& a) { W(a).Invalidate(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "PaintTo", G([](Variant&, TArgs& a) { W(a).PaintTo(I(a, 0), I(a, 1), I(a, 2)); }), nullptr, 3, Three,
     varEmpty},
    {K::Getter, "RemoveControl",
     G([](Variant&, TArgs& a) {
         TWinControl& w = W(a);
         w.RemoveControl(ObjectArg<TControl>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Realign", G([](Variant&, TArgs& a) { W(a).Realign(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Repaint", G([](Variant&, TArgs& a) { W(a).Repaint(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ScaleBy", G([](Variant&, TArgs& a) { W(a).ScaleBy(I(a, 0), I(a, 1)); }), nullptr, 2, Two, varEmpty},
    {K::Getter, "ScrollBy", G([](Variant&, TArgs& a) { W(a).ScrollBy(I(a, 0), I(a, 1)); }), nullptr, 2, Two,
     varEmpty},
    {K::Getter, "SetBounds", G([](Variant&, TArgs& a) { W(a).SetBounds(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "SetFocus", G([](Variant&, TArgs& a) { W(a).SetFocus(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Update", G([](Variant&, TArgs& a) { W(a).Update(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "UpdateControlState", G([](Variant&, TArgs& a) { W(a).UpdateControlState(); }), nullptr, 0, {},
     varEmpty},
    // Public properties.
    {K::Getter, "Brush", G([](Variant& r, TArgs& a) { HostObjectResult(&W(a).Brush(), r); }), nullptr, 0, {},
     varEmpty},
    {K::IndexedGetter, "Controls", G([](Variant& r, TArgs& a) { HostObjectResult(W(a).Controls(I(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "ControlCount", G([](Variant& r, TArgs& a) { r = Int(W(a).ControlCount()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(W(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "ParentWindow", G([](Variant& r, TArgs& a) { r = Int(W(a).ParentWindow()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ParentWindow", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetParentWindow(VarToInteger(v)); }),
     0, {}, varEmpty},
    {K::Getter, "Showing", G([](Variant& r, TArgs& a) { r = Variant(W(a).Showing()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "TabOrder", G([](Variant& r, TArgs& a) { r = Small(W(a).TabOrder()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "TabOrder", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetTabOrder(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "TabStop", G([](Variant& r, TArgs& a) { r = Variant(W(a).TabStop()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "TabStop", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetTabStop(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "HelpContext", G([](Variant& r, TArgs& a) { r = Int(W(a).HelpContext()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "HelpContext", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetHelpContext(VarToInteger(v)); }),
     0, {}, varEmpty},
};
// Twenty-four methods, nine property getters and four setters. The four that can be written are
// ParentWindow, TabOrder, TabStop and HelpContext.
static_assert(std::size(WinControlMembers) == 24 + 9 + 4);

// Six properties with two rows each, registered on TWinControl so that a script reaches them on
// any windowed control. DefWndProc travels as a pointer variant and is read back with ReferenceOf,
// while WindowHandle is an integer in both directions; a change to one side of such a pair must be
// made on the other too. No static_assert guards this table's size.
const TRAI2MethodRow WinControlProtected[] = {
    {K::Getter, "Ctl3D", G([](Variant& r, TArgs& a) { r = Variant(W(a).Ctl3D()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Ctl3D", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetCtl3D(VarToBoolean(v)); }), 0, {},
     varEmpty},
    {K::Getter, "DefWndProc", G([](Variant& r, TArgs& a) { r = Variant::Pointer(W(a).DefWndProc()); }), nullptr, 0,
     {}, varEmpty},
    {K::Setter, "DefWndProc", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetDefWndProc(ReferenceOf(v)); }),
     0, {}, varEmpty},
    {K::Getter, "ImeMode", G([](Variant& r, TArgs& a) { r = ByteResult(W(a).ImeMode()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "ImeMode", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetImeMode(VarToInteger(v)); }), 0, {},
     varEmpty},
    {K::Getter, "ImeName", G([](Variant& r, TArgs& a) { r = Variant(W(a).ImeName()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "ImeName", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetImeName(VarToString(v)); }), 0, {},
     varEmpty},
    {K::Getter, "ParentCtl3D", G([](Variant& r, TArgs& a) { r = Variant(W(a).ParentCtl3D()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "ParentCtl3D", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetParentCtl3D(VarToBoolean(v)); }),
     0, {}, varEmpty},
    {K::Getter, "WindowHandle", G([](Variant& r, TArgs& a) { r = Int(W(a).WindowHandle()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "WindowHandle", nullptr, S([](const Variant& v, TArgs& a) { W(a).SetWindowHandle(VarToInteger(v)); }),
     0, {}, varEmpty},
};

// Only the constructor has to name the new class, since Create is instantiated for the type it
// makes. Without this row a lookup could at best find the one of TControl, which makes a different
// object. The other members come from the rows of the ancestor.
const TRAI2MethodRow GraphicControlMembers[] = {
    {K::Getter, "Create", Create<TGraphicControl>, nullptr, 1, One, varEmpty},
};
// Holds the constructor alone for the same reason; the painting members of this class are in the
// next table, which is registered later.
const TRAI2MethodRow CustomControlMembers[] = {
    {K::Getter, "Create", Create<TCustomControl>, nullptr, 1, One, varEmpty},
};
// Registered on TCustomControl, so every custom control answers them.
const TRAI2MethodRow HackCustomControlMembers[] = {
    {K::Getter, "Paint",
     G([](Variant&, TArgs& a) {
         TCustomControl& c = Self<TCustomControl>(a);
         // The scope object has to be a named local: it is set up before Paint and undone when the
         // lambda ends, also if Paint raises. As an unnamed temporary it would be gone before
         // Paint started.
         TPaintScope hold;
         c.Paint();
     }),
     nullptr, 0, {}, varEmpty},
    {K::Getter, "PaintWindow", G([](Variant&, TArgs& a) { Self<TCustomControl>(a).PaintWindow(I(a, 0)); }), nullptr,
     1, One, varEmpty},
    {K::Getter, "Canvas", G([](Variant& r, TArgs& a) { HostObjectResult(&Self<TCustomControl>(a).Canvas(), r); }),
     nullptr, 0, {}, varEmpty},
};

// ---- image lists -------------------------------------------------------------------

void CreateSize(Variant& r, TArgs& a)
{
    // A class-level constructor like CreateParented, with width and height in place of an owner.
    // The unique_ptr hands the new list over to NewObjectResult, so nothing leaks if the
    // construction raises halfway.
    NewObjectResult(std::make_unique<TCustomImageList>(I(a, 0), I(a, 1)), a, r);
}

// A short name for ObjectArg in the image list rows. It gives a pointer and takes no ownership;
// rows whose native method wants a reference, such as Draw and GetBitmap, use ObjectRef instead.
template <class T>
T* Obj(const TArgs& a, int i)
{
    return ObjectArg<T>(a, i);
}

// Accepts a call and does nothing: the result variant, the arguments and the receiver are left
// untouched. It serves two rows with different parameter counts, which works because it does not
// look at the arguments.
void NoResource(Variant&, TArgs&) {}

// One parameter list longer than the ready-made ones that the other rows use, needed by
// GetInstRes. Its length must agree with the count of 6 in that row. A var parameter would have
// varByRef in its place, as in the rows for CursorToIdent and IdentToCursor.
const TParamKinds Six = {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty};

// The rows with several arguments follow one pattern: resolve the list, then the objects, then
// make the call with the numbers read in place. Indexes go to the native method as the script gave
// them; no row checks them against Count.
const TRAI2MethodRow ImageListMembers[] = {
    {K::Getter, "Create", Create<TCustomImageList>, nullptr, 1, One, varEmpty},
    {K::ClassGetter, "CreateSize", CreateSize, nullptr, 2, Two, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, One, varEmpty},
    {K::Getter, "Add",
     G([](Variant& r, TArgs& a) {
         TCustomImageList& l = L(a);
         // The image is taken in a statement of its own because C++ does not say in which order
         // the arguments of one call are evaluated. This way a wrong image is reported before a
         // wrong mask, on any platform. Insert and Replace do the same.
         TBitmap* image = Obj<TBitmap>(a, 0);
         r = Int(l.Add(image, Obj<TBitmap>(a, 1)));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "AddIcon",
     G([](Variant& r, TArgs& a) {
         TCustomImageList& l = L(a);
         r = Int(l.AddIcon(Obj<TIcon>(a, 0)));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "AddImages",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.AddImages(Obj<TCustomImageList>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "AddMasked",
     G([](Variant& r, TArgs& a) {
         TCustomImageList& l = L(a);
         // Here the second argument is a colour number instead of a mask bitmap, so it is read as
         // an integer.
         TBitmap* image = Obj<TBitmap>(a, 0);
         r = Int(l.AddMasked(image, I(a, 1)));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "Clear", G([](Variant&, TArgs& a) { L(a).Clear(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Delete", G([](Variant&, TArgs& a) { L(a).Delete(I(a, 0)); }), nullptr, 1, One, varEmpty},
    {K::Getter, "Draw",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         // The canvas is required, hence ObjectRef. The two coordinates come before the image
         // index, whereas in GetBitmap and GetIcon the index is the first argument.
         l.Draw(ObjectRef<TCanvas>(a, 0), I(a, 1), I(a, 2), I(a, 3));
     }),
     nullptr, 4, Four, varEmpty},
    {K::Getter, "DrawOverlay",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.DrawOverlay(ObjectRef<TCanvas>(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4));
     }),
     nullptr, 5, Five, varEmpty},
    {K::Getter, "FileLoad",
     G([](Variant& r, TArgs& a) { r = Variant(L(a).FileLoad(I(a, 0), ArgText(a, 1), I(a, 2))); }), nullptr, 3,
     Three, varEmpty},
    {K::Getter, "GetBitmap",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         // The script makes the bitmap and passes it in to be filled; the row puts nothing into
         // the result. GetIcon works in the same way.
         l.GetBitmap(I(a, 0), ObjectRef<TBitmap>(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "GetHotSpot", G([](Variant& r, TArgs& a) { Point(L(a).GetHotSpot(), r); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "GetIcon",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.GetIcon(I(a, 0), ObjectRef<TIcon>(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "GetImageBitmap", G([](Variant& r, TArgs& a) { r = Int(L(a).GetImageBitmap()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "GetMaskBitmap", G([](Variant& r, TArgs& a) { r = Int(L(a).GetMaskBitmap()); }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "GetResource", NoResource, nullptr, 5, Five, varEmpty},
    {K::Getter, "GetInstRes", NoResource, nullptr, 6, Six, varEmpty},
    {K::Getter, "HandleAllocated", G([](Variant& r, TArgs& a) {
         // L is called for its check of the receiver alone and its result is dropped. The answer
         // does not depend on the list: it is true for each list the call reaches.
         L(a);
         r = Variant(true);
     }), nullptr, 0, {},
     varEmpty},
    {K::Getter, "Insert",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         // Slot 0 is the position, so image and mask sit one slot higher than in Add. The image is
         // again taken before the mask.
         TBitmap* image = Obj<TBitmap>(a, 1);
         l.Insert(I(a, 0), image, Obj<TBitmap>(a, 2));
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "InsertIcon",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.InsertIcon(I(a, 0), Obj<TIcon>(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "InsertMasked",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.InsertMasked(I(a, 0), Obj<TBitmap>(a, 1), I(a, 2));
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "Move", G([](Variant&, TArgs& a) { L(a).Move(I(a, 0), I(a, 1)); }), nullptr, 2, Two, varEmpty},
    {K::Getter, "Overlay", G([](Variant& r, TArgs& a) { r = Variant(L(a).Overlay(I(a, 0), I(a, 1))); }), nullptr, 2,
     Two, varEmpty},
    {K::Getter, "RegisterChanges",
     G([](Variant&, TArgs& a) {
         // A link is registered as an object, and UnRegisterChanges takes that same object to end
         // it, not an index or a key. The script therefore has to keep hold of the link for as
         // long as it may want to remove it.
         TCustomImageList& l = L(a);
         l.RegisterChanges(Obj<TChangeLink>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    // No resources exist here: nothing loads.
    {K::Getter, "ResourceLoad", G([](Variant& r, TArgs& a) {
         // The receiver is checked, the arguments are not looked at, and the answer is false, so a
         // script that tests the result can go on without the images.
         L(a);
         r = Variant(false);
     }), nullptr, 3, Three,
     varEmpty},
    {K::Getter, "ResInstLoad", G([](Variant& r, TArgs& a) {
         // The same answer as ResourceLoad, with one more parameter in the row.
         L(a);
         r = Variant(false);
     }), nullptr, 4, Four,
     varEmpty},
    {K::Getter, "Replace",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         TBitmap* image = Obj<TBitmap>(a, 1);
         l.Replace(I(a, 0), image, Obj<TBitmap>(a, 2));
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "ReplaceIcon",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.ReplaceIcon(I(a, 0), Obj<TIcon>(a, 1));
     }),
     nullptr, 2, Two, varEmpty},
    {K::Getter, "ReplaceMasked",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.ReplaceMasked(I(a, 0), Obj<TBitmap>(a, 1), I(a, 2));
     }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "UnRegisterChanges",
     G([](Variant&, TArgs& a) {
         TCustomImageList& l = L(a);
         l.UnRegisterChanges(Obj<TChangeLink>(a, 0));
     }),
     nullptr, 1, One, varEmpty},
    {K::Getter, "Count", G([](Variant& r, TArgs& a) { r = Int(L(a).Count()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "Handle", G([](Variant& r, TArgs& a) { r = Int(L(a).Handle()); }), nullptr, 0, {}, varEmpty},
    {K::Setter, "Handle", nullptr, S([](const Variant& v, TArgs& a) { L(a).SetHandle(VarToInteger(v)); }), 0, {},
     varEmpty},
};
// Thirty-two methods and three property rows: the getter of Count and both rows of Handle.
static_assert(std::size(ImageListMembers) == 32 + 3);

// Registered on TDragImageList. BeginDrag, EndDrag and Dragging share their names with rows of
// TControl but not their shape: here BeginDrag takes three numbers and returns a Boolean, there it
// takes one Boolean and returns nothing.
const TRAI2MethodRow DragImageListMembers[] = {
    {K::Getter, "HideDragImage", G([](Variant&, TArgs& a) { L(a).HideDragImage(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "SetDragImage", G([](Variant& r, TArgs& a) { r = Variant(L(a).SetDragImage(I(a, 0), I(a, 1), I(a, 2))); }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "ShowDragImage", G([](Variant&, TArgs& a) { L(a).ShowDragImage(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "DragCursor", G([](Variant& r, TArgs& a) { r = Small(L(a).DragCursor()); }), nullptr, 0, {},
     varEmpty},
    {K::Setter, "DragCursor", nullptr, S([](const Variant& v, TArgs& a) { L(a).SetDragCursor(VarToInteger(v)); }), 0,
     {}, varEmpty},
    {K::Getter, "Dragging", G([](Variant& r, TArgs& a) { r = Variant(L(a).Dragging()); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "BeginDrag", G([](Variant& r, TArgs& a) { r = Variant(L(a).BeginDrag(I(a, 0), I(a, 1), I(a, 2))); }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "DragLock", G([](Variant& r, TArgs& a) { r = Variant(L(a).DragLock(I(a, 0), I(a, 1), I(a, 2))); }),
     nullptr, 3, Three, varEmpty},
    {K::Getter, "DragMove", G([](Variant& r, TArgs& a) { r = Variant(L(a).DragMove(I(a, 0), I(a, 1))); }), nullptr, 2,
     Two, varEmpty},
    {K::Getter, "DragUnlock", G([](Variant&, TArgs& a) { L(a).DragUnlock(); }), nullptr, 0, {}, varEmpty},
    {K::Getter, "EndDrag", G([](Variant& r, TArgs& a) { r = Variant(L(a).EndDrag()); }), nullptr, 0, {}, varEmpty},
};
static_assert(std::size(DragImageListMembers) == 11);

// ---- functions ---------------------------------------------------------------------

const TRAI2FunctionRow Functions[] = {
    {"IsDragObject",
     G([](Variant& r, TArgs& a) { r = Variant(IsDragObject(ObjectOf(Arg(a, 0), rtl::TObject::StaticClass()))); }), 1,
     One, varEmpty},
    {"FindControl", G([](Variant& r, TArgs& a) { HostObjectResult(FindControl(I(a, 0)), r); }), 1, One, varEmpty},
    {"FindVCLWindow", G([](Variant& r, TArgs& a) { HostObjectResult(FindVCLWindow(PointOf(a, 0)), r); }), 1, One,
     varEmpty},
    {"FindDragTarget",
     G([](Variant& r, TArgs& a) { HostObjectResult(FindDragTarget(PointOf(a, 0), ArgBool(a, 1)), r); }), 2, Two,
     varEmpty},
    {"GetCaptureControl", G([](Variant& r, TArgs&) { HostObjectResult(GetCaptureControl(), r); }), 0, {}, varEmpty},
    {"SetCaptureControl", G([](Variant&, TArgs& a) { SetCaptureControl(ObjectArg<TControl>(a, 0)); }), 1, One,
     varEmpty},
    {"CancelDrag", G([](Variant&, TArgs&) { CancelDrag(); }), 0, {}, varEmpty},
    {"CursorToString", G([](Variant& r, TArgs& a) { r = Variant(CursorToString(TCursor(I(a, 0)))); }), 1, One,
     varEmpty},
    {"StringToCursor", G([](Variant& r, TArgs& a) { r = Small(StringToCursor(ArgText(a, 0))); }), 1, One, varEmpty},
    {"CursorToIdent",
     G([](Variant& r, TArgs& a) {
         std::string ident;
         const bool found = CursorToIdent(I(a, 0), ident);
         // The script's variable is written only on success. For a cursor number without an
         // identifier the function returns false and the variable keeps what it held. Slot 1 is
         // the varByRef parameter, so a value stored there is what goes back to the script.
         if (found)
             a.Values[1] = Variant(ident);
         r = Variant(found);
     }),
     2, {varEmpty, varByRef}, varEmpty},
    {"IdentToCursor",
     G([](Variant& r, TArgs& a) {
         // The start value does not reach the script: without a match the var argument stays as it
         // was, as in CursorToIdent. On success the number is stored as a plain integer, while
         // StringToCursor returns a 16-bit value.
         int32_t cursor = 0;
         const bool found = IdentToCursor(ArgText(a, 0), cursor);
         if (found)
             a.Values[1] = Variant(cursor);
         r = Variant(found);
     }),
     2, {varEmpty, varByRef}, varEmpty},
    {"GetShortHint", G([](Variant& r, TArgs& a) { r = Variant(GetShortHint(ArgText(a, 0))); }), 1, One, varEmpty},
    {"GetLongHint", G([](Variant& r, TArgs& a) { r = Variant(GetLongHint(ArgText(a, 0))); }), 1, One, varEmpty},
    // No window procedures or application window exist here: both answer 0.
    {"InitWndProc", G([](Variant& r, TArgs&) { r = Int(0); }), 4, Four, varEmpty},
    {"SendAppMessage", G([](Variant& r, TArgs&) { r = Int(0); }), 3, Three, varEmpty},
    // Canvases keep no origin: nothing moves.
    {"MoveWindowOrg", G([](Variant&, TArgs&) {}), 3, Three, varEmpty},
};
// Sixteen rows, including the three that only keep a name callable: InitWndProc, SendAppMessage
// and MoveWindowOrg.
static_assert(std::size(Functions) == 16);

// ---- constants ---------------------------------------------------------------------

const TRAI2ConstantRow FirstConstants[] = {
    {"dmDragEnter", B(0)}, {"dmDragLeave", B(1)}, {"dmDragMove", B(2)}, {"dmDragDrop", B(3)},
    {"dmDragCancel", B(4)}, {"dmFindTarget", B(5)},
    {"alNone", B(alNone)}, {"alTop", B(alTop)}, {"alBottom", B(alBottom)}, {"alLeft", B(alLeft)},
    {"alRight", B(alRight)}, {"alClient", B(alClient)},
    {"csLButtonDown", B(0)}, {"csClicked", B(1)}, {"csPalette", B(2)}, {"csReadingState", B(3)},
    {"csAlignmentNeeded", B(4)}, {"csFocusing", B(5)}, {"csCreating", B(6)}, {"csPaintCopy", B(7)},
    {"csAcceptsControls", B(0)}, {"csCaptureMouse", B(1)}, {"csDesignInteractive", B(2)}, {"csClickEvents", B(3)},
    {"csFramed", B(4)}, {"csSetCaption", B(5)}, {"csOpaque", B(6)}, {"csDoubleClicks", B(7)},
    {"csFixedWidth", B(8)}, {"csFixedHeight", B(9)}, {"csNoDesignVisible", B(10)}, {"csReplicatable", B(11)},
    {"csNoStdEvents", B(12)}, {"csDisplayDragImage", B(13)}, {"csReflector", B(14)},
    {"mbLeft", B(mbLeft)}, {"mbRight", B(mbRight)}, {"mbMiddle", B(mbMiddle)},
    {"dmManual", B(dmManual)}, {"dmAutomatic", B(dmAutomatic)},
    {"dsDragEnter", B(dsDragEnter)}, {"dsDragLeave", B(dsDragLeave)}, {"dsDragMove", B(dsDragMove)},
    {"sfLeft", B(0)}, {"sfTop", B(1)}, {"sfWidth", B(2)}, {"sfHeight", B(3)}, {"sfFont", B(4)},
};
// Kept apart from the first table because it is declared between TControl and TWinControl; the
// names take their values from the native enumeration, which ImeMode returns as a byte.
const TRAI2ConstantRow ImeConstants[] = {
    {"imDisable", B(imDisable)}, {"imClose", B(imClose)},   {"imOpen", B(imOpen)},
    {"imDontCare", B(imDontCare)}, {"imSAlpha", B(imSAlpha)}, {"imAlpha", B(imAlpha)},
    {"imHira", B(imHira)},       {"imSKata", B(imSKata)},   {"imKata", B(imKata)},
    {"imChinese", B(imChinese)}, {"imSHanguel", B(imSHanguel)}, {"imHanguel", B(imHanguel)},
};
// The lr names are numbered 0 to 5 by hand, and these are positions within a set, not bit masks:
// lrFromFile is element 2, which is the bit with value 4. Names that begin with ds stand here and
// in the first table but belong to different enumerations, so equal numbers among them are no
// clash.
const TRAI2ConstantRow ImageListConstants[] = {
    {"dsFocus", B(dsFocus)}, {"dsSelected", B(dsSelected)}, {"dsNormal", B(dsNormal)},
    {"dsTransparent", B(dsTransparent)}, {"itImage", B(itImage)}, {"itMask", B(itMask)},
    {"rtBitmap", B(rtBitmap)}, {"rtCursor", B(rtCursor)}, {"rtIcon", B(rtIcon)},
    {"lrDefaultColor", B(0)}, {"lrDefaultSize", B(1)}, {"lrFromFile", B(2)}, {"lrMap3DColors", B(3)},
    {"lrTransparent", B(4)}, {"lrMonoChrome", B(5)},
};
// 48, 12 and 15 rows. The check covers the sum alone, so a row moved from one table to another
// passes it.
static_assert(std::size(FirstConstants) + std::size(ImeConstants) + std::size(ImageListConstants) == 75);

// Eight names, listed in the order of the method bases of TRAI2ControlsEvent. A name here without
// a matching base there would leave an event type that the bridge has no method for.
const char* const EventTypes[] = {"TMouseEvent",     "TMouseMoveEvent", "TKeyEvent",       "TKeyPressEvent",
                                  "TDragOverEvent",  "TDragDropEvent",  "TStartDragEvent", "TEndDragEvent"};

} // namespace

// Declares the whole unit on one adapter. Each class is declared before its members, and TControl
// before the classes that build on it. The tables have static storage and outlast the call. The
// write scope set at the end is not tied to the adapter argument, so a second call sets it again
// to the same behaviour.
void RegisterControlsBindings(TRAI2Adapter& adapter)
{
    // Declares a class and its members in one step, taking the script name from the class itself
    // so that the two cannot drift apart. Rows that go on a class declared earlier, or that come
    // without a class declaration, call the adapter directly.
    const auto declare = [&](const char* unit, rtl::TClass cls, std::span<const TRAI2MethodRow> members) {
        adapter.DeclareClass(unit, cls, cls->Name);
        adapter.DeclareMethods(cls, members);
    };
    adapter.DeclareConstants(Unit, FirstConstants);
    declare(Unit, TControl::StaticClass(), ControlMembers);
    adapter.DeclareConstants(Unit, ImeConstants);
    declare(Unit, TWinControl::StaticClass(), WinControlMembers);
    declare(Unit, TGraphicControl::StaticClass(), GraphicControlMembers);
    declare(Unit, TCustomControl::StaticClass(), CustomControlMembers);
    // These rows are added to classes declared above, in a second call for the same class.
    // DeclareMethods therefore has to add to what a class already has and not replace it.
    adapter.DeclareMethods(TControl::StaticClass(), ControlProtected);
    adapter.DeclareMethods(TWinControl::StaticClass(), WinControlProtected);
    // The class gets a name in a unit of its own, "IH_Controls", but no rows. Its members are
    // registered on TCustomControl in the next line, so a script does not need the class to call
    // Paint or read Canvas.
    adapter.DeclareClass("IH_Controls", THackCustomControl::StaticClass(), THackCustomControl::StaticClass()->Name);
    adapter.DeclareMethods(TCustomControl::StaticClass(), HackCustomControlMembers);
    adapter.DeclareConstants(Unit, ImageListConstants);
    declare(Unit, TCustomImageList::StaticClass(), ImageListMembers);
    adapter.DeclareMethods(TDragImageList::StaticClass(), DragImageListMembers);
    // Declared without a table of its own: a script can name the class, and its members are those
    // registered on its ancestors.
    adapter.DeclareClass(Unit, TImageList::StaticClass(), TImageList::StaticClass()->Name);
    adapter.DeclareFunctions(Unit, Functions);
    // One bridge class serves all eight names, so the type name given by the script decides the
    // signature, not the C++ class.
    DeclareBridgeTypes<TRAI2ControlsEvent>(adapter, Unit, EventTypes);
    // An error of an event a script's write sets off (an edit's OnChange,
    // a check box's OnClick) fails the write, as a direct call's does.
    SetPropertyWriteScope([](const std::function<void()>& write) { TEventsToCaller::Run(write); });
}
