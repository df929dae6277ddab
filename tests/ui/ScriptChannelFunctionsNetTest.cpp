// The channel, nick-list and output script functions against a real ngircd:
// raw clients take op and voice in #kv, and what the script reads matches;
// the nick list of the real channel window answers the list functions and
// shows the colours cline gives; Echo's colours reach the console.
#include <gtest/gtest.h>

#include <QImage>
#include <QItemSelectionModel>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/RawIrcClient.h"
#include "utils/IRCText.h"
#include "ui/ChatWindows.h"
#include "ui/KNickList.h"
#include "ui/ScriptHostNetFixture.h"

namespace {

using namespace scriptnet;

// The script end of these tests: typing "/counts", "/flags" and so on runs the procedure of that
// name with the rest of the line as Rest, and each answer goes through TestLog into g_log, where
// the C++ side compares it. The tests first bring the channel to a known state through raw
// clients, wait until the client has seen it, and only then ask the script. Counts prints users,
// owners, ops, subops, voices and normal users in that order. Flags puts a space after every word,
// so an op reads "[on op ]".
const char* const ChannelScript =
    "unit Main;\n"
    "procedure Counts(Rest: string);\nvar G: Integer;\nbegin\n  G := ActiveServer;\n"
    "  TestLog(IntToStr(GetUserCount(G, Rest)) + ' ' + IntToStr(GetOwnerCount(G, Rest)) + ' '\n"
    "    + IntToStr(GetOpCount(G, Rest)) + ' ' + IntToStr(GetSubopCount(G, Rest)) + ' '\n"
    "    + IntToStr(GetVoiceCount(G, Rest)) + ' ' + IntToStr(GetNormalCount(G, Rest)));\n"
    "end;\n"
    "procedure Flags(Rest: string);\nvar G: Integer; S: string;\nbegin\n  G := ActiveServer; S := '';\n"
    "  if IsOn(G, Rest, '#kv') then S := S + 'on ';\n"
    "  if IsOp(G, Rest, '#kv') then S := S + 'op ';\n"
    "  if IsVoice(G, Rest, '#kv') then S := S + 'voice ';\n"
    "  if IsSubop(G, Rest, '#kv') then S := S + 'subop ';\n"
    "  if IsOwner(G, Rest, '#kv') then S := S + 'owner ';\n"
    "  if IsReg(G, Rest, '#kv') then S := S + 'reg ';\n"
    "  TestLog('[' + S + ']');\n"
    "end;\n"
    "procedure UserOf(Rest: string);\nvar U: TIRCUser;\nbegin\n  U := GetUserInfo(ActiveServer, Rest);\n"
    "  if U = nil then TestLog('nil')\n"
    "  else begin\n    TestLog(U.Nick + '|' + U.Address + '|' + IntToStr(U.Level));\n    U.Free;\n  end;\n"
    "end;\n"
    "procedure Ignores(Rest: string);\nvar G: Integer;\nbegin\n  G := ActiveServer;\n"
    "  if IgnoreMatch(G, 'x!y@spam.example') then TestLog('listed') else TestLog('free');\n"
    "  if IgnoreMatchEx(G, '*!*@spam.example', '-p') then TestLog('added') else TestLog('refused');\n"
    "  if IgnoreMatchEx(G, '*!*@SPAM.example', '') then TestLog('added') else TestLog('refused');\n"
    "  if IgnoreMatch(G, 'x!y@spam.example') then TestLog('listed') else TestLog('free');\n"
    "end;\n"
    "procedure Matches(Rest: string);\nbegin\n"
    "  if MatchHost('*!*@*.example.org', 'n!u@a.example.org') then TestLog('yes') else TestLog('no');\n"
    "  if MatchHost('*!*@x', 'n!u@y') then TestLog('yes') else TestLog('no');\n"
    "  if MatchHost('nick*', 'nickname') then TestLog('yes') else TestLog('no');\n"
    "end;\n"
    "end.\n";

// Adds extra channel members to the shared fixture, which supplies the server, the watcher client
// and the channel window. Start must run before the helpers, since they use what it sets up.
class ScriptChannelNet : public ScriptHostNet {
protected:
    // A raw client registered and in #kv.
    kvtest::RawIrcClient& Member(const std::string& nick)
    {
        // Held by pointer, so the reference returned stays valid when the vector grows. The
        // clients live as long as the fixture, which keeps their nicks in #kv for the whole test.
        members_.push_back(std::make_unique<kvtest::RawIrcClient>(nick));
        kvtest::RawIrcClient& c = *members_.back();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(c.Register(ngircd_));
        c.Send("JOIN #kv");
        EXPECT_TRUE(c.WaitFor(" JOIN :#kv"));
        return c;
    }
    std::string Last(const std::string& line)
    {
        // Clearing first keeps an earlier line's output from passing as this one's. "(nothing)"
        // tells a script that logged nothing from one that logged an empty string. When several
        // lines are logged only the last comes back, so such procedures are read from g_log
        // directly.
        g_log.clear();
        Type(line);
        return g_log.empty() ? std::string("(nothing)") : g_log.back();
    }
    // The cast is unchecked: channel_ has to be a channel window by the time this is called.
    TKNickList* Nicks() const { return static_cast<TFrmChannel*>(channel_)->NickList; }
    bool Shows(const std::string& shown) const
    {
        // Compares the text as drawn, mode sign included, so "@both" is not found while the item
        // still reads "both".
        TKNickList* list = Nicks();
        for (int i = 0; i < list->Count(); ++i)
            if (list->Nick(i)->DisplayText() == shown)
                return true;
        return false;
    }
    std::vector<std::unique_ptr<kvtest::RawIrcClient>> members_;
};

TEST_F(ScriptChannelNet, CountsAndMemberTestsFollowTheModesOthersSet)
{
    Start(ChannelScript);
    Member("plain");
    Member("voiced");
    Member("both");
    watcher_.Send("MODE #kv +v voiced");
    watcher_.Send("MODE #kv +ov both both");
    watcher_.Send("TOPIC #kv :the topic here");
    watcher_.Send("MODE #kv +kl sesame 42");
    // The modes come back asynchronously. The watcher's commands travel on one connection in
    // order, so the limit of 42, sent last, shows that the voice, op and topic changes went before
    // it. The five users are watcher, kvscript and the three members.
    ASSERT_TRUE(kvtest::WaitFor([&] {
        TChannel* c = server_->Channels->FindChannel("#kv");
        return c->Users->Count() == 5 && c->Limit == 42 && !c->Topic.empty() && Shows("@both");
    }, kNetTimeout));

    // watcher made #kv (op); both is op and voice and counts in each.
    EXPECT_EQ(Last("/counts #kv"), "5 0 2 0 2 2");
    // Channel names compare without case. The ops are watcher and both, the voices voiced and
    // both, the normal users plain and kvscript; the groups add up to 6 for 5 users because one
    // nick is in two of them.
    EXPECT_EQ(Last("/counts #KV"), "5 0 2 0 2 2");
    EXPECT_EQ(Last("/counts #notjoined"), "0 0 0 0 0 0");
    struct Case {
        const char* Nick;
        const char* Flags;
    };
    // "reg" is given only to a member with neither op nor voice, and a nick outside the channel
    // gets no word at all. "BOTH" checks that nicks are looked up without case.
    const Case cases[] = {
        {"watcher", "[on op ]"}, {"voiced", "[on voice ]"}, {"BOTH", "[on op voice ]"},
        {"plain", "[on reg ]"},  {"kvscript", "[on reg ]"}, {"nobody", "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Last(std::string("/flags ") + c.Nick), c.Flags) << c.Nick;

    // A line starting with "//" is run as a script statement, with no procedure needed. The
    // unknown channel's topic is empty, hence the bare "|" at the end.
    EXPECT_EQ(Last("//TestLog(GetTopic(ActiveServer, '#kv') + '|' + GetChanKey(ActiveServer, '#kv') + '|'"
                   " + IntToStr(GetchanLimit(ActiveServer, '#kv')) + '|' + GetTopic(ActiveServer, '#none'))"),
              "the topic here|sesame|42|");
    EXPECT_EQ(Last("//TestLog(GetChanModes(ActiveServer, '#kv'))"), server_->Channels->FindChannel("#kv")->Modes);
    // Each name is followed by a line break, even when there is only one.
    EXPECT_EQ(Last("//TestLog(GetChannels(ActiveServer))"), "#kv\r\n");
    // A session that is gone answers empty values.
    EXPECT_EQ(Last("//TestLog(IntToStr(GetUserCount(ActiveServer + 77, '#kv')) + GetChannels(ActiveServer + 77))"),
              "0");

    // A user object of the known record, the script's to free; nil for a
    // nick never seen.
    TUser* voiced = server_->Users->FindUser("voiced");
    ASSERT_NE(voiced, nullptr);
    // The lookup ignores case but the answer carries the nick as stored, "voiced".
    EXPECT_EQ(Last("/userof VOICED"), "voiced|" + voiced->Host + "|" + std::to_string(voiced->Level));
    EXPECT_EQ(Last("/userof nobody"), "nil");

    // The profile's ignore list: added once, then matched.
    g_log.clear();
    // Four lines are logged, so g_log is compared whole. The second add differs from the first
    // only in the case of the host and is refused as already listed.
    Type("/ignores");
    EXPECT_EQ(g_log, (std::vector<std::string>{"free", "added", "refused", "listed"}));

    // The ban carries the mask of plain's address (asked by WHOIS when unknown).
    watcher_.Send("MODE #kv +o kvscript");
    // A channel ban needs op, so the client must have seen its own before Ban is typed.
    ASSERT_TRUE(kvtest::WaitFor([&] { return Shows("@kvscript"); }, kNetTimeout));
    Type("//Ban(ActiveServer, '#kv', 'plain', 2)");
    EXPECT_TRUE(watcher_.WaitFor("MODE #kv +b *!*@127.0.0.1", kNetTimeout)) << watcher_.Seen();
    // Op moved kvscript from the normal users to the ops: 2 becomes 3 and 2 becomes 1.
    EXPECT_EQ(Last("/counts #kv"), "5 0 3 0 2 1");
}

TEST_F(ScriptChannelNet, NickListFunctionsReadAndColourTheShownList)
{
    Start(ChannelScript);
    Member("voiced");
    watcher_.Send("MODE #kv +v voiced");
    ASSERT_TRUE(kvtest::WaitFor([&] { return Shows("+voiced") && Shows("@watcher"); }, kNetTimeout));
    TKNickList* list = Nicks();
    ASSERT_EQ(list->Count(), 3);

    // The expected texts are built from the widget in its own order, so the test does not depend
    // on how the list sorts.
    std::string shown, bare;
    for (int i = 0; i < list->Count(); ++i) {
        shown += list->Nick(i)->DisplayText() + "\r\n";
        bare += TKNickList::StripNickSymbol(list->Nick(i)->DisplayText()) + "\r\n";
    }
    EXPECT_EQ(Last("//TestLog(GetChanUsersEx(ActiveServer, '#kv'))"), shown);
    EXPECT_EQ(Last("//TestLog(GetChanUsers(ActiveServer, '#kv'))"), bare);
    // Guards the comparison above: if StripNickSymbol left the signs in, both sides could agree
    // and still be wrong.
    EXPECT_TRUE(Contains(bare, "watcher\r\n") && Contains(bare, "voiced\r\n") && !Contains(bare, "@"));

    // Selected items in list order, whatever order they were picked in.
    list->clearSelection();
    EXPECT_EQ(Last("//TestLog('[' + GetSelectedUsers(ActiveServer, '#kv') + ']')"), "[]");
    // Picked as 2 then 0, expected as 0 then 2. The plain Select flag adds to the selection
    // without clearing the first pick.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_EQ(Last("//TestLog(GetSelectedUsers(ActiveServer, '#kv'))"),
              TKNickList::StripNickSymbol(list->Nick(0)->DisplayText()) + "\r\n" +
                  TKNickList::StripNickSymbol(list->Nick(2)->DisplayText()) + "\r\n");

    // A nick listed twice: the later item wins.
    const int voicedAt = list->NickIndex("voiced");
    ASSERT_GE(voicedAt, 0);
    // Changes only the widget, not the server's view, to get a second entry that equals "watcher"
    // apart from case.
    list->ChangeNick(voicedAt, "+WATCHER");
    std::vector<int> at;
    // Positions are read again after the rename, so it does not matter whether the item moved.
    for (int i = 0; i < list->Count(); ++i)
        if (rtl::SameText(TKNickList::StripNickSymbol(list->Nick(i)->DisplayText()), "watcher"))
            at.push_back(i);
    ASSERT_EQ(at.size(), 2u) << Last("//TestLog(GetChanUsersEx(ActiveServer, '#kv'))");
    EXPECT_EQ(Last("//TestLog(IntToStr(GetPosition(ActiveServer, '#kv', 'Watcher')))"), std::to_string(at[1]));
    // Two answers of -1 run together: one for an unknown nick, one for an unknown channel.
    EXPECT_EQ(Last("//TestLog(IntToStr(GetPosition(ActiveServer, '#kv', 'nobody')) + IntToStr(GetPosition(ActiveServer, '#x', 'watcher')))"),
              "-1-1");

    // cline: "-1" leaves a colour, a number is the palette, hex with and
    // without "#".
    list->clearSelection();
    // Looked up only now, because the rename above may have changed the order.
    const int row = list->NickIndex("kvscript");
    ASSERT_GE(row, 0);
    TNickInfo* item = list->Nick(row);
    struct Case {
        std::string Text, Back;
        platform::TColor WantText, WantBack;
    };
    // The rows build on each other, since all act on the same item. The third keeps the palette
    // text colour set by the second, and the last, with a number outside the palette and a text
    // that is no colour, keeps both colours of the fourth.
    const Case cases[] = {
        {"-1", "-1", -1, -1},
        {"4", "-1", IRCPalette[4], -1},
        {"-1", "#00FF00", IRCPalette[4], platform::HexRGB(0x00FF00)},
        {"0000FF", "-1", platform::HexRGB(0x0000FF), platform::HexRGB(0x00FF00)},
        {"99", "nonsense", platform::HexRGB(0x0000FF), platform::HexRGB(0x00FF00)},
    };
    for (const Case& c : cases) {
        Type("//cline(ActiveServer, '#kv', '" + c.Text + "', '" + c.Back + "', " + std::to_string(row) + ")");
        EXPECT_EQ(item->TextColor, c.WantText) << c.Text;
        EXPECT_EQ(item->BackColor, c.WantBack) << c.Back;
    }
    // Rows outside the list of three, first past the end and then before the start.
    Type("//cline(ActiveServer, '#kv', '4', '4', 99)");
    Type("//cline(ActiveServer, '#kv', '4', '4', -1)");

    // The list shows the green background.
    const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save("/tmp/kv-cline.png");
    int green = 0;
    // An exact match works here because a flat background is not blended; Format_RGB32 pixels read
    // as opaque, as qRgb values are.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            green += shot.pixel(x, y) == qRgb(0, 255, 0) ? 1 : 0;
    EXPECT_GT(green, 50);
}

// Pixels of the image near one colour (the glyphs' edges blend into the
// background, their stems keep it).
int Near(const QImage& image, int r, int g, int b)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Each channel must differ by less than 40, and the true result adds 1. For pure red,
            // (230, 30, 20) counts, while (200, 0, 0) is 55 away and does not.
            n += std::abs(qRed(p) - r) < 40 && std::abs(qGreen(p) - g) < 40 && std::abs(qBlue(p) - b) < 40;
        }
    return n;
}

