// TFrmMain: the setup wizard. Five pages in a notebook (welcome, licence,
// features and folder, options with the install's progress, finish), a
// step table that Next and Back call by page, and the install steps that
// write the payload, the menu entries and the uninstall record.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "utils/MenuGroup.h"

class ProgressStream;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// Where the install writes besides the install folder.
struct TSetupPlaces {
    TMenuGroup MenuGroup;       // the application menu's group
    std::string DesktopFolder;  // the desktop icon; empty: none
    std::string QuickLaunchFolder; // empty: none (there is none here)
};
// The places of this user (from the XDG folders).
TSetupPlaces UserSetupPlaces();

// The folder the setup proposes: the install path the client registered,
// else $XDG_DATA_HOME/Kelvarn.
std::string DefaultInstallDir();

class TFrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMain(const TSetupPlaces& places = UserSetupPlaces(), QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Asks for a folder, starting at Start; empty when the user cancels.
    // Tests replace it.
    std::function<std::string(const std::string& start)> ChooseFolder;

    // The handlers of the form.
    void NextClick();
    void BackClick();
    void CancelClick();
    void LicenseBoxClick();
    void ScriptBoxClick();
    void Button1Click();
    void Notebook1PageChanged(int page);

    // The install steps.
    void ComputeInstallSize();
    void InstallFiles();
    void ExtractResource(int id, const std::string& fileName, unsigned mode);
    void ShowProgressText(const std::string& text);
    void StreamProgress(ProgressStream& stream);

    void SetInstallDir(const std::string& dir);
    // Shows the running-client warning exactly while a client runs (checked
    // again every second).
    void CheckRunningClient();
    bool Installing() const { return installing_; }

    std::string InstallDir;
    std::string SetupFontName;
    // Bytes of the payload finished in this install run, and the position
    // in the file being written.
    int64_t Total = 0;
    int64_t CurrentFilePos = 0;
    // The last install's files for the finish page.
    std::string ClientPath, ReadmePath;
    // Why the last install stopped; empty when it went through.
    std::string InstallError;

    QStackedWidget* Notebook1 = nullptr;
    QPushButton* Back = nullptr;
    QPushButton* Next = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* Button1 = nullptr; // Browse
    QLabel* WelcomeTitle = nullptr;
    QLabel* WelcomeText = nullptr;
    QLabel* WarningLabel = nullptr;
    QLabel* RunningLabel = nullptr;
    QPlainTextEdit* LicenseMemo = nullptr;
    QCheckBox* LicenseBox = nullptr;
    QCheckBox* ScriptBox = nullptr;
    QCheckBox* PlayerRemoteBox = nullptr;
    QCheckBox* UserManualBox = nullptr;
    QCheckBox* CorrectBox = nullptr;
    QCheckBox* UpdateBox = nullptr;
    QLabel* LabelPath = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* ShortcutBox = nullptr;
    QCheckBox* DesktopBox = nullptr;
    QCheckBox* QuickLaunchBox = nullptr;
    QLabel* ProgressLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* FinishTitle = nullptr;
    QLabel* FinishSubtitle = nullptr;
    QLabel* FinishText = nullptr;
    QLabel* ErrorLabel = nullptr;
    QCheckBox* ReadmeBox = nullptr;
    QCheckBox* AppBox = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void FormCreate();
    void GoToPage(int page);
    void InstallStep();
    void FinishStep();
    void ApplyEnablingRules();
    void InstallShortcuts(const std::string& dir);
    void WriteUninstallRecord(const std::string& dir);

    TSetupPlaces places_;
    std::array<std::function<void()>, 10> pageSteps_;
    bool installing_ = false;
    bool shown_ = false;
};
