/*
 * Edits the looks, docking, sorting and colours of the switch bar and previews the looks and
 * colours on a sample bar. The sample is also the working store for the colours: the colour
 * button, the default button and the swatch read or change them there, and SaveToProfile takes
 * them from it. The check boxes hold the looks and are pushed to the sample by LooksToSample. Dock
 * and sort are kept in their boxes only and do not alter the sample.
 */
#include "dialogs/OpTaskbarSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "platform/Colors.h"
#include "rtl/Text.h"
#include "ui/HighResImages.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "ui/TaskbarSettings.h"

namespace {

// The position of a name is the index of its colour in TSwitchBarColours: "Button Down" is item 3
// and edits colours[3]. A new colour needs its name at the same position here, as a name left out
// at the end would be a null pointer.
constexpr const char* ColourNames[SwitchBarColourCount] = {
    "Switchbar Color",   "Button",           "Button Hot",         "Button Down",      "Button Down Hot",
    "Button Text",       "Button Hot Text",  "Button Down Text",   "Button Down Hot Text",
    "Button Border",     "Button Hot Border", "Button Down Border", "Button Down Hot Border"};

// The sample's status button: a host of the sample's own.
constexpr const char* SampleHost = "irc.local";
// What names the sample's three buttons.
const char SampleButtons[3] = {};

QComboBox* Items(QWidget* Parent, const char* Name, std::initializer_list<const char*> Texts)
{
    auto* box = new QComboBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    for (const char* t : Texts)
        box->addItem(QString::fromUtf8(t));
    return box;
}

} // namespace

TOpTaskbar::TOpTaskbar(QWidget* Owner) : TOptGeneral(Owner), Choosers(DesktopChoosers(this))
{
    QVBoxLayout* root = Column();
    // Group hands the new box's grid back through g, so g must not be used before that call.
    QGridLayout* g = nullptr;
    QGroupBox* bar = Group("&Taskbar", g);
    CheckBox1 = Check(bar, "CheckBox1", "&Flat Buttons");
    CheckBox2 = Check(bar, "CheckBox2", "&Dither Down Button in non-flat Mode");
    CheckBox3 = Check(bar, "CheckBox3", "&Hot Track Buttons");
    CheckBox4 = Check(bar, "CheckBox4", "&Stretch Buttons");
    // SaveToProfile stores the positions of the dock and sort items, so reordering either list
    // changes the meaning of profiles already saved: dock 1 is "Bottom", sort 2 is "By Server
    // (Default)".
    ComboBox1 = Items(bar, "ComboBox1", {"Top", "Bottom", "Left", "Right"});
    ComboBox2 = Items(bar, "ComboBox2", {"Don't Sort", "By Name", "By Server (Default)", "By Type"});
    ComboBox3 = new QComboBox(bar);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    for (const char* name : ColourNames)
        ComboBox3->addItem(QString::fromLatin1(name));
    ComboBox3->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox3->setMinimumContentsLength(12);
    Edit1 = Edit(bar, "Edit1");
    // The edit is only a patch of colour: it takes no typing and no focus, and ShowSwatch paints
    // its background.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setFixedWidth(40);
    Button1 = Button(bar, "Button1", "...");
    Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    Button2 = Button(bar, "Button2", "&Default Colours");
    int row = 0;
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        g->addWidget(c, row++, 0, 1, 5);
    g->addWidget(Label(bar, "Dock:", ComboBox1), row, 0);
    g->addWidget(ComboBox1, row++, 1, 1, 4);
    g->addWidget(Label(bar, "Sort:", ComboBox2), row, 0);
    g->addWidget(ComboBox2, row++, 1, 1, 4);
    g->addWidget(Label(bar, "Flat Colours:", ComboBox3), row, 0);
    g->addWidget(ComboBox3, row, 1);
    g->addWidget(Edit1, row, 2);
    g->addWidget(Button1, row++, 3);
    g->addWidget(Button2, row++, 1, 1, 3, Qt::AlignLeft);
    g->setColumnStretch(1, 1);
    root->addWidget(bar);

    Sample = new TKelvSwitchbar(this);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->SetSortType(tbsUsePrefix);
    // The sample draws with the main window's menu images, so the link to the main window must be
    // in place before this page is built.
    Sample->SetImages(ImageListPixmaps(MainWindowLink()->MenuImageList()));
    root->addWidget(Sample);
    root->addStretch();

    // clicked comes from the user and not from setChecked, which is why LoadFromProfile calls
    // LooksToSample itself.
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        connect(c, &QCheckBox::clicked, this, [this] { LooksToSample(); });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { ShowSwatch(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        const int item = ComboBox3->currentIndex();
        if (item < 0)
            return;
        // The colours are read and applied as a whole set: take all of them from the sample,
        // replace the chosen one and put the set back. The others keep earlier edits that way.
        TSwitchBarColours colours = SwitchBarColoursOf(*Sample);
        platform::TColor chosen = 0;
        if (!Choosers.Colour(colours[size_t(item)], chosen))
            return;
        colours[size_t(item)] = chosen;
        ApplySwitchBarColours(*Sample, colours);
        // The selected item has not changed, so no index signal would repaint the swatch.
        ShowSwatch();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        ApplySwitchBarColours(*Sample, DefaultSwitchBarColours());
        ComboBox3->setCurrentIndex(0);
        // Needed when item 0 was already selected, because setCurrentIndex then sends no signal.
        ShowSwatch();
    });
}

