// "General Settings": the user's names and the ident server ([IRC]).
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpGeneral : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpGeneral(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    // The port is written last; a port that is not a number raises after
    // the rest was written.
    void SaveToProfile(TUserProfile& Profile) override;

    QLineEdit* Edit1 = nullptr; // real name
    QLineEdit* Edit2 = nullptr; // nick
    QLineEdit* Edit3 = nullptr; // alternative nick
    QLineEdit* Edit4 = nullptr; // user name
    QCheckBox* CheckBox5 = nullptr; // use ident
    QCheckBox* CheckBox6 = nullptr; // show ident requests
    QLineEdit* Edit7 = nullptr; // ident user id
    QLineEdit* Edit8 = nullptr; // ident system
    QLineEdit* Edit9 = nullptr; // ident port
    QPushButton* Button1 = nullptr; // default port

private:
    void IdentRule();

    QLabel* userIdLabel_ = nullptr;
    QLabel* systemLabel_ = nullptr;
    QLabel* portLabel_ = nullptr;
};
