// The script host without a network: loading the main script, the events
// with their context, nesting and waiting loads, the host variables, the
// used units and the statement pump. The scripts call a few test routines
// of their own (TestFire, TestLoad, TestFlag) and the stand-ins of
// support/ScriptStandIns.h, declared into the shared registry of this test
// program.
#include "extension/ScriptUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DdeSounds.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/RAI2All.h"
#include "rtl/Application.h"
#include "rtl/LiveObjects.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"
#include "support/RecordingOutput.h"
#include "support/ScriptStandIns.h"
#include "support/TestFiles.h"
#include "ui/ChatWindows.h"
#include "ui/FtmIRCSource.h"
#include "ui/KNickList.h"
#include "ui/ScriptContext.h"
#include "ui/SessionWidgets.h"
#include "ui/WindowTestSupport.h"
#include "utils/Global.h"

namespace {

// The host under test. The routines below are plain functions declared once for the whole program,
// so they cannot hold a host of their own and reach the current one through this pointer. They do
// not check it for null, so a script may call them only between the fixture's SetUp and TearDown.
TScriptHost* g_host = nullptr;
std::vector<std::string>& g_log = kvtest::ScriptLog();
// TestFire makes this window the active one before it fires (none: as it is).
QWidget* g_innerWindow = nullptr;
// What TestFlag answers. It stays False unless a test sets it, which makes "repeat until TestFlag"
// a loop that only something outside the script can end early.
bool g_flag = false;
// Counts the reads made while g_flag is False; the || in TestFlag skips the count once the flag is
// set. Tests compare it with the limit of 20000000 to tell a loop that was stopped from one that
// ran out by itself.
int g_flagReads = 0;

// Fires an event from inside a running one, which is how the tests get nesting. The script
// receives the inner event's answer as an Integer: 1 when the inner handler left handled True, 0
// when it did not.
void TestFire(Variant& r, TArgs& a)
{
    // The window is switched before the event fires, so that the inner event finds another context
    // than the outer one. It is not switched back here: an outer handler that still sees its own
    // chan afterwards owes that to the host.
    if (g_innerWindow)
        MainWindowLink()->SetActiveChild(g_innerWindow);
    r = Variant(int32_t(g_host->FireScriptEvent(VarToString(a.Values[0]), {})));
}
// Fires the event named first with the text given second.
void TestFireText(Variant& r, TArgs& a)
{
    r = Variant(int32_t(g_host->FireScriptEvent(VarToString(a.Values[0]), {VarToString(a.Values[1])})));
}
// The two False arguments ask for no announcement line and no confirmation. Called from a running
// script, this is the way into the waiting load: the host cannot replace the script whose
// statement is still being carried out.
void TestLoad(Variant&, TArgs& a) { g_host->LoadScript(VarToString(a.Values[0]), false, false); }
// Asks the host to stop the running scripts; answers 0.
void TestStop(Variant& r, TArgs&)
{
    // This only asks for the stop and then returns normally, so the calling statement goes on with
    // its remaining operands. The answer 0 lets a script put the call into a sum without changing
    // the result.
    g_host->StopScripts();
    r = Variant(int32_t(0));
}
// Gives up after many reads, so that a loop that never sees the flag ends.
void TestFlag(Variant& r, TArgs&) { r = Variant(g_flag || ++g_flagReads > 20000000); }

void DeclareTestRoutines()
{
    // The registry is shared by the whole test program while SetUp runs before each test, so this
    // flag keeps the routines from being declared a second time.
    static bool done = false;
    if (done)
        return;
    done = true;
    kvtest::DeclareScriptStandIns();
    TRAI2Adapter& a = SharedAdapter();
    // The number is the count of arguments, which must match the list of kinds after it and the
    // a.Values the routine reads. The last argument is the kind of the result; varEmpty there, as
    // for TestLoad, declares a routine without one.
    a.DeclareFunction("Test", "TestFire", TestFire, 1, {varEmpty}, varInteger);
    a.DeclareFunction("Test", "TestFireText", TestFireText, 2, {varEmpty, varEmpty}, varInteger);
    a.DeclareFunction("Test", "TestLoad", TestLoad, 1, {varEmpty}, varEmpty);
    a.DeclareFunction("Test", "TestFlag", TestFlag, 0, {}, varBoolean);
    a.DeclareFunction("Test", "TestStop", TestStop, 0, {}, varInteger);
}

// Gives each test a temporary folder, a profile, a host and reset globals. A test usually loads a
// script through Load, fires events at host_ and compares g_log. The globals are shared with the
// code under test, so a new one that scripts can change has to be reset in SetUp too.
class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeclareTestRoutines();
        ASSERT_TRUE(dir_.isValid());
        // ScriptsFolder is a global that the host reads, so the value found here is kept and put
        // back in TearDown; otherwise later tests would look into a folder that is already
        // deleted.
        previousScripts_ = ScriptsFolder;
        // The slash at the end is needed: file names are appended directly, here and in the paths
        // the tests expect.
        ScriptsFolder = Dir() + "Scripts/";
        rtl::ForceDirectories(ScriptsFolder);
        auto profile = std::make_unique<TUserProfile>();
        profile->LoadFromFile(Dir() + "Default.dat");
        // A successful load stores the script's name in the current profile, so a profile has to
        // be in place before the first load. It lies in the temporary folder's name space, apart
        // from any profile of the user.
        SetCurrentProfile(std::move(profile));
        host_ = std::make_unique<TScriptHost>();
        g_host = host_.get();
        g_log.clear();
        g_innerWindow = nullptr;
        g_flag = false;
        g_flagReads = 0;
        // These two stand behind the script variables handled and text. A script can assign them,
        // so a value left by one test would otherwise be the starting value of the next.
        ScriptHandled = 0;
        ScriptText.clear();
    }
    void TearDown() override
    {
        // The host goes first, while g_host, the profile and the scripts folder are still as it
        // knew them. Some tests have already reset it to watch it go; resetting an empty pointer
        // does nothing. The temporary folder is removed later still, when the fixture's members
        // are destroyed.
        host_.reset();
        g_host = nullptr;
        FreeCurrentProfile();
        ScriptsFolder = previousScripts_;
    }

    std::string Dir() const { return dir_.path().toStdString() + "/"; }
    // Writes a script into the scripts folder (or the given folder); its path.
    std::string Write(const std::string& name, const std::string& text, const std::string& folder = {})
    {
        // An empty folder stands for the scripts folder. No separator is added, so a folder given
        // here must end in a slash, as Dir() does.
        const std::string path = (folder.empty() ? ScriptsFolder : folder) + name;
        kvtest::WriteBytes(path, text);
        return path;
    }
    // Loads by bare name, so the host looks for the file in the scripts folder. A second call with
    // the same name overwrites the file, which lets a test replace the script's text while its
    // path stays the same. A failing assertion ends only this helper, and the test goes on after
    // it.
    void Load(const std::string& name, const std::string& text)
    {
        Write(name, text);
        ASSERT_TRUE(host_->LoadScript(name, false, false));
    }

    QTemporaryDir dir_;
    std::string previousScripts_;
    std::unique_ptr<TScriptHost> host_;
};

