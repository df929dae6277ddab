// The common controls of the second set: track bar (QSlider), progress bar
// (QProgressBar), rich edit (QTextEdit) with its text and paragraph
// attributes, up-down, hot key (QKeySequenceEdit), list view (one item model
// shown by a table for the report style and a list view for the other three)
// and animation player (QMovie).
//
// Controls keep their event handlers by id, like the control core: a handler
// that frees the control or its items finds nothing more to touch. List
// items live in their list's vector and know their index, so adding one at
// the end costs the same however many there are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

class QItemSelectionModel;
class QKeySequenceEdit;
class QListView;
class QMovie;
class QStackedWidget;
class QAbstractItemView;
class QTableView;
class QTextCharFormat;
class QTextEdit;
class QToolButton;

namespace vcl {

class TCustomRichEdit;
class TListItem;
class TListItems;
class TListColumn;
class TListColumns;
class TCustomListView;
class TListViewModel;

// ---- method objects of the events ----------------------------------------------

enum TUDBtnType : uint8_t { btNext, btPrev };
enum TItemChange : uint8_t { ctText, ctImage, ctState };

class TRichEditResizeMethod {
public:
    virtual ~TRichEditResizeMethod() = default;
    virtual void RichEditResize(rtl::TObject* Sender, const TControlRect& Rect) = 0;
};
class TRichEditProtectChangeMethod {
public:
    virtual ~TRichEditProtectChangeMethod() = default;
    virtual void RichEditProtectChange(rtl::TObject* Sender, int32_t StartPos, int32_t EndPos, bool& AllowChange) = 0;
};
class TRichEditSaveClipboardMethod {
public:
    virtual ~TRichEditSaveClipboardMethod() = default;
    virtual void RichEditSaveClipboard(rtl::TObject* Sender, int32_t NumObjects, int32_t NumChars,
                                       bool& SaveClipboard) = 0;
};
class TUDClickMethod {
public:
    virtual ~TUDClickMethod() = default;
    virtual void UDClick(rtl::TObject* Sender, TUDBtnType Button) = 0;
};
class TUDChangingMethod {
public:
    virtual ~TUDChangingMethod() = default;
    virtual void UDChanging(rtl::TObject* Sender, bool& AllowChange) = 0;
};
class TLVDeletedMethod {
public:
    virtual ~TLVDeletedMethod() = default;
    virtual void LVDeleted(rtl::TObject* Sender, TListItem* Item) = 0;
};
class TLVEditingMethod {
public:
    virtual ~TLVEditingMethod() = default;
    virtual void LVEditing(rtl::TObject* Sender, TListItem* Item, bool& AllowEdit) = 0;
};
class TLVEditedMethod {
public:
    virtual ~TLVEditedMethod() = default;
    virtual void LVEdited(rtl::TObject* Sender, TListItem* Item, std::string& S) = 0;
};
class TLVChangeMethod {
public:
    virtual ~TLVChangeMethod() = default;
    virtual void LVChange(rtl::TObject* Sender, TListItem* Item, TItemChange Change) = 0;
};
class TLVChangingMethod {
public:
    virtual ~TLVChangingMethod() = default;
    virtual void LVChanging(rtl::TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange) = 0;
};
class TLVColumnClickMethod {
public:
    virtual ~TLVColumnClickMethod() = default;
    virtual void LVColumnClick(rtl::TObject* Sender, TListColumn* Column) = 0;
};
class TLVCompareMethod {
public:
    virtual ~TLVCompareMethod() = default;
    virtual void LVCompare(rtl::TObject* Sender, TListItem* Item1, TListItem* Item2, int32_t Data,
                           int32_t& Compare) = 0;
};

// ---- track bar, progress bar -------------------------------------------------------

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
    RTL_CLASS_PUBLISHED(TTrackBar, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    // The most manual ticks one bar keeps.
    static constexpr size_t MaxTicks = 1024;

    explicit TTrackBar(rtl::TComponent* AOwner = nullptr);
    int32_t Min() const;
    void SetMin(int32_t v);
    int32_t Max() const;
    void SetMax(int32_t v);
    int32_t Position() const;
    void SetPosition(int32_t v);
    int32_t Frequency() const { return frequency_; }
    void SetFrequency(int32_t v);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(int32_t v);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(int32_t v);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(int32_t v);
    // A manual tick at that position (within Min .. Max).
    void SetTick(int32_t Value);
    const std::set<int32_t>& Ticks() const { return ticks_; }

    TEventSlot OnChange;

private:
    void ApplyTicks();
    int32_t frequency_ = 1;
    TTrackBarOrientation orientation_ = trHorizontal;
    TTickMark tickMarks_ = tmBottomRight;
    TTickStyle tickStyle_ = tsAuto;
    std::set<int32_t> ticks_;
};

class TProgressBar : public TWinControl {
    RTL_CLASS_PUBLISHED(TProgressBar, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TProgressBar(rtl::TComponent* AOwner = nullptr);
    int32_t Min() const;
    void SetMin(int32_t v);
    int32_t Max() const;
    void SetMax(int32_t v);
    int32_t Position() const;
    // Kept within Min .. Max.
    void SetPosition(int32_t v);
    int32_t Step() const { return step_; }
    void SetStep(int32_t v) { step_ = v; }
    // Position + Step, wrapping to Min past Max.
    void StepIt();
    // Position + Delta, kept within Min .. Max.
    void StepBy(int32_t Delta);

private:
    int32_t step_ = 10;
};

// ---- rich edit -------------------------------------------------------------------

enum TAttributeType : uint8_t { atSelected, atDefaultText };
enum TConsistentAttribute : uint8_t {
    caBold, caColor, caFace, caItalic, caSize, caStrikeOut, caUnderline, caProtected
};
enum TNumberingStyle : uint8_t { nsNone, nsBullet };
enum TSearchType : uint8_t { stWholeWord, stMatchCase };
// Alignments are 0 left, 1 right, 2 centred (the library's taLeftJustify,
// taRightJustify, taCenter); sort types 0 none, 1 by data, 2 by text, 3 both.

// The character attributes of a rich edit: of its selection (and of what is
// typed next) or of its default text. The rich edit is kept by id: when it
// is gone, reads give defaults and writes do nothing.
class TTextAttributes : public rtl::TPersistent {
    RTL_CLASS(TTextAttributes, rtl::TPersistent)
public:
    TTextAttributes(TCustomRichEdit* AOwner, TAttributeType AttributeType);
    // Copies from other text attributes or from a TFont.
    void Assign(const rtl::TPersistent& Source) override;

