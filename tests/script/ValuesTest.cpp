/*
 * Checks how script values are named, defaulted, converted between kinds, exchanged with host data
 * and replaced by one another. Conversion cases are table rows that one helper runs through
 * ConvertToKind, matching either a resulting value or a kind of failure. The marshalling tests
 * write host data into a Variant, check its kind and payload, then read it back with the reverse
 * call. Ownership is watched from outside the values, through object ids, a counting deleter and
 * weak pointers, so a share released too early or kept too long shows up as a failed check.
 */
#include "script/RAI2Values.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace {

TEST(ScriptKinds, TypeNamesGiveTheirKindsInAnyCase)
{
    // The numbers are what KindNumber gives, and two kinds can share one: "byte" and varClass both
    // give 17, "word" and varPointer both give 18. A row here cannot tell such a pair apart, so
    // the kinds themselves are compared further down.
    const std::vector<std::pair<std::string, int>> names = {
        {"integer", 3},     {"longint", 3}, {"dword", 3},       {"word", 18},        {"smallint", 2},
        {"byte", 17},       {"wordbool", 11}, {"boolean", 11},  {"bool", 11},       {"string", 256},
        {"PChar", 256},     {"ANSIString", 256}, {"ShortString", 256}, {"double", 5},
        {"tdatetime", 7},   {"tobject", 16},
    };
    for (const auto& [name, number] : names)
        for (const std::string& n : {name, rtl::UpperCase(name), rtl::LowerCase(name)}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(KindNumber(TypeNameToKind(n)), number);
        }
    // Apart from case the name must match exactly, so the trailing space in "integer " makes it
    // unknown. An unknown name gives varEmpty rather than an error, and a variable declared with
    // that kind takes values unconverted.
    for (const char* other : {"TStringList", "", "int", "real", "variant", "array", "integer "})
        EXPECT_EQ(TypeNameToKind(other), varEmpty) << other;
    // "byte" is the byte kind, which is not the class kind inside.
    EXPECT_EQ(TypeNameToKind("byte"), varByte);
    EXPECT_NE(varByte, varClass);
    EXPECT_NE(varWord, varPointer);
    EXPECT_EQ(KindNumber(varClass), 17);
    EXPECT_EQ(KindNumber(varWord), 18);
    EXPECT_EQ(KindNumber(varPointer), 18);
    EXPECT_EQ(KindNumber(varString), 256);
}

TEST(ScriptKinds, DeclaredVariablesStartWithTheirKindsDefault)
{
    struct Case {
        TVarKind Kind;
        Variant Expected;
    };
    // The smallint, byte, single, currency and date rows are written with a plain integer or
    // floating zero, while the word, set, object, class and pointer rows name their own kind.
    // Arrays and records start as Null because no storage exists until something assigns it.
    const std::vector<Case> cases = {
        {varSmallint, Variant(int32_t(0))}, {varInteger, Variant(int32_t(0))},
        {varByte, Variant(int32_t(0))},     {varSingle, Variant(0.0)},
        {varDouble, Variant(0.0)},          {varCurrency, Variant(0.0)},
        {varDate, Variant(0.0)},            {varOleStr, Variant("")},
        {varString, Variant("")},           {varBoolean, Variant(false)},
        {varVariant, Variant::Null()},      {varObject, Variant::Object(0)},
        {varClass, Variant::Class(0)},      {varPointer, Variant::Pointer(0)},
        {varSet, Variant::Set(0)},          {varWord, Variant::Word(0)},
        {varScriptArray, Variant::Null()},  {varRecord, Variant::Null()},
        {varEmpty, Variant()},              {varNull, Variant::Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarTypeName(c.Kind));
        EXPECT_PRED2(SameValue, KindDefault(c.Kind), c.Expected);
        // Storing Empty or Null into the kind gives the same default.
        if (c.Kind != varEmpty && c.Kind != varNull) {
            // varVariant is the exception because it takes a value as it is: Empty stays Empty and
            // Null stays Null, although a variable declared with that kind starts as Null.
            EXPECT_PRED2(SameValue, ConvertToKind(Variant(), c.Kind),
                         c.Kind == varVariant ? Variant() : c.Expected);
            EXPECT_PRED2(SameValue, ConvertToKind(Variant::Null(), c.Kind),
                         c.Kind == varVariant ? Variant::Null() : c.Expected);
        }
    }
}

