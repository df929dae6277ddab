// The host functions, plug-in commands and toolbar buttons with the sample
// plug-in in the main window: every slot called from its command (against
// a real ngircd), the command dispatch order, the buttons with their menus,
// ids and separator (a picture of the toolbar is written for a visual
// check), and what goes when the plug-in is unloaded.
#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

#include "PluginTestSupport.h"
#include "PluginWindowFixture.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/PluginCommands.h"
#include "extension/PluginMethods.h"
#include "extension/kelvButtons.h"
#include "extension/kelvIRCScript.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RecordingOutput.h"
#include "ui/ChatWindows.h"
#include "ui/FtmIRCSource.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"

namespace {

using plugtest::InstallPlugin;
using plugtest::SampleSettings;
using plugtest::Settle;

constexpr int kNetTimeout = 60000;

// Records the script procedures the dispatch runs. It stands in for the
// script host, whose procedures need a script file and library functions
// that are no part of this suite; the dispatch order is the core's.
class ProcedureHost : public IScriptHost {
public:
    explicit ProcedureHost(std::string procedure) : procedure_(std::move(procedure)), previous_(SetScriptHost(this)) {}
    ~ProcedureHost() override { SetScriptHost(previous_); }
    uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args) override
    {
        if (rtl::SameText(Name, procedure_))
            Runs.push_back(Args.empty() ? "" : std::get<std::string>(Args[0]));
        return 0;
    }
    bool HasScriptProcedure(std::string_view Name) override { return rtl::SameText(Name, procedure_); }
    bool LoadScript(const std::string&, bool, bool) override { return false; }
    std::vector<std::string> Runs;

private:
    std::string procedure_;
    IScriptHost* previous_;
};

std::string ConsoleText(TFtmIRC* window)
{
    std::string r;
    for (int i = 0; window && i < window->Viewer->Lines.Count(); ++i)
        r += window->Viewer->Lines[i].Text() + "\n";
    return r;
}

// The lines of Window whose text contains Part, with their line types.
std::vector<std::pair<std::string, TLineType>> LinesWith(TFtmIRC* window, const std::string& part)
{
    std::vector<std::pair<std::string, TLineType>> r;
    for (int i = 0; window && i < window->Viewer->Lines.Count(); ++i)
        if (window->Viewer->Lines[i].Text().find(part) != std::string::npos)
            r.emplace_back(window->Viewer->Lines[i].Text(), window->Viewer->Lines[i].Kind());
    return r;
}

// The main window on a real ngircd with the sample loaded, logged on.
class PluginOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
        kvtest::MarkFirstRunDone(root.path());
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=slotter\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n");
        InstallPlugin(root.path(), "sample");
        frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
            "-r", root.path().toStdString(), "-noregister", "-url",
            "irc://127.0.0.1:" + std::to_string(ngircd.Port()) + "/"});
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(900, 500);
        frm->show();
        server = CurrentServer();
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(kvtest::WaitFor([&] { return server->IsLoggedOn() && server->MotdDone; }, kNetTimeout))
            << ConsoleText(StatusWindowOf(server));
    }
    void TearDown() override
    {
        if (frm)
            frm->close();
        frm.reset();
        Settle();
    }
    // Log lines of the sample (without its file name) that start with Part.
    std::vector<std::string> Logged(const std::string& part) const
    {
        std::vector<std::string> r;
        for (const std::string& line : sample.Log())
            if (line.rfind("sample.so " + part, 0) == 0)
                r.push_back(line.substr(10));
        return r;
    }

    SampleSettings sample{{"KELVSAMPLE_HOOKS", "nc"}};
    kvtest::NgircdServer ngircd;
    QTemporaryDir root;
    std::unique_ptr<TFrmKelvarn> frm;
    TServer* server = nullptr;
};