void TOpTaskbar::LooksToSample()
{
    // The four values go by position, in the order flat, dither, hot track, stretch.
    ApplySwitchBarLooks(*Sample, {CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked(),
                                  CheckBox4->isChecked()});
}

void TOpTaskbar::ShowSwatch()
{
    const int item = ComboBox3->currentIndex();
    if (item < 0)
        return;
    QPalette p = Edit1->palette();
    const QColor colour = platform::ColorToQColor(SwitchBarColoursOf(*Sample)[size_t(item)]);
    // Each colour group gets the colour, so the swatch looks the same when the dialog loses the
    // focus or the edit is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    Edit1->setPalette(p);
}

void TOpTaskbar::LoadFromProfile(TUserProfile& Profile)
{
    // A button is identified by the address of its element in SampleButtons. The addresses differ
    // and last as long as the program; the characters stored there do not matter.
    Sample->AddButton(nullptr, &SampleButtons[0], SampleHost, 10, false, "", "0");
    Sample->AddButton(nullptr, &SampleButtons[1], "#Kelvarn", 12, true, "", "2");
    Sample->AddButton(nullptr, &SampleButtons[2], Profile.Nick(), 11, false, "", "3");
    const TSwitchBarLooks looks = ReadSwitchBarLooks(Profile);
    CheckBox1->setChecked(looks.Flat);
    CheckBox2->setChecked(looks.DitherDown);
    CheckBox3->setChecked(looks.HotTrack);
    CheckBox4->setChecked(looks.Stretch);
    ComboBox1->setCurrentIndex(Profile.ReadKey(kTaskBarBottom));
    ComboBox2->setCurrentIndex(Profile.ReadKey(kTaskSort));
    ApplySwitchBarColours(*Sample, ReadSwitchBarColours(Profile));
    LooksToSample();
    // The list is filled in the constructor and so already stands at item 0 on a first load. The
    // swatch is then painted by the direct call below, not by the signal.
    ComboBox3->setCurrentIndex(0);
    ShowSwatch();
}

void TOpTaskbar::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kTaskbarFlat, CheckBox1->isChecked());
    Profile.WriteKey(kTaskDitherDown, CheckBox2->isChecked());
    Profile.WriteKey(kTaskBarHot, CheckBox3->isChecked());
    Profile.WriteKey(kTaskStretch, CheckBox4->isChecked());
    Profile.WriteKey(kTaskBarBottom, ComboBox1->currentIndex());
    Profile.WriteKey(kTaskSort, ComboBox2->currentIndex());
    // The colours come from the sample because no control holds them all; Edit1 shows just the
    // selected one.
    WriteSwitchBarColours(Profile, SwitchBarColoursOf(*Sample));
}
