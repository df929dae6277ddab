// The handlers against a real ngircd with raw clients beside the session:
// each line the server or another client causes shows its exact text and
// line type where it belongs, the model follows modes, parts, nick changes,
// kicks and quits, and a handler keeps acting on its own line when a script
// event in its middle makes the session parse another one.
#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "SessionNetSupport.h"
#include "support/RawIrcClient.h"

namespace {

using kvtest::kNetTimeout;
using kvtest::RecordingServer;

class HandlersNet : public kvtest::NetSessionTest {
protected:
    // Where a line is shown: the status or active window of the session, a
    // channel window or a query window (by name).
    enum class In { Status, Active, Channel, Query };
    struct Shown {
        In in;
        std::string name;
        std::string text; // a regular expression when pattern is set
        TLineType kind;
        bool pattern = false;
    };

    bool Matches(const Shown& w, const std::string& text) const
    {
        return w.pattern ? std::regex_match(text, std::regex(w.text)) : text == w.text;
    }
    // Whether L went out through the routine of W's place (the lines of a
    // channel window itself are read from the window).
    bool IsRoutineOf(const Shown& w, const kvtest::RecordingOutput::Line& l, TServer* s) const
    {
        switch (w.in) {
        case In::Status: return l.Routine == "EchoStatus" && l.Server == s;
        case In::Active: return l.Routine == "EchoActive";
        case In::Channel: return l.Routine == "EchoWindow";
        case In::Query: return l.Routine == "EchoNamedWindow" && l.Server == s && l.Target == w.name;
        }
        return false;
    }
    int Count(const Shown& w, TServer* s) const
    {
        int n = 0;
        if (w.in == In::Channel) {
            TChannel* c = s->Channels->FindChannel(w.name);
            if (!c || !windows_.Window(c))
                return 0;
            for (const std::string& t : windows_.Window(c)->Lines)
                n += Matches(w, t);
            return n;
        }
        for (const auto& l : output_.Lines)
            n += IsRoutineOf(w, l, s) && Matches(w, l.Text);
        return n;
    }
    // Every line of that text in that routine carries the kind.
    bool KindsAre(const Shown& w, TServer* s) const
    {
        for (const auto& l : output_.Lines)
            if (IsRoutineOf(w, l, s) && Matches(w, l.Text) && l.Kind != w.kind)
                return false;
        return true;
    }
    int Sent(RecordingServer* s, const std::string& line) const
    {
        const std::vector<std::string> l = s->SentLines();
        return int(std::count(l.begin(), l.end(), line));
    }
    static const TChanUser* Member(TServer* s, const std::string& channel, const std::string& nick)
    {
        const TChannel* c = s->Channels->FindChannel(channel);
        return c ? c->Users->FindMember(nick) : nullptr;
    }
    static int Level(TServer* s, const std::string& channel, const std::string& nick)
    {
        const TChanUser* m = Member(s, channel, nick);
        return m ? NickLevelOf(m->Flags) : -1;
    }
    // A session of the active window, logged on and in Channel with its names.
    RecordingServer* LogOnInto(const std::string& channel, const std::string& extra = "")
    {
        RecordingServer* s = NewServer(extra);
        windows_.Active = s;
        s->JoinOnLogon.Add(channel);
        if (!LogOn(s))
            return nullptr;
        return kvtest::WaitFor([&] { const TChannel* c = s->Channels->FindChannel(channel); return c && c->NamesDone; },
                               kNetTimeout)
                   ? s
                   : nullptr;
    }
};

TEST_F(HandlersNet, LinesOfAnotherClientShowWhereTheyBelong)
{
    RecordingServer* s = NewServer("altnick=kvalt\r\n");
    windows_.Active = s;
    s->JoinOnLogon.Add("#h");
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(kvtest::WaitFor([&] { const TChannel* c = s->Channels->FindChannel("#h"); return c && c->NamesDone; },
                                kNetTimeout));
    TChannel* c = s->Channels->FindChannel("#h");
    kvtest::RawIrcClient other("other");
    ASSERT_TRUE(other.Register(ngircd_));
    other.Send("JOIN #h");
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("other") != nullptr; }, kNetTimeout));

    struct Case {
        std::string send; // by the other client
        std::string text; // shown by the session
    };
    const Case cases[] = {
        {"PRIVMSG #h :hello all", "<other> hello all"},
        {"PRIVMSG #h :\x01" "ACTION waves\x01", "* other waves"},
        {"NOTICE kvtester :psst", "-other- psst"},
        {"INVITE kvtester #else", "* other (~other@127.0.0.1) has invited you to #else"},
    };
    for (const Case& k : cases) {
        other.Send(k.send);
        EXPECT_TRUE(kvtest::WaitFor([&] { return output_.Count(k.text) == 1; }, kNetTimeout)) << k.send;
    }
    // The session is op (first in): voice and a key reach the model.
    s->SendLine("MODE #h +vk other sekrit");
    ASSERT_TRUE(kvtest::WaitFor([&] { const TChanUser* m = c->Users->FindMember("other"); return m && m->Flags.Has(cmVoice); },
                                kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Key == "sekrit"; }, kNetTimeout));
    EXPECT_EQ(windows_.Window(c)->NickList["other"], 3);
    other.Send("NICK other2");
    ASSERT_TRUE(kvtest::WaitFor([&] { const auto& l = windows_.Window(c)->Lines;
                                    return std::count(l.begin(), l.end(), "* other is now known as other2") == 1; }, kNetTimeout))
        << ::testing::PrintToString(output_.Texts());
    other.Send("QUIT :done");
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("other2") == nullptr; }, kNetTimeout));
    EXPECT_EQ(s->Users->FindUser("other2"), nullptr);
}