TEST_F(ScriptChannelNet, EchoColoursReachTheConsoleOnce)
{
    Start(ChannelScript);
    // Taken before any Echo, as the baseline for the colour counts below.
    const QImage before = channel_->Viewer->grab().toImage();
    Type("//Echo('4', '', '', 'red palette text', 0)");
    // The text starts with a digit on purpose: colour 9 followed directly by "1" could be read as
    // colour 91 and swallow the digit.
    Type("//Echo('9', '', '', '1 apple in lime', 0)");
    Type("//Echo('#8000FF', '', '', 'violet hex text', 0)");
    Type("//Echo('4', '', 'nosuchwindow', 'once only', 0)");
    Type("//Echo('', '', '#kv', 'named window', ActiveServer)");
    const std::string text = ConsoleText(channel_);
    EXPECT_TRUE(Contains(text, "1 apple in lime")) << text;
    // Counts the occurrences: a window name that matches nothing must still print the line, and
    // not more than once.
    size_t once = 0;
    for (size_t at = text.find("once only"); at != std::string::npos; at = text.find("once only", at + 1))
        ++once;
    EXPECT_EQ(once, 1u) << text;
    EXPECT_TRUE(Contains(text, "named window"));

    const QImage shot = channel_->Viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save("/tmp/kv-echo.png");
    const QImage plain = before.convertToFormat(QImage::Format_RGB32);
    // Measured against the baseline, so pixels of that colour already in the console do not count.
    // (128, 0, 255) below is #8000FF.
    EXPECT_GT(Near(shot, 255, 0, 0), Near(plain, 255, 0, 0) + 10);
    EXPECT_GT(Near(shot, 0, 255, 0), Near(plain, 0, 255, 0) + 10);
    EXPECT_GT(Near(shot, 128, 0, 255), Near(plain, 128, 0, 255) + 10);

    // EchoEx: the given line type; one outside the console's is normal.
    Type("//EchoEx(6, '', '', 'a join line', 0)");
    EXPECT_EQ(channel_->Viewer->LastLineType, ltJoin);
    Type("//EchoEx(200, '', '', 'past the table', 0)");
    EXPECT_EQ(channel_->Viewer->LastLineType, ltNormal);
    Type("//EchoEx(-3, '', '', 'below the table', 0)");
    EXPECT_EQ(channel_->Viewer->LastLineType, ltNormal);
    EXPECT_TRUE(Contains(ConsoleText(channel_), "past the table"));
    // Two answers run together: window type 0 and style "None".
    EXPECT_EQ(Last("//TestLog(IntToStr(GetActiveWindowType) + GetStyle)"), "0None");
    // Mask type 2 drops nick and user and keeps the full host, the same form as the ban in the
    // first test.
    EXPECT_EQ(Last("//TestLog(CreateHostmask('nick!~user@host.example.org', 2))"), "*!*@host.example.org");
    g_log.clear();
    Type("/matches");
    EXPECT_EQ(g_log, (std::vector<std::string>{"yes", "no", "yes"}));
}

