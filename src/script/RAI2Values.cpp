/*
 * Carries out the parts of a script value that take more than copying a word, and turns objects,
 * classes, pointers, sets and records into values and back. FStore tells which union member is
 * alive, and its order matters: below stText lies a plain number or nothing, from stShared on a
 * shared pointer. The inline operators settle the simple cases and pass the rest to Assign, which
 * uses Replace, Release and ConstructFrom to end one member's life and begin another's.
 */
#include "script/RAI2Values.h"

#include "rtl/SysUtils.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

const std::string Variant::EmptyText;

void CheckStringLength(size_t length)
{
    // A length of exactly 268435456 still passes. AppendText calls this before it appends, so a
    // refused append leaves the text as it was.
    if (length > MaxStringLength)
        throw rtl::ERangeError("String too long: the limit is " + std::to_string(MaxStringLength) + " characters");
}

int KindNumber(TVarKind kind)
{
    if (kind == varByte)
        return 17;
    if (kind == varWord)
        return 18;
    return kind;
}

std::string VarTypeName(TVarKind kind)
{
    // The mask clears the array flag, so the recursion ends after one step: 0x2003 becomes "Array
    // " plus the name of kind 3, "Array Integer".
    if (kind & varArrayFlag)
        return "Array " + VarTypeName(kind & varTypeMask);
    switch (kind) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varObject: return "Object";
    case varClass: return "Class";
    case varPointer: return "Pointer";
    case varSet: return "Set";
    case varScriptArray: return "Array";
    case varRecord: return "Record";
    case varString: return "String";
    case varByte: return "Byte";
    case varWord: return "Word";
    default: return "Unknown";
    }
}

namespace {

// The longest text whose room a dropped value keeps.
constexpr size_t KeptRoom = 1024;

} // namespace

void Variant::ConstructFrom(const Variant& other)
{
    // Placement new, because no string or shared pointer lives in the union yet and assigning
    // would use a member that was never built. FStore must already be Other's.
    if (FStore == stText)
        new (&FText) std::string(other.FText);
    else
        new (&FShared) std::shared_ptr<void>(other.FShared);
}

void Variant::ConstructFrom(Variant&& other) noexcept
{
    // The source keeps its kind and store; its moved-from string or pointer stays alive until its
    // own destructor ends it.
    if (FStore == stText)
        new (&FText) std::string(std::move(other.FText));
    else
        new (&FShared) std::shared_ptr<void>(std::move(other.FShared));
}

// Ends the live string or share but leaves FStore alone, so the caller must build a new member or
// reset the store at once, or the destructor would end it again. Valid only from stText up.
void Variant::Release() noexcept
{
    if (FStore == stText)
        FText.~basic_string();
    else
        FShared.~shared_ptr();
}

void Variant::Assign(const Variant& other)
{
    if (FStore >= stShared && other.FStore >= stShared) {
        // Dropping the old share can free the array that Other is an element of, so kind and store
        // are read before the pointer is assigned.
        const TVarKind kind = other.FKind;
        const TStore store = other.FStore;
        FShared = other.FShared;  // takes its share before it lets go of its own
        FKind = kind;
        FStore = store;
    } else {
        // The copy is complete before anything is released, so a copy that throws leaves this
        // value unchanged.
        Replace(Variant(other));
    }
}

void Variant::Assign(Variant&& other) noexcept
{
    if (this == &other)
        return;
    // A text holds no other values, so Other cannot live inside this one and can still be read
    // after the move.
    if (FStore == stText && other.FStore == stText) {
        FText = std::move(other.FText);
        FKind = other.FKind;
    } else if (FStore >= stShared && other.FStore >= stShared) {
        const TVarKind kind = other.FKind;
        const TStore store = other.FStore;
        FShared = std::move(other.FShared);
        FKind = kind;
        FStore = store;
    } else if (FStore >= stShared) {
        // Releasing this share could free Other, so its payload moves to a temporary first. The
        // last branch holds no share here and passes Other on directly.
        Replace(Variant(std::move(other)));
    } else {
        Replace(std::move(other));
    }
}

void Variant::Replace(Variant&& other) noexcept
{
    if (FStore >= stText)
        Release();
    FKind = other.FKind;
    FStore = other.FStore;
    if (FStore < stText)
        FInt = other.FInt;
    else
        ConstructFrom(std::move(other));
}

void Variant::DropShared() noexcept
{
    // A short text's string stays built: the kind becomes Empty while FStore remains stText, so
    // the destructor still ends it and SetText can refill it. A capacity above 1024 is given back
    // instead, lest one long text hold its memory.
    if (FStore == stText && FText.capacity() <= KeptRoom) {
        FText.clear();
        FKind = varEmpty;
        return;
    }
    Release();
    FKind = varEmpty;
    FStore = stNone;
    FInt = 0;
}

void Variant::SetText(std::string_view text)
{
    if (FStore == stText) {
        FText.assign(text);
    } else {
        // The view may point into storage that the release below frees, so the text is copied
        // first.
        std::string t(text);
        if (FStore >= stShared)
            Release();
        new (&FText) std::string(std::move(t));
        FStore = stText;
    }
    FKind = varString;
}

Variant Variant::OleStr(std::string v) { return Variant(varOleStr, std::move(v)); }

Variant Variant::Array(std::shared_ptr<TRAI2Array> a) { return Variant(varScriptArray, stArray, std::move(a)); }

Variant Variant::Record(std::shared_ptr<TRAI2RecHolder> r) { return Variant(varRecord, stRecord, std::move(r)); }