// One table row: converting Value to Kind must end in Result.
struct Conversion {
    Variant Value;
    TVarKind Kind;
    Outcome Result;
    // Rows that expect a cast or overflow failure leave this out, so it stays Empty.
    Variant Expected = Variant();
};

void CheckConversions(const std::vector<Conversion>& cases)
{
    for (const Conversion& c : cases) {
        SCOPED_TRACE(Describe(c.Value) + " -> " + VarTypeName(c.Kind));
        // The conversion is wrapped in a lambda so that it runs inside ExpectOutcome, where a
        // raised error can be judged as an outcome. Called directly here, the first failing row
        // would end the loop.
        ExpectOutcome([&] { return ConvertToKind(c.Value, c.Kind); }, c.Result, c.Expected);
    }
}

const Variant Int(int32_t v) { return Variant(v); }
const Variant Str(const char* s) { return Variant(s); }
// Short names keep the tables below to one row per line.
const auto V = Outcome::Value;
const auto Cast = Outcome::Cast;
const auto Over = Outcome::Overflow;

// Currency counts ten-thousandths: 3 is held as 30000, 1.25 as 12500, and 12345 prints as 1.2345.
// Reading it as an integer also rounds half to even, so 15000 (1.5) and 25000 (2.5) both give 2.
// The same rounding decides the upper limit: 2147483647.4 rounds down into range, while
// 2147483647.5 rounds to the even 2147483648, which no longer fits.
TEST(ScriptConversions, NumbersAndBooleans)
{
    // A true stored into an integer gives 1, but into a smallint or double it gives -1, and into a
    // byte 255, which is -1 in eight unsigned bits. Numbers out of range raise an overflow instead
    // of wrapping, so 256 and -1 both fail for a byte. The set 0x80000000 is 2147483648 when read
    // unsigned, one more than an integer can hold.
    CheckConversions({
        {Variant(true), varInteger, V, Int(1)},
        {Variant(false), varInteger, V, Int(0)},
        {Variant(true), varSmallint, V, Variant::Smallint(-1)},
        {Variant(true), varByte, V, Variant::Byte(255)},
        {Variant(true), varDouble, V, Variant(-1.0)},
        {Variant(true), varString, V, Str("True")},
        {Variant(false), varString, V, Str("False")},
        {Int(5), varSmallint, V, Variant::Smallint(5)},
        {Int(-32768), varSmallint, V, Variant::Smallint(-32768)},
        {Int(40000), varSmallint, Over},
        {Int(255), varByte, V, Variant::Byte(255)},
        {Int(256), varByte, Over},
        {Int(-1), varByte, Over},
        {Int(65535), varWord, V, Variant::Word(65535)},
        {Int(65536), varWord, Over},
        {Int(5), varString, V, Str("5")},
        {Int(-12), varOleStr, V, Variant::OleStr("-12")},
        {Int(5), varBoolean, V, Variant(true)},
        {Int(0), varBoolean, V, Variant(false)},
        {Int(5), varDouble, V, Variant(5.0)},
        {Int(5), varDate, V, Variant::Date(5.0)},
        {Int(5), varSingle, V, Variant::Single(5.0f)},
        {Int(6), varSet, V, Variant::Set(6)},
        {Int(-5), varSet, Over},
        {Int(3), varCurrency, V, Variant::Currency(30000)},
        {Variant::Smallint(-7), varInteger, V, Int(-7)},
        {Variant::Byte(200), varSmallint, V, Variant::Smallint(200)},
        {Variant::Word(60000), varInteger, V, Int(60000)},
        {Variant::Set(0x80000000u), varInteger, Over},
        {Variant::Set(9), varInteger, V, Int(9)},
        // Floats round half to even.
        {Variant(2.5), varInteger, V, Int(2)},
        {Variant(3.5), varInteger, V, Int(4)},
        {Variant(-2.5), varInteger, V, Int(-2)},
        {Variant(2.6), varInteger, V, Int(3)},
        {Variant(2147483647.4), varInteger, V, Int(2147483647)},
        {Variant(2147483647.5), varInteger, Over},
        {Variant(1e10), varInteger, Over},
        {Variant(-1e300), varSmallint, Over},
        {Variant(1.5), varString, V, Str("1.5")},
        {Variant(1.5), varBoolean, V, Variant(true)},
        {Variant(0.0), varBoolean, V, Variant(false)},
        {Variant(1e39), varSingle, Over},
        {Variant(1.25), varCurrency, V, Variant::Currency(12500)},
        {Variant(1e300), varCurrency, Over},
        {Variant::Currency(12345), varString, V, Str("1.2345")},
        {Variant::Currency(-15000), varString, V, Str("-1.5")},
        {Variant::Currency(15000), varInteger, V, Int(2)},
        {Variant::Currency(25000), varInteger, V, Int(2)},
        {Variant::Currency(12500), varDouble, V, Variant(1.25)},
        {Variant::Date(1.5), varString, V, Str(rtl::DateTimeToStr(1.5).c_str())},
        {Variant::Date(1.5), varDouble, V, Variant(1.5)},
    });
}

