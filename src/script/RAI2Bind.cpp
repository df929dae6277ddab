/*
 * Unpacks and checks script values for library functions and boxes their results, raising script
 * or runtime errors for values that do not fit. Object arguments are resolved through their ids,
 * and class arguments are checked against a base class. Memory blocks live in one process-wide
 * table under tagged numbers, so a script pointer is looked up there instead of being followed.
 * NewBlock and FreeBlock keep that table and its byte total in step, and ReadRaw and WriteRaw go
 * through FindBlock before trying strings and numbers. The last part copies search records to and
 * from their script form.
 */
#include "script/RAI2Bind.h"

#include <cstring>
#include <map>

#include "rtl/Classes.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Expression.h"

namespace bind {

// Takes the first byte of the value's text, so the number 42 gives '4'; an empty text has none and
// raises the range error.
char CharOf(const Variant& v)
{
    const std::string s = VarToString(v);
    if (s.empty())
        RaiseRangeError();
    return s[0];
}

// The payload of a currency value is the scaled integer itself; FormatArgs divides the same
// payload by CurrencyScale to get the amount.
rtl::Currency CurrencyOf(const Variant& v) { return VarAsType(v, varCurrency).Payload(); }

namespace {

std::vector<rtl::FormatArg> FormatArgs(std::span<const Variant> items)
{
    std::vector<rtl::FormatArg> out;
    out.reserve(items.size());
    for (const Variant& v : items) {
        switch (v.Kind()) {
        case varSingle:
        case varDouble:
        case varDate: out.emplace_back(v.FloatValue()); break;
        case varCurrency: out.emplace_back(double(v.Payload()) / double(rtl::CurrencyScale)); break;
        case varString:
        case varOleStr: out.emplace_back(v.Text()); break;
        case varPointer:
        case varObject:
            // The number is passed as an address to be formatted, not followed.
            out.emplace_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(v.Payload())));
            break;
        default: out.emplace_back(int64_t(VarToInteger(v))); break;
        }
    }
    return out;
}

} // namespace

std::vector<rtl::FormatArg> ArgOpenList(const TArgs& args, int i)
{
    const Variant& list = Arg(args, i);
    // A value that is not an array counts as a list of one. The reference held here keeps the
    // items alive while the span points into them.
    if (const auto a = list.IsVarArray() ? list.VarArrayRef() : nullptr) {
        std::span<const Variant> items = a->Items;
        // The last element is dropped just when it is empty; ArgOpenArray drops it whatever it
        // holds.
        if (!items.empty() && items.back().IsEmpty())
            items = items.first(items.size() - 1);  // the spare element behind the last
        return FormatArgs(items);
    }
    return FormatArgs(std::span<const Variant>(&list, 1));
}

std::vector<rtl::FormatArg> ArgOpenArray(const TArgs& args, int i)
{
    const Variant& list = Arg(args, i);
    // The mask decides which error a non-array gets: kind number 9 gives 9 & 0x14 = 0 and a script
    // type mismatch, while a kind with one of the bits set goes on to the variant error below.
    if ((KindNumber(list.Kind()) & 0x14) == 0)
        RaiseScriptError(ieTypeMismatch, -1);
    const auto a = list.IsVarArray() ? list.VarArrayRef() : nullptr;
    if (!a)
        throw rtl::EVariantError("Variant is not an array");
    // Up to the high bound: the spare element of a bracketed array is left out.
    const size_t count = a->Items.empty() ? 0 : a->Items.size() - 1;
    if (count > size_t(MaxArgs))
        RaiseRangeError();
    return FormatArgs(std::span<const Variant>(a->Items).first(count));
}

HeldText HeldOther(const Variant& v) { return HeldText{nullptr, VarToString(v)}; }

Variant WholeNumber(int64_t v)
{
    // 2147483647 stays an integer and 2147483648 becomes a double. Beyond 2^53 a double no longer
    // holds every whole number, so larger values are refused rather than rounded.
    if (v >= INT32_MIN && v <= INT32_MAX)
        return Variant(int32_t(v));
    constexpr int64_t exact = int64_t(1) << 53;
    if (v < -exact || v > exact)
        RaiseRangeError();
    return Variant(double(v));
}

