// "Scripts and Plugins": the main script, whether scripting is on, the
// external script editor (with the ".ops" file type opening in it) and
// the plug-ins. Ticking, clearing and adding plug-ins act at once.
#pragma once

#include <functional>
#include <string>

#include "dialogs/FramOptGeneralSource.h"
#include "ui/ShellRegistration.h"

class QTreeWidget;
class TKelvPluginEngine;

class TOpScripts : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpScripts(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // The scripting enabling rule.
    void ApplyScriptingRule();
    // The check marks to the engine and [UnloadPlugs] (after every mouse
    // button release over the list).
    void ApplyCheckMarks();
    // Lists, loads and shows File; a file outside the plug-ins folder is
    // copied in first. False (after the message) when it fails.
    bool AddPluginFile(const std::string& File);
    // Refills the list from the engine.
    void FillPlugins();

    QCheckBox* CheckBox9 = nullptr;   // Enable Scripting
    QCheckBox* CheckBox8 = nullptr;   // Warn When Loading Scripts
    QLabel* ScriptLabel = nullptr;
    QLineEdit* RzButtonEdit1 = nullptr; // script
    QPushButton* ScriptBrowse = nullptr;
    QLineEdit* RzButtonEdit2 = nullptr; // editor
    QPushButton* EditorBrowse = nullptr;
    QTreeWidget* PlugList = nullptr;
    QPushButton* btnLoad = nullptr;   // Add...
    QPushButton* btnConfig = nullptr; // Configure...

    // What the page acts on; the main window's by default.
    TKelvPluginEngine* Engine = nullptr;
    std::string PluginFolder;
    TShellPlaces Places;
    TPageChoosers Choosers;
    std::function<void(const std::string&)> ShowError;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Configure();
    void SelectionChanged();

    std::string profileFile_;
};
