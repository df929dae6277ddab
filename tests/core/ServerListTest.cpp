// The session without a network: the logon fed as received text, the
// dispatcher of typed commands, captions, recent senders, the rejoiner and
// the auto-away. What a session would send is recorded below WriteLine.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "platform/WSocket.h"
#include "rtl/Timer.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"
#include "utils/ExtFuncs.h"

namespace {

using kvtest::RecordingServer;

const std::string kBase = "[IRC]\r\nnick=me\r\nUseIdent=0\r\nserver=irc.example.org\r\nport=6697\r\n";

class Session : public ::testing::Test {
protected:
    explicit Session(const std::string& ini = kBase) : profile_(ini) {}

    // A session made the way AddServer makes one, recording what it sends.
    RecordingServer* NewServer(bool connected = true)
    {
        auto* s = new RecordingServer(&list_);
        s->SetProfile(&profile_.Profile);
        s->Port = profile_.Profile.Port();
        if (connected)
            s->SetState(csLoggingOn);
        return s;
    }
    void Logon(RecordingServer* s, const std::string& sender = "irc.real.net")
    {
        s->ReceiveText(":" + sender + " 001 me :Welcome to the network me\r\n");
    }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::TempProfile profile_;
    TServerList list_;
};

TEST_F(Session, AddServerTakesTheProfile)
{
    TServer* s = list_.AddServer(&profile_.Profile);
    EXPECT_EQ(s->Host, "irc.example.org");
    EXPECT_EQ(s->Port, 6697);
    EXPECT_EQ(s->Nick, "me");
    EXPECT_EQ(list_.IndexOf(s), 0);
    EXPECT_EQ(list_.FindServer(s->Handle()), s);
    EXPECT_GT(s->Handle(), 0);
    EXPECT_EQ(s->RecentIndex, -1);
    EXPECT_EQ(s->Users->DefaultLevel, 0);
    EXPECT_EQ(windows_.Calls,
              (std::vector<std::string>{"CreateWindowList", "CreateStatusWindow",
                                        "AddServerNode irc.example.org",
                                        "AddServerButton irc.example.org"}));
    const int32_t handle = s->Handle();
    delete s;
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(list_.FindServer(handle), nullptr);
    EXPECT_EQ(windows_.Calls.back(), "RemoveServerNode");
    // Handles are never reused.
    TServer* t = list_.AddServer(&profile_.Profile);
    EXPECT_GT(t->Handle(), handle);
}

class SessionLogon : public Session {
protected:
    SessionLogon()
        : Session(kBase + "[General]\r\nServerIP=0\r\nDefULevel=3\r\n[Perform]\r\nShowChansOnCon=1\r\n")
    {
    }
};

TEST_F(SessionLogon, LinesStateAndCaptions)
{
    kvtest::FakeScriptHost script;
    RecordingServer* s = NewServer();
    s->JoinOnLogon.Add("#one");
    s->JoinOnLogon.Add("#two key2");
    s->Away = true;
    s->AwayText = "at lunch";
    s->IsIRCX = true;
    s->RetryCount = 4;
    s->UserQuit = true;
    Logon(s);

    // In this order: the WHO of the own nick, IRCX, +i, the away state,
    // the channels.
    EXPECT_EQ(s->SentLines(),
              (std::vector<std::string>{"who me", "IRCX", "MODE me +i", "AWAY :at lunch",
                                        "JOIN #one", "JOIN #two key2"}));
    EXPECT_EQ(s->Host, "irc.real.net");
    EXPECT_TRUE(s->IsLoggedOn());
    EXPECT_TRUE(s->AwaitingOwnAddress);
    EXPECT_EQ(s->RetryCount, 0);
    EXPECT_FALSE(s->UserQuit);
    EXPECT_EQ(s->JoinOnLogon.Count(), 0);
    EXPECT_EQ(s->Users->DefaultLevel, 3);
    ASSERT_NE(s->Users->FindUser("me"), nullptr);
    EXPECT_EQ(s->Users->FindUser("me")->Level, 255);
    EXPECT_EQ(windows_.StatusTargets[s], "irc.real.net");
    EXPECT_EQ(windows_.ServerCaptions[s], std::vector<std::string>{"irc.real.net"});
    EXPECT_EQ(windows_.LastCaption(s), "Status: me on irc.real.net [Away]");
    EXPECT_EQ(output_.StatusTexts.back(), "Logged on to irc.real.net");
    ASSERT_FALSE(output_.Panes.empty());
    EXPECT_EQ(output_.Panes.back().Picture, TConnectionPicture::Connected);
    EXPECT_EQ(output_.TextsOf("EchoStatus"), std::vector<std::string>{"Welcome to the network me"});
    // The numeric chain offers the 001 to the script first.
    EXPECT_EQ(script.EventNames(), (std::vector<std::string>{"OnRaw", "OnLogin"}));
    ASSERT_EQ(script.Events.size(), 2u);
    EXPECT_EQ(std::get<std::string>(script.Events[1].Args[1]), "me");
    const std::vector<std::string> tail(windows_.Calls.end() - 2, windows_.Calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"PostLoggedOn", "PostShowFavourites"}));
}