    uint8_t Charset() const;
    void SetCharset(int32_t v);
    TColor Color() const;
    void SetColor(int32_t v);
    // Bits of TConsistentAttribute: those the whole selection shares.
    uint32_t ConsistentAttributes() const;
    std::string Name() const;
    void SetName(const std::string& v);
    TFontPitch Pitch() const;
    void SetPitch(int32_t v);
    bool Protected() const;
    void SetProtected(bool v);
    // Points.
    int32_t Size() const;
    void SetSize(int32_t v);
    // Bits of TFontStyle.
    uint32_t Style() const;
    void SetStyle(uint32_t v);
    // Pixels at 96 per inch.
    int32_t Height() const;
    void SetHeight(int32_t v);

private:
    TCustomRichEdit* Edit() const;
    rtl::TObjectId edit_;
    TAttributeType type_;
};

// The paragraph attributes of the rich edit's current paragraphs.
class TParaAttributes : public rtl::TPersistent {
    RTL_CLASS(TParaAttributes, rtl::TPersistent)
public:
    static constexpr int MaxTabStops = 32;
    explicit TParaAttributes(TCustomRichEdit* AOwner);
    void Assign(const rtl::TPersistent& Source) override;

    uint8_t Alignment() const;
    void SetAlignment(int32_t v);
    int32_t FirstIndent() const;
    void SetFirstIndent(int32_t v);
    int32_t LeftIndent() const;
    void SetLeftIndent(int32_t v);
    int32_t RightIndent() const;
    void SetRightIndent(int32_t v);
    TNumberingStyle Numbering() const;
    void SetNumbering(int32_t v);
    // Raises EListError outside 0 .. MaxTabStops - 1; 0 past TabCount.
    int32_t Tab(int32_t Index) const;
    void SetTab(int32_t Index, int32_t Value);
    int32_t TabCount() const;
    void SetTabCount(int32_t v);

private:
    TCustomRichEdit* Edit() const;
    rtl::TObjectId edit_;
};

class TRichEditStrings;

class TCustomRichEdit : public TCustomMemo {
    RTL_CLASS_PUBLISHED(TCustomRichEdit, TCustomMemo)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TCustomRichEdit(rtl::TComponent* AOwner = nullptr);
    ~TCustomRichEdit() override;

