// The plug-in host in the client: the main window built in this process
// loads the sample from its Plugins folder at its first showing, lists it in
// Help > Plugins (pictures of the menu are written for a visual check) and
// tells it of applied options, typed keys and clicks on group nodes; the
// real program loads and unloads it; failing plug-ins leave it running.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

#include <algorithm>

#include "app/FrmKelvarnSource.h"
#include "PluginTestSupport.h"
#include "PluginWindowFixture.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/StartupProfile.h"
#include "extension/kelvIRCScriptSystem.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/Application.h"
#include "support/ClientProcess.h"
#include "support/TestEnvironment.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"

namespace {

using plugtest::InstallPlugin;
using plugtest::PluginMainWindow;
using plugtest::SampleSettings;
using plugtest::Settle;

TEST_F(PluginMainWindow, SampleFromPluginsFolderShowsInHelpPlugins)
{
    SampleSettings sample;
    InstallPlugin(root.path(), "sample");
    Start();
    TPluginRec* rec = Record("sample.so");
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->Loaded) << rec->LastError;
    EXPECT_EQ(sample.LogWith("Load").size(), 1u);
    EXPECT_EQ(sample.LogWith("Load host=" + std::to_string(rtl::RegisterObject(frm.get()))).size(), 1u);

    ASSERT_NE(frm->Plugins1, nullptr);
    EXPECT_TRUE(frm->Plugins1->menuAction()->isVisible());
    ASSERT_EQ(frm->Plugins1->actions().size(), 1);
    QAction* item = frm->Plugins1->actions()[0];
    EXPECT_EQ(item->text(), "Sample Plugin");

    // The Help menu with its Plugins item open, as a user sees it.
    frm->Help1->popup(frm->mapToGlobal(QPoint(40, 40)));
    Settle();
    frm->Help1->setActiveAction(frm->Plugins1->menuAction());
    frm->Plugins1->popup(frm->Help1->mapToGlobal(frm->Help1->actionGeometry(frm->Plugins1->menuAction()).topRight()));
    Settle();
    EXPECT_TRUE(frm->Help1->grab().save(QDir(KV_BUILD_DIR).filePath("plugins-help-menu.png")));
    EXPECT_TRUE(frm->Plugins1->grab().save(QDir(KV_BUILD_DIR).filePath("plugins-submenu.png")));
    EXPECT_GE(frm->Plugins1->sizeHint().width(), frm->Plugins1->fontMetrics().horizontalAdvance(item->text()));
    frm->Plugins1->hide();
    frm->Help1->hide();

    item->trigger();
    EXPECT_EQ(sample.LogWith("ShowAbout").size(), 1u);

    // Closing the window unloads it before the sessions go.
    frm->close();
    EXPECT_EQ(sample.Log().back(), "sample.so Unload");
}

TEST_F(PluginMainWindow, UnloadPlugsExcludesTheSampleInAnyLetterCase)
{
    for (const std::string section : {"[UnloadPlugs]\r\n0=sample.so\r\n", "[UNLOADPLUGS]\r\n3=SAMPLE.SO\r\n",
                                      "[unloadplugs]\r\n1=Sample.So\r\n"}) {
        SampleSettings sample;
        InstallPlugin(root.path(), "sample");
        Start(section);
        TPluginRec* rec = Record("sample.so");
        ASSERT_NE(rec, nullptr) << section;
        EXPECT_FALSE(rec->Loaded) << section;
        EXPECT_TRUE(sample.Log().empty()) << section;
        EXPECT_FALSE(frm->Plugins1->menuAction()->isVisible()) << section;
        TearDown();
    }
}

TEST_F(PluginMainWindow, ConverseFollowsTheOptionsTypingAndGroupNodeClicks)
{
    SampleSettings sample({{"KELVSAMPLE_HOOKS", "nc"}});
    InstallPlugin(root.path(), "sample");
    Start();
    ASSERT_TRUE(Record("sample.so")->Loaded);

    rtl::Application.PostMessage(frm.get(), UM_OPTIONSCHANGED);
    Settle();
    EXPECT_EQ(sample.LogWith("Converse"), std::vector<std::string>{"sample.so Converse 36995 cell=null"});

    TServer* server = AllServers->GetServer(0);
    TFtmIRC* status = StatusWindowOf(server);
    ASSERT_NE(status, nullptr);
    status->EdtCommand->setFocus();
    QTest::keyClick(status->EdtCommand, Qt::Key_H, Qt::ShiftModifier);
    const std::string id = std::to_string(rtl::RegisterObject(status));
    // Shift's own key-down, then H's, which carries the state recorded at
    // Shift's; the key-press carries the one recorded at H's key-down.
    EXPECT_EQ(sample.LogWith("Converse 37003"),
              (std::vector<std::string>{"sample.so Converse 37003 key=16 window=" + id + " control=0 shift=0 handled=0",
                                        "sample.so Converse 37003 key=72 window=" + id + " control=0 shift=1 handled=0"}));
    EXPECT_EQ(sample.LogWith("Converse 36999"), std::vector<std::string>{"sample.so Converse 36999 char=104 window=" +
                                                                          id + " control=0 shift=1 handled=0"});
    EXPECT_EQ(status->EdtCommand->Text(), "h");

    // A group node tells the plug-ins; the session's node does not.
    SessionWindows()->OpenQueryWindow(server, "bob");
    Settle();
    QTreeWidgetItem* session = frm->IRCTree->topLevelItem(0);
    ASSERT_NE(session, nullptr);
    ASSERT_GE(session->childCount(), 1);
    QTreeWidgetItem* group = session->child(0);
    EXPECT_EQ(group->text(0), "Private Chats");
    for (QTreeWidgetItem* node : {session, group}) {
        const QRect r = frm->IRCTree->visualItemRect(node);
        QTest::mouseClick(frm->IRCTree->viewport(), Qt::LeftButton, {}, r.center());
        Settle();
    }
    EXPECT_EQ(sample.LogWith("Converse 37011"), std::vector<std::string>{"sample.so Converse 37011 cell=null"});
}