TEST_F(PluginOnServer, TheSampleCallsEverySlotFromItsCommand)
{
    ExecuteCommand(server, "/join #kvslots");
    ASSERT_TRUE(kvtest::WaitFor([&] { return server->Channels->FindChannel("#kvslots") != nullptr; }, kNetTimeout));
    Settle();
    auto* channel = qobject_cast<TFtmIRC*>(frm->ActiveChild());
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->Name, "#kvslots");
    const std::string caption = rtl::FromQString(frm->windowTitle());
    const std::string font = rtl::FromQString(frm->font().family());
    const bool verdana = IsFontInstalled("Verdana");
    const std::string id = std::to_string(server->Handle());
    const std::string host = server->Host; // the name the server gave itself
    EXPECT_EQ(host, "irc.kelvarn.test");

    ExecuteCommand(server, "/samplecmd slots");

    const std::vector<std::string> expected = {
        "samplecmd server=" + id + " params=slots",
        "slot 0 sent",
        "slot 1 done",
        "slot 2 host=" + host + " unknown=",
        "slot 3 done",
        "slot 4 font=" + font,
        std::string(verdana ? "slot 5 default=Verdana shared=1" : "slot 5 default=MS Sans Serif shared=0"),
        "slot 6 done",
        "slot 7 done",
        "slot 8 answer=-1",
        "slot 9 state=-1 none=-1 unknown=-1",
        "slot 10 caption=" + caption,
        "slot 11 caption=Sample Caption",
        "slot 12 id=1 menu=set",
        "slot 13 done",
        "slot 14 done",
        "slot 15 ini=" + rtl::ChangeFileExt(rtl::FromQString(QCoreApplication::applicationFilePath()), ".ini") +
            " shared=1",
        "slot 16 done",
        "slot 17 profile=" + server->GetProfile()->GetFileName(),
        "slot 18 profile=" + CurrentProfile()->GetFileName(),
        "slot 19 window=#kvslots",
        "slot 20 sent",
        "slot 21 server=same",
        "slot 22 nick=slotter",
        "samplecmd server=" + id + " params=from slot 23",
        "slot 23 done",
        "slot 24 channels=#kvslots\\r\\n none=[]",
        "slot 2 again=" + host + " kept=1",
        "slot 13 again done",
    };
    std::vector<std::string> got;
    for (const std::string& line : sample.Log())
        if (line.rfind("sample.so slot ", 0) == 0 || line.rfind("sample.so samplecmd ", 0) == 0)
            got.push_back(line.substr(10));
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(CurrentProfile()->GetFileName().empty());

    // What the slots did: the caption and title, the lines in the active
    // window (line type from the low byte), the button gone again.
    EXPECT_EQ(frm->windowTitle(), "Sample Caption");
    EXPECT_EQ(rtl::Application.Title, "Sample Caption");
    EXPECT_EQ(LinesWith(channel, "sample echo").size(), 1u);
    EXPECT_EQ(LinesWith(channel, "sample echo").at(0).second, ltError);
    EXPECT_EQ(LinesWith(channel, "* /samplecmd <what>").size(), 1u);
    EXPECT_EQ(LinesWith(channel, "* /samplecmd <what>").at(0).second, ltInfo);
    EXPECT_EQ(frm->ButtonList->Count(), 0);
    EXPECT_EQ(frm->ButtonList->NextID(), 2);
    EXPECT_FALSE(frm->PlugSep->isVisible());

    // The server got the raw lines: its echoes of the messages to ourselves
    // reach the command hook, and the command sent raw after it was
    // unregistered is answered as unknown.
    const auto echoed = [&](const std::string& text) {
        return Logged("Command server=" + id + " command=PRIVMSG nick=slotter address=").size() > 0 &&
               !sample.LogWith("params=slotter :" + text).empty();
    };
    EXPECT_TRUE(kvtest::WaitFor([&] { return echoed("slot 0") && echoed("slot 0 to all") && echoed("slot 20"); },
                                kNetTimeout))
        << plugtest::Joined(sample.Log());
    EXPECT_TRUE(kvtest::WaitFor([&] { return !sample.LogWith("numeric=421").empty(); }, kNetTimeout));
    EXPECT_NE(sample.LogWith("numeric=421").at(0).find("params=slotter samplecmd2 :"), std::string::npos)
        << sample.LogWith("numeric=421").at(0);
}

// The client's objects live on its main thread: a slot called from another
// thread is refused with its empty answer, and the connection goes on.
TEST_F(PluginOnServer, SlotsCalledFromAnotherThreadAreRefused)
{
    const KvHostTable& t = PluginHostTable;
    const int32_t id = server->Handle();
    ASSERT_STREQ(t.GetServerNick(id), "slotter");
    std::string nick = "unset", host = "unset";
    int32_t active = -5, state = -5;
    std::thread other([&] {
        nick = t.GetServerNick(id);
        host = t.GetServerHost(id);
        active = t.GetActiveServer();
        state = t.GetServerState(id);
        t.SendRaw(id, "JOIN #fromthread", 0);
        t.EchoActive("from a thread", ltInfo);
    });
    other.join();
    EXPECT_EQ(nick, "");
    EXPECT_EQ(host, "");
    EXPECT_EQ(active, 0);
    EXPECT_EQ(state, -1);
    // The session still answers, and only the main thread's line went out.
    t.SendRaw(id, "JOIN #frommain", 0);
    ASSERT_TRUE(kvtest::WaitFor([&] { return server->Channels->FindChannel("#frommain") != nullptr; }, kNetTimeout));
    EXPECT_EQ(server->Channels->FindChannel("#fromthread"), nullptr);
    EXPECT_TRUE(server->IsLoggedOn());
    EXPECT_EQ(ConsoleText(StatusWindowOf(server)).find("from a thread"), std::string::npos);
}

