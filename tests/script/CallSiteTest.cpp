// A call site of a host function resolves its name once and keeps finding
// what a fresh look-up finds: whatever changes what the name means between
// two runs of the same site (a variable or unit declared later, the host's
// function declared anew, a constant ahead of it, the script reloaded) is
// seen at the next run, and a host routine that changes the registry while
// an expression runs is seen by the rest of that expression.
#include <gtest/gtest.h>

#include <string>

#include "script/RAI2Bind.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"

namespace {

int Calls = 0;
// The registry the test's program sees after its own.
TRAI2Adapter* Registry = nullptr;

void One(Variant& result, TArgs&) { result = Variant(1); }
void Four(Variant& result, TArgs&) { result = Variant(4); }
void Tick(Variant& result, TArgs&)
{
    ++Calls;
    result = Variant(std::string("2"));
}
void Twice(Variant& result, TArgs& args) { result = Variant(2 * VarToInteger(args.Values[0])); }
void Boom(Variant&, TArgs&) { RaiseScriptError(ieInternal, -1, "raised by the host"); }
void Nop(Variant&, TArgs&) {}
// Answers 1 and declares itself anew, answering 10 from then on.
void Ten(Variant& result, TArgs&) { result = Variant(10); }
void Swap(Variant& result, TArgs&)
{
    ++Calls;
    result = Variant(1);
    Registry->FunList.Clear();
    Registry->DeclareFunction("", "Swap", Ten, 0, {}, varInteger);
}

// The same as a routine bind::Forward makes, which a compiled call hands
// the values where they stand. Another function is declared first, so that
// the new Swap does not take the room the old one left.
int32_t TenValue() { return 10; }
int32_t Thousand() { return 1000; }
int32_t SwapValue()
{
    ++Calls;
    Registry->FunList.Clear();
    Registry->DeclareFunction("", "Filler", bind::Forward<Thousand>, 0, {}, varInteger);
    Registry->DeclareFunction("", "Swap", bind::Forward<TenValue>, 0, {}, varInteger);
    return 1;
}

const char* const Site = R"(unit Site;
function Probe: Variant;
begin
  Result := Answer;
end;
function InLoop: Integer;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 3 do
    if Answer > 0 then Result := Result + Twice(Answer);
end;
function Shadowed(Answer: Integer): Integer;
begin
  Result := Twice(Answer);
end;
end.
)";

struct CallSite : ::testing::Test {
    CallSite()
    {
        Calls = 0;
        Registry = &host;
        host.DeclareFunction("", "Answer", One, 0, {}, varInteger);
        host.DeclareFunction("", "Twice", Twice, 1, {varInteger}, varInteger);
        host.DeclareFunction("", "Tick", Tick, 0, {}, varString);
        host.DeclareFunction("", "Boom", Boom, -1, {}, varEmpty);
        host.DeclareFunction("", "Swap", Swap, 0, {}, varInteger);
        host.DeclareFunction("", "Nop", Nop, 0, {}, varEmpty);
        p.SetSource(Site);
        p.CompileUnit();
    }
    ~CallSite() override { Registry = nullptr; }
    Variant Call(const std::string& name, std::vector<Variant> params = {})
    {
        return p.InvokeFunction(name, nullptr, params);
    }
    TRAI2Adapter host;
    TRAI2Program p{nullptr, &host};
};

TEST_F(CallSite, SeesWhatChangesTheNameBetweenTwoRuns)
{
    // Each step changes what Answer means; Probe and InLoop run the same
    // sites as before it (InLoop: three times Twice(Answer)).
    const struct {
        const char* Step;
        void (*Change)(CallSite&);
        int Probe;
    } steps[] = {
        {"the host's function", [](CallSite&) {}, 1},
        {"the host's function declared anew",
         [](CallSite& t) {
             t.host.FunList.Clear();
             t.host.DeclareFunction("", "Twice", Twice, 1, {varInteger}, varInteger);
             t.host.DeclareFunction("", "Answer", Four, 0, {}, varInteger);
         },
         4},
        {"a constant of the host, ahead of its functions",
         [](CallSite& t) { t.host.DeclareConstant("", "Answer", Variant(5)); }, 5},
        {"a variable of the script's own registry, ahead of the host's names",
         [](CallSite& t) { t.p.OwnAdapter().DeclareVariable("Site", "Answer", "Integer", varInteger, Variant(6)); },
         6},
    };
    for (const auto& s : steps) {
        s.Change(*this);
        // Twice: a second run finds the site resolved already.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(VarToInteger(Call("Probe")), s.Probe) << s.Step << ", run " << run;
            EXPECT_EQ(VarToInteger(Call("InLoop")), 3 * 2 * s.Probe) << s.Step << ", run " << run;
        }
    }
    // A parameter of that name comes before every registry.
    EXPECT_EQ(VarToInteger(Call("Shadowed", {Variant(7)})), 14);
    EXPECT_EQ(VarToInteger(Call("Probe")), 6);
}

