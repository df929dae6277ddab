// Forms, scroll boxes, the screen and the application object scripts drive.
//
// A form is a top-level widget (or a sub-window of the main window's MDI
// area) holding a menu bar and a scrolling client area. ShowModal runs a
// nested Qt event loop, so sockets and timers keep being served, until the
// modal result is set, the form closes or goes, or the application ends.
// Forms freed from their own close handling are put off like every control.
//
// The client's own windows are adopted lazily: a wrapper is made the first
// time a script asks for a window, does not own the widget, and frees
// itself when the widget goes. Windows are found by widget in a hash, so
// one more window costs the same however many there are.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

class QMdiArea;
class QMenuBar;
class QScrollArea;
class QScrollBar;

namespace vcl {

class TMainMenu;

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
enum TPosition : uint8_t { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TPrintScale : uint8_t { poNone, poProportional, poPrintToFit };
enum TShowAction : uint8_t { saIgnore, saRestore, saMinimize, saMaximize };
enum TTileMode : uint8_t { tbHorizontal, tbVertical };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TFormStateBit : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild };
enum TTimerMode : uint8_t { tmShow, tmHide };

// Method objects of the form and application events.
class TCloseMethod {
public:
    virtual ~TCloseMethod() = default;
    virtual void Close(rtl::TObject* Sender, TCloseAction& Action) = 0;
};
class TCloseQueryMethod {
public:
    virtual ~TCloseQueryMethod() = default;
    virtual void CloseQuery(rtl::TObject* Sender, bool& CanClose) = 0;
};
class TExceptionMethod {
public:
    virtual ~TExceptionMethod() = default;
    virtual void ExceptionEvent(rtl::TObject* Sender, rtl::TObject* E) = 0;
};
class TIdleMethod {
public:
    virtual ~TIdleMethod() = default;
    virtual void Idle(rtl::TObject* Sender, bool& Done) = 0;
};
// Window messages do not exist here: this one only reports that it
// cannot run.
class TMessageMethod {
public:
    virtual ~TMessageMethod() = default;
    virtual void Message() = 0;
};
// What a hint about to show is about.
struct THintInfo {
    TControl* HintControl = nullptr;
    TControlPoint HintPos;  // on the screen
    int32_t HintMaxWidth = 0;
    TColor HintColor = 0;
    TControlPoint CursorPos;  // in the control
};
class TShowHintMethod {
public:
    virtual ~TShowHintMethod() = default;
    virtual void ShowHint(std::string& HintStr, bool& CanShow, THintInfo& HintInfo) = 0;
};

class TScrollingWinControl;

// One scroll bar of a scrolling control, over the Qt scroll bar of its area.
class TControlScrollBar : public rtl::TPersistent {
    RTL_CLASS(TControlScrollBar, rtl::TPersistent)
public:
    TControlScrollBar(TScrollingWinControl& control, TScrollBarKind kind);
    void Assign(const rtl::TPersistent& Source) override;

    TScrollBarKind Kind() const { return kind_; }
    int32_t ScrollPos() const;
    uint16_t Margin() const { return margin_; }
    void SetMargin(int32_t v);
    uint16_t Increment() const { return increment_; }
    void SetIncrement(int32_t v);
    int32_t Range() const { return range_; }
    // The extent scrolled over; the range error outside 0 .. MaxRange.
    void SetRange(int32_t v);
    int32_t Position() const;
    void SetPosition(int32_t v);
    bool Tracking() const { return tracking_; }
    void SetTracking(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);

    static constexpr int32_t MaxRange = 1 << 20;

private:
    friend class TScrollingWinControl;
    QScrollBar* Bar() const;
    void Apply();

    TScrollingWinControl& control_;
    TScrollBarKind kind_;
    uint16_t margin_ = 0;
    uint16_t increment_ = 8;
    int32_t range_ = 0;
    int32_t position_ = 0;
    bool tracking_ = false;
    bool visible_ = true;
};

// A window control whose children sit on a client that scrolls.
class TScrollingWinControl : public TWinControl {
    RTL_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(rtl::TComponent* AOwner = nullptr);
    ~TScrollingWinControl() override;

    void DisableAutoRange() { ++autoRangeLock_; }
    void EnableAutoRange();
    // The bars' ranges follow the children placed beyond the edges; a
    // script's Range turns it off.
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool v);
    void ControlsChanged() override { CalcAutoRange(); }
    // Scrolls so that AControl shows, when it is a child of this control.
    void ScrollInView(TControl* AControl);
    TControlScrollBar& HorzScrollBar() { return *horz_; }
    TControlScrollBar& VertScrollBar() { return *vert_; }
    void SetHorzScrollBar(const TControlScrollBar& v) { horz_->Assign(v); }
    void SetVertScrollBar(const TControlScrollBar& v) { vert_->Assign(v); }

