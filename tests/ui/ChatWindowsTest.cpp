// The chat windows on the offscreen platform, docked in a real MDI area:
// words under the pointer, log names from hostile channel and nick names,
// positions in [Windows], docking and floating, the system menu and its
// ids, roll-up, activity colours of nodes and buttons, the URL menu and
// how URLs reach a browser, favourites, completion in queries and the
// double-click commands of the channel window.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/Channels.h"
#include "core/SessionTestSupport.h"
#include "core/URLList.h"
#include "platform/Launcher.h"
#include "rtl/Text.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "ui/IRCEdit.h"
#include "ui/KNickList.h"
#include "ui/ScriptContext.h"
#include "ui/SessionWidgets.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

using wintest::Settle;

// Yields an empty string when the file cannot be opened, so a log that was never written fails the
// caller's search for its text instead of stopping the test.
std::string ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Chat windows over one session with a profile, docked into an MDI area
// that the test link hands out as the main window's.
class ChatWindows : public ::testing::Test, public wintest::WindowsFixture {
protected:
    // The extra text follows the [IRC] lines directly, so it may add keys to that section or open
    // sections of its own. The MDI area is handed to the link before the session is added, because
    // windows made after that look there for a place to dock.
    explicit ChatWindows(const std::string& extra = "")
        : profile_("[IRC]\r\nnick=me\r\nserver=irc.server.test\r\n" + extra)
    {
        // Qt reports a child as visible only when its ancestors are shown too, so the isVisible()
        // checks on docked frames need the area itself on screen.
        Area.resize(900, 600);
        Area.show();
        Link.SetMdiArea(&Area);
        // LogsFolder is a global, so its value is kept for the destructor to put back. The new
        // folder ends in a slash, which the log checks count on when they compare it with a path's
        // folder plus "/".
        savedLogs_ = LogsFolder;
        LogsFolder = logs_.path().toStdString() + "/";
        s = AddSession("irc.server.test");
        // The session works on the fixture's own profile, so what a test writes through Profile()
        // is what the windows read afterwards.
        s->SetProfile(&profile_.Profile);
    }
    ~ChatWindows() override
    {
        // The sessions go first, while the area, the profile and the temporary log folder still
        // exist: members are destroyed only after this body has run. LogsFolder is put back last,
        // so that closing windows still see the temporary folder.
        List.reset();
        Settle();
        LogsFolder = savedLogs_;
    }
    TUserProfile& Profile() { return profile_.Profile; }
    // Returns the form of a channel window that is set up but not yet brought up. Tests that also
    // need the TWindow, for its button, node or member list, call AddChannel themselves.
    TFtmIRC* Channel(const std::string& name)
    {
        TWindow* w = AddChannel(s, name);
        w->Setup(true);
        return w->Form;
    }

    QMdiArea Area;
    TServer* s = nullptr;

private:
    kvtest::TempProfile profile_;
    QTemporaryDir logs_;
    std::string savedLogs_;
};

