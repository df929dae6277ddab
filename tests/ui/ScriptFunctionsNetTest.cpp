// The script function library against a real ngircd, seen by a raw second
// client: what the message and connection functions send arrives exactly
// once and exactly as sent, ids that name no live session send nothing and
// answer empty values, and a Sleep inside an event keeps the session
// answering the server's PINGs.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/ServerList.h"
#include "core/userprofile.h"
#include "core/StartupProfile.h"
#include "support/RawIrcClient.h"
#include "ui/ScriptHostNetFixture.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"

namespace {

using namespace scriptnet;

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

const std::string Me = ":kvscript!~Kelvarn@127.0.0.1 ";

// A line of the script's probe: the values the functions answer for a
// connection id.
const char* const ProbeScript =
    "unit Main;\n"
    "procedure Probe(Rest: string);\nvar G: Integer;\nbegin\n  G := StrToInt(Rest);\n"
    "  TestLog('[' + AwayReason(G) + '|' + MyHost(G) + '|' + GetServerName(G) + '|' + GetNetworkEx(G) + '|'\n"
    "    + GetProfileFile(G) + ']');\n"
    "  if AmAway(G) or IsPagerOn(G) or ServerISIRCX(G) or NewbieMode(G) then TestLog('some true')\n"
    "  else TestLog('all false');\n"
    "end;\n"
    "procedure Check;\nbegin\n"
    "  if FunctionExists('JOIN') and not FunctionExists('probe') then TestLog('yes') else TestLog('no');\n"
    "  if (GetIRCTime(ActiveServer) >= 0) and (GetIRCTime(ActiveServer) < GetIRCTime(0)) then TestLog('ok');\n"
    "end;\n"
    "end.\n";

TEST_F(ScriptHostNet, ScriptLinesArriveExactlyOnceAndExactlyAsSent)
{
    Start(ProbeScript);
    watcher_.Send("JOIN #kvj");
    watcher_.Send("MODE #kvj +k sesame");
    ASSERT_TRUE(watcher_.WaitFor("MODE #kvj +k sesame"));

    struct Case {
        std::string Script;  // typed after "//" in the #kv window
        std::string Arrives; // what the watcher receives, after the client's prefix
    };
    const Case cases[] = {
        {"Msg(ActiveServer, 'watcher', 'one two')", "PRIVMSG watcher :one two\r\n"},
        {"Say('said here')", "PRIVMSG #kv :said here\r\n"},
        {"Act('acts here')", "PRIVMSG #kv :\x01" "ACTION acts here\x01\r\n"},
        {"CTCP(ActiveServer, 'watcher', 'version', '')", "PRIVMSG watcher :\x01VERSION\x01\r\n"},
        {"CTCP(ActiveServer, 'watcher', 'clientinfo', 'extra words')", "PRIVMSG watcher :\x01" "CLIENTINFO extra words\x01\r\n"},
        {"SendCTCPReply('watcher', 'finger', 'a reply', 0)", "NOTICE watcher :\x01" "FINGER a reply\x01\r\n"},
        {"SendCTCPReply('watcher', 'time', 'by id', ActiveServer)", "NOTICE watcher :\x01TIME by id\x01\r\n"},
        // One line each, however the text is broken.
        {"Quote(ActiveServer, 'PRIVMSG watcher :quoted' + Chr(13) + Chr(10) + 'PRIVMSG watcher :injected')",
         "PRIVMSG watcher :quoted\r\n"},
        {"Raw(ActiveServer, 'PRIVMSG watcher :raw' + Chr(10) + 'QUIT :gone')", "PRIVMSG watcher :raw\r\n"},
        {"Quote(ActiveServer, 'PRIVMSG watcher :nul' + Chr(0) + 'QUIT :gone')", "PRIVMSG watcher :nul\r\n"},
        {"Cmd(ActiveServer, '/msg watcher by command')", "PRIVMSG watcher :by command\r\n"},
        {"Cmd(ActiveServer, 'notice watcher no slash')", "NOTICE watcher :no slash\r\n"},
        {"Join(ActiveServer, '#kvj', 'sesame')", "JOIN :#kvj\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        Type("//" + c.Script);
        EXPECT_TRUE(watcher_.WaitFor(Me + c.Arrives, kNetTimeout)) << watcher_.Seen();
    }

    // Kick: the client makes a channel of its own and kicks the watcher from it.
    Type("//Join(ActiveServer, '#kvk', '')");
    ASSERT_TRUE(kvtest::WaitFor([&] { return server_->Channels->FindChannel("#kvk") != nullptr; }, kNetTimeout));
    watcher_.Send("JOIN #kvk");
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            TChannel* c = server_->Channels->FindChannel("#kvk");
            return c && c->Users->FindMember("watcher");
        },
        kNetTimeout));
    Type("//Kick(ActiveServer, '#kvk', 'watcher', 'out you go')");
    ASSERT_TRUE(watcher_.WaitFor(Me + "KICK #kvk watcher :out you go\r\n", kNetTimeout)) << watcher_.Seen();

    // A last line: everything before it has arrived.
    Type("//Msg(ActiveServer, 'watcher', 'the end')");
    ASSERT_TRUE(watcher_.WaitFor(Me + "PRIVMSG watcher :the end", kNetTimeout));
    const std::string seen = watcher_.Seen();
    for (const Case& c : cases)
        EXPECT_EQ(Count(seen, Me + c.Arrives), 1u) << c.Script;
    EXPECT_EQ(Count(seen, "KICK #kvk watcher"), 1u);
    for (const char* never : {"injected", "QUIT", "gone"})
        EXPECT_FALSE(Contains(seen, never)) << never;
    EXPECT_TRUE(server_->IsLoggedOn());

    // What the live session answers.
    g_log.clear();
    Type("/probe " + std::to_string(server_->Handle()));
    ASSERT_EQ(g_log.size(), 2u);
    const std::string own = server_->OwnUserHost.substr(server_->OwnUserHost.find('@') + 1);
    EXPECT_EQ(g_log[0], "[|" + own + "|" + rtl::LowerCase(server_->Host) + "||" + server_->GetProfile()->GetFileName() + "]");
    EXPECT_TRUE(Contains(g_log[0], "Profiles/Default.dat]")) << g_log[0];
    const bool anyTrue = server_->Away || server_->PagerActive() || server_->IsIRCX;
    EXPECT_EQ(g_log[1], anyTrue ? "some true" : "all false");
    Type("//TestLog(Me + '|' + IntToStr(ActiveServer - " + std::to_string(server_->Handle()) + "))");
    EXPECT_EQ(g_log.back(), "kvscript|0");
}