TEST_F(PluginOnServer, ItsCommandComesBeforeAScriptProcedureAndGoesRawOnceUnloaded)
{
    ProcedureHost script("samplecmd");
    ExecuteCommand(server, "/samplecmd a b");
    EXPECT_EQ(Logged("samplecmd"), std::vector<std::string>{"samplecmd server=" + std::to_string(server->Handle()) +
                                                            " params=a b"});
    EXPECT_TRUE(script.Runs.empty());
    // In any letter case.
    ExecuteCommand(server, "/SampleCmd  c");
    EXPECT_EQ(Logged("samplecmd").size(), 2u);
    EXPECT_EQ(Logged("samplecmd").back(), "samplecmd server=" + std::to_string(server->Handle()) + " params=c");

    TPluginRecList& list = frm->PluginEngine->Plugins();
    ASSERT_EQ(list.Count(), 1);
    ASSERT_TRUE(frm->PluginEngine->UnloadAndNotify(0, false));
    EXPECT_EQ(PluginCommandList->Count(), 0);
    ExecuteCommand(server, "/samplecmd a b");
    EXPECT_EQ(script.Runs, std::vector<std::string>{"a b"});
    EXPECT_EQ(Logged("samplecmd").size(), 2u);

    // Without the procedure it is a raw line; the server's answer shows it.
    ProcedureHost none("nothing");
    ExecuteCommand(server, "/samplecmd a b");
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return ConsoleText(StatusWindowOf(server)).find("* /samplecmd no such command") != std::string::npos; },
        kNetTimeout))
        << ConsoleText(StatusWindowOf(server));
}

class PluginToolbar : public plugtest::PluginMainWindow {
protected:
    void StartWithSample()
    {
        InstallPlugin(root.path(), "sample");
        Start();
        ASSERT_NE(Record("sample.so"), nullptr);
        ASSERT_TRUE(Record("sample.so")->Loaded) << Record("sample.so")->LastError;
        server = AllServers->GetServer(0);
    }
    QToolButton* Button(int32_t id)
    {
        TkelvButton* b = frm->ButtonList->FindButton(id);
        return b ? b->Button() : nullptr;
    }
    int32_t MenuId(int32_t id)
    {
        TkelvButton* b = frm->ButtonList->FindButton(id);
        return b ? b->MenuHandle() : 0;
    }
    // Shows the button's drop-down menu below it.
    QMenu* ShowMenu(int32_t id)
    {
        QMenu* menu = Button(id) ? Button(id)->menu() : nullptr;
        if (menu) {
            menu->popup(Button(id)->mapToGlobal(QPoint(0, Button(id)->height())));
            Settle();
        }
        return menu;
    }
    // The menu's items as shown: "-" a separator, "[x]" checked, "(...)"
    // greyed.
    static std::vector<std::string> Shown(const QMenu* menu)
    {
        std::vector<std::string> r;
        for (const QAction* a : menu->actions()) {
            std::string text = a->isSeparator() ? "-" : rtl::FromQString(a->text());
            if (a->isChecked())
                text = "[x] " + text;
            if (!a->isEnabled())
                text = "(" + text + ")";
            r.push_back(text);
        }
        return r;
    }
    // Runs F as a call of the sample, as if the plug-in made it.
    template <class F>
    void AsSample(F&& f)
    {
        ASSERT_TRUE(Record("sample.so")->Call("test", std::forward<F>(f)));
    }
    std::vector<std::string> Reports(const std::string& part)
    {
        std::vector<std::string> r;
        for (const auto& [text, kind] : LinesWith(StatusWindowOf(server), part))
            r.push_back(text);
        return r;
    }
    SampleSettings sample;
    TServer* server = nullptr;
};

