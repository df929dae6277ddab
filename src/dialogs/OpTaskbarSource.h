// "Taskbar Settings": the looks, docking, sorting and thirteen colours of
// the main window's switch bar, shown on a sample bar.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class QComboBox;
class TKelvSwitchbar;

class TOpTaskbar : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpTaskbar(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox1 = nullptr;   // flat buttons
    QCheckBox* CheckBox2 = nullptr;   // dither the down button
    QCheckBox* CheckBox3 = nullptr;   // hot track
    QCheckBox* CheckBox4 = nullptr;   // stretch
    QComboBox* ComboBox1 = nullptr;   // dock
    QComboBox* ComboBox2 = nullptr;   // sort
    QComboBox* ComboBox3 = nullptr;   // which flat colour
    QLineEdit* Edit1 = nullptr;       // its swatch
    QPushButton* Button1 = nullptr;   // "..."
    QPushButton* Button2 = nullptr;   // Default Colours
    TKelvSwitchbar* Sample = nullptr; // holds the colours being edited
    TPageChoosers Choosers;

private:
    void LooksToSample();
    void ShowSwatch();
};
