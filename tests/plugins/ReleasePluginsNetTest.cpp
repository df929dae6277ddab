// The shipped plug-ins in a channel on a real ngircd, seen by a raw second
// client: "/tune say" tells the channel what the stand-in player plays,
// and the word fixer's corrections are what the channel receives.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/FrmKelvarnSource.h"
#include "PluginWindowFixture.h"
#include "PrivateBus.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"

namespace {

constexpr int kNetTimeout = 60000;
// The prefix the server puts before the client's lines when it relays them. Its nick must match
// the one written to the profile below, or neither wait for a PRIVMSG can succeed.
const std::string Me = ":kvplug!~Kelvarn@127.0.0.1 ";

TEST(ReleasePluginsNet, TuneSayAndCorrectedWordsReachTheChannel)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    plugintest::PrivateBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    // Needs the started bus, whose address is empty before Start(), and comes before the main
    // window so that the plug-in's D-Bus lookups find the private bus.
    plugintest::SessionBusAddress address(bus);
    ASSERT_TRUE(bus.AddPlayer("deck", "Playing", {"Artist A|Song One|Album X"})) << bus.Error().toStdString();
    kvtest::RawIrcClient watcher;
    ASSERT_TRUE(watcher.Register(ngircd));
    // A channel message goes only to those already in the channel, so the watcher's join is
    // confirmed before the client starts.
    watcher.Send("JOIN #kv");
    ASSERT_TRUE(watcher.WaitFor(" JOIN :#kv"));

    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=kvplug\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n");
    plugtest::InstallPlugin(root.path(), "tunedeck");
    plugtest::InstallPlugin(root.path(), "wordfix");
    // The profile and both plug-ins are in place by now, as the window starts from this folder.
    // The URL's path "/kv" leads to channel #kv.
    auto frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
        "-r", root.path().toStdString(), "-noregister", "-url",
        "irc://127.0.0.1:" + std::to_string(ngircd.Port()) + "/kv"});
    ASSERT_FALSE(frm->EndRequested());
    frm->resize(900, 600);
    frm->show();
    TServer* server = CurrentServer();
    ASSERT_NE(server, nullptr);
    // The channel, its window and its form may appear one after another, so each pointer is
    // checked and the lookup repeated on every poll.
    ASSERT_TRUE(kvtest::WaitFor([&] {
        TChannel* c = server->Channels->FindChannel("#kv");
        return c && c->Window && c->Window->Form && c->Window->Form->isVisible();
    }, kNetTimeout));
    TFtmIRC* channel = server->Channels->FindChannel("#kv")->Window->Form;
    ASSERT_TRUE(kvtest::WaitFor([&] { return frm->LastChatWindow() == channel; }, kNetTimeout));

    channel->EdtCommand->setFocus();
    QTest::keyClicks(channel->EdtCommand, "/tune say");
    QTest::keyClick(channel->EdtCommand, Qt::Key_Return);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows:
    // unsplit, the A and C of ACTION would join it as \x01AC.
    EXPECT_TRUE(watcher.WaitFor(Me + "PRIVMSG #kv :\x01" "ACTION is listening to Artist A - Song One\x01\r\n",
                                kNetTimeout))
        << watcher.Seen();

    // A word ended by a space, and one ended by Enter.
    QTest::keyClicks(channel->EdtCommand, "teh show is tommorow");
    QTest::keyClick(channel->EdtCommand, Qt::Key_Return);
    EXPECT_TRUE(watcher.WaitFor(Me + "PRIVMSG #kv :the show is tomorrow\r\n", kNetTimeout)) << watcher.Seen();

    // The client ends here while the IRC server, the bus and the data folder still exist.
    frm->close();
    frm.reset();
}

} // namespace
