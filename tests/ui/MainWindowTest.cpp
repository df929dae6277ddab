// The main window on the offscreen platform with sessions that are not
// connected: the rejoin lines, the Window menu, the switch bar's click,
// right click and hover, the tray rules through the tray seam, the
// exception handler; and the join dialog, links window and about box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <set>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/DCC.h"
#include "extension/RAI2All.h"
#include "rtl/Text.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"
#include "core/ExtensionServices.h"
#include "core/NotifyList.h"
#include "core/PostedMessages.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/DialogTestSupport.h"
#include "dialogs/FrmAboutSource.h"
#include "dialogs/FrmCommandLineHistorySource.h"
#include "dialogs/FrmFingerSource.h"
#include "dialogs/FrmJoinChannel.h"
#include "dialogs/FrmNotifyAddSource.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "extension/kelvIRCScriptSystem.h"
#include "platform/Colors.h"
#include "rtl/Application.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "support/ClientProcess.h"
#include "support/RecordingLauncher.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"
#include "support/RecordingOutput.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/FrmDCCFileSource.h"
#include "ui/frmLinksSource.h"
#include "ui/IRCWindows.h"
#include "ui/KColorSelector.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"
#include "ui/TaskbarSettings.h"
#include "ui/MainWindowLink.h"
#include "ui/ServerControl.h"
#include "ui/IRCEdit.h"
#include "ui/ScriptContext.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/Output.h"

namespace {

void Settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- pure parts -------------------------------------------------------------------

TEST(RejoinLines, KeyedFirstWithKeysInOrderThenTheOthers)
{
    struct Case {
        std::vector<TRejoinChannel> Channels;
        std::vector<std::string> Lines;
    };
    const std::vector<Case> cases = {
        {{{"#a", ""}, {"#b", "k"}, {"#c", ""}}, {"JOIN #b k", "JOIN #a,#c"}},
        {{{"#a", "ka"}, {"#b", ""}, {"#c", "kc"}}, {"JOIN #a,#c ka,kc", "JOIN #b"}},
        {{{"#a", "ka"}}, {"JOIN #a ka"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RejoinLines(c.Channels), c.Lines);
}

TEST(RejoinLines, EveryLineFitsAndNoChannelIsLost)
{
    std::vector<TRejoinChannel> channels;
    for (int i = 0; i < 120; ++i)
        channels.push_back({"#channel-with-a-long-name-" + std::to_string(i), i % 2 ? "" : "key" + std::to_string(i)});
    const std::vector<std::string> lines = RejoinLines(channels);
    ASSERT_GT(lines.size(), 2u);
    std::vector<std::string> joined;
    bool keyedPart = true;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size() + 2, 512u) << line;
        ASSERT_EQ(line.rfind("JOIN ", 0), 0u);
        const std::string rest = line.substr(5);
        const size_t blank = rest.find(' ');
        const bool keyed = blank != std::string::npos;
        EXPECT_TRUE(keyedPart || !keyed) << "a keyed line after the keyless ones";
        keyedPart = keyed;
        std::vector<std::string> names, keys;
        for (const QString& n : QString::fromStdString(rest.substr(0, blank)).split(','))
            names.push_back(n.toStdString());
        if (keyed)
            for (const QString& k : QString::fromStdString(rest.substr(blank + 1)).split(','))
                keys.push_back(k.toStdString());
        for (size_t i = 0; i < names.size(); ++i) {
            joined.push_back(names[i]);
            if (keyed) {
                ASSERT_EQ(keys.size(), names.size());
                EXPECT_EQ(keys[i], "key" + names[i].substr(names[i].rfind('-') + 1));
            }
        }
    }
    EXPECT_EQ(joined.size(), channels.size());
}

TEST(JoinDialog, ChannelLines)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"kelvarn", "", "JOIN #kelvarn"},
        {"#kelvarn", "secret", "JOIN #kelvarn secret"},
        {"&local", "", "JOIN &local"},
        {"", "key", ""},
        // One channel and one key: what follows a blank or comma is not sent.
        {"#a,#b", "", "JOIN #a"},
        {"#a extra", "k1 k2", "JOIN #a k1"},
        {"0", "", "JOIN #0"},
    };
    for (const auto& [name, key, line] : cases)
        EXPECT_EQ(JoinLineOf(name, key), line) << name;

    TFrmJoin dialog;
    EXPECT_FALSE(dialog.BtnOK->isEnabled());
    dialog.Edit1->setText(QStringLiteral("#x"));
    EXPECT_TRUE(dialog.BtnOK->isEnabled());
    dialog.Edit1->clear();
    EXPECT_FALSE(dialog.BtnOK->isEnabled());
}

std::vector<std::string> TreeShape(const QTreeWidgetItem* node, int depth = 0)
{
    std::vector<std::string> r{std::string(size_t(depth) * 2, ' ') + node->text(0).toStdString()};
    for (int i = 0; i < node->childCount(); ++i)
        for (const std::string& s : TreeShape(node->child(i), depth + 1))
            r.push_back(s);
    return r;
}

TEST(LinksWindow, TreeFromHopCounts)
{
    auto lines = [](const std::vector<std::pair<std::string, int>>& servers) {
        auto l = std::make_unique<rtl::TStringList>();
        for (const auto& [name, hops] : servers)
            l->Add("364: me " + name + " up :" + std::to_string(hops) + " " + name + " here");
        return l;
    };
    TfrmLinks w;
    // Arrival order: D(1), C(2), B(2), A(1), root(0); kept in reverse.
    w.BuildLinksTree(*lines({{"D", 1}, {"C", 2}, {"B", 2}, {"A", 1}, {"root", 0}}));
    ASSERT_EQ(w.TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(TreeShape(w.TreeView1->topLevelItem(0)),
              (std::vector<std::string>{"root (0) root here", "  A (1) A here", "    B (2) B here",
                                        "    C (2) C here", "  D (1) D here"}));
    // A jump of two hops goes under the root.
    w.BuildLinksTree(*lines({{"far", 3}, {"A", 1}, {"root", 0}}));
    EXPECT_EQ(TreeShape(w.TreeView1->topLevelItem(0)),
              (std::vector<std::string>{"root (0) root here", "  A (1) A here", "  far (3) far here"}));
    // Only foreign lines, or none: an empty tree.
    rtl::TStringList other;
    other.Add("365: end");
    w.BuildLinksTree(other);
    EXPECT_EQ(w.TreeView1->topLevelItemCount(), 0);
    w.BuildLinksTree(*lines({{"root", 0}}));
    EXPECT_EQ(TreeShape(w.TreeView1->topLevelItem(0)), (std::vector<std::string>{"root (0) root here"}));
}

TEST(AboutBox, CodeWordAndMoreInformation)
{
    TFrmAbout about;
    about.show();
    auto type = [&](const std::string& text) {
        for (char c : text)
            about.FormKeyPress(c);
    };
    EXPECT_FALSE(about.pnlEgg->isVisible());
    type("kelvarnirc");
    EXPECT_TRUE(about.pnlEgg->isVisible());
    // Again: hidden at the first character, shown at the last.
    type("k");
    EXPECT_FALSE(about.pnlEgg->isVisible());
    type("elvarnirc");
    EXPECT_TRUE(about.pnlEgg->isVisible());
    // A wrong key resets; the word right after it counts from its start.
    type("kelvx");
    EXPECT_FALSE(about.pnlEgg->isVisible());
    type("kelvarnirc");
    EXPECT_TRUE(about.pnlEgg->isVisible());
    // Typed through the keyboard as well.
    QTest::keyClicks(&about, QStringLiteral("x"));
    EXPECT_FALSE(about.pnlEgg->isVisible());

    EXPECT_FALSE(about.Panel1->isVisible());
    about.Button2->click();
    EXPECT_TRUE(about.Panel1->isVisible());
    EXPECT_FALSE(about.Button2->isVisible());

    about.ShowVersion("1.40.0.1013");
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Kelvarn Version 1.40"));
    EXPECT_EQ(about.Label4->text(), QStringLiteral("(Build 1013)"));
    about.ShowVersion("");
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Kelvarn Version 1.0"));
}

// ---- the main window ---------------------------------------------------------------

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::MarkFirstRunDone(root.path());
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n"
                              "[DISPLAY]\r\nTaskBar=1\r\n[Perform]\r\nAutoConnect=0\r\n");
        frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{"-r", root.path().toStdString(), "-noregister"});
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(900, 600);
        frm->show();
        Settle();
        ASSERT_NE(AllServers, nullptr);
        ASSERT_EQ(AllServers->Count(), 1);
        first = AllServers->GetServer(0);
        first->Host = "irc.one.test";
        second = NewServerWindow(CurrentProfile());
        ASSERT_NE(second, nullptr);
        second->Host = "irc.two.test";
    }
    void TearDown() override
    {
        frm->close();
        frm.reset();
        Settle();
    }

    TWindow* Channel(TServer* s, const std::string& name)
    {
        TWindow* w = s->Channels->AddChannel(name)->Window;
        SessionWindows()->CompleteChannelWindow(w);
        return w;
    }
    TWindow* Query(TServer* s, const std::string& nick)
    {
        SessionWindows()->OpenQueryWindow(s, nick);
        return s->Windows->FindWindow(nick);
    }
    PSwitchButton ButtonOf(const void* data)
    {
        frm->Taskbar->repaint(); // lays the buttons out
        return frm->Taskbar->FindButton(data);
    }
    void Click(PSwitchButton b, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        const QPoint at((b->ButtonRect.Left + b->ButtonRect.Right) / 2, (b->ButtonRect.Top + b->ButtonRect.Bottom) / 2);
        QTest::mouseClick(frm->Taskbar, button, mods, at);
        Settle();
    }
    void Hover(PSwitchButton b)
    {
        const QPointF at((b->ButtonRect.Left + b->ButtonRect.Right) / 2, (b->ButtonRect.Top + b->ButtonRect.Bottom) / 2);
        QMouseEvent move(QEvent::MouseMove, at, frm->Taskbar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frm->Taskbar, &move);
    }

    QTemporaryDir root;
    std::unique_ptr<TFrmKelvarn> frm;
    TServer* first = nullptr;
    TServer* second = nullptr;
};

