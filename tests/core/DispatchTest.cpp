// The chain of received lines without a network: the order of hooks,
// script events and handlers, stripping, the swear filter, the nick the
// server addresses the session with, the routing tables, and the handlers
// of joins, names, away replies and WHOIS lines. Lines are fed as received
// text to a session that records what it sends.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <map>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "SessionTestSupport.h"
#include "core/DispatchTables.h"
#include "core/PostedMessages.h"
#include "rtl/Application.h"
#include "rtl/IniFiles.h"

namespace {

using kvtest::RecordingServer;

// Feeds lines of text to a session that has no connection and checks what each one sets off, and
// in what order. Observers on the session, plug-in hooks, script events and printed lines all
// append to one trace through g_trace, so a test can compare the whole chain as a single list. The
// Dispatch fixture installs these fakes, brings the session past its logon with a 001 line and
// then empties the records. Its subclasses only add profile sections, while other tests look at
// the routing tables and the swear filter directly. What the session sends, the windows it asks
// for and the messages it posts are recorded separately.
const std::string kBase = "[IRC]\r\nnick=me\r\nUseIdent=0\r\nserver=irc.example.org\r\nport=6667\r\n";

// One trace of what the chain did, in order.
std::vector<std::string>* g_trace = nullptr;
// Does nothing while no fixture is alive, because g_trace is set only between the constructor and
// the destructor of Dispatch.
void Trace(const std::string& s)
{
    if (g_trace)
        g_trace->push_back(s);
}

// Plug-in hooks that trace their calls; Consume makes them claim the line.
class TracingPlugins : public kvtest::FakePluginHost {
public:
    bool Consume = false;
    bool CallCommandHooks(TServer*, const std::string& command, const std::string&,
                          const std::string&, const std::string& params) override
    {
        // Traced before the answer is given, so a line that gets claimed still shows its hook
        // entry and nothing from the steps after it.
        Trace("hook " + command + " " + params);
        return Consume;
    }
    bool CallNumericHooks(TServer*, int32_t numeric, const std::string&, const std::string&,
                          const std::string& params) override
    {
        Trace("hook " + std::to_string(numeric) + " " + params);
        return Consume;
    }
};

// Output that also traces each printed line.
class TracingOutput : public kvtest::WindowOutput {
public:
    void EchoStatus(TServer* s, const std::string& text, TLineType kind) override
    {
        // The base class still records the line, so the same text can be found in output_.Lines by
        // kind and in the trace by order.
        WindowOutput::EchoStatus(s, text, kind);
        Trace("status " + text);
    }
    void EchoActive(const std::string& text, TLineType kind) override
    {
        WindowOutput::EchoActive(text, kind);
        Trace("active " + text);
    }
    void EchoWindow(TWindow* w, const std::string& text, TLineType kind) override
    {
        WindowOutput::EchoWindow(w, text, kind);
        Trace("window " + text);
    }
};

// Receives the sessions' posted messages.
class MessageSink : public QObject {
public:
    // Installs itself as the target of posted messages and keeps the previous one, which the
    // destructor puts back. Sinks must therefore end in the reverse order of their creation, as
    // local objects do.
    MessageSink() : previous_(SetSessionMessageTarget(this)) {}
    ~MessageSink() override { SetSessionMessageTarget(previous_); }
    struct Message {
        int Msg;
        int64_t Server;
        std::string Name;
    };
    std::vector<Message> Messages;
    bool event(QEvent* e) override
    {
        if (e->type() != rtl::TMessageEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<rtl::TMessageEvent*>(e);
        Messages.push_back({m->Msg, m->WParam, m->LParam});
        return true;
    }

private:
    QObject* previous_;
};

// A logged-on session with a fake in place of each thing it talks to. The tests start from an
// empty trace, no printed lines and nothing sent, but the profile and the session's nick "me" are
// in place.
class Dispatch : public ::testing::Test {
protected:
    // The extra text is appended to kBase, which ends inside [IRC], so it has to open with a
    // section header of its own or its keys would count as [IRC] keys.
    explicit Dispatch(const std::string& extra = "") : profile_(kBase + extra)
    {
        g_trace = &trace_;
        // An exception that reaches the application's handler is kept as one text with "* " in
        // front, so a test can count failures instead of ending on the first.
        rtl::Application.SetExceptionHandler(
            [this](std::exception_ptr e) { errors_.push_back("* " + rtl::ExceptionMessage(e)); });
        s_ = new RecordingServer(&list_);
        s_->SetProfile(&profile_.Profile);
        // The state is set by hand because nothing connects here. The 001 line further down then
        // finds a session that is in the middle of logging on.
        s_->SetState(csLoggingOn);
        // These observers run ahead of the plug-in hooks, which is why each expected trace begins
        // with a "line" entry, even for a line that goes no further.
        s_->OnNumeric = [](int n, const std::string&) { Trace("line " + std::to_string(n)); };
        s_->OnCommand = [](int i, const std::string&, const std::string&) {
            Trace(std::string("line ") + IRCCommandNames[i]);
        };
        script_.OnEvent = [](const std::string& name) { Trace("script " + name); };
        Receive(":irc.example.org 001 me :Welcome");
        // The logon leaves entries and sent lines of its own. Without these three clears every
        // expected list in the tests would have to begin with them.
        trace_.clear();
        output_.Lines.clear();
        s_->Sent.clear();
    }
    ~Dispatch() override
    {
        // Both the trace pointer and the handler, which captures this, lead into members that are
        // destroyed right after this body, so they are taken away first.
        g_trace = nullptr;
        rtl::Application.SetExceptionHandler(nullptr);
    }
    void Receive(const std::string& line) { s_->ReceiveText(line + "\r\n"); }
    // Joins by playing the server's part: the session's nick is "me", so this JOIN counts as its
    // own. It also makes the session send "MODE <name>", which tests that compare the sent lines
    // have to expect or clear.
    TChannel* JoinChannel(const std::string& name)
    {
        Receive(":me!u@h JOIN :" + name);
        return s_->Channels->FindChannel(name);
    }

