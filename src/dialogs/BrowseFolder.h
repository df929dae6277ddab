// TBrowseFolder: asks the user for a folder in a picker of our own (a tree
// of the file system under a root folder, an optional edit box for a typed
// name, an optional status line) and returns the chosen folder.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

enum TBrowseInfoFlags : uint8_t {
    bfFileSysDirsOnly = 0,
    bfDontGoBelowDomain,
    bfStatusText,
    bfFileSysAncestors,
    bfBrowseForComputer,
    bfBrowseForPrinter,
    bfEditBox,
    bfUseNewUI,
};
using TBrowseInfoFlagSet = uint16_t;
constexpr TBrowseInfoFlagSet BrowseFlag(TBrowseInfoFlags Flag) { return TBrowseInfoFlagSet(1u << Flag); }

// The picker's option bits.
constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
constexpr uint32_t BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr uint32_t BIF_STATUSTEXT = 0x0004;
constexpr uint32_t BIF_RETURNFSANCESTORS = 0x0008;
constexpr uint32_t BIF_EDITBOX = 0x0010;
constexpr uint32_t BIF_VALIDATE = 0x0020;
constexpr uint32_t BIF_NEWDIALOGSTYLE = 0x0040;
constexpr uint32_t BIF_BROWSEFORCOMPUTER = 0x1000;
constexpr uint32_t BIF_BROWSEFORPRINTER = 0x2000;

enum TSHFolders : uint8_t {
    foDesktop = 0,
    foDesktopExpanded,
    foPrograms,
    foControlPanel,
    foPrinters,
    foPersonal,
    foFavorites,
    foStartup,
    foRecent,
    foSendto,
    foRecycleBin,
    foStartMenu,
    foDesktopDirectory,
    foMyComputer,
    foNetwork,
    foNetworkNeighborhood,
    foFonts,
    foTemplates,
};

// The shell folder number of a root (-1 for the whole name space).
int ShellFolderOf(TSHFolders Folder);
// The folder a root stands for here; "/" for the whole name space and for
// the roots that are no folder here (printers, network, ...).
std::string RootFolderPath(TSHFolders Folder);
// The picker's bits for Flags: every flag's bit except bfUseNewUI, which
// gives BIF_NEWDIALOGSTYLE when NewStyle; BIF_VALIDATE always.
uint32_t BrowseShellFlags(TBrowseInfoFlagSet Flags, bool NewStyle);

class TBrowseFolder;

// The picker window itself.
class TFolderPicker : public QDialog {
    Q_OBJECT
public:
    TFolderPicker(TBrowseFolder& Owner, uint32_t ShellFlags, const std::string& Root, QWidget* parent);

    QLabel* TitleLabel = nullptr;
    QLabel* StatusLabel = nullptr;      // null without BIF_STATUSTEXT
    QTreeView* Tree = nullptr;
    QFileSystemModel* Model = nullptr;
    QLineEdit* EditBox = nullptr;       // null without BIF_EDITBOX
    QPushButton* NewFolderButton = nullptr; // the newer style only
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The current selection's folder; empty when none.
    std::string SelectionPath() const;
    // Selects Path when it is an existing folder under the root; else nothing.
    bool SelectFolder(const std::string& Path);
    // The folder chosen with OK.
    const std::string& ChosenPath() const { return chosen_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialised();
    void SelectionChanged();
    void Accept();
    void NewFolder();

    TBrowseFolder& owner_;
    uint32_t flags_;
    std::string chosen_;
    bool initialised_ = false;
};

class TBrowseFolder : public QObject {
    Q_OBJECT
public:
    explicit TBrowseFolder(QObject* Owner = nullptr);

    // In: the folder to preselect when it exists. Out: the chosen folder.
    std::string Directory;
    std::string Title;
    TBrowseInfoFlagSet Flags = BrowseFlag(bfFileSysDirsOnly) | BrowseFlag(bfStatusText);
    TSHFolders RootFolder = foDesktopExpanded;
    // The picker has opened.
    std::function<void(TBrowseFolder& Sender, QWidget* Dialog)> OnInitialized;
    // The selection moved to a folder.
    std::function<void(TBrowseFolder& Sender, QWidget* Dialog, const std::string& Directory)> OnSelectionChanged;
    // A typed name names no folder; setting Close ends the picker without a
    // choice, else it stays open.
    std::function<void(TBrowseFolder& Sender, QWidget* Dialog, bool& Close)> OnValidateFail;
    // The picker's owner when set.
    QPointer<QWidget> OwnerWindow;

    // While browsing the current selection, afterwards the chosen folder.
    std::string SelectedPath;
    // The icon index of the chosen folder (the system image list).
    int ImageIndex = 0;
    // The chosen folder's name.
    std::string DisplayName;

    // The picker's bits for Flags on this system.
    uint32_t ShellFlags() const;
    // Shows the picker modally; True and Directory set when a folder was chosen.
    bool Execute();
    // The picker while Execute runs; null otherwise.
    TFolderPicker* Picker() const { return picker_; }

private:
    QWidget* OwnerWidget() const;
    QPointer<TFolderPicker> picker_;
};