    QWidget* ChildHost() const override;
    // The scroll area; nullptr for a form over a widget of its own.
    QScrollArea* ScrollArea() const { return area_; }

protected:
    // Over Widget, with the scroll area Area inside it (nullptr for none)
    // and Client the widget children live in.
    TScrollingWinControl(rtl::TComponent* AOwner, QWidget* widget, QScrollArea* area, QWidget* client);

private:
    friend class TControlScrollBar;
    void UpdateClientSize();
    void CalcAutoRange();
    QScrollArea* area_ = nullptr;
    QPointer<QWidget> client_;
    std::unique_ptr<TControlScrollBar> horz_, vert_;
    int autoRangeLock_ = 0;
    bool autoScroll_ = true;
};

class TScrollBox : public TScrollingWinControl {
    RTL_CLASS_PUBLISHED(TScrollBox, TScrollingWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TScrollBox(rtl::TComponent* AOwner = nullptr);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    // bsNone or bsSingle; the range error otherwise.
    void SetBorderStyle(int32_t v);

private:
    TFormBorderStyle borderStyle_ = bsSingle;
};

// The form events that have the TNotifyEvent shape, and the two of their own.
enum class TFormEvent : uint8_t { OnActivate, OnCreate, OnDeactivate, OnDestroy, OnHide, OnShow, OnClose,
                                  OnCloseQuery, Count };

class TCustomForm : public TScrollingWinControl {
    RTL_CLASS(TCustomForm, TScrollingWinControl)
public:
    // A form of its own: a top-level window with a menu bar and a
    // scrolling client.
    explicit TCustomForm(rtl::TComponent* AOwner = nullptr);
    ~TCustomForm() override;

    // Runs the close query and the close event, then does what the action
    // says; in a modal form it sets the modal result to mrCancel instead.
    // An adopted window closes as the client closes it.
    void Close();
    // OnCloseQuery (and every MDI child's, for an MDI form).
    bool CloseQuery();
    void Show();
    void Hide();
    // Shows the form and runs a nested loop until the modal result is set,
    // the form closes or is freed, or the application ends; the result.
    int32_t ShowModal();
    // Frees the form once the dispatch that runs now has returned.
    void Release();
    void SetFocus();
    void FocusControl(TWinControl* Control);
    void DefocusControl(TWinControl* Control, bool Removing);
    bool SetFocusedControl(TWinControl* Control);
    void SendCancelMode(TControl* Sender);
    // A picture of the form's client; the caller's.
    std::unique_ptr<TBitmap> GetFormImage();
    // Prints the form's picture on the library's printer.
    void Print();

    bool Active() const;
    TCanvas& Canvas() { return *canvas_; }
    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* v);
    TWinControl* ActiveOleControl() const;
    void SetActiveOleControl(TWinControl* v) { activeOleControl_ = rtl::RegisterObject(v); }
    bool DropTarget() const { return dropTarget_; }
    void SetDropTarget(bool v) { dropTarget_ = v; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    std::string HelpFile() const { return helpFile_; }
    void SetHelpFile(const std::string& v) { helpFile_ = v; }
    int32_t ModalResult() const { return modalResult_; }
    void SetModalResult(int32_t v);
    TWindowState WindowState() const;
    void SetWindowState(int32_t v);
    TMainMenu* Menu() const;
    // Shows the menu in the form's menu bar (nullptr: none).
    void SetMenu(TMainMenu* v);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int32_t v);
    uint32_t BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(uint32_t v);
    TFormStyle FormStyle() const { return formStyle_; }
    // fsMDIChild puts the form into the main window's MDI area.
    void SetFormStyle(int32_t v);
    TPosition Position() const { return position_; }
    void SetPosition(int32_t v);
    TPrintScale PrintScale() const { return printScale_; }
    void SetPrintScale(int32_t v);
    uint32_t FormState() const;
    // True for a wrapper of a client window (it owns no widget).
    bool Adopted() const { return adopted_; }

    // The handler object of a form event while it lives.
    rtl::TObject* FormHandler(TFormEvent e) const { return rtl::FindObject(formHandlers_[size_t(e)]); }
    void SetFormHandler(TFormEvent e, rtl::TObject* method) { formHandlers_[size_t(e)] = rtl::RegisterObject(method); }

    // The id of the guard that frees this form with the script that made it.
    rtl::TObjectId UnloadGuard = 0;

protected:
    // A form over a widget of its own making; Adopted: the client's window,
    // which the form never owns or closes itself.
    TCustomForm(rtl::TComponent* AOwner, QWidget* widget, bool adopted);
    // Runs the close logic for a close request of the window system;
    // false keeps the window open.
    bool CloseRequested();
    // OnCreate, once the form file has been read into the form.
    void Loaded() override;
    // OnDestroy, before what the form holds goes.
    void BeforeDestruction() override;

private:
    friend class TFormFilter;
    void Init();
    void FireFormNotify(TFormEvent e);
    void DoClose(TCloseAction& Action);
    // What ShowModal does when the result is set: false keeps it running.
    bool CloseModal();
    QMdiArea* OwnMdiArea() const;
    void ApplyWindowFlags();

