// The media remote in the main window built in this process, against
// stand-in MPRIS players on a private session bus (no real media player
// runs here): "/tune" shows what the chosen player plays, the transport
// words reach that player, and what a player reports is cleaned first.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "app/FrmKelvarnSource.h"
#include "PluginWindowFixture.h"
#include "PrivateBus.h"
#include "core/ServerList.h"
#include "support/TestEnvironment.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"

namespace {

using plugtest::Settle;

class TuneDeck : public plugtest::PluginMainWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
        address = std::make_unique<plugintest::SessionBusAddress>(bus);
        plugtest::InstallPlugin(root.path(), "tunedeck");
    }
    TFtmIRC* Status() { return StatusWindowOf(AllServers->GetServer(0)); }
    int LineCount() { return Status()->Viewer->Lines.Count(); }
    // Types Line and answers the first line printed after it.
    std::string Tune(const QString& line)
    {
        const int before = LineCount();
        Status()->EdtCommand->setFocus();
        QTest::keyClicks(Status()->EdtCommand, line);
        QTest::keyClick(Status()->EdtCommand, Qt::Key_Return);
        if (!kvtest::WaitFor([&] { return LineCount() > before; }))
            return "(nothing printed)";
        return Status()->Viewer->Lines[before].Text();
    }
    // Types a transport Line and waits for player Index to report Call.
    bool Steer(const QString& line, size_t index, const std::string& call)
    {
        Status()->EdtCommand->setFocus();
        QTest::keyClicks(Status()->EdtCommand, line);
        QTest::keyClick(Status()->EdtCommand, Qt::Key_Return);
        return kvtest::WaitFor([&] { return bus.Calls(index).find("called " + call + "\n") != std::string::npos; });
    }

    plugintest::PrivateBus bus;
    std::unique_ptr<plugintest::SessionBusAddress> address;
};

TEST_F(TuneDeck, ShowsAndSteersThePlayer)
{
    ASSERT_TRUE(bus.AddPlayer("deck", "Playing", {"Artist A|Song One|Album X", "Artist B|Song Two|"}))
        << bus.Error().toStdString();
    Start();
    ASSERT_TRUE(Record("tunedeck.so")->Loaded);
    EXPECT_EQ(Tune("/tune"), "* Now playing: Artist A - Song One [Album X] (deck)");
    ASSERT_TRUE(Steer("/tune next", 0, "Next")) << bus.Calls(0);
    EXPECT_EQ(Tune("/tune"), "* Now playing: Artist B - Song Two (deck)");
    ASSERT_TRUE(Steer("/tune PAUSE", 0, "Pause")) << bus.Calls(0);
    EXPECT_EQ(Tune("/tune"), "* Paused: Artist B - Song Two (deck)");
    EXPECT_EQ(Tune("/tune say"), "* Nothing is playing");
    for (const auto& [word, call] : std::vector<std::pair<QString, std::string>>{
             {"play", "Play"}, {"prev", "Previous"}, {"stop", "Stop"}})
        EXPECT_TRUE(Steer("/tune " + word, 0, call)) << bus.Calls(0);
    EXPECT_EQ(Tune("/tune"), "* deck is stopped");
    EXPECT_EQ(Tune("/tune louder"), "* /tune [say|play|pause|next|prev|stop]");
}

TEST_F(TuneDeck, ThePlayingPlayerIsChosenOverAPausedOne)
{
    ASSERT_TRUE(bus.AddPlayer("alpha", "Paused", {"Quiet|Lullaby|"})) << bus.Error().toStdString();
    ASSERT_TRUE(bus.AddPlayer("beta", "Playing", {"Loud|Anthem|"})) << bus.Error().toStdString();
    Start();
    EXPECT_EQ(Tune("/tune"), "* Now playing: Loud - Anthem (beta)");
    ASSERT_TRUE(Steer("/tune next", 1, "Next")) << bus.Calls(1);
    EXPECT_EQ(bus.Calls(0), "");
}

TEST_F(TuneDeck, WhatAPlayerReportsIsCleanedAndCut)
{
    const QString longTitle(500, QLatin1Char('t'));
    ASSERT_TRUE(bus.AddPlayer("odd", "Playing", {"Evil\r\nQUIT :bye\x03" "4|" + longTitle + "|"}))
        << bus.Error().toStdString();
    Start();
    EXPECT_EQ(Tune("/tune"), "* Now playing: EvilQUIT :bye4 - " + std::string(200, 't') + " (odd)");
}

TEST_F(TuneDeck, AHangingPlayerNeitherStopsTheClientNorOutlivesTheUnload)
{
    ASSERT_TRUE(bus.AddPlayer("stuck", "Hang", {"A|B|"})) << bus.Error().toStdString();
    Start();
    // The command does not wait for the player: nothing is printed yet when
    // Enter returns; the answer comes when the call gives up.
    const int before = LineCount();
    Status()->EdtCommand->setFocus();
    QTest::keyClicks(Status()->EdtCommand, "/tune");
    QTest::keyClick(Status()->EdtCommand, Qt::Key_Return);
    EXPECT_EQ(LineCount(), before);
    ASSERT_TRUE(kvtest::WaitFor([&] { return LineCount() > before; }));
    EXPECT_EQ(Status()->Viewer->Lines[before].Text(), "* No media player answered");
    // Unloaded while a call waits, it leaves nothing behind that could call
    // into the closed file when the call gives up.
    QTest::keyClicks(Status()->EdtCommand, "/tune");
    QTest::keyClick(Status()->EdtCommand, Qt::Key_Return);
    frm->close();
    frm.reset();
    kvtest::Pump(4000); // the call gives up meanwhile
}

TEST_F(TuneDeck, WithoutAPlayerItSaysSo)
{
    Start();
    EXPECT_EQ(Tune("/tune"), "* No media player is running");
}

} // namespace