TEST(ChatWords, CleanUpsOfWordsUnderThePointer)
{
    struct Case {
        const char* Word;
        bool Channel;
        const char* Joined; // what a double click joins
    };
    // Looking like a channel and yielding one to join are separate answers: "#" passes the first
    // check but joins nothing. A leading mode sign is dropped ("@#kv" gives "#kv"), and so is a
    // trailing plus ("+#v+" gives "#v"). A comma, a colon or a bell character ends the name, so
    // "#x,0" gives "#x".
    const Case cases[] = {
        {"#kv", true, "#kv"},       {"@#kv", true, "#kv"},      {"#x,0", true, "#x"},
        {"#a,#b", true, "#a"},      {"&local", true, "&local"}, {"+#v+", true, "#v"},
        {"#", true, ""},            {"kv", false, ""},          {"#a:b", true, "#a"},
        {"#bell\x07x", true, "#bell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(LooksLikeChannel(c.Word), c.Channel);
        EXPECT_EQ(ChannelOfWord(c.Word), c.Joined);
    }
    EXPECT_EQ(StripURLDelimiters("(http://a.com)"), "http://a.com");
    EXPECT_EQ(StripURLQuotes("\"http://a.com\""), "http://a.com");
    EXPECT_EQ(StripQuoteChars("'www.a.com'"), "www.a.com");
    EXPECT_EQ(StripModeChars("@nick+"), "nick");
}

// ---- logs ---------------------------------------------------------------------

class ChatLogs : public ChatWindows {
protected:
    // Logging is switched on for each kind of window through its own section. Code stripping is
    // turned off for the status window alone, so the other kinds must still write their lines
    // without codes.
    ChatLogs()
        : ChatWindows("[DEF_CHAN]\r\nLogging=1\r\n[DEF_QUERY]\r\nLogging=1\r\n[DEF_CHAT]\r\nLogging=1\r\n"
                      "[Status]\r\nLogging=1\r\nStripCodes=0\r\n")
    {
    }
    // The window's log sits directly in the logs folder, under a name a
    // file system takes, and receives the window's lines.
    void ExpectLogInFolder(TFtmIRC* form, const std::string& expectedName)
    {
        const std::string path = form->Viewer->LogFileName();
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on with
        // its next name.
        ASSERT_FALSE(path.empty());
        const QFileInfo info(QString::fromStdString(path));
        // A path separator left in the name would make this folder a deeper or a different one, so
        // the comparison catches both.
        EXPECT_EQ(info.absolutePath().toStdString() + "/", LogsFolder) << path;
        // The size is taken in UTF-8 bytes, not characters, because file systems commonly limit
        // one name to 255 bytes.
        EXPECT_LE(info.fileName().toUtf8().size(), 255);
        if (!expectedName.empty()) {
            EXPECT_EQ(info.fileName().toStdString(), expectedName);
        }
        // The line carries control codes but is searched for without them, so this covers the
        // stripping as well. The file is read while the window is still open, which means the text
        // must have reached it by the time AddLine returns.
        form->Viewer->Lines.AddLine("logged \x02line\x02", ltNormal, true);
        EXPECT_TRUE(info.exists()) << path;
        EXPECT_NE(ReadAll(path).find("logged line"), std::string::npos);
    }
};

TEST_F(ChatLogs, HostileNamesStayInTheLogsFolder)
{
    // 301 characters, more than one file name may hold, so the log name has to be shortened; how
    // it is shortened is left open.
    const std::string longName = "#" + std::string(300, 'x');
    struct Case {
        std::string Name;
        std::string File; // empty: only checked to stay in the folder
    };
    // A separator is replaced by a percent sign and its decimal character code: "/" is 47 and "\"
    // is 92, so "#a/b" becomes "#a%47b.log". Dots are kept, since without a separator beside them
    // they are ordinary characters of the name.
    const Case cases[] = {
        {"#kv", "#kv.log"},       {"#../x", "#..%47x.log"}, {"#a/b", "#a%47b.log"},
        {"con", "con.log"},       {"#a\\..\\b", "#a%92..%92b.log"}, {longName, ""},
    };
    for (const Case& c : cases) {
        // Cuts the 301-character name down to a readable trace.
        SCOPED_TRACE(c.Name.substr(0, 20));
        ExpectLogInFolder(Channel(c.Name), c.File);
    }
    ExpectLogInFolder(AddQuery(s, "../../evil")->Form, "..%47..%47evil.log");
    // The "=" keeps a chat's log apart from the log of a query with the same nick, which is named
    // after the bare nick.
    ExpectLogInFolder(AddDccChat(s, "carol")->Form, "=carol.log");
}

TEST_F(ChatLogs, StatusLogNamedAfterTheServerKeepsCodesWhenAsked)
{
    SessionWindows()->CreateStatusWindow(s);
    TFtmIRC* status = StatusWindowOf(s);
    status->ApplySettings();
    ASSERT_EQ(QFileInfo(QString::fromStdString(status->Viewer->LogFileName())).fileName().toStdString(),
              "irc.server.test.log");
    // The literal is split because "c" is a hexadecimal digit: written in one piece, "\x02codes"
    // would take the "c" into the escape and change the character.
    status->Viewer->Lines.AddLine("with \x02" "codes\x02", ltServer, true);
    EXPECT_NE(ReadAll(status->Viewer->LogFileName()).find("with \x02" "codes\x02"), std::string::npos)
        << "[Status] StripCodes=0 keeps the codes";
}

TEST(LogFilePath, NamesNeverLeaveTheFolder)
{
    const std::string folder = LogsFolder;
    for (const char* name : {"../../etc/passwd", "/abs/path.log", "..", ".", "", "a\\b"}) {
        SCOPED_TRACE(name);
        const std::string path = LogFilePath(name);
        // rfind with position 0 can match only at the start, so this is a prefix test. It has to
        // hold before substr below may cut the folder off.
        ASSERT_EQ(path.rfind(folder, 0), 0u);
        const std::string rest = path.substr(folder.size());
        // What remains must be a single, non-empty name. The inputs ".." and "" are there because,
        // taken literally, they would mean the parent folder and the folder itself.
        EXPECT_EQ(rest.find('/'), std::string::npos) << rest;
        EXPECT_NE(rest, "..");
        EXPECT_FALSE(rest.empty());
    }
}

// ---- positions, docking, system menu --------------------------------------------------------

TEST_F(ChatWindows, PositionsAreSavedRestoredAndForgotten)
{
    // The steps build on each other: the size saved here under ChanDim is the one that applies
    // after the window's own position is forgotten, and the WindowState written by the maximised
    // window decides how the next window is restored.
    TFtmIRC* chan = Channel("#a");
    chan->BringUp();
    ASSERT_TRUE(chan->IsDocked());
    chan->Frame()->setGeometry(10, 20, 300, 200);
    chan->SavePosition();
    EXPECT_EQ(Profile().ReadString("Windows", "#a", ""), "10,20,200,300") << "left, top, height, width";
    // SavePosition also stores the size alone, height before width, for the whole class of channel
    // windows.
    EXPECT_EQ(Profile().ReadString("Display", "ChanDim", ""), "200,300");
    EXPECT_EQ(Profile().ReadInteger("Windows", "WindowState", -1), 0);

    // Moves the frame away first, so that finding the old rectangle again can only be the work of
    // RestorePosition.
    chan->Frame()->setGeometry(50, 60, 250, 150);
    chan->RestorePosition();
    EXPECT_EQ(chan->Frame()->geometry(), QRect(10, 20, 300, 200));

    // Three parts are not applied, and the class size is not used instead.
    Profile().WriteString("Windows", "#a", "1,2,3");
    chan->Frame()->setGeometry(50, 60, 250, 150);
    chan->RestorePosition();
    EXPECT_EQ(chan->Frame()->geometry(), QRect(50, 60, 250, 150));

    // Forgotten: the class size applies.
    chan->ForgetPosition();
    // The default "x" would come back if the key were missing. ForgetPosition therefore leaves the
    // key with an empty value, and RestorePosition has to treat empty as no position at all.
    EXPECT_EQ(Profile().ReadString("Windows", "#a", "x"), "");
    chan->RestorePosition();
    // ChanDim still holds "200,300", height then width, which gives 300 by 200. It holds no place,
    // so only the size is compared.
    EXPECT_EQ(chan->Frame()->size(), QSize(300, 200));

    // A maximised window writes only the state; any window restored then maximises.
    chan->Frame()->showMaximized();
    // The text is a marker and not a position; it shows that saving a maximised window leaves the
    // last normal position alone.
    Profile().WriteString("Windows", "#a", "kept");
    chan->SavePosition();
    EXPECT_EQ(Profile().ReadString("Windows", "#a", ""), "kept");
    EXPECT_EQ(Profile().ReadInteger("Windows", "WindowState", -1), 1);
    // This channel has no position of its own, so the maximising comes from the shared
    // WindowState.
    TFtmIRC* other = Channel("#b");
    other->BringUp();
    other->RestorePosition();
    EXPECT_TRUE(other->Frame()->isMaximized());
    // Back to the normal state, so that the status window below is not drawn into the maximised
    // case.
    Profile().WriteInteger("Windows", "WindowState", 0);

    // A status window keeps its place under "status".
    SessionWindows()->CreateStatusWindow(s);
    TFtmIRC* status = StatusWindowOf(s);
    status->BringUp();
    // The frame has to be in its normal state here, because SavePosition writes no coordinates for
    // a maximised one.
    status->Frame()->showNormal();
    status->Frame()->setGeometry(5, 6, 400, 300);
    status->SavePosition();
    EXPECT_EQ(Profile().ReadString("Windows", "status", ""), "5,6,300,400");
    EXPECT_EQ(Profile().ReadString("Display", "StatDim", ""), "300,400");
    status->ForgetPosition();
    EXPECT_EQ(Profile().ReadString("Windows", "status", "x"), "");
}

TEST_F(ChatWindows, BadPositionTextReachesTheHandlerAndChangesNothing)
{
    // "1,x,3,4" has the four parts that "1,2,3" lacks, so it gets as far as the conversion, where
    // "x" throws. The frame must not have moved by then, although the first part is a good number.
    TFtmIRC* chan = Channel("#a");
    chan->BringUp();
    chan->Frame()->setGeometry(50, 60, 250, 150);
    Profile().WriteString("Windows", "#a", "1,x,3,4");
    EXPECT_THROW(chan->RestorePosition(), rtl::EConvertError);
    EXPECT_EQ(chan->Frame()->geometry(), QRect(50, 60, 250, 150));
}

// The items a chat window puts at the top of its system menu.
void ExpectSystemMenuItems(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    // Only a lower bound, because the frame's own entries may follow these five. The bound also
    // covers the indexing below.
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "&Position");
    EXPECT_EQ(items[1]->text(), "&Buffer");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "&Options...");
    EXPECT_EQ(items[3]->data().toInt(), cmdOptions);
    EXPECT_TRUE(items[4]->isSeparator());
    // Turns a menu into pairs of text and id, with ("-", 0) for a separator, so one comparison
    // covers texts, ids, order and the absence of further items.
    auto ids = [](QMenu* m) {
        std::vector<std::pair<std::string, int>> r;
        for (QAction* a : m->actions())
            r.emplace_back(a->isSeparator() ? "-" : a->text().toStdString(), a->isSeparator() ? 0 : a->data().toInt());
        return r;
    };
    using P = std::vector<std::pair<std::string, int>>;
    ASSERT_NE(items[0]->menu(), nullptr);
    // Each "All" command has the id of its single counterpart plus 256: Save is 4100 and Save All
    // 4356, Forget is 4101 and Forget All 4357. The same holds for Clear, 4099, and Clear All,
    // 4355.
    EXPECT_EQ(ids(items[0]->menu()), (P{{"&Save", 4100}, {"&Forget", 4101}, {"&Restore", 4102}, {"-", 0},
                                         {"S&ave All", 4356}, {"F&orget All", 4357}, {"R&estore All", 4358}}));
    ASSERT_NE(items[1]->menu(), nullptr);
    EXPECT_EQ(ids(items[1]->menu()), (P{{"&Clear", 4099}, {"Clear &All", 4355}, {"-", 0}, {"&Save As...", 4098}}));
}