    std::vector<std::string> trace_;
    std::vector<std::string> errors_;
    TracingOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::FakeScriptHost script_;
    TracingPlugins plugins_;
    kvtest::TempProfile profile_;
    // Declared after the profile and the fakes, so it is destroyed before them.
    TServerList list_;
    RecordingServer* s_ = nullptr;
};

TEST_F(Dispatch, HooksThenScriptEventThenHandler)
{
    JoinChannel("#c");
    // Only the trace is cleared, not what was sent. The list of sent lines below therefore starts
    // with the "MODE #c" of the session's own join, and "WHO bob" is what bob's JOIN adds.
    trace_.clear();
    Receive(":bob!b@host JOIN :#c");
    EXPECT_EQ(trace_, (std::vector<std::string>{"line JOIN", "hook JOIN :#c", "script OnCommand",
                                                "script OnJoin",
                                                "window * bob (b@host) has joined #c"}));
    EXPECT_EQ(s_->SentLines(), (std::vector<std::string>{"MODE #c", "WHO bob"}));
    EXPECT_EQ(s_->PendingWhos.IndexOf("bob"), 0);
    ASSERT_NE(s_->Channels->FindChannel("#c")->Users->FindMember("bob"), nullptr);

    trace_.clear();
    Receive(":irc.example.org 421 me FOO :Unknown command");
    // A numeric goes through the same steps as a command, but its script event is OnRaw instead of
    // OnCommand. The unknown command FOO comes back in lower case, in the form a user types it.
    EXPECT_EQ(trace_, (std::vector<std::string>{"line 421", "hook 421 me FOO :Unknown command",
                                                "script OnRaw", "active * /foo no such command"}));
}

TEST_F(Dispatch, AClaimedLineEndsItsChain)
{
    struct Case {
        bool pluginConsumes;
        uint8_t scriptHandles;
        std::vector<std::string> trace;
    };
    // The traces show where each claim cuts the chain. A plug-in's claim keeps the line from the
    // script, so two entries remain; a script's answer of 1 comes one step later and leaves three,
    // but the handler still does not run.
    const Case cases[] = {
        {true, 0, {"line PING", "hook PING :x.y"}},
        {false, 1, {"line PING", "hook PING :x.y", "script OnCommand"}},
    };
    for (const Case& c : cases) {
        trace_.clear();
        s_->Sent.clear();
        plugins_.Consume = c.pluginConsumes;
        script_.Results["OnCommand"] = c.scriptHandles;
        Receive("PING :x.y");
        EXPECT_EQ(trace_, c.trace);
        EXPECT_TRUE(s_->SentLines().empty()) << "no PONG once claimed";
    }
    // The same line with both claims withdrawn is answered, which shows that the silence in the
    // loop came from the claims and not from the line.
    plugins_.Consume = false;
    script_.Results.clear();
    Receive("PING :x.y");
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"PONG :x.y"});
}

TEST_F(Dispatch, AnUnhandledLineIsPrintedRawNeverDropped)
{
    // Every row has its treatment now; a row added without one prints its
    // line raw in the status window.
    for (const TNumericRoute& r : NumericRoutes())
        EXPECT_NE(r.Run, nullptr) << r.First << " " << r.Handler;
    // The lines are filled in by hand and passed straight to EchoRawLine, because the loop above
    // has just shown that no numeric row lacks a function.
    TDispatchLine line;
    line.Numeric = 318;
    line.UserHost = "irc.example.org";
    line.Params = "me bob :End of WHOIS";
    EchoRawLine(*s_, line);
    // With -1 the line carries no numeric, and the word in Command is printed where the number
    // stood before.
    line.Numeric = -1;
    line.Command = "FUTURE";
    line.Params = "me :soon";
    EchoRawLine(*s_, line);
    EXPECT_EQ(output_.TextsOf("EchoStatus"),
              (std::vector<std::string>{":irc.example.org 318 me bob :End of WHOIS",
                                        ":irc.example.org FUTURE me :soon"}));
}

class DispatchStripping : public Dispatch {
protected:
    // The ignore list has to be switched on as well as filled. Its one entry is a mask, a bar and
    // the kind letter k, and it matches by host, so bob and srv fall under it and carol does not.
    DispatchStripping()
        : Dispatch("[EXTRAS]\r\nIgnoreList=1\r\n[Ignore]\r\n0=*!*@colour.host|k\r\n")
    {
    }
};

TEST_F(DispatchStripping, IgnoreKindKStripsBothChainsStripAllOnlyCommands)
{
    // The literals are split on purpose. A hex escape takes in every hex digit that follows, so
    // "\x02" joined to "bold" would read the b as part of the number, and "\x03" would swallow the
    // 4.
    Receive(":bob!b@colour.host PRIVMSG #c :\x02" "bold\x02 \x03" "4red");
    Receive(":carol!c@plain.host PRIVMSG #c :\x02" "bold");
    Receive(":srv!s@colour.host 999 me :\x02" "x");
    // Each of these chat lines leaves three entries, namely line, hook and OnCommand, as #c is not
    // joined here. Index 1 is thus the hook of the first line and index 4 the hook of the second.
    EXPECT_EQ(trace_[1], "hook PRIVMSG #c :bold red");
    EXPECT_EQ(trace_[4], "hook PRIVMSG #c :\x02" "bold");
    // The third line is a numeric from an ignored host. Its bold code is gone from the printed
    // text, so kind k works on numerics too.
    EXPECT_EQ(output_.TextsOf("EchoActive").back(), "* x (999)");

    // From here on carol's text is stripped although no ignore entry matches her, and the numeric
    // comes from a host outside the list, so StripAll alone decides both results.
    profile_.Profile.WriteBool("DISPLAY", "StripAll", true);
    trace_.clear();
    Receive(":carol!c@plain.host PRIVMSG #c :\x02" "bold");
    Receive(":irc.example.org 999 me :\x02" "x");
    EXPECT_EQ(trace_[1], "hook PRIVMSG #c :bold");
    EXPECT_EQ(trace_[4], "hook 999 me :\x02" "x") << "STRIPALL leaves numerics alone";
}

