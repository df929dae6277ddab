/*
 * Shows the choices for an incoming chat request and carries two settings, the answer and the
 * minimise switch, between the profile and the widgets.
 */
#include "dialogs/OpDCCChatSource.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

TOpDCCChat::TOpDCCChat(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    root->addWidget(OfferGroup("On Chat Request", "Show Request &Dialog", "&Ignore All", "Auto-accept DCC",
                               RadioButton1, RadioButton3, RadioButton2, CheckBox1));
    root->addStretch();
}

void TOpDCCChat::LoadFromProfile(TUserProfile& Profile)
{
    CheckRadio({RadioButton1, RadioButton3, RadioButton2}, Profile.ReadKey(kDCCChatReq));
    CheckBox1->setChecked(Profile.DCCChatMin());
}

void TOpDCCChat::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kDCCChatMin, CheckBox1->isChecked());
    // The stored number is the place in this list, so it must match the order in LoadFromProfile:
    // RadioButton3 is 1. With none checked the stored value stays.
    const int request = CheckedRadio({RadioButton1, RadioButton3, RadioButton2});
    if (request >= 0)
        Profile.WriteKey(kDCCChatReq, request);
}