// Searches depth first and returns nullptr when no item has the id; callers trigger the result
// directly, so they must ask for an id that the menu has. An item without data reads as 0, so 0 is
// no use as an id to look for.
QAction* ItemWithId(QMenu* menu, int id)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            if (QAction* inner = ItemWithId(a->menu(), id))
                return inner;
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    }
    return nullptr;
}

TEST_F(ChatWindows, DockedAndFloatingWindowsKeepTheirSystemMenu)
{
    TFtmIRC* chan = Channel("#a");
    chan->BringUp();
    ASSERT_TRUE(chan->IsDocked());
    ExpectSystemMenuItems(chan->SystemMenu());
    // While docked, the window has no menu of its own but extends the one of its MDI frame, so
    // both calls must give the same object.
    EXPECT_EQ(chan->SystemMenu(), qobject_cast<QMdiSubWindow*>(chan->Frame())->systemMenu());
    const qsizetype frames = Area.subWindowList().size(); // with the session's status window

    // Undocking makes the form itself the top-level window and drops the frame. The menu items
    // then have to be present on a different menu, which is why they are checked again after every
    // change.
    chan->SetDocked(false);
    Settle();
    EXPECT_FALSE(chan->IsDocked());
    EXPECT_TRUE(chan->isWindow());
    EXPECT_TRUE(chan->isVisible());
    EXPECT_EQ(Area.subWindowList().size(), frames - 1) << "the frame goes with the undocking";
    ExpectSystemMenuItems(chan->SystemMenu());

    chan->SetDocked(true);
    Settle();
    ASSERT_TRUE(chan->IsDocked());
    EXPECT_TRUE(chan->isVisible());
    ExpectSystemMenuItems(chan->SystemMenu());
    chan->SetDocked(true); // already docked: nothing changes
    EXPECT_EQ(Area.subWindowList().size(), frames);

    // The ids act: clear, save, forget.
    chan->Viewer->Lines.AddLine("a line", ltNormal, true);
    ItemWithId(chan->SystemMenu(), cmdClearBuffer)->trigger();
    EXPECT_EQ(chan->Viewer->Lines.Count(), 0);
    chan->Frame()->setGeometry(1, 2, 320, 240);
    ItemWithId(chan->SystemMenu(), cmdSavePosition)->trigger();
    EXPECT_EQ(Profile().ReadString("Windows", "#a", ""), "1,2,240,320");
    ItemWithId(chan->SystemMenu(), cmdForgetPosition)->trigger();
    EXPECT_EQ(Profile().ReadString("Windows", "#a", "x"), "");
    // Clear All is triggered from the first channel's menu but must empty the second channel's
    // console too, so both get a line first.
    TFtmIRC* other = Channel("#b");
    other->Viewer->Lines.AddLine("b line", ltNormal, true);
    chan->Viewer->Lines.AddLine("a line", ltNormal, true);
    ItemWithId(chan->SystemMenu(), cmdClearAllBuffers)->trigger();
    EXPECT_EQ(other->Viewer->Lines.Count(), 0);
    EXPECT_EQ(chan->Viewer->Lines.Count(), 0);
    EXPECT_FALSE(chan->Kill(12345)) << "other ids are the frame's";
}

