/*
 * Runs small scripts through TRAI2Program and compares their results, error texts and leftover
 * state. A typical test sets a text with SetSource or Pas, enters it by Execute or an Invoke call,
 * then reads ResultValue or the caught message and checks that FrameCount, SavedStates or RunDepth
 * is back at zero. UnitFiles answers the program's requests for used units from the fixture
 * folder. BridgeHost supplies a timer and the script routines Pump and Depth, through which a
 * running script is entered again. It is reached through one static pointer, so a single
 * BridgeHost may live at a time, and it has to outlive the programs that use its adapter.
 */
#include "script/RAI2Program.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "StatementSupport.h"
#include "rtl/Application.h"
#include "rtl/Timer.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace {

using scripttest::Printed;

// Units come from the fixture folder, one file per unit named after it.
struct UnitFiles {
    // Requests per unit name, counted whether or not a file is found. Tests compare the whole map,
    // so a request for an unexpected unit fails them just as a repeated one does.
    std::map<std::string, int> Fetched;

    // The handler keeps this object's address, so the object must stay where it is for as long as
    // p may still ask for a unit.
    void Attach(TRAI2Program& p)
    {
        p.OnGetUnitSource = [this](const std::string& name, std::string& source, bool& done) {
            ++Fetched[name];
            std::ifstream in(KV_FIXTURES_DIR "/script/units/" + name + ".ops");
            // Leaving done untouched is how a missing unit is reported: no exception is raised
            // here, and the program itself produces the "Unit '...' not found" error.
            if (!in)
                return;
            std::stringstream text;
            text << in.rdbuf();
            source = text.str();
            done = true;
        };
    }
};

// Reads a fixture unit directly, without the handler and its count. A file that can't be opened
// gives an empty string rather than an error, so a misspelt name shows up later as a wrong result.
std::string FixtureText(const std::string& unit)
{
    std::ifstream in(KV_FIXTURES_DIR "/script/units/" + unit + ".ops");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The message an Execute of the fixture unit ends with, "" for none.
std::string ExecuteError(TRAI2Program& p, const std::string& unit)
{
    // The unit under test is handed over as the program's own text and not fetched, which is why
    // its name doesn't appear in UnitFiles::Fetched.
    p.SetSource(FixtureText(unit));
    try {
        // Only rtl::Exception is turned into text; an exception of another kind passes through and
        // fails the calling test.
        p.Execute();
    } catch (const rtl::Exception& e) {
        return e.Message;
    }
    return {};
}

TEST(ScriptUnits, UsedUnitsLoadThroughTheHostOnceEachEvenWhenCircular)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    UnitFiles files;
    files.Attach(p);
    EXPECT_EQ(ExecuteError(p, "Main"), "");
    // Twice(Square(3)) + Back(1): Helper's functions and Main's own.
    EXPECT_EQ(VarToInteger(p.ResultValue), 118);
    // Main would be a second key here if the circular use had sent the program back to the host
    // for it.
    EXPECT_EQ(files.Fetched, (std::map<std::string, int>{{"Helper", 1}}));
    EXPECT_TRUE(p.Compiled);
    EXPECT_TRUE(p.HasFunction("Helper", "Square"));
    EXPECT_EQ(p.FrameCount(), 0);
    EXPECT_EQ(p.SavedStates(), 0);
    // The unit variable kept its value; the host calls by name afterwards.
    EXPECT_EQ(VarToInteger(p.InvokeFunction("Twice", nullptr, std::vector<Variant>{Variant(21)})), 42);
    // Calling main by name runs the same function that Execute ran, so it gives 118 again, now as
    // a call from the host into a program that is already compiled.
    EXPECT_EQ(VarToInteger(p.InvokeFunctionEx(0, "Main", "main", {}, nullptr)), 118);
    Variant calls;
    ASSERT_TRUE(p.OwnAdapter().SrcVarList.GetVarValue("Calls", calls));
    EXPECT_EQ(VarToInteger(calls), 2);
}

TEST(ScriptUnits, AUnitNamedWithItsFileComesBeforeALibraryUnitOfItsName)
{
    // Both names are units of the host's bindings; the script names a file
    // for Bound only, so only Bound is asked for.
    TRAI2Adapter host;
    host.DeclareExternalUnit("Bound");
    host.DeclareExternalUnit("Library");
    TRAI2Program p(nullptr, &host);
    UnitFiles files;
    files.Attach(p);
    EXPECT_EQ(ExecuteError(p, "Shadowing"), "");
    EXPECT_EQ(VarToInteger(p.ResultValue), 7);
    EXPECT_TRUE(p.HasFunction("Bound", "Seven"));
    // The map has no entry for Library: a used unit that the adapter knows, and for which the
    // script names no file, is settled without the host.
    EXPECT_EQ(files.Fetched, (std::map<std::string, int>{{"Bound", 1}}));
}