Variant WholeNumber(double v)
{
    // Written as a negated comparison so that NaN, which compares false, is refused too. The bound
    // also keeps the cast below defined; the cast drops a fraction, so -1.5 gives -1.
    if (!(std::fabs(v) <= 9007199254740992.0))
        RaiseRangeError();
    return WholeNumber(int64_t(v));
}

// ---- objects and classes ---------------------------------------------------------

rtl::TObject* ObjectOf(const Variant& v, rtl::TClass cls)
{
    switch (v.Kind()) {
    case varEmpty: return nullptr;
    case varObject: {
        if (v.Payload() == 0)
            return nullptr;
        rtl::TObject* obj = VariantToObject(v);
        // A nonzero reference that yields no object raises the invalid pointer error, before the
        // class is asked for.
        if (!obj)
            RaiseInvalidPointer();
        if (!obj->InheritsFrom(cls))
            RaiseInvalidCast();
        return obj;
    }
    case varPointer:
    case varInteger:
        // Zero as a pointer or integer stands for no object; other numbers are an invalid cast.
        if (v.Payload() == 0)
            return nullptr;
        break;
    default: break;
    }
    RaiseInvalidCast();
}

void RaiseNoObject() { throw rtl::EAccessViolation("Access violation: no object"); }

rtl::TClass ClassArg(const TArgs& args, int i, rtl::TClass base)
{
    const Variant& v = Arg(args, i);
    // A value of another kind and an empty class reference both end as nullptr, so one test below
    // refuses them.
    const rtl::TClass cls = v.Kind() == varClass ? VariantToClass(v) : nullptr;
    if (!cls || !rtl::TObject::ClassInheritsFrom(cls, base))
        RaiseInvalidCast();
    return cls;
}

uint64_t ReferenceOf(const Variant& v)
{
    switch (v.Kind()) {
    case varEmpty: return 0;
    case varObject:
        // An object reference must still resolve to an object, whereas a pointer is returned
        // unchecked. An integer is accepted just as 0.
        if (v.Payload() != 0 && !VariantToObject(v))
            RaiseInvalidPointer();
        return uint64_t(v.Payload());
    case varPointer: return uint64_t(v.Payload());
    case varInteger:
        if (v.Payload() == 0)
            return 0;
        break;
    default: break;
    }
    RaiseInvalidCast();
}

void ScriptObjectResult(rtl::TObject* obj, TArgs& args, Variant& result)
{
    // This comes first because it puts the object's id into result, from which the two steps below
    // read it.
    ObjectToVariant(obj, result, rtl::TObjectOwner::Script);
    // An object that registered itself when it was made (a control, for its
    // widget's events) is the script's all the same.
    rtl::SetObjectOwner(rtl::TObjectId(result.Payload()), rtl::TObjectOwner::Script);
    // With no caller to adopt it, the object is still marked as the script's.
    if (args.Caller)
        args.Caller->AdoptObject(rtl::TObjectId(result.Payload()));
}

void AssignPersistent(Variant&, TArgs& args)
{
    rtl::TPersistent& self = Self<rtl::TPersistent>(args);
    self.Assign(AssignSource<rtl::TPersistent>(Arg(args, 0), self.ClassName()));
}

void RaiseMemberNotImplemented(const char* className, const TArgs& args)
{
    RaiseNotImplemented(std::string(className) + "." + args.Identifier);
}

Variant ByteResult(int64_t v)
{
    // Out-of-range values raise instead of wrapping: 256 does not become 0.
    if (v < 0 || v > 0xFF)
        RaiseRangeError();
    return Variant::Byte(uint8_t(v));
}

Variant WordResult(int64_t v)
{
    if (v < 0 || v > 0xFFFF)
        RaiseRangeError();
    return Variant::Word(uint16_t(v));
}

