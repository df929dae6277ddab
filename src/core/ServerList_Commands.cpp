// The registry of built-in slash commands, its table of names, and the
// dispatcher of typed commands.
#include <array>
#include <string>

#include "core/ExtensionServices.h"
#include "core/IRCCommands.h"
#include "core/ServerList.h"
#include "rtl/SysUtils.h"
#include "utils/Output.h"
#include "utils/Token.h"

namespace {

// Registration order is lookup order. Names that share a handler sit
// together and carry the same handler.
constexpr std::array<TBuiltInCommand, 85> kBuiltInCommands = {{
    {"server", CmdServer},
    {"nserver", CmdNserver},
    {"raw", CmdRaw},
    {"quote", CmdRaw},
    {"msg", CmdMsg},
    {"join", CmdJoin},
    {"j", CmdJoin},
    {"ctcp", CmdCtcp},
    {"ping", CmdPing},
    {"quit", CmdQuit},
    {"disconnect", CmdDisconnect},
    {"abort", CmdDisconnect},
    {"query", CmdQuery},
    {"back", CmdBack},
    {"load", CmdLoad},
    {"exit", CmdExit},
    {"onotice", CmdOnotice},
    {"whois", CmdWhois},
    {"me", CmdMe},
    {"clear", CmdClear},
    {"channel", CmdChannel},
    {"mode", CmdMode},
    {"notice", CmdNotice},
    {"run", CmdRun},
    {"umode", CmdUmode},
    {"topic", CmdTopic},
    {"away", CmdAway},
    {"cline", CmdCline},
    {"kick", CmdKick},
    {"timer", CmdTimer},
    {"timers", CmdTimers},
    {"finger", CmdFinger},
    {"nick", CmdNick},
    {"anick", CmdAnick},
    {"help", CmdHelp},
    {"ban", CmdBan},
    {"ignore", CmdIgnore},
    {"splay", CmdSplay},
    {"dns", CmdDns},
    {"dcc", CmdDcc},
    {"notify", CmdNotify},
    {"chat", CmdChat},
    {"send", CmdSend},
    {"dll", CmdDll},
    {"configure", CmdOptions},
    {"config", CmdOptions},
    {"options", CmdOptions},
    {"prop", CmdProp},
    {"whisper", CmdWhisper},
    {"ison", CmdIson},
    {"names", CmdNames},
    {"who", CmdWho},
    {"list", CmdList},
    {"close", CmdClose},
    {"lastspoke", CmdLastspoke},
    {"maximise", CmdMaximize},
    {"maximize", CmdMaximize},
    {"minimise", CmdMinimize},
    {"minimize", CmdMinimize},
    {"restore", CmdRestore},
    {"tile", CmdTile},
    {"cascade", CmdCascade},
    {"say", CmdSay},
    {"clearall", CmdClearall},
    {"amsg", CmdAmsg},
    {"ame", CmdAme},
    {"cjoin", CmdCjoin},
    {"accept", CmdAccept},
    {"wallops", CmdWallops},
    {"locops", CmdLocops},
    {"kline", CmdKline},
    {"operwall", CmdOperwall},
    {"page", CmdPage},
    {"ns", CmdNs},
    {"nickserv", CmdNickserv},
    {"chanserv", CmdChanserv},
    {"memoserv", CmdMemoserv},
    {"flashtopic", CmdFlashtopic},
    {"scrolltopic", CmdScrolltopic},
    {"wi", CmdWi},
    {"wii", CmdWii},
    {"q", CmdQuery},
    {"aaway", CmdAaway},
    {"aback", CmdAback},
    {"dde", CmdDde},
}};

// Returns its argument unchanged, so the three checks below can test and report in one expression.
// The text is the same for each of them: a server that is logging on fails CheckLoggedOn with "Not
// connected" as well.
bool CheckState(bool ok)
{
    if (!ok)
        EchoActive("* Not connected to server", ltInfo);
    return ok;
}

} // namespace

// The span views a constexpr table with static storage, so it copies nothing and stays valid for
// the whole run.
std::span<const TBuiltInCommand> BuiltInCommands() { return kBuiltInCommands; }

// ---- TCommand / TCommandList ------------------------------------------------

TCommand::TCommand(TCommandList* List, std::string Name, TCommandProc Handler)
    : List(List), Name(std::move(Name)), Handler(std::move(Handler))
{
    // A command with a list enters it here and is deleted by it later; with a null list it stays
    // unattached and belongs to whoever created it.
    if (List)
        List->items_.push_back(this);
}

