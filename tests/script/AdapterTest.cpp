/*
 * Checks how the script adapter stores declarations and resolves script names to them. Most tests
 * declare entries on a new TRAI2Adapter and look them up with a TArgs that carries the target and
 * the parameter count. The outcome depends on whether the target is an object, a class reference
 * or absent, on inheritance and on the order of declaration, so callbacks answer distinct numbers
 * that show which entry was used. The remaining tests cover limits on declarations, source units
 * and script functions, the copying and clearing of lists, and the binding of record values to
 * their types.
 */
#include "script/RAI2Adapter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace {

// A chain of three classes, so that one name can be declared at several levels and a lookup has to
// choose between them.
class TBase : public rtl::TObject {
    RTL_CLASS(TBase, rtl::TObject)
};
class TMiddle : public TBase {
    RTL_CLASS(TMiddle, TBase)
};
class TLeaf : public TMiddle {
    RTL_CLASS(TLeaf, TMiddle)
};

// Each callback answers which entry was called.
void Answer1(Variant& r, TArgs&) { r = Variant(1); }
void Answer2(Variant& r, TArgs&) { r = Variant(2); }
void Answer3(Variant& r, TArgs&) { r = Variant(3); }
// A setter returns nothing, so the written value is left in a high slot of the arguments, where
// the test can read it after SetValue.
void Store(const Variant& v, TArgs& args) { args.Values[32] = v; }
void Count(Variant& r, TArgs& args) { r = Variant(args.Count); }
void IdentifierOf(Variant& r, TArgs& args) { r = Variant(args.Identifier); }

// Looks the name up with new arguments, so nothing carries over between calls, and returns the
// number the callback answered. Zero means that no entry matched, which is why the callbacks start
// at 1.
int Called(TRAI2Adapter& a, const std::string& name, const Variant& obj, TVarKind objTyp, bool indexed = false)
{
    TArgs args;
    args.Obj = obj;
    args.ObjTyp = objTyp;
    args.Indexed = indexed;
    Variant v;
    if (!a.GetValue(nullptr, name, v, args))
        return 0;
    return static_cast<int>(v.Payload());
}

// The variant refers to the object without keeping it alive. Once the object is destroyed the same
// variant matches nothing, so o must outlive any lookup that is meant to succeed.
Variant ObjectValue(rtl::TObject& o)
{
    Variant v;
    ObjectToVariant(&o, v);
    return v;
}

// A class reference must be passed together with ObjTyp varClass; an object goes with varObject.
Variant ClassValue(rtl::TClass cls)
{
    Variant v;
    ClassToVariant(cls, v);
    return v;
}

TEST(ScriptAdapter, RunsOfEqualNamesPickTheMostDerivedMatch)
{
    TRAI2Adapter a;
    // Declared base last and leaf first, in mixed case: the order must not matter.
    const TRAI2MethodRow leaf[] = {{TRAI2MethodKind::Getter, "Size", Answer3, nullptr, 0, {}, varInteger}};
    // The number after the null is the parameter count, and -1 accepts any number. Items is an
    // indexed getter and takes part only in indexed lookups.
    const TRAI2MethodRow base[] = {
        {TRAI2MethodKind::Getter, "size", Answer1, nullptr, 0, {}, varInteger},
        {TRAI2MethodKind::Getter, "Create", Answer1, nullptr, -1, {}, varObject},
        {TRAI2MethodKind::IndexedGetter, "Items", Answer1, nullptr, 1, {varInteger}, varInteger},
    };
    a.DeclareMethods(TLeaf::StaticClass(), leaf);
    a.DeclareGet(TMiddle::StaticClass(), "SIZE", Answer2, 0, {}, varInteger);
    a.DeclareMethods(TBase::StaticClass(), base);
    // Declaring only appends. The first lookup sorts, and Sorted reports true from then on.
    EXPECT_FALSE(a.Sorted());

    TBase b;
    TMiddle m;
    TLeaf l;
    // For b only the base entry matches. For m the entries of TBase and TMiddle both match and the
    // nearer class wins, giving 2. For l all three match, giving 3.
    EXPECT_EQ(Called(a, "size", ObjectValue(b), varObject), 1);
    EXPECT_EQ(Called(a, "Size", ObjectValue(m), varObject), 2);
    EXPECT_EQ(Called(a, "sIzE", ObjectValue(l), varObject), 3);
    EXPECT_TRUE(a.Sorted());
    int first;
    // FindIdentifier gives the index of the first entry in a run of equal names. The sort must
    // keep equal names in their order of declaration for this to be the leaf's "Size".
    ASSERT_TRUE(a.GetList.FindIdentifier("SIZE", first));
    EXPECT_EQ(a.GetList[first]->Name, "Size");  // declared first, stays first of its run

    // A class reference reaches only what was declared for exactly its class.
    EXPECT_EQ(Called(a, "Create", ClassValue(TBase::StaticClass()), varClass), 1);
    EXPECT_EQ(Called(a, "Create", ClassValue(TLeaf::StaticClass()), varClass), 0);
    // Through an object the usual inheritance applies, so a TLeaf reaches the Create declared for
    // TBase, which its class reference could not.
    EXPECT_EQ(Called(a, "Create", ObjectValue(l), varObject), 1);
    // An indexed access finds only indexed getters, and a plain one only plain ones.
    EXPECT_EQ(Called(a, "Size", ObjectValue(l), varObject, true), 0);
    EXPECT_EQ(Called(a, "Items", ObjectValue(l), varObject, false), 0);
    // A freed object matches nothing.
    auto gone = std::make_unique<TLeaf>();
    // The variant has to be made while the object is alive; the lookup comes after its end.
    const Variant stale = ObjectValue(*gone);
    gone.reset();
    EXPECT_EQ(Called(a, "Size", stale, varObject), 0);
}