int64_t ArgInt64(const TArgs& args, int i)
{
    const Variant& v = Arg(args, i);
    switch (v.Kind()) {
    case varSingle:
    case varDouble:
    case varCurrency: {
        const double d = VarToDouble(v);
        // The counterpart of WholeNumber: 3000000000.0 is accepted as a whole number beyond 32
        // bits, while 2.5, NaN and values beyond 2^53 raise the range error.
        if (!(std::fabs(d) <= 9007199254740992.0) || d != std::trunc(d))
            RaiseRangeError();
        return int64_t(d);
    }
    default: return VarToInteger(v);
    }
}

void DeclareLibraryUnits(TRAI2Adapter& adapter)
{
    static const char* const units[] = {"System",   "Windows",  "SysUtils", "Classes", "Graphics",
                                        "Controls", "IH_Controls", "StdCtrls", "ComCtrls", "Extctrls",
                                        "Forms",    "Dialogs",  "Menus",    "inifiles"};
    for (const char* unit : units)
        if (!adapter.ExtUnitList.FindFirst(unit))
            adapter.DeclareExternalUnit(unit);
}

// ---- memory blocks -------------------------------------------------------------

namespace {

// Block pointers carry this tag in their top bits; nothing else makes one.
constexpr uint64_t BlockTag = uint64_t(0x4B56) << 48;

struct Blocks {
    // Map nodes do not move, so the pointer FindBlock returns stays valid while other blocks come
    // and go, until its own block is freed.
    std::map<uint64_t, std::vector<uint8_t>> Live;
    // Counts up and is not lowered when a block is freed.
    uint64_t Last = 0;
    // The sum of the sizes of the blocks in Live, checked against the overall limit.
    int64_t Bytes = 0;
};

Blocks& AllBlocks()
{
    static Blocks blocks;
    return blocks;
}

} // namespace

Variant NewBlock(int64_t size)
{
    Blocks& b = AllBlocks();
    // Both limits are tested before anything changes, so a refused request leaves the table and
    // the counter as they were.
    if (size < 0 || size > MaxBlockBytes || b.Bytes + size > MaxBlocksBytes)
        RaiseRangeError();
    // The first block is the tag with number 1. As numbers are not reused, a pointer to a freed
    // block fails the look-up instead of reaching a newer one. A block of size 0 gets a number of
    // its own too.
    const uint64_t id = BlockTag | ++b.Last;
    b.Live.emplace(id, std::vector<uint8_t>(size_t(size), 0));
    b.Bytes += size;
    return Variant::Pointer(id);
}

std::vector<uint8_t>* FindBlock(const Variant& pointer)
{
    if (pointer.Kind() != varPointer)
        return nullptr;
    auto& live = AllBlocks().Live;
    // Matches the start of a block exactly: a pointer with an offset added, a nil pointer and a
    // freed one all give nullptr.
    const auto it = live.find(uint64_t(pointer.Payload()));
    return it == live.end() ? nullptr : &it->second;
}

bool FreeBlock(const Variant& pointer)
{
    std::vector<uint8_t>* block = FindBlock(pointer);
    if (!block)
        return false;
    // The size must be read before the erase, which destroys the vector. A second call for the
    // same pointer returns false and leaves the total alone.
    AllBlocks().Bytes -= int64_t(block->size());
    AllBlocks().Live.erase(uint64_t(pointer.Payload()));
    return true;
}

size_t BlockCount() { return AllBlocks().Live.size(); }

namespace {

// Bytes an ordinal kind keeps in its payload; 0 for kinds raw routines leave alone.
int PayloadBytes(TVarKind kind)
{
    switch (kind) {
    case varByte: return 1;
    case varSmallint:
    case varWord: return 2;
    case varInteger: return 4;
    case varDouble:
    case varCurrency: return 8;
    default: return 0;
    }
}

} // namespace

