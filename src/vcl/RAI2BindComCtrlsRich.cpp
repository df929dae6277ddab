/*
 * Opens the track bar, progress bar, rich edit, up-down, hot key, list view and animation classes
 * to scripts. Constant tables pair a script name with a small function that takes the object from
 * the call's TArgs, converts the arguments, calls the control and leaves any result in a Variant.
 * Events run the other way: a control calls the bridge object, which packs the arguments into
 * Variants and runs the script routine. Of the three functions at the end, one declares constants
 * and classes to an adapter, one declares the event types, and one fills the rtl class registry
 * and needs no adapter.
 */
#include "vcl/RAI2BindComCtrlsRich.h"

#include <algorithm>
#include <memory>

#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Event.h"
#include "vcl/ComCtrlsRich.h"
#include "vcl/RAI2BindControls.h"

using namespace bind;
using namespace vcl;

namespace {

// The constants, classes and event types below are all declared under this one unit name, so a
// script reaches them through a single unit.
constexpr const char* Unit = "ComCtrls";
using K = TRAI2MethodKind;
using G = TRAI2GetFunc;
using S = TRAI2SetFunc;

// ---- the event bridge ----------------------------------------------------------------

// The bridge of the rich-edit, up-down and list-view event types: each
// method packs the event's arguments in order, runs the script routine and
// reads the var argument back from the call's own block.
class TRAI2ComCtrlsRichEvent : public TRAI2Event,
                               public TRichEditResizeMethod,
                               public TRichEditProtectChangeMethod,
                               public TRichEditSaveClipboardMethod,
                               public TUDClickMethod,
                               public TUDChangingMethod,
                               public TLVDeletedMethod,
                               public TLVEditingMethod,
                               public TLVEditedMethod,
                               public TLVChangeMethod,
                               public TLVChangingMethod,
                               public TLVColumnClickMethod,
                               public TLVCompareMethod {
    // Only TRAI2Event is named as the parent here. The method types in the base list are further
    // C++ bases, one for each event signature, and the overrides below answer them.
    RTL_CLASS(TRAI2ComCtrlsRichEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;

    // There is no var argument, so Call gets no argument block and nothing is read back. The other
    // notifications without a var argument follow the same pattern.
    void RichEditResize(rtl::TObject* Sender, const TControlRect& Rect) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        // The parameter Rect hides the helper of the same name inside this method, so the bind::
        // qualifier is needed for the call to compile.
        bind::Rect(Rect, p[1]);
        Call(p);
    }
    // The slot number ties the two halves together: AllowChange goes in as p[3] and comes back
    // from Values[3]. An argument added before it must move both numbers. The caller's value is
    // passed in, so the script routine starts from the control's own default.
    void RichEditProtectChange(rtl::TObject* Sender, int32_t StartPos, int32_t EndPos, bool& AllowChange) override
    {
        Variant p[4];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant(StartPos);
        p[2] = Variant(EndPos);
        p[3] = Variant(AllowChange);
        // The block is a local of this call, so an event raised while the script routine is still
        // running gets a block of its own and can't overwrite these values.
        TArgs args;
        Call(p, &args);
        // This runs only after Call returns normally. If the script routine's error leaves Call as
        // an exception, AllowChange keeps the value the control gave it.
        AllowChange = VarToBoolean(args.Values[3]);
    }
    // The two counts are passed by value: whatever the script does to them is not copied back, and
    // only slot 3 is.
    void RichEditSaveClipboard(rtl::TObject* Sender, int32_t NumObjects, int32_t NumChars,
                               bool& SaveClipboard) override
    {
        Variant p[4];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant(NumObjects);
        p[2] = Variant(NumChars);
        p[3] = Variant(SaveClipboard);
        TArgs args;
        Call(p, &args);
        SaveClipboard = VarToBoolean(args.Values[3]);
    }
    void UDClick(rtl::TObject* Sender, TUDBtnType Button) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        // The enumeration travels as a byte Variant, the form also used for the item change kinds
        // below, and not as a 32-bit integer.
        p[1] = Variant::Byte(uint8_t(Button));
        Call(p);
    }
    void UDChanging(rtl::TObject* Sender, bool& AllowChange) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        p[1] = Variant(AllowChange);
        TArgs args;
        Call(p, &args);
        // With only two arguments the var argument sits in slot 1, not in slot 3 as in the
        // rich-edit events.
        AllowChange = VarToBoolean(args.Values[1]);
    }
    // Sender and Item both go through ObjectToVariant, so the script receives the objects
    // themselves and not a copy of the item's data.
    void LVDeleted(rtl::TObject* Sender, TListItem* Item) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Item, p[1]);
        Call(p);
    }
    // Item is passed for reading only: a different object put in slot 1 by the script has no
    // effect here. The answer is taken from slot 2.
    void LVEditing(rtl::TObject* Sender, TListItem* Item, bool& AllowEdit) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Item, p[1]);
        p[2] = Variant(AllowEdit);
        TArgs args;
        Call(p, &args);
        AllowEdit = VarToBoolean(args.Values[2]);
    }
    // The var argument is a string here. The edited text goes in as slot 2, and whatever the slot
    // holds after the call replaces the caller's Text, so a script can correct the text as well as
    // look at it.
    void LVEdited(rtl::TObject* Sender, TListItem* Item, std::string& Text) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Item, p[1]);
        p[2] = Variant(Text);
        TArgs args;
        Call(p, &args);
        Text = VarToString(args.Values[2]);
    }
    // Reports a change with no way to refuse it. LVChanging is the form with a veto and has the
    // same first three arguments, followed by AllowChange.
    void LVChange(rtl::TObject* Sender, TListItem* Item, TItemChange Change) override
    {
        Variant p[3];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Item, p[1]);
        p[2] = Variant::Byte(uint8_t(Change));
        Call(p);
    }
    void LVChanging(rtl::TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange) override
    {
        Variant p[4];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Item, p[1]);
        p[2] = Variant::Byte(uint8_t(Change));
        p[3] = Variant(AllowChange);
        TArgs args;
        Call(p, &args);
        // AllowChange is the fourth argument here, after the change kind, so it is read from slot
        // 3, while LVEditing reads its flag from slot 2.
        AllowChange = VarToBoolean(args.Values[3]);
    }
    void LVColumnClick(rtl::TObject* Sender, TListColumn* Column) override
    {
        Variant p[2];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Column, p[1]);
        Call(p);
    }
    // Compare is both input and result. The caller's number goes in as slot 4 and the script's
    // number comes back from there as an integer, so a routine that sets it to -1 makes the caller
    // see -1. Data is passed by value and not read back.
    void LVCompare(rtl::TObject* Sender, TListItem* Item1, TListItem* Item2, int32_t Data, int32_t& Compare) override
    {
        Variant p[5];
        ObjectToVariant(Sender, p[0]);
        ObjectToVariant(Item1, p[1]);
        ObjectToVariant(Item2, p[2]);
        p[3] = Variant(Data);
        p[4] = Variant(Compare);
        TArgs args;
        Call(p, &args);
        Compare = VarToInteger(args.Values[4]);
    }
};

