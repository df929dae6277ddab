// "Logging and Finger": where and how chat windows log their consoles,
// which kinds of window log by default, and the finger server's switch and
// reply file.
#pragma once

#include <array>

#include "dialogs/FramOptGeneralSource.h"

class QListWidget;

class TOpChanOpts : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpChanOpts(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    // Raises EOptionPageError for a log folder that cannot be made.
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox1 = nullptr;    // time-stamp logs
    QCheckBox* CheckBox2 = nullptr;    // mIRC compatibility
    QLineEdit* Edit1 = nullptr;        // log folder
    QPushButton* Button1 = nullptr;    // its Browse...
    QLineEdit* Edit2 = nullptr;        // log names
    QPushButton* Button2 = nullptr;    // its Default
    QListWidget* ListBox1 = nullptr;   // the kinds: channels, queries, DCC chats, status windows
    QCheckBox* CheckBox3 = nullptr;    // the selected kind logs
    QCheckBox* CheckBox4 = nullptr;    // the selected kind strips codes
    QCheckBox* CheckBox5 = nullptr;    // finger server
    QLineEdit* Edit3 = nullptr;        // finger file
    QPushButton* Button3 = nullptr;    // its Browse...
    QPushButton* Button4 = nullptr;    // its Edit...
    TPageChoosers Choosers;

private:
    void ShowKind();

    // Per kind, in the list's order.
    std::array<bool, 4> logging_{};
    std::array<bool, 4> stripCodes_{};
};