TEST_F(CallSite, SeesAUnitOfTheOwnRegistryAheadOfTheHostsFunction)
{
    EXPECT_EQ(VarToInteger(Call("Probe")), 1);
    p.OwnAdapter().DeclareSourceUnit("Answer", "unit Answer;\nend.\n", "");
    const Variant unit = Call("Probe");
    ASSERT_EQ(unit.Kind(), varObject);
    const rtl::TObject* declared = static_cast<TRAI2SrcUnit*>(p.OwnAdapter().SrcUnitList.FindFirst("Answer"));
    EXPECT_EQ(VariantToObject(unit), declared);
}

TEST_F(CallSite, SeesTheScriptReloaded)
{
    EXPECT_EQ(VarToInteger(Call("Probe")), 1);
    // A script function of the name comes after the host's function; once
    // the host's is gone, the script's answers.
    std::string reloaded = Site;
    reloaded.insert(reloaded.rfind("end."), "function Answer: Integer;\nbegin\n  Result := 8;\nend;\n");
    p.SetSource(reloaded);
    p.CompileUnit();
    EXPECT_EQ(VarToInteger(Call("Probe")), 1);
    host.FunList.Clear();
    host.DeclareFunction("", "Twice", Twice, 1, {varInteger}, varInteger);
    EXPECT_EQ(VarToInteger(Call("Probe")), 8);
    EXPECT_EQ(VarToInteger(Call("InLoop")), 48);
    // The first text again: no script function, the host's Answer gone.
    p.SetSource(Site);
    p.CompileUnit();
    try {
        Call("Probe");
        ADD_FAILURE() << "Answer was found";
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Message, "Error in unit 'Site' on line 4 : Undeclared identifer 'Answer'");
    }
}

TEST_F(CallSite, SeesTheRegistryAHostRoutineChangesWhileAnExpressionRuns)
{
    // The first Swap declares another Swap, which the second one calls: a
    // host callback, and a routine bind::Forward made (not one of text and
    // numbers alone, so its call is looked behind too).
    const struct {
        const char* Name;
        TRAI2GetFunc Swap;
    } rows[] = {{"a host callback", ::Swap}, {"a forwarded routine", bind::Forward<SwapValue>}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Calls = 0;
        host.FunList.Clear();
        host.DeclareFunction("", "Swap", row.Swap, 0, {}, varInteger);
        p.SetSource("unit Swaps;\nfunction Both: Integer;\nbegin\n  Result := Swap + Swap;\nend;\nend.\n");
        p.CompileUnit();
        EXPECT_EQ(VarToInteger(Call("Both")), 11);
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(VarToInteger(Call("Both")), 20);
    }
}

TEST_F(CallSite, CallsTheHostOnceAPartOfAStringSum)
{
    // A number in the sum makes it a join, not an append in place: Tick
    // still runs once each time, in a loop and as a function's one statement.
    p.SetSource("unit Sums;\nfunction Sum: string;\nvar s: string; n, i: Integer;\nbegin\n  n := 3;\n"
                "  for i := 1 to 2 do\n  begin\n    s := '1';\n    s := s + Tick + n;\n  end;\n"
                "  Result := s;\nend;\n"
                "function Join(n: Integer): string;\nbegin\n  Result := Result + Tick + n;\nend;\nend.\n");
    p.CompileUnit();
    EXPECT_EQ(VarToString(Call("Sum")), "15");
    EXPECT_EQ(Calls, 2);
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(VarToString(Call("Join", {Variant(3)})), "5") << "run " << run;
    EXPECT_EQ(Calls, 5);
}