TEST_F(HandlersNet, NickInUseTakesTheAlternative)
{
    kvtest::RawIrcClient holder("kvtester");
    ASSERT_TRUE(holder.Register(ngircd_));
    RecordingServer* s = NewServer("altnick=kvalt\r\n");
    ASSERT_TRUE(LogOn(s));
    EXPECT_EQ(s->Nick, "kvalt");
    EXPECT_EQ(output_.Count("* Nickname 'kvtester' is not available"), 1);
    // The alternative serves this connection: the profile keeps the main
    // nick, also once the connection is gone, so the next logon asks for
    // the main nick first and falls back again.
    const TUserProfile& profile = profile_->Profile;
    EXPECT_EQ(profile.Nick(), "kvtester");
    s->Disconnect(false);
    EXPECT_EQ(profile.Nick(), "kvtester");
    ASSERT_TRUE(kvtest::WaitFor([&] { holder.Send("ISON kvalt"); return holder.WaitFor(" 303 kvtester :\r\n", 500); },
                                kNetTimeout));
    s->Host = "127.0.0.1"; // the logon named the session after the server
    ASSERT_TRUE(LogOn(s)) << ::testing::PrintToString(output_.Texts());
    EXPECT_EQ(s->Nick, "kvalt");
    EXPECT_EQ(output_.Count("* Nickname 'kvtester' is not available"), 2);
    EXPECT_EQ(profile.Nick(), "kvtester");
    // A nick the user asks for is stored as the main nick.
    ExecuteCommand(s, "/nick kvnew");
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->Nick == "kvnew"; }, kNetTimeout));
    EXPECT_EQ(profile.Nick(), "kvnew");
}

