// The session state file: the main window in this process writes it at
// close (servers, channels with keys, histories, last private lines) and
// the next start restores it against a real ngircd.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "app/FrmKelvarnSource.h"
#include "app/SessionState.h"
#include "core/Channels.h"
#include "core/SendPacer.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/IniFiles.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "ui/ChatWindows.h"
#include "ui/IRCWindows.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"

namespace {

constexpr int kNetTimeout = 60000;

TEST(SessionState, LinesThatCarryPasswordsAreKnown)
{
    const std::pair<const char*, bool> cases[] = {
        {"/server irc.example.org 6667 secret", true},
        {"/server irc.example.org 6667", false},
        {"/join #a,#b key1,key2", true},
        {"/j #a key", true},
        {"/join #a", false},
        {"/oper me pw", true},
        {"/pass pw", true},
        {"/quote PASS pw", true},
        {"/msg NickServ IDENTIFY pw", true},
        {"/msg bob identify me", false},
        {"/ns identify pw", true},
        {"//nickserv identify pw", true},
        {"hello /pass", false},
        {"just words", false},
    };
    for (const auto& [line, secret] : cases)
        EXPECT_EQ(IsPasswordCommandLine(line), secret) << line;
    EXPECT_EQ(StateFileOf("/p/Profiles/Default.dat"), "/p/Profiles/Default.state");
}

class SessionStateNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        ASSERT_TRUE(root_.isValid());
        kvtest::MarkFirstRunDone(root_.path());
        kvtest::WriteDataFile(root_.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=statetest\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" +
                                  std::to_string(ngircd_.Port()) +
                                  "\r\n[EXTRAS]\r\nStateInfo=1\r\n[Perform]\r\nAutoConnect=0\r\nShowChansOnCon=0\r\n");
        ASSERT_TRUE(watcher_.Register(ngircd_));
    }
    std::vector<std::string> Params() const { return {"-r", root_.path().toStdString(), "-noregister"}; }
    std::string StateFile() const { return root_.filePath("Profiles/Default.state").toStdString(); }

    kvtest::NgircdServer ngircd_;
    QTemporaryDir root_;
    kvtest::RawIrcClient watcher_;
};

TFtmIRC* FormOf(TServer* server, const std::string& name)
{
    TWindow* w = server && server->Windows ? server->Windows->FindWindow(name) : nullptr;
    return w ? w->Form.data() : nullptr;
}