TEST(ScriptUnits, LoadErrorsNameTheirUnitAndLine)
{
    // The message names the unit where the error stands, which need not be the one executed:
    // UsesBroken fails with the text and line of Broken, and UsesNotAUnit with those of NotAUnit.
    // The last two rows are about undeclared names, the rows before them about units that can't be
    // found or parsed.
    const struct {
        const char* Unit;
        const char* Message;
    } cases[] = {
        {"Missing", "Error in unit 'Missing' on line 4 : Unit 'Nowhere' not found"},
        {"Broken", "Error in unit 'Broken' on line 5 : ':' expected but 'Integer' found"},
        {"UsesBroken", "Error in unit 'Broken' on line 5 : ':' expected but 'Integer' found"},
        {"UsesNotAUnit", "Error in unit 'NotAUnit' on line 1 : 'unit' expected but 'program' found"},
        {"PathUses", "Error in unit 'PathUses' on line 2 : Identifer expected but ''../../etc/passwd'' found"},
        {"Qualified", "Error in unit 'Qualified' on line 6 : Undeclared identifer 'Cube'"},
        {"Runtime", "Error in unit 'Runtime' on line 6 : Undeclared identifer 'Nothing'"},
    };
    for (const auto& c : cases) {
        // A new program for each row, so that no unit loaded or failed in one row can influence
        // the next.
        TRAI2Program p(nullptr, &scripttest::Host());
        UnitFiles files;
        files.Attach(p);
        EXPECT_EQ(ExecuteError(p, c.Unit), c.Message) << c.Unit;
        EXPECT_EQ(p.FrameCount(), 0) << c.Unit;
        EXPECT_EQ(p.SavedStates(), 0) << c.Unit;
        // Even when the error arose inside a used unit, the program must be back at the unit it
        // was given. For UsesBroken the message says Broken while CurrentUnit says UsesBroken.
        EXPECT_EQ(p.CurrentUnit, c.Unit) << c.Unit;
        // The program reads its own text again after the failure.
        EXPECT_EQ(p.Source(), FixtureText(c.Unit)) << c.Unit;
    }
    // Without a handler nothing is found.
    TRAI2Program bare(nullptr, &scripttest::Host());
    EXPECT_EQ(ExecuteError(bare, "Main"), "Error in unit 'Main' on line 3 : Unit 'Helper' not found");
}

TEST(ScriptUnits, SourcesOfEveryKind)
{
    // A source may be a bare expression, a begin block, a unit or a program. A unit is run through
    // its function main, so one without it fails with "Function 'main' undefined". The number rows
    // pin the edges of the integer range: $FFFFFFFF fills 32 bits and reads as -1, while
    // $100000000 needs a 33rd bit, becomes a Double, and gives 4294967295 after subtracting 1.
    const struct {
        const char* Source;
        const char* Result;  // the result's text, or the error's message
    } cases[] = {
        {"1 + 2", "3"},
        {"begin Result := 4; end;", "4"},
        {"begin Result := 1; end", "';' expected but end of file found"},
        {"unit U; function main: integer; begin Result := 7; end; end.", "7"},
        {"unit U; function f: integer; begin Result := 7; end; end.", "Function 'main' undefined"},
        {"unit U; uses B; end.", "Error in unit 'U' on line 1 : Unit 'B' not found"},
        {"unit U; begin end.", "Error in unit 'U' on line 1 : Declaration expected but 'begin' found"},
        {"unit U; function main: integer; begin Result := 1; end; end", "Error in unit 'U' on line 1 : '.' expected but end of file found"},
        {"program P;\nvar x: integer;\nfunction Sq(n: integer): integer; begin Result := n * n; end;\nbegin x := Sq(5); Result := x + 1; end.", "26"},
        {"program P;\nbegin\nResult := 1;\nend", "Error in unit 'P' on line 4 : '.' expected but end of file found"},
        {"program P;\nbegin\nResult := Nope;\nend.", "Error in unit 'P' on line 3 : Undeclared identifer 'Nope'"},
        {"PROGRAM P; end.", "Null"},
        {"unit U; procedure Beep; external 'x.dll'; end.", "Error in unit 'U' on line 1 : 'name' or 'index' expected but ';' found"},
        {"unit U; type TA = class(TObject) x: integer; end; function main: integer; begin Result := 2; end; end.", "2"},
        // A nested routine is refused where it stands, called or not.
        {"unit U;\nprocedure Outer;\n  procedure Inner; begin end;\nbegin end;\nfunction main: integer; begin Result := 1; end;\nend.",
         "Error in unit 'U' on line 3 : 'begin' expected but 'procedure' found"},
        // Keywords read as member names, even in a routine never called.
        {"unit U;\nprocedure Never;\nbegin\n  M.Break;\n  A.Protected := True;\n  if B.Begin.End then C.Type := D.Of;\nend;\nfunction main: integer; begin Result := 5; end;\nend.",
         "5"},
        {"unit U; function main: integer; begin Result := 3; Exit; Result := 4; end; end.", "3"},
        {"unit U;\nfunction main: integer;\nbegin\n  Result := 1;\n  Exit(7);\nend;\nend.",
         "Error in unit 'U' on line 5 : Too many actual parameters"},
        // Word, Byte keep their unsigned ranges.
        {"program P; var w: word; begin w := 65535; Result := w; end.", "65535"},
        {"program P; var w: word; begin w := 40000; w := w + 1; Result := w; end.", "40001"},
        {"program P; var b: byte; begin b := 255; Result := b; end.", "255"},
        // Integer literals past 32 bits are whole Doubles.
        {"2147483648", "2147483648"},
        {"$100000000 - 1", "4294967295"},
        {"$FFFFFFFF", "-1"},
        {"18446744073709551615 > 4294967296", "True"},
        {"unit U; function main: integer; begin if 1 = 0 then Result := 4294967296 else Result := 6; end; end.", "6"},
    };
    for (const auto& c : cases) {
        TRAI2Program p(nullptr, &scripttest::Host());
        p.SetSource(c.Source);
        std::string got;
        try {
            p.Execute();
            // A program that never assigns Result leaves it Null, as "PROGRAM P; end." does. The
            // word "Null" keeps that case apart from an empty string.
            got = p.ResultValue.IsNull() ? "Null" : VarToString(p.ResultValue);
        } catch (const rtl::Exception& e) {
            got = e.Message;
        }
        EXPECT_EQ(got, c.Result) << c.Source;
        // Checked after failures as well as successes: an error must unwind the frames it was
        // raised through.
        EXPECT_EQ(p.FrameCount(), 0) << c.Source;
    }
}