// One row per server line or reply: what starts it, each line it shows
// (exactly once more than before, in its window, with its line type) and
// what the model holds after it. The rows run in order on one connection.
TEST_F(HandlersNet, EachReplyShowsItsLineInItsWindow)
{
    kvtest::RawIrcClient other("other"), third("third");
    ASSERT_TRUE(other.Register(ngircd_));
    other.Send("JOIN #t");
    other.Send("TOPIC #t :the topic");
    ASSERT_TRUE(other.WaitFor(" TOPIC #t :the topic"));
    ASSERT_TRUE(third.Register(ngircd_));

    RecordingServer* s =
        LogOnInto("#h", "[DISPLAY]\r\nLongDate=yyyy-mm-dd hh:nn:ss\r\n[Perform]\r\nRejoinOnKickDelay=0\r\n");
    ASSERT_NE(s, nullptr);
    std::string topicTime; // of the 333 reply, as the server sent it
    s->OnNumeric = [&](int n, const std::string& params) {
        if (n == 333)
            topicTime = params.substr(params.rfind(' ') + 1);
    };
    other.Send("JOIN #h");
    third.Send("JOIN #h");
    ASSERT_TRUE(kvtest::WaitFor([&] { return Member(s, "#h", "other") && Member(s, "#h", "third"); }, kNetTimeout));
    // The message of the day at logon showed once (ShowMOTD is on).
    EXPECT_EQ(Count({In::Status, "", "Message of the day for irc.kelvarn.test", ltNormal}, s), 1);

    const std::string at = "@127.0.0.1"; // the hosts of the raw clients
    // Back in #t with its names after the JOINs sent so far.
    const auto rejoined = [&](int joins) {
        const TChannel* c = s->Channels->FindChannel("#t");
        return c && c->NamesDone && Member(s, "#t", "kvtester") && Sent(s, "JOIN #t") == joins;
    };
    struct Row {
        std::string what;
        std::function<void()> act;
        std::vector<Shown> lines;
        std::function<bool()> model;
    };
    const Row rows[] = {
        {"own JOIN: topic, who set it, names",
         [&] { s->SendLine("JOIN #t"); },
         {{In::Channel, "#t", "* Topic is 'the topic'", ltTopic},
          {In::Channel, "#t", R"(\* Topic set by other on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)", ltTopic, true},
          {In::Status, "", "#t kvtester @other", ltInfo3},
          {In::Status, "", "#t End of NAMES list", ltInfo3}},
         [&] {
             const TChannel* c = s->Channels->FindChannel("#t");
             return c && c->NamesDone && c->Topic == "the topic" && c->TopicSetBy == "other" &&
                    Level(s, "#t", "other") == 1 && Level(s, "#t", "kvtester") == 4 &&
                    std::count(windows_.Calls.begin(), windows_.Calls.end(), "CompleteChannelWindow #t") == 1;
         }},
        {"MOTD asked for",
         [&] { s->SendLine("MOTD"); },
         {{In::Status, "", "Message of the day for irc.kelvarn.test", ltNormal},
          {In::Status, "", "- \"Kelvarn test server\"", ltNormal},
          {In::Status, "", "End of MOTD command", ltNormal}},
         [] { return true; }},
        {"306",
         [&] {
             s->AwayText = "lunch";
             s->SendLine("AWAY :lunch");
         },
         {{In::Active, "", "* You are now away (lunch)", ltInfo2}},
         [&] { return s->Away && s->AwaySince != 0; }},
        {"305",
         [&] { s->SendLine("AWAY"); },
         {{In::Active, "", R"(\* You are no longer marked away \(gone: [^()]+\))", ltInfo2, true}},
         [&] { return !s->Away && s->AwaySince == 0; }},
        {"PART with a reason",
         [&] { third.Send("PART #h :bye"); },
         {{In::Channel, "#h", "* third (~third" + at + ") has left #h (bye)", ltPart}},
         [&] { return !Member(s, "#h", "third") && !s->Users->FindUser("third"); }},
        {"PART without a reason",
         [&] {
             third.Send("JOIN #h");
             third.Send("PART #h");
         },
         {{In::Channel, "#h", "* third (~third" + at + ") has joined #h", ltJoin},
          {In::Channel, "#h", "* third (~third" + at + ") has left #h ", ltPart}},
         [&] { return !Member(s, "#h", "third"); }},
        {"private message opens a query",
         [&] { other.Send("PRIVMSG kvtester :hi there"); },
         {{In::Query, "other", "<other> hi there", ltNormal}},
         [&] { return windows_.Queries == std::vector<std::string>{"other"}; }},
        {"NICK renames the query window",
         [&] { other.Send("NICK other2"); },
         {{In::Query, "other", "* other is now known as other2", ltNick},
          {In::Channel, "#h", "* other is now known as other2", ltNick},
          {In::Channel, "#t", "* other is now known as other2", ltNick}},
         [&] {
             return windows_.Queries == std::vector<std::string>{"other2"} && Member(s, "#h", "other2") &&
                    Member(s, "#t", "other2") && !s->Users->FindUser("other") &&
                    windows_.Window(s->Channels->FindChannel("#h"))->NickList.count("other") == 0;
         }},
        {"+o and +l",
         [&] { s->SendLine("MODE #h +ol other2 5"); },
         {{In::Channel, "#h", "* kvtester sets mode +ol other2 5", ltMode}},
         [&] {
             const TChannel* c = s->Channels->FindChannel("#h");
             return Level(s, "#h", "other2") == 1 && c->Limit == 5 &&
                    c->Modes.find('l') != std::string::npos &&
                    windows_.Window(s->Channels->FindChannel("#h"))->NickList["other2"] == 1;
         }},
        {"-l takes no parameter, -o takes the nick",
         [&] { s->SendLine("MODE #h -lo other2"); },
         {{In::Channel, "#h", "* kvtester sets mode -lo other2", ltMode}},
         [&] {
             const TChannel* c = s->Channels->FindChannel("#h");
             return Level(s, "#h", "other2") == 4 && c->Limit == 0 && c->Modes.find('l') == std::string::npos &&
                    windows_.Window(s->Channels->FindChannel("#h"))->NickList["other2"] == 4;
         }},
        {"own KICK, rejoin delay 0",
         [&] { other.Send("KICK #t kvtester :out"); },
         {{In::Channel, "#t", "* You have been kicked by other2 (out)", ltKick},
          {In::Channel, "#t", "* Attempting to rejoin channel", ltJoin},
          {In::Channel, "#t", "* Rejoined #t", ltJoin}},
         [&] { return rejoined(2); }},
        {"own KICK, the server's default reason is the kicker",
         [&] { other.Send("KICK #t kvtester"); },
         {{In::Channel, "#t", "* You have been kicked by other2", ltKick},
          {In::Channel, "#t", "* Attempting to rejoin channel", ltJoin},
          {In::Channel, "#t", "* Rejoined #t", ltJoin}},
         [&] { return rejoined(3); }},
        {"NAMES of a joined channel",
         [&] { s->SendLine("NAMES #h"); },
         {{In::Status, "", "#h other2 @kvtester", ltInfo3}, {In::Status, "", "#h End of NAMES list", ltInfo3}},
         [&] {
             const TChannel* c = s->Channels->FindChannel("#h");
             return c->Users->Count() == 2 && Level(s, "#h", "kvtester") == 1 && Level(s, "#h", "other2") == 4;
         }},
    };
    for (const Row& r : rows) {
        std::vector<int> before;
        for (const Shown& w : r.lines)
            before.push_back(Count(w, s));
        r.act();
        for (size_t i = 0; i < r.lines.size(); ++i) {
            const Shown& w = r.lines[i];
            EXPECT_TRUE(kvtest::WaitFor([&] { return Count(w, s) == before[i] + 1; }, kNetTimeout))
                << r.what << ": " << w.text << "\n" << ::testing::PrintToString(output_.Texts());
            EXPECT_TRUE(KindsAre(w, s)) << r.what << ": " << w.text;
        }
        EXPECT_TRUE(kvtest::WaitFor(r.model, kNetTimeout)) << r.what;
    }
    // The time of 333 in local time, in the profile's date format.
    const TChannel* t = s->Channels->FindChannel("#t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TopicSetAt,
              QDateTime::fromSecsSinceEpoch(std::stoll(topicTime)).toString("yyyy-MM-dd hh:mm:ss").toStdString());
    EXPECT_EQ(Count({In::Channel, "#t", "* Topic set by other on " + t->TopicSetAt, ltTopic}, s), 3)
        << "the join and both rejoins";
}

