/*
 * Builds the settings page for connecting, the commands performed on connect and the retry policy,
 * and copies its values from and to a user profile. Two check boxes govern other widgets:
 * ReconnectRule enables the retry fields and PerformRule the command memo. LoadFromProfile calls
 * both after setting their boxes. The commands travel as a list of lines in the profile's Tasks,
 * unlike the other settings, which SaveToProfile writes as single keys.
 */
#include "dialogs/OpConnectSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

TOpConnect::TOpConnect(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* general = Group("General Options", g);
    CheckBox1 = Check(general, "CheckBox1", "Connect on &Startup");
    CheckBox3 = Check(general, "CheckBox3", "&Popup Favorite Channels Folder on Connect");
    CheckBox7 = Check(general, "CheckBox7", "&Set Usermode +i on Connect (Invisible)");
    CheckBox5 = Check(general, "CheckBox5", "Show Message of the Day (MOTD)");
    int row = 0;
    for (QCheckBox* c : {CheckBox1, CheckBox3, CheckBox7, CheckBox5})
        g->addWidget(c, row++, 0);
    root->addWidget(general);

    QGroupBox* perform = Group("Perform These Commands On Connect", g);
    CheckBox6 = Check(perform, "CheckBox6", "&Enable Perform Section");
    Memo1 = new QPlainTextEdit(perform);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Without wrapping, one visible line is one entry of the task list, however long it is.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next widget and is not typed into the commands.
    Memo1->setTabChangesFocus(true);
    g->addWidget(CheckBox6, 0, 0);
    g->addWidget(Memo1, 1, 0);
    root->addWidget(perform, 1);

    QGroupBox* failure = Group("On Connection Failure", g);
    CheckBox2 = Check(failure, "CheckBox2", "Attempt to &Reconnect:");
    SpinEdit1 = new TBoundedSpinEdit(failure, "SpinEdit1", 1, 9999);
    SpinEdit2 = new TBoundedSpinEdit(failure, "SpinEdit2", 5, 320);
    timesLabel_ = Label(failure, "Times");
    // Both labels name SpinEdit2 as their partner, so the spin box has to exist before them.
    delayLabel_ = Label(failure, "&Delay: ", SpinEdit2);
    secondsLabel_ = Label(failure, "&Seconds", SpinEdit2);
    g->addWidget(CheckBox2, 0, 0);
    g->addWidget(SpinEdit1, 0, 1);
    g->addWidget(timesLabel_, 0, 2);
    g->addWidget(delayLabel_, 1, 0, Qt::AlignRight);
    g->addWidget(SpinEdit2, 1, 1);
    g->addWidget(secondsLabel_, 1, 2);
    g->setColumnStretch(3, 1);
    root->addWidget(failure);

    // The clicked signals are not emitted by setChecked, so loading has to apply the two rules
    // itself.
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { ReconnectRule(); });
    connect(CheckBox6, &QCheckBox::clicked, this, [this] { PerformRule(); });
}

void TOpConnect::ReconnectRule()
{
    SetControlsEnabled({SpinEdit1, SpinEdit2, timesLabel_, delayLabel_, secondsLabel_}, CheckBox2->isChecked());
}

void TOpConnect::PerformRule() { SetControlEnabled(Memo1, CheckBox6->isChecked()); }

void TOpConnect::LoadFromProfile(TUserProfile& Profile)
{
    QStringList lines;
    for (int i = 0; i < Profile.Tasks().Count(); ++i)
        lines << rtl::ToQString(Profile.Tasks()[i]);
    // Entries are joined with line breaks between them and none at the end, so two commands show
    // as two lines and an empty list as an empty memo.
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    CheckBox1->setChecked(Profile.AutoConnect());
    CheckBox3->setChecked(Profile.ShowChansOnCon());
    CheckBox5->setChecked(Profile.ShowMOTD());
    CheckBox2->setChecked(Profile.UseAutoRecon());
    ReconnectRule();
    SpinEdit1->SetStoredValue(Profile.AutoConNum());
    SpinEdit2->SetStoredValue(Profile.AutoConDelay());
    CheckBox7->setChecked(Profile.ReadKey(kAutoI));
    CheckBox6->setChecked(Profile.ReadKey(kAutoCommands));
    PerformRule();
}

void TOpConnect::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kAutoConnect, CheckBox1->isChecked());
    Profile.WriteKey(kShowChansOnCon, CheckBox3->isChecked());
    Profile.WriteKey(kShowMOTD, CheckBox5->isChecked());
    Profile.WriteKey(kUseAutoRecon, CheckBox2->isChecked());
    // Count and delay are written even while reconnecting is off, so the disabled values are not
    // lost.
    Profile.WriteKey(kAutoConNum, SpinEdit1->value());
    Profile.WriteKey(kAutoConDelay, SpinEdit2->value());
    // SetText replaces the whole list in the profile object, and SaveTasks has to come after it to
    // store the new commands.
    Profile.Tasks().SetText(rtl::FromQString(Memo1->toPlainText()));
    Profile.SaveTasks();
    Profile.WriteKey(kAutoI, CheckBox7->isChecked());
    Profile.WriteKey(kAutoCommands, CheckBox6->isChecked());
}
