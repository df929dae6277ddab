// Automation values over Qt objects: classes by name, properties and
// methods through the meta-object, the errors of the road and its bounds.
#include "script/RAI2AutomationQt.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "StatementSupport.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Errors.h"

// The automation target of these tests. Scripts reach it only through the meta-object, so what
// they can use is what the Q_PROPERTY and Q_INVOKABLE marks declare. Fixed has no WRITE and
// therefore serves as the read-only case. Because Q_OBJECT stands in a source file, the generated
// moc file has to be included at the end.
class TSampleCounter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(QString Title MEMBER FTitle)
    Q_PROPERTY(bool Enabled MEMBER FEnabled)
    Q_PROPERTY(double Ratio MEMBER FRatio)
    Q_PROPERTY(int Fixed READ Fixed)
public:
    int Count() const { return FCount; }
    void SetCount(int n) { FCount = n; }
    int Fixed() const { return 7; }

    // The overloads differ in argument count only. The extra 100 in the second shows which one
    // ran: Add(2, 3) is 5, Add(1) is 101.
    Q_INVOKABLE int Add(int a, int b) { return a + b; }
    Q_INVOKABLE int Add(int a) { return a + 100; }
    Q_INVOKABLE QString Greet(const QString& name, const QString& greeting) { return greeting + " " + name; }
    Q_INVOKABLE void Bump() { ++FCount; }
    // Throws from inside an invoked method, so that the text can be looked for in the call error
    // the script gets.
    Q_INVOKABLE void Fail() { throw rtl::EConvertError("broken inside"); }
    // Made on the first call and handed out again afterwards, so a Count written through one
    // reference is read back through the next. The parent deletes it. Starting at 1000 keeps its
    // count apart from the parent's.
    Q_INVOKABLE QObject* Child()
    {
        if (!FChild) {
            FChild = new TSampleCounter;
            FChild->setParent(this);
            FChild->FCount = 1000;
        }
        return FChild;
    }
    // Takes and returns a QVariant, so the value's own type has to survive both directions: 'x'
    // comes back as text that concatenates, 4 as a number that adds.
    Q_INVOKABLE QVariant Same(const QVariant& v) { return v; }

    QString FTitle;
    bool FEnabled = false;
    double FRatio = 0;

private:
    int FCount = 0;
    TSampleCounter* FChild = nullptr;
};

namespace {

// Follows the counter the factory made last without owning it. QPointer turns null when the object
// is destroyed, which is how a test sees the end of its life.
QPointer<TSampleCounter> LastMade;

// Registers the sample class before each test and withdraws it afterwards, because the
// registrations are not held by the fixture and would carry over into later tests.
class Automation : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterQtAutomationClass("Kelvarn.Counter", [] {
            auto* c = new TSampleCounter;
            LastMade = c;
            return c;
        });
        // Run does not clear the output, so within one test the text of several runs adds up.
        scripttest::Printed().clear();
    }
    void TearDown() override
    {
        RegisterQtAutomationClass("Kelvarn.Counter", nullptr);
        // Runs after the test body's local objects are gone, so an active object registered there
        // must not stay behind for the next test.
        RegisterActiveObject("Kelvarn.Counter", nullptr);
    }

    // Runs a main block; gives the error message, "" for none.
    std::string Run(const std::string& source)
    {
        // Replacing the member destroys the previous program, but only after the new one has been
        // built. The last program, with what its variables hold, stays alive after Run returns.
        FProgram = std::make_unique<TRAI2Program>(nullptr, &scripttest::Host());
        FProgram->SetSource(source);
        try {
            FProgram->Execute();
        } catch (const rtl::Exception& e) {
            return e.Message;
        }
        return {};
    }

    std::unique_ptr<TRAI2Program> FProgram;
};

TEST_F(Automation, PropertiesReadAndWriteWithTheirKinds)
{
    // The class name and o.count are written in other letter case than declared, so both lookups
    // must ignore case. Count takes '12' as a number and prints 12 + 1 = 13; Title takes 42 as
    // text and prints 42!.
    EXPECT_EQ(Run("var o: variant; begin o := CreateOleObject('kelvarn.counter');"
                  " o.Count := 5; o.count := o.Count + 1; Print(o.Count);"
                  " o.Title := 'tea for ' + 'two'; Print(o.Title);"
                  " o.Enabled := true; if o.Enabled then Print('on');"
                  " o.Ratio := 2.5; Print(o.Ratio * 2);"
                  // Values convert to the property's type.
                  " o.Count := '12'; Print(o.Count + 1); o.Title := 42; Print(o.Title + '!');"
                  " Print(o.Fixed); end;"),
              "");
    EXPECT_EQ(scripttest::Printed(), "6\ntea for two\non\n5\n13\n42!\n7\n");

    // A string property reads as a string, not as a wide string.
    TSampleCounter counter;
    // A title that looks like a number shows that the property's type, not its content, decides
    // the kind of the result.
    counter.FTitle = "42";
    counter.FEnabled = true;
    counter.SetCount(13);
    Variant v;
    TArgs args;
    args.Obj = Variant::Dispatch(QtDispatch(&counter));
    args.ObjTyp = varDispatch;
    args.HasResult = true;
    AutomationGetMember("Title", v, args);
    EXPECT_PRED2(SameValue, v, Variant("42"));
    AutomationGetMember("Enabled", v, args);
    EXPECT_PRED2(SameValue, v, Variant(true));
    // A read gives its value wherever the expression stands.
    args.HasResult = false;
    AutomationGetMember("Count", v, args);
    EXPECT_PRED2(SameValue, v, Variant(13));
}

