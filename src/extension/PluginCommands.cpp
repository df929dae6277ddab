/*
 * Keeps plug-in commands in an owning vector, with a map from lower-cased name to the same objects
 * for lookup. RegisterPluginCommand stamps a command with the plug-in whose call is running;
 * Execute passes that stamp to CallPlugin, and RemovePlugin selects by it. Register and Remove
 * change both containers together, since a map entry without its object would dangle.
 */
#include "extension/PluginCommands.h"

#include "core/ServerList.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/SysUtils.h"
#include "utils/Output.h"

TPluginCommandList* PluginCommandList = nullptr;

// ---- TPluginCommand -------------------------------------------------------------

TPluginCommand::TPluginCommand(TPluginCommandList* Owner, std::string Name, KvCommandCallback Callback_,
                               const TPluginRec* Plugin)
    : Callback(Callback_), owner_(Owner), name_(std::move(Name)), plugin_(Plugin)
{
}

void TPluginCommand::Execute(TServer* Server, const char* Args)
{
    // The command may be freed inside the call: nothing of it is read after.
    const KvCommandCallback callback = Callback;
    if (!callback)
        return;
    // The callback gets 0 for no connection and an empty string for null Args.
    const int32_t server = Server ? Server->Handle() : 0;
    CallPlugin(plugin_, "command", [&] { callback(server, Args ? Args : ""); });
}

// ---- TPluginCommandList ---------------------------------------------------------

TPluginCommandList::~TPluginCommandList()
{
    byName_.clear();
    items_.clear();
}

TPluginCommand* TPluginCommandList::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? items_[std::size_t(Index)].get() : nullptr;
}

TPluginCommand* TPluginCommandList::FindCommand(const std::string& Name) const
{
    const auto it = byName_.find(rtl::LowerCase(Name));
    return it == byName_.end() ? nullptr : it->second;
}

bool TPluginCommandList::Register(const std::string& Name, KvCommandCallback Callback, const TPluginRec* Plugin)
{
    // Handled before the limit is tested, so a known name can be registered again even when the
    // list is full. The command keeps its place and spelling but now belongs to the new plug-in,
    // so removing the former one leaves it alone.
    if (TPluginCommand* existing = FindCommand(Name)) {
        existing->Callback = Callback;
        existing->plugin_ = Plugin;
        return true;
    }
    if (items_.size() >= MaxCommands)
        return false;
    items_.push_back(std::make_unique<TPluginCommand>(this, Name, Callback, Plugin));
    // The raw pointer survives growth of the vector, which moves the unique_ptr but not the
    // command.
    byName_[rtl::LowerCase(Name)] = items_.back().get();
    return true;
}

void TPluginCommandList::Unregister(const std::string& Name)
{
    if (TPluginCommand* command = FindCommand(Name))
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == command) {
                Remove(i);
                return;
            }
}

void TPluginCommandList::RemovePlugin(const TPluginRec* Plugin)
{
    // Goes backwards because Remove shifts later items down, and a forward walk would skip the one
    // after each removal. Testing before the decrement keeps the unsigned index from wrapping: 3
    // items give 2, 1, 0.
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i]->plugin_ == Plugin)
            Remove(i);
}

void TPluginCommandList::Remove(std::size_t Index)
{
    // The map entry goes first, as its key is computed from the name that the next line frees.
    byName_.erase(rtl::LowerCase(items_[Index]->name_));
    items_.erase(items_.begin() + std::ptrdiff_t(Index));
}

// ---- the host functions ----------------------------------------------------------

void RegisterPluginCommand(const std::string& Name, KvCommandCallback Callback)
{
    const TPluginRec* plugin = TPluginRec::Calling();
    if (!PluginCommandList || !plugin || Name.empty())
        return;
    if (!PluginCommandList->Register(Name, Callback, plugin))
        EchoActive("* Plugin " + rtl::ExtractFileName(plugin->FileName) + ": too many commands, /" + Name +
                       " not added",
                   ltError);
}

void UnregisterPluginCommand(const std::string& Name)
{
    if (PluginCommandList)
        PluginCommandList->Unregister(Name);
}
