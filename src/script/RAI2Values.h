// Script values: the value type that scripts and host bindings exchange, its
// kinds, and the marshalling of objects, classes, pointers, sets and records.
//
// The value model, fixed for the whole interpreter:
// - Strings are byte strings (std::string), as everywhere in the program;
//   kinds 8 (wide string) and 256 (string) hold the same bytes.
// - Arrays (kind 20), variant arrays (0x2000 + kind) and records (kind 21)
//   are shared by ownership (std::shared_ptr): copying a value shares the
//   storage and the last holder frees it, so nothing is freed twice and no
//   holder dangles. Finalizing a value only drops its share; it never raises.
//   Automation values (kind 9) share their dispatch interface the same way.
// - Objects and classes are never raw pointers in a value. An object value
//   holds an id of the runtime's live-object table (rtl::RegisterObject):
//   ids are never reused, the table records whether the script, the host or
//   the interpreter owns the object, and a destroyed object's id finds
//   nothing. A class value holds its descriptor's id (rtl::ClassToId). Id 0
//   is "no object" / "no class".
// - A pointer value (kind 18) holds an opaque address-sized number that the
//   interpreter never dereferences; nil is 0.
// - The documented numbering gives 17 to both the byte and the class kind and
//   18 to both the unsigned 16-bit and the pointer kind. Inside they are four
//   kinds (varByte, varWord are the extra two); KindNumber gives the
//   documented number. Byte and word values are plain numbers.
// - Integers are 32-bit. Integer overflow raises rtl::EIntOverflow, integer
//   division by zero rtl::EDivByZero, a float result out of range
//   rtl::EOverflow, x / 0 rtl::EZeroDivide and 0 / 0 rtl::EInvalidOp.
//   Conversions that fail raise rtl::EVariantTypeCastError, values out of the
//   target's range rtl::EVariantOverflowError, operands that do not combine
//   rtl::EVariantInvalidOpError; the evaluator reports these EVariantErrors as
//   error 53. Nothing is undefined behaviour.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/System.h"

using TVarKind = uint16_t;

// The longest string a script can make, in bytes: joining, appending,
// SetLength and Insert refuse to grow one past it, so that every length
// fits an Integer and no script holds the client for long.
constexpr size_t MaxStringLength = size_t(1) << 28;
// Raises ERangeError naming the limit when Length is past it.
void CheckStringLength(size_t length);

enum : TVarKind {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,  // scaled by 10000
    varDate = 7,      // days since 1899-12-30
    varOleStr = 8,
    varDispatch = 9,
    varBoolean = 11,
    varVariant = 12,  // any value (declared kinds only)
    varObject = 16,
    varClass = 17,
    varPointer = 18,
    varSet = 19,
    varScriptArray = 20,
    varRecord = 21,
    varString = 256,
    varByte = 0x1011,  // documented as 17
    varWord = 0x1012,  // documented as 18
    varArrayFlag = 0x2000,  // variant array of (kind & varTypeMask)
    varByRef = 0x4000,      // by-reference parameter; never set on a value
    varConstant = 0x8000,   // a declared constant, never assigned; never set on a value
    varTypeMask = 0x1FFF,
};

// The documented number of a kind (varByte 17, varWord 18, others as they are).
int KindNumber(TVarKind kind);
// The kind's name in conversion messages ("Integer", "String", ...).
std::string VarTypeName(TVarKind kind);

struct TRAI2Array;
struct TRAI2Record;
class IRAI2Dispatch;

// One record value: the record type's name, the type once bound, and the
// data block, which carries its own way of being freed.
struct TRAI2RecHolder {
    std::string RecordTypeName;
    std::shared_ptr<const TRAI2Record> RecordDef;
    std::shared_ptr<void> Rec;
};

// A field of a record type.
struct TRAI2RecField {
    std::string Identifier;
    int32_t Offset = 0;
    TVarKind Typ = varEmpty;
};

class Variant;

// The elements of a variant array, from LowBound up.
struct TVarArray {
    int32_t LowBound = 0;
    std::vector<Variant> Items;
};

