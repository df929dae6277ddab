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
    const std::vector<Case> cases = {
        {dog.get(), TDog::StaticClass(), true},    {dog.get(), TAnimal::StaticClass(), true},
        {dog.get(), TObject::StaticClass(), true}, {&animal, TDog::StaticClass(), false},
        {&animal, TAnimal::StaticClass(), true},   {&object, TAnimal::StaticClass(), false},
        {dog.get(), nullptr, false},               {dog.get(), Exception::StaticClass(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Object->ClassName() + " inherits from " + (c.Class ? c.Class->Name : "nil"));
        EXPECT_EQ(c.Object->InheritsFrom(c.Class), c.Inherits);
    }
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
        throw E("boom");
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), name);
        EXPECT_EQ(e.Message, "boom");
        EXPECT_STREQ(e.what(), "boom");
        TClass cls = e.ClassType();
        for (TClass ancestor : ancestors) {
            cls = cls->Parent;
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
    CheckCaught<ERangeError>("ERangeError", {exc, obj});
    CheckCaught<EIntError>("EIntError", {exc, obj});
    CheckCaught<EDivByZero>("EDivByZero", {EIntError::StaticClass(), exc, obj});
    CheckCaught<EInOutError>("EInOutError", {exc, obj});
    CheckCaught<EOSError>("EOSError", {exc, obj});
}

TEST(Exceptions, AreCaughtByTheirCppBases)
{
    bool caught = false;
    try {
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
    Exception& asBase = original;
    asBase.Message += " \"x.ini\"";
    EFOpenError copy = original;
    EXPECT_EQ(copy.ClassName(), "EFOpenError");
    EXPECT_STREQ(copy.what(), "Cannot open file \"x.ini\"");

    const EInOutError io("File not found", 2);
    EXPECT_EQ(io.ErrorCode, 2);
    EXPECT_EQ(EInOutError("x").ErrorCode, 0);
}

TEST(RaiseLastOSError, CarriesTheCodeAndItsText)
{
    try {
        RaiseLastOSError(ENOENT);
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_EQ(e.Message, "System Error.  Code: " + std::to_string(ENOENT) + ".\r\n" + std::strerror(ENOENT));
    }
    errno = EACCES;
    try {
        RaiseLastOSError();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, EACCES);
    }
    errno = 0;
    try {
        RaiseLastOSError();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_EQ(e.Message, "A call to an OS function failed");
    }
}

} // namespace
