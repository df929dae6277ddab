/*
 * Shows the tray options as four check boxes and an icon picture, and copies them between the
 * controls and a user profile. The icon choice lives in iconPath_, which the buttons and
 * LoadFromProfile change and SaveToProfile writes out. ShowIcon turns that path into a picture, so
 * it is called after each change of the path. Nothing reaches the profile until SaveToProfile
 * runs.
 */
#include "dialogs/OpSysTraySource.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

namespace {

// The program's own icon.
QIcon BuiltInIcon()
{
    const QIcon own = QApplication::windowIcon();
    // A program started without a window icon still gets a picture, the style's computer icon.
    return own.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : own;
}

} // namespace

TOpSysTray::TOpSysTray(QWidget* Owner) : TOptGeneral(Owner), Choosers(DesktopChoosers(this))
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* tray = Group("&System Tray", g);
    CheckBox1 = Check(tray, "CheckBox1", "Always Show Kelvarn in &Tray");
    CheckBox2 = Check(tray, "CheckBox2", "On &Startup Minimize Kelvarn to Tray");
    CheckBox3 = Check(tray, "CheckBox3", "&Place Kelvarn in Tray when Minimized");
    CheckBox4 = Check(tray, "CheckBox4", "&Animate Icon on Activity");
    int row = 0;
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        g->addWidget(c, row++, 0, 1, 4);
    Image1 = new QLabel(tray);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(48, 48);
    Image1->setFrameShape(QFrame::Panel);
    Image1->setFrameShadow(QFrame::Sunken);
    Image1->setAlignment(Qt::AlignCenter);
    Button2 = Button(tray, "Button2", "Default");
    Button1 = Button(tray, "Button1", "Browse...");
    g->addWidget(Label(tray, "Tray Icon:"), row, 0, Qt::AlignTop);
    // row is 4 after the four check boxes, so the picture spans rows 4 and 5, with Default beside
    // its upper half and Browse... beside its lower half.
    g->addWidget(Image1, row, 1, 2, 1);
    g->addWidget(Button2, row, 2);
    g->addWidget(Button1, row + 1, 2);
    g->setColumnStretch(3, 1);
    root->addWidget(tray);
    root->addStretch();

    connect(Button2, &QPushButton::clicked, this, [this] {
        // The empty path stands for the built-in icon, and is what gets saved after Default.
        iconPath_.clear();
        ShowIcon(iconPath_);
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        const std::string chosen = Choosers.File("Select Kelvarn Icon",
                                                 "Icon Files (*.ico;*.png;*.svg)|*.ico;*.png;*.svg|All Files (*.*)|*.*",
                                                 iconPath_);
        // No file chosen: the path and the picture stay as they were.
        if (chosen.empty())
            return;
        iconPath_ = chosen;
        ShowIcon(iconPath_);
    });
}

void TOpSysTray::ShowIcon(const std::string& Path)
{
    QIcon icon;
    if (!Path.empty() && rtl::FileExists(Path))
        icon = QIcon(rtl::ToQString(Path));
    // Testing the drawn pixmap covers an empty path, a missing file and a file that exists but
    // holds no readable image, since a QIcon made from a bad file need not be null itself.
    if (icon.pixmap(32, 32).isNull())
        icon = BuiltInIcon();
    Image1->setPixmap(icon.pixmap(32, 32));
}

void TOpSysTray::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox1->setChecked(Profile.AlwaysInTray());
    CheckBox2->setChecked(Profile.StartMinToTray());
    CheckBox3->setChecked(Profile.MinToTray());
    CheckBox4->setChecked(Profile.AnimateOnAct());
    // A file that is gone shows the built-in icon; its name is kept.
    iconPath_ = Profile.ReadKey(kICOFile);
    ShowIcon(iconPath_);
}

void TOpSysTray::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kAlwaysInTray, CheckBox1->isChecked());
    Profile.WriteKey(kStartMinToTray, CheckBox2->isChecked());
    Profile.WriteKey(kMinToTray, CheckBox3->isChecked());
    Profile.WriteKey(kAnimateOnAct, CheckBox4->isChecked());
    Profile.WriteKey(kICOFile, iconPath_);
}