TEST_F(Session, LogonWithoutAutoInvisibleOrAway)
{
    profile_.Profile.WriteBool("EXTRAS", "AutoI", false);
    profile_.Profile.WriteKey(kRestoreAway, false);
    profile_.Profile.WriteInteger("General", "ServerIP", 2);
    profile_.Profile.WriteString("General", "IPSpecify", "192.0.2.7");
    RecordingServer* s = NewServer();
    s->Away = true;
    s->AwayText = "x";
    // The server addresses the session by another nick: it adopts it.
    s->ReceiveText(":irc.real.net 001 me_ :Welcome\r\n");
    EXPECT_TRUE(s->SentLines().empty());
    EXPECT_FALSE(s->Away);
    EXPECT_EQ(s->AwayText, "");
    EXPECT_FALSE(s->AwaitingOwnAddress);
    EXPECT_EQ(s->DccAddress, "192.0.2.7");
    EXPECT_EQ(s->Nick, "me_");
    EXPECT_EQ(profile_.Profile.Nick(), "me_");

    // An away text that is empty is restored as "auto-gone".
    profile_.Profile.WriteKey(kRestoreAway, true);
    s->Away = true;
    s->SetState(csLoggingOn);
    s->ReceiveText(":irc.real.net 001 me_ :Welcome\r\n");
    EXPECT_EQ(s->SentLines(), std::vector<std::string>{"AWAY auto-gone"});
}

TEST_F(Session, StatusCaptions)
{
    RecordingServer* s = NewServer();
    s->UpdateStatusCaption();
    EXPECT_EQ(windows_.LastCaption(s), "Status");
    Logon(s);
    struct Case {
        std::string Modes;
        bool Away;
        std::string Caption;
    };
    const std::vector<Case> cases = {
        {"", false, "Status: me on irc.real.net"},
        {"", true, "Status: me on irc.real.net [Away]"},
        {"iw", false, "Status: me [+iw] on irc.real.net"},
        {"iw", true, "Status: me [+iw] on irc.real.net [Away]"},
        {"io", false, "Status: me [+io] on irc.real.net [Oper]"},
        {"O", true, "Status: me [+O] on irc.real.net [Oper] [Away]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        s->UserModes = c.Modes;
        s->Away = c.Away;
        s->UpdateStatusCaption();
        EXPECT_EQ(windows_.LastCaption(s), c.Caption);
    }
    // Without a status window nothing is set.
    windows_.RemoveServerNode(s);
    const size_t n = windows_.Captions[s].size();
    s->UpdateStatusCaption();
    EXPECT_EQ(windows_.Captions[s].size(), n);
}

TEST_F(Session, RecentNicksCycle)
{
    RecordingServer* s = NewServer();
    for (const char* n : {"A", "B", "me", "a"})
        s->AddRecentNick(n);
    EXPECT_EQ(kvtest::Entries(s->RecentNicks), (std::vector<std::string>{"B", "a"}));
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        std::string n;
        s->NextRecentNick(n);
        got.push_back(n);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"B", "a", "", "B", "a"}));
}

