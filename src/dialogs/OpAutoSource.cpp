/*
 * Builds the settings page for automatic behaviour, messages and the text buffer, and copies its
 * values from and to a user profile. The constructor lays out three groups and connects the rejoin
 * check box. LoadFromProfile sets the widgets and ends by applying RejoinRule, while SaveToProfile
 * reads the widgets back without changing them. The delay field's enabled state therefore follows
 * the check box after a load as well as after a click.
 */
#include "dialogs/OpAutoSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

TOpAuto::TOpAuto(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* tasks = Group("Tasks", g);
    CheckBox12 = Check(tasks, "CheckBox12", "&Rejoin on Kick After:");
    SpinEdit3 = new TBoundedSpinEdit(tasks, "SpinEdit3", 1, 720);
    secondsLabel_ = Label(tasks, "Seconds");
    CheckBox1 = Check(tasks, "CheckBox1", "&Close on rejoin banned");
    CheckBox13 = Check(tasks, "CheckBox13", "Auto-Join on &Invite");
    CheckBox2 = Check(tasks, "CheckBox2", "Show &Quits in Queries");
    CheckBox3 = Check(tasks, "CheckBox3", "Show &Nick Changes in Queries");
    CheckBox6 = Check(tasks, "CheckBox6", "Enable &Intelli-State");
    CheckBox4 = Check(tasks, "CheckBox4", "&Extended Whois");
    g->addWidget(CheckBox12, 0, 0);
    g->addWidget(SpinEdit3, 0, 1);
    g->addWidget(secondsLabel_, 0, 2);
    g->setColumnStretch(3, 1);
    // Row 0 holds the rejoin line, so these boxes take rows 1 to 6 in the order of the list. Each
    // spans four columns, which keeps long captions from widening the first column and pushing the
    // delay field away.
    int row = 1;
    for (QCheckBox* c : {CheckBox1, CheckBox13, CheckBox2, CheckBox3, CheckBox6, CheckBox4})
        g->addWidget(c, row++, 0, 1, 4);
    root->addWidget(tasks);

    QGroupBox* messages = Group("IRC Messages", g);
    Edit1 = Edit(messages, "Edit1");
    Edit2 = Edit(messages, "Edit2");
    EditRows(g, {{"&Quit Message:", Edit1}, {"&Finger Message:", Edit2}});
    root->addWidget(messages);

    QGroupBox* buffer = Group("Text Buffer", g);
    RzSpinEdit1 = new TBoundedSpinEdit(buffer, "RzSpinEdit1", 100, 5000);
    CheckBox5 = Check(buffer, "CheckBox5", "Beep on Text in Buffer");
    g->addWidget(Label(buffer, "Maximum Lines:", RzSpinEdit1), 0, 0);
    g->addWidget(RzSpinEdit1, 0, 1);
    g->addWidget(CheckBox5, 1, 0, 1, 3);
    g->setColumnStretch(2, 1);
    root->addWidget(buffer);
    root->addStretch();

    // A setChecked call does not emit clicked, so this covers the user's clicks and
    // LoadFromProfile covers the rest.
    connect(CheckBox12, &QCheckBox::clicked, this, [this] { RejoinRule(); });
}

// The "Seconds" label is greyed together with the spin box, so the whole delay reads as inactive
// while rejoining is off.
void TOpAuto::RejoinRule() { SetControlsEnabled({SpinEdit3, secondsLabel_}, CheckBox12->isChecked()); }

void TOpAuto::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox12->setChecked(Profile.RejoinOnKick());
    SpinEdit3->SetStoredValue(Profile.RejoinOnKickDelay());
    CheckBox13->setChecked(Profile.AutoJoinOnInvite());
    CheckBox1->setChecked(Profile.CloseOnRejoinBan());
    RzSpinEdit1->SetStoredValue(Profile.ReadKey(kWindowBuffer));
    CheckBox2->setChecked(Profile.ReadKey(kQuitInQuery));
    CheckBox3->setChecked(Profile.ReadKey(kNickInQuery));
    CheckBox5->setChecked(Profile.ReadKey(kBeepBuffer));
    CheckBox6->setChecked(Profile.ReadKey(kStateInfo));
    CheckBox4->setChecked(Profile.ExtWhois());
    Edit1->setText(rtl::ToQString(Profile.QuitMessage()));
    Edit2->setText(rtl::ToQString(Profile.FingerMessage()));
    // Runs after CheckBox12 has its loaded state, since the rule reads the check box and not the
    // profile.
    RejoinRule();
}

void TOpAuto::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kRejoinOnKick, CheckBox12->isChecked());
    // The delay is written even when rejoining is off, so a disabled value is kept for the next
    // time it is switched on.
    Profile.WriteKey(kRejoinOnKickDelay, SpinEdit3->value());
    Profile.WriteKey(kAutoJoinOnInvite, CheckBox13->isChecked());
    Profile.WriteKey(kFingerMessage, rtl::FromQString(Edit2->text()));
    Profile.WriteKey(kQuitMessage, rtl::FromQString(Edit1->text()));
    Profile.WriteKey(kExtWhois, CheckBox4->isChecked());
    Profile.WriteKey(kBeepBuffer, CheckBox5->isChecked());
    Profile.WriteKey(kQuitInQuery, CheckBox2->isChecked());
    Profile.WriteKey(kNickInQuery, CheckBox3->isChecked());
    Profile.WriteKey(kWindowBuffer, RzSpinEdit1->value());
    Profile.WriteKey(kCloseOnRejoinBan, CheckBox1->isChecked());
    Profile.WriteKey(kStateInfo, CheckBox6->isChecked());
}