// ---- helpers ---------------------------------------------------------------------------

// A written object that must be there: nil raises the library's
// "Cannot assign a nil to a <class>".
template <class T>
const T& Source(const Variant& v, const rtl::TObject& target)
{
    // The target is used only for its class name, which goes into the error text. The object to
    // assign comes wholly from the Variant, so callers must have a live target at hand even when
    // the value turns out to be nil.
    return AssignSource<T>(v, target.ClassName());
}

// Turns a script TRect record into the control library's rectangle. The four fields are copied by
// position, so a block holding 10, 20, 110, 70 gives left 10, top 20, right 110, bottom 70. The
// result doesn't refer back to the script's record.
TControlRect RectOfValue(const Variant& v)
{
    const TRectBlock& b = RecordArg<TRectBlock>(v, "TRect");
    return {b.Left, b.Top, b.Right, b.Bottom};
}
// PointerToVariant writes to an output parameter. This wrapper returns the Variant instead, so a
// getter row can assign it in one expression.
Variant Pointer(uint64_t p)
{
    Variant v;
    PointerToVariant(p, v);
    return v;
}

// Builds a row for a property read without arguments: the setter slot is null and the parameter
// count is 0. A property with no matching Set row has no write function in its table.
constexpr TRAI2MethodRow Get(const char* name, G f) { return {K::Getter, name, f, nullptr, 0, {}, varEmpty}; }
// Methods use the same row kind as property reads and differ only in their parameter count and
// kinds. A procedure is a row whose function leaves the result Variant alone.
inline TRAI2MethodRow Method(const char* name, int count, G f)
{
    // The array is indexed by parameter count, so entry 0 is a placeholder that the test on count
    // keeps from being dereferenced. The count must be 0 to 5; a method with six parameters needs
    // another entry here first. For example, count 2 copies the kinds held in Two.
    static const TParamKinds* const kinds[] = {nullptr, &One, &Two, &Three, &Four, &Five};
    return {K::Getter, name, f, nullptr, count, count ? *kinds[count] : TParamKinds{}, varEmpty};
}
// Builds a row for a plain property write. It always has 0 index parameters, so writes that take
// an index, such as Tab or Items, spell out their rows by hand.
inline TRAI2MethodRow Set(const char* name, S f) { return {K::Setter, name, nullptr, f, 0, {}, varEmpty}; }

// ---- track bar, progress bar ------------------------------------------------------

const TRAI2ConstantRow TrackBarConstants[] = {
    {"trHorizontal", B(trHorizontal)}, {"trVertical", B(trVertical)}, {"tmBottomRight", B(tmBottomRight)},
    {"tmTopLeft", B(tmTopLeft)},       {"tmBoth", B(tmBoth)},         {"tsNone", B(tsNone)},
    {"tsAuto", B(tsAuto)},             {"tsManual", B(tsManual)},
};

// Only a constructor and explicit calls are listed. Lambdas without captures convert to the plain
// function pointer the row holds, so a row function can't carry state and must get everything from
// its TArgs.
const TRAI2MethodRow TrackBarMembers[] = {
    Method("Create", 1, Create<TTrackBar>),
    Method("SetTick", 1, [](Variant&, TArgs& a) { Self<TTrackBar>(a).SetTick(ArgInt(a, 0)); }),
};
// StepIt takes no arguments, while StepBy reads its distance from argument 0. Neither writes to
// the result Variant.
const TRAI2MethodRow ProgressBarMembers[] = {
    Method("Create", 1, Create<TProgressBar>),
    Method("StepIt", 0, [](Variant&, TArgs& a) { Self<TProgressBar>(a).StepIt(); }),
    Method("StepBy", 1, [](Variant&, TArgs& a) { Self<TProgressBar>(a).StepBy(ArgInt(a, 0)); }),
};

// ---- text and paragraph attributes ----------------------------------------------------

const TRAI2ConstantRow TextAttributeConstants[] = {
    {"atSelected", B(atSelected)}, {"atDefaultText", B(atDefaultText)}, {"caBold", B(caBold)},
    {"caColor", B(caColor)},       {"caFace", B(caFace)},               {"caItalic", B(caItalic)},
    {"caSize", B(caSize)},         {"caStrikeOut", B(caStrikeOut)},     {"caUnderline", B(caUnderline)},
    {"caProtected", B(caProtected)},
};

// Shorthand for the object the script call was made on, seen as TTextAttributes. It returns a
// reference, so the setters below change that object itself.
TTextAttributes& TA(const TArgs& a) { return Self<TTextAttributes>(a); }

