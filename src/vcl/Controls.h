// The control classes scripts drive: TControl and its window, graphic and
// custom descendants over Qt widgets, with alignment, mouse capture, drag
// and drop, image lists and the cursor table.
//
// Every control owns one QWidget. A small adaptor on the widget holds the
// control's live id (never a pointer to it) and forwards the widget's mouse,
// key, paint, resize, focus and close events into one dispatch path: the
// control is looked up by id (gone: nothing happens), the dispatch depth is
// counted, the handlers run inside the application's guard, and the firing
// code looks its ids up again after every handler. A control freed while a
// dispatch runs drops its id at once, hides its widget, and is destroyed
// (widget and all) once the outermost dispatch has returned.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "rtl/Classes.h"
#include "vcl/Graphics.h"

class QPainter;

namespace vcl {

RTL_EXCEPTION(EInvalidOperation, Exception)

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Element numbers of TShiftState.
enum TShiftStateBit : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = uint32_t;
enum TDragMode : uint8_t { dmManual, dmAutomatic };
// A scroll bar's direction: the scroll bar controls' and the forms'.
enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum TImeMode : uint8_t {
    imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese, imSHanguel,
    imHanguel
};
using TCursor = int16_t;

constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12,
                  crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18,
                  crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22, crSize = -22;

// The cursor table: names to numbers, and numbers back to their first name.
bool CursorToIdent(int32_t cursor, std::string& ident);
bool IdentToCursor(std::string_view ident, int32_t& cursor);
// Its name, else the number as text.
std::string CursorToString(TCursor cursor);
// A name of the table or a number (raises EConvertError for anything else).
TCursor StringToCursor(const std::string& s);

// The parts of a hint before and after its "|" (the whole hint without one).
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);

class TControl;
class TWinControl;

// ---- drag objects ------------------------------------------------------------------

class TDragObject : public rtl::TObject {
    RTL_CLASS(TDragObject, rtl::TObject)
};

// What a control drags when its start-drag handler gives no object.
class TDragControlObject : public TDragObject {
    RTL_CLASS(TDragControlObject, TDragObject)
public:
    explicit TDragControlObject(TControl* control);
    // The dragged control while it lives.
    TControl* Control() const;

private:
    rtl::TObjectId control_;
};

// ---- method objects of the control events --------------------------------------------