class DispatchSwear : public Dispatch {
protected:
    DispatchSwear() : Dispatch("[Extras]\r\nSwearFilter=1\r\nSwearFilterLevel=1\r\n") {}
};

TEST_F(DispatchSwear, DropsChatButNeverProtocolLines)
{
    // Channel and member are set up with harmless lines first, so that the QUIT further down
    // concerns somebody the session knows.
    TChannel* c = JoinChannel("#c");
    Receive(":bob!b@h JOIN :#c");
    ASSERT_NE(c->Users->FindMember("bob"), nullptr);
    trace_.clear();
    output_.Lines.clear();
    s_->Sent.clear();

    // Chat with a listed word (inside a longer word too) goes entirely.
    Receive(":bob!b@h PRIVMSG #c :what the fuck");
    Receive(":bob!b@h NOTICE me :wankers");
    // Two entries for two lines: the observer saw them, and the filter dropped them before the
    // plug-in hooks.
    EXPECT_TRUE(trace_.size() == 2 && trace_[0] == "line PRIVMSG" && trace_[1] == "line NOTICE")
        << "no hook, no event";

    // A server named after a town still gets its PONG.
    Receive("PING :cock.scunthorpe.example");
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"PONG :cock.scunthorpe.example"});
    // A QUIT whose reason holds a listed word still reaches the hooks (and
    // the model), but is not shown.
    trace_.clear();
    Receive(":bob!b@h QUIT :fuck this");
    // A printed line would add a "window" or "status" entry at the end. Its absence is the proof
    // that the reason was not shown.
    EXPECT_EQ(trace_, (std::vector<std::string>{"line QUIT", "hook QUIT :fuck this", "script OnCommand",
                                                "script OnQuit"}));
    // A channel whose name holds a listed word is joined and its names list
    // completes the join; nothing of it is shown.
    Receive(":me!u@h JOIN :#wankers");
    TChannel* w = s_->Channels->FindChannel("#wankers");
    ASSERT_NE(w, nullptr);
    Receive(":irc.example.org 366 me #wankers :End of /NAMES list.");
    EXPECT_TRUE(w->NamesDone);
    EXPECT_TRUE(output_.Lines.empty());
    // The join itself is carried out in full, including the mode request. The PONG from earlier is
    // still in the list, hence back().
    EXPECT_EQ(s_->SentLines().back(), "MODE #wankers");
}

TEST(SwearFilter, LevelsAndWordsInsideWords)
{
    struct Case {
        int level;
        const char* text;
        bool match;
    };
    // The same text is tried at neighbouring levels to find where a word starts to count: one goes
    // from no match at 1 to a match at 2, the spelling with a digit from 2 to 3. Level 0 matches
    // nothing, and capitals make no difference.
    const Case cases[] = {
        {1, "a WANKER here", true},  {1, "pissed off", false},  {2, "pissed off", true},
        {2, "a c0ck", false},        {3, "a c0ck", true},       {3, "all clean", false},
        {0, "fuck", false},
    };
    for (const Case& c : cases) {
        kvtest::TempProfile p("[Extras]\r\nSwearFilter=1\r\nSwearFilterLevel=" +
                              std::to_string(c.level) + "\r\n");
        EXPECT_EQ(SwearFilterMatch(&p.Profile, c.text), c.match) << c.level << " " << c.text;
    }
    // The level is at 3 but the SwearFilter key is absent, so the level has no effect without the
    // switch.
    kvtest::TempProfile off("[Extras]\r\nSwearFilterLevel=3\r\n");
    EXPECT_FALSE(SwearFilterMatch(&off.Profile, "fuck"));
}

TEST_F(Dispatch, TheSessionTakesTheNickTheServerAddressesItWith)
{
    // Servers write "*" for a client that has no nick yet. Taking it over would rename the session
    // to "*", so the nick must stay "me" here.
    Receive(":irc.example.org 999 * :before registration");
    EXPECT_EQ(s_->Nick, "me");
    Receive(":irc.example.org 999 me_ :renamed");
    EXPECT_EQ(s_->Nick, "me_");
    // Taking a nick from the server changes the session only. The profile gets it through this
    // call, so the next logon could start from "me_".
    s_->SaveNick();
    EXPECT_EQ(profile_.Profile.ReadString("IRC", "nick", ""), "me_");
}

