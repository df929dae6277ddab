// How far scripts nest and how long their expressions grow: recursion up to
// the call limit, nesting past the limits of one call, and chains far longer
// than any nesting, each run to its end or to an error that names what was
// too deep, never to a crash.
#include "script/RAI2Program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StatementSupport.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int ChainTerms = 10000;  // the sanitizer's frames are larger
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int ChainTerms = 10000;
#else
constexpr int ChainTerms = 40000;
#endif
#else
constexpr int ChainTerms = 40000;
#endif

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    s.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

const std::string Terms = std::to_string(ChainTerms);
// "1 + 1 + ... + 1", ChainTerms terms.
const std::string Chain = "1" + Repeat(" + 1", ChainTerms - 1);

// Down(n) recurses n calls deep; Nested(n) does so inside an expression
// nested 150 deep in each call.
const std::string Functions = R"(
function Down(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Down(n - 1) + 1;
end;
procedure Walk(n: Integer);
var i: Integer;
begin
  i := 0;
  while i < 1 do begin
    i := i + 1;
    if n > 0 then Walk(n - 1) else Print('bottom');
  end;
end;
function Nested(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := )" + Repeat("(", 150) + "Nested(n - 1)" + Repeat(")", 150) + R"( + 1;
end;
function Tall(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Tall(n - 1))" + Repeat(" + 1", 300) + R"( - 299;
end;
function Sum: Integer;
begin
  Result := )" + Chain + R"(;
end;
)";

struct LimitCase {
    std::string Name;
    std::string Main;  // the main block; Functions stand behind it
    std::string Output;
    std::string Error;  // the end of the error's message, "" for none
};

TEST(ScriptLimits, DeepAndLongScriptsRunOrFailNamingWhatWasTooDeep)
{
    const LimitCase cases[] = {
        {"recursion close to the call limit", "begin Print(Down(95)); end;", "95\n", ""},
        {"recursion through a loop in every call", "begin Walk(45); end;", "bottom\n", ""},
        {"recursion with deep nesting in every call", "begin Print(Nested(90)); end;", "90\n", ""},
        {"recursion with a tall expression in every call", "begin Print(Tall(90)); end;", "90\n", ""},
        {"recursion without end", "begin Print(Down(-1)); end;", "",
         "on line 5 : Internal interpreter error: calls nested too deeply"},
        {"recursion past the call limit", "begin Print(Down(150)); end;", "",
         "on line 5 : Internal interpreter error: calls nested too deeply"},
        {"recursion through loops past the call limit", "begin Walk(150); end;", "",
         "Internal interpreter error: calls nested too deeply"},
        {"an expression nested too deeply", "begin Print(" + Repeat("(", 300) + "1" + Repeat(")", 300) + "); end;",
         "", "on line 1 : Internal interpreter error: expression nested too deeply"},
        {"statements nested too deeply", "begin " + Repeat("begin ", 300) + Repeat("end; ", 300) + "end;", "",
         "on line 1 : Internal interpreter error: statements nested too deeply"},
        {"a long chain as a statement", "var x: Integer; begin x := " + Chain + "; Print(x); end;",
         Terms + "\n", ""},
        {"a long chain as an argument", "begin Print(" + Chain + "); end;", Terms + "\n", ""},
        {"a long chain as a condition", "begin if " + Chain + " = " + Terms + " then Print('equal'); end;",
         "equal\n", ""},
        {"a long chain in a loop", "var i, x: Integer; begin for i := 1 to 3 do x := " + Chain + "; Print(x); end;",
         Terms + "\n", ""},
        {"a long chain as a function body", "var i: Integer; begin for i := 1 to 3 do Print(Sum); end;",
         Repeat(Terms + "\n", 3), ""},
        {"a long chain of strings", "var s: string; begin s := 'a'" + Repeat(" + 'b'", ChainTerms - 1) +
         "; Print(s); end;",
         "a" + std::string(ChainTerms - 1, 'b') + "\n", ""},
        // Appending to a string variable is amortised constant.
        {"a million appends to a string", "var s: string; i: Integer; begin s := ''; "
         "for i := 1 to 1000000 do s := s + 'x'; Print(s); end;", std::string(1000000, 'x') + "\n", ""},
        {"a million appends in a loop's block", "var s: string; i: Integer; begin s := ''; i := 0; "
         "while i < 500000 do begin s := s + 'a' + 'b'; i := i + 1; end; Print(s); end;",
         Repeat("ab", 500000) + "\n", ""},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        scripttest::TCorpusProgram f(nullptr, &scripttest::Host());
        // Twice: the second run goes through the code the first one compiled.
        for (int run = 0; run < 2; ++run) {
            const auto [output, error] = scripttest::RunCase(f, c.Main + "\n" + Functions);
            EXPECT_EQ(output, c.Output) << "run " << run;
            if (c.Error.empty())
                EXPECT_EQ(error, "") << "run " << run;
            else
                EXPECT_NE(error.find(c.Error + "\n"), std::string::npos) << error << "run " << run;
            EXPECT_EQ(f.FrameCount(), 0);
            EXPECT_EQ(f.SavedStates(), 0);
        }
    }
}

} // namespace
