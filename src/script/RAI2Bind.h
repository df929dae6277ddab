// What the binding units share: reading the arguments of a host call,
// making its result, the template that turns a plain routine into a host
// callback, and the memory blocks scripts name by pointer values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"

namespace bind {

// ---- arguments ---------------------------------------------------------------

inline const Variant& Arg(const TArgs& args, int i) { return args.Values[size_t(i)]; }
inline int32_t ArgInt(const TArgs& args, int i) { return VarToInteger(Arg(args, i)); }
inline double ArgDouble(const TArgs& args, int i) { return VarToDouble(Arg(args, i)); }
inline std::string ArgText(const TArgs& args, int i) { return VarToString(Arg(args, i)); }
inline bool ArgBool(const TArgs& args, int i) { return VarToBoolean(Arg(args, i)); }
// The first character of the value as text; an empty text raises the range error.
char ArgChar(const TArgs& args, int i);
// Scaled by 10000.
rtl::Currency ArgCurrency(const TArgs& args, int i);
// The elements of the array value in entry I as Format arguments, the spare
// last element left out. A value that is no array is a list of one.
std::vector<rtl::FormatArg> ArgOpenList(const TArgs& args, int i);

// Date-time and currency parameters of forwarded routines.
struct DateArg {
    double Value;
    operator double() const { return Value; }
};
struct CurrencyArg {
    rtl::Currency Value;
    operator rtl::Currency() const { return Value; }
};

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

// ---- forwarding --------------------------------------------------------------

template <class T>
T Read(const TArgs& args, int i)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return ArgBool(args, i);
    else if constexpr (std::is_same_v<U, char>)
        return ArgChar(args, i);
    else if constexpr (std::is_same_v<U, double>)
        return ArgDouble(args, i);
    else if constexpr (std::is_same_v<U, DateArg>)
        return DateArg{ArgDouble(args, i)};
    else if constexpr (std::is_same_v<U, CurrencyArg>)
        return CurrencyArg{ArgCurrency(args, i)};
    else if constexpr (std::is_integral_v<U>)
        return U(ArgInt(args, i));
    else if constexpr (std::is_enum_v<U>)
        return U(ArgInt(args, i));
    else
        return U(ArgText(args, i));  // std::string, std::string_view via a held string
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
    else if constexpr (std::is_integral_v<U>)
        return WholeNumber(int64_t(v));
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

// Text parameters are held as strings, so routines taking string_view read
// storage that lives through the call.
template <class T>
using Held = std::conditional_t<std::is_same_v<T, std::string_view>, std::string, T>;

template <auto F, size_t... I>
void Call(Variant& result, TArgs& args, std::index_sequence<I...>)
{
    using S = Signature<decltype(F)>;
    std::tuple<Held<std::tuple_element_t<I, typename S::Params>>...> values{
        Read<Held<std::tuple_element_t<I, typename S::Params>>>(args, int(I))...};
    if constexpr (std::is_void_v<typename S::Result>)
        F(std::get<I>(values)...);
    else
        result = Make(F(std::get<I>(values)...));
}

// The host callback of routine F: argument i converted to F's parameter i,
// the result made from F's result type.
template <auto F>
void Forward(Variant& result, TArgs& args)
{
    Call<F>(result, args, std::make_index_sequence<size_t(Signature<decltype(F)>::Count)>());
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

// The block of a record value bound to a record type of at least MinSize
// bytes; error 109 for anything else, so no routine writes past a block.
void* ArgRecordOf(const Variant& v, int32_t minSize, std::string_view typeName = {});

// The search record: 32-bit Time, Size, Attr, Name, ExcludeAttr and
// FindHandle fields, then the system's find data, whose file-name area holds
// the found name zero-terminated (the Name field's own slot stays 0).
constexpr int32_t SearchRecSize = 344;
constexpr int32_t SearchRecNameOffset = 24 + 44;
constexpr int32_t SearchRecNameSize = 260;
std::span<const TRAI2RecField> SearchRecFields();
// The block of a TSearchRec value; error 109 for anything else.
void* SearchRecBlock(const Variant& v);
// Found gives the fields of F; otherwise the block keeps only ExcludeAttr
// and FindHandle. A size beyond 32 bits raises the range error.
void StoreSearchRec(void* block, const rtl::TSearchRec& f, bool found);
rtl::TSearchRec LoadSearchRec(const void* block);
std::string SearchRecName(const void* block);

} // namespace bind

// The binding units' registration routines.
void RegisterSystemBindings(TRAI2Adapter& adapter);
void RegisterWindowsBindings(TRAI2Adapter& adapter);
void RegisterSysUtilsBindings(TRAI2Adapter& adapter);
