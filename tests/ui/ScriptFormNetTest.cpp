// A user's script form in the main window of this process, logged on to a
// real ngircd: the ChatForm unit from the Scripts folder adds an item to the
// channel pop-up; a right click on the channel's console and a click on the
// item show the form with the channel's nicks, which follow a peer who
// joins and leaves, and lines typed into its edit and said with its button,
// by a click or by Enter, reach a raw second client.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "support/TestFiles.h"
#include "ui/KNickList.h"
#include "ui/ScriptHostNetFixture.h"

namespace {

using namespace scriptnet;

QWidget* ShownForm(const QString& caption)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == caption)
            return w;
    return nullptr;
}

QAction* Item(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST_F(ScriptHostNet, TheChannelPopupShowsAScriptFormThatSaysItsLine)
{
    WriteScript("chatform.ops", kvtest::ReadBytes(KV_FIXTURES_DIR "/scripthost/chatform.ops"));
    StartWith("chatform.ops");
    auto* channel = dynamic_cast<TFrmChannel*>(channel_);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(kvtest::WaitFor([&] { return channel->NickList->Count() == 2; }, kNetTimeout));

    // The user's right click on the channel's text, then on the item.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), channel_->Viewer->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(channel_->Viewer, &rightClick);
    QMenu* popup = frm_->ChanPopup;
    ASSERT_TRUE(popup->isVisible());
    QAction* item = Item(popup, "&Talk to the channel...");
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
    QApplication::processEvents();

    QWidget* form = ShownForm("Talk to #kv");
    ASSERT_NE(form, nullptr);
    auto* label = form->findChild<QLabel*>();
    auto* edit = form->findChild<QLineEdit*>();
    auto* nicks = form->findChild<QListWidget*>();
    auto* say = form->findChild<QPushButton*>();
    ASSERT_TRUE(label && edit && nicks && say);
    EXPECT_EQ(label->text(), "Say to the channel:");
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_GE(say->width(), say->sizeHint().width());
    ASSERT_EQ(nicks->count(), 2);
    EXPECT_EQ(nicks->item(0)->text(), "watcher");
    EXPECT_EQ(nicks->item(1)->text(), "kvscript");
    EXPECT_TRUE(form->isActiveWindow() ? edit->hasFocus() : form->focusWidget() == edit);

    QTest::keyClicks(edit, "typed by hand");
    EXPECT_TRUE(form->grab().save(QDir(KV_BUILD_DIR).filePath("script-chatform.png")));
    QTest::mouseClick(say, Qt::LeftButton);
    EXPECT_TRUE(watcher_.WaitFor(":kvscript!~Kelvarn@127.0.0.1 PRIVMSG #kv :typed by hand\r\n", kNetTimeout))
        << watcher_.Seen();
    EXPECT_EQ(edit->text(), "");
    // Enter in the edit presses the form's default button.
    QTest::keyClicks(edit, "and with Enter");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(watcher_.WaitFor(" PRIVMSG #kv :and with Enter\r\n", kNetTimeout)) << watcher_.Seen();

    // The list follows a peer who joins and leaves.
    const auto listed = [&] {
        std::vector<std::string> r;
        for (int i = 0; i < nicks->count(); ++i)
            r.push_back(nicks->item(i)->text().toStdString());
        return r;
    };
    kvtest::RawIrcClient peer("peer");
    ASSERT_TRUE(peer.Register(ngircd_));
    peer.Send("JOIN #kv");
    EXPECT_TRUE(kvtest::WaitFor([&] { return nicks->count() == 3; }, kNetTimeout));
    EXPECT_EQ(listed(), (std::vector<std::string>{"watcher", "kvscript", "peer"}));
    peer.Send("PART #kv :bye");
    EXPECT_TRUE(kvtest::WaitFor([&] { return nicks->count() == 2; }, kNetTimeout));
    EXPECT_EQ(listed(), (std::vector<std::string>{"watcher", "kvscript"}));
}

} // namespace