TEST(ScriptUnits, ExternalDeclarationsRegisterTheirLibraryFunction)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    p.SetSource("unit U;\nconst Lib = 'user32.dll';\n"
                "procedure MessageBeep(uType: integer); external 'user32.dll' name 'MessageBeep';\n"
                "function Third(a, b: integer; var c: string): integer; external Lib index 3;\nend.");
    // Compiling alone fills ExtFunList, in the order of the declarations; neither routine is
    // called in this test.
    p.CompileUnit();
    TRAI2Adapter& a = p.OwnAdapter();
    ASSERT_EQ(a.ExtFunList.Count(), 2);
    const auto* beep = static_cast<const TRAI2ExtFun*>(a.ExtFunList[0]);
    EXPECT_EQ(beep->DllName, "user32.dll");
    EXPECT_EQ(beep->ExportName, "MessageBeep");
    // Index -1 marks a routine that is imported by name. The second declaration gives an index
    // instead, and its library comes from the constant Lib, so constants are resolved within an
    // external clause.
    EXPECT_EQ(beep->ExportIndex, -1);
    EXPECT_EQ(beep->FunDesc.ParamCount, 1);
    const auto* third = static_cast<const TRAI2ExtFun*>(a.ExtFunList[1]);
    EXPECT_EQ(third->DllName, "user32.dll");
    EXPECT_EQ(third->ExportIndex, 3);
    // "a, b: integer; var c: string" counts as three parameters, because each name in a group is
    // one of its own. The var parameter is the last, at index 2, and carries varByRef on top of
    // its type.
    EXPECT_EQ(third->FunDesc.ParamCount, 3);
    EXPECT_EQ(third->FunDesc.ParamTypes[2], varString | varByRef);
    EXPECT_EQ(third->FunDesc.ResultType, varInteger);
}

TEST(ScriptUnits, InvokeChecksArgumentsAndNeverFallsBackOnGlobals)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    p.SetSource("unit U;\nvar n: integer;\nfunction Add(n, m: integer): integer;\nbegin Result := n + m; end;\n"
                "procedure SetTo(var x: integer; v: integer); begin x := v; end;\nend.");
    p.CompileUnit();
    const std::vector<Variant> two{Variant(2), Variant(3)};
    EXPECT_EQ(VarToInteger(p.InvokeFunctionEx(0, "U", "Add", two, nullptr)), 5);
    // Gives the error code of calling Add with these arguments, or 0 when the call succeeds, so an
    // unexpected success shows up as a mismatch with the expected code.
    const auto code = [&](std::vector<Variant> params) {
        try {
            p.InvokeFunctionEx(0, "U", "Add", params, nullptr);
        } catch (const ERAI2Error& e) {
            return e.Code;
        }
        return 0;
    };
    // The unit variable n never stands in for a parameter left out.
    EXPECT_EQ(code({Variant(2)}), ieNotEnoughParams);
    EXPECT_EQ(code({}), ieNotEnoughParams);
    EXPECT_EQ(code({Variant(1), Variant(2), Variant(3)}), ieTooManyParams);
    try {
        p.InvokeFunction("Nope", nullptr, {});
        FAIL();
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieUndeclaredIdentifier);
        // Position is -1 because the name comes from the host's call and has no place in the
        // script's text.
        EXPECT_EQ(e.Position, -1);
    }
    // A host block gets its by-reference parameters back.
    TArgs args;
    // SetTo(x, v) gets both values from this block, since the parameter list passed with it is
    // empty. It assigns v to x, so slot 0 must change from 0 to 9 in the caller's own block.
    args.Values[0] = Variant(0);
    args.Values[1] = Variant(9);
    args.Count = 2;
    p.InvokeFunctionEx(0, "U", "SetTo", {}, &args);
    EXPECT_EQ(VarToInteger(args.Values[0]), 9);
}