// Only "Create" is a constructor by its name; members that merely begin
// with it belong to objects, and other constructors are declared as class
// members.
TEST(ScriptAdapter, OnlyCreateItselfIsReachedThroughTheClass)
{
    TRAI2Adapter a;
    const TRAI2MethodRow rows[] = {
        {TRAI2MethodKind::Getter, "Create", Answer1, nullptr, 0, {}, varObject},
        {TRAI2MethodKind::Getter, "CreateForm", Answer2, nullptr, 0, {}, varEmpty},
        {TRAI2MethodKind::Getter, "CreateHandle", Answer2, nullptr, 0, {}, varEmpty},
        {TRAI2MethodKind::Getter, "CreatedBy", Answer2, nullptr, 0, {}, varEmpty},
        {TRAI2MethodKind::ClassGetter, "CreateNew", Answer3, nullptr, 0, {}, varObject},
    };
    a.DeclareMethods(TBase::StaticClass(), rows);
    const Variant cls = ClassValue(TBase::StaticClass());
    TBase b;
    EXPECT_EQ(Called(a, "create", cls, varClass), 1);
    EXPECT_EQ(Called(a, "CreateNew", cls, varClass), 3);
    // Each name is tried both ways. The answer 2 through the object shows that the entry exists,
    // so the 0 through the class is a refusal and not a missing declaration.
    for (const char* member : {"CreateForm", "CreateHandle", "CreatedBy"}) {
        EXPECT_EQ(Called(a, member, cls, varClass), 0) << member;
        EXPECT_EQ(Called(a, member, ObjectValue(b), varObject), 2) << member;
    }
}

TEST(ScriptAdapter, SettersAndDefaultIndexesMatchByInheritance)
{
    TRAI2Adapter a;
    a.DeclareSet(TBase::StaticClass(), "Tag", Store, 0, {});
    // The added mark tells this setter from the plain Store of TBase. Writing "x" to a TLeaf goes
    // through this nearer entry and leaves "x!", while "y" written to a TBase stays "y".
    a.DeclareSetter(TMiddle::StaticClass(), "Tag", [](const Variant& v, TArgs& args) {
        args.Values[32] = VarToString(v) + "!";
    }, 0, {});
    // Default indexes have no name and are chosen by class alone. The two declaring calls, one
    // ending in Get and one in Getter, feed the same lookup.
    a.DeclareDefaultIndexedGet(TBase::StaticClass(), Answer1, 1, {varInteger}, varInteger);
    a.DeclareDefaultIndexedGetter(TMiddle::StaticClass(), Answer2, 1, {varInteger}, varInteger);
    TBase b;
    TLeaf l;
    TArgs args;
    args.Obj = ObjectValue(l);
    args.ObjTyp = varObject;
    ASSERT_TRUE(a.SetValue(nullptr, "TAG", Variant("x"), args));
    EXPECT_EQ(args.Values[32].Text(), "x!");
    args.Obj = ObjectValue(b);
    ASSERT_TRUE(a.SetValue(nullptr, "tag", Variant("y"), args));
    EXPECT_EQ(args.Values[32].Text(), "y");
    // Tag was declared for objects, so a reference to the very same class cannot write it.
    args.Obj = ClassValue(TBase::StaticClass());
    args.ObjTyp = varClass;
    EXPECT_FALSE(a.SetValue(nullptr, "tag", Variant("z"), args));

    TArgs index;
    // Agrees with the single index parameter declared for both getters.
    index.Count = 1;
    Variant v;
    ASSERT_TRUE(a.GetElement(nullptr, ObjectValue(l), v, index));
    EXPECT_PRED2(SameValue, v, Variant(2));
    ASSERT_TRUE(a.GetElement(nullptr, ObjectValue(b), v, index));
    EXPECT_PRED2(SameValue, v, Variant(1));
    // A plain number has no class to match. The write after it fails for another reason: only
    // default getters were declared, no setter.
    EXPECT_FALSE(a.GetElement(nullptr, Variant(1), v, index));
    EXPECT_FALSE(a.SetElement(nullptr, ObjectValue(l), Variant(1), index));
}