TEST(ScriptConversions, Strings)
{
    // Text is read as a number first and then fitted to the kind: "$1F" is hexadecimal, 16 + 15 =
    // 31, and "1.5" rounds to 2. Text that is no number fails as a cast, while a number too large
    // for the kind fails as an overflow. "True" gives -1 here, although a boolean true stored into
    // an integer gives 1. A comma is not accepted as the decimal separator.
    CheckConversions({
        {Str("12"), varInteger, V, Int(12)},
        {Str(" 12"), varInteger, V, Int(12)},
        {Str("$1F"), varInteger, V, Int(31)},
        {Str("-7"), varInteger, V, Int(-7)},
        {Str("1.5"), varInteger, V, Int(2)},
        {Str("True"), varInteger, V, Int(-1)},
        {Str("abc"), varInteger, Cast},
        {Str(""), varInteger, Cast},
        {Str("2147483648"), varInteger, Over},
        {Str("99999"), varSmallint, Over},
        {Str("300"), varByte, Over},
        {Str("2.5"), varDouble, V, Variant(2.5)},
        {Str("x"), varDouble, Cast},
        {Str("1,5"), varDouble, Cast},
        {Str("true"), varBoolean, V, Variant(true)},
        {Str("FALSE"), varBoolean, V, Variant(false)},
        {Str("0"), varBoolean, V, Variant(false)},
        {Str("2"), varBoolean, V, Variant(true)},
        {Str("abc"), varBoolean, Cast},
        {Str("abc"), varString, V, Str("abc")},
        {Variant::OleStr("wide"), varString, V, Str("wide")},
        {Str("3"), varDate, V, Variant::Date(3)},
        {Str("1.5"), varCurrency, V, Variant::Currency(15000)},
        {Str("x"), varObject, Cast},
    });
}

