// Calls into shared libraries: the sample library CMake builds beside this
// suite, libc, and the built-in Windows routines, from C++ and from scripts
// with "external" declarations.
#include "script/RAI2Dll.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <link.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptValueSupport.h"
#include "StatementSupport.h"
#include "platform/DynamicLibrary.h"
#include "platform/WindowsRoutines.h"
#include "script/RAI2Errors.h"
#include "support/RecordingMessageBox.h"
#include "utils/Global.h"

namespace {

// The build passes the folder in. Scripts ask for 'kvsample.dll', and the loader finds
// libkvsample.so for that name.
const std::string SampleDir = KV_SAMPLE_LIBRARY_DIR;
const std::string SampleFile = SampleDir + "/libkvsample.so";

// The sample's folder is the scripts folder while a test runs.
class DllCalls : public ::testing::Test {
protected:
    // The folders, the printed text and the last error are global and outlive a test, so each test
    // starts from known values. The old folders are saved before they are replaced. The plug-ins
    // folder is emptied so that the sample's folder is the one place left to search.
    void SetUp() override
    {
        FSavedScripts = ScriptsFolder;
        FSavedPlugins = PluginsFolder;
        ScriptsFolder = SampleDir + "/";
        PluginsFolder.clear();
        scripttest::Printed().clear();
        platform::SetLastError(0);
    }
    void TearDown() override
    {
        // Puts back what SetUp saved, so later tests in the same process see the folders they
        // expect.
        ScriptsFolder = FSavedScripts;
        PluginsFolder = FSavedPlugins;
    }

private:
    std::string FSavedScripts, FSavedPlugins;
};

// Makes one call the way the interpreter does, with the values in a TArgs and the declared kinds
// beside them. Errors pass through to the caller. Changes made to by-reference slots are visible
// through argsOut, which a failed call leaves as it was.
Variant CallSample(const std::string& exportName, const TParamKinds& kinds, std::vector<Variant> values,
                   TVarKind resultKind, TArgs* argsOut = nullptr, const std::string& dll = "kvsample.dll")
{
    TArgs args;
    args.Count = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        args.Values[i] = values[i];
    Variant result;
    // The -1 stands where an ordinal would go and means that the function is looked up by its
    // name.
    CallDllByName(dll, exportName, -1, args, result, resultKind, kinds.ToArray());
    // The values are copied back, but Count is not, so argsOut serves for reading slots and not
    // for another call.
    if (argsOut)
        for (size_t i = 0; i < values.size(); ++i)
            argsOut->Values[i] = args.Values[i];
    return result;
}

// The code and message of the interpreter error F raises; 0 and "" for none.
template <class F>
std::pair<int, std::string> ErrorOf(F f)
{
    // Catches interpreter errors alone. An exception of another type leaves this function and
    // fails the test that did not expect it.
    try {
        f();
    } catch (const ERAI2Error& e) {
        return {e.Code, e.Message};
    }
    return {0, {}};
}

// Runs a unit whose main function is Body, with the declarations before it;
// gives the error message, "" for none.
std::string RunUnit(TRAI2Program& p, const std::string& declarations, const std::string& body)
{
    p.SetSource("unit T;\n" + declarations + "\nfunction main: variant;\n" + body + "\nend.\n");
    try {
        // Wider than ErrorOf: an error of another runtime class is reported by its message too.
        p.Execute();
    } catch (const rtl::Exception& e) {
        return e.Message;
    }
    return {};
}

// A by-reference parameter has varByRef added to its kind, and a result of varEmpty stands for a
// procedure, whose call gives Null.
struct KindCase {
    const char* Export;
    TParamKinds Params;
    std::vector<Variant> Args;
    TVarKind Result;
    Variant Expected;
};

TEST_F(DllCalls, EveryArgumentAndResultKindCrossesWithItsWidth)
{
    // Subtract shows the order of the arguments, since 10 - 3 is 7 and not -7. Negate16 of 5 is
    // -5, whose low word is 65536 - 5 = 65531. For a Boolean result 256 has the low byte 0 and is
    // false, while 257 has the low byte 1 and is true. Sum8 puts each argument in its own decimal
    // place, so 87654321 comes out only when all eight arrive in order. Where six integer
    // arguments travel in registers, as on x86-64 Linux, the last two go over the stack.
    const KindCase cases[] = {
        {"AddInts", {varInteger, varInteger}, {Variant(2), Variant(40)}, varInteger, Variant(42)},
        {"Subtract", {varInteger, varInteger}, {Variant(10), Variant(3)}, varInteger, Variant(7)},
        // Integers are converted by the declared kind.
        {"Subtract", {varInteger, varInteger}, {Variant("10"), Variant(2.0)}, varInteger, Variant(8)},
        {"Triple16", {varSmallint}, {Variant(-7)}, varInteger, Variant(-21)},
        // A 16-bit result is the low word, unsigned.
        {"Negate16", {varSmallint}, {Variant(5)}, varSmallint, Variant::Word(65531)},
        // A Boolean goes as its integer value, non-zero for true.
        {"Echo", {varBoolean}, {Variant(true)}, varInteger, Variant(-1)},
        {"Echo", {varBoolean}, {Variant(false)}, varInteger, Variant(0)},
        {"IsPositive", {varInteger}, {Variant(3)}, varBoolean, Variant(true)},
        {"IsPositive", {varInteger}, {Variant(-3)}, varBoolean, Variant(false)},
        // A Boolean result is the low byte of what comes back.
        {"Echo", {varInteger}, {Variant(256)}, varBoolean, Variant(false)},
        {"Echo", {varInteger}, {Variant(257)}, varBoolean, Variant(true)},
        {"Digits", {varString, varString}, {Variant(1), Variant(2)}, varInteger, Variant(12)},
        {"Digits", {varString, varString}, {Variant("7"), Variant(true)}, varInteger, Variant(-1)},
        {"Sum8",
         {varInteger, varInteger, varInteger, varInteger, varInteger, varInteger, varInteger, varInteger},
         {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5), Variant(6), Variant(7), Variant(8)},
         varInteger, Variant(87654321)},
        {"StoreInt", {varInteger | varByRef, varInteger}, {Variant(0), Variant(1)}, varEmpty, Variant::Null()},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.Export);
        EXPECT_PRED2(SameValue, CallSample(c.Export, c.Params, c.Args, c.Result), c.Expected);
    }
}

