// The IRC Servers page and the nick-list colour rules in the main window
// of this process against real ngircd servers: Connect opens a second
// session from the page, Current Server moves the active session to a
// server that wants a password, and a rule for away users colours a
// channel member once WHO has told who is away.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <string>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OpServerSource.h"
#include "DialogTestSupport.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestFiles.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/KNickList.h"
#include "ui/SessionWidgets.h"
#include "ui/WindowTestSupport.h"

namespace {

using wintest::Settle;

// Runs the main window in this process against ngircd servers on the loopback address. Start
// writes the server list and the profile into a temporary data root before the window is created,
// then waits until the first session is logged on. The tests work the controls of the Servers page
// and follow the effect through AllServers, the session or a channel's nick list, polling since
// the replies come over the network. A raw client named watcher plays the other user.
constexpr int kNetTimeout = 60000;

class ListPagesNet : public ::testing::Test, public dialogtest::MainWindowWithOptions {
protected:
    void Start(const std::string& extra)
    {
        ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
        kvtest::MarkFirstRunDone(root.path());
        const std::string servers = root.path().toStdString() + "/servers.dat";
        // The group is listed as "testnet" but its section is "Testnet"; the page shows the
        // latter, as the case-sensitive findText below relies on.
        kvtest::WriteBytes(servers, "[AllGroups]\r\n0=testnet\r\n[Testnet]\r\n0=127.0.0.1|Local ngircd|" +
                                        std::to_string(ngircd.Port()) + "|\r\n");
        // ServerList points the profile at the file written above. The extra text is added after
        // [EXTRAS], so it has to begin with a section header of its own.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=lister\r\naltnick=lister2\r\nUseIdent=0\r\n"
                              "[Perform]\r\nShowChansOnCon=0\r\n[EXTRAS]\r\nServerList=" +
                                  servers + "\r\n" + extra);
        ASSERT_TRUE(watcher.Register(ngircd));
        StartMain({"-r", root.path().toStdString(), "-noregister", "-url",
                   "irc://127.0.0.1:" + std::to_string(ngircd.Port())});
        first = CurrentServer();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(kvtest::WaitFor([&] { return first->IsLoggedOn(); }, kNetTimeout));
    }
    // Gives null when the dialog did not open or page 2 is another frame, so callers check before
    // using it.
    TOpServer* ServersPage()
    {
        TFrmOptionsHolder* d = Open(2);
        return d ? qobject_cast<TOpServer*>(d->Frame(2)) : nullptr;
    }
    // The main window is a member of a base class and outlives the members below, so it is closed
    // here while the server and the data root still exist.
    void TearDown() override { CloseAll(); }

    kvtest::NgircdServer ngircd;
    QTemporaryDir root;
    kvtest::RawIrcClient watcher;
    TServer* first = nullptr;
};

TEST_F(ListPagesNet, ConnectOpensASecondSessionWhileTheDialogStaysOpen)
{
    Start("");
    TOpServer* page = ServersPage();
    ASSERT_NE(page, nullptr);
    // Without an "efnet" no network is chosen until the user picks one.
    ASSERT_EQ(page->ServCombo->currentIndex(), -1);
    page->ServCombo->setCurrentIndex(page->ServCombo->findText("Testnet"));
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends it to make the page fill its server list.
    emit page->ServCombo->activated(page->ServCombo->currentIndex());
    ASSERT_EQ(page->ServerListView->topLevelItemCount(), 1);
    page->ServerListView->setCurrentItem(page->ServerListView->topLevelItem(0));
    ASSERT_TRUE(page->ConnectButton->isEnabled());
    page->ConnectButton->click();
    // The second session has to exist before GetServer(1) can be asked for it; its log-on is
    // awaited separately.
    ASSERT_TRUE(kvtest::WaitFor([&] { return AllServers->Count() == 2; }, kNetTimeout));
    TServer* second = AllServers->GetServer(1);
    ASSERT_TRUE(kvtest::WaitFor([&] { return second->IsLoggedOn(); }, kNetTimeout));
    EXPECT_EQ(second->Port, int(ngircd.Port()));
    EXPECT_NE(OpenOptionsDialog(), nullptr);
    EXPECT_TRUE(first->IsLoggedOn());
}

TEST_F(ListPagesNet, CurrentServerWithAPasswordLogsOnWhereOneIsRequired)
{
    kvtest::NgircdServer::Options options;
    options.Password = "sesame";
    kvtest::NgircdServer guarded(options);
    ASSERT_TRUE(guarded.Start()) << guarded.Error().toStdString();
    Start("");
    // "Current Server" acts on the active session, so the first one's status window is brought to
    // the front and checked before the dialog opens.
    StatusWindowOf(first)->BringUp();
    Settle();
    ASSERT_EQ(FindActiveServer(), first);
    TOpServer* page = ServersPage();
    ASSERT_NE(page, nullptr);
    page->Edit5->setText("127.0.0.1");
    // The port box takes a list. The guarded server's port stands first and is the one the session
    // must end up with.
    page->Edit6->setText(QString::number(guarded.Port()) + ",7000");
    page->Edit1->setText("sesame");
    page->ConnectMenu->actions().at(0)->trigger(); // "&Current Server"
    // The session is already logged on to the old server, so IsLoggedOn alone would be true at
    // once; the changed port shows that the move has happened.
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return first->Port == int(guarded.Port()) && first->IsLoggedOn(); }, kNetTimeout));
    // Still one session: it was moved, not joined by a second.
    EXPECT_EQ(AllServers->Count(), 1);
}

TEST_F(ListPagesNet, ARuleForAwayUsersColoursAMemberAfterWho)
{
    // The 255 in the rule is the text colour looked for on the watcher below.
    Start("[ExNickList]\r\nUseExtNicklist=1\r\n[NLFilters]\r\n0=255,,0,1,0,,0\r\n");
    watcher.Send("JOIN #colours");
    watcher.Send("AWAY :gone fishing");
    // 306 is the server's answer to AWAY. Waiting for it makes sure that the watcher is marked
    // away before the client joins and asks who is there.
    ASSERT_TRUE(watcher.WaitFor(" 306 "));
    first->SendLine("JOIN #colours");
    TKNickList* list = nullptr;
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            // The channel, its window and the nick entry appear one after the other, so each step
            // allows for null. The nick may be listed before its colour is set, so the wait goes
            // on until the colour is there.
            TChannel* c = first->Channels->FindChannel("#colours");
            auto* form = c && c->Window ? qobject_cast<TFrmChannel*>(c->Window->Form.data()) : nullptr;
            list = form ? form->NickList : nullptr;
            const TNickInfo* w = list ? list->FindNick("watcher") : nullptr;
            return w && w->TextColor == 255;
        },
        kNetTimeout));
    const TNickInfo* own = list->FindNick("lister");
    ASSERT_NE(own, nullptr);
    // -1 means that no rule coloured the nick: the client's own user is in the same channel but
    // not away.
    EXPECT_EQ(own->TextColor, -1);
}

} // namespace
