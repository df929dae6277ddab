/*
 * Edits one filter, or makes a new one, in a dialog that holds its values only in the controls.
 * The constructor sets the values of a new filter, the first showEvent overwrites them from Filter
 * if there is one, and OKClick writes the controls back. Filter, or List for a new filter,
 * therefore has to be set before the dialog is shown. EnablingRule runs on every change of a
 * deciding button and works out afresh which controls are enabled.
 */
#include "dialogs/FrmAddFilterSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/DdeSounds.h"
#include "core/Filters.h"
#include "dialogs/ColorComboBox.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"

namespace {

// Indexed like ActionRadios and actionCaptions: entry 1 belongs to "Change Line Colour", entry 5
// to "&Do Nothing". FillFromFilter searches it by value and OKClick reads it by index, so a
// changed order must be made in the captions too.
constexpr uint8_t ActionValues[6] = {faHideLine, faLineColour, faHideText, faDecorateText, faEchoActive, faNothing};
// The italic control code.
const QString Italic = QString(QChar(29));

// Returns the widget with its own type, so that making, naming and assigning fit in one
// expression.
template <class W>
W* Named(W* Widget, const char* Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

} // namespace

TFrmAddFilter::TFrmAddFilter(QWidget* Parent) : QDialog(Parent), Choosers(DesktopChoosers(this))
{
    setObjectName(QStringLiteral("FrmAddFilter"));
    setWindowTitle(QStringLiteral("Add New Filter"));
    auto* root = new QVBoxLayout(this);

    // Made without a parent; addLayout below hands it to root, which then owns it.
    auto* top = new QGridLayout;
    NameEdit = Named(new QLineEdit(this), "Edit1");
    WordsEdit = Named(new QLineEdit(this), "Edit2");
    // The mnemonic in the caption works only through the buddy: Alt+N moves the focus to NameEdit.
    auto* nameLabel = new QLabel(QStringLiteral("Filter &Name:"), this);
    nameLabel->setBuddy(NameEdit);
    top->addWidget(nameLabel, 0, 0);
    top->addWidget(NameEdit, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("When incoming text contains:"), this), 1, 0, 1, 2);
    top->addWidget(WordsEdit, 2, 0, 1, 2);
    root->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* scope = new QGroupBox(QStringLiteral("Apply To"), this);
    auto* sg = new QGridLayout(scope);
    const char* scopeCaptions[6] = {"&All Windows", "&Query Windows", "&Channel Windows", "&DCC Chat Windows",
                                    "All Windows &Matching:", "All Windows &Excluding:"};
    // The index of a button is also the Scope number that is stored, so the order of the captions
    // is part of the data. The shared parent makes the six exclude each other, and a change
    // signals twice, for the button going off and for the one going on.
    for (int i = 0; i < 6; ++i) {
        ScopeRadios[i] = Named(new QRadioButton(QString::fromUtf8(scopeCaptions[i]), scope),
                               ("ScopeRadio" + std::to_string(i)).c_str());
        connect(ScopeRadios[i], &QRadioButton::toggled, this, [this] { EnablingRule(); });
    }
    MatchingEdit = Named(new QLineEdit(scope), "Edit3");
    ExcludingEdit = Named(new QLineEdit(scope), "Edit4");
    for (int i = 0; i < 4; ++i)
        sg->addWidget(ScopeRadios[i], i, 0);
    sg->addWidget(ScopeRadios[4], 4, 0);
    sg->addWidget(MatchingEdit, 5, 0);
    sg->addWidget(ScopeRadios[5], 6, 0);
    sg->addWidget(ExcludingEdit, 7, 0);
    middle->addWidget(scope);

    auto* step1 = new QGroupBox(QStringLiteral("Step &1"), this);
    auto* ag = new QGridLayout(step1);
    const char* actionCaptions[6] = {"&Hide Line", "Change Line Colour", "Hide &Matching Text", "Highlight Text:",
                                     "&Echo in active window", "&Do Nothing"};
    for (int i = 0; i < 6; ++i) {
        ActionRadios[i] = Named(new QRadioButton(QString::fromUtf8(actionCaptions[i]), step1),
                                ("ActionRadio" + std::to_string(i)).c_str());
        connect(ActionRadios[i], &QRadioButton::toggled, this, [this] { EnablingRule(); });
    }
    ColorBox = new TColorComboBox(step1, "ColorBox");
    PrefixEdit = Named(new QLineEdit(step1), "Edit5");
    SuffixEdit = Named(new QLineEdit(step1), "Edit6");
    auto* prefixLabel = new QLabel(QStringLiteral("&Prefix:"), step1);
    prefixLabel->setBuddy(PrefixEdit);
    auto* suffixLabel = new QLabel(QStringLiteral("S&uffix:"), step1);
    suffixLabel->setBuddy(SuffixEdit);
    ag->addWidget(ActionRadios[0], 0, 0, 1, 2);
    ag->addWidget(ActionRadios[1], 1, 0);
    ag->addWidget(ColorBox, 1, 1);
    ag->addWidget(ActionRadios[2], 2, 0, 1, 2);
    ag->addWidget(ActionRadios[3], 3, 0, 1, 2);
    ag->addWidget(prefixLabel, 4, 0);
    ag->addWidget(PrefixEdit, 4, 1);
    ag->addWidget(suffixLabel, 5, 0);
    ag->addWidget(SuffixEdit, 5, 1);
    ag->addWidget(ActionRadios[4], 6, 0, 1, 2);
    ag->addWidget(ActionRadios[5], 7, 0, 1, 2);
    middle->addWidget(step1);
    root->addLayout(middle);

