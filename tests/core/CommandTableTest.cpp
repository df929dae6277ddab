// The table of built-in command names and the command registry.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/ServerList.h"

namespace {

// Checks the built-in command table against a fixed copy of its names, then the registry that a
// TServerList fills from it. The table tests cover order, uniqueness and shared handlers, and walk
// the registered commands to see that they form an ordered subset of the table. The last test
// works on a list of its own, where it registers, replaces and frees commands. The order of the
// names here matters, since they are compared position by position.
const std::vector<std::string> kNames = {
    "server",   "nserver",  "raw",        "quote",       "msg",       "join",     "j",
    "ctcp",     "ping",     "quit",       "disconnect",  "abort",     "query",    "back",
    "load",     "exit",     "onotice",    "whois",       "me",        "clear",    "channel",
    "mode",     "notice",   "run",        "umode",       "topic",     "away",     "cline",
    "kick",     "timer",    "timers",     "finger",      "nick",      "anick",    "help",
    "ban",      "ignore",   "splay",      "dns",         "dcc",       "notify",   "chat",
    "send",     "dll",      "configure",  "config",      "options",   "prop",     "whisper",
    "ison",     "names",    "who",        "list",        "close",     "lastspoke", "maximise",
    "maximize", "minimise", "minimize",   "restore",     "tile",      "cascade",  "say",
    "clearall", "amsg",     "ame",        "cjoin",       "accept",    "wallops",  "locops",
    "kline",    "operwall", "page",       "ns",          "nickserv",  "chanserv", "memoserv",
    "flashtopic", "scrolltopic", "wi",    "wii",         "q",         "aaway",    "aback",
    "dde",
};

// Names that share one handler.
const std::vector<std::vector<std::string>> kShared = {
    {"raw", "quote"}, {"join", "j"}, {"disconnect", "abort"}, {"configure", "config", "options"},
    {"maximise", "maximize"}, {"minimise", "minimize"},
};

// Linear search with an exact, case-sensitive match, giving -1 for an absent name. The
// shared-handler check casts the result straight to size_t, so every name in kShared must be in
// the table.
int TableIndex(const std::string& name)
{
    const auto table = BuiltInCommands();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].Name == name)
            return int(i);
    return -1;
}

TEST(CommandTable, NamesInRegistrationOrder)
{
    const auto table = BuiltInCommands();
    ASSERT_EQ(table.size(), 85u);
    std::vector<std::string> names;
    for (const TBuiltInCommand& c : table)
        names.push_back(c.Name);
    EXPECT_EQ(names, kNames);
    // A set drops duplicates, so a name entered twice in both the table and kNames would still
    // show up here as a smaller size.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 85u);
}

TEST(CommandTable, RegisteredCommandsComeFromTheTable)
{
    TServerList list;
    const TCommandList& commands = list.Commands();
    // Starting at -1 lets index 0 pass. Each index must then exceed the one before, so gaps are
    // fine (2 then 4) but a repeated or earlier entry fails.
    int last = -1;
    for (int i = 0; i < commands.Count(); ++i) {
        const std::string name = commands.GetCommand(i)->Name;
        SCOPED_TRACE(name);
        const int index = TableIndex(name);
        ASSERT_GE(index, 0) << "registered but not in the table";
        EXPECT_GT(index, last) << "registered out of table order";
        last = index;
        EXPECT_TRUE(commands.GetCommand(i)->Handler);
    }
    // Every table entry with a handler is registered; names of one handler
    // land together.
    for (const TBuiltInCommand& c : BuiltInCommands())
        EXPECT_EQ(commands.FindCommand(c.Name) != nullptr, c.Handler != nullptr) << c.Name;
    // Each name is compared with the first of its group, so a group where no entry has a handler
    // passes too.
    for (const auto& group : kShared) {
        const auto first = BuiltInCommands()[size_t(TableIndex(group[0]))].Handler;
        for (const std::string& name : group)
            EXPECT_EQ(BuiltInCommands()[size_t(TableIndex(name))].Handler, first) << name;
    }
    // Valid indexes end at Count() - 1; the first one past them must throw.
    EXPECT_THROW(commands.GetCommand(commands.Count()), rtl::EListError);
}

TEST(CommandRegistry, LookupAndReRegistration)
{
    TServerList list;
    // Taken before any registration, so the later counts hold whether zero, one or both of the
    // names already exist.
    const int before = list.Commands().Count();
    // join and j may be registered already; only missing names add entries.
    const int added = (list.Commands().FindCommand("join") ? 0 : 1) +
                      (list.Commands().FindCommand("j") ? 0 : 1);
    std::vector<std::string> calls;
    list.RegisterCommand("join", [&](TServer*, const std::string& a) { calls.push_back("join " + a); });
    list.RegisterCommand("j", [&](TServer*, const std::string& a) { calls.push_back("join " + a); });
    for (const char* name : {"join", "JOIN", "Join", "j", "J"}) {
        SCOPED_TRACE(name);
        TCommand* c = list.Commands().FindCommand(name);
        ASSERT_NE(c, nullptr);
        // A null server will do because the handlers registered above ignore it.
        c->Handler(nullptr, "#x");
    }
    EXPECT_EQ(calls.size(), 5u);
    // Only whole names match: neither a prefix of "join" nor a longer word finds it.
    EXPECT_EQ(list.Commands().FindCommand("jo"), nullptr);
    EXPECT_EQ(list.Commands().FindCommand("joins"), nullptr);

    // A second registration replaces the handler and adds no entry.
    list.RegisterCommand("JOIN", [&](TServer*, const std::string&) { calls.push_back("new"); });
    EXPECT_EQ(list.Commands().Count(), before + added);
    list.Commands().FindCommand("join")->Handler(nullptr, "");
    EXPECT_EQ(calls.back(), "new");
    // The entry keeps its lower-case name although the replacement was registered as "JOIN".
    EXPECT_EQ(list.Commands().FindCommand("join")->Name, "join");

    // A freed command leaves its list.
    delete list.Commands().FindCommand("j");
    // "j" has an entry of its own, so freeing it lowers the count by exactly one.
    EXPECT_EQ(list.Commands().Count(), before + added - 1);
    EXPECT_EQ(list.Commands().FindCommand("j"), nullptr);
}

} // namespace