TEST(DispatchTables, NumericRouting)
{
    struct Case {
        int numeric;
        const char* handler;
    };
    // The numbers probe both single rows and the ends of ranges. Those without a row of their own,
    // such as 310, 0, 1000 and 12345, must still yield a route, the one named EchoUnknownNumeric,
    // so a caller gets a handler for any of them.
    const Case cases[] = {
        {1, "HandleLogon"},           {2, "EchoStatusNumeric"},   {4, "EchoStatusNumeric"},
        {5, "HandleServerSupport"}, {8, "EchoStatusNumericNoColons"},
        {10, "HandleRedirect"},       {241, "EchoStatusNumeric"}, {251, "EchoStatusNumeric"},
        {252, "EchoStatusNumericNoColons"}, {254, "EchoStatusNumericNoColons"},
        {255, "EchoStatusNumeric"},   {266, "EchoStatusNumeric"}, {263, "EchoInfoNumeric"},
        {908, "EchoInfoNumeric"},     {301, "HandleAwayReply"},   {307, "EchoWhoisExtra"},
        {309, "EchoWhoisExtra"},      {310, "EchoUnknownNumeric"}, {311, "WhoisUserEcho"},
        {314, "WhoisUserEcho"},       {317, "WhoisIdleEcho"},     {318, "RunPending"},
        {319, "WhoisEcho"},           {329, "HandleCreationTime"}, {353, "HandleNames"},
        {366, "HandleEndOfNames"},    {369, "Nothing"},           {819, "Nothing"},
        {372, "HandleMotdLine"},      {378, "HandleMotdLine"},    {616, "HandleMotdLine"},
        {399, "EchoUnknownNumeric"},  {403, "HandleNoSuchChannel"}, {924, "HandleNoSuchChannel"},
        {421, "EchoNumericFormat"},   {433, "HandleNickInUse"},   {471, "HandleCannotJoin"},
        {474, "HandleBannedFromChannel"}, {477, "HandleCannotJoin"}, {499, "EchoUnknownNumeric"},
        {800, "HandleIrcx"},          {818, "IgnoreNumeric"},     {927, "HandleAlreadyOn"},
        {0, "EchoUnknownNumeric"},    {1000, "EchoUnknownNumeric"}, {12345, "EchoUnknownNumeric"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(NumericRoute(c.numeric).Handler, c.handler) << c.numeric;

    // Rows in numeric order, none overlapping.
    int last = -1;
    // Starting from -1 lets a row begin at 0. Since each First must exceed the Last before it, a
    // row of 5 to 9 could be followed by one from 10 but not by one from 9, which covers order and
    // overlap in one check.
    for (const TNumericRoute& r : NumericRoutes()) {
        EXPECT_LE(r.First, r.Last);
        EXPECT_GT(r.First, last) << r.Handler;
        last = r.Last;
    }
    // One command row per known command, in index order.
    ASSERT_EQ(CommandRoutes().size(), size_t(IRCCommandCount));
    // The index that the session passes to OnCommand also selects the name in IRCCommandNames, so
    // position i has to mean the same command in both tables. The size is asserted first because
    // the loop indexes the routes up to IRCCommandCount.
    for (int i = 0; i < IRCCommandCount; ++i)
        EXPECT_STREQ(CommandRoutes()[size_t(i)].Command, IRCCommandNames[i]);
}

TEST_F(Dispatch, InlineNumericTexts)
{
    struct Case {
        std::string line;
        std::string text;
    };
    // The last two rows differ in more than the number: 399 keeps the addressed nick, giving "me a
    // bc", while 499 leaves it out, giving "a b". In both the colons are removed, even the one
    // inside "b:c".
    const std::vector<Case> cases = {
        {"219 me s :End", "End of stats report"},
        {"277 me #c a b", "* #c keys: a b"},
        {"409 me No origin", "* No origin"},
        {"412 me :No text", "* No text to send"},
        {"432 me b@d :Erroneous", "* b@d is not a valid nickname"},
        {"461 me JOIN :Not enough", "* /join not enough parameters"},
        {"482 me #c :not op", "* You're not a #c operator"},
        {"475 me #c :key", "* Cannot join #c (you need the correct key)"},
        {"555 me :x", "* Server WHOIS is disabled"},
        {"399 me a :b:c", "* me a bc (399)"},
        {"499 me a :b", "* a b (499)"},
    };
    for (const Case& c : cases) {
        output_.Lines.clear();
        Receive(":irc.example.org " + c.line);
        // Exactly one line is required, which also makes the index below valid; a numeric printed
        // by two handlers would fail here.
        ASSERT_EQ(output_.Texts().size(), 1u) << c.line;
        EXPECT_EQ(output_.Texts()[0], c.text) << c.line;
    }
    output_.Lines.clear();
    // 369 is routed to the row named Nothing, so the end of a WHOWAS passes without a printed
    // line.
    Receive(":irc.example.org 369 me nick :End of WHOWAS");
    EXPECT_TRUE(output_.Lines.empty());
}

TEST_F(Dispatch, AwayReplyShowsOnceUntilAWhoisClearsIt)
{
    // The user is added directly, since no channel is joined through which the session would come
    // to know bob.
    s_->Users->AddUser("bob", "b@h", 0);
    Receive(":irc.example.org 301 me bob :gone fishing");
    Receive(":irc.example.org 301 me bob :gone fishing");
    EXPECT_EQ(output_.Count("bob is away: gone fishing"), 1);
    // The 311 line opens a WHOIS answer, and after it the away text counts as new again. That is
    // the second of the two expected lines.
    Receive(":irc.example.org 311 me bob b h * :Bob B");
    Receive(":irc.example.org 301 me bob :gone fishing");
    EXPECT_EQ(output_.Count("bob is away: gone fishing"), 2);
    Receive(":irc.example.org 301 me bob :Gone Fishing");
    EXPECT_EQ(output_.Count("bob is away: Gone Fishing"), 0) << "the same text without case";
}

TEST_F(Dispatch, WhoisUserLineAndCountry)
{
    struct Case {
        std::string host;
        std::vector<std::string> lines;
    };
    // The country comes from the last part of the host name: "de" adds a line. A general ending
    // such as "com", the last number of an address and a name without a dot add none.
    const std::vector<Case> cases = {
        {"pc.example.de", {"bob is b@pc.example.de * Bob B ", "bob is in Germany"}},
        {"pc.example.com", {"bob is b@pc.example.com * Bob B "}},
        {"10.1.2.3", {"bob is b@10.1.2.3 * Bob B "}},
        {"localhost", {"bob is b@localhost * Bob B "}},
    };
    for (const Case& c : cases) {
        output_.Lines.clear();
        Receive(":irc.example.org 311 me bob b " + c.host + " * :Bob B");
        EXPECT_EQ(output_.TextsOf("EchoActive"), c.lines) << c.host;
    }
    ASSERT_NE(s_->Users->FindUser("bob"), nullptr);
    // The session has a single bob, updated by each 311, so it holds the host of the last case.
    // Host carries the user name as well, in the form user@host.
    EXPECT_EQ(s_->Users->FindUser("bob")->Host, "b@localhost");
    EXPECT_EQ(s_->Users->FindUser("bob")->RealName, "Bob B");

    output_.Lines.clear();
    // With this key off, the WHOIS lines move from the active window to the status window, which
    // is why EchoStatus is read below.
    profile_.Profile.WriteBool("ActiveWindow", "Whois", false);
    Receive(":irc.example.org 312 me bob irc.example.org :The server");
    Receive(":irc.example.org 317 me bob 65 :seconds idle");
    // An idle time that is not a number is shown as 0 seconds and raises no error. The line before
    // it splits 65 into 1 minute and 5 seconds.
    Receive(":irc.example.org 317 me bob x :seconds idle");
    EXPECT_EQ(output_.TextsOf("EchoStatus"),
              (std::vector<std::string>{"bob using irc.example.org The server ",
                                        "bob has been idle 1 min 5 secs", "bob has been idle 0 secs"}));
}

TEST_F(Dispatch, EndOfNamesPostsJoinedOnce)
{
    MessageSink sink;
    // The session is not on this channel, so the line is merely printed in the status window. It
    // also posts nothing, or the sink would hold two messages later on.
    Receive(":irc.example.org 366 me #nowhere :End of /NAMES list.");
    EXPECT_EQ(output_.TextsOf("EchoStatus"), std::vector<std::string>{"#nowhere End of /NAMES list."});

    TChannel* c = JoinChannel("#c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"MODE #c"});
    Receive(":irc.example.org 366 me #c :End of /NAMES list.");
    Receive(":irc.example.org 366 me #c :End of /NAMES list.");
    // The message is posted, not sent, and reaches the sink only when the queue is run. Both 366
    // lines have been handled by then, so a second message would show up as well.
    rtl::Application.ProcessMessages();
    ASSERT_EQ(sink.Messages.size(), 1u);
    EXPECT_EQ(sink.Messages[0].Msg, UM_JOINED);
    EXPECT_EQ(sink.Messages[0].Server, s_->Handle());
    EXPECT_EQ(sink.Messages[0].Name, "#c");
    EXPECT_TRUE(c->NamesDone);
    EXPECT_FALSE(c->Users->NamesInProgress);
    // Completing the window belongs to the first end of the list, as the message does. The nick
    // list, by contrast, has been filled twice by the time the second list has ended.
    EXPECT_EQ(std::count(windows_.Calls.begin(), windows_.Calls.end(), "CompleteChannelWindow #c"), 1);
    EXPECT_EQ(std::count(windows_.Calls.begin(), windows_.Calls.end(), "FillNickList #c"), 2);

    // Looked up again on arrival: a freed session is skipped.
    rtl::TMessageEvent m(UM_JOINED, sink.Messages[0].Server, "#c");
    TServer* server = nullptr;
    TChannel* channel = nullptr;
    EXPECT_TRUE(JoinedOfMessage(m, server, channel, &list_));
    EXPECT_EQ(channel, c);
    // The message names the session by handle and not by pointer. After the delete the handle is
    // no longer found in list_, so the lookup answers false and sets the server to null without
    // touching freed memory.
    delete s_;
    EXPECT_FALSE(JoinedOfMessage(m, server, channel, &list_));
    EXPECT_EQ(server, nullptr);
    // Leaves the fixture without a pointer to the deleted session.
    s_ = nullptr;
}

TEST_F(Dispatch, OwnJoinAgainIsARejoin)
{
    TChannel* c = JoinChannel("#c");
    // Puts the channel into the state of a finished join by hand, so that the second JOIN has
    // something to reset.
    c->NamesDone = true;
    c->Topic = "old";
    // "#C" finds the channel joined as "#c", as names are compared without case. The object is
    // kept and its fields are reset, so the pointer c stays valid for the checks.
    JoinChannel("#C");
    EXPECT_EQ(windows_.Window(c)->Lines, std::vector<std::string>{"* Rejoined #C"});
    EXPECT_FALSE(c->NamesDone);
    EXPECT_TRUE(c->Topic.empty());
    EXPECT_EQ(s_->SentLines(), (std::vector<std::string>{"MODE #c", "MODE #C"}));
    // Another user's JOIN for a channel not joined here is ignored entirely.
    trace_.clear();
    s_->Sent.clear();
    Receive(":bob!b@h JOIN :#other");
    // The chain stops after OnCommand: no OnJoin, no printed line and no WHO for a channel the
    // session has no part in.
    EXPECT_EQ(trace_, (std::vector<std::string>{"line JOIN", "hook JOIN :#other", "script OnCommand"}));
    EXPECT_TRUE(s_->SentLines().empty());
}

TEST_F(Dispatch, AFailingHandlerEndsOnlyItsLineWithOneErrorLine)
{
    TChannel* c = JoinChannel("#c");
    output_.Lines.clear();
    // Both lines arrive in one piece of text, so the second is handled only if the failure of the
    // first does not break off the loop over the received text.
    s_->ReceiveText(":irc.example.org 329 me #c notanumber\r\n"
                    ":irc.example.org 329 me #c 1200000000\r\n");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].rfind("* ", 0), 0u);
    EXPECT_EQ(c->Created, 1200000000);
    // The failure goes to the exception handler alone and is not printed among the session's
    // lines.
    EXPECT_TRUE(output_.Lines.empty());
}

// The line's text as the hooks saw it (stripped or not).
std::string HookedText(std::vector<std::string>& trace, const std::function<void()>& receive)
{
    trace.clear();
    receive();
    // Returns the first hook entry, which is why the trace is emptied before the line is fed. An
    // empty result means that the line never got as far as the hooks.
    for (const std::string& t : trace)
        if (t.rfind("hook ", 0) == 0)
            return t;
    return {};
}

// Settings are read per line: a change by any way between two lines rules
// the second one.
TEST_F(Dispatch, ASettingChangedBetweenLinesRulesTheNextLine)
{
    // With an interval of zero the file is looked at again on the next read, so a change made
    // behind the profile's back counts at once. The value is global and is put back at the end of
    // the test.
    const auto saved = rtl::detail::IniRecheckInterval;
    rtl::detail::IniRecheckInterval = std::chrono::milliseconds(0);
    const std::string path = profile_.Profile.GetFileName();
    rtl::TIniFile other(path); // another reader and writer of the same file
    const auto colourLine = [this] { Receive(":carol!c@h PRIVMSG #c :\x02" "bold"); };
    const std::string plain = "hook PRIVMSG #c :bold", coloured = "hook PRIVMSG #c :\x02" "bold";
    struct Step {
        const char* How;
        std::function<void()> Change;
        std::string Expected;
    };
    // The expected text flips at each step, so a value left over from the step before cannot pass.
    // Along the way the section and key names change case and the value is written as "01", which
    // still reads as on. The two rewrites begin with kBase to keep the [IRC] section.
    const Step steps[] = {
        {"as loaded", [] {}, coloured},
        {"the profile's writer", [&] { profile_.Profile.WriteBool("DISPLAY", "StripAll", true); }, plain},
        {"another object on the file", [&] { other.WriteBool("DISPLAY", "StripAll", false); }, coloured},
        {"the file rewritten on disk", [&] { kvtest::WriteBytes(path, kBase + "[Display]\r\nStripAll=1\r\nTimeStamp=0\r\n"); }, plain},
        {"the section erased", [&] { other.EraseSection("DISPLAY"); }, coloured},
        {"the file rewritten again", [&] { kvtest::WriteBytes(path, kBase + "[DISPLAY]\r\nStripAll=01\r\n"); }, plain},
        {"the key deleted", [&] { other.DeleteKey("Display", "stripall"); }, coloured},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.How);
        step.Change();
        EXPECT_EQ(HookedText(trace_, colourLine), step.Expected);
        // A second read must agree with the first, so a change does not get lost again after it
        // was once seen.
        EXPECT_EQ(HookedText(trace_, colourLine), step.Expected) << "and on the line after";
    }

    // A typed setter: private text goes to the active window once it is set.
    Receive(":ann!a@h PRIVMSG me :one");
    // With the setting off, a private message opens a query window for its sender.
    EXPECT_EQ(windows_.Queries, std::vector<std::string>{"ann"});
    profile_.Profile.WriteKey(kPrivateInActive, true);
    output_.Lines.clear();
    Receive(":bob!b@h PRIVMSG me :two");
    // No query for bob is added, and his text goes to the active window with the nick between
    // asterisks. Once the setting is off again, cid gets a window as ann did.
    EXPECT_EQ(windows_.Queries, std::vector<std::string>{"ann"});
    EXPECT_EQ(output_.TextsOf("EchoActive"), std::vector<std::string>{"*bob* two"});
    profile_.Profile.WriteKey(kPrivateInActive, false);
    Receive(":cid!c@h PRIVMSG me :three");
    EXPECT_EQ(windows_.Queries, (std::vector<std::string>{"ann", "cid"}));
    rtl::detail::IniRecheckInterval = saved;
}