    auto* extras = new QGroupBox(QStringLiteral("Step &2"), this);
    auto* eg = new QGridLayout(extras);
    StopCheck = Named(new QCheckBox(QStringLiteral("&Stop Processing Filters"), extras), "CheckBox1");
    SoundCheck = Named(new QCheckBox(QStringLiteral("&Use Sound"), extras), "CheckBox2");
    BeepRadio = Named(new QRadioButton(QStringLiteral("&Beep"), extras), "RadioButton1");
    PlayRadio = Named(new QRadioButton(QStringLiteral("&Play Sound"), extras), "RadioButton2");
    SoundEdit = Named(new QLineEdit(extras), "Edit7");
    BrowseButton = Named(new QPushButton(QStringLiteral("Browse..."), extras), "Button3");
    PlayButton = Named(new QPushButton(QStringLiteral("Play"), extras), "Button4");
    FlashCheck = Named(new QCheckBox(QStringLiteral("&Flash this text"), extras), "CheckBox3");
    FlashEdit = Named(new QLineEdit(extras), "Edit8");
    eg->addWidget(StopCheck, 0, 0, 1, 4);
    eg->addWidget(SoundCheck, 1, 0);
    eg->addWidget(BeepRadio, 1, 1);
    eg->addWidget(PlayRadio, 1, 2);
    eg->addWidget(SoundEdit, 2, 0, 1, 2);
    eg->addWidget(BrowseButton, 2, 2);
    eg->addWidget(PlayButton, 2, 3);
    eg->addWidget(FlashCheck, 3, 0);
    eg->addWidget(FlashEdit, 3, 1, 1, 3);
    root->addWidget(extras);
    // The element type is spelled out because the list mixes check boxes and radio buttons.
    // StopCheck is absent, as no other control depends on it.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{SoundCheck, BeepRadio, PlayRadio, FlashCheck})
        connect(b, &QAbstractButton::toggled, this, [this] { EnablingRule(); });

    OKButton = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    CancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
    // Enter in an edit presses OK.
    OKButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    root->addLayout(buttons);
    // The values are written before accept(), so whoever waits for the dialog finds Filter up to
    // date.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        OKClick();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Choosers is read at the click, so a chooser put in place after construction is used. An
    // empty answer means cancelled and leaves the edit as it was.
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const std::string file = Choosers.File("", "Sound Files (*.wav,*.mid)|*.wav;*.mid|All Files (*.*)|*.*",
                                               rtl::FromQString(SoundEdit->text()));
        if (!file.empty())
            SoundEdit->setText(rtl::ToQString(file));
    });
    // Plays what the edit holds now, whether or not it has been saved.
    connect(PlayButton, &QPushButton::clicked, this, [this] { PlayWaveFile(rtl::FromQString(SoundEdit->text())); });

    // The controls of a new filter.
    ScopeRadios[0]->setChecked(true);
    // Checking a button runs EnablingRule through its signal, and that touches controls of all
    // three groups, so no default may be set before they all exist.
    ActionRadios[5]->setChecked(true);
    ColorBox->SetSelectedColor(platform::clMaroon);
    // In IRC formatting the same code switches italic on and then off again, which is why prefix
    // and suffix start out equal.
    PrefixEdit->setText(Italic);
    SuffixEdit->setText(Italic);
    BeepRadio->setChecked(true);
    EnablingRule();
}

