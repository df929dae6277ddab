// "s := s + ..." on a string variable, where a part calls a host or script
// function: the value is what joining the sum gives, with the parts run
// once each, left to right, also when a call changes s itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/RAI2Bind.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"

namespace {

std::vector<std::string>& Notes()
{
    static std::vector<std::string> notes;
    return notes;
}

void Note(Variant& result, TArgs& args)
{
    Notes().push_back(VarToString(args.Values[0]));
    result = args.Values[0];
}

TRAI2Adapter& Library()
{
    static TRAI2Adapter library;
    if (library.FunList.Count() == 0) {
        RegisterSystemBindings(library);
        RegisterSysUtilsBindings(library);
        library.DeclareFunction("", "Note", Note, 1, {varString}, varString);
    }
    return library;
}

// What a run left: the result or the error, and the notes taken.
struct TRun {
    std::string Value;
    std::vector<std::string> Notes;
};

TRun RunScript(const std::string& source)
{
    Notes().clear();
    TRAI2Program p(nullptr, &Library());
    p.SetSource(source);
    TRun run;
    try {
        p.Execute();
        run.Value = VarToString(p.ResultValue);
    } catch (const std::exception& e) {
        run.Value = std::string("error: ") + e.what();
    }
    run.Notes = Notes();
    return run;
}

// Script functions the parts call; Reset and Grow change the global s.
const std::string Functions = R"(
function L(x: string): string; begin Result := Note(x); end;
function Reset: string; begin s := 'reset'; Result := 'r'; end;
function Grow: string; begin s := s + IntToStr(7); Result := 'g'; end;
function Bump(var x: string): string; begin x := x + 'b'; Result := 'v'; end;
function Len: string; begin Result := IntToStr(Length(s)); end;
function Poke: string; begin s[1] := 'Z'; Result := 'p'; end;
function Cut: string; begin Delete(s, 1, 1); Result := 'c'; end;
function Shrink: string; begin SetLength(s, 1); Result := 'k'; end;
)";

// The statement three times over, where each way of running it differs:
// a loop's body at the program's level, a procedure's one statement, and
// a loop over a function's own variable.
std::string Program(const std::string& start, const std::string& statement, int form)
{
    std::string s = "program P;\nvar s, t: string; v: Variant; i: Integer;\n" + Functions;
    switch (form) {
    case 0:
        return s + "begin\n  s := " + start + "; t := 'T';\n  for i := 1 to 3 do\n    " + statement +
               ";\n  Result := s;\nend.\n";
    case 1:
        return s + "procedure Step; begin " + statement + "; end;\nbegin\n  s := " + start +
               "; t := 'T';\n  for i := 1 to 3 do\n    Step;\n  Result := s;\nend.\n";
    default:
        return s + "function Own: string;\nvar s: string; i: Integer;\nbegin\n  s := " + start +
               ";\n  for i := 1 to 3 do\n    " + statement + ";\n  Result := s;\nend;\nbegin\n  t := 'T';\n"
               "  Result := Own;\nend.\n";
    }
}

TEST(StringAppend, WithCallsGivesWhatJoiningGives)
{
    const struct {
        const char* Start;
        const char* Parts;  // what "s := s + " adds
        const char* Global;  // the program-level result; "" when not pinned
    } cases[] = {
        {"'x'", "Chr(64 + i)", "xABC"},
        {"'x'", "IntToStr(i) + '-' + t", "x1-T2-T3-T"},
        {"''", "L('a') + L('b') + t + L('c')", "abTcabTcabTc"},
        // The call assigns s: the sum starts from s as it was before the call.
        {"'start'", "Reset", "startrrr"},
        {"'start'", "L('x') + Reset + s", ""},
        // The call appends to s in place itself.
        {"'start'", "Grow", "startggg"},
        {"'start'", "Grow + s + Grow", ""},
        {"'start'", "Bump(s)", "startvvv"},
        // The call changes s through an element, a library routine's var
        // parameter, or its length.
        {"'start'", "Poke", ""},
        {"'start'", "Cut", "startccc"},
        {"'start'", "Shrink", "startkkk"},
        {"'ab'", "Len + Len", ""},
        {"'ab'", "s + Len", ""},
        {"'x'", "v + IntToStr(i)", "x123"},
        // Parts that are no strings join as the sum does, and fail where it
        // fails: the call behind a failing sum never runs.
        {"'1'", "IntToStr(i) + 5", ""},
        {"'start'", "IntToStr(i) + 5 + L('never')", ""},
        {"'start'", "1 + L('never')", ""},
        {"'start'", "L('once') + IntToStr('nan')", ""},
    };
    for (const auto& c : cases) {
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(std::string(c.Parts) + " form " + std::to_string(form));
            const TRun appended = RunScript(Program(c.Start, std::string("s := s + ") + c.Parts, form));
            // A constant ahead of s makes it a join.
            const TRun joined = RunScript(Program(c.Start, std::string("s := '' + s + ") + c.Parts, form));
            EXPECT_EQ(appended.Value, joined.Value);
            EXPECT_EQ(appended.Notes, joined.Notes);
            if (form != 1 && *c.Global) {
                EXPECT_EQ(appended.Value, c.Global);
            }
        }
    }
    EXPECT_EQ(RunScript(Program("'start'", "s := s + IntToStr(i) + 5 + L('never')", 0)).Notes,
              std::vector<std::string>{});
    EXPECT_EQ(RunScript(Program("'start'", "s := s + L('once') + IntToStr('nan')", 0)).Notes,
              std::vector<std::string>{"once"});
}

TEST(StringAppend, ALongLoopOfCallsFinishesWithEveryCharacter)
{
    const TRun run = RunScript("program Big;\nvar s: string; i: Integer;\nbegin\n  s := '';\n"
                         "  for i := 0 to 199999 do\n    s := s + Chr(65 + i mod 26);\n  Result := s;\nend.\n");
    ASSERT_EQ(run.Value.size(), 200000u) << run.Value.substr(0, 200);
    for (size_t i = 0; i < run.Value.size(); i += 4999)
        EXPECT_EQ(run.Value[i], char('A' + i % 26)) << i;
    EXPECT_EQ(run.Value.back(), char('A' + 199999 % 26));
}

} // namespace