TEST_F(CallSite, ErrorsOfTheHostAndOfItsArgumentsNameTheWalkersLine)
{
    // The walker stands behind the token that follows the call when the
    // call fails: here on the line below the name.
    const struct {
        const char* Statement;
        const char* Message;
    } cases[] = {
        {"Result := Twice(1,\n    2);", "Error in unit 'Errors' on line 5 : Too many actual parameters"},
        {"Result := Twice\n    ;", "Error in unit 'Errors' on line 5 : Not enough parameters"},
        {"Result := Boom(1)\n    ;", "Error in unit 'Errors' on line 5 : Internal interpreter error: raised by the host"},
        {"if Boom(1)\n    = 1 then Result := 1;",
         "Error in unit 'Errors' on line 5 : Internal interpreter error: raised by the host"},
        {"Result := 1 + Boom\n    ;", "Error in unit 'Errors' on line 5 : Internal interpreter error: raised by the host"},
        {"Result := Twice(1 + 'a'\n    );", "Error in unit 'Errors' on line 5 : Type mistmatch"},
        // Calls as statements.
        {"Twice(1,\n    2);", "Error in unit 'Errors' on line 5 : Too many actual parameters"},
        {"Boom\n    ;", "Error in unit 'Errors' on line 5 : Internal interpreter error: raised by the host"},
        {"Boom(1 + 'a'\n    );", "Error in unit 'Errors' on line 5 : Type mistmatch"},
    };
    for (const auto& c : cases) {
        p.SetSource(std::string("unit Errors;\nfunction Fail: Integer;\nbegin\n  ") + c.Statement + "\nend;\nend.\n");
        p.CompileUnit();
        for (int run = 0; run < 2; ++run) {
            try {
                Call("Fail");
                ADD_FAILURE() << c.Statement;
            } catch (const ERAI2Error& e) {
                EXPECT_EQ(e.Message, c.Message) << c.Statement << ", run " << run;
            }
        }
    }
}

TEST_F(CallSite, AHostProcedureAsAStatementLeavesTheResultValueAsItStands)
{
    // Twice's value is the statement's; Nop sets none, so it stays.
    p.SetSource("unit Statements;\nprocedure Last;\nbegin\n  Twice(4);\n  Nop;\nend;\n"
                "procedure Loop;\nvar i: Integer;\nbegin\n  for i := 1 to 3 do Twice(i);\n  Nop;\nend;\nend.\n");
    p.CompileUnit();
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(VarToInteger(Call("Last")), 8) << "run " << run;
        EXPECT_EQ(VarToInteger(Call("Loop")), 6) << "run " << run;
    }
}

// Routines made host functions by bind::Forward, which only read their
// arguments: the compiled call hands them the frame's variables where they
// stand.
std::string GlueOf(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }
std::string GlueBackwards(std::string_view a, std::string_view b) { return std::string(b) + std::string(a); }
int32_t Refuse(std::string_view) { throw rtl::EConvertError("refused"); }
int32_t Fail(std::string_view) { RaiseScriptError(ieInternal, -1, "raised by the reader"); }
void Quiet(std::string_view) {}
TRAI2Program* Running = nullptr;
// The argument and what the script's Global reads meanwhile.
std::string Nested(std::string_view s) { return std::string(s) + "/" + VarToString(Running->InvokeFunction("Global", nullptr, {})); }

const char* const Readers = R"(unit Readers;
var G: string;
function Kept: string;
var s, t: string;
begin
  s := 'a text longer than a short one';
  t := Glue(s, '!');
  Result := Glue(s, s) + t + s;
end;
function AfterErrors: string;
var s: string; n: Integer;
begin
  s := 'still here after the error';
  try n := Refuse(s) except end;
  try Refuse(s) except end;
  Result := s;
end;
function Silent: Variant;
var s: string;
begin
  s := 'x';
  Result := Quiet(s);
end;
function Global: string;
begin
  Result := G;
end;
function Converted: string;
var n: Integer; s: string;
begin
  n := 42;
  s := 'n=';
  s := Glue(s, n);
  Result := Glue(s, Glue(s, True));
end;
function IntoItself: string;
var s: string;
begin
  s := 'ab';
  s := Glue(s, s);
  if Glue(s, 'x') = 'ababx' then s := Glue('c', s);
  Result := s;