TEST(ScriptUnits, EmptyBodiesAndOutermostEntriesRunAsTheWalkerDoes)
{
    // Every pass after the first runs the empty bodies without the walker,
    // and the host's calls are outermost entries, whose reader is not kept.
    TRAI2Program p(nullptr, &scripttest::Host());
    p.SetSource("unit U;\nvar n: Integer;\nprocedure Nothing;\nbegin\nend;\n"
                "function Zero: Integer;\nbegin\nend;\n"
                "function Loop(k: Integer): Integer;\nvar i: Integer;\nbegin\n  Result := 0;\n"
                "  for i := 1 to k do\n  begin\n    Nothing;\n    Result := Result + Zero + 1;\n  end;\nend;\n"
                "procedure Fail(k: Integer);\nbegin\n  Nothing;\n  n := k + Missing;\nend;\nend.");
    // The five passes below share this one compilation, so the later ones exercise whatever the
    // first left in memory.
    p.CompileUnit();
    for (int pass = 0; pass < 5; ++pass) {
        SCOPED_TRACE(pass);
        p.InvokeFunctionEx(0, "U", "Nothing", {}, nullptr);
        // Zero never assigns its Result, so the value has to come from the declared type: an
        // Integer function starts at 0, not at Null.
        EXPECT_EQ(VarToInteger(p.InvokeFunctionEx(0, "U", "Zero", {}, nullptr)), 0);
        const std::vector<Variant> three{Variant(3)};
        // Each of the three rounds adds Zero + 1, which is 0 + 1, so the sum is 3. A value left
        // over from the previous call in Zero's result would make it larger.
        EXPECT_EQ(VarToInteger(p.InvokeFunctionEx(0, "U", "Loop", three, nullptr)), 3);
        try {
            p.InvokeFunctionEx(0, "U", "Fail", three, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Code, ieUndeclaredIdentifier);
            EXPECT_EQ(e.Line, 22) << e.what();
        }
        // The failing call comes last in each pass, so these checks, and the next pass, show that
        // an error leaves neither a saved state nor a program that believes it is still running.
        EXPECT_EQ(p.SavedStates(), 0);
        EXPECT_FALSE(p.Running());
    }
    // A main block runs as before after the entries.
    p.SetSource("program P;\nbegin\n  Result := 7;\nend.");
    p.Execute();
    EXPECT_EQ(VarToInteger(p.ResultValue), 7);
}

TEST(ScriptUnits, AChangedSourceAlwaysCompilesAgain)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    // Editing the lines through Pas clears Compiled, as SetSource would not be involved here.
    // InvokeFunction then compiles on demand, with no CompileUnit call before it.
    p.Pas().SetText("unit U;\nfunction F: integer;\nbegin Result := 1; end;\nend.");
    EXPECT_FALSE(p.Compiled);
    EXPECT_EQ(VarToInteger(p.InvokeFunction("F", nullptr, {})), 1);
    EXPECT_TRUE(p.Compiled);
    // The new text puts F elsewhere: the old offsets would read garbage.
    p.Pas().SetText("unit U;\n// moved\n\n\nfunction G: integer; begin Result := 5; end;\n"
                    "function F: integer;\nbegin Result := G * 2; end;\nend.");
    EXPECT_FALSE(p.Compiled);
    EXPECT_EQ(VarToInteger(p.InvokeFunction("F", nullptr, {})), 10);
    // Assigning Pas copies the lines.
    rtl::TStringList lines;
    lines.SetText("unit U; function F: integer; begin Result := 3; end; end.");
    p.SetPas(lines);
    // The result must still be 3 although the caller's list is now empty.
    lines.Clear();
    EXPECT_EQ(VarToInteger(p.InvokeFunction("F", nullptr, {})), 3);
}

// ---- Reading a text again ----------------------------------------------------

// Each text read once is read from memory afterwards; what it gives must be
// the same as reading it again, and a new text must never be read through
// what an old one gave at the same offsets.
TEST(ScriptReading, ANewTextAtTheSameOffsetsIsReadAfresh)
{
    // The texts are laid out alike up to the expression, so different tokens stand at equal
    // offsets: "7 + 1" and "7 * 3" differ in the operator and the last digit only. The later rows
    // put failures between the good ones, in name lookup, in a remark left open and in a number
    // too large to read, so that a remembered failure would show too.
    const struct {
        const char* Source;
        const char* Result;
    } texts[] = {
        {"program P;\nbegin\n  Result := 7 + 1;\nend.", "8"},
        {"program P;\nbegin\n  Result := 7 * 3;\nend.", "21"},
        {"program P;\nbegin\n  Result := 'a' + 'b';\nend.", "ab"},
        {"program P;\nbegin\n  Result := Nope + 1;\nend.", "Error in unit 'P' on line 3 : Undeclared identifer 'Nope'"},
        {"program P;\nbegin\n  Result := 7 {  1;\nend.", "Error in unit 'P' on line 3 : Error in remark"},
        {"program P;\nbegin\n  Result := 99999999999999999999;\nend.", "Error in unit 'P' on line 3 : Internal interpreter error: '99999999999999999999' is not a valid integer value"},
    };
    // One program for all rows is the point of the test; a new one each time would have nothing
    // old to read through.
    TRAI2Program p(nullptr, &scripttest::Host());
    // Twice each, and all again in turn: the same program object throughout.
    for (int round = 0; round < 2; ++round)
        for (const auto& t : texts)
            for (int again = 0; again < 2; ++again) {
                p.Pas().SetText(t.Source);
                std::string got;
                try {
                    p.Execute();
                    got = VarToString(p.ResultValue);
                } catch (const rtl::Exception& e) {
                    got = e.Message;
                }
                EXPECT_EQ(got, t.Result) << t.Source;
                // A frame left by one failing text would be inherited by the next, since the
                // program object goes on.
                EXPECT_EQ(p.FrameCount(), 0);
            }
}

