// The main window of this process as a user meets it, logged on to a real
// ngircd and in #kv with a raw second client (the watcher): a private
// message that opens a query while the user types in the channel; windows
// that opened in the background make their input line and URL menu only when
// they come up, and show then all that arrived meanwhile.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QTest>

#include "ScriptHostNetFixture.h"
#include "ui/ChatWindows.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"

namespace {

using scriptnet::ConsoleText;
using scriptnet::Contains;
using scriptnet::kNetTimeout;

class MainWindowUse : public scriptnet::ScriptHostNet {
protected:
    // The main window and #kv have the keyboard.
    void StartTyping()
    {
        ASSERT_NO_FATAL_FAILURE(Start("unit Main;\nend.\n"));
        frm_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get(), kvtest::kWaitCap));
        channel_->BringUp();
        ASSERT_TRUE(kvtest::WaitFor([&] { return QApplication::focusWidget() == channel_->EdtCommand; }, kNetTimeout));
    }
    TFtmIRC* QueryOf(const std::string& nick)
    {
        TWindow* w = server_->Windows->FindWindow(nick);
        return w && w->Kind == wkQuery ? w->Form.data() : nullptr;
    }
};

// Typed keys go to whatever has the keyboard, as a user's do.
void TypeAtFocus(const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

TEST_F(MainWindowUse, AMessageThatOpensAQueryLeavesTheKeyboardInTheChannel)
{
    ASSERT_NO_FATAL_FAILURE(StartTyping());
    QTest::keyClicks(channel_->EdtCommand, QStringLiteral("for the "));

    watcher_.Send("PRIVMSG kvscript :psst");
    ASSERT_TRUE(kvtest::WaitFor([&] { TFtmIRC* q = QueryOf("watcher"); return q && Contains(ConsoleText(q), "psst"); },
                                kNetTimeout));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    TFtmIRC* query = QueryOf("watcher");
    EXPECT_EQ(frm_->ActiveChild(), channel_);
    EXPECT_EQ(QApplication::focusWidget(), channel_->EdtCommand);
    EXPECT_FALSE(query->isVisible());
    // Its button is there, released; brought up, the query comes to the front.
    TKelvSwitchbar* bar = frm_->Taskbar;
    ASSERT_NE(bar, nullptr);
    PSwitchButton button = bar->FindButton(query->Window);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->Down);

    const size_t mark = watcher_.Seen().size();
    TypeAtFocus(QStringLiteral("channel"));
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return watcher_.Seen().find("PRIVMSG #kv :for the channel", mark) != std::string::npos; }, kNetTimeout))
        << watcher_.Seen().substr(mark);
    EXPECT_EQ(watcher_.Seen().find("PRIVMSG watcher", mark), std::string::npos) << watcher_.Seen().substr(mark);

    query->BringUp();
    EXPECT_TRUE(kvtest::WaitFor([&] { return frm_->ActiveChild() == query && query->isVisible(); }, kNetTimeout));
}

// A window in the background has neither an input line nor a URL menu.
void ExpectUnmade(TFtmIRC* form, const std::string& what)
{
    EXPECT_FALSE(form->isVisible()) << what;
    EXPECT_EQ(form->EdtCommand.Built(), nullptr) << what;
    EXPECT_EQ(form->findChild<TIRCMemo*>(), nullptr) << what;
    EXPECT_EQ(form->URLPopup.Built(), nullptr) << what;
    EXPECT_EQ(form->findChild<QMenu*>(QStringLiteral("URLPopup")), nullptr) << what;
}

// The texts of a console's lines, oldest first.
std::vector<std::string> LineTexts(const TFtmIRC* form)
{
    std::vector<std::string> r;
    for (int i = 0; i < form->Viewer->Lines.Count(); ++i)
        r.push_back(form->Viewer->Lines[i].Text());
    return r;
}

// The place of the first line containing Needle; -1 when none does.
int LineOf(const std::vector<std::string>& lines, const std::string& needle)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (Contains(lines[i], needle))
            return int(i);
    return -1;
}

