/*
 * Checks the class descriptors that give objects their class name, parent link, instance size and
 * published properties, then the exception classes built on them, the table of live object ids and
 * the raising of OS errors. The small classes declared here form chains of known shape, so the
 * expected parent or property owner can be read off their declarations. The live object table is
 * shared by the whole process, so its test compares counts with a starting value. The errno cases
 * set errno right before the call that reads it.
 */
#include "rtl/System.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace rtl;

namespace {

class TAnimal : public TObject {
    RTL_CLASS(TAnimal, TObject)
};

class TDog : public TAnimal {
    RTL_CLASS(TDog, TAnimal)
};

// No descriptor of its own: it reports its nearest declared ancestor.
class TPuppy : public TDog {};

TEST(ClassDescriptor, NamesTheDynamicClassAndItsAncestors)
{
    // The pointer has static type TObject, so each answer below must come from the object and not
    // from the type of the expression.
    const std::unique_ptr<TObject> dog = std::make_unique<TDog>();
    EXPECT_EQ(dog->ClassName(), "TDog");
    EXPECT_EQ(dog->ClassType(), TDog::StaticClass());
    EXPECT_EQ(dog->ClassParent(), TAnimal::StaticClass());
    EXPECT_EQ(dog->ClassParent()->Parent, TObject::StaticClass());
    EXPECT_EQ(TObject::StaticClass()->Parent, nullptr);
    EXPECT_EQ(TObject().ClassName(), "TObject");
    EXPECT_EQ(TObject().ClassParent(), nullptr);
    EXPECT_EQ(TPuppy().ClassName(), "TDog");

    struct Case {
        const TObject* Object;
        TClass Class;
        bool Inherits;
    };
    const TAnimal animal;
    const TObject object;
    // A class counts as inheriting from itself, a parent does not inherit from its child, and
    // neither a null class nor an unrelated branch under TObject matches.
    const std::vector<Case> cases = {
        {dog.get(), TDog::StaticClass(), true},    {dog.get(), TAnimal::StaticClass(), true},
        {dog.get(), TObject::StaticClass(), true}, {&animal, TDog::StaticClass(), false},
        {&animal, TAnimal::StaticClass(), true},   {&object, TAnimal::StaticClass(), false},
        {dog.get(), nullptr, false},               {dog.get(), Exception::StaticClass(), false},
    };
    for (const Case& c : cases) {
        // Class may be null here, so the trace picks a substitute word before it would read Name.
        SCOPED_TRACE(c.Object->ClassName() + " inherits from " + (c.Class ? c.Class->Name : "nil"));
        EXPECT_EQ(c.Object->InheritsFrom(c.Class), c.Inherits);
    }
    // Here the null is the class the walk starts from: an empty chain contains nothing, not even
    // TObject.
    EXPECT_FALSE(TObject::ClassInheritsFrom(nullptr, TObject::StaticClass()));
}

TEST(ClassDescriptor, IsOneObjectPerClass)
{
    // Copies and separate instances share the descriptor, so pointers compare.
    TDog a, b;
    TDog c = a;
    EXPECT_EQ(a.ClassType(), b.ClassType());
    EXPECT_EQ(c.ClassType(), TDog::StaticClass());
}

// Throws an exception of type E and checks how it can be caught.
template <class E>
void CheckCaught(const char* name, std::vector<TClass> ancestors)
{
    SCOPED_TRACE(name);
    try {
        // The exact type is thrown and caught by reference to the base, so nothing is sliced off
        // and ClassName still reports E.
        throw E("boom");
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), name);
        EXPECT_EQ(e.Message, "boom");
        EXPECT_STREQ(e.what(), "boom");
        // The walk takes one parent step per expected ancestor, nearest first. For ERangeError the
        // list is EIntError, EExternal, Exception, TObject: four steps lead from ERangeError to
        // TObject, whose Parent must then be null.
        TClass cls = e.ClassType();
        for (TClass ancestor : ancestors) {
            cls = cls->Parent;
            // A chain that is too short stops here, before the null is dereferenced. ASSERT_NE
            // returns from this function only, so the caller goes on with its next class.
            ASSERT_NE(cls, nullptr);
            EXPECT_STREQ(cls->Name, ancestor->Name);
        }
        EXPECT_EQ(cls->Parent, nullptr) << "the chain ends at TObject";
    }
}