// Scripts see the main window as Application.MainForm and the session
// windows among the screen's forms, without owning them.
TEST_F(MainWindow, ScriptsSeeTheMainWindowAndTheSessionWindowsAsForms)
{
    RegisterAllBindings();
    TRAI2Program p;
    p.SetSource("unit T;\nuses Forms;\nfunction main: variant;\nvar i, n: Integer;\nbegin\n"
                "  n := 0;\n  for i := 0 to Screen.FormCount - 1 do\n"
                "    if Screen.Forms(i).Caption = '" + rtl::FromQString(StatusWindowOf(first)->windowTitle()) + "' then n := n + 1;\n"
                "  Result := Application.MainForm.Caption;\n  if n = 2 then Result := Result + '|both status windows';\n"
                "  if Screen.Forms(0) = Application.MainForm then Result := Result + '|main first';\nend;\nend.\n");
    p.Execute();
    // The two sessions' status windows carry the same title here.
    ASSERT_EQ(StatusWindowOf(first)->windowTitle(), StatusWindowOf(second)->windowTitle());
    EXPECT_EQ(VarToString(p.ResultValue), "Kelvarn IRC Client|both status windows|main first");
    EXPECT_TRUE(frm->isVisible());
    EXPECT_TRUE(StatusWindowOf(first)->isVisible());
}

// A query opened in the background waits without a frame (the MDI area's
// work per activation grows with its frames); its button brings it up with
// one.
TEST_F(MainWindow, ABackgroundQueryGetsItsFrameWhenItsButtonBringsItUp)
{
    const qsizetype frames = frm->MDIArea->subWindowList().size();
    ASSERT_TRUE(SessionWindows()->ShowQueryWindow(first, "carol", "carol (c@host.test)", false));
    Settle();
    TWindow* carol = first->Windows->FindWindow("carol");
    ASSERT_NE(carol, nullptr);
    ASSERT_TRUE(carol->Form);
    EXPECT_TRUE(carol->Form->AwaitingFrame());
    EXPECT_FALSE(carol->Form->isVisible());
    EXPECT_EQ(frm->MDIArea->subWindowList().size(), frames);
    const std::vector<TFtmIRC*> all = AllChatWindows();
    EXPECT_NE(std::find(all.begin(), all.end(), carol->Form.data()), all.end());
    PSwitchButton b = ButtonOf(carol);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->Down);

    Click(b, Qt::LeftButton);
    auto* frame = qobject_cast<QMdiSubWindow*>(carol->Form->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("carol (c@host.test)"));
    EXPECT_EQ(frm->ActiveChild(), carol->Form.data());
    EXPECT_EQ(frm->MDIArea->subWindowList().size(), frames + 1);
}

TEST_F(MainWindow, WindowMenuNumbersTheWindowsOfTwoSessions)
{
    Channel(first, "#alpha");
    Query(first, "bob");
    Channel(second, "#beta");
    Settle();
    frm->BuildWindowMenu();
    std::vector<std::pair<std::string, std::vector<std::string>>> menu;
    for (QAction* a : frm->Window1->actions()) {
        if (!a->menu() || !a->menu()->objectName().startsWith(QStringLiteral("WindowSession")))
            continue;
        std::vector<std::string> entries;
        for (QAction* e : a->menu()->actions())
            entries.push_back(e->text().toStdString());
        menu.emplace_back(a->text().toStdString(), entries);
    }
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].first, "&1 irc.one.test");
    EXPECT_EQ(menu[1].first, "&2 irc.two.test");
    ASSERT_EQ(menu[0].second.size(), 3u);
    EXPECT_EQ(menu[0].second[0].rfind("&1 ", 0), 0u);
    EXPECT_EQ(menu[0].second[1].rfind("&2 #alpha", 0), 0u);
    EXPECT_EQ(menu[0].second[2].rfind("&3 bob", 0), 0u);
    ASSERT_EQ(menu[1].second.size(), 2u);
    EXPECT_EQ(menu[1].second[1].rfind("&2 #beta", 0), 0u);
    EXPECT_TRUE(frm->Close1->isEnabled());
    // Rebuilt at each opening: the same again, not twice.
    frm->BuildWindowMenu();
    int sessions = 0;
    for (QAction* a : frm->Window1->actions())
        sessions += a->menu() && a->menu()->objectName().startsWith(QStringLiteral("WindowSession")) ? 1 : 0;
    EXPECT_EQ(sessions, 2);
}

TEST_F(MainWindow, SwitchBarClickRightClickAndHover)
{
    TWindow* query = Query(first, "bob");
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query->Form);
    Settle();
    PSwitchButton b = ButtonOf(query);
    ASSERT_NE(b, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(query->Form->parentWidget());
    ASSERT_NE(frame, nullptr);

    // The active window's button was the pressed one: a click minimises it,
    // the next shows it again.
    query->Show();
    Settle();
    frm->Taskbar->SelectButton(query);
    // (A minimised docked window leaves the area.)
    Click(b, Qt::LeftButton);
    EXPECT_FALSE(frame->isVisible());
    Click(ButtonOf(query), Qt::LeftButton);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frm->ActiveChild(), query->Form.data());

    // A session's button brings its status window up.
    Click(ButtonOf(first), Qt::LeftButton);
    EXPECT_EQ(frm->ActiveChild(), StatusWindowOf(first));

    // Right click: the window comes up and the bar's menu is its kind's.
    Click(ButtonOf(query), Qt::RightButton);
    EXPECT_EQ(frm->ActiveChild(), query->Form.data());
    EXPECT_EQ(frm->Taskbar->PopupMenu(), frm->QueryPopup);
    Click(ButtonOf(first), Qt::RightButton);
    EXPECT_EQ(frm->Taskbar->PopupMenu(), frm->StatusPopup);

    // Hover: the last two lines of a window with activity, cut past 50.
    EchoWindow(query, "first line", ltNormal);
    EchoWindow(query, std::string(60, 'x'), ltNormal);
    query->Form->Activity = TActivity::Message;
    b = ButtonOf(query);
    b->Truncated = false;
    Hover(b);
    const std::string hint = frm->Taskbar->Hint();
    const size_t sep = hint.find("\n\r");
    ASSERT_NE(sep, std::string::npos) << hint;
    EXPECT_NE(hint.substr(0, sep).find("first line"), std::string::npos);
    EXPECT_EQ(hint.substr(hint.size() - 3), "...");
    EXPECT_LE(hint.size() - sep - 2, 50u);
    // Without activity and with the whole caption shown: no hint.
    query->Form->Activity = TActivity::None;
    b->FontColor = -1;
    Hover(b);
    EXPECT_EQ(frm->Taskbar->Hint(), "");

    // Shift and click closes a window's window.
    const QPointer<TFtmIRC> form(query->Form);
    Click(ButtonOf(query), Qt::LeftButton, Qt::ShiftModifier);
    Settle();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(first->Windows->FindWindow("bob"), nullptr);
}

