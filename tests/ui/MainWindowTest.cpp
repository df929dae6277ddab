// The main window on the offscreen platform with sessions that are not
// connected: the rejoin lines, the Window menu, the switch bar's click,
// right click and hover, the tray rules through the tray seam, the
// exception handler; and the join dialog, links window and about box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmAboutSource.h"
#include "dialogs/FrmJoinChannel.h"
#include "dialogs/frmLinksSource.h"
#include "rtl/Application.h"
#include "rtl/Classes.h"
#include "support/ClientProcess.h"
#include "support/RecordingOutput.h"
#include "ui/ChatWindows.h"
#include "ui/FrmKelvarnSource.h"
#include "ui/IRCWindows.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "ui/ServerControl.h"
#include "ui/gconsole.h"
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
    EXPECT_EQ(frm->ActiveChild(), first->StatusWindow);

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
    const TLinesList& lines = first->StatusWindow->Viewer->Lines;
    ASSERT_GT(lines.Count(), 0);
    EXPECT_NE(lines.GetLines(lines.Count() - 1).Text().find("* second failure"), std::string::npos);
}

TEST_F(MainWindow, MenusOfLaterDialogsArePresentAndDisabled)
{
    for (const char* name : {"Options1", "DCCSendFile1", "DCCChat1", "ListChannels1", "URLCatcher1", "Finger1",
                             "ScriptEditor1"}) {
        auto* a = frm->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
    for (const char* name : {"Connect1", "Disconnect1", "Server1", "JoinChannel1", "FavouriteChannels1", "Tile1",
                             "Cascade1", "About1", "Exit1"}) {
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

} // namespace