TEST_F(PluginToolbar, ButtonsFollowTheSeparatorWithTheirMenusAndKeepTheirIds)
{
    StartWithSample();
    EXPECT_FALSE(frm->PlugSep->isVisible());
    ExecuteCommand(server, "/samplecmd button arrow Sample");
    ExecuteCommand(server, "/samplecmd button combo A caption far too long for any toolbar button to show whole");
    ExecuteCommand(server, "/samplecmd button nomenu Plain");
    ExecuteCommand(server, "/samplecmd button comboarrow Both");
    EXPECT_EQ(sample.LogWith("button id="), (std::vector<std::string>{
                                                 "sample.so button id=1 menu=set", "sample.so button id=2 menu=set",
                                                 "sample.so button id=3 menu=kept", "sample.so button id=4 menu=set"}));
    Settle();
    EXPECT_TRUE(frm->PlugSep->isVisible());

    // The buttons come after the separator, in order.
    const QList<QAction*> actions = frm->kelvTools->actions();
    const qsizetype sep = actions.indexOf(frm->PlugSep);
    ASSERT_GE(sep, 0);
    ASSERT_EQ(actions.size(), sep + 5);
    for (int32_t id = 1; id <= 4; ++id)
        EXPECT_EQ(frm->kelvTools->widgetForAction(actions[sep + id]), Button(id)) << id;

    struct Case {
        int32_t Id;
        QToolButton::ToolButtonPopupMode Mode;
        bool HasMenu;
    };
    for (const Case& c : std::vector<Case>{{1, QToolButton::InstantPopup, true},
                                           {2, QToolButton::MenuButtonPopup, true},
                                           {3, QToolButton::DelayedPopup, false},
                                           {4, QToolButton::MenuButtonPopup, true}}) {
        QToolButton* b = Button(c.Id);
        ASSERT_NE(b, nullptr) << c.Id;
        EXPECT_EQ(b->popupMode(), c.Mode) << c.Id;
        EXPECT_EQ(b->menu() != nullptr, c.HasMenu) << c.Id;
        EXPECT_EQ(b->toolTip(), "A sample button") << c.Id;
        EXPECT_FALSE(b->icon().isNull()) << c.Id;
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << c.Id;
    }
    EXPECT_EQ(Button(1)->text(), "Sample");
    // The long caption is cut to fit.
    EXPECT_TRUE(Button(2)->text().endsWith(QChar(0x2026))) << Button(2)->text().toStdString();
    EXPECT_LE(Button(2)->fontMetrics().horizontalAdvance(Button(2)->text()), TkelvButtonList::MaxCaptionWidth);

    // A click reaches the plug-in with the id; the menu tells it when it is
    // about to show.
    QTest::mouseClick(Button(2), Qt::LeftButton, {}, QPoint(6, Button(2)->height() / 2));
    EXPECT_EQ(sample.LogWith("click"), std::vector<std::string>{"sample.so click id=2"});
    QMenu* menu = Button(1)->menu();
    menu->popup(Button(1)->mapToGlobal(QPoint(0, Button(1)->height())));
    Settle();
    EXPECT_EQ(sample.LogWith("so menu "), std::vector<std::string>{"sample.so menu menu=set id=1"});
    // Wide enough that no button is in the toolbar's overflow.
    frm->resize(1500, 500);
    Settle();
    EXPECT_TRUE(frm->kelvTools->grab().save(QDir(KV_BUILD_DIR).filePath("plugins-toolbar.png")));
    EXPECT_TRUE(menu->grab().save(QDir(KV_BUILD_DIR).filePath("plugins-toolbar-menu.png")));
    menu->hide();

    // Ids are never reused; the separator goes with the last button.
    ExecuteCommand(server, "/samplecmd unbutton 1");
    ExecuteCommand(server, "/samplecmd unbutton 3");
    ExecuteCommand(server, "/samplecmd unbutton 99"); // no such button
    Settle();
    EXPECT_EQ(frm->ButtonList->Count(), 2);
    EXPECT_EQ(frm->ButtonList->Items(0)->ID, 2);
    EXPECT_EQ(frm->ButtonList->Items(1)->ID, 4);
    EXPECT_TRUE(frm->PlugSep->isVisible());
    ExecuteCommand(server, "/samplecmd button plain Again");
    EXPECT_EQ(sample.LogWith("button id=").back(), "sample.so button id=5 menu=kept");
    for (const char* id : {"2", "4", "5"})
        ExecuteCommand(server, std::string("/samplecmd unbutton ") + id);
    Settle();
    EXPECT_EQ(frm->ButtonList->Count(), 0);
    EXPECT_FALSE(frm->PlugSep->isVisible());
    EXPECT_EQ(frm->kelvTools->actions().size(), sep + 1);
}