// Long text from a script keeps the protocol's line size: Msg goes in as
// many lines as typed text would, Raw is cut; the server keeps the session.
TEST_F(ScriptHostNet, LongScriptTextGoesInLinesOfTheProtocolsSize)
{
    Start("unit Main;\n"
          "procedure Long(Rest: string);\nvar S: string; I: Integer;\nbegin\n"
          "  S := '';\n  for I := 1 to 1200 do S := S + 'x';\n"
          "  Msg(ActiveServer, 'watcher', S);\n  Raw(ActiveServer, 'PRIVMSG watcher :' + S);\n"
          "  Msg(ActiveServer, 'watcher', 'the end');\nend;\nend.\n");
    Type("/long");
    ASSERT_TRUE(watcher_.WaitFor(Me + "PRIVMSG watcher :the end", kNetTimeout)) << watcher_.Seen();
    const std::string seen = watcher_.Seen();
    std::vector<std::string> texts;
    for (size_t at = seen.find(Me + "PRIVMSG watcher :x"); at != std::string::npos;
         at = seen.find(Me + "PRIVMSG watcher :x", at + 1)) {
        const size_t end = seen.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end + 2 - at, 512u);
        texts.push_back(seen.substr(at + Me.size() + 17, end - at - Me.size() - 17));
    }
    // The pieces of the message, each but the last marked with "-", then the
    // raw line: the client sent it cut to 510 bytes, and the server, relaying
    // it behind the sender's prefix, cuts it again with a mark of its own.
    ASSERT_EQ(texts.size(), 4u) << seen;
    std::string raw = texts.back();
    texts.pop_back();
    if (raw.ends_with("[CUT]"))
        raw.resize(raw.size() - 5);
    EXPECT_LE(raw.size(), 510u - 17u);
    EXPECT_EQ(raw.find_first_not_of('x'), std::string::npos) << raw;
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool marked = i + 1 < texts.size();
        EXPECT_EQ(!texts[i].empty() && texts[i].back() == '-', marked) << texts[i];
        joined += marked ? texts[i].substr(0, texts[i].size() - 1) : texts[i];
    }
    EXPECT_EQ(joined, std::string(1200, 'x'));
    EXPECT_TRUE(server_->IsLoggedOn());
}