TEST(Exceptions, FormOneHierarchyUnderTObject)
{
    const TClass obj = TObject::StaticClass(), exc = Exception::StaticClass();
    CheckCaught<Exception>("Exception", {obj});
    CheckCaught<EAbort>("EAbort", {exc, obj});
    CheckCaught<EConvertError>("EConvertError", {exc, obj});
    CheckCaught<EListError>("EListError", {exc, obj});
    CheckCaught<EStringListError>("EStringListError", {EListError::StaticClass(), exc, obj});
    CheckCaught<EStreamError>("EStreamError", {exc, obj});
    CheckCaught<EFCreateError>("EFCreateError", {EStreamError::StaticClass(), exc, obj});
    CheckCaught<EFOpenError>("EFOpenError", {EStreamError::StaticClass(), exc, obj});
    CheckCaught<EReadError>("EReadError", {EStreamError::StaticClass(), exc, obj});
    CheckCaught<EWriteError>("EWriteError", {EStreamError::StaticClass(), exc, obj});
    const TClass external = EExternal::StaticClass(), intError = EIntError::StaticClass();
    CheckCaught<EIntError>("EIntError", {external, exc, obj});
    CheckCaught<ERangeError>("ERangeError", {intError, external, exc, obj});
    CheckCaught<EDivByZero>("EDivByZero", {intError, external, exc, obj});
    CheckCaught<EZeroDivide>("EZeroDivide", {EMathError::StaticClass(), external, exc, obj});
    CheckCaught<EAccessViolation>("EAccessViolation", {external, exc, obj});
    CheckCaught<EOutOfMemory>("EOutOfMemory", {EHeapException::StaticClass(), exc, obj});
    CheckCaught<EPackageError>("EPackageError", {exc, obj});
    CheckCaught<EWin32Error>("EWin32Error", {EOSError::StaticClass(), exc, obj});
    CheckCaught<EInOutError>("EInOutError", {exc, obj});
    CheckCaught<EOSError>("EOSError", {exc, obj});
}

TEST(Exceptions, AreCaughtByTheirCppBases)
{
    bool caught = false;
    try {
        // Handlers are tried in order. The unrelated class stands first, so it would take the
        // exception if it matched by mistake.
        throw EStringListError("List index out of bounds (5)");
    } catch (const EConvertError&) {
        FAIL() << "caught by an unrelated class";
    } catch (const EListError& e) {
        caught = true;
        EXPECT_TRUE(e.InheritsFrom(EListError::StaticClass()));
        EXPECT_FALSE(e.InheritsFrom(EConvertError::StaticClass()));
    }
    EXPECT_TRUE(caught);

    try {
        throw EDivByZero("Division by zero");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }

    // A copy keeps the class and the message; Message may be changed and what() follows.
    EFOpenError original("Cannot open file");
    // The text is changed through a reference to the base. The expected what() contains the added
    // part, so it must follow the current Message and not a text fixed at construction.
    Exception& asBase = original;
    asBase.Message += " \"x.ini\"";
    EFOpenError copy = original;
    EXPECT_EQ(copy.ClassName(), "EFOpenError");
    EXPECT_STREQ(copy.what(), "Cannot open file \"x.ini\"");

    const EInOutError io("File not found", 2);
    EXPECT_EQ(io.ErrorCode, 2);
    // Without a code argument the field must be zero, not left indeterminate.
    EXPECT_EQ(EInOutError("x").ErrorCode, 0);
}

TEST(ClassDescriptor, GivesTheInstanceSize)
{
    // Each descriptor holds the size of its own class. A descendant with extra fields, such as
    // EInOutError with its ErrorCode, must not report the size inherited from its parent.
    EXPECT_EQ(TDog::StaticClass()->InstanceSize, sizeof(TDog));
    EXPECT_EQ(Exception::StaticClass()->InstanceSize, sizeof(Exception));
    EXPECT_EQ(EInOutError::StaticClass()->InstanceSize, sizeof(EInOutError));
    // A small field of a descendant may fill the parent's padding.
    EXPECT_GE(EInOutError::StaticClass()->InstanceSize, Exception::StaticClass()->InstanceSize);
    EXPECT_TRUE(TDog::StaticClass()->Properties.empty());
}