class TMouseMethod {
public:
    virtual ~TMouseMethod() = default;
    virtual void Mouse(rtl::TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
};
class TMouseMoveMethod {
public:
    virtual ~TMouseMoveMethod() = default;
    virtual void MouseMove(rtl::TObject* Sender, TShiftState Shift, int32_t X, int32_t Y) = 0;
};
class TKeyMethod {
public:
    virtual ~TKeyMethod() = default;
    virtual void Key(rtl::TObject* Sender, uint16_t& Key, TShiftState Shift) = 0;
};
class TKeyPressMethod {
public:
    virtual ~TKeyPressMethod() = default;
    virtual void KeyPress(rtl::TObject* Sender, char& Key) = 0;
};
class TDragOverMethod {
public:
    virtual ~TDragOverMethod() = default;
    virtual void DragOver(rtl::TObject* Sender, rtl::TObject* Source, int32_t X, int32_t Y, TDragState State,
                          bool& Accept) = 0;
};
class TDragDropMethod {
public:
    virtual ~TDragDropMethod() = default;
    virtual void DragDrop(rtl::TObject* Sender, rtl::TObject* Source, int32_t X, int32_t Y) = 0;
};
class TStartDragMethod {
public:
    virtual ~TStartDragMethod() = default;
    virtual void StartDrag(rtl::TObject* Sender, TDragObject*& DragObject) = 0;
};
class TEndDragMethod {
public:
    virtual ~TEndDragMethod() = default;
    virtual void EndDrag(rtl::TObject* Sender, rtl::TObject* Target, int32_t X, int32_t Y) = 0;
};

// The event properties of controls. Those past OnPaint have types no unit
// binds; they are kept but never fired.
enum class TControlEvent : uint8_t {
    OnClick, OnDblClick, OnMouseDown, OnMouseMove, OnMouseUp, OnDragOver, OnDragDrop, OnStartDrag, OnEndDrag,
    OnEnter, OnExit, OnKeyDown, OnKeyPress, OnKeyUp, OnResize, OnPaint,
    OnCanResize, OnConstrainedResize, OnContextPopup, OnMouseWheel, OnMouseWheelDown, OnMouseWheelUp,
    OnStartDock, OnEndDock, OnDockDrop, OnDockOver, OnUnDock, OnGetSiteInfo,
    Count
};

// ---- dispatch -----------------------------------------------------------------------

// Counts one dispatch into controls while it lives; when the outermost one
// ends, the controls freed meanwhile are handed to deleteLater.
class TDispatchScope {
public:
    TDispatchScope();
    ~TDispatchScope();
    TDispatchScope(const TDispatchScope&) = delete;
    TDispatchScope& operator=(const TDispatchScope&) = delete;
    static int Depth();
};

// Holds message pumping off while a paint-time handler runs.
class TPaintScope {
public:
    TPaintScope();
    ~TPaintScope();
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    static bool Painting();
};

// While it lives, the first error of a control event that the widget fires
// within the call (not from an event loop run meanwhile) is kept for
// Rethrow instead of going to the application's handler.
class TEventsToCaller {
public:
    TEventsToCaller();
    ~TEventsToCaller();
    TEventsToCaller(const TEventsToCaller&) = delete;
    TEventsToCaller& operator=(const TEventsToCaller&) = delete;
    void Rethrow();
    // Runs F, then raises the error it kept.
    template <class F>
    static void Run(F&& f)
    {
        TEventsToCaller scope;
        f();
        scope.Rethrow();
    }

private:
    friend bool KeepForCaller(std::exception_ptr e);
    int depth_;
    int loops_;
    std::exception_ptr kept_;
};
// Keeps E for the innermost TEventsToCaller it belongs to; False when none.
bool KeepForCaller(std::exception_ptr e);
// Application.OnException's turn at an error: True when a handler took it.
using TApplicationExceptionHook = bool (*)(std::exception_ptr e);
void SetApplicationExceptionHook(TApplicationExceptionHook hook);

// The published properties a concrete class lists from the catalogue of
// control properties (Align, Caption, ..., OnClick, ...): a table of those
// names, in that order. Unknown names are left out.
rtl::TPropertyTable PickControlProperties(std::initializer_list<const char*> names);

// The handler of an event property, kept by id.
struct TEventSlot {
    rtl::TObjectId Id = 0;
    rtl::TObject* Get() const { return rtl::FindObject(Id); }
    void Set(rtl::TObject* method) { Id = method ? rtl::RegisterObject(method) : 0; }
    template <class M>
    M* As() const { return dynamic_cast<M*>(Get()); }
};

// ---- TControl ---------------------------------------------------------------------

struct TControlRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TControlPoint {
    int32_t X = 0, Y = 0;
};

class TControl : public rtl::TComponent {
    RTL_CLASS(TControl, rtl::TComponent)
public:
    // The most controls that live at once; one more raises EOutOfResources.
    static constexpr size_t MaxControls = 1 << 14;

    explicit TControl(rtl::TComponent* AOwner = nullptr);
    ~TControl() override;

    // Inside a dispatch the control is put off: its id goes now, its widget
    // hides, and it is destroyed after the outermost dispatch.
    void Free();
    // True once Free put it off.
    bool Doomed() const { return doomed_; }
    // Runs BeforeDestruction of this control, then of what it owns and
    // holds, once each, while everything still lives; a handler's error
    // goes to the application. Free calls it.
    void AnnounceDestruction();

    // The widget, nullptr once Qt destroyed it.
    QWidget* Widget() const { return widget_.data(); }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* AParent);
    // A control's parent component is its parent window control.
    bool HasParent() const override { return true; }
    rtl::TComponent* GetParentComponent() const override;
    // A component that is no window control leaves the control without parent.
    void SetParentComponent(rtl::TComponent* Value) override;

    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    TControlRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    void SetBoundsRect(const TControlRect& r)
    {
        SetBounds(r.Left, r.Top, int32_t(std::clamp<int64_t>(int64_t(r.Right) - r.Left, 0, INT32_MAX)),
                  int32_t(std::clamp<int64_t>(int64_t(r.Bottom) - r.Top, 0, INT32_MAX)));
    }
    int32_t ClientWidth() const { return width_; }
    int32_t ClientHeight() const { return height_; }
    void SetClientWidth(int32_t v) { SetWidth(v); }
    void SetClientHeight(int32_t v) { SetHeight(v); }
    TControlRect ClientRect() const { return {0, 0, width_, height_}; }
    TControlPoint ClientOrigin() const { return ClientToScreen({0, 0}); }
    TControlPoint ClientToScreen(TControlPoint p) const;
    TControlPoint ScreenToClient(TControlPoint p) const;

