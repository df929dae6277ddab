// "About Kelvarn": version and build, credits behind "More Information",
// a notice text, and a picture that a typed code word brings up.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;  // version
    QLabel* Label4 = nullptr;  // build
    QPushButton* Button2 = nullptr; // "More Information"
    QWidget* Panel1 = nullptr; // the credits
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr; // the notice
    QWidget* pnlEgg = nullptr;
    QPushButton* Button1 = nullptr; // "OK"

    // One typed character, as the form sees every key.
    void FormKeyPress(char Key);
    // The version texts for a file version ("1.40.0.1013": "Kelvarn
    // Version 1.40" and "(Build 1013)"); an empty version gives version
    // 1.0 and leaves the build text alone.
    void ShowVersion(const std::string& FileVersion);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string codeWord_;
    size_t next_ = 0; // position of the next expected character
};
