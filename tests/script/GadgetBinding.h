// A small host class for scripts, bound through every road of the name
// registry: published properties of each kind (with an event), a getter and
// a setter that share a published name, indexed and default-indexed
// members, constructors and class members, direct getters, a record type
// with fields of each stored kind and record members, casts and by-reference
// arguments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "StatementSupport.h"
#include "rtl/Methods.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Event.h"

namespace gadgets {

// The partner and both events are held as object ids, not pointers, so they own nothing and are
// looked up with rtl::FindObject whenever they are read. The constructor and destructor keep the
// count in Live in step, which lets scripts see whether gadgets were freed.
class TGadget : public rtl::TObject {
    RTL_CLASS_PUBLISHED(TGadget, rtl::TObject)
public:
    TGadget() { ++Live(); }
    ~TGadget() override { --Live(); }
    static rtl::TPropertyTable PublishedProperties();
    // Returns a reference so that the constructor and destructor can change the count in place. As
    // a static inside an inline member function, it is one counter for the whole program, however
    // many units include this header.
    static int& Live()
    {
        static int live = 0;
        return live;
    }

    // Calls the script routine set to OnChange, when it still lives.
    void Change()
    {
        // The cast gives null both when the lookup finds nothing and when the id belongs to some
        // other class of object, so Change does nothing in either case.
        if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(rtl::FindObject(OnChange)))
            m->Notify(this);
    }

    std::string Name;
    int32_t Size = 0;
    double Ratio = 0;
    bool Visible = false;
    char Letter = 'a';
    uint32_t Options = 0;
    rtl::TObjectId Partner = 0;
    rtl::TObjectId OnChange = 0;
    rtl::TObjectId OnOther = 0;
    // Starts as four empty strings, so indexes 0 to 3 pass ItemIndex until something resizes the
    // vector.
    std::vector<std::string> Items = std::vector<std::string>(4);
    // Raised by the "Size" setter row in Register and not by the published property's writer, so
    // the count tells which of the two an assignment went through.
    int SizeSetterCalls = 0;
};

// Adds no members. It exists for its own class reference, which Create compares against to choose
// what to build.
class TGadgetChild : public TGadget {
    RTL_CLASS(TGadgetChild, TGadget)
};

// The record block of TPair, laid out by its fields' offsets.
struct TPairBlock {
    // A real std::string, so a block has to be constructed and destroyed properly; copying its raw
    // bytes would leave two blocks sharing one buffer.
    std::string Key;
    int32_t Value;
    // Bound as varBoolean in Register although it takes a full 32 bits here.
    int32_t Flag;
    int16_t Small;
    double Weight;
    int32_t Opaque;
};

