// The standard controls scripts build: group boxes, labels, edits, memos,
// combo and list boxes (with owner draw through item delegates), buttons,
// check boxes, radio buttons, scroll bars and static texts, over Qt widgets.
//
// The item and line lists (Items, Lines) are string lists over the widget's
// own content. They reach their control by its live id, so a list whose
// control is gone (or put off by Free) holds nothing and changes nothing.
// Owner-draw and measure handlers run with message pumping held off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/Controls.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollBar;
class QString;
class QTextCursor;
class QTextDocument;

namespace vcl {

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
// Element numbers of TOwnerDrawState.
enum TOwnerDrawStateBit : uint8_t { odSelected, odGrayed, odDisabled, odChecked, odFocused };
using TOwnerDrawState = uint32_t;
enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TScrollCode : uint8_t {
    scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll
};
enum TStaticBorderStyle : uint8_t { sbsNone, sbsSingle, sbsSunken };
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TLeftRight : uint8_t { taLeftJustifyLR, taRightJustifyLR };

// ---- method objects of the unit's events --------------------------------------------

class TDrawItemMethod {
public:
    virtual ~TDrawItemMethod() = default;
    virtual void DrawItem(rtl::TObject* Control, int32_t Index, const TControlRect& Rect, TOwnerDrawState State) = 0;
};
class TMeasureItemMethod {
public:
    virtual ~TMeasureItemMethod() = default;
    virtual void MeasureItem(rtl::TObject* Control, int32_t Index, int32_t& Height) = 0;
};
class TScrollMethod {
public:
    virtual ~TScrollMethod() = default;
    virtual void Scroll(rtl::TObject* Sender, TScrollCode ScrollCode, int32_t& ScrollPos) = 0;
};

// ---- string lists over a control's content ----------------------------------------------

// What a control offers its item or line list.
class TStringsSite {
public:
    virtual ~TStringsSite() = default;
    virtual int SiteCount() const = 0;
    virtual std::string SiteGet(int Index) const = 0;
    virtual void SitePut(int Index, const std::string& S) = 0;
    virtual void SiteInsert(int Index, const std::string& S) = 0;
    virtual void SiteDelete(int Index) = 0;
    virtual void SiteClear() = 0;
    // Sets every line at once (one change); False when the site cannot.
    virtual bool SiteSetText(const std::string&) { return false; }
    virtual rtl::TObject* SiteObject(int) const { return nullptr; }
    virtual void SitePutObject(int, rtl::TObject*) {}
};

// The string list of a control, by the control's id. Indexes outside the
// list raise EListError; a list grows to MaxItems entries at most.
class TControlStrings : public rtl::TStrings {
    RTL_CLASS(TControlStrings, rtl::TStrings)
public:
    static constexpr int MaxItems = 1 << 20;

