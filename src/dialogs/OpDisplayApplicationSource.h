// "Assorted Settings": display and behaviour switches, and the web browser
// URLs open in.
#pragma once

#include <string>

#include "dialogs/FramOptGeneralSource.h"

// The browser used when the profile names none, as the page shows it: the
// name of the desktop's default browser, or "xdg-open" (which hands URLs
// to the desktop) when the desktop names none. Waits for the desktop's
// answer; the page itself asks without waiting.
std::string DefaultBrowserPath();

class TOpApplication : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpApplication(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // The browser the user chose; empty for the desktop's default.
    const std::string& Browser() const { return browser_; }
    // What the page shows for the desktop's default; empty until the
    // desktop answered.
    const std::string& ShownDefault() const { return shownDefault_; }

    QCheckBox* CheckBox1 = nullptr;  // strip all text codes
    QCheckBox* CheckBox2 = nullptr;  // prefix nicks with their mode
    QCheckBox* CheckBox3 = nullptr;  // show ping pong
    QCheckBox* CheckBox4 = nullptr;  // hide server notices
    QCheckBox* CheckBox5 = nullptr;  // hide all actions
    QCheckBox* CheckBox6 = nullptr;  // new queries minimised
    QCheckBox* CheckBox7 = nullptr;  // multi-line edit box
    QCheckBox* CheckBox8 = nullptr;  // hide channel keys
    QCheckBox* CheckBox9 = nullptr;  // URLs in a new window
    QLabel* Label1 = nullptr;        // the browser's icon
    QLabel* Label2 = nullptr;        // the browser, ellipsised
    QPushButton* Button1 = nullptr;  // Browse...
    TPageChoosers Choosers;

private:
    void ShowBrowser();

    std::string browser_;
    std::string shownDefault_;
};