// The plug-in fills its button's menu each time it is about to show, and a
// chosen item reaches it with the menu's and the item's ids.
TEST_F(PluginToolbar, TheMenuIsRebuiltEachTimeItShowsAndItsItemsReachThePlugin)
{
    StartWithSample();
    ExecuteCommand(server, "/samplecmd table");
    EXPECT_EQ(sample.LogWith("table slots="), std::vector<std::string>{"sample.so table slots=27"});
    ExecuteCommand(server, "/samplecmd button arrow Sample");
    ExecuteCommand(server, "/samplecmd button combo Other");
    const int32_t menuId = MenuId(1);
    ASSERT_GT(menuId, 0);
    ASSERT_NE(menuId, MenuId(2));
    const std::string filled = "sample.so filled menu=" + std::to_string(menuId) + " cleared=1 at=1,2,3,4";
    const std::vector<std::string> items = {"Item &one of 1", "-", "[x] Checked two", "(Greyed three)"};

    QMenu* menu = ShowMenu(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(sample.LogWith("filled"), std::vector<std::string>{filled});
    EXPECT_EQ(Shown(menu), items);
    EXPECT_TRUE(menu->grab().save(QDir(KV_BUILD_DIR).filePath("plugins-toolbar-items.png")));

    // Chosen with the mouse: the plug-in hears the ids; the check mark
    // stays the plug-in's; a greyed item calls nothing.
    const QList<QAction*> actions = menu->actions();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[0]).center());
    Settle();
    EXPECT_FALSE(menu->isVisible());
    const std::string item = "sample.so item menu=" + std::to_string(menuId) + " item=";
    EXPECT_EQ(sample.LogWith("item menu="), std::vector<std::string>{item + "101"});
    ShowMenu(1);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[3]).center());
    menu->actions()[2]->trigger();
    EXPECT_EQ(sample.LogWith("item menu="), (std::vector<std::string>{item + "101", item + "102"}));
    EXPECT_TRUE(menu->actions()[2]->isChecked());

    // Shown again it is rebuilt, not added to.
    menu->hide();
    ShowMenu(1);
    EXPECT_EQ(Shown(menu), items);
    EXPECT_EQ(sample.LogWith("filled"), (std::vector<std::string>{filled, filled, filled}));
    menu->hide();

    // An item taken out of its menu calls nothing, even before it is freed.
    QPointer<QAction> old = menu->actions()[0];
    ExecuteCommand(server, "/samplecmd menuclear");
    EXPECT_EQ(sample.LogWith("so menuclear "), std::vector<std::string>{"sample.so menuclear answer=1"});
    EXPECT_TRUE(menu->actions().isEmpty());
    ASSERT_FALSE(old.isNull());
    old->trigger();
    Settle();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(sample.LogWith("item menu=").size(), 2u);

    // The other button's menu is its own.
    QMenu* other = ShowMenu(2);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Shown(other).front(), "Item &one of 2");
    EXPECT_TRUE(menu->actions().isEmpty());
    other->hide();
}

