// The script classes and the server functions without a connection: field
// reads and writes with the interpreter's conversions, the empty answers,
// the program version, and the objects the script frees.
#include "extension/RAI2ScriptClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "extension/IRCServers.h"
#include "extension/RAI2All.h"
#include "rtl/LiveObjects.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"
#include "utils/Version.h"

namespace {

// Fresh script-owned objects of the two classes no function makes here.
void DeclareTestMakers()
{
    // RunMain calls this for each script, while the declarations go into the shared adapter and
    // stay there, so the flag limits them to the first call.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllBindings();
    // Ownership passes to NewObjectResult with the unique_ptr, and the script ends the object's
    // life with O.Free. The start values "nick", "user@host" and 3 are what the cases read back
    // for fields they leave alone.
    SharedAdapter().DeclareFunction("Test", "TestNewUser", [](Variant& r, TArgs& a) {
        bind::NewObjectResult(std::make_unique<TIRCUser>("nick", "user@host", 3), a, r);
    }, 0, {}, varEmpty);
    SharedAdapter().DeclareFunction("Test", "TestNewServer", [](Variant& r, TArgs& a) {
        bind::NewObjectResult(std::make_unique<TIRCServer>(), a, r);
    }, 0, {}, varEmpty);
}

// Wraps declarations and statements in a one-function unit, runs it as a new program and returns
// main's result as text. Errors are not caught here, which the test of bad values relies on.
std::string RunMain(const std::string& vars, const std::string& body)
{
    DeclareTestMakers();
    TRAI2Program p;
    // The variables must bring their own closing semicolon, as in "O: TObject;", because only a
    // line break follows them.
    p.SetSource("unit T;\nfunction main: variant;\nvar " + vars + "\nbegin\n" + body + "\nend;\nend.\n");
    p.Execute();
    return VarToString(p.ResultValue);
}

TEST(ScriptClasses, FieldsConvertWhatIsAssigned)
{
    struct Case {
        const char* Make;
        const char* Assign;
        const char* Read;
        const char* Expected;
    };
    // In the first server case '6667' is doubled to 13334, then the untouched address adds nothing
    // and the untouched ID adds 0, which gives "133340".
    const Case cases[] = {
        {"TestNewUser", "O.Level := '42'", "IntToStr(O.Level + 1)", "43"},
        {"TestNewUser", "O.Nick := 7", "O.Nick + O.Address", "7user@host"},
        {"TestNewUser", "O.Address := 'a@b'", "O.Nick + '|' + O.Address + '|' + IntToStr(O.Level)", "nick|a@b|3"},
        {"TestNewServer", "O.Port := '6667'", "IntToStr(O.Port * 2) + O.Address + IntToStr(O.ID)", "133340"},
        {"TestNewServer", "O.Address := 'irc.test'; O.ID := 9", "O.Address + IntToStr(O.ID)", "irc.test9"},
        {"GetVersion", "O.Build := 77; O.Minor := '5'", "IntToStr(O.Minor) + '.' + IntToStr(O.Build)", "5.77"},
    };
    for (const Case& c : cases) {
        // Result is read before O.Free, since a field of a freed object raises an error.
        const std::string body = std::string("  O := ") + c.Make + ";\n  " + c.Assign + ";\n  Result := " + c.Read +
                                 ";\n  O.Free;";
        EXPECT_EQ(RunMain("O: TObject;", body), c.Expected) << c.Assign;
    }
}

TEST(ScriptClasses, BadValuesAndFreedObjectsRaiseErrors)
{
    // Taken before the scripts run, so that the last check concerns the objects made here and not
    // older ones.
    const rtl::TObjectId before = rtl::LastObjectId();
    // The first script fails on the conversion and frees its object in the finally block; the
    // other two free first and then touch a field. Either way the object is gone when the error
    // leaves the script.
    for (const char* body : {"  O := TestNewUser;\n  try\n    O.Level := 'twelve';\n  finally\n    O.Free;\n  end;",
                             "  O := GetVersion;\n  O.Free;\n  Result := O.Major;",
                             "  O := TestNewServer;\n  O.Free;\n  O.Port := 1;"}) {
        EXPECT_ANY_THROW(RunMain("O: TObject;", body)) << body;
    }
    // Nothing the scripts made is left.
    EXPECT_TRUE(rtl::LiveObjectsOf(rtl::TObjectOwner::Script, before).empty());
}

TEST(ScriptServers, WithoutConnectionsEveryAnswerIsEmpty)
{
    // The three counts give "000" and each nil answer adds its own letter, so the result shows
    // which answer was not empty. The script frees both lists itself.
    const std::string body =
        "  L := GetServers;\n  N := GetServerNames;\n"
        "  Result := IntToStr(L.Count) + IntToStr(N.Count) + IntToStr(GetServerCount);\n"
        "  if GetServer(0) = nil then Result := Result + 'a';\n"
        "  if GetServer(123456) = nil then Result := Result + 'b';\n"
        "  if RunForm('FrmAbout') = nil then Result := Result + 'c';\n"
        "  L.Free;\n  N.Free;";
    EXPECT_EQ(RunMain("L, N: TStringList;", body), "000abc");
}

TEST(ScriptServers, TheVersionHasTheProgramsFourParts)
{
    // The script puts integers together with IntToStr, so a part with a leading zero would not
    // match this text.
    const std::string expected = GetVersionMajor() + "." + GetVersionMinor() + "." + GetVersionRelease() + "." +
                                 GetVersionBuild();
    EXPECT_EQ(expected, GetFileVersion());
    EXPECT_EQ(RunMain("V: TVersionInfo;",
                  "  V := GetVersion;\n  Result := IntToStr(V.Major) + '.' + IntToStr(V.Minor) + '.' +\n"
                  "    IntToStr(V.Release) + '.' + IntToStr(V.Build);\n  V.Free;"),
              expected);
}

} // namespace