end;
function OfParams(a: string; b: Integer): string;
begin
  Result := Glue(a, b);
  a := 'changed';
  Result := Glue(Result, a);
end;
function WrongCount: string;
var s: string;
begin
  s := 'x';
  Result := Glue(s);
end;
function Refused: Integer;
var s: string;
begin
  s := 'x';
  Result := Fail(s)
    ;
end;
function SeenInside: string;
var s: string;
begin
  G := 'the global';
  s := 'the local';
  Result := Nested(G) + ' ' + Nested(s) + ' ' + s;
end;
end.
)";

TEST_F(CallSite, AHostRoutineThatOnlyReadsLeavesTheVariablesItWasHanded)
{
    host.DeclareFunction("", "Glue", bind::Forward<GlueOf>, 2, {varEmpty, varEmpty}, varString);
    host.DeclareFunction("", "Refuse", bind::Forward<Refuse>, 1, {varEmpty}, varInteger);
    host.DeclareFunction("", "Fail", bind::Forward<Fail>, 1, {varEmpty}, varInteger);
    host.DeclareFunction("", "Quiet", bind::Forward<Quiet>, 1, {varEmpty}, varEmpty);
    host.DeclareFunction("", "Nested", bind::Forward<Nested>, 1, {varEmpty}, varString);
    Running = &p;
    p.SetSource(Readers);
    p.CompileUnit();
    const std::string text = "a text longer than a short one";
    // The first run walks; the later ones go through the compiled sites,
    // the third through blocks kept from the second.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(VarToString(Call("Kept")), text + text + text + "!" + text) << "run " << run;
        EXPECT_EQ(VarToString(Call("AfterErrors")), "still here after the error") << "run " << run;
        // A routine without a result leaves the name's text, as the walker does.
        EXPECT_EQ(VarToString(Call("Silent")), "Quiet") << "run " << run;
        // A variable of the registry goes as a copy: the script reads it meanwhile.
        EXPECT_EQ(VarToString(Call("SeenInside")), "the global/the global the local/the global the local")
            << "run " << run;
        // Read where they stand: a number converted for a text parameter,
        // a variable that takes the routine's result, the frame's parameters.
        EXPECT_EQ(VarToString(Call("Converted")), "n=42n=42True") << "run " << run;
        EXPECT_EQ(VarToString(Call("IntoItself")), "cabab") << "run " << run;
        EXPECT_EQ(VarToString(Call("OfParams", {Variant("a"), Variant(1)})), "a1changed") << "run " << run;
        try {
            Call("WrongCount");
            ADD_FAILURE() << "run " << run;
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Message, "Error in unit 'Readers' on line 54 : Not enough parameters") << "run " << run;
        }
        // The routine's own error, placed behind the call as the walker places it.
        try {
            Call("Refused");
            ADD_FAILURE() << "run " << run;
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Message, "Error in unit 'Readers' on line 61 : Internal interpreter error: raised by the reader")
                << "run " << run;
        }
    }
    // Declared anew as another routine: the site calls that one.
    host.FunList.Clear();
    host.DeclareFunction("", "Glue", bind::Forward<GlueBackwards>, 2, {varEmpty, varEmpty}, varString);
    EXPECT_EQ(VarToString(Call("Kept")), text + text + "!" + text + text);
    Running = nullptr;
}


// Routines of text and numbers alone, marked so where they are declared:
// an assignment or a condition of them, constants, the frame's variables
// and operators runs on its own, and what fails there runs again the
// general way, which raises the error where the walker raises it.
int PureCalls = 0;
std::string JoinOf(std::string_view a, std::string_view b)
{
    ++PureCalls;
    return std::string(a) + std::string(b);
}
int32_t SizeOf(std::string_view s)
{
    ++PureCalls;
    return int32_t(s.size());
}
int32_t Checked(std::string_view s)
{
    if (s.empty())
        RaiseScriptError(ieInternal, -1, "rejected");
    return 1;
}

const char* const Pure = R"(unit Pure;
var G: string;
function Sums(a: string; b: Integer): string;
var s: string; n: Integer;
begin
  s := Join(a, 'x');
  n := Size(s) + b * 2;
  if Size(s) = 2 then n := -n;
  s := Join(s, n);
  Result := s;
end;
procedure Last(a: string);
var s: string;
begin
  s := Join(a, a);
