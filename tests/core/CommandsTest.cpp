// The built-in commands on a session that is not connected: the guard of
// each command, the commands that work without a connection, the masking
// of secrets in what is shown, and nserver's reading of its words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "core/IRCCommands.h"
#include "rtl/IniFiles.h"
#include "support/TestFiles.h"
#include "utils/LineTypes.h"

namespace {

using kvtest::Active;
using kvtest::NotConnected;
using kvtest::RecordingServer;
using kvtest::ShownLine;
using kvtest::Status;

// The session gets a profile but is never connected, so a command that does send a line shows up
// in got.Sent. The profile's nick, server and port are the starting values that later checks
// compare with.
class CommandsOffline : public ::testing::Test {
protected:
    CommandsOffline() : profile_("[IRC]\r\nnick=kvtester\r\nserver=irc.home.example\r\nport=6667\r\n")
    {
        s_ = new RecordingServer(&list_);
        s_->SetProfile(&profile_.Profile);
        windows_.Active = s_;
        // With a channel as the last chat, commands such as /topic or "/kick watcher" have their
        // target. The only thing left to refuse them is the missing connection.
        windows_.LastChat = {TChatKind::Channel, "#kv", s_};
    }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::TempProfile profile_;
    TServerList list_;
    RecordingServer* s_ = nullptr;
};

TEST_F(CommandsOffline, EveryGuardedCommandRefusesWhileDisconnected)
{
    // Each with arguments that would otherwise send a line.
    const char* guarded[] = {
        "/msg watcher hi", "/notice watcher hi", "/query watcher hi", "/q watcher", "/me waves",
        "/amsg hi", "/ame waves", "/ctcp watcher version", "/ping watcher", "/page watcher",
        "/whisper #kv watcher hi", "/onotice hi", "/wallops hi", "/locops hi", "/operwall hi",
        "/raw PRIVMSG watcher :hi", "/quote PRIVMSG watcher :hi", "/ison watcher", "/ns help",
        "/nickserv help", "/chanserv help", "/memoserv help", "/join #kv", "/j #kv", "/cjoin #kv",
        "/topic #kv", "/kick watcher", "/ban watcher", "/mode #kv +m", "/umode +w", "/names",
        "/who", "/whois watcher", "/wi watcher", "/wii watcher", "/prop #kv topic x",
        "/accept watcher", "/kline baduser", "/away gone", "/back", "/aaway gone",
        "/lastspoke watcher", "/channel", "/quit bye",
        "/oper name secret", // not built in: sent raw, which needs a connection too
    };
    for (const char* typed : guarded) {
        SCOPED_TRACE(typed);
        const kvtest::Typed got = kvtest::RunTyped(s_, output_, typed);
        EXPECT_TRUE(got.Sent.empty());
        // One line exactly: the guard must answer before the command shows anything of its own,
        // such as the "* kvtester waves" of /me.
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{NotConnected()});
    }
}