TEST_F(MainWindow, MinimisingGoesToTheTrayOnlyWhereOneExists)
{
    CurrentProfile()->WriteBool("EXTRAS", "MinToTray", true);
    struct Case {
        bool Tray;
        bool InTray;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        frm->TrayAvailable = [c] { return c.Tray; };
        frm->showNormal();
        Settle();
        frm->showMinimized();
        Settle();
        EXPECT_EQ(frm->InTray(), c.InTray) << c.Tray;
        EXPECT_EQ(frm->isVisible(), !c.InTray) << c.Tray;
        EXPECT_EQ(frm->TrayIcon->isVisible(), c.InTray) << c.Tray;
        if (c.InTray) {
            // The icon brings the window back and goes.
            frm->TrayIconDblClick();
            Settle();
            EXPECT_TRUE(frm->isVisible());
            EXPECT_FALSE(frm->TrayIcon->isVisible());
        }
    }
    // The client still works after all this: a window opens in the area.
    Query(first, "carol");
    Settle();
    EXPECT_NE(first->Windows->FindWindow("carol"), nullptr);
}

// A routing whose printing runs into a second exception.
class NestedFailure : public kvtest::RecordingOutput {
public:
    void EchoActive(const std::string& text, TLineType kind) override
    {
        kvtest::RecordingOutput::EchoActive(text, kind);
        rtl::Application.Guard([] { throw rtl::Exception("while printing"); });
    }
};

TEST_F(MainWindow, ExceptionHandlerPrintsOneLineAndNeverReentersItself)
{
    BringUpStatusWindow(first);
    Settle();
    ASSERT_NE(frm->ActiveChild(), nullptr);
    {
        NestedFailure output;
        rtl::Application.Guard([] { throw rtl::Exception("outer failure"); });
        EXPECT_EQ(output.Texts(), (std::vector<std::string>{"* outer failure"}));
        EXPECT_EQ(output.Lines[0].Kind, ltInfo);
    }
    // And it prints again afterwards, into the active window.
    rtl::Application.Guard([] { throw rtl::Exception("second failure"); });
    const TLinesList& lines = StatusWindowOf(first)->Viewer->Lines;
    ASSERT_GT(lines.Count(), 0);
    EXPECT_NE(lines.GetLines(lines.Count() - 1).Text().find("* second failure"), std::string::npos);
}

TEST_F(MainWindow, MenuEntriesOpenTheirDialogs)
{
    // DCC Send File and DCC Chat ask for the nick and file, for the active
    // session; More... opens the options at the IRC Servers page.
    BringUpStatusWindow(first);
    Settle();
    auto opened = [](const char* name) -> QWidget* {
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->metaObject()->className() == QByteArray(name))
                found = w;
        return found;
    };
    frm->findChild<QAction*>("DCCSendFile1")->trigger();
    Settle();
    QWidget* send = opened("TDCCSendDialog");
    ASSERT_NE(send, nullptr);
    send->close();
    frm->findChild<QAction*>("DCCChat1")->trigger();
    Settle();
    QWidget* chat = opened("TFrmDCCChatUser");
    ASSERT_NE(chat, nullptr);
    chat->close();
    emit frm->ServerPopup->aboutToShow();
    QAction* more = frm->findChild<QAction*>("More1");
    ASSERT_NE(more, nullptr);
    more->trigger();
    Settle();
    TFrmOptionsHolder* options = OpenOptionsDialog();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->ListBox1->currentRow(), 2);
    options->close();
    Settle();

    for (const char* name : {"Connect1", "Disconnect1", "Server1", "JoinChannel1", "FavouriteChannels1", "Tile1",
                             "Cascade1", "About1", "Exit1", "URLCatcher1", "Finger1", "Options1",
                             "ListChannels1", "ScriptEditor1"}) {
        auto* a = frm->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    // The console menus are the main window's, by kind.
    EXPECT_EQ(MainWindowLink()->ConsoleMenu(int(TConsolePopup::Chan)), frm->ChanPopup);
    EXPECT_EQ(MainWindowLink()->ConsoleMenu(int(TConsolePopup::Nick)), frm->NickPopup);
    EXPECT_EQ(frm->ChanPopup->property("Tag").toInt(), 1002);
    EXPECT_EQ(frm->StatusPopup->property("Tag").toInt(), 1006);
}

