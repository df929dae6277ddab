/*
 * Keeps the two installed host pointers and routes the core's calls to them, answering zero, false
 * or null while the pointer is null. It also recycles two allocations made for script events: the
 * address text of a user object and one argument list. An event's list starts from
 * SpareScriptArgs, travels by move through FireScriptEvent and can come back through
 * KeepScriptArgs.
 */
#include "core/ExtensionServices.h"

#include <utility>

namespace {
// The pointers are not owned: replacing a host deletes nothing, and the old one goes back to the
// caller.
IScriptHost* g_scriptHost = nullptr;
IPluginHost* g_pluginHost = nullptr;
} // namespace

IScriptHost* SetScriptHost(IScriptHost* Host)
{
    IScriptHost* old = g_scriptHost;
    g_scriptHost = Host;
    return old;
}

IScriptHost* ScriptHost() { return g_scriptHost; }

IPluginHost* SetPluginHost(IPluginHost* Host)
{
    IPluginHost* old = g_pluginHost;
    g_pluginHost = Host;
    return old;
}

IPluginHost* PluginHost() { return g_pluginHost; }

namespace {
// An address's room, kept up to this size.
constexpr size_t MaxSpareAddress = 256;
thread_local std::string g_spareAddress;
} // namespace

// The move takes the spare's buffer, and assign then overwrites whatever text it still held. A
// longer address simply makes the string grow.
TIRCUser::TIRCUser(std::string_view nick, std::string_view address, int32_t level)
    : Nick(nick), Address(std::move(g_spareAddress)), Level(level)
{
    Address.assign(address);
}

TIRCUser::~TIRCUser()
{
    // The larger buffer wins: room for 100 replaces a spare of 40, while room for 300 is over the
    // limit and is freed with the user.
    if (Address.capacity() <= MaxSpareAddress && Address.capacity() > g_spareAddress.capacity())
        g_spareAddress = std::move(Address);
}

void OwnScriptArgs(TScriptArgs& Args)
{
    // The new string is complete before the assignment destroys the view inside the variant, so v
    // is still valid while it is read.
    for (TScriptArg& a : Args)
        if (const auto* v = std::get_if<std::string_view>(&a))
            a = std::string(*v);
}

namespace {
// One list is enough: events fire one at a time but for nesting, and a
// nested one just makes its own.
TScriptArgs g_spareArgs;
constexpr size_t MaxSpareArgs = 16;
} // namespace

TScriptArgs SpareScriptArgs() { return std::move(g_spareArgs); }

void KeepScriptArgs(TScriptArgs&& Args)
{
    // Clearing destroys the values but leaves the capacity, which the next test compares.
    Args.clear();
    if (Args.capacity() <= MaxSpareArgs && Args.capacity() > g_spareArgs.capacity())
        g_spareArgs = std::move(Args);
}

uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args)
{
    return g_scriptHost ? g_scriptHost->FireScriptEvent(Name, std::move(Args)) : 0;
}

bool HasScriptProcedure(std::string_view Name)
{
    return g_scriptHost && g_scriptHost->HasScriptProcedure(Name);
}

bool LoadScript(const std::string& FileName, bool Announce, bool Confirm)
{
    return g_scriptHost && g_scriptHost->LoadScript(FileName, Announce, Confirm);
}

IPluginCommand* FindPluginCommand(const std::string& Name)
{
    return g_pluginHost ? g_pluginHost->FindCommand(Name) : nullptr;
}

bool CallCommandHooks(TServer* Server, const std::string& Command, const std::string& Nick,
                      const std::string& Address, const std::string& Params)
{
    return g_pluginHost && g_pluginHost->CallCommandHooks(Server, Command, Nick, Address, Params);
}

bool CallNumericHooks(TServer* Server, int32_t Numeric, const std::string& Nick,
                      const std::string& Source, const std::string& Params)
{
    return g_pluginHost && g_pluginHost->CallNumericHooks(Server, Numeric, Nick, Source, Params);
}

void CallTransferHooks(const std::string& FileName, const std::string& PeerName)
{
    if (g_pluginHost)
        g_pluginHost->CallTransferHooks(FileName, PeerName);
}

// The host's result is dropped, so callers get 0 with or without a host.
int32_t CallConverse(int32_t Code, void* Data)
{
    if (g_pluginHost)
        g_pluginHost->CallConverse(Code, Data);
    return 0;
}