// A class that publishes two properties, and a descendant that adds one and
// shadows one.
class TLamp : public TObject {
    // This form of the macro goes with a static PublishedProperties function, whose rows become
    // the Properties of the descriptor. Classes declared with plain RTL_CLASS, like TDog, have
    // none.
    RTL_CLASS_PUBLISHED(TLamp, TObject)
public:
    static TPropertyTable PublishedProperties();
    int Watts = 40;
    bool On = false;
};

class TDimmer : public TLamp {
    RTL_CLASS_PUBLISHED(TDimmer, TLamp)
public:
    static TPropertyTable PublishedProperties();
    double Level = 0.5;
};

TPropertyTable TLamp::PublishedProperties()
{
    // Static storage keeps the rows, and pointers to them, valid after the return. The accessors
    // cast down from TObject without a check, so they may only be given a TLamp or a descendant.
    // The On row gives no setter.
    static const TPropInfo props[] = {
        {"Watts", TTypeKind::tkInteger, "Integer",
         [](const TObject* o, TPropValue& v) { v.Ordinal = static_cast<const TLamp*>(o)->Watts; },
         [](TObject* o, const TPropValue& v) { static_cast<TLamp*>(o)->Watts = int(v.Ordinal); }},
        {"On", TTypeKind::tkEnumeration, "Boolean",
         [](const TObject* o, TPropValue& v) { v.Ordinal = static_cast<const TLamp*>(o)->On; }},
    };
    return props;
}

TPropertyTable TDimmer::PublishedProperties()
{
    // On is listed with neither accessor. A lookup stops at the nearest class that has the name,
    // so this row hides the getter of TLamp instead of falling back to it.
    static const TPropInfo props[] = {
        {"Level", TTypeKind::tkFloat, "Double",
         [](const TObject* o, TPropValue& v) { v.Float = static_cast<const TDimmer*>(o)->Level; }},
        {"On", TTypeKind::tkEnumeration, "Boolean"},
    };
    return props;
}

TEST(ClassDescriptor, FindsPublishedPropertiesUpTheChain)
{
    TDimmer dimmer;
    struct Case {
        TClass Class;
        const char* Name;
        const char* Found;  // the class whose entry answers, or nullptr
    };
    // Lookup ignores case and climbs from the class to its parents, but does not go down: Level is
    // unknown to TLamp. The whole name must match, so "Wat" does not find Watts.
    const std::vector<Case> cases = {
        {TLamp::StaticClass(), "Watts", "TLamp"},  {TLamp::StaticClass(), "WATTS", "TLamp"},
        {TLamp::StaticClass(), "Level", nullptr},  {TDimmer::StaticClass(), "level", "TDimmer"},
        {TDimmer::StaticClass(), "watts", "TLamp"}, {TDimmer::StaticClass(), "On", "TDimmer"},
        {TDimmer::StaticClass(), "Wat", nullptr},  {TObject::StaticClass(), "Watts", nullptr},
        {nullptr, "Watts", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Class ? c.Class->Name : "nil") + "." + c.Name);
        const TPropInfo* p = GetPropInfo(c.Class, c.Name);
        if (!c.Found) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        const TClass owner = std::string(c.Found) == "TLamp" ? TLamp::StaticClass() : TDimmer::StaticClass();
        // The result points at the row itself, so its owner can be told by checking that the
        // address lies within that class's array.
        EXPECT_TRUE(p >= owner->Properties.data() && p < owner->Properties.data() + owner->Properties.size());
    }
    const TPropInfo* watts = GetPropInfo(dimmer.ClassType(), "Watts");
    TPropValue v;
    // The accessors were written for TLamp but work on the descendant. Integers travel in Ordinal:
    // 40 is read, 60 is written back through the same row.
    watts->Get(&dimmer, v);
    EXPECT_EQ(v.Ordinal, 40);
    v.Ordinal = 60;
    watts->Set(&dimmer, v);
    EXPECT_EQ(dimmer.Watts, 60);
    EXPECT_EQ(GetPropInfo(dimmer.ClassType(), "On")->Get, nullptr);
    EXPECT_STREQ(GetPropInfo(TLamp::StaticClass(), "On")->TypeName, "Boolean");
    EXPECT_EQ(TDimmer::StaticClass()->InstanceSize, sizeof(TDimmer));
}