    TAlign Align() const { return align_; }
    void SetAlign(int32_t v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); BringToFront(); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    // Controls that keep their text in their widget answer for it themselves.
    virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& v);
    std::string Caption() const { return Text(); }
    void SetCaption(const std::string& v) { SetText(v); }
    int32_t GetTextLen() const { return int32_t(Text().size()); }
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    TFont& Font() { return *font_; }
    void SetFont(const TFont& v) { font_->Assign(v); }
    std::string Hint() const { return hint_; }
    void SetHint(const std::string& v);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(int32_t v);
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(int32_t v) { dragCursor_ = TCursor(v); }
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(int32_t v);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v);
    bool DesktopFont() const { return desktopFont_; }
    void SetDesktopFont(bool v) { desktopFont_ = v; }
    bool IsControl() const { return isControl_; }
    void SetIsControl(bool v) { isControl_ = v; }
    // The text of a control without a window of its own.
    std::string WindowText() const { return windowText_; }
    void SetWindowText(const std::string& v) { windowText_ = v; }
    // The popup menu, kept by id.
    rtl::TComponent* PopupMenu() const;
    void SetPopupMenu(rtl::TComponent* v);
    bool MouseCapture() const;
    void SetMouseCapture(bool v);

    void BringToFront();
    void SendToBack();
    virtual void Invalidate();
    void Repaint();
    void Refresh() { Repaint(); }
    void Update();
    // No window messages exist: WM_GETTEXTLENGTH answers the text's length,
    // anything else 0.
    virtual int32_t Perform(uint32_t Msg, int64_t WParam, int64_t LParam);

    // Drag and drop with this control as the source.
    void BeginDrag(bool Immediate, int32_t Threshold = -1);
    void EndDrag(bool Drop);
    bool Dragging() const;
    // The control's own drop handling (its OnDragDrop).
    void DragDrop(rtl::TObject* Source, int32_t X, int32_t Y);

    // Fires OnClick; not guarded: an error reaches the caller.
    virtual void Click();
    void DblClick();

    // The handler object of an event property while it lives.
    rtl::TObject* Handler(TControlEvent e) const;
    void SetHandler(TControlEvent e, rtl::TObject* method);

    // The handlers of the widget's events; the dispatch calls them.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // A key set to 0 is dropped.
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    // A key types Text that is no single Latin-1 character (so no KeyPress
    // saw it); false drops it.
    virtual bool TakesTypedText(const std::string& Text) { return true; }
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void Resize();
    virtual void DoEnter();
    virtual void DoExit();
    void DragOver(rtl::TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
    void DoEndDrag(rtl::TObject* Target, int32_t X, int32_t Y);
    void DoStartDrag(TDragObject*& DragObject);
    // The canvas paint-time handlers draw on; none for controls Qt paints.
    virtual TCanvas* PaintCanvas() { return nullptr; }
    // Draws the control in a paint of its widget.
    virtual void Paint();

protected:
    // Takes Widget (made here when none is given) and puts the adaptor on it.
    TControl(rtl::TComponent* AOwner, QWidget* widget);
    void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;
    // Lets go of a widget the control does not own: it keeps nothing of
    // the control (Dying: it is being destroyed and is left alone).
    void DetachWidget(bool Dying);
    // Takes the adaptor off the widget: its events no longer reach the
    // control, and Qt-side resizes no longer move it.
    void DetachAdaptor();
    // The mouse events of View, a widget inside the control's, reach the
    // control as its own.
    void WatchViewport(QWidget* View);
    // The control fires OnClick itself: a mouse click does not.
    void SetOwnClicks(bool v) { ownClicks_ = v; }
    // The control's bounds from the widget's, the widget left as it is.
    void TakeWidgetGeometry();
    // The widget's colour and font from the control's.
    void ApplyColor();
    void ApplyFont();
    // Colour and brush to v, without touching ParentColor.
    void TakeColor(TColor v);
    void FireNotify(TControlEvent e);

    // The control is about to go, with its id, owner and children still
    // there; handlers it runs may free anything.
    virtual void BeforeDestruction() {}

private:
    friend class TWinControl;
    friend class TControlAdaptor;
    void ApplyGeometry();
    // Drops the ids of this control and of what it holds, hides it.
    void Doom();

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    bool showHint_ = false;
    bool parentColor_ = false;
    bool parentFont_ = true;
    bool parentShowHint_ = true;
    bool desktopFont_ = false;
    bool isControl_ = false;
    bool doomed_ = false;
    bool announced_ = false;
    bool ownClicks_ = false;
    bool shown_ = false;  // a top-level widget shows once asked to
    std::string text_;
    std::string windowText_;
    std::string hint_;
    TColor color_ = platform::clBtnFace;
    std::unique_ptr<TFont> font_;
    TCursor cursor_ = crDefault;
    TCursor dragCursor_ = crDrag;
    TDragMode dragMode_ = dmManual;
    rtl::TObjectId popupMenu_ = 0;
    std::array<rtl::TObjectId, size_t(TControlEvent::Count)> handlers_{};
};