TEST_F(PluginToolbar, MenuCallsAreBoundedAndRefusedForMenusNotTheCallersOwn)
{
    InstallPlugin(root.path(), "throwhooks");
    StartWithSample();
    ExecuteCommand(server, "/samplecmd button arrow Sample");
    const int32_t menuId = MenuId(1);
    QMenu* menu = ShowMenu(1);
    ASSERT_NE(menu, nullptr);
    menu->hide();

    // At most 64 items; the first refusal of a full menu is reported once.
    ExecuteCommand(server, "/samplecmd menuadd 70 Extra");
    EXPECT_EQ(sample.LogWith("so menuadd "), std::vector<std::string>{"sample.so menuadd added=60 refused=10"});
    EXPECT_EQ(menu->actions().size(), TkelvButtonList::MaxMenuItems);
    ExecuteCommand(server, "/samplecmd menuadd 1 Extra");
    EXPECT_EQ(Reports("too many menu items"), std::vector<std::string>{"* Plugin sample.so: too many menu items"});
    EXPECT_EQ(sample.LogWith("so menuadd ").back(), "sample.so menuadd added=0 refused=1");

    // Captions: the first line, at most 256 bytes, never half a character.
    struct Caption {
        std::string In;
        QString Shown;
    };
    const std::string e = "\xC3\xA9"; // two bytes
    std::string long1, long2;
    for (int i = 0; i < 200; ++i)
        long1 += e;
    long2 = "x" + long1;
    AsSample([&] { EXPECT_EQ(PluginHostTable.ClearMenu(menuId), 1); });
    for (const Caption& c : std::vector<Caption>{{"first\r\nsecond", "first"},
                                                {"line\nbreak", "line"},
                                                {long1, QString(128, QChar(0xE9))},
                                                {long2, "x" + QString(127, QChar(0xE9))},
                                                {"", ""}}) {
        AsSample([&] { EXPECT_GT(PluginHostTable.AddMenuItem(menuId, c.In.c_str(), 1, 0, nullptr), 0); });
        EXPECT_EQ(menu->actions().back()->text(), c.Shown) << c.In;
    }
    AsSample([&] { EXPECT_EQ(PluginHostTable.AddMenuItem(menuId, nullptr, 1, 0, nullptr), 6); });

    // Refused: outside a call of the plug-in, from another thread, for
    // ids of no menu, and by a plug-in for another's menu.
    const qsizetype count = menu->actions().size();
    EXPECT_EQ(PluginHostTable.AddMenuItem(menuId, "outside", 1, 0, nullptr), 0);
    EXPECT_EQ(PluginHostTable.ClearMenu(menuId), 0);
    AsSample([&] {
        int32_t added = -1, cleared = -1;
        std::thread other([&] {
            added = PluginHostTable.AddMenuItem(menuId, "thread", 1, 0, nullptr);
            cleared = PluginHostTable.ClearMenu(menuId);
        });
        other.join();
        EXPECT_EQ(added, 0);
        EXPECT_EQ(cleared, 0);
        for (const int32_t id : {0, -1, 1, rtl::RegisterObject(frm.get()), menuId + 100000}) {
            EXPECT_EQ(PluginHostTable.AddMenuItem(id, "none", 1, 0, nullptr), 0) << id;
            EXPECT_EQ(PluginHostTable.ClearMenu(id), 0) << id;
        }
    });
    ExecuteCommand(server, "/throwcmd steal " + std::to_string(menuId));
    EXPECT_EQ(Reports("throwcmd steal"), std::vector<std::string>{"throwcmd steal add=0 clear=0"});
    EXPECT_EQ(menu->actions().size(), count);

    // The menu of a removed button finds nothing.
    ExecuteCommand(server, "/samplecmd unbutton 1");
    ExecuteCommand(server, "/samplecmd menuadd 1 Late");
    ExecuteCommand(server, "/samplecmd menuclear");
    EXPECT_EQ(sample.LogWith("so menuadd ").back(), "sample.so menuadd added=0 refused=1");
    EXPECT_EQ(sample.LogWith("so menuclear "), std::vector<std::string>{"sample.so menuclear answer=0"});
    Settle();
    EXPECT_EQ(TkelvButtonList::FindAnyMenu(menuId), nullptr);
}

// Scripts see the commands of a loaded plug-in after the built-in ones.
TEST_F(PluginToolbar, ScriptsListThePluginsCommandsWhileItIsLoaded)
{
    StartWithSample();
    const std::string names = rtl::LowerCase(kelvscript::GetFunctionNames());
    const size_t builtin = names.find("\r\nquit\r\n");
    const size_t plugin = names.find("\r\nsamplecmd\r\n");
    ASSERT_NE(builtin, std::string::npos) << names;
    ASSERT_NE(plugin, std::string::npos) << names;
    EXPECT_LT(builtin, plugin);
    EXPECT_TRUE(kelvscript::FunctionExists("SAMPLECMD"));

    ASSERT_TRUE(frm->PluginEngine->UnloadAndNotify(0, false));
    Settle();
    EXPECT_FALSE(kelvscript::FunctionExists("samplecmd"));
    EXPECT_TRUE(kelvscript::FunctionExists("quit"));
}