// The getters choose the Variant form by type: ByteResult for Charset and Pitch, SetResult for
// Style and ConsistentAttributes, Int for Color, Size and Height. The setters of the byte
// properties still accept an integer Variant. The Style setter masks the value with 0xF, so only
// the four lowest set bits get through: 0x13 becomes 0x3.
const TRAI2MethodRow TextAttributesMembers[] = {
    Method("Create", 2,
           [](Variant& r, TArgs& a) {
               TCustomRichEdit* edit = ObjectArg<TCustomRichEdit>(a, 0);
               // The second argument is held to the range from atSelected to atDefaultText before
               // it is cast, because the cast to TAttributeType checks nothing itself.
               const int32_t kind = Within(Arg(a, 1), atSelected, atDefaultText);
               // Both arguments are converted before the object is made, so a failing conversion
               // leaves nothing to destroy. The unique_ptr is handed over whole, and
               // NewObjectResult decides who owns the object from there.
               NewObjectResult(std::make_unique<TTextAttributes>(edit, TAttributeType(kind)), a, r);
           }),
    Method("Assign", 1, AssignPersistent),
    Get("Charset", [](Variant& r, TArgs& a) { r = ByteResult(TA(a).Charset()); }),
    Set("Charset", [](const Variant& v, TArgs& a) { TA(a).SetCharset(VarToInteger(v)); }),
    Get("Color", [](Variant& r, TArgs& a) { r = Int(TA(a).Color()); }),
    Set("Color", [](const Variant& v, TArgs& a) { TA(a).SetColor(VarToInteger(v)); }),
    Get("ConsistentAttributes", [](Variant& r, TArgs& a) { r = SetResult(TA(a).ConsistentAttributes()); }),
    Get("Name", [](Variant& r, TArgs& a) { r = Variant(TA(a).Name()); }),
    Set("Name", [](const Variant& v, TArgs& a) { TA(a).SetName(VarToString(v)); }),
    Get("Pitch", [](Variant& r, TArgs& a) { r = ByteResult(TA(a).Pitch()); }),
    Set("Pitch", [](const Variant& v, TArgs& a) { TA(a).SetPitch(VarToInteger(v)); }),
    Get("Protected", [](Variant& r, TArgs& a) { r = Variant(TA(a).Protected()); }),
    Set("Protected", [](const Variant& v, TArgs& a) { TA(a).SetProtected(VarToBoolean(v)); }),
    Get("Size", [](Variant& r, TArgs& a) { r = Int(TA(a).Size()); }),
    Set("Size", [](const Variant& v, TArgs& a) { TA(a).SetSize(VarToInteger(v)); }),
    Get("Style", [](Variant& r, TArgs& a) { r = SetResult(TA(a).Style()); }),
    Set("Style", [](const Variant& v, TArgs& a) { TA(a).SetStyle(VariantToSet(v) & 0xF); }),
    Get("Height", [](Variant& r, TArgs& a) { r = Int(TA(a).Height()); }),
    Set("Height", [](const Variant& v, TArgs& a) { TA(a).SetHeight(VarToInteger(v)); }),
};

const TRAI2ConstantRow NumberingConstants[] = {{"nsNone", B(nsNone)}, {"nsBullet", B(nsBullet)}};

// Shorthand for the object of the call as TParaAttributes, used like TA above.
TParaAttributes& PA(const TArgs& a) { return Self<TParaAttributes>(a); }

// Tab is an indexed value spread over two rows. Reading it is a method with one argument, and
// writing it is a hand-made Setter row whose count of 1 makes the index available as argument 0,
// while the new value arrives separately in v. Set could not build that row, since its count is
// fixed at 0.
const TRAI2MethodRow ParaAttributesMembers[] = {
    Method("Create", 1,
           [](Variant& r, TArgs& a) {
               NewObjectResult(std::make_unique<TParaAttributes>(ObjectArg<TCustomRichEdit>(a, 0)), a, r);
           }),
    Method("Assign", 1, AssignPersistent),
    Get("Alignment", [](Variant& r, TArgs& a) { r = ByteResult(PA(a).Alignment()); }),
    Set("Alignment", [](const Variant& v, TArgs& a) { PA(a).SetAlignment(VarToInteger(v)); }),
    Get("FirstIndent", [](Variant& r, TArgs& a) { r = Int(PA(a).FirstIndent()); }),
    Set("FirstIndent", [](const Variant& v, TArgs& a) { PA(a).SetFirstIndent(VarToInteger(v)); }),
    Get("LeftIndent", [](Variant& r, TArgs& a) { r = Int(PA(a).LeftIndent()); }),
    Set("LeftIndent", [](const Variant& v, TArgs& a) { PA(a).SetLeftIndent(VarToInteger(v)); }),
    Get("Numbering", [](Variant& r, TArgs& a) { r = ByteResult(PA(a).Numbering()); }),
    Set("Numbering", [](const Variant& v, TArgs& a) { PA(a).SetNumbering(VarToInteger(v)); }),
    Get("RightIndent", [](Variant& r, TArgs& a) { r = Int(PA(a).RightIndent()); }),
    Set("RightIndent", [](const Variant& v, TArgs& a) { PA(a).SetRightIndent(VarToInteger(v)); }),
    Method("Tab", 1, [](Variant& r, TArgs& a) { r = Int(PA(a).Tab(ArgInt(a, 0))); }),
    {K::Setter, "Tab", nullptr,
     S([](const Variant& v, TArgs& a) { PA(a).SetTab(ArgInt(a, 0), VarToInteger(v)); }), 1, Index, varEmpty},
    Get("TabCount", [](Variant& r, TArgs& a) { r = Int(PA(a).TabCount()); }),
    Set("TabCount", [](const Variant& v, TArgs& a) { PA(a).SetTabCount(VarToInteger(v)); }),
};

// ---- rich edit -------------------------------------------------------------------------

const TRAI2ConstantRow SearchConstants[] = {{"stWholeWord", B(stWholeWord)}, {"stMatchCase", B(stMatchCase)}};

// The rows work on the TCustomRichEdit base and not on TRichEdit, so they need nothing that only
// the descendant has.
TCustomRichEdit& RE(const TArgs& a) { return Self<TCustomRichEdit>(a); }

// GetSelTextBuf(Buffer, BufSize): into a memory block, or into the
// characters of a text (which the script's variable does not see); never
// past the block's size or the text's characters and terminating zero.
void GetSelTextBuf(Variant& r, TArgs& a)
{
    const TCustomRichEdit& edit = RE(a);
    const int32_t size = ArgInt(a, 1);
    if (std::vector<uint8_t>* block = FindBlock(Arg(a, 0))) {
        // The smaller of the requested size and the block's size wins: 64 asked of a 16-byte block
        // gives 16. Comparing in 64 bits keeps a very large block size from wrapping, and the
        // result never exceeds size, so it fits int32_t again. A zero or negative size gives 0
        // without calling the control.
        const int64_t room = std::min<int64_t>(size, int64_t(block->size()));
        r = Int(room > 0 ? edit.GetSelTextBuf(reinterpret_cast<char*>(block->data()), int32_t(room)) : 0);
        return;
    }
    std::string buffer = ArgText(a, 0);
    // A std::string has room for its characters and the terminating zero, hence the added 1: a
    // 10-character text with a size of 64 gives 11. An empty text still leaves room for the zero
    // alone. The filled buffer is a local, so only the returned count reaches the script.
    const int64_t room = std::min<int64_t>(size, int64_t(buffer.size()) + 1);
    r = Int(room > 0 ? edit.GetSelTextBuf(buffer.data(), int32_t(room)) : 0);
}