TEST(ScriptReading, LoopsAndCallsGiveTheSameOnEveryPass)
{
    // The expected text can be worked out by hand. Of 1 to 300, 100 numbers are divisible by 3 and
    // skipped, so c is 200 and Twice makes it 400 through its var parameter. Of 100, 200 and 300
    // the last is skipped by the same continue, which leaves "100,200,". Fib(12) is 144.
    TRAI2Program p(nullptr, &scripttest::Host());
    p.SetSource(R"(program P;
var i, c: Integer; s: string;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n
  else Result := Fib(n - 1) + Fib(n - 2);
end;
procedure Twice(var x: Integer);
begin
  x := x * 2;
end;
begin
  c := 0;
  s := '';
  for i := 1 to 300 do
  begin
    if i mod 3 = 0 then continue;
    c := c + 1;
    if i mod 100 = 0 then s := s + String(i) + ',';
  end;
  Twice(c);
  Result := String(c) + ' ' + s + ' ' + String(Fib(12));
end.)");
    // The script sets c and s at its start, so each run must give the same text; a value carried
    // over from the run before would change it.
    for (int run = 0; run < 3; ++run) {
        p.Execute();
        EXPECT_EQ(VarToString(p.ResultValue), "400 100,200, 144") << run;
        EXPECT_EQ(p.SavedStates(), 0);
    }
}

TEST(ScriptReading, CallsAcrossManyUnitsReadEachUnitsOwnText)
{
    // Twenty units laid out alike, so that one unit's text read through
    // another's offsets would give the wrong number.
    constexpr int units = 20;
    std::map<std::string, std::string> sources;
    std::string uses, sum;
    for (int k = 1; k <= units; ++k) {
        // The zero before single digits keeps the names at one length, and 100 + k always has
        // three digits. Together they put F and its number at the same offsets in each of the
        // twenty units.
        const std::string name = "U" + std::string(k < 10 ? "0" : "") + std::to_string(k);
        sources[name] = "unit " + name + ";\nfunction F(n: Integer): Integer;\nbegin\n  Result := n * " +
                        std::to_string(100 + k) + ";\nend;\nend.";
        uses += (k > 1 ? ", " : "") + name;
        // The calls are qualified, as in "U01.F(r) + U02.F(r)", because all the units declare a
        // function of the same name.
        sum += (k > 1 ? " + " : "") + name + ".F(r)";
    }
    // The last unit fails at run time on its own line 4.
    sources["Bad"] = "unit Bad;\nfunction F(n: Integer): Integer;\nbegin\n  Result := n + Missing;\nend;\nend.";
    TRAI2Program p(nullptr, &scripttest::Host());
    p.OnGetUnitSource = [&](const std::string& name, std::string& source, bool& done) {
        // A name that isn't in the map leaves done as it was, which the program reports as a unit
        // not found.
        if (const auto it = sources.find(name); it != sources.end()) {
            source = it->second;
            done = true;
        }
    };
    // Bad.F is called after the loop, so t holds the full sum by the time the run fails and can
    // still be checked.
    p.SetSource("program P;\nuses " + uses + ", Bad;\nvar r, t: Integer;\nbegin\n  t := 0;\n"
                "  for r := 1 to 3 do t := t + " + sum + ";\n  Result := t;\n  Bad.F(1);\nend.");
    // (1 + 2 + 3) * (101 + ... + 120)
    int64_t expected = 0;
    // 101 to 120 add up to 2210, and r takes 1, 2 and 3, so the total is 6 * 2210 = 13260.
    for (int k = 1; k <= units; ++k)
        expected += 6 * (100 + k);
    for (int run = 0; run < 2; ++run) {
        try {
            p.Execute();
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message, "Error in unit 'Bad' on line 4 : Undeclared identifer 'Missing'");
        }
        Variant t;
        // The program's variables stay readable after a failed run. The script sets t to 0 first,
        // so the second run must reach the same total and not twice as much.
        ASSERT_TRUE(p.OwnAdapter().SrcVarList.GetVarValue("t", t));
        EXPECT_EQ(VarToInteger(t), expected) << run;
        EXPECT_EQ(p.FrameCount(), 0);
    }
}

