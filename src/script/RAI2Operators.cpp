/*
 * Evaluates the operators of script expressions on Variant values. BinaryOperation first tries the
 * integer shortcut from the header and otherwise dispatches on the token kind to a Var function.
 * Those functions deal with Null, sets and kinds that have no arithmetic before they reduce
 * operands to Num, whose class picks integer, Currency or floating point work. Results then pass
 * through IntResult, CurrencyResult or CheckedFloat, which turn overflow and NaN into exceptions.
 * No state is kept between calls, so what matters is the order of the checks inside each function.
 */
#include "script/RAI2Operators.h"

#include <cmath>

#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Parser.h"

namespace {

enum class NumClass { Int, Currency, Float, Date };

// One operand reduced to a number. Class tells which field holds the value; the other stays 0, so
// reading the wrong one yields 0 rather than an error.
struct Num {
    NumClass Class;
    int64_t I = 0;  // Int: the value; Currency: scaled by 10000
    double F = 0;   // Float and Date
};

// Boolean counts as an integer kind here, so code that needs True as -1 must test for varBoolean
// first, as ToNum does.
bool IsIntKind(TVarKind k)
{
    return k == varSmallint || k == varInteger || k == varByte || k == varWord || k == varBoolean;
}

// Kinds compared by their ids or payloads only.
bool IsPayloadKind(TVarKind k)
{
    return k == varObject || k == varClass || k == varPointer || k == varSet || k == varDispatch;
}

bool IsSharedKind(const Variant& v)
{
    return v.Kind() == varScriptArray || v.Kind() == varRecord || v.IsVarArray();
}

// Strings spelling True or False in either letter case count too, so 'true' and False is a logical
// operation, not a failed integer conversion.
bool IsBooleanLike(const Variant& v)
{
    return v.Kind() == varBoolean ||
           (v.IsString() && (rtl::SameText(v.Text(), "True") || rtl::SameText(v.Text(), "False")));
}

// Reduces a value to Num. Callers sort out Null, payload and shared kinds beforehand; whatever
// matches no case here raises.
Num ToNum(const Variant& v)
{
    const TVarKind k = v.Kind();
    if (k == varEmpty)
        return {NumClass::Int, 0};
    // Must precede the IsIntKind test, which also accepts Boolean and would pass the raw payload
    // on instead of -1.
    if (k == varBoolean)
        return {NumClass::Int, v.Payload() ? -1 : 0};
    if (IsIntKind(k))
        return {NumClass::Int, v.Payload()};
    if (k == varCurrency)
        return {NumClass::Currency, v.Payload()};
    if (k == varSingle || k == varDouble)
        return {NumClass::Float, 0, v.FloatValue()};
    if (k == varDate)
        return {NumClass::Date, 0, v.FloatValue()};
    if (v.IsString()) {
        int32_t i;
        double d;
        // Integer is tried before float so that integral text keeps integer arithmetic: '2' * 3
        // gives the Integer 6, while '2.5' * 2 gives the double 5.
        if (rtl::TryStrToInt(v.Text(), i))
            return {NumClass::Int, i};
        if (rtl::TryStrToFloat(v.Text(), d))
            return {NumClass::Float, 0, d};
        RaiseCastError(k, varDouble);
    }
    RaiseInvalidVariantOp();
}

double AsFloat(const Num& n)
{
    switch (n.Class) {
    case NumClass::Int: return static_cast<double>(n.I);
    case NumClass::Currency: return static_cast<double>(static_cast<long double>(n.I) / 10000);
    default: return n.F;
    }
}

// Brings Int to the Currency scale, 2 becoming 20000. A Float or Date would come out as 0, so
// callers rule those classes out first.
int64_t AsScaled(const Num& n) { return n.Class == NumClass::Currency ? n.I : n.I * 10000; }

// Takes a 64-bit intermediate, so the range is tested after the exact result is known and before
// it is narrowed.
Variant IntResult(int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX)
        RaiseIntegerOverflow();
    return Variant(static_cast<int32_t>(v));
}

Variant CurrencyResult(long double scaled)
{
    const long double r = std::nearbyint(scaled);
    // Written as a negated range so that NaN fails it too. The strict bounds keep the cast defined
    // even where long double rounds INT64_MAX up to 2^63.
    if (!(r > static_cast<long double>(INT64_MIN) && r < static_cast<long double>(INT64_MAX)))
        throw rtl::EIntOverflow("Integer overflow");
    return Variant::Currency(static_cast<int64_t>(r));
}

