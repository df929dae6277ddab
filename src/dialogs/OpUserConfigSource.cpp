/*
 * Edits the away options and the pager, including which sound the pager plays. The sound box
 * offers the names gathered by PagerSoundNames but also accepts typed text, and PagerSoundFile
 * turns either into a file to play. EnablingRule greys the controls of a feature that is switched
 * off and ends in PlayRule, which alone decides about the play button. Both rules follow the
 * controls, so loading has to run them once the values are in.
 */
#include "dialogs/OpUserConfigSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/DdeSounds.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/Global.h"

namespace {

// The ".wav" files of Folder (without case), sorted, each as Prefix + name.
void WavesOf(const std::string& Folder, const std::string& Prefix, std::vector<std::string>& Names)
{
    // A folder that does not exist gives an empty list, so nothing is added and no separate test
    // is needed.
    QStringList files = QDir(rtl::ToQString(Folder)).entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& f : files)
        if (f.toLower().endsWith(QStringLiteral(".wav")))
            Names.push_back(Prefix + rtl::FromQString(f));
}

// BaseFolder must end in a slash, as "Sounds/" is appended directly. The result ends in one too,
// so it can serve as the prefix of a full path.
std::string OwnSoundsFolder() { return BaseFolder + "Sounds/"; }

} // namespace

