/*
 * Runs the expression evaluator over a corpus of source texts and over written-out cases: long
 * chains, deep nesting, by-reference arguments, recovery after errors, host handlers, element
 * writes and error positions. ExpressionEnvironment holds the host adapter with the test
 * functions, and its Make builds an evaluator whose own adapter gets fresh variables, so what one
 * expression changes does not reach the next. Outcome, IntResult and ErrorCode each make such an
 * evaluator, run it and reduce the result to something easy to compare. Other tests keep the
 * evaluator to look at its variables, handlers or state afterwards.
 */
#include "script/RAI2Expression.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Operators.h"

namespace {

void Max(Variant& result, TArgs& args)
{
    // On a tie the first argument is returned, and with it that argument's kind.
    result = VarCompare(args.Values[0], args.Values[1]) >= 0 ? args.Values[0] : args.Values[1];
}
void ArgCount(Variant& result, TArgs& args) { result = Variant(args.Count); }
void Twice(Variant& result, TArgs& args) { result = VarMultiply(args.Values[0], Variant(2)); }
// Increments its by-reference argument and gives the new value.
void Incr(Variant& result, TArgs& args)
{
    // The assignment to the argument slot is what reaches the caller's variable, since the table
    // marks this parameter varByRef. With n at 10, n and the result both become 11.
    args.Values[0] = VarAdd(args.Values[0], Variant(1));
    result = args.Values[0];
}

// A row gives the name, the function, the parameter count, the parameter kinds and the result
// kind.
const TRAI2FunctionRow TestFunctions[] = {
    {"max", Max, 2, {varVariant, varVariant}, varVariant},
    {"argcount", ArgCount, -1, {}, varInteger},
    {"twice", Twice, 1, {varInteger}, varInteger},
    {"incr", Incr, 1, {varInteger | varByRef}, varInteger},
};

// A registry with the corpus's host names, used as the shared one.
class ExpressionEnvironment {
public:
    ExpressionEnvironment()
    {
        Host.DeclareFunctions("Test", TestFunctions);
        Host.DeclareConstant("Test", "c", Variant(2));
    }

    // The corpus and the tests below count on these starting values, so changing one changes
    // expected results.
    std::unique_ptr<TRAI2Expression> Make(const std::string& source)
    {
        auto e = std::make_unique<TRAI2Expression>(nullptr, &Host);
        TRAI2Adapter& own = e->OwnAdapter();
        own.DeclareVariable("", "a", "integer", varInteger, Variant(1));
        own.DeclareVariable("", "b", "integer", varInteger, Variant(2));
        own.DeclareVariable("", "x", "integer", varInteger, Variant(3));
        own.DeclareVariable("", "n", "integer", varInteger, Variant(10));
        own.DeclareVariable("", "s", "string", varString, Variant("hello"));
        own.DeclareVariable("", "e", "string", varString, Variant(""));
        own.DeclareVariable("", "flag", "boolean", varBoolean, Variant(true));
        own.DeclareVariable("", "w", "word", varEmpty, Variant::Word(7));
        own.DeclareVariable("", "by", "byte", varByte, Variant::Byte(5));
        own.DeclareVariable("", "si", "smallint", varSmallint, Variant::Smallint(-4));
        // Holds the squares of 1 to 10, so arr[2] is 4. It is built anew in each call, which keeps
        // element writes from leaking into another evaluator.
        auto arr = NewArray(1, 10, varInteger);
        for (int32_t i = 1; i <= 10; ++i) {
            const int32_t index[] = {i};
            ArrayPut(*arr, index, Variant(i * i));
        }
        own.DeclareVariable("", "arr", "", varScriptArray, Variant::Array(arr));
        e->SetSource(source);
        return e;
    }

