// Channel, query and status windows against a real ngircd with two raw
// clients on the channel: nick completion over "@" and "+" nicks, "#" and
// Tab, a double click on a nick opening the query, the log files of the
// channel and the query, closing a channel (PART) and closing the status
// window (QUIT, its channels go). Two pictures are written beside the test
// executable for a visual check: channel-window.png and query-window.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/Channels.h"
#include "core/SessionTestSupport.h"
#include "rtl/Text.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"
#include "ui/FrmDCCFileSource.h"
#include "ui/IRCEdit.h"
#include "ui/KNickList.h"
#include "ui/SessionWidgets.h"
#include "utils/Global.h"

namespace {

constexpr int kNetTimeout = 60000;

using wintest::Settle;

// A file that cannot be opened reads as empty, so a missing log fails the text checks in the same
// way as an empty one.
std::string ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A point of the console whose word holds Part.
QPoint FindWordWith(TFtmIRC* form, const std::string& part)
{
    // Probes a grid of points, every third row and every second column, from the top down, so the
    // topmost match wins. Without a match the point is (-1, -1); callers test x for that before
    // they click or drag.
    for (int y = 1; y < form->Viewer->height(); y += 3)
        for (int x = 1; x < form->Viewer->width(); x += 2)
            if (form->WordAt(x, y).find(part) != std::string::npos)
                return {x, y};
    return {-1, -1};
}

bool TreeHas(QTreeWidget& tree, const QString& text)
{
    // The whole text must match, so "#kv" does not find a longer name that starts with it. The
    // search is recursive because a channel's node need not stand at the top level.
    return !tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
}

// Holds the left button down across the console, so its selection shows.
void DragSelection(TGConsole* console, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, console->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(console, &press);
    // As in a real drag, the move names no button as its cause and lists the left one as held. No
    // release follows, so the selection is still there when the picture is taken.
    QMouseEvent move(QEvent::MouseMove, to, console->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(console, &move);
}

void SavePicture(QWidget* form, const char* name)
{
    const QString path = QCoreApplication::applicationDirPath() + "/" + QString::fromLatin1(name);
    EXPECT_TRUE(form->grab().save(path)) << path.toStdString();
}

// Every test starts with three members in #kv: wa1 as operator, wa2 with voice and the session's
// kvtester. The channel's window is open and active, and its log files go to a temporary folder.
class ChatWindowsNet : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        savedLogs_ = LogsFolder;
        LogsFolder = logs_.path().toStdString() + "/";
        // Logging is switched on in three sections, so that the channel, the query and the status
        // window each write a file.
        profile_ = std::make_unique<kvtest::TempProfile>(
            "[IRC]\r\nnick=kvtester\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" + std::to_string(ngircd_.Port()) +
            "\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\n[DEF_CHAN]\r\nLogging=1\r\n[DEF_QUERY]\r\nLogging=1\r\n"
            "[Status]\r\nLogging=1\r\n");
        // The order makes the ranks: wa1 opens the channel and so becomes operator, and only an
        // operator can give wa2 its voice.
        ASSERT_TRUE(op_.Register(ngircd_));
        op_.Send("JOIN #kv");
        ASSERT_TRUE(op_.WaitFor(" JOIN :#kv"));
        ASSERT_TRUE(voice_.Register(ngircd_));
        voice_.Send("JOIN #kv");
        // Waits until wa2 is seen in the channel, because a voice cannot be given to a nick that
        // is not there.
        ASSERT_TRUE(op_.WaitFor(":wa2!"));
        op_.Send("MODE #kv +v wa2");
        ASSERT_TRUE(voice_.WaitFor(" MODE #kv +v wa2"));

        s = new kvtest::RecordingServer(List.get());
        s->SetProfile(&profile_->Profile);
        s->Port = ngircd_.Port();
        s->Connect();
        ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
        // The session joins last, so the names it receives already carry "@" and "+".
        s->Join("#kv", "");
        ASSERT_TRUE(kvtest::WaitFor(
            [&] {
                window = s->Windows ? s->Windows->FindWindow("#kv") : nullptr;
                // The order of these tests matters: Nicks() goes through window->Form, so the
                // window and its form must be known to exist before the members are counted.
                return window && window->Form && window->Node && Nicks()->Count() == 3;
            },
            kNetTimeout));
        StatusWindowOf(s)->BringUp();
        form = window->Form;
        // A fixed size keeps the pictures alike and gives the search for words on the console a
        // known area.
        form->resize(720, 320);
        Link.SetActiveChild(form);
    }