TEST_F(CommandsOffline, CommandsWithoutAGuardWorkDisconnected)
{
    struct Row {
        std::string typed;
        std::vector<ShownLine> shown;
        std::string call; // the last call on the window side
    };
    // nserver tells its words apart by form. A number after the host is the port, a word with an
    // ampersand is the password, and another word is the profile. A further word after the profile
    // is the password even without the ampersand: "other pw2" gives [other] [pw2]. A port left out
    // becomes 6667.
    const std::vector<Row> rows = {
        {"/say hello", {}, "SayText hello"},
        {"/list", {}, "ListChannels"},
        {"/flashtopic", {}, "FlashTopic #kv"},
        {"/scrolltopic", {}, "ScrollTopic #kv"},
        {"/anick kvother", {Active(ltNick, "* Your alt-nick is now kvother")}, ""},
        {"/nick kvnext", {Status(ltNick, "* Your nick is now kvnext")}, ""},
        {"/aback", {}, ""},
        {"/nserver irc.b.example 7000 other &pw", {}, "ConnectServer irc.b.example 7000 [other] [pw]"},
        {"/nserver irc.b.example &pw", {}, "ConnectServer irc.b.example 6667 [] [pw]"},
        {"/nserver irc.b.example other", {}, "ConnectServer irc.b.example 6667 [other] []"},
        {"/nserver irc.b.example 7000", {}, "ConnectServer irc.b.example 7000 [] []"},
        {"/nserver irc.b.example other pw2", {}, "ConnectServer irc.b.example 6667 [other] [pw2]"},
        {"/disconnect", {Status(ltServer, "* Connection aborted")}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const kvtest::Typed got = kvtest::RunTyped(s_, output_, r.typed);
        EXPECT_TRUE(got.Sent.empty());
        EXPECT_EQ(got.Shown, r.shown);
        // An empty call means that the row makes no statement about the window side, not that
        // nothing was called there.
        if (!r.call.empty()) {
            ASSERT_FALSE(windows_.Calls.empty());
            EXPECT_EQ(windows_.Calls.back(), r.call);
        }
    }
    // The nick changed at once and reached the profile's file.
    EXPECT_EQ(s_->Nick, "kvnext");
    // SaveNick() has to run before the file is opened below. The separate TIniFile then reads what
    // was really stored, not what the session holds in memory.
    s_->SaveNick();
    rtl::TIniFile file(profile_.Profile.GetFileName());
    EXPECT_EQ(file.ReadString("IRC", "nick", ""), "kvnext");
    EXPECT_EQ(file.ReadString("IRC", "altnick", ""), "kvother");
    // Three nserver lines carried a password and left the typed-line history.
    EXPECT_EQ(windows_.Forgotten, 3);
    // The profile still names its own server: its stored password is not
    // offered to the hosts nserver opened.
    EXPECT_EQ(profile_.Profile.Server(), "irc.home.example");
}

TEST_F(CommandsOffline, NickShowsInTheActiveWindowOnlyOutsideChannels)
{
    struct Row {
        TLastChat last;
        bool inActive;
    };
    // Only the query row expects a second line. For a channel, a status window or no chat at all,
    // the status line is the only one.
    const Row rows[] = {
        {{TChatKind::Channel, "#kv", s_}, false},
        {{TChatKind::Query, "watcher", s_}, true},
        {{TChatKind::Status, "irc.home.example", s_}, false},
        {{TChatKind::None, "", nullptr}, false},
    };
    // The counter gives each row a new nick, kvn1 to kvn4, so every command is a real change and
    // no row can pass on the text of an earlier one.
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.last.Kind));
        windows_.LastChat = r.last;
        const std::string nick = "kvn" + std::to_string(++n);
        const kvtest::Typed got = kvtest::RunTyped(s_, output_, "/nick " + nick);
        std::vector<ShownLine> expected{Status(ltNick, "* Your nick is now " + nick)};
        // The status line is expected first and the active window's copy second; the vectors are
        // compared in order.
        if (r.inActive)
            expected.push_back(Active(ltNick, "* Your nick is now " + nick));
        EXPECT_EQ(got.Shown, expected);
    }
}

TEST(CommandSecrets, MaskedInWhatIsShown)
{
    struct Row {
        std::string line, shown;
    };
    // Command words match in either case and keep their spelling. Only whole words count: "op
    // hunter2" is masked, "operator hunter2" is not. After a service command everything is
    // replaced, so "ghost kv hunter2" loses the nick as well, while OPER keeps its name. The mask
    // has six stars whatever the length, and a command without an argument stays as it is.
    const Row rows[] = {
        {"PASS hunter2", "PASS ******"},
        {"pass hunter2", "pass ******"},
        {"PASS", "PASS"},
        {"OPER admin hunter2", "OPER admin ******"},
        {"OPER admin", "OPER admin"},
        {"PRIVMSG NickServ :IDENTIFY hunter2", "PRIVMSG NickServ :IDENTIFY ******"},
        {"PRIVMSG bot :op hunter2", "PRIVMSG bot :op ******"},
        {"NOTICE bot :pass hunter2", "NOTICE bot :pass ******"},
        {"PRIVMSG NickServ :ghost kv hunter2", "PRIVMSG NickServ :ghost ******"},
        {"PRIVMSG bot :operator hunter2", "PRIVMSG bot :operator hunter2"},
        {"PRIVMSG bot :op", "PRIVMSG bot :op"},
        {"NICKSERV identify hunter2", "NICKSERV identify ******"},
        {"ns register hunter2 me@example.org", "ns register ******"},
        {"ns info kv", "ns info kv"},
        {"JOIN #a key", "JOIN #a key"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // Starts as true so that the rows without a secret prove that MaskSecrets writes false
        // itself.
        bool masked = true;
        EXPECT_EQ(MaskSecrets(r.line, masked), r.shown);
        EXPECT_EQ(masked, r.shown != r.line);
    }
}

} // namespace