double CheckedFloat(double x)
{
    if (std::isnan(x))
        throw rtl::EInvalidOp("Invalid floating point operation");
    if (std::isinf(x))
        throw rtl::EOverflow("Floating point overflow");
    return x;
}

enum class Arith { Add, Subtract, Multiply };

// Shared body of "+", "-" and "*". Each test relies on the ones above it: Null wins over
// everything, sets leave before payload kinds are refused, and strings are joined before anything
// is read as a number.
Variant Arithmetic(Arith op, const Variant& l, const Variant& r)
{
    if (l.IsNull() || r.IsNull())
        return Variant::Null();
    // Only a set on the left gets here. With bits 0110 and 0011, "+" gives 0111 and "-" gives
    // 0100; "*" falls through to the refusal below.
    if (l.Kind() == varSet && op != Arith::Multiply) {
        const uint32_t bits = static_cast<uint32_t>(l.Payload()), other = VariantToSet(r);
        return Variant::Set(op == Arith::Add ? bits | other : bits & ~other);
    }
    if (IsPayloadKind(l.Kind()) || IsPayloadKind(r.Kind()) || IsSharedKind(l) || IsSharedKind(r))
        RaiseInvalidVariantOp();
    // At least one side must be a real string: Empty + Empty goes on to the numeric path and gives
    // 0. '2' + '3' is '23', but '2' + 3 is 5.
    if (op == Arith::Add && (l.IsString() || l.IsEmpty()) && (r.IsString() || r.IsEmpty()) &&
        (l.IsString() || r.IsString())) {
        CheckStringLength(l.Text().size() + r.Text().size());
        return Variant(l.Text() + r.Text());
    }
    const Num a = ToNum(l), b = ToNum(r);
    const bool dates = a.Class == NumClass::Date || b.Class == NumClass::Date;
    if (dates || a.Class == NumClass::Float || b.Class == NumClass::Float) {
        const double x = AsFloat(a), y = AsFloat(b);
        const double v = CheckedFloat(op == Arith::Add ? x + y : op == Arith::Subtract ? x - y : x * y);
        // One date with a number stays a date; the difference of two dates is a plain double, as
        // is any product with a date.
        if (dates && op != Arith::Multiply && !(a.Class == NumClass::Date && b.Class == NumClass::Date))
            return Variant::Date(v);
        return Variant(v);
    }
    // Currency with an integer or Currency is worked out on scaled values. A product carries the
    // scale twice, hence the division: 1.5 * 2 is 15000 * 20000 / 10000 = 30000, that is 3.
    if (a.Class == NumClass::Currency || b.Class == NumClass::Currency) {
        const long double x = AsScaled(a), y = AsScaled(b);
        if (op == Arith::Multiply)
            return CurrencyResult(x * y / 10000);
        return CurrencyResult(op == Arith::Add ? x + y : x - y);
    }
    // Both fit 32 bits, so their sum, difference and product fit 64.
    return IntResult(op == Arith::Add ? a.I + b.I : op == Arith::Subtract ? a.I - b.I : a.I * b.I);
}

// Both operands as 32-bit integers, for div, mod and bit operations.
bool IntOperands(const Variant& l, const Variant& r, int32_t& a, int32_t& b)
{
    // On false, a and b are left unset; callers return Null without reading them.
    if (l.IsNull() || r.IsNull())
        return false;
    if (IsPayloadKind(l.Kind()) || IsPayloadKind(r.Kind()) || IsSharedKind(l) || IsSharedKind(r))
        RaiseInvalidVariantOp();
    a = VarToInteger(l);
    b = VarToInteger(r);
    return true;
}

// Reduces a difference to -1, 0 or 1. NaN has to raise, since both comparisons would be false and
// it would pass for equality.
int Sign(long double d)
{
    if (std::isnan(d))
        throw rtl::EInvalidOp("Invalid floating point operation");
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

} // namespace

void RaiseIntegerOverflow() { throw rtl::EIntOverflow("Integer overflow"); }