TEST_F(MainWindow, LayoutStylesWriteTheFourKeys)
{
    auto keys = [] {
        TUserProfile* p = CurrentProfile();
        return std::vector<bool>{p->ReadKeyBool("DISPLAY", "Servers"), p->ReadKeyBool("DISPLAY", "Statusbar"),
                                 p->ReadKeyBool("DISPLAY", "TaskBar"), p->ReadKeyBool("DISPLAY", "Toolbar")};
    };
    frm->SetLayoutStyle(true);
    EXPECT_EQ(keys(), (std::vector<bool>{false, false, true, true}));
    EXPECT_FALSE(frm->IRCPanel->isVisible());
    EXPECT_TRUE(frm->Taskbar->isVisible());
    frm->SetLayoutStyle(false);
    EXPECT_EQ(keys(), (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(frm->IRCPanel->isVisible());
    EXPECT_FALSE(frm->Taskbar->isVisible());
    EXPECT_TRUE(frm->kelvTools->isVisible());
}

TEST_F(MainWindow, TaskbarPlacementFollowsTheProfile)
{
    struct Case {
        int Value;
        TAlign Align;
        bool TopPanel;
    };
    // 7 is no place: the bar stays where the case before put it.
    for (const Case c : {Case{2, alLeft, false}, Case{7, alLeft, false}, Case{0, alTop, false},
                         Case{1, alBottom, true}, Case{3, alRight, false}}) {
        CurrentProfile()->WriteInteger("DISPLAY", "TaskBarBottom", c.Value);
        frm->ApplyTaskbarSettings();
        EXPECT_EQ(frm->Taskbar->Align(), c.Align) << c.Value;
        EXPECT_EQ(frm->TopPnl->isVisibleTo(frm.get()), c.TopPanel) << c.Value;
    }
}

TEST_F(MainWindow, TaskbarColoursAndLooksTakeTheSharedDefaults)
{
    // The same defaults the Taskbar page's "Default Colours" puts back.
    frm->ApplyTaskbarSettings();
    EXPECT_EQ(SwitchBarColoursOf(*frm->Taskbar), DefaultSwitchBarColours());
    EXPECT_TRUE(frm->Taskbar->Flat());
    EXPECT_TRUE(frm->Taskbar->HotTrack());
    EXPECT_TRUE(frm->Taskbar->DitherButtons());
    EXPECT_FALSE(frm->Taskbar->StretchButtons());
    CurrentProfile()->WriteInteger("TaskCols", "4", 123);
    CurrentProfile()->WriteBool("DISPLAY", "TaskbarFlat", false);
    CurrentProfile()->WriteBool("DISPLAY", "TaskStretch", true);
    frm->ApplyTaskbarSettings();
    TSwitchBarColours expected = DefaultSwitchBarColours();
    expected[4] = 123;
    EXPECT_EQ(SwitchBarColoursOf(*frm->Taskbar), expected);
    EXPECT_FALSE(frm->Taskbar->Flat());
    EXPECT_TRUE(frm->Taskbar->StretchButtons());
}


// ---- notify tree ---------------------------------------------------------------------

// What the notify list does when a reply moves an entry.
void SetOnline(TNotify* entry, bool online)
{
    entry->Online = online;
    NotifyTree()->ShowEntry(entry->Owner, entry, online ? 25 : 26);
}

TEST_F(MainWindow, NotifyTreeShowsEachSessionsUsersOnlineAndOffline)
{
    TNotifyList& list = *first->NotifyList;
    ASSERT_TRUE(list.AddNotify("alice", ""));
    ASSERT_TRUE(list.AddNotify("bob!*@example.org", "friend"));
    ASSERT_TRUE(second->NotifyList->AddNotify("carol", ""));
    SetOnline(list.FindNotify("alice"), true);
    Settle();
    // The session nodes were made before the hosts were set: they take the
    // session's host with the next change; the mask is not shown.
    SetOnline(second->NotifyList->FindNotify("carol"), false);
    ASSERT_EQ(frm->NotifyTree->topLevelItemCount(), 2);
    QTreeWidgetItem* alice = frm->NotifyNodeOf(list.FindNotify("alice"));
    QTreeWidgetItem* bob = frm->NotifyNodeOf(list.FindNotify("bob!*@example.org"));
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(alice->parent()->text(0), QStringLiteral("Connected"));
    EXPECT_EQ(bob->parent()->text(0), QStringLiteral("Offline"));
    EXPECT_EQ(bob->text(0), QStringLiteral("bob"));
    EXPECT_EQ(alice->parent()->parent()->text(0), QStringLiteral("irc.one.test"));
    EXPECT_EQ(frm->NotifyNodeOf(second->NotifyList->FindNotify("carol"))->parent()->parent()->text(0),
              QStringLiteral("irc.two.test"));
    // Off-line users read in the workspace colour, on-line ones in the tree's.
    EXPECT_EQ(bob->foreground(0).color(), platform::ColorToQColor(platform::clAppWorkSpace));
    EXPECT_EQ(alice->data(0, Qt::ForegroundRole), QVariant());
    // Going off line moves the node; the entry is found from its node.
    SetOnline(list.FindNotify("alice"), false);
    EXPECT_EQ(alice->parent()->text(0), QStringLiteral("Offline"));
    EXPECT_EQ(frm->NotifyEntryOf(alice), list.FindNotify("alice"));
    EXPECT_EQ(frm->NotifyEntryOf(alice->parent()), nullptr);

    // A session that goes takes its nodes along.
    StatusWindowOf(second)->close();
    Settle();
    EXPECT_EQ(frm->NotifyTree->topLevelItemCount(), 1);
}

TEST_F(MainWindow, NotifyMenuEnablesByNodeAndRemovesTheEntry)
{
    TNotifyList& list = *first->NotifyList;
    ASSERT_TRUE(list.AddNotify("alice", ""));
    ASSERT_TRUE(list.AddNotify("dave", ""));
    SetOnline(list.FindNotify("alice"), true);
    QTreeWidgetItem* alice = frm->NotifyNodeOf(list.FindNotify("alice"));
    QTreeWidgetItem* dave = frm->NotifyNodeOf(list.FindNotify("dave"));
    QTreeWidgetItem* sessionNode = alice->parent()->parent();
    auto enabled = [&](QTreeWidgetItem* node) {
        frm->NotifyTree->setCurrentItem(node);
        emit frm->MnuNotify->aboutToShow();
        std::string r;
        for (QAction* a : frm->MnuNotify->actions())
            if (!a->isSeparator())
                r += a->isEnabled() ? '1' : '0';
        return r;
    };
    // Private chat, DCC send, DCC chat, whois, add, edit, remove. The DCC
    // dialogs are not there yet: those entries stay disabled.
    EXPECT_EQ(enabled(alice), "1001111");
    EXPECT_EQ(enabled(dave), "0000111");
    EXPECT_EQ(enabled(sessionNode), "0000100");
    EXPECT_EQ(enabled(alice->parent()), "0000100");
    EXPECT_EQ(enabled(nullptr), "0000100");

    // Remove: the entry and its node go, and the stored list with them.
    enabled(dave);
    frm->findChild<QAction*>(QStringLiteral("NotifyRemove1"))->trigger();
    Settle();
    EXPECT_EQ(list.FindNotify("dave"), nullptr);
    EXPECT_EQ(list.Count(), 1);
    ASSERT_EQ(alice->parent()->parent()->childCount(), 2);
    int users = 0;
    for (int i = 0; i < 2; ++i)
        users += alice->parent()->parent()->child(i)->childCount();
    EXPECT_EQ(users, 1);
    EXPECT_EQ(QString::fromStdString(kvtest::ReadDataFile(root.path(), "Profiles/Default.dat")).count("dave"), 0);
}

TEST_F(MainWindow, NotifyDialogAddsAndEditsTheActiveSessionsEntries)
{
    StatusWindowOf(first)->BringUp();
    Settle();
    ASSERT_EQ(FindActiveServer(), first);
    auto stored = [&] {
        rtl::TIniFile ini(first->GetProfile()->GetFileName());
        return ini.ReadString("NotifyList", "0", "");
    };

    dialogtest::WhenModal<TFrmNotifyAdd>([](TFrmNotifyAdd* d) {
        EXPECT_EQ(d->windowTitle(), "Add User Notification");
        EXPECT_EQ(d->Label6->text(), "You can add a new IRC user to your notify list");
        EXPECT_FALSE(d->Button1->isEnabled());
        d->Edit3->setText("a friend");
        EXPECT_FALSE(d->Button1->isEnabled()) << "OK needs the nick";
        d->Edit1->setText("Addison!*@example.org");
        d->RzButtonEdit1->setText("/sounds/on.wav");
        d->Edit2->setChecked(true);
        d->Button1->click();
    });
    frm->findChild<QAction*>(QStringLiteral("NotifyAdd1"))->trigger();
    TNotify* entry = first->NotifyList->FindNotify("Addison!*@example.org");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(stored(), "Addison!*@example.org,True,a friend,/sounds/on.wav,");

    // Editing: the texts follow the mode, not the caption's words.
    frm->NotifyTree->setCurrentItem(frm->NotifyNodeOf(entry));
    kvtest::RecordingMessageBox boxes;
    dialogtest::WhenModal<TFrmNotifyAdd>([](TFrmNotifyAdd* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Addison!*@example.org Notification");
        EXPECT_EQ(d->Label6->text(), "You can change the properties of a user on your notify list");
        EXPECT_EQ(d->RzButtonEdit1->text(), "/sounds/on.wav");
        EXPECT_TRUE(d->Edit2->isChecked());
        d->Edit1->setText("addie");
        d->Edit2->setChecked(false);
        d->RzButtonEdit2->setText("/sounds/a,b.wav");
        d->Button1->click(); // refused: the comma would split the stored entry
        EXPECT_TRUE(d->isVisible());
        d->RzButtonEdit2->setText("/sounds/off.mid");
        d->Button1->click();
    });
    frm->findChild<QAction*>(QStringLiteral("NotifyEdit1"))->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_NE(boxes.Calls[0].Text.find("/sounds/a,b.wav"), std::string::npos);
    EXPECT_EQ(stored(), "addie,False,a friend,/sounds/on.wav,/sounds/off.mid");
    EXPECT_EQ(frm->NotifyNodeOf(entry)->text(0), "addie");
}

TEST_F(MainWindow, NotifyDoubleClickRunsTheProfilesCommandForOnlineUsersOnly)
{
    // (Disconnected, /nick takes the nick at once: the command shows which
    // session ran it and with what.)
    CurrentProfile()->WriteString("Perform", "OnNickDblClick", "/nick $nick");
    const std::string firstNick = first->Nick;
    const std::string secondNick = second->Nick;
    TNotifyList& list = *second->NotifyList;
    ASSERT_TRUE(list.AddNotify("erin", ""));
    ASSERT_TRUE(list.AddNotify("frank", ""));
    SetOnline(list.FindNotify("erin"), true);
    // The entry's session runs it, not the active one.
    BringUpStatusWindow(first);
    Settle();
    ScriptChan = "#stale";
    frm->NotifyTreeDblClick(frm->NotifyNodeOf(list.FindNotify("frank")));
    Settle();
    EXPECT_EQ(second->Nick, secondNick);
    frm->NotifyTreeDblClick(frm->NotifyNodeOf(list.FindNotify("erin")));
    Settle();
    EXPECT_EQ(second->Nick, "erin");
    EXPECT_EQ(first->Nick, firstNick);
    EXPECT_EQ(ScriptChan, "");
    EXPECT_EQ(ScriptUser, "erin");
    EXPECT_EQ(ScriptServer(), second);
    // Group and session nodes run nothing.
    frm->NotifyTreeDblClick(frm->NotifyNodeOf(list.FindNotify("erin"))->parent());
    EXPECT_EQ(second->Nick, "erin");
}

TEST_F(MainWindow, BothTreesDrawTheActiveSessionBold)
{
    ASSERT_TRUE(first->NotifyList->AddNotify("alice", ""));
    ASSERT_TRUE(second->NotifyList->AddNotify("bob", ""));
    TWindow* chan = Channel(second, "#beta");
    chan->Show();
    Settle();
    ASSERT_EQ(FindActiveServer(), second);
    EXPECT_TRUE(frm->NodeIsBold(frm->IRCTree, TreeNodeOf(second)));
    EXPECT_FALSE(frm->NodeIsBold(frm->IRCTree, TreeNodeOf(first)));
    EXPECT_FALSE(frm->NodeIsBold(frm->IRCTree, chan->Node)); // only the session's own node
    QTreeWidgetItem* bobSession = frm->NotifyNodeOf(second->NotifyList->FindNotify("bob"))->parent()->parent();
    QTreeWidgetItem* aliceSession = frm->NotifyNodeOf(first->NotifyList->FindNotify("alice"))->parent()->parent();
    EXPECT_TRUE(frm->NodeIsBold(frm->NotifyTree, bobSession));
    EXPECT_FALSE(frm->NodeIsBold(frm->NotifyTree, aliceSession));
    BringUpStatusWindow(first);
    Settle();
    EXPECT_TRUE(frm->NodeIsBold(frm->IRCTree, TreeNodeOf(first)));
    EXPECT_TRUE(frm->NodeIsBold(frm->NotifyTree, aliceSession));
    EXPECT_FALSE(frm->NodeIsBold(frm->NotifyTree, bobSession));
    // The trees draw it: the delegate's font of the active session's row.
    QStyleOptionViewItem option;
    option.initFrom(frm->IRCTree);
    const QModelIndex index = frm->IRCTree->model()->index(frm->IRCTree->indexOfTopLevelItem(TreeNodeOf(first)), 0);
    const QSize bold = frm->IRCTree->itemDelegate()->sizeHint(option, index);
    TreeNodeOf(first)->setText(0, TreeNodeOf(second)->text(0));
    const QModelIndex other = frm->IRCTree->model()->index(frm->IRCTree->indexOfTopLevelItem(TreeNodeOf(second)), 0);
    EXPECT_GE(bold.width(), frm->IRCTree->itemDelegate()->sizeHint(option, other).width());
}

// ---- the keyboard, sizes and states of chat windows ------------------------------------

// Every road that opens or activates a chat window gives the keyboard to its
// input line, wherever it was before: typed text lands there.
TEST_F(MainWindow, ChatWindowsThatComeUpTakeTheKeyboardToTheirInputLine)
{
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get(), kvtest::kWaitCap));
    TWindow* alpha = Channel(first, "#alpha");
    Settle();
    auto* alphaForm = qobject_cast<TFrmChannel*>(alpha->Form.data());
    ASSERT_NE(alphaForm, nullptr);
    TWindow* bob = nullptr;
    struct Road {
        const char* what;
        std::function<QWidget*()> focusBefore;
        std::function<TFtmIRC*()> take;
    };
    const auto tree = [&]() -> QWidget* { return frm->IRCTree; };
    const Road roads[] = {
        {"the names of a joined channel", tree,
         [&] {
             TWindow* beta = Channel(first, "#beta");
             SessionWindows()->FillNickList(beta); // the end of its names
             return beta->Form.data();
         }},
        {"/query", tree,
         [&] {
             SessionWindows()->ShowQueryWindow(first, "bob", "bob", true);
             bob = first->Windows->FindWindow("bob");
             return bob ? bob->Form.data() : nullptr;
         }},
        {"a DCC chat", tree,
         [&] {
             TWindow* chat = TWindow::CreateDCCChat(first->Windows);
             chat->Name = chat->Nick = "carol";
             chat->Setup(true);
             chat->Show();
             return chat->Form.data();
         }},
        {"the switch bar, from the nick list of another window",
         [&]() -> QWidget* {
             alpha->Show();
             Settle();
             alphaForm->NickList->setFocus();
             return alphaForm->NickList;
         },
         [&] {
             Click(ButtonOf(bob), Qt::LeftButton);
             return bob->Form.data();
         }},
        {"the switch bar, back to the window last left in its nick list",
         [&]() -> QWidget* { return bob->Form->EdtCommand; },
         [&] {
             Click(ButtonOf(alpha), Qt::LeftButton);
             return alpha->Form.data();
         }},
        {"the tree", tree,
         [&] {
             const QRect item = frm->IRCTree->visualItemRect(bob->Node);
             QTest::mouseClick(frm->IRCTree->viewport(), Qt::LeftButton, {}, item.center());
             return bob->Form.data();
         }},
        {"the switch bar to the status window", tree,
         [&] {
             Click(ButtonOf(first), Qt::LeftButton);
             return static_cast<TFtmIRC*>(StatusWindowOf(first));
         }},
    };
    for (const Road& road : roads) {
        QWidget* before = road.focusBefore();
        before->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), before) << road.what;
        TFtmIRC* form = road.take();
        Settle();
        ASSERT_NE(form, nullptr) << road.what;
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, form->EdtCommand) << road.what << ": the keyboard is in "
                                           << (focus ? focus->metaObject()->className() : "nothing");
        form->EdtCommand->SetText("");
        if (focus)
            QTest::keyClicks(focus, QStringLiteral("typed"));
        EXPECT_EQ(form->EdtCommand->Text(), "typed") << road.what;
    }
}

