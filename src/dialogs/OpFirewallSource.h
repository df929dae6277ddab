// "Firewall and IP": the SOCKS firewall connections go through, and how a
// connection learns its own address at logon.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpFirewall : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpFirewall(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox1 = nullptr;    // use the firewall
    QRadioButton* RadioButton1 = nullptr; // SOCKS 4
    QRadioButton* RadioButton3 = nullptr; // SOCKS 4a
    QRadioButton* RadioButton2 = nullptr; // SOCKS 5
    QLineEdit* Edit1 = nullptr;        // host
    QLineEdit* Edit4 = nullptr;        // port
    QLineEdit* Edit2 = nullptr;        // user id
    QLineEdit* Edit3 = nullptr;        // password (shown as "*")
    QPushButton* Button1 = nullptr;    // default port
    QRadioButton* RadioButton6 = nullptr; // local look-up (ServerIP 1)
    QRadioButton* RadioButton5 = nullptr; // server look-up (ServerIP 0)
    QRadioButton* RadioButton4 = nullptr; // specified address (ServerIP 2)
    QLineEdit* Edit5 = nullptr;        // the specified address

private:
    void EnablingRule();

    QLabel* hostLabel_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLabel* userLabel_ = nullptr;
    QLabel* passLabel_ = nullptr;
};