TEST_F(PluginToolbar, UnloadingThePluginTakesItsButtonsAndCommandsAlong)
{
    StartWithSample();
    ExecuteCommand(server, "/samplecmd button combo Mine");
    ASSERT_EQ(frm->ButtonList->Count(), 1);
    QPointer<QToolButton> button = Button(1);
    ASSERT_NE(PluginCommandList->FindCommand("SAMPLECMD"), nullptr);
    const int32_t menuId = MenuId(1);
    QPointer<QMenu> menu = ShowMenu(1);
    ASSERT_FALSE(menu.isNull());
    ASSERT_EQ(menu->actions().size(), 4);
    QPointer<QAction> item = menu->actions()[0];
    menu->hide();

    ASSERT_TRUE(frm->PluginEngine->UnloadAndNotify(0, false));
    // Until the widgets are freed an item calls nothing.
    if (item)
        item->trigger();
    Settle();
    EXPECT_EQ(frm->ButtonList->Count(), 0);
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(menu.isNull());
    EXPECT_TRUE(item.isNull());
    EXPECT_EQ(TkelvButtonList::FindAnyMenu(menuId), nullptr);
    EXPECT_TRUE(sample.LogWith("item menu=").empty());
    EXPECT_FALSE(frm->PlugSep->isVisible());
    EXPECT_EQ(PluginCommandList->Count(), 0);
    EXPECT_EQ(FindPluginCommand("samplecmd"), nullptr);

    // Loaded again it starts over with ids that go on counting.
    ASSERT_TRUE(frm->PluginEngine->LoadPlugin(0));
    ExecuteCommand(server, "/samplecmd button plain Again");
    EXPECT_EQ(sample.LogWith("button id=").back(), "sample.so button id=2 menu=kept");
    ExecuteCommand(server, "/samplecmd table");
    EXPECT_EQ(sample.LogWith("table slots=").back(), "sample.so table slots=27");
}

TEST_F(PluginToolbar, ACommandOrButtonThatThrowsIsReportedAndTheClientGoesOn)
{
    InstallPlugin(root.path(), "throwhooks");
    StartWithSample();
    ASSERT_TRUE(Record("throwhooks.so")->Loaded);
    ExecuteCommand(server, "/throwcmd now");
    ExecuteCommand(server, "/throwcmd button");
    ASSERT_EQ(frm->ButtonList->Count(), 1);
    QToolButton* b = frm->ButtonList->Items(0)->Button();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    ExecuteCommand(server, "/throwcmd menubutton");
    ASSERT_EQ(frm->ButtonList->Count(), 2);
    QMenu* menu = ShowMenu(frm->ButtonList->Items(1)->ID);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Shown(menu), std::vector<std::string>{"Throws"});
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    Settle();
    EXPECT_EQ(Reports("* Plugin throwhooks.so"),
              (std::vector<std::string>{"* Plugin throwhooks.so: command failed: command refused",
                                        "* Plugin throwhooks.so: button click failed: click refused",
                                        "* Plugin throwhooks.so: menu item failed: item refused"}));
    ExecuteCommand(server, "/samplecmd still here");
    EXPECT_EQ(sample.LogWith("params=still here").size(), 1u);
}

TEST_F(PluginToolbar, ServerStatesMapToZeroOneOrMinusOne)
{
    StartWithSample();
    ASSERT_NE(PluginHostTable.GetServerState, nullptr);
    struct Case {
        TConnectionState State;
        int32_t Answer;
    };
    for (const Case& c : std::vector<Case>{
             {csDisconnected, 0}, {csConnecting, 1}, {csLoggingOn, -1}, {csLoggedOn, -1}, {csDisconnected, 0}}) {
        server->SetState(c.State);
        EXPECT_EQ(PluginHostTable.GetServerState(server->Handle()), c.Answer) << int(c.State);
    }
    // The table is empty again once the window goes.
    frm->close();
    frm.reset();
    EXPECT_EQ(PluginHostTable.GetServerState, nullptr);
}

// An output routing whose every line throws.
class ThrowingOutput : public kvtest::RecordingOutput {
public:
    void EchoActive(const std::string&, TLineType) override { throw std::runtime_error("echo broke"); }
    void SetStatusText(const std::string&) override { throw std::runtime_error("status broke"); }
};

TEST(PluginHostFunctions, AFaultInsideASlotIsReportedAndNeverReachesThePlugin)
{
    InitPluginMethods();
    plugtest::ReportedErrors reported;
    ThrowingOutput output;
    const KvHostTable& t = PluginHostTable;
    EXPECT_NO_THROW(t.EchoActive("x", ltInfo));
    EXPECT_NO_THROW(t.ShowUsage("x", "y"));
    EXPECT_NO_THROW(t.SetStatusText("x"));
    EXPECT_EQ(reported.Messages, (std::vector<std::string>{"echo broke", "echo broke", "status broke"}));
    // Without a window or connections every answer is the empty one.
    EXPECT_STREQ(t.GetServerHost(12345), "");
    EXPECT_STREQ(t.GetServerNick(12345), "");
    EXPECT_STREQ(t.GetServerChannels(0), "");
    EXPECT_EQ(t.GetServerState(12345), -1);
    EXPECT_EQ(t.GetActiveServer(), 0);
    EXPECT_EQ(t.Reserved(), -1);
    // A button or command from outside any call of a plug-in is refused.
    int32_t menu = 0;
    EXPECT_EQ(t.AddToolbarButton(nullptr, nullptr, "x", "", nullptr, &menu, 0, 0, 0), 0);
    EXPECT_EQ(menu, 0);
    ClearPluginMethods();
}