TEST(ScriptConversions, ObjectsClassesPointersArraysAndRecords)
{
    rtl::TStringList list;
    Variant obj;
    ObjectToVariant(&list, obj);
    Variant cls;
    ClassToVariant(rtl::TStringList::StaticClass(), cls);
    // A zero pointer is the script's nil and converts to an empty object or class reference. Both
    // the kind and the zero matter: Pointer(8) and Int(0) are refused as objects.
    const Variant nil = Variant::Pointer(0);
    const Variant array = Variant::Array(NewArray(1, 3, varInteger));
    Variant record;
    RecordToVariant("TPoint", std::make_shared<int>(0), record);
    // Objects, classes, arrays and records keep to their own kind in these rows and fail as a cast
    // elsewhere. The targets varEmpty and varVariant place no demand on a value and return it
    // unchanged, whether it is an array, an object or a number.
    CheckConversions({
        {obj, varObject, V, obj},
        {obj, varInteger, Cast},
        {obj, varString, Cast},
        {obj, varClass, Cast},
        {obj, varBoolean, Cast},
        {nil, varObject, V, Variant::Object(0)},
        {nil, varClass, V, Variant::Class(0)},
        {Variant::Pointer(8), varObject, Cast},
        {Int(5), varObject, Cast},
        {Int(0), varObject, Cast},
        {Int(5), varClass, Cast},
        {Int(5), varPointer, Cast},
        {cls, varClass, V, cls},
        {cls, varObject, Cast},
        {cls, varInteger, Cast},
        {array, varScriptArray, V, array},
        {array, varInteger, Cast},
        {array, varString, Cast},
        {array, varEmpty, V, array},
        {array, varVariant, V, array},
        {record, varRecord, V, record},
        {record, varString, Cast},
        {record, varScriptArray, Cast},
        {obj, varVariant, V, obj},
        {Int(7), varEmpty, V, Int(7)},
    });
    try {
        ConvertToKind(Str("abc"), varInteger);
    } catch (const rtl::EVariantError& e) {
        EXPECT_EQ(e.Message, "Could not convert variant of type (String) into type (Integer)");
    }
    try {
        ConvertToKind(Int(300), varByte);
    } catch (const rtl::EVariantError& e) {
        EXPECT_EQ(e.Message, "Overflow while converting variant of type (Integer) into type (Byte)");
    }
}

TEST(ScriptConversions, VariantSystemReaders)
{
    // The variant system reads true as -1, unlike storing into an integer.
    EXPECT_EQ(VarToInteger(Variant(true)), -1);
    // These readers take Empty as zero, an empty text or false but refuse Null. ConvertToKind
    // differs, since it turns both into the default of the target kind.
    EXPECT_EQ(VarToInteger(Variant()), 0);
    EXPECT_THROW(VarToInteger(Variant::Null()), rtl::EVariantTypeCastError);
    EXPECT_EQ(VarToString(Variant()), "");
    EXPECT_THROW(VarToString(Variant::Null()), rtl::EVariantTypeCastError);
    EXPECT_FALSE(VarToBoolean(Variant()));
    EXPECT_DOUBLE_EQ(VarToDouble(Str("0.5")), 0.5);
    // Asking for varEmpty or varNull here discards the value and returns Empty or Null, whereas
    // ConvertToKind with varEmpty keeps an Int(7) as it is.
    EXPECT_PRED2(SameValue, VarAsType(Int(4), varEmpty), Variant());
    EXPECT_PRED2(SameValue, VarAsType(Int(4), varNull), Variant::Null());
    EXPECT_THROW(VarAsType(Variant::Null(), varInteger), rtl::EVariantTypeCastError);
}

// A bare descendant without state of its own, so that a test decides exactly when an object lives
// and dies.
class LiveThing : public rtl::TObject {
    RTL_CLASS(LiveThing, rtl::TObject)
};

