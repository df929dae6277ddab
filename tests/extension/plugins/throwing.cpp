// A plug-in in C++ that throws. Built with KV_THROW_IN_LOAD its Load throws;
// built without, it loads, and its numeric and command hooks and Converse
// throw; so does its command "/throwcmd", except "/throwcmd button", which
// adds a toolbar button whose click throws, "/throwcmd menubutton", which
// adds one whose menu gets an item "Throws" whose choice throws, and
// "/throwcmd steal MENU", which tries to fill and clear another's menu and
// echoes the answers ("throwcmd steal add=<n> clear=<n>"). Built with
// KV_THROW_IN_UNLOAD its Unload throws as well; with KV_THROW_IN_HOSTTABLE
// its HostTable throws.
#define KV_PLUGIN_DECLARE_EXPORTS
#include "kelvplugin.h"

#include <stdexcept>
#include <string>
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
KvEchoActive echo;
KvAddMenuItem addMenuItem;
KvClearMenu clearMenu;

void ThrowingClick(int32_t) { throw std::runtime_error("click refused"); }
void ThrowingItem(int32_t, int32_t) { throw std::runtime_error("item refused"); }

void FillMenu(int32_t Menu, int32_t)
{
    if (clearMenu && addMenuItem) {
        clearMenu(Menu);
        addMenuItem(Menu, "Throws", 7, 0, ThrowingItem);
    }
}

[[maybe_unused]] void ThrowingCommandCallback(int32_t, const char* Params)
{
    const std::string_view params(Params);
    if (params == "button" && addButton) {
        addButton(ThrowingClick, nullptr, "Throws", "", nullptr, nullptr, 0, 0, 0);
        return;
    }
    if (params == "menubutton" && addButton) {
        int32_t menu = 0;
        addButton(ThrowingClick, FillMenu, "Throwing menu", "", nullptr, &menu, 0, 1, 0);
        return;
    }
    if (params.substr(0, 6) == "steal " && addMenuItem && clearMenu && echo) {
        const int32_t menu = std::stoi(std::string(params.substr(6)));
        const int32_t added = addMenuItem(menu, "stolen", 1, 0, ThrowingItem);
        const int32_t cleared = clearMenu(menu);
        echo(("throwcmd steal add=" + std::to_string(added) + " clear=" + std::to_string(cleared)).c_str(), 3);
        return;
    }
    throw std::runtime_error("command refused");
}

} // namespace

extern "C" {

void Load(int32_t, KvSendRaw, KvSetStatusText, KvGetServerHost, KvRegisterCommand RegisterCommand,
          KvGetMainFontName, KvGetDefaultFontName, KvEchoActive EchoActive, KvShowUsage, KvReserved, KvGetServerState,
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
    echo = EchoActive;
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

void HostTable(const KvHostTable* Table, int32_t Slots)
{
#ifdef KV_THROW_IN_HOSTTABLE
    throw std::runtime_error("HostTable refused");
#endif
    if (Slots > 26) {
        addMenuItem = Table->AddMenuItem;
        clearMenu = Table->ClearMenu;
    }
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