    void TearDown() override
    {
        // LogsFolder is put back only after the sessions are gone, so whatever they still log
        // while closing stays out of the real folder.
        List.reset();
        LogsFolder = savedLogs_;
    }

    // The cast is unchecked. It holds because window is the one found under "#kv", a channel, and
    // it needs a form that still exists.
    TKNickList* Nicks() const { return static_cast<TFrmChannel*>(window->Form.data())->NickList; }

    // Types Text with the caret at Caret (the end when -1), then presses Tab.
    std::string TabAt(TFtmIRC* f, const std::string& text, int caret = -1)
    {
        f->EdtCommand->SetText(text);
        QTextCursor c = f->EdtCommand->textCursor();
        // The end is counted in bytes, which is the caret's position only for ASCII text such as
        // the tests use.
        c.setPosition(caret < 0 ? int(text.size()) : caret);
        f->EdtCommand->setTextCursor(c);
        QTest::keyClick(f->EdtCommand, Qt::Key_Shift); // a key other than Tab ends a completion
        QTest::keyClick(f->EdtCommand, Qt::Key_Tab);
        return f->EdtCommand->Text();
    }

    kvtest::NgircdServer ngircd_;
    QTemporaryDir logs_;
    std::string savedLogs_;
    std::unique_ptr<kvtest::TempProfile> profile_;
    kvtest::RawIrcClient op_{"wa1"};
    kvtest::RawIrcClient voice_{"wa2"};
    kvtest::RecordingServer* s = nullptr;
    TWindow* window = nullptr;
    TFtmIRC* form = nullptr;
};

TEST_F(ChatWindowsNet, TabCompletesListedNicksInListOrderAndTheChannelName)
{
    // The completion follows the order of the list, so the operator and then the voiced nick must
    // come first for the results below to hold.
    ASSERT_EQ(Nicks()->Nick(0)->DisplayText(), "@wa1");
    ASSERT_EQ(Nicks()->Nick(1)->DisplayText(), "+wa2");

    // The text behind the caret stays; each Tab takes the next match.
    EXPECT_EQ(TabAt(form, "hi wa tail", 5), "hi wa1 tail");
    // The second Tab is pressed without TabAt, whose Shift key would end the completion and start
    // a new one.
    QTest::keyClick(form->EdtCommand, Qt::Key_Tab);
    EXPECT_EQ(form->EdtCommand->Text(), "hi wa2 tail");
    QTest::keyClick(form->EdtCommand, Qt::Key_Tab);
    EXPECT_EQ(form->EdtCommand->Text(), "hi wa1 tail") << "the search wraps";
    // "hi wa1" has six characters, so the caret stands right behind the completed nick and before
    // " tail".
    EXPECT_EQ(form->EdtCommand->textCursor().position(), 6);

    // The typed "WA" is replaced by the nick as the list spells it, and nothing is added behind
    // it.
    EXPECT_EQ(TabAt(form, "WA"), "wa1") << "any case, at the line's start";
    // Without a match the line stays as typed.
    EXPECT_EQ(TabAt(form, "hi zz"), "hi zz");
    EXPECT_EQ(TabAt(form, "see #"), "see #kv");

    // What the completion typed reaches the channel as text.
    TabAt(form, "hello wa");
    QTest::keyClick(form->EdtCommand, Qt::Key_Return);
    EXPECT_TRUE(op_.WaitFor(":kvtester!"));
    EXPECT_TRUE(op_.WaitFor(" PRIVMSG #kv :hello wa1"));
}