Variant Variant::VarArray(TVarKind elementKind, std::shared_ptr<const TVarArray> a)
{
    // Element kind varInteger gives 0x2000 | 3 = 0x2003. The const is cast off because FShared
    // holds plain void; VarArrayRef puts it back.
    return Variant(static_cast<TVarKind>(varArrayFlag | (elementKind & varTypeMask)), stVarArray,
                   std::const_pointer_cast<TVarArray>(std::move(a)));
}

Variant Variant::Dispatch(std::shared_ptr<IRAI2Dispatch> d) { return Variant(varDispatch, stDispatch, std::move(d)); }

std::shared_ptr<TRAI2Array> Variant::ArrayRef() const { return Shared<TRAI2Array>(stArray); }

std::shared_ptr<TRAI2RecHolder> Variant::RecordRef() const { return Shared<TRAI2RecHolder>(stRecord); }

std::shared_ptr<const TVarArray> Variant::VarArrayRef() const { return Shared<const TVarArray>(stVarArray); }

std::shared_ptr<IRAI2Dispatch> Variant::DispatchRef() const { return Shared<IRAI2Dispatch>(stDispatch); }

Variant Variant::Relabelled(TVarKind kind) const
{
    // Nothing is converted or range-checked. The accessors go by FStore, so a kind of another
    // storage would leave the label and the payload at odds.
    Variant v = *this;
    v.FKind = kind;
    return v;
}

void ObjectToVariant(rtl::TObject* obj, Variant& v, rtl::TObjectOwner owner)
{
    v = Variant::Object(rtl::RegisterObject(obj, owner));
}

rtl::TObject* VariantToObject(const Variant& v)
{
    // Without the kind test an Integer's number would be looked up as an object id.
    return v.Kind() == varObject ? rtl::FindObject(static_cast<rtl::TObjectId>(v.Payload())) : nullptr;
}

void ClassToVariant(rtl::TClass cls, Variant& v) { v = Variant::Class(rtl::ClassToId(cls)); }

rtl::TClass VariantToClass(const Variant& v)
{
    return v.Kind() == varClass ? rtl::IdToClass(static_cast<int32_t>(v.Payload())) : nullptr;
}

void PointerToVariant(uint64_t p, Variant& v) { v = Variant::Pointer(p); }

uint64_t VariantToPointer(const Variant& v)
{
    // An address of 2^63 or more sits in the payload as a negative number; the cast back restores
    // it exactly.
    return v.Kind() == varPointer ? static_cast<uint64_t>(v.Payload()) : 0;
}

void SetToVariant(uint32_t bits, Variant& v) { v = Variant::Set(bits); }

uint32_t VariantToSet(const Variant& v)
{
    if (!v.IsVarArray())
        return v.Kind() == varSet ? static_cast<uint32_t>(v.Payload())
                                  : static_cast<uint32_t>(VarToInteger(v));
    uint32_t bits = 0;
    // Elements 1 and 3 give 2 | 8 = 10. The mask keeps the shift below 32: 33 lands on bit 1, -1
    // on bit 31.
    if (const auto a = v.VarArrayRef())
        for (const Variant& item : a->Items)
            if (!item.IsEmpty())
                bits |= 1u << (VarToInteger(item) & 31);
    return bits;
}

void RecordToVariant(std::string typeName, std::shared_ptr<void> data, Variant& v)
{
    // RecordDef stays null here; only the name and the data block are filled in.
    auto holder = std::make_shared<TRAI2RecHolder>();
    holder->RecordTypeName = std::move(typeName);
    holder->Rec = std::move(data);
    v = Variant::Record(std::move(holder));
}

void* VariantToRecord(const Variant& v)
{
    const auto holder = v.Kind() == varRecord ? v.RecordRef() : nullptr;
    return HolderToRecord(holder.get());
}

void* HolderToRecord(const TRAI2RecHolder* holder)
{
    // Values of other kinds arrive here as a null holder. The pointer returned below owns nothing
    // and lasts only as long as some share of the block does.
    if (!holder)
        RaiseScriptError(ieRecordRequired, -1);
    return holder->Rec.get();
}

TRAI2RecField MakeRecordField(std::string identifier, int32_t offset, TVarKind typ)
{
    return TRAI2RecField{std::move(identifier), offset, typ};
}

TVarKind TypeNameToKind(std::string_view name)
{
    struct Entry {
        std::string_view Name;
        TVarKind Kind;
    };
    static constexpr Entry table[] = {
        {"integer", varInteger},   {"longint", varInteger},  {"dword", varInteger},
        {"word", varWord},     {"smallint", varSmallint}, {"byte", varByte},
        {"wordbool", varBoolean},  {"boolean", varBoolean},  {"bool", varBoolean},
        {"string", varString},     {"PChar", varString},     {"ANSIString", varString},
        {"ShortString", varString}, {"double", varDouble},   {"tdatetime", varDate},
        {"tobject", varObject},
    };
    for (const Entry& e : table)
        if (rtl::SameText(e.Name, name))
            return e.Kind;
    // An unknown name thus yields the kind that TRAI2VarList treats as taking any value.
    return varEmpty;
}

Variant KindDefault(TVarKind kind)
{
    // The value's own kind can differ from the declared one: a Byte variable starts as Integer 0,
    // a Currency one as Double 0.
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varByte: return Variant(int32_t(0));
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: return Variant(0.0);
    case varOleStr:
    case varString: return Variant(std::string());
    case varBoolean: return Variant(false);
    case varVariant: return Variant::Null();
    case varObject: return Variant::Object(0);
    case varScriptArray:
    case varRecord: return Variant::Null();
    default:
        // Array kinds combine the flag with an element kind, so they are caught here and not by a
        // case label.
        if (kind & varArrayFlag)
            return Variant::Null();
        return VarAsType(Variant(), kind);
    }
}

void FinalizeValue(Variant& v) noexcept { v = Variant::Null(); }