std::vector<std::string> PagerSoundNames()
{
    std::vector<std::string> names;
    const std::string desktop = SoundsFolder();
    WavesOf(desktop, "", names);
    const QStringList subs = QDir(rtl::ToQString(desktop)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Only direct subfolders are searched. "Ding.wav" in the subfolder "Bells" is listed as
    // "Bells/Ding.wav", a name that PagerSoundFile can append to the sound folder again.
    for (const QString& sub : subs)
        WavesOf(desktop + rtl::FromQString(sub), rtl::FromQString(sub) + "/", names);
    // With an empty BaseFolder the path would be just "Sounds/" and be looked up in the current
    // directory, so that search is left out.
    if (!BaseFolder.empty())
        WavesOf(OwnSoundsFolder(), OwnSoundsFolder(), names);
    return names;
}

std::string PagerSoundFile(const std::string& Text)
{
    // The two fixed texts are not file names. The beep therefore gives an empty result as well,
    // and callers must test for it first, as Play does.
    if (Text.empty() || Text == NoSoundText || Text == BeepSoundText)
        return {};
    // The sound folder is tried first, so a short name means the file there even if the current
    // directory has one of the same name. A full path such as "/data/Sounds/Ring.wav" is normally
    // not found under the sound folder and is then tried as it stands.
    const std::string inFolder = ExistingSoundFile(SoundsFolder() + Text);
    return inFolder.empty() ? ExistingSoundFile(Text) : inFolder;
}

TOpUserConfig::TOpUserConfig(QWidget* Owner) : TOptGeneral(Owner), Choosers(DesktopChoosers(this))
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* away = Group("Away Options", g);
    CheckBox2 = Check(away, "CheckBox2", "Restore &Away Status on Reconnect");
    CheckBox3 = Check(away, "CheckBox3", "&Cancel Away On Key Press");
    CheckBox1 = Check(away, "CheckBox1", "Use Auto-away");
    RzSpinEdit1 = new TBoundedSpinEdit(away, "RzSpinEdit1", 1, 240);
    RzSpinEdit1->setSingleStep(1);
    Edit1 = Edit(away, "Edit1");
    afterLabel_ = Label(away, "Set away after ", RzSpinEdit1);
    minutesLabel_ = Label(away, "minutes");
    messageLabel_ = Label(away, "&Message", Edit1);
    g->addWidget(CheckBox2, 0, 0, 1, 4);
    g->addWidget(CheckBox3, 1, 0, 1, 4);
    g->addWidget(CheckBox1, 2, 0, 1, 4);
    g->addWidget(afterLabel_, 3, 0);
    g->addWidget(RzSpinEdit1, 3, 1);
    g->addWidget(minutesLabel_, 3, 2);
    g->addWidget(messageLabel_, 4, 0);
    g->addWidget(Edit1, 4, 1, 1, 3);
    g->setColumnStretch(3, 1);
    root->addWidget(away);

    QGroupBox* pager = Group("Pager Options", g);
    CheckBox4 = Check(pager, "CheckBox4", "&Enable Pager");
    RadioButton1 = Radio(pager, "RadioButton1", "Always");
    RadioButton2 = Radio(pager, "RadioButton2", "&When /Away");
    OneOf({RadioButton1, RadioButton2});
    RzComboBox1 = new QComboBox(pager);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setEditable(true);
    // Typed text is used as it is but does not become a new list entry.
    RzComboBox1->setInsertPolicy(QComboBox::NoInsert);
    RzComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    RzComboBox1->setMinimumContentsLength(12);
    SpeedButton1 = new QToolButton(pager);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    SpeedButton1->setToolTip(QStringLiteral("Play"));
    Button1 = Button(pager, "Button1", "Browse...");
    soundLabel_ = Label(pager, "Pager Sound:", RzComboBox1);
    g->addWidget(CheckBox4, 0, 0, 1, 4);
    g->addWidget(RadioButton1, 1, 0, 1, 4);
    g->addWidget(RadioButton2, 2, 0, 1, 4);
    g->addWidget(soundLabel_, 3, 0, 1, 4);
    g->addWidget(RzComboBox1, 4, 0, 1, 2);
    g->addWidget(SpeedButton1, 4, 2);
    g->addWidget(Button1, 4, 3);
    g->setColumnStretch(1, 1);
    root->addWidget(pager);
    root->addStretch();

    connect(CheckBox1, &QCheckBox::clicked, this, [this] { EnablingRule(); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { EnablingRule(); });
    // This signal comes for typing as well as for choosing an entry, so the play button follows
    // each keystroke.
    connect(RzComboBox1, &QComboBox::currentTextChanged, this, [this] { PlayRule(); });
    // Leaving the box empty puts "(None)" back.
    connect(RzComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (RzComboBox1->currentText().isEmpty())
            RzComboBox1->setCurrentIndex(0);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Play(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Browse(); });
}

void TOpUserConfig::EnablingRule()
{
    // Only the auto-away controls depend on CheckBox1; restoring and cancelling away stay
    // available without it.
    SetControlsEnabled({RzSpinEdit1, Edit1, messageLabel_, afterLabel_, minutesLabel_}, CheckBox1->isChecked());
    const bool pager = CheckBox4->isChecked();
    // SpeedButton1 is left out here because it also depends on the sound text. PlayRule must run
    // after a change of the pager switch to bring it into line.
    SetControlsEnabled({RadioButton1, RadioButton2, RzComboBox1, Button1, soundLabel_}, pager);
    PlayRule();
}

void TOpUserConfig::PlayRule()
{
    const QString text = RzComboBox1->currentText();
    // "(System Beep)" counts as playable. So does a name that no file matches; Play finds nothing
    // for it and stays silent.
    SpeedButton1->setEnabled(CheckBox4->isChecked() && !text.isEmpty() && text != QLatin1String(NoSoundText));
}

void TOpUserConfig::Play()
{
    const std::string text = rtl::FromQString(RzComboBox1->currentText());
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // Cleared first, so that a text with nothing to play leaves it empty instead of showing the
    // previous sound.
    LastPlayed.clear();
    if (text == BeepSoundText) {
        QApplication::beep();
        LastPlayed = text;
    } else if (const std::string file = PagerSoundFile(text); !file.empty()) {
        PlayWaveFile(file);
        LastPlayed = file;
    }
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
}

void TOpUserConfig::Browse()
{
    const std::string folder = SoundsFolder();
    const std::string chosen =
        Choosers.File("Select Pager Sound", "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*", folder);
    if (chosen.empty())
        return;
    // A file of the sound folder (or a folder under it) goes in by its
    // name there; any other by its full path.
    const std::string lowered = rtl::LowerCase(chosen);
    // The comparison ignores case, but the name is cut from the original text and keeps its case.
    // With the folder "/snd/", five characters long, "/snd/Bells/Ding.wav" becomes
    // "Bells/Ding.wav", the same form as the list entries. The size test makes sure that some name
    // is left after the cut.
    if (lowered.size() > folder.size() && lowered.compare(0, folder.size(), rtl::LowerCase(folder)) == 0)
        RzComboBox1->setCurrentText(rtl::ToQString(chosen.substr(folder.size())));
    else
        RzComboBox1->setCurrentText(rtl::ToQString(chosen));
    PlayRule();
}

void TOpUserConfig::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox2->setChecked(Profile.RestoreAway());
    CheckBox3->setChecked(Profile.ReadKey(kCancelAwayOnKeyPress));
    CheckBox1->setChecked(Profile.ReadKey(kUseAutoAway));
    RzSpinEdit1->SetStoredValue(Profile.ReadKey(kAutoAwayDur));
    Edit1->setText(rtl::ToQString(Profile.ReadKey(kAAwayMsg)));
    CheckBox4->setChecked(Profile.ReadKey(kPagerEnabled));
    (Profile.ReadKey(kPagerAlways) ? RadioButton1 : RadioButton2)->setChecked(true);
    // Emptying the box first keeps a repeated load from listing the sounds twice.
    RzComboBox1->clear();
    // "(None)" must stay the first entry, because index 0 is used for it below and when the box is
    // left empty.
    RzComboBox1->addItem(QString::fromLatin1(NoSoundText));
    RzComboBox1->addItem(QString::fromLatin1(BeepSoundText));
    for (const std::string& name : PagerSoundNames())
        RzComboBox1->addItem(rtl::ToQString(name));
    RzComboBox1->setCurrentIndex(0);
    const std::string sound = Profile.ReadKey(kPagerSound);
    // An empty stored sound leaves "(None)" showing. Any other text goes into the edit even when
    // the list lacks it, so the name of a sound file that has gone is still shown and saved again.
    if (!sound.empty())
        RzComboBox1->setCurrentText(rtl::ToQString(sound));
    // The check boxes were set without clicked signals, so the enabled states are worked out here,
    // after both switches and the sound are in place.
    EnablingRule();
}

void TOpUserConfig::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kCancelAwayOnKeyPress, CheckBox3->isChecked());
    Profile.WriteKey(kRestoreAway, CheckBox2->isChecked());
    Profile.WriteKey(kUseAutoAway, CheckBox1->isChecked());
    Profile.WriteKey(kAutoAwayDur, RzSpinEdit1->value());
    Profile.WriteKey(kAAwayMsg, rtl::FromQString(Edit1->text()));
    const std::string sound = rtl::FromQString(RzComboBox1->currentText());
    // "(None)" is stored as an empty string, which loading shows as "(None)" again, while "(System
    // Beep)" is stored as that very text.
    Profile.WriteKey(kPagerSound, sound == NoSoundText ? std::string() : sound);
    Profile.WriteKey(kPagerEnabled, CheckBox4->isChecked());
    // One flag is enough for the pair: false means RadioButton2, which loading checks in that
    // case.
    Profile.WriteKey(kPagerAlways, RadioButton1->isChecked());
}