TEST_F(ChatWindowsNet, DoubleClickOnANickOpensTheQueryAndBothWindowsLog)
{
    op_.Send("PRIVMSG #kv :hello from \x02wa1\x02");
    // Looks for "wa1>" and not "wa1", because the message text holds the nick too; the bracket
    // picks the one in front of the line.
    ASSERT_TRUE(kvtest::WaitFor([&] { return FindWordWith(form, "wa1>").x() >= 0; }, kNetTimeout));
    Settle();
    // The point is looked up again after Settle, since the console may have been laid out anew or
    // scrolled since the wait.
    QTest::mouseDClick(form->Viewer, Qt::LeftButton, {}, FindWordWith(form, "wa1>"));
    Settle();
    // The query is named "wa1", so the signs around the nick in the clicked word were left out.
    TWindow* query = s->Windows->FindWindow("wa1");
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->Kind, wkQuery);
    ASSERT_NE(query->Form, nullptr);
    EXPECT_TRUE(query->Form->isVisible());

    op_.Send("PRIVMSG kvtester :a private line");
    ASSERT_TRUE(kvtest::WaitFor([&] { return wintest::Newest(query->Form).find("a private line") != std::string::npos; },
                                kNetTimeout));
    // The logs are read while their windows are open, so a line has to reach its file without
    // waiting for the window to close.
    const std::string chanLog = ReadAll(LogsFolder + "#kv.log");
    EXPECT_NE(chanLog.find("hello from wa1"), std::string::npos) << "codes are stripped by default:\n" << chanLog;
    EXPECT_NE(ReadAll(LogsFolder + "wa1.log").find("a private line"), std::string::npos);
    EXPECT_NE(ReadAll(LogsFolder + "127.0.0.1.log"), "") << "the status window logs under the server's name";
}

TEST_F(ChatWindowsNet, DoubleClickOnAChannelListJoinsOnlyTheFirst)
{
    // In IRC, joining "0" asks the server to leave every channel. A word taken whole from another
    // user's text could therefore cost the user all open channels.
    op_.Send("PRIVMSG #kv :come to #x,0 now");
    ASSERT_TRUE(kvtest::WaitFor([&] { return FindWordWith(form, "#x,0").x() >= 0; }, kNetTimeout));
    Settle();
    // Emptied so that the first recorded line below is the one the double click caused.
    s->Sent.clear();
    QTest::mouseDClick(form->Viewer, Qt::LeftButton, {}, FindWordWith(form, "#x,0"));
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->Channels->FindChannel("#x") != nullptr; }, kNetTimeout));
    ASSERT_FALSE(s->SentLines().empty());
    EXPECT_EQ(s->SentLines()[0], "JOIN #x") << "never the list, never \"0\"";
    EXPECT_NE(s->Channels->FindChannel("#kv"), nullptr) << "the other channels stay joined";
}

TEST_F(ChatWindowsNet, ClosingTheChannelWindowPartsAndRemovesItsNodeAndButton)
{
    window->Setup(true); // as the end of the names list did
    ASSERT_TRUE(TreeHas(Link.Tree, "#kv"));
    // Only the window's address is kept, as the key of its button. It can still be looked up after
    // the window is gone but must not be dereferenced then.
    const void* key = window;
    ASSERT_NE(Link.Bar.FindButton(key), nullptr);
    const QPointer<TFtmIRC> alive(form);
    form->close();
    // The window is removed through the event loop, so the checks below would come too early
    // without this.
    Settle();
    EXPECT_TRUE(op_.WaitFor(" PART #kv"));
    EXPECT_EQ(s->Windows->FindWindow("#kv"), nullptr);
    EXPECT_EQ(s->Channels->FindChannel("#kv"), nullptr);
    EXPECT_FALSE(TreeHas(Link.Tree, "#kv"));
    EXPECT_EQ(Link.Bar.FindButton(key), nullptr);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ChatWindowsNet, ClosingTheStatusWindowQuitsAndClosesItsChannels)
{
    // Both pointers are taken before the close and turn null by themselves; form, window and s
    // must not be used once the session is gone.
    const QPointer<TFtmIRC> channel(form);
    const QPointer<TFtmIRC> status(StatusWindowOf(s));
    ASSERT_FALSE(status.isNull());
    status->close();
    // The session lives until the close handler has returned.
    EXPECT_EQ(List->Count(), 1);
    Settle();
    // The raw client sees the QUIT because it shares #kv with the session.
    EXPECT_TRUE(op_.WaitFor(" QUIT :"));
    // Settle runs inside the condition, so events are handled on each try until the list has let
    // go of the session.
    EXPECT_TRUE(kvtest::WaitFor([&] { Settle(); return List->Count() == 0; }, kNetTimeout));
    EXPECT_TRUE(channel.isNull());
    EXPECT_TRUE(status.isNull());
    EXPECT_FALSE(TreeHas(Link.Tree, "#kv"));
}