TEST_F(ChatWindows, MinimisingADockedWindowHidesItAndReleasesItsButton)
{
    // The button is looked up by TWindow, so the window is added here by hand instead of through
    // Channel().
    TWindow* w = AddChannel(s, "#a");
    w->Setup(true);
    TFtmIRC* chan = w->Form;
    chan->BringUp();
    ASSERT_TRUE(chan->Frame()->isVisible());
    ASSERT_TRUE(Link.Bar.FindButton(w)->Down);
    // Kill carries out a system menu command by its id. For cmdMinimize the frame is hidden and
    // the window lives on, so BringUp can show the same one again.
    chan->Kill(cmdMinimize);
    EXPECT_FALSE(chan->Frame()->isVisible());
    EXPECT_FALSE(Link.Bar.FindButton(w)->Down);
    chan->BringUp();
    EXPECT_TRUE(chan->Frame()->isVisible());
}

TEST_F(ChatWindows, RightClickOnTheCaptionRollsUpAndBack)
{
    TFtmIRC* chan = Channel("#a");
    chan->BringUp();
    chan->Frame()->setGeometry(0, 0, 400, 300);
    Settle();
    // The height of the form, not of the frame, is what rolling up changes. It is taken after
    // Settle, once the new geometry has reached the form.
    const int full = chan->height();
    ASSERT_GT(full, 1);
    QWidget* frame = chan->Frame();
    // The press is sent straight to the frame in frame coordinates, so the frame alone decides
    // from the position whether the caption was hit.
    auto rightClick = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, frame->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(frame, &press);
        Settle();
    };
    // The form starts below the caption, so its top offset is the height of the caption area and
    // half of it lies inside that area.
    const QPoint caption(40, chan->geometry().top() / 2);
    rightClick(caption);
    EXPECT_TRUE(chan->RolledUp());
    EXPECT_EQ(chan->height(), 0);
    // The former height is remembered in RolledUpHeight, since the form's own height is 0 by now;
    // the second click needs it to unroll.
    EXPECT_EQ(chan->RolledUpHeight, full);
    rightClick(caption);
    EXPECT_FALSE(chan->RolledUp());
    EXPECT_EQ(chan->height(), full);
    // Not on the caption: nothing rolls.
    rightClick(QPoint(40, chan->geometry().top() + 20));
    EXPECT_FALSE(chan->RolledUp());
}

// ---- activity ------------------------------------------------------------------------------

