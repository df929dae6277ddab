// What the binding units share: reading the arguments of a host call
// (numbers, texts, objects, classes, records), making its result (with the
// ownership of objects), the template that turns a plain routine into a host
// callback, and the memory blocks scripts name by pointer values.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace rtl {
class TComponent;
}

namespace bind {

// ---- arguments ---------------------------------------------------------------

inline const Variant& Arg(const TArgs& args, int i) { return args.Values[size_t(i)]; }
inline int32_t ArgInt(const TArgs& args, int i) { return VarToInteger(Arg(args, i)); }
inline double ArgDouble(const TArgs& args, int i) { return VarToDouble(Arg(args, i)); }
inline std::string ArgText(const TArgs& args, int i) { return VarToString(Arg(args, i)); }
inline bool ArgBool(const TArgs& args, int i) { return VarToBoolean(Arg(args, i)); }
// The first character of the value as text; an empty text raises the range error.
char CharOf(const Variant& v);
inline char ArgChar(const TArgs& args, int i) { return CharOf(Arg(args, i)); }
// Scaled by 10000.
rtl::Currency CurrencyOf(const Variant& v);
inline rtl::Currency ArgCurrency(const TArgs& args, int i) { return CurrencyOf(Arg(args, i)); }
// The elements of the array value in entry I as Format arguments, the spare
// last element left out. A value that is no array is a list of one.
std::vector<rtl::FormatArg> ArgOpenList(const TArgs& args, int i);
// The same by the interpreter's open-array conversion, for routines that
// take nothing but an array: the elements up to the array's high bound. An
// integer, a text, a Boolean, Empty or Null raises error 53, any other
// value that is no array the variant error "Variant is not an array", more than 33
// elements the range error.
std::vector<rtl::FormatArg> ArgOpenArray(const TArgs& args, int i);

// Date-time and currency parameters of forwarded routines.
struct DateArg {
    double Value;
    operator double() const { return Value; }
};
struct CurrencyArg {
    rtl::Currency Value;
    operator rtl::Currency() const { return Value; }
};

// ---- objects and classes ---------------------------------------------------------
//
// Object arguments: Empty, nil (a pointer value 0), an object value holding
// none and the integer 0 are no object (nullptr). A freed object's id raises
// the invalid pointer error; an object of another class, or a value of any
// other kind (a number, a text), the invalid class typecast. Nothing that is
// not a live object is ever taken for one.

rtl::TObject* ObjectOf(const Variant& v, rtl::TClass cls);

// The value as an object of T or none.
template <class T>
T* ValueAs(const Variant& v)
{
    return dynamic_cast<T*>(ObjectOf(v, T::StaticClass()));
}

// Argument I as an object of T or none.
template <class T>
T* ObjectArg(const TArgs& args, int i)
{
    return ValueAs<T>(Arg(args, i));
}

// Raises the access violation the library would meet on no object.
[[noreturn]] void RaiseNoObject();

// The source of an assignment to an object of class TargetClass: another
// class raises the invalid class typecast, no object the library's
// "Cannot assign a nil to a <TargetClass>".
template <class T>
T& AssignSource(const Variant& v, const std::string& targetClass)
{
    T* source = ValueAs<T>(v);
    if (!source)
        throw rtl::EConvertError("Cannot assign a nil to a " + targetClass);
    return *source;
}

// Argument I as an object of T that must be there.
template <class T>
T& ObjectRef(const TArgs& args, int i)
{
    T* obj = ObjectArg<T>(args, i);
    if (!obj)
        RaiseNoObject();
    return *obj;
}

// The instance a member is called on, as T: a freed one raises the invalid
// pointer error, another class the invalid class typecast.
template <class T>
T& Self(const TArgs& args)
{
    auto* obj = dynamic_cast<T*>(ObjectOf(args.Obj, T::StaticClass()));
    if (!obj)
        RaiseNoObject();
    return *obj;
}

// Argument I as a class value of Base or a descendant; no class, another
// class or another kind raises the invalid class typecast.
rtl::TClass ClassArg(const TArgs& args, int i, rtl::TClass base);

// Argument I as an untyped reference, as lists of pointers keep it: an
// object value gives its id, a pointer value its number; Empty, nil and 0
// give 0; anything else raises the invalid class typecast.
uint64_t ReferenceOf(const Variant& v);
inline uint64_t ReferenceArg(const TArgs& args, int i) { return ReferenceOf(Arg(args, i)); }

// Results holding objects. What a constructor or a creating function makes
// is the script's: it may free it, and the calling program frees it with
// itself when it is still live and has no owner. Sub-objects (a list's
// entries, a component's owner) and the client's objects stay the host's.
// A host routine that keeps a script's object hands it over first
// (rtl::SetObjectOwner to Host).
void ScriptObjectResult(rtl::TObject* obj, TArgs& args, Variant& result);
inline void HostObjectResult(rtl::TObject* obj, Variant& result)
{
    ObjectToVariant(obj, result, rtl::TObjectOwner::Host);
}
// A fresh object for the script; freed again when the result cannot be made.
template <class T>
void NewObjectResult(std::unique_ptr<T> obj, TArgs& args, Variant& result)
{
    ScriptObjectResult(obj.get(), args, result);
    obj.release();
}

// Create(AOwner) of a class whose constructor takes its owner, an object of
// Owner or none: the new object is the script's.
template <class T, class Owner = rtl::TComponent>
void Create(Variant& result, TArgs& args)
{
    NewObjectResult(std::make_unique<T>(ObjectArg<Owner>(args, 0)), args, result);
}

// Assign(Source) of a persistent instance; a nil source raises the
// library's "Cannot assign a nil to a TX".
void AssignPersistent(Variant& result, TArgs& args);

// An interface value holding none (no interface objects exist here).
inline Variant NoInterface() { return Variant::Dispatch(nullptr); }

// "Internal interpreter error: Class.Member not implemented", the member
// being the one called (Args.Identifier).
[[noreturn]] void RaiseMemberNotImplemented(const char* className, const TArgs& args);

// Declares classes of one unit under their own names, each with its members.
struct TClassDeclarer {
    TRAI2Adapter& Adapter;
    const char* UnitName;
    void operator()(rtl::TClass cls, std::span<const TRAI2MethodRow> members) const
    {
        Adapter.DeclareClass(UnitName, cls, cls->Name);
        Adapter.DeclareMethods(cls, members);
    }
};

// ---- narrow and wide numbers ------------------------------------------------------

// Byte-sized and unsigned 16-bit results; the range error outside.
Variant ByteResult(int64_t v);
Variant WordResult(int64_t v);
inline Variant SetResult(uint32_t bits) { return Variant::Set(bits); }
// A whole number of up to 53 bits (integers, or floats without fraction);
// the range error otherwise.
int64_t ArgInt64(const TArgs& args, int i);

// ---- results -----------------------------------------------------------------

// A whole number: an integer when it fits 32 bits, else a double when that
// holds it exactly; beyond that the range error. Nothing is cut.
Variant WholeNumber(int64_t v);
// A whole number from a float, rounded or truncated already.
Variant WholeNumber(double v);
inline Variant OneChar(char c) { return Variant(std::string(1, c)); }

// Result wrappers for forwarded routines whose C++ type does not say the kind.
struct DateResult {
    double Value;
};
struct CurrencyResult {
    rtl::Currency Value;
};

// ---- shorthand of the member tables ----------------------------------------------

inline int I(const TArgs& args, int i) { return ArgInt(args, i); }
inline Variant Int(int32_t v) { return Variant(v); }
inline Variant Bool(bool v) { return Variant(v); }
// A byte-sized value, as enumeration constants are.
inline Variant B(int v) { return Variant::Byte(uint8_t(v)); }

// A whole number within Low .. High; the range error outside.
inline int32_t Within(const Variant& v, int32_t low, int32_t high)
{
    const int32_t n = VarToInteger(v);
    if (n < low || n > high)
        RaiseRangeError();
    return n;
}

// Parameter kinds of members taking one to five values, and of indexed properties.
inline const TParamKinds One = {varEmpty};
inline const TParamKinds Two = {varEmpty, varEmpty};
inline const TParamKinds Three = {varEmpty, varEmpty, varEmpty};
inline const TParamKinds Four = {varEmpty, varEmpty, varEmpty, varEmpty};
inline const TParamKinds Five = {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty};
inline const TParamKinds Index = {varNull};

// ---- forwarding --------------------------------------------------------------

// A text parameter read as a view: of the argument's own text when it is a
// string (the arguments live through the call), else of its text held here.
struct HeldText {
    const std::string* Source = nullptr;
    std::optional<std::string> Own;  // none while Source is there, so a move copies a pointer
    operator std::string_view() const { return Source ? std::string_view(*Source) : std::string_view(*Own); }
};

// A text parameter of a value that is no string: its text, held.
HeldText HeldOther(const Variant& v);

template <class T>
T Read(const Variant& v)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, HeldText>)
        return v.IsString() ? HeldText{&v.Text(), std::nullopt} : HeldOther(v);
    else if constexpr (std::is_same_v<U, bool>)
        return VarToBoolean(v);
    else if constexpr (std::is_same_v<U, char>)
        return CharOf(v);
    else if constexpr (std::is_same_v<U, double>)
        return VarToDouble(v);
    else if constexpr (std::is_same_v<U, DateArg>)
        return DateArg{VarToDouble(v)};
    else if constexpr (std::is_same_v<U, CurrencyArg>)
        return CurrencyArg{CurrencyOf(v)};
    else if constexpr (std::is_integral_v<U>) {
        int32_t n;
        return U(v.AsInteger(n) ? n : VarToInteger(v));
    } else if constexpr (std::is_enum_v<U>)
        return U(VarToInteger(v));
    else
        return U(VarToString(v));  // std::string
}