TEST_F(Automation, MethodsTakeArgumentsAndGiveResults)
{
    // Bump runs twice from 0, giving 2. Setting c.Count to 3 and reading it through a second
    // o.Child shows that both calls gave the same object.
    EXPECT_EQ(Run("var o, c: variant; begin o := CreateOleObject('Kelvarn.Counter');"
                  " Print(o.Add(2, 3)); Print(o.Add(1)); Print(o.Greet('Ann', 'Hi'));"
                  " o.Bump; o.Bump; Print(o.Count);"
                  " c := o.Child; Print(c.Count); c.Count := 3; Print(o.Child.Count);"
                  " Print(o.Same('x') + o.Same('y')); Print(o.Same(4) + 1); end;"),
              "");
    EXPECT_EQ(scripttest::Printed(), "5\n101\nHi Ann\n2\n1000\n3\nxy\n5\n");
}

TEST_F(Automation, UnknownMembersAndFailuresBecomeCallErrors)
{
    struct Case {
        const char* Statement;
        const char* Message;
    };
    // A method cannot be assigned to, a property takes no arguments, and an object does not
    // convert to an int parameter. The rows tell these apart by the text inside the call error.
    const Case cases[] = {
        {"o.Nope", "Calling 'Nope' failed: 'Method 'Nope' not supported by automation object'"},
        {"o.Nope := 1", "Calling 'Nope' failed: 'Method 'Nope' not supported by automation object'"},
        // QObject's own members stay out of reach.
        {"o.deleteLater", "Method 'deleteLater' not supported by automation object"},
        {"o.Fixed := 3", "Calling 'Fixed' failed: 'Property is read-only'"},
        {"o.Count := 'many'", "Calling 'Count' failed: 'Type mismatch'"},
        {"Print(o.Count(1))", "Calling 'Count' failed: 'Invalid number of parameters'"},
        {"Print(o.Add(1, 2, 3))", "Calling 'Add' failed: 'Invalid number of parameters'"},
        {"o.Add := 1", "Calling 'Add' failed: 'Member not found'"},
        {"o.Fail", "Calling 'Fail' failed: 'broken inside'"},
        {"o.Add(o, 1)", "Calling 'Add' failed: 'Type mismatch'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement);
        const std::string message =
            Run(std::string("var o: variant; begin o := CreateOleObject('Kelvarn.Counter'); ") + c.Statement + "; end;");
        // Searches instead of comparing the whole message, so text around the expected part does
        // not matter.
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
}

TEST_F(Automation, ClassesByNameAndRunningObjects)
{
    struct Case {
        const char* Expression;
        const char* Message;
    };
    // Kelvarn.Counter is registered as a class here but not yet as a running object, so
    // GetActiveOleObject fails where CreateOleObject would succeed.
    const Case cases[] = {
        {"CreateOleObject('No.Such.Class')", "Invalid class string"},
        {"GetOleObject('No.Such.Class')", "Invalid class string"},
        {"GetActiveOleObject('Kelvarn.Counter')", "Operation unavailable"},
        {"CreateOleObject", "Not enough parameters"},
        {"CreateOleObject('a', 'b')", "Too many actual parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expression);
        const std::string message = Run(std::string("var o: variant; begin o := ") + c.Expression + "; end;");
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }

    // GetOleObject makes one when none runs, else takes the running one.
    EXPECT_EQ(Run("var o: variant; begin o := GetOleObject('Kelvarn.Counter'); o.Count := 4; Print(o.Count); end;"), "");
    // Lives on the stack, so the dispatch made from its address must not delete it, unlike one
    // that comes from CreateOleObject.
    TSampleCounter running;
    running.SetCount(31);
    RegisterActiveObject("Kelvarn.Counter", QtDispatch(&running));
    // a.Bump raises 31 to 32 and b reads 32, so both names lead to the one registered object. c
    // and d are separate creations and must compare unequal.
    EXPECT_EQ(Run("var a, b, c, d: variant; begin a := GetActiveOleObject('Kelvarn.Counter'); a.Bump;"
                  " b := GetOleObject('Kelvarn.Counter'); Print(b.Count);"
                  // Values compare by the object they refer to.
                  " if a = b then Print('same'); if a <> nil then Print('assigned');"
                  " c := CreateOleObject('Kelvarn.Counter'); d := CreateOleObject('Kelvarn.Counter');"
                  " if c <> d then Print('two'); end;"),
              "");
    // The leading 4 comes from the GetOleObject run before the running object was registered.
    EXPECT_EQ(scripttest::Printed(), "4\n32\nsame\nassigned\ntwo\n");
    EXPECT_EQ(running.Count(), 32);
}

TEST_F(Automation, ObjectsLiveAsLongAsTheirValues)
{
    {
        // Copying a dispatch value shares the object. Clearing v leaves copy as the holder, and
        // the end of the block releases the last reference and destroys the counter.
        Variant v = Variant::Dispatch(CreateOleObject("Kelvarn.Counter"));
        Variant copy = v;
        v = Variant();
        EXPECT_TRUE(LastMade);
    }
    EXPECT_FALSE(LastMade);

    // An object the host frees answers with an automation error.
    auto running = std::make_unique<TSampleCounter>();
    RegisterActiveObject("Kelvarn.Counter", QtDispatch(running.get()));
    // The registered dispatch outlives its object from here on, so a call through it has to notice
    // the loss and raise instead of touching freed memory.
    running.reset();
    const std::string message =
        Run("var o: variant; begin o := GetActiveOleObject('Kelvarn.Counter'); Print(o.Count); end;");
    EXPECT_NE(message.find("Calling 'Count' failed: 'The object invoked has disconnected from its clients'"),
              std::string::npos)
        << message;
}

// The dispatch interface itself: named arguments and the bounds.
TEST_F(Automation, NamedArgumentsAndBoundsOfTheCallDescription)
{
    TSampleCounter counter;
    const std::shared_ptr<IRAI2Dispatch> d = QtDispatch(&counter);
    // names holds the method name and then the argument names, each ended by a NUL. Named
    // arguments come last in params, after the positional ones, and named says how many there are.
    // The declared argument types are strings throughout, so this helper suits string parameters
    // only.
    const auto call = [&](std::string_view names, int named, std::vector<Variant> params) {
        TCallDesc desc;
        desc.CallType = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        desc.ArgCount = static_cast<int>(params.size());
        desc.NamedArgCount = named;
        for (size_t i = 0; i < params.size(); ++i)
            desc.ArgTypes[i] = dispArgString;
        Variant result;
        OleDispatchInvoke(&result, *d, names, desc, params);
        return result;
    };
    using namespace std::string_view_literals;
    // Ann is positional and fills name, Hello goes to greeting by name, and Greet puts the
    // greeting first.
    EXPECT_EQ(call("Greet\0greeting\0"sv, 1, {Variant("Ann"), Variant("Hello")}).Text(), "Hello Ann");
    EXPECT_EQ(call("greet\0GREETING\0name\0"sv, 2, {Variant("Yo"), Variant("Bob")}).Text(), "Yo Bob");
    EXPECT_EQ(call("Greet\0name\0greeting\0"sv, 2, {Variant("Bob"), Variant("Yo")}).Text(), "Yo Bob");
    // An unknown argument name fails in the lookup of names, hence EOleError.
    EXPECT_THROW(call("Greet\0nobody\0"sv, 1, {Variant("a"), Variant("b")}), EOleError);
    // 'a' already fills name by position and 'b' names it again. The names resolve, so the failure
    // comes from the call itself and has the other exception type.
    EXPECT_THROW(call("Greet\0name\0"sv, 1, {Variant("a"), Variant("b")}), EOleException);

    // 64 names at most, of 1024 characters together with their NULs.
    std::array<int32_t, MaxDispNames + 1> ids{};
    std::string names;
    for (int i = 0; i <= MaxDispNames; ++i)
        names += "Greet" + std::string(1, '\0');
    EXPECT_THROW(OleGetIDsOfNames(*d, names, MaxDispNames + 1, ids), rtl::ERangeError);
    EXPECT_THROW(OleGetIDsOfNames(*d, "Greet", 1, ids), rtl::ERangeError);  // no NUL
    // 1024 characters plus the NUL make 1025, one too many. The next line's 1023 plus the NUL just
    // fit, so that name reaches the lookup and fails there with EOleError instead.
    EXPECT_THROW(OleGetIDsOfNames(*d, std::string(MaxDispNameChars, 'a') + '\0', 1, ids), rtl::ERangeError);
    EXPECT_THROW(OleGetIDsOfNames(*d, std::string(MaxDispNameChars - 1, 'a') + '\0', 1, ids), EOleError);
    // The sv suffix keeps the NUL inside the view; a plain literal would end before it, as in the
    // refused Greet above.
    EXPECT_NO_THROW(OleGetIDsOfNames(*d, "Count\0"sv, 1, ids));

    // The description and its values must agree.
    TCallDesc desc;
    desc.CallType = DISPATCH_METHOD;
    // Announces two arguments while only one value is passed, so the mismatch must be caught
    // before a second value is read.
    desc.ArgCount = 2;
    const Variant one[] = {Variant(1)};
    EXPECT_THROW(OleDispatchInvoke(nullptr, *d, "Add\0"sv, desc, one), rtl::ERangeError);
    // One over the limit, which must be refused before argument types beyond the array in the
    // description are read.
    desc.ArgCount = MaxDispArgs + 1;
    EXPECT_THROW(OleDispatchInvoke(nullptr, *d, "Add\0"sv, desc, one), rtl::ERangeError);
}

} // namespace

#include "AutomationTest.moc"