// A BMP file image of Width x Height 24-bit pixels of one colour (0xRRGGBB)
// with a magenta first pixel; Size overrides the size in its header.
std::vector<unsigned char> Bmp(int32_t width, int32_t height, uint32_t colour, int64_t size = -1)
{
    const uint32_t row = uint32_t((width * 3 + 3) / 4 * 4);
    const uint32_t total = 54 + row * uint32_t(height > 0 ? height : -height);
    std::vector<unsigned char> b(std::max<uint32_t>(total, 64), 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size >= 0 ? uint32_t(size) : total);
    put(10, 54);
    put(14, 40);
    put(18, uint32_t(width));
    put(22, uint32_t(height));
    b[26] = 1;
    b[28] = 24;
    for (uint32_t y = 0; y < uint32_t(height > 0 ? height : 0); ++y)
        for (int32_t x = 0; x < width; ++x) {
            unsigned char* p = &b[54 + y * row + uint32_t(x) * 3];
            const uint32_t c = x == 0 && y == 0 ? 0xFF00FF : colour;
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    return b;
}

TEST(PluginGlyph, ABmpImageIsReadWithinItsBoundsAndLightenedOnRequest)
{
    struct Case {
        const char* What;
        std::vector<unsigned char> Bytes;
        bool Read;
    };
    std::vector<unsigned char> notBmp = Bmp(4, 4, 0x102030);
    notBmp[0] = 'X';
    const std::vector<Case> cases = {
        {"a 4x4 picture", Bmp(4, 4, 0x102030), true},
        {"not a BMP", notBmp, false},
        {"a size below any BMP", Bmp(4, 4, 0x102030, 20), false},
        {"a size beyond the bound", Bmp(4, 4, 0x102030, int64_t(MaxGlyphBytes) + 1), false},
        {"too wide", Bmp(MaxGlyphSide + 1, 1, 0x102030), false},
        {"too high", Bmp(1, MaxGlyphSide + 1, 0x102030), false},
        {"no height", Bmp(4, 0, 0x102030), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!GlyphOfBmp(c.Bytes.data()).isNull(), c.Read) << c.What;
    EXPECT_TRUE(GlyphOfBmp(nullptr).isNull());

    const QImage glyph = GlyphOfBmp(Bmp(4, 4, 0x102030).data());
    ASSERT_EQ(glyph.size(), QSize(4, 4));
    // Rows are stored bottom up: the first stored pixel is the bottom left.
    const QImage light = LightenedGlyph(glyph);
    EXPECT_EQ(qAlpha(light.pixel(0, 3)), 0);
    const auto blend = [](int c) { return (c * (255 - 70)) / 256 + (255 * 70) / 256; };
    EXPECT_EQ(light.pixel(1, 1) & 0xFFFFFF, uint32_t(qRgb(blend(0x10), blend(0x20), blend(0x30)) & 0xFFFFFF));
    const QImage plain = TransparentGlyph(glyph);
    EXPECT_EQ(qAlpha(plain.pixel(0, 3)), 0);
    EXPECT_EQ(plain.pixel(1, 1) & 0xFFFFFF, 0x102030u);
}

TEST(PluginCommandList, OneCommandPerNameInAnyCaseSpelledAsFirstRegistered)
{
    TPluginCommandList list;
    const auto first = [](int32_t, const char*) {};
    const auto second = [](int32_t, const char*) {};
    KvCommandCallback a = first, b = second;
    ASSERT_TRUE(list.Register("Hello", a, nullptr));
    ASSERT_TRUE(list.Register("HELLO", b, nullptr));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name(), "Hello");
    EXPECT_EQ(list.Items(0)->Callback, b);
    EXPECT_EQ(list.FindCommand("hello"), list.Items(0));
    list.Unregister("never");
    EXPECT_EQ(list.Count(), 1);
    list.Unregister("hELLo");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindCommand("hello"), nullptr);
    // Bounded: the one past the limit is refused, a replacement is not.
    for (std::size_t i = 0; i < TPluginCommandList::MaxCommands; ++i)
        ASSERT_TRUE(list.Register("c" + std::to_string(i), a, nullptr));
    EXPECT_FALSE(list.Register("one more", a, nullptr));
    EXPECT_TRUE(list.Register("C0", b, nullptr));
    EXPECT_EQ(list.Count(), int(TPluginCommandList::MaxCommands));
}

} // namespace