// With no script host the events' arguments are not even built; a host
// registered between two lines gets the events of the second.
TEST_F(Dispatch, ScriptEventsFlowOnceAHostIsRegistered)
{
    TChannel* c = JoinChannel("#c");
    Receive(":bob!b@h JOIN :#c");
    Receive(":dan!d@h JOIN :#c");
    // One member's life on the channel in seven lines. After the NICK line the sender is written
    // with a "2" at the end, since the session now knows the member by that name.
    const auto lines = [this](const std::string& n) {
        Receive(":" + n + "!x@h PRIVMSG #c :hello");
        Receive(":" + n + "!x@h PRIVMSG #c :\x01" "ACTION waves\x01");
        Receive(":" + n + "!x@h PRIVMSG #c :\x01" "VERSION\x01");
        Receive(":" + n + "!x@h NICK :" + n + "2");
        Receive(":" + n + "2!x@h PART #c :bye");
        Receive(":" + n + "2!x@h JOIN :#c");
        Receive(":" + n + "2!x@h QUIT :gone");
    };
    script_.Events.clear();
    SetScriptHost(nullptr);
    windows_.Window(c)->Lines.clear();
    // This run ends with bob's QUIT, so the run with a script host needs another member who is
    // still present. That is why dan joined beforehand.
    lines("bob");
    EXPECT_TRUE(script_.Events.empty());
    // A copy, because the window's own list is cleared before the second run and its size is
    // compared afterwards.
    const std::vector<std::string> shown = windows_.Window(c)->Lines;
    EXPECT_GE(shown.size(), 5u) << "the lines are still shown";

    SetScriptHost(&script_);
    windows_.Window(c)->Lines.clear();
    lines("dan");
    std::vector<std::string> events;
    // OnCommand comes with command lines in general and is left out, so that the list holds just
    // the event particular to each line.
    for (const auto& e : script_.Events)
        if (e.Name != "OnCommand")
            events.push_back(e.Name + " " + e.UserNick);
    // The nick change is reported under the old nick and the events after it under the new one.
    // OnCTCPQuery has no nick recorded with it, so its entry ends in a blank.
    EXPECT_EQ(events, (std::vector<std::string>{"OnChanMsg dan", "OnAction dan", "OnCTCPQuery ",
                                                "OnNickChange dan", "OnPart dan2", "OnJoin dan2",
                                                "OnQuit dan2"}));
    EXPECT_EQ(windows_.Window(c)->Lines.size(), shown.size()) << "and shown alike";
}