TEST_F(ScriptHost, LoadingRunsFinalizeAndInitializeAndStoresTheScriptInTheProfile)
{
    kvtest::RecordingOutput out;
    // A logs from both procedures, so the log shows when it starts and when it is replaced. B,
    // written further down, has no Finalize: either procedure may be missing.
    Write("a.ops", "unit A;\nprocedure Initialize; begin TestLog('init a'); end;\n"
                   "procedure Finalize; begin TestLog('fin a'); end;\nend.\n");
    ASSERT_TRUE(host_->LoadScript("a.ops", true, false));
    EXPECT_EQ(host_->ScriptFile(), ScriptsFolder + "a.ops");
    EXPECT_EQ(CurrentProfile()->ScriptFile(), "a.ops") << "a file of the scripts folder is stored by its bare name";
    EXPECT_TRUE(CurrentProfile()->UseScript());
    ASSERT_EQ(out.Lines.size(), 1u);
    EXPECT_EQ(out.Lines[0].Text, "* Script Loaded: " + ScriptsFolder + "a.ops");
    EXPECT_EQ(out.Lines[0].Kind, ltInfo);

    const std::string elsewhere = Write("b.ops", "unit B;\nprocedure Initialize; begin TestLog('init b'); end;\nend.\n",
                                        Dir());
    ASSERT_TRUE(host_->LoadScript(elsewhere, false, false));
    // The log has not been cleared since the first load, so it holds the full order: the old
    // script's Finalize runs before the new script's Initialize.
    EXPECT_EQ(g_log, (std::vector<std::string>{"init a", "fin a", "init b"}));
    EXPECT_EQ(CurrentProfile()->ScriptFile(), elsewhere) << "a file elsewhere is stored by its full path";
    EXPECT_EQ(out.Lines.size(), 1u) << "no announcement was asked for";

    // A compile error leaves the profile alone and runs no Initialize.
    Write("bad.ops", "unit Bad;\nprocedure Initialize; begin TestLog('init bad'); end;\n\nprocedure X(;\nend.\n");
    // Caught by hand instead of with EXPECT_THROW, because the error's fields are checked as well.
    // ADD_FAILURE covers the case that the load returns without raising.
    try {
        host_->LoadScript("bad.ops", false, false);
        ADD_FAILURE() << "no error raised";
    } catch (const ERAI2Error& e) {
        // The name is the one after "unit" in the source, "Bad", not the file name "bad.ops".
        EXPECT_EQ(e.UnitName, "Bad");
        // Lines count from 1 and the empty one counts: "unit Bad;" is 1, Initialize is 2, the
        // empty line is 3 and the broken "procedure X(;" is 4.
        EXPECT_EQ(e.Line, 4);
    }
    EXPECT_EQ(CurrentProfile()->ScriptFile(), elsewhere);
    EXPECT_EQ(g_log.back(), "init b");
}

TEST_F(ScriptHost, MissingOrRefusedScriptsChangeNothing)
{
    kvtest::RecordingOutput out;
    // A has only a Finalize, so any line in the log would show that the host had begun to let go
    // of it.
    Load("a.ops", "unit A;\nprocedure Finalize; begin TestLog('fin a'); end;\nend.\n");
    const std::string profileFile = CurrentProfile()->ScriptFile();

    EXPECT_FALSE(host_->LoadScript("gone.ops", true, true));
    ASSERT_EQ(out.Lines.size(), 1u);
    // The message repeats the name as it was asked for, not the full path in the scripts folder.
    EXPECT_EQ(out.Lines[0].Text, "* Error: Script Missing (gone.ops)");
    EXPECT_EQ(out.Lines[0].Kind, ltError);
    EXPECT_FALSE(host_->LoadScript("", true, true));
    EXPECT_EQ(out.Lines.size(), 1u) << "an empty name prints nothing";

    Write("b.ops", "unit B;\nend.\n");
    int asked = 0;
    // The comma expression counts the question and then answers no.
    host_->ConfirmScriptLoad = [&] { return ++asked, false; };
    EXPECT_FALSE(host_->LoadScript("b.ops", true, true));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(host_->ScriptFile(), ScriptsFolder + "a.ops");
    EXPECT_EQ(CurrentProfile()->ScriptFile(), profileFile);
    // The empty log shows that the question comes before A's Finalize: a refusal leaves the old
    // script running, not half shut down.
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(host_->LoadScript("b.ops", false, false)) << "only a confirmed load asks";
    EXPECT_EQ(asked, 1);
    // This load goes through without a question, and only now does A's Finalize run.
    EXPECT_EQ(g_log, std::vector<std::string>{"fin a"});
}

TEST(SameFolder, ComparesTheFolderPartsWithoutCase)
{
    // The comparison is of what is left after cutting at the last separator.
    // "/home/u/Scripts/a.ops" and "/home/u/Scripts/" both leave the same folder, while
    // ".../sub/a.ops" differs, as a folder inside another is not the same one. Two bare names both
    // leave an empty folder and so are equal. Slashes and backslashes both count as separators.
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"/home/u/Scripts/a.ops", "/home/u/Scripts/", true},
        {"/home/u/scripts/a.ops", "/home/u/Scripts/b.ops", true},
        {"/home/u/Scripts/sub/a.ops", "/home/u/Scripts/", false},
        {"C:\\Kelvarn\\Scripts\\a.ops", "c:\\kelvarn\\scripts\\", true},
        {"a.ops", "b.ops", true},
        {"/a/x", "/b/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameFolder(c.A, c.B), c.Same) << c.A << " | " << c.B;
}

