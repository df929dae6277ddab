/*
 * Edits the date, time and time-stamp formats, the time base of the clock and the time-stamp
 * switches. LoadFromProfile fills the controls and SaveToProfile writes them back, with the format
 * texts passed on as typed. The time base is stored as the position of the chosen radio button, so
 * loading and saving must list the buttons in the same order. TimeStampRule ties the time-stamp
 * format to its switch, after a click and on loading.
 */
#include "dialogs/OpTimeSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

TOpTime::TOpTime(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* time = Group("Time Settings", g);
    Edit11 = Edit(time, "Edit11");
    Edit12 = Edit(time, "Edit12");
    Edit13 = Edit(time, "Edit13");
    Edit1 = Edit(time, "Edit1");
    Edit10 = Edit(time, "Edit10");
    Button1 = Button(time, "Button1", "Default");
    Button2 = Button(time, "Button2", "Default");
    // The label is created after Edit10, which it is given as its partner, and is kept in a member
    // so that TimeStampRule can grey it together with the edit.
    stampLabel_ = Label(time, "&Timestamp:", Edit10);
    g->addWidget(Label(time, "&Long Date:", Edit11), 0, 0);
    g->addWidget(Edit11, 0, 1, 1, 2);
    g->addWidget(Label(time, "&Short Date:", Edit12), 1, 0);
    g->addWidget(Edit12, 1, 1, 1, 2);
    g->addWidget(Label(time, "Ti&me Format:", Edit13), 2, 0);
    g->addWidget(Edit13, 2, 1);
    g->addWidget(Button1, 2, 2);
    g->addWidget(Label(time, "UTC Format:", Edit1), 3, 0);
    g->addWidget(Edit1, 3, 1);
    g->addWidget(Button2, 3, 2);
    g->addWidget(stampLabel_, 4, 0);
    g->addWidget(Edit10, 4, 1, 1, 2);

    RadioButton3 = Radio(time, "RadioButton3", "Use Local Time");
    RadioButton1 = Radio(time, "RadioButton1", "&Use Coordinated Universal Time (UTC)");
    RadioButton2 = Radio(time, "RadioButton2", "Use &Internet Beats");
    // The three buttons exclude each other as one set; the first is local time although its name
    // carries the highest number.
    OneOf({RadioButton3, RadioButton1, RadioButton2});
    RzNumericEdit1 = new TBoundedSpinEdit(time, "RzNumericEdit1", 0, 9);
    CheckBox1 = Check(time, "CheckBox1", "&Show Clock on Statusbar");
    g->addWidget(RadioButton3, 5, 0, 1, 3);
    g->addWidget(RadioButton1, 6, 0, 1, 3);
    auto* beats = new QHBoxLayout;
    beats->addWidget(RadioButton2);
    beats->addSpacing(6);
    beats->addWidget(RzNumericEdit1);
    beats->addWidget(Label(time, "Decimal Places", RzNumericEdit1));
    beats->addStretch();
    g->addLayout(beats, 7, 0, 1, 3);
    g->addWidget(CheckBox1, 8, 0, 1, 3);
    g->setColumnStretch(1, 1);
    root->addWidget(time);

    // From here g is the grid of the second box, so anything for the first box has to be placed
    // above this line.
    QGroupBox* stamp = Group("Timestamp", g);
    CheckBox10 = Check(stamp, "CheckBox10", "&Timestamp All Events");
    CheckBox2 = Check(stamp, "CheckBox2", "&Use Custom Timestamp Color");
    g->addWidget(CheckBox10, 0, 0);
    g->addWidget(CheckBox2, 1, 0);
    root->addWidget(stamp);
    root->addStretch();

    connect(CheckBox10, &QCheckBox::clicked, this, [this] { TimeStampRule(); });
    // The default buttons only fill in the text; the profile changes when the page is saved.
    connect(Button1, &QPushButton::clicked, this, [this] { Edit13->setText(QStringLiteral("hh:nn am/pm")); });
    connect(Button2, &QPushButton::clicked, this, [this] { Edit1->setText(QStringLiteral("hh:nn")); });
}

// Disabling Edit10 does not clear it, and SaveToProfile reads it whether enabled or not, so the
// format survives while the switch is off.
void TOpTime::TimeStampRule() { SetControlsEnabled({Edit10, stampLabel_}, CheckBox10->isChecked()); }

void TOpTime::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox10->setChecked(Profile.TimeStamp());
    // setChecked sends no clicked signal, so the rule has to be applied by hand to match the
    // loaded switch.
    TimeStampRule();
    Edit10->setText(rtl::ToQString(Profile.TimeStampText()));
    // Another value chooses no button (and is kept on save).
    CheckRadio({RadioButton3, RadioButton1, RadioButton2}, Profile.ReadKey(kUseUTC));
    RzNumericEdit1->SetStoredValue(Profile.ReadKey(kSwatchDec));
    Edit11->setText(rtl::ToQString(Profile.LongDate()));
    Edit12->setText(rtl::ToQString(Profile.ShortDate()));
    Edit13->setText(rtl::ToQString(Profile.TimeFormat()));
    Edit1->setText(rtl::ToQString(Profile.UTCDateFormat()));
    CheckBox2->setChecked(Profile.ReadKey(kTimeStampCol));
    CheckBox1->setChecked(Profile.ReadKey(kUTCClock));
}

void TOpTime::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kTimeStamp, CheckBox10->isChecked());
    // The time-stamp text goes through its own setter, the counterpart of the TimeStampText() that
    // loading reads.
    Profile.SetTimeStampText(rtl::FromQString(Edit10->text()));
    Profile.WriteKey(kLongDate, rtl::FromQString(Edit11->text()));
    Profile.WriteKey(kShortDate, rtl::FromQString(Edit12->text()));
    Profile.WriteKey(kTimeFormat, rtl::FromQString(Edit13->text()));
    Profile.WriteKey(kUTCDateFormat, rtl::FromQString(Edit1->text()));
    Profile.WriteKey(kTimeStampCol, CheckBox2->isChecked());
    Profile.WriteKey(kUTCClock, CheckBox1->isChecked());
    // The result is the position in this list, which is also the stored number: with RadioButton2
    // chosen, base is 2 and kUseUTC becomes 2. With no button chosen it is negative and the key is
    // left untouched, so an unfamiliar stored value outlives a load and save.
    const int base = CheckedRadio({RadioButton3, RadioButton1, RadioButton2});
    if (base >= 0)
        Profile.WriteKey(kUseUTC, base);
    Profile.WriteKey(kSwatchDec, RzNumericEdit1->value());
}
