/*
 * Turns a value of one kind into another, raising a cast error when the kinds don't mix and an
 * overflow error when the number doesn't fit. Two private readers, one for whole numbers within
 * given bounds and one for floats, carry the numeric conversions. The VarTo* functions and
 * VarAsType build on them, and ConvertToKind puts the rules for storing into a declared kind in
 * front of VarAsType. There is no shared state, and the source value is only read.
 */
#include "script/RAI2Convert.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "rtl/SysUtils.h"

// Must leave by throwing: ToFloat, VarToString and VarToBoolean end with this call in place of a
// return value.
void RaiseCastError(TVarKind from, TVarKind to)
{
    throw rtl::EVariantTypeCastError("Could not convert variant of type (" + VarTypeName(from) +
                                     ") into type (" + VarTypeName(to) + ")");
}

void RaiseConvertOverflow(TVarKind from, TVarKind to)
{
    throw rtl::EVariantOverflowError("Overflow while converting variant of type (" +
                                     VarTypeName(from) + ") into type (" + VarTypeName(to) + ")");
}

void RaiseInvalidVariantOp() { throw rtl::EVariantInvalidOpError("Invalid variant operation"); }

namespace {

// The kinds whose payload is the number itself. Boolean and Currency stay out: True must become -1
// or the top of a range, and a Currency payload is scaled by 10000.
bool IsOrdinalNumber(TVarKind k)
{
    return k == varSmallint || k == varInteger || k == varByte || k == varWord || k == varSet;
}

bool IsFloatNumber(TVarKind k) { return k == varSingle || k == varDouble || k == varDate; }

// Leaves b untouched when it returns false, so callers may read b only after true. Case is
// ignored.
bool TextToBoolean(const std::string& s, bool& b)
{
    if (rtl::SameText(s, "True"))
        b = true;
    else if (rtl::SameText(s, "False"))
        b = false;
    else
        return false;
    return true;
}

// Rounds half to even into the range [lo, hi]; false when out of range or NaN.
bool RoundInto(long double x, int64_t lo, int64_t hi, int64_t& out)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const long double r = std::nearbyint(x);
    // Written as a negated "inside" test because every comparison with NaN is false; testing for
    // "outside" instead would let NaN through to the cast.
    if (!(r >= static_cast<long double>(lo) && r <= static_cast<long double>(hi)))
        return false;
    out = static_cast<int64_t>(r);
    return true;
}

// V as a whole number in [lo, hi] for a conversion into Target.
int64_t ToWhole(const Variant& v, int64_t lo, int64_t hi, TVarKind target)
{
    const TVarKind k = v.Kind();
    int64_t out = 0;
    if (k == varEmpty) {
        out = 0;
    } else if (k == varBoolean) {
        // True is all bits set: -1, or the top of an unsigned range.
        out = v.Payload() ? (lo < 0 ? -1 : hi) : 0;
    } else if (IsOrdinalNumber(k)) {
        out = v.Payload();
    } else if (IsFloatNumber(k)) {
        // Floats are checked after rounding, so for a byte 255.4 becomes 255 while 255.5 rounds to
        // 256 and overflows.
        if (!RoundInto(v.FloatValue(), lo, hi, out))
            RaiseConvertOverflow(k, target);
        return out;
    } else if (k == varCurrency) {
        if (!RoundInto(static_cast<long double>(v.Payload()) / 10000, lo, hi, out))
            RaiseConvertOverflow(k, target);
        return out;
    } else if (v.IsString()) {
        int64_t i;
        double d;
        bool b;
        // Whole-number text is tried first, which keeps large integers exact instead of passing
        // them through a double. Text such as "2.5" falls to the float branch and is rounded, and
        // words come last.
        if (rtl::TryStrToInt64(v.Text(), i)) {
            out = i;
        } else if (rtl::TryStrToFloat(v.Text(), d)) {
            if (!RoundInto(d, lo, hi, out))
                RaiseConvertOverflow(k, target);
            return out;
        } else if (TextToBoolean(v.Text(), b)) {
            out = b ? (lo < 0 ? -1 : hi) : 0;
        } else {
            RaiseCastError(k, target);
        }
    } else {
        RaiseCastError(k, target);
    }
    // Catches what was copied unrounded: ordinal payloads and integer text. 300 into a byte raises
    // here, as does -1 into a word.
    if (out < lo || out > hi)
        RaiseConvertOverflow(k, target);
    return out;
}

// Target serves only to name the wanted kind in the error; the result is a double whichever kind
// is asked for.
double ToFloat(const Variant& v, TVarKind target)
{
    const TVarKind k = v.Kind();
    if (k == varEmpty)
        return 0;
    if (k == varBoolean)
        return v.Payload() ? -1 : 0;
    if (IsOrdinalNumber(k))
        return static_cast<double>(v.Payload());
    if (IsFloatNumber(k))
        return v.FloatValue();
    if (k == varCurrency)
        return static_cast<double>(static_cast<long double>(v.Payload()) / 10000);
    if (v.IsString()) {
        double d;
        bool b;
        if (rtl::TryStrToFloat(v.Text(), d))
            return d;
        if (TextToBoolean(v.Text(), b))
            return b ? -1 : 0;
    }
    RaiseCastError(k, target);
}

// Currency as text: up to four decimals, trailing zeros dropped.
std::string CurrencyToText(int64_t scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t defined, whose magnitude has no
    // signed counterpart.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::string text = std::to_string(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction) {
        // Adding 10000 keeps the leading zeros: a fraction of 500 becomes "10500", then "0500",
        // then "05", so 500 reads "0.05". The trimming loop must stop because the fraction is not
        // zero.
        std::string digits = std::to_string(fraction + 10000).substr(1);
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return negative ? "-" + text : text;
}

} // namespace

