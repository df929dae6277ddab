/*
 * Builds the page from three groups, ports, completion and downloads folder, and moves ten
 * settings between its widgets and the user profile. The constructor must have run before either
 * transfer, since it creates the widgets both use. LoadFromProfile fills the widgets; from then on
 * edits and the two folder buttons change only what is on screen, until SaveToProfile writes the
 * values back.
 */
#include "dialogs/OpDCCAllSource.h"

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
#include "utils/Global.h"

TOpDCCAll::TOpDCCAll(QWidget* Owner) : TOptGeneral(Owner), Choosers(DesktopChoosers(this))
{
    QVBoxLayout* root = Column();
    // Group points g at the grid of the group it has just made, so the addWidget calls after it
    // belong to that group. Moving a row past the next Group call would put it in the wrong box.
    QGridLayout* g = nullptr;
    QGroupBox* ports = Group("DCC Ports", g);
    RzNumericEdit1 = new TBoundedSpinEdit(ports, "RzNumericEdit1", 1, 65535);
    RzNumericEdit2 = new TBoundedSpinEdit(ports, "RzNumericEdit2", 1, 65535);
    g->addWidget(Label(ports, "Use DCC Ports From", RzNumericEdit1), 0, 0);
    g->addWidget(RzNumericEdit1, 0, 1);
    g->addWidget(Label(ports, "To", RzNumericEdit2), 0, 2);
    g->addWidget(RzNumericEdit2, 0, 3);
    // Column 4 holds no widget; it takes the spare width so that the fields stay together on the
    // left.
    g->setColumnStretch(4, 1);
    root->addWidget(ports);

    QGroupBox* complete = Group("On DCC Complete", g);
    CheckBox1 = Check(complete, "CheckBox1", "&Send");
    CheckBox2 = Check(complete, "CheckBox2", "Get");
    CheckBox3 = Check(complete, "CheckBox3", "Chat");
    CheckBox6 = Check(complete, "CheckBox6", "&Send");
    CheckBox5 = Check(complete, "CheckBox5", "Get");
    CheckBox4 = Check(complete, "CheckBox4", "Chat");
    g->addWidget(Label(complete, "Notify With Beep:"), 0, 0);
    g->addWidget(CheckBox1, 0, 1);
    g->addWidget(CheckBox2, 0, 2);
    g->addWidget(CheckBox3, 0, 3);
    // Both rows use the same columns for send, get and chat, but the close boxes count down:
    // CheckBox6 is send and CheckBox4 is chat.
    g->addWidget(Label(complete, "&Close Window:", CheckBox6), 1, 0);
    g->addWidget(CheckBox6, 1, 1);
    g->addWidget(CheckBox5, 1, 2);
    g->addWidget(CheckBox4, 1, 3);
    g->setColumnStretch(4, 1);
    root->addWidget(complete);

    QGroupBox* folder = Group("Downloads Folder", g);
    RzButtonEdit1 = Edit(folder, "RzButtonEdit1");
    Button1 = Button(folder, "Button1", "Browse...");
    CheckBox7 = Check(folder, "CheckBox7", "&Create Subfolders by Nickname");
    Button2 = Button(folder, "Button2", "&Default");
    g->addWidget(Label(folder, "Put Downloaded Files Here:", RzButtonEdit1), 0, 0, 1, 2);
    g->addWidget(RzButtonEdit1, 1, 0);
    g->addWidget(Button1, 1, 1);
    g->addWidget(CheckBox7, 2, 0);
    g->addWidget(Button2, 2, 1);
    g->setColumnStretch(0, 1);
    root->addWidget(folder);
    root->addStretch();

    connect(Button2, &QPushButton::clicked, this,
            [this] { RzButtonEdit1->setText(rtl::ToQString(BaseFolder + "Downloads")); });
    // The chooser starts from the text now in the field, which may be unsaved. An empty answer
    // leaves the field as it was.
    connect(Button1, &QPushButton::clicked, this, [this] {
        const std::string chosen = Choosers.Folder("Select Downloads Folder", rtl::FromQString(RzButtonEdit1->text()));
        if (!chosen.empty())
            RzButtonEdit1->setText(rtl::ToQString(chosen));
    });
}

void TOpDCCAll::LoadFromProfile(TUserProfile& Profile)
{
    RzNumericEdit1->SetStoredValue(Profile.ReadKey(kDCCStartPort));
    RzNumericEdit2->SetStoredValue(Profile.ReadKey(kDCCEndPort));
    CheckBox1->setChecked(Profile.ReadKey(kDCCSendBeep));
    CheckBox2->setChecked(Profile.ReadKey(kDCCGetBeep));
    CheckBox3->setChecked(Profile.ReadKey(kDCCChatBeep));
    CheckBox6->setChecked(Profile.ReadKey(kDCCSendClose));
    CheckBox5->setChecked(Profile.ReadKey(kDCCGetClose));
    CheckBox4->setChecked(Profile.ReadKey(kDCCChatClose));
    RzButtonEdit1->setText(rtl::ToQString(ShownFolder(Profile.ReadKey(kDCCPath))));
    CheckBox7->setChecked(Profile.ReadKey(kDCCPathNick));
}

void TOpDCCAll::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kDCCStartPort, RzNumericEdit1->value());
    Profile.WriteKey(kDCCEndPort, RzNumericEdit2->value());
    Profile.WriteKey(kDCCSendClose, CheckBox6->isChecked());
    Profile.WriteKey(kDCCGetClose, CheckBox5->isChecked());
    Profile.WriteKey(kDCCChatClose, CheckBox4->isChecked());
    Profile.WriteKey(kDCCSendBeep, CheckBox1->isChecked());
    Profile.WriteKey(kDCCGetBeep, CheckBox2->isChecked());
    Profile.WriteKey(kDCCChatBeep, CheckBox3->isChecked());
    // CheckedFolder can raise, and it runs after the two ports and six ticks have gone to
    // WriteKey. A refused folder therefore ends the save before the path and the subfolder switch
    // are written.
    Profile.WriteKey(kDCCPath, CheckedFolder(RzButtonEdit1, "Put Downloaded Files Here"));
    Profile.WriteKey(kDCCPathNick, CheckBox7->isChecked());
}