TEST(LiveObjects, IdsAreNeverReusedAndStaleIdsFindNothing)
{
    // Other tests in the process may have left entries, so only the difference from this count is
    // checked.
    const std::size_t before = LiveObjectCount();
    auto a = std::make_unique<TDog>();
    const TObjectId idA = RegisterObject(a.get(), TObjectOwner::Script);
    EXPECT_GT(idA, 0);
    // Registering again gives the first id back, and the owner passed this time is ignored: it is
    // still Script below.
    EXPECT_EQ(RegisterObject(a.get(), TObjectOwner::Host), idA);
    EXPECT_EQ(FindObject(idA), a.get());
    // Preset to another value, so that the check proves the call wrote to it.
    TObjectOwner owner = TObjectOwner::Host;
    ASSERT_TRUE(GetObjectOwner(idA, owner));
    EXPECT_EQ(owner, TObjectOwner::Script);
    EXPECT_TRUE(SetObjectOwner(idA, TObjectOwner::Interpreter));
    ASSERT_TRUE(GetObjectOwner(idA, owner));
    EXPECT_EQ(owner, TObjectOwner::Interpreter);
    EXPECT_EQ(LiveObjectCount(), before + 1);

    // A copy is another object with no id of its own.
    TDog copy = *a;
    EXPECT_NE(RegisterObject(&copy), idA);
    // Assignment must not carry the id over to the target either.
    copy = *a;
    EXPECT_EQ(FindObject(idA), a.get());

    // Destroying the object is enough to remove its entry; no separate call is made.
    a.reset();
    EXPECT_EQ(FindObject(idA), nullptr);
    EXPECT_FALSE(GetObjectOwner(idA, owner));
    EXPECT_FALSE(SetObjectOwner(idA, TObjectOwner::Host));
    // Each pass destroys its object, so the same storage is likely to be used again. The new ids
    // must still lie above idA instead of filling the gap it left.
    for (int i = 0; i < 100; ++i) {
        TAnimal animal;
        const TObjectId id = RegisterObject(&animal);
        EXPECT_GT(id, idA);
        EXPECT_EQ(FindObject(id), &animal);
    }
    EXPECT_EQ(LiveObjectCount(), before + 1);  // only the copy is left
    // Zero stands for no object: null registers as 0, and looking up 0 gives null again.
    EXPECT_EQ(RegisterObject(nullptr), 0);
    EXPECT_EQ(FindObject(0), nullptr);
    EXPECT_EQ(FindObject(-1), nullptr);
    // Objects never registered do not enter the table.
    { TDog unregistered; }
    EXPECT_EQ(LiveObjectCount(), before + 1);
}

TEST(LiveObjects, ClassesHaveStableIds)
{
    const int32_t dog = ClassToId(TDog::StaticClass());
    const int32_t animal = ClassToId(TAnimal::StaticClass());
    EXPECT_GT(dog, 0);
    EXPECT_NE(dog, animal);
    EXPECT_EQ(ClassToId(TDog::StaticClass()), dog);
    EXPECT_EQ(IdToClass(dog), TDog::StaticClass());
    EXPECT_EQ(IdToClass(animal), TAnimal::StaticClass());
    EXPECT_EQ(ClassToId(nullptr), 0);
    EXPECT_EQ(IdToClass(0), nullptr);
    EXPECT_EQ(IdToClass(-3), nullptr);
    // An id far above those handed out gives null too, like zero and negative ones.
    EXPECT_EQ(IdToClass(1 << 30), nullptr);
}

TEST(RaiseLastOSError, CarriesTheCodeAndItsText)
{
    try {
        RaiseLastOSError(ENOENT);
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        // The comparison is exact: two spaces follow the first full stop, and a carriage return
        // and line feed come before the system's own text.
        EXPECT_EQ(e.Message, "System Error.  Code: " + std::to_string(ENOENT) + ".\r\n" + std::strerror(ENOENT));
    }
    // Without an argument the code is taken from errno, so nothing that might change errno may
    // stand between this line and the call.
    errno = EACCES;
    try {
        RaiseLastOSError();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, EACCES);
    }
    // A zero code still raises, but with a general text that mentions no number.
    errno = 0;
    try {
        RaiseLastOSError();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_EQ(e.Message, "A call to an OS function failed");
    }
}

} // namespace