TEST_F(DllCalls, ByReferenceSlotsComeBackWithTheDeclaredKind)
{
    // One TArgs serves all the calls below. Each call overwrites the slots it passed, so a check
    // has to come before the next call.
    TArgs out;
    // The slot goes in empty and comes back as an Integer, so the declared kind decides its type
    // and not the value it held before.
    CallSample("StoreInt", {varInteger | varByRef, varInteger}, {Variant(), Variant(99)}, varEmpty, &out);
    EXPECT_PRED2(SameValue, out.Values[0], Variant(99));

    // -300 needs its sign and more than one byte, so a slot read with the wrong width or sign
    // would give another number.
    CallSample("StoreSmall", {varSmallint | varByRef, varSmallint}, {Variant(1), Variant(-300)}, varEmpty, &out);
    EXPECT_PRED2(SameValue, out.Values[0], Variant::Smallint(-300));

    // Toggled from both sides, because a slot that came back as true regardless would pass the
    // first check.
    CallSample("Toggle", {varBoolean | varByRef}, {Variant(false)}, varEmpty, &out);
    EXPECT_PRED2(SameValue, out.Values[0], Variant(true));
    CallSample("Toggle", {varBoolean | varByRef}, {Variant(true)}, varEmpty, &out);
    EXPECT_PRED2(SameValue, out.Values[0], Variant(false));

    // Mixed: a slot, a text and a 16-bit value; the result is the old total.
    const Variant old = CallSample("Accumulate", {varInteger | varByRef, varString, varSmallint},
                                   {Variant(10), Variant("abc"), Variant(5)}, varInteger, &out);
    EXPECT_PRED2(SameValue, old, Variant(10));
    // The new total is 10 + 3 for the length of 'abc' + 5 = 18.
    EXPECT_PRED2(SameValue, out.Values[0], Variant(18));
}

