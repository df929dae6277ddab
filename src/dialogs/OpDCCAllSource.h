// "DCC Send and Chat": the local port range of DCC, beeps and window
// closing when a transfer or chat ends, the downloads folder.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpDCCAll : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpDCCAll(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    // Raises EOptionPageError for a downloads folder that cannot be made.
    void SaveToProfile(TUserProfile& Profile) override;

    TBoundedSpinEdit* RzNumericEdit1 = nullptr; // first port
    TBoundedSpinEdit* RzNumericEdit2 = nullptr; // last port
    QCheckBox* CheckBox1 = nullptr;      // beep: send
    QCheckBox* CheckBox2 = nullptr;      // beep: get
    QCheckBox* CheckBox3 = nullptr;      // beep: chat
    QCheckBox* CheckBox6 = nullptr;      // close: send
    QCheckBox* CheckBox5 = nullptr;      // close: get
    QCheckBox* CheckBox4 = nullptr;      // close: chat
    QLineEdit* RzButtonEdit1 = nullptr;  // downloads folder
    QPushButton* Button1 = nullptr;      // Browse...
    QPushButton* Button2 = nullptr;      // Default
    QCheckBox* CheckBox7 = nullptr;      // subfolders by nick
    TPageChoosers Choosers;
};
