/*
 * Edits one nick-list rule through controls: SetRule parses a rule text into them and Rule builds
 * a text from them again, with TNickRule handling the format both ways. The mask and mode boxes
 * decide whether their edits count, and EnablingRule carries the state of those boxes over to the
 * edits. The dialog stores nothing itself, so the result has to be fetched with Rule after OK.
 */
#include "dialogs/FrmNicklistFilterSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/NickRules.h"
#include "dialogs/ColorComboBox.h"
#include "dialogs/FramOptGeneralSource.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"

TFrmNicklistFilter::TFrmNicklistFilter(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmNicklistFilter"));
    setWindowTitle(QStringLiteral("Nicklist Filter"));
    auto* grid = new QGridLayout;
    ColorBox = new TColorComboBox(this, "ColorBox", true);
    auto* colourLabel = new QLabel(QStringLiteral("Nick &Colour:"), this);
    colourLabel->setBuddy(ColorBox);
    // Returns the widget with its own type, so one helper serves the check boxes, edits and
    // buttons. The object names it sets differ from the member names.
    auto named = [this](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    MaskCheck = named(new QCheckBox(QStringLiteral("Nick and/or &Address (nick!use@host):"), this), "CheckBox1");
    MaskEdit = named(new QLineEdit(this), "Edit1");
    OperCheck = named(new QCheckBox(QStringLiteral("User is an IRC &Operator"), this), "CheckBox2");
    AwayCheck = named(new QCheckBox(QStringLiteral("User is Awa&y"), this), "CheckBox3");
    IgnoreCheck = named(new QCheckBox(QStringLiteral("User is on the &Ignore List"), this), "CheckBox4");
    ModeCheck = named(new QCheckBox(QStringLiteral("User has &mode (.@+% etc.):"), this), "CheckBox5");
    ModeEdit = named(new QLineEdit(this), "Edit2");
    StopCheck = named(new QCheckBox(QStringLiteral("&Stop Processing"), this), "CheckBox6");
    // Hidden and in no layout, but still in use: SetRule puts the rule's stop flag here and Rule
    // reads it back, so editing a rule keeps the flag.
    StopCheck->hide();
    grid->addWidget(colourLabel, 0, 0);
    grid->addWidget(ColorBox, 0, 1);
    grid->addWidget(MaskCheck, 1, 0, 1, 2);
    grid->addWidget(MaskEdit, 2, 0, 1, 2);
    grid->addWidget(OperCheck, 3, 0, 1, 2);
    grid->addWidget(AwayCheck, 4, 0, 1, 2);
    grid->addWidget(IgnoreCheck, 5, 0, 1, 2);
    grid->addWidget(ModeCheck, 6, 0);
    grid->addWidget(ModeEdit, 6, 1);
    OKButton = named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    CancelButton = named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
    OKButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(MaskCheck, &QCheckBox::toggled, this, [this] { EnablingRule(); });
    connect(ModeCheck, &QCheckBox::toggled, this, [this] { EnablingRule(); });
    // Starts with no colour and both edits off, the state of an empty rule, in case SetRule is not
    // called.
    ColorBox->SetSelectedColor(ColorBoxNone);
    EnablingRule();
}

void TFrmNicklistFilter::EnablingRule()
{
    SetControlEnabled(MaskEdit, MaskCheck->isChecked());
    SetControlEnabled(ModeEdit, ModeCheck->isChecked());
}

void TFrmNicklistFilter::SetRule(const std::string& Rule)
{
    const TNickRule rule = TNickRule::Parse(Rule);
    // A rule marks "no colour" with -1, the combo box with ColorBoxNone. Rule translates back the
    // other way.
    ColorBox->SetSelectedColor(rule.Colour == -1 ? ColorBoxNone : rule.Colour);
    MaskEdit->setText(rtl::ToQString(rule.Mask));
    // The rule has no flag for the mask; a text that is not empty is what ticks the box. The modes
    // below work the same way.
    MaskCheck->setChecked(!rule.Mask.empty());
    OperCheck->setChecked(rule.Oper);
    AwayCheck->setChecked(rule.Away);
    IgnoreCheck->setChecked(rule.Ignored);
    ModeEdit->setText(rtl::ToQString(rule.Modes));
    ModeCheck->setChecked(!rule.Modes.empty());
    StopCheck->setChecked(rule.StopProcessing);
    // toggled fires only when a box changes state, so the edits are brought in line here in any
    // case.
    EnablingRule();
}

std::string TFrmNicklistFilter::Rule() const
{
    TNickRule rule;
    rule.Colour = ColorBox->SelectedColor() == ColorBoxNone ? -1 : ColorBox->SelectedColor();
    // "," separates the fields: one inside a text would shift every field after it.
    auto field = [](const QLineEdit* Edit) {
        // Works on a copy, so the edit keeps what was typed: "a,b" goes into the rule as "a b".
        std::string text = rtl::FromQString(Edit->text());
        for (char& ch : text)
            if (ch == ',')
                ch = ' ';
        return text;
    };
    // Text left in an edit whose box is not ticked stays out of the rule. A ticked box with an
    // empty edit gives an empty mask, the same as no tick.
    rule.Mask = MaskCheck->isChecked() ? field(MaskEdit) : std::string();
    rule.Oper = OperCheck->isChecked();
    rule.Away = AwayCheck->isChecked();
    rule.Ignored = IgnoreCheck->isChecked();
    rule.Modes = ModeCheck->isChecked() ? field(ModeEdit) : std::string();
    rule.StopProcessing = StopCheck->isChecked();
    return rule.Text();
}

void TFrmNicklistFilter::showEvent(QShowEvent* Event)
{
    TakeAppFont(this);
    QDialog::showEvent(Event);
}
