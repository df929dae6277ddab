/*
 * Gives scripts a view of the open connections and of the program's version. Lists and objects are
 * built afresh for each call, filled with copies and handed over through NewObjectResult, so a
 * script that changes them does not change the connection.
 */
#include "extension/RAI2ScriptServers.h"

#include <memory>
#include <string>

#include "core/ServerList.h"
#include "extension/IRCServers.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Bind.h"
#include "utils/Version.h"

using namespace bind;

namespace {

const char* const Unit = "ScriptServers";

// Answers 0 while there is no server list, which also keeps the loop in ServerLines from
// dereferencing a null AllServers.
int ServerCount() { return AllServers ? AllServers->Count() : 0; }

// A new list with one line per connection, in list order.
template <class Line>
void ServerLines(Variant& r, TArgs& a, Line line)
{
    // Held by a unique_ptr until the hand-over, so the list is freed if building a line throws.
    auto list = std::make_unique<rtl::TStringList>();
    for (int i = 0; i < ServerCount(); ++i)
        list->Add(line(*AllServers->GetServer(i)));
    NewObjectResult(std::move(list), a, r);
}

void GetServers(Variant& r, TArgs& a)
{
    // The handle is written as decimal text; converted back to a number, it is the ID that
    // GetServer takes.
    ServerLines(r, a, [](const TServer& s) { return std::to_string(s.Handle()); });
}
void GetServerCount(Variant& r, TArgs&) { r = Variant(int32_t(ServerCount())); }
void GetServerNames(Variant& r, TArgs& a)
{
    // Line i belongs to the same connection as line i of GetServers, provided the server list has
    // not changed between the two calls.
    ServerLines(r, a, [](const TServer& s) { return rtl::LowerCase(s.Host); });
}

// Nil for 0 and for a handle no live connection has.
void GetServer(Variant& r, TArgs& a)
{
    const int32_t id = ArgInt(a, 0);
    // The test covers both id and AllServers, so FindServer is reached only with a list and a
    // number other than 0.
    TServer* s = id != 0 && AllServers ? AllServers->FindServer(id) : nullptr;
    if (!s) {
        ObjectToVariant(nullptr, r);
        return;
    }
    auto server = std::make_unique<TIRCServer>();
    server->ID = id;
    server->Address = rtl::LowerCase(s->Host);
    server->Port = s->Port;
    NewObjectResult(std::move(server), a, r);
}

void RunForm(Variant& r, TArgs&) { ObjectToVariant(nullptr, r); }

// A part that is no whole number raises the integer conversion's error.
void GetVersion(Variant& r, TArgs& a)
{
    // If one of the four conversions raises, the half-filled object is freed and the result is not
    // set.
    auto version = std::make_unique<TVersionInfo>();
    version->Major = rtl::StrToInt(GetVersionMajor());
    version->Minor = rtl::StrToInt(GetVersionMinor());
    version->Release = rtl::StrToInt(GetVersionRelease());
    version->Build = rtl::StrToInt(GetVersionBuild());
    NewObjectResult(std::move(version), a, r);
}

const TRAI2FunctionRow Functions[] = {
    {"GetServers", GetServers, 0, {}, varEmpty, "-> TStringList"},
    {"GetServerCount", GetServerCount, 0, {}, varEmpty, "-> Integer"},
    {"GetServerNames", GetServerNames, 0, {}, varEmpty, "-> TStringList"},
    {"GetServer", GetServer, 1, {varInteger}, varEmpty, "ID -> TIRCServer"},
    {"RunForm", RunForm, 1, {varString}, varEmpty, "Name -> TObject"},
    {"GetVersion", GetVersion, 0, {}, varEmpty, "-> TVersionInfo"},
};

} // namespace

void RegisterScriptServersBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareExternalUnit(Unit);
    adapter.DeclareFunctions(Unit, Functions);
}