TCommand::~TCommand()
{
    if (!List)
        return;
    auto& items = List->items_;
    for (auto it = items.begin(); it != items.end(); ++it) {
        // Erasing invalidates the iterator, so the loop has to stop right after the hit.
        if (*it == this) {
            items.erase(it);
            break;
        }
    }
}

TCommandList::~TCommandList()
{
    // The destructor of each command erases its own entry, which is what makes this loop end.
    // Iterating over items_ instead would walk a container that shrinks underneath.
    while (!items_.empty())
        delete items_.front(); // leaves the list itself
}

// Linear search that ignores case: "JOIN" finds "join". The first match wins, and null means the
// name is unknown.
TCommand* TCommandList::FindCommand(const std::string& Name) const
{
    for (TCommand* c : items_)
        if (rtl::SameText(c->Name, Name))
            return c;
    return nullptr;
}

TCommand* TCommandList::GetCommand(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)];
}

void TServerList::RegisterCommand(const std::string& Name, TCommandProc Handler)
{
    // Registering a known name swaps the handler inside the existing object, so its place in the
    // list and pointers to it stay good. Names that differ only in case count as the same.
    if (TCommand* existing = commands_->FindCommand(Name)) {
        existing->Handler = std::move(Handler);
        return;
    }
    new TCommand(commands_.get(), Name, std::move(Handler)); // owned by the list
}

// ---- the dispatcher ---------------------------------------------------------

void ExecuteCommand(TServer* Server, const std::string& Text)
{
    // One typed line: whatever follows a line break is no part of it.
    std::string line = FirstLineOf(Text);
    if (line.empty())
        return;
    // A single slash goes, so "/join #a" and "join #a" run alike.
    if (line[0] == '/')
        line.erase(0, 1);

    // The tokenizer's line is shared: take every word before anything runs.
    std::string name;
    std::string args;
    std::string second;
    std::string afterSecond;
    // For "/oper bob secret" this gives name "oper", args "bob secret", second "bob" and
    // afterSecond "secret". args serve plugins, scripts and built-ins; the last two serve the raw
    // line at the end.
    FirstToken(line, name);
    RestOfLine(args);
    NextToken(second);
    RestOfLine(afterSecond);
    // A lone "/" ends here.
    if (name.empty())
        return;

    // The order of the lookups is the precedence: a plugin command hides a script procedure of the
    // same name, and both hide a built-in.
    if (IPluginCommand* command = FindPluginCommand(name)) {
        const std::string copy = args; // lives for the call
        command->Execute(Server, copy.c_str());
        return;
    }
    if (HasScriptProcedure(name)) {
        TScriptArgs line; // the rest of the line, handed over
        line.emplace_back(std::move(args));
        FireScriptEvent(name, std::move(line));
        return;
    }
    // Without a server the global list is searched, so built-ins can still be run before any
    // connection exists.
    TServerList* list = Server && Server->ServerList ? Server->ServerList : AllServers;
    if (list) {
        if (TCommand* command = list->Commands().FindCommand(name)) {
            const TCommandProc handler = command->Handler; // the handler may re-register
            // A name registered with an empty handler still counts as found: nothing runs, and the
            // line is not sent to the server.
            if (handler)
                handler(Server, args);
            return;
        }
    }
    // Reached by names nobody claimed. The check also rejects a null Server, which the SendLine
    // below relies on.
    if (!CheckConnected(Server))
        return;
    bool masked = false;
    MaskSecrets(line, masked);
    if (masked)
        ForgetTypedLine(); // "/oper name password", "/pass secret" ...
    // Built from the words taken earlier, not from line, so masking cannot change what is sent.
    // "/oper bob secret" goes out as "oper bob :secret"; the colon keeps everything after the
    // second word together as one parameter.
    std::string raw = name + " " + second;
    if (!afterSecond.empty())
        raw += " :" + afterSecond;
    Server->SendLine(raw);
}

// ---- connection checks ------------------------------------------------------

bool CheckLoggedOn(TServer* Server)
{
    return CheckState(Server && Server->State() == csLoggedOn);
}

bool CheckConnected(TServer* Server)
{
    // Logging on is enough here, while CheckLoggedOn wants the finished state and
    // CheckNotDisconnected refuses csDisconnected alone. A null server fails each of them.
    return CheckState(Server && (Server->State() == csLoggingOn ||
                                         Server->State() == csLoggedOn));
}

bool CheckNotDisconnected(TServer* Server)
{
    return CheckState(Server && Server->State() != csDisconnected);
}