// A new chat window opens at a size to read in (the status window too,
// made before the main window had its size), and maximised while the
// active one is; closing a maximised window leaves the next maximised.
// New settings reach open transfer windows too: each takes the application
// font of its session's profile, when that font is installed.
TEST_F(MainWindow, NewSettingsGiveTransferWindowsTheApplicationFont)
{
    TDccSocket dcc(first, dkGet, "bob");
    dcc.FileName = "f.txt";
    auto* file = new TFrmDCCFile(first, &dcc, nullptr);
    QMdiSubWindow* sub = frm->MDIArea->addSubWindow(file);
    sub->show();
    Settle();
    const std::string before = file->font().family().toStdString();
    ASSERT_NE(before, "DejaVu Serif");
    const auto applied = [&](const char* name) {
        CurrentProfile()->WriteString("Display", "AppFont", name);
        rtl::Application.PostMessage(frm.get(), UM_OPTIONSCHANGED);
        Settle();
        return file->font().family().toStdString();
    };
    EXPECT_EQ(applied("No Such Font Anywhere"), before) << "a font that is not installed changes nothing";
    EXPECT_EQ(applied("DejaVu Serif"), "DejaVu Serif");
    delete sub; // before the transfer it shows
}

// "&More Help" lists the text files and help pages beside the program, and
// each entry opens its file.
TEST_F(MainWindow, MoreHelpEntriesOpenTheirFiles)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral("kv-more-help-%1.txt").arg(QCoreApplication::applicationPid());
    QFile file(dir + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    kvtest::RecordingLauncher launcher;
    const kvtest::LauncherInstall install(launcher);
    emit frm->Help1->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* a : frm->MoreHelp1->actions())
        if (a->text() == name)
            entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    file.remove();
    ASSERT_EQ(launcher.Files.size(), 1U);
    EXPECT_EQ(launcher.Files[0], (dir + "/" + name).toStdString());
    EXPECT_TRUE(launcher.URLs.empty());
}