TEST(ScriptMarshalling, ObjectValuesHoldLiveIds)
{
    auto a = std::make_unique<LiveThing>();
    Variant v;
    // The value receives an id for the object and not its address. That is why a value outliving
    // its object can still be looked up and gives null instead of a dangling pointer.
    ObjectToVariant(a.get(), v, rtl::TObjectOwner::Script);
    EXPECT_EQ(v.Kind(), varObject);
    // Real ids are above zero, because a payload of 0 stands for no object.
    EXPECT_GT(v.Payload(), 0);
    EXPECT_EQ(VariantToObject(v), a.get());
    rtl::TObjectOwner owner;
    // This must be an ASSERT: owner has no initial value, so the test may not go on to read it if
    // the lookup fails.
    ASSERT_TRUE(rtl::GetObjectOwner(static_cast<rtl::TObjectId>(v.Payload()), owner));
    EXPECT_EQ(owner, rtl::TObjectOwner::Script);

    // The same object keeps its id and its first owner.
    Variant again;
    ObjectToVariant(a.get(), again, rtl::TObjectOwner::Host);
    EXPECT_PRED2(SameValue, again, v);

    // A copy shares the id; once the object is gone neither finds it, and a
    // new object never gets the old id.
    const Variant copy = v;
    const int64_t oldId = v.Payload();
    a.reset();
    EXPECT_EQ(VariantToObject(v), nullptr);
    EXPECT_EQ(VariantToObject(copy), nullptr);
    LiveThing b;
    Variant w;
    ObjectToVariant(&b, w);
    EXPECT_GT(w.Payload(), oldId);

    Variant none;
    ObjectToVariant(nullptr, none);
    EXPECT_PRED2(SameValue, none, Variant::Object(0));
    EXPECT_EQ(VariantToObject(none), nullptr);
    // Values of other kinds never pass for objects, whatever their payload.
    EXPECT_EQ(VariantToObject(Variant(static_cast<int32_t>(w.Payload()))), nullptr);
    // The object b is still alive, so its id would resolve if the payload alone were looked at. It
    // is the kind that makes the lookup refuse.
    EXPECT_EQ(VariantToObject(Variant::Class(static_cast<int32_t>(w.Payload()))), nullptr);
}

TEST(ScriptMarshalling, ClassesPointersAndSets)
{
    Variant c;
    ClassToVariant(LiveThing::StaticClass(), c);
    EXPECT_EQ(c.Kind(), varClass);
    EXPECT_EQ(VariantToClass(c), LiveThing::StaticClass());
    ClassToVariant(nullptr, c);
    EXPECT_EQ(VariantToClass(c), nullptr);
    // The class and pointer readers answer a value of the wrong kind with null or 0 and do not
    // raise, unlike VariantToRecord.
    EXPECT_EQ(VariantToClass(Int(1)), nullptr);

    Variant p;
    // The number needs more than 32 bits, so a payload cut down to an integer on the way would be
    // noticed.
    PointerToVariant(0x123456789abcull, p);
    EXPECT_EQ(p.Kind(), varPointer);
    EXPECT_EQ(VariantToPointer(p), 0x123456789abcull);
    EXPECT_EQ(VariantToPointer(Int(5)), 0u);

    Variant s;
    // Elements 0, 2 and 31 are set. Bit 31 would be the sign bit of a 32-bit integer and has to
    // come back as an ordinary element.
    SetToVariant(0x80000005u, s);
    EXPECT_EQ(s.Kind(), varSet);
    EXPECT_EQ(VariantToSet(s), 0x80000005u);

    const auto array = [](std::vector<Variant> items) {
        auto a = std::make_shared<TVarArray>();
        a->Items = std::move(items);
        return Variant::VarArray(varVariant, a);
    };
    struct Case {
        Variant Value;
        uint32_t Bits;
    };
    // An array lists element numbers, taken modulo 32, and each sets one bit: 0, 2 and 33 set bits
    // 0, 2 and 1, which makes 7, and -1 lands on bit 31. Elements are converted to numbers first,
    // so "1" and byte 31 give 0x80000002. A plain integer is taken as the bits themselves: Int(6)
    // means elements 1 and 2, not element 6.
    const std::vector<Case> cases = {
        {array({Int(0), Int(2), Int(33)}), 7},
        // The spare Empty slot of an array argument adds nothing.
        {array({Int(2), Int(3), Variant()}), 12},
        {array({}), 0},
        {array({Str("1"), Variant::Byte(31)}), 0x80000002u},
        {array({Int(-1)}), 0x80000000u},
        {Int(6), 6},
        {Variant(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.Value));
        EXPECT_EQ(VariantToSet(c.Value), c.Bits);
    }
    // The kind combines the array flag 0x2000 with the element kind varVariant, 0x0C.
    EXPECT_EQ(array({Int(1)}).Kind(), 0x200C);
    EXPECT_THROW(VariantToSet(array({Str("x")})), rtl::EVariantError);
}

