// The Options dialog in the main window of this process against a real
// ngircd (and dante): sessions keep reading and logging while it is open;
// with two sessions OK makes the active one's profile current and both
// keep sending, also after that session is gone; SOCKS 5 turned on through
// the Firewall page logs a new session on through dante.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OpAutoSource.h"
#include "dialogs/OpFirewallSource.h"
#include "platform/WSocket.h"
#include "DialogTestSupport.h"
#include "support/ClientProcess.h"
#include "support/DanteServer.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestFiles.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/IRCWindows.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "ui/WindowTestSupport.h"
#include "utils/Global.h"

namespace {

using wintest::Settle;

constexpr int kNetTimeout = 60000;

// A null form counts as "not shown yet", so WaitFor can poll this before the window has one. The
// text is searched for within each line because a shown line may carry more than the message.
bool Shows(const TFtmIRC* form, const std::string& text)
{
    if (!form)
        return false;
    for (int i = 0; i < form->Viewer->Lines.Count(); ++i)
        if (form->Viewer->Lines.GetLines(i).Text().find(text) != std::string::npos)
            return true;
    return false;
}

class OptionsDialogNet : public ::testing::Test, public dialogtest::MainWindowWithOptions {
protected:
    // The order matters: the server must be running before its port can go into the -url argument,
    // and the profiles must be on disk before StartMain. A failed ASSERT here skips the test body,
    // but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
        kvtest::MarkFirstRunDone(root.path());
        // Logging=1 under [DEF_CHAN] is what lets the first test find the channel's log file.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=opter\r\naltnick=opter2\r\nUseIdent=0\r\n"
                              "[Perform]\r\nShowChansOnCon=0\r\n[DEF_CHAN]\r\nLogging=1\r\n");
        // Its different nick lets the watcher tell the two sessions apart by the sender of a line.
        kvtest::WriteDataFile(root.path(), "Profiles/second.dat",
                              "[IRC]\r\nnick=second\r\naltnick=second2\r\nUseIdent=0\r\n"
                              "[Perform]\r\nShowChansOnCon=0\r\n");
        ASSERT_TRUE(watcher.Register(ngircd));
        StartMain({"-r", root.path().toStdString(), "-noregister", "-url",
                   "irc://127.0.0.1:" + std::to_string(ngircd.Port())});
        // The session opened by -url. The fixture keeps a plain pointer and does not own it.
        first = CurrentServer();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(kvtest::WaitFor([&] { return first->IsLoggedOn(); }, kNetTimeout));
    }
    // Runs before the members are destroyed, so the windows close while the server and the data
    // folder still exist.
    void TearDown() override { CloseAll(); }

    kvtest::NgircdServer ngircd;
    QTemporaryDir root;
    kvtest::RawIrcClient watcher;
    TServer* first = nullptr;
};

TEST_F(OptionsDialogNet, APeersLineIsShownAndLoggedWhileTheDialogIsOpen)
{
    // The watcher joins first and waits for its own JOIN to come back, so it is in the channel
    // before the session arrives.
    watcher.Send("JOIN #opts");
    ASSERT_TRUE(watcher.WaitFor(" JOIN :#opts"));
    first->SendLine("JOIN #opts");
    // The channel entry can exist before the list of names is complete; NamesDone marks the end of
    // the join.
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            TChannel* c = first->Channels->FindChannel("#opts");
            return c && c->NamesDone;
        },
        kNetTimeout));
    TFrmOptionsHolder* d = Open(4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isModal());
    // Sent after the modal dialog is up, so the line can only arrive if the socket is still served
    // behind it.
    watcher.Send("PRIVMSG #opts :while the options are open");
    TWindow* channel = first->Windows->FindWindow("#opts");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(kvtest::WaitFor([&] { return Shows(channel->Form, "while the options are open"); }, kNetTimeout));
    // The log file is read again at each poll, since the line may reach it later than the window.
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return kvtest::ReadBytes(LogsFolder + "#opts.log").find("while the options are open") != std::string::npos; },
        kNetTimeout))
        << LogsFolder;
    EXPECT_EQ(OpenOptionsDialog(), d); // still open
    // Button2 is Cancel; this test leaves the settings as they are.
    d->Button2->click();
    Settle();
}