TEST_F(ScriptHostNet, IdsOfNoLiveSessionSendNothingAndAnswerEmptyValues)
{
    Start(ProbeScript);
    // A session that existed and was closed: its id now names nothing.
    TServer* extra = NewServerWindow(CurrentProfile());
    ASSERT_NE(extra, nullptr);
    const int32_t gone = extra->Handle();
    AllServers->FreeServerLater(extra);
    ASSERT_TRUE(kvtest::WaitFor([&] { return AllServers->FindServer(gone) == nullptr; }, kNetTimeout));
    const int sessions = AllServers->Count();

    for (const std::string& id : {std::string("0"), std::to_string(gone)}) {
        SCOPED_TRACE(id);
        for (const std::string& call :
             {"Msg(" + id + ", 'watcher', 'no msg')", "Quote(" + id + ", 'PRIVMSG watcher :no quote')",
              "Raw(" + id + ", 'PRIVMSG watcher :no raw')", "Cmd(" + id + ", '/msg watcher no cmd')",
              "CTCP(" + id + ", 'watcher', 'NOCTCP', '')", "Join(" + id + ", '#nojoin', '')",
              "Kick(" + id + ", '#kv', 'watcher', 'no kick')", "AMsg(" + id + ", 'no amsg')",
              "AMe(" + id + ", 'no ame')", "Onotice(" + id + ", '#kv', 'no onotice')",
              "Query(" + id + ", 'watcher')", "DNS(" + id + ", 'watcher')", "DCCChat(" + id + ", 'watcher')"})
            Type("//" + call);
        g_log.clear();
        Type("/probe " + id);
        EXPECT_EQ(g_log, (std::vector<std::string>{"[||||]", "all false"}));
    }
    // A closed id is no "active window" either: the reply goes nowhere.
    Type("//SendCTCPReply('watcher', 'noreply', 'x', " + std::to_string(gone) + ")");

    Type("//Msg(ActiveServer, 'watcher', 'the end')");
    ASSERT_TRUE(watcher_.WaitFor(Me + "PRIVMSG watcher :the end", kNetTimeout));
    const std::string seen = watcher_.Seen();
    for (const char* never : {"no msg", "no quote", "no raw", "no cmd", "NOCTCP", "#nojoin", "no kick", "no amsg",
                              "no ame", "no onotice", "DCC CHAT", "NOREPLY"})
        EXPECT_FALSE(Contains(seen, never)) << never << "\n" << seen;
    EXPECT_EQ(AllServers->Count(), sessions);
    EXPECT_EQ(server_->Windows->FindWindow("watcher"), nullptr) << "no query window opened";
}