TEST_F(Session, SendingHelpers)
{
    RecordingServer* s = NewServer();
    Logon(s);
    s->Sent.clear();
    s->Join("#a", "");
    s->Join("#b", "k");
    s->SendAction("", "nothing");
    s->SendAction("#a", "waves");
    s->SendAction("=bob", "waves");
    s->SendQueryText("carol", "");
    s->SendQueryText("carol", "hi");
    s->Away = true;
    s->SendWindowText("#a", "back now");
    s->Quit("bye");
    EXPECT_EQ(s->SentLines(),
              (std::vector<std::string>{"JOIN #a", "JOIN #b k", "PRIVMSG #a :\x01" "ACTION waves\x01",
                                        "PRIVMSG carol :hi", "PRIVMSG #a :back now", "AWAY",
                                        "QUIT :bye"}));
    EXPECT_TRUE(s->UserQuit);
    EXPECT_FALSE(s->Away);
    EXPECT_EQ(windows_.DccLines, std::vector<std::string>{"bob \x01" "ACTION waves\x01"});
    EXPECT_EQ(windows_.Queries, (std::vector<std::string>{"carol", "carol"}));
    EXPECT_EQ(output_.TextsOf("EchoTarget"), (std::vector<std::string>{"<me> hi", "<me> back now"}));
    // Typing restarts the auto-away timer, also when it was off.
    EXPECT_TRUE(s->AutoAwayTimer->Enabled());
}

TEST_F(Session, PagerAndDccAddress)
{
    RecordingServer* s = NewServer();
    EXPECT_TRUE(s->PagerActive());
    profile_.Profile.WriteBool("Pager", "Always", false);
    EXPECT_FALSE(s->PagerActive());
    s->Away = true;
    EXPECT_TRUE(s->PagerActive());
    profile_.Profile.WriteBool("Pager", "Enabled", false);
    EXPECT_FALSE(s->PagerActive());
    s->DccAddress = "  10.1.2.3 ";
    std::string a;
    s->GetDccAddress(a);
    EXPECT_EQ(a, "10.1.2.3");
}

// ---- ExecuteCommand ---------------------------------------------------------

TEST_F(Session, ExecuteCommandTriesItsStagesInOrder)
{
    kvtest::FakePluginHost plugins;
    kvtest::FakeScriptHost script;
    RecordingServer* s = NewServer();
    Logon(s);
    s->Sent.clear();
    std::vector<std::string> builtIn;
    list_.RegisterCommand("w1", [&](TServer* server, const std::string& args) {
        EXPECT_EQ(server, s);
        builtIn.push_back(args);
    });
    plugins.Add("W1");
    script.Procedures.insert("w1");

    script.Events.clear();
    ExecuteCommand(s, "/w1   w2 w3 w4");
    EXPECT_EQ(plugins.Calls, std::vector<std::string>{"W1:w2 w3 w4"});
    EXPECT_TRUE(script.Events.empty());

    plugins.Commands.clear();
    ExecuteCommand(s, "w1 w2 w3 w4");
    ASSERT_EQ(script.EventNames(), std::vector<std::string>{"w1"});
    EXPECT_EQ(std::get<std::string>(script.Events[0].Args.at(0)), "w2 w3 w4");
    EXPECT_TRUE(builtIn.empty());

    script.Procedures.clear();
    ExecuteCommand(s, "/W1 w2 w3 w4");
    EXPECT_EQ(builtIn, std::vector<std::string>{"w2 w3 w4"});
    EXPECT_TRUE(s->Sent.empty());

    // Unknown to all three: the line goes raw, its rest after the second
    // word as the trailing parameter.
    TServerList other;
    RecordingServer* t = new RecordingServer(&other);
    t->SetProfile(&profile_.Profile);
    t->SetState(csLoggedOn);
    ExecuteCommand(t, "w1 w2 w3 w4");
    ExecuteCommand(t, "/w1");
    ExecuteCommand(t, "w1 w2");
    ExecuteCommand(t, "//w1 x");
    ExecuteCommand(t, "");
    ExecuteCommand(t, "/");
    EXPECT_EQ(t->Sent, "w1 w2 :w3 w4\r\nw1 \r\nw1 w2\r\n/w1 x\r\n");
    EXPECT_EQ(script.EventNames(), std::vector<std::string>{"w1"});
}