TEST(ScriptAdapter, BareNamesResolveInOrder)
{
    TRAI2Adapter a;
    // Both is declared again below as a constant, and Twin appears twice in different case, so the
    // lookups must settle which entry wins.
    const TRAI2FunctionRow functions[] = {
        {"Both", Answer1, 0, {}, varInteger},
        {"Twin", Answer2, 0, {}, varInteger},
        {"twin", Answer3, 0, {}, varInteger},
        {"Any", Count, -1, {}, varInteger},
        {"Two", Count, 2, {varInteger, varInteger}, varInteger},
        {"Which", IdentifierOf, 0, {}, varString},
    };
    a.DeclareFunctions("U", functions);
    const TRAI2ConstantRow constants[] = {{"Both", Variant("constant")}, {"Pi2", Variant(6.28)}};
    a.DeclareConstants("U", constants);
    a.DeclareVariable("U", "v", "integer", varInteger, Variant(5));

    // Looks up a bare name, that is, one without a target object, with new arguments each time.
    const auto get = [&](const std::string& name, int count = 0) {
        TArgs args;
        args.Count = count;
        Variant v;
        EXPECT_TRUE(a.GetValue(nullptr, name, v, args)) << name;
        return v;
    };
    EXPECT_PRED2(SameValue, get("BOTH"), Variant("constant"));  // a constant shadows a function
    EXPECT_PRED2(SameValue, get("TWIN"), Variant(2));           // the first declared of equal names
    // A count of -1 in the row lets seven arguments through although no parameter kinds are
    // listed.
    EXPECT_PRED2(SameValue, get("any", 7), Variant(7));
    EXPECT_PRED2(SameValue, get("two", 2), Variant(2));
    // The callback sees the declared spelling: the request says "which", but Identifier holds
    // "Which".
    EXPECT_PRED2(SameValue, get("which"), Variant("Which"));
    EXPECT_PRED2(SameValue, get("V"), Variant(5));
    // These two names are known without any declaration.
    EXPECT_PRED2(SameValue, get("nil"), Variant::Pointer(0));
    EXPECT_PRED2(SameValue, get("NULL"), Variant::Null());
    // A wrong count raises an error instead of answering false, because the name was found and
    // only the call is wrong. Two takes 2 parameters, so 1 is not enough and 3 are too many.
    for (int count : {1, 3}) {
        TArgs args;
        args.Count = count;
        Variant v;
        try {
            a.GetValue(nullptr, "Two", v, args);
            ADD_FAILURE() << count;
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Code, count == 1 ? ieNotEnoughParams : ieTooManyParams);
        }
    }
    TArgs args;
    Variant v;
    EXPECT_FALSE(a.GetValue(nullptr, "nothing", v, args));
    // The value is converted to the declared kind when it is written: v is an integer, so true is
    // read back as 1.
    EXPECT_TRUE(a.SetValue(nullptr, "v", Variant(true), args));
    EXPECT_PRED2(SameValue, get("v"), Variant(1));
    EXPECT_FALSE(a.SetValue(nullptr, "Both", Variant(1), args));  // constants and functions are not written
}