// The rest of the connection and message functions on the live session.
TEST_F(ScriptHostNet, ConnectionAndMessageFunctionsOfTheActiveSession)
{
    Start(ProbeScript);
    g_log.clear();
    // Built-in commands only, one per line, matched without case.
    Type("//TestLog(Copy(GetFunctionNames, 1, 9))");
    Type("/check");
    // The main window's start tick is on the tick count's clock.
    Type("//TestLog(IntToStr(GetTickCount - AppTime))");
    const TCommandList& commands = AllServers->Commands();
    ASSERT_EQ(g_log.size(), 4u);
    const std::string firstNames = commands.GetCommand(0)->Name + "\r\n" + commands.GetCommand(1)->Name;
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 3),
              (std::vector<std::string>{firstNames.substr(0, 9), "yes", "ok"}));
    const int32_t uptime = std::stoi(g_log[3]);
    EXPECT_TRUE(uptime >= 0 && uptime < 10 * 60 * 1000) << uptime;

    Type("//AMsg(ActiveServer, 'to every channel')");
    Type("//AMe(ActiveServer, 'acts everywhere')");
    // The watcher is the op of #kv: the notice to its ops is refused.
    Type("//Onotice(ActiveServer, '#kv', 'for the ops')");
    Type("//Onotice(ActiveServer, '#notjoined', 'for nobody')");
    Type("//DCCSend(ActiveServer, 'watcher', '/no/such/file.txt')");
    Type("//Query(ActiveServer, 'watcher')");
    ASSERT_TRUE(watcher_.WaitFor(Me + "PRIVMSG #kv :\x01" "ACTION acts everywhere\x01\r\n", kNetTimeout));
    EXPECT_EQ(Count(watcher_.Seen(), Me + "PRIVMSG #kv :to every channel\r\n"), 1u);
    const std::string text = ConsoleText(channel_);
    EXPECT_TRUE(Contains(text, "* You don't have op or subop status")) << text;
    EXPECT_TRUE(Contains(text, "* No such file: /no/such/file.txt")) << text;
    EXPECT_NE(server_->Windows->FindWindow("watcher"), nullptr);

    // In a status window there is nobody to talk or act to.
    TFtmIRC* status = StatusWindowOf(server_);
    BringUpStatusWindow(server_);
    ASSERT_TRUE(kvtest::WaitFor([&] { return frm_->ActiveChild() == status; }, kNetTimeout));
    status->EdtCommand->SetText("//Say('said to nobody')");
    QTest::keyClick(status->EdtCommand, Qt::Key_Return);
    status->EdtCommand->SetText("//Act('acts for nobody')");
    QTest::keyClick(status->EdtCommand, Qt::Key_Return);
    const std::string statusText = ConsoleText(status);
    EXPECT_TRUE(Contains(statusText, "* You can't talk in a status window")) << statusText;
    EXPECT_TRUE(Contains(statusText, "* You can't act in a status window")) << statusText;

    Type("//Msg(ActiveServer, 'watcher', 'the end')");
    ASSERT_TRUE(watcher_.WaitFor(Me + "PRIVMSG watcher :the end", kNetTimeout));
    for (const char* never : {"for the ops", "for nobody", "DCC SEND", "to nobody", "for nobody"})
        EXPECT_FALSE(Contains(watcher_.Seen(), never)) << never;

    // A new connection from a script: a session of its own, connecting.
    const int sessions = AllServers->Count();
    Type("//Nserver('127.0.0.1', '', " + std::to_string(ngircd_.Port()) + ")");
    ASSERT_EQ(AllServers->Count(), sessions + 1);
    TServer* added = AllServers->GetServer(sessions);
    EXPECT_EQ(added->ConnectHost(), "127.0.0.1");
    EXPECT_TRUE(kvtest::WaitFor([&] { return added->IsLoggedOn(); }, kNetTimeout));
}

double CpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The server pings every client silent for two seconds and drops one that
// has not answered eight seconds later: a stall of the test's own process
// shorter than that (a loaded machine) drops nobody, a sleep that blocks
// the event loop for longer does.
class ScriptSleepNet : public ScriptHostNet {
protected:
    ScriptSleepNet() : ScriptHostNet({.PingTimeout = 2, .PongTimeout = 8}) {}
};

TEST_F(ScriptSleepNet, SleepInsideAnEventKeepsAnsweringPings)
{
    Start("unit Main;\n"
          "procedure OnJoin(Server: Integer; User: TIRCUser; Channel: string);\n"
          "begin\n  TestLog('sleeping');\n  Sleep(12000);\n  TestLog('awake');\nend;\nend.\n");
    g_log.clear();
    // The process's processor time from the first tick of the wait to its end.
    double cpuStart = -1, cpuEnd = -1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (cpuStart < 0 && g_log.size() == 1)
            cpuStart = CpuSeconds();
    });
    probe.start(5);
    const size_t pingsBefore = Count(watcher_.Seen(), "PING ");
    kvtest::RawIrcClient joiner("joiner");
    ASSERT_TRUE(joiner.Register(ngircd_));
    joiner.Send("JOIN #kv");
    ASSERT_TRUE(kvtest::WaitFor([&] { return g_log.size() == 2; }, kNetTimeout));
    cpuEnd = CpuSeconds();
    EXPECT_EQ(g_log, (std::vector<std::string>{"sleeping", "awake"}));
    // The server pings its silent clients (on a loaded machine it may come
    // to it late), and the session is still there.
    EXPECT_TRUE(kvtest::WaitFor([&] { return Count(watcher_.Seen(), "PING ") > pingsBefore; }, kNetTimeout))
        << watcher_.Seen();
    EXPECT_TRUE(server_->IsLoggedOn());
    Type("//Msg(ActiveServer, 'watcher', 'still here')");
    ASSERT_TRUE(watcher_.WaitFor(Me + "PRIVMSG watcher :still here", kNetTimeout)) << watcher_.Seen();
    EXPECT_FALSE(Contains(watcher_.Seen(), "kvscript!~Kelvarn@127.0.0.1 QUIT")) << watcher_.Seen();
    // The wait sleeps: well under a tenth of one core over its 12 seconds.
    ASSERT_GE(cpuStart, 0);
    EXPECT_LT(cpuEnd - cpuStart, 1.2);
}

} // namespace
