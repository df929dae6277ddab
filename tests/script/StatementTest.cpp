#include "script/RAI2Program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StatementSupport.h"

namespace {

using scripttest::Printed;
using scripttest::RunScript;

using scripttest::ReadCorpus;
using scripttest::RunCase;
using scripttest::ScriptCase;

TEST(ScriptStatements, Corpus)
{
    const auto cases = ReadCorpus(KV_FIXTURES_DIR "/script/statements.txt");
    ASSERT_GT(cases.size(), 60u) << "missing statement corpus";
    const size_t liveBefore = rtl::LiveObjectCount();
    for (const ScriptCase& c : cases) {
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        scripttest::SetStatementBudget(f, 100000);
        const auto [output, error] = RunCase(f, c.Source);
        EXPECT_EQ(output, c.Output) << "case '" << c.Name << "' (line " << c.Line << ")";
        EXPECT_EQ(error, c.Error) << "case '" << c.Name << "' (line " << c.Line << ")";
        EXPECT_EQ(f.FrameCount(), 0) << c.Name;
        EXPECT_EQ(f.SavedStates(), 0) << c.Name;
    }
    // Raised and caught exceptions, and objects the scripts freed, are gone.
    EXPECT_EQ(rtl::LiveObjectCount(), liveBefore);
}

// Without a statement handler, code read once runs on its own between
// statements; what it gives and where it fails stay the same.
TEST(ScriptStatements, RepeatedCodeWithoutAStatementHandler)
{
    int ran = 0;
    for (const ScriptCase& c : ReadCorpus(KV_FIXTURES_DIR "/script/statements.txt")) {
        if (c.Name.rfind("repeated code:", 0) != 0)
            continue;
        ++ran;
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        const auto [output, error] = RunCase(f, c.Source);
        EXPECT_EQ(output, c.Output) << c.Name;
        EXPECT_EQ(error, c.Error) << c.Name;
        EXPECT_EQ(f.FrameCount(), 0) << c.Name;
        EXPECT_EQ(f.SavedStates(), 0) << c.Name;
    }
    EXPECT_GE(ran, 6);
}

TEST(ScriptStatements, HostCatchesWhatAScriptRaisedAsItsClass)
{
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    const size_t liveBefore = rtl::LiveObjectCount();
    try {
        RunScript(f, "begin raise EConvertError.Create('bad number'); end;");
        FAIL() << "nothing raised";
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message, "bad number");
    }
    // The host's own exception passes through a script handler for another
    // class untouched.
    try {
        RunScript(f, "begin try StrToInt('x1') except on E: EListError do Print('no') end; end;");
        FAIL() << "nothing raised";
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message, "'x1' is not a valid integer value");
    }
    EXPECT_EQ(rtl::LiveObjectCount(), liveBefore);
}

TEST(ScriptStatements, HandlerVariableKeptAfterTheHandlerFindsNothing)
{
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    f.OwnAdapter().DeclareVariable("", "Kept", "", varVariant, Variant());
    Printed().clear();
    RunScript(f, R"(begin
  try
    StrToInt('?');
  except
    on E: EConvertError do begin Kept := E; Print(Assigned(Kept)); end;
  end;
  Print(Assigned(Kept));
end;)");
    EXPECT_EQ(Printed(), "True\nFalse\n");
    Variant kept;
    ASSERT_TRUE(f.OwnAdapter().SrcVarList.GetVarValue("Kept", kept));
    EXPECT_EQ(kept.Kind(), varObject);
    EXPECT_EQ(VariantToObject(kept), nullptr);
}

TEST(ScriptStatements, EndlessScriptsStopThroughTheStatementHandler)
{
    const char* endless[] = {
        "begin while true do begin end; end;",
        "begin repeat until false; end;",
        "begin while true do try Print(1) except Print(2) end; end;",
        "begin while true do try try x := 1 finally y := 2 end except end; end;",
        "begin for i := 1 to MaxInt do begin end; end;",
    };
    for (const char* source : endless) {
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        f.OwnAdapter().DeclareVariable("", "x", "", varVariant, Variant());
        f.OwnAdapter().DeclareVariable("", "y", "", varVariant, Variant());
        f.OwnAdapter().DeclareVariable("", "i", "integer", varInteger, Variant(0));
        scripttest::SetStatementBudget(f, 5000);
        EXPECT_THROW(RunScript(f, source), rtl::EAbort) << source;
        EXPECT_EQ(f.FrameCount(), 0) << source;
        EXPECT_EQ(f.SavedStates(), 0) << source;
        // The program stays usable.
        f.OnStatement = nullptr;
        Printed().clear();
        RunScript(f, "begin Print('again'); end;");
        EXPECT_EQ(Printed(), "again\n") << source;
    }
}