// The window's input line, made, has the look its settings give (that of
// Other's, a window of the same profile).
void ExpectInputLook(TFtmIRC* form, TFtmIRC* other)
{
    TIRCMemo* memo = form->EdtCommand.Built();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->parentWidget(), form->Panel1);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->font(), form->font());
    EXPECT_EQ(memo->height(), memo->fontMetrics().height() + 6 + 2 * memo->frameWidth());
    EXPECT_EQ(memo->palette().color(QPalette::Text), other->EdtCommand->palette().color(QPalette::Text));
}

// Brought up, the window has its input line, shown, with the keyboard, in
// the look its settings give; it still holds Lines.
void ExpectMadeOnBringUp(TFtmIRC* form, TFtmIRC* other, const std::vector<std::string>& lines)
{
    form->BringUp();
    ASSERT_TRUE(kvtest::WaitFor([&] { return form->isVisible() && QApplication::focusWidget() == form->EdtCommand.Built(); },
                                kNetTimeout));
    TIRCMemo* memo = form->EdtCommand.Built();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isVisible());
    ExpectInputLook(form, other);
    EXPECT_EQ(LineTexts(form), lines);
}

// The watcher's private messages open a query in the background; its lines
// come in order with their codes and mark its button, and once brought up
// its input line sends to the watcher.
TEST_F(MainWindowUse, AQueryInTheBackgroundMakesItsInputLineWhenItComesUp)
{
    ASSERT_NO_FATAL_FAILURE(StartTyping());
    for (const char* text : {"one \00304red\003 word", "two", "\001ACTION three\001"})
        watcher_.Send(std::string("PRIVMSG kvscript :") + text);
    ASSERT_TRUE(kvtest::WaitFor([&] { TFtmIRC* q = QueryOf("watcher"); return q && Contains(ConsoleText(q), "three"); },
                                kNetTimeout));
    TFtmIRC* query = QueryOf("watcher");
    ASSERT_NO_FATAL_FAILURE(ExpectUnmade(query, "the query"));
    EXPECT_EQ(query->Activity, TActivity::Message);
    const std::vector<std::string> lines = LineTexts(query);
    const int one = LineOf(lines, "one \00304red\003 word"), two = LineOf(lines, "two"), three = LineOf(lines, "three");
    EXPECT_TRUE(one >= 0 && one < two && two < three) << ConsoleText(query);

    ASSERT_NO_FATAL_FAILURE(ExpectMadeOnBringUp(query, channel_, lines));
    const size_t mark = watcher_.Seen().size();
    TypeAtFocus(QStringLiteral("back at you"));
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return watcher_.Seen().find("PRIVMSG watcher :back at you", mark) != std::string::npos; }, kNetTimeout))
        << watcher_.Seen().substr(mark);
}

class BackgroundChannels : public scriptnet::ScriptHostNet {
protected:
    BackgroundChannels() : ScriptHostNet({.Penalties = false}) {}
    TFrmChannel* FormOf(const std::string& chan) const
    {
        TChannel* c = server_->Channels->FindChannel(chan);
        return c && c->Window ? qobject_cast<TFrmChannel*>(c->Window->Form.data()) : nullptr;
    }
    // The watcher joins Joins channels, the user follows: the later ones
    // are held in the background. Their names, in order.
    std::vector<std::string> JoinMany(int Joins)
    {
        std::vector<std::string> names;
        std::string list;
        for (int i = 1; i <= Joins; ++i) {
            names.push_back("#bg" + std::to_string(i));
            watcher_.Send("JOIN " + names.back());
            list += (i > 1 ? "," : "") + names.back();
        }
        EXPECT_TRUE(watcher_.WaitFor(" JOIN :" + names.back()));
        Type("/join " + list);
        EXPECT_TRUE(kvtest::WaitFor([&] {
            for (const std::string& name : names)
                if (!FormOf(name) || FormOf(name)->Nicks.Count() != 2)
                    return false;
            return true;
        }, kNetTimeout));
        return names;
    }
    // What a line typed in #kv logs last.
    std::string Last(const std::string& line)
    {
        scriptnet::g_log.clear();
        Type(line);
        return scriptnet::g_log.empty() ? std::string("(nothing)") : scriptnet::g_log.back();
    }
    std::vector<std::unique_ptr<kvtest::RawIrcClient>> members_;
};

