// The main window in this process against a real ngircd: the extended nick
// list's WHO limit at join, the rejoin after a reconnect (60 channels, keyed
// and not, as the server sees them), and a picture of the whole window with
// two sessions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "ui/ChatWindows.h"
#include "ui/IRCWindows.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"
#include "ui/Echoes.h"
#include "ui/ServerControl.h"
#include "ui/gconsole.h"
#include "utils/Output.h"

namespace {

constexpr int kNetTimeout = 60000;

std::string Chan(int i) { return "#c" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

// Keyed are the channels whose number divides by three.
bool Keyed(int i) { return i % 3 == 0; }
std::string KeyOf(int i) { return "k" + std::to_string(i); }

// Positions of each " JOIN :#cNN" of Nick in Seen, in the order seen after From.
std::vector<std::string> JoinsSeen(const std::string& seen, const std::string& nick, size_t from)
{
    std::vector<std::string> r;
    const std::string needle = ":" + nick + "!";
    for (size_t at = seen.find(needle, from); at != std::string::npos; at = seen.find(needle, at + 1)) {
        const size_t eol = seen.find("\r\n", at);
        const std::string line = seen.substr(at, eol - at);
        const size_t join = line.find(" JOIN :");
        if (join != std::string::npos)
            r.push_back(line.substr(join + 7));
    }
    return r;
}

class MainWindowRejoinNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
        kvtest::MarkFirstRunDone(root.path());
        // The favourites window is not wanted after the logon here.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=rejoiner\r\naltnick=rejoiner2\r\nUseIdent=0\r\n"
                              "[Perform]\r\nShowChansOnCon=0\r\n"
                              "[ExNickList]\r\nUseCount=1\r\nCount=2\r\n"
                              "[DISPLAY]\r\nTaskBar=1\r\n");
        ASSERT_TRUE(watcher.Register(ngircd));
        frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
            "-r", root.path().toStdString(), "-noregister", "-url",
            "irc://127.0.0.1:" + std::to_string(ngircd.Port())});
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(1000, 680);
        frm->show();
        server = CurrentServer();
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(kvtest::WaitFor([&] { return server->IsLoggedOn(); }, kNetTimeout));
    }
    void TearDown() override
    {
        if (frm)
            frm->close();
    }

    bool JoinedAndNamed(TServer* s, const std::string& name)
    {
        return kvtest::WaitFor(
            [&] {
                TChannel* c = s->Channels->FindChannel(name);
                return c && c->NamesDone;
            },
            kNetTimeout);
    }

    // Without flood penalties: the server takes the hundreds of JOINs and
    // MODEs here at once instead of one every second or two.
    kvtest::NgircdServer ngircd{{.Penalties = false}};
    QTemporaryDir root;
    kvtest::RawIrcClient watcher;
    std::unique_ptr<TFrmKelvarn> frm;
    TServer* server = nullptr;
};

TEST_F(MainWindowRejoinNet, WhoAtJoinOnlyUpToTheCount)
{
    kvtest::RawIrcClient third("third");
    ASSERT_TRUE(third.Register(ngircd));
    watcher.Send("JOIN #three,#two");
    third.Send("JOIN #three");
    ASSERT_TRUE(watcher.WaitFor(":third!"));
    // Three members are over the count of 2: no WHO, so the server never
    // tells the client third's real name.
    server->SendLine("JOIN #three");
    ASSERT_TRUE(JoinedAndNamed(server, "#three"));
    server->SendLine("JOIN #two");
    ASSERT_TRUE(JoinedAndNamed(server, "#two"));
    // Two members: the WHO goes out and its replies fill the records.
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            TUser* u = server->Users->FindUser("watcher");
            return u && u->RealName == "watcher";
        },
        kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !server->Channels->FindChannel("#two")->WhoPending; }, kNetTimeout));
    // The replies come in order: a WHO for #three would have been answered
    // before the one for #two.
    TUser* t = server->Users->FindUser("third");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RealName, "");
}

TEST_F(MainWindowRejoinNet, ReconnectRejoinsSixtyChannelsKeyedFirstInLinesThatFit)
{
    // No WHO per channel here: the server would slow the client down.
    CurrentProfile()->WriteBool("ExNickList", "UseExtNicklist", false);
    // The watcher holds every channel (and so its key) across the reconnect.
    for (int i = 0; i < 60; i += 10) {
        std::string names;
        for (int j = i; j < i + 10; ++j)
            names += (names.empty() ? "" : ",") + Chan(j);
        watcher.Send("JOIN " + names);
    }
    ASSERT_TRUE(watcher.WaitFor(" JOIN :" + Chan(59)));
    for (int i = 0; i < 60; i += 10) {
        std::string names;
        for (int j = i; j < i + 10; ++j)
            names += (names.empty() ? "" : ",") + Chan(j);
        server->SendLine("JOIN " + names);
        ASSERT_TRUE(JoinedAndNamed(server, Chan(i + 9)));
    }
    for (int i = 0; i < 60; ++i)
        if (Keyed(i))
            watcher.Send("MODE " + Chan(i) + " +k " + KeyOf(i));
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            TChannel* c = server->Channels->FindChannel(Chan(57));
            return c && c->Key == KeyOf(57);
        },
        kNetTimeout));

    const size_t before = watcher.Seen().size();
    AbortConnection(server);
    ASSERT_TRUE(watcher.WaitFor(":rejoiner!~Kelvarn@127.0.0.1 QUIT"));
    ASSERT_EQ(server->Windows->Count(), 60);
    server->Host = "127.0.0.1"; // the logon named it after the server
    server->Connect();
    ASSERT_TRUE(kvtest::WaitFor([&] { return server->IsLoggedOn(); }, kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor([&] { return JoinsSeen(watcher.Seen(), "rejoiner", before).size() == 60; },
                                kNetTimeout))
        << JoinsSeen(watcher.Seen(), "rejoiner", before).size() << " channels rejoined";

    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i)
        if (Keyed(i))
            expected.push_back(Chan(i));
    for (int i = 0; i < 60; ++i)
        if (!Keyed(i))
            expected.push_back(Chan(i));
    EXPECT_EQ(JoinsSeen(watcher.Seen(), "rejoiner", before), expected);
    // Each channel window was told before the JOINs went out.
    TChannel* first = server->Channels->FindChannel(Chan(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Window, nullptr);
    ASSERT_NE(first->Window->Form, nullptr);
    bool told = false;
    for (int i = 0; i < first->Window->Form->Viewer->Lines.Count(); ++i)
        told = told || first->Window->Form->Viewer->Lines.GetLines(i).Text() == "* Attempting to rejoin...";
    EXPECT_TRUE(told);
}

