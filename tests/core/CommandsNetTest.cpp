// The built-in commands typed against a real ngircd with an observer
// client in the same channel: for each typed line the exact lines the
// session sends, the lines it shows, and what the server makes of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "SessionNetSupport.h"
#include "rtl/SysUtils.h"
#include "support/RawIrcClient.h"
#include "utils/LineTypes.h"

namespace {

using kvtest::Active;
using kvtest::InWindow;
using kvtest::kNetTimeout;
using kvtest::RecordingServer;
using kvtest::ShownLine;
using kvtest::Status;
using kvtest::Target;

class CommandsNet : public kvtest::NetSessionTest {
protected:
    // Logged on, in #kv (first in: op) with the observer, who has spoken
    // there; the channel window was the last one active.
    void Enter(const std::string& extra = "")
    {
        // The extra text follows the [DISPLAY] section, so its settings belong there unless it
        // opens a section of its own. The fixed date format lets a test predict the date that
        // "/lastspoke" shows.
        s_ = NewServer("altnick=kvalt\r\n[DISPLAY]\r\nLongDate=yyyy-mm-dd\r\n" + extra);
        windows_.Active = s_;
        s_->JoinOnLogon.Add("#kv");
        ASSERT_TRUE(LogOn(s_));
        // The channel is not found until the join is answered, hence the null check. Waiting for
        // the names matters because a names reply makes the member list afresh, which would upset
        // the members looked up afterwards.
        ASSERT_TRUE(kvtest::WaitFor([&] { const TChannel* c = s_->Channels->FindChannel("#kv"); return c && c->NamesDone; },
                                    kNetTimeout));
        ASSERT_TRUE(watcher_.Register(ngircd_));
        watcher_.Send("JOIN #kv");
        TChannel* c = s_->Channels->FindChannel("#kv");
        ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("watcher") != nullptr; }, kNetTimeout));
        watcher_.Send("PRIVMSG #kv :I spoke here");
        // The member can be used without a null check because the wait above has already seen the
        // observer in the list.
        ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("watcher")->LastText == "I spoke here"; },
                                    kNetTimeout));
        // Commands typed without a channel, such as "/names" or "/ban watcher", act on this one.
        windows_.LastChat = {TChatKind::Channel, "#kv", s_};
    }

    // Null until Enter has made the session, so a test must call Enter before it types anything.
    RecordingServer* s_ = nullptr;
    kvtest::RawIrcClient watcher_{"watcher"};
};