template <class T>
T Read(const TArgs& args, int i)
{
    return Read<T>(Arg(args, i));
}

template <class T>
Variant Make(T&& v)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return Variant(v);
    else if constexpr (std::is_same_v<U, DateResult>)
        return Variant::Date(v.Value);
    else if constexpr (std::is_same_v<U, CurrencyResult>)
        return Variant::Currency(v.Value);
    else if constexpr (std::is_same_v<U, double>)
        return Variant(v);
    else if constexpr (std::is_integral_v<U>) {
        const int64_t n = int64_t(v);
        return n >= INT32_MIN && n <= INT32_MAX ? Variant(int32_t(n)) : WholeNumber(n);
    }
    else if constexpr (std::is_same_v<U, std::string> && !std::is_lvalue_reference_v<T>)
        return Variant(std::move(v));
    else
        return Variant(std::string(std::forward<T>(v)));
}

template <class>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<std::remove_cvref_t<A>...>;
    static constexpr int Count = sizeof...(A);
};

// Text parameters taken as string_view read storage that lives through the
// call.
template <class T>
using Held = std::conditional_t<std::is_same_v<T, std::string_view>, HeldText, T>;

// F called on its arguments, argument i read from Get(i).
template <auto F, class Get, size_t... I>
void Call(Variant& result, const Get& get, std::index_sequence<I...>)
{
    using S = Signature<decltype(F)>;
    std::tuple<Held<std::tuple_element_t<I, typename S::Params>>...> values{
        Read<Held<std::tuple_element_t<I, typename S::Params>>>(get(I))...};
    if constexpr (std::is_void_v<typename S::Result>)
        F(std::get<I>(values)...);
    else
        result = Make(F(std::get<I>(values)...));
}