// A script event in the middle of a handler makes the session parse
// another client's action (which also sets the event identifiers) before
// the handler goes on: the handler still shows and changes what its own
// line said. The socket does not read again inside its own handler, so the
// script hands the line over as received text, as a pump of queued text
// would.
TEST_F(HandlersNet, AHandlerKeepsItsLineWhenAScriptEventParsesAnother)
{
    kvtest::FakeScriptHost script;
    RecordingServer* s = LogOnInto("#h");
    ASSERT_NE(s, nullptr);
    kvtest::RawIrcClient other("other"), third("third"), fourth("fourth");
    ASSERT_TRUE(other.Register(ngircd_));
    ASSERT_TRUE(third.Register(ngircd_));
    ASSERT_TRUE(fourth.Register(ngircd_));
    other.Send("JOIN #h");
    third.Send("JOIN #h");
    ASSERT_TRUE(kvtest::WaitFor([&] { return Member(s, "#h", "other") && Member(s, "#h", "third"); }, kNetTimeout));
    const auto lines = [&] { return windows_.Window(s->Channels->FindChannel("#h"))->Lines; };
    const auto shown = [&](const std::string& text) {
        const std::vector<std::string> l = lines();
        return int(std::count(l.begin(), l.end(), text));
    };
    const auto lastText = [&](const std::string& nick) {
        const TChanUser* m = Member(s, "#h", nick);
        return m ? m->LastText : std::string();
    };

    // The event to interrupt once; each interruption has its own text.
    std::string armed;
    int interruptions = 0;
    script.OnEvent = [&](const std::string& name) {
        if (name != armed)
            return;
        armed.clear();
        const std::string text = "butts in " + std::to_string(++interruptions);
        s->ReceiveText(":third!~third@127.0.0.1 PRIVMSG #h :\x01" "ACTION " + text + "\x01\r\n");
        EXPECT_EQ(shown("* third " + text), 1) << name;
    };

    struct Row {
        std::string event;
        std::function<void()> act;
        In in;
        std::string text;
        std::function<bool()> model;
    };
    const Row rows[] = {
        {"OnCommand", [&] { other.Send("PRIVMSG #h :own words"); }, In::Channel, "<other> own words",
         [&] { return lastText("other") == "own words"; }},
        {"OnChanMsg", [&] { other.Send("PRIVMSG #h :more words"); }, In::Channel, "<other> more words",
         [&] { return lastText("other") == "more words"; }},
        {"OnAction", [&] { other.Send("PRIVMSG #h :\x01" "ACTION acts\x01"); }, In::Channel, "* other acts",
         [] { return true; }},
        {"OnNotice", [&] { other.Send("NOTICE #h :own notice"); }, In::Channel, "-other:#h- own notice",
         [] { return true; }},
        {"OnInvite", [&] { other.Send("INVITE kvtester #else"); }, In::Active,
         "* other (~other@127.0.0.1) has invited you to #else", [] { return true; }},
        {"OnChanModes", [&] { s->SendLine("MODE #h +v other"); }, In::Channel, "* kvtester sets mode +v other",
         [&] { return Level(s, "#h", "other") == 3 && Level(s, "#h", "third") == 4; }},
        // Between the letters of one mode line.
        {"OnDevoice", [&] { s->SendLine("MODE #h -v+o other third"); }, In::Channel,
         "* kvtester sets mode -v+o other third",
         [&] { return Level(s, "#h", "other") == 4 && Level(s, "#h", "third") == 1; }},
        {"OnJoin", [&] { fourth.Send("JOIN #h"); }, In::Channel, "* fourth (~fourth@127.0.0.1) has joined #h",
         [&] { return Member(s, "#h", "fourth") != nullptr; }},
        {"OnNickChange", [&] { other.Send("NICK other2"); }, In::Channel, "* other is now known as other2",
         [&] { return Member(s, "#h", "other2") && !Member(s, "#h", "other"); }},
        {"OnPart", [&] { other.Send("PART #h :own reason"); }, In::Channel,
         "* other2 (~other@127.0.0.1) has left #h (own reason)",
         [&] { return !Member(s, "#h", "other2") && !s->Users->FindUser("other2"); }},
        {"OnQuit", [&] { fourth.Send("QUIT :own quit"); }, In::Channel, "* fourth has quit IRC (\"own quit\")",
         [&] { return !Member(s, "#h", "fourth") && !s->Users->FindUser("fourth"); }},
    };
    for (const Row& r : rows) {
        const Shown where{r.in, "#h", r.text, ltNormal};
        const int before = Count(where, s);
        const int interrupted = interruptions;
        armed = r.event;
        r.act();
        EXPECT_TRUE(kvtest::WaitFor([&] { return Count(where, s) == before + 1; }, kNetTimeout))
            << r.event << ": " << ::testing::PrintToString(lines());
        EXPECT_EQ(interruptions, interrupted + 1) << r.event << " fired no event to interrupt";
        EXPECT_TRUE(kvtest::WaitFor(r.model, kNetTimeout)) << r.event;
        // The interrupting line came before the handler's own.
        if (r.in == In::Channel) {
            const std::vector<std::string> l = lines();
            const auto own = std::find(l.begin(), l.end(), r.text);
            const auto nested = std::find(l.begin(), l.end(), "* third butts in " + std::to_string(interruptions));
            EXPECT_LT(nested - l.begin(), own - l.begin()) << r.event;
        }
    }
}

} // namespace