TEST(ScriptReading, AHostThatChangesTheTextMidExpressionReadsOnInTheNewOne)
{
    // A bare expression without a program around it, so the text can be exchanged while the
    // expression is being evaluated.
    TRAI2Expression e(nullptr, nullptr);
    int reads = 0;
    e.OnGetValue = [&](rtl::TObject*, const std::string& name, Variant& value, TArgs&, bool& done) {
        // Returning without setting done leaves other names to the interpreter.
        if (!rtl::SameText(name, "x"))
            return;
        ++reads;
        // The operator behind x is read already; reading goes on at the
        // start of the new text.
        e.SetSource("5 * 5");
        value = Variant(1);
        done = true;
    };
    e.SetSource("x + 1");
    e.Execute();
    // x gives 1, the plus sign has been read already, and the new text supplies the right side: 1
    // + 5 * 5 = 26. The old "+ 1" would have given 2.
    EXPECT_EQ(VarToInteger(e.ResultValue), 26);
    EXPECT_EQ(reads, 1);
}

// ---- Re-entrance and event bridges ------------------------------------------

struct BridgeHost {
    // Filled from the shared scripttest host and then extended, so the timer class, Pump and Depth
    // are declared on this adapter.
    TRAI2Adapter Adapter;
    // Scripts reach this object as Timer1. Tests declare the host ahead of the program, so the
    // program goes first and can still unhook its handler from a living timer.
    rtl::TTimer Timer;
    // Must be set before a script calls Depth, which reads it without a check.
    TRAI2Program* Program = nullptr;
    int MaxDepth = 0;
    // Run inside every Pump call, before messages are handled. It lets a test act at a known point
    // within a running script, without depending on the timer; when empty it is skipped.
    std::function<void()> DuringPump;

    // Returns a reference to the static pointer, so the constructor and destructor can assign
    // through it. The bindings capture nothing and find their host here.
    static BridgeHost*& Current()
    {
        static BridgeHost* host = nullptr;
        return host;
    }

    BridgeHost()
    {
        Current() = this;
        // The timer must stay quiet until a script switches it on, or ticks could come before a
        // handler is in place.
        Timer.SetEnabled(false);
        Adapter.Assign(scripttest::Host());
        // Bridges need a registered event type: BindEvent raises ieEventNotRegistered for one the
        // adapter doesn't know.
        DeclareNotifyEvent(Adapter);
        Adapter.DeclareClass("", rtl::TTimer::StaticClass(), "TTimer");
        Adapter.DeclareSetter(rtl::TTimer::StaticClass(), "Interval",
                              [](const Variant& v, TArgs& a) {
                                  static_cast<rtl::TTimer*>(VariantToObject(a.Obj))->SetInterval(VarToInteger(v));
                              },
                              0, {});
        Adapter.DeclareSetter(rtl::TTimer::StaticClass(), "Enabled",
                              [](const Variant& v, TArgs& a) {
                                  static_cast<rtl::TTimer*>(VariantToObject(a.Obj))->SetEnabled(VarToInteger(v) != 0);
                              },
                              0, {});
        // Pump(ms): waits with messages, as host routines do.
        Adapter.DeclareFunction("", "Pump",
                                [](Variant&, TArgs& a) {
                                    BridgeHost& h = *Current();
                                    if (h.DuringPump)
                                        h.DuringPump();
                                    // Messages are handled during the wait, so a timer tick can
                                    // enter the script while the routine that called Pump is still
                                    // running.
                                    rtl::Application.SleepWithMessages(VarToInteger(a.Values[0]));
                                },
                                1, {varInteger}, varEmpty);
        Adapter.DeclareFunction("", "Depth",
                                [](Variant& r, TArgs&) {
                                    BridgeHost& h = *Current();
                                    // Recorded on the host as well as returned, so a test can
                                    // check the nesting without relying on the script's own
                                    // variables.
                                    h.MaxDepth = std::max(h.MaxDepth, h.Program->RunDepth());
                                    r = Variant(h.Program->RunDepth());
                                },
                                0, {}, varInteger);
        Variant timer;
        ObjectToVariant(&Timer, timer);
        Adapter.DeclareConstant("", "Timer1", timer);
    }
    ~BridgeHost() { Current() = nullptr; }
};

// Sum(30) is 465 only if i and s survive the ticks that run inside its pumps. In Tick, Ticks may
// well have moved on after Pump, so Mine <> Ticks * 7 alone is no error: with Mine = 7 and Ticks =
// 3, 7 differs from 21 but is still a multiple of 7. Bad counts only a Mine that is no such
// multiple, which means a nested call overwrote the local. Pumping stops once Ticks reaches 6,
// which bounds the nesting.
const char* const TickingProgram = R"(program Ticking;
var Ticks, Deepest, Bad: Integer;

procedure Tick(Sender: TObject);
var Mine, D: Integer;
begin
  Ticks := Ticks + 1;
  Mine := Ticks * 7;
  D := Depth;
  if D > Deepest then Deepest := D;
  // A tick may come again while this one pumps.
  if Ticks < 6 then Pump(3);
  if Mine <> Ticks * 7 then if Mine mod 7 <> 0 then Bad := Bad + 1;