TEST_F(OptionsDialogNet, OkMakesTheActiveSessionsProfileCurrentAndBothKeepSending)
{
    TServer* second = ConnectServer("127.0.0.1", std::to_string(ngircd.Port()), "second", "");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(kvtest::WaitFor([&] { return second->IsLoggedOn(); }, kNetTimeout));
    TUserProfile* own = second->GetProfile();
    // Without two different profiles, the switch checked after OK would prove nothing.
    ASSERT_NE(own, CurrentProfile());
    // The dialog takes the profile of the active session, so the second one's status window has to
    // come to the front before Open.
    StatusWindowOf(second)->BringUp();
    Settle();
    ASSERT_EQ(FindActiveServer(), second);

    TFrmOptionsHolder* d = Open(4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Profile(), own);
    // Frame(4) exists because the dialog was opened on that row.
    qobject_cast<TOpAuto*>(d->Frame(4))->Edit1->setText("second's quit");
    d->Button1->click();
    Settle();
    EXPECT_EQ(OpenOptionsDialog(), nullptr);
    EXPECT_EQ(CurrentProfile(), own);
    // The text must be in the second profile's own file, not just in memory.
    EXPECT_EQ(kvtest::ReadBytes(own->GetFileName()).find("quitmsg=second's quit") != std::string::npos, true);

    first->SendLine("PRIVMSG watcher :from the first");
    second->SendLine("PRIVMSG watcher :from the second");
    // The prefixes show the sending nick, so each line is known to come from its own session and
    // not twice from one.
    EXPECT_TRUE(watcher.WaitFor(":opter!"));
    EXPECT_TRUE(watcher.WaitFor("from the first"));
    EXPECT_TRUE(watcher.WaitFor(":second!"));
    EXPECT_TRUE(watcher.WaitFor("from the second"));

    // The session goes; its profile lives on as the current one, and the
    // first session still uses the one it started with.
    StatusWindowOf(second)->close();
    // Closing the window ends the session some time later; the wait lasts until just the first one
    // is left.
    ASSERT_TRUE(kvtest::WaitFor([&] { return AllServers->Count() == 1; }, kNetTimeout));
    // Read through CurrentProfile() and not through the session, which is gone by now.
    EXPECT_EQ(CurrentProfile()->QuitMessage(), "second's quit");
    EXPECT_EQ(first->GetProfile()->Nick(), "opter");
    first->SendLine("PRIVMSG watcher :the first goes on");
    EXPECT_TRUE(watcher.WaitFor("the first goes on"));
}

TEST_F(OptionsDialogNet, Socks5TurnedOnInTheFirewallPageLogsOnThroughDante)
{
    kvtest::DanteServer dante;
    ASSERT_TRUE(dante.Start()) << dante.Error().toStdString();
    TFrmOptionsHolder* d = Open(3);
    ASSERT_NE(d, nullptr);
    auto* page = qobject_cast<TOpFirewall*>(d->Frame(3));
    ASSERT_NE(page, nullptr);
    // The profile has no firewall section, so the box starts off and one click turns it on. The
    // check of UseSocks() after OK would stop the test if the click had turned it off instead.
    page->CheckBox1->click();
    page->RadioButton2->click();
    page->Edit1->setText(dante.Host());
    page->Edit4->setText(QString::number(dante.Port()));
    d->Button1->click();
    Settle();
    ASSERT_EQ(OpenOptionsDialog(), nullptr);
    ASSERT_TRUE(CurrentProfile()->UseSocks());

    // The settings are tested on a session made after OK; the one from SetUp connected directly.
    TServer* viaSocks = NewServerWindowAt("127.0.0.1", std::to_string(ngircd.Port()), "", true);
    ASSERT_NE(viaSocks, nullptr);
    ASSERT_TRUE(kvtest::WaitFor([&] { return viaSocks->IsLoggedOn(); }, kNetTimeout)) << dante.Log().toStdString();
    // A log-on alone would also succeed without the proxy. The peer's port being dante's and not
    // ngircd's is what shows the route.
    EXPECT_EQ(viaSocks->Socket().GetPeerPort(), dante.Port());
}

} // namespace