// The session's own nick change fires OnNickChanged, whether the server
// tells it or it is typed while offline; another user's fires OnNickChange.
TEST_F(Dispatch, OwnNickChangesFireOnNickChangedAndOthersOnNickChange)
{
    TChannel* c = JoinChannel("#c");
    Receive(":irc.example.org 353 me = #c :me bob");
    Receive(":irc.example.org 366 me #c :End of /NAMES list.");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Users->FindMember("me"), nullptr);
    // The prefix catches both OnNickChange and OnNickChanged, so a wrong or a doubled event would
    // show. The events are cleared on the way out, and each call sees only those since the last
    // one.
    const auto nickEvents = [this] {
        std::vector<std::string> names;
        for (const auto& e : script_.Events)
            if (e.Name.rfind("OnNick", 0) == 0)
                names.push_back(e.Name + " " + e.UserNick);
        script_.Events.clear();
        return names;
    };
    script_.Events.clear();
    Receive(":me!u@h NICK :me3");
    EXPECT_EQ(nickEvents(), std::vector<std::string>{"OnNickChanged me"});
    EXPECT_EQ(s_->Nick, "me3");
    Receive(":bob!b@h NICK :bob2");
    EXPECT_EQ(nickEvents(), std::vector<std::string>{"OnNickChange bob"});

    // Offline there is no server to confirm a nick, so the typed command changes it at once and
    // fires the event itself, again with the old nick.
    s_->SetState(csDisconnected);
    ExecuteCommand(s_, "/nick me4");
    EXPECT_EQ(nickEvents(), std::vector<std::string>{"OnNickChanged me3"});
    EXPECT_EQ(s_->Nick, "me4");
}

