// A plug-in in C++ that throws. Built with KV_THROW_IN_LOAD its Load throws;
// built without, it loads, and its numeric and command hooks and Converse
// throw; so does its command "/throwcmd", except "/throwcmd button", which
// adds a toolbar button whose click throws. Built with KV_THROW_IN_UNLOAD
// its Unload throws as well.
#define KV_PLUGIN_DECLARE_EXPORTS
#include "kelvplugin.h"

#include <stdexcept>
#include <string_view>

namespace {

uint8_t ThrowingNumeric(int32_t, int32_t, const char*, const char*, const char*)
{
    throw std::runtime_error("numeric hook refused");
}

uint8_t ThrowingCommand(int32_t, const char*, const char*, const char*, const char*)
{
    throw std::runtime_error("command hook refused");
}

KvAddToolbarButton addButton;

void ThrowingClick(int32_t) { throw std::runtime_error("click refused"); }

[[maybe_unused]] void ThrowingCommandCallback(int32_t, const char* Params)
{
    if (std::string_view(Params) == "button" && addButton) {
        addButton(ThrowingClick, nullptr, "Throws", "", nullptr, nullptr, 0, 0, 0);
        return;
    }
    throw std::runtime_error("command refused");
}

} // namespace

extern "C" {

void Load(int32_t, KvSendRaw, KvSetStatusText, KvGetServerHost, KvRegisterCommand RegisterCommand,
          KvGetMainFontName, KvGetDefaultFontName, KvEchoActive, KvShowUsage, KvReserved, KvGetServerState,
          KvGetMainCaption, KvSetMainCaption, KvAddToolbarButton AddToolbarButton, KvUnregisterCommand, KvSetButtonHint, KvGetMainIniFile,
          KvRemoveToolbarButton, KvGetActiveProfileFile, KvGetCurrentProfileFile, KvGetActiveWindowName,
          KvSendPrivMsg, KvGetActiveServer, KvGetServerNick, KvExecuteLine, KvGetServerChannels, KvHookBlock* Hooks,
          char* Name, char* Caption, char* Hint, uint8_t* HasMenuItem, uint8_t* CanConfigure, KvGuid* Guid)
{
#ifdef KV_THROW_IN_LOAD
    // Set before it throws: neither may ever be called.
    Hooks->NumericHook = ThrowingNumeric;
    Hooks->CommandHook = ThrowingCommand;
    throw std::runtime_error("Load refused");
#else
    Hooks->NumericHook = ThrowingNumeric;
    Hooks->CommandHook = ThrowingCommand;
    addButton = AddToolbarButton;
    if (RegisterCommand)
        RegisterCommand("throwcmd", ThrowingCommandCallback);
    Name[0] = 'T';
    Caption[0] = 'T';
    *Guid = KvGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    (void)Hint;
    (void)HasMenuItem;
    (void)CanConfigure;
#endif
}

void Execute(void) {}
void ShowAbout(void) { throw std::runtime_error("about refused"); }
void Unload(void)
{
#ifdef KV_THROW_IN_UNLOAD
    throw std::runtime_error("Unload refused");
#endif
}
void Configure(void) { throw std::runtime_error("configure refused"); }
int32_t Converse(int32_t, void**) { throw std::runtime_error("converse refused"); }

} // extern "C"