    explicit TControlStrings(TControl* control);
    int Count() const override;
    std::string Get(int Index) const override;
    void Put(int Index, const std::string& S) override;
    rtl::TObject* GetObject(int Index) const override;
    void PutObject(int Index, rtl::TObject* AObject) override;
    void Insert(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void SetText(const std::string& Value) override;
    // The control while it lives and is not put off.
    TControl* Control() const;

private:
    TStringsSite* Site() const;
    void CheckIndex(const TStringsSite* site, int Index) const;
    rtl::TObjectId control_;
};

// ---- group boxes and labels ---------------------------------------------------------------

class TCustomGroupBox : public TCustomControl {
    RTL_CLASS(TCustomGroupBox, TCustomControl)
public:
    explicit TCustomGroupBox(rtl::TComponent* AOwner = nullptr);
    ~TCustomGroupBox() override;
    std::string Text() const override;
    void SetText(const std::string& v) override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    QWidget* ChildHost() const override;

protected:
    QGroupBox* Box() const { return box_; }

private:
    QGroupBox* box_;
};

class TGroupBox : public TCustomGroupBox {
    RTL_CLASS_PUBLISHED(TGroupBox, TCustomGroupBox)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomGroupBox::TCustomGroupBox;
};

class TCustomLabel : public TGraphicControl {
    RTL_CLASS(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(rtl::TComponent* AOwner = nullptr);
    void SetText(const std::string& v) override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(int32_t v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    // The window control the label's accelerator focuses, by id.
    TWinControl* FocusControl() const;
    void SetFocusControl(TWinControl* v);

private:
    void Apply();
    QLabel* label_;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    rtl::TObjectId focusControl_ = 0;
};

class TLabel : public TCustomLabel {
    RTL_CLASS_PUBLISHED(TLabel, TCustomLabel)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomLabel::TCustomLabel;
};

// ---- edits and memos ----------------------------------------------------------------

class TCustomEdit : public TWinControl {
    RTL_CLASS(TCustomEdit, TWinControl)
public:
    // The most characters an edit or a memo holds.
    static constexpr int MaxText = 1 << 24;

    explicit TCustomEdit(rtl::TComponent* AOwner = nullptr);

    std::string Text() const override;
    void SetText(const std::string& v) override;

    virtual void Clear();
    virtual void ClearSelection();
    virtual void CopyToClipboard();
    virtual void CutToClipboard();
    virtual void PasteFromClipboard();
    virtual void SelectAll();
    virtual int32_t SelStart() const;
    virtual void SetSelStart(int32_t v);
    virtual int32_t SelLength() const;
    virtual void SetSelLength(int32_t v);
    virtual std::string SelText() const;
    virtual void SetSelText(const std::string& v);
    // Copies up to BufSize - 1 characters of the selection and a zero into
    // Buffer; the count copied.
    int32_t GetSelTextBuf(char* Buffer, int32_t BufSize) const;
    void SetSelTextBuf(const std::string& Buffer) { SetSelText(Buffer); }
    virtual bool Modified() const;
    virtual void SetModified(bool v);
    virtual bool ReadOnly() const;
    virtual void SetReadOnly(bool v);
    virtual int32_t MaxLength() const { return maxLength_; }
    virtual void SetMaxLength(int32_t v);
    // A character or a pasted text the user types past MaxLength is dropped;
    // every character counts one (beyond Latin-1 too), a line break two.
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    bool TakesTypedText(const std::string& Text) override;

    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(int32_t v);
    std::string PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(const std::string& v);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v) { hideSelection_ = v; }

    TEventSlot OnChange;

protected:
    TCustomEdit(rtl::TComponent* AOwner, QWidget* widget);
    // Fires OnChange from the widget.
    void Changed();
    // How many characters the user may still put in place of the selection.
    int32_t Room() const;
    // The text and the selection as shown (line breaks as "\n"), and what
    // typing and pasting without a limit do to them.
    virtual QString ShownText() const;
    virtual QString ShownSelection() const;
    virtual void TypeText(const QString& text);
    virtual void PasteAll();

private:
    QLineEdit* Line() const;
    TEditCharCase charCase_ = ecNormal;
    std::string passwordChar_;
    int32_t maxLength_ = 0;
    bool autoSelect_ = true;
    bool hideSelection_ = true;
};

class TEdit : public TCustomEdit {
    RTL_CLASS_PUBLISHED(TEdit, TCustomEdit)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomEdit::TCustomEdit;
};

// A memo's text is a document reached through calls that the plain and the
// rich text widgets both offer.
class TCustomMemo : public TCustomEdit, public TStringsSite {
    RTL_CLASS(TCustomMemo, TCustomEdit)
public:
    explicit TCustomMemo(rtl::TComponent* AOwner = nullptr);
    ~TCustomMemo() override;

    std::string Text() const override;
    void SetText(const std::string& v) override;
    void Clear() override;
    void ClearSelection() override { SetSelText(""); }
    void CopyToClipboard() override;
    void CutToClipboard() override;
    void SelectAll() override;
    int32_t SelStart() const override;
    void SetSelStart(int32_t v) override;
    int32_t SelLength() const override;
    void SetSelLength(int32_t v) override;
    std::string SelText() const override;
    void SetSelText(const std::string& v) override;
    bool Modified() const override;
    void SetModified(bool v) override;
    bool ReadOnly() const override;
    void SetReadOnly(bool v) override;
    void SetMaxLength(int32_t v) override;
    // A line break typed past MaxLength is dropped too.
    void KeyPress(char& Key) override;

    rtl::TStrings& Lines() { return *lines_; }
    void SetLines(const rtl::TStrings& v) { lines_->Assign(v); }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(int32_t v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool v) { wantReturns_ = v; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);

