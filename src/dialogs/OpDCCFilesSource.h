// "DCC File Settings": refused file types, what to do with a file offer
// and with a file that exists.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpDCCFiles : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpDCCFiles(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QLineEdit* Edit1 = nullptr;           // refused types
    QRadioButton* RadioButton1 = nullptr; // offer: get dialog
    QRadioButton* RadioButton3 = nullptr; // offer: ignore
    QRadioButton* RadioButton2 = nullptr; // offer: get at once
    QCheckBox* CheckBox1 = nullptr;       // minimise
    QRadioButton* RadioButton6 = nullptr; // exists: resume
    QRadioButton* RadioButton5 = nullptr; // exists: overwrite
    QRadioButton* RadioButton4 = nullptr; // exists: get dialog

private:
    void MinimizeRule();
};
