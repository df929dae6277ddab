// The script unit "kelvIRCScript" without a connection: its 170 entries,
// the names it shares with other units, the time functions, the registry
// roots and the empty answers for ids that name no session.
#include "extension/RAI2IRCScript.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "core/IRCSocket.h"
#include "extension/RAI2All.h"
#include "extension/kelvIRCScript.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "utils/Global.h"
#include "utils/Version.h"

namespace {

// The unit's list as the client documents it: name, parameter kinds ("any"
// for an untyped one), and the kind of the result.
const char* const Documented =
    "SendMessage(any, any, any, any) -> Integer; PostMessage(any, any, any, any) -> Boolean; "
    "FlashTopic(Integer, string); ScrollTopic(Integer, string); DNS(Integer, string); "
    "GetFunctionNames() -> string; FunctionExists(string) -> Boolean; cline(Integer, string, string, string, Integer); "
    "GetPosition(Integer, string, string) -> Integer; AwayReason(Integer) -> string; AmAway(Integer) -> Boolean; "
    "IsPagerOn(Integer) -> Boolean; MatchHost(string, string) -> Boolean; MyHost(Integer) -> string; "
    "MyIP(Integer) -> string; GetUserInfo(Integer, string) -> TIRCUser; Cmd(Integer, string); SetTitle(string); "
    "SetCaption(Integer, string, string); UTC() -> TDateTime; NetBeats() -> string; GetNetBeats(any, Integer) -> string; "
    "Sleep(Integer); GetTickCount() -> Integer; GetSelectedUsers(Integer, string) -> string; "
    "GetChanUsers(Integer, string) -> string; GetChanUsersEx(Integer, string) -> string; GetChannels(Integer) -> string; "
    "GetIRCTime(Integer) -> Integer; Duration(Integer) -> string; Nserver(string, string, Integer); "
    "server(string, string, Integer); ServerEx(string, string, string, Integer); NServerEx(string, string, string, Integer); "
    "Say(string); Act(string); Msg(Integer, string, string); AMe(Integer, string); AMsg(Integer, string); "
    "ShortOS() -> string; OS() -> string; GetProfileFile(Integer) -> string; DCCChat(Integer, string); "
    "DCCSend(Integer, string, string); GetTopic(Integer, string) -> string; GetActiveWindowType() -> Integer; "
    "IsIP(string) -> Boolean; GetServerName(Integer) -> string; LongOS() -> string; NiceDate(any) -> string; Run(string); "
    "SetIcon(string); PluginDir() -> string; ProfileDir() -> string; ScriptDir() -> string; kelvIRCDir() -> string; "
    "GetTimeZone() -> string; GetTimeZoneLong() -> string; Raw(Integer, string); Quote(Integer, string); Halt(); "
    "Prompt(string) -> string; PromptEx(string, string, string) -> string; Echo(string, string, string, string, Integer); "
    "EchoEx(any, string, string, string, Integer); Write(string); GetCountry(string) -> string; "
    "GetMajorVersion() -> string; GetMinorVersion() -> string; GetBuildVersion() -> string; "
    "GetReleaseVersion() -> string; GetProfile() -> string; GetSysColors() -> Integer; Random(Integer) -> Integer; "
    "SendCTCPReply(string, string, string, Integer); GetBCol(any) -> string; GetBColPref(any) -> string; "
    "GetCol(any) -> string; FindWindow(string, string) -> Integer; SizeOf(any) -> Integer; "
    "GetWindowText(any, var string, Integer); ScanF(any, any, Integer) -> Integer; ScanFF(any, any, Integer) -> Integer; "
    "ScanR(any, any, Integer) -> Integer; ScanW(any, any, var Integer) -> Integer; ScanOR(any, any, Integer) -> Integer; "
    "ScanRX(any, any, var Integer) -> Integer; GetToken(any, Integer) -> string; GetTokenCnt(any) -> Integer; "
    "GetFirstToken(string) -> string; GetNextToken() -> string; GetRemainingTokens() -> string; "
    "StripNonAlpha(string) -> string; TitleCase(any) -> string; ReplaceSC(any, any, any, Boolean) -> string; "
    "ReplaceC(any, any, any) -> string; DeleteC(any, any) -> string; hFile(string, string, string) -> string; "
    "sDir(string, string) -> string; Dir(string, string, string) -> string; GetWinDir() -> string; "
    "GetSysDir() -> string; GetTmpDir() -> string; GetPCName() -> string; GetLanguage() -> string; "
    "GetWinVer() -> Integer; GetClipText() -> string; SetClipText(any) -> Boolean; GetUser() -> string; "
    "GetNetUser() -> string; ActiveServer() -> Integer; IsOp(Integer, string, string) -> Boolean; "
    "IsVoice(Integer, string, string) -> Boolean; IsSubop(Integer, string, string) -> Boolean; "
    "IsOn(Integer, string, string) -> Boolean; IsReg(Integer, string, string) -> Boolean; "
    "IsOwner(Integer, string, string) -> Boolean; Channel(string); Query(Integer, string); "
    "CTCP(Integer, string, string, string); Onotice(Integer, string, string); Me() -> string; "
    "Join(Integer, string, string); GetChanModes(Integer, string) -> string; GetchanLimit(Integer, string) -> Integer; "
    "GetChanKey(Integer, string) -> string; Ban(Integer, string, string, any); Kick(Integer, string, string, string); "
    "GetUserCount(Integer, string) -> Integer; GetOpCount(Integer, string) -> Integer; "
    "GetSubopCount(Integer, string) -> Integer; GetVoiceCount(Integer, string) -> Integer; "
    "GetNormalCount(Integer, string) -> Integer; GetOwnerCount(Integer, string) -> Integer; "
    "AddFavorite(string, string, string, Boolean); SPlay(string); Ignore(Integer, string, string, Integer); "
    "IgnoreMatch(Integer, string) -> Boolean; IgnoreMatchEx(Integer, string, string) -> Boolean; "
    "ServerISIRCX(Integer) -> Boolean; GetStyle() -> string; Close(string); CloseEx(Integer, string); "
    "minimize(string); minimizeEx(Integer, string); maximize(string); maximizeEx(Integer, string); restore(string); "
    "restoreEx(Integer, string); tile(); Cascade(); NewbieMode(Integer) -> Boolean; HasPluginByGUID(string) -> Boolean; "
    "HasPlugin(string) -> Boolean; DDE(any, string, string, string, string) -> string; "
    "IncludeTrailingBackslash(string) -> string; GetNetworkEx(Integer) -> string; GetNetwork(string) -> string; "
    "CreateNewKey(any, string) -> Integer; SetKeyValue(any, string, string, string) -> Integer; "
    "SetBinaryKeyValue(any, string, string, var string, Integer) -> Integer; "
    "QueryValue(any, string, string, string) -> string; DelValue(any, string, string) -> Integer; "
    "DelKey(any, string) -> Integer; FileSize(string) -> Integer; CreateHostmask(string, any) -> string; "
    "UnixTimeToDateTime(Double, Boolean) -> TDateTime; ByteSize(Integer) -> string; "
    "ForceDirectories(string) -> Boolean; AppTime() -> Integer.";

// One item of the list above in parsed form, laid out so that it can be compared with a registered
// method: Params holds the same kind codes that the adapter stores, varEmpty standing for "any".
struct Entry {
    std::string Name;
    std::vector<TVarKind> Params;
    // Empty for a procedure: the optional group does not match, and an unmatched group converts to
    // an empty string.
    std::string Result;
};

// Splits the list in two passes: the regular expression cuts out name, parameter text and result,
// then the inner loop cuts the parameter text at ", ". The order of the list is kept, because the
// registration test compares by index.
std::vector<Entry> DocumentedEntries()
{
    // Group 1 is the name, group 2 everything up to the first ")", group 3 the result when "->
    // Kind" follows. The "; " between items and the final "." match nothing and are skipped. For
    // "IsIP(string) -> Boolean" the groups are IsIP, string and Boolean.
    static const std::regex item(R"((\w+)\(([^)]*)\)(?: -> (\w+))?)");
    std::vector<Entry> r;
    // A named copy, since the regex iterators and their matches point into this string and it has
    // to outlive the loop.
    const std::string text = Documented;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it) {
        Entry e{(*it)[1], {}, (*it)[3]};
        std::string params = (*it)[2];
        // An empty parameter text skips the loop, so "UTC()" gets no parameters. For "Integer,
        // string" the first pass finds ", " at 7 and takes "Integer", the second starts at 9,
        // finds no separator, takes "string" and leaves by the break.
        for (size_t start = 0; !params.empty() && start <= params.size();) {
            size_t end = params.find(", ", start);
            const std::string p = params.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // A prefix test: rfind with position 0 can match at the start of the text and nowhere
            // else. "var string" gives byRef and, after 4 characters are cut, the type "string".
            const bool byRef = p.rfind("var ", 0) == 0;
            const std::string type = byRef ? p.substr(4) : p;
            // Both "any" and a misspelt type end up as varEmpty here; the check below tells them
            // apart.
            TVarKind kind = type == "Integer" ? varInteger
                            : type == "string" ? varString
                            : type == "Double" ? varDouble
                            : type == "Boolean" ? varBoolean
                                                : varEmpty;
            EXPECT_TRUE(kind != varEmpty || type == "any") << type;
            // By-reference is a flag combined with the kind, so "var Integer" has to equal
            // varByRef | varInteger in the registered ParamTypes.
            e.Params.push_back(byRef ? TVarKind(varByRef | kind) : kind);
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        r.push_back(std::move(e));
    }
    return r;
}

// Runs Body as a function on the shared registry; its result.
Variant RunBody(const std::string& body)
{
    // Called on each run, so a test does not depend on another one having registered the units
    // first.
    RegisterAllBindings();
    TRAI2Program p;
    // The body is pasted between begin and end of main, so it may hold several statements
    // separated by semicolons. What it assigns to Result comes back through ResultValue; a script
    // error leaves Execute as a C++ exception, which the tests below catch.
    p.SetSource("unit T;\nfunction main: variant;\nbegin\n  " + body + "\nend;\nend.\n");
    p.Execute();
    return p.ResultValue;
}
// For a single expression; the text is placed after "Result :=", so statements and procedure calls
// have to go through RunBody instead.
Variant Eval(const std::string& expression) { return RunBody("Result := " + expression + ";"); }
std::string EvalText(const std::string& expression) { return VarToString(Eval(expression)); }

// Compares the registration with the parsed list position by position, so an entry added, moved or
// respelt in one place has to be changed in the other as well.
TEST(IRCScriptBindings, RegistersTheDocumentedEntriesInOrder)
{
    const std::vector<Entry> documented = DocumentedEntries();
    // Both counts are asserted before the loop because it indexes the two lists up to 170; a
    // shorter list would be read past its end.
    ASSERT_EQ(documented.size(), 170u);
    // A fresh adapter instead of the shared registry: index 0 is then this unit's first entry,
    // with no other unit's functions in between.
    TRAI2Adapter a;
    RegisterIRCScriptBindings(a);
    ASSERT_EQ(a.FunList.Count(), 170);
    for (int i = 0; i < 170; ++i) {
        // The cast is not checked at run time; it relies on the function list holding TRAI2Method
        // objects.
        const auto* m = static_cast<const TRAI2Method*>(a.FunList[i]);
        const Entry& e = documented[size_t(i)];
        SCOPED_TRACE(e.Name);
        EXPECT_EQ(m->Name, e.Name);  // letter for letter
        // An assertion, since the loop below reads ParamTypes up to the documented number of
        // parameters.
        ASSERT_EQ(m->ParamCount, int(e.Params.size()));
        for (size_t k = 0; k < e.Params.size(); ++k)
            EXPECT_EQ(m->ParamTypes[k], e.Params[k]) << "parameter " << k;
        // The entries are registered without a result kind. The kind shows in the value a call
        // returns, which is what the next test looks at.
        EXPECT_EQ(m->ResultType, varEmpty);
        EXPECT_NE(m->Func, nullptr);
    }
    // Scripts may name the unit in "uses".
    EXPECT_NE(a.ExtUnitList.FindFirst("kelvIRCScript"), nullptr);
}

// The kind each built function gives, called in lower case (the
// interpreter matches names without regard to case); no session exists in
// this program, so every connection argument names none.
TEST(IRCScriptBindings, LowerCaseCallsReachTheFunctionsAndTheirResultKinds)
{
    struct Case {
        std::string Call;
        TVarKind Kind;
        std::string Text;  // the value as text; "*" for any
    };
    // The calls are written in odd case on purpose. 3661000 milliseconds are 3600 + 60 + 1
    // seconds, hence one of each unit. Ids without a session give the neutral value of the
    // function's kind: empty text, False, 0, or -1 for a position. The getircTIME row subtracts
    // first and compares afterwards, so its result is a Boolean.
    const Case cases[] = {
        {"duration(3661000)", varString, "1 hr 1 min 1 sec"},
        {"utc", varDate, "*"},
        {"unixtimetodatetime(0, true)", varDate, "*"},
        {"netbeats", varString, "*"},
        {"gettickcount", varInteger, "*"},
        {"apptime", varInteger, "*"},
        {"activeserver", varInteger, "0"},
        {"me", varString, ""},
        {"getfunctionnames", varString, ""},
        {"functionexists('join')", varBoolean, "False"},
        {"amaway(1)", varBoolean, "False"},
        {"awayreason(0)", varString, ""},
        {"getircTIME(12345) - gettickcount < 1000", varBoolean, "True"},
        {"myhost(7)", varString, ""},
        {"getservername(0)", varString, ""},
        {"serverisircx(0)", varBoolean, "False"},
        {"newbiemode(0)", varBoolean, "False"},
        {"getprofilefile(0)", varString, ""},
        {"getnetworkex(0)", varString, ""},
        {"getchannels(0)", varString, ""},
        {"getchanusers(4, '#a')", varString, ""},
        {"getopcount(0, '#a')", varInteger, "0"},
        {"isop(0, 'n', '#a')", varBoolean, "False"},
        {"getposition(0, '#a', 'n')", varInteger, "-1"},
        {"getstyle", varString, "None"},
        {"getactivewindowtype", varInteger, "5"},
        {"createhostmask('n!~u@h1.example.org', 12)", varString, "*!*@h?.example.org"},
        {"matchhost('n!*@*', 'n!u@h')", varBoolean, "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        // Evaluated once, so that kind and text are checked on the same value.
        const Variant v = Eval(c.Call);
        // The text alone would not do: the string "0" and the Integer 0 read the same once
        // converted.
        EXPECT_EQ(v.Kind(), c.Kind);
        // Clock values differ from run to run, so for them the kind is the whole check.
        if (c.Text != "*") {
            EXPECT_EQ(VarToString(v), c.Text);
        }
    }
    // Procedures on no session do nothing, the one that needs none neither.
    for (const char* call : {"Msg(0, '#x', 'y')", "Quote(5, 'QUIT')", "Raw(0, 'QUIT')", "Cmd(0, '/quit')",
                             "Join(0, '#x', '')", "SendCTCPReply('n', 'ping', '1', 0)", "Say('x')", "Act('x')",
                             "DNS(0, 'nick')", "Kick(0, '#x', 'n', 'r')",
                             "cline(0, '#x', '4', '4', 0)", "Ban(0, '#x', 'n', 2)", "Echo('4', '', '', 'x', 0)",
                             "EchoEx(99, '', 'x', 'y', 0)", "tile", "Cascade"})
        EXPECT_NO_THROW(RunBody(std::string(call) + "; Result := 1;")) << call;
    // A connection given as a text that is no number stops the script.
    EXPECT_THROW(Eval("AmAway('abc')"), rtl::Exception);
}

// Names this unit shares with the units registered before it: the first
// registration wins, so a script's Random is System's.
TEST(IRCScriptBindings, SharedNamesAreListedAndTheEarlierUnitWins)
{
    // Two adapters: one with this unit alone, to know its names, and one with the units together,
    // to count how often each of those names occurs there.
    TRAI2Adapter mine;
    RegisterIRCScriptBindings(mine);
    TRAI2Adapter all;
    RegisterBindings(all);
    std::vector<std::string> shared;
    for (int i = 0; i < mine.FunList.Count(); ++i) {
        const std::string& name = mine.FunList[i]->Name;
        int found = 0;
        // The unit's own entry is counted too, so 1 is the normal result and 2 or more means that
        // another entry has the same name. The comparison ignores case, as name lookup in scripts
        // does.
        for (int k = 0; k < all.FunList.Count(); ++k)
            found += rtl::SameText(all.FunList[k]->Name, name);
        // A constant or class of the same name counts as shared even when the function itself is
        // found just once.
        if (found > 1 || all.ConstList.FindFirst(name) || all.ClassList.FindFirst(name))
            shared.push_back(name);
    }
    // The full list is compared, so a new clash fails here with its name and has to be accepted on
    // purpose.
    EXPECT_EQ(shared, std::vector<std::string>{"Random"});
    // System's Random answers.
    EXPECT_EQ(EvalText("Random(1)"), "0");
    // Random(n) gives 0 to n - 1: Random(1) above can give nothing but 0, and this call has to
    // stay within 0 to 9.
    const int32_t r = VarToInteger(Eval("Random(10)"));
    EXPECT_TRUE(r >= 0 && r < 10) << r;
}

// The time zone is set for the call; the original comes back afterwards.
class ZoneScope {
public:
    // Changes the environment of the whole process, hence the restoring destructor. tzset is
    // needed after the change so that the C library's time functions take up the new zone.
    explicit ZoneScope(const char* tz)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // outlive a change of that variable.
        if (const char* old = std::getenv("TZ"))
            old_ = old, hadOld_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        // A variable that was not set is removed again instead of being set to an empty text,
        // which would be a different state.
        if (hadOld_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    // Tells "was not set" from "was set to an empty text"; old_ is empty in both cases.
    bool hadOld_ = false;
};

// Runs under fixed zones, so the expected texts do not depend on the machine's own setting.
TEST(IRCScriptBindings, TimeFunctions)
{
    // In this notation the sign counts westward, so "KST-9" is nine hours ahead of UTC. That is
    // why Unix time 0 reads 09:00 when the local form is asked for, and why Now - UTC comes to 9
    // hours.
    ZoneScope zone("KST-9");
    struct Case {
        std::string Call;
        std::string Expected;
    };
    // Duration takes milliseconds and drops units that are zero: 694861000 is 604800 + 86400 +
    // 3600 + 60 + 1 seconds, while 999 holds no full second and gives an empty text. GetNetBeats
    // adds one hour to the given time and scales the day to 1000: 23:00 becomes midnight, "@000";
    // 12:00 becomes 13:00, and 13 / 24 * 1000 is 541.67 with two decimals; 22:30 becomes 23:30,
    // "@979.2" with one.
    const Case cases[] = {
        {"Duration(3661000)", "1 hr 1 min 1 sec"},
        {"Duration(7200000)", "2 hrs"},
        {"Duration(999)", ""},
        {"Duration(694861000)", "1 wk 1 day 1 hr 1 min 1 sec"},
        {"Duration(1209600000 + 2 * 86400000 + 120000)", "2 wks 2 days 2 mins"},
        {"Duration(-5000)", ""},
        {"GetNetBeats(EncodeTime(23, 0, 0, 0), 0)", "@000"},
        {"GetNetBeats(EncodeTime(11, 0, 0, 0), 0)", "@500"},
        {"GetNetBeats(EncodeTime(12, 0, 0, 0), 2)", "@541.67"},
        {"GetNetBeats(EncodeDate(2004, 1, 5) + EncodeTime(22, 30, 0, 0), 1)", "@979.2"},
        {"NiceDate(EncodeDate(2004, 1, 5))", "Monday, 5 January 2004"},
        {"NiceDate(EncodeDate(1999, 12, 31) + 0.75)", "Friday, 31 December 1999"},
        {"FormatDateTime('yyyy-mm-dd hh:nn', UnixTimeToDateTime(0, True))", "1970-01-01 00:00"},
        {"FormatDateTime('yyyy-mm-dd hh:nn', UnixTimeToDateTime(0, False))", "1970-01-01 09:00"},
        {"FormatDateTime('yyyy-mm-dd hh:nn:ss', UnixTimeToDateTime(1073297045.0, True))", "2004-01-05 10:04:05"},
        {"GetTimeZone", "KST"},
        {"GetTimeZoneLong", "KST"},
        {"IntToStr(Round((Now - UTC) * 24))", "9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalText(c.Call), c.Expected) << c.Call;
    // Nested in the first scope. It is destroyed first and puts KST-9 back, then the outer one
    // restores the original, so the order of the two declarations matters. Under GDT the short
    // name is given as BST, the long one as the zone is set.
    ZoneScope gdt("GDT0");
    EXPECT_EQ(EvalText("GetTimeZone"), "BST");
    EXPECT_EQ(EvalText("GetTimeZoneLong"), "GDT");
}

// Sleep lets the event loop run: a timer due within the wait fires inside
// it; Sleep(0) and a negative wait make one pass.
TEST(IRCScriptBindings, SleepRunsTheEventLoop)
{
    // The zero timer can fire only when events are processed, so it shows that even a wait of 0 or
    // -5 reaches the event loop.
    for (int wait : {0, -5, 50}) {
        SCOPED_TRACE(wait);
        bool fired = false;
        // The callback writes to a local by reference, so it has to run before this pass of the
        // loop ends; the script below gives it that chance.
        QTimer::singleShot(0, [&] { fired = true; });
        RunBody("Sleep(" + std::to_string(wait) + "); Result := 1;");
        EXPECT_TRUE(fired);
    }
    bool late = false;
    // Not due when Sleep begins. It fires only if events are still handled during the wait, with
    // 300 ms leaving ample room for the 30.
    QTimer::singleShot(30, [&] { late = true; });
    RunBody("Sleep(300); Result := 1;");
    EXPECT_TRUE(late);
}

// Registry roots arrive as numbers of 2^31 and more.
TEST(IRCScriptBindings, RegistryRootsAreReadWiderThan32Bits)
{
    using kelvscript::RegistryRoot;
    // 2147483649 is 2^31 + 1, one more than 2^31, the smallest value a signed 32-bit Integer
    // cannot hold; scripts therefore carry it as a Double.
    EXPECT_EQ(RegistryRoot(Variant(2147483649.0)), rtl::HKEY_CURRENT_USER);
    EXPECT_EQ(RegistryRoot(Variant(2147483648.0)), rtl::HKEY_CLASSES_ROOT);
    // The same root as a negative Integer: -2147483646 + 2^32 is 2147483650, the unsigned value of
    // HKEY_LOCAL_MACHINE.
    EXPECT_EQ(RegistryRoot(Variant(int32_t(-2147483646))), rtl::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegistryRoot(Variant(std::string("2147483649"))), rtl::HKEY_CURRENT_USER);
    EXPECT_EQ(RegistryRoot(Variant(int32_t(0))), 0u);
    // Just outside the accepted range on both sides: 4294967296 is 2^32, one above the largest
    // unsigned 32-bit value, and -2147483649 is one below the smallest signed one. 1.5 is within
    // the range but not a whole number.
    for (const Variant& bad : {Variant(4294967296.0), Variant(1.5), Variant(-2147483649.0)})
        EXPECT_THROW(RegistryRoot(bad), rtl::Exception) << VarToString(bad);
    EXPECT_THROW(RegistryRoot(Variant(std::string("HKCU"))), rtl::Exception);
}

} // namespace

// Runs Body as a function with the variables S, N (Integer) and D (string).
static Variant RunWithLocals(const std::string& body)
{
    // Same steps as RunBody. The declared variables are the difference: a "var" parameter needs a
    // variable that the call can write back to.
    RegisterAllBindings();
    TRAI2Program p;
    p.SetSource("unit T;\nfunction main: variant;\nvar s, n: Integer; d: string;\nbegin\n  " + body +
                "\nend;\nend.\n");
    p.Execute();
    return p.ResultValue;
}

// The text functions as scripts call them: Start variables are set, texts
// are converted, and the tokenizer line is the client's.
TEST(IRCScriptBindings, TextFunctionsFromScripts)
{
    struct Case {
        const char* Body;
        const char* Expected;
    };
    // The scan rows print length@position: in 'say hello' the match "hello" has 5 characters and
    // starts at 5. Without a match ScanW sets s to 0, while ScanRX leaves it one past the end, 4
    // for 'abc'. The number given to GetToken is a character position: character 3 of 'a,b,c'
    // starts "b". In the last row GetRemainingTokens shows the rest, inner blanks included,
    // without using it up, so the GetNextToken calls still give two, three and then an empty text.
    const Case cases[] = {
        {"s := 1; n := ScanW('say hello', 'h*o', s); Result := IntToStr(n) + '@' + IntToStr(s);", "5@5"},
        {"s := 1; n := ScanW('say', 'x', s); Result := IntToStr(n) + '@' + IntToStr(s);", "0@0"},
        {"s := -1; n := ScanRX('x12Y', 'y$', s); Result := IntToStr(n) + '@' + IntToStr(s);", "1@4"},
        {"s := 1; n := ScanRX('abc', 'z', s); Result := IntToStr(n) + '@' + IntToStr(s);", "0@4"},
        {"Result := ScanF(12345, 3, 1);", "3"},
        {"Result := GetToken('a,b,c', 3) + IntToStr(GetTokenCnt('a,b,c'));", "b3"},
        {"Result := TitleCase('hELLO wORLD') + DeleteC('a-b-c', '-') + ReplaceC('a.b', '.', '_');", "Hello Worldabca_b"},
        {"Result := ReplaceSC('aXbx', 'x', '-', True) + StripNonAlpha('a b!1');", "a-b-ab1"},
        {"Result := SizeOf('a long text') + SizeOf(1);", "32"},
        {"Result := IsIP('10.0.0.1') and not IsIP('irc.example.org');", "True"},
        {"Result := GetCountry('.de');", "Germany"},
        {"Result := ByteSize(1000);", "1000 Bytes"},
        {"Result := GetFirstToken('  one two  three') + '|' + GetRemainingTokens + '|' + GetNextToken + '|' + "
         "GetNextToken + '|' + GetNextToken + '|';",
         "one|two  three|two|three||"},
    };
    // Each body runs in a program of its own, so s, n and d do not carry over from one row to the
    // next.
    for (const Case& c : cases)
        EXPECT_EQ(VarToString(RunWithLocals(c.Body)), c.Expected) << c.Body;
}

// The registry functions over the test store, the roots given as the
// scripts' HKEY constants.
TEST(IRCScriptBindings, RegistryRoundTripInTheStore)
{
    RegisterAllBindings();
    // The quotes belong to the script text. The doubled backslash is C++ spelling; the script sees
    // a single one.
    const char* key = "'Software\\ScriptTest'";
    // Fills the key into each %K of the expression and evaluates it. The loop ends because the key
    // itself contains no %K.
    auto run = [&](const std::string& expression) {
        std::string e = expression;
        for (size_t at; (at = e.find("%K")) != std::string::npos;)
            e.replace(at, 2, key);
        return EvalText(e);
    };
    // The steps up to the second DelKey build on each other and must stay in this order.
    EXPECT_EQ(run("QueryValue(HKEY_CURRENT_USER, %K, 'Name', 'none')"), "none");
    EXPECT_EQ(run("DelValue(HKEY_CURRENT_USER, %K, 'Name')"), "0");
    // The query above has already made the key, so this also shows that creating an existing key
    // reports 1.
    EXPECT_EQ(run("CreateNewKey(HKEY_CURRENT_USER, %K)"), "1");
    EXPECT_EQ(run("SetKeyValue(HKEY_CURRENT_USER, %K, 'Name', 'value one')"), "1");
    EXPECT_EQ(run("QueryValue(HKEY_CURRENT_USER, %K, 'Name', 'none')"), "value one");
    EXPECT_EQ(run("DelValue(HKEY_CURRENT_USER, %K, 'Name')"), "1");
    EXPECT_EQ(run("QueryValue(HKEY_CURRENT_USER, %K, 'Name', 'gone')"), "gone");
    EXPECT_EQ(run("DelKey(HKEY_CURRENT_USER, %K)"), "1");
    // The key went with the call before, so there is nothing left to delete and the answer is 0.
    EXPECT_EQ(run("DelKey(HKEY_CURRENT_USER, %K)"), "0");
    // QueryValue made the key it did not find.
    EXPECT_EQ(run("QueryValue(HKEY_LOCAL_MACHINE, %K, 'x', 'd')"), "d");
    {
        // Looks into the store directly instead of through a script function, since another
        // QueryValue would make the key itself.
        rtl::TRegistry reg;
        reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.KeyExists("Software\\ScriptTest"));
    }

    // Binary data: never more than the text holds, nothing for a negative size.
    EXPECT_EQ(VarToString(RunWithLocals("d := 'abc'; Result := SetBinaryKeyValue(HKEY_CURRENT_USER, " + std::string(key) +
                                  ", 'Bin', d, 100);")),
              "1");
    EXPECT_EQ(VarToString(RunWithLocals("d := 'abc'; Result := SetBinaryKeyValue(HKEY_CURRENT_USER, " + std::string(key) +
                                  ", 'Neg', d, -1);")),
              "0");
    // No root is set here, so this relies on the class starting at HKEY_CURRENT_USER, where the
    // two scripts above wrote. The false keeps OpenKey from creating the key: it was deleted
    // earlier, so finding it shows that SetBinaryKeyValue made it again.
    rtl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\ScriptTest", false));
    EXPECT_EQ(reg.GetDataSize("Bin"), 3);
    // Larger than the three bytes expected, so that a longer stored value would show in the
    // returned count.
    char bytes[8] = {};
    EXPECT_EQ(reg.ReadBinaryData("Bin", bytes, sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_FALSE(reg.ValueExists("Neg"));
    // A root that is no number stops the script.
    EXPECT_THROW(run("CreateNewKey('HKCU', %K)"), rtl::Exception);
}

// Uses real files below the test home for the size and folder functions, then compares the folder
// and version functions with the client's own globals.
TEST(IRCScriptBindings, FilesAndFolders)
{
    const std::string dir = rtl::FromQString(kvtest::TestHome()) + "/filesize";
    ASSERT_TRUE(rtl::ForceDirectories(dir));
    // An empty file is needed beside a full one, to tell size 0 from the -1 given for a missing
    // file or a folder.
    const std::string empty = dir + "/empty.txt", full = dir + "/full.txt";
    std::FILE* f = std::fopen(empty.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
    // Binary mode writes the text unchanged, so the size is exactly its 5 characters.
    f = std::fopen(full.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("12345", f);
    std::fclose(f);
    const struct {
        std::string Call, Expected;
    } cases[] = {
        {"FileSize('" + dir + "/missing.txt')", "-1"},
        {"FileSize('" + empty + "')", "0"},
        {"FileSize('" + full + "')", "5"},
        {"FileSize('" + dir + "')", "-1"},
        {"ForceDirectories('" + dir + "/a/b')", "True"},
        {"IncludeTrailingBackslash('x')", "x\\"},
        {"IncludeTrailingBackslash('x\\')", "x\\"},
        {"GetWinDir + GetSysDir", ""},
        {"IntToStr(GetWinVer) + ShortOS + OS + LongOS", "0UnknownUnknownUnknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalText(c.Call), c.Expected) << c.Call;
    // Depends on the loop above, where the ForceDirectories row created both levels.
    EXPECT_TRUE(rtl::DirectoryExists(dir + "/a/b"));
    // The functions give the folder without a closing delimiter, so it is taken off the global
    // before comparing.
    EXPECT_EQ(EvalText("ScriptDir"), rtl::ExcludeTrailingPathDelimiter(ScriptsFolder));
    EXPECT_EQ(EvalText("ProfileDir"), rtl::ExcludeTrailingPathDelimiter(ProfilesFolder));
    EXPECT_EQ(EvalText("PluginDir"), rtl::ExcludeTrailingPathDelimiter(PluginsFolder));
    // The program's folder differs between builds, so just its form is checked: not empty and
    // without a closing slash.
    const std::string exe = EvalText("kelvIRCDir");
    EXPECT_FALSE(exe.empty());
    EXPECT_NE(exe.back(), '/');
    // Release comes before build in the file version, so the parts have to be joined in this
    // order.
    EXPECT_EQ(EvalText("GetMajorVersion + '.' + GetMinorVersion + '.' + GetReleaseVersion + '.' + GetBuildVersion"),
              GetFileVersion());
}

// Run hands a URL to the opener and a program its arguments; no shell
// reads the text.
TEST(IRCScriptBindings, RunGoesTheRunCommandsWay)
{
    // Declared before the installer, so it is destroyed after it and outlives the time in which it
    // is installed.
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    RunBody("Run(' (www.example.org) '); Run('mytool $(x) a;b|c'); Run('   '); Result := 1;");
    EXPECT_EQ(launcher.URLs, std::vector<std::string>{"http://www.example.org"});
    // Asserted, because the next line reads the first entry of Args.
    ASSERT_EQ(launcher.Programs, std::vector<std::string>{"mytool"});
    EXPECT_EQ(launcher.Args[0], (std::vector<std::string>{"$(x)", "a;b|c"}));
}

// The clipboard outlasts a single script run, so the calls below see what the earlier ones left
// there.
TEST(IRCScriptBindings, ClipboardAndHalt)
{
    EXPECT_EQ(EvalText("SetClipText('from a script')"), "True");
    EXPECT_EQ(EvalText("GetClipText"), "from a script");
    // An empty text is refused with False and the former content stays, as the next line shows.
    EXPECT_EQ(EvalText("SetClipText('')"), "False");
    EXPECT_EQ(EvalText("GetClipText"), "from a script");
    // Halt ends the script with the silent abort: nothing after it runs.
    EXPECT_THROW(RunBody("Result := 1; Halt; Write('not reached'); Result := 2;"), rtl::EAbort);
}

// The tokenizer line is the client's one line: a server line handled while
// the script waits replaces it, GetToken is not touched.
TEST(IRCScriptBindings, AServerLineReplacesTheTokenizerLine)
{
    // Has no connection; the line is handed to it directly, as if it had arrived from a server.
    TIRCSocket connection;
    // Queued before the script starts but run inside its Sleep, so the line arrives after
    // GetFirstToken and before GetNextToken.
    QTimer::singleShot(0, [&] { connection.HandleLine(":irc.example.org NOTICE tester :hello there"); });
    // "one" comes from the script's own text. After the wait the next token is the first word of
    // the server line, not "two". GetToken works on the text it is given, and character 3 of 'a,b
    // c' starts "b c".
    EXPECT_EQ(VarToString(RunWithLocals("d := 'a,b c'; Result := GetFirstToken('one two three'); Sleep(50); "
                                        "Result := Result + '|' + GetNextToken + '|' + GetToken(d, 3);")),
              "one|:irc.example.org|b c");
    // A second program goes on where the first stopped: the tokenizer line belongs to the process,
    // not to a script run.
    EXPECT_EQ(EvalText("GetNextToken + '|' + GetRemainingTokens"), "NOTICE|tester :hello there");
}