TEST_F(Session, RawLineNeedsAConnection)
{
    RecordingServer* s = NewServer(false);
    ExecuteCommand(s, "privmsg x :y");
    ExecuteCommand(nullptr, "privmsg x :y");
    EXPECT_EQ(s->Sent, "");
    EXPECT_EQ(output_.Count("* Not connected to server"), 2);

    // While registering, lines reach the server (a command that is not built in).
    s->SetState(csLoggingOn);
    ExecuteCommand(s, "userhost other");
    EXPECT_EQ(s->Sent, "userhost other\r\n");

    struct Case {
        TConnectionState State;
        bool LoggedOn, Connected, NotDisconnected;
    };
    for (const Case& c : std::vector<Case>{{csDisconnected, false, false, false},
                                           {csConnecting, false, false, true},
                                           {csLoggingOn, false, true, true},
                                           {csLoggedOn, true, true, true}}) {
        SCOPED_TRACE(int(c.State));
        s->SetState(c.State);
        EXPECT_EQ(CheckLoggedOn(s), c.LoggedOn);
        EXPECT_EQ(CheckConnected(s), c.Connected);
        EXPECT_EQ(CheckNotDisconnected(s), c.NotDisconnected);
    }
    EXPECT_FALSE(CheckNotDisconnected(nullptr));
}

// ---- the own nick as the server names it ------------------------------------

// The profile file is replaced by each write (a new inode).
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A server that addresses every numeric to another own nick: the session
// takes each, but its profile file is written for the first change and then
// at most once per interval with the newest nick, never once per line; the
// disconnect writes the nick the session has last.
TEST_F(Session, AnAdoptedNickCostsOneProfileWritePerInterval)
{
    RecordingServer* s = NewServer();
    const std::string path = profile_.Profile.GetFileName();
    ino_t last = InodeOf(path);
    ASSERT_NE(last, 0u);
    int writes = 0;
    const int lines = 400;
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < lines; ++i) {
        s->ReceiveText(":irc.test 372 " + std::string(i % 2 ? "kvA" : "kvB") + " :- motd\r\n");
        const ino_t now = InodeOf(path);
        writes += now != last;
        last = now;
    }
    EXPECT_EQ(s->Nick, "kvA");
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 2 + int(took.elapsed() / NickWriteIntervalMs)) << "of " << lines << " lines";
    s->Disconnect(true);
    EXPECT_EQ(profile_.Profile.Nick(), "kvA");
    TUserProfile reread;
    reread.LoadFromFile(path);
    EXPECT_EQ(reread.Nick(), "kvA");

    // The same nick again writes nothing.
    last = InodeOf(path);
    s->SetNick("kvA");
    EXPECT_EQ(InodeOf(path), last);
}

// ---- what leaves as one line ------------------------------------------------

// A typed line is cut at its first CR, LF or NUL before it is looked at, so
// the text after a break never runs or reaches the server.
TEST_F(Session, ATypedLineEndsAtItsFirstBreak)
{
    struct Case {
        const char* Name;
        std::string Typed;
        std::string Sent;
    };
    const std::vector<Case> cases = {
        {"a break first", "\r\nQUIT :x", ""},
        {"a bare LF first", "\nQUIT :x", ""},
        {"a NUL first", std::string("\0QUIT :x", 8), ""},
        {"blanks then a break", "   \nQUIT :x", ""},
        {"a slash then a break", "/\rQUIT :x", ""},
        {"a command then a break", "w1 a b\r\nQUIT :x", "w1 a :b\r\n"},
        {"a break inside the second word", "w1 a\nQUIT", "w1 a\r\n"},
    };
    RecordingServer* s = NewServer();
    s->SetState(csLoggedOn);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        s->Sent.clear();
        ExecuteCommand(s, k.Typed);
        EXPECT_EQ(s->Sent, k.Sent);
    }
    // The text of a window line: what is shown is what was sent.
    s->Sent.clear();
    output_.Lines.clear();
    s->SendWindowText("#c", "hello\r\nQUIT :x");
    s->SendQueryText("peer", "hi\nQUIT :x");
    s->SendAction("#c", "waves\rQUIT :x");
    EXPECT_EQ(s->SentLines(), (std::vector<std::string>{"PRIVMSG #c :hello", "PRIVMSG peer :hi",
                                                        "PRIVMSG #c :\x01" "ACTION waves\x01"}));
    for (const auto& l : output_.Lines)
        EXPECT_EQ(l.Text.find("QUIT"), std::string::npos) << l.Text;
}

