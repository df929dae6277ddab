// The slash commands plug-ins register. The command dispatch asks this list
// first, before script procedures and built-in commands. Each command keeps
// the plug-in whose call registered it; the command goes when that plug-in's
// library is closed, and a command whose plug-in is no longer loaded is
// never called.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ExtensionServices.h"
#include "sdk/kelvplugin.h"

class TPluginCommandList;
class TPluginRec;

class TPluginCommand : public IPluginCommand {
public:
    // Appends itself to Owner.
    TPluginCommand(TPluginCommandList* Owner, std::string Name, KvCommandCallback Callback, const TPluginRec* Plugin);
    TPluginCommand(const TPluginCommand&) = delete;
    TPluginCommand& operator=(const TPluginCommand&) = delete;

    std::string Name() const override { return name_; }
    // Calls Callback (Server's id, Args) through its plug-in; nothing when
    // that plug-in is no longer loaded.
    void Execute(TServer* Server, const char* Args) override;

    KvCommandCallback Callback = nullptr;
    const TPluginRec* Plugin() const { return plugin_; }

private:
    friend class TPluginCommandList;
    TPluginCommandList* owner_;
    std::string name_;
    const TPluginRec* plugin_;
};

// Owning; one command per name (without case).
class TPluginCommandList {
public:
    // At most this many commands at once; more registrations are refused.
    static constexpr std::size_t MaxCommands = 1000;

    TPluginCommandList() = default;
    TPluginCommandList(const TPluginCommandList&) = delete;
    TPluginCommandList& operator=(const TPluginCommandList&) = delete;
    ~TPluginCommandList();

    int Count() const { return int(items_.size()); }
    TPluginCommand* Items(int Index) const;
    // The command of that name (without case); null when none.
    TPluginCommand* FindCommand(const std::string& Name) const;
    // Replaces the callback (and plug-in) of a command of that name, else
    // appends one; false when the list is full.
    bool Register(const std::string& Name, KvCommandCallback Callback, const TPluginRec* Plugin);
    // Frees the command of that name; no match, no effect.
    void Unregister(const std::string& Name);
    // Frees every command Plugin registered.
    void RemovePlugin(const TPluginRec* Plugin);

private:
    friend class TPluginCommand;
    void Remove(std::size_t Index);

    std::vector<std::unique_ptr<TPluginCommand>> items_;
    std::unordered_map<std::string, TPluginCommand*> byName_; // folded name
};

// The program's one list: made by the main window after the host functions
// are filled, freed after the plug-ins were unloaded. Null outside that span.
extern TPluginCommandList* PluginCommandList;

// The host functions behind RegisterCommand and UnregisterCommand; a
// registration made outside any call of a plug-in is ignored, since no
// plug-in could be held to it.
void RegisterPluginCommand(const std::string& Name, KvCommandCallback Callback);
void UnregisterPluginCommand(const std::string& Name);
