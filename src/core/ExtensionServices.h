// What the core asks of the script host and the plug-in host. Both hosts
// live above the core; at start-up the front installs them here. While none
// is installed (and while no script or plug-in is loaded) every entry point
// reports "not handled": no event is handled, no hook consumes a line, no
// plug-in command exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rtl/System.h"

class TServer;

// The script object of a user handed to an event: the caller makes one per
// call, fills it and frees it after the call.
class TIRCUser : public rtl::TObject {
    RTL_CLASS(TIRCUser, rtl::TObject)
public:
    TIRCUser() = default;
    // The address takes the room the last user of this thread left, so that
    // an event's user need not allocate.
    TIRCUser(std::string_view nick, std::string_view address, int32_t level);
    ~TIRCUser() override;
    TIRCUser(const TIRCUser&) = delete;
    TIRCUser& operator=(const TIRCUser&) = delete;

    std::string Nick;
    std::string Address; // user@host
    int32_t Level = 0;
};

// A set value of a script event (bit n: the element of ordinal n), such as
// the held keys and buttons of OnInput.
struct TScriptSet {
    uint32_t Bits = 0;
    bool operator==(const TScriptSet&) const = default;
};

// One argument of a script event. A session goes as its integer handle
// (TServer::Handle); a user as a TIRCUser the caller owns; a uint16_t as a
// Word; a text the caller keeps using as a string_view of it, valid for the
// call only.
using TScriptArg = std::variant<std::monostate, bool, int32_t, double, std::string, TIRCUser*, TScriptSet, uint16_t,
                                std::string_view>;
using TScriptArgs = std::vector<TScriptArg>;

// Turns the viewed texts of Args into texts of their own: for a host that
// keeps the arguments past the call.
void OwnScriptArgs(TScriptArgs& Args);
// An empty argument list with the room of one an event handed back, so
// that firing an event need not allocate one.
TScriptArgs SpareScriptArgs();
// Keeps Args' room for the next SpareScriptArgs; the values go now.
void KeepScriptArgs(TScriptArgs&& Args);

class IScriptHost {
public:
    virtual ~IScriptHost() = default;

    // Runs the main script's procedure Name with Args when it has one and
    // returns the script's handled mark (non-zero: skip the default
    // treatment); 0 when there is no script or no such procedure. The
    // texts of Args are taken over, not copied.
    virtual uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args) = 0;
    // The main script has a procedure of that name.
    virtual bool HasScriptProcedure(std::string_view Name) = 0;
    // Loads FileName (resolved against the scripts folder) as the main
    // script; False when nothing was loaded.
    virtual bool LoadScript(const std::string& FileName, bool Announce, bool Confirm) = 0;
    // Ends every running script call at its next statement.
    virtual void StopScripts() {}
};

// A slash command a plug-in registered.
class IPluginCommand {
public:
    virtual ~IPluginCommand() = default;
    virtual std::string Name() const = 0;
    // Runs the plug-in's procedure; Args is valid only for the call.
    virtual void Execute(TServer* Server, const char* Args) = 0;
};

class IPluginHost {
public:
    virtual ~IPluginHost() = default;

    // The plug-in command of that name (without case); null when none.
    virtual IPluginCommand* FindCommand(const std::string& Name) = 0;
    // Every loaded plug-in's command hook, in load order; True when one of
    // them consumed the line (all are still called).
    virtual bool CallCommandHooks(TServer* Server, const std::string& Command,
                                  const std::string& Nick, const std::string& Address,
                                  const std::string& Params) = 0;
    // The same for the numeric hook.
    virtual bool CallNumericHooks(TServer* Server, int32_t Numeric, const std::string& Nick,
                                  const std::string& Source, const std::string& Params) = 0;
    // Every loaded plug-in's transfer hook for a finished file transfer.
    virtual void CallTransferHooks(const std::string& FileName, const std::string& PeerName) = 0;
    // Every loaded plug-in's Converse export with (Code, Data); always 0.
    virtual int32_t CallConverse(int32_t Code, void* Data) = 0;
};

// Converse codes the core and the windows send (the key blocks are in
// ui/KeyCodes.h).
constexpr int32_t CV_SETTINGSCHANGED = 0x9083;
constexpr int32_t CV_DCCSENDDONE = 0x908F;
constexpr int32_t CV_TREECLICK = 0x9093;

// The block of CV_DCCSENDDONE; valid during the call only.
struct TDccSendDoneBlock {
    const char* Nick;
    const char* Path;
    uint32_t FileSize; // low 32 bits
    uint32_t Speed;    // average bytes per second last shown; 0 when none
};

// Installs a host (nullptr removes it); returns the one it replaces.
IScriptHost* SetScriptHost(IScriptHost* Host);
IScriptHost* ScriptHost();
IPluginHost* SetPluginHost(IPluginHost* Host);
IPluginHost* PluginHost();

// The entry points the core calls; each forwards to the installed host and
// reports "not handled" without one.
uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args);
bool HasScriptProcedure(std::string_view Name);
bool LoadScript(const std::string& FileName, bool Announce, bool Confirm);
IPluginCommand* FindPluginCommand(const std::string& Name);
bool CallCommandHooks(TServer* Server, const std::string& Command, const std::string& Nick,
                      const std::string& Address, const std::string& Params);
bool CallNumericHooks(TServer* Server, int32_t Numeric, const std::string& Nick,
                      const std::string& Source, const std::string& Params);
void CallTransferHooks(const std::string& FileName, const std::string& PeerName);
int32_t CallConverse(int32_t Code, void* Data);