// DefAttributes, SelAttributes and Paragraph return the address of an object the control holds,
// through HostObjectResult and not NewObjectResult, so no ownership is passed with it. Paragraph
// has no Set row; its values are changed through the returned object.
const TRAI2MethodRow RichEditMembers[] = {
    Method("Clear", 0, [](Variant&, TArgs& a) { RE(a).Clear(); }),
    Method("FindText", 4,
           [](Variant& r, TArgs& a) {
               const TCustomRichEdit& edit = RE(a);
               const std::string text = ArgText(a, 0);
               // The text, start and length are converted into locals first because C++ leaves the
               // order of evaluating call arguments open. Errors in these values therefore appear
               // in script order, ahead of the options set.
               const int32_t start = ArgInt(a, 1), length = ArgInt(a, 2);
               r = Int(edit.FindText(text, start, length, VariantToSet(Arg(a, 3))));
           }),
    Method("GetSelTextBuf", 2, GetSelTextBuf),
    Method("Print", 1, [](Variant&, TArgs& a) { RE(a).Print(ArgText(a, 0)); }),
    Get("DefAttributes", [](Variant& r, TArgs& a) { HostObjectResult(&RE(a).DefAttributes(), r); }),
    Set("DefAttributes",
        [](const Variant& v, TArgs& a) {
            TCustomRichEdit& edit = RE(a);
            // The current attributes are fetched only to name their class if the value is nil. The
            // new ones are then given to SetDefAttributes, which works on the control's own
            // object.
            edit.SetDefAttributes(Source<TTextAttributes>(v, edit.DefAttributes()));
        }),
    Get("SelAttributes", [](Variant& r, TArgs& a) { HostObjectResult(&RE(a).SelAttributes(), r); }),
    Set("SelAttributes",
        [](const Variant& v, TArgs& a) {
            TCustomRichEdit& edit = RE(a);
            edit.SetSelAttributes(Source<TTextAttributes>(v, edit.SelAttributes()));
        }),
    Get("PageRect", [](Variant& r, TArgs& a) { Rect(RE(a).PageRect(), r); }),
    Set("PageRect",
        [](const Variant& v, TArgs& a) {
            TCustomRichEdit& edit = RE(a);
            // The script's record is converted in full before SetPageRect is called, so a value
            // that is not a TRect can't leave a half-written rectangle.
            edit.SetPageRect(RectOfValue(v));
        }),
    Get("Paragraph", [](Variant& r, TArgs& a) { HostObjectResult(&RE(a).Paragraph(), r); }),
};

// The constructor has its own table because it creates a TRichEdit, while the shared members are
// declared on TCustomRichEdit. The up-down, hot key and list view classes are split the same way.
const TRAI2MethodRow RichEditCreate[] = {Method("Create", 1, Create<TRichEdit>)};

// ---- up-down, hot key ---------------------------------------------------------------

const TRAI2ConstantRow UpDownConstants[] = {
    {"udLeft", B(udLeft)}, {"udRight", B(udRight)}, {"udHorizontal", B(udHorizontal)},
    {"udVertical", B(udVertical)}, {"btNext", B(btNext)}, {"btPrev", B(btPrev)},
};
const TRAI2MethodRow UpDownCreate[] = {Method("Create", 1, Create<TUpDown>)};

// Two groups share this table: four hk names for single modifiers and eight hc names for
// combinations of them. They are separate enumerations, so a name from one group must not be used
// where the other is expected.
const TRAI2ConstantRow HotKeyConstants[] = {
    {"hkShift", B(hkShift)},         {"hkCtrl", B(hkCtrl)},           {"hkAlt", B(hkAlt)},
    {"hkExt", B(hkExt)},             {"hcNone", B(hcNone)},           {"hcShift", B(hcShift)},
    {"hcCtrl", B(hcCtrl)},           {"hcAlt", B(hcAlt)},             {"hcShiftCtrl", B(hcShiftCtrl)},
    {"hcShiftAlt", B(hcShiftAlt)},   {"hcCtrlAlt", B(hcCtrlAlt)},     {"hcShiftCtrlAlt", B(hcShiftCtrlAlt)},
};
const TRAI2MethodRow HotKeyCreate[] = {Method("Create", 1, Create<THotKey>)};

// ---- list columns ---------------------------------------------------------------------

const TRAI2MethodRow ListColumnMembers[] = {
    Method("Create", 1,
           [](Variant& r, TArgs& a) {
               // The owner is taken as a general rtl::TCollection, not as TListColumns, so the
               // argument check is wider than the column list itself.
               NewObjectResult(std::make_unique<TListColumn>(ObjectArg<rtl::TCollection>(a, 0)), a, r);
           }),
    Method("Assign", 1, AssignPersistent),
    Get("WidthType", [](Variant& r, TArgs& a) { r = Int(Self<TListColumn>(a).WidthType()); }),
};

// Shorthand for the object of the call as TListColumns.
TListColumns& LC(const TArgs& a) { return Self<TListColumns>(a); }

