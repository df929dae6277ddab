/*
 * Checks what the script operators make of two Variants, or of one: the value and its kind, or the
 * error raised. The binary cases are table rows that CheckOperations feeds to BinaryOperation,
 * comparing the outcome with the one the row names. The unary cases call VarNot and VarNegate
 * directly, with OutcomeOf catching the errors. Rows don't depend on one another, so they can be
 * added or reordered freely.
 */
#include "script/RAI2Operators.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "rtl/Classes.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Parser.h"

namespace {

Variant Int(int32_t v) { return Variant(v); }
Variant Str(const char* s) { return Variant(s); }
const Variant T(true), F(false);
// Marks the rows that must return a value; the other rows name the error they expect instead.
const auto V = Outcome::Value;

struct Op {
    Variant Left;
    // A token kind from the parser, such as tokPlus, which is why this test includes RAI2Parser.h.
    int32_t Kind;
    Variant Right;
    Outcome Result;
    // Defaults to an empty Variant so that rows expecting an error can leave it out.
    Variant Expected = Variant();
};

void CheckOperations(const std::vector<Op>& cases)
{
    for (const Op& c : cases) {
        // Names the operands and the operator's number in a failure message, since the rows share
        // one assertion.
        SCOPED_TRACE(Describe(c.Left) + " op" + std::to_string(c.Kind) + " " + Describe(c.Right));
        // The operation runs inside a lambda so that ExpectOutcome can turn whatever it raises
        // into an outcome to compare.
        ExpectOutcome([&] { return BinaryOperation(c.Kind, c.Left, c.Right); }, c.Result, c.Expected);
    }
}

TEST(ScriptOperations, Arithmetic)
{
    // True counts as -1, so T + 1 is 0. Integer division rounds its operands first: 7.5 becomes 8,
    // and 8 div 2 is 4. Smallint and Byte sums widen, so 30000 + 30000 is 60000. Two strings join
    // under plus but multiply as numbers, and a string beside a number must convert. Null wins
    // even over a zero divisor. Currency counts ten-thousandths: 15000 is 1.5, and adding 1 gives
    // 25000. Two dates subtract to a plain number.
    CheckOperations({
        {Int(1), tokPlus, Int(2), V, Int(3)},
        {Int(10), tokMinus, Int(4), V, Int(6)},
        {Int(2), tokMultiply, Int(3), V, Int(6)},
        {Int(7), tokDivide, Int(2), V, Variant(3.5)},
        {Int(6), tokDivide, Int(3), V, Variant(2.0)},
        {Int(7), tokIntDivide, Int(2), V, Int(3)},
        {Int(-7), tokIntDivide, Int(2), V, Int(-3)},
        {Int(7), tokMod, Int(2), V, Int(1)},
        {Int(-7), tokMod, Int(2), V, Int(-1)},
        {Variant(7.5), tokIntDivide, Int(2), V, Int(4)},
        {Variant(1.5), tokPlus, Int(1), V, Variant(2.5)},
        {Variant::Smallint(30000), tokPlus, Variant::Smallint(30000), V, Int(60000)},
        {Variant::Byte(255), tokPlus, Variant::Byte(255), V, Int(510)},
        {Variant::Word(2), tokMultiply, Int(-3), V, Int(-6)},
        {T, tokPlus, Int(1), V, Int(0)},
        {Str("ab"), tokPlus, Str("cd"), V, Str("abcd")},
        {Variant(), tokPlus, Str("a"), V, Str("a")},
        {Str("a"), tokPlus, Variant(), V, Str("a")},
        {Variant(), tokPlus, Int(1), V, Int(1)},
        {Variant(), tokPlus, Variant(), V, Int(0)},
        {Str("1"), tokPlus, Int(1), V, Int(2)},
        {Str("1.5"), tokPlus, Int(1), V, Variant(2.5)},
        {Str("ab"), tokPlus, Int(1), Outcome::Cast},
        {Int(1), tokMinus, Str("x"), Outcome::Cast},
        {Str("6"), tokMultiply, Str("7"), V, Int(42)},
        {Variant::Null(), tokPlus, Int(1), V, Variant::Null()},
        {Int(1), tokMultiply, Variant::Null(), V, Variant::Null()},
        {Variant::Null(), tokIntDivide, Int(0), V, Variant::Null()},
        {Variant::Date(10), tokPlus, Int(1), V, Variant::Date(11)},
        {Variant::Date(10.5), tokMinus, Variant(0.5), V, Variant::Date(10)},
        {Variant::Date(10), tokMinus, Variant::Date(4), V, Variant(6.0)},
        {Variant::Currency(15000), tokPlus, Int(1), V, Variant::Currency(25000)},
        {Variant::Currency(15000), tokMultiply, Variant::Currency(20000), V, Variant::Currency(30000)},
        {Variant::Currency(15000), tokPlus, Variant(0.25), V, Variant(1.75)},
    });
}

TEST(ScriptOperations, OverflowAndDivisionByZeroRaise)
{
    // 65536 * 65536 is 2^32, whose low 32 bits are all zero, so a wrapped result would pass for 0.
    // INT_MIN div -1 overflows, yet INT_MIN mod -1 must be 0; C++ leaves both undefined, so
    // neither can go straight to the built-in operators. The divisor 0.4 rounds to 0 before div
    // sees it. Under "/" even integers follow the floating rules, where 1/0 and 0/0 raise
    // different errors.
    CheckOperations({
        {Int(INT_MAX), tokPlus, Int(1), Outcome::IntOverflow},
        {Int(INT_MIN), tokMinus, Int(1), Outcome::IntOverflow},
        {Int(65536), tokMultiply, Int(65536), Outcome::IntOverflow},
        {Int(INT_MIN), tokMultiply, Int(-1), Outcome::IntOverflow},
        {Int(INT_MIN), tokIntDivide, Int(-1), Outcome::IntOverflow},
        {Int(INT_MIN), tokMod, Int(-1), V, Int(0)},
        {Int(INT_MIN), tokIntDivide, Int(1), V, Int(INT_MIN)},
        {Int(1), tokIntDivide, Int(0), Outcome::DivByZero},
        {Int(1), tokMod, Int(0), Outcome::DivByZero},
        {Int(1), tokIntDivide, Variant(), Outcome::DivByZero},
        {Int(1), tokIntDivide, Variant(0.4), Outcome::DivByZero},
        {Int(1), tokDivide, Int(0), Outcome::ZeroDivide},
        {Variant(-1.5), tokDivide, Variant(0.0), Outcome::ZeroDivide},
        {Int(0), tokDivide, Int(0), Outcome::FloatInvalid},
        {Variant(1e308), tokMultiply, Int(10), Outcome::FloatOverflow},
        {Variant(1e308), tokPlus, Variant(1e308), Outcome::FloatOverflow},
        {Variant(1e300), tokDivide, Variant(1e-300), Outcome::FloatOverflow},
        {Variant(1e10), tokIntDivide, Int(1), Outcome::Overflow},
        {Variant::Currency(INT64_MAX), tokPlus, Variant::Currency(INT64_MAX), Outcome::IntOverflow},
    });
    Variant unused;
    // The positive counterpart, 2147483648, does not fit in 32 bits.
    EXPECT_EQ(OutcomeOf([] { return VarNegate(Int(INT_MIN)); }, unused), Outcome::IntOverflow);
}

TEST(ScriptOperations, LogicalAndBitwise)
{
    // With numbers the operators work on bits: 6 is 110 and 3 is 011, so "and" gives 010, which is
    // 2, and "or" gives 111, which is 7. True is -1, all bits set, so T and 5 leaves 5. Null stays
    // Null even beside True, which could have settled an "or".
    CheckOperations({
        {T, tokAnd, F, V, F},
        {T, tokAnd, T, V, T},
        {F, tokOr, T, V, T},
        {F, tokOr, F, V, F},
        {Int(6), tokAnd, Int(3), V, Int(2)},
        {Int(6), tokOr, Int(3), V, Int(7)},
        {T, tokAnd, Int(5), V, Int(5)},
        {Str("True"), tokAnd, T, V, T},
        {Str("x"), tokAnd, T, Outcome::Cast},
        {Variant::Null(), tokOr, T, V, Variant::Null()},
    });
    struct Unary {
        Variant Value;
        Outcome Result;
        Variant Not;
        Variant Negated;
    };
    // On numbers "not" flips every bit, so not x is -x - 1 and not 5 is -6. Fractions round first,
    // halves to the even neighbour: 2.5 becomes 2 and gives -3. Currency(5) is 0.0005, which
    // rounds to 0 and gives -1. "Not" turns dates and currency into integers, while negation keeps
    // their kind.
    const std::vector<Unary> cases = {
        {T, V, F, Int(1)},
        {F, V, T, Int(0)},
        {Int(0), V, Int(-1), Int(0)},
        {Int(5), V, Int(-6), Int(-5)},
        {Str("3"), V, Int(-4), Int(-3)},
        {Variant(), V, Int(-1), Int(0)},
        {Variant::Null(), V, Variant::Null(), Variant::Null()},
        {Variant(2.5), V, Int(-3), Variant(-2.5)},
        {Variant::Date(3), V, Int(-4), Variant::Date(-3)},
        {Variant::Currency(5), V, Int(-1), Variant::Currency(-5)},
    };
    for (const Unary& c : cases) {
        SCOPED_TRACE(Describe(c.Value));
        EXPECT_PRED2(SameValue, VarNot(c.Value), c.Not);
        EXPECT_PRED2(SameValue, VarNegate(c.Value), c.Negated);
    }
    // "Not" accepts the text of a boolean, but negation needs a number and fails to convert the
    // same text.
    EXPECT_PRED2(SameValue, VarNot(Str("False")), T);
    Variant unused;
    EXPECT_EQ(OutcomeOf([] { return VarNegate(Str("False")); }, unused), Outcome::Cast);
    // The kind decides here and not the value: even a nil pointer is refused.
    for (const Variant& v : {Variant::Set(1), Variant::Object(1), Variant::Pointer(0),
                             Variant::Array(NewArray(1, 2, varInteger))}) {
        SCOPED_TRACE(Describe(v));
        EXPECT_EQ(OutcomeOf([&] { return VarNot(v); }, unused), Outcome::InvalidOp);
        EXPECT_EQ(OutcomeOf([&] { return VarNegate(v); }, unused), Outcome::InvalidOp);
    }
}

TEST(ScriptOperations, SetsTakeUnionAndDifference)
{
    // Sets are bit masks: 5 is 101 and 2 is 010, so their union is 7, and taking 4 out of 5 leaves
    // 1. An integer on the right serves as a mask too, so 5 plus 8 is 13. The 0x80000000 row
    // checks that the top bit survives as a member and not as a sign. Sets compare for equality
    // but have no order.
    CheckOperations({
        {Variant::Set(5), tokPlus, Variant::Set(2), V, Variant::Set(7)},
        {Variant::Set(5), tokPlus, Int(8), V, Variant::Set(13)},
        {Variant::Set(5), tokMinus, Variant::Set(4), V, Variant::Set(1)},
        {Variant::Set(5), tokMinus, Variant::Set(0), V, Variant::Set(5)},
        {Variant::Set(0x80000000u), tokPlus, Variant::Set(1), V, Variant::Set(0x80000001u)},
        // Only the left operand decides: a number plus a set is no union.
        {Int(1), tokPlus, Variant::Set(2), Outcome::InvalidOp},
        {Variant::Set(5), tokMultiply, Variant::Set(4), Outcome::InvalidOp},
        {Variant::Set(5), tokAnd, Variant::Set(4), Outcome::InvalidOp},
        {Variant::Set(5), tokDivide, Int(1), Outcome::InvalidOp},
        {Variant::Set(5), tokEqual, Variant::Set(5), V, T},
        {Variant::Set(5), tokNotEqual, Variant::Set(4), V, T},
        {Variant::Set(5), tokLess, Variant::Set(7), Outcome::InvalidOp},
    });
}

TEST(ScriptOperations, Comparisons)
{
    // Strings compare by unsigned bytes: "B" (66) comes before "a" (97), and 0xC3 comes after "z".
    // Beside a number a string is converted, so "9" is less than 10 although as text it would be
    // greater. T equals 1 here, while arithmetic takes it as -1. An empty Variant equals both ""
    // and 0. Null equals itself but not 0, and sorts below the numbers and strings tried.
    CheckOperations({
        {Int(1), tokLess, Int(2), V, T},
        {Int(2), tokLess, Int(1), V, F},
        {Int(1), tokLessEqual, Int(1), V, T},
        {Int(1), tokGreaterEqual, Int(2), V, F},
        {Int(3), tokGreater, Int(2), V, T},
        {Int(1), tokEqual, Variant(1.0), V, T},
        {Int(1), tokNotEqual, Variant(1.5), V, T},
        {Variant::Smallint(-1), tokLess, Variant::Word(1), V, T},
        {T, tokGreaterEqual, F, V, T},
        {F, tokLess, T, V, T},
        {T, tokEqual, Int(1), V, T},
        {Str("a"), tokLess, Str("b"), V, T},
        {Str("B"), tokLess, Str("a"), V, T},
        {Str("abc"), tokEqual, Str("abc"), V, T},
        {Str("abc"), tokEqual, Str("ABC"), V, F},
        {Str("\xc3\xa9"), tokGreater, Str("z"), V, T},
        {Str(""), tokEqual, Variant(), V, T},
        {Str("10"), tokEqual, Int(10), V, T},
        {Str("9"), tokLess, Int(10), V, T},
        {Str("x"), tokEqual, Int(1), Outcome::Cast},
        {Variant(), tokEqual, Int(0), V, T},
        {Variant::Null(), tokEqual, Variant::Null(), V, T},
        {Variant::Null(), tokEqual, Int(0), V, F},
        {Variant::Null(), tokNotEqual, Int(0), V, T},
        {Variant::Null(), tokLess, Int(-5), V, T},
        {Str("x"), tokGreater, Variant::Null(), V, T},
        {Variant::Currency(15000), tokEqual, Variant(1.5), V, T},
        {Variant::Currency(20000), tokEqual, Int(2), V, T},
        {Variant::Date(2), tokLess, Int(3), V, T},
    });
}

TEST(ScriptOperations, ObjectsClassesAndPointersCompareByIdOnly)
{
    // The lists live on the stack and are passed without an owner, so the test keeps them and they
    // must outlast the Variants that refer to them.
    rtl::TStringList a, b;
    Variant oa, ob;
    ObjectToVariant(&a, oa);
    ObjectToVariant(&b, ob);
    Variant ca, cb;
    ClassToVariant(rtl::TStringList::StaticClass(), ca);
    ClassToVariant(rtl::TList::StaticClass(), cb);
    const Variant nil = Variant::Pointer(0);
    const Variant noObject = Variant::Object(0);
    const Variant arr = Variant::Array(NewArray(1, 2, varInteger));
    // A nil pointer, an object with id 0 and an empty Variant count as the same nothing, whichever
    // side nil stands on. Arrays compare by identity: a second array made with the same arguments
    // is not equal to the first. Comparing an object with a string or a float raises an error
    // instead of answering false.
    CheckOperations({
        {oa, tokEqual, oa, V, T},
        {oa, tokEqual, ob, V, F},
        {oa, tokNotEqual, ob, V, T},
        {oa, tokEqual, nil, V, F},
        {noObject, tokEqual, nil, V, T},
        {nil, tokEqual, noObject, V, T},
        {noObject, tokEqual, Variant(), V, T},
        {ca, tokEqual, ca, V, T},
        {ca, tokEqual, cb, V, F},
        {Variant::Pointer(7), tokEqual, Variant::Pointer(7), V, T},
        {oa, tokLess, ob, Outcome::InvalidOp},
        {oa, tokPlus, Int(1), Outcome::InvalidOp},
        {Int(1), tokMultiply, oa, Outcome::InvalidOp},
        {oa, tokEqual, Str("x"), Outcome::InvalidOp},
        {oa, tokEqual, Variant(1.0), Outcome::InvalidOp},
        {arr, tokEqual, arr, V, T},
        {arr, tokEqual, Variant::Array(NewArray(1, 2, varInteger)), V, F},
        {arr, tokEqual, Int(1), Outcome::InvalidOp},
        {arr, tokPlus, Int(1), Outcome::InvalidOp},
        {arr, tokLess, arr, Outcome::InvalidOp},
    });
}

} // namespace
