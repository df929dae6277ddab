/*
 * Edits the refused file types, the answer to a file offer and the action for an existing file.
 * Loading and saving map each radio group to a number by its order in a list, so the lists in both
 * methods must agree. The minimise box follows the choice of RadioButton2, both while the user
 * clicks and after a load.
 */
#include "dialogs/OpDCCFilesSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

TOpDCCFiles::TOpDCCFiles(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* types = Group("File Types", g);
    Edit1 = Edit(types, "Edit1");
    g->addWidget(Label(types, "Do not accept files of type:", Edit1), 0, 0);
    g->addWidget(Edit1, 1, 0);
    root->addWidget(types);

    root->addWidget(OfferGroup("On Send Request", "Show Get &Dialog", "&Ignore All", "Auto-get File", RadioButton1,
                               RadioButton3, RadioButton2, CheckBox1));

    QGroupBox* exists = Group("If File Exists", g);
    RadioButton6 = Radio(exists, "RadioButton6", "&Resume");
    RadioButton5 = Radio(exists, "RadioButton5", "&Overwrite");
    RadioButton4 = Radio(exists, "RadioButton4", "&Show Get Dialog");
    OneOf({RadioButton6, RadioButton5, RadioButton4});
    g->addWidget(RadioButton6, 0, 0);
    g->addWidget(RadioButton5, 1, 0);
    g->addWidget(RadioButton4, 2, 0);
    root->addWidget(exists);
    root->addStretch();

    // OfferGroup has set these pointers by now, so the connections must come after it. The toggled
    // signal also fires when code changes a button.
    for (QRadioButton* r : {RadioButton1, RadioButton3, RadioButton2})
        connect(r, &QRadioButton::toggled, this, [this] { MinimizeRule(); });
}

void TOpDCCFiles::MinimizeRule() { SetControlEnabled(CheckBox1, RadioButton2->isChecked()); }

void TOpDCCFiles::LoadFromProfile(TUserProfile& Profile)
{
    Edit1->setText(rtl::ToQString(Profile.ReadKey(kIgnoreExts)));
    CheckRadio({RadioButton1, RadioButton3, RadioButton2}, Profile.ReadKey(kDCCFileReq));
    CheckBox1->setChecked(Profile.DCCFileMin());
    CheckRadio({RadioButton6, RadioButton5, RadioButton4}, Profile.ReadKey(kDCCExists));
    // Needed even with the connections above: loading a value whose button is already checked
    // toggles nothing.
    MinimizeRule();
}

void TOpDCCFiles::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kIgnoreExts, rtl::FromQString(Edit1->text()));
    // These are the list places used on loading: RadioButton1 is 0, RadioButton3 is 1, and
    // anything else is stored as 2.
    Profile.WriteKey(kDCCFileReq, RadioButton1->isChecked() ? 0 : RadioButton3->isChecked() ? 1 : 2);
    Profile.WriteKey(kDCCFileMin, CheckBox1->isChecked());
    const int exists = CheckedRadio({RadioButton6, RadioButton5, RadioButton4});
    if (exists >= 0)
        Profile.WriteKey(kDCCExists, exists);
}