    QTextEdit* Editor() const;
    // The default text's own attributes (beyond the document's font).
    QTextCharFormat& DefaultFormat() const { return *defaultFormat_; }

    // Its lines load and save the text with its attributes.
    rtl::TStrings& Lines();
    void SetLines(const rtl::TStrings& v);
    std::string PlainTextOf() const;
    void SetPlainTextOf(const std::string& v);
    bool WordWrap() const;
    void SetWordWrap(bool v);

    // The rich edit's own members.
    void Clear() override;
    // The position of the first match of Text within StartPos .. StartPos +
    // Length, -1 when none. Options: bits of TSearchType.
    int32_t FindText(const std::string& Text, int32_t StartPos, int32_t Length, uint32_t Options) const;
    // Copies up to BufSize - 1 characters of the selection and a zero into
    // Buffer; the count copied.
    int32_t GetSelTextBuf(char* Buffer, int32_t BufSize) const;
    // Prints the document as a PDF into PrintFileName, titled Caption.
    void Print(const std::string& Caption);
    TTextAttributes& DefAttributes() { return *defAttributes_; }
    void SetDefAttributes(const TTextAttributes& v) { defAttributes_->Assign(v); }
    TTextAttributes& SelAttributes() { return *selAttributes_; }
    void SetSelAttributes(const TTextAttributes& v) { selAttributes_->Assign(v); }
    TParaAttributes& Paragraph() { return *paragraph_; }
    TControlRect PageRect() const { return pageRect_; }
    void SetPageRect(const TControlRect& v) { pageRect_ = v; }
    // True: Lines load and save plain text; False: the text with its
    // attributes (as HTML).
    bool PlainText() const { return plainText_; }
    void SetPlainText(bool v) { plainText_ = v; }

    TEventSlot OnChange;
    TEventSlot OnSelectionChange;
    TEventSlot OnProtectChange;
    TEventSlot OnResizeRequest;
    TEventSlot OnSaveClipboard;