template <auto F>
void Forward(Variant& result, TArgs& args);
template <auto F>
void ForwardValues(Variant& result, const Variant* const* values);

// Forward<F> reads its arguments only, and sets the result unless F has none;
// known before any function is declared, with ForwardValues<F> as the
// routine that reads them where they stand.
template <auto F>
inline const bool ForwardMarked = (MarkArgumentReader(&Forward<F>,
                                                      !std::is_void_v<typename Signature<decltype(F)>::Result>,
                                                      &ForwardValues<F>),
                                   true);

// The host callback of routine F: argument i converted to F's parameter i,
// the result made from F's result type.
template <auto F>
void Forward(Variant& result, TArgs& args)
{
    (void)ForwardMarked<F>;
    Call<F>(result, [&](size_t i) -> const Variant& { return args.Values[i]; },
            std::make_index_sequence<size_t(Signature<decltype(F)>::Count)>());
}

// Forward<F> on the values the compiled call site points at, argument i at Values[i].
template <auto F>
void ForwardValues(Variant& result, const Variant* const* values)
{
    Call<F>(result, [&](size_t i) -> const Variant& { return *values[i]; },
            std::make_index_sequence<size_t(Signature<decltype(F)>::Count)>());
}

// The number of parameters of F.
template <auto F>
constexpr int ParamsOf = Signature<decltype(F)>::Count;

// ---- memory blocks -------------------------------------------------------------

// Zero-filled blocks a script allocates, named by pointer values that no
// other pointer value can equal. A block never grows; every read and write
// is bounded by its size.
constexpr int64_t MaxBlockBytes = int64_t(1) << 24;   // one block
constexpr int64_t MaxBlocksBytes = int64_t(1) << 26;  // all together

// A pointer value naming a new block; the range error beyond the limits.
Variant NewBlock(int64_t size);
// The block a pointer value names; nullptr for any other value.
std::vector<uint8_t>* FindBlock(const Variant& pointer);
// False when the value names no block.
bool FreeBlock(const Variant& pointer);
size_t BlockCount();