TEST_F(ScriptHost, ProceduresGetAtMostTheArgumentsTheyDeclare)
{
    Load("m.ops", "unit M;\n"
                  "procedure OnStartup; begin TestLog('startup'); end;\n"
                  "procedure F1; begin TestLog('f1'); end;\n"
                  "procedure Two(A: string; B: Integer); begin TestLog(A + IntToStr(B)); end;\n"
                  "procedure Keys(Shift: Variant); begin TestLog(IntToStr(VarType(Shift))); end;\n"
                  "end.\n");
    // The procedure declares no parameter, so the one value passed is dropped. The answer is 0
    // because the handler leaves handled alone.
    EXPECT_EQ(host_->FireScriptEvent("OnStartup", {std::monostate{}}), 0);
    EXPECT_TRUE(host_->HasScriptProcedure("f1")) << "names match without case";
    host_->FireScriptEvent("f1", {std::string("sc")});
    // Two declares two parameters: 'x' and 3 are used and give "x3", while the third value is
    // dropped without an error.
    host_->FireScriptEvent("Two", {std::string("x"), int32_t(3), std::string("surplus")});
    host_->FireScriptEvent("Keys", {TScriptSet{5}});
    EXPECT_EQ(g_log, (std::vector<std::string>{"startup", "f1", "x3", std::to_string(int(varSet))}))
        << "a set argument arrives as a set value";
    // Too few arguments are treated differently from too many: with B missing, the host raises
    // ieNotEnoughParams and does not fill in a default.
    try {
        host_->FireScriptEvent("Two", {std::string("x")});
        ADD_FAILURE() << "a missing argument raised nothing";
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieNotEnoughParams);
    }
    // An event the script has no procedure for is the normal case, not an error. It answers 0, the
    // same as a handler that did not set handled.
    EXPECT_EQ(host_->FireScriptEvent("NoSuchProcedure", {int32_t(1)}), 0);
}

// A socket error goes as a Word: codes above 32767 stay positive.
TEST_F(ScriptHost, AWordArgumentArrivesUnsigned)
{
    Load("m.ops", "unit M;\n"
                  "procedure OnDisconnect(Server: Integer; WSError: Variant);\n"
                  "begin TestLog(IntToStr(Server) + ' ' + IntToStr(VarType(WSError)) + ' ' + IntToStr(WSError)); end;\n"
                  "procedure Declared(Server: Integer; WSError: Word); begin TestLog(IntToStr(WSError)); end;\n"
                  "end.\n");
    // The values lie on both sides of the signed 16-bit limit of 32767. Read as signed, 40000
    // would arrive as 40000 - 65536 = -25536 and 65535 as -1. The 18 in the expected text is the
    // kind VarType reports for the argument, so the kind is checked together with the value.
    for (const uint16_t error : {uint16_t(0), uint16_t(10061), uint16_t(40000), uint16_t(65535)}) {
        SCOPED_TRACE(error);
        g_log.clear();
        host_->FireScriptEvent("OnDisconnect", {int32_t(4), error});
        host_->FireScriptEvent("Declared", {int32_t(4), error});
        // WSError is a Variant in the first handler and a declared Word in the second, so both
        // ways of binding the argument are covered.
        EXPECT_EQ(g_log, (std::vector<std::string>{"4 18 " + std::to_string(error),
                                                   std::to_string(error)}));
    }
}

TEST_F(ScriptHost, HostVariablesReadAndWriteInAnyCase)
{
    ScriptText = "typed";
    DdeResult = "dde answer";
    CursorText = "word";
    Load("m.ops", "unit M;\nprocedure Ev; begin end;\nend.\n");
    wintest::WindowsFixture windows;
    TServer* s = windows.AddSession("irc.example.org");
    TWindow* query = windows.AddQuery(s, "partner");
    windows.Link.SetActiveChild(query->Form);
    // The handler is empty; the event is fired for its context. With the query active, user is
    // "partner" while chan and users are empty, and the short scripts below read those values.
    host_->FireScriptEvent("Ev", {});

    struct Case {
        const char* Name;
        // Kind and text are both compared, since the text alone would not tell the number 1002
        // from the string '1002', or a Boolean from its name.
        Variant Value;
    } cases[] = {
        {"TEXT", Variant("typed")},       {"DdeRes", Variant("dde answer")}, {"CursorText", Variant("word")},
        {"Chan", Variant("")},            {"USER", Variant("partner")},      {"Users", Variant("")},
        {"CurServer", Variant(s->Handle())}, {"HANDLED", Variant(false)},   {"suppress", Variant(false)},
        {"mnu_Channel", Variant(1002)},   {"MNU_nicklist", Variant(1003)},   {"mnu_query", Variant(1004)},
        {"Mnu_Chat", Variant(1005)},      {"MNU_STATUS", Variant(1006)},
    };
    for (const Case& c : cases) {
        // A short script that is just a name is evaluated as an expression, and its value is left
        // in ResultValue.
        host_->RunShortScript(c.Name);
        const Variant& got = host_->ShortScript().ResultValue;
        EXPECT_EQ(got.Kind(), c.Value.Kind()) << c.Name;
        EXPECT_EQ(VarToString(got), VarToString(c.Value)) << c.Name;
    }

    host_->RunShortScript("begin Handled := True; end;");
    EXPECT_EQ(ScriptHandled, 1);
    host_->RunShortScript("SUPPRESS");
    EXPECT_TRUE(VarToBoolean(host_->ShortScript().ResultValue)) << "handled and suppress are one variable";
    // Assigning the Integer 42 to a text variable converts it, so ScriptText becomes "42".
    // ScriptHandled is an integer in the host although scripts see a Boolean.
    host_->RunShortScript("begin Suppress := False; TeXt := 42; end;");
    EXPECT_EQ(ScriptHandled, 0);
    EXPECT_EQ(ScriptText, "42");
    // The context variables and the menu constants can be read but not assigned. Chan and Users
    // hold text, so for them the refusal cannot come from the kind of 'x'.
    for (const char* refused : {"chan", "Users", "CURSERVER", "MNU_QUERY"}) {
        EXPECT_THROW(host_->RunShortScript(std::string("begin ") + refused + " := 'x'; end;"), ERAI2Error) << refused;
    }
    EXPECT_EQ(ScriptUser, "partner");
    // The active window is taken back before the fixture destroys its windows at the end of the
    // test.
    windows.Link.SetActiveChild(nullptr);
}