    // Evaluators get a pointer to this adapter, so the environment has to outlive them.
    TRAI2Adapter Host;
};

// What evaluating Source gives, in the corpus's notation.
std::string Outcome(ExpressionEnvironment& env, const std::string& source, const std::string& typed)
{
    auto e = env.Make(source);
    try {
        Variant v;
        if (typed.empty()) {
            e->Execute();
            v = e->ResultValue;
        } else {
            // EvaluateTyped is called directly here, so the evaluator is reset and the first token
            // read beforehand; the Execute branch needs neither step.
            e->Reset();
            e->ReadToken();
            // Integer and Boolean are matched by name; any other name selects varDouble.
            const TVarKind kind = typed == "Integer" ? varInteger : typed == "Boolean" ? varBoolean : varDouble;
            e->EvaluateTyped(kind, v);
        }
        std::string text = VarTypeName(v.Kind());
        // Empty and null values are written as the kind name alone, with no value after it.
        if (v.IsEmpty() || v.IsNull())
            return text;
        // Pointers and sets are shown by their payload number instead of going through
        // VarToString.
        if (v.Kind() == varPointer || v.Kind() == varSet)
            return text + " " + std::to_string(v.Payload());
        return text + " " + VarToString(v);
    } catch (const ERAI2Error& err) {
        // Code first, then position. This handler has to stand before the one for rtl::Exception,
        // the base class, which would otherwise take these errors and lose both numbers.
        return "error " + std::to_string(err.Code) + " " + std::to_string(err.Position);
    } catch (const rtl::Exception& err) {
        return "raises " + err.ClassName();
    }
}

// Empty fields are kept, so n separators give n + 1 fields: "a,,b" split at the comma gives "a",
// "" and "b". A line without a separator comes back as one field.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find(sep, start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

TEST(ScriptExpression, Corpus)
{
    std::ifstream in(KV_FIXTURES_DIR "/script/expressions.txt");
    ASSERT_TRUE(in) << "missing expression corpus";
    ExpressionEnvironment env;
    int cases = 0, lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        // Only a lone # or a # followed by a space marks a comment, so an expression such as #65
        // is still run as a case.
        if (line.empty() || line == "#" || line.rfind("# ", 0) == 0)
            continue;
        const auto fields = Split(line, '\t');
        // Fields are the source, the expected outcome and, optionally, "typed " with a type name,
        // which starts at offset 6.
        ASSERT_GE(fields.size(), 2u) << "line " << lineNo;
        std::string typed;
        if (fields.size() > 2) {
            ASSERT_EQ(fields[2].rfind("typed ", 0), 0u) << "line " << lineNo;
            typed = fields[2].substr(6);
        }
        EXPECT_EQ(Outcome(env, fields[0], typed), fields[1]) << "line " << lineNo << ": " << fields[0];
        ++cases;
    }
    // Keeps an emptied or cut-off corpus from passing unnoticed.
    EXPECT_GT(cases, 100);
}

int32_t IntResult(ExpressionEnvironment& env, const std::string& source)
{
    auto e = env.Make(source);
    e->Execute();
    return VarToInteger(e->ResultValue);
}

