// The handlers against a scripted server over a real loopback connection:
// the lines a real server seldom sends (IRCX, KNOCK, WHISPER, PROP, 010,
// owner and half-op prefixes, an advertised mode syntax, mixed mode
// lines) and lines with missing or garbage fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "SessionNetSupport.h"
#include "rtl/Application.h"

namespace {

using kvtest::kNetTimeout;
using kvtest::RecordingServer;
using kvtest::ScriptedServer;

// The nick the scripted session has to log on with. Many lines below spell kvtester out, so
// changing this value alone would break them.
const std::string kMe = "kvtester";
// CHANMODES has four groups: list modes, modes with a parameter both ways, modes with one only
// when set, and plain flags. PREFIX pairs letters and symbols by position: o with @, v with +.
const std::string kDefault005 = "CHANMODES=beI,k,l,imnpst PREFIX=(ov)@+";

// What a test reads back of the session's model.
struct Snapshot {
    // If #c is gone these keep their defaults and Levels stays empty, so losing the channel
    // differs from a snapshot taken with members in it.
    std::string Modes, Key;
    int Limit = 0;
    // A lower level ranks higher: the tests expect 0 for owner, 1 for operator, 2 for half-op, 3
    // for voice and 4 for a plain member.
    std::map<std::string, int> Levels; // member -> level
    std::string ListModes, ParamModes, SetParamModes, PrefixModes, PrefixChars;
    bool IsIRCX = false;
    std::string Nick;
    // Compares every field, so one added here and filled in Take is checked by the malformed-line
    // test as well.
    bool operator==(const Snapshot&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in Snapshot's namespace.
// Without it a failed comparison prints raw bytes.
void PrintTo(const Snapshot& s, std::ostream* os)
{
    *os << "modes=" << s.Modes << " key=" << s.Key << " limit=" << s.Limit << " levels=";
    for (const auto& [n, l] : s.Levels)
        *os << n << ":" << l << ",";
    *os << " syntax=" << s.ListModes << "," << s.ParamModes << "," << s.SetParamModes << " ("
        << s.PrefixModes << ")" << s.PrefixChars << " ircx=" << s.IsIRCX << " nick=" << s.Nick;
}

// Holds one client at a time: LogOnAndJoin replaces the session, Take copies its model, and
// errors_, output_ and script_ collect what it reports.
class HandlersScripted : public ::testing::Test {
protected:
    HandlersScripted()
    {
        // Exceptions that reach the application are kept with the same "* " start as printed
        // messages, so the malformed-line test can count both together.
        rtl::Application.SetExceptionHandler(
            [this](std::exception_ptr e) { errors_.push_back("* " + rtl::ExceptionMessage(e)); });
        script_.Procedures = {"onban", "onunban"};
    }
    ~HandlersScripted() override
    {
        // The list goes first, while the handler can still record what its teardown raises. The
        // handler captures this, so it must be unset before errors_ is destroyed.
        list_.reset();
        rtl::Application.SetExceptionHandler(nullptr);
    }

    // A fresh session logged on to Irc and joined to #c with Names.
    RecordingServer* LogOnAndJoin(ScriptedServer& irc, const std::string& names,
                                  const std::string& extra = "")
    {
        // The old list goes before profile_ is replaced, because its session was given the address
        // of that Profile. The separate reset also keeps two lists from existing at once:
        // make_unique alone would build the new one before the old was destroyed.
        list_.reset();
        list_ = std::make_unique<TServerList>();
        profile_ = std::make_unique<kvtest::TempProfile>(kvtest::ProfileText(irc.Port(), extra));
        // The returned pointer is for use while this list_ lives, so not after the next call;
        // nothing in the fixture deletes the session itself.
        auto* s = new RecordingServer(list_.get());
        s->SetProfile(&profile_->Profile);
        s->Port = profile_->Profile.Port();
        windows_.Active = s;
        s->Connect();
        // The JOIN below is addressed to a registered nick, so logon has to be complete. Failure
        // is reported as null because a gtest ASSERT cannot be used in a function that returns a
        // value.
        if (!kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout))
            return nullptr;
        // The order matters: the JOIN from our own nick opens the channel, 353 then fills in the
        // members with their prefixes, and 366 ends the list.
        if (!irc.Script({":" + kMe + "!u@127.0.0.1 JOIN :#c",
                         ":" + irc.Name() + " 353 " + kMe + " = #c :" + names,
                         ":" + irc.Name() + " 366 " + kMe + " #c :End of NAMES list"}))
            return nullptr;
        return s;
    }
    Snapshot Take(RecordingServer* s)
    {
        Snapshot r;
        if (TChannel* c = s->Channels->FindChannel("#c")) {
            r.Modes = c->Modes;
            r.Key = c->Key;
            r.Limit = c->Limit;
            // Keyed by nick, so the order of members does not affect a comparison.
            for (int i = 0; i < c->Users->Count(); ++i)
                r.Levels[c->Users->Items(i)->CurrentNick()] = NickLevelOf(c->Users->Items(i)->Flags);
        }
        const TChannelModeSyntax& m = s->ModeSyntax;
        r.ListModes = m.ListModes;
        r.ParamModes = m.ParamModes;
        r.SetParamModes = m.SetParamModes;
        r.PrefixModes = m.PrefixModes;
        r.PrefixChars = m.PrefixChars;
        r.IsIRCX = s->IsIRCX;
        r.Nick = s->Nick;
        return r;
    }
    // The masks of the ban events since From, as "+mask" / "-mask".
    std::vector<std::string> Bans(size_t from = 0) const
    {
        // From is an index into the events recorded so far; a caller that notes the size before
        // sending leaves out what came earlier.
        std::vector<std::string> r;
        for (size_t i = from; i < script_.Events.size(); ++i) {
            const auto& e = script_.Events[i];
            if (e.Name != "OnBan" && e.Name != "OnUnban")
                continue;
            // The mask is the fourth argument. An event of another shape gives "?", which fails
            // the comparison instead of being dropped unnoticed.
            const auto* mask = e.Args.size() == 4 ? std::get_if<std::string>(&e.Args[3]) : nullptr;
            r.push_back((e.Name == "OnBan" ? "+" : "-") + (mask ? *mask : std::string("?")));
        }
        return r;
    }

    std::vector<std::string> errors_;
    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::FakeScriptHost script_;
    std::unique_ptr<kvtest::TempProfile> profile_;
    std::unique_ptr<TServerList> list_;
};

// Lines a real server seldom sends: the model and the printed texts.
TEST_F(HandlersScripted, RareLinesReachTheModelAndTheirTexts)
{
    struct Case {
        const char* name;
        std::string isupport;           // the 005 the server gives
        std::string names;              // of the 353 on joining #c
        std::vector<std::string> lines; // then sent by the server (":S " stands for its prefix)
        std::string modes, key;
        int limit;
        // A member with several prefixes counts at the highest: in the advertised prefixes row eve
        // gets q and then h, and is still expected at 0.
        std::map<std::string, int> levels; // only these members are checked
        std::vector<std::string> bans;     // ban events, "+mask" / "-mask"
        std::vector<std::string> shown;    // each printed exactly once
        bool ircx = false;
    };
    const Case cases[] = {
        {"ircx mode", kDefault005, "@kvtester bob",
         {":S 800 kvtester 1 0 ANON 512 *"}, "", "", 0, {}, {}, {"* Now using IRCX mode"}, true},
        {"knock", kDefault005, "@kvtester bob",
         {":bob!b@h KNOCK #c 473"}, "", "", 0, {}, {}, {"* bob (b@h) has knocked (channel is invite only)"}},
        {"whisper", kDefault005, "@kvtester bob",
         {":bob!b@h WHISPER #c kvtester :quietly"}, "", "", 0, {}, {}, {"* bob Whispers: quietly"}},
        {"prop topic and member key", kDefault005, "@kvtester bob",
         {":bob!b@h PROP #c TOPIC :a new topic", ":bob!b@h PROP #c MEMBERKEY :sesame"},
         "+k", "sesame", 0, {}, {}, {"* bob changes topic to 'a new topic'"}},
        {"owner and half-op prefixes by default", "NETWORK=x", ".kvtester %bob +carol dan",
         {}, "", "", 0, {{"kvtester", 0}, {"bob", 2}, {"carol", 3}, {"dan", 4}}, {}, {}},
        {"advertised prefixes", "CHANMODES=beI,k,l,imnst PREFIX=(qaohv)~&@%+", "~kvtester &bob %carol +dan eve",
         {":kvtester!u@h MODE #c +q-o+h eve bob eve"},
         "", "", 0, {{"kvtester", 0}, {"carol", 2}, {"dan", 3}, {"eve", 0}}, {}, {}},
        {"a mixed mode line", kDefault005, "@kvtester bob carol",
         {":kvtester!u@h MODE #c +beIklov *!*@bad *!*@ok *!*@inv sekrit 25 bob carol"},
         "+lk", "sekrit", 25, {{"bob", 1}, {"carol", 3}}, {"+*!*@bad"},
         {"* kvtester sets mode +beIklov *!*@bad *!*@ok *!*@inv sekrit 25 bob carol"}},
        {"unsetting a mixed line", kDefault005, "@kvtester @bob +carol",
         {":kvtester!u@h MODE #c +kl sekrit 25", ":kvtester!u@h MODE #c -lbk-ov *!*@bad sekrit bob carol"},
         "", "", 0, {{"bob", 4}, {"carol", 4}}, {"-*!*@bad"}, {}},
        {"a parameter mode the server advertises", "CHANMODES=beI,kf,lj,imnst PREFIX=(ov)@+", "@kvtester bob",
         {":kvtester!u@h MODE #c +fjo 5:10 3:5 bob", ":kvtester!u@h MODE #c -fjv 5:10 bob"},
         "", "", 0, {{"bob", 1}}, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The 005 is given at logon, so each row needs its own server and a new session.
        ScriptedServer irc(k.isupport);
        ASSERT_TRUE(irc.Start());
        RecordingServer* s = LogOnAndJoin(irc, k.names);
        ASSERT_NE(s, nullptr);
        // The baseline is taken after the join, so neither the join's own output nor anything left
        // from the previous row counts.
        const size_t events = script_.Events.size();
        output_.Lines.clear();
        errors_.clear();
        std::vector<std::string> lines = k.lines;
        // substr(2) keeps the space, so ":S 800" becomes the server's name followed by " 800".
        // Lines sent by users pass unchanged.
        for (std::string& l : lines)
            if (l.rfind(":S ", 0) == 0)
                l = ":" + irc.Name() + l.substr(2);
        ASSERT_TRUE(irc.Script(lines));
        const Snapshot now = Take(s);
        EXPECT_EQ(now.Modes, k.modes);
        EXPECT_EQ(now.Key, k.key);
        EXPECT_EQ(now.Limit, k.limit);
        // -1 is no valid level, so a missing member fails with its nick named instead of at()
        // throwing.
        for (const auto& [nick, level] : k.levels)
            EXPECT_EQ(now.Levels.count(nick) ? now.Levels.at(nick) : -1, level) << nick;
        EXPECT_EQ(Bans(events), k.bans);
        for (const std::string& t : k.shown)
            EXPECT_EQ(output_.Count(t), 1) << t << "\n" << ::testing::PrintToString(output_.Texts());
        EXPECT_EQ(now.IsIRCX, k.ircx);
        EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
    }
}

// Missing or garbage fields: at most one "* " line, nothing else changes.
TEST_F(HandlersScripted, MalformedLinesPrintAtMostOneLineAndChangeNothing)
{
    // Each line breaks one thing: PREFIX=(ov)@ has two letters for one symbol, CHANMODES=b,k has
    // two groups instead of four, others lack fields, carry a bad number or name a channel that
    // was not joined.
    const std::vector<std::string> lines = {
        ":S 005 kvtester CHANMODES=b,k :are supported",
        ":S 005 kvtester CHANMODES=b1,k,l,i :are supported",
        ":S 005 kvtester PREFIX=(ov)@ :are supported",
        ":S 005 kvtester PREFIX=ov :are supported",
        ":S 005 kvtester PREFIX=(ov :are supported",
        ":S 005 kvtester",
        ":S 324 kvtester #c +k*!",
        ":S 324 kvtester",
        ":S 324 kvtester #c",
        ":S 324 kvtester #c +l notanumber",
        ":S 324 kvtester #c +l -5",
        ":S 324 kvtester #c +l",
        ":S 324 kvtester #nowhere +k key",
        ":S 352 kvtester #c",
        ":S 352 kvtester",
        ":S 352 kvtester #c u h",
        ":S 353 kvtester = #c",
        ":S 353 kvtester",
        ":S 353 kvtester = #c :",
        ":S 353 kvtester = #c :@ + .",
        ":S 353 kvtester = #nowhere :@bob",
        ":S 367 kvtester #c",
        ":S 367 kvtester",
        ":S 367 kvtester #c *!*@x setter notatime",
    };
    ScriptedServer irc;
    ASSERT_TRUE(irc.Start());
    RecordingServer* s = LogOnAndJoin(irc, "@kvtester +bob carol");
    ASSERT_NE(s, nullptr);
    const Snapshot before = Take(s);
    // Makes sure the join filled the model; comparing two empty snapshots would prove nothing.
    ASSERT_EQ(before.Levels.size(), 3u);
    for (std::string l : lines) {
        // All lines here start with ":S ", so the prefix is replaced without a test.
        l = ":" + irc.Name() + l.substr(2);
        output_.Lines.clear();
        errors_.clear();
        ASSERT_TRUE(irc.Script({l})) << l;
        // The reply's own echo may show; of "* " lines at most one.
        std::vector<std::string> starred = errors_;
        // An exception and a printed message count alike, so a line that causes both fails.
        for (const auto& x : output_.Lines)
            if (x.Text.rfind("* ", 0) == 0)
                starred.push_back(x.Text);
        EXPECT_LE(starred.size(), 1u) << l << "\n" << ::testing::PrintToString(starred);
        // The lines share one session and are compared with the same first snapshot, so a change
        // is reported at the line that made it.
        EXPECT_EQ(Take(s), before) << l;
        EXPECT_EQ(Bans(), std::vector<std::string>{}) << l;
        EXPECT_TRUE(s->IsLoggedOn()) << l;
    }
    // No line may have caused a reconnect, which a logged-on session alone would not reveal.
    EXPECT_EQ(irc.Connections(), 1);
}

// A redirect to another host never carries the password there; one to the
// host the user named keeps it.
TEST_F(HandlersScripted, RedirectSendsThePasswordOnlyToTheNamedHost)
{
    struct Case {
        const char* name;
        // Both names lead to this machine, so the second server is reached in either row; only the
        // name in the 010 differs.
        std::string host; // named in the 010
        bool pass;        // PASS on the redirected connection
    };
    const Case cases[] = {
        {"another host", "localhost", false},
        {"the same host", "127.0.0.1", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedServer first, second;
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        RecordingServer* s = LogOnAndJoin(first, "@kvtester", "Password=pr0file-secret\r\n");
        ASSERT_NE(s, nullptr);
        // Shows that the password is really in use; otherwise its absence on the second server
        // would mean nothing.
        ASSERT_NE(first.Received().find("PASS pr0file-secret\r\n"), std::string::npos);
        first.Send({":" + first.Name() + " 010 " + kMe + " " + k.host + " " + std::to_string(second.Port()) +
                    " :Please use this server"});
        // The connection is awaited first, because right after the 010 the session may still count
        // as logged on to the first server.
        ASSERT_TRUE(second.WaitForConnections(1));
        ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
        const std::vector<std::string> got = second.ReceivedLines();
        const bool sawPass = std::any_of(got.begin(), got.end(),
                                         [](const std::string& l) { return l.rfind("PASS", 0) == 0; });
        EXPECT_EQ(sawPass, k.pass) << ::testing::PrintToString(got);
        // Searches the whole text, not just PASS lines, so the password inside another command is
        // found too.
        if (!k.pass) {
            EXPECT_EQ(second.Received().find("secret"), std::string::npos);
        }
        EXPECT_EQ(output_.Count("* Redirecting to " + k.host + " (" + std::to_string(second.Port()) + ")"), 1);
        EXPECT_EQ(first.Connections(), 1);
    }
}

} // namespace
