/*
 * Checks the list of script variables: finding them by unit and name, refusing a second
 * declaration, converting on assignment and sharing array storage. AddVar puts a variable at the
 * front with its declared kind, and lookups return the first match, so a newer variable hides an
 * older one of the same name. SetVarValue finds a variable the same way and converts the new value
 * to the declared kind before storing it.
 */
#include "script/RAI2VarList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Errors.h"

namespace {

TEST(ScriptVarList, FindsTheNewestByUnitAndNameWithoutCase)
{
    TRAI2VarList list;
    list.AddVar("UnitA", "Count", Variant(int32_t(1)), varInteger, "integer");
    list.AddVar("UnitB", "count", Variant(int32_t(2)), varInteger, "integer");
    list.AddVar("", "Name", Variant("x"), varString, "string");
    // The indexing below needs three entries, so the test stops here if the count is wrong. Index
    // 0 is the variable added last.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].Identifier, "Name");
    EXPECT_EQ(list[2].Identifier, "Count");

    // An empty unit name in a search matches any unit, so both counters qualify and the newer one,
    // from UnitB, is returned.
    const TRAI2Var* any = list.FindVar("", "COUNT");
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->UnitName, "UnitB");
    EXPECT_EQ(list.FindVar("unita", "count")->Value.Payload(), 1);
    // A named unit must match. The search does not fall back to a variable of the same name in
    // another unit.
    EXPECT_EQ(list.FindVar("UnitC", "count"), nullptr);
    EXPECT_EQ(list.FindVar("", "Other"), nullptr);
    EXPECT_EQ(list.FindVar("UnitA", "Name"), nullptr);  // declared without a unit

    Variant v;
    EXPECT_TRUE(list.GetVarValue("count", v));
    EXPECT_EQ(v.Payload(), 2);
    EXPECT_TRUE(list.GetVarValue("count", v, "UNITA"));
    EXPECT_EQ(v.Payload(), 1);
    EXPECT_FALSE(list.GetVarValue("missing", v));
    // A failed lookup leaves the caller's variable as it was, here still 1 from the call before.
    EXPECT_EQ(v.Payload(), 1);

    EXPECT_TRUE(list.DeleteVar("unitb", "Count"));
    // With the newer counter gone, the older one it was hiding is found again.
    EXPECT_EQ(list.FindVar("", "count")->UnitName, "UnitA");
    EXPECT_FALSE(list.DeleteVar("UnitB", "Count"));
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ScriptVarList, RedeclaringInTheSameUnitRaises111)
{
    TRAI2VarList list;
    list.AddVar("U", "x", Variant(), varInteger, "");
    try {
        // Unit and name are compared without case, so "u" and "X" clash with "U" and "x". The
        // message quotes the name as the second declaration wrote it.
        list.AddVar("u", "X", Variant(), varString, "");
        ADD_FAILURE() << "no error";
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieRedeclared);
        EXPECT_EQ(e.Position, -1);
        EXPECT_EQ(e.Message, "Identifer redeclared: 'X'");
    }
    // An empty unit name matches every unit, here too.
    EXPECT_THROW(list.AddVar("", "x", Variant(), varInteger, ""), ERAI2Error);
    list.AddVar("V", "x", Variant(), varInteger, "");
    // Two entries, the first and the one from unit V, show that the refused declarations added
    // nothing.
    EXPECT_EQ(list.Count(), 2);
}

TEST(ScriptVarList, StoringConvertsToTheDeclaredKind)
{
    struct Case {
        TVarKind Kind;
        Variant Value;
        Outcome Result;
        Variant Stored = Variant();
    };
    const auto V = Outcome::Value;
    const auto array = Variant::Array(NewArray(1, 2, varInteger));
    const std::vector<Case> cases = {
        {varInteger, Variant(true), V, Variant(int32_t(1))},
        {varInteger, Variant("12"), V, Variant(int32_t(12))},
        {varInteger, Variant("abc"), Outcome::Cast},
        {varInteger, Variant(), V, Variant(int32_t(0))},
        {varString, Variant(int32_t(5)), V, Variant("5")},
        {varString, Variant::Null(), V, Variant("")},
        {varBoolean, Variant(int32_t(2)), V, Variant(true)},
        {varByte, Variant(int32_t(300)), Outcome::Overflow},
        {varByte, Variant(int32_t(7)), V, Variant::Byte(7)},
        {varDouble, Variant(int32_t(2)), V, Variant(2.0)},
        {varObject, Variant::Pointer(0), V, Variant::Object(0)},
        {varObject, Variant(int32_t(1)), Outcome::Cast},
        {varScriptArray, array, V, array},
        {varInteger, array, Outcome::Cast},
        // Declared any value, or the value's own kind: stored as it is.
        {varEmpty, Variant("as is"), V, Variant("as is")},
        {varVariant, Variant(1.5), V, Variant(1.5)},
        {varString, Variant("s"), V, Variant("s")},
        // By reference: converted to the kind without the flag.
        {varInteger | varByRef, Variant("5"), V, Variant(int32_t(5))},
        {varInteger | varByRef, Variant(true), V, Variant(int32_t(1))},
        {varString | varByRef, Variant(int32_t(3)), V, Variant("3")},
        {varByRef, Variant("kept"), V, Variant("kept")},
    };
    for (const Case& c : cases) {
        // The by-reference flag is masked off before the kind is named. With varByRef alone
        // nothing remains after masking, and such a variable stores values unconverted.
        SCOPED_TRACE(VarTypeName(c.Kind & ~varByRef) + (c.Kind & varByRef ? " var" : "") + " := " +
                     Describe(c.Value));
        TRAI2VarList list;
        // AddVar keeps the initial Null unconverted. That makes Null a marker: if it is still
        // there after a failed store, the old value was not touched.
        list.AddVar("", "v", Variant::Null(), c.Kind, "");
        Variant unused;
        // OutcomeOf gets a callable that returns a Variant, so the lambda returns an Empty one
        // after the store, and unused receives it.
        const Outcome got = OutcomeOf([&] { list.SetVarValue("V", c.Value); return Variant(); }, unused);
        EXPECT_EQ(got, c.Result);
        const TRAI2Var* var = list.FindVar("", "v");
        // Storing converts the value but leaves the declared kind alone, including its
        // by-reference flag.
        EXPECT_EQ(var->Kind, c.Kind);
        if (c.Result == V)
            EXPECT_PRED2(SameValue, var->Value, c.Stored);
        else
            EXPECT_TRUE(var->Value.IsNull());
    }
    TRAI2VarList empty;
    // Assigning to an undeclared name returns false. It neither raises nor creates the variable.
    EXPECT_FALSE(empty.SetVarValue("nothing", Variant(int32_t(1))));
}

TEST(ScriptVarList, VariablesShareArraysAndDeletingOneLeavesTheOther)
{
    TRAI2VarList list;
    const Variant array = Variant::Array(NewArray(1, 2, varString));
    list.AddVar("", "a", array, varScriptArray, "");
    list.AddVar("", "b", array, varScriptArray, "");
    const std::vector<int32_t> one{1};
    // Both variables were given the same array, so an element written through a is visible through
    // b. Deleting a drops one share, and b keeps the storage alive.
    ArrayPut(*list.FindVar("", "a")->Value.ArrayRef(), one, Variant("shared"));
    list.DeleteVar("", "a");
    EXPECT_EQ(ArrayGet(*list.FindVar("", "b")->Value.ArrayRef(), one).Text(), "shared");
}

} // namespace