TEST_F(SessionStateNet, TwoSessionsCloseAndComeBack)
{
    {
        auto frm = std::make_unique<TFrmKelvarn>(Params());
        frm->show();
        ASSERT_TRUE(kvtest::WaitFor([] { return CurrentServer() != nullptr; }, kNetTimeout));
        TServer* first = CurrentServer();
        // The second session, on another name of the same server; it is
        // not connected: the state needs only its model.
        TServer* second = NewServerWindowAt("localhost", std::to_string(ngircd_.Port()), "", false);
        ASSERT_NE(second, nullptr);
        TChannel* keyed = second->Channels->AddChannel("#keyed");
        keyed->Key = "sekret";
        second->Channels->AddChannel("#open");

        // 30 typed lines, newest first; one carries a password.
        for (int i = 0; i < 30; ++i)
            StatusWindowOf(first)->AddToHistory("line " + std::to_string(i));
        StatusWindowOf(first)->AddToHistory("/server irc.example.org 6667 hunter2");

        SessionWindows()->OpenQueryWindow(second, "bob");
        TFtmIRC* query = FormOf(second, "bob");
        ASSERT_NE(query, nullptr);
        query->Viewer->Lines.AddLine("an old line", ltSnippet, false);
        query->Viewer->Lines.AddLine("\x02hello\x02 there", ltNormal, true);
        query->Viewer->Lines.AddLine("bye", ltNormal, true);
        frm->close();
    }

    const rtl::TIniFile state(StateFile());
    EXPECT_EQ(state.ReadString("servers", "0", ""), "127.0.0.1");
    EXPECT_EQ(state.ReadString("servers", "1", ""), "localhost");
    EXPECT_EQ(state.ReadString("localhost", "Chan0", ""), "#keyed sekret");
    EXPECT_EQ(state.ReadString("localhost", "Chan1", ""), "#open");
    // The 21 newest lines but the password line.
    rtl::TStringList history;
    state.ReadSection("127.0.0.1_CMDLN_127.0.0.1", history);
    EXPECT_EQ(history.Count(), 20);
    EXPECT_EQ(state.ReadString("127.0.0.1_CMDLN_127.0.0.1", "1", ""), "line 29");
    EXPECT_EQ(state.ReadString("127.0.0.1_CMDLN_127.0.0.1", "20", ""), "line 10");
    EXPECT_EQ(state.ReadString("127.0.0.1_CMDLN_127.0.0.1", "0", "none"), "none");
    // Last lines without codes; the replayed one is not stored again.
    rtl::TStringList last;
    state.ReadSection("localhost_LSTTXT_bob", last);
    EXPECT_EQ(last.Count(), 2);
    EXPECT_EQ(state.ReadString("localhost_LSTTXT_bob", "1", ""), "hello there");
    EXPECT_EQ(QFileInfo(QString::fromStdString(StateFile())).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther),
              0);

    // The channel needs its key on the server now.
    watcher_.Send("JOIN #keyed");
    watcher_.Send("MODE #keyed +k sekret");
    ASSERT_TRUE(watcher_.WaitFor(" MODE #keyed +k sekret", kNetTimeout));

    auto frm = std::make_unique<TFrmKelvarn>(Params());
    frm->show();
    ASSERT_TRUE(kvtest::WaitFor([] { return AllServers && AllServers->Count() == 2; }, kNetTimeout));
    TServer* first = AllServers->GetServer(0);
    TServer* second = AllServers->GetServer(1);
    EXPECT_EQ(first, CurrentServer());
    EXPECT_EQ(second->ConnectHost(), "localhost");
    // Only the second connects by itself, and joins with the key.
    EXPECT_TRUE(watcher_.WaitFor(":statetest!", kNetTimeout)) << watcher_.Seen();
    EXPECT_TRUE(watcher_.WaitFor(" JOIN :#keyed", kNetTimeout)) << watcher_.Seen();
    EXPECT_FALSE(first->IsConnected());

    ASSERT_GE(StatusWindowOf(first)->History.Count(), 2);
    EXPECT_EQ(StatusWindowOf(first)->History[0], "line 29");
    EXPECT_EQ(StatusWindowOf(first)->History.Count(), 20);

    SessionWindows()->OpenQueryWindow(second, "bob");
    TFtmIRC* query = FormOf(second, "bob");
    ASSERT_NE(query, nullptr);
    ASSERT_GE(query->Viewer->Lines.Count(), 2);
    EXPECT_EQ(query->Viewer->Lines[0].Text(), "hello there");
    EXPECT_EQ(query->Viewer->Lines[0].Kind(), ltSnippet);
    EXPECT_EQ(query->Viewer->Lines[1].Text(), "bye");
    frm->close();
    // Logged on, the session holds the server's own name; the file keeps
    // the host it connects to.
    EXPECT_EQ(rtl::TIniFile(StateFile()).ReadString("servers", "1", ""), "localhost");
}

TEST_F(SessionStateNet, WithoutTheSettingNothingIsWritten)
{
    kvtest::WriteDataFile(root_.path(), "Profiles/Default.dat", "[IRC]\r\nnick=statetest\r\n");
    {
        auto frm = std::make_unique<TFrmKelvarn>(Params());
        frm->show();
        ASSERT_TRUE(kvtest::WaitFor([] { return CurrentServer() != nullptr; }, kNetTimeout));
        frm->close();
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(StateFile())));
}