TEST_F(ScriptHost, TheContextFollowsTheWindowThatWasActiveLast)
{
    Load("m.ops", "unit M;\nprocedure Ev; begin TestLog(IntToStr(curserver) + '|' + chan + '|' + user + '|' + users); end;\nend.\n");
    wintest::WindowsFixture windows;
    TServer* s = windows.AddSession("irc.example.org");
    TWindow* channel = windows.AddChannel(s, "#chan");
    auto* form = qobject_cast<TFrmChannel*>(channel->Form);
    ASSERT_TRUE(form && form->NickList);
    form->NickList->AddNick("@op", "", -1, -1, -1, nlOp, 0);
    form->NickList->AddNick("+voice", "", -1, -1, -1, nlVoice, 0);
    form->NickList->AddNick("plain", "", -1, -1, -1, nlNormal, 0);
    // Rows are in the order op, voice, plain, so index 1 selects "+voice". The script's user is
    // then "voice": the selected nick without its prefix.
    form->NickList->setCurrentIndex(form->NickList->model()->index(1, 0));
    // The session of a window as the script sees it.
    const auto id = [](QWidget* w) {
        auto* chat = qobject_cast<TFtmIRC*>(w);
        return std::to_string(chat && chat->Server() ? chat->Server()->Handle() : 0);
    };
    QWidget* query = windows.AddQuery(s, "partner")->Form;
    QWidget* dcc = windows.AddDccChat(s, "chatter")->Form;

    // Logged has the form curserver|chan|user|users. The channel fills all four, with one nick per
    // line in users. A query or a DCC chat gives its partner as user and no channel, a status
    // window gives only its session, and no window at all gives session 0 and empty texts.
    struct Case {
        QWidget* Window;
        std::string Logged;
    } cases[] = {
        {form, id(form) + "|#chan|voice|op\r\nvoice\r\nplain\r\n"},
        {query, id(query) + "||partner|"},
        {StatusWindowOf(s), id(StatusWindowOf(s)) + "|||"},
        {dcc, id(dcc) + "||chatter|"},
        {nullptr, "0|||"},
    };
    for (const Case& c : cases) {
        g_log.clear();
        windows.Link.SetActiveChild(c.Window);
        host_->FireScriptEvent("Ev", {});
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0], c.Logged);
    }

    // The users text follows the list's changes.
    windows.Link.SetActiveChild(form);
    // The active window does not change between the two events, so a users text kept from the
    // earlier one would still contain "plain" and lack "newbie".
    form->NickList->AddNick("newbie", "", -1, -1, -1, nlNormal, 0);
    form->NickList->RemoveNick("plain");
    g_log.clear();
    host_->FireScriptEvent("Ev", {});
    ASSERT_EQ(g_log.size(), 1u);
    // Searched for as a part, because the session and the selected nick in front of it are not
    // what is checked here.
    EXPECT_NE(g_log[0].find("|op\r\nvoice\r\nnewbie\r\n"), std::string::npos) << g_log[0];
    windows.Link.SetActiveChild(nullptr);
}

TEST_F(ScriptHost, ANestedEventKeepsTheOuterAnswerAndContext)
{
    // Outer sets handled True and Inner sets it False. Each event has its own answer: Inner
    // returns 0 to TestFire, yet Outer still finds handled True and itself answers 1.
    Load("m.ops", "unit M;\n"
                  "procedure Outer; begin\n  handled := True;\n  TestLog('inner answered ' + IntToStr(TestFire('Inner')));\n"
                  "  if handled then TestLog('outer kept ' + chan);\nend;\n"
                  "procedure Inner; begin handled := False; TestLog('inner sees ' + user); end;\n"
                  "end.\n");
    wintest::WindowsFixture windows;
    TServer* s = windows.AddSession("irc.example.org");
    TWindow* channel = windows.AddChannel(s, "#outer");
    windows.Link.SetActiveChild(channel->Form);
    // TestFire makes this query active, and it stays active after Inner ends. That chan is still
    // "#outer" in Outer's last line therefore comes from the restored context, not from the active
    // window.
    g_innerWindow = windows.AddQuery(s, "partner")->Form;
    EXPECT_EQ(host_->FireScriptEvent("Outer", {}), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"inner sees partner", "inner answered 0", "outer kept #outer"}));
    EXPECT_EQ(ScriptChan, "#outer");
    g_innerWindow = nullptr;
    windows.Link.SetActiveChild(nullptr);
}

// Events fired from inside a handler's compiled statements, from an
// expression the walker reads (an index in it) and from a loop it runs
// among them, into a handler that walks a loop of its own: each inner run
// leaves the outer one's reader and values where they were, in the runs
// that walk the body and in those that run it compiled.
TEST_F(ScriptHost, EventsInsideACompiledBodyLeaveItsReaderAndValues)
{
    // With T = 'ab', s is 'AB'. Inner answers 0, so i = 0 + 2 + Ord('A') - Ord('A') = 2, and the
    // loop fires for 2, 3 and 4 and leaves i at 5. Inner also has an s and a loop counter; if its
    // values reached Outer, the length, the character s[1] or the last line would come out
    // differently.
    Load("m.ops", "unit M;\n"
                  "procedure Inner(T: string); var s: string; k: Integer;\n"
                  "begin s := LowerCase(T); k := 0; while k < 2 do k := k + 1; TestLog('inner ' + s); end;\n"
                  "procedure Outer(T: string); var s: string; i: Integer;\nbegin\n"
                  "  s := UpperCase(T);\n"
                  "  TestFireText('Inner', 'First');\n"
                  "  i := TestFireText('Inner', 'Second') + Length(s) + Ord(s[1]) - Ord('A');\n"
                  "  while i < 5 do begin TestFireText('Inner', 'Loop' + IntToStr(i)); i := i + 1; end;\n"
                  "  TestLog('outer ' + s + ' ' + IntToStr(i));\n"
                  "end;\nend.\n");
    const std::vector<std::string> expected{"inner first", "inner second", "inner loop2", "inner loop3",
                                            "inner loop4", "outer AB 5"};
    for (int run = 0; run < 6; ++run) {
        g_log.clear();
        host_->FireScriptEvent("Outer", {std::string("ab")});
        EXPECT_EQ(g_log, expected) << "run " << run;
    }
}

TEST_F(ScriptHost, NestingStopsAtItsCap)
{
    // Deep calls itself without end and logs one 'd' per level, so the number of lines is the
    // depth reached. The event beyond the cap is dropped without an exception, and the levels
    // above it then finish normally.
    Load("m.ops", "unit M;\nprocedure Deep; begin TestLog('d'); TestFire('Deep'); end;\nend.\n");
    host_->FireScriptEvent("Deep", {});
    EXPECT_EQ(g_log.size(), size_t(TScriptHost::MaxEventDepth));
    // The depth is counted down again on the way out; if it were not, later events would reach the
    // cap too early.
    EXPECT_EQ(host_->EventDepth(), 0);
}

