// The common dialogs scripts drive: open and save over QFileDialog, colour
// and font over QColorDialog and QFontDialog, printer set-up and print over
// Qt's print dialogs, and our own small non-modal find and replace dialogs;
// with the message boxes and input boxes of the same library unit.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Colors.h"
#include "rtl/Classes.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QPrinter;
class QRadioButton;
class QGroupBox;

namespace vcl {

class TFont;
using platform::TColor;

enum TOpenOption : uint32_t {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
    ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
    ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks
};
enum TFileEditStyle : uint8_t { fsEdit, fsComboBox };
enum TColorDialogOption : uint32_t { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
enum TFontDialogOption : uint32_t {
    fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,
    fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
    fdScalableOnly, fdApplyButton
};
enum TFontDialogDevice : uint8_t { fdScreen, fdPrinter, fdBoth };
enum TPrintRange : uint8_t { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption : uint32_t { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
enum TFindOption : uint32_t {
    frDown, frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown, frMatchCase, frDisableMatchCase,
    frDisableUpDown, frDisableWholeWord, frReplace, frReplaceAll, frWholeWord, frShowHelp
};

constexpr uint32_t Bit(uint32_t member) { return 1u << member; }

class TCommonDialog : public rtl::TComponent {
    RTL_CLASS(TCommonDialog, rtl::TComponent)
public:
    using TComponent::TComponent;

    // The dialog's live id while its window is open, else 0.
    int32_t Handle() const;
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v) { ctl3D_ = v; }
    int32_t HelpContext() const { return helpContext_; }
    void SetHelpContext(int32_t v) { helpContext_ = v; }

protected:
    enum class TModalEnd { Accepted, Rejected, Freed };
    // Runs Box modally while the dialog counts as open. Freed: a handler
    // that ran meanwhile freed this dialog, whose members are gone.
    TModalEnd RunModal(QDialog& box);

    bool open_ = false;

private:
    bool ctl3D_ = true;
    int32_t helpContext_ = 0;
};

class TOpenDialog : public TCommonDialog {
    RTL_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(rtl::TComponent* AOwner = nullptr);
    ~TOpenDialog() override;

    // Modal; true when the user picked a file. FileName, Files and
    // FilterIndex then hold the choice.
    virtual bool Execute();

    TFileEditStyle FileEditStyle() const { return fileEditStyle_; }
    void SetFileEditStyle(int32_t v) { fileEditStyle_ = TFileEditStyle(v & 1); }
    rtl::TStrings& Files() const { return *files_; }
    rtl::TStrings& HistoryList() const { return *history_; }
    void SetHistoryList(const rtl::TStrings& v) { history_->Assign(v); }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& v) { defaultExt_ = v; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& v) { fileName_ = v; }
    // Pairs of description and patterns, each part ended by "|":
    // "Text files|*.txt;*.log|All files|*.*".
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& v) { filter_ = v; }
    // 1 for the first filter.
    int32_t FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int32_t v) { filterIndex_ = v; }
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& v) { initialDir_ = v; }
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t v) { options_ = v; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& v) { title_ = v; }

protected:
    bool Run(bool save);

private:
    TFileEditStyle fileEditStyle_ = fsEdit;
    std::unique_ptr<rtl::TStringList> files_;
    std::unique_ptr<rtl::TStringList> history_;
    std::string defaultExt_, fileName_, filter_, initialDir_, title_;
    int32_t filterIndex_ = 1;
    uint32_t options_ = Bit(ofHideReadOnly);
};

class TSaveDialog : public TOpenDialog {
    RTL_CLASS(TSaveDialog, TOpenDialog)
public:
    using TOpenDialog::TOpenDialog;
    bool Execute() override;
};

class TColorDialog : public TCommonDialog {
    RTL_CLASS(TColorDialog, TCommonDialog)
public:
    explicit TColorDialog(rtl::TComponent* AOwner = nullptr);
    ~TColorDialog() override;

