// Comparing and printing script values in tests.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "script/RAI2Values.h"

// Same kind and same stored value.
inline bool SameValue(const Variant& a, const Variant& b)
{
    // Kinds must match before any value counts, so an integer 1 and a double 1.0 differ. Floats
    // are compared exactly, without tolerance, and a NaN is unequal even to itself.
    return a.Kind() == b.Kind() && a.Payload() == b.Payload() && a.FloatValue() == b.FloatValue() &&
           a.Text() == b.Text() && a.ArrayRef() == b.ArrayRef() && a.RecordRef() == b.RecordRef() &&
           a.VarArrayRef() == b.VarArrayRef();
}

inline std::string Describe(const Variant& v)
{
    // std::to_string writes six decimals, so a double 0.5 ends in "(0.500000)", and two doubles
    // that SameValue tells apart can print alike.
    std::string s = VarTypeName(v.Kind()) + "(";
    if (v.IsString())
        s += "'" + v.Text() + "'";
    else if (v.Kind() == varSingle || v.Kind() == varDouble || v.Kind() == varDate)
        s += std::to_string(v.FloatValue());
    else
        s += std::to_string(v.Payload());
    return s + ")";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Variant's own
// namespace.
inline void PrintTo(const Variant& v, std::ostream* os) { *os << Describe(v); }

// What a conversion or operation gives: a value, or an error of a class.
enum class Outcome { Value, Cast, Overflow, InvalidOp, IntOverflow, DivByZero, ZeroDivide, FloatInvalid, FloatOverflow };

template <class F>
Outcome OutcomeOf(F f, Variant& result)
{
    try {
        result = f();
        return Outcome::Value;
    } catch (const rtl::EVariantTypeCastError&) {
        // Handlers are tried from the top, so a class derived from another one listed must come
        // before it. Exceptions of other classes pass on to the caller, and result is assigned
        // only when f returns.
        return Outcome::Cast;
    } catch (const rtl::EVariantOverflowError&) {
        return Outcome::Overflow;
    } catch (const rtl::EVariantInvalidOpError&) {
        return Outcome::InvalidOp;
    } catch (const rtl::EIntOverflow&) {
        return Outcome::IntOverflow;
    } catch (const rtl::EDivByZero&) {
        return Outcome::DivByZero;
    } catch (const rtl::EZeroDivide&) {
        return Outcome::ZeroDivide;
    } catch (const rtl::EInvalidOp&) {
        return Outcome::FloatInvalid;
    } catch (const rtl::EOverflow&) {
        return Outcome::FloatOverflow;
    }
}

// F gives Result, and when that is a value, Expected.
template <class F>
void ExpectOutcome(F f, Outcome result, const Variant& expected)
{
    Variant got;
    // A mismatch here does not stop the function: if a value was expected but f raised, the
    // comparison below still runs, against the default Variant.
    EXPECT_EQ(OutcomeOf(f, got), result);
    if (result == Outcome::Value) {
        EXPECT_PRED2(SameValue, got, expected);
    }
}
