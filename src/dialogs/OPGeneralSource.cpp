/*
 * Builds the settings page for the user's names and the ident server, and carries its values
 * between the input fields and a user profile. The constructor makes the widgets once.
 * LoadFromProfile then fills them and SaveToProfile writes them back, so edits stay in the widgets
 * until a save. IdentRule ties the ident fields to their check box, both after a load and on a
 * click.
 */
#include "dialogs/OPGeneralSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

TOpGeneral::TOpGeneral(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* personal = Group("Personal Information", g);
    Edit1 = Edit(personal, "Edit1");
    Edit2 = Edit(personal, "Edit2");
    Edit3 = Edit(personal, "Edit3");
    Edit4 = Edit(personal, "Edit4");
    EditRows(g, {{"Real Name:", Edit1}, {"&Nickname:", Edit2}, {"Alt. Nickname:", Edit3}, {"&Username:", Edit4}});
    root->addWidget(personal);

    // Group hands back a grid through g, so from here on g is the ident box's layout and no longer
    // the personal one.
    QGroupBox* ident = Group("Ident Server", g);
    CheckBox5 = Check(ident, "CheckBox5", "&Use Ident");
    CheckBox6 = Check(ident, "CheckBox6", "Show Ident Requests");
    Edit7 = Edit(ident, "Edit7");
    Edit8 = Edit(ident, "Edit8");
    Edit9 = Edit(ident, "Edit9");
    Button1 = Button(ident, "Button1", "&Default");
    userIdLabel_ = Label(ident, "User ID:", Edit7);
    systemLabel_ = Label(ident, "System:", Edit8);
    portLabel_ = Label(ident, "Port:", Edit9);
    g->addWidget(CheckBox5, 0, 0, 1, 2);
    g->addWidget(CheckBox6, 0, 2, 1, 2);
    g->addWidget(userIdLabel_, 1, 0);
    g->addWidget(Edit7, 1, 1, 1, 3);
    g->addWidget(systemLabel_, 2, 0);
    g->addWidget(Edit8, 2, 1, 1, 3);
    g->addWidget(portLabel_, 3, 0);
    g->addWidget(Edit9, 3, 1);
    g->addWidget(Button1, 3, 2);
    g->setColumnStretch(3, 1);
    root->addWidget(ident);
    root->addStretch();

    // Qt emits clicked for user action but not for setChecked, which is why LoadFromProfile has to
    // call IdentRule itself.
    connect(CheckBox5, &QCheckBox::clicked, this, [this] { IdentRule(); });
    // 113 is the standard ident port. Only the field changes here; the profile gets it on the next
    // save.
    connect(Button1, &QPushButton::clicked, this, [this] { Edit9->setText(QStringLiteral("113")); });
}

void TOpGeneral::IdentRule()
{
    const bool on = CheckBox5->isChecked();
    SetControlsEnabled({CheckBox6, Edit7, Edit8, Edit9, userIdLabel_, systemLabel_, portLabel_}, on);
}

void TOpGeneral::LoadFromProfile(TUserProfile& Profile)
{
    Edit1->setText(rtl::ToQString(Profile.RealName()));
    Edit2->setText(rtl::ToQString(Profile.Nick()));
    Edit3->setText(rtl::ToQString(Profile.AltNick()));
    // The field labelled "Username" is backed by the profile's Email value, here and under kEmail
    // in SaveToProfile. Both sides have to change together.
    Edit4->setText(rtl::ToQString(Profile.Email()));
    CheckBox5->setChecked(Profile.UseIdent());
    IdentRule();
    CheckBox6->setChecked(Profile.ShowIdent());
    Edit7->setText(rtl::ToQString(Profile.IdentUserID()));
    Edit8->setText(rtl::ToQString(Profile.IdentSystem()));
    Edit9->setText(rtl::ToQString(rtl::IntToStr(Profile.IdentPort())));
}

void TOpGeneral::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kRealName, rtl::FromQString(Edit1->text()));
    Profile.WriteKey(kNick, rtl::FromQString(Edit2->text()));
    Profile.WriteKey(kAltNick, rtl::FromQString(Edit3->text()));
    Profile.WriteKey(kEmail, rtl::FromQString(Edit4->text()));
    Profile.WriteKey(kUseIdent, CheckBox5->isChecked());
    Profile.WriteKey(kShowIdent, CheckBox6->isChecked());
    Profile.WriteKey(kIdentUserID, rtl::FromQString(Edit7->text()));
    Profile.WriteKey(kIdentSystem, rtl::FromQString(Edit8->text()));
    Profile.WriteKey(kIdentPort, FieldInteger(Edit9, "Ident Port", 1, 65535));
}