// Each row gives a name, a kind, a type name, a reader and, except for the read-only Serial, a
// writer. The accessors use static_cast without a check, so they must be handed a TGadget or a
// descendant.
inline rtl::TPropertyTable TGadget::PublishedProperties()
{
    using K = rtl::TTypeKind;
    using V = rtl::TPropValue;
    // The array is static, so its rows outlive the call. Letter is read through unsigned char, so
    // the byte 0xFF becomes ordinal 255 and not -1 where char is signed. Object and event rows
    // translate between ids and pointers: the writer registers the object and stores its id, the
    // reader finds it again.
    static const rtl::TPropInfo props[] = {
        {"Name", K::tkLString, "string", [](const rtl::TObject* o, V& v) { v.Text = static_cast<const TGadget*>(o)->Name; },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Name = v.Text; }},
        {"Size", K::tkInteger, "Integer",
         [](const rtl::TObject* o, V& v) { v.Ordinal = static_cast<const TGadget*>(o)->Size; },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Size = static_cast<int32_t>(v.Ordinal); }},
        {"Ratio", K::tkFloat, "Double", [](const rtl::TObject* o, V& v) { v.Float = static_cast<const TGadget*>(o)->Ratio; },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Ratio = v.Float; }},
        {"Visible", K::tkEnumeration, "Boolean",
         [](const rtl::TObject* o, V& v) { v.Ordinal = static_cast<const TGadget*>(o)->Visible; },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Visible = v.Ordinal != 0; }},
        {"Letter", K::tkChar, "Char",
         [](const rtl::TObject* o, V& v) { v.Ordinal = static_cast<unsigned char>(static_cast<const TGadget*>(o)->Letter); },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Letter = static_cast<char>(v.Ordinal); }},
        {"Options", K::tkSet, "TOptions",
         [](const rtl::TObject* o, V& v) { v.Ordinal = static_cast<const TGadget*>(o)->Options; },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Options = static_cast<uint32_t>(v.Ordinal); }},
        {"Partner", K::tkClass, "TGadget",
         [](const rtl::TObject* o, V& v) { v.Object = rtl::FindObject(static_cast<const TGadget*>(o)->Partner); },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->Partner = rtl::RegisterObject(v.Object); }},
        {"Serial", K::tkInteger, "Integer",
         [](const rtl::TObject* o, V& v) { v.Ordinal = rtl::RegisterObject(const_cast<rtl::TObject*>(o)); }},
        {"OnChange", K::tkMethod, "TNotifyEvent",
         [](const rtl::TObject* o, V& v) { v.Object = rtl::FindObject(static_cast<const TGadget*>(o)->OnChange); },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->OnChange = rtl::RegisterObject(v.Object); }},
        {"OnOther", K::tkMethod, "TOtherEvent",
         [](const rtl::TObject* o, V& v) { v.Object = rtl::FindObject(static_cast<const TGadget*>(o)->OnOther); },
         [](rtl::TObject* o, const V& v) { static_cast<TGadget*>(o)->OnOther = rtl::RegisterObject(v.Object); }},
    };
    return props;
}

// ---- callbacks ----

inline TGadget& Self(TArgs& args)
{
    // Throwing here, for a null object as well as for one of another class, lets the callbacks use
    // the returned reference without a test of their own.
    auto* g = dynamic_cast<TGadget*>(VariantToObject(args.Obj));
    if (!g)
        throw rtl::Exception("not a gadget");
    return *g;
}

// Shared by the named and the default Items accessors, so all four apply the same bounds. With
// four items, index 3 passes while 4 and -1 raise.
inline size_t ItemIndex(TArgs& args)
{
    const int32_t i = VarToInteger(args.Values[0]);
    // The size is cast to a signed type and negatives are refused before the cast to size_t, which
    // would turn -1 into a huge index. The code relies on RaiseRangeError not returning.
    if (i < 0 || i >= static_cast<int32_t>(Self(args).Items.size()))
        RaiseRangeError();
    return static_cast<size_t>(i);
}

inline void Create(Variant& result, TArgs& args)
{
    // In a constructor call args.Obj carries a class reference, not an instance. One callback
    // therefore serves both classes: exactly TGadgetChild builds a child, and whatever else
    // arrives builds a TGadget. The result is handed over as owned by the script.
    const rtl::TClass cls = VariantToClass(args.Obj);
    rtl::TObject* g = cls == TGadgetChild::StaticClass() ? new TGadgetChild : new TGadget;
    ObjectToVariant(g, result, rtl::TObjectOwner::Script);
}

// The host's own gadget, which scripts may use but not free.
inline TGadget& HostGadget()
{
    // Built on the first call and shared from then on, so it adds one to Live for the rest of the
    // run, and changes a script makes to it are still there for the next script.
    static TGadget host;
    return host;
}