// ---- closing ------------------------------------------------------------------

// A SOCKS failure has its own line ("* Socks Error: ..."); the close it
// causes adds none. Other errors show their text.
TEST_F(Session, TheCloseAfterASocksErrorAddsNoLine)
{
    struct Case {
        uint16_t Error;
        const char* Line; // empty: none
    };
    const std::vector<Case> cases = {
        {0, ""},
        {20000, ""},
        {platform::socksProtocolError, ""},
        {platform::socksConnectionRefused, ""},
        {platform::socksAuthenticationFailed, ""},
        {20017, ""},
        {20018, "* Undocumented error"},
        {19999, "* Undocumented error"},
        {2005, "* Undocumented error"},
        {platform::WSAECONNREFUSED, "* Connection refused"},
    };
    RecordingServer* s = NewServer(false);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Error);
        output_.Lines.clear();
        s->SetState(csConnecting);
        s->SessionClosed(&s->Socket(), k.Error);
        std::vector<std::string> want;
        if (*k.Line)
            want.push_back(k.Line);
        std::vector<std::string> got;
        for (const std::string& t : output_.TextsOf("EchoStatus"))
            got.push_back(t);
        EXPECT_EQ(got, want);
    }
}

// OnDisconnect gets the session and the error as an unsigned 16-bit value,
// whatever the code.
TEST_F(Session, TheDisconnectEventCarriesTheErrorAsAWord)
{
    kvtest::FakeScriptHost script;
    RecordingServer* s = NewServer(false);
    for (const uint16_t error : {uint16_t(0), uint16_t(platform::WSAECONNREFUSED), uint16_t(20005), uint16_t(32768),
                                 uint16_t(65535)}) {
        SCOPED_TRACE(error);
        script.Events.clear();
        s->SetState(csLoggedOn);
        s->SessionClosed(&s->Socket(), error);
        std::vector<TScriptArgs> fired;
        for (const auto& e : script.Events)
            if (e.Name == "OnDisconnect")
                fired.push_back(e.Args);
        EXPECT_EQ(fired, (std::vector<TScriptArgs>{{s->Handle(), error}}));
    }
}

// ---- abort, rejoiner, auto-away, freeing ------------------------------------

TEST_F(Session, AbortConnectionStopsRetrying)
{
    profile_.Profile.WriteKey(kUseAutoRecon, true);
    RecordingServer* s = NewServer();
    Logon(s);
    s->Sent.clear();
    s->RetryCount = 2;
    s->RetryTimer->SetEnabled(true);
    AbortConnection(s);
    EXPECT_EQ(s->State(), csDisconnected);
    EXPECT_TRUE(s->UserQuit);
    EXPECT_FALSE(s->RetryPending());
    EXPECT_EQ(s->RetryCount, 0);
    EXPECT_EQ(s->Sent, ""); // no QUIT
    EXPECT_EQ(windows_.LastCaption(s), "Status");
    EXPECT_EQ(output_.TextsOf("EchoStatus").at(1), "* Connection aborted");
    // The close that follows an abort schedules nothing.
    s->ScheduleReconnect();
    EXPECT_FALSE(s->RetryPending());
}

TEST_F(Session, RejoinerJoinsWithTheKeyOnce)
{
    RecordingServer* s = NewServer();
    Logon(s);
    s->Sent.clear();
    TChannel* keyed = s->Channels->AddChannel("#Keyed");
    keyed->Key = "sekrit";
    s->Channels->AddChannel("#open");
    s->ScheduleRejoin("#keyed", 0);
    s->ScheduleRejoin("#open", 0);
    EXPECT_EQ(s->PendingRejoins(), 2);
    EXPECT_EQ(windows_.Window(keyed)->Lines,
              std::vector<std::string>{"* Attempting to rejoin channel in 0 seconds"});
    EXPECT_EQ(s->Sent, "");
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->PendingRejoins() == 0; }));
    EXPECT_EQ(s->SentLines(), (std::vector<std::string>{"JOIN #Keyed sekrit", "JOIN #open"}));
    kvtest::Pump(50); // the rejoiners free themselves
}