    // Asks OnProtectChange whether protected text in StartPos .. EndPos may
    // change; True when nothing there is protected.
    bool AllowChange(int32_t StartPos, int32_t EndPos);
    // Tells OnResizeRequest the size the text needs, when it changed.
    void RequestResize();

private:
    std::unique_ptr<QTextCharFormat> defaultFormat_;
    std::unique_ptr<TRichEditStrings> lines_;
    std::unique_ptr<TTextAttributes> defAttributes_;
    std::unique_ptr<TTextAttributes> selAttributes_;
    std::unique_ptr<TParaAttributes> paragraph_;
    TControlRect pageRect_;
    bool plainText_ = false;
    int32_t lastHeight_ = 0;

protected:
    // Asks OnSaveClipboard whether what the edit put on the clipboard,
    // still there, stays; the answer False clears the clipboard.
    void BeforeDestruction() override;
};

class TRichEdit : public TCustomRichEdit {
    RTL_CLASS_PUBLISHED(TRichEdit, TCustomRichEdit)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomRichEdit::TCustomRichEdit;
};

// Where Print writes its PDF (the temporary folder's "kelvarn-print.pdf"
// unless set).
std::string PrintFileName();
void SetPrintFileName(const std::string& fileName);

// ---- up-down, hot key --------------------------------------------------------------

enum TUDAlignButton : uint8_t { udLeft, udRight };
enum TUDOrientation : uint8_t { udHorizontal, udVertical };

class TCustomUpDown : public TWinControl {
    RTL_CLASS_PUBLISHED(TCustomUpDown, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TCustomUpDown(rtl::TComponent* AOwner = nullptr);

    int16_t Min() const { return min_; }
    void SetMin(int32_t v);
    int16_t Max() const { return max_; }
    void SetMax(int32_t v);
    int16_t Position() const { return position_; }
    void SetPosition(int32_t v);
    int32_t Increment() const { return increment_; }
    void SetIncrement(int32_t v) { increment_ = v; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v) { wrap_ = v; }
    TUDOrientation Orientation() const { return orientation_; }
    void SetOrientation(int32_t v);
    TUDAlignButton AlignButton() const { return alignButton_; }
    void SetAlignButton(int32_t v);
    // The partner control: it shows the position as its text and the
    // up-down stands at its side.
    TWinControl* Associate() const;
    void SetAssociate(TWinControl* v);
    // What a press of a button does: OnChanging may refuse the move, then
    // the position moves by Increment and OnClick follows.
    void Click(TUDBtnType Button);

    TEventSlot OnChanging;
    TEventSlot OnClickButton;

private:
    void ApplyOrientation();
    void PlaceBeside();
    void UpdateAssociate();
    QToolButton* next_ = nullptr;
    QToolButton* prev_ = nullptr;
    int16_t min_ = 0, max_ = 100, position_ = 0;
    int32_t increment_ = 1;
    bool wrap_ = false;
    TUDOrientation orientation_ = udVertical;
    TUDAlignButton alignButton_ = udRight;
    rtl::TObjectId associate_ = 0;
};

class TUpDown : public TCustomUpDown {
    RTL_CLASS_PUBLISHED(TUpDown, TCustomUpDown)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomUpDown::TCustomUpDown;
};

enum THKModifier : uint8_t { hkShift, hkCtrl, hkAlt, hkExt };
enum THKInvalidKey : uint8_t { hcNone, hcShift, hcCtrl, hcAlt, hcShiftCtrl, hcShiftAlt, hcCtrlAlt, hcShiftCtrlAlt };

class TCustomHotKey : public TWinControl {
    RTL_CLASS_PUBLISHED(TCustomHotKey, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TCustomHotKey(rtl::TComponent* AOwner = nullptr);
    QKeySequenceEdit* KeyEdit() const;
    TShortCut HotKey() const;
    void SetHotKey(int32_t v);
    // Bits of THKInvalidKey: the modifier combinations refused alone.
    uint32_t InvalidKeys() const { return invalidKeys_; }
    void SetInvalidKeys(uint32_t v) { invalidKeys_ = v; }
    // Bits of THKModifier put in place of a refused combination.
    uint32_t Modifiers() const { return modifiers_; }
    void SetModifiers(uint32_t v) { modifiers_ = v; }

private:
    void KeyEdited();
    TShortCut hotKey_ = 0;
    uint32_t invalidKeys_ = (1u << hcNone) | (1u << hcShift);
    uint32_t modifiers_ = 1u << hkAlt;
    bool editing_ = false;
};

class THotKey : public TCustomHotKey {
    RTL_CLASS_PUBLISHED(THotKey, TCustomHotKey)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomHotKey::TCustomHotKey;
};

// ---- list view ---------------------------------------------------------------------

enum TDisplayCode : uint8_t { drBounds, drIcon, drLabel, drSelectBounds };
enum TIconArrangement : uint8_t { iaTop, iaLeft };
enum TListArrangement : uint8_t { arAlignBottom, arAlignLeft, arAlignRight, arAlignTop, arDefault, arSnapToGrid };
enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemState : uint8_t { isNone, isCut, isDropHilited, isFocused, isSelected };
enum TSearchDirection : uint8_t { sdLeft, sdRight, sdAbove, sdBelow, sdAll };

class TListColumn : public rtl::TCollectionItem {
    RTL_CLASS_PUBLISHED(TListColumn, rtl::TCollectionItem)
public:
    static rtl::TPropertyTable PublishedProperties();
    // The stored widths that size a column to its texts.
    static constexpr int32_t ColumnTextWidth = -1, ColumnHeaderWidth = -2;
    explicit TListColumn(rtl::TCollection* Collection = nullptr);
    void Assign(const rtl::TPersistent& Source) override;
    std::string DisplayName() const override { return caption_.empty() ? ClassName() : caption_; }

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v);
    // The width shown; WidthType is the stored value (maybe a sizing code).
    int32_t Width() const;
    void SetWidth(int32_t v);
    int32_t WidthType() const { return width_; }
    uint8_t Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);
    int32_t MinWidth() const { return minWidth_; }
    void SetMinWidth(int32_t v);
    int32_t MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int32_t v);

private:
    TCustomListView* View() const;
    void Changed();
    std::string caption_;
    int32_t width_ = 50;
    int32_t minWidth_ = 0, maxWidth_ = 0;
    uint8_t alignment_ = 0;
};

class TListColumns : public rtl::TCollection {
    RTL_CLASS(TListColumns, rtl::TCollection)
public:
    static constexpr int MaxColumns = 256;
    explicit TListColumns(TCustomListView* AOwner);
    // Raises EOutOfResources past MaxColumns.
    TListColumn* Add();
    TListColumn* Items(int Index) const { return static_cast<TListColumn*>(rtl::TCollection::Items(Index)); }
    TCustomListView* Owner() const;

protected:
    void Update(rtl::TCollectionItem* Item) override;

private:
    rtl::TObjectId owner_;
};

// The sub-item texts of a list item; a change redraws its row.
class TListSubItems : public rtl::TStringList {
    RTL_CLASS(TListSubItems, rtl::TStringList)
public:
    explicit TListSubItems(TListItem* item) : item_(item) {}
    void Put(int Index, const std::string& S) override;
    void InsertObject(int Index, const std::string& S, rtl::TObject* AObject) override;
    void Insert(int Index, const std::string& S) override { InsertObject(Index, S, nullptr); }
    void Delete(int Index) override;
    void Clear() override;

private:
    void Changed();
    TListItem* item_;
};

class TListItem : public rtl::TPersistent {
    RTL_CLASS(TListItem, rtl::TPersistent)
public:
    // An item of Owner's list (added at its end), or of none.
    explicit TListItem(TListItems* Owner);
    // Takes the item out of its list first.
    ~TListItem() override;
    void Assign(const rtl::TPersistent& Source) override;

