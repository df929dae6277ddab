#include "script/RAI2Values.h"

#include "rtl/SysUtils.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace {

const std::string EmptyText;

} // namespace

void CheckStringLength(size_t length)
{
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

Variant Variant::Null()
{
    Variant v;
    v.FKind = varNull;
    return v;
}

Variant Variant::OleStr(std::string v)
{
    return Variant(varOleStr, std::in_place_type<std::string>, std::move(v));
}

Variant Variant::Array(std::shared_ptr<TRAI2Array> a)
{
    return Variant(varScriptArray, std::in_place_type<std::shared_ptr<TRAI2Array>>, std::move(a));
}

Variant Variant::Record(std::shared_ptr<TRAI2RecHolder> r)
{
    return Variant(varRecord, std::in_place_type<std::shared_ptr<TRAI2RecHolder>>, std::move(r));
}

Variant Variant::VarArray(TVarKind elementKind, std::shared_ptr<const TVarArray> a)
{
    return Variant(static_cast<TVarKind>(varArrayFlag | (elementKind & varTypeMask)),
                   std::in_place_type<std::shared_ptr<const TVarArray>>, std::move(a));
}

Variant Variant::Dispatch(std::shared_ptr<IRAI2Dispatch> d)
{
    return Variant(varDispatch, std::in_place_type<std::shared_ptr<IRAI2Dispatch>>, std::move(d));
}

int64_t Variant::Payload() const
{
    if (const auto* d = Get<std::shared_ptr<IRAI2Dispatch>>())
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(d->get()));
    return FStore == stInt ? FInt : 0;
}

double Variant::FloatValue() const { return FStore == stFloat ? FFloat : 0; }

const std::string& Variant::Text() const
{
    const std::string* v = Get<std::string>();
    return v ? *v : EmptyText;
}

std::shared_ptr<TRAI2Array> Variant::ArrayRef() const
{
    const auto* v = Get<std::shared_ptr<TRAI2Array>>();
    return v ? *v : nullptr;
}

std::shared_ptr<TRAI2RecHolder> Variant::RecordRef() const
{
    const auto* v = Get<std::shared_ptr<TRAI2RecHolder>>();
    return v ? *v : nullptr;
}

std::shared_ptr<const TVarArray> Variant::VarArrayRef() const
{
    const auto* v = Get<std::shared_ptr<const TVarArray>>();
    return v ? *v : nullptr;
}

std::shared_ptr<IRAI2Dispatch> Variant::DispatchRef() const
{
    const auto* v = Get<std::shared_ptr<IRAI2Dispatch>>();
    return v ? *v : nullptr;
}

Variant Variant::Relabelled(TVarKind kind) const
{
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
    return v.Kind() == varPointer ? static_cast<uint64_t>(v.Payload()) : 0;
}

void SetToVariant(uint32_t bits, Variant& v) { v = Variant::Set(bits); }

uint32_t VariantToSet(const Variant& v)
{
    if (!v.IsVarArray())
        return v.Kind() == varSet ? static_cast<uint32_t>(v.Payload())
                                  : static_cast<uint32_t>(VarToInteger(v));
    uint32_t bits = 0;
    if (const auto a = v.VarArrayRef())
        for (const Variant& item : a->Items)
            if (!item.IsEmpty())
                bits |= 1u << (VarToInteger(item) & 31);
    return bits;
}

void RecordToVariant(std::string typeName, std::shared_ptr<void> data, Variant& v)
{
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
    return varEmpty;
}

Variant KindDefault(TVarKind kind)
{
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
        if (kind & varArrayFlag)
            return Variant::Null();
        return VarAsType(Variant(), kind);
    }
}

void FinalizeValue(Variant& v) noexcept { v = Variant::Null(); }