TEST(ScriptAdapter, HooksStartWithDoneFalse)
{
    TRAI2Adapter a;
    std::vector<std::string> seen;
    // Setting the value is not enough to answer a name. As long as done stays false the lookup
    // goes on, and here it ends without a result.
    a.AddGetHook([&](rtl::TObject*, const std::string& name, Variant& value, TArgs&, bool& done) {
        EXPECT_FALSE(done);
        seen.push_back("first " + name);
        value = Variant(99);  // never claims the name
    });
    TArgs args;
    Variant v;
    EXPECT_FALSE(a.GetValue(nullptr, "x", v, args));
    // Hooks run in the order they were added. The first leaves done false, so this one is asked as
    // well. It was added after the lookup of "x", which is why only the first hook saw that name.
    a.AddGetHook([&](rtl::TObject*, const std::string& name, Variant& value, TArgs&, bool& done) {
        EXPECT_FALSE(done);
        seen.push_back("second " + name);
        if (name == "known") {
            value = Variant(7);
            done = true;
        }
    });
    EXPECT_TRUE(a.GetValue(nullptr, "known", v, args));
    EXPECT_PRED2(SameValue, v, Variant(7));
    EXPECT_FALSE(a.GetValue(nullptr, "other", v, args));
    EXPECT_EQ(seen, (std::vector<std::string>{"first x", "first known", "second known", "first other",
                                              "second other"}));
    int writes = 0;
    // This hook does not claim the write, so SetValue reports false although the hook ran once.
    a.AddSetHook([&](rtl::TObject*, const std::string&, const Variant&, TArgs&, bool& done) {
        EXPECT_FALSE(done);
        ++writes;
    });
    EXPECT_FALSE(a.SetValue(nullptr, "x", Variant(1), args));
    EXPECT_EQ(writes, 1);
}

TEST(ScriptAdapter, CheckArgsCountsAndFindsVariables)
{
    TArgs args;
    args.Count = 2;
    // VarNames holds the name of the variable passed as each argument and is empty when the
    // argument is an expression.
    args.VarNames[0] = "a";
    args.VarNames[1] = "b";
    const TKindArray kinds = TParamKinds{varInteger, varString | varByRef}.ToArray();
    // Parameter 1 is declared by reference and a variable was passed for it, so HasVars becomes
    // true. The name at parameter 0 does not count, since that one is not by reference: clearing
    // name 1 alone turns the flag off again.
    CheckArgs(args, 2, kinds);
    EXPECT_TRUE(args.HasVars);
    EXPECT_EQ(args.Types[1], varString | varByRef);
    args.VarNames[1].clear();  // an expression, not a variable
    CheckArgs(args, 2, kinds);
    EXPECT_FALSE(args.HasVars);
    args.Count = 40;
    CheckArgs(args, -1, kinds);  // any number, nothing tested
    for (int count : {1, 3}) {
        args.Count = count;
        try {
            CheckArgs(args, 2, kinds);
            ADD_FAILURE();
        } catch (const ERAI2Error& e) {
            // With two parameters declared, a count of 1 gives the first code and 3 gives the
            // second.
            EXPECT_EQ(e.Code, count < 2 ? ieNotEnoughParams : ieTooManyParams);
        }
    }
}