// Depends only on the buttons, so it can run at any time and in any number. Disabling a control
// keeps its content, which comes back into use when its button is chosen again.
void TFrmAddFilter::EnablingRule()
{
    SetControlEnabled(MatchingEdit, ScopeRadios[4]->isChecked());
    SetControlEnabled(ExcludingEdit, ScopeRadios[5]->isChecked());
    SetControlEnabled(ColorBox, ActionRadios[1]->isChecked());
    SetControlsEnabled({PrefixEdit, SuffixEdit}, ActionRadios[3]->isChecked());
    const bool sound = SoundCheck->isChecked();
    BeepRadio->setEnabled(sound);
    PlayRadio->setEnabled(sound);
    // Needs both conditions: with the sound on but "&Beep" chosen, the file name stays disabled.
    SetControlEnabled(SoundEdit, sound && PlayRadio->isChecked());
    SetControlEnabled(FlashEdit, FlashCheck->isChecked());
}

// Without a Filter the constructor's defaults stay, which is the case of a new filter.
void TFrmAddFilter::FillFromFilter()
{
    if (!Filter)
        return;
    const TFilter& f = *Filter;
    NameEdit->setText(rtl::ToQString(f.Name));
    WordsEdit->setText(rtl::ToQString(f.Words));
    // Guards the array of six: a larger Scope leaves "&All Windows" checked.
    if (f.Scope < 6)
        ScopeRadios[f.Scope]->setChecked(true);
    // Both mask edits share the one field WindowMasks; the scope decides which of them shows it,
    // and the other stays empty.
    if (f.Scope == fsNamedWindows)
        MatchingEdit->setText(rtl::ToQString(f.WindowMasks));
    if (f.Scope == fsUnnamedWindows)
        ExcludingEdit->setText(rtl::ToQString(f.WindowMasks));
    // An action missing from the table checks nothing, so "&Do Nothing" remains from the
    // constructor.
    for (int i = 0; i < 6; ++i)
        if (ActionValues[i] == f.Action)
            ActionRadios[i]->setChecked(true);
    ColorBox->SetSelectedColor(f.Colour);
    PrefixEdit->setText(rtl::ToQString(f.Prefix));
    SuffixEdit->setText(rtl::ToQString(f.Suffix));
    StopCheck->setChecked(f.StopProcessing);
    // SoundKind 1 checks "&Play Sound" and any other value "&Beep", even while the sound itself is
    // off.
    SoundCheck->setChecked(f.PlaySound);
    (f.SoundKind == 1 ? PlayRadio : BeepRadio)->setChecked(true);
    SoundEdit->setText(rtl::ToQString(f.SoundFile));
    FlashCheck->setChecked(f.Flash);
    FlashEdit->setText(rtl::ToQString(f.FlashText));
    EnablingRule();
}

// Fills the controls at the first show only; hiding and showing the dialog again would otherwise
// discard what the user has typed.
void TFrmAddFilter::showEvent(QShowEvent* Event)
{
    TakeAppFont(this);
    if (!shown_) {
        shown_ = true;
        FillFromFilter();
    }
    QDialog::showEvent(Event);
}

// Overwrites Filter in place, or makes one in List when there is none. With neither, nothing is
// written. Filter keeps the new object, so a second call changes that one instead of making
// another.
void TFrmAddFilter::OKClick()
{
    if (!Filter) {
        if (!List)
            return;
        Filter = new TFilter(List);
    }
    TFilter& f = *Filter;
    auto text = [](const QLineEdit* Edit) { return rtl::FromQString(Edit->text()); };
    f.Name = text(NameEdit);
    f.Words = text(WordsEdit);
    for (int i = 0; i < 6; ++i)
        if (ScopeRadios[i]->isChecked()) {
            f.Scope = uint8_t(i);
            break;
        }
    // Tests the Scope written just above, so the order matters. For the other four choices
    // WindowMasks keeps its former text.
    if (f.Scope == fsNamedWindows)
        f.WindowMasks = text(MatchingEdit);
    if (f.Scope == fsUnnamedWindows)
        f.WindowMasks = text(ExcludingEdit);
    // Turns the position back into the stored value: "Highlight Text:" is button 3 and gives
    // faDecorateText.
    for (int i = 0; i < 6; ++i)
        if (ActionRadios[i]->isChecked()) {
            f.Action = ActionValues[i];
            break;
        }
    // From here on values are saved even if their controls are disabled, so a colour or sound file
    // survives while another choice is active.
    f.Colour = ColorBox->SelectedColor();
    f.Prefix = text(PrefixEdit);
    f.Suffix = text(SuffixEdit);
    f.StopProcessing = StopCheck->isChecked();
    f.PlaySound = SoundCheck->isChecked();
    f.SoundKind = BeepRadio->isChecked() ? 0 : 1;
    f.SoundFile = text(SoundEdit);
    f.Flash = FlashCheck->isChecked();
    f.FlashText = text(FlashEdit);
}