// The favourites drop-down: the profile's [ChanFolder] entries, sorted,
// captioned by their fields; without any, the drop-down's own ten.
TEST_F(MainWindow, FavouritesDropDownListsTheProfilesEntriesOrItsOwn)
{
    ASSERT_NE(FindActiveServer(), nullptr);
    const auto captions = [&] {
        emit frm->Favorites->aboutToShow();
        std::vector<std::string> r;
        for (QAction* a : frm->Favorites->actions())
            r.push_back(a->text().toStdString());
        return r;
    };
    EXPECT_EQ(captions(), (std::vector<std::string>{
                              "#AllNiteCafe", "#CyberCafe", "#CyberChat", "#DivX: Online Movie Trading",
                              "#Help: General Help", "#Kelvarn: Kelvarn Support", "#Linux: Linux OS Chat",
                              "#New2IRC: Newbie Help", "#Windows: Microsoft Windows Chat", "#qt: Qt Programming Help"}));

    struct Entry {
        const char* Key;
        const char* Value;
    };
    for (const Entry e : {Entry{"0", "#b|Bee chat|EFNet"}, Entry{"1", "#a"}, Entry{"2", "#c||"},
                          Entry{"3", "#d|too|many|fields"}, Entry{"4", "#e|Two fields"}})
        CurrentProfile()->WriteString("ChanFolder", e.Key, e.Value);
    EXPECT_EQ(captions(), (std::vector<std::string>{"#a", "#b: Bee chat", "#c", "#e: Two fields"}));
}

TEST_F(MainWindow, NewWindowsOpenLargeAndClosingOneKeepsTheOthersMaximised)
{
    const auto frameOf = [](QWidget* form) { return qobject_cast<QMdiSubWindow*>(form->parentWidget()); };
    const QSize area = frm->MDIArea->viewport()->size();
    TWindow* alpha = Channel(first, "#alpha");
    SessionWindows()->FillNickList(alpha); // the end of its names brings it up
    Settle();
    for (QWidget* form : {static_cast<QWidget*>(StatusWindowOf(first)), static_cast<QWidget*>(alpha->Form.data())}) {
        QMdiSubWindow* frame = frameOf(form);
        ASSERT_NE(frame, nullptr);
        EXPECT_GE(frame->width(), area.width() * 2 / 3) << form->windowTitle().toStdString();
        EXPECT_GE(frame->height(), area.height() * 2 / 3) << form->windowTitle().toStdString();
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(frame->geometry())) << form->windowTitle().toStdString();
    }
    EXPECT_NE(frameOf(alpha->Form)->pos(), frameOf(StatusWindowOf(first))->pos());
    EXPECT_TRUE(frm->grab().save(QString::fromStdString(std::string(KV_BUILD_DIR) + "/main-window-new.png")));

    frameOf(alpha->Form)->showMaximized();
    Settle();
    TWindow* bob = Query(first, "bob");
    Settle();
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(frm->ActiveChild(), bob->Form.data());
    EXPECT_TRUE(frameOf(bob->Form)->isMaximized());
    bob->Form->close();
    Settle();
    QMdiSubWindow* next = frm->MDIArea->activeSubWindow();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isMaximized()) << next->windowTitle().toStdString();
    EXPECT_TRUE(frm->grab().save(QString::fromStdString(std::string(KV_BUILD_DIR) + "/main-window-maximised.png")));
}

// ---- input-line menu -----------------------------------------------------------------

TEST_F(MainWindow, FingerCommandAndMenuOpenTheFingerWindow)
{
    ExecuteCommand(first, "/finger bob@no-such-host.invalid");
    QPointer<TFrmFinger> asked = FrmFinger.data();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->Address->currentText(), "bob@no-such-host.invalid");
    EXPECT_TRUE(kvtest::WaitFor([&] { return !asked->Busy(); }));
    frm->findChild<QAction*>(QStringLiteral("Finger1"))->trigger();
    ASSERT_NE(FrmFinger, nullptr);
    EXPECT_NE(FrmFinger.data(), asked.data()) << "each opening makes a window of its own";
    EXPECT_FALSE(FrmFinger->Busy());
    FrmFinger->close();
    asked->close();
    Settle();
}

TEST_F(MainWindow, TheCommandLineHistoryWindowGoesWithItsChatWindow)
{
    TFtmIRC* form = Query(first, "bob")->Form;
    ASSERT_NE(form, nullptr);
    QPointer<TFrmCommandLineHistory> history = ShowCommandLineHistory(form);
    EXPECT_EQ(history->windowTitle(), "bob Command Line History");
    EXPECT_EQ(history->mCmdLine->Lines.Count(), 0);
    form->close();
    Settle();
    EXPECT_EQ(history, nullptr);
    EXPECT_EQ(FrmCommandLineHistory, nullptr);
}

TEST_F(MainWindow, InputLineMenuFollowsTheLastChatWindow)
{
    TWindow* chan = Channel(first, "#alpha");
    chan->Show();
    Settle();
    TFtmIRC* form = chan->Form;
    ASSERT_EQ(frm->LastChatWindow(), form);
    ASSERT_EQ(MainWindowLink()->EdtMenu(), frm->EdtMenu);
    auto state = [&] {
        emit frm->EdtMenu->aboutToShow();
        std::string r;
        for (const char* name : {"Undo1", "Cut1", "Copy1", "Paste1", "Delete1", "SelectAll1", "ViewTextHistory1",
                                 "ClearTextHistory1"})
            r += frm->EdtMenu->findChild<QAction*>(QString::fromLatin1(name))->isEnabled() ? '1' : '0';
        return r;
    };
    auto act = [&](const char* name) { frm->EdtMenu->findChild<QAction*>(QString::fromLatin1(name))->trigger(); };
    QApplication::clipboard()->clear();
    form->EdtCommand->SetText("");
    form->EdtCommand->document()->clearUndoRedoStacks();
    EXPECT_EQ(state(), "00000000");

    form->EdtCommand->setFocus();
    QTest::keyClicks(form->EdtCommand, QStringLiteral("hello world"));
    ASSERT_EQ(form->EdtCommand->Text(), "hello world");
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    EXPECT_EQ(state(), "10010100");
    act("SelectAll1");
    EXPECT_EQ(state(), "11111000"); // all selected: nothing more to select
    act("Copy1");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello world"));
    act("Delete1");
    EXPECT_EQ(form->EdtCommand->Text(), "");
    act("Undo1");
    EXPECT_EQ(form->EdtCommand->Text(), "hello world");

    // The typed-line history: shown oldest first in a window of its own
    // (which goes with the chat window), then cleared with its position.
    form->AddToHistory("one");
    form->AddToHistory("two");
    form->HistoryIndex = 1;
    EXPECT_EQ(state().substr(6), "11");
    act("ViewTextHistory1");
    QPointer<TFrmCommandLineHistory> history = FrmCommandLineHistory.data();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->windowTitle(), "#alpha Command Line History");
    ASSERT_EQ(history->mCmdLine->Lines.Count(), 2);
    EXPECT_EQ(history->mCmdLine->Lines.GetLines(0).Text(), "one");
    EXPECT_EQ(history->mCmdLine->Lines.GetLines(1).Text(), "two");
    EXPECT_TRUE(history->isVisible());
    history->grab().save("command-line-history.png");
    history->close();
    Settle();
    EXPECT_EQ(history, nullptr);
    EXPECT_EQ(FrmCommandLineHistory, nullptr);
    act("ViewTextHistory1");
    ASSERT_NE(FrmCommandLineHistory, nullptr);
    act("ClearTextHistory1");
    EXPECT_EQ(form->History.Count(), 0);
    EXPECT_EQ(form->HistoryIndex, 0);

    // Smart paste: checked by the session's profile and toggled there; the
    // input line keeps what was typed.
    QAction* smart = frm->EdtMenu->findChild<QAction*>(QStringLiteral("SmartPaste1"));
    CurrentProfile()->WriteBool("Extras", "SmartPaste", true);
    form->EdtCommand->SetText("typed");
    state();
    EXPECT_TRUE(smart->isVisible());
    EXPECT_TRUE(smart->isChecked());
    smart->trigger();
    EXPECT_FALSE(CurrentProfile()->ReadKeyBool("Extras", "SmartPaste"));
    EXPECT_EQ(form->EdtCommand->Text(), "typed");
    state();
    EXPECT_FALSE(smart->isChecked());
    // Hidden for a status window.
    BringUpStatusWindow(first);
    Settle();
    ASSERT_EQ(frm->LastChatWindow(), StatusWindowOf(first));
    state();
    EXPECT_FALSE(smart->isVisible());
}