TEST(ScriptAdapter, OutOfRangeDeclarationsAddNothing)
{
    TRAI2Adapter a;
    // Lists of 34 entries are refused in each declaration that gets one below. For parameter kinds
    // 33 is still accepted, as the last part of this test shows.
    std::vector<TVarKind> kinds34(34, varInteger);
    std::vector<TRAI2RecField> fields34(34, MakeRecordField("f", 0, varInteger));
    std::vector<std::string> names34(34, "p");
    std::string uses34 = "U0";
    for (int i = 1; i < 34; ++i)
        uses34 += ", U" + std::to_string(i);
    // Each of these calls breaks a limit, either by its parameter count (33, -2 or 40) or by a
    // list of 34 entries. The counts accepted further down run from -1 to 32.
    EXPECT_THROW(a.DeclareFunction("", "f", Answer1, 33, {}, varInteger), rtl::ERangeError);
    EXPECT_THROW(a.DeclareGetter(nullptr, "g", Answer1, -2, {}, varInteger), rtl::ERangeError);
    EXPECT_THROW(a.DeclareSetter(nullptr, "s", Store, 1, std::span<const TVarKind>(kinds34)), rtl::ERangeError);
    EXPECT_THROW(a.DeclareRecord("", "R", 4, fields34, nullptr, nullptr, nullptr), rtl::ERangeError);
    EXPECT_THROW(a.DeclareScriptFunction("", "sf", 0, 0, 1, {}, names34, varEmpty), rtl::ERangeError);
    EXPECT_THROW(a.DeclareSourceUnit("Big", "unit Big;", uses34), rtl::ERangeError);
    EXPECT_THROW(a.DeclareDllFunction("", "d", 0, "x.so", "d", -1, 40, {}, varEmpty), rtl::ERangeError);
    // The limits must be checked before an entry is appended, or a refused declaration would stay
    // behind in its list.
    for (const TRAI2IdentiferList* list : {&a.FunList, &a.GetList, &a.SetList, &a.RecList, &a.SrcFunList,
                                           &a.SrcUnitList, &a.ExtFunList})
        EXPECT_EQ(list->Count(), 0);
    // The two ends of the accepted range, with the longest list of kinds that passes.
    a.DeclareFunction("", "f", Answer1, 32, std::span<const TVarKind>(kinds34.data(), 33), varInteger);
    a.DeclareFunction("", "g", Answer1, -1, {}, varInteger);
    EXPECT_EQ(a.FunList.Count(), 2);
}

TEST(ScriptAdapter, SourceUnitsKeepTheirFirstSource)
{
    TRAI2Adapter a;
    a.DeclareSourceUnit("Main", "", "");
    // Unit names ignore case, so all three calls meet in one entry. This call supplies the source,
    // and the one after it cannot replace it.
    a.DeclareSourceUnit("MAIN", "unit Main; end.", " A ,  B ,, C");
    a.DeclareSourceUnit("main", "unit Other; end.", "X");
    ASSERT_EQ(a.SrcUnitList.Count(), 1);
    const auto* unit = static_cast<const TRAI2SrcUnit*>(a.SrcUnitList[0]);
    EXPECT_EQ(unit->Source, "unit Main; end.");
    // The uses text is split at commas and blanks around a name are dropped. The gap between the
    // two commas leaves index 2 empty instead of moving C up.
    EXPECT_EQ(unit->UsesList[0], "A");
    EXPECT_EQ(unit->UsesList[1], "B");
    EXPECT_EQ(unit->UsesList[2], "");
    std::string source;
    a.GetUnitSource("main", source);
    EXPECT_EQ(source, "unit Main; end.");
    a.DeclareExternalUnit("Ext");
    EXPECT_TRUE(a.UnitExists("EXT"));
    EXPECT_FALSE(a.UnitExists("None"));

    // A unit's name resolves to the unit; its variables through it.
    a.DeclareVariable("Main", "counter", "integer", varInteger, Variant(4));
    // The same variable name in a second unit. With the Main unit as target the lookup must give
    // 4, not the 9 declared here.
    a.DeclareVariable("Other", "counter", "integer", varInteger, Variant(9));
    TArgs args;
    Variant u;
    ASSERT_TRUE(a.GetValue(nullptr, "Main", u, args));
    EXPECT_EQ(VariantToObject(u), dynamic_cast<const rtl::TObject*>(unit));
    args.Obj = u;
    args.ObjTyp = varObject;
    Variant counter;
    ASSERT_TRUE(a.GetValue(nullptr, "counter", counter, args));
    EXPECT_PRED2(SameValue, counter, Variant(4));
    // This destroys the unit's entry, so the pointer held in unit must not be used afterwards. The
    // variant can still be asked and answers null.
    a.ClearSource();
    EXPECT_EQ(VariantToObject(u), nullptr);  // the entry is gone with its id
}