    int SiteCount() const override;
    std::string SiteGet(int Index) const override;
    void SitePut(int Index, const std::string& S) override;
    void SiteInsert(int Index, const std::string& S) override;
    void SiteDelete(int Index) override;
    void SiteClear() override;
    bool SiteSetText(const std::string& S) override;

protected:
    // The document calls of the memo's widget.
    struct TTextWidget {
        QWidget* Widget;
        QTextDocument* (*Document)(QWidget*);
        QTextCursor (*Cursor)(QWidget*);
        void (*SetCursor)(QWidget*, const QTextCursor&);
        bool (*ReadOnly)(QWidget*);
        void (*SetReadOnly)(QWidget*, bool);
        void (*Copy)(QWidget*);
        void (*Cut)(QWidget*);
        void (*Paste)(QWidget*);
    };
    // The calls of W, a QPlainTextEdit or a QTextEdit.
    template <class W>
    static TTextWidget Over(W* w)
    {
        return {w,
                [](QWidget* x) { return static_cast<W*>(x)->document(); },
                [](QWidget* x) { return static_cast<W*>(x)->textCursor(); },
                [](QWidget* x, const QTextCursor& c) { static_cast<W*>(x)->setTextCursor(c); },
                [](QWidget* x) { return static_cast<W*>(x)->isReadOnly(); },
                [](QWidget* x, bool v) { static_cast<W*>(x)->setReadOnly(v); },
                [](QWidget* x) { static_cast<W*>(x)->copy(); },
                [](QWidget* x) { static_cast<W*>(x)->cut(); },
                [](QWidget* x) { static_cast<W*>(x)->paste(); }};
    }
    TCustomMemo(rtl::TComponent* AOwner, const TTextWidget& widget);
    QString ShownText() const override;
    QString ShownSelection() const override;
    void TypeText(const QString& text) override;
    void PasteAll() override;
    QTextDocument* Document() const;
    QTextCursor Cursor() const;
    void SetCursor(const QTextCursor& c);

private:
    static TTextWidget PlainWidget();
    void Connect();
    TTextWidget text_;
    std::unique_ptr<TControlStrings> lines_;
    TScrollStyle scrollBars_ = ssNone;
    TAlignment alignment_ = taLeftJustify;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
};

class TMemo : public TCustomMemo {
    RTL_CLASS_PUBLISHED(TMemo, TCustomMemo)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomMemo::TCustomMemo;
};

// ---- owner-drawn item lists --------------------------------------------------------

// What combo and list boxes share: items with objects, owner draw and measure.
class TItemsSite : public TStringsSite {
public:
    virtual bool OwnerDrawn() const = 0;
    virtual bool VariableHeight() const = 0;
    // The canvas owner-draw handlers draw on.
    virtual TCanvas& ItemCanvas() = 0;

    TEventSlot OnDrawItem;
    TEventSlot OnMeasureItem;
    int32_t ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int32_t v);
    // Draws item Index in Rect: the OnDrawItem handler, else its text.
    void DrawItem(TControl& self, TCanvas& canvas, int32_t Index, const TControlRect& Rect, TOwnerDrawState State);
    // The height of item Index, the handler's answer for variable styles.
    int32_t MeasureItem(TControl& self, int32_t Index);

protected:
    virtual void HeightChanged() {}
    int32_t itemHeight_ = 16;
};

class TCustomCombo : public TWinControl {
    RTL_CLASS(TCustomCombo, TWinControl)
public:
    using TWinControl::TWinControl;
};

class TCustomComboBox : public TCustomCombo, public TItemsSite {
    RTL_CLASS(TCustomComboBox, TCustomCombo)
public:
    explicit TCustomComboBox(rtl::TComponent* AOwner = nullptr);
    ~TCustomComboBox() override;

    std::string Text() const override;
    void SetText(const std::string& v) override;
    void Clear();
    void SelectAll();
    TCanvas& Canvas() { return *canvas_; }
    bool DroppedDown() const;
    void SetDroppedDown(bool v);
    rtl::TStrings& Items() { return *items_; }
    void SetItems(const rtl::TStrings& v) { items_->Assign(v); }
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t v);
    int32_t SelStart() const;
    void SetSelStart(int32_t v);
    int32_t SelLength() const;
    void SetSelLength(int32_t v);
    std::string SelText() const;
    void SetSelText(const std::string& v);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(int32_t v);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(int32_t v);
    int32_t DropDownCount() const;
    void SetDropDownCount(int32_t v);

    TEventSlot OnChange;
    TEventSlot OnDropDown;