    TListItems* Owner() const { return owner_; }
    TCustomListView* ListView() const;
    int32_t Index() const { return index_; }
    int32_t Handle() const;

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool Cut() const { return cut_; }
    void SetCut(bool v);
    uint64_t Data() const { return data_; }
    void SetData(uint64_t v) { data_ = v; }
    bool DropTarget() const { return dropTarget_; }
    void SetDropTarget(bool v);
    bool Focused() const;
    void SetFocused(bool v);
    bool Selected() const;
    void SetSelected(bool v);
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t v);
    int32_t OverlayIndex() const { return overlayIndex_; }
    void SetOverlayIndex(int32_t v) { overlayIndex_ = v; }
    int32_t StateIndex() const { return stateIndex_; }
    void SetStateIndex(int32_t v);
    int32_t Left() const { return GetPosition().X; }
    void SetLeft(int32_t v) { SetPosition({v, GetPosition().Y}); }
    int32_t Top() const { return GetPosition().Y; }
    void SetTop(int32_t v) { SetPosition({GetPosition().X, v}); }
    rtl::TStrings& SubItems() { return subItems_; }
    const rtl::TStrings& SubItems() const { return subItems_; }
    void SetSubItems(const rtl::TStrings& v) { subItems_.Assign(v); }

    void CancelEdit();
    void Delete();
    TControlRect DisplayRect(int32_t Code) const;
    bool EditCaption();
    TControlPoint GetPosition() const;
    void SetPosition(TControlPoint p);
    void MakeVisible(bool PartialOK);
    // Redraws the item.
    void Update();

private:
    friend class TListItems;
    friend class TCustomListView;
    // Asks OnChanging, makes the change, tells OnChange.
    template <class F>
    void Change(TItemChange kind, F&& apply, bool tell = true);
    TListItems* owner_ = nullptr;
    int32_t index_ = -1;
    std::string caption_;
    TListSubItems subItems_;
    uint64_t data_ = 0;
    int32_t imageIndex_ = -1, overlayIndex_ = -1, stateIndex_ = -1;
    bool checked_ = false, cut_ = false, dropTarget_ = false;
    TControlPoint position_{-1, -1};
};

class TListItems : public rtl::TPersistent {
    RTL_CLASS(TListItems, rtl::TPersistent)
public:
    // The most items one list holds.
    static constexpr int MaxItems = 1 << 20;
    explicit TListItems(TCustomListView* AOwner);
    ~TListItems() override;
    void Assign(const rtl::TPersistent& Source) override;

