// The built-in commands against a scripted loopback server: what ngircd
// does not take (IRCX, K-lines, virtual channels, accept lists), the usage
// lines, the refusals outside a channel, the question before a listing of
// the whole network, line breaks in arguments, and the server passwords.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "ScriptedServer.h"
#include "SessionNetSupport.h"
#include "utils/LineTypes.h"

namespace {

using kvtest::Active;
using kvtest::kNetTimeout;
using kvtest::NotOnChannel;
using kvtest::RecordingServer;
using kvtest::ScriptedServer;
using kvtest::ShownLine;
using kvtest::Status;

// Each test builds its own loopback server, window recorders and session list. Members are
// destroyed in reverse order of declaration, so list_ goes first, while the profiles, the scripted
// server and the recorders still exist. Keep that order when adding a member.
class CommandsScripted : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
    // listening server.
    void SetUp() override { ASSERT_TRUE(irc_.Start()); }

    // Makes a session on a fresh profile that points at the scripted server's port; extra is
    // handed on as additional profile text. It does not connect: LoggedOn() does that, and the
    // /server test lets the typed command do it.
    RecordingServer* NewServer(const std::string& extra = "")
    {
        // The vector holds pointers, not the profiles themselves, so the address passed to
        // SetProfile below stays valid when a later call makes the vector grow.
        profiles_.push_back(std::make_unique<kvtest::TempProfile>(kvtest::ProfileText(irc_.Port(), extra)));
        auto* s = new RecordingServer(&list_);
        s->SetProfile(&profiles_.back()->Profile);
        s->Port = profiles_.back()->Profile.Port();
        return s;
    }
    // Connects and waits until the logon is complete. ASSERT macros need a void function, so a
    // timeout here is only a nonfatal failure and the session is still returned; tests that can't
    // go on without a connection assert IsLoggedOn() again.
    RecordingServer* LoggedOn()
    {
        RecordingServer* s = NewServer();
        s->Connect();
        EXPECT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
        windows_.Active = s;
        return s;
    }
    // The lines the server received after the last PING round trip, then
    // a new round trip (every line sent so far has arrived).
    std::vector<std::string> ReceivedSince(size_t& mark)
    {
        // mark is both input and output: the index of the first line not yet looked at. Reading
        // the lines only after the round trip is what lets a caller conclude that a missing line
        // was never sent.
        EXPECT_TRUE(irc_.Script({}));
        const std::vector<std::string> all = irc_.ReceivedLines();
        std::vector<std::string> r;
        // The round trip itself makes the client answer with a PONG. Without this filter that
        // answer would turn up in the results and break the exact comparisons.
        for (size_t i = mark; i < all.size(); ++i)
            if (all[i].rfind("PONG", 0) != 0)
                r.push_back(all[i]);
        // Moves past the skipped PONG lines too, so the next call starts at lines that arrive
        // after this one.
        mark = all.size();
        return r;
    }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    ScriptedServer irc_;
    std::vector<std::unique_ptr<kvtest::TempProfile>> profiles_;
    TServerList list_;
};

