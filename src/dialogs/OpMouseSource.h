// "Mouse Settings": the command lines run on a double click in each kind
// of window.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpMouse : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpMouse(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QLineEdit* Edit1 = nullptr; // status window
    QLineEdit* Edit2 = nullptr; // query and DCC chat windows
    QLineEdit* Edit3 = nullptr; // channel windows
    QLineEdit* Edit4 = nullptr; // a nick in the nick list
};