int32_t VarToInteger(const Variant& v)
{
    // The bounds make the narrowing cast lossless; with a negative lower bound, True arrives as
    // -1.
    return static_cast<int32_t>(ToWhole(v, INT32_MIN, INT32_MAX, varInteger));
}

double VarToDouble(const Variant& v) { return ToFloat(v, varDouble); }

std::string VarToString(const Variant& v)
{
    const TVarKind k = v.Kind();
    if (k == varEmpty)
        return {};
    if (v.IsString())
        return v.Text();
    if (k == varBoolean)
        return v.Payload() ? "True" : "False";
    if (IsOrdinalNumber(k))
        return rtl::IntToStr(v.Payload());
    if (k == varDate)
        return rtl::DateTimeToStr(v.FloatValue());
    if (k == varSingle)
        return rtl::FloatToStr(static_cast<float>(v.FloatValue()));
    if (k == varDouble)
        return rtl::FloatToStr(v.FloatValue());
    if (k == varCurrency)
        return CurrencyToText(v.Payload());
    RaiseCastError(k, varString);
}

bool VarToBoolean(const Variant& v)
{
    const TVarKind k = v.Kind();
    if (k == varEmpty)
        return false;
    // Currency needs no unscaling here, since a scaled payload is zero exactly when the amount is.
    if (k == varBoolean || IsOrdinalNumber(k) || k == varCurrency)
        return v.Payload() != 0;
    if (IsFloatNumber(k))
        return v.FloatValue() != 0;
    if (v.IsString()) {
        bool b;
        double d;
        // Words before numbers, the reverse of ToFloat; text that is neither ends in the cast
        // error.
        if (TextToBoolean(v.Text(), b))
            return b;
        if (rtl::TryStrToFloat(v.Text(), d))
            return d != 0;
    }
    RaiseCastError(k, varBoolean);
}

Variant VarAsType(const Variant& v, TVarKind kind)
{
    const TVarKind from = v.Kind();
    // Equal kinds leave here, so the switch below meets only real changes of kind. This is also
    // how objects, records and arrays pass to their own kind.
    if (from == kind || kind == varVariant)
        return v;
    if (kind == varEmpty)
        return Variant();
    if (kind == varNull)
        return Variant::Null();
    // Stands behind the Empty, Null and Variant targets, which do accept Null; every other target
    // refuses it.
    if (from == varNull)
        RaiseCastError(from, kind);
    switch (kind) {
    case varSmallint:
        return Variant::Smallint(static_cast<int16_t>(ToWhole(v, INT16_MIN, INT16_MAX, kind)));
    case varInteger:
        return Variant(VarToInteger(v));
    case varByte:
        // With a lower bound of 0, True becomes 255 here, but -1 in the Smallint case above.
        return Variant::Byte(static_cast<uint8_t>(ToWhole(v, 0, UINT8_MAX, kind)));
    case varWord:
        return Variant::Word(static_cast<uint16_t>(ToWhole(v, 0, UINT16_MAX, kind)));
    case varSet:
        return Variant::Set(static_cast<uint32_t>(ToWhole(v, 0, UINT32_MAX, kind)));
    case varSingle: {
        const double d = ToFloat(v, kind);
        // Only finite values can overflow: 1e39 raises, while infinity and NaN pass on as they
        // are.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            RaiseConvertOverflow(from, kind);
        return Variant::Single(static_cast<float>(d));
    }
    case varDouble:
        return Variant(ToFloat(v, kind));
    case varDate:
        return Variant::Date(ToFloat(v, kind));
    case varCurrency: {
        // These kinds skip the floating-point route. The bounds span both signed integers and the
        // unsigned range of sets, and True becomes -1, stored as -10000.
        if (IsOrdinalNumber(from) || from == varBoolean || from == varEmpty) {
            // Exact: |int32| * 10000 fits.
            return Variant::Currency(ToWhole(v, INT32_MIN, UINT32_MAX, kind) * 10000);
        }
        int64_t scaled;
        // Other sources are scaled first and rounded afterwards, so the text "1.5" is stored as
        // 15000 and digits beyond the fourth decimal are rounded away.
        if (!RoundInto(static_cast<long double>(ToFloat(v, kind)) * 10000, INT64_MIN + 1, INT64_MAX,
                       scaled))
            RaiseConvertOverflow(from, kind);
        return Variant::Currency(scaled);
    }
    case varBoolean:
        return Variant(VarToBoolean(v));
    case varString:
        return Variant(VarToString(v));
    case varOleStr:
        return Variant::OleStr(VarToString(v));
    case varObject:
    case varClass:
    case varPointer:
    case varDispatch:
        // Only "nothing" crosses between these kinds.
        if (from == varEmpty || (from == varPointer && v.Payload() == 0)) {
            if (kind == varObject)
                return Variant::Object(0);
            if (kind == varClass)
                return Variant::Class(0);
            return Variant::Pointer(0).Relabelled(kind);
        }
        RaiseCastError(from, kind);
    default:
        RaiseCastError(from, kind);
    }
}

Variant ConvertToKind(const Variant& v, TVarKind kind)
{
    if (kind == varEmpty || kind == varVariant)
        return v;
    // Has to come before VarAsType, which would raise on Null and would read Empty by its own
    // rules.
    if (v.IsEmpty() || v.IsNull())
        return KindDefault(kind);
    // Declared integers hold True as 1, where VarAsType would give -1. Only this kind is treated
    // so: a Smallint still receives -1.
    if (kind == varInteger && v.Kind() == varBoolean)
        return Variant(int32_t(v.Payload() ? 1 : 0));
    return VarAsType(v, kind);
}