TEST_F(PluginMainWindow, FailingPluginsLeaveTheClientRunningAndTheRecordsUnloaded)
{
    SampleSettings sample;
    InstallPlugin(root.path(), "throwload");
    InstallPlugin(root.path(), "noconfigure");
    InstallPlugin(root.path(), "sample");
    InstallPlugin(root.path(), "sample", "shared.so");
    ::chmod((root.path().toStdString() + "/Plugins/shared.so").c_str(), 0777);
    Start();
    ASSERT_NE(Record("throwload.so"), nullptr);
    EXPECT_FALSE(Record("throwload.so")->Loaded);
    ASSERT_NE(Record("noconfigure.so"), nullptr);
    EXPECT_FALSE(Record("noconfigure.so")->Loaded);
    EXPECT_TRUE(Record("sample.so")->Loaded);
    // The exception of Load was reported once in the active window.
    TFtmIRC* status = StatusWindowOf(AllServers->GetServer(0));
    ASSERT_NE(status, nullptr);
    // So was the file anyone may write.
    std::vector<std::string> lines;
    for (int i = 0; i < status->Viewer->Lines.Count(); ++i)
        if (status->Viewer->Lines[i].Text().rfind("* Plugin ", 0) == 0)
            lines.push_back(status->Viewer->Lines[i].Text());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"* Plugin shared.so not loaded: it is writable by group or others",
                                               "* Plugin throwload.so: Load failed: Load refused"}));
    EXPECT_FALSE(Record("shared.so")->Loaded);
    EXPECT_EQ(frm->Plugins1->actions().size(), 1);
    // The client goes on: lines still reach the hooks.
    EXPECT_FALSE(CallNumericHooks(AllServers->GetServer(0), 1, "x", "", ""));
    EXPECT_EQ(sample.LogWith("Numeric").size(), 1u);
}

TEST(PluginProgram, TheRealProgramLoadsTheSampleAtStartUpAndUnloadsItAtTheEnd)
{
    SampleSettings sample;
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n[Perform]\r\nAutoConnect=0\r\n");
    InstallPlugin(root.path(), "sample");
    InstallPlugin(root.path(), "throwload");
    kvtest::ClientProcess client; // takes the environment with the sample's settings
    ASSERT_TRUE(client.Start({"-r", root.path(), "-noregister"}));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !sample.LogWith("Load").empty(); })) << client.Output();
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Close(), 0) << client.Output();
    EXPECT_EQ(sample.Log().back(), "sample.so Unload");
}

} // namespace

// The scripts' plug-in questions: a plug-in whose load failed is not loaded,
// and a GUID must be given in its braced text form.
TEST_F(PluginMainWindow, ScriptsAskForLoadedPluginsByFileAndGUID)
{
    SampleSettings sample;
    InstallPlugin(root.path(), "sample");
    InstallPlugin(root.path(), "throwload");
    Start();
    ASSERT_NE(Record("throwload.so"), nullptr);
    EXPECT_TRUE(kelvscript::HasPlugin("sample.so"));
    EXPECT_TRUE(kelvscript::HasPlugin("/elsewhere/SAMPLE.SO"));
    EXPECT_FALSE(kelvscript::HasPlugin("throwload.so"));
    EXPECT_FALSE(kelvscript::HasPlugin("missing.so"));
    EXPECT_TRUE(kelvscript::HasPluginByGUID("{6B656C76-6172-6E20-7361-6D706C650001}"));
    EXPECT_TRUE(kelvscript::HasPluginByGUID("{6b656c76-6172-6e20-7361-6d706c650001}"));
    EXPECT_FALSE(kelvscript::HasPluginByGUID("{6B656C76-6172-6E20-7361-6D706C650002}"));
    for (const char* bad : {"", "sample", "6B656C76-6172-6E20-7361-6D706C650001", "{6B656C76-6172-6E20-7361-6D706C65000G}"})
        EXPECT_THROW(kelvscript::HasPluginByGUID(bad), rtl::EConvertError) << bad;
}