// ---- TWinControl ------------------------------------------------------------------

class TWinControl : public TControl {
    RTL_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(rtl::TComponent* AOwner = nullptr);
    // A window control placed in the window ParentWindow names.
    static std::unique_ptr<TWinControl> CreateParented(int32_t ParentWindow);
    ~TWinControl() override;

    int ControlCount() const { return int(controls_.size()); }
    // Raises EListError outside 0 .. ControlCount - 1.
    TControl* Controls(int Index) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    bool ContainsControl(const TControl* AControl) const;
    // The child controls Root owns, then the owned components without parent.
    void GetChildren(const std::function<void(rtl::TComponent*)>& Proc, const rtl::TComponent* Root) const override;
    // The child that is no window control under Pos, topmost first.
    TControl* ControlAtPos(TControlPoint Pos, bool AllowDisabled) const;

    // Aligned children fill the client area: top, bottom, left, right, then
    // client, each band taken from what the previous ones left.
    void Realign();
    void DisableAlign() { ++alignLevel_; }
    void EnableAlign();

    bool CanFocus() const;
    bool Focused() const;
    // Raises EInvalidOperation for a control that cannot take the focus.
    void SetFocus();
    // The window controls with TabStop, in tab order, into List (as ids).
    void GetTabOrderList(rtl::TList& List) const;

    // The handle is the control's live id; the window always exists.
    int32_t Handle() const;
    bool HandleAllocated() const { return Widget() != nullptr; }
    void HandleNeeded() {}
    int32_t WindowHandle() const { return windowHandle_ ? windowHandle_ : Handle(); }
    void SetWindowHandle(int32_t v) { windowHandle_ = v; }
    int32_t ParentWindow() const { return parentWindow_; }
    void SetParentWindow(int32_t v);
    bool Showing() const;
    int16_t TabOrder() const;
    void SetTabOrder(int32_t v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    int32_t HelpContext() const { return helpContext_; }
    void SetHelpContext(int32_t v) { helpContext_ = v; }
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v) { ctl3D_ = v; }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
    TImeMode ImeMode() const { return imeMode_; }
    void SetImeMode(int32_t v);
    std::string ImeName() const { return imeName_; }
    void SetImeName(const std::string& v) { imeName_ = v; }
    uint64_t DefWndProc() const { return defWndProc_; }
    void SetDefWndProc(uint64_t v) { defWndProc_ = v; }
    TBrush& Brush() { return *brush_; }

    void ScaleBy(int32_t M, int32_t D);
    void ScrollBy(int32_t DeltaX, int32_t DeltaY);
    // Draws the control into the canvas a device-context handle names.
    void PaintTo(int32_t DC, int32_t X, int32_t Y);
    // Perform on every child; the last answer is the result.
    int32_t Broadcast(uint32_t Msg, int64_t WParam, int64_t LParam);
    void UpdateControlState() { Realign(); }

    // The widget children's widgets live in.
    virtual QWidget* ChildHost() const { return Widget(); }
    // A child came, went, moved or was shown or hidden.
    virtual void ControlsChanged() {}

protected:
    TWinControl(rtl::TComponent* AOwner, QWidget* widget);

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    int alignLevel_ = 0;
    bool aligning_ = false;
    bool tabStop_ = false;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    int32_t helpContext_ = 0;
    int32_t parentWindow_ = 0;
    int32_t windowHandle_ = 0;
    TImeMode imeMode_ = imDontCare;
    std::string imeName_;
    uint64_t defWndProc_ = 0;
    std::unique_ptr<TBrush> brush_;
};

