// Every client function that has a result, called from a script with plain
// arguments of its documented parameter types, gives a value of the kind
// its documented result names: once with no session, once with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/IRCSocket.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "extension/RAI2All.h"
#include "extension/RAI2IRCScript.h"
#include "extension/RAI2ScriptMenus.h"
#include "extension/RAI2ScriptServers.h"
#include "reference/ScriptReference.h"
#include "rtl/Classes.h"
#include "rtl/System.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"

namespace {

// Functions a test cannot call, and why.
const std::map<std::string, std::string> NotCalled = {
    {"Prompt", "opens a modal input dialog"},
    {"PromptEx", "opens a modal input dialog"},
    {"hFile", "opens a modal file dialog"},
    {"Dir", "opens a modal file dialog"},
    {"sDir", "opens a modal folder dialog"},
};

// Arguments other than the plain ones, where those are refused by design.
const std::map<std::string, std::vector<std::string>> Arguments = {
    {"HasPluginByGUID", {"'{00000000-0000-0000-0000-000000000000}'"}},
    {"Random", {"10"}},
};

// What the calls name: the connection, and a channel and nick of it.
struct TPlace {
    int32_t Session = 0;
    std::string Channel, Nick;
};

// A plain value of a documented parameter type; a variable for a var one.
std::string PlainArgument(const reference::TParameter& p, int kind, const TPlace& at)
{
    if (kind & varByRef)
        return p.Type == "string" ? "vs" : p.Type == "Integer" ? "vi" : "?" + p.Type;
    if (p.Type == "Integer")
        return p.Name == "Server" || p.Name == "ID" ? std::to_string(at.Session) : "0";
    if (p.Type == "string")
        return "'" + (p.Name == "Channel" ? at.Channel : p.Name == "Nick" ? at.Nick : "") + "'";
    if (p.Type == "Boolean")
        return "False";
    if (p.Type == "Double")
        return "0.0";
    if (p.Type == "TDateTime" || p.Type == "any")
        return "0";
    return "?" + p.Type;
}

bool DerivesFrom(rtl::TClass cls, const std::string& name)
{
    for (; cls; cls = cls->Parent)
        if (rtl::SameText(cls->Name, name))
            return true;
    return false;
}

// Why Value does not have the kind Documented names; "" when it has.
std::string Mismatch(const Variant& value, const std::string& documented)
{
    static const std::map<std::string, TVarKind> plain = {
        {"Integer", varInteger}, {"Boolean", varBoolean}, {"string", varString},
        {"Double", varDouble},   {"TDateTime", varDate},  {"Byte", varByte},
    };
    const std::string got = VarTypeName(value.Kind());
    if (documented == "any")
        return "";
    if (const auto it = plain.find(documented); it != plain.end())
        return value.Kind() == it->second ? "" : "gave " + got;
    if (documented.size() < 2 || documented[0] != 'T')
        return "documents a result of no known kind";
    // A class: an object of it, or nil.
    if (value.Kind() != varObject)
        return "gave " + got;
    const rtl::TObject* obj = VariantToObject(value);
    if (obj && !DerivesFrom(obj->ClassType(), documented))
        return std::string("gave an object of ") + obj->ClassType()->Name;
    return "";
}

struct TFunction {
    const TRAI2Method* Method;
    reference::TSignature Signature;
};

// The three client sets' functions that have a result.
std::vector<TFunction> FunctionsWithResults(TRAI2Adapter& sets)
{
    RegisterIRCScriptBindings(sets);
    RegisterScriptMenusBindings(sets);
    RegisterScriptServersBindings(sets);
    std::vector<TFunction> out;
    for (int i = 0; i < sets.FunList.Count(); ++i) {
        const auto* m = static_cast<const TRAI2Method*>(sets.FunList[i]);
        reference::TSignature s = reference::ParseSignature(m->Signature ? m->Signature : "");
        for (size_t k = 0; k < s.Params.size(); ++k)
            if (s.Params[k].Type.empty())
                s.Params[k].Type = reference::KindName(m->ParamTypes[k] & ~varByRef);
        if (s.Result.empty() && m->ResultType != varEmpty)
            s.Result = reference::KindName(m->ResultType);
        if (!s.Result.empty())
            out.push_back({m, std::move(s)});
    }
    return out;
}

// The arguments of a call of F as a script writes them.
std::vector<std::string> ArgumentsOf(const TFunction& f, const TPlace& at)
{
    if (const auto it = Arguments.find(f.Method->Name); it != Arguments.end())
        return it->second;
    std::vector<std::string> out;
    for (size_t k = 0; k < f.Signature.Params.size(); ++k)
        out.push_back(PlainArgument(f.Signature.Params[k], f.Method->ParamTypes[k], at));
    return out;
}

// Whether a script calling F by name reaches an earlier unit's function.
bool Shadowed(const TRAI2Method& f)
{
    const TRAI2IdentiferList& list = SharedAdapter().FunList;
    for (int i = 0; i < list.Count(); ++i)
        if (const auto* m = static_cast<const TRAI2Method*>(list[i]); rtl::SameText(m->Name, f.Name) && m->Func)
            return m->Func != f.Func;
    return false;
}

// Runs Body as a function of a script unit.
void RunBody(TRAI2Program& p, const std::string& body)
{
    p.SetSource("unit T;\nfunction main: variant;\nvar vs: string; vi: Integer;\nbegin\n  vs := ''; vi := 0;\n  " +
                body + "\nend;\nend.\n");
    p.Execute();
}

// Each function's mismatch, called on At.
std::vector<std::string> Mismatches(const std::vector<TFunction>& functions, const TPlace& at)
{
    RegisterAllBindings();
    std::vector<std::string> found;
    for (const TFunction& f : functions) {
        if (NotCalled.count(f.Method->Name))
            continue;
        const std::vector<std::string> arguments = ArgumentsOf(f, at);
        std::string call = f.Method->Name;
        for (size_t k = 0; k < arguments.size(); ++k)
            call += (k ? ", " : "(") + arguments[k] + (k + 1 == arguments.size() ? ")" : "");
        TRAI2Program p;
        try {
            if (!Shadowed(*f.Method)) {
                RunBody(p, "Result := " + call + ";");
            } else {
                // Scripts reach the earlier unit's function of that name;
                // this one's is called as the interpreter calls it, with
                // the values the script gives its arguments.
                TArgs args;
                args.Count = int32_t(arguments.size());
                for (size_t k = 0; k < arguments.size(); ++k) {
                    RunBody(p, "Result := " + arguments[k] + ";");
                    args.Values[k] = p.ResultValue;
                }
                f.Method->Func(p.ResultValue, args);
            }
        } catch (const std::exception& e) {
            found.push_back(call + ": raised " + e.what());
            continue;
        }
        // Looked at while the program, which owns what it was handed, lives.
        if (const std::string why = Mismatch(p.ResultValue, f.Signature.Result); !why.empty())
            found.push_back(call + " -> " + f.Signature.Result + ": " + why);
    }
    return found;
}

TEST(ScriptResultKinds, EveryResultHasTheDocumentedKind)
{
    TRAI2Adapter sets;
    const std::vector<TFunction> functions = FunctionsWithResults(sets);
    ASSERT_GT(functions.size(), 100u);
    for (const auto& skipped : NotCalled) {
        const std::string& name = skipped.first;
        const std::string& why = skipped.second;
        const bool listed = std::any_of(functions.begin(), functions.end(),
                                        [&](const TFunction& f) { return f.Method->Name == name; });
        EXPECT_TRUE(listed) << name << " is skipped (" << why << ") but has no result";
    }
    {
        SCOPED_TRACE("no session");
        EXPECT_EQ(Mismatches(functions, {}), std::vector<std::string>{});
    }
    CreateServerList();
    TServer* server = AllServers->AddServer(nullptr);
    ASSERT_NE(server, nullptr);
    {
        SCOPED_TRACE("a session that is not connected");
        EXPECT_EQ(Mismatches(functions, {server->Handle(), {}, {}}), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a session in a channel");
        server->SetState(csLoggingOn);
        for (const char* line : {":irc.example.org 001 me :Welcome", ":me!u@h.example.org JOIN #a",
                                 ":irc.example.org 353 me = #a :@me +bob",
                                 ":irc.example.org 366 me #a :End of /NAMES list.",
                                 ":irc.example.org 324 me #a +kl key 5"})
            server->HandleLine(line);
        EXPECT_EQ(Mismatches(functions, {server->Handle(), "#a", "me"}), std::vector<std::string>{});
    }
    FreeServerList();
}

// The check itself tells the kinds apart, classes by descent.
TEST(ScriptResultKinds, TheCheckRefusesOtherKinds)
{
    const auto strings = std::make_unique<rtl::TStringList>();
    const rtl::TObjectId list = rtl::RegisterObject(strings.get());
    const struct {
        Variant Value;
        std::string Documented;
        bool Fits;
    } cases[] = {
        {Variant(int32_t(1)), "Integer", true},   {Variant(int32_t(1)), "string", false},
        {Variant(1.5), "Integer", false},         {Variant(std::string("1")), "Integer", false},
        {Variant(true), "Boolean", true},         {Variant(1.5), "TDateTime", false},
        {Variant::Object(0), "TIRCUser", true},   {Variant(int32_t(0)), "TIRCUser", false},
        {Variant::Object(list), "TStrings", true}, {Variant::Object(list), "TIRCServer", false},
        {Variant(true), "any", true},             {Variant(true), "Flag", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mismatch(c.Value, c.Documented).empty(), c.Fits)
            << c.Documented << ": " << Mismatch(c.Value, c.Documented);
}

} // namespace