TEST(ScriptMarshalling, RecordsShareTheirBlockAndFreeItOnce)
{
    int freed = 0;
    {
        // A shared_ptr to void made from a raw block needs a deleter that knows the real type.
        // This one also counts its calls, so a leak shows as 0 and a double free as 2.
        auto block = std::shared_ptr<void>(new int32_t[4](), [&freed](void* p) {
            delete[] static_cast<int32_t*>(p);
            ++freed;
        });
        void* raw = block.get();
        Variant r;
        // The block is moved in so that the test holds no share that would delay the free. The raw
        // address stays behind just for comparisons.
        RecordToVariant("TRect", std::move(block), r);
        EXPECT_EQ(r.Kind(), varRecord);
        EXPECT_EQ(r.RecordRef()->RecordTypeName, "TRect");
        EXPECT_EQ(r.RecordRef()->RecordDef, nullptr);
        EXPECT_EQ(VariantToRecord(r), raw);
        EXPECT_EQ(HolderToRecord(r.RecordRef().get()), raw);
        Variant copy;
        CopyValue(copy, r);
        EXPECT_EQ(VariantToRecord(copy), raw);
        // Finalizing one holder leaves the other valid; an unbound record type
        // does not stop the block from being freed.
        FinalizeValue(r);
        EXPECT_TRUE(r.IsNull());
        EXPECT_EQ(freed, 0);
        EXPECT_EQ(VariantToRecord(copy), raw);
        FinalizeValue(copy);
        EXPECT_EQ(freed, 1);
        // The value became Null when it was finalized above, so finalizing it again has nothing
        // left to release.
        FinalizeValue(copy);
        EXPECT_EQ(freed, 1);
    }
    // A record reader has no harmless answer for a value of another kind, so it raises, even for
    // an empty object reference.
    for (const Variant& v : {Int(3), Variant(), Variant::Object(0)}) {
        try {
            VariantToRecord(v);
            ADD_FAILURE() << Describe(v);
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Code, ieRecordRequired);
            EXPECT_EQ(e.Position, -1);
        }
    }
    EXPECT_THROW(HolderToRecord(nullptr), ERAI2Error);
    const TRAI2RecField f = MakeRecordField("Left", 4, varInteger);
    EXPECT_EQ(f.Identifier, "Left");
    EXPECT_EQ(f.Offset, 4);
    EXPECT_EQ(f.Typ, varInteger);
}

TEST(ScriptMarshalling, ArrayValuesShareTheirStorage)
{
    Variant a = Variant::Array(NewArray(1, 3, varString));
    Variant b;
    CopyValue(b, a);
    const int32_t two = 2;
    // The index list is passed as a pointer and a count, one entry per dimension. Writing through
    // b and reading through a shows that the copy shares its elements.
    ArrayPut(*b.ArrayRef(), {&two, 1}, Str("x"));
    EXPECT_EQ(ArrayGet(*a.ArrayRef(), {&two, 1}).Text(), "x");
    // A weak pointer sees when the array goes without being a share that keeps it alive.
    std::weak_ptr<TRAI2Array> watch = a.ArrayRef();
    FinalizeValue(a);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(ArrayGet(*b.ArrayRef(), {&two, 1}).Text(), "x");
    // Assigning over the last holder releases the array at once, without a call to FinalizeValue.
    b = Int(1);
    EXPECT_TRUE(watch.expired());
}