    QPointer<QMenuBar> bar_;
    std::unique_ptr<TWidgetCanvas> canvas_;
    std::array<rtl::TObjectId, size_t(TFormEvent::Count)> formHandlers_{};
    rtl::TObjectId menu_ = 0;
    rtl::TObjectId activeOleControl_ = 0;
    int32_t modalResult_ = 0;
    TFormBorderStyle borderStyle_ = bsSizeable;
    uint32_t borderIcons_ = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    TPrintScale printScale_ = poProportional;
    TWindowState windowState_ = wsNormal;
    bool modal_ = false;
    bool dropTarget_ = false;
    bool keyPreview_ = false;
    bool adopted_ = false;
    std::string helpFile_;
    const QWidget* key_ = nullptr;

public:
    // Forms by the MDI area's sub-window, for MDI children.
    QWidget* FrameWidget() const;
};

class TForm : public TCustomForm {
    RTL_CLASS_PUBLISHED(TForm, TCustomForm)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TForm(rtl::TComponent* AOwner = nullptr);
    // A form that reads no resource (none exist): the same as Create.
    static std::unique_ptr<TForm> CreateNew(rtl::TComponent* AOwner, int32_t Dummy = 0);
    ~TForm() override;

    void ArrangeIcons();
    void Cascade();
    void Next();
    void Previous();
    void Tile();

    // A form over a widget that is not its own: the client's window.
    static TForm* Adopt(QWidget* widget);
    // A form owning Widget, a dialog made elsewhere; children go on it.
    TForm(rtl::TComponent* AOwner, QWidget* widget);

    // The form wrapping Widget, or nullptr.
    static TForm* OfWidget(const QWidget* widget);

private:
    TForm(QWidget* widget, bool adopted);
};

class TDataModule : public rtl::TComponent {
    RTL_CLASS_PUBLISHED(TDataModule, rtl::TComponent)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TDataModule(rtl::TComponent* AOwner = nullptr);
    static std::unique_ptr<TDataModule> CreateNew(rtl::TComponent* AOwner, int32_t Dummy = 0);
    ~TDataModule() override;
    // OnCreate once a stream has been read into the module.
    void Loaded() override;
    // OnDestroy, once, before the module and what it owns go.
    void AnnounceDestruction();
    rtl::TNotifyEvent OnCreate, OnDestroy;
    rtl::TObjectId OnCreateMethod = 0, OnDestroyMethod = 0;

private:
    void Notify(rtl::TObjectId Handler);
    bool announced_ = false;
};

// ---- the screen ----------------------------------------------------------------------

class TScreen : public rtl::TComponent {
    RTL_CLASS(TScreen, rtl::TComponent)
public:
    explicit TScreen(rtl::TComponent* AOwner = nullptr);
    ~TScreen() override;

    // The main window first, then the forms in the order they were made
    // or adopted. Raises EListError outside 0 .. FormCount - 1.
    int32_t FormCount();
    TForm* Forms(int32_t Index);
    int32_t CustomFormCount() { return FormCount(); }
    TForm* CustomForms(int32_t Index) { return Forms(Index); }
    int32_t DataModuleCount() const;
    TDataModule* DataModules(int32_t Index) const;
    TWinControl* ActiveControl() const;
    TForm* ActiveForm() const;
    TForm* ActiveCustomForm() const { return ActiveForm(); }
    // The installed font families.
    rtl::TStringList& Fonts();
    rtl::TStringList& Imes() { return *imes_; }
    std::string DefaultIme() const { return {}; }
    int32_t DefaultKbLayout() const { return 0; }
    int32_t Height() const;
    int32_t Width() const;
    int32_t PixelsPerInch() const;
    TCursor Cursor() const { return cursor_; }
    // Sets the application's cursor; crDefault gives it back.
    void SetCursor(int32_t v);
    // The handle registered for a cursor number (0 for none).
    int32_t Cursors(int32_t Index) const;
    // At most MaxCursors numbers are registered at once.
    void SetCursors(int32_t Index, int32_t Handle);
    static constexpr size_t MaxCursors = 4096;
    TFont& IconFont() { return *iconFont_; }
    void SetIconFont(const TFont& v) { iconFont_->Assign(v); }

private:
    std::unique_ptr<rtl::TStringList> fonts_, imes_;
    std::unique_ptr<TFont> iconFont_;
    std::map<int32_t, int32_t> cursors_;
    TCursor cursor_ = crDefault;
};

