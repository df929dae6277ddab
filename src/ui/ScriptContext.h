// The script context the chat windows set before they run a configured
// command (a double click on a nick or a channel) or fire an event: the
// session, channel and user it is about, and the word last found under the
// pointer. The dollar substitutions of the core read it through
// TScriptContext, which the window services install.
#pragma once

#include <cstdint>
#include <string>

#include "core/Identifiers.h"

class TServer;

// The session as its handle (0 for none): a session freed meanwhile is
// found no more.
extern int32_t ScriptServerId;
extern std::string ScriptChan;
extern std::string ScriptUser;
// The word under the pointer when the console's menu opened: the URL every
// item of the URL menu acts on.
extern std::string CursorText;

// The live session of ScriptServerId, or null.
TServer* ScriptServer();
void SetScriptServer(TServer* Server);

class TScriptContext : public IIdentifierContext {
public:
    TServer* ActiveServer() override;
    TServer* ScriptServer() override { return ::ScriptServer(); }
    std::string ScriptChan() override { return ::ScriptChan; }
    std::string ScriptUser() override { return ::ScriptUser; }
};
