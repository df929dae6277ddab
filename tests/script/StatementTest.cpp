#include "script/RAI2Program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StatementSupport.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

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

// With a stride, the handler runs before every stride-th statement, counted
// on over the runs.
TEST(ScriptStatements, StatementHandlerRunsAtItsStride)
{
    const char* const source = "var i, c: Integer;\nbegin\n  c := 0;\n  for i := 1 to 10 do c := c + 1;\nend;";
    for (uint32_t stride : {1u, 4u, 16u}) {
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        long statements = 0;
        f.OnStatement = [&statements](rtl::TObject*) { ++statements; };
        f.StatementStride = stride;
        for (int run = 1; run <= 4; ++run) {
            RunScript(f, source);
            // 14 statements a run.
            EXPECT_EQ(statements, 14 * run / long(stride)) << "stride " << stride << ", run " << run;
        }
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

// A body of several statements runs walked on its first call and from
// what that call learnt on later ones: each call prints, calls the
// statement handler and fails at the same line as a first call would.
TEST(ScriptStatements, BodiesOfSeveralStatementsRunAgainAsWhenWalked)
{
    struct TRun {
        std::string Printed;
        long Statements = 0;
        std::string Error;
        int Line = -1;
    };
    const auto run = [](const std::string& calls, const std::string& rest) {
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        TRun r;
        f.OnStatement = [&r](rtl::TObject*) { ++r.Statements; };
        Printed().clear();
        try {
            RunScript(f, "begin " + calls + " end;\n" + rest);
        } catch (const rtl::Exception& e) {
            r.Error = e.Message;
            if (const auto* located = dynamic_cast<const ERAI2Error*>(&e))
                r.Line = located->Line;
        }
        r.Printed = Printed();
        EXPECT_EQ(f.FrameCount(), 0);
        EXPECT_EQ(f.SavedStates(), 0);
        return r;
    };
    const char* const bodies[] = {
        // Assignments to locals, a parameter and host calls, then a branch.
        "procedure P(n: Integer);\nvar s: string; k: Integer;\nbegin\n  s := 'v';\n  s := s + 'w';\n"
        "  k := StrToInt('12') div 2 + n;\n  n := n * 2;\n  if n > 4 then k := k + n else k := k - n;\n"
        "  Print(s);\n  Print(k);\nend;",
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := StrToInt('7') + n;\n  Print(k);\n"
        "  if n = 3 then Print('three');\n  Print(k * 2)\nend;",
        // Empty statements, a branch without "else" taken late.
        "procedure P(n: Integer);\nvar a, b: Integer;\nbegin\n  ;\n  a := n;;\n  if a > 2 then b := a else b := 0;\n"
        "  ;\n  Print(a + b);\nend;",
        // A script function called, its Result built in two statements.
        "procedure P(n: Integer);\nbegin\n  Print(F(n));\n  Print(F(n + 1) - F(n));\nend;\n"
        "function F(n: Integer): Integer;\nvar t: Integer;\nbegin\n  t := n * n;\n  Result := t + 1;\nend;",
        // Errors on the third call: in a compiled expression, in a host
        // call's argument, in a branch first taken then, an unknown name.
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := n;\n  Print(k);\n  k := 10 div (3 - n);\n"
        "  Print(k);\nend;",
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := n;\n  Print(10 div (3 - k));\nend;",
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := n;\n  if k = 3 then k := k div 0;\n"
        "  Print(k);\nend;",
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := n;\n  if k = 3 then Missing := 1;\n"
        "  Print(k);\nend;",
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := n;\n  if k = 3 then Print(StrToInt('x'));\n"
        "  Print(k);\nend;",
        // A string Boolean condition, and a statement left to the walker.
        "procedure P(n: Integer);\nvar v: Variant;\nbegin\n  v := n > 2;\n  if n = 4 then v := n;\n"
        "  if v then Print(n);\nend;",
        "procedure P(n: Integer);\nvar i, k: Integer;\nbegin\n  k := 0;\n  for i := 1 to n do k := k + i;\n"
        "  Print(k);\nend;",
        "procedure P(n: Integer);\nvar k: Integer;\nbegin\n  k := n;\n  if k = 2 then Exit;\n  Print(k);\nend;",
        // Locals of each kind start from their defaults on every call,
        // however the call before left them (a long text, an array element).
        "procedure P(n: Integer);\nvar s: string; k: Integer; d: Double; b: Boolean; a: array[1..3] of Integer;\n"
        "begin\n  Print(s);\n  Print(k);\n  Print(d);\n  Print(b);\n  Print(a[2]);\n"
        "  s := 'a text longer than a short one, call ' + s;\n  s := s + 'appended';\n  k := k + n;\n"
        "  d := d + 0.5;\n  b := n > 1;\n  a[2] := n;\n  Print(s);\nend;",
    };
    for (const char* body : bodies) {
        // Each call alone is a first call, walked; one after the other the
        // later ones run from what the first learnt.
        TRun alone;
        for (int n = 1; n <= 5 && alone.Error.empty(); ++n) {
            const TRun one = run("P(" + std::to_string(n) + ");", body);
            alone.Printed += one.Printed;
            alone.Statements += one.Statements;
            alone.Error = one.Error;
            alone.Line = one.Line;
        }
        const TRun together = run("P(1); P(2); P(3); P(4); P(5);", body);
        EXPECT_EQ(together.Printed, alone.Printed) << body;
        EXPECT_EQ(together.Statements, alone.Statements) << body;
        EXPECT_EQ(together.Error, alone.Error) << body;
        EXPECT_EQ(together.Line, alone.Line) << body;
    }
}

// A loop body or a procedure's body over the program's own variables, or
// over a function's, runs compiled after its first pass: the passes give
// what walking each of them gives, and fail where it fails, also when the
// value changes its kind or needs converting on the way.
TEST(ScriptStatements, PassesOverUnitAndLocalVariablesRunAsWalked)
{
    const auto run = [](const std::string& source) {
        TRAI2Program p(nullptr, nullptr);
        p.SetSource(source);
        try {
            p.Execute();
            return VarToString(p.ResultValue);
        } catch (const rtl::Exception& e) {
            const auto* located = dynamic_cast<const ERAI2Error*>(&e);
            return "error: " + e.Message + " at line " + std::to_string(located ? located->Line : -1);
        }
    };
    const struct {
        const char* Type;
        const char* Start;
        const char* Body;  // assigns x
    } cases[] = {
        {"Integer", "1", "x := x + i"},
        {"Integer", "1", "x := x * 2 - i"},
        {"Integer", "5", "x := -x + 1"},
        {"Integer", "1", "x := x + 10 div (3 - i)"},  // fails on the third pass
        {"Integer", "1", "x := x + 0.75"},              // converted on store
        {"Byte", "1", "x := x + 100"},                  // overflows on the third
        {"Double", "1", "x := x / (3 - i)"},
        {"Boolean", "False", "x := not x"},
        {"Boolean", "False", "x := x + 1"},
        {"Variant", "1", "x := x + i"},
        {"Variant", "'a'", "x := x + i"},
        {"Variant", "'1'", "x := x + i"},
        {"Variant", "1", "x := x + 'b'"},
        {"Variant", "1", "x := 'x' + x"},
        {"string", "'a'", "x := x + 'b'"},
        {"string", "'a'", "x := x + i"},
        {"string", "'7'", "x := x * 2"},
    };
    for (const auto& c : cases) {
        const std::string type = c.Type, start = c.Start, body = c.Body;
        SCOPED_TRACE(type + " " + start + ": " + body);
        const std::string walked = "i := 1; " + body + "; i := 2; " + body + "; i := 3; " + body + ";";
        // Each form's passes sit on one line, walked or repeated alike.
        const std::string head = "program P;\nvar i: Integer; x: " + type + ";\n";
        const std::string loop = head + "begin\n  x := " + start + ";\n  ";
        EXPECT_EQ(run(loop + "for i := 1 to 3 do " + body + ";\n  Result := x;\nend.\n"),
                  run(loop + walked + "\n  Result := x;\nend.\n"));
        const std::string calls = "begin\n  x := " + start + ";\n  ";
        EXPECT_EQ(run(head + "procedure S; begin " + body + "; end;\n" + calls +
                      "for i := 1 to 3 do S;\n  Result := x;\nend.\n"),
                  run(head + "procedure S1; begin " + body + "; end; procedure S2; begin " + body +
                      "; end; procedure S3; begin " + body + "; end;\n" + calls +
                      "i := 1; S1; i := 2; S2; i := 3; S3;\n  Result := x;\nend.\n"));
        const std::string own = "program P;\nfunction Own: Variant;\nvar i: Integer; x: " + type + ";\nbegin\n  x := " +
                                start + ";\n  ";
        const std::string rest = "\n  Result := x;\nend;\nbegin\n  Result := Own;\nend.\n";
        EXPECT_EQ(run(own + "for i := 1 to 3 do " + body + ";" + rest), run(own + walked + rest));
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
