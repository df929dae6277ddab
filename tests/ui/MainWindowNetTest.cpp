// The main window built in this process on the offscreen platform, started
// with an irc:// address against a real ngircd: the status window comes up
// in the MDI area, the session and its channel get tree nodes, and a
// picture of the whole window is written for a visual check.
#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "ui/ChatWindows.h"
#include "ui/IRCWindows.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/Output.h"

namespace {

constexpr int kNetTimeout = 60000;

std::string StatusLines(TServer* server)
{
    std::string r;
    if (server && StatusWindowOf(server))
        for (int i = 0; i < StatusWindowOf(server)->Viewer->Lines.Count(); ++i)
            r += StatusWindowOf(server)->Viewer->Lines[i].Text() + "\n";
    return r;
}

TEST(MainWindowNet, UrlOpensStatusAndChannelWindowsAndWritesPicture)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat", "[IRC]\r\nnick=shotuser\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n");
    kvtest::RawIrcClient watcher;
    ASSERT_TRUE(watcher.Register(ngircd));
    watcher.Send("JOIN #kelvarn");

    auto frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
        "-r", root.path().toStdString(), "-noregister", "-url",
        "irc://127.0.0.1:" + std::to_string(ngircd.Port()) + "/kelvarn"});
    ASSERT_FALSE(frm->EndRequested());
    frm->resize(900, 600);
    frm->show();

    TServer* server = CurrentServer();
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->JoinOnLogon.Count(), 1);
    EXPECT_EQ(server->JoinOnLogon[0], "#kelvarn");
    ASSERT_TRUE(kvtest::WaitFor([&] { return server->IsLoggedOn(); }, kNetTimeout)) << StatusLines(server);
    // The server sees the address's channel joined.
    ASSERT_TRUE(watcher.WaitFor(":shotuser!~Kelvarn@127.0.0.1 JOIN :#kelvarn"));
    // The own JOIN makes the channel record and its window.
    ASSERT_TRUE(kvtest::WaitFor([&] { return server->Channels->FindChannel("#kelvarn") != nullptr; }, kNetTimeout));
    TChannel* record = server->Channels->FindChannel("#kelvarn");
    ASSERT_NE(record->Window, nullptr);
    TWindow* channel = record->Window;
    EchoWindow(channel, "<watcher> hello from the watcher", ltNormal);
    ASSERT_TRUE(kvtest::WaitFor([&] { return channel->Form && channel->Form->isVisible(); }, kNetTimeout));

    // Both chat windows live in the MDI area; the status window was shown.
    ASSERT_NE(StatusWindowOf(server), nullptr);
    EXPECT_TRUE(StatusWindowOf(server)->isVisible());
    EXPECT_EQ(frm->MDIArea->subWindowList().size(), 2);
    EXPECT_EQ(frm->ActiveChild(), channel->Form.data());
    EXPECT_EQ(FindActiveServer(), server);
    // The session's node carries its channel.
    ASSERT_EQ(frm->IRCTree->topLevelItemCount(), 1);
    EXPECT_EQ(frm->IRCTree->topLevelItem(0)->child(0)->child(0), channel->Node);
    EXPECT_TRUE(frm->statusBar()->isVisible());
    EXPECT_TRUE(frm->IRCTree->isVisible());

    frm->MDIArea->tileSubWindows();
    kvtest::Pump(300); // the tiled windows settle for the picture
    const QString png = QDir(KV_BUILD_DIR).filePath("main-window.png");
    ASSERT_TRUE(frm->grab().save(png));

    frm->close();
    EXPECT_EQ(AllServers, nullptr);
    EXPECT_TRUE(watcher.WaitFor(" QUIT :", kNetTimeout));
}

} // namespace
