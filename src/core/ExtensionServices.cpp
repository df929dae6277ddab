#include "core/ExtensionServices.h"

namespace {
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

uint8_t FireScriptEvent(const std::string& Name, const TScriptArgs& Args)
{
    return g_scriptHost ? g_scriptHost->FireScriptEvent(Name, Args) : 0;
}

bool HasScriptProcedure(const std::string& Name)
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

int32_t CallConverse(int32_t Code, void* Data)
{
    if (g_pluginHost)
        g_pluginHost->CallConverse(Code, Data);
    return 0;
}