end;
function Global(a: string): string;
begin
  G := Join(a, 'g');
  Result := Join(G, Size(G));
end;
function AfterErrors: string;
var s: string; n: Integer;
begin
  s := 'kept';
  n := 7;
  try n := Check('') except end;
  try n := Join(s, s) except end;
  try n := Size(s) + s except end;
  Result := Join(s, n);
end;
function Mismatch(x: Variant): Integer;
var n: Integer;
begin
  n := Size('ab') + x
    ;
  Result := n;
end;
function NotBoolean(x: Variant): Integer;
begin
  Result := 0;
  if x
    then Result := 1;
end;
function Unconvertible(x: Variant): Integer;
var n: Integer;
begin
  n := Join(x, '')
    ;
end;
function Rejected(x: Variant): Integer;
var n: Integer;
begin
  n := Check(x)
    ;
  Result := n;
end;
end.
)";

TEST_F(CallSite, ARoutineOfValuesAloneRunsAsWhenWalkedAndFailsWhereTheWalkerFails)
{
    for (TRAI2GetFunc f : {&bind::Forward<JoinOf>, &bind::Forward<SizeOf>, &bind::Forward<Checked>})
        MarkContained(f);
    host.DeclareFunction("", "Join", bind::Forward<JoinOf>, 2, {varEmpty, varEmpty}, varString);
    host.DeclareFunction("", "Size", bind::Forward<SizeOf>, 1, {varEmpty}, varInteger);
    host.DeclareFunction("", "Check", bind::Forward<Checked>, 1, {varEmpty}, varInteger);
    p.SetSource(Pure);
    p.CompileUnit();
    // The first run walks; the later ones run the compiled statements.
    for (int run = 0; run < 3; ++run) {
        PureCalls = 0;
        EXPECT_EQ(VarToString(Call("Sums", {Variant("a"), Variant(5)})), "ax-12") << "run " << run;
        EXPECT_EQ(VarToString(Call("Sums", {Variant("abc"), Variant(1)})), "abcx6") << "run " << run;
        // Each routine runs once a call where nothing fails.
        EXPECT_EQ(PureCalls, 8) << "run " << run;
        // A procedure's value is its last statement's, as the walker leaves it.
        EXPECT_EQ(VarToString(Call("Last", {Variant("yz")})), "yzyz") << "run " << run;
        // Stored into the unit's variable.
        EXPECT_EQ(VarToString(Call("Global", {Variant("f")})), "fg2") << "run " << run;
        // What failed is not stored.
        EXPECT_EQ(VarToString(Call("AfterErrors")), "kept7") << "run " << run;
    }
    // Each fails where a first, walked call fails, also once its body runs
    // compiled.
    const struct {
        const char* Name;
        Variant Good, Bad;
        const char* Message;
    } cases[] = {
        {"Mismatch", Variant(1), Variant("a"), "Error in unit 'Pure' on line 36 : Type mistmatch"},
        {"NotBoolean", Variant(true), Variant(5), "Error in unit 'Pure' on line 42 : Type of expression must be boolean"},
        // Stored as the walker stores it: the conversion's own error.
        {"Unconvertible", Variant("12"), Variant("ab"), "Could not convert variant of type (String) into type (Integer)"},
        {"Rejected", Variant("ok"), Variant(""), "Error in unit 'Pure' on line 55 : Internal interpreter error: rejected"},
    };
    const auto failure = [](TRAI2Program& program, const char* name, const Variant& value) {
        try {
            program.InvokeFunction(name, nullptr, std::vector<Variant>{value});
        } catch (const rtl::Exception& e) {
            return e.Message;
        }
        return std::string("no error");
    };
    for (const auto& c : cases) {
        // A text of its own, so that the failed walk teaches P nothing.
        TRAI2Program walked{nullptr, &host};
        walked.SetSource(std::string(Pure) + "\n");
        walked.CompileUnit();
        EXPECT_EQ(failure(walked, c.Name, c.Bad), c.Message) << c.Name;
        // Walked, learnt, then run compiled.
        for (int run = 0; run < 3; ++run)
            Call(c.Name, {c.Good});
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(failure(p, c.Name, c.Bad), c.Message) << c.Name << ", run " << run;
        EXPECT_NO_THROW(Call(c.Name, {c.Good})) << c.Name;
    }
}

} // namespace