Variant VarAdd(const Variant& l, const Variant& r) { return Arithmetic(Arith::Add, l, r); }
Variant VarSubtract(const Variant& l, const Variant& r) { return Arithmetic(Arith::Subtract, l, r); }
Variant VarMultiply(const Variant& l, const Variant& r) { return Arithmetic(Arith::Multiply, l, r); }

Variant VarDivide(const Variant& l, const Variant& r)
{
    if (l.IsNull() || r.IsNull())
        return Variant::Null();
    if (IsPayloadKind(l.Kind()) || IsPayloadKind(r.Kind()) || IsSharedKind(l) || IsSharedKind(r))
        RaiseInvalidVariantOp();
    // Both sides go through double, so 7 / 2 is 3.5 and even 6 / 2 is a double.
    const double x = AsFloat(ToNum(l)), y = AsFloat(ToNum(r));
    // Zero divisors are caught before dividing to tell 0 / 0 from x / 0, which raise different
    // exceptions.
    if (y == 0) {
        if (x == 0)
            throw rtl::EInvalidOp("Invalid floating point operation");
        throw rtl::EZeroDivide("Floating point division by zero");
    }
    return Variant(CheckedFloat(x / y));
}

namespace {

// x div y or x mod y over 32-bit integers, never undefined.
Variant IntegerDivision(const Variant& l, const Variant& r, bool modulus)
{
    int32_t a, b;
    if (!IntOperands(l, r, a, b))
        return Variant::Null();
    if (b == 0)
        throw rtl::EDivByZero("Division by zero");
    // INT32_MIN / -1 does not fit 32 bits, and C++ leaves both that quotient and its remainder
    // undefined. The remainder by -1 is 0 for every a, so mod answers without dividing.
    if (b == -1) {
        if (modulus)
            return Variant(int32_t(0));
        if (a == INT32_MIN)
            throw rtl::EIntOverflow("Integer overflow");
    }
    // C++ truncates toward zero and the remainder takes the sign of the dividend: -7 div 2 is -3
    // and -7 mod 2 is -1.
    return Variant(modulus ? a % b : a / b);
}

} // namespace

Variant VarIntDivide(const Variant& l, const Variant& r) { return IntegerDivision(l, r, false); }
Variant VarModulus(const Variant& l, const Variant& r) { return IntegerDivision(l, r, true); }

namespace {

// The logical form needs both sides Boolean-like; one Boolean beside a number goes bitwise. Null
// is not Boolean-like, so False and Null gives Null.
Variant Logical(const Variant& l, const Variant& r, bool isAnd)
{
    if (IsBooleanLike(l) && IsBooleanLike(r)) {
        const bool a = VarToBoolean(l), b = VarToBoolean(r);
        return Variant(isAnd ? a && b : a || b);
    }
    int32_t a, b;
    if (!IntOperands(l, r, a, b))
        return Variant::Null();
    return Variant(isAnd ? a & b : a | b);
}

} // namespace

Variant VarAnd(const Variant& l, const Variant& r) { return Logical(l, r, true); }
Variant VarOr(const Variant& l, const Variant& r) { return Logical(l, r, false); }

Variant VarNot(const Variant& v)
{
    if (IsBooleanLike(v))
        return Variant(!VarToBoolean(v));
    int32_t a, unused;
    // The default Variant merely fills the second operand, so that the Null and kind checks of
    // IntOperands serve a unary operator. For 5 the result is -6.
    if (!IntOperands(v, Variant(), a, unused))
        return Variant::Null();
    return Variant(~a);
}

Variant VarNegate(const Variant& v)
{
    if (v.IsNull())
        return Variant::Null();
    if (IsPayloadKind(v.Kind()) || IsSharedKind(v))
        RaiseInvalidVariantOp();
    const Num n = ToNum(v);
    switch (n.Class) {
    // Negated in 64 bits, so INT32_MIN becomes 2147483648 and IntResult raises instead of
    // wrapping. True, held as -1, gives 1.
    case NumClass::Int: return IntResult(-n.I);
    // The cast comes before the minus because negating INT64_MIN as an integer would overflow.
    case NumClass::Currency: return CurrencyResult(-static_cast<long double>(n.I));
    case NumClass::Date: return Variant::Date(-n.F);
    default: return Variant(-n.F);
    }
}