TEST_F(ScriptHost, ALoadWhileTheScriptRunsStopsItAndWaitsForTheOutermostCall)
{
    // B has to exist before A is loaded, since A's Initialize already asks for it.
    Write("b.ops", "unit B;\nprocedure Initialize; begin TestLog('init b'); end;\nend.\n");
    Load("a.ops", "unit A;\nprocedure Go; begin TestLoad('b.ops'); TestLog('after load'); end;\n"
                  "procedure Finalize; begin TestLog('fin a'); end;\n"
                  "procedure Initialize; begin TestLoad('b.ops'); TestLog('init a'); end;\nend.\n");
    // The load inside Initialize stopped it and waited for the first load to end.
    EXPECT_EQ(g_log, (std::vector<std::string>{"fin a", "init b"}));
    EXPECT_EQ(host_->ScriptFile(), ScriptsFolder + "b.ops");

    // This A has no Initialize, so it stays loaded until Go runs. B has no Finalize, so replacing
    // it logs nothing.
    Load("a.ops", "unit A;\nprocedure Go; begin TestLoad('b.ops'); TestLog('after load'); end;\n"
                  "procedure Finalize; begin TestLog('fin a'); end;\nend.\n");
    g_log.clear();
    host_->FireScriptEvent("Go", {});
    // 'after load' is missing because the load stops Go at its next statement. The waiting load is
    // finished before FireScriptEvent returns: A's Finalize and B's Initialize are already in the
    // log here.
    EXPECT_EQ(g_log, (std::vector<std::string>{"fin a", "init b"}));
    EXPECT_EQ(host_->ScriptFile(), ScriptsFolder + "b.ops");
}

// A stop ends the running event at its next statement, whatever the
// script's own handlers try, and the script runs as before afterwards. The
// loops end by themselves after many reads of TestFlag, so a stop that
// does not work fails instead of hanging.
TEST_F(ScriptHost, AStopEndsTheRunningScriptWhateverItsHandlersDo)
{
    struct Case {
        const char* Name;
        const char* Body;
        std::function<void()> Stop;
    };
    const std::function<void()> stop = [] { g_host->StopScripts(); };
    // Each body offers the stop a way to get lost: an except that catches everything, one that
    // names Exception, a finally that starts a loop of its own, an inner event that is stopped
    // first, or a load that stops the script as a side effect. 'caught', 'inner after' and 'after'
    // must all stay out of the log.
    const Case cases[] = {
        {"a bare loop", "repeat until TestFlag;", stop},
        {"a loop whose except goes on", "repeat try X := X + 1; except TestLog('caught'); end; until TestFlag;", stop},
        {"an except that catches Exception",
         "repeat try X := X + 1; except on E: Exception do TestLog(E.Message); end; until TestFlag;", stop},
        {"a finally that loops", "try repeat until TestFlag; finally repeat X := X + 1; until TestFlag; end;", stop},
        {"an inner event that loops too", "TestFire('Inner'); repeat until TestFlag;", stop},
        {"a load of another script", "repeat until TestFlag;", [] { g_host->LoadScript("b.ops", false, false); }},
    };
    Write("b.ops", "unit B;\nprocedure Initialize; begin TestLog('init b'); end;\nend.\n");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        Load("m.ops", std::string("unit M;\nvar X: Integer;\n"
                                  "procedure Inner; begin repeat until TestFlag; TestLog('inner after'); end;\n"
                                  "procedure Spin; begin ") +
                          k.Body + " TestLog('after'); end;\n"
                                   "procedure Ping; begin TestLog('pong'); end;\nend.\n");
        g_log.clear();
        g_flagReads = 0;
        // The timer is started before the event because FireScriptEvent does not return while the
        // script loops. It can fire only because running statements let waiting messages through.
        QTimer::singleShot(50, k.Stop);
        // A stop ends the event quietly, unlike Abort, which reaches the caller as an exception.
        EXPECT_NO_THROW(host_->FireScriptEvent("Spin", {}));
        EXPECT_LT(g_flagReads, 20000000) << "the loop ran to its own end";
        EXPECT_EQ(host_->EventDepth(), 0);
        EXPECT_FALSE(host_->Script().Running());
        // The one line allowed is B's Initialize, from the case that loads another script;
        // anything else was logged by a statement that ran after the stop.
        for (const std::string& line : g_log)
            EXPECT_TRUE(line == "init b") << line;
        // When the script was only stopped, m.ops is still loaded and Ping must answer, which
        // shows that the stop does not carry over to the next event. In the load case B has taken
        // its place and has no Ping, so its Initialize is checked instead.
        if (host_->ScriptFile() == ScriptsFolder + "m.ops") {
            g_log.clear();
            host_->FireScriptEvent("Ping", {});
            EXPECT_EQ(g_log, std::vector<std::string>{"pong"});
        } else {
            EXPECT_EQ(g_log, std::vector<std::string>{"init b"});
        }
    }
    // Nothing running: a stop changes nothing.
    host_->StopScripts();
    g_log.clear();
    // A stop remembered while nothing ran would end this short script before it logged.
    host_->RunShortScript("TestLog('short')");
    EXPECT_EQ(g_log, std::vector<std::string>{"short"});
}

// Mark has run often enough to run from what its first call learnt: a stop
// asked for in the statement that calls it ends the event before Mark's
// own statement.
TEST_F(ScriptHost, AStopIsHonouredAtTheFirstStatementOfABodyRunAgain)
{
    // Warm calls Mark(1) five times, which makes Y 5. In Go, TestStop asks for the stop and the
    // same statement then enters Mark(100). If Mark's own statement still ran, Y would be 105, so
    // the "5" from Report shows that the stop is looked at on entering the body and not only
    // between Go's statements.
    Load("m.ops", "unit M;\nvar X, Y: Integer;\n"
                  "function Mark(N: Integer): Integer;\nbegin\n  Y := Y + N;\nend;\n"
                  "procedure Warm; var i: Integer; begin for i := 1 to 5 do X := Mark(1); end;\n"
                  "procedure Go; begin X := TestStop + Mark(100); TestLog('after'); end;\n"
                  "procedure Report; begin TestLog(IntToStr(Y)); end;\nend.\n");
    host_->FireScriptEvent("Warm", {});
    EXPECT_NO_THROW(host_->FireScriptEvent("Go", {}));
    EXPECT_EQ(host_->EventDepth(), 0);
    host_->FireScriptEvent("Report", {});
    EXPECT_EQ(g_log, std::vector<std::string>{"5"});
}