// The shown texts of a list view's rows, one per line.
std::string RowTexts(const TKNickList* view)
{
    std::string r;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        r += view->model()->index(row, 0).data().toString().toStdString() + "\r\n";
    return r;
}

// Past the channel windows a session brings up in a minute, joined channels
// stay in the background: their topic, nicks (sorted as their modes change)
// and lines are kept, and their widgets wait until they come up; an input
// line reached meanwhile is made at once, in its window's look, and keeps
// its text.
TEST_F(BackgroundChannels, KeepTheirTopicNicksAndLinesUntilTheyComeUp)
{
    ASSERT_NO_FATAL_FAILURE(Start("unit Main;\nend.\n"));
    frm_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
    constexpr int Joins = 24;
    std::string list;
    for (int i = 1; i <= Joins; ++i) {
        const std::string chan = "#bg" + std::to_string(i);
        watcher_.Send("JOIN " + chan);
        watcher_.Send("TOPIC " + chan + " :the topic of " + chan);
        list += (i > 1 ? "," : "") + chan;
    }
    ASSERT_TRUE(watcher_.WaitFor(" TOPIC #bg" + std::to_string(Joins) + " :"));
    channel_->EdtCommand->SetText("/join " + list);
    QTest::keyClick(channel_->EdtCommand, Qt::Key_Return);
    auto formOf = [&](int i) -> TFrmChannel* {
        TChannel* c = server_->Channels->FindChannel("#bg" + std::to_string(i));
        return c && c->Window ? qobject_cast<TFrmChannel*>(c->Window->Form.data()) : nullptr;
    };
    ASSERT_TRUE(kvtest::WaitFor([&] {
        for (int i = 1; i <= Joins; ++i)
            if (!formOf(i) || formOf(i)->NickList->Count() != 2)
                return false;
        return true;
    }, kNetTimeout));
    std::vector<int> held;
    for (int i = 1; i <= Joins; ++i)
        if (!formOf(i)->isVisible())
            held.push_back(i);
    ASSERT_GE(held.size(), 2u) << "the session brings up 20 channel windows a minute";

    const int first = held.front(), last = held.back();
    const std::string chan = "#bg" + std::to_string(last);
    TFrmChannel* form = formOf(last);
    watcher_.Send("PRIVMSG " + chan + " :\00312blue\003 news");
    watcher_.Send("MODE " + chan + " +o kvscript");
    watcher_.Send("PRIVMSG " + chan + " :later news");
    ASSERT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(form), "later news"); }, kNetTimeout));
    ASSERT_NO_FATAL_FAILURE(ExpectUnmade(form, chan));
    EXPECT_TRUE(Contains(form->windowTitle().toStdString(), "the topic of " + chan)) << form->windowTitle().toStdString();
    // Both are operators now: the list sorts them by nick.
    ASSERT_EQ(form->NickList->Count(), 2);
    EXPECT_EQ(form->NickList->Nick(0)->GetNick(), "kvscript");
    EXPECT_EQ(form->NickList->Nick(1)->GetNick(), "watcher");
    EXPECT_EQ(form->NickList->GetNickLevel("kvscript"), nlOp);
    const std::vector<std::string> lines = LineTexts(form);
    const int blue = LineOf(lines, "\00312blue\003 news"), later = LineOf(lines, "later news");
    EXPECT_TRUE(blue >= 0 && blue < later) << ConsoleText(form);
    ASSERT_NO_FATAL_FAILURE(ExpectMadeOnBringUp(form, channel_, lines));
    EXPECT_TRUE(Contains(form->windowTitle().toStdString(), "the topic of " + chan));
    EXPECT_EQ(form->NickList->Nick(0)->GetNick(), "kvscript");

    // Another held window's input line, reached before it comes up, is made
    // then and keeps what was put in it.
    TFrmChannel* other = formOf(first);
    ASSERT_NE(other, form);
    ASSERT_NO_FATAL_FAILURE(ExpectUnmade(other, "#bg" + std::to_string(first)));
    other->EdtCommand->SetText("a draft");
    ASSERT_NE(other->EdtCommand.Built(), nullptr);
    EXPECT_FALSE(other->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExpectInputLook(other, channel_));
    ASSERT_NO_FATAL_FAILURE(ExpectMadeOnBringUp(other, channel_, LineTexts(other)));
    EXPECT_EQ(other->EdtCommand->Text(), "a draft");
}