TEST(ScriptAdapter, ScriptFunctionsPreferTheirUnit)
{
    TRAI2Adapter a;
    const std::string names[] = {"x"};
    // The two numbers after the name are positions. Each function starts at a different one, so
    // PosBeg shows which entry was found.
    a.DeclareScriptFunction("A", "Run", 10, 20, 1, {varInteger}, names, varInteger);
    a.DeclareScriptFunction("B", "Run", 30, 40, 0, {}, {}, varEmpty);
    a.DeclareScriptFunction("A", "Other", 50, 60, 0, {}, {}, varEmpty);
    EXPECT_EQ(a.FindScriptFunction("a", "RUN")->PosBeg, 10);
    EXPECT_EQ(a.FindScriptFunction("", "run")->PosBeg, 30);  // the newest of any unit
    // Unit C has no Run, so the search falls back to the newest function of that name in another
    // unit. Null comes back only when no unit has the name, as for "None".
    EXPECT_EQ(a.FindScriptFunction("C", "Run")->PosBeg, 30);
    EXPECT_EQ(a.FindScriptFunction("A", "Run")->ParamNames[0], "x");
    EXPECT_EQ(a.FindScriptFunction("A", "None"), nullptr);
    // Both units declare a class of the same name. FindScriptClass is given no unit, and the entry
    // added last is the one it returns.
    for (const char* unit : {"A", "B"}) {
        auto entry = std::make_shared<TRAI2Identifer>();
        entry->UnitName = unit;
        entry->Name = "TThing";
        a.AddScriptClass(entry);
    }
    EXPECT_EQ(a.FindScriptClass("tthing")->UnitName, "B");
}

// Counts of every host-side list, in declaration order of the lists.
std::vector<int> HostCounts(const TRAI2Adapter& a)
{
    // The order matters to the caller, which changes one expected count by its index: FunList
    // stands at index 10. Seventeen lists and the two sets of hooks make 19 numbers.
    std::vector<int> counts;
    for (const TRAI2IdentiferList* l : {&a.ExtUnitList, &a.GetList, &a.SetList, &a.IGetList, &a.ISetList,
                                        &a.DGetList, &a.DSetList, &a.DirectGetList, &a.ClassList, &a.ConstList,
                                        &a.FunList, &a.RecList, &a.RecGetList, &a.RecSetList, &a.ExtFunList,
                                        &a.EventList, &a.FunctionNamePropertyList})
        counts.push_back(l->Count());
    counts.push_back(static_cast<int>(a.GetHooks.size()));
    counts.push_back(static_cast<int>(a.SetHooks.size()));
    return counts;
}

void FillEveryList(TRAI2Adapter& a)
{
    // Adds exactly one entry to each host list and one hook of each kind, so the expected counts
    // are all 1. A further host declaration here would break the tests that rely on that.
    const rtl::TClass cls = TBase::StaticClass();
    const TRAI2RecField fields[] = {MakeRecordField("X", 0, varInteger), MakeRecordField("Y", 4, varInteger)};
    a.DeclareExternalUnit("Ext");
    a.DeclareGetter(cls, "G", Answer1, 0, {}, varInteger);
    a.DeclareSetter(cls, "S", Store, 0, {});
    a.DeclareIndexedGetter(cls, "IG", Answer1, 1, {varInteger}, varInteger);
    a.DeclareIndexedSetter(cls, "IS", Store, 1, {varInteger});
    a.DeclareDefaultIndexedGetter(cls, Answer1, 1, {varInteger}, varInteger);
    a.DeclareDefaultIndexedSetter(cls, Store, 1, {varInteger});
    a.DeclareDirectGetter(cls, "D", nullptr, 0, {}, varInteger, 1);
    a.DeclareClass("U", cls, "TBase");
    a.DeclareConstant("U", "K", Variant(3));
    a.DeclareFunction("U", "F", Answer2, 0, {}, varInteger);
    a.DeclareRecord("U", "TPoint", 8, fields, nullptr, nullptr, nullptr);
    // The record is named in other case than in its declaration and is still found. The setter
    // after it names a record that does not exist: the entry is added all the same, with no record
    // bound.
    a.DeclareRecordGetter("U", "TPOINT", "Len", Answer1, 0, {}, varInteger);
    a.DeclareRecordSetter("U", "TMissing", "Len", Store, 0, {});
    a.DeclareDllFunction("U", "Beep", 0, "libc.so", "beep", -1, 1, {varInteger}, varEmpty);
    a.DeclareEventType("U", "TNotifyEvent", cls, nullptr);
    a.DeclareFunctionNameProperty("U", cls, "OnRun");
    a.AddGetHook([](rtl::TObject*, const std::string&, Variant&, TArgs&, bool&) {});
    a.AddSetHook([](rtl::TObject*, const std::string&, const Variant&, TArgs&, bool&) {});
    // These last three belong to the script's source. They are here to show that Assign does not
    // copy them and that ClearHost does not remove them.
    a.DeclareSourceUnit("Main", "unit Main; end.", "");
    a.DeclareScriptFunction("Main", "main", 0, 0, 0, {}, {}, varEmpty);
    a.DeclareVariable("Main", "v", "integer", varInteger, Variant(1));
}

