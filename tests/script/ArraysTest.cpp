/*
 * Checks script arrays from declaration to element access. Make turns pairs of inclusive bounds
 * into an array through NewArray, and the tests then compare counts, linear indexes, error codes
 * and stored values. Expected failures are table rows: ErrorCodeOf reduces a thrown script error
 * to its code, and OutcomeOf does the same for conversions. The tests build their own arrays, so
 * they share no state and need no order among themselves.
 */
#include "script/RAI2Arrays.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "rtl/Classes.h"
#include "script/RAI2Errors.h"

namespace {

// Gives 0 when f returns normally, so 0 in a table means accepted. Only ERAI2Error is caught;
// another exception type leaves this function and fails the test.
int ErrorCodeOf(auto f)
{
    try {
        f();
    } catch (const ERAI2Error& e) {
        return e.Code;
    }
    return 0;
}

// Splits the pairs because NewArray takes lows and highs as two parallel sequences. With no pairs
// the dimension is 0 and there is no bound to read.
std::shared_ptr<TRAI2Array> Make(std::vector<std::pair<int32_t, int32_t>> bounds, TVarKind kind)
{
    std::vector<int32_t> low, high;
    for (const auto& [l, h] : bounds) {
        low.push_back(l);
        high.push_back(h);
    }
    return NewArray(static_cast<int>(bounds.size()), low.data(), high.data(), kind);
}

TEST(ScriptArrays, CountAndLinearIndexWithTheFirstIndexFastest)
{
    // The first index has stride 1 and the second stride 2, the length of the first dimension: {2,
    // 3} gives (2-1) + 2*(3-1) = 5.
    const auto a = Make({{1, 2}, {1, 3}}, varInteger);
    EXPECT_EQ(a->Dimensions, 2);
    EXPECT_EQ(a->Count, 6);
    EXPECT_EQ(ArrayElementCount(*a), 6);
    struct Case {
        std::vector<int32_t> Indexes;
        int32_t Linear;
    };
    for (const Case& c : std::vector<Case>{{{1, 1}, 0}, {{2, 1}, 1}, {{1, 2}, 2}, {{2, 3}, 5}})
        EXPECT_EQ(ArrayElementIndex(*a, c.Indexes), c.Linear);

    const auto b = Make({{-2, 2}}, varInteger);
    EXPECT_EQ(b->Count, 5);
    const std::vector<int32_t> first{-2};
    EXPECT_EQ(ArrayElementIndex(*b, first), 0);
    // Lengths 2, 3 and 4 give strides 1, 2 and 6, so {1, 2, 8} is 1 + 2*2 + 6*(8-5) = 23, the last
    // of 24.
    const auto c = Make({{0, 1}, {0, 2}, {5, 8}}, varInteger);
    EXPECT_EQ(c->Count, 24);
    const std::vector<int32_t> last{1, 2, 8};
    EXPECT_EQ(ArrayElementIndex(*c, last), 23);
    // Bounds at both ends of int32_t, where stepping past a high bound would overflow. The lengths
    // are still 2 and 3, and the corner is 1 + 2*2 = 5.
    const auto wide = Make({{INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 2}}, varByte);
    EXPECT_EQ(wide->Count, 6);
    const std::vector<int32_t> corner{INT_MAX, INT_MIN + 2};
    EXPECT_EQ(ArrayElementIndex(*wide, corner), 5);
}

TEST(ScriptArrays, BadDeclarationsAreRefused)
{
    const auto tenOfTen = std::vector<std::pair<int32_t, int32_t>>(10, {1, 10});
    struct Case {
        const char* Name;
        std::function<void()> Make;
        int Code;
    };
    // The size must be worked out wider than 32 bits: 65536 * 65536 is 2^32, which would wrap to 0
    // and look harmless. 4096 * 4097 is 4096 elements over the cap.
    const std::vector<Case> cases = {
        {"high below low", [] { Make({{3, 1}}, varInteger); }, ieArrayRange},
        {"second dimension reversed", [] { Make({{1, 2}, {0, -1}}, varInteger); }, ieArrayRange},
        {"no dimension", [] { Make({}, varInteger); }, ieArrayDimension},
        {"eleven dimensions", [] { Make(std::vector<std::pair<int32_t, int32_t>>(11, {1, 1}), varInteger); },
         ieArrayDimension},
        {"whole integer range", [] { Make({{INT_MIN, INT_MAX}}, varInteger); }, ieArrayRange},
        {"2^32 elements", [] { Make({{1, 65536}, {1, 65536}}, varInteger); }, ieArrayRange},
        {"10^10 elements", [&] { Make(tenOfTen, varInteger); }, ieArrayRange},
        {"just over the cap", [] { Make({{1, 4096}, {1, 4097}}, varString); }, ieArrayRange},
        {"Boolean elements", [] { Make({{1, 2}}, varBoolean); }, ieInternal},
        {"class elements", [] { Make({{1, 2}}, varClass); }, ieInternal},
        {"currency elements", [] { Make({{1, 2}}, varCurrency); }, ieInternal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCodeOf(c.Make), c.Code) << c.Name;
    // The table's Boolean row already demands the throw, so this block only looks at the text.
    try {
        Make({{1, 2}}, varBoolean);
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Message, "Internal interpreter error: Boolean array type not implemented");
    }
    // The largest accepted sizes: exactly the cap, and ten dimensions, one fewer than the refused
    // eleven.
    EXPECT_EQ(Make({{1, 4096}, {1, 4096}}, varByte)->Count, MaxArrayElements);
    EXPECT_EQ(Make(std::vector<std::pair<int32_t, int32_t>>(10, {1, 2}), varByte)->Count, 1024);
}

TEST(ScriptArrays, IndexesAreCheckedAgainstEveryBound)
{
    const auto a = Make({{1, 10}}, varInteger);
    const auto m = Make({{1, 2}, {1, 3}}, varInteger);
    struct Case {
        std::shared_ptr<TRAI2Array> Array;
        std::vector<int32_t> Indexes;
        int Code;
    };
    // Bounds are checked per dimension, not on the linear result: {3, 1} in m would come out as 2,
    // inside its 6 elements, and is still refused.
    const std::vector<Case> cases = {
        {a, {0}, ieArrayIndexOutOfBounds},  {a, {11}, ieArrayIndexOutOfBounds},
        {a, {INT_MIN}, ieArrayIndexOutOfBounds}, {a, {1, 1}, ieTooManyArrayBounds},
        {a, {}, ieNotEnoughArrayBounds},     {m, {1}, ieNotEnoughArrayBounds},
        {m, {3, 1}, ieArrayIndexOutOfBounds}, {m, {1, 4}, ieArrayIndexOutOfBounds},
        {m, {1, 2, 3}, ieTooManyArrayBounds}, {a, {10}, 0}, {m, {2, 3}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorCodeOf([&] { ArrayGet(*c.Array, c.Indexes); }), c.Code);
        EXPECT_EQ(ErrorCodeOf([&] { ArrayPut(*c.Array, c.Indexes, Variant(int32_t(1))); }), c.Code);
    }
}

TEST(ScriptArrays, ElementsStartZeroAndStoreByTheirKind)
{
    // Declared before obj and the table, so the object outlives the variants that refer to it.
    rtl::TStringList list;
    Variant obj;
    ObjectToVariant(&list, obj);
    struct Case {
        TVarKind Kind;
        int Size;
        Variant Initial;
        Variant Put;
        Outcome Result;
        Variant Got = Variant();
    };
    const auto V = Outcome::Value;
    // Byte wraps silently, 300 to 300 - 256 = 44, while Smallint raises an overflow. Null clears
    // an object element but cannot become a string.
    const std::vector<Case> cases = {
        {varSmallint, 2, Variant::Smallint(0), Variant(int32_t(-5)), V, Variant::Smallint(-5)},
        {varSmallint, 2, Variant::Smallint(0), Variant(int32_t(70000)), Outcome::Overflow},
        {varInteger, 4, Variant(int32_t(0)), Variant("12"), V, Variant(int32_t(12))},
        {varInteger, 4, Variant(int32_t(0)), Variant(true), V, Variant(int32_t(-1))},
        {varInteger, 4, Variant(int32_t(0)), Variant("x"), Outcome::Cast},
        {varByte, 1, Variant::Byte(0), Variant(int32_t(300)), V, Variant::Byte(44)},
        {varByte, 1, Variant::Byte(0), Variant(int32_t(-1)), V, Variant::Byte(255)},
        {varDouble, 8, Variant(0.0), Variant(int32_t(3)), V, Variant(3.0)},
        {varDate, 8, Variant::Date(0), Variant(1.5), V, Variant::Date(1.5)},
        {varObject, 4, Variant::Object(0), obj, V, obj},
        {varObject, 4, Variant::Object(0), Variant::Null(), V, Variant::Object(0)},
        {varObject, 4, Variant::Object(0), Variant(int32_t(7)), Outcome::Cast},
        {varString, 0, Variant(""), Variant(int32_t(5)), V, Variant("5")},
        {varString, 0, Variant(""), Variant::Null(), Outcome::Cast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarTypeName(c.Kind) + " <- " + Describe(c.Put));
        const auto a = Make({{1, 3}, {0, 1}}, c.Kind);
        EXPECT_EQ(a->ElementKind, c.Kind);
        EXPECT_EQ(a->ElementSize, c.Size);
        const std::vector<int32_t> at{2, 1};
        // With strides 1 and 3, at is element 4 and other is element 5, so a store that is too
        // wide would show up in its neighbour.
        const std::vector<int32_t> other{3, 1};
        EXPECT_PRED2(SameValue, ArrayGet(*a, at), c.Initial);
        Variant unused;
        EXPECT_EQ(OutcomeOf([&] { ArrayPut(*a, at, c.Put); return Variant(); }, unused), c.Result);
        // A refused store must leave the element at its initial value.
        if (c.Result == V)
            EXPECT_PRED2(SameValue, ArrayGet(*a, at), c.Got);
        else
            EXPECT_PRED2(SameValue, ArrayGet(*a, at), c.Initial);
        EXPECT_PRED2(SameValue, ArrayGet(*a, other), c.Initial);
    }
}

} // namespace