TEST_F(ChatWindows, ActivityColoursOfNodesAndButtons)
{
    TWindow* a = AddChannel(s, "#a");
    a->Setup(true);
    TWindow* b = AddChannel(s, "#b");
    b->Setup(true);
    TWindow* active = AddChannel(s, "#active");
    active->Setup(true);
    for (TWindow* w : {a, b, active})
        w->Form->BringUp();
    // Marks depend on which child is active, so this is fixed before the first line is added; "#a"
    // and "#b" are visible but inactive from here on.
    Link.SetActiveChild(active->Form);
    auto button = [&](TWindow* w) { return Link.Bar.FindButton(w)->FontColor; };
    auto node = [&](TWindow* w) { return w->Node->foreground(0).color(); };
    const QColor red = platform::ColorToQColor(platform::clRed), green = platform::ColorToQColor(platform::clGreen),
                 navy = platform::ColorToQColor(platform::clNavy);

    struct Step {
        TWindow* W;
        TLineType Kind;
        platform::TColor Button;
        QColor Node;
        TActivity Level;
    };
    // The rows run in order on the same two windows, so each starts from the level the row before
    // left. A level only rises until the window is activated: the join marks "#a" as Event, the
    // highlight lifts it to Highlight, and neither the plain message nor the part lowers it. On
    // "#b" the quit likewise leaves Message in place.
    const Step steps[] = {
        {a, ltJoin, platform::clNavy, navy, TActivity::Event},
        {a, ltHighlight, platform::clGreen, green, TActivity::Highlight},
        {a, ltNormal, platform::clGreen, green, TActivity::Highlight}, // the highlight stays
        {a, ltPart, platform::clGreen, green, TActivity::Highlight},
        {b, ltNormal, platform::clRed, red, TActivity::Message},
        {b, ltQuit, platform::clRed, red, TActivity::Message},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.W->Name) + " " + std::to_string(int(st.Kind)));
        st.W->Form->Viewer->Lines.AddLine("text", st.Kind, true);
        EXPECT_EQ(button(st.W), st.Button);
        EXPECT_EQ(node(st.W), st.Node);
        EXPECT_EQ(st.W->Form->Activity, st.Level);
    }
    // The active window is not marked.
    active->Form->Viewer->Lines.AddLine("text", ltHighlight, true);
    EXPECT_EQ(active->Form->Activity, TActivity::None);

    // Activation clears the mark and selects the button.
    a->Form->FormActivate();
    EXPECT_EQ(a->Form->Activity, TActivity::None);
    // An unmarked button holds -1 instead of a colour, while the tree node returns to the window
    // text colour.
    EXPECT_EQ(button(a), -1);
    EXPECT_EQ(node(a), platform::ColorToQColor(platform::clWindowText));
    EXPECT_TRUE(Link.Bar.FindButton(a)->Down);

    // With AlwaysHighlight off a visible inactive window is not marked.
    Profile().WriteBool("DISPLAY", "AlwaysHighlight", false);
    // "#b" still carries Message from the steps above. Activating it clears that mark, and making
    // the other window active again leaves "#b" visible but inactive, which is the state the
    // setting is about.
    b->Form->FormActivate();
    Link.SetActiveChild(active->Form);
    b->Form->Viewer->Lines.AddLine("text", ltNormal, true);
    EXPECT_EQ(b->Form->Activity, TActivity::None);
}

// ---- URLs ---------------------------------------------------------------------------------

TEST_F(ChatWindows, URLsReachTheBrowserAsOneCheckedArgument)
{
    TFtmIRC* chan = Channel("#a");
    struct Case {
        const char* URL;
        const char* Browser; // the one argument a configured browser gets; "" none
        const char* Desktop; // what the desktop opener gets; "" none
    };
    const Case withBrowser[] = {
        {"ftp.example.org/pub", "ftp://ftp.example.org/pub", ""},
        {"www.example.com", "http://www.example.com", ""},
        {"http://www.example.com/a b", "http://www.example.com/a%20b", ""},
        {"https://example.com/x", "https://example.com/x", ""},
        {"mailto:me@example.com", "", "mailto:me@example.com"},
        {"-remote http://x.com", "", ""},
        {"file:///etc/passwd", "", ""},
        {"javascript:alert(1)//http", "", ""},
        {"http://x.com;rm -rf ~", "", ""},
    };
    Profile().WriteString("urls", "browser", "/usr/bin/mybrowser");
    for (const Case& c : withBrowser) {
        SCOPED_TRACE(c.URL);
        // A new recorder for each case starts with empty lists, and the installer declared after
        // it is destroyed before it.
        kvtest::RecordingLauncher launcher; // no browser runs here
        kvtest::LauncherInstall install(launcher);
        chan->OpenURLInBrowser(c.URL);
        if (*c.Browser) {
            // Must stop the test on a mismatch, because Args[0] is read next.
            ASSERT_EQ(launcher.Programs, std::vector<std::string>{"/usr/bin/mybrowser"});
            EXPECT_EQ(launcher.Args[0], std::vector<std::string>{c.Browser});
        } else {
            EXPECT_TRUE(launcher.Programs.empty());
        }
        EXPECT_EQ(launcher.URLs, *c.Desktop ? std::vector<std::string>{c.Desktop} : std::vector<std::string>{});
        EXPECT_TRUE(launcher.Files.empty());
    }
    // Without a browser, or with URLNewWindow off, the desktop opens it.
    Profile().WriteString("urls", "browser", "");
    {
        kvtest::RecordingLauncher launcher;
        kvtest::LauncherInstall install(launcher);
        chan->OpenURLInBrowser("www.example.com");
        EXPECT_EQ(launcher.URLs, std::vector<std::string>{"http://www.example.com"});
    }
    // The browser is configured again, so that only the switched-off URLNewWindow can account for
    // the desktop opening the address.
    Profile().WriteString("urls", "browser", "/usr/bin/mybrowser");
    Profile().WriteBool("Extras", "URLNewWindow", false);
    {
        kvtest::RecordingLauncher launcher;
        kvtest::LauncherInstall install(launcher);
        chan->OpenURLInBrowser("http://example.com/");
        EXPECT_TRUE(launcher.Programs.empty());
        EXPECT_EQ(launcher.URLs, std::vector<std::string>{"http://example.com/"});
    }
}