// Items needs a getter row and a setter row, both of the indexed kinds with a count of 1. The
// getter describes its parameter with One and the setter with Index, and in both functions the
// index is argument 0. Add returns the new column through HostObjectResult, because the list
// already holds it.
const TRAI2MethodRow ListColumnsMembers[] = {
    Method("Create", 1,
           [](Variant& r, TArgs& a) {
               NewObjectResult(std::make_unique<TListColumns>(ObjectArg<TCustomListView>(a, 0)), a, r);
           }),
    Method("Add", 0, [](Variant& r, TArgs& a) { HostObjectResult(LC(a).Add(), r); }),
    Get("Owner", [](Variant& r, TArgs& a) { HostObjectResult(LC(a).Owner(), r); }),
    {K::IndexedGetter, "Items", G([](Variant& r, TArgs& a) { HostObjectResult(LC(a).Items(ArgInt(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::IndexedSetter, "Items", nullptr,
     S([](const Variant& v, TArgs& a) {
         TListColumns& columns = LC(a);
         const int32_t index = ArgInt(a, 0);
         // The column now at the index is looked up before anything is assigned, since its class
         // name is needed for the nil error. Writing Items[2] thus reads column 2 first and then
         // calls SetItems with 2 and the source column.
         columns.SetItems(index, Source<TListColumn>(v, *columns.Items(index)));
     }),
     1, Index, varEmpty},
};

// ---- list items -------------------------------------------------------------------------

const TRAI2ConstantRow DisplayConstants[] = {
    {"drBounds", B(drBounds)}, {"drIcon", B(drIcon)}, {"drLabel", B(drLabel)},
    {"drSelectBounds", B(drSelectBounds)},
};

// Shorthand for the object of the call as TListItem.
TListItem& LI(const TArgs& a) { return Self<TListItem>(a); }

// SubItems uses the indexed row kinds with a count of 0: the property takes no index of its own
// and yields the whole string list. Data is carried as a pointer-sized value, through Pointer on
// reading and VariantToPointer on writing. Handle, Index, ListView and Owner have no setter rows.
const TRAI2MethodRow ListItemMembers[] = {
    Method("Create", 1,
           [](Variant& r, TArgs& a) {
               TListItems* owner = ObjectArg<TListItems>(a, 0);
               // The unique_ptr holds the item until its owner is settled. With a list given,
               // release gives up the pointer so that it is not deleted here as well; with nil,
               // the ownership passes to NewObjectResult. Using NewObjectResult in both cases
               // would give a listed item two owners.
               auto item = std::make_unique<TListItem>(owner);
               // An item made into a list is the list's.
               if (owner)
                   HostObjectResult(item.release(), r);
               else
                   NewObjectResult(std::move(item), a, r);
           }),
    Method("CancelEdit", 0, [](Variant&, TArgs& a) { LI(a).CancelEdit(); }),
    Method("Delete", 0, [](Variant&, TArgs& a) { LI(a).Delete(); }),
    Method("DisplayRect", 1, [](Variant& r, TArgs& a) { Rect(LI(a).DisplayRect(ArgInt(a, 0)), r); }),
    Method("EditCaption", 0, [](Variant& r, TArgs& a) { r = Variant(LI(a).EditCaption()); }),
    Method("GetPosition", 0, [](Variant& r, TArgs& a) { Point(LI(a).GetPosition(), r); }),
    Method("MakeVisible", 1, [](Variant&, TArgs& a) { LI(a).MakeVisible(ArgBool(a, 0)); }),
    Method("Update", 0, [](Variant&, TArgs& a) { LI(a).Update(); }),
    Method("SetPosition", 1,
           [](Variant&, TArgs& a) {
               TListItem& item = LI(a);
               // The whole point comes from argument 0, so the method has a parameter count of 1
               // and not 2.
               item.SetPosition(PointOf(a, 0));
           }),
    Get("Caption", [](Variant& r, TArgs& a) { r = Variant(LI(a).Caption()); }),
    Set("Caption", [](const Variant& v, TArgs& a) { LI(a).SetCaption(VarToString(v)); }),
    Get("Checked", [](Variant& r, TArgs& a) { r = Variant(LI(a).Checked()); }),
    Set("Checked", [](const Variant& v, TArgs& a) { LI(a).SetChecked(VarToBoolean(v)); }),
    Get("Cut", [](Variant& r, TArgs& a) { r = Variant(LI(a).Cut()); }),
    Set("Cut", [](const Variant& v, TArgs& a) { LI(a).SetCut(VarToBoolean(v)); }),
    Get("Data", [](Variant& r, TArgs& a) { r = Pointer(LI(a).Data()); }),
    Set("Data", [](const Variant& v, TArgs& a) { LI(a).SetData(VariantToPointer(v)); }),
    Get("DropTarget", [](Variant& r, TArgs& a) { r = Variant(LI(a).DropTarget()); }),
    Set("DropTarget", [](const Variant& v, TArgs& a) { LI(a).SetDropTarget(VarToBoolean(v)); }),
    Get("Focused", [](Variant& r, TArgs& a) { r = Variant(LI(a).Focused()); }),
    Set("Focused", [](const Variant& v, TArgs& a) { LI(a).SetFocused(VarToBoolean(v)); }),
    Get("Handle", [](Variant& r, TArgs& a) { r = Int(LI(a).Handle()); }),
    Get("ImageIndex", [](Variant& r, TArgs& a) { r = Int(LI(a).ImageIndex()); }),
    Set("ImageIndex", [](const Variant& v, TArgs& a) { LI(a).SetImageIndex(VarToInteger(v)); }),
    Get("Index", [](Variant& r, TArgs& a) { r = Int(LI(a).Index()); }),
    Get("Left", [](Variant& r, TArgs& a) { r = Int(LI(a).Left()); }),
    Set("Left", [](const Variant& v, TArgs& a) { LI(a).SetLeft(VarToInteger(v)); }),
    Get("ListView", [](Variant& r, TArgs& a) { HostObjectResult(LI(a).ListView(), r); }),
    Get("Owner", [](Variant& r, TArgs& a) { HostObjectResult(LI(a).Owner(), r); }),
    Get("OverlayIndex", [](Variant& r, TArgs& a) { r = Int(LI(a).OverlayIndex()); }),
    Set("OverlayIndex", [](const Variant& v, TArgs& a) { LI(a).SetOverlayIndex(VarToInteger(v)); }),
    Get("Selected", [](Variant& r, TArgs& a) { r = Variant(LI(a).Selected()); }),
    Set("Selected", [](const Variant& v, TArgs& a) { LI(a).SetSelected(VarToBoolean(v)); }),
    Get("StateIndex", [](Variant& r, TArgs& a) { r = Int(LI(a).StateIndex()); }),
    Set("StateIndex", [](const Variant& v, TArgs& a) { LI(a).SetStateIndex(VarToInteger(v)); }),
    {K::IndexedGetter, "SubItems", G([](Variant& r, TArgs& a) { HostObjectResult(&LI(a).SubItems(), r); }), nullptr,
     0, {}, varEmpty},
    {K::IndexedSetter, "SubItems", nullptr,
     S([](const Variant& v, TArgs& a) {
         TListItem& item = LI(a);
         // The string list is passed to SetSubItems as a source to assign from, and any
         // rtl::TStrings will do. The present list is read only for the class name in the nil
         // error.
         item.SetSubItems(Source<rtl::TStrings>(v, item.SubItems()));
     }),
     0, {}, varEmpty},
    Get("Top", [](Variant& r, TArgs& a) { r = Int(LI(a).Top()); }),
    Set("Top", [](const Variant& v, TArgs& a) { LI(a).SetTop(VarToInteger(v)); }),
};

// Shorthand for the object of the call as TListItems.
TListItems& LS(const TArgs& a) { return Self<TListItems>(a); }

// Add, Insert and Item return items that belong to the list, so they use HostObjectResult; only
// Create makes an object handed over with NewObjectResult. BeginUpdate and EndUpdate are passed
// straight on, and nothing here pairs them, so the script must call both.
const TRAI2MethodRow ListItemsMembers[] = {
    Method("Create", 1,
           [](Variant& r, TArgs& a) {
               NewObjectResult(std::make_unique<TListItems>(ObjectArg<TCustomListView>(a, 0)), a, r);
           }),
    Method("Add", 0, [](Variant& r, TArgs& a) { HostObjectResult(LS(a).Add(), r); }),
    Method("Assign", 1, AssignPersistent),
    Method("BeginUpdate", 0, [](Variant&, TArgs& a) { LS(a).BeginUpdate(); }),
    Method("Clear", 0, [](Variant&, TArgs& a) { LS(a).Clear(); }),
    Method("Delete", 1, [](Variant&, TArgs& a) { LS(a).Delete(ArgInt(a, 0)); }),
    Method("EndUpdate", 0, [](Variant&, TArgs& a) { LS(a).EndUpdate(); }),
    Method("IndexOf", 1, [](Variant& r, TArgs& a) { r = Int(LS(a).IndexOf(ObjectArg<TListItem>(a, 0))); }),
    Method("Insert", 1, [](Variant& r, TArgs& a) { HostObjectResult(LS(a).Insert(ArgInt(a, 0)), r); }),
    Get("Count", [](Variant& r, TArgs& a) { r = Int(LS(a).Count()); }),
    Get("Handle", [](Variant& r, TArgs& a) { r = Int(LS(a).Handle()); }),
    {K::IndexedGetter, "Item", G([](Variant& r, TArgs& a) { HostObjectResult(LS(a).Item(ArgInt(a, 0)), r); }),
     nullptr, 1, One, varEmpty},
    {K::IndexedSetter, "Item", nullptr,
     S([](const Variant& v, TArgs& a) {
         TListItems& items = LS(a);
         const int32_t index = ArgInt(a, 0);
         // As with the columns, the existing item is read first, so the index is used for a lookup
         // before SetItem gets it.
         items.SetItem(index, Source<TListItem>(v, *items.Item(index)));
     }),
     1, Index, varEmpty},
    Get("Owner", [](Variant& r, TArgs& a) { HostObjectResult(LS(a).Owner(), r); }),
};

// ---- list view -------------------------------------------------------------------------

const TRAI2ConstantRow ListViewConstants[] = {
    {"iaTop", B(iaTop)},
    {"iaLeft", B(iaLeft)},
    {"arAlignBottom", B(arAlignBottom)},
    {"arAlignLeft", B(arAlignLeft)},
    {"arAlignRight", B(arAlignRight)},
    {"arAlignTop", B(arAlignTop)},
    {"arDefault", B(arDefault)},
    {"arSnapToGrid", B(arSnapToGrid)},
    {"vsIcon", B(vsIcon)},
    {"vsSmallIcon", B(vsSmallIcon)},
    {"vsList", B(vsList)},
    {"vsReport", B(vsReport)},
    {"isNone", B(isNone)},
    {"isCut", B(isCut)},
    {"isDropHilited", B(isDropHilited)},
    {"isFocused", B(isFocused)},
    {"isSelected", B(isSelected)},
    {"ctText", B(ctText)},
    {"ctImage", B(ctImage)},
    {"ctState", B(ctState)},
    {"sdLeft", B(sdLeft)},
    {"sdRight", B(sdRight)},
    {"sdAbove", B(sdAbove)},
    {"sdBelow", B(sdBelow)},
    {"sdAll", B(sdAll)},
};

// Shorthand for the object of the call, seen as TCustomListView so that the rows rely only on the
// base class.
TCustomListView& LV(const TArgs& a) { return Self<TCustomListView>(a); }

// Items are returned as host objects throughout, because the view's list owns them. Column is a
// method with an index argument and not an Items-style property, so it can only be read. SelCount,
// TopItem, ViewOrigin, VisibleRowCount and BoundingRect have no setter rows.
const TRAI2MethodRow ListViewMembers[] = {
    Method("AlphaSort", 0, [](Variant& r, TArgs& a) { r = Variant(LV(a).AlphaSort()); }),
    Method("Arrange", 1, [](Variant&, TArgs& a) { LV(a).Arrange(ArgInt(a, 0)); }),
    Method("FindCaption", 5,
           [](Variant& r, TArgs& a) {
               const TCustomListView& view = LV(a);
               const int32_t start = ArgInt(a, 0);
               const std::string text = ArgText(a, 1);
               // Start and text are already converted at this point; the three flags come from
               // arguments 2 to 4. The order in which those flags are converted is left open by
               // C++.
               HostObjectResult(view.FindCaption(start, text, ArgBool(a, 2), ArgBool(a, 3), ArgBool(a, 4)), r);
           }),
    Method("FindData", 4,
           [](Variant& r, TArgs& a) {
               const TCustomListView& view = LV(a);
               const int32_t start = ArgInt(a, 0);
               // The sought value goes through the same VariantToPointer conversion as a write to
               // an item's Data, so a value stored by a script and the same value searched for
               // later are compared in the same form.
               const uint64_t data = VariantToPointer(Arg(a, 1));
               HostObjectResult(view.FindData(start, data, ArgBool(a, 2), ArgBool(a, 3)), r);
           }),
    Method("GetItemAt", 2, [](Variant& r, TArgs& a) { HostObjectResult(LV(a).GetItemAt(ArgInt(a, 0), ArgInt(a, 1)), r); }),
    Method("GetNearestItem", 2,
           [](Variant& r, TArgs& a) {
               const TCustomListView& view = LV(a);
               const TControlPoint p = PointOf(a, 0);
               // The point is one argument, so the direction is argument 1, while GetItemAt takes
               // its x and y as two separate integers.
               HostObjectResult(view.GetNearestItem(p, ArgInt(a, 1)), r);
           }),
    Method("GetNextItem", 3,
           [](Variant& r, TArgs& a) {
               const TCustomListView& view = LV(a);
               const TListItem* start = ObjectArg<TListItem>(a, 0);
               const int32_t direction = ArgInt(a, 1);
               // The states wanted are a set, turned into bits by VariantToSet, while the
               // direction is a single plain integer. The starting item must be a TListItem
               // object.
               HostObjectResult(view.GetNextItem(start, direction, VariantToSet(Arg(a, 2))), r);
           }),
    Method("GetSearchString", 0, [](Variant& r, TArgs& a) { r = Variant(LV(a).GetSearchString()); }),
    Method("IsEditing", 0, [](Variant& r, TArgs& a) { r = Variant(LV(a).IsEditing()); }),
    Method("Scroll", 2, [](Variant&, TArgs& a) { LV(a).Scroll(ArgInt(a, 0), ArgInt(a, 1)); }),
    Get("Checkboxes", [](Variant& r, TArgs& a) { r = Variant(LV(a).Checkboxes()); }),
    Set("Checkboxes", [](const Variant& v, TArgs& a) { LV(a).SetCheckboxes(VarToBoolean(v)); }),
    Method("Column", 1, [](Variant& r, TArgs& a) { HostObjectResult(LV(a).Column(ArgInt(a, 0)), r); }),
    Get("DropTarget", [](Variant& r, TArgs& a) { HostObjectResult(LV(a).DropTarget(), r); }),
    Set("DropTarget",
        [](const Variant& v, TArgs& a) {
            TCustomListView& view = LV(a);
            // The value is passed as a pointer through ValueAs, without the Source helper and its
            // nil error. The same goes for ItemFocused and Selected below, where what is written
            // is a reference to an item and not contents to copy.
            view.SetDropTarget(ValueAs<TListItem>(v));
        }),
    Get("GridLines", [](Variant& r, TArgs& a) { r = Variant(LV(a).GridLines()); }),
    Set("GridLines", [](const Variant& v, TArgs& a) { LV(a).SetGridLines(VarToBoolean(v)); }),
    Get("HotTrack", [](Variant& r, TArgs& a) { r = Variant(LV(a).HotTrack()); }),
    Set("HotTrack", [](const Variant& v, TArgs& a) { LV(a).SetHotTrack(VarToBoolean(v)); }),
    Get("ItemFocused", [](Variant& r, TArgs& a) { HostObjectResult(LV(a).ItemFocused(), r); }),
    Set("ItemFocused",
        [](const Variant& v, TArgs& a) {
            TCustomListView& view = LV(a);
            view.SetItemFocused(ValueAs<TListItem>(v));
        }),
    Get("RowSelect", [](Variant& r, TArgs& a) { r = Variant(LV(a).RowSelect()); }),
    Set("RowSelect", [](const Variant& v, TArgs& a) { LV(a).SetRowSelect(VarToBoolean(v)); }),
    Get("SelCount", [](Variant& r, TArgs& a) { r = Int(LV(a).SelCount()); }),
    Get("Selected", [](Variant& r, TArgs& a) { HostObjectResult(LV(a).Selected(), r); }),
    Set("Selected",
        [](const Variant& v, TArgs& a) {
            TCustomListView& view = LV(a);
            view.SetSelected(ValueAs<TListItem>(v));
        }),
    Method("CustomSort", 2, [](Variant&, TArgs&) { RaiseNotImplemented("TCustomListView.CustomSort"); }),
    Method("StringWidth", 1, [](Variant& r, TArgs& a) { r = Int(LV(a).StringWidth(ArgText(a, 0))); }),
    Method("UpdateItems", 2, [](Variant&, TArgs& a) { LV(a).UpdateItems(ArgInt(a, 0), ArgInt(a, 1)); }),
    Get("TopItem", [](Variant& r, TArgs& a) { HostObjectResult(LV(a).TopItem(), r); }),
    Get("ViewOrigin", [](Variant& r, TArgs& a) { Point(LV(a).ViewOrigin(), r); }),
    Get("VisibleRowCount", [](Variant& r, TArgs& a) { r = Int(LV(a).VisibleRowCount()); }),
    Get("BoundingRect", [](Variant& r, TArgs& a) { Rect(LV(a).BoundingRect(), r); }),
};

// Only the constructor is added for TListView; its other script members stand in the table of
// TCustomListView.
const TRAI2MethodRow ListViewCreate[] = {Method("Create", 1, Create<TListView>)};

// ---- animation ---------------------------------------------------------------------------

const TRAI2ConstantRow AnimateConstants[] = {
    {"aviNone", B(aviNone)},           {"aviFindFolder", B(aviFindFolder)}, {"aviFindFile", B(aviFindFile)},
    {"aviFindComputer", B(aviFindComputer)}, {"aviCopyFiles", B(aviCopyFiles)}, {"aviCopyFile", B(aviCopyFile)},
    {"aviRecycleFile", B(aviRecycleFile)}, {"aviEmptyRecycle", B(aviEmptyRecycle)},
    {"aviDeleteFile", B(aviDeleteFile)},
};

// Shorthand for the object of the call as TAnimate.
TAnimate& AN(const TArgs& a) { return Self<TAnimate>(a); }

// Open is a property that can be read and written, while Play, Seek, Stop and Reset are methods.
// The three frame values can only be read, as they have no Set rows.
const TRAI2MethodRow AnimateMembers[] = {
    Method("Create", 1, Create<TAnimate>),
    Get("FrameCount", [](Variant& r, TArgs& a) { r = Int(AN(a).FrameCount()); }),
    Get("FrameHeight", [](Variant& r, TArgs& a) { r = Int(AN(a).FrameHeight()); }),
    Get("FrameWidth", [](Variant& r, TArgs& a) { r = Int(AN(a).FrameWidth()); }),
    Get("Open", [](Variant& r, TArgs& a) { r = Variant(AN(a).Open()); }),
    Set("Open", [](const Variant& v, TArgs& a) { AN(a).SetOpen(VarToBoolean(v)); }),
    Method("Play", 3,
           [](Variant&, TArgs& a) {
               TAnimate& self = AN(a);
               // The three integers are passed on in script order with no range check here, so any
               // limits on them are left to TAnimate.
               self.Play(ArgInt(a, 0), ArgInt(a, 1), ArgInt(a, 2));
           }),
    Method("Reset", 0, [](Variant&, TArgs& a) { AN(a).Reset(); }),
    Method("Seek", 1, [](Variant&, TArgs& a) { AN(a).Seek(ArgInt(a, 0)); }),
    Method("Stop", 0, [](Variant&, TArgs& a) { AN(a).Stop(); }),
    Get("ResHandle", [](Variant& r, TArgs& a) { r = Int(AN(a).ResHandle()); }),
    Set("ResHandle", [](const Variant& v, TArgs& a) { AN(a).SetResHandle(VarToInteger(v)); }),
    Get("ResId", [](Variant& r, TArgs& a) { r = Int(AN(a).ResId()); }),
    Set("ResId", [](const Variant& v, TArgs& a) { AN(a).SetResId(VarToInteger(v)); }),
    Get("ResName", [](Variant& r, TArgs& a) { r = Variant(AN(a).ResName()); }),
    Set("ResName", [](const Variant& v, TArgs& a) { AN(a).SetResName(VarToString(v)); }),
};

// The script names of the event types, in the same order as the method types in the bridge's base
// list. A new event needs three things: a base, its override in the bridge and a name here.
const char* const EventTypes[] = {
    "TRichEditResizeEvent", "TRichEditProtectChange", "TRichEditSaveClipboard", "TUDClickEvent",
    "TUDChangingEvent",     "TLVDeletedEvent",        "TLVEditingEvent",        "TLVEditedEvent",
    "TLVChangeEvent",       "TLVChangingEvent",       "TLVColumnClickEvent",    "TLVCompareEvent",
};

// Guards the tables against a lost or doubled row at compile time: 8 + 10 + 2 + 2 + 6 + 12 + 4 +
// 25 + 9 = 78. Adding a constant on purpose means raising the total too. The check counts rows
// only, so a wrong name or value passes unnoticed.
static_assert(std::size(TrackBarConstants) + std::size(TextAttributeConstants) + std::size(NumberingConstants) +
                  std::size(SearchConstants) + std::size(UpDownConstants) + std::size(HotKeyConstants) +
                  std::size(DisplayConstants) + std::size(ListViewConstants) + std::size(AnimateConstants) ==
              78);

} // namespace

// Each group of constants is declared just ahead of the classes it goes with, and each TCustom
// class ahead of its descendant. Keep that order when adding a class.
void RegisterComCtrlsRichListClasses(TRAI2Adapter& adapter)
{
    // Binds the adapter and unit name once, so each call below needs only the class and its member
    // table.
    const TClassDeclarer declare{adapter, Unit};
    adapter.DeclareConstants(Unit, TrackBarConstants);
    declare(TTrackBar::StaticClass(), TrackBarMembers);
    declare(TProgressBar::StaticClass(), ProgressBarMembers);
    adapter.DeclareConstants(Unit, TextAttributeConstants);
    declare(TTextAttributes::StaticClass(), TextAttributesMembers);
    adapter.DeclareConstants(Unit, NumberingConstants);
    declare(TParaAttributes::StaticClass(), ParaAttributesMembers);
    adapter.DeclareConstants(Unit, SearchConstants);
    declare(TCustomRichEdit::StaticClass(), RichEditMembers);
    declare(TRichEdit::StaticClass(), RichEditCreate);
    adapter.DeclareConstants(Unit, UpDownConstants);
    // The empty table still declares the class, so the script side knows TCustomUpDown although it
    // has no members listed here. TCustomHotKey is treated the same way.
    declare(TCustomUpDown::StaticClass(), {});
    declare(TUpDown::StaticClass(), UpDownCreate);
    adapter.DeclareConstants(Unit, HotKeyConstants);
    declare(TCustomHotKey::StaticClass(), {});
    declare(THotKey::StaticClass(), HotKeyCreate);
    declare(TListColumn::StaticClass(), ListColumnMembers);
    declare(TListColumns::StaticClass(), ListColumnsMembers);
    adapter.DeclareConstants(Unit, DisplayConstants);
    declare(TListItem::StaticClass(), ListItemMembers);
    declare(TListItems::StaticClass(), ListItemsMembers);
    adapter.DeclareConstants(Unit, ListViewConstants);
    declare(TCustomListView::StaticClass(), ListViewMembers);
    declare(TListView::StaticClass(), ListViewCreate);
    adapter.DeclareConstants(Unit, AnimateConstants);
    declare(TAnimate::StaticClass(), AnimateMembers);
}

// Declares all the names in EventTypes with the one bridge class, which can serve them because it
// implements every one of their signatures.
void RegisterComCtrlsRichListEventTypes(TRAI2Adapter& adapter)
{
    DeclareBridgeTypes<TRAI2ComCtrlsRichEvent>(adapter, Unit, EventTypes);
}

// Works on the rtl registry and not on an adapter, so it doesn't depend on the two functions
// above.
void RegisterComCtrlsRichListRegistry()
{
    // The TCustom base classes are left out of this list, though scripts know them through the
    // declarations above. Registering a class here gives it no factory; that is done separately
    // below.
    rtl::RegisterClasses({TTrackBar::StaticClass(), TProgressBar::StaticClass(), TTextAttributes::StaticClass(),
                          TParaAttributes::StaticClass(), TRichEdit::StaticClass(), TUpDown::StaticClass(),
                          THotKey::StaticClass(), TListColumn::StaticClass(), TListColumns::StaticClass(),
                          TListItem::StaticClass(), TListItems::StaticClass(), TListView::StaticClass(),
                          TAnimate::StaticClass()});
    // Registers a function that makes a T with no arguments, so it fits only classes with a
    // default constructor that derive from TPersistent. The new object is returned as a raw
    // pointer, and whoever calls the factory must take charge of it.
    const auto factory = []<class T>() {
        rtl::RegisterClassFactory(T::StaticClass(), [] { return static_cast<rtl::TPersistent*>(new T); });
    };
    // The template argument can't be deduced, as the lambda has no parameters, hence the explicit
    // operator() form. The attribute classes, TListColumns, TListItem and TListItems are
    // registered above but get no factory; their script constructors take an owning object.
    factory.operator()<TTrackBar>();
    factory.operator()<TProgressBar>();
    factory.operator()<TRichEdit>();
    factory.operator()<TUpDown>();
    factory.operator()<THotKey>();
    factory.operator()<TListColumn>();
    factory.operator()<TListView>();
    factory.operator()<TAnimate>();
}
