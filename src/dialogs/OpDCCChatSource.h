// "DCC Chat Settings": what to do with a chat offer.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpDCCChat : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpDCCChat(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QRadioButton* RadioButton1 = nullptr; // request dialog
    QRadioButton* RadioButton3 = nullptr; // ignore
    QRadioButton* RadioButton2 = nullptr; // accept at once
    QCheckBox* CheckBox1 = nullptr;       // minimise
};