std::vector<uint8_t> ReadRaw(const Variant& v, int count)
{
    if (count < 0)
        RaiseRangeError();
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t ordinal = 0;
    double real = 0;
    if (const std::vector<uint8_t>* block = FindBlock(v)) {
        data = block->data();
        size = block->size();
    } else if (v.IsString()) {
        data = reinterpret_cast<const uint8_t*>(v.Text().data());
        size = v.Text().size();
    } else if (v.Kind() == varDouble) {
        real = v.FloatValue();
        data = reinterpret_cast<const uint8_t*>(&real);
        size = sizeof real;
    } else if (PayloadBytes(v.Kind()) > 0) {
        // The bytes come from the start of the 64-bit copy, which are the low ones on a
        // little-endian machine: 258 read with a count of 2 gives 2, 1.
        ordinal = v.Payload();
        data = reinterpret_cast<const uint8_t*>(&ordinal);
        size = size_t(PayloadBytes(v.Kind()));
    }
    // A value without a raw form has size 0 here, so it passes just for a count of 0 and gives an
    // empty result.
    if (size_t(count) > size)
        RaiseRangeError();
    return std::vector<uint8_t>(data, data + count);
}

void WriteRaw(Variant& v, const std::vector<uint8_t>& bytes)
{
    if (std::vector<uint8_t>* block = FindBlock(v)) {
        // Fewer bytes than the block holds are fine; the rest of the block keeps its content.
        if (bytes.size() > block->size())
            RaiseRangeError();
        std::copy(bytes.begin(), bytes.end(), block->begin());
        return;
    }
    if (v.IsString()) {
        // The bytes are written into a copy, which then replaces the value with its string kind
        // kept. The length does not change, so the text cannot grow this way.
        std::string text = v.Text();
        if (bytes.size() > text.size())
            RaiseRangeError();
        std::memcpy(text.data(), bytes.data(), bytes.size());
        v = v.Kind() == varOleStr ? Variant::OleStr(std::move(text)) : Variant(std::move(text));
        return;
    }
    const int width = PayloadBytes(v.Kind());
    // A kind without a raw form is refused here even for zero bytes, unlike in ReadRaw.
    if (width == 0 || bytes.size() > size_t(width))
        RaiseRangeError();
    if (v.Kind() == varDouble) {
        double real = v.FloatValue();
        std::memcpy(&real, bytes.data(), bytes.size());
        v = Variant(real);
        return;
    }
    int64_t ordinal = v.Payload();
    // Starting from the old payload keeps the bytes not written: on a little-endian machine, one
    // byte FF into 0x01020304 gives 0x010203FF.
    std::memcpy(&ordinal, bytes.data(), bytes.size());
    // Rebuilding by kind cuts the number to its width and restores the sign: bytes FF FF make a
    // Smallint -1 but a Word 65535. The default case is varInteger, since PayloadBytes has already
    // sorted out the rest.
    switch (v.Kind()) {
    case varByte: v = Variant::Byte(uint8_t(ordinal)); break;
    case varSmallint: v = Variant::Smallint(int16_t(ordinal)); break;
    case varWord: v = Variant::Word(uint16_t(ordinal)); break;
    case varCurrency: v = Variant::Currency(ordinal); break;
    default: v = Variant(int32_t(ordinal)); break;
    }
}

// ---- records ---------------------------------------------------------------

void RaiseRecordRequired() { RaiseScriptError(ieRecordRequired, -1); }

void StoreSearchRec(TSearchRecBlock& block, const rtl::TSearchRec& f, bool found)
{
    // Checked before block is touched: a file whose size does not fit 32 bits raises and leaves
    // the old record whole.
    if (found && f.Size > INT32_MAX)
        RaiseRangeError();
    TSearchRecBlock stored;
    stored.ExcludeAttr = f.ExcludeAttr;
    stored.FindHandle = f.FindHandle;
    // When nothing was found, the file's fields go back to their defaults, but the handle and
    // ExcludeAttr are kept because they belong to the search, not to the file.
    if (found) {
        stored.Time = f.Time;
        stored.Size = int32_t(f.Size);
        stored.Attr = f.Attr;
        stored.Name = f.Name;
    }
    block = std::move(stored);
}

rtl::TSearchRec LoadSearchRec(const TSearchRecBlock& block)
{
    rtl::TSearchRec f;
    f.Time = block.Time;
    f.Size = block.Size;
    f.Attr = block.Attr;
    f.Name = block.Name;
    // These two carry the state of the search, so it can be continued or closed from the script's
    // record.
    f.ExcludeAttr = block.ExcludeAttr;
    f.FindHandle = block.FindHandle;
    return f;
}

} // namespace bind