    bool Execute();
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    // Up to 16 lines "ColorA=RRGGBB" .. "ColorP=..." in the window system's
    // byte order (blue first); "FFFFFFFF" for an unused slot.
    rtl::TStrings& CustomColors() const { return *customColors_; }
    void SetCustomColors(const rtl::TStrings& v) { customColors_->Assign(v); }
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t v) { options_ = v; }

private:
    TColor color_ = platform::clBlack;
    std::unique_ptr<rtl::TStringList> customColors_;
    uint32_t options_ = 0;
};

class TFontDialog : public TCommonDialog {
    RTL_CLASS(TFontDialog, TCommonDialog)
public:
    explicit TFontDialog(rtl::TComponent* AOwner = nullptr);
    ~TFontDialog() override;

    bool Execute();
    TFont& Font() const { return *font_; }
    // Copies V's attributes.
    void SetFont(const TFont& v);
    TFontDialogDevice Device() const { return device_; }
    void SetDevice(int32_t v) { device_ = TFontDialogDevice(v < 0 || v > fdBoth ? fdScreen : v); }
    int32_t MinFontSize() const { return minFontSize_; }
    void SetMinFontSize(int32_t v) { minFontSize_ = v; }
    int32_t MaxFontSize() const { return maxFontSize_; }
    void SetMaxFontSize(int32_t v) { maxFontSize_ = v; }
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t v) { options_ = v; }

private:
    std::unique_ptr<TFont> font_;
    TFontDialogDevice device_ = fdScreen;
    int32_t minFontSize_ = 0;
    int32_t maxFontSize_ = 0;
    uint32_t options_ = Bit(fdEffects);
};

class TPrinterSetupDialog : public TCommonDialog {
    RTL_CLASS(TPrinterSetupDialog, TCommonDialog)
public:
    using TCommonDialog::TCommonDialog;
    bool Execute();
};

class TPrintDialog : public TCommonDialog {
    RTL_CLASS(TPrintDialog, TCommonDialog)
public:
    using TCommonDialog::TCommonDialog;

    bool Execute();
    bool Collate() const { return collate_; }
    void SetCollate(bool v) { collate_ = v; }
    int32_t Copies() const { return copies_; }
    void SetCopies(int32_t v) { copies_ = v; }
    int32_t FromPage() const { return fromPage_; }
    void SetFromPage(int32_t v) { fromPage_ = v; }
    int32_t MinPage() const { return minPage_; }
    void SetMinPage(int32_t v) { minPage_ = v; }
    int32_t MaxPage() const { return maxPage_; }
    void SetMaxPage(int32_t v) { maxPage_ = v; }
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t v) { options_ = v; }
    bool PrintToFile() const { return printToFile_; }
    void SetPrintToFile(bool v) { printToFile_ = v; }
    TPrintRange PrintRange() const { return printRange_; }
    void SetPrintRange(int32_t v) { printRange_ = TPrintRange(v < 0 || v > prPageNums ? prAllPages : v); }
    int32_t ToPage() const { return toPage_; }
    void SetToPage(int32_t v) { toPage_ = v; }

private:
    bool collate_ = false;
    int32_t copies_ = 0;
    int32_t fromPage_ = 0, minPage_ = 0, maxPage_ = 0, toPage_ = 0;
    uint32_t options_ = 0;
    bool printToFile_ = false;
    TPrintRange printRange_ = prAllPages;
};

class TFindForm;

// Non-modal: Execute shows the window and returns at once. "Find Next"
// fires OnFind, "Replace" and "Replace All" fire OnReplace, each with the
// texts and Options read from the window first.
class TFindDialog : public TCommonDialog {
    RTL_CLASS_PUBLISHED(TFindDialog, TCommonDialog)
public:
    // OnFind.
    static rtl::TPropertyTable PublishedProperties();

    explicit TFindDialog(rtl::TComponent* AOwner = nullptr);
    ~TFindDialog() override;

    bool Execute();
    void CloseDialog();

