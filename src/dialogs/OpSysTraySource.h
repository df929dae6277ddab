// "System Tray": when the program shows itself in the notification area,
// and with which icon.
#pragma once

#include <string>

#include "dialogs/FramOptGeneralSource.h"

class TOpSysTray : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpSysTray(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // The icon file shown; empty for the built-in icon.
    const std::string& IconPath() const { return iconPath_; }

    QCheckBox* CheckBox1 = nullptr; // always in the tray
    QCheckBox* CheckBox2 = nullptr; // start minimised to the tray
    QCheckBox* CheckBox3 = nullptr; // to the tray when minimised
    QCheckBox* CheckBox4 = nullptr; // animate on activity
    QLabel* Image1 = nullptr;       // the icon
    QPushButton* Button2 = nullptr; // Default
    QPushButton* Button1 = nullptr; // Browse...
    TPageChoosers Choosers;

private:
    void ShowIcon(const std::string& Path);

    std::string iconPath_;
};