end;

function Sum(n: Integer): Integer;
var i, s: Integer;
begin
  s := 0;
  for i := 1 to n do
  begin
    s := s + i;
    Pump(2);
  end;
  Result := s;
end;

begin
  Timer1.Interval := 1;
  Timer1.OnTimer := Tick;
  Timer1.Enabled := True;
  Print(Sum(30));
  while Ticks < 8 do Pump(2);
  Timer1.Enabled := False;
  Print(Bad);
  Print(Deepest > 1);
end.)";

TEST(ScriptEvents, TimerBridgeFiresIntoARunningProgramThatPumps)
{
    BridgeHost host;
    TRAI2Program p(nullptr, &host.Adapter);
    host.Program = &p;
    p.SetSource(TickingProgram);
    Printed().clear();
    p.Execute();
    // The outer loop's sum and its locals come through every nested tick.
    EXPECT_EQ(Printed(), "465\n0\nTrue\n");
    // The main block is one level and a tick inside it the second. The limit is a minimum, like
    // those on Ticks, because how many ticks arrive depends on timing.
    EXPECT_GE(host.MaxDepth, 2);
    // The bridge outlives the run that made it, and the calls below depend on that.
    EXPECT_EQ(p.EventCount(), 1);
    EXPECT_EQ(p.RunDepth(), 0);
    EXPECT_EQ(p.FrameCount(), 0);
    EXPECT_EQ(p.SavedStates(), 0);
    Variant ticks;
    ASSERT_TRUE(p.OwnAdapter().SrcVarList.GetVarValue("Ticks", ticks));
    EXPECT_GE(VarToInteger(ticks), 8);
    // The bridge still calls in from the host after the run.
    ASSERT_TRUE(host.Timer.OnTimer);
    // The script switched the timer off at its end, so the handler is called by hand here and adds
    // one tick.
    host.Timer.OnTimer();
    ASSERT_TRUE(p.OwnAdapter().SrcVarList.GetVarValue("Ticks", ticks));
    EXPECT_GE(VarToInteger(ticks), 9);
}

TEST(ScriptEvents, BridgesUnhookWhenTheirProgramIsFreed)
{
    BridgeHost host;
    {
        // The inner block destroys the program while the host and its timer live on, so the timer
        // can be examined afterwards.
        TRAI2Program p(nullptr, &host.Adapter);
        host.Program = &p;
        p.SetSource("program P; procedure Tick(Sender: TObject); begin end;\n"
                    "begin Timer1.OnTimer := Tick; end.");
        p.Execute();
        EXPECT_TRUE(host.Timer.OnTimer);
        EXPECT_NE(host.Timer.OnTimerMethod(), nullptr);
    }
    EXPECT_FALSE(host.Timer.OnTimer);
    EXPECT_EQ(host.Timer.OnTimerMethod(), nullptr);
    // A property another handler took over is left alone.
    bool called = false;
    {
        TRAI2Program p(nullptr, &host.Adapter);
        host.Program = &p;
        p.SetSource("program P; procedure A(Sender: TObject); begin end;\n"
                    "begin Timer1.OnTimer := A; Timer1.OnTimer := A; end.");
        p.Execute();
        // The replaced bridge went at once: none of its calls ran.
        EXPECT_EQ(p.EventCount(), 1);
        // The method pointer is cleared before the plain handler goes in, so the property no
        // longer refers to the script's bridge when p is destroyed. Freeing p must then leave the
        // lambda in place.
        host.Timer.SetOnTimerMethod(nullptr);
        host.Timer.OnTimer = [&] { called = true; };
    }
    ASSERT_TRUE(host.Timer.OnTimer);
    host.Timer.OnTimer();
    EXPECT_TRUE(called);
}

TEST(ScriptEvents, EachBridgeCallHasItsOwnArguments)
{
    BridgeHost host;
    TRAI2Program p(nullptr, &host.Adapter);
    host.Program = &p;
    p.SetSource("unit U;\nfunction Echo(n: Integer): Integer;\nbegin\n  if n < 3 then Pump(0);\n  Result := n;\nend;\nend.");
    p.CompileUnit();
    // Binds the script function straight from the host, without a script assigning it to a
    // property.
    TRAI2Event* bridge = p.BindEvent("U", "Echo", 0, "TNotifyEvent");
    std::vector<int> results;
    int next = 1;
    // The calls nest. Echo(1) pumps and calls Echo(2), which pumps and calls Echo(3), which
    // doesn't pump since 3 < 3 is false. They finish from the inside out, so 3 is recorded before
    // 2, and the outer call still returns its own 1.
    host.DuringPump = [&] {
        // Enters the bridge again from inside its own running call.
        const int mine = ++next;
        Variant r;
        const Variant params[] = {Variant(mine)};
        bridge->CallFunction(nullptr, params, r);
        results.push_back(VarToInteger(r));
    };
    Variant r;
    const Variant params[] = {Variant(1)};
    bridge->CallFunction(nullptr, params, r);
    EXPECT_EQ(VarToInteger(r), 1);
    EXPECT_EQ(results, (std::vector<int>{3, 2}));
    EXPECT_EQ(p.RunDepth(), 0);
}