TEST_F(DllCalls, TextsGoAsPrivateCopiesTheCalleeMayWriteOver)
{
    TArgs out;
    // The result is the length of the text, which shows that it arrived, and the argument still
    // reads 'abc' after the callee has written over its copy.
    const Variant n = CallSample("Scribble", {varString}, {Variant("abc")}, varInteger, &out);
    EXPECT_PRED2(SameValue, n, Variant(3));
    EXPECT_PRED2(SameValue, out.Values[0], Variant("abc"));

    TRAI2Program p(nullptr, &scripttest::Host());
    // t is printed too, because a write into storage shared by s and t would show there even if s
    // were restored. The literal is passed twice in one expression and counts 3 both times, which
    // gives 6.
    EXPECT_EQ(RunUnit(p, "function Scribble(s: string): integer; external 'kvsample.dll' name 'Scribble';",
                      "var s, t: string; begin s := 'hello'; t := s; Print(Scribble(s)); Print(s); Print(t);"
                      " Print(Scribble('lit') + Scribble('lit')); end;"),
              "");
    EXPECT_EQ(scripttest::Printed(), "5\nhello\nhello\n6\n");
}

TEST_F(DllCalls, UnsupportedKindsAndMissingExportsFailBeforeAnyCall)
{
    // This call counts itself. If none of the cases below reaches the function, the next
    // successful call gives exactly before + 1.
    const int before = VarToInteger(CallSample("Calls", {}, {}, varInteger));
    struct ErrorCase {
        const char* Dll;
        const char* Export;
        int32_t Ordinal;
        TParamKinds Params;
        std::vector<Variant> Args;
        TVarKind Result;
        int Code;
        const char* Message;
    };
    // Most rows name a function that exists, so the kinds alone cause the failure. An export asked
    // for by ordinal is reported as '#3'. The user32.dll row fails at the routine and not at the
    // library, since the built-in library is known even where one of its routines is not.
    const ErrorCase cases[] = {
        {"kvsample.dll", "Calls", -1, {}, {}, varString, ieDllResultType,
         "Invalid type of result in call to function 'Calls'"},
        {"kvsample.dll", "Calls", -1, {}, {}, varDouble, ieDllResultType,
         "Invalid type of result in call to function 'Calls'"},
        {"kvsample.dll", "Calls", -1, {}, {}, varVariant, ieDllResultType,
         "Invalid type of result in call to function 'Calls'"},
        {"kvsample.dll", "Calls", -1, {varDouble}, {Variant(1.5)}, varInteger, ieDllArgumentType,
         "Invalid type of argument in call to function 'Calls'"},
        {"kvsample.dll", "Calls", -1, {varString | varByRef}, {Variant("x")}, varInteger, ieDllArgumentType,
         "Invalid type of argument in call to function 'Calls'"},
        {"kvsample.dll", "Calls", -1, {varObject}, {Variant::Object(0)}, varInteger, ieDllArgumentType,
         "Invalid type of argument in call to function 'Calls'"},
        {"kvsample.dll", "NoSuchExport", -1, {}, {}, varInteger, ieProcAddress,
         "Can't get proc address for function 'NoSuchExport'"},
        {"kvsample.dll", "", 3, {}, {}, varInteger, ieProcAddress, "Can't get proc address for function '#3'"},
        {"user32.dll", "NoSuchRoutine", -1, {}, {}, varInteger, ieProcAddress,
         "Can't get proc address for function 'NoSuchRoutine'"},
        {"nosuchlibrary.dll", "Calls", -1, {}, {}, varInteger, ieLoadLibrary,
         "Error loading library 'nosuchlibrary.dll'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.Dll) + " " + c.Export);
        TArgs args;
        args.Count = static_cast<int32_t>(c.Args.size());
        for (size_t i = 0; i < c.Args.size(); ++i)
            args.Values[i] = c.Args[i];
        Variant result = Variant(7);
        // The kinds are turned into an array inside the lambda, and the error is brought back as a
        // code and a message so that both can be compared.
        const auto [code, message] = ErrorOf(
            [&] { CallDllByName(c.Dll, c.Export, c.Ordinal, args, result, c.Result, c.Params.ToArray()); });
        EXPECT_EQ(code, c.Code);
        // The start of the message is compared, because a loading error goes on with the reason
        // after the library's name.
        EXPECT_EQ(message.substr(0, std::strlen(c.Message)), c.Message);
    }
    // None of them reached the function.
    EXPECT_EQ(VarToInteger(CallSample("Calls", {}, {}, varInteger)), before + 1);
}

TEST_F(DllCalls, TheLibraryStaysLoadedBetweenCalls)
{
    // The count goes on from call to call: the library was not unloaded.
    const int first = VarToInteger(CallSample("Calls", {}, {}, varInteger));
    EXPECT_EQ(VarToInteger(CallSample("Calls", {}, {}, varInteger)), first + 1);
    // The full path leads to the same loaded library as the short name. A second copy would start
    // its own count and not give first + 2.
    EXPECT_EQ(VarToInteger(CallSample("Calls", {}, {}, varInteger, nullptr, SampleFile)), first + 2);
}

TEST_F(DllCalls, TheLastErrorIsWhatTheCallLeft)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    // The interpreter does work of its own between two calls, and none of it may disturb the
    // stored error. FailWith(2) gives -1 and leaves 2, AddInts gives 3 and the error is still 2,
    // then 13 and 77 replace it. 'KERNEL32' without an extension reaches the same built-in
    // routines as 'kernel32.dll'.
    EXPECT_EQ(RunUnit(p,
                      "function FailWith(code: integer): integer; external 'kvsample.dll' name 'FailWith';\n"
                      "function AddInts(a, b: integer): integer; external 'kvsample.dll' name 'AddInts';\n"
                      "function GetLastError: integer; external 'kernel32.dll' name 'GetLastError';\n"
                      "procedure SetLastError(code: integer); external 'KERNEL32' name 'SetLastError';",
                      "begin Print(FailWith(2)); Print(GetLastError);"
                      " Print(AddInts(1, 2)); Print(GetLastError);"  // a call that sets none leaves it
                      " Print(FailWith(13)); Print(GetLastError);"
                      " SetLastError(77); Print(GetLastError); end;"),
              "");
    EXPECT_EQ(scripttest::Printed(), "-1\n2\n3\n2\n-1\n13\n77\n");
    // The value set by the script is the one the C++ side reads, so there is a single last error
    // for both.
    EXPECT_EQ(platform::GetLastError(), 77u);
}