// Each event starts from fresh locals, whatever the one before left in
// them, and a script loaded between two events decides what the second runs.
TEST_F(ScriptHost, EventsStartFreshAndFollowTheScriptLoadedLast)
{
    // The handler logs its locals before it sets them. Fresh ones give an empty S, 0 and 0, so the
    // first line is "00x". If the values stayed, the second event would log "x57y" instead of
    // "00y".
    const std::string a = "unit A;\n"
                          "procedure OnTest(T: string);\nvar S: string; N: Integer; R: array[1..2] of Integer;\n"
                          "begin\n  TestLog(S + IntToStr(N) + IntToStr(R[1]) + T);\n"
                          "  S := T; N := 5; R[1] := 7;\nend;\nend.\n";
    Load("a.ops", a);
    for (const char* text : {"x", "y", "z"})
        host_->FireScriptEvent("OnTest", {std::string(text)});
    EXPECT_EQ(g_log, (std::vector<std::string>{"00x", "00y", "00z"}));

    // B swaps the kinds in the locals' places, an Integer first and then a string; leftovers from
    // its own first run would give "9qby" instead of "0by". C has no locals, D has no OnTest and
    // so logs nothing, and the last row returns to A after all of them.
    const struct {
        const char* Name;
        std::string Text;
        std::vector<std::string> Log;
    } loads[] = {
        {"other locals at the same place",
         "unit B;\nprocedure OnTest(T: string);\nvar N: Integer; Q: string;\n"
         "begin\n  TestLog(IntToStr(N) + Q + 'b' + T);\n  N := 9; Q := 'q';\nend;\nend.\n",
         {"0bx", "0by"}},
        {"no locals", "unit C;\nprocedure OnTest(T: string);\nbegin\n  TestLog('c' + T);\nend;\nend.\n",
         {"cx", "cy"}},
        {"no such procedure", "unit D;\nprocedure Other;\nbegin\nend;\nend.\n", {}},
        {"the first again", a, {"00x", "00y"}},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.Name);
        // The same file name is used for each text, so the host cannot rely on the path to tell
        // one script from the next.
        Load("b.ops", l.Text);
        g_log.clear();
        for (const char* text : {"x", "y"})
            host_->FireScriptEvent("OnTest", {std::string(text)});
        EXPECT_EQ(g_log, l.Log);
        EXPECT_EQ(host_->HasScriptProcedure("OnTest"), !l.Log.empty());
    }
}

TEST_F(ScriptHost, AnArgumentAHandlerChangesStaysInThatCall)
{
    // Handlers that change their text parameter (also one passed by
    // reference, and one a nested event changes for itself); each event
    // runs several times, so frames made for an earlier one are used again.
    Load("m.ops", "unit M;\n"
                  "procedure OnText(T: string); begin TestLog('text ' + T); T := T + ' changed'; end;\n"
                  "procedure OnRef(var T: string); begin TestLog('ref ' + T); T := 'changed'; end;\n"
                  "procedure Outer(T: string); begin\n  T := T + '+';\n"
                  "  TestFireText('Inner', 'inner of ' + T);\n  TestLog('outer ' + T);\nend;\n"
                  "procedure Inner(T: string); begin TestLog('inner ' + T); T := 'clobbered'; end;\n"
                  "end.\n");
    // One argument list serves all rows and runs, so a handler's change that reached it would
    // appear in the next run's log, and the check after each row would find it.
    const TScriptArgs text{std::string("a line long enough to be kept apart from its handle")};
    const struct {
        const char* Event;
        std::vector<std::string> Log;
    } rows[] = {
        {"OnText", {"text " + std::get<std::string>(text[0])}},
        {"OnRef", {"ref " + std::get<std::string>(text[0])}},
        {"Outer",
         {"inner inner of " + std::get<std::string>(text[0]) + "+", "outer " + std::get<std::string>(text[0]) + "+"}},
    };
    // Outer appends '+' to its own T, passes that on, and Inner then overwrites its own copy.
    // Outer must still log its text with exactly one '+': "clobbered" would mean the nested call
    // shared its frame, and "++" in a later run that the frame was not filled anew.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Event);
        for (int k = 0; k < 3; ++k) {
            g_log.clear();
            host_->FireScriptEvent(row.Event, text);
            EXPECT_EQ(g_log, row.Log) << "run " << k;
        }
        EXPECT_EQ(std::get<std::string>(text[0]), "a line long enough to be kept apart from its handle");
    }
}

TEST_F(ScriptHost, EveryParameterAHandlerNamesGetsItsValue)
{
    // A parameter whose name the body never mentions gets no copy; one
    // named in any case, beside any punctuation, at the body's edges or
    // only in a string still gets its value, in every run.
    Load("m.ops", "unit M;\n"
                  "procedure OnA(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
                  "begin TestLog(user.Nick+'@'+User.Address+' '+CHANNEL+':'+text); end;\n"
                  "procedure OnB(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
                  "begin TestLog(Text) end;\n"
                  "procedure OnC(S: Integer; U: TIRCUser; C, T: string);\n"
                  "var Tx: string;\nbegin Tx := 'x'; TestLog(Tx + IntToStr(S)); end;\n"
                  "procedure OnD(S: Integer; U: TIRCUser; C, T: string);\n"
                  "begin TestLog(U.Nick + '/' + T);\nend;\n"
                  "end.\n");
    // The event receives a pointer to this object, so it has to outlive the calls below. Its
    // address itself contains an '@', which is why OnA's expected line has two of them.
    TIRCUser user("someone", "user@host.example.org", 0);
    const TScriptArgs args{int32_t(7), &user, std::string("#chan"),
                           std::string("a line long enough to be kept apart from its handle")};
    // OnA uses its parameters in other cases than declared, OnB has Text as the body's last word
    // before "end", and OnD uses single letters. In OnC only S is used: the local Tx merely begins
    // like the parameter T, and 'x' with S = 7 gives "x7".
    const struct {
        const char* Event;
        std::string Log;
    } rows[] = {
        {"OnA", "someone@user@host.example.org #chan:a line long enough to be kept apart from its handle"},
        {"OnB", "a line long enough to be kept apart from its handle"},
        {"OnC", "x7"},
        {"OnD", "someone/a line long enough to be kept apart from its handle"},
    };
    // The events are taken in turn within each run, so a frame used again has mostly served a
    // handler with other parameters in between.
    for (int k = 0; k < 3; ++k)
        for (const auto& row : rows) {
            SCOPED_TRACE(row.Event);
            g_log.clear();
            host_->FireScriptEvent(row.Event, args);
            EXPECT_EQ(g_log, std::vector<std::string>{row.Log}) << "run " << k;
        }
}

