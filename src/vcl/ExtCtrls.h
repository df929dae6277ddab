// The extra controls scripts build: shapes, paint boxes, images, bevels,
// panels, notebooks with named pages, headers with sections, radio groups
// and splitters. Timers are rtl::TTimer, the message-loop timer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/StdCtrls.h"

class QButtonGroup;
class QHeaderView;
class QStandardItemModel;

namespace vcl {

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };
enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
// The header's border: none or a single line (the library's bsNone, bsSingle).
enum THeaderBorder : uint8_t { hbNone, hbSingle };

class TShape : public TGraphicControl {
    RTL_CLASS_PUBLISHED(TShape, TGraphicControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TShape(rtl::TComponent* AOwner = nullptr);
    ~TShape() override;

    TBrush& Brush() { return *brush_; }
    void SetBrush(const TBrush& v) { brush_->Assign(v); }
    TPen& Pen() { return *pen_; }
    void SetPen(const TPen& v) { pen_->Assign(v); }
    TShapeType Shape() const { return shape_; }
    void SetShape(int32_t v);
    // The pen or the brush changed: the shape repaints.
    void StyleChanged(rtl::TObject* Sender);
    void Paint() override;

private:
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TPen> pen_;
    TShapeType shape_ = stRectangle;
};

class TPaintBox : public TGraphicControl {
    RTL_CLASS_PUBLISHED(TPaintBox, TGraphicControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TGraphicControl::TGraphicControl;
};

class TImage : public TGraphicControl {
    RTL_CLASS_PUBLISHED(TImage, TGraphicControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TImage(rtl::TComponent* AOwner = nullptr);
    ~TImage() override;

    // The picture's bitmap canvas: an empty picture gets a bitmap of the
    // image's size; a picture of another kind raises EInvalidOperation.
    TCanvas& ImageCanvas();
    TPicture& Picture() { return *picture_; }
    void SetPicture(const TPicture& v) { picture_->Assign(v); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Center() const { return center_; }
    void SetCenter(bool v);
    // Kept only: pictures here load whole.
    bool IncrementalDisplay() const { return incrementalDisplay_; }
    void SetIncrementalDisplay(bool v) { incrementalDisplay_ = v; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    void Paint() override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
    bool center_ = false;
    bool incrementalDisplay_ = false;
    bool stretch_ = false;
    bool transparent_ = false;
};

class TBevel : public TGraphicControl {
    RTL_CLASS_PUBLISHED(TBevel, TGraphicControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TBevel(rtl::TComponent* AOwner = nullptr);
    TBevelShape Shape() const { return shape_; }
    void SetShape(int32_t v);
    TBevelStyle Style() const { return style_; }
    void SetStyle(int32_t v);
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

class TCustomPanel : public TCustomControl {
    RTL_CLASS(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(rtl::TComponent* AOwner = nullptr);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(int32_t v);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(int32_t v);
    int32_t BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int32_t v);
    int32_t BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int32_t v);
    void Paint() override;

private:
    TAlignment alignment_ = taCenter;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int32_t bevelWidth_ = 1;
    int32_t borderWidth_ = 0;
};

class TPanel : public TCustomPanel {
    RTL_CLASS_PUBLISHED(TPanel, TCustomPanel)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomPanel::TCustomPanel;
};

// One page of a notebook; its caption is the page's name.
class TPage : public TCustomControl {
    RTL_CLASS_PUBLISHED(TPage, TCustomControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TPage(rtl::TComponent* AOwner = nullptr);
};

// Pages stacked on one another, one shown; Pages names them. A new
// notebook has one page, "Default".
class TNotebook : public TCustomControl, public TStringsSite {
    RTL_CLASS_PUBLISHED(TNotebook, TCustomControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    // The most pages one notebook holds.
    static constexpr int MaxPages = 1024;

    explicit TNotebook(rtl::TComponent* AOwner = nullptr);
    ~TNotebook() override;

    std::string ActivePage() const;
    // A name no page has changes nothing.
    void SetActivePage(const std::string& v);
    int32_t PageIndex() const { return pageIndex_; }
    // An index outside the pages changes nothing.
    void SetPageIndex(int32_t v);
    rtl::TStrings& Pages() { return *pages_; }
    void SetPages(const rtl::TStrings& v) { pages_->Assign(v); }
    TPage* Page(int Index) const;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

    TEventSlot OnPageChanged;

    int SiteCount() const override { return int(pages_ids_.size()); }
    std::string SiteGet(int Index) const override;
    void SitePut(int Index, const std::string& S) override;
    void SiteInsert(int Index, const std::string& S) override;
    void SiteDelete(int Index) override;
    void SiteClear() override;
    rtl::TObject* SiteObject(int Index) const override { return Page(Index); }

private:
    void ShowPage();
    std::vector<rtl::TObjectId> pages_ids_;
    std::unique_ptr<TControlStrings> pages_;
    int32_t pageIndex_ = -1;
};

// Sections side by side with their widths, over a header view.
class THeader : public TCustomControl, public TStringsSite {
    RTL_CLASS_PUBLISHED(THeader, TCustomControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    static constexpr int MaxSections = 1024;

    explicit THeader(rtl::TComponent* AOwner = nullptr);
    ~THeader() override;

    // Raise EListError outside the sections.
    int32_t SectionWidth(int32_t Index) const;
    void SetSectionWidth(int32_t Index, int32_t Width);
    // Kept only.
    bool AllowResize() const { return allowResize_; }
    void SetAllowResize(bool v) { allowResize_ = v; }
    THeaderBorder BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int32_t v);
    rtl::TStrings& Sections() { return *sections_; }
    void SetSections(const rtl::TStrings& v) { sections_->Assign(v); }
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    QHeaderView* View() const { return view_; }

    int SiteCount() const override;
    std::string SiteGet(int Index) const override;
    void SitePut(int Index, const std::string& S) override;
    void SiteInsert(int Index, const std::string& S) override;
    void SiteDelete(int Index) override;
    void SiteClear() override;

private:
    QStandardItemModel* model_;
    QHeaderView* view_;
    std::unique_ptr<TControlStrings> sections_;
    bool allowResize_ = true;
    THeaderBorder borderStyle_ = hbSingle;
};

class TCustomRadioGroup : public TCustomGroupBox, public TStringsSite {
    RTL_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    static constexpr int MaxButtons = 256;

    explicit TCustomRadioGroup(rtl::TComponent* AOwner = nullptr);
    ~TCustomRadioGroup() override;

    rtl::TStrings& Items() { return *items_; }
    void SetItems(const rtl::TStrings& v) { items_->Assign(v); }
    int32_t ItemIndex() const { return itemIndex_; }
    // Kept within -1 .. the last item.
    void SetItemIndex(int32_t v);
    int32_t Columns() const { return columns_; }
    void SetColumns(int32_t v);
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    // The button of item Index (nullptr outside the items).
    QAbstractButton* ItemButton(int Index) const;

    int SiteCount() const override { return int(names_.size()); }
    std::string SiteGet(int Index) const override { return names_[size_t(Index)]; }
    void SitePut(int Index, const std::string& S) override;
    void SiteInsert(int Index, const std::string& S) override;
    void SiteDelete(int Index) override;
    void SiteClear() override;

private:
    void Rebuild();
    void Arrange();
    std::vector<std::string> names_;
    std::vector<QAbstractButton*> buttons_;
    QButtonGroup* group_;
    std::unique_ptr<TControlStrings> items_;
    int32_t itemIndex_ = -1;
    int32_t columns_ = 1;
};

class TRadioGroup : public TCustomRadioGroup {
    RTL_CLASS_PUBLISHED(TRadioGroup, TCustomRadioGroup)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomRadioGroup::TCustomRadioGroup;
};

// Dragged, it resizes the control before it on its side (aligned left,
// right, top or bottom), that control keeping MinSize pixels at least.
class TSplitter : public TGraphicControl {
    RTL_CLASS_PUBLISHED(TSplitter, TGraphicControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TSplitter(rtl::TComponent* AOwner = nullptr);

    bool Beveled() const { return beveled_; }
    void SetBeveled(bool v);
    uint32_t MinSize() const { return minSize_; }
    // Kept only; 0 and below count as 1.
    void SetMinSize(int32_t v) { minSize_ = uint32_t(std::max(1, v)); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void Paint() override;

    TEventSlot OnMoved;

private:
    // The control this splitter resizes, if any.
    TControl* Target() const;
    bool Vertical() const { return Align() == alLeft || Align() == alRight; }
    bool beveled_ = false;
    uint32_t minSize_ = 30;
    bool dragging_ = false;
    int32_t downAt_ = 0;
    int32_t startSize_ = 0;
    rtl::TObjectId target_ = 0;
};

} // namespace vcl