TEST_F(ScriptChannelNet, WindowFunctionsActOnNamedWindows)
{
    Start(ChannelScript);
    watcher_.Send("TOPIC #kv :flash me");
    ASSERT_TRUE(kvtest::WaitFor([&] { return server_->Channels->FindChannel("#kv")->Topic == "flash me"; }, kNetTimeout));
    auto caption = [&] { return channel_->windowTitle().toStdString(); };

    // The topic flashes in the caption (four times off, four times on) and
    // stays at the end.
    std::vector<std::string> flashes;
    // Records every caption change. The lambda holds references to locals, and later lines change
    // the caption too, so it is disconnected before the count is checked.
    const QMetaObject::Connection titles = QObject::connect(
        channel_, &QWidget::windowTitleChanged, [&](const QString& t) { flashes.push_back(t.toStdString()); });
    Type("//FlashTopic(ActiveServer, '#kv')");
    EXPECT_TRUE(kvtest::WaitFor([&] { return flashes.size() >= 8; }, kNetTimeout)) << caption();
    // Gives a ninth change time to arrive, which the wait for at least eight would miss.
    kvtest::Pump(500); // no step follows the last
    QObject::disconnect(titles);
    ASSERT_EQ(flashes.size(), 8u);
    // Even entries are the caption without the topic, odd ones with it; the last, number 7, is
    // therefore with it.
    for (size_t i = 0; i < flashes.size(); ++i)
        EXPECT_EQ(Contains(flashes[i], "flash me"), i % 2 == 1) << i << ": " << flashes[i];
    EXPECT_TRUE(Contains(caption(), "flash me")) << caption();

    Type("//SetCaption(ActiveServer, '#kv', 'A new caption')");
    EXPECT_EQ(caption(), "A new caption");
    // A name with no open window must leave the channel's caption alone.
    Type("//SetCaption(ActiveServer, '#notopen', 'elsewhere')");
    EXPECT_EQ(caption(), "A new caption");
    Type("//SetTitle('Script title')");
    EXPECT_EQ(frm_->windowTitle().toStdString(), "Script title");

    // The status window ("." names it) is maximised, restored and
    // minimised (a minimised chat window leaves the screen).
    QWidget* status = StatusWindowOf(server_);
    ASSERT_NE(status, nullptr);
    // Window states may change only once events are handled, so each step is waited for before the
    // next is typed.
    Type("//maximizeEx(ActiveServer, '.')");
    EXPECT_TRUE(kvtest::WaitFor([&] { return (status->windowState() & Qt::WindowMaximized) != 0; }, kNetTimeout));
    // A name with a dot inside, not just ".", also reaches the status window.
    Type("//restoreEx(ActiveServer, 'x.y')");
    EXPECT_TRUE(kvtest::WaitFor([&] { return (status->windowState() & Qt::WindowMaximized) == 0; }, kNetTimeout));
    Type("//minimizeEx(ActiveServer, '.')");
    EXPECT_TRUE(kvtest::WaitFor([&] { return !status->isVisible(); }, kNetTimeout));

    // Close by name on the active window's session.
    Type("//Query(ActiveServer, 'watcher')");
    ASSERT_TRUE(kvtest::WaitFor([&] { return server_->Windows->FindWindow("watcher") != nullptr; }, kNetTimeout));
    // Brings the channel back to the front, so that the query is closed by its name and not for
    // being the active window.
    channel_->activateWindow();
    Type("//CloseEx(ActiveServer, 'watcher')");
    EXPECT_TRUE(kvtest::WaitFor([&] { return server_->Windows->FindWindow("watcher") == nullptr; }, kNetTimeout));
    // An unknown name closes nothing, not even the active channel window.
    Type("//CloseEx(ActiveServer, 'nosuchwindow')");
    EXPECT_NE(server_->Windows->FindWindow("#kv"), nullptr);
}

} // namespace