TEST_F(ScriptHost, TheProcedureLookUpFollowsReloads)
{
    // More names than the host keeps at hand, asked in turns, across loads
    // that remove some procedures and add others. The short names share one
    // place among the recent ones; so does each pair of the same length and
    // the same third and last letters, which differ in a middle letter only
    // (names of 4 to 7, 8 to 16 and more letters).
    const std::vector<std::string> names = {"E1",        "E2",        "E3",
                                            "E4",        "E5",        "E6",
                                            "OnJoin",    "OnJoxn",    "OnChanMsg",
                                            "OnChanMxg", "OnAVeryLongEventName", "OnAVeryLongEvxntName"};
    // Has lists, in the order of names, whether this load defines each one. A and B are
    // complements: for each similar pair one has the first name and the other the second, so an
    // answer kept from A would be wrong in every place for B. C then defines all twelve and D
    // none.
    const struct {
        const char* Text;
        std::vector<bool> Has;
    } loads[] = {
        {"unit A;\nprocedure E1; begin TestLog('a1'); end;\nprocedure E5; begin TestLog('a5'); end;\n"
         "procedure OnJoin; begin TestLog('aj'); end;\nprocedure OnChanMsg; begin TestLog('am'); end;\n"
         "procedure OnAVeryLongEventName; begin TestLog('al'); end;\nend.\n",
         {true, false, false, false, true, false, true, false, true, false, true, false}},
        {"unit B;\nprocedure E2; begin TestLog('b2'); end;\nprocedure E6; begin TestLog('b6'); end;\n"
         "procedure OnJoxn; begin TestLog('bj'); end;\nprocedure OnChanMxg; begin TestLog('bm'); end;\n"
         "procedure OnAVeryLongEvxntName; begin TestLog('bl'); end;\nend.\n",
         {false, true, false, false, false, true, false, true, false, true, false, true}},
        {"unit C;\nprocedure E1; begin TestLog('c1'); end;\nprocedure E2; begin TestLog('c2'); end;\n"
         "procedure E3; begin TestLog('c3'); end;\nprocedure E4; begin TestLog('c4'); end;\n"
         "procedure E5; begin TestLog('c5'); end;\nprocedure E6; begin TestLog('c6'); end;\n"
         "procedure OnJoin; begin TestLog('cj'); end;\nprocedure OnJoxn; begin TestLog('ck'); end;\n"
         "procedure OnChanMsg; begin TestLog('cm'); end;\nprocedure OnChanMxg; begin TestLog('cn'); end;\n"
         "procedure OnAVeryLongEventName; begin TestLog('cl'); end;\n"
         "procedure OnAVeryLongEvxntName; begin TestLog('co'); end;\nend.\n",
         std::vector<bool>(12, true)},
        {"unit D;\nprocedure Other; begin end;\nend.\n", std::vector<bool>(12, false)},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.Text);
        Load("m.ops", l.Text);
        // The first round asks right after the load, and the later ones ask again once other names
        // have been looked up in between. The question and the event must agree each time.
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < names.size(); ++i) {
                g_log.clear();
                EXPECT_EQ(host_->HasScriptProcedure(names[i]), l.Has[i]) << names[i];
                host_->FireScriptEvent(names[i], {});
                EXPECT_EQ(g_log.size(), l.Has[i] ? 1u : 0u) << names[i];
            }
    }
}

TEST_F(ScriptHost, AReloadedProcedureGetsItsOwnLocals)
{
    // The same procedure and frame layout, locals of other names: each load
    // runs with its own, whatever the frames kept from the load before.
    const struct {
        const char* Text;
        const char* Log;
    } loads[] = {
        {"unit A;\nprocedure Ev(T: string);\nvar a: string; b: Integer;\n"
         "begin a := LowerCase(T); b := Length(a); TestLog(a + IntToStr(b)); end;\nend.\n",
         "ab2"},
        {"unit B;\nprocedure Ev(T: string);\nvar c: string; d: Integer;\n"
         "begin c := UpperCase(T); d := Length(c) + 1; TestLog(c + IntToStr(d)); end;\nend.\n",
         "AB3"},
        {"unit C;\nprocedure Ev(T: string);\nvar b: Integer; a: string;\n"
         "begin a := T + T; b := Length(a); TestLog(a + IntToStr(b)); end;\nend.\n",
         "aBaB4"},
    };
    // The second round brings A back after C, so a script seen before is also loaded over the
    // frames of another one.
    for (int round = 0; round < 2; ++round)
        for (const auto& l : loads) {
            SCOPED_TRACE(l.Text);
            Load("m.ops", l.Text);
            for (int run = 0; run < 3; ++run) {
                g_log.clear();
                host_->FireScriptEvent("Ev", {std::string("aB")});
                EXPECT_EQ(g_log, std::vector<std::string>{l.Log}) << "run " << run;
            }
        }
}