TEST_F(CommandsNet, EveryCommandSendsAndShowsItsLines)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Gives dccpal an open chat window and leaves nobody without one, for the two "/msg =" rows.
    windows_.DccChats = {"dccpal"};
    const TChanUser* spoke = s_->Channels->FindChannel("#kv")->Users->FindMember("watcher");
    // Worked out before the rows run, because "/names" makes the member list afresh and the
    // pointer must not be used after that. The format has to match the LongDate given in Enter.
    const std::string spokeAt = rtl::FormatDateTime("yyyy-mm-dd", spoke->LastSpoke);

    struct Row {
        std::string typed;
        // Given as "{n}" where the value changes from run to run, as in the number a PING carries.
        std::vector<std::string> sent;  // exact; "{n}" is a number
        std::vector<ShownLine> shown;
        std::string observed = {};           // what the observer then receives
        // A row waits for this before the next one is typed, for commands whose effect shows in
        // the session once the server has answered.
        std::function<bool()> until = {};    // or what the session then knows
        std::string call = {};               // the last call on the window side
    };
    const std::vector<Row> rows = {
        // messaging
        {"/msg watcher hello there", {"PRIVMSG watcher :hello there"}, {Active(ltOwn, "-> *watcher* hello there")},
         "PRIVMSG watcher :hello there"},
        {"/msg #kv hi channel", {"PRIVMSG #kv :hi channel"}, {Target(ltOwn, "<kvtester> hi channel")},
         "PRIVMSG #kv :hi channel"},
        {"/msg watcher pass s3cret", {"PRIVMSG watcher :pass s3cret"}, {Active(ltOwn, "-> *watcher* pass ******")},
         "PRIVMSG watcher :pass s3cret"},
        {"/msg watcher IDENTIFY s3cret", {"PRIVMSG watcher :IDENTIFY s3cret"},
         {Active(ltOwn, "-> *watcher* IDENTIFY ******")}, "PRIVMSG watcher :IDENTIFY s3cret"},
        {"/msg watcher op", {"PRIVMSG watcher :op"}, {Active(ltOwn, "-> *watcher* op")}, "PRIVMSG watcher :op"},
        {"/msg =dccpal over dcc", {}, {}},
        {"/msg =nobody over dcc", {}, {}},
        {"/notice watcher nudge", {"NOTICE watcher :nudge"}, {Active(ltNormal, "-> -watcher- nudge")},
         "NOTICE watcher :nudge"},
        {"/query watcher from query", {"PRIVMSG watcher :from query"}, {Target(ltOwn, "<kvtester> from query")},
         "PRIVMSG watcher :from query"},
        {"/q watcher", {}, {}},
        {"/me waves", {"PRIVMSG #kv :\x01" "ACTION waves\x01"}, {Active(ltAction, "* kvtester waves")},
         "PRIVMSG #kv :\x01" "ACTION waves\x01"},
        {"/say typed as if", {}, {}, "", nullptr, "SayText typed as if"},
        {"/amsg all hear", {"PRIVMSG #kv :all hear"}, {Target(ltOwn, "<kvtester> all hear")}, "PRIVMSG #kv :all hear"},
        {"/ame dances", {"PRIVMSG #kv :\x01" "ACTION dances\x01"}, {InWindow(ltAction, "* kvtester dances")},
         "PRIVMSG #kv :\x01" "ACTION dances\x01"},
        {"/amsg", {}, {}},
        {"/ctcp watcher version", {"PRIVMSG watcher :\x01" "VERSION\x01"}, {Active(ltCTCP, "-> [watcher] VERSION")},
         "PRIVMSG watcher :\x01" "VERSION\x01"},
        {"/ctcp watcher finger now", {"PRIVMSG watcher :\x01" "FINGER now\x01"},
         {Active(ltCTCP, "-> [watcher] FINGER now")}, "PRIVMSG watcher :\x01" "FINGER now\x01"},
        {"/ctcp watcher ping", {"PRIVMSG watcher :\x01" "PING {n}\x01"}, {Active(ltCTCP, "-> [watcher] PING")},
         "PRIVMSG watcher :\x01" "PING "},
        {"/ping watcher", {"PRIVMSG watcher :\x01" "PING {n}\x01"}, {Active(ltCTCP, "-> [watcher] PING")},
         "PRIVMSG watcher :\x01" "PING "},
        {"/page watcher", {"PRIVMSG watcher :\x01" "PAGE\x01"}, {Active(ltInfo2, "* watcher has been paged")},
         "PRIVMSG watcher :\x01" "PAGE\x01"},
        {"/page watcher come here", {"PRIVMSG watcher :\x01" "PAGE come here\x01"},
         {Active(ltInfo2, "* watcher has been paged (come here)")}, "PAGE come here"},
        {"/onotice ops only", {"NOTICE @#kv :ops only"}, {InWindow(ltNotice, "-> Ops: ops only")}},
        {"/wallops to opers", {"WALLOPS :to opers"}, {}},
        {"/locops to locals", {"LOCOPS :to locals"}, {}},
        {"/operwall to all", {"OPERWALL :to all"}, {}},
        {"/raw PRIVMSG watcher :raw hello", {"PRIVMSG watcher :raw hello"},
         {Active(ltNormal, "-> Server: PRIVMSG watcher :raw hello")}, "PRIVMSG watcher :raw hello"},
        {"/quote PASS secret", {"PASS secret"}, {Active(ltNormal, "-> Server: PASS ******")}},
        {"/quote OPER testoper testoper", {"OPER testoper testoper"},
         {Active(ltNormal, "-> Server: OPER testoper ******")}, "", [&] { return s_->UserModes.find('o') != std::string::npos; }},
        {"/raw ison watcher", {"ISON watcher"}, {}},
        {"/ison watcher nobody", {"ISON watcher nobody"}, {}},
        {"/ns identify pw1", {"NS identify pw1"}, {}},
        {"/ns", {"NS "}, {}},
        {"/nickserv help", {"nickserv help"}, {}},
        {"/chanserv info #kv", {"chanserv info #kv"}, {}},
        {"/memoserv list", {"memoserv list"}, {}},
        // channels
        {"/join #kv2", {"JOIN #kv2"}, {}, "", [&] { return s_->Channels->FindChannel("#kv2") != nullptr; }},
        {"/j #kv3,#kv4", {"JOIN #kv3,#kv4"}, {}, "", [&] { return s_->Channels->FindChannel("#kv4") != nullptr; }},
        {"/topic #kv Fresh topic", {"TOPIC #kv :Fresh topic"}, {}, "TOPIC #kv :Fresh topic"},
        {"/topic #kv", {"TOPIC #kv"}, {}},
        {"/mode #kv +v watcher", {"MODE #kv +v watcher"}, {}, "MODE #kv +v watcher"},
        {"/umode +w", {"MODE kvtester +w"}, {}},
        // (before NAMES: a names reply makes the member list afresh)
        {"/lastspoke watcher", {}, {Active(ltInfo, "* watcher last spoke: " + spokeAt + " (I spoke here)")}},
        {"/lastspoke kvtester", {}, {Active(ltInfo, "* kvtester hasn't spoken")}},
        {"/lastspoke nobody", {}, {Active(ltInfo, "* nobody isn't on #kv")}},
        {"/lastspoke watcher #elsewhere", {}, {Active(ltInfo, "* watcher hasn't spoken")}},
        {"/names #kv", {"Names #kv"}, {}},
        {"/names", {"names #kv"}, {}},
        {"/who #kv", {"who #kv"}, {}},
        {"/who", {"who #kv"}, {}},
        {"/ban *!*@bad.example", {"MODE #kv +b *!*@bad.example"}, {}, "MODE #kv +b *!*@bad.example"},
        {"/ban watcher", {"MODE #kv +b *!*watcher@127.0.0.*"}, {}, "MODE #kv +b *!*watcher@127.0.0.*"},
        {"/ban watcher 2", {"MODE #kv +b *!*@127.0.0.1"}, {}, "MODE #kv +b *!*@127.0.0.1"},
        {"/ban watcher #kv 5", {"MODE #kv +b watcher!watcher@127.0.0.1"}, {}, "MODE #kv +b watcher!watcher@127.0.0.1"},
        {"/ban stranger", {"WHOIS stranger"}, {}},
        {"/channel", {}, {}, "", nullptr, "ShowChannelProperties #kv"},
        {"/flashtopic", {}, {}, "", nullptr, "FlashTopic #kv"},
        {"/scrolltopic", {}, {}, "", nullptr, "ScrollTopic #kv"},
        {"/list", {}, {}, "", nullptr, "ListChannels"},
        // users and away state
        {"/whois watcher", {"WHOIS watcher"}, {}},
        {"/wi watcher", {"WHOIS watcher"}, {}},
        {"/wii watcher", {"WHOIS watcher watcher"}, {}},
        {"/away gone fishing", {"away :gone fishing"}, {}, "", [&] { return s_->Away; }},
        {"/back", {"away"}, {}, "", [&] { return !s_->Away; }},
        {"/aaway lunch", {"away :lunch"}, {}, "", [&] { return s_->Away; }},
        {"/aback", {"away"}, {}, "", [&] { return !s_->Away; }},
        {"/away", {"away :"}, {}},
        {"/anick kvalt2", {}, {Active(ltNick, "* Your alt-nick is now kvalt2")}},
        {"/nick kvnew", {"NICK kvnew"}, {}, "NICK", [&] { return s_->Nick == "kvnew"; }},
        {"/kick watcher bye now", {"KICK #kv watcher :bye now"}, {}, "KICK #kv watcher :bye now"},
        {"/kick #kv2 nobody", {"KICK #kv2 nobody"}, {}},
        {"/quit bye all", {"QUIT :bye all"}, {}, "", [&] { return !s_->IsConnected(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // Taken before the line is typed, so the search below starts at what arrives afterwards.
        // Several rows cause similar text, and an earlier one must not satisfy a later row.
        const size_t seen = watcher_.Seen().size();
        const size_t calls = windows_.Calls.size();
        const kvtest::Typed got = kvtest::RunTyped(s_, output_, r.typed);
        EXPECT_TRUE(kvtest::SameLines(r.sent, got.Sent)) << ::testing::PrintToString(got.Sent);
        EXPECT_EQ(got.Shown, r.shown);
        if (!r.observed.empty()) {
            EXPECT_TRUE(kvtest::WaitFor([&] { return watcher_.Seen().find(r.observed, seen) != std::string::npos; },
                                        kNetTimeout))
                << watcher_.Seen().substr(seen);
        }
        if (r.until) {
            EXPECT_TRUE(kvtest::WaitFor(r.until, kNetTimeout));
        }
        if (!r.call.empty()) {
            // Proves that this row added a call. Otherwise back() could be a call left by an
            // earlier row, or be read from an empty list.
            ASSERT_GT(windows_.Calls.size(), calls);
            EXPECT_EQ(windows_.Calls.back(), r.call);
        }
    }
    // The DCC chat got its text through its window; the one without a
    // window got nothing.
    EXPECT_EQ(windows_.DccTexts, std::vector<std::string>{"dccpal over dcc"});
    // One from "/query watcher from query" and one from "/q watcher", which opens the window
    // without sending anything.
    EXPECT_EQ(windows_.Queries, (std::vector<std::string>{"watcher", "watcher"}));
    // Set by "/aaway lunch". The later "/aback" and the bare "/away" leave the text as it was.
    EXPECT_EQ(s_->AwayText, "lunch");
    EXPECT_EQ(profile_->Profile.AltNick(), "kvalt2");
    // Lines that carried a secret left the typed-line history: the two
    // masked messages, the bare "op", PASS, OPER and identify.
    EXPECT_EQ(windows_.Forgotten, 6);
}

TEST_F(CommandsNet, LongMessagesGoInPiecesWithinTheLineLimit)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    std::string text;
    // The number in each word differs, so a lost, repeated or swapped piece would show when the
    // pieces are joined. The accented letter takes two bytes, which makes the length in bytes
    // larger than the number of letters.
    while (text.size() < 1500)
        text += "w\xc3\xa9rd" + std::to_string(text.size()) + " ";
    text += "end";
    for (const std::string target : {"watcher", "watcher,#kv"}) {
        SCOPED_TRACE(target);
        const size_t seen = watcher_.Seen().size();
        const kvtest::Typed got = kvtest::RunTyped(s_, output_, "/msg " + target + " " + text);
        // Four follows from the limit checked below: with the nick kvtester a line may have 512 -
        // 88 = 424 bytes. Taking off the 17 of "PRIVMSG watcher :" leaves 407 for text, and three
        // such pieces hold 1221, less than the 1500 typed.
        ASSERT_GE(got.Sent.size(), 4u);
        std::string joined;
        for (size_t i = 0; i < got.Sent.size(); ++i) {
            const std::string& line = got.Sent[i];
            const std::string head = "PRIVMSG " + target + " :";
            ASSERT_EQ(line.rfind(head, 0), 0u) << line;
            // What the server relays, with the longest usual prefix, stays within 512.
            EXPECT_LE(line.size() + 2 + 1 + s_->Nick.size() + 1 + 75 + 1, 512u) << line;
            std::string piece = line.substr(head.size());
            // A hyphen at the end marks a word cut between two pieces. The text has no hyphens of
            // its own, so one found here was added by the splitting and is removed before joining.
            // The last piece has no successor and is left as it is.
            if (i + 1 < got.Sent.size() && piece.back() == '-')
                piece.pop_back();
            joined += piece;
        }
        EXPECT_EQ(joined, text);
        // The user sees the message once and unsplit, however many lines were sent.
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{Active(ltOwn, "-> *" + target + "* " + text)});
        // Every piece arrives whole (the server took each line).
        EXPECT_TRUE(kvtest::WaitFor([&] { return watcher_.Seen().find(":end\r\n", seen) != std::string::npos ||
                                                 watcher_.Seen().find(" end\r\n", seen) != std::string::npos; },
                                    kNetTimeout));
        const std::string relayed = watcher_.Seen().substr(seen);
        EXPECT_EQ(relayed.find(" 417 "), std::string::npos) << "a line was too long";
    }
}

TEST_F(CommandsNet, DisconnectDropsTheConnectionWithoutQuit)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    const size_t seen = watcher_.Seen().size();
    const kvtest::Typed got = kvtest::RunTyped(s_, output_, "/abort");
    // No QUIT is written by the session. The one the observer gets below is made by the server
    // when it notices the closed connection.
    EXPECT_TRUE(got.Sent.empty());
    // The lines are compared right after the command returns, so they must be shown during the
    // command itself, the abort line first and then the notice for the status, channel and active
    // windows.
    EXPECT_EQ(got.Shown, (std::vector<ShownLine>{Status(ltServer, "* Connection aborted"),
                                                 {"EchoStatusOnce", ltServer, "* Disconnected"},
                                                 {"EchoChannelsOnce", ltServer, "* Disconnected"},
                                                 {"EchoActiveOnce", ltServer, "* Disconnected"}}));
    EXPECT_FALSE(s_->IsConnected());
    // The server sees the connection go.
    EXPECT_TRUE(kvtest::WaitFor([&] { return watcher_.Seen().find("QUIT", seen) != std::string::npos; }, kNetTimeout));
    EXPECT_FALSE(s_->RetryPending()) << "an abort is not retried";
}

} // namespace