TEST_F(CommandsScripted, CommandsNgircdDoesNotTakeReachTheServerAsTyped)
{
    RecordingServer* s = LoggedOn();
    ASSERT_TRUE(s->IsLoggedOn());
    size_t mark = 0;
    // The result is dropped on purpose: this call only moves mark past the lines of the logon, so
    // the first row sees nothing but its own command.
    ReceivedSince(mark);
    struct Row {
        std::string typed;
        std::vector<std::string> received;
        std::vector<ShownLine> shown;
    };
    // The /kline rows show how its words are split. In "60 *@bad.host ON irc.scripted.test
    // spamming lots" the number stays the time, ON goes out in lower case with its server, and the
    // remaining words become one trailing parameter after a colon. Without a reason no colon is
    // added. /prop differs: it upper-cases the type and ends in a bare colon when there is no
    // value.
    const Row rows[] = {
        {"/whisper #kv watcher,other psst there", {"whisper #kv watcher,other :psst there"},
         {Active(ltNormal, "-> Whisper: *#kv:watcher,other* psst there")}},
        {"/kline 60 *@bad.host ON irc.scripted.test spamming lots",
         {"KLINE 60 *@bad.host on irc.scripted.test :spamming lots"}, {}},
        {"/kline baduser flooding the channel", {"KLINE baduser :flooding the channel"}, {}},
        {"/kline 30 *@worse.host", {"KLINE 30 *@worse.host"}, {}},
        {"/kline *@x.host on *", {"KLINE *@x.host on *"}, {}},
        {"/prop #kv topic hello world", {"PROP #kv TOPIC :hello world"}, {}},
        {"/prop #kv ownerkey", {"PROP #kv OWNERKEY :"}, {}},
        {"/cjoin #virtual", {"CJOIN #virtual"}, {}},
        {"/accept -spammer", {"ACCEPT -spammer"}, {}},
        {"/accept *", {"ACCEPT *"}, {}},
        // Not built in: sent raw, and kept out of the typed-line history.
        {"/oper admin hunter2", {"oper admin :hunter2"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const kvtest::Typed got = kvtest::RunTyped(s, output_, r.typed);
        // Each row is checked at both ends: here what the session recorded as sent, below what
        // arrived at the server. A line added, lost or changed in between fails one of the two.
        EXPECT_EQ(got.Sent, r.received);
        EXPECT_EQ(got.Shown, r.shown);
        EXPECT_EQ(ReceivedSince(mark), r.received);
    }
    // The counter runs over all eleven rows, so exactly 1 also proves that the ten built-in
    // commands stayed in the history.
    EXPECT_EQ(windows_.Forgotten, 1);
}

TEST_F(CommandsScripted, BareCommandsPrintTheirUsageLine)
{
    RecordingServer* s = LoggedOn();
    // A channel is the last chat, so commands that need one, such as /kick or /onotice, get as far
    // as checking their arguments. From a query they would answer with the refusal the next test
    // expects.
    windows_.LastChat = {TChatKind::Channel, "#kv", s};
    // An alias prints the usage of the full command: /q answers with /query, and /wi and /wii with
    // /whois. "/server somehost 70000" has enough words but a port above 65535, and gets the usage
    // line instead of a connection attempt.
    const std::pair<const char*, const char*> rows[] = {
        {"/msg", "* /msg Nickname Message"},
        {"/msg watcher", "* /msg Nickname Message"},
        {"/notice watcher", "* /notice Nickname Message"},
        {"/query", "* /query Nickname [Message]"},
        {"/q", "* /query Nickname [Message]"},
        {"/me", "* /me Action"},
        {"/ctcp watcher", "* /ctcp Nickname Command [Message]"},
        {"/ping", "* /ping Nickname"},
        {"/page", "* /page Nick [Reason]"},
        {"/whisper #kv watcher", "* /whisper #Channel Nick1,Nick2... Message"},
        {"/onotice", "* /onotice Message"},
        {"/wallops", "* /wallops Message"},
        {"/locops", "* /locops Message"},
        {"/operwall", "* /operwall Message"},
        {"/raw", "* /quote|raw ServerCommand"},
        {"/quote", "* /quote|raw ServerCommand"},
        {"/ison", "* /ison nick1 [nick2...]"},
        {"/join", "* /join #Channel[,#Channel2...] [Key]"},
        {"/j", "* /join #Channel[,#Channel2...] [Key]"},
        {"/cjoin", "* /cjoin #VirtualChannel"},
        {"/topic", "* /topic #Channel Topic"},
        {"/kick", "* /kick [Channel] Nickname"},
        {"/kick #kv", "* /kick [Channel] Nickname"},
        {"/ban", "* /ban Nickname|Address [Channel] [Level 1-19]"},
        {"/mode", "* /mode Channel|Nickname (+|-)modes [parameters]"},
        {"/umode", "* /umode (+|-)modes"},
        {"/whois", "* /whois Nickname"},
        {"/wi", "* /whois Nickname"},
        {"/wii", "* /whois Nickname"},
        {"/prop #kv", "* /prop #Channel Type [Parameters]"},
        {"/accept", "* /accept *|[-]Nick"},
        {"/kline", "* /kline [Time] Nickname|User@Host [ON Server|*] [Reason]"},
        {"/nick", "* /nick Nickname"},
        {"/anick", "* /anick Alt-Nick"},
        {"/lastspoke", "* /lastspoke Nickname [Channel]"},
        {"/server", "* /server ServerName [Port] [&Password]"},
        {"/server somehost 70000", "* /server ServerName [Port] [&Password]"},
        {"/nserver", "* /nserver ServerName [Port] [Profile] [&Password]"},
    };
    for (const auto& [typed, usage] : rows) {
        SCOPED_TRACE(typed);
        const kvtest::Typed got = kvtest::RunTyped(s, output_, typed);
        EXPECT_TRUE(got.Sent.empty()) << ::testing::PrintToString(got.Sent);
        // Comparing the whole vector demands exactly one line, in the active window and of kind
        // ltInfo; a usage line followed by a second message would fail.
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{Active(ltInfo, usage)});
    }
    // The incomplete and out-of-range /server lines ran on a live session, and none of them may
    // have dropped it.
    EXPECT_TRUE(s->IsLoggedOn());
}

TEST_F(CommandsScripted, ChannelCommandsOutsideAChannelRefuse)
{
    RecordingServer* s = LoggedOn();
    struct Row {
        TChatKind kind;
        std::string typed;
        std::vector<std::string> sent;
        std::vector<ShownLine> shown;
    };
    // The kind of the last chat decides the outcome. "/kick watcher" needs a channel window, but
    // "/kick #kv watcher why" names its channel and works from a query. "/flashtopic" refuses in a
    // query yet stays silent with no chat at all. "/me waves" goes to the server from a query,
    // over the chat in a DCC chat, and is refused from a status window.
    const Row rows[] = {
        {TChatKind::Query, "/kick watcher", {}, {NotOnChannel()}},
        {TChatKind::Query, "/kick #kv watcher why", {"KICK #kv watcher :why"}, {}},
        {TChatKind::Query, "/ban watcher", {}, {NotOnChannel()}},
        {TChatKind::Query, "/ban watcher 4", {}, {NotOnChannel()}},
        {TChatKind::Query, "/ban *!*@x.example", {}, {NotOnChannel()}},
        {TChatKind::Query, "/onotice hello ops", {}, {NotOnChannel()}},
        {TChatKind::Query, "/channel", {}, {NotOnChannel()}},
        {TChatKind::Query, "/flashtopic", {}, {NotOnChannel()}},
        {TChatKind::Query, "/scrolltopic", {}, {NotOnChannel()}},
        {TChatKind::None, "/flashtopic", {}, {}},
        {TChatKind::Query, "/lastspoke watcher", {}, {Active(ltInfo, "* /lastspoke Nickname [Channel]")}},
        {TChatKind::Query, "/me waves", {"PRIVMSG watcher :\x01" "ACTION waves\x01"},
         {Active(ltAction, "* kvtester waves")}},
        {TChatKind::DccChat, "/me waves", {}, {Active(ltAction, "* kvtester waves")}},
        {TChatKind::None, "/me waves", {}, {NotOnChannel()}},
        {TChatKind::Status, "/me waves", {}, {NotOnChannel()}},
        {TChatKind::Query, "/names #kv", {"Names #kv"}, {}},
    };
    for (const Row& r : rows) {
        // Several rows type the same text, so the trace adds the kind to tell them apart.
        SCOPED_TRACE(r.typed + " in kind " + std::to_string(int(r.kind)));
        // Set anew for each row, because the commands read their target from it: "/me waves" in
        // the query row becomes a PRIVMSG to watcher.
        windows_.LastChat = {r.kind, r.kind == TChatKind::None ? "" : "watcher", s};
        const kvtest::Typed got = kvtest::RunTyped(s, output_, r.typed);
        EXPECT_EQ(got.Sent, r.sent);
        EXPECT_EQ(got.Shown, r.shown);
    }
    // The action in a DCC chat went over the chat.
    EXPECT_EQ(windows_.DccLines, std::vector<std::string>{"watcher \x01" "ACTION waves\x01"});
}

TEST_F(CommandsScripted, ListingTheWholeNetworkAsksFirst)
{
    RecordingServer* s = LoggedOn();
    windows_.LastChat = {TChatKind::Status, s->Host, s};
    // This is the profile the session itself uses, so the "Ask" keys read below are the ones the
    // commands have just changed.
    TUserProfile& profile = profiles_.back()->Profile;
    struct Row {
        std::string typed;
        bool answer, untick;
        std::vector<std::string> sent;
        bool asked;
        bool askNext; // the profile's key afterwards
    };
    // The rows build on each other through the profile and must stay in this order. The second
    // /names is answered Yes with the box unticked, which stores false; the third then sends NAMES
    // although the prepared answer is No, because nobody is asked. The first /who shows that
    // unticking is stored even when the answer is No: nothing is sent, but the next /who goes out
    // without a question.
    const Row rows[] = {
        {"/names", false, false, {}, true, true},  // No (also what the dialog says by itself)
        {"/names", true, true, {"NAMES"}, true, false},
        {"/names", false, false, {"NAMES"}, false, false},  // not asked again
        {"/who", false, true, {}, true, false},
        {"/who", true, false, {"who"}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        windows_.ConfirmAnswer = r.answer;
        windows_.UntickAskNext = r.untick;
        // Questions keeps growing over the rows, so only a comparison with the size before the
        // command tells whether this row asked.
        const size_t asked = windows_.Questions.size();
        const kvtest::Typed got = kvtest::RunTyped(s, output_, r.typed);
        EXPECT_EQ(got.Sent, r.sent);
        EXPECT_EQ(windows_.Questions.size() > asked, r.asked);
        // The two commands keep separate keys, "Names" and "who", so silencing one leaves the
        // other asking. The default of true means that a key not yet stored counts as "ask".
        EXPECT_EQ(profile.ReadBool("Ask", r.typed == "/names" ? "Names" : "who", true), r.askNext);
    }
    // Guards the indexing below. The rows ask three times, twice for /names and once for /who, so
    // the first question belongs to /names and the last to /who.
    ASSERT_GE(windows_.Questions.size(), 2u);
    EXPECT_EQ(windows_.Questions[0],
              "The /names command forces the IRC server to send you a list of all nicknames on IRC.  "
              "This can take a very long time.\nDo you wish to continue?");
    EXPECT_EQ(windows_.Questions.back(),
              "The /who command forces the IRC server to send you a list of all users connected to IRC.  "
              "This can take a very long time.\nDo you wish to continue?");
}

TEST_F(CommandsScripted, ALineBreakInArgumentsEndsTheLine)
{
    RecordingServer* s = LoggedOn();
    windows_.LastChat = {TChatKind::Channel, "#kv", s};
    size_t mark = 0;
    ReceivedSince(mark);
    struct Row {
        std::string command, args;
        std::vector<std::string> received;
        std::vector<ShownLine> shown;
    };
    // Each argument is cut at its first CR, LF or NUL, and what follows is neither sent nor shown:
    // "watcher hi\r\nQUIT :gone" leaves just "watcher hi". The topic row passes its length of 15
    // because a string built from a plain literal would already end at the NUL, and the case would
    // test nothing.
    const Row rows[] = {
        {"msg", "watcher hi\r\nQUIT :gone", {"PRIVMSG watcher :hi"}, {Active(ltOwn, "-> *watcher* hi")}},
        {"raw", "PRIVMSG watcher :a\nQUIT", {"PRIVMSG watcher :a"}, {Active(ltNormal, "-> Server: PRIVMSG watcher :a")}},
        {"topic", std::string("#kv new\0QUIT :x", 15), {"TOPIC #kv :new"}, {}},
        {"join", "#a\rPART #b", {"JOIN #a"}, {}},
        {"kline", "baduser\nQUIT", {"KLINE baduser"}, {}},
        {"me", "waves\r\nQUIT", {"PRIVMSG #kv :\x01" "ACTION waves\x01"}, {Active(ltAction, "* kvtester waves")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // RunTyped is not used here, so the lines shown for the previous row have to be cleared by
        // hand.
        output_.Lines.clear();
        // As a script or plug-in calls it: straight through the registry.
        TCommand* c = list_.Commands().FindCommand(r.command);
        ASSERT_NE(c, nullptr);
        c->Handler(s, r.args);
        // A smuggled QUIT or PART would arrive as a second line before the round trip ends, so it
        // would make this vector too long.
        EXPECT_EQ(ReceivedSince(mark), r.received);
        std::vector<ShownLine> shown;
        for (const auto& l : output_.Lines)
            shown.push_back({l.Routine, l.Kind, l.Text});
        EXPECT_EQ(shown, r.shown);
    }
    EXPECT_TRUE(s->IsLoggedOn());
}

TEST_F(CommandsScripted, ServerSendsAStoredPasswordOnlyToItsOwnServer)
{
    // forgotten is the number of typed lines this row should remove from the history, not a
    // running total.
    struct Row {
        std::string profileServer; // the profile's server, whose password is "profpw"
        std::string typed;         // {port}: the scripted server's port
        std::string pass;          // the PASS line the new connection sends; "" none
        int forgotten;
    };
    const Row rows[] = {
        {"irc.elsewhere.example", "/server 127.0.0.1 {port}", "", 0},
        {"127.0.0.1", "/server 127.0.0.1 {port}", "PASS profpw", 0},
        {"irc.elsewhere.example", "/server 127.0.0.1 {port} &typedpw", "PASS typedpw", 1},
        {"irc.elsewhere.example", "/server 127.0.0.1 {port} typedpw", "PASS typedpw", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.profileServer + " " + r.typed);
        RecordingServer* s = NewServer("Password=profpw\r\n");
        TUserProfile& profile = profiles_.back()->Profile;
        profile.WriteKey(kServer, r.profileServer);
        // NewServer() has already attached this profile with its original server, so it is set
        // again after the key has changed.
        s->SetProfile(&profile);
        std::string typed = r.typed;
        // 6 is the length of "{port}". The port is known only once the server is listening, so the
        // table can't contain it.
        typed.replace(typed.find("{port}"), 6, std::to_string(irc_.Port()));
        const int forgotten = windows_.Forgotten;
        const int before = irc_.Connections();
        const kvtest::Typed got = kvtest::RunTyped(s, output_, typed);
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{
                                 Status(ltServer, "* Connecting to 127.0.0.1 (" + std::to_string(irc_.Port()) + ")")});
        ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
        // Exactly one more connection: neither a retry nor a leftover session may have connected
        // during this row.
        ASSERT_EQ(irc_.Connections(), before + 1);
        std::vector<std::string> passes;
        for (const std::string& l : irc_.ReceivedLines())
            if (l.rfind("PASS", 0) == 0)
                passes.push_back(l);
        // The whole list is compared, so a stored password sent in addition to the typed one would
        // fail too.
        EXPECT_EQ(passes, r.pass.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.pass});
        EXPECT_EQ(windows_.Forgotten - forgotten, r.forgotten);
        // The command replaces the profile's server with the typed host, whatever the row started
        // with. The nserver command leaves it alone.
        EXPECT_EQ(profile.Server(), "127.0.0.1");
        // Nothing shown names the password.
        for (const auto& l : output_.Lines)
            EXPECT_EQ(l.Text.find("typedpw"), std::string::npos) << l.Text;
        // Ends this row's connection before the next row counts connections and reads the received
        // lines.
        AbortConnection(s);
    }
}

TEST_F(CommandsScripted, ServerWhileLoggedOnQuitsFirst)
{
    RecordingServer* s = LoggedOn();
    ASSERT_TRUE(s->IsLoggedOn());
    const kvtest::Typed got = kvtest::RunTyped(s, output_, "/server 127.0.0.1 " + std::to_string(irc_.Port()));
    EXPECT_EQ(got.Sent, std::vector<std::string>{"QUIT :Changing Servers"});
    // The wait for the second connection has to come first. Until the old one is gone IsLoggedOn()
    // may still be true, and the next wait could succeed on the session that is just quitting.
    ASSERT_TRUE(irc_.WaitForConnections(2));
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
    // Index 0 is the first connection: the QUIT must have left complete, with its line end, on the
    // old connection and not on the new one.
    EXPECT_NE(irc_.Received(0).find("QUIT :Changing Servers\r\n"), std::string::npos) << irc_.Received(0);
    // Although the command sent a QUIT, the flag must be clear again once the second logon is
    // done.
    EXPECT_FALSE(s->UserQuit) << "the new connection may reconnect again";
}

} // namespace
