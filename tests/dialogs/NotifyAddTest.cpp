// The notify-user dialog on its own: OK follows the nick field only, a
// sound path with a comma is refused, Browse fills the field, and a ".mid"
// file is kept though it does not play.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "dialogs/FrmNotifyAddSource.h"
#include "support/RecordingMessageBox.h"

namespace {

TEST(NotifyAdd, OkFollowsTheNickAndRefusesACommaInASoundPath)
{
    kvtest::RecordingMessageBox boxes;
    TFrmNotifyAdd d(TFrmNotifyAdd::TMode::Add);
    d.show();
    EXPECT_FALSE(d.Button1->isEnabled());
    EXPECT_TRUE(d.Edit1->hasFocus() || !d.isActiveWindow());
    d.Edit3->setText("note");
    d.RzButtonEdit1->setText("/s/on.wav");
    EXPECT_FALSE(d.Button1->isEnabled());
    d.Edit1->setText("bob");
    EXPECT_TRUE(d.Button1->isEnabled());
    d.Edit1->clear();
    EXPECT_FALSE(d.Button1->isEnabled());

    d.Edit1->setText("bob");
    d.ChooseSoundFile = [](const std::string&) { return std::string("/music/tune,1.mid"); };
    d.BrowseOffline->click();
    EXPECT_EQ(d.RzButtonEdit2->text(), "/music/tune,1.mid");
    d.Button1->click();
    EXPECT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());

    d.ChooseSoundFile = [](const std::string&) { return std::string("/music/tune.mid"); };
    d.BrowseOffline->click();
    d.PlayOffline->click(); // a ".mid" file stays silent and raises nothing
    d.Button1->click();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(boxes.Calls.size(), 1u);
}

TEST(NotifyAdd, Screenshot)
{
    TFrmNotifyAdd d(TFrmNotifyAdd::TMode::Edit);
    d.setWindowTitle("Edit bob Notification");
    d.Edit1->setText("bob!*@example.org");
    d.Edit3->setText("a friend from the channel");
    d.RzButtonEdit1->setText("/usr/share/sounds/online.wav");
    d.Edit2->setChecked(true);
    d.show();
    d.grab().save("notify-add.png");
}

} // namespace