// A channel held in the background keeps its nicks in the store alone: no
// list view until it comes up. Joins, parts, renames and modes meanwhile
// are all there, in order; a script's nick functions read the same, and a
// nick selected meanwhile is selected in the view once it is made.
TEST_F(BackgroundChannels, HaveNoNickListViewUntilTheyComeUp)
{
    ASSERT_NO_FATAL_FAILURE(Start("unit Main;\nend.\n"));
    frm_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
    const std::vector<std::string> names = JoinMany(24);
    ASSERT_FALSE(HasFailure());
    const std::string chan = names.back();
    TFrmChannel* form = FormOf(chan);
    ASSERT_FALSE(form->isVisible()) << "the session brings up 20 channel windows a minute";
    for (const char* nick : {"amy", "bob", "cal", "dan"}) {
        members_.push_back(std::make_unique<kvtest::RawIrcClient>(nick));
        ASSERT_TRUE(members_.back()->Register(ngircd_));
        members_.back()->Send("JOIN " + chan);
        ASSERT_TRUE(members_.back()->WaitFor(" JOIN :" + chan));
    }
    watcher_.Send("MODE " + chan + " +o amy");
    watcher_.Send("MODE " + chan + " +v cal");
    members_[1]->Send("NICK zed");
    members_[3]->Send("PART " + chan);
    const std::string shown = "@amy\r\n@watcher\r\n+cal\r\nkvscript\r\nzed\r\n";
    auto listed = [&] {
        std::string r;
        for (int i = 0; i < form->Nicks.Count(); ++i)
            r += form->Nicks.Nick(i)->DisplayText() + "\r\n";
        return r;
    };
    ASSERT_TRUE(kvtest::WaitFor([&] { return listed() == shown; }, kNetTimeout)) << listed();
    EXPECT_EQ(form->Nicks.NickCount(), (TNickCount{0, 2, 0, 1, 2}));

    const std::string in = "(ActiveServer, '" + chan + "'";
    EXPECT_EQ(Last("//TestLog(GetChanUsersEx" + in + "))"), shown);
    EXPECT_EQ(Last("//TestLog(GetChanUsers" + in + "))"), "amy\r\nwatcher\r\ncal\r\nkvscript\r\nzed\r\n");
    EXPECT_EQ(Last("//TestLog(IntToStr(GetPosition" + in + ", 'ZED')))"), "4");
    EXPECT_EQ(Last("//TestLog('[' + GetSelectedUsers" + in + ") + ']')"), "[]");
    form->Nicks.SelectNick("cal");
    EXPECT_EQ(Last("//TestLog(GetSelectedUsers" + in + "))"), "cal\r\n");
    EXPECT_EQ(form->Nicks.ItemIndex(), 2);
    EXPECT_EQ(form->NickList.Built(), nullptr);
    EXPECT_EQ(form->findChild<TKNickList*>(), nullptr);
    EXPECT_FALSE(form->isVisible());

    form->BringUp();
    ASSERT_TRUE(kvtest::WaitFor([&] { return form->isVisible(); }, kNetTimeout));
    TKNickList* view = form->NickList.Built();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(form->Splitter1->indexOf(view), 1);
    EXPECT_EQ(RowTexts(view), shown);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(2, 0)));
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(Last("//TestLog(GetSelectedUsers" + in + "))"), "cal\r\n");

    // Once made, the view follows the store (a join goes to the end until
    // the next sort).
    members_[3]->Send("JOIN " + chan);
    ASSERT_TRUE(kvtest::WaitFor([&] { return view->model()->rowCount() == 6; }, kNetTimeout)) << RowTexts(view);
    EXPECT_EQ(RowTexts(view), shown + "dan\r\n");
    watcher_.Send("MODE " + chan + " +v dan");
    ASSERT_TRUE(kvtest::WaitFor([&] { return RowTexts(view) == "@amy\r\n@watcher\r\n+cal\r\n+dan\r\nkvscript\r\nzed\r\n"; },
                                kNetTimeout)) << RowTexts(view);
    EXPECT_EQ(form->NickList.Built(), view);
}

} // namespace