TEST(ScriptEvents, UnknownEventTypesRaise57)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    p.SetSource("unit U; procedure T(Sender: TObject); begin end; end.");
    p.CompileUnit();
    try {
        // The function T exists and compiles; the event type's name is what BindEvent refuses.
        p.BindEvent("U", "T", 0, "TKeyEvent");
        FAIL();
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieEventNotRegistered);
        EXPECT_EQ(e.BaseMessage, "Event 'TKeyEvent' not registered");
    }
}

TEST(ScriptEvents, ResetAndFreeWhileRunningWaitForTheOutermostCall)
{
    BridgeHost host;
    // Made with new because the script's run ends in Free, which a local object could not take.
    auto* p = new TRAI2Program(nullptr, &host.Adapter);
    host.Program = p;
    p->SetSource("program P;\nvar n: Integer;\nbegin\n  n := 2;\n  Pump(0);\n  Print(n * 21);\nend.");
    // Afterwards p must not be touched, so the test asks by id whether the object still exists.
    const rtl::TObjectId id = rtl::RegisterObject(p);
    // All of this happens inside p's own Execute. Reset, the new text and Free must wait, and a
    // second Execute is refused with an exception. The running script still sees n as 2 and its
    // old text, hence 42 below.
    host.DuringPump = [&] {
        p->Reset();
        p->Pas().SetText("begin Print('other'); end;");
        EXPECT_THROW(p->Execute(), ERAI2Error);
        p->Free();
    };
    Printed().clear();
    p->Execute();
    EXPECT_EQ(Printed(), "42\n");
    // Freed once the run was over.
    EXPECT_EQ(rtl::FindObject(id), nullptr);
    // Held back in the same way, without a free: the new text is read after the run.
    auto* q = new TRAI2Program(nullptr, &host.Adapter);
    host.Program = q;
    q->SetSource("program P;\nbegin Pump(0); Print('first'); end.");
    // The change comes before Print('first') has run, so the first Execute shows that the old text
    // is finished, and the second that the new one was kept.
    host.DuringPump = [&] { q->Pas().SetText("begin Print('second'); end;"); };
    Printed().clear();
    q->Execute();
    host.DuringPump = nullptr;
    q->Execute();
    EXPECT_EQ(Printed(), "first\nsecond\n");
    // Nothing asked for q to be freed during its run, so the test does it here.
    q->Free();
}

} // namespace

// Names in code read once are found again whenever what they could find has
// changed: the host's handler, a hiding variable, a deeper nesting.
TEST(ScriptReading, NamesFollowWhatTheyFindOnEveryPass)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    p.SetSource(R"(program P;
var x, i: Integer;
function F: Integer; begin Result := 2; end;
function Deep(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Deep(n - 1) + 1;
end;
begin
  x := 10;
  Result := F + x;
end.)");
    // Gives the result or the error's message as one string, so that successful and failing passes
    // can be compared alike.
    const auto run = [&p] {
        try {
            p.Execute();
            return VarToString(p.ResultValue);
        } catch (const rtl::Exception& e) {
            return e.Message;
        }
    };
    EXPECT_EQ(run(), "12");
    // The host's handler comes before script functions, and after variables.
    p.OnGetValue = [](rtl::TObject*, const std::string& name, Variant& value, TArgs&, bool& done) {
        if (rtl::SameText(name, "F") || rtl::SameText(name, "x")) {
            value = Variant(100);
            done = true;
        }
    };
    // F comes from the handler as 100 and x stays the variable's 10. A handler asked before
    // variables would give 200, and one asked after script functions would leave 12.
    EXPECT_EQ(run(), "110");
    p.OnGetValue = nullptr;
    // The handler is gone, so F must be looked up again and not stay bound to what answered last
    // time.
    EXPECT_EQ(run(), "12");

    // The same text nested deeper than the interpreter allows fails the same
    // way, however often it ran before.
    const std::string deep = p.Source();
    // Depth 60 is allowed and 150 is not. The closing Deep(10) shows that the failure leaves
    // nothing behind that would spoil a shallow call.
    for (const char* call : {"Deep(10)", "Deep(60)", "Deep(150)", "Deep(10)"}) {
        std::string text = deep;
        // Each text is made from the original, which still contains "F + x" to be replaced.
        text.replace(text.find("F + x"), 5, call);
        p.SetSource(text);
        const std::string first = run(), again = run();
        EXPECT_EQ(first, again) << call;
        // Deep(n) adds 1 per level and so returns n, which is read from the call's own text: two
        // characters from index 5, "60" for "Deep(60)". New calls that succeed therefore need
        // two-digit arguments.
        EXPECT_EQ(first, std::string(call) == "Deep(150)"
                             ? "Error in unit 'P' on line 6 : Internal interpreter error: calls nested too deeply"
                             : std::string(call).substr(5, 2))
            << call;
    }
}