// A control that draws itself on its canvas.
class TGraphicControl : public TControl {
    RTL_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(rtl::TComponent* AOwner = nullptr);
    ~TGraphicControl() override;
    TCanvas& Canvas() { return *canvas_; }
    TCanvas* PaintCanvas() override { return canvas_.get(); }
    void Invalidate() override;

private:
    std::unique_ptr<TWidgetCanvas> canvas_;
};

// A window control that draws itself on its canvas.
class TCustomControl : public TWinControl {
    RTL_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(rtl::TComponent* AOwner = nullptr);
    ~TCustomControl() override;
    TCanvas& Canvas() { return *canvas_; }
    TCanvas* PaintCanvas() override { return canvas_.get(); }
    void Invalidate() override;
    // Paints the control into the canvas a device-context handle names.
    void PaintWindow(int32_t DC);

private:
    std::unique_ptr<TWidgetCanvas> canvas_;
};

// The access class of TCustomControl's protected members.
class THackCustomControl : public TCustomControl {
    RTL_CLASS(THackCustomControl, TCustomControl)
public:
    using TCustomControl::TCustomControl;
};

// ---- capture and drag --------------------------------------------------------------

TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// The control under a screen point (window controls only for FindVCLWindow).
TWinControl* FindVCLWindow(TControlPoint pos);
TControl* FindDragTarget(TControlPoint pos, bool AllowDisabled);
// The window control a handle names.
TWinControl* FindControl(int32_t handle);
// The control that sees a control's keys first (a form that previews the
// keys of its controls); nullptr for none. The forms install it.
using TKeyPreviewHook = TControl* (*)(TControl& target);
void SetKeyPreviewHook(TKeyPreviewHook hook);
// The button that Enter (Enter true) or Escape, left by every control,
// presses in a form's Window; nullptr for none. The buttons define it.
TControl* DialogButton(QWidget* Window, bool Enter);
// Hands Result to the form that holds Control, if any. The forms define it.
void PassModalResult(TControl& Control, int32_t Result);

// The control whose own widget Widget is; nullptr for none.
TControl* ControlOfWidget(const QWidget* widget);
// Ends a drag with no drop.
void CancelDrag();
bool IsDragObject(const rtl::TObject* sender);

// ---- image lists -------------------------------------------------------------------

class TChangeLink : public rtl::TObject {
    RTL_CLASS(TChangeLink, rtl::TObject)
public:
    rtl::TNotifyEvent OnChange;
};

enum TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType : uint8_t { itImage, itMask };
enum TResType : uint8_t { rtBitmap, rtCursor, rtIcon };

// The images are kept in a list of equal-sized ARGB images.
class TCustomImageList : public rtl::TComponent {
    RTL_CLASS(TCustomImageList, rtl::TComponent)
public:
    // The most images one list holds.
    static constexpr int MaxImages = 1 << 14;

    explicit TCustomImageList(rtl::TComponent* AOwner = nullptr);
    TCustomImageList(int32_t AWidth, int32_t AHeight);
    ~TCustomImageList() override;
    void Assign(const rtl::TPersistent& Source) override;