inline void Register(TRAI2Adapter& a)
{
    const rtl::TClass gadget = TGadget::StaticClass();
    a.DeclareExternalUnit("Gadgets");
    a.DeclareClass("Gadgets", gadget, "TGadget");
    a.DeclareClass("Gadgets", TGadgetChild::StaticClass(), "TGadgetChild");
    // Constructors are reached through exactly their class's reference.
    a.DeclareGetter(gadget, "Create", Create, 0, {}, varObject);
    a.DeclareGetter(TGadgetChild::StaticClass(), "Create", Create, 0, {}, varObject);
    // Reads the static count and ignores its arguments, so it needs no instance.
    a.DeclareClassGetter(gadget, "LiveCount", [](Variant& r, TArgs&) { r = Variant(TGadget::Live()); }, 0, {},
                         varInteger);
    // A getter row leaves the setter slot null and a setter row the getter slot. The "Size" getter
    // returns -1 as a telltale: a script that reads -1 reached this row and not the property. Join
    // puts Name between its arguments, so with Name "b", Join('a', 'c') gives "abc".
    const TRAI2MethodRow members[] = {
        // Shadowed by the published property of the same name.
        {TRAI2MethodKind::Getter, "Size", [](Variant& r, TArgs&) { r = Variant(-1); }, nullptr, 0, {}, varInteger},
        {TRAI2MethodKind::Setter, "Size", nullptr, [](const Variant&, TArgs& args) { ++Self(args).SizeSetterCalls; },
         0, {}, varEmpty},
        {TRAI2MethodKind::Getter, "ItemCount",
         [](Variant& r, TArgs& args) { r = Variant(static_cast<int32_t>(Self(args).Items.size())); }, nullptr, 0, {},
         varInteger},
        {TRAI2MethodKind::Getter, "Join",
         [](Variant& r, TArgs& args) { r = Variant(VarToString(args.Values[0]) + Self(args).Name + VarToString(args.Values[1])); },
         nullptr, 2, {varString, varString}, varString},
        {TRAI2MethodKind::Getter, "Change", [](Variant&, TArgs& args) { Self(args).Change(); }, nullptr, 0, {}, varEmpty},
        {TRAI2MethodKind::IndexedGetter, "Items",
         [](Variant& r, TArgs& args) { r = Variant(Self(args).Items[ItemIndex(args)]); }, nullptr, 1, {varInteger},
         varString},
        {TRAI2MethodKind::IndexedSetter, "Items", nullptr,
         [](const Variant& v, TArgs& args) { Self(args).Items[ItemIndex(args)] = VarToString(v); }, 1, {varInteger},
         varEmpty},
    };
    a.DeclareMethods(gadget, members);
    // The brackets tell the default index from the named one: with "x" stored at 1, g[1] reads
    // "[x]" and g.Items[1] reads "x".
    a.DeclareDefaultIndexedGetter(
        gadget, [](Variant& r, TArgs& args) { r = Variant("[" + Self(args).Items[ItemIndex(args)] + "]"); }, 1,
        {varInteger}, varString);
    // The added "!" marks the write in the same way: g[1] := 'x' stores "x!", which g[1] then
    // reads as "[x!]".
    a.DeclareDefaultIndexedSetter(
        gadget, [](const Variant& v, TArgs& args) { Self(args).Items[ItemIndex(args)] = VarToString(v) + "!"; }, 1,
        {varInteger});

    // Direct getters: the object and 32-bit words.
    const auto sum = [](rtl::TObject* self, const int32_t* words, int count) {
        // Starts from Size, so a call without words returns Size itself; Size 10 with the words 1,
        // 2 and 3 gives 16.
        int32_t total = static_cast<TGadget*>(self)->Size;
        for (int i = 0; i < count; ++i)
            total += words[i];
        return total;
    };
    a.DeclareDirectGetter(gadget, "SumWith", sum, 3, {varInteger, varSmallint, varBoolean}, varInteger, 1);
    // Both answers have bit 0x100 set, and the low byte alone holds the truth: Size 11 gives
    // 0x101, Size 10 gives 0x100. A caller that tested the whole word would take both for true.
    a.DeclareDirectGetter(gadget, "IsBig", [](rtl::TObject* self, const int32_t*, int) {
        return static_cast<int32_t>(static_cast<TGadget*>(self)->Size > 10 ? 0x100 | 1 : 0x100);
    }, 0, {}, varBoolean, 1);
    // This declaration and the next two reuse sum and vary just the declared signature: the last
    // argument, a string parameter, a string result. sum works on 32-bit words and has no handling
    // for text.
    a.DeclareDirectGetter(gadget, "WrongConvention", sum, 0, {}, varInteger, 0);
    a.DeclareDirectGetter(gadget, "TextArgument", sum, 1, {varString}, varInteger, 1);
    a.DeclareDirectGetter(gadget, "TextResult", sum, 0, {}, varString, 1);

    // The record type TPair.
    const TRAI2RecField fields[] = {
        MakeRecordField("Key", offsetof(TPairBlock, Key), varString),
        MakeRecordField("Value", offsetof(TPairBlock, Value), varInteger),
        MakeRecordField("Flag", offsetof(TPairBlock, Flag), varBoolean),
        MakeRecordField("Small", offsetof(TPairBlock, Small), varSmallint),
        MakeRecordField("Weight", offsetof(TPairBlock, Weight), varDouble),
        MakeRecordField("Opaque", offsetof(TPairBlock, Opaque), varPointer),
    };
    a.DeclareRecord("Gadgets", "TPair", sizeof(TPairBlock), fields, nullptr, nullptr, nullptr);
    a.DeclareRecordGetter("Gadgets", "TPair", "Total", [](Variant& r, TArgs& args) {
        const auto* p = static_cast<const TPairBlock*>(VariantToRecord(args.Obj));
        r = Variant(p->Value + p->Small);
    }, 0, {}, varInteger);
    // Writes through the pointer into the record's own block. Small keeps the low 16 bits:
    // assigning 70000 leaves Value at 70000 and Small at 4464, so Total then gives 74464.
    a.DeclareRecordSetter("Gadgets", "TPair", "Both", [](const Variant& v, TArgs& args) {
        auto* p = static_cast<TPairBlock*>(VariantToRecord(args.Obj));
        p->Value = VarToInteger(v);
        p->Small = static_cast<int16_t>(VarToInteger(v));
    }, 0, {});

    // HostGadget is passed without an owner, unlike the new Thing, which goes to the script. Bump
    // turns 1 into the text "2", so the caller gets a string back in an integer argument. The
    // global Size answers with a text of its own, which tells it from the gadget's members of that
    // name.
    const TRAI2FunctionRow functions[] = {
        {"HostGadget", [](Variant& r, TArgs&) { ObjectToVariant(&HostGadget(), r); }, 0, {}, varObject},
        {"Thing", [](Variant& r, TArgs&) { ObjectToVariant(new scripttest::TThing, r, rtl::TObjectOwner::Script); }, 0,
         {}, varObject},
        {"KindOf", [](Variant& r, TArgs& args) { r = Variant(KindNumber(args.Values[0].Kind())); }, 1, {varVariant},
         varInteger},
        // Leaves text in its by-reference integer argument.
        {"Bump", [](Variant&, TArgs& args) { args.Values[0] = Variant(rtl::IntToStr(VarToInteger(args.Values[0]) + 1)); },
         1, {varInteger | varByRef}, varEmpty},
        {"Size", [](Variant& r, TArgs&) { r = Variant("global Size"); }, 0, {}, varString},
    };
    a.DeclareFunctions("Gadgets", functions);
    DeclareNotifyEvent(a);
}

// A registry with the test host's names and the gadget binding.
inline TRAI2Adapter& Binding()
{
    static TRAI2Adapter binding;
    // An empty class list stands for "not filled yet", so the names are declared on the first call
    // alone. The host's names are assigned first and the gadget's are added to them. Callers share
    // one adapter, so whatever a test declares on it stays for later tests.
    if (binding.ClassList.Count() == 0) {
        binding.Assign(scripttest::Host());
        Register(binding);
    }
    return binding;
}

} // namespace gadgets