// The texts of an event's string and number arguments after the session
// handle, a user argument as its nick.
std::vector<std::string> ArgTexts(const kvtest::FakeScriptHost::Event& e)
{
    std::vector<std::string> r;
    for (size_t i = 1; i < e.Args.size(); ++i) {
        // An argument is written by the type it holds. A double becomes the word "number", so a
        // test can require its presence without knowing its value, and a type not listed here adds
        // no entry at all.
        const TScriptArg& a = e.Args[i];
        if (const auto* t = std::get_if<std::string>(&a))
            r.push_back(*t);
        else if (const auto* n = std::get_if<int32_t>(&a))
            r.push_back(std::to_string(*n));
        else if (std::holds_alternative<TIRCUser*>(a))
            r.push_back("user " + e.UserNick);
        else if (std::holds_alternative<double>(a))
            r.push_back("number");
        else if (const auto* b = std::get_if<bool>(&a))
            r.push_back(*b ? "true" : "false");
    }
    return r;
}

// Turns each event into one line, its name and arguments separated by " | ", so that order, names
// and fields are compared together. An OnOp from bob for dan reads "OnOp | user bob | #c | dan".
std::vector<std::string> EventLines(const kvtest::FakeScriptHost& script)
{
    std::vector<std::string> r;
    for (const auto& e : script.Events) {
        if (e.Name == "OnCommand" || e.Name == "OnRaw")
            continue;
        std::string line = e.Name;
        for (const std::string& a : ArgTexts(e))
            line += " | " + a;
        r.push_back(line);
    }
    return r;
}

// Every member-mode letter of a MODE line fires its own event after the
// line's OnChanModes; bans split by whether the mask is the own one; the
// last member-mode answer alone decides whether "sets mode" is shown.
TEST_F(Dispatch, ModeLettersFireTheirEventsAndTheLastMemberAnswerHidesTheLine)
{
    TChannel* c = JoinChannel("#c");
    ASSERT_NE(c, nullptr);
    Receive(":bob!b@h JOIN :#c");
    Receive(":dan!d@h JOIN :#c");
    // The own address, as the reply to the client's own WHO tells it.
    s_->AwaitingOwnAddress = true;
    Receive(":irc.example.org 352 me #c ~me 127.0.0.5 irc.example.org me H :0 Me");
    ASSERT_EQ(s_->OwnUserHost, "~me@127.0.0.5");
    struct Row {
        std::string modes;
        std::map<std::string, uint8_t> answers;
        std::vector<std::string> events;
        bool shown;
    };
    const std::string chanModes = "OnChanModes | user bob | #c | ";
    // The first three rows send the same modes with different answers. An answer of 1 to OnOp does
    // not hide the line, because OnDevoice comes last and gives none; the same answer to OnDevoice
    // does. A 1 from OnChanModes hides the line too, yet the letters' events still fire, and an
    // answer to OnBan has no say in it.
    const Row rows[] = {
        {"+o-v dan dan", {},
         {chanModes + "+o-v dan dan", "OnOp | user bob | #c | dan", "OnDevoice | user bob | #c | dan"}, true},
        {"+o-v dan dan", {{"OnOp", 1}},
         {chanModes + "+o-v dan dan", "OnOp | user bob | #c | dan", "OnDevoice | user bob | #c | dan"}, true},
        {"+o-v dan dan", {{"OnDevoice", 1}},
         {chanModes + "+o-v dan dan", "OnOp | user bob | #c | dan", "OnDevoice | user bob | #c | dan"}, false},
        {"+qh-qh dan dan dan dan", {{"OnDeSubop", 1}},
         {chanModes + "+qh-qh dan dan dan dan", "OnOwner | user bob | #c | dan", "OnSubop | user bob | #c | dan",
          "OnDeowner | user bob | #c | dan", "OnDeSubop | user bob | #c | dan"},
         false},
        {"+v-o dan dan", {{"OnChanModes", 1}},
         {chanModes + "+v-o dan dan", "OnVoice | user bob | #c | dan", "OnDeop | user bob | #c | dan"}, false},
        {"+bb *!~me@127.0.0.5 x!*@*", {{"OnBan", 1}},
         {chanModes + "+bb *!~me@127.0.0.5 x!*@*", "OnBanned | user bob | #c | *!~me@127.0.0.5",
          "OnBan | user bob | #c | x!*@*"},
         true},
        {"-bb me!*@* x!*@*", {},
         {chanModes + "-bb me!*@* x!*@*", "OnUnbanned | user bob | #c | me!*@*",
          "OnUnban | user bob | #c | x!*@*"},
         true},
    };
    for (const Row& r : rows) {
        script_.Events.clear();
        // Replaces the whole map, so the answers of the row before do not carry over.
        script_.Results = r.answers;
        // The printed lines are not cleared between rows and the first three share one text, so
        // the count is compared with its value before the line. It goes from 0 to 1, then to 2,
        // and stays at 2 for the hidden one.
        const int before = output_.Count("* bob sets mode " + r.modes);
        Receive(":bob!b@h MODE #c " + r.modes);
        EXPECT_EQ(EventLines(script_), r.events) << r.modes;
        EXPECT_EQ(output_.Count("* bob sets mode " + r.modes), before + (r.shown ? 1 : 0)) << r.modes;
    }
    script_.Results.clear();
}