// A script host that records the events fired.
class RecordingScriptHost : public IScriptHost {
public:
    RecordingScriptHost() : previous_(SetScriptHost(this)) {}
    ~RecordingScriptHost() override { SetScriptHost(previous_); }
    uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args) override
    {
        OwnScriptArgs(Args);
        Fired.emplace_back(Name, std::move(Args));
        return 0;
    }
    bool HasScriptProcedure(std::string_view) override { return true; }
    bool LoadScript(const std::string&, bool, bool) override { return false; }
    std::vector<std::pair<std::string, TScriptArgs>> Fired;
    // The arguments of each event Name fired.
    std::vector<TScriptArgs> ArgsOf(const std::string& Name) const
    {
        std::vector<TScriptArgs> r;
        for (const auto& [name, args] : Fired)
            if (name == Name)
                r.push_back(args);
        return r;
    }

private:
    IScriptHost* previous_;
};

TEST_F(MainWindow, ScriptMenuItemRunsTheProcedureItsHintNames)
{
    TWindow* chan = Channel(first, "#alpha");
    chan->Show();
    Settle();
    RecordingScriptHost host;
    QAction item(QStringLiteral("Greet"));
    item.setToolTip(QStringLiteral("GreetAll"));
    frm->kelvTools->setFocus();
    frm->ScriptMenuItemClick(&item);
    auto greets = [&] {
        std::vector<TScriptArgs> r;
        for (const auto& [name, args] : host.Fired)
            if (name == "GreetAll")
                r.push_back(args);
        return r;
    };
    ASSERT_EQ(greets().size(), 1u);
    ASSERT_EQ(greets()[0].size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(greets()[0][0]));
    // Afterwards the channel's input line has the focus.
    EXPECT_EQ(QApplication::focusWidget(), chan->Form->EdtCommand);
    // An item without a hint runs nothing.
    item.setToolTip(QString());
    frm->ScriptMenuItemClick(&item);
    EXPECT_EQ(greets().size(), 1u);
    for (const auto& fired : host.Fired)
        EXPECT_FALSE(fired.first.empty());
}

// The window a script is told of is one its window functions find again;
// each script pop-up names itself as it opens.
TEST_F(MainWindow, ScriptsHearOfTheActiveWindowAndOfEachPopup)
{
    TWindow* chan = Channel(first, "#alpha");
    TWindow* query = Query(second, "bob");
    ASSERT_TRUE(query && query->Form);
    Settle();
    RecordingScriptHost host;
    const auto changes = [&] {
        std::vector<TScriptArgs> r;
        for (const auto& [name, args] : host.Fired)
            if (name == "OnActiveFormChange")
                r.push_back(args);
        return r;
    };
    struct Row {
        TWindow* window;
        TServer* server;
        std::string name;
    };
    for (const Row& r : {Row{chan, first, "#alpha"}, Row{query, second, "bob"}}) {
        host.Fired.clear();
        r.window->Show();
        Settle();
        ASSERT_EQ(frm->ActiveChild(), r.window->Form.data()) << r.name;
        const std::vector<TScriptArgs> fired = changes();
        ASSERT_FALSE(fired.empty()) << r.name;
        const TScriptArgs& a = fired.back();
        ASSERT_EQ(a.size(), 5u);
        EXPECT_EQ(std::get<int32_t>(a[0]), r.server->Handle()) << r.name;
        const int32_t handle = std::get<int32_t>(a[1]);
        EXPECT_EQ(kelvscript::WindowOfHandle(handle), r.window->Form.data()) << r.name;
        EXPECT_EQ(std::get<std::string>(a[2]), r.name);
        EXPECT_EQ(std::get<std::string>(a[3]), kelvscript::GetWindowText(handle)) << r.name;
        EXPECT_EQ(std::get<int32_t>(a[4]), 0);
    }

    const std::pair<QMenu*, int32_t> popups[] = {{frm->ChanPopup, 1002}, {frm->NickPopup, 1003},
                                                 {frm->QueryPopup, 1004}, {frm->DCCPopup, 1005},
                                                 {frm->StatusPopup, 1006}};
    for (const auto& [menu, tag] : popups) {
        host.Fired.clear();
        Q_EMIT menu->aboutToShow();
        ASSERT_EQ(host.Fired.size(), 1u) << tag;
        EXPECT_EQ(host.Fired[0].first, "OnMenuPopup");
        EXPECT_EQ(host.Fired[0].second, (TScriptArgs{int32_t(tag)}));
        EXPECT_EQ(menu->property("Tag").toInt(), tag);
    }
}

// A channel's completed join reaches the script from the posted message,
// with the session and the channel's name.
TEST_F(MainWindow, ACompletedJoinTellsTheScriptItsSessionAndChannel)
{
    Channel(second, "#beta");
    Settle();
    RecordingScriptHost host;
    PostSessionMessage(UM_JOINED, second, "#beta");
    Settle();
    EXPECT_EQ(host.ArgsOf("OnJoined"), (std::vector<TScriptArgs>{{second->Handle(), std::string("#beta")}}));
}

// A channel parted before its posted join is handled is no join: the
// script hears nothing of it, and the channel still joined does.
TEST_F(MainWindow, AJoinPartedBeforeItsMessageTellsTheScriptNothing)
{
    Channel(second, "#gone");
    Channel(second, "#kept");
    Settle();
    RecordingScriptHost host;
    PostSessionMessage(UM_JOINED, second, "#gone");
    PostSessionMessage(UM_JOINED, second, "#kept");
    AllServers->HandleOwnPart(second, "#gone");
    ASSERT_EQ(second->Channels->FindChannel("#gone"), nullptr);
    Settle();
    EXPECT_EQ(host.ArgsOf("OnJoined"), (std::vector<TScriptArgs>{{second->Handle(), std::string("#kept")}}));
}

// Applying the settings gives every DCC file window, docked or floating,
// the font its session's profile names, and leaves it when none is named.
TEST_F(MainWindow, DccFileWindowsTakeTheirSessionsFontWhenSettingsApply)
{
    TDccSocket dcc(nullptr, dkGet, "bob");
    dcc.FileName = "f";
    QPointer<TFrmDCCFile> docked = new TFrmDCCFile(first, &dcc, nullptr);
    ASSERT_NE(MainWindowLink()->AddToArea(docked), nullptr);
    TFrmDCCFile floating(first, &dcc, nullptr);
    floating.show();
    Settle();
    ASSERT_EQ(AllDccFileWindows().size(), 2u);
    for (const auto& [stored, shown] : {std::pair{"DejaVu Serif", "DejaVu Serif"}, std::pair{"", "DejaVu Serif"},
                                        std::pair{"DejaVu Sans Mono", "DejaVu Sans Mono"}}) {
        first->GetProfile()->WriteString("Display", "AppFont", stored);
        frm->ApplyDisplaySettings();
        EXPECT_EQ(docked->font().family().toStdString(), shown) << stored;
        EXPECT_EQ(floating.font().family().toStdString(), shown) << stored;
    }
    delete docked.data();
}