TEST_F(ChatWindows, SendToListsTheActiveSessionsWindows)
{
    TFtmIRC* chan = Channel("#a");
    Link.SetActiveChild(chan);
    // The menu is filled when the popup opens, so each call runs URLPopupPopup before reading the
    // entries. Disabled entries are marked "(off)".
    auto captions = [&] {
        chan->URLPopupPopup();
        std::vector<std::string> r;
        for (QAction* a : chan->SendTo->actions())
            r.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
        return r;
    };
    // Channels come before the separator, queries and chats after it; the separator is there even
    // when one side is empty.
    EXPECT_EQ(captions(), (std::vector<std::string>{"#a", "-"}));
    AddQuery(s, "bob");
    AddDccChat(s, "carol");
    EXPECT_EQ(captions(), (std::vector<std::string>{"#a", "-", "bob", "carol"}));

    // The popup belongs to a window of the first session, yet it lists the windows of whichever
    // session is active. A status window is not a target, so a session with nothing else shows a
    // disabled placeholder.
    TServer* empty = AddSession("irc.empty.test");
    SessionWindows()->CreateStatusWindow(empty);
    Link.SetActiveChild(StatusWindowOf(empty));
    EXPECT_EQ(captions(), (std::vector<std::string>{"-", "[Empty] (off)"}));
    EXPECT_TRUE(chan->SendTo->isEnabled());
    // With no active child there is no session to list, so the submenu is emptied and disabled
    // rather than left with its old entries.
    Link.SetActiveChild(nullptr);
    EXPECT_TRUE(captions().empty());
    EXPECT_FALSE(chan->SendTo->isEnabled());
}

TEST_F(ChatWindows, FavouritesAreShortcutFilesWithSafeNames)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(AddFavouriteFile(folder, "http://example.com/a/b?c", "http://example.com/a/b?c", false));
    const std::string made = folder + "/From Kelvarn/http--example.com-a-bc.url";
    EXPECT_NE(ReadAll(made).find("URL=http://example.com/a/b?c"), std::string::npos) << made;
    EXPECT_NE(ReadAll(made).find("[InternetShortcut]"), std::string::npos);
    EXPECT_EQ(MainWindowLink()->StatusPaneText(), "Added 'http://example.com/a/b?c' to favourites");

    ASSERT_TRUE(AddFavouriteFile(folder, "http://x.com", "../../My site", true));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "/From Kelvarn/..-..-My site.url")));
    // This message quotes the cleaned name, whereas the one for the first call quotes the title as
    // it was given.
    EXPECT_EQ(MainWindowLink()->StatusPaneText(), "Added '..-..-My site' to favourites");

    // Dropping the question marks leaves nothing to name a file with, so the call returns false
    // and the status pane reports the failure.
    EXPECT_FALSE(AddFavouriteFile(folder, "http://x.com", "???", true));
    EXPECT_EQ(MainWindowLink()->StatusPaneText(), "URL addition failed");
}

// ---- typing and clicking -------------------------------------------------------------------

