// "Miscellaneous": rejoin and invite behaviour, query notices, state
// keeping, extended whois, the quit and finger messages, the console's
// line limit.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpAuto : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpAuto(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox12 = nullptr;        // rejoin on kick
    TBoundedSpinEdit* SpinEdit3 = nullptr;  // its delay, seconds
    QCheckBox* CheckBox1 = nullptr;         // close on rejoin banned
    QCheckBox* CheckBox13 = nullptr;        // join on invite
    QCheckBox* CheckBox2 = nullptr;         // quits in queries
    QCheckBox* CheckBox3 = nullptr;         // nick changes in queries
    QCheckBox* CheckBox6 = nullptr;         // intelli-state
    QCheckBox* CheckBox4 = nullptr;         // extended whois
    QLineEdit* Edit1 = nullptr;             // quit message
    QLineEdit* Edit2 = nullptr;             // finger message
    TBoundedSpinEdit* RzSpinEdit1 = nullptr; // maximum lines
    QCheckBox* CheckBox5 = nullptr;         // beep on text in buffer

private:
    void RejoinRule();

    QLabel* secondsLabel_ = nullptr;
};