    // Raise EOutOfResources past MaxItems. OnInsert is told; none when its
    // handler took the item out.
    TListItem* Add();
    TListItem* Insert(int32_t Index);
    // Raise EListError outside the list.
    void Delete(int32_t Index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int32_t IndexOf(const TListItem* Value) const;
    int32_t Count() const { return int32_t(items_.size()); }
    TListItem* Item(int32_t Index) const;
    void SetItem(int32_t Index, const TListItem& Value);
    int32_t Handle() const;
    TCustomListView* Owner() const;
    // Counts every change of the list's membership or order.
    uint64_t Generation() const { return generation_; }

private:
    friend class TListItem;
    friend class TCustomListView;
    void CheckIndex(int32_t Index, bool allowEnd) const;
    // The list view whose model shows this list (not a list made apart).
    TCustomListView* Shown() const;
    void InsertItem(int32_t Index, TListItem* item);
    // A new item at Index, no handler told.
    TListItem* NewItem(int32_t Index);
    // Takes the item out (its destructor or Delete); nothing is freed.
    void Detach(TListItem* item);
    void Renumber(int32_t from);
    // Puts the items in this order (a permutation of the list).
    void Reorder(std::vector<TListItem*> order);
    rtl::TObjectId owner_;
    std::vector<TListItem*> items_;
    uint64_t generation_ = 0;
    int updateCount_ = 0;
    bool clearing_ = false;
    bool telling_ = false;
};

class TCustomListView : public TWinControl {
    RTL_CLASS_PUBLISHED(TCustomListView, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TCustomListView(rtl::TComponent* AOwner = nullptr);
    ~TCustomListView() override;

    TListItems& Items() { return *items_; }
    void SetItems(const TListItems& v) { items_->Assign(v); }
    TListColumns& Columns() { return *columns_; }
    void SetColumns(const TListColumns& v) { columns_->Assign(v); }
    TListColumn* Column(int32_t Index) const { return columns_->Items(Index); }
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(int32_t v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool v);
    uint8_t SortType() const { return sortType_; }
    void SetSortType(int32_t v);
    TIconArrangement IconArrangement() const { return iconArrangement_; }
    void SetIconArrangement(int32_t v);
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool v);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool v);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v);

    // Sorts by OnCompare, or by caption without case when no handler is
    // set: a stable merge sort of the items' ids, put in place only when
    // the list did not change meanwhile. False when it was not applied.
    bool AlphaSort();
    void Arrange(int32_t Code);
    TListItem* FindCaption(int32_t StartIndex, const std::string& Value, bool Partial, bool Inclusive,
                           bool Wrap) const;
    TListItem* FindData(int32_t StartIndex, uint64_t Value, bool Inclusive, bool Wrap) const;
    TListItem* GetItemAt(int32_t X, int32_t Y) const;
    TListItem* GetNearestItem(TControlPoint Point, int32_t Direction) const;
    // The next item from StartItem (none: from the start) in Direction that
    // has all the States (bits of TItemState; isNone alone: any item).
    TListItem* GetNextItem(const TListItem* StartItem, int32_t Direction, uint32_t States) const;
    std::string GetSearchString() const { return searchString_; }
    bool IsEditing() const;
    void Scroll(int32_t DX, int32_t DY);
    TListItem* DropTarget() const;
    void SetDropTarget(TListItem* v);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* v);
    int32_t SelCount() const;
    TListItem* Selected() const;
    void SetSelected(TListItem* v);
    int32_t StringWidth(const std::string& S) const;
    void UpdateItems(int32_t FirstIndex, int32_t LastIndex);
    TListItem* TopItem() const;
    TControlPoint ViewOrigin() const;
    int32_t VisibleRowCount() const;
    TControlRect BoundingRect() const;

    TEventSlot OnChange, OnChanging, OnColumnClick, OnCompare, OnDeletion, OnEdited, OnEditing, OnInsert;
    TEventSlot OnGetImageIndex;

    // For the views and items.
    QTableView* ReportView() const { return report_; }
    QListView* IconView() const { return icons_; }
    QAbstractItemView* CurrentView() const;
    TListViewModel* Model() const { return model_; }
    QItemSelectionModel* Selection() const;
    bool CanEdit(TListItem* item);
    void Edited(TListItem* item, std::string text);
    void ItemChanged(TListItem* item, TItemChange kind);
    bool ItemChanging(TListItem* item, TItemChange kind);
    void ItemDeleting(TListItem* item);
    void ItemInserted(TListItem* item);
    void RowsChanged(int32_t first, int32_t last);
    void ColumnsChanged();

    // The images of the icon view, of the other views, and the state images.
    TCustomImageList* LargeImages() const { return largeImages_.List(); }
    void SetLargeImages(TCustomImageList* v) { largeImages_.Set(v); }
    TCustomImageList* SmallImages() const { return smallImages_.List(); }
    void SetSmallImages(TCustomImageList* v) { smallImages_.Set(v); }
    TCustomImageList* StateImages() const { return stateImages_.List(); }
    void SetStateImages(TCustomImageList* v) { stateImages_.Set(v); }
    // What an item shows beside its caption in the current view.
    QIcon ItemIcon(const TListItem& Item) const;
    // OnGetImageIndex of each item in sight (rows of the current view),
    // before they are painted.
    void AskImages();

