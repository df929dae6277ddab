/*
 * Shows four double-click commands of the profile as plain text fields and writes them back on
 * saving. Nothing is checked or changed on the way.
 */
#include "dialogs/OpMouseSource.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

TOpMouse::TOpMouse(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* clicks = Group("On Double Click Commands", g);
    Edit1 = Edit(clicks, "Edit1");
    Edit2 = Edit(clicks, "Edit2");
    Edit3 = Edit(clicks, "Edit3");
    Edit4 = Edit(clicks, "Edit4");
    // Pairs each caption with its field; loading and saving below must keep to the same pairing.
    EditRows(g, {{"Status:", Edit1}, {"Query/DCC:", Edit2}, {"Channel:", Edit3}, {"Nickname:", Edit4}});
    root->addWidget(clicks);
    root->addStretch();
}

void TOpMouse::LoadFromProfile(TUserProfile& Profile)
{
    Edit1->setText(rtl::ToQString(Profile.OnStatusDblClick()));
    Edit2->setText(rtl::ToQString(Profile.OnQueryDblClick()));
    Edit3->setText(rtl::ToQString(Profile.OnChanDblClick()));
    Edit4->setText(rtl::ToQString(Profile.OnNickDblClick()));
}

void TOpMouse::SaveToProfile(TUserProfile& Profile)
{
    // Each text is written as it stands, even when empty, so clearing a field clears the stored
    // command.
    Profile.WriteKey(kOnStatusDblClick, rtl::FromQString(Edit1->text()));
    Profile.WriteKey(kOnQueryDblClick, rtl::FromQString(Edit2->text()));
    Profile.WriteKey(kOnChanDblClick, rtl::FromQString(Edit3->text()));
    Profile.WriteKey(kOnNickDblClick, rtl::FromQString(Edit4->text()));
}