// Every kind of value over every other keeps the kind and content it was
// given, including a value that lives in the storage it replaces.
TEST(ScriptMarshalling, ValuesReplaceEachOtherWhole)
{
    auto items = std::make_shared<TVarArray>();
    items->Items = {Str("inside"), Int(7)};
    // These 14 values mix plain payloads, short and long texts and shared arrays, and the loops
    // pair each with all of them, itself included, for 196 replacements.
    const std::vector<Variant> values = {
        Variant(),        Variant::Null(), Int(-5),           Variant(2.5),
        Str("text"),      Variant(true),   Variant::Currency(12345), Variant::Date(1.5),
        Variant::Array(NewArray(1, 2, varInteger)), Variant::VarArray(varVariant, items), Variant::Set(6),
        Variant(std::string(100, 'x')), Variant::OleStr("wide"), Variant::Dispatch(nullptr),
    };
    for (const Variant& from : values)
        for (const Variant& over : values) {
            Variant copied = over, moved = over, dropped = over;
            copied = from;
            // The move takes from a copy, since from is still needed for the other targets and the
            // comparison.
            Variant source = from;
            moved = std::move(source);
            // A dropped value, which may keep a text's room, takes any other whole.
            dropped.Drop();
            EXPECT_TRUE(dropped.IsEmpty());
            EXPECT_EQ(dropped.Text(), "");
            EXPECT_EQ(dropped.Payload(), 0);
            dropped = from;
            Variant constructed(from), taken(std::move(Variant(from)));
            for (const Variant* v : {&copied, &moved, &dropped, &constructed, &taken})
                EXPECT_TRUE(SameValue(*v, from)) << Describe(from) << " over " << Describe(over);
        }
    // The element is copied before the array holding it goes.
    auto only = std::make_shared<TVarArray>();
    only->Items = {Str("inside")};
    // Moving the pointer in makes holder the sole owner. With a second share left in the test, the
    // array would survive the assignment and the element would never be at risk.
    Variant holder = Variant::VarArray(varVariant, std::move(only));
    std::weak_ptr<const TVarArray> watch = holder.VarArrayRef();
    const Variant& element = holder.VarArrayRef()->Items[0];
    holder = element;
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(holder.Text(), "inside");
    // Moved out of the storage it replaces, a text or another share.
    for (const Variant& inner : {Str("inside"), Variant::Array(NewArray(1, 2, varInteger)), Int(3)}) {
        auto items2 = std::make_shared<TVarArray>();
        items2->Items = {inner};
        // The address is taken before the array is handed over. Moving a shared_ptr leaves the
        // array where it is, so held still points at the element inside outer.
        Variant* held = &items2->Items[0];
        Variant outer = Variant::VarArray(varVariant, std::move(items2));
        outer = std::move(*held);
        EXPECT_TRUE(SameValue(outer, inner)) << Describe(inner);
    }
}

// A value dropped keeps the room of a short text, never its content; a
// text set into any value replaces it whole.
TEST(ScriptMarshalling, DroppedValuesAreEmptyAndSetTextsWhole)
{
    // The starting values cover a short text, one of 5000 characters, a plain number, a shared
    // array and a value that is already Empty.
    for (const Variant& before : {Str("a text in its room"), Variant(std::string(5000, 'y')), Int(4),
                                  Variant::Array(NewArray(1, 2, varInteger)), Variant()}) {
        Variant v = before;
        v.Drop();
        EXPECT_TRUE(SameValue(v, Variant())) << Describe(before);
        // Appending works on a text alone. On a dropped value it returns false and changes
        // nothing, even if room for a text was kept.
        EXPECT_FALSE(v.AppendText("more"));
        EXPECT_EQ(VarToString(v), "");
        v.SetText("set");
        EXPECT_TRUE(SameValue(v, Str("set"))) << Describe(before);
        EXPECT_TRUE(v.AppendText("!"));
        EXPECT_EQ(v.Text(), "set!");
        // No Drop comes first here, so SetText itself has to let go of the number, text or array
        // held before.
        Variant w = before;
        w.SetText("");
        EXPECT_TRUE(SameValue(w, Str(""))) << Describe(before);
    }
}

} // namespace