private:
    friend class TListItems;
    void ImagesChanged();
    void ColumnClicked(int section);
    std::unique_ptr<TListItems> items_;
    std::unique_ptr<TListColumns> columns_;
    QStackedWidget* stack_ = nullptr;
    QTableView* report_ = nullptr;
    QListView* icons_ = nullptr;
    TListViewModel* model_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    TViewStyle viewStyle_ = vsIcon;
    uint8_t sortType_ = 0;
    TIconArrangement iconArrangement_ = iaTop;
    bool readOnly_ = false, multiSelect_ = false, showColumnHeaders_ = true;
    bool checkboxes_ = false, gridLines_ = false, hotTrack_ = false, rowSelect_ = false;
    bool sorting_ = false;
    bool askingImages_ = false;
    std::string searchString_;
    TImageListLink largeImages_, smallImages_, stateImages_;
};

class TListView : public TCustomListView {
    RTL_CLASS_PUBLISHED(TListView, TCustomListView)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomListView::TCustomListView;
};

// ---- animation ---------------------------------------------------------------------

enum TCommonAVI : uint8_t {
    aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile, aviRecycleFile,
    aviEmptyRecycle, aviDeleteFile
};

// Plays an animation file Qt reads (GIF and the like). There are no
// resource modules or system clips here: a clip named by ResHandle, ResId,
// ResName or CommonAVI cannot be opened.
class TAnimate : public TWinControl {
    RTL_CLASS_PUBLISHED(TAnimate, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TAnimate(rtl::TComponent* AOwner = nullptr);
    ~TAnimate() override;

    std::string FileName() const { return fileName_; }
    void SetFileName(const std::string& v);
    TCommonAVI CommonAVI() const { return commonAVI_; }
    void SetCommonAVI(int32_t v);
    int32_t ResHandle() const { return resHandle_; }
    void SetResHandle(int32_t v);
    int32_t ResId() const { return resId_; }
    void SetResId(int32_t v);
    std::string ResName() const { return resName_; }
    void SetResName(const std::string& v);
    // Opening a clip that cannot be read raises EInvalidOperation.
    bool Open() const { return open_; }
    void SetOpen(bool v);
    bool Active() const;
    void SetActive(bool v);
    int32_t FrameCount() const;
    int32_t FrameWidth() const;
    int32_t FrameHeight() const;
    // Repetitions 0: until stopped.
    void Play(int32_t FromFrame, int32_t ToFrame, int32_t Count);
    void Reset();
    void Seek(int32_t Frame);
    void Stop();
    int32_t CurrentFrame() const;
    int32_t Repetitions() const { return repetitions_; }
    void SetRepetitions(int32_t v) { repetitions_ = std::max(0, v); }

    TEventSlot OnOpen, OnClose, OnStart, OnStop;

private:
    void FrameShown(int frame);
    void CloseClip();
    [[noreturn]] void CannotOpen() const;
    std::unique_ptr<QMovie> movie_;
    std::string fileName_;
    std::string resName_;
    TCommonAVI commonAVI_ = aviNone;
    int32_t resHandle_ = 0, resId_ = 0;
    bool open_ = false;
    int32_t fromFrame_ = 0, toFrame_ = -1, repetitions_ = 0, playedRounds_ = 0;
    bool playing_ = false;
};

} // namespace vcl