    int SiteCount() const override;
    std::string SiteGet(int Index) const override;
    void SitePut(int Index, const std::string& S) override;
    void SiteInsert(int Index, const std::string& S) override;
    void SiteDelete(int Index) override;
    void SiteClear() override;
    rtl::TObject* SiteObject(int Index) const override;
    void SitePutObject(int Index, rtl::TObject* AObject) override;
    QComboBox* Combo() const;
    // A mouse click on the box opens its list: only a choice clicks it.
    void Click() override;

    bool OwnerDrawn() const override { return style_ >= csOwnerDrawFixed; }
    bool VariableHeight() const override { return style_ == csOwnerDrawVariable; }
    TCanvas& ItemCanvas() override { return *canvas_; }

private:
    // The edit of an editable box (nullptr for a list-only one).
    QLineEdit* Line() const;
    void Sort();
    std::unique_ptr<TControlStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    TComboBoxStyle style_ = csDropDown;
    bool releasing_ = false;
    bool sorted_ = false;
    int32_t maxLength_ = 0;
};

class TComboBox : public TCustomComboBox {
    RTL_CLASS_PUBLISHED(TComboBox, TCustomComboBox)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomComboBox::TCustomComboBox;
};

// ---- buttons ------------------------------------------------------------------------

class TButtonControl : public TWinControl {
    RTL_CLASS(TButtonControl, TWinControl)
public:
    std::string Text() const override;
    void SetText(const std::string& v) override;
    // A mouse click the widget reports itself is not run twice.
    void Click() override;

protected:
    TButtonControl(rtl::TComponent* AOwner, QAbstractButton* button);
    QAbstractButton* Button() const;
    // The widget's own click: the state has changed already.
    virtual void Clicked();
    // A mouse button is let go on the widget, which reports the click itself.
    bool Releasing() const { return releasing_; }

private:
    bool releasing_ = false;
};

class TButton : public TButtonControl {
    RTL_CLASS_PUBLISHED(TButton, TButtonControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TButton(rtl::TComponent* AOwner = nullptr);
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int32_t ModalResult() const { return modalResult_; }
    void SetModalResult(int32_t v) { modalResult_ = v; }
    // A click hands the button's ModalResult to its form first.
    void Click() override;

protected:
    void Clicked() override;

private:
    bool default_ = false;
    bool cancel_ = false;
    int32_t modalResult_ = 0;
};

class TCustomCheckBox : public TButtonControl {
    RTL_CLASS(TCustomCheckBox, TButtonControl)
public:
    explicit TCustomCheckBox(rtl::TComponent* AOwner = nullptr);
    bool Checked() const { return State() == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const;
    // A change of state clicks the box.
    void SetState(int32_t v);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool v);
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);

private:
    TLeftRight alignment_ = taRightJustifyLR;
};

class TCheckBox : public TCustomCheckBox {
    RTL_CLASS_PUBLISHED(TCheckBox, TCustomCheckBox)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TButtonControl {
    RTL_CLASS_PUBLISHED(TRadioButton, TButtonControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TRadioButton(rtl::TComponent* AOwner = nullptr);
    bool Checked() const;
    // Checking clicks the button and unchecks its siblings.
    void SetChecked(bool v);
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);

private:
    TLeftRight alignment_ = taRightJustifyLR;
};

// ---- list boxes ----------------------------------------------------------------------

class TCustomListControl : public TWinControl {
    RTL_CLASS(TCustomListControl, TWinControl)
public:
    using TWinControl::TWinControl;
};

class TCustomMultiSelectListControl : public TCustomListControl {
    RTL_CLASS(TCustomMultiSelectListControl, TCustomListControl)
public:
    using TCustomListControl::TCustomListControl;
};

class TCustomListBox : public TCustomMultiSelectListControl, public TItemsSite {
    RTL_CLASS(TCustomListBox, TCustomMultiSelectListControl)
public:
    explicit TCustomListBox(rtl::TComponent* AOwner = nullptr);
    ~TCustomListBox() override;

