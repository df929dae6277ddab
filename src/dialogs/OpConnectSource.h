// "Connections": the start-up connection, MOTD, invisible mode, the
// commands performed on connect and the reconnect policy.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class QPlainTextEdit;

class TOpConnect : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpConnect(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox1 = nullptr; // connect on start-up
    QCheckBox* CheckBox3 = nullptr; // favourites on connect
    QCheckBox* CheckBox7 = nullptr; // +i on connect
    QCheckBox* CheckBox5 = nullptr; // MOTD
    QCheckBox* CheckBox6 = nullptr; // perform section
    QPlainTextEdit* Memo1 = nullptr; // the perform commands
    QCheckBox* CheckBox2 = nullptr; // reconnect
    TBoundedSpinEdit* SpinEdit1 = nullptr; // times
    TBoundedSpinEdit* SpinEdit2 = nullptr; // delay

private:
    void ReconnectRule();
    void PerformRule();

    QLabel* timesLabel_ = nullptr;
    QLabel* delayLabel_ = nullptr;
    QLabel* secondsLabel_ = nullptr;
};