// Loops, branches and calls that run the same text again call the
// statement handler at every statement, as often as on the first pass.
TEST(ScriptStatements, StatementHandlerSeesEveryPass)
{
    const struct {
        const char* Source;
        long Statements;
    } cases[] = {
        {"var i, c: Integer;\nbegin\n  c := 0;\n  for i := 1 to 10 do c := c + 1;\nend;", 14},
        {"var i, c: Integer;\nbegin\n  for i := 1 to 10 do begin c := c + i; c := c - 1 end;\nend;", 42},
        {"var i, c: Integer;\nbegin\n  for i := 1 to 10 do if i > 5 then c := c + 1 else c := c - 1;\nend;", 22},
        {"begin\n  Print(F(6));\nend;\nfunction F(n: Integer): Integer;\nbegin\n  if n < 2 then Result := n\n"
         "  else Result := F(n - 1) + F(n - 2);\nend;",
         77},
    };
    for (const auto& c : cases) {
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        long statements = 0;
        f.OnStatement = [&statements](rtl::TObject*) { ++statements; };
        RunScript(f, c.Source);
        EXPECT_EQ(statements, c.Statements) << c.Source;
        // The same text again, now that it has been read once.
        statements = 0;
        f.TRAI2Function::Reset();
        f.ReadToken();
        f.RunFunction(nullptr);
        EXPECT_EQ(statements, c.Statements) << c.Source;
    }
}

// A procedure called again runs its body from what the first call learnt;
// the statement handler is still called at each of its statements, as
// often as when the body is walked, and the body does what it did.
TEST(ScriptStatements, BodiesRunAgainCallTheStatementHandlerAsWhenWalked)
{
    const struct {
        const char* Body;
        long Statements;
        const char* Printed;
    } cases[] = {
        {"c := c + n;", 64, "210\n"},
        {"c := c + n", 44, "210\n"},
        {"if n > 10 then c := c + 1 else c := c - 1;", 84, "0\n"},
        {"if n > 10 then c := c + 1 else c := c - 1", 64, "0\n"},
        {"if n > 10 then c := c + 1", 54, "10\n"},
        {"if n > 10 then c := c + 1;", 74, "10\n"},
    };
    for (const auto& c : cases) {
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        f.OwnAdapter().DeclareVariable("", "c", "integer", varInteger, Variant(0));
        long statements = 0;
        f.OnStatement = [&statements](rtl::TObject*) { ++statements; };
        Printed().clear();
        RunScript(f, std::string("var i: Integer;\nbegin\n  for i := 1 to 20 do P(i);\n  Print(c);\nend;\n"
                                 "procedure P(n: Integer);\nbegin\n  ") +
                         c.Body + "\nend;");
        EXPECT_EQ(statements, c.Statements) << c.Body;
        EXPECT_EQ(Printed(), c.Printed) << c.Body;
    }
}

TEST(ScriptStatements, DeepRecursionFailsAndTheProgramStaysUsable)
{
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    const std::string source = R"(begin Print(Down(0)); end;
function Down(n: Integer): Integer;
begin
  Result := Down(n + 1);
end;
function Twice(n: Integer): Integer;
begin
  Result := n * 2;
end;
)";
    try {
        RunScript(f, source);
        FAIL() << "unbounded recursion";
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieInternal);
        EXPECT_EQ(e.UnitName, "Corpus");
    }
    EXPECT_EQ(f.FrameCount(), 0);
    EXPECT_EQ(f.SavedStates(), 0);
    Printed().clear();
    RunScript(f, "begin Print(Twice(21)); end;\nfunction Twice(n: Integer): Integer;\nbegin Result := n * 2; end;\n");
    EXPECT_EQ(Printed(), "42\n");
}

TEST(ScriptStatements, MainBlockOfAProgramRunsInAFrameOfItsOwn)
{
    scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
    const std::string source = R"(begin
  try
    raise Exception.Create('in main');
  except
    on E: Exception do Print(E.Message);
  end;
  for k := 1 to 2 do Print(k);
end.)";
    // No variable k exists anywhere: the loop variable must be declared.
    f.SetSource(source);
    f.Reset();
    f.CurrentUnit = "Prog";
    f.ReadToken();
    Printed().clear();
    try {
        f.RunMainBlock();
        FAIL() << "undeclared loop variable accepted";
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Message, "Error in unit 'Prog' on line 7 : Undeclared identifer 'k'");
    }
    EXPECT_EQ(Printed(), "in main\n");
    EXPECT_EQ(f.FrameCount(), 0);

    f.SetSource("begin Result := 5; exit; Print('not here') end.");
    f.Reset();
    f.ReadToken();
    f.RunMainBlock();
    EXPECT_EQ(f.TokenText(), ".");
    EXPECT_EQ(VarToInteger(f.ResultValue), 5);
    EXPECT_EQ(f.FrameCount(), 0);
}

TEST(ScriptStatements, StateStackIsBoundedAtAHundred)
{
    TRAI2Function f;
    f.SetSource("x");
    f.Reset();
    for (int i = 0; i < StateStackSize; ++i)
        f.SaveState();
    EXPECT_THROW(f.SaveState(), ERAI2Error);
    for (int i = 0; i < StateStackSize; ++i)
        f.DropState();
    EXPECT_THROW(f.RestoreState(), ERAI2Error);
    EXPECT_THROW(f.DropState(), ERAI2Error);
}

} // namespace