    void Clear();
    // The item under Pos; none gives -1 when Existing, else Count.
    int32_t ItemAtPos(TControlPoint Pos, bool Existing) const;
    // The item's rectangle in the client area (empty outside the list).
    TControlRect ItemRect(int32_t Index) const;
    TCanvas& Canvas() { return *canvas_; }
    rtl::TStrings& Items() { return *items_; }
    void SetItems(const rtl::TStrings& v) { items_->Assign(v); }
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t v);
    // -1 unless several items may be selected.
    int32_t SelCount() const;
    // Raise EListError outside the list.
    bool Selected(int32_t Index) const;
    void SetSelected(int32_t Index, bool v);
    int32_t TopIndex() const;
    void SetTopIndex(int32_t v);
    TListBoxStyle Style() const { return style_; }
    void SetStyle(int32_t v);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool v);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int32_t Columns() const { return columns_; }
    void SetColumns(int32_t v);
    bool IntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool v) { integralHeight_ = v; }

    int SiteCount() const override;
    std::string SiteGet(int Index) const override;
    void SitePut(int Index, const std::string& S) override;
    void SiteInsert(int Index, const std::string& S) override;
    void SiteDelete(int Index) override;
    void SiteClear() override;
    rtl::TObject* SiteObject(int Index) const override;
    void SitePutObject(int Index, rtl::TObject* AObject) override;
    QListWidget* List() const;

    bool OwnerDrawn() const override { return style_ != lbStandard; }
    bool VariableHeight() const override { return style_ == lbOwnerDrawVariable; }
    TCanvas& ItemCanvas() override { return *canvas_; }

protected:
    void HeightChanged() override;

private:
    void CheckIndex(int32_t Index) const;
    void Sort();
    void ApplySelectionMode();
    std::unique_ptr<TControlStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    TListBoxStyle style_ = lbStandard;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    bool sorted_ = false;
    bool integralHeight_ = false;
    int32_t columns_ = 0;
};

class TListBox : public TCustomListBox {
    RTL_CLASS_PUBLISHED(TListBox, TCustomListBox)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomListBox::TCustomListBox;
};

// ---- scroll bars and static texts ------------------------------------------------------

class TScrollBar : public TWinControl {
    RTL_CLASS_PUBLISHED(TScrollBar, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TScrollBar(rtl::TComponent* AOwner = nullptr);

    // Raises EInvalidOperation when AMax is below AMin; the position is
    // kept within the range.
    void SetParams(int32_t APosition, int32_t AMin, int32_t AMax);
    int32_t Position() const;
    void SetPosition(int32_t v) { SetParams(v, Min(), Max()); }
    int32_t Min() const;
    void SetMin(int32_t v) { SetParams(Position(), v, Max()); }
    int32_t Max() const;
    void SetMax(int32_t v) { SetParams(Position(), Min(), v); }
    int32_t SmallChange() const;
    void SetSmallChange(int32_t v);
    int32_t LargeChange() const;
    void SetLargeChange(int32_t v);
    int32_t PageSize() const { return pageSize_; }
    void SetPageSize(int32_t v);
    TScrollBarKind Kind() const { return kind_; }
    void SetKind(int32_t v);

    // The handler's say on a scroll: ScrollPos may change.
    virtual void Scroll(TScrollCode ScrollCode, int32_t& ScrollPos);
    // Letting go of the key or the button that stepped the bar ends the scroll.
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

    TEventSlot OnChange;
    TEventSlot OnScroll;
    QScrollBar* Bar() const;

private:
    void EndSteps();
    TScrollBarKind kind_ = sbHorizontal;
    bool stepped_ = false;
    int32_t pageSize_ = 0;
};

class TCustomStaticText : public TWinControl {
    RTL_CLASS(TCustomStaticText, TWinControl)
public:
    explicit TCustomStaticText(rtl::TComponent* AOwner = nullptr);
    void SetText(const std::string& v) override;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);
    TStaticBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int32_t v);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);

private:
    void Apply();
    TAlignment alignment_ = taLeftJustify;
    TStaticBorderStyle borderStyle_ = sbsNone;
    bool showAccelChar_ = true;
};

class TStaticText : public TCustomStaticText {
    RTL_CLASS_PUBLISHED(TStaticText, TCustomStaticText)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomStaticText::TCustomStaticText;
};

// ---- published tables ------------------------------------------------------------------

// The parts one after another: one table, kept for the run.
rtl::TPropertyTable JoinProperties(std::initializer_list<rtl::TPropertyTable> parts);

// Fires a notify event's handler with Sender, if it has one.
void FireNotifySlot(const TEventSlot& slot, rtl::TObject* Sender);

} // namespace vcl