// Once the session is gone (the user's disconnect, or the server closing
// after a QUIT) its channel windows show no members and no count; the
// rejoin after the next logon fills them again.
TEST_F(ChatWindowsNet, ChannelsShowNoMembersOnceTheSessionIsGone)
{
    const std::string caption = form->windowTitle().toStdString();
    // Compares only the start, as more text may follow the member count in the title.
    ASSERT_EQ(caption.rfind("#kv (3)", 0), 0u) << caption;
    // One way for a session to end: what names it in failure messages, end carries it out.
    struct Road {
        const char* what;
        std::function<void()> end;
    };
    const Road roads[] = {
        {"Disconnect", [&] { AbortConnection(s); }},
        {"QUIT", [&] { ExecuteCommand(s, "/quit bye"); }},
    };
    // Each round finishes logged on and with three members again, which is the state the next one
    // starts from.
    for (const Road& road : roads) {
        road.end();
        ASSERT_TRUE(kvtest::WaitFor([&] { Settle(); return !s->IsConnected(); }, kNetTimeout)) << road.what;
        Settle();
        EXPECT_EQ(Nicks()->Count(), 0) << road.what;
        // The channel record itself stays while the session is offline; only its members are
        // dropped.
        EXPECT_EQ(s->Channels->FindChannel("#kv")->Users->Count(), 0) << road.what;
        EXPECT_EQ(form->windowTitle().toStdString(), "#kv") << road.what;
        EXPECT_EQ(wintest::Newest(form), "* Disconnected") << road.what;
        // Back: the channel is joined again with its members.
        s->Host = "127.0.0.1"; // the logon named the session after the server
        // The test sends no JOIN after this: the session has to enter #kv by itself once it is
        // logged on.
        s->Connect();
        ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout)) << road.what;
        ASSERT_TRUE(kvtest::WaitFor([&] { Settle(); return Nicks()->Count() == 3; }, kNetTimeout)) << road.what;
        EXPECT_EQ(form->windowTitle().toStdString().rfind("#kv (3)", 0), 0u) << road.what;
    }
}

TEST_F(ChatWindowsNet, PicturesOfAChannelAndAQuery)
{
    // One line after the other, so they show in this order.
    auto say = [&](kvtest::RawIrcClient& who, const std::string& line, const std::string& shown) {
        who.Send(line);
        // A failed ASSERT leaves only this lambda, not the test, so later lines are still sent.
        // Waiting for each line to be the newest matters because two clients speak, and the server
        // keeps no order between them.
        ASSERT_TRUE(kvtest::WaitFor([&] { return wintest::Newest(form).find(shown) != std::string::npos; },
                                    kNetTimeout))
            << shown;
    };
    say(op_, "TOPIC #kv :Kelvarn test channel", "Kelvarn test channel");
    // The literals are split after the control codes because a hex escape takes in every hex digit
    // that follows: "\x034c" would be read as one number, and so would "\x02b".
    say(op_, "PRIVMSG #kv :good morning, \x03" "4colours\x03 and \x02" "bold\x02 and a link http://example.org/",
        "example.org");
    say(voice_, "PRIVMSG #kv :\x01" "ACTION waves\x01", "waves");
    say(voice_, "PRIVMSG #kv :kvtester: are you there?", "are you there");
    say(op_, "PRIVMSG #kv :\x03" "3green\x03, \x03" "12blue\x03 and \x1Funderlined\x1F text", "underlined");
    form->EdtCommand->SetText("yes, all fine here");
    QTest::keyClick(form->EdtCommand, Qt::Key_Return);
    // Waits until wa1 has the typed line, so that the notice of the other client cannot overtake
    // it.
    ASSERT_TRUE(op_.WaitFor(" PRIVMSG #kv :yes, all fine here"));
    say(voice_, "NOTICE #kv :a notice to the channel", "a notice");
    say(op_, "MODE #kv +m", "+m");
    Settle();
    Nicks()->SelectNick("wa2");
    const QPoint from = FindWordWith(form, "morning");
    const QPoint to = FindWordWith(form, "there?");
    // A word that was not found gives -1, and the drag would then begin outside the console.
    ASSERT_GE(from.x(), 0);
    ASSERT_GE(to.x(), 0);
    DragSelection(form->Viewer, from, to);
    Settle();
    SavePicture(form, "channel-window.png");

    SessionWindows()->OpenQueryWindow(s, "wa1");
    TWindow* query = s->Windows->FindWindow("wa1");
    ASSERT_NE(query, nullptr);
    TFtmIRC* q = query->Form;
    q->resize(600, 300);
    op_.Send("PRIVMSG kvtester :hi, a word in private");
    ASSERT_TRUE(kvtest::WaitFor([&] { return wintest::Newest(q).find("in private") != std::string::npos; },
                                kNetTimeout));
    q->EdtCommand->SetText("hello \x03" "12wa1\x03, how are things?");
    QTest::keyClick(q->EdtCommand, Qt::Key_Return);
    ASSERT_TRUE(op_.WaitFor("how are things?"));
    Settle();
    DragSelection(q->Viewer, FindWordWith(q, "word"), FindWordWith(q, "private"));
    Settle();
    SavePicture(q, "query-window.png");
}