TEST(ScriptAdapter, AssignCopiesHostEntriesAndClearEmpties)
{
    TRAI2Adapter source, target;
    FillEveryList(source);
    const std::vector<int> ones(19, 1);
    EXPECT_EQ(HostCounts(source), ones);
    // Assigning an adapter to itself must change nothing. Since Assign appends, a plain copy would
    // raise every count from 1 to 2.
    source.Assign(source);
    EXPECT_EQ(HostCounts(source), ones);

    // An entry of the target's own, which must survive the assignment: FunList then holds Own and
    // F, while the other lists hold one entry each.
    target.DeclareFunction("", "Own", Answer3, 0, {}, varInteger);
    target.Assign(source);
    std::vector<int> withOwn = ones;
    withOwn[10] = 2;
    EXPECT_EQ(HostCounts(target), withOwn);
    EXPECT_EQ(target.SrcUnitList.Count(), 0);
    EXPECT_EQ(target.SrcFunList.Count(), 0);
    EXPECT_EQ(target.SrcVarList.Count(), 0);
    const auto* rec = static_cast<const TRAI2RecMethod*>(target.RecGetList[0]);
    ASSERT_NE(rec->Record, nullptr);
    EXPECT_EQ(rec->Record.get(), target.RecList[0]);  // bound to the target's own record type
    // The record missing in the source is missing here too, so the copy stays unbound.
    EXPECT_EQ(static_cast<const TRAI2RecMethod*>(target.RecSetList[0])->Record, nullptr);
    EXPECT_EQ(static_cast<const TRAI2ExtFun*>(target.ExtFunList[0])->FunDesc.UnitName, "U");
    TArgs args;
    Variant v;
    // The copied function can be called through the target. This first lookup also sorts its
    // lists.
    ASSERT_TRUE(target.GetValue(nullptr, "f", v, args));
    EXPECT_PRED2(SameValue, v, Variant(2));
    EXPECT_TRUE(target.Sorted());

    target.Assign(source);  // appends
    // Own, and F twice: Assign does not look for duplicates. The new entries also make the lists
    // count as unsorted again.
    EXPECT_EQ(target.FunList.Count(), 3);
    EXPECT_FALSE(target.Sorted());
    // Sorted first, so that the check after Clear starts from a known true.
    target.SortAll();
    target.Clear();
    EXPECT_EQ(HostCounts(target), std::vector<int>(19, 0));
    EXPECT_TRUE(target.Sorted());  // Clear leaves Sorted as it was

    source.ClearHost();
    EXPECT_EQ(HostCounts(source), std::vector<int>(19, 0));
    EXPECT_EQ(source.SrcUnitList.Count(), 1);
    EXPECT_EQ(source.SrcVarList.Count(), 1);
}

TEST(ScriptAdapter, RecordTypesBindRecordValues)
{
    TRAI2Adapter a;
    const TRAI2RecField fields[] = {MakeRecordField("X", 0, varInteger)};
    a.DeclareRecord("", "TPoint", 8, fields, nullptr, nullptr, nullptr);
    Variant point;
    // The value carries only the record's name at first, again in other case. Its storage is two
    // 32-bit integers, the 8 bytes declared for the type. The array is held as a pointer to void,
    // so it needs its own deleter that restores the type.
    RecordToVariant("tpoint", std::shared_ptr<void>(new int32_t[2]{}, [](void* p) { delete[] static_cast<int32_t*>(p); }),
                    point);
    // Finds the declared type by name and stores it in the value itself, where RecordDef then
    // gives access to it.
    ASSERT_TRUE(a.ResolveRecordType(point));
    EXPECT_EQ(point.RecordRef()->RecordDef->RecordSize, 8);
    a.ClearHost();
    EXPECT_EQ(point.RecordRef()->RecordDef->Name, "TPoint");  // a bound value keeps its type
    // No type called TRect is declared, so the value stays unbound and the answer is false. A
    // value that is no record at all is refused in the same way, without an error being raised.
    Variant other;
    RecordToVariant("TRect", nullptr, other);
    EXPECT_FALSE(a.ResolveRecordType(other));
    Variant number(1);
    EXPECT_FALSE(a.ResolveRecordType(number));
}

} // namespace