// The events of replies and notices carry their fields, and a handled one
// prints nothing of its own.
TEST_F(Dispatch, ReplyEventsCarryTheirFieldsAndAHandledOnePrintsNothing)
{
    ASSERT_NE(JoinChannel("#c"), nullptr);
    struct Row {
        std::string event;
        std::string line;
        std::vector<std::string> args;
    };
    // For OnWho the fields are rearranged: user and host become one address, and the trailing ":2
    // Bob Real" is split into the hop count, which goes last, and the real name.
    const Row rows[] = {
        {"OnAway", ":irc.example.org 306 me :You have been marked as being away", {""}},
        {"OnBack", ":irc.example.org 305 me :You are no longer marked as being away", {"", "number"}},
        {"OnWho", ":irc.example.org 352 me #c ~bob host.example irc.example.org bob H :2 Bob Real",
         {"#c", "bob", "~bob@host.example", "Bob Real", "irc.example.org", "H", "2"}},
        {"OnServerNotice", ":irc.example.org NOTICE me :server words", {"me", "server words"}},
        {"OnCTCPReply", ":bob!b@h NOTICE me :\x01" "VERSION tool 1.0\x01", {"bob", "VERSION", "tool 1.0"}},
    };
    for (const Row& r : rows) {
        // Each line is received twice, first unhandled and then handled. The unhandled pass shows
        // that the line does print something, without which the empty output of the other would
        // prove nothing.
        for (const bool handled : {false, true}) {
            script_.Events.clear();
            script_.Results = {{r.event, handled ? 1 : 0}};
            output_.Lines.clear();
            Receive(r.line);
            std::vector<std::string> fired;
            for (const auto& e : script_.Events)
                if (e.Name == r.event)
                    fired.push_back(e.Name);
            // Requires the event to fire once, so that the comparison of arguments below is not
            // skipped for want of an event.
            ASSERT_EQ(fired.size(), 1u) << r.event;
            for (const auto& e : script_.Events) {
                if (e.Name == r.event) {
                    EXPECT_EQ(ArgTexts(e), r.args) << r.event;
                }
            }
            if (handled) {
                // The text after << is evaluated only when the check fails, and then Lines has at
                // least one entry, so front() is valid.
                EXPECT_TRUE(output_.Lines.empty()) << r.event << ": " << output_.Lines.front().Text;
            } else {
                EXPECT_FALSE(output_.Lines.empty()) << r.event;
            }
        }
    }
    script_.Results.clear();
}

// A line received while another is being handled (a script that pumps)
// has copies of its own: the outer line goes on with its own sender and
// text, at every step of the chain, however long the inner one's fields.
TEST_F(Dispatch, ALineReceivedInsideAnotherLeavesItsFieldsAlone)
{
    TChannel* c = JoinChannel("#c");
    Receive(":bob!b@host.example JOIN :#c");
    windows_.Window(c)->Lines.clear();
    // The nick, user name and text are far longer than those of the outer line, so fields shared
    // between the two would be overwritten or moved in memory while the outer line still needs
    // them.
    const std::string inner = ":" + std::string(40, 'n') + "!" + std::string(60, 'u') + "@inner.example PRIVMSG #c :" +
                              std::string(300, 'x');
    int depth = 0;
    // Replaces the fixture's handler, so it has to trace as well. It refers to locals of this
    // test, which means that no line may be fed once the body has ended.
    script_.OnEvent = [&](const std::string& name) {
        Trace("script " + name);
        // The inner message can raise OnChanMsg too. The counter is 0 for the outer line alone,
        // which keeps the nesting at one level and leaves the next line undisturbed.
        if (name == "OnChanMsg" && depth++ == 0) {
            Receive(inner);
            Receive(":irc.example.org 421 me " + std::string(200, 'Q') + " :Unknown command");
        }
    };
    Receive(":bob!b@host.example PRIVMSG #c :outer text");
    Receive(":bob!b@host.example PRIVMSG #c :and the next");
    const std::vector<std::string>& shown = windows_.Window(c)->Lines;
    // Three lines, as the 421 reply is not printed in the channel's window. The inner message
    // comes first because the outer one is shown only after its script event has returned.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "<" + std::string(40, 'n') + "> " + std::string(300, 'x'));
    EXPECT_EQ(shown[1], "<bob> outer text");
    EXPECT_EQ(shown[2], "<bob> and the next");
    const TChanUser* bob = c->Users->FindMember("bob");
    ASSERT_NE(bob, nullptr);
    // What was stored for bob is also checked: his last text is that of his own second line, and
    // his address is still his own and not the inner sender's.
    EXPECT_EQ(bob->LastText, "and the next");
    ASSERT_NE(bob->User, nullptr);
    EXPECT_EQ(bob->User->Host, "b@host.example");
}

} // namespace