// Files dropped on a nick of the list, or on a query's text, are offered to
// that nick by DCC, one offer each and in order; a drop beside every nick
// offers nothing and says so.
TEST_F(ChatWindowsNet, DroppedFilesAreOfferedToTheNickTheyLandOn)
{
    QTemporaryDir files;
    std::vector<QUrl> urls;
    for (const char* name : {"first.txt", "second.txt"}) {
        QFile f(files.path() + "/" + name);
        // The files are really written, because an offer needs something on disk to send.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some bytes\n");
        urls.push_back(QUrl::fromLocalFile(f.fileName()));
    }
    QMimeData mime;
    mime.setUrls(QList<QUrl>(urls.begin(), urls.end()));
    // A drop reaches the widget that took the drag's entering.
    const auto drop = [&](QWidget* target, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Stops here when the widget refuses the files, since a drop after that would prove
        // nothing.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent ev(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        Settle();
    };
    const auto offersTo = [](kvtest::RawIrcClient& peer) {
        std::vector<std::string> names;
        const std::string& seen = peer.Seen();
        // The marker is ten characters long with its control code, so the name starts at at + 10
        // and runs to the next blank: "DCC SEND first.txt " gives "first.txt". This works only for
        // names without blanks.
        for (size_t at = 0; (at = seen.find("\x01" "DCC SEND ", at)) != std::string::npos; at += 10)
            names.push_back(seen.substr(at + 10, seen.find(' ', at + 10) - at - 10));
        return names;
    };
    const std::vector<std::string> both{"first.txt", "second.txt"};

    form->show();
    Settle();
    // The drop below aims at row 1, so this makes sure that the row belongs to wa2.
    ASSERT_EQ(Nicks()->Nick(1)->GetNick(), "wa2");
    const QRect row = Nicks()->visualRect(Nicks()->model()->index(1, 0));
    drop(Nicks()->viewport(), row.center());
    EXPECT_TRUE(kvtest::WaitFor([&] { return offersTo(voice_).size() == 2; }, kNetTimeout));
    EXPECT_EQ(offersTo(voice_), both);
    EXPECT_TRUE(offersTo(op_).empty());

    const QRect last = Nicks()->visualRect(Nicks()->model()->index(Nicks()->Count() - 1, 0));
    Link.SetActiveChild(form); // the line goes to the active window
    // Twenty pixels below the last row is empty space of the list, where no nick can be hit.
    drop(Nicks()->viewport(), QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(wintest::Newest(form), "* No nickname selected for dropped files");
    // Still the two offers of the first drop, so the missed one sent nothing.
    EXPECT_EQ(offersTo(voice_).size(), 2U);

    SessionWindows()->OpenQueryWindow(s, "wa1");
    TWindow* query = s->Windows->FindWindow("wa1");
    ASSERT_NE(query, nullptr);
    query->Form->show();
    Settle();
    // Any point of the text will do in a query, because the window itself stands for the nick.
    drop(query->Form->Viewer, QPoint(20, 20));
    EXPECT_TRUE(kvtest::WaitFor([&] { return offersTo(op_).size() == 2; }, kNetTimeout));
    // wa1 had no offers after the first drop, so both of these come from the query.
    EXPECT_EQ(offersTo(op_), both);
    // The offers' transfer windows float here: no main window holds them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* file = qobject_cast<TFrmDCCFile*>(w))
            delete file;
}

} // namespace
