// "Visual Settings": the main window's look, which of its parts are shown,
// and the three colours of the server list.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TColorComboBox;

class TOpVisual : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpVisual(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox1 = nullptr; // flat interface style
    QCheckBox* CheckBox2 = nullptr; // always on top
    QCheckBox* CheckBox3 = nullptr; // one instance only
    QCheckBox* CheckBox6 = nullptr; // toolbar
    QCheckBox* CheckBox5 = nullptr; // taskbar
    QCheckBox* CheckBox7 = nullptr; // server list
    QCheckBox* CheckBox8 = nullptr; // status bar
    TColorComboBox* RzColorComboBox2 = nullptr; // message colour
    TColorComboBox* RzColorComboBox3 = nullptr; // highlight colour
    TColorComboBox* RzColorComboBox4 = nullptr; // event colour
    QCheckBox* CheckBox24 = nullptr; // always highlight
};
