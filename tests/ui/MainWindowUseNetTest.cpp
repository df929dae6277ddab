// The main window of this process as a user meets it, logged on to a real
// ngircd and in #kv with a raw second client (the watcher): a private
// message that opens a query while the user types in the channel.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "ScriptHostNetFixture.h"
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

} // namespace
