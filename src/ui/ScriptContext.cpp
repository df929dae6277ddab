/*
 * Defines the script context's globals. The session is looked up by handle at each call, giving
 * null for handle 0 or without a server list.
 */
#include "ui/ScriptContext.h"

#include "core/ServerList.h"
#include "ui/Echoes.h"

int32_t ScriptServerId = 0;
std::string ScriptChan;
std::string ScriptUser;
std::string CursorText;

TServer* ScriptServer()
{
    return ScriptServerId && AllServers ? AllServers->FindServer(ScriptServerId) : nullptr;
}

void SetScriptServer(TServer* Server) { ScriptServerId = Server ? Server->Handle() : 0; }

TServer* TScriptContext::ActiveServer() { return FindActiveServer(); }