// ---- the application -------------------------------------------------------------

class TApplication : public rtl::TComponent {
    RTL_CLASS_PUBLISHED(TApplication, rtl::TComponent)
public:
    // OnException, OnIdle, OnMessage and OnShowHint.
    static rtl::TPropertyTable PublishedProperties();
    explicit TApplication(rtl::TComponent* AOwner = nullptr);
    ~TApplication() override;

    // The loop runs already: both do nothing.
    void Initialize() {}
    void Run() {}
    // Closes the client through the main window's normal close (later, from
    // the event loop); without a main window ends every pumped wait.
    void Terminate();
    bool Terminated() const;
    void ProcessMessages();
    void HandleMessage();
    void BringToFront();
    void Minimize();
    void Restore();
    void CancelHint() {}
    void HideHint() {}
    void CreateHandle() {}
    void NormalizeTopMosts() {}
    void NormalizeAllTopMosts() {}
    void RestoreTopMosts() {}
    void ControlDestroyed(TControl* Control);
    // A component of that class (one with a factory) owned by the
    // application; EInvalidCast for any other class.
    rtl::TComponent* CreateForm(rtl::TClass InstanceClass);
    // Reports the exception being handled, if any.
    void HandleException(rtl::TObject* Sender);
    void ShowException(const rtl::Exception& E);
    // No help system exists: all answer False.
    bool HelpCommand(int32_t, int32_t) { return false; }
    bool HelpContext(int32_t) { return false; }
    bool HelpJump(const std::string&) { return false; }
    int32_t MessageBox(const std::string& Text, const std::string& Caption, int32_t Flags);

    bool Active() const;
    std::string CurrentHelpFile() const { return HelpFile; }
    std::string ExeName() const;
    // The client's main window, else the first form CreateForm made.
    TForm* MainForm() const;
    std::string Title() const;
    void SetTitle(const std::string& v);
    TIcon& Icon() { return *icon_; }
    void SetIcon(const TIcon& v);
    int32_t Handle() const { return handle_ ? handle_ : HandleOf(this); }
    void SetHandle(int32_t v) { handle_ = v; }

    bool AllowTesting = true;
    bool ShowHint = true;
    bool ShowMainForm = true;
    bool UpdateFormatSettings = true;
    bool UpdateMetricSettings = true;
    int32_t DialogHandle = 0;
    TColor HintColor = TColor(0x80000018);
    int32_t HintPause = 500;
    int32_t HintShortPause = 50;
    int32_t HintHidePause = 2500;
    std::string HelpFile;
    std::string Hint;

    // Event handlers by id: OnException, OnIdle, OnMessage (never fired:
    // no message loop of our own) and OnShowHint.
    std::array<rtl::TObjectId, 4> Handlers{};
    void SetHandler(size_t Index, rtl::TObject* Method);

    // The idle handler's run when the event loop has nothing left to do;
    // False when it does nothing (no handler, or one runs already).
    bool Idle();
    // The hint handler's say on a control's hint about to show.
    bool DoShowHint(std::string& HintStr, THintInfo& HintInfo);
    // The exception handler's run; False when none is set.
    bool DoException(std::exception_ptr E);

private:
    std::unique_ptr<TIcon> icon_;
    int32_t handle_ = 0;
    rtl::TObjectId firstForm_ = 0;
    bool idling_ = false;
};

// The message dialog the message functions show, as a form over it (not
// shown): ShowModal gives the pressed button's result.
std::unique_ptr<TForm> CreateMessageDialog(const std::string& Msg, int DlgType, uint32_t Buttons);

TApplication& Application();
TScreen& Screen();

// The client's main window; the client sets it at start-up.
void SetClientMainWindow(QWidget* window);
QWidget* ClientMainWindow();
// A client window scripts may find in the screen's forms (its wrapper is
// made when a script asks); it leaves the list when it is destroyed.
void NoteClientWindow(QWidget* window);

// A guard the calling script frees when it is unloaded, freeing Form with
// it if Form still lives; Form drops the guard when it goes first.
rtl::TObject* NewUnloadGuard(TCustomForm& form);

TCustomForm* GetParentForm(TControl* Control);
// EInvalidOperation when Control lies on no form.
TCustomForm* ValidParentForm(TControl* Control);
// Disables every enabled top-level window but ActiveWindow's; the number of
// the list, which EnableTaskWindows takes back once.
uint64_t DisableTaskWindows(int32_t ActiveWindow);
// Enables the windows of that list again; any other number does nothing.
void EnableTaskWindows(uint64_t WindowList);
// True when Str holds an "&" before the character of VK (any case).
bool IsAccel(int32_t VK, const std::string& Str);
TShiftState KeysToShiftState(int32_t Keys);
TShiftState KeyDataToShiftState(int32_t KeyData);
bool ForegroundTask();

} // namespace vcl