// Returns -1 when evaluation succeeds. Exceptions other than ERAI2Error pass through and fail the
// calling test.
int ErrorCode(ExpressionEnvironment& env, const std::string& source)
{
    auto e = env.Make(source);
    try {
        e->Execute();
    } catch (const ERAI2Error& err) {
        return err.Code;
    }
    return -1;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

TEST(ScriptExpression, LongLeftAssociativeChainsEvaluate)
{
    ExpressionEnvironment env;
    // The largest sum, 20000 * 20001 / 2 = 200010000, still fits 32 bits, as does the product
    // before halving. The difference takes terms - 1 ones from 0, giving 1 - terms only if it is
    // grouped from the left.
    for (int terms : {101, 102, 1000, 20000}) {
        std::string sum = "1", difference = "0";
        for (int i = 2; i <= terms; ++i) {
            sum += " + " + std::to_string(i);
            difference += " - 1";
        }
        EXPECT_EQ(IntResult(env, sum), terms * (terms + 1) / 2) << terms;
        EXPECT_EQ(IntResult(env, difference), 1 - terms) << terms;
    }
    EXPECT_EQ(IntResult(env, Repeat("a * ", 500) + "a"), 1);
}

TEST(ScriptExpression, NestingIsBoundedWithoutCrashing)
{
    ExpressionEnvironment env;
    // Moderate depth has to work: 150 parentheses, 40 nested calls and 100 minus signs, whose even
    // number leaves 3 positive.
    EXPECT_EQ(IntResult(env, Repeat("(", 150) + "7" + Repeat(")", 150)), 7);
    EXPECT_EQ(IntResult(env, Repeat("twice(", 40) + "0" + Repeat(")", 40)), 0);
    EXPECT_EQ(IntResult(env, Repeat("- ", 100) + "3"), 3);
    // Each opener nests by a different construct, and all must stop with ieInternal before the
    // native stack runs out.
    for (const char* opener : {"(", "- ", "not ", "+", "twice(", "max(1, ", "argcount(["})
        EXPECT_EQ(ErrorCode(env, Repeat(opener, 100000) + "1"), ieInternal) << opener;
    // No operand or closing parenthesis follows here, yet the depth error has to come first.
    EXPECT_EQ(ErrorCode(env, Repeat("(", 100000)), ieInternal);
}

TEST(ScriptExpression, VarArgumentOnlyForAVariableAlone)
{
    ExpressionEnvironment env;
    // The second call sees what the first one wrote: n goes from 10 to 11 and then 12, so the sum
    // is 23.
    auto e = env.Make("incr(n) + incr(n)");
    e->Execute();
    EXPECT_EQ(VarToInteger(e->ResultValue), 11 + 12);
    Variant n;
    ASSERT_TRUE(e->OwnAdapter().SrcVarList.GetVarValue("n", n));
    EXPECT_PRED2(SameValue, n, Variant(12));

    // Expressions are passed by value: the variables they mention stay.
    for (const char* source : {"incr(arr[2])", "incr(n + 1)", "incr((n))", "incr(twice(n))"}) {
        // Even (n) in parentheses counts as an expression, so n stays 10 and arr[2] stays 4 in all
        // four cases.
        auto f = env.Make(source);
        f->Execute();
        Variant after;
        ASSERT_TRUE(f->OwnAdapter().SrcVarList.GetVarValue("n", after));
        EXPECT_PRED2(SameValue, after, Variant(10)) << source;
        ASSERT_TRUE(f->OwnAdapter().SrcVarList.GetVarValue("arr", after));
        ASSERT_EQ(after.Kind(), varScriptArray) << source;
        const int32_t index[] = {2};
        EXPECT_PRED2(SameValue, ArrayGet(*after.ArrayRef(), index), Variant(4)) << source;
    }
}

TEST(ScriptExpression, FailedEvaluationLeavesTheEvaluatorUsable)
{
    ExpressionEnvironment env;
    auto e = env.Make("x in [1, 2]");
    e->Reset();
    e->ReadToken();
    Variant v;
    EXPECT_THROW(e->EvaluateTyped(varBoolean, v), ERAI2Error);
    // The flag has to be true again even though an exception left the evaluation midway.
    EXPECT_TRUE(e->AllowAssignTarget);
    // The same evaluator is reused throughout, so state left over from a failure, such as one
    // inside a call's arguments, would spoil the a + b that follows.
    for (const char* bad : {"1 + 'x'", "(1 + ", "max(1, zz)", "1 div 0"}) {
        e->SetSource(bad);
        EXPECT_ANY_THROW(e->Execute()) << bad;
        e->SetSource("a + b");
        e->Execute();
        EXPECT_PRED2(SameValue, e->ResultValue, Variant(3)) << bad;
        EXPECT_EQ(&e->CurrentArgs(), &e->CurrentArgs());
    }
}

TEST(ScriptExpression, HostHandlersResolveWhatTheRegistriesDoNot)
{
    ExpressionEnvironment env;
    auto e = env.Make("answer + a");
    // ErrorCode makes its own evaluator, which has no handler, and so shows that the name is
    // unknown without one.
    EXPECT_EQ(ErrorCode(env, "answer + a"), ieUndeclaredIdentifier);
    std::vector<std::string> asked;
    e->OnGetValue = [&](rtl::TObject* sender, const std::string& name, Variant& value, TArgs&, bool& done) {
        EXPECT_EQ(sender, e.get());
        asked.push_back(name);
        if (rtl::SameText(name, "answer")) {
            value = Variant(41);
            done = true;
        }
    };
    e->Execute();
    EXPECT_PRED2(SameValue, e->ResultValue, Variant(42));
    // The variable a is missing from the list because it was found in the evaluator's own adapter,
    // without asking the handler.
    EXPECT_EQ(asked, std::vector<std::string>{"answer"});

    // A handler that leaves Done alone resolves nothing.
    e->OnGetValue = [](rtl::TObject*, const std::string&, Variant& value, TArgs&, bool&) { value = Variant(1); };
    EXPECT_THROW(e->Execute(), ERAI2Error);
}

TEST(ScriptExpression, ElementsOfStringsAndArraysAreWritten)
{
    ExpressionEnvironment env;
    // The source is empty because only WriteElement is called; nothing is evaluated.
    auto e = env.Make("");
    TArgs args;
    // The arguments carry the index, and strings count from 1: index 2 of "abc" is the b. Only the
    // first character of the new value is written, so "XY" gives "aXc".
    args.Count = 1;
    args.Values[0] = Variant(2);
    Variant text("abc");
    ASSERT_TRUE(e->WriteElement(text, Variant("XY"), args));
    EXPECT_PRED2(SameValue, text, Variant("aXc"));
    // An empty value has no character to write, and index 4 lies past the end. Both raise an error
    // and leave the text as it was.
    EXPECT_THROW(e->WriteElement(text, Variant(""), args), rtl::ERangeError);
    args.Values[0] = Variant(4);
    EXPECT_THROW(e->WriteElement(text, Variant("z"), args), rtl::ERangeError);
    EXPECT_PRED2(SameValue, text, Variant("aXc"));

    auto arr = NewArray(1, 3, varInteger);
    Variant array = Variant::Array(arr);
    args.Values[0] = Variant(3);
    ASSERT_TRUE(e->WriteElement(array, Variant(9), args));
    const int32_t three[] = {3};
    // The write went through the variant but is read back through arr, so both refer to the same
    // array.
    EXPECT_PRED2(SameValue, ArrayGet(*arr, three), Variant(9));
    args.Values[0] = Variant(4);
    try {
        e->WriteElement(array, Variant(1), args);
        ADD_FAILURE() << "no error";
    } catch (const ERAI2Error& err) {
        // A bad array index raises a script error with a code, unlike a bad string index, which
        // raises rtl::ERangeError.
        EXPECT_EQ(err.Code, ieArrayIndexOutOfBounds);
    }
    Variant number(5);
    // A plain number has no elements, which is an error, whereas a call with no index at all just
    // returns false.
    EXPECT_THROW(e->WriteElement(number, Variant(1), args), ERAI2Error);
    args.Count = 0;
    EXPECT_FALSE(e->WriteElement(array, Variant(1), args));
}

TEST(ScriptExpression, ErrorsAreLocatedInTheirUnitAndLine)
{
    ExpressionEnvironment env;
    auto e = env.Make("a +\r\n\r\n  zz");
    try {
        e->Execute();
        FAIL() << "no error";
    } catch (ERAI2Error& err) {
        e->AttachErrorPosition(err, "Main");
        EXPECT_TRUE(err.Located);
        EXPECT_EQ(err.Line, 3);
        EXPECT_EQ(err.Message, "Error in unit 'Main' on line 3 : Undeclared identifer 'zz'");
        e->AttachErrorPosition(err, "Other");  // once located, it stays
        EXPECT_EQ(err.UnitName, "Main");
    }
    // Without a unit only the position is given; other exceptions pass as they are.
    ERAI2Error unplaced(ieInternal, -1, "x");
    e->AttachErrorPosition(unplaced, "");
    // The position was -1 and is filled in from where the evaluator is reading now.
    EXPECT_EQ(unplaced.Position, e->ReadPosition());
    EXPECT_FALSE(unplaced.Located);
    rtl::EDivByZero other("Division by zero");
    e->AttachErrorPosition(other, "Main");
    EXPECT_EQ(other.Message, "Division by zero");
}

} // namespace
