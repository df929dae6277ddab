// The operators of script expressions over values.
//
// Null in any arithmetic or logical operation gives Null. Empty counts as 0
// (as '' beside a string). Two strings add by concatenation; a string beside
// a number is read as a number. Integer kinds (smallint, integer, byte, word,
// Boolean as -1/0) combine into 32-bit integers, overflow raising
// EIntOverflow; a date plus or minus a number stays a date; "/" always gives a
// double. A set on the left of "+" or "-" takes the union or difference of
// the bits. Objects, classes, pointers, arrays and records take part only in
// "=" and "<>", which compare their ids or payloads.
#pragma once

#include <cstdint>

#include "script/RAI2Parser.h"
#include "script/RAI2Values.h"

Variant VarAdd(const Variant& l, const Variant& r);
Variant VarSubtract(const Variant& l, const Variant& r);
Variant VarMultiply(const Variant& l, const Variant& r);
Variant VarDivide(const Variant& l, const Variant& r);
// Operands are read as integers; x div 0 and x mod 0 raise EDivByZero,
// MinInt div -1 raises EIntOverflow.
Variant VarIntDivide(const Variant& l, const Variant& r);
Variant VarModulus(const Variant& l, const Variant& r);
// Booleans: logical; otherwise bitwise over integers.
Variant VarAnd(const Variant& l, const Variant& r);
Variant VarOr(const Variant& l, const Variant& r);
Variant VarNot(const Variant& v);
Variant VarNegate(const Variant& v);

// -1, 0 or 1. Null is below every other value; Booleans order false < true;
// two strings compare by bytes.
int VarCompare(const Variant& l, const Variant& r);
bool VarEquals(const Variant& l, const Variant& r);

// The binary operator of token kind OpKind (tokMultiply .. tokLessEqual).
Variant BinaryOperation(int32_t opKind, const Variant& l, const Variant& r);
// The same into Out, for a left operand nobody else holds: a string sum
// appends to its text, so that a chain of "+" grows one string.
void BinaryOperationOwned(int32_t opKind, Variant&& l, const Variant& r, Variant& out);

[[noreturn]] void RaiseIntegerOverflow();

// BinaryOperation of two Integer values by "+", "-", "*" or a comparison,
// into Out; false for other operators and kinds.
inline bool IntegerOperation(int32_t opKind, const Variant& l, const Variant& r, Variant& out)
{
    int32_t a, b;
    if (!l.AsInteger(a) || !r.AsInteger(b))
        return false;
    int64_t v;
    switch (opKind) {
    case tokPlus: v = int64_t(a) + b; break;
    case tokMinus: v = int64_t(a) - b; break;
    case tokMultiply: v = int64_t(a) * b; break;
    case tokEqual: out = Variant(a == b); return true;
    case tokNotEqual: out = Variant(a != b); return true;
    case tokGreater: out = Variant(a > b); return true;
    case tokLess: out = Variant(a < b); return true;
    case tokGreaterEqual: out = Variant(a >= b); return true;
    case tokLessEqual: out = Variant(a <= b); return true;
    default: return false;
    }
    if (v < INT32_MIN || v > INT32_MAX)
        RaiseIntegerOverflow();
    out = Variant(static_cast<int32_t>(v));
    return true;
}