// Where the system's C library lies.
std::string LibcPath()
{
    // The C library is already loaded into the process, so this adds a reference that dlclose
    // gives back. The path is copied into a string before that, as it belongs to the loader. A
    // failure gives an empty path, which the callers check for.
    void* handle = dlopen("libc.so.6", RTLD_NOW);
    if (!handle)
        return {};
    link_map* map = nullptr;
    const std::string path = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : "";
    dlclose(handle);
    return path;
}

// The system's libraries are out of a script's reach by any name: a shell
// command never runs, and nothing ends the program.
TEST_F(DllCalls, SystemLibrariesAreNeverReached)
{
    const std::string libc = LibcPath();
    // The rows below build on an absolute path in a system folder. An empty or unusual path would
    // make them test something else, so the test ends here.
    ASSERT_TRUE(libc.rfind("/lib", 0) == 0 || libc.rfind("/usr/lib", 0) == 0) << libc;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // The shell command in the rows would create this file, so its absence shows that no command
    // ran.
    const std::string marker = work.filePath("ran").toStdString();
    std::string up;  // from the scripts folder up to the root
    // Thirty steps are more than the folder is deep. Going up from the root stays at the root, so
    // the surplus does no harm and the path ends at the C library.
    for (int i = 0; i < 30; ++i)
        up += "../";
    struct Case {
        std::string Dll, Export, Parameters, Arguments;
    };
    const std::string touch = "('touch " + marker + "')";
    // The rows try the real name, the name without its version, a Windows style name, the absolute
    // path and a climbing path. If exit, abort or free were reached, the test process itself would
    // end or crash, so getting through the loop is part of the proof.
    const Case cases[] = {
        {"libc.so.6", "system", "(cmd: PChar)", touch},
        {"libc.so", "system", "(cmd: PChar)", touch},
        {"c.dll", "system", "(cmd: PChar)", touch},
        {libc, "system", "(cmd: PChar)", touch},
        {up + libc.substr(1), "system", "(cmd: PChar)", touch},
        {"libc.so.6", "exit", "(code: integer)", "(3)"},
        {"libc.so.6", "abort", "", ""},
        {"libc.so.6", "free", "(p: integer)", "(12345)"},
        {"libm.so.6", "abs", "(v: integer)", "(-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dll + " " + c.Export);
        TRAI2Program p(nullptr, &scripttest::Host());
        const std::string message =
            RunUnit(p, "function F" + c.Parameters + ": integer; external '" + c.Dll + "' name '" + c.Export + "';",
                    "begin Result := F" + c.Arguments + "; end;");
        // The message is searched for the library's name as the script wrote it, since the unit
        // and the line come before it.
        EXPECT_NE(message.find("Error loading library '" + c.Dll + "'"), std::string::npos) << message;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    }
}

TEST_F(DllCalls, ExternalDeclarationsWithVarArgumentsWriteBackIntoVariables)
{
    TRAI2Program p(nullptr, &scripttest::Host());
    // StoreInt sets i to 42 and Toggle makes b True. Accumulate returns the old total 42 and
    // leaves 42 + 2 + 8 = 52 in i. StoreSmall sets w to -2, so w + i prints 50. The value stored
    // for the expression i + 0 has no variable to go to, and i is still 52.
    EXPECT_EQ(RunUnit(p,
                      "procedure StoreInt(var x: integer; v: integer); external 'kvsample.dll' name 'StoreInt';\n"
                      "procedure Toggle(var b: boolean); external 'kvsample.dll' name 'Toggle';\n"
                      "function Accumulate(var total: integer; s: string; v: smallint): integer;"
                      " external 'kvsample.dll' name 'Accumulate';\n"
                      "procedure StoreSmall(var x: smallint; v: smallint); external 'kvsample.dll' name 'StoreSmall';",
                      "var i, old: integer; b: boolean; w: smallint; begin StoreInt(i, 42); Print(i); b := false;"
                      " Toggle(b); Print(b); old := Accumulate(i, 'xy', 8); Print(old); Print(i);"
                      " StoreSmall(w, -2); Print(w + i);"
                      // An expression instead of a variable changes nothing.
                      " StoreInt(i + 0, 5); Print(i); end;"),
              "");
    EXPECT_EQ(scripttest::Printed(), "42\nTrue\n42\n52\n50\n52\n");

    // A constant is no variable: the call is refused, and the constant stays.
    scripttest::Printed().clear();
    // The script catches the refusal itself, so RunUnit reports no error and the message is found
    // in the printed text.
    EXPECT_EQ(RunUnit(p,
                      "const K = 3;\n"
                      "procedure StoreInt(var x: integer; v: integer); external 'kvsample.dll' name 'StoreInt';",
                      "begin try StoreInt(K, 5); except on E: Exception do Print(E.Message); end; Print(K); end;"),
              "");
    EXPECT_EQ(scripttest::Printed(), "Constant 'K' cannot be assigned\n3\n");
}

TEST_F(DllCalls, ScriptErrorsNameTheFunctionAndTheLibrary)
{
    struct Case {
        const char* Declaration;
        const char* Message;
    };
    // The errors carry the exported name, 'Calls' or 'Missing', and not F, the name the script
    // uses for the function. A function declared by index is named by its number.
    const Case cases[] = {
        {"function F: string; external 'kvsample.dll' name 'Calls';",
         "Invalid type of result in call to function 'Calls'"},
        {"function F: boolean; external 'kvsample.dll' name 'Missing';",
         "Can't get proc address for function 'Missing'"},
        {"function F: integer; external 'kvsample.dll' index 4;", "Can't get proc address for function '#4'"},
        {"function F(d: double): integer; external 'kvsample.dll' name 'Calls';",
         "Invalid type of argument in call to function 'Calls'"},
        {"function F: integer; external 'gone.dll' name 'Calls';", "Error loading library 'gone.dll'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Declaration);
        TRAI2Program p(nullptr, &scripttest::Host());
        // The row with a double parameter needs an argument in the call and the others take none,
        // so the word in the declaration selects the body.
        const std::string body = std::strstr(c.Declaration, "double") ? "begin Result := F(1.5); end;"
                                                                      : "begin Result := F; end;";
        const std::string message = RunUnit(p, c.Declaration, body);
        // The text is searched for and not compared whole, because the unit and the line stand in
        // front of it. The next check covers that front part.
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
        EXPECT_EQ(message.rfind("Error in unit 'T' on line", 0), 0u) << message;
    }
}

std::string Relative(const std::string& from, const std::string& to)
{
    // Gives the way from a folder to a file, with ".." steps where the file lies outside the
    // folder.
    return QDir(QString::fromStdString(from)).relativeFilePath(QString::fromStdString(to)).toStdString();
}

// Copies of the sample in a folder of the program and in one outside it.
class LibraryFolders : public DllCalls {
protected:
    void SetUp() override
    {
        // The base has to run first. It saves the real folders, and its TearDown puts them back
        // after this class has set ScriptsFolder to a folder of its own.
        DllCalls::SetUp();
        ASSERT_TRUE(Own.isValid() && Outside.isValid());
        ScriptsFolder = Own.path().toStdString() + "/";
        ASSERT_TRUE(QDir(Own.path()).mkdir("sub"));
        for (const QString& to : {Own.filePath("libown.so"), Own.filePath("sub/libnested.so"),
                                  Outside.filePath("libaway.so")})
            ASSERT_TRUE(QFile::copy(QString::fromStdString(SampleFile), to));
        // The link lies in the own folder but its file does not, which tells a check of the real
        // place from a check of the name alone.
        ASSERT_TRUE(QFile::link(Outside.filePath("libaway.so"), Own.filePath("liblinked.so")));
    }

    // The error code a call of AddInts in Dll ends with; 0 when it gives 5.
    int CallAdd(const std::string& dll)
    {
        // -1 marks a call that went through but gave something other than 5, so it cannot be taken
        // for success or for an interpreter error.
        int code = 0;
        try {
            if (!SameValue(CallSample("AddInts", {varInteger, varInteger}, {Variant(2), Variant(3)}, varInteger,
                                      nullptr, dll),
                           Variant(5)))
                code = -1;
        } catch (const ERAI2Error& e) {
            code = e.Code;
            // A call that succeeds does not clear this text, so it is to be read right after a
            // failing call.
            LastMessage = e.Message;
        }
        return code;
    }

    // Both folders are removed together with the fixture object, along with the copies and links
    // in them.
    QTemporaryDir Own, Outside;
    std::string LastMessage;
};

TEST_F(LibraryFolders, OnlyTheProgramsFoldersLoad)
{
    const std::string outside = Outside.path().toStdString();
    const std::string own = Own.path().toStdString();
    const std::string libc = LibcPath();
    ASSERT_FALSE(libc.empty());
    // Gives the own folder an entry with the very name of the C library. 'libc.so.6' in the rows
    // is thus refused for where the link leads, while 'libm.so.6' is refused because no such entry
    // exists.
    ASSERT_TRUE(QFile::link(QString::fromStdString(libc), Own.filePath("libc.so.6")));

    struct Case {
        std::string Dll;
        int Code;
    };
    // The names that load show the rules: 'own.dll' in either case stands for libown.so, a
    // backslash separates folders, and an absolute path or one with ".." passes if it ends inside
    // the folder. 'away.dll' exists, but only in the other folder, so a plain name is not searched
    // for there.
    const Case cases[] = {
        {"own.dll", 0},
        {"OWN.DLL", 0},
        {"libown.so", 0},
        {"sub\\nested.dll", 0},
        {"sub/libnested.so", 0},
        {own + "/libown.so", 0},
        {own + "/sub/../libown.so", 0},
        // Leads elsewhere.
        {outside + "/libaway.so", ieLoadLibrary},
        {outside + "\\libaway.so", ieLoadLibrary},
        {"../" + Relative(own, outside + "/libaway.so"), ieLoadLibrary},
        {Relative(own, outside + "/libaway.so"), ieLoadLibrary},
        {"linked.dll", ieLoadLibrary},
        {"away.dll", ieLoadLibrary},
        {"/etc/passwd", ieLoadLibrary},
        {"", ieLoadLibrary},
        // The system's libraries, by path, by a link in the own folder and
        // by a plain name that the own folders do not have.
        {libc, ieLoadLibrary},
        {Relative(own, libc), ieLoadLibrary},
        {"libc.so.6", ieLoadLibrary},
        {"libm.so.6", ieLoadLibrary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dll);
        EXPECT_EQ(CallAdd(c.Dll), c.Code) << LastMessage;
    }
    // Called once more so that LastMessage belongs to this library. The two messages tell a name
    // that was not found from a file that was found in the wrong place.
    CallAdd("libm.so.6");
    EXPECT_EQ(LastMessage, "Error loading library 'libm.so.6': no such library in the library folders");

    CallAdd(outside + "/libaway.so");
    EXPECT_EQ(LastMessage, "Error loading library '" + outside + "/libaway.so': '" + outside +
                               "/libaway.so' leads outside the library folders");
}

// A library of the own folders loads only as a plug-in would: what another
// user wrote or could swap is refused, with the reason.
TEST_F(LibraryFolders, OwnLibrariesFollowThePluginRules)
{
    const std::string own = Own.path().toStdString();
    ASSERT_TRUE(QDir(Own.path()).mkdir("open"));
    // The mode is set after the copy, so the umask and the mode of the source have no say in it.
    // The lambda returns a value, so it uses EXPECT, as ASSERT would need a plain return.
    const auto copy = [&](const std::string& name, mode_t mode) {
        const QString to = Own.filePath(QString::fromStdString(name));
        EXPECT_TRUE(QFile::copy(QString::fromStdString(SampleFile), to));
        EXPECT_EQ(::chmod(to.toLocal8Bit().constData(), mode), 0);
        return to.toStdString();
    };
    copy("libfine.so", 0644);
    copy("libwide.so", 0666);
    copy("libgroup.so", 0664);
    copy("open/libinside.so", 0644);
    // Opened to everyone after the file is in place. The file itself is 0644, so the refusal below
    // comes from its folder.
    ASSERT_EQ(::chmod((own + "/open").c_str(), 0777), 0);
    struct Case {
        std::string Dll;
        std::string Reason; // empty: it loads
    };
    // The reason names the file or the folder that broke the rule, and for libinside.so that is
    // the folder. libgroup.so shows that write access for the group is enough to be refused.
    std::vector<Case> cases = {
        {"libfine.so", ""},
        {"libwide.so", "'" + own + "/libwide.so' is writable by group or others"},
        {"libgroup.so", "'" + own + "/libgroup.so' is writable by group or others"},
        {"open/libinside.so", "'" + own + "/open' is writable by group or others"},
    };
    // Only the superuser can give a file away.
    if (::geteuid() == 0) {
        // The mode is the same 0644 that lets libfine.so load, so the owner is the one thing that
        // differs. Without superuser rights this row is left out.
        const std::string theirs = copy("libtheirs.so", 0644);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        cases.push_back({"libtheirs.so", "'" + theirs + "' is not owned by you"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dll);
        // An empty reason stands for success, which CallAdd reports as 0. The whole message is
        // compared for the others.
        EXPECT_EQ(CallAdd(c.Dll), c.Reason.empty() ? 0 : int(ieLoadLibrary)) << LastMessage;
        if (!c.Reason.empty()) {
            EXPECT_EQ(LastMessage, "Error loading library '" + c.Dll + "': " + c.Reason);
        }
    }
    // An own folder anyone may write is refused as a whole.
    copy("libtop.so", 0644);
    // The library is an ordinary 0644 file, so the open folder alone is the cause.
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    EXPECT_EQ(CallAdd("libtop.so"), int(ieLoadLibrary));
    EXPECT_EQ(LastMessage, "Error loading library 'libtop.so': '" + own + "' is writable by group or others");
    ::chmod(own.c_str(), 0700);
    // With the folder closed again the same file loads, so the refusal before was not remembered.
    EXPECT_EQ(CallAdd("libtop.so"), 0) << LastMessage;
}

TEST_F(DllCalls, AHostRegistrationCallsThroughItsModuleHandle)
{
    std::string reason;
    // The library is loaded by the host and turned into a number that a registration can carry. A
    // failed load shows here as a handle that is not positive, with the reason in the failure
    // text.
    const int32_t handle = platform::ModuleToHandle(platform::LoadModule("kvsample.dll", OwnLibraryFolders(), reason));
    ASSERT_GT(handle, 0) << reason;
    TRAI2Adapter host;
    // The function becomes part of the adapter, so the script calls HostAdd without an "external"
    // declaration. The library's name goes along with the handle and turns up in the error below.
    host.DeclareDllFunction("", "HostAdd", handle, "kvsample.dll", "AddInts", -1, 2, {varInteger, varInteger},
                            varInteger);
    TRAI2Program p(nullptr, &host);
    EXPECT_EQ(RunUnit(p, "", "begin Result := HostAdd(20, 22); end;"), "");
    EXPECT_PRED2(SameValue, p.ResultValue, Variant(42));

    // After the release the registration still exists but its handle leads nowhere. The call ends
    // in an ordinary loading error, and the name in the registration is not used to load the
    // library again.
    platform::ReleaseModuleHandle(handle);
    EXPECT_NE(RunUnit(p, "", "begin Result := HostAdd(20, 22); end;").find("Error loading library 'kvsample.dll'"),
              std::string::npos);
}

TEST_F(DllCalls, MessageBoxGoesToTheInstalledServiceAndItsExceptionsComeBackPlain)
{
    // The box acts as the installed service while it lives, and the reset further down takes it
    // away.
    auto box = std::make_unique<kvtest::RecordingMessageBox>();
    // The text of the message selects what the service does, so one box covers the normal answer
    // and three kinds of exception.
    box->Respond = [](const kvtest::RecordingMessageBox::Shown& shown) -> int32_t {
        if (shown.Text == "convert")
            throw rtl::EConvertError("not a number");
        if (shown.Text == "script")
            throw ERAI2Error(ieUnitNotFound, -1, "U");
        if (shown.Text == "other")
            throw 42;
        return 6;
    };
    const std::string declaration =
        "function MessageBox(wnd: integer; text, caption: string; flags: integer): integer;"
        " external 'user32.dll' name 'MessageBoxA';";
    TRAI2Program p(nullptr, &scripttest::Host());
    EXPECT_EQ(RunUnit(p, declaration, "begin Result := MessageBox(0, 'Hello', 'Kelvarn', 4 + 32); end;"), "");
    EXPECT_PRED2(SameValue, p.ResultValue, Variant(6));
    // Ends the test if no box was shown, since the lines below read the first entry.
    ASSERT_EQ(box->Calls.size(), 1u);
    EXPECT_EQ(box->Calls[0].Owner, 0);
    EXPECT_EQ(box->Calls[0].Text, "Hello");
    EXPECT_EQ(box->Calls[0].Caption, "Kelvarn");
    // The script passes 4 + 32, and the service gets the sum as one number.
    EXPECT_EQ(box->Calls[0].Flags, 36u);

    // Any exception becomes a plain one with its message; interpreter
    // errors pass unchanged; other objects pass on.
    TArgs args;
    // From here on the calls are made directly, because a script run would wrap the error with its
    // unit and line. The texts change between the calls, and the argument kinds stay the same.
    args.Count = 4;
    args.Values = {Variant(0), Variant("convert"), Variant("c"), Variant(0)};
    const TKindArray kinds = TParamKinds{varInteger, varString, varString, varInteger}.ToArray();
    Variant result;
    try {
        CallDllByName("user32.dll", "MessageBoxA", -1, args, result, varInteger, kinds);
        // Reached when nothing was thrown. Without it the test would pass although the exception
        // was lost.
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        // The class has to be the base itself. A check by catch alone would also accept
        // EConvertError, which is what the service threw.
        EXPECT_EQ(e.ClassType(), rtl::Exception::StaticClass());
        EXPECT_EQ(e.Message, "not a number");
    }
    args.Values[1] = Variant("script");
    // The code and the message both survive, so a script error raised inside the service is still
    // recognised as one.
    EXPECT_EQ(ErrorOf([&] { CallDllByName("user32.dll", "MessageBoxA", -1, args, result, varInteger, kinds); }),
              std::make_pair(int(ieUnitNotFound), std::string("Unit 'U' not found")));
    args.Values[1] = Variant("other");
    EXPECT_THROW(CallDllByName("user32.dll", "MessageBoxA", -1, args, result, varInteger, kinds), int);
    // An exception is held aside on its way back through the routine. Nothing may be left over, or
    // a later call would raise an error that is not its own.
    EXPECT_EQ(platform::TakeRoutineException(), nullptr);

    // Without a service the box fails as Windows does for a bad window.
    box.reset();
    args.Values[1] = Variant("x");
    // The failure is told by the result 0 and the last error, and no exception is raised.
    CallDllByName("user32.dll", "MessageBoxA", -1, args, result, varInteger, kinds);
    EXPECT_PRED2(SameValue, result, Variant(0));
    EXPECT_EQ(platform::GetLastError(), 1400u);
}

} // namespace