TEST_F(ChatWindows, QueryCompletesThePartnersNickInAnyCase)
{
    TFtmIRC* query = AddQuery(s, "Alice")->Form;
    query->BringUp();
    struct Case {
        const char* Typed;
        const char* After;
    };
    // The last word is compared without regard to case and is replaced by the nick as the partner
    // spells it: "hi aL" gives "hi Alice". It has to be a non-empty beginning of the nick, so a
    // trailing space or "Alicex" leaves the text as typed.
    const Case cases[] = {
        {"hi aL", "hi Alice"}, {"al", "Alice"}, {"hi bo", "hi bo"}, {"hi ", "hi "}, {"hi Alicex", "hi Alicex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        query->EdtCommand->SetText(c.Typed);
        QTest::keyClick(query->EdtCommand, Qt::Key_End); // any other key ends a completion
        QTest::keyClick(query->EdtCommand, Qt::Key_Tab);
        EXPECT_EQ(query->EdtCommand->Text(), c.After);
    }
}

// The point of the console where Word is, scanning its text rows.
QPoint FindWord(TFtmIRC* form, const std::string& word)
{
    // Steps of a few pixels are enough to land on a word without trying every point. WordAt must
    // return exactly the word asked for, so "<bob>" and "bob" are different searches, and the
    // first hit from the top left wins.
    for (int y = 1; y < form->Viewer->height(); y += 3)
        for (int x = 1; x < form->Viewer->width(); x += 2)
            if (form->WordAt(x, y) == word)
                return {x, y};
    // A hit has coordinates of at least 1, so callers can test for x >= 0 before they click.
    return {-1, -1};
}

TEST_F(ChatWindows, DoubleClicksRunTheProfilesCommandsWithTheirContext)
{
    std::vector<std::string> ran;
    // Stand-ins for the slash commands (built on their own): they record.
    auto record = [&](const char* name) {
        // The handler refers to the local vector and outlives it, as the list goes only in the
        // fixture's destructor; no command may run after the test body. The name is kept as a
        // pointer, which is fine for the string literals passed in.
        TCommandProc handler = [&ran, name](TServer*, const std::string& args) {
            ran.push_back(std::string(name) + " " + args);
        };
        if (TCommand* c = List->Commands().FindCommand(name))
            c->Handler = handler;
        else
            new TCommand(&List->Commands(), name, handler); // owned by the list
    };
    record("query");
    record("channel");
    record("whois");
    // $chan is replaced by the window's channel and the slash is taken off before the command is
    // looked up, so the handler records "channel #a".
    Profile().WriteString("Perform", "OnChanDblClick", "/channel $chan");
    TWindow* w = AddChannel(s, "#a");
    w->Channel->Users->AddMember("bob", "bob@host.test");
    FillNickList(w);
    TFtmIRC* chan = w->Form;
    chan->resize(600, 300);
    chan->Viewer->Lines.AddLine("<bob> plain words here", ltNormal, true);
    Settle();

    // The two clicks differ only in the word they hit: the nick of a member opens a query, any
    // other plain word runs the profile's command.
    const QPoint nick = FindWord(chan, "<bob>");
    ASSERT_GE(nick.x(), 0);
    QTest::mouseDClick(chan->Viewer, Qt::LeftButton, {}, nick);
    const QPoint plain = FindWord(chan, "plain");
    ASSERT_GE(plain.x(), 0);
    QTest::mouseDClick(chan->Viewer, Qt::LeftButton, {}, plain);
    EXPECT_EQ(ran, (std::vector<std::string>{"query bob", "channel #a"}));
    // The double click on the nick also selects that member in the list; bob is the member added
    // above, so he is in row 0.
    EXPECT_TRUE(static_cast<TFrmChannel*>(chan)->NickList->ItemSelected(0));

    // In a query the command is about the partner.
    TFtmIRC* query = AddQuery(s, "carol")->Form;
    query->resize(600, 300);
    query->Viewer->Lines.AddLine("<carol> hello", ltNormal, true);
    Settle();
    ran.clear();
    const QPoint hello = FindWord(query, "hello");
    ASSERT_GE(hello.x(), 0);
    QTest::mouseDClick(query->Viewer, Qt::LeftButton, {}, hello);
    // This test writes no double-click command for queries, so whois with the partner's nick is
    // what runs without one.
    EXPECT_EQ(ran, std::vector<std::string>{"whois carol"});
}

TEST_F(ChatWindows, ConsoleMenusFollowTheWordUnderThePointer)
{
    TWindow* w = AddChannel(s, "#a");
    w->Channel->Users->AddMember("bob", "bob@host.test");
    FillNickList(w);
    TFtmIRC* chan = w->Form;
    TFtmIRC* query = AddQuery(s, "carol")->Form;
    // Both windows get the same line, so a different menu for the same word can only come from the
    // kind of window.
    for (TFtmIRC* f : {chan, query}) {
        f->resize(600, 300);
        f->Viewer->Lines.AddLine("bob http://example.com/ other", ltNormal, true);
    }
    Settle();
    struct Case {
        TFtmIRC* Form;
        const char* Word;
        TConsolePopup Menu;
    };
    // A URL takes precedence in both kinds of window and a member's nick has its own menu; any
    // other word falls back to the menu of the window. The URL row stays last because CursorText
    // is checked after the loop.
    const Case cases[] = {
        {chan, "bob", TConsolePopup::Nick},   {chan, "http://example.com/", TConsolePopup::URL},
        {chan, "other", TConsolePopup::Chan}, {query, "other", TConsolePopup::Query},
        {query, "http://example.com/", TConsolePopup::URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        const QPoint at = FindWord(c.Form, c.Word);
        ASSERT_GE(at.x(), 0);
        c.Form->ViewerContextPopup(at.x(), at.y());
        EXPECT_EQ(c.Form->ConsolePopup, c.Menu);
    }
    // CursorText keeps the word of the latest popup, here that of the last row.
    EXPECT_EQ(CursorText, "http://example.com/");
}

TEST_F(ChatWindows, SettingsPlaceTheNickListAndStoreItsWidth)
{
    TFtmIRC* form = Channel("#a");
    auto* chan = static_cast<TFrmChannel*>(form);
    form->BringUp();
    // Gives the splitter enough room for the stored widths to be applied as they are.
    form->Frame()->resize(600, 400);
    Settle();
    EXPECT_TRUE(chan->NickListRight());
    // The position in the splitter is the side: 1 is right of the console, 0 is left of it.
    EXPECT_EQ(chan->Splitter1->indexOf(chan->NickList), 1);

    Profile().WriteBool("#a", "NLRight", false);
    Profile().WriteInteger("#a", "NLWidth", 140);
    form->ApplySettings();
    Settle();
    EXPECT_FALSE(chan->NickListRight());
    EXPECT_EQ(chan->Splitter1->indexOf(chan->NickList), 0);
    EXPECT_EQ(chan->NickList->width(), 140);

    // The nick list is on the left by now, so the first size is its width. QSplitter::setSizes
    // does not emit splitterMoved, hence the direct call of the handler.
    chan->Splitter1->setSizes({90, 500});
    chan->Splitter1PosChanged();
    EXPECT_EQ(Profile().ReadInteger("#a", "NLWidth", 0), 90);
    // The width is also written to the default section, which channels without a value of their
    // own fall back on.
    EXPECT_EQ(Profile().ReadInteger("DEF_CHAN", "NLWidth", 0), 90);
}

} // namespace

namespace {

class ChatSettings : public ChatWindows {
protected:
    // The active console, the inactive window and the nick list get three different colours, so a
    // mix-up between them shows in the checks.
    ChatSettings()
        : ChatWindows("[ColorSet]\r\nAViewer=15790320\r\nInactiveWindows=13421772\r\nNicklist=16777200\r\n"
                      "[DISPLAY]\r\nTimeStamp=0\r\n[EXTRAS]\r\nWindowBuffer=50\r\n")
    {
    }
};

TEST_F(ChatSettings, ProfileSettingsReachTheConsoleAndTheNickList)
{
    QTemporaryDir dir;
    const std::string picture = dir.filePath("bg.png").toStdString();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    const std::string broken = dir.filePath("broken.png").toStdString();
    // The file exists but cannot be decoded, which is a different failure from a missing picture.
    kvtest::WriteBytes(broken, "not a picture");
    // Everything is written before the windows are made, since their setup reads it. Values are
    // looked up key by key, first in the window's own section and then in DEF_CHAN: "#broken"
    // names only a picture and inherits UseBackground=1, while "#plain" overrides only the switch.
    Profile().WriteString("DEF_CHAN", "UseBackground", "1");
    Profile().WriteString("DEF_CHAN", "Background", picture);
    Profile().WriteString("DEF_CHAN", "BGType", "3");
    Profile().WriteString("#plain", "UseBackground", "0");
    Profile().WriteString("#broken", "Background", broken);

    auto* chan = static_cast<TFrmChannel*>(Channel("#a"));
    EXPECT_EQ(chan->Viewer->BGColor(), 15790320);
    EXPECT_EQ(chan->ActiveColor, 15790320);
    EXPECT_EQ(chan->InactiveColor, 13421772);
    EXPECT_EQ(chan->NickList->Color(), 16777200);
    EXPECT_FALSE(chan->Viewer->ShowTimeStamp());
    EXPECT_EQ(chan->Viewer->MaxLines(), 50);
    EXPECT_FALSE(chan->Viewer->Picture().isNull()) << "the default section's picture";
    EXPECT_EQ(chan->Viewer->ImageStyle(), isTile);
    EXPECT_TRUE(Channel("#plain")->Viewer->Picture().isNull()) << "the window's own section turns it off";
    TFtmIRC* brokenForm = Channel("#broken");
    EXPECT_TRUE(brokenForm->Viewer->Picture().isNull()) << "a picture that does not load changes nothing";

    // Losing activation gives the console and the nick list the same inactive colour; activation
    // must give each its own colour back, not one for both.
    chan->FormDeactivate();
    EXPECT_EQ(chan->Viewer->BGColor(), 13421772);
    EXPECT_EQ(chan->NickList->Color(), 13421772);
    chan->FormActivate();
    EXPECT_EQ(chan->Viewer->BGColor(), 15790320);
    EXPECT_EQ(chan->NickList->Color(), 16777200);
}

TEST_F(ChatSettings, PointerHintsAndCaughtURLs)
{
    TWindow* w = AddChannel(s, "#a");
    w->Channel->Users->AddMember("bob", "bob@host.test");
    // The member added to the channel is also known to the session, where the real name for the
    // hint is set.
    s->Users->FindUser("bob")->RealName = "Bob Real";
    FillNickList(w);
    TFtmIRC* chan = w->Form;
    chan->resize(600, 300);
    chan->Viewer->Lines.AddLine("<bob> see http://example.com/page and #other", ltNormal, true);
    Settle();
    struct Case {
        const char* Word;
        const char* Pane;
    };
    // The nick is recognised inside its angle brackets. The plain word comes last, straight after
    // a hint for "#other", so the empty pane shows that an old hint is cleared and not just left
    // unset.
    const Case cases[] = {
        {"<bob>", "bob is Bob Real (bob@host.test)"},
        {"http://example.com/page", "Double click to open http://example.com/page"},
        {"#other", "Double click to join #other"},
        {"see", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        const QPoint at = FindWord(chan, c.Word);
        ASSERT_GE(at.x(), 0);
        chan->ViewerMouseMove(at.x(), at.y());
        EXPECT_EQ(Link.StatusPaneText(), c.Pane);
    }
    // The line holds one URL and the list has one entry for it, even after the pointer has passed
    // over the address. The count is asserted before the first entry is read.
    ASSERT_EQ(Profile().URLList().Count(), 1);
    EXPECT_EQ(Profile().URLList()[0]->Title, "http://example.com/page");
}

} // namespace

namespace {

TEST_F(ChatWindows, NickListKeysAndRightPress)
{
    kvtest::FakeScriptHost script;
    // Only "f5" exists in the script, so the F6 press below has nothing to call.
    script.Procedures = {"f5"};
    auto* chan = static_cast<TFrmChannel*>(Channel("#a"));
    script.Events.clear(); // the caption events of the set-up
    // The procedure is named after the key in lower case, and the modifier arrives as a string
    // argument, "s" for Shift.
    QTest::keyClick(chan->NickList, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_EQ(script.Events.size(), 1u);
    EXPECT_EQ(script.Events[0].Name, "f5");
    ASSERT_EQ(script.Events[0].Args.size(), 1u);
    EXPECT_EQ(std::get<std::string>(script.Events[0].Args[0]), "s");
    QTest::keyClick(chan->NickList, Qt::Key_F6);
    EXPECT_EQ(script.Events.size(), 1u) << "no \"f6\" in the script";

    // Channel() does not bring the window up, and checking that here makes sure the right press is
    // what shows it.
    ASSERT_FALSE(chan->Frame()->isVisible());
    // An item view receives mouse events on its viewport, so the press is sent there and not to
    // the list itself.
    QTest::mousePress(chan->NickList->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(chan->Frame()->isVisible()) << "a right press brings the window up";
}

} // namespace