    int32_t Count() const { return int32_t(images_.size()); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Changing the size clears the list.
    void SetWidth(int32_t v);
    void SetHeight(int32_t v);
    int32_t Handle() const { return HandleOf(this); }
    // A handle naming another image list takes its images.
    void SetHandle(int32_t handle);

    // Image is cut into pieces of the list's width; the index of the first.
    int32_t Add(TBitmap* Image, TBitmap* Mask);
    int32_t AddIcon(TIcon* Image);
    void AddImages(const TCustomImageList* Value);
    int32_t AddMasked(TBitmap* Image, TColor MaskColor);
    void Clear();
    void Delete(int32_t Index);
    void Insert(int32_t Index, TBitmap* Image, TBitmap* Mask);
    void InsertIcon(int32_t Index, TIcon* Image);
    void InsertMasked(int32_t Index, TBitmap* Image, TColor MaskColor);
    void Move(int32_t CurIndex, int32_t NewIndex);
    void Replace(int32_t Index, TBitmap* Image, TBitmap* Mask);
    void ReplaceIcon(int32_t Index, TIcon* Image);
    void ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor);
    void Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index);
    void DrawOverlay(TCanvas& Canvas, int32_t X, int32_t Y, int32_t ImageIndex, int32_t Overlay);
    bool Overlay(int32_t ImageIndex, int32_t Overlay);
    // Loads a bitmap file of pieces in place of the images; false when it
    // cannot be read. Only rtBitmap files load.
    bool FileLoad(int32_t ResType, const std::string& Name, TColor MaskColor);
    void GetBitmap(int32_t Index, TBitmap& Image) const;
    void GetIcon(int32_t Index, TIcon& Image) const;
    // A bitmap of all images side by side (or of their masks), kept by the list.
    int32_t GetImageBitmap();
    int32_t GetMaskBitmap();
    TControlPoint GetHotSpot() const { return {hotX_, hotY_}; }
    void RegisterChanges(TChangeLink* Value);
    void UnRegisterChanges(TChangeLink* Value);
    const QImage& Image(int32_t Index) const;

    // Published.
    rtl::TNotifyEvent OnChange;
    // The method object of the published OnChange while it lives.
    rtl::TObject* OnChangeMethod() const { return rtl::FindObject(onChangeMethod_); }
    void SetOnChangeMethod(rtl::TObject* method) { onChangeMethod_ = rtl::RegisterObject(method); }
    TColor BkColor = platform::clNone;
    TColor BlendColor = platform::clNone;
    int32_t AllocBy = 4;
    TDrawingStyle DrawingStyle = dsNormal;
    TImageType ImageType = itImage;
    bool Masked = true;
    bool ShareImages = false;

    // The drag image.
    bool SetDragImage(int32_t Index, int32_t HotSpotX, int32_t HotSpotY);
    void ShowDragImage() { dragShown_ = true; }
    void HideDragImage() { dragShown_ = false; }
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(int32_t v) { dragCursor_ = TCursor(v); }
    bool Dragging() const { return dragging_; }
    bool BeginDrag(int32_t Window, int32_t X, int32_t Y);
    bool DragLock(int32_t Window, int32_t XPos, int32_t YPos);
    bool DragMove(int32_t X, int32_t Y);
    void DragUnlock() { dragLocked_ = 0; }
    bool EndDrag();

protected:
    void Change();

private:
    void CheckIndex(int32_t Index, bool allowEnd = false) const;
    std::vector<QImage> Pieces(TBitmap* Image, TBitmap* Mask) const;
    std::vector<QImage> PiecesMasked(TBitmap* Image, TColor MaskColor) const;
    QImage IconPiece(TIcon* Image) const;
    void InsertPieces(int32_t Index, std::vector<QImage> pieces);
    TBitmap& Strip(bool masks);

    int32_t width_ = 16, height_ = 16;
    std::vector<QImage> images_;
    std::array<int32_t, 4> overlays_{-1, -1, -1, -1};
    std::vector<rtl::TObjectId> links_;
    std::unique_ptr<TBitmap> strip_;
    TPixelShare share_;
    rtl::TObjectId onChangeMethod_ = 0;
    int32_t hotX_ = 0, hotY_ = 0;
    int32_t dragIndex_ = -1;
    int32_t dragX_ = 0, dragY_ = 0;
    int32_t dragLocked_ = 0;
    bool dragging_ = false;
    bool dragShown_ = false;
    TCursor dragCursor_ = crDefault;
};

// A control's hold on an image list, by id: Changed runs when the list's
// images change.
class TImageListLink {
public:
    explicit TImageListLink(std::function<void()> Changed);
    ~TImageListLink();
    TImageListLink(const TImageListLink&) = delete;
    TImageListLink& operator=(const TImageListLink&) = delete;
    TCustomImageList* List() const;
    void Set(TCustomImageList* List);
    // The image at Index; a null image outside the list or without one.
    QImage Image(int32_t Index) const;

private:
    rtl::TObjectId list_ = 0;
    std::unique_ptr<TChangeLink> link_;
    std::function<void()> changed_;
};

// A state image and an image side by side, as item views show them; a null
// icon for two null images.
QIcon StateAndImage(const QImage& State, const QImage& Image);

class TDragImageList : public TCustomImageList {
    RTL_CLASS(TDragImageList, TCustomImageList)
public:
    using TCustomImageList::TCustomImageList;
};

class TImageList : public TDragImageList {
    RTL_CLASS_PUBLISHED(TImageList, TDragImageList)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TDragImageList::TDragImageList;
};

// Runs the handlers of what goes with Obj (a control's, a data module's,
// those of the controls and modules a component owns), once each, while
// everything still lives. Nothing for other objects or null.
void AnnounceDestruction(rtl::TObject* Obj);

} // namespace vcl