    // The window's place while it is open, else the place it opens at
    // (-1, -1: centred on the active window).
    QPoint Position() const;
    void SetPosition(QPoint p);
    int32_t Left() const { return Position().x(); }
    void SetLeft(int32_t v) { SetPosition({v, Position().y()}); }
    int32_t Top() const { return Position().y(); }
    void SetTop(int32_t v) { SetPosition({Position().x(), v}); }
    const std::string& FindText() const { return findText_; }
    void SetFindText(const std::string& v);
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t v) { options_ = v; }

    rtl::TNotifyEvent OnFind;
    // Calls Method's Notify while Method lives; nullptr clears it.
    void SetOnFindMethod(rtl::TObject* method) { SetMethod(OnFind, findMethod_, method); }
    rtl::TObject* OnFindMethod() const { return MethodOf(OnFind, findMethod_); }

    // The window while it exists (tests look into it).
    TFindForm* Form() const { return form_; }

protected:
    virtual bool Replacing() const { return false; }
    void SetMethod(rtl::TNotifyEvent& event, rtl::TObjectId& id, rtl::TObject* method);
    static rtl::TObject* MethodOf(const rtl::TNotifyEvent& event, rtl::TObjectId id);
    // Texts and options from the window, then the event.
    void Pressed(uint32_t action);
    void ReadForm();

    std::string replaceText_;

private:
    friend class TFindForm;
    void Fire(const rtl::TNotifyEvent& event);

    std::string findText_;
    uint32_t options_ = Bit(frDown);
    QPoint position_{-1, -1};
    rtl::TObjectId findMethod_ = 0;
    QPointer<TFindForm> form_;

protected:
    rtl::TObjectId replaceMethod_ = 0;
};

class TReplaceDialog : public TFindDialog {
    RTL_CLASS_PUBLISHED(TReplaceDialog, TFindDialog)
public:
    // OnReplace.
    static rtl::TPropertyTable PublishedProperties();
    using TFindDialog::TFindDialog;

    const std::string& ReplaceText() const { return replaceText_; }
    void SetReplaceText(const std::string& v);

    rtl::TNotifyEvent OnReplace;
    void SetOnReplaceMethod(rtl::TObject* method) { SetMethod(OnReplace, replaceMethod_, method); }
    rtl::TObject* OnReplaceMethod() const { return MethodOf(OnReplace, replaceMethod_); }

protected:
    bool Replacing() const override { return true; }
};

// The window of a find or replace dialog; children carry object names
// (FindEdit, ReplaceEdit, WholeWord, MatchCase, Direction, UpButton,
// DownButton, FindButton, ReplaceButton, ReplaceAllButton, CancelButton).
class TFindForm : public QDialog {
    Q_OBJECT
public:
    TFindForm(TFindDialog& owner, bool replacing, QWidget* parent = nullptr);

    QLineEdit* FindEdit = nullptr;
    QLineEdit* ReplaceEdit = nullptr;  // null in a find dialog
    QCheckBox* WholeWord = nullptr;
    QCheckBox* MatchCase = nullptr;
    QGroupBox* Direction = nullptr;     // null in a replace dialog
    QRadioButton* UpButton = nullptr;
    QRadioButton* DownButton = nullptr;
    QPushButton* FindButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;

    // Shows and enables the parts Options ask for, and fills in the texts.
    void Load(const std::string& findText, const std::string& replaceText, uint32_t options);

private:
    rtl::TObjectId owner_;
};

// The printer every print dialog sets up and forms print on.
QPrinter& LibraryPrinter();

// ---- message and input boxes ---------------------------------------------------------

// The button pressed (an mr value). X, Y: the window's place, centred on the
// screen when both are negative.
int MessageDlg(const std::string& Msg, int DlgType, uint32_t Buttons, int HelpCtx);
int MessageDlgPosHelp(const std::string& Msg, int DlgType, uint32_t Buttons, int HelpCtx, int X, int Y,
                      const std::string& HelpFileName);
void ShowMessage(const std::string& Msg);
void ShowMessagePos(const std::string& Msg, int X, int Y);
// The text entered, or Default when the user cancels.
std::string InputBox(const std::string& ACaption, const std::string& APrompt, const std::string& ADefault);
// True when the user confirmed; Value then holds the edited text.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value);

// Most characters a text box of these dialogs takes.
constexpr int MaxDialogText = 32767;

} // namespace vcl