// ---- status bar and toolbar hints ------------------------------------------------------

TEST_F(MainWindow, HintsWithoutALoggedOnSession)
{
    BringUpStatusWindow(first);
    Settle();
    auto enter = [&](const char* name) {
        auto* b = frm->findChild<QToolButton*>(QString::fromLatin1(name));
        QEvent e(QEvent::Enter);
        QApplication::sendEvent(b, &e);
        return b->toolTip().toStdString();
    };
    EXPECT_EQ(enter("BtnDisconnect"), "Disconnect from IRC Server");
    EXPECT_EQ(enter("BtnScript"), "Load Script Editor");
    {
        RecordingScriptHost host;
        CurrentProfile()->WriteKey(kScriptFile, "/somewhere/scripts/kelvarn.ops");
        EXPECT_EQ(enter("BtnScript"), "Edit kelvarn.ops");
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), frm->Status->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frm->Status, &move);
    EXPECT_EQ(frm->Status->toolTip(), QString());
}

TEST_F(MainWindow, NickBoxOverTheNickPaneComesAndGoes)
{
    TWindow* chan = Channel(first, "#alpha");
    chan->Show();
    Settle();
    frm->StatusNick->setText(QStringLiteral("tester"));
    QTest::mouseDClick(frm->StatusNick, Qt::LeftButton);
    Settle();
    QLineEdit* box = frm->NickEdit();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("tester"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("tester"));
    EXPECT_EQ(box->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(box->geometry(), frm->StatusNick->geometry().adjusted(2, 2, -2, -2));
    EXPECT_EQ(box->font(), frm->StatusNick->font());
    // A second double click makes no second box.
    frm->StatusNickDblClick();
    EXPECT_EQ(frm->NickEdit(), box);
    // Enter (disconnected: nothing can be sent) frees it and the input
    // line gets the focus.
    const QPointer<QLineEdit> gone(box);
    QTest::keyClick(box, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(frm->NickEdit(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), chan->Form->EdtCommand);
    // Leaving the box frees it as well.
    frm->StatusNickDblClick();
    const QPointer<QLineEdit> left(frm->NickEdit());
    ASSERT_FALSE(left.isNull());
    chan->Form->EdtCommand->setFocus();
    Settle();
    EXPECT_TRUE(left.isNull());
}

// ---- what a user sees of the active window and of the sessions ----------------------

// The server tree's current node follows the active window, whichever road
// brought it up.
TEST_F(MainWindow, TheServerTreeMarksTheActiveWindow)
{
    TWindow* alpha = Channel(first, "#alpha");
    TWindow* bob = Query(second, "bob");
    Settle();
    const std::vector<std::pair<const char*, std::function<QTreeWidgetItem*()>>> roads = {
        {"a channel", [&] { alpha->Show(); return alpha->Node; }},
        {"a query of the other session", [&] { bob->Show(); return bob->Node; }},
        {"a status window", [&] { BringUpStatusWindow(first); return TreeNodeOf(first); }},
        {"the switch bar", [&] { Click(ButtonOf(alpha), Qt::LeftButton); return alpha->Node; }},
    };
    for (const auto& [what, bringUp] : roads) {
        QTreeWidgetItem* expected = bringUp();
        Settle();
        ASSERT_NE(expected, nullptr) << what;
        EXPECT_EQ(frm->IRCTree->currentItem(), expected) << what;
    }
}

// Each session's group in the notify tree reads its server, before any
// entry and after the host changes.
TEST_F(MainWindow, NotifyGroupsAreNamedByTheirSessions)
{
    auto names = [&] {
        std::multiset<std::string> r;
        for (int i = 0; i < frm->NotifyTree->topLevelItemCount(); ++i)
            r.insert(frm->NotifyTree->topLevelItem(i)->text(0).toStdString());
        return r;
    };
    // Both sessions were made from the profile's server.
    EXPECT_EQ(names(), (std::multiset<std::string>{"127.0.0.1", "127.0.0.1"}));
    AllServers->UpdateServerCaption(first);
    AllServers->UpdateServerCaption(second);
    EXPECT_EQ(names(), (std::multiset<std::string>{"irc.one.test", "irc.two.test"}));
}

// A query and a DCC chat with one nick: on the main window's switch bar, at
// the default button width and font, both buttons show the nick whole and
// they read apart.
TEST_F(MainWindow, AQueryAndADccChatWithOneNickHaveButtonsThatReadApart)
{
    TWindow* query = Query(first, "carol");
    TWindow* chat = TWindow::CreateDCCChat(first->Windows);
    chat->Name = chat->Nick = "carol";
    chat->Setup(true);
    chat->Show();
    Settle();
    PSwitchButton q = ButtonOf(query);
    PSwitchButton c = ButtonOf(chat);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(frm->Taskbar->StretchButtons());
    EXPECT_EQ(c->ButtonRect.Width(), 88);
    EXPECT_EQ(q->Shown, "carol");
    EXPECT_EQ(c->Shown, "=carol");
    EXPECT_FALSE(c->Truncated);
    EXPECT_EQ(chat->Form->windowTitle().toStdString(), "Chat With carol");
    ASSERT_TRUE(frm->Taskbar->grab().save(QStringLiteral(KV_BUILD_DIR "/switchbar-query-and-chat.png")));
}

// Ctrl+K: the colour picker stands by the input line as a tool window of
// the chat window's own window, with no minimise or maximise button.
TEST_F(MainWindow, TheColourPickerIsAToolWindowByTheInputLine)
{
    TWindow* alpha = Channel(first, "#alpha");
    alpha->Show();
    Settle();
    TFtmIRC* form = alpha->Form;
    QTest::keyClick(form->EdtCommand, Qt::Key_K, Qt::ControlModifier);
    Settle();
    TKColorSelector* picker = MainWindowLink()->KColorSelector();
    ASSERT_TRUE(picker->Visible());
    TKColorSelectorFrm* w = picker->Form();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_EQ(w->parentWidget(), form->window());
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const QPoint line = form->EdtCommand->mapToGlobal(QPoint(0, 0));
    EXPECT_LE(w->geometry().bottom(), line.y());
    EXPECT_GE(w->geometry().bottom(), line.y() - 10);
    EXPECT_NEAR(w->geometry().left(), line.x(), 10);
    picker->SetVisible(false);
}

// With no program to open a page or file, each road that opens one says so
// in the active window. The desktop's opener is a stand-in here: a script
// named xdg-open that ends as the real one does when it finds no browser.
TEST_F(MainWindow, WhatTheDesktopCannotOpenIsToldInTheActiveWindow)
{
    QTemporaryDir bin;
    kvtest::WriteDataFile(bin.path(), "xdg-open", "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(bin.filePath("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    kvtest::WriteDataFile(root.path(), "kelvarn.html", "<html></html>");
    const std::string help = HelpFile;
    HelpFile = root.filePath("kelvarn.html").toStdString();

    TWindow* alpha = Channel(first, "#alpha");
    alpha->Show();
    Settle();
    TFtmIRC* form = alpha->Form;
    auto lines = [&] {
        std::string r;
        for (int i = 0; i < form->Viewer->Lines.Count(); ++i)
            r += form->Viewer->Lines[i].Text() + "\n";
        return r;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"/help", [&] { form->EdtCommand->SetText("/help"); QTest::keyClick(form->EdtCommand, Qt::Key_Return); }},
        {"F1", [&] { QTest::keyClick(form->EdtCommand, Qt::Key_F1); }},
        {"a web address", [&] { OpenURL("http://example.org/"); }},
    };
    for (const auto& [what, open] : roads) {
        form->Viewer->Lines.Clear();
        open();
        EXPECT_TRUE(kvtest::WaitFor([&] { return lines().find("* Could not open ") != std::string::npos; }, 60000))
            << what << "\n" << lines();
        EXPECT_NE(lines().find(": no program to open it was found"), std::string::npos) << what << "\n" << lines();
    }
    HelpFile = help;
    qputenv("PATH", path);
}

} // namespace