TEST_F(ScriptHost, UsedUnitsComeFromTheScriptsFolderFoundWithoutCase)
{
    // This folder holds the main script and a HELPER.ops that doubles, while the Helper.ops in the
    // scripts folder returns 0. The expected "42" is 21 * 2, so the unit beside the main script is
    // taken before the one in the scripts folder, although its file name differs in case from the
    // name in "uses".
    const std::string folder = Dir() + "elsewhere/";
    rtl::ForceDirectories(folder);
    Write("HELPER.ops", "unit Helper;\nfunction Twice(X: Integer): Integer; begin Result := X * 2; end;\nend.\n", folder);
    Write("Helper.ops", "unit Helper;\nfunction Twice(X: Integer): Integer; begin Result := 0; end;\nend.\n");
    const std::string main = Write("main.ops", "unit Main;\nuses Helper;\nprocedure Ev; begin TestLog(IntToStr(Twice(21))); end;\nend.\n",
                                   folder);
    ASSERT_TRUE(host_->LoadScript(main, false, false));
    host_->FireScriptEvent("Ev", {});
    EXPECT_EQ(g_log, std::vector<std::string>{"42"});

    // The "x" is a mark that shows whether the source was written to. Done becomes True even for a
    // unit that is not found, while the source stays as it was.
    std::string source = "x";
    bool done = false;
    host_->ScriptGetUnitSource("Missing", source, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(source, "x") << "a missing unit gives no source";
    host_->ScriptGetUnitSource("../main", source, done);
    EXPECT_EQ(source, "x") << "a unit name is no path";
}

// More used units than the reader keeps read at once, each with a
// function at the same place in its text: every call runs its own unit's
// function, also once the units read first were dropped and read again.
TEST_F(ScriptHost, CallsIntoManyUnitsRunEachUnitsOwnFunction)
{
    // Counting from 10 to 33 keeps each number at two digits, so the units' texts have equal
    // length and their functions begin at the same place. The name of the unit is then what tells
    // them apart.
    constexpr int units = 24;
    std::string uses, calls, expected;
    for (int i = 10; i < 10 + units; ++i) {
        const std::string n = std::to_string(i);
        Write("U" + n + ".ops", "unit U" + n + ";\nfunction F" + n + "(X: Integer): Integer; begin Result := X + " +
                                     n + "; end;\nend.\n");
        uses += (uses.empty() ? "" : ", ") + ("U" + n);
        // With 0 as argument each function returns its own number, so the line must read "10 11
        // 12" and so on up to 33. A call that ended in another unit's function would show that
        // unit's number in its place.
        calls += "  s := s + IntToStr(F" + n + "(0)) + ' ';\n";
        expected += n + " ";
    }
    Load("m.ops", "unit Main;\nuses " + uses + ";\nprocedure Ev;\nvar s: string;\nbegin\n  s := '';\n" + calls +
                      "  TestLog(s);\nend;\nend.\n");
    for (int run = 0; run < 4; ++run) {
        g_log.clear();
        host_->FireScriptEvent("Ev", {});
        EXPECT_EQ(g_log, std::vector<std::string>{expected}) << "run " << run;
    }
}

// One script is loaded; the units it uses come with it. An event's
// procedure found in more than one of them runs once: the main unit's own,
// else that of the unit read last (a unit's own uses are read with it).
TEST_F(ScriptHost, AnEventDefinedInTwoUnitsRunsOnlyInTheOneReadLast)
{
    // Builds a unit's text. The event logs the unit's own name, so the log says directly which
    // definition ran.
    const auto unit = [](const std::string& name, bool withEvent, const std::string& uses = {}) {
        return "unit " + name + ";\n" + (uses.empty() ? "" : "uses " + uses + ";\n") +
               (withEvent ? "procedure OnJoin; begin TestLog('" + name + "'); end;\n" : "") + "end.\n";
    };
    Write("A.ops", unit("A", true));
    Write("B.ops", unit("B", true));
    Write("C.ops", unit("C", false, "B"));
    // In "C, A" the unit C brings B with it before A is read, so A is last and runs. In "A, C" the
    // unit B comes in through C after A, so B runs although Main does not name it. Main's own
    // procedure wins whatever it uses.
    const struct {
        std::string Main;
        std::string Runs;
    } cases[] = {
        {unit("Main", false, "A, B"), "B"},
        {unit("Main", false, "B, A"), "A"},
        {unit("Main", true, "A"), "Main"},
        {unit("Main", false, "C, A"), "A"},
        {unit("Main", false, "A, C"), "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Main);
        ASSERT_TRUE(host_->LoadScript(Write("main.ops", c.Main), false, false));
        g_log.clear();
        host_->FireScriptEvent("OnJoin", {});
        EXPECT_EQ(g_log, std::vector<std::string>{c.Runs});
    }
}

TEST_F(ScriptHost, ObjectsTheScriptLeftBehindGoWithIt)
{
    // Only objects with a later id than this are counted, so whatever earlier tests left alive
    // does not disturb the numbers.
    const rtl::TObjectId mark = rtl::LastObjectId();
    Load("a.ops", "unit A;\nvar Kept: Exception;\n"
                  "procedure Initialize; begin Kept := Exception.Create('left behind'); end;\nend.\n");
    ASSERT_EQ(rtl::LiveObjectsOf(rtl::TObjectOwner::Script, mark).size(), 1u);
    // The id is kept instead of a pointer, because it can still be looked up after the object is
    // freed; it then finds nothing.
    const rtl::TObjectId kept = rtl::LiveObjectsOf(rtl::TObjectOwner::Script, mark)[0];
    Load("b.ops", "unit B;\nend.\n");
    EXPECT_EQ(rtl::FindObject(kept), nullptr);
    EXPECT_TRUE(rtl::LiveObjectsOf(rtl::TObjectOwner::Script, mark).empty());

    // The object is stored nowhere and still lives when the short script ends. It belongs to the
    // script owner until the host frees it.
    host_->RunShortScript("Exception.Create('typed')");
    EXPECT_EQ(rtl::LiveObjectsOf(rtl::TObjectOwner::Script, mark).size(), 1u);
    host_.reset();
    EXPECT_TRUE(rtl::LiveObjectsOf(rtl::TObjectOwner::Script, mark).empty()) << "the host frees the rest when it goes";
}

// A script that is replaced takes its forms and data modules with it, and
// they run their OnDestroy while everything still lives; when the host
// itself goes, the program is gone first and no handler runs.
TEST_F(ScriptHost, AReplacedScriptsFormsAndModulesRunTheirOnDestroy)
{
    // The form, label and data module classes are not among the routines the fixture declares, so
    // the full set of bindings is needed before this script can be compiled.
    RegisterAllBindings();
    Load("a.ops", "unit A;\nvar F: TForm; D: TDataModule; L: TLabel;\n"
                  "procedure Gone(Sender: TObject);\nbegin\n"
                  "  TestLog('gone ' + TComponent(Sender).Name + ' ' + IntToStr(TComponent(Sender).ComponentCount));\n"
                  "end;\n"
                  "procedure Initialize;\nbegin\n  F := TForm.CreateNew(nil);\n  F.Name := 'Kept';\n"
                  "  L := TLabel.Create(F);\n  L.Parent := F;\n  F.OnDestroy := Gone;\n"
                  "  D := TDataModule.CreateNew(nil);\n  D.Name := 'Data';\n  D.OnDestroy := Gone;\nend;\nend.\n");
    g_log.clear();
    Load("b.ops", "unit B;\nend.\n");
    // The count 1 is the label L, still owned by the form, so OnDestroy runs before a form's
    // components are freed. The data module owns nothing and reports 0.
    EXPECT_EQ(g_log, (std::vector<std::string>{"gone Kept 1", "gone Data 0"}));
    g_log.clear();
    // B owns no form, but the log must stay empty also because no handler may be called once the
    // program is gone.
    host_.reset();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ScriptHost, StatementsLetWaitingMessagesRun)
{
    Load("m.ops", "unit M;\nprocedure Spin; begin repeat until TestFlag; end;\nend.\n");
    // The timer belongs to the same thread as the script, so it fires only if the host handles
    // waiting messages between statements. If it did not, TestFlag would end the loop at its limit
    // with g_flag still False, and the check below would fail without hanging.
    QTimer::singleShot(20, [] { g_flag = true; });
    host_->FireScriptEvent("Spin", {});
    EXPECT_TRUE(g_flag) << "the timer never ran while the script looped";
}

TEST_F(ScriptHost, AbortEndsTheEventWithoutALine)
{
    Load("m.ops", "unit M;\nprocedure Stop; begin handled := True; Abort; TestLog('after'); end;\nend.\n");
    // Abort leaves FireScriptEvent as EAbort, so the caller gets no answer even though handled was
    // set, and it has to catch the exception itself.
    EXPECT_THROW(host_->FireScriptEvent("Stop", {}), rtl::EAbort);
    EXPECT_TRUE(g_log.empty());
    // The depth returns to 0 also when the event is left through an exception.
    EXPECT_EQ(host_->EventDepth(), 0);
}

} // namespace