// The bytes of a value as a raw routine reads them: a block's bytes, a
// text's bytes, or the low bytes of an ordinal's payload (4 for 32-bit
// kinds); the range error when Count passes their end.
std::vector<uint8_t> ReadRaw(const Variant& v, int count);
// Writes Bytes into a value as a raw routine does: into a block, over the
// start of a text (the text keeps its length) or into a 32-bit payload; the
// range error when they do not fit.
void WriteRaw(Variant& v, const std::vector<uint8_t>& bytes);

// ---- records ---------------------------------------------------------------

// The blocks of the units' record types: each block of these types is an
// object of its struct, and the declared fields are its members.
struct TPointBlock {
    int32_t X = 0;
    int32_t Y = 0;
};
struct TRectBlock {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};
// The search record. FindHandle is the id of the program's own search,
// which keeps the rest of its state.
struct TSearchRecBlock {
    int32_t Time = 0;
    int32_t Size = 0;
    int32_t Attr = 0;
    std::string Name;
    int32_t ExcludeAttr = 0;
    int32_t FindHandle = 0;
};

template <class T>
void CreateBlock(void*& block)
{
    block = new T();
}
template <class T>
void DestroyBlock(void* block)
{
    delete static_cast<T*>(block);
}
template <class T>
void CopyBlock(void* dest, const void* source)
{
    *static_cast<T*>(dest) = *static_cast<const T*>(source);
}

// Declares the record type Name whose blocks are objects of T.
template <class T>
void DeclareBlockRecord(TRAI2Adapter& adapter, const std::string& unitName, const std::string& name,
                        std::span<const TRAI2RecField> fields)
{
    static_assert(std::is_standard_layout_v<T>, "fields are found by their offsets");
    adapter.DeclareRecord(unitName, name, int32_t(sizeof(T)), fields, CreateBlock<T>, DestroyBlock<T>,
                          CopyBlock<T>);
}

// Interpreter error 109, "Record, object or class type required".
[[noreturn]] void RaiseRecordRequired();

// The T of a record value bound to a record type declared with
// DeclareBlockRecord<T> under TypeName; error 109 for anything else, so no
// routine reads or writes past a block or takes one block for another.
template <class T>
T& RecordArg(const Variant& v, std::string_view typeName)
{
    const auto holder = v.Kind() == varRecord ? v.RecordRef() : nullptr;
    if (!holder || !holder->Rec || !holder->RecordDef || holder->RecordDef->CreateProc != &CreateBlock<T> ||
        holder->RecordDef->RecordSize != int32_t(sizeof(T)) || !rtl::SameText(holder->RecordTypeName, typeName))
        RaiseRecordRequired();
    return *static_cast<T*>(holder->Rec.get());
}

// Result := a record value of TypeName owning a new block holding Value.
template <class T>
void RecordResult(const char* typeName, const T& value, Variant& result)
{
    RecordToVariant(typeName, std::make_shared<T>(value), result);
}

// Points and rectangles: arguments must be record values of the units'
// types (else error 109); results are record values owning a copy.
inline const TPointBlock& PointArg(const TArgs& args, int i) { return RecordArg<TPointBlock>(Arg(args, i), "TPoint"); }
inline const TRectBlock& RectArg(const TArgs& args, int i) { return RecordArg<TRectBlock>(Arg(args, i), "TRect"); }
inline void PointResult(const TPointBlock& p, Variant& result) { RecordResult("TPoint", p, result); }
inline void RectResult(const TRectBlock& r, Variant& result) { RecordResult("TRect", r, result); }

// The library unit names scripts may name in "uses": those not yet known
// to Adapter are declared as external units.
void DeclareLibraryUnits(TRAI2Adapter& adapter);

// Found gives the fields of F; otherwise the block keeps only ExcludeAttr
// and FindHandle. A size beyond 32 bits raises the range error.
void StoreSearchRec(TSearchRecBlock& block, const rtl::TSearchRec& f, bool found);
rtl::TSearchRec LoadSearchRec(const TSearchRecBlock& block);

} // namespace bind

// The binding units' registration routines.
void RegisterSystemBindings(TRAI2Adapter& adapter);
void RegisterWindowsBindings(TRAI2Adapter& adapter);
void RegisterSysUtilsBindings(TRAI2Adapter& adapter);
void RegisterClassesBindings(TRAI2Adapter& adapter);
void RegisterIniFilesBindings(TRAI2Adapter& adapter);