TEST_F(Session, RejoinerOfAFreedSessionSendsNothing)
{
    RecordingServer* s = NewServer();
    Logon(s);
    s->Channels->AddChannel("#a");
    s->ScheduleRejoin("#a", 0);
    delete s;
    // A timer started now fires after the rejoiner's would have.
    bool later = false;
    QTimer::singleShot(5, [&] { later = true; });
    ASSERT_TRUE(kvtest::WaitFor([&] { return later; }));
    EXPECT_EQ(list_.Count(), 0);
}

TEST_F(Session, AutoAwaySetsAwayOnceAfterTheIdleTime)
{
    profile_.Profile.WriteBool("EXTRAS", "UseAutoAway", true);
    profile_.Profile.WriteInteger("EXTRAS", "AutoAwayDur", 2);
    profile_.Profile.WriteString("EXTRAS", "AAwayMsg", "idle for %1");
    RecordingServer* s = NewServer();
    EXPECT_TRUE(s->AutoAwayTimer->Enabled());
    EXPECT_EQ(s->AutoAwayTimer->Interval(), 2 * 60000);
    Logon(s);
    s->Sent.clear();
    s->AutoAwayTimer->SetInterval(5); // not two minutes in a test
    ASSERT_TRUE(kvtest::WaitFor([&] { return !s->Sent.empty(); }));
    const std::string expected = "idle for " + FormatDuration(false, 5);
    EXPECT_EQ(s->SentLines(), std::vector<std::string>{"AWAY :" + expected});
    EXPECT_EQ(s->AwayText, expected);
    EXPECT_FALSE(s->AutoAwayTimer->Enabled());

    // Switched off in the profile: the next tick only stops the timer.
    profile_.Profile.WriteBool("EXTRAS", "UseAutoAway", false);
    s->Sent.clear();
    s->AutoAwayTimer->SetEnabled(true);
    ASSERT_TRUE(kvtest::WaitFor([&] { return !s->AutoAwayTimer->Enabled(); }));
    EXPECT_EQ(s->Sent, "");
}

TEST_F(Session, HugeProfileDelaysStayInRange)
{
    profile_.Profile.WriteBool("EXTRAS", "UseAutoAway", true);
    profile_.Profile.WriteInteger("EXTRAS", "AutoAwayDur", 2000000000);
    profile_.Profile.WriteKey(kUseAutoRecon, true);
    profile_.Profile.WriteKey(kAutoConDelay, 2000000000);
    RecordingServer* s = NewServer(false);
    s->Host = "127.0.0.1";
    s->Port = kvtest::FreeLoopbackPort();
    EXPECT_EQ(s->AutoAwayTimer->Interval(), INT32_MAX);
    s->ScheduleReconnect(); // the first attempt at once, the timer at its longest
    EXPECT_EQ(s->RetryTimer->Interval(), INT32_MAX);
    EXPECT_EQ(s->RetryCount, 1);
    s->Channels->AddChannel("#a");
    s->ScheduleRejoin("#a", 2000000000);
    EXPECT_EQ(s->PendingRejoins(), 1);
}

// (That the QUIT of a freed session reaches the server is shown against
// ngircd: once the session is being freed, the recording part is gone.)
TEST_F(Session, FreeServerLaterFreesFromTheEventLoop)
{
    RecordingServer* s = NewServer();
    Logon(s);
    const auto alive = s->AliveToken();
    list_.FreeServerLater(s);
    EXPECT_FALSE(alive.expired()); // not inside the caller
    list_.FreeServerLater(s);      // twice is harmless
    ASSERT_TRUE(kvtest::WaitFor([&] { return alive.expired(); }));
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(output_.StatusTexts.back(), "");
    EXPECT_EQ(windows_.Calls.back(), "RemoveServerNode");
}

} // namespace
