/*
 * Builds the page's controls and carries their values between the screen and a user profile. The
 * constructor only creates and lays them out; LoadFromProfile fills them in, and SaveToProfile
 * writes them back, so an edit reaches the profile only when the save runs. Each control is bound
 * to its setting by hand in both methods, so a new setting needs a line in each as well as in the
 * constructor.
 */
#include "dialogs/OpVisualSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "dialogs/ColorComboBox.h"

TOpVisual::TOpVisual(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    // Group sets g to the grid of the group it makes. The second call points g at another grid, so
    // the first group's boxes must all be placed before it.
    QGridLayout* g = nullptr;
    QGroupBox* general = Group("General Options", g);
    CheckBox1 = Check(general, "CheckBox1", "Use &Flat Interface Style");
    CheckBox2 = Check(general, "CheckBox2", "&Always On Top");
    CheckBox3 = Check(general, "CheckBox3", "Prevent &Multiple Instances");
    CheckBox6 = Check(general, "CheckBox6", "Show &Toolbar");
    CheckBox5 = Check(general, "CheckBox5", "Show Ta&skbar");
    CheckBox7 = Check(general, "CheckBox7", "Show &Server List");
    CheckBox8 = Check(general, "CheckBox8", "Show Status&bar");
    // The left column fills rows 0 to 2; the count then restarts so that the right column begins
    // at row 0 too and fills rows 0 to 3.
    int row = 0;
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3})
        g->addWidget(c, row++, 0);
    row = 0;
    for (QCheckBox* c : {CheckBox6, CheckBox5, CheckBox7, CheckBox8})
        g->addWidget(c, row++, 1);
    root->addWidget(general);

    QGroupBox* list = Group("&Server List Options", g);
    RzColorComboBox2 = new TColorComboBox(list, "RzColorComboBox2");
    RzColorComboBox3 = new TColorComboBox(list, "RzColorComboBox3");
    RzColorComboBox4 = new TColorComboBox(list, "RzColorComboBox4");
    CheckBox24 = Check(list, "CheckBox24", "Always &Highlight Buttons and Serverlist entries");
    row = 0;
    // The first pair spells out its type because the list's element type is deduced from it; the
    // other two braces convert to that type.
    for (const auto& [caption, box] : {std::pair<const char*, TColorComboBox*>{"&Message Colour:", RzColorComboBox2},
                                       {"&Highlight Colour:", RzColorComboBox3},
                                       {"&Event Colour:", RzColorComboBox4}}) {
        g->addWidget(Label(list, caption, box), row, 0);
        g->addWidget(box, row++, 1);
    }
    g->setColumnStretch(2, 1);
    // After the three colour rows row is 3, so the box sits below them and spans columns 0 to 2,
    // including the stretching one.
    g->addWidget(CheckBox24, row, 0, 1, 3);
    root->addWidget(list);
    root->addStretch();
}

void TOpVisual::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox1->setChecked(Profile.ReadKey(kFlat));
    CheckBox2->setChecked(Profile.ReadKey(kAlwaysOnTop));
    CheckBox3->setChecked(Profile.ReadKey(kSingleton));
    CheckBox6->setChecked(Profile.ReadKey(kDisplayToolbar));
    CheckBox5->setChecked(Profile.ReadKey(kTaskBar));
    CheckBox7->setChecked(Profile.ReadKey(kServers));
    CheckBox8->setChecked(Profile.ReadKey(kStatusbar));
    CheckBox24->setChecked(Profile.AlwaysHighlight());
    RzColorComboBox2->SetSelectedColor(Profile.MsgColor());
    RzColorComboBox3->SetSelectedColor(Profile.HighColor());
    RzColorComboBox4->SetSelectedColor(Profile.EventColor());
}

// Writes all eleven values, changed or not.
void TOpVisual::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kDisplayToolbar, CheckBox6->isChecked());
    Profile.WriteKey(kTaskBar, CheckBox5->isChecked());
    Profile.WriteKey(kServers, CheckBox7->isChecked());
    Profile.WriteKey(kStatusbar, CheckBox8->isChecked());
    Profile.WriteKey(kAlwaysOnTop, CheckBox2->isChecked());
    Profile.WriteKey(kSingleton, CheckBox3->isChecked());
    Profile.WriteKey(kAlwaysHighlight, CheckBox24->isChecked());
    Profile.WriteKey(kMsgColor, RzColorComboBox2->SelectedColor());
    Profile.WriteKey(kHighColor, RzColorComboBox3->SelectedColor());
    Profile.WriteKey(kEventColor, RzColorComboBox4->SelectedColor());
    Profile.WriteKey(kFlat, CheckBox1->isChecked());
}