class Variant {
public:
    Variant() noexcept : FInt(0) {}  // Empty
    // Numbers copy and move as plain words; texts and shares out of line.
    Variant(const Variant& other) : FKind(other.FKind), FStore(other.FStore), FInt(0)
    {
        if (FStore < stText)
            FInt = other.FInt;  // the float's bits as well
        else
            ConstructFrom(other);
    }
    Variant(Variant&& other) noexcept : FKind(other.FKind), FStore(other.FStore), FInt(0)
    {
        if (FStore < stText)
            FInt = other.FInt;
        else
            ConstructFrom(std::move(other));
    }
    ~Variant()
    {
        if (FStore >= stText)
            Release();
    }
    Variant& operator=(const Variant& other)
    {
        if (FStore < stText && other.FStore < stText) {
            CopyNumber(other);
        } else if (FStore == stText && other.FStore == stText) {
            FText = other.FText;  // into this text's room
            FKind = other.FKind;
        } else {
            Assign(other);
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept
    {
        if (FStore < stText && other.FStore < stText) {
            CopyNumber(other);
        } else if (FStore < stText && other.FStore == stText) {
            // A text into a value that holds none: its room moves over.
            FKind = other.FKind;
            FStore = stText;
            new (&FText) std::string(std::move(other.FText));
        } else {
            Assign(std::move(other));
        }
        return *this;
    }
    // Empty; the room of a short text is kept for the next text this value
    // takes (an Empty value reads as no text either way).
    void Drop() noexcept
    {
        if (FStore < stText)
            CopyNumber(Variant());
        else
            DropShared();
    }
    // Text as this value, a varString, in the room it has.
    void SetText(std::string_view text);
    Variant(int32_t v) : FKind(varInteger), FStore(stInt), FInt(v) {}
    Variant(bool v) : FKind(varBoolean), FStore(stInt), FInt(v) {}
    Variant(double v) : FKind(varDouble), FStore(stFloat), FFloat(v) {}
    Variant(const std::string& v) : FKind(varString), FStore(stText), FText(v) {}
    Variant(std::string&& v) : FKind(varString), FStore(stText), FText(std::move(v)) {}
    Variant(std::string_view v) : Variant(std::string(v)) {}
    Variant(const char* v) : Variant(std::string(v ? v : "")) {}

    static Variant Null()
    {
        Variant v;
        v.FKind = varNull;
        return v;
    }
    static Variant Smallint(int16_t v) { return Ordinal(varSmallint, v); }
    static Variant Byte(uint8_t v) { return Ordinal(varByte, v); }
    static Variant Word(uint16_t v) { return Ordinal(varWord, v); }
    static Variant Single(float v) { return Float(varSingle, v); }
    static Variant Date(double v) { return Float(varDate, v); }
    // Scaled by 10000.
    static Variant Currency(int64_t scaled) { return Ordinal(varCurrency, scaled); }
    static Variant OleStr(std::string v);
    static Variant Object(rtl::TObjectId id) { return Ordinal(varObject, id); }
    static Variant Class(int32_t classId) { return Ordinal(varClass, classId); }
    static Variant Pointer(uint64_t p) { return Ordinal(varPointer, static_cast<int64_t>(p)); }
    static Variant Set(uint32_t bits) { return Ordinal(varSet, bits); }
    static Variant Array(std::shared_ptr<TRAI2Array> a);
    static Variant Record(std::shared_ptr<TRAI2RecHolder> r);
    static Variant VarArray(TVarKind elementKind, std::shared_ptr<const TVarArray> a);
    // An automation value (kind 9), sharing the interface.
    static Variant Dispatch(std::shared_ptr<IRAI2Dispatch> d);

    TVarKind Kind() const { return FKind; }
    bool IsEmpty() const { return FKind == varEmpty; }
    bool IsNull() const { return FKind == varNull; }
    bool IsString() const { return FKind == varString || FKind == varOleStr; }
    bool IsVarArray() const { return (FKind & varArrayFlag) != 0; }

    // The raw payload of an ordinal-like kind (integers, Boolean, currency,
    // object and class ids, pointers, set bits) and the interface's address
    // of an automation value, so that comparisons see identity; 0 for any
    // other kind.
    int64_t Payload() const
    {
        if (FStore == stDispatch)
            return static_cast<int64_t>(reinterpret_cast<intptr_t>(FShared.get()));
        return FStore == stInt ? FInt : 0;
    }
    // An Integer value's number; false for any other kind.
    bool AsInteger(int32_t& v) const
    {
        if (FKind != varInteger || FStore != stInt)
            return false;
        v = static_cast<int32_t>(FInt);
        return true;
    }
    // The raw value of a float kind (single, double, date); 0 otherwise.
    double FloatValue() const { return FStore == stFloat ? FFloat : 0; }
    // The text of a string kind; empty otherwise.
    const std::string& Text() const { return FStore == stText ? FText : EmptyText; }
    // Appends More to the text of a varString value in place; false (the
    // value untouched) for any other kind.
    bool AppendText(const std::string& more)
    {
        if (FKind != varString || FStore != stText)
            return false;
        CheckStringLength(FText.size() + more.size());
        FText.append(more);
        return true;
    }
    std::shared_ptr<TRAI2Array> ArrayRef() const;
    std::shared_ptr<TRAI2RecHolder> RecordRef() const;
    std::shared_ptr<const TVarArray> VarArrayRef() const;
    std::shared_ptr<IRAI2Dispatch> DispatchRef() const;

    // The value with another kind of the same storage (ordinal to ordinal,
    // float to float, text to text); used by casts that keep the payload.
    Variant Relabelled(TVarKind kind) const;

private:
    // What the value holds: nothing, a number, a text, or a share of one of
    // the four kinds of shared storage (held as void, its type known by the
    // store).
    enum TStore : uint8_t { stNone, stInt, stFloat, stText, stShared, stArray = stShared, stRecord, stVarArray, stDispatch };
    static const std::string EmptyText;
    Variant(TVarKind kind, TStore store, std::shared_ptr<void> shared) : FKind(kind), FStore(store), FShared(std::move(shared)) {}
    Variant(TVarKind kind, std::string v) : FKind(kind), FStore(stText), FText(std::move(v)) {}
    Variant(TVarKind kind, int64_t v) : FKind(kind), FStore(stInt), FInt(v) {}
    Variant(TVarKind kind, double v) : FKind(kind), FStore(stFloat), FFloat(v) {}
    static Variant Ordinal(TVarKind kind, int64_t v) { return Variant(kind, v); }
    static Variant Float(TVarKind kind, double v) { return Variant(kind, v); }
    template <class T>
    std::shared_ptr<T> Shared(TStore store) const
    {
        return FStore == store ? std::static_pointer_cast<T>(FShared) : nullptr;
    }
    // With Kind and store set, the payload of Other (a text or a share).
    void ConstructFrom(const Variant& other);
    void ConstructFrom(Variant&& other) noexcept;
    // The assignments the operators do not take in line: a share on either
    // side, a text and a number, a text moved over a text. Other may live in storage this value
    // frees (an element of an array it holds): what is read of it is read
    // first.
    void Assign(const Variant& other);
    void Assign(Variant&& other) noexcept;
    // Other's kind and payload over this value's, which holds no share Other lives in.
    void Replace(Variant&& other) noexcept;
    void Release() noexcept;
    void DropShared() noexcept;
    void CopyNumber(const Variant& other)
    {
        FKind = other.FKind;
        FStore = other.FStore;
        FInt = other.FInt;  // the float's bits as well
    }

    TVarKind FKind = varEmpty;
    TStore FStore = stNone;
    union {
        int64_t FInt;
        double FFloat;
        std::string FText;
        std::shared_ptr<void> FShared;
    };
};

// Object values: the id of Obj in the live-object table, registered with
// Owner when it has none yet. nullptr gives an object value without object.
void ObjectToVariant(rtl::TObject* obj, Variant& v,
                     rtl::TObjectOwner owner = rtl::TObjectOwner::Host);
// The live object of an object value; nullptr for a stale id, no object, or
// a value of another kind.
rtl::TObject* VariantToObject(const Variant& v);
void ClassToVariant(rtl::TClass cls, Variant& v);
// The class of a class value; nullptr for another kind.
rtl::TClass VariantToClass(const Variant& v);
void PointerToVariant(uint64_t p, Variant& v);
uint64_t VariantToPointer(const Variant& v);
void SetToVariant(uint32_t bits, Variant& v);
// A set, an integer or Empty gives its bits; a variant array the or of
// 1 shl (element and 31) over its elements, Empty elements (the spare slot of
// an array argument) left out.
uint32_t VariantToSet(const Variant& v);

// A record value holding a new holder of TypeName and Data.
void RecordToVariant(std::string typeName, std::shared_ptr<void> data, Variant& v);
// The data block of a record value; error 109 (position -1) otherwise.
void* VariantToRecord(const Variant& v);
void* HolderToRecord(const TRAI2RecHolder* holder);
TRAI2RecField MakeRecordField(std::string identifier, int32_t offset, TVarKind typ);

// Kind of a declared type name (ASCII case ignored); 0 for any other name.
TVarKind TypeNameToKind(std::string_view typeName);
// The value of a declared variable of Kind before its first assignment.
Variant KindDefault(TVarKind kind);

// Values copy by assignment; arrays and records share their storage.
inline void CopyValue(Variant& dest, const Variant& source) { dest = source; }
// Drops V's storage share and leaves it Null.
void FinalizeValue(Variant& v) noexcept;