// Nicks hold "[ ] \ ^ { } |" and a channel "]": every window is saved and
// comes back; a channel "0" a server forced is neither written nor joined.
TEST_F(SessionStateNet, WindowsOfAnyLegalNameComeBack)
{
    const std::vector<std::string> nicks = {"[Bob]", "a\\b", "x^{y}|", "]z["};
    // A stale file from an earlier close is replaced.
    kvtest::WriteDataFile(root_.path(), "Profiles/Default.state", "[servers]\r\n0=stale.example\r\n");
    {
        auto frm = std::make_unique<TFrmKelvarn>(Params());
        frm->show();
        ASSERT_TRUE(kvtest::WaitFor([] { return CurrentServer() != nullptr; }, kNetTimeout));
        TServer* first = CurrentServer();
        first->Channels->AddChannel("#a]b");
        first->Channels->AddChannel("0");
        first->Channels->AddChannel("#c");
        for (const std::string& nick : nicks) {
            SessionWindows()->OpenQueryWindow(first, nick);
            TFtmIRC* query = FormOf(first, nick);
            ASSERT_NE(query, nullptr) << nick;
            query->Viewer->Lines.AddLine("said by " + nick, ltNormal, true);
            query->AddToHistory("typed to " + nick);
        }
        frm->close();
    }
    rtl::TIniFile state(StateFile());
    EXPECT_EQ(state.ReadString("servers", "0", ""), "127.0.0.1");
    EXPECT_EQ(state.ReadString("127.0.0.1", "Chan0", ""), "#a]b");
    EXPECT_EQ(state.ReadString("127.0.0.1", "Chan1", ""), "#c");
    EXPECT_EQ(state.ReadString("127.0.0.1", "Chan2", "none"), "none");
    // A window an older file stored under its plain name still reads.
    state.WriteString("127.0.0.1_LSTTXT_per%cent", "0", "an old line");

    auto frm = std::make_unique<TFrmKelvarn>(Params());
    frm->show();
    ASSERT_TRUE(kvtest::WaitFor([] { return CurrentServer() != nullptr; }, kNetTimeout));
    TServer* first = CurrentServer();
    EXPECT_EQ(first->JoinOnLogon.Text(), "#a]b\r\n#c\r\n");
    std::vector<std::string> all = nicks;
    all.push_back("per%cent");
    for (const std::string& nick : all) {
        SessionWindows()->OpenQueryWindow(first, nick);
        TFtmIRC* query = FormOf(first, nick);
        ASSERT_NE(query, nullptr) << nick;
        ASSERT_GE(query->Viewer->Lines.Count(), 1) << nick;
        EXPECT_EQ(query->Viewer->Lines[0].Text(), nick == "per%cent" ? "an old line" : "said by " + nick);
        EXPECT_EQ(query->Viewer->Lines[0].Kind(), ltSnippet) << nick;
        if (nick != "per%cent") {
            ASSERT_GE(query->History.Count(), 1) << nick;
            EXPECT_EQ(query->History[0], "typed to " + nick);
        }
    }
    frm->close();
}

// The restored joins go out paced, and a "0" (which leaves every channel
// on the server) is never sent: the session ends in every other channel.
TEST_F(SessionStateNet, RestoredJoinsArePacedAndNeverLeaveEveryChannel)
{
    const std::string profile = root_.filePath("Profiles/Default.dat").toStdString();
    std::string text = "[servers]\r\n0=127.0.0.1\r\n1=localhost\r\n[localhost]\r\nprofile=" + profile + "\r\n";
    const std::vector<std::string> chans = {"#r0", "#r1", "#r2", "0", "#r4", "#r5", "#r6", "#r7"};
    for (size_t j = 0; j < chans.size(); ++j)
        text += "Chan" + std::to_string(j) + "=" + chans[j] + "\r\n";
    kvtest::WriteDataFile(root_.path(), "Profiles/Default.state", text);

    auto frm = std::make_unique<TFrmKelvarn>(Params());
    frm->show();
    ASSERT_TRUE(kvtest::WaitFor([] { return AllServers && AllServers->Count() == 2; }, kNetTimeout));
    TServer* second = AllServers->GetServer(1);
    // Seven joins and their mode queries: 14 lines, five per ten seconds.
    const bool joined = kvtest::WaitFor([&] {
        return second->Channels->Count() == 7 && OwnLinesOf(*second).Waiting() == 0;
    }, 120000);
    EXPECT_TRUE(joined) << second->Channels->Count() << " channels";
    for (const std::string& c : chans)
        EXPECT_EQ(second->Channels->FindChannel(c) != nullptr, c != "0") << c;
    frm->close();
}

// Closing writes the main window's place into the profile; the next start
// takes it again.
TEST_F(SessionStateNet, TheMainWindowsPlaceComesBack)
{
    {
        auto frm = std::make_unique<TFrmKelvarn>(Params());
        frm->setGeometry(40, 50, 700, 480);
        frm->show();
        frm->close();
    }
    const rtl::TIniFile profile(root_.filePath("Profiles/Default.dat").toStdString());
    EXPECT_EQ(profile.ReadString("Placement", "Width", ""), "700");
    EXPECT_EQ(profile.ReadString("Placement", "Height", ""), "480");
    auto frm = std::make_unique<TFrmKelvarn>(Params());
    EXPECT_EQ(frm->geometry().size(), QSize(700, 480));
    frm->close();
}

} // namespace