TEST_F(MainWindowRejoinNet, TwoSessionsWithAChannelMakeTheFullPicture)
{
    watcher.Send("JOIN #kelvarn");
    kvtest::RawIrcClient alice("alice");
    ASSERT_TRUE(alice.Register(ngircd));
    alice.Send("JOIN #kelvarn");
    ASSERT_TRUE(watcher.WaitFor(":alice!"));
    watcher.Send("MODE #kelvarn +v alice");
    watcher.Send("TOPIC #kelvarn :Kelvarn test channel");
    server->SendLine("JOIN #kelvarn");
    ASSERT_TRUE(JoinedAndNamed(server, "#kelvarn"));
    TWindow* channel = server->Channels->FindChannel("#kelvarn")->Window;
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(kvtest::WaitFor([&] { return channel->Form && channel->Form->isVisible(); }, kNetTimeout));
    alice.Send("PRIVMSG #kelvarn :hello, is anyone here?");
    watcher.Send("PRIVMSG #kelvarn :welcome to the channel");
    ASSERT_TRUE(kvtest::WaitFor([&] { return channel->Form->Viewer->Lines.Count() >= 4; }, kNetTimeout));

    TServer* second = NewServerWindowAt("127.0.0.1", std::to_string(ngircd.Port()), "", true);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(kvtest::WaitFor([&] { return second->IsLoggedOn(); }, kNetTimeout));
    ASSERT_EQ(AllServers->Count(), 2);
    channel->Show();
    auto* form = qobject_cast<TFrmChannel*>(channel->Form.data());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->NickList->Count(), 3);

    // Both sessions are in the tree and on the switch bar, and the Window
    // menu numbers them.
    EXPECT_EQ(frm->IRCTree->topLevelItemCount(), 2);
    EXPECT_GE(frm->Taskbar->List().Count(), 3);
    frm->BuildWindowMenu();
    QStringList sessions;
    for (QAction* a : frm->Window1->actions())
        if (a->menu() && a->menu()->objectName().startsWith(QStringLiteral("WindowSession")))
            sessions << a->text();
    EXPECT_EQ(sessions, (QStringList{QStringLiteral("&1 irc.kelvarn.test"), QStringLiteral("&2 irc.kelvarn.test")}));

    frm->IRCTree->expandAll();
    frm->MDIArea->tileSubWindows();
    channel->Show();
    kvtest::Pump(300); // the tiled windows settle for the picture
    const QString png = QDir(QCoreApplication::applicationDirPath()).filePath("main-window-full.png");
    ASSERT_TRUE(frm->grab().save(png));
}


TEST_F(MainWindowRejoinNet, LoggedOnHintsAndTheNickBoxSendNick)
{
    BringUpStatusWindow(server);
    QApplication::processEvents();
    ASSERT_EQ(FindActiveServer(), server);
    const std::string host = server->Host;
    // The connection pane's hint near its left edge only.
    auto hintAt = [&](int x) {
        const QPointF at(x, 3);
        QMouseEvent move(QEvent::MouseMove, at, frm->Status->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(frm->Status, &move);
        return frm->Status->toolTip().toStdString();
    };
    EXPECT_EQ(hintAt(5), "rejoiner on " + host);
    EXPECT_EQ(hintAt(25), "");
    auto* disconnect = frm->findChild<QToolButton*>(QStringLiteral("BtnDisconnect"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(disconnect, &enter);
    EXPECT_EQ(disconnect->toolTip().toStdString(), "Disconnect from " + host);

    // The nick box: Enter with the same nick sends nothing, a new one NICK.
    frm->StatusNickDblClick();
    ASSERT_NE(frm->NickEdit(), nullptr);
    frm->NickEdit()->setText(QString::fromStdString(server->Nick));
    QTest::keyClick(frm->NickEdit(), Qt::Key_Return);
    EXPECT_EQ(frm->NickEdit(), nullptr);
    frm->StatusNickDblClick();
    ASSERT_NE(frm->NickEdit(), nullptr);
    frm->NickEdit()->setText(QStringLiteral("renamed"));
    QTest::keyClick(frm->NickEdit(), Qt::Key_Return);
    ASSERT_TRUE(kvtest::WaitFor([&] { return server->Nick == "renamed"; }, kNetTimeout));
}

} // namespace
