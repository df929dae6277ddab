// "Away and Pager": away restoring, automatic away after idle minutes, and
// the pager with its sound.
#pragma once

#include <string>
#include <vector>

#include "dialogs/FramOptGeneralSource.h"

class QComboBox;
class QToolButton;

// The texts of the sound box that name no file.
inline constexpr const char* NoSoundText = "(None)";
inline constexpr const char* BeepSoundText = "(System Beep)";

// The sound box's files: each ".wav" (without case) of the desktop's sound
// folder and of the folders one level under it, by its name relative to
// that folder, then those of the data root's "Sounds" folder by their full
// paths; each folder's names sorted.
std::vector<std::string> PagerSoundNames();
// The file a sound box text plays: the sound folder's file of that name,
// else the text itself when it names a file; empty when neither exists.
std::string PagerSoundFile(const std::string& Text);

class TOpUserConfig : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpUserConfig(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QCheckBox* CheckBox2 = nullptr;          // restore away on reconnect
    QCheckBox* CheckBox3 = nullptr;          // cancel away on a key press
    QCheckBox* CheckBox1 = nullptr;          // use auto-away
    TBoundedSpinEdit* RzSpinEdit1 = nullptr; // its minutes
    QLineEdit* Edit1 = nullptr;              // its message
    QCheckBox* CheckBox4 = nullptr;          // enable the pager
    QRadioButton* RadioButton1 = nullptr;    // always
    QRadioButton* RadioButton2 = nullptr;    // when away
    QComboBox* RzComboBox1 = nullptr;        // the pager's sound
    QToolButton* SpeedButton1 = nullptr;     // play it
    QPushButton* Button1 = nullptr;          // Browse...
    TPageChoosers Choosers;
    // What the play button did last (for tests): the file handed to the
    // player, BeepSoundText, or empty.
    std::string LastPlayed;

private:
    void EnablingRule();
    void PlayRule();
    void Play();
    void Browse();

    QLabel* afterLabel_ = nullptr;
    QLabel* minutesLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* soundLabel_ = nullptr;
};