int VarCompare(const Variant& l, const Variant& r)
{
    if (l.IsNull() || r.IsNull())
        return l.IsNull() == r.IsNull() ? 0 : l.IsNull() ? -1 : 1;
    if (IsPayloadKind(l.Kind()) || IsPayloadKind(r.Kind()) || IsSharedKind(l) || IsSharedKind(r))
        RaiseInvalidVariantOp();
    // Two strings are not read as numbers: '10' sorts below '9', whereas '10' against the number 9
    // compares as 10 and is greater.
    if ((l.IsString() || l.IsEmpty()) && (r.IsString() || r.IsEmpty())) {
        const int c = rtl::CompareStr(l.Text(), r.Text());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Must come before ToNum, which makes True -1 and would order it below False.
    if (l.Kind() == varBoolean || r.Kind() == varBoolean)
        return int(VarToBoolean(l)) - int(VarToBoolean(r));
    const Num a = ToNum(l), b = ToNum(r);
    if (a.Class == NumClass::Int && b.Class == NumClass::Int)
        return a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
    if ((a.Class == NumClass::Int || a.Class == NumClass::Currency) &&
        (b.Class == NumClass::Int || b.Class == NumClass::Currency)) {
        // Compared as scaled integers, which avoids rounding: 1.5 against 2 is 15000 against
        // 20000.
        const int64_t x = AsScaled(a), y = AsScaled(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return Sign(static_cast<long double>(AsFloat(a)) - AsFloat(b));
}

// Payload and shared kinds are settled here because VarCompare raises on them; everything else is
// equal when VarCompare gives 0.
bool VarEquals(const Variant& l, const Variant& r)
{
    if (IsPayloadKind(l.Kind()) || IsPayloadKind(r.Kind())) {
        // Ids and payloads; Empty and Null count as 0, nil as 0.
        const auto payload = [](const Variant& v) {
            if (v.IsEmpty() || v.IsNull() || IsPayloadKind(v.Kind()) || IsIntKind(v.Kind()))
                return v.Payload();
            RaiseInvalidVariantOp();
        };
        return payload(l) == payload(r);
    }
    if (IsSharedKind(l) || IsSharedKind(r)) {
        // Differing kinds raise instead of being unequal, so comparing an array with Null is an
        // error.
        if (l.Kind() != r.Kind())
            RaiseInvalidVariantOp();
        if (l.Kind() == varScriptArray)
            return l.ArrayRef() == r.ArrayRef();
        if (l.Kind() == varRecord)
            return l.RecordRef() == r.RecordRef();
        return l.VarArrayRef() == r.VarArrayRef();
    }
    return VarCompare(l, r) == 0;
}

// Comparisons give a Boolean even with Null: Null = Null is True and 1 > Null is True.
Variant BinaryOperation(int32_t opKind, const Variant& l, const Variant& r)
{
    // Two integers, as the operators below combine them.
    if (Variant v; IntegerOperation(opKind, l, r, v))
        return v;
    switch (opKind) {
    case tokMultiply: return VarMultiply(l, r);
    case tokDivide: return VarDivide(l, r);
    case tokIntDivide: return VarIntDivide(l, r);
    case tokMod: return VarModulus(l, r);
    case tokAnd: return VarAnd(l, r);
    case tokPlus: return VarAdd(l, r);
    case tokMinus: return VarSubtract(l, r);
    case tokOr: return VarOr(l, r);
    case tokEqual: return Variant(VarEquals(l, r));
    case tokNotEqual: return Variant(!VarEquals(l, r));
    case tokGreater: return Variant(VarCompare(l, r) > 0);
    case tokLess: return Variant(VarCompare(l, r) < 0);
    case tokGreaterEqual: return Variant(VarCompare(l, r) >= 0);
    case tokLessEqual: return Variant(VarCompare(l, r) <= 0);
    default: RaiseInvalidVariantOp();
    }
}

void BinaryOperationOwned(int32_t opKind, Variant&& l, const Variant& r, Variant& out)
{
    // When AppendText succeeds, l already holds the sum and is moved out. Otherwise the usual
    // route is taken, with l still read as the left operand.
    if (opKind == tokPlus && (r.IsString() || r.IsEmpty()) && l.AppendText(r.Text())) {
        out = std::move(l);
        return;
    }
    if (!IntegerOperation(opKind, l, r, out))
        out = BinaryOperation(opKind, l, r);
}
