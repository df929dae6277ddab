/*
 * Implements a set of controls that either paint themselves (shape, image, bevel, panel, splitter)
 * or manage a list of parts (notebook, header, radio group). In the painted ones, setters store a
 * value and call Invalidate, and Paint works out the geometry afresh from the stored fields. The
 * list controls each build a TControlStrings on themselves, and their Site methods carry string
 * list operations over to child pages, model columns or radio buttons while keeping the selected
 * index in step. Objects that a handler may free meanwhile are held by registered id and looked up
 * with Live before use.
 */
#include "vcl/ExtCtrls.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QStandardItemModel>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/ControlSupport.h"

namespace vcl {

namespace {

using namespace support;
using rtl::FromQString;
using rtl::ToQString;

// A raised or lowered frame of Width pixels inside R, as the library's
// Frame3D draws it; R shrinks by the frame.
void Frame3D(TCanvas& canvas, TCanvasRect& r, TColor topLeft, TColor bottomRight, int32_t width)
{
    // One ring is drawn per pass, moving inwards, and drawing stops early once R is a single pixel
    // wide or high, so a large Width cannot turn the rectangle inside out. With Width 2, R {0, 0,
    // 10, 10} ends as {2, 2, 8, 8}, which callers use as the area left for the next frame or text.
    for (int32_t i = 0; i < width && r.Right - r.Left > 1 && r.Bottom - r.Top > 1; ++i) {
        canvas.Pen().SetColor(topLeft);
        canvas.MoveTo(r.Left, r.Bottom - 1);
        canvas.LineTo(r.Left, r.Top);
        canvas.LineTo(r.Right - 1, r.Top);
        canvas.Pen().SetColor(bottomRight);
        canvas.LineTo(r.Right - 1, r.Bottom - 1);
        canvas.LineTo(r.Left - 1, r.Bottom - 1);
        ++r.Left;
        ++r.Top;
        --r.Right;
        --r.Bottom;
    }
}

} // namespace

// ---- TShape -------------------------------------------------------------------------

TShape::TShape(rtl::TComponent* AOwner)
    : TGraphicControl(AOwner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>())
{
    // The pen and brush can be changed directly, without going through a setter of the shape, so
    // both report back here to get it repainted.
    brush_->OnChange = [this](rtl::TObject* sender) { StyleChanged(sender); };
    pen_->OnChange = [this](rtl::TObject* sender) { StyleChanged(sender); };
    SetBounds(0, 0, 65, 65);
}
TShape::~TShape() = default;

void TShape::SetShape(int32_t v)
{
    shape_ = EnumIn(v, stCircle);
    Invalidate();
}

void TShape::StyleChanged(rtl::TObject*) { Invalidate(); }

void TShape::Paint()
{
    TCanvas& c = Canvas();
    c.SetPen(*pen_);
    c.SetBrush(*brush_);
    // The outline straddles its path, so the figure is inset by half the pen width to stay within
    // the control. At 65 by 65, a pen of 1 gives Rectangle(0, 0, 65, 65) and a pen of 3 gives
    // Rectangle(1, 1, 64, 64).
    const int32_t pw = pen_->Width();
    const int32_t half = pw / 2;
    int32_t x = half, y = half;
    int32_t w = Width() - pw + 1, h = Height() - pw + 1;
    // Width 0 would otherwise give one pixel too many, 66 for a 65 pixel control; after this it
    // covers the same area as width 1.
    if (pw == 0) {
        --w;
        --h;
    }
    // The equal-sided shapes take the shorter side and are centred along the longer one. With w 65
    // and h 105, y moves down by 20 and h becomes 65.
    if (w < h && (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle)) {
        y += (h - w) / 2;
        h = w;
    } else if (h < w && (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle)) {
        x += (w - h) / 2;
        w = h;
    }
    switch (shape_) {
    case stRectangle:
    case stSquare: c.Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    // The corner size is a quarter of the shorter side, so the rounding keeps its proportion as
    // the control is resized.
    case stRoundSquare: c.RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4); break;
    case stEllipse:
    case stCircle: c.Ellipse(x, y, x + w, y + h); break;
    }
}

// ---- TImage -------------------------------------------------------------------------

TImage::TImage(rtl::TComponent* AOwner) : TGraphicControl(AOwner), picture_(std::make_unique<TPicture>())
{
    picture_->OnChange = [this](rtl::TObject*) { PictureChanged(); };
    SetBounds(0, 0, 105, 105);
}
TImage::~TImage() = default;

TCanvas& TImage::ImageCanvas()
{
    // An image with no graphic gets a bitmap of the control's current size, so a script can draw
    // on it without loading a picture first. A graphic of another kind has no canvas to offer here
    // and raises EInvalidOperation.
    TGraphic* g = picture_->Graphic();
    if (!g) {
        TBitmap& b = picture_->Bitmap();
        b.SetWidth(Width());
        b.SetHeight(Height());
        Invalidate();
        return b.Canvas();
    }
    auto* bitmap = dynamic_cast<TBitmap*>(g);
    if (!bitmap)
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    // The repaint is requested here because the caller draws on the returned canvas only after
    // this method has ended.
    Invalidate();
    return bitmap->Canvas();
}

void TImage::PictureChanged()
{
    // Both sizes must be positive, or clearing the picture would collapse an auto-sized control to
    // nothing. Left and Top are kept, so the control grows or shrinks from its top left corner.
    if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

void TImage::SetAutoSize(bool v)
{
    autoSize_ = v;
    // Switching auto-size on fits the control to the picture at once; switching it off leaves the
    // last size in place.
    PictureChanged();
}
void TImage::SetCenter(bool v)
{
    center_ = v;
    Invalidate();
}
void TImage::SetStretch(bool v)
{
    stretch_ = v;
    Invalidate();
}
void TImage::SetTransparent(bool v)
{
    transparent_ = v;
    if (TGraphic* g = picture_->Graphic())
        g->SetTransparent(v);
    Invalidate();
}

void TImage::Paint()
{
    TGraphic* g = picture_->Graphic();
    if (!g || g->Empty())
        return;
    // By default the graphic sits at the top left in its own size. Stretch takes precedence over
    // Center when both are set.
    TCanvasRect dest{0, 0, g->Width(), g->Height()};
    if (stretch_) {
        dest = {0, 0, Width(), Height()};
    } else if (center_) {
        // The offset goes negative for a graphic larger than the control: 205 pixels in a width of
        // 105 gives Left -50, so the middle part is what shows.
        dest.Left = (Width() - g->Width()) / 2;
        dest.Top = (Height() - g->Height()) / 2;
        dest.Right = dest.Left + g->Width();
        dest.Bottom = dest.Top + g->Height();
    }
    Canvas().StretchDraw(dest, g);
}

// ---- TBevel -------------------------------------------------------------------------

TBevel::TBevel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(int32_t v)
{
    shape_ = EnumIn(v, bsRightLine);
    Invalidate();
}
void TBevel::SetStyle(int32_t v)
{
    style_ = EnumIn(v, bsRaised);
    Invalidate();
}

void TBevel::Paint()
{
    TCanvas& c = Canvas();
    // Light is taken to come from the top left: a lowered bevel has its shadow colour first, and
    // any other style has the highlight first.
    const TColor first = style_ == bsLowered ? platform::clBtnShadow : platform::clBtnHighlight;
    const TColor second = style_ == bsLowered ? platform::clBtnHighlight : platform::clBtnShadow;
    c.Pen().SetWidth(1);
    const int32_t w = Width(), h = Height();
    const auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
        c.Pen().SetColor(color);
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    switch (shape_) {
    case bsBox: {
        TCanvasRect r{0, 0, w, h};
        Frame3D(c, r, first, second, 1);
        break;
    }
    // Two single-colour frames, offset by one pixel down and to the right, make an etched or
    // embossed outline. At 50 by 50 the first spans 0 to 49 and the second 1 to 50, so together
    // they fill the control exactly.
    case bsFrame: {
        TCanvasRect outer{0, 0, w - 1, h - 1};
        TCanvasRect inner{1, 1, w, h};
        Frame3D(c, outer, first, first, 1);
        Frame3D(c, inner, second, second, 1);
        break;
    }
    case bsTopLine:
        line(first, 0, 0, w, 0);
        line(second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        // The pair takes the last two pixel rows, 48 and 49 at a height of 50; bsRightLine does
        // the same with the last two columns.
        line(first, 0, h - 2, w, h - 2);
        line(second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(first, 0, 0, 0, h);
        line(second, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(first, w - 2, 0, w - 2, h);
        line(second, w - 1, 0, w - 1, h);
        break;
    }
}

// ---- TCustomPanel -------------------------------------------------------------------

TCustomPanel::TCustomPanel(rtl::TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 185, 41); }

void TCustomPanel::SetAlignment(int32_t v)
{
    alignment_ = EnumIn(v, taCenter);
    Invalidate();
}
void TCustomPanel::SetBevelInner(int32_t v)
{
    bevelInner_ = EnumIn(v, bvSpace);
    Invalidate();
}
void TCustomPanel::SetBevelOuter(int32_t v)
{
    bevelOuter_ = EnumIn(v, bvSpace);
    Invalidate();
}
void TCustomPanel::SetBevelWidth(int32_t v)
{
    // The least bevel is one pixel; a panel without a bevel is had through bvNone, not through a
    // zero width. BorderWidth, by contrast, may be 0.
    bevelWidth_ = std::clamp(v, 1, 255);
    Invalidate();
}
void TCustomPanel::SetBorderWidth(int32_t v)
{
    borderWidth_ = std::clamp(v, 0, 255);
    Invalidate();
}

void TCustomPanel::Paint()
{
    TCanvas& c = Canvas();
    TCanvasRect r{0, 0, Width(), Height()};
    // Each call shrinks R, so outer bevel, border and inner bevel must be drawn in that order,
    // from the edge inwards. bvNone takes no room, while bvSpace takes the bevel's width but
    // paints it in the panel's own colour.
    const auto bevel = [&](TPanelBevel b) {
        if (b == bvNone)
            return;
        const TColor tl = b == bvLowered ? platform::clBtnShadow : platform::clBtnHighlight;
        const TColor br = b == bvLowered ? platform::clBtnHighlight : platform::clBtnShadow;
        if (b == bvSpace)
            Frame3D(c, r, Color(), Color(), bevelWidth_);
        else
            Frame3D(c, r, tl, br, bevelWidth_);
    };
    bevel(bevelOuter_);
    Frame3D(c, r, Color(), Color(), borderWidth_);
    bevel(bevelInner_);
    const std::string caption = Caption();
    if (caption.empty())
        return;
    c.SetFont(Font());
    c.Brush().SetStyle(bsClear);  // the caption leaves the face as it is
    const int32_t tw = c.TextWidth(caption), th = c.TextHeight(caption);
    // Left and right captions keep 2 pixels from what the frames left of R. At 185 by 41 with two
    // bevels of 1 and a border of 2, R is {4, 4, 181, 37}, so a left caption starts at 6 and a
    // right one ends at 179. A centred caption uses the full width, as the frames are even on both
    // sides.
    const int32_t x = alignment_ == taLeftJustify ? r.Left + 2
                      : alignment_ == taRightJustify ? r.Right - tw - 2
                                                     : (Width() - tw) / 2;
    c.TextOut(x, (Height() - th) / 2, caption);
}

// ---- TPage and TNotebook ---------------------------------------------------------------

TPage::TPage(rtl::TComponent* AOwner) : TCustomControl(AOwner) { SetVisible(false); }

TNotebook::TNotebook(rtl::TComponent* AOwner)
    : TCustomControl(AOwner), pages_(std::make_unique<TControlStrings>(this))
{
    SetBounds(0, 0, 150, 150);
    // The page has to exist first, because SetPageIndex ignores an index that is not below
    // SiteCount().
    SiteInsert(0, "Default");
    SetPageIndex(0);
}

TNotebook::~TNotebook()
{
    // The pages are children and components of this notebook: they go with it.
    pages_ids_.clear();
}

// Returns nullptr both for an index out of range and for a slot whose page has been freed
// elsewhere, so callers have to test the result even for a valid index.
TPage* TNotebook::Page(int Index) const
{
    if (Index < 0 || Index >= SiteCount())
        return nullptr;
    return Live<TPage>(pages_ids_[size_t(Index)]);
}

std::string TNotebook::ActivePage() const
{
    const TPage* p = Page(pageIndex_);
    return p ? p->Caption() : std::string();
}
// A caption that is not found gives -1, which SetPageIndex ignores, so the current page stays.
void TNotebook::SetActivePage(const std::string& v) { SetPageIndex(pages_->IndexOf(v)); }

void TNotebook::SetPageIndex(int32_t v)
{
    // Setting the current index again or one out of range changes nothing and fires no event.
    if (v == pageIndex_ || v < 0 || v >= SiteCount())
        return;
    pageIndex_ = v;
    ShowPage();
    // The event comes last, so the handler finds the new page already showing.
    FireNotifySlot(OnPageChanged, this);
}

void TNotebook::ShowPage()
{
    // Hidden pages are sized too, so they already fit when their turn comes. SetBounds relies on
    // this to make the pages follow the notebook.
    for (int i = 0; i < SiteCount(); ++i)
        if (TPage* p = Page(i)) {
            p->SetBounds(0, 0, Width(), Height());
            p->SetVisible(i == pageIndex_);
        }
}

void TNotebook::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    ShowPage();
}

std::string TNotebook::SiteGet(int Index) const
{
    const TPage* p = Page(Index);
    return p ? p->Caption() : std::string();
}
void TNotebook::SitePut(int Index, const std::string& S)
{
    if (TPage* p = Page(Index))
        p->SetCaption(S);
}
void TNotebook::SiteInsert(int Index, const std::string& S)
{
    // The limit is checked before the page is created, so a refused insert leaves the notebook
    // unchanged.
    if (SiteCount() >= MaxPages)
        throw rtl::EListError("Too many pages in the notebook");
    auto* page = new TPage(this);
    page->SetCaption(S);
    page->SetParent(this);
    pages_ids_.insert(pages_ids_.begin() + Index, rtl::RegisterObject(page));
    // Keeps the same page active when one is inserted at or before it: with page 1 active, an
    // insert at 0 makes it page 2. The first page put into an empty notebook has no active page to
    // push along, hence the SiteCount() test.
    if (pageIndex_ >= Index && pageIndex_ >= 0 && SiteCount() > 1)
        ++pageIndex_;
    ShowPage();
}
void TNotebook::SiteDelete(int Index)
{
    TPage* p = Page(Index);
    // The slot goes before the page is freed, so a lookup made while the page is being destroyed
    // no longer finds it. Index must name an existing slot, as erase does not check it.
    pages_ids_.erase(pages_ids_.begin() + Index);
    if (p)
        p->Free();
    // Deleting a page before the active one shifts the index down with it. Deleting the active
    // page shows its successor, or its predecessor if it was last: of 3 pages with 2 active,
    // deleting 2 leaves 1. Deleting the sole page gives -1. OnPageChanged is not fired here,
    // because the index is set directly.
    if (pageIndex_ > Index || pageIndex_ >= SiteCount())
        --pageIndex_;
    ShowPage();
}
void TNotebook::SiteClear()
{
    while (SiteCount() > 0)
        SiteDelete(SiteCount() - 1);
    pageIndex_ = -1;
}

// ---- THeader -------------------------------------------------------------------------

THeader::THeader(rtl::TComponent* AOwner)
    : TCustomControl(AOwner),
      model_(new QStandardItemModel(0, 0, Widget())),
      view_(new QHeaderView(Qt::Horizontal, Widget())),
      sections_(std::make_unique<TControlStrings>(this))
{
    // The sections are the columns of an otherwise empty model. Model and view are children of
    // Widget(), so Qt deletes them along with it and the destructor has nothing to do.
    view_->setModel(model_);
    view_->setSectionsClickable(false);
    view_->setStretchLastSection(false);
    // Interactive mode lets the user drag the dividers. With stretching off, the last section
    // keeps its own width instead of filling the rest of the header.
    view_->setSectionResizeMode(QHeaderView::Interactive);
    view_->setDefaultSectionSize(64);
    view_->show();
    SetBounds(0, 0, 250, 25);
}
THeader::~THeader() = default;

void THeader::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The view is not laid out by Qt, so it has to be resized by hand. The constructor calls
    // SetBounds only once view_ has been created.
    view_->setGeometry(0, 0, Width(), Height());
}

int32_t THeader::SectionWidth(int32_t Index) const
{
    if (Index < 0 || Index >= SiteCount())
        ListIndexError(Index);
    return view_->sectionSize(Index);
}
void THeader::SetSectionWidth(int32_t Index, int32_t Width)
{
    if (Index < 0 || Index >= SiteCount())
        ListIndexError(Index);
    // Widths outside the range are pulled in, not refused: -5 becomes 0, which leaves the section
    // in the list but not visible.
    view_->resizeSection(Index, std::clamp(Width, 0, 32767));
}
void THeader::SetBorderStyle(int32_t v)
{
    borderStyle_ = EnumIn(v, hbSingle);
    view_->setFrameStyle(borderStyle_ == hbSingle ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
}

int THeader::SiteCount() const { return model_->columnCount(); }
std::string THeader::SiteGet(int Index) const
{
    return FromQString(model_->headerData(Index, Qt::Horizontal).toString());
}
void THeader::SitePut(int Index, const std::string& S) { model_->setHeaderData(Index, Qt::Horizontal, ToQString(S)); }
void THeader::SiteInsert(int Index, const std::string& S)
{
    if (SiteCount() >= MaxSections)
        throw rtl::EListError("Too many sections in the header");
    // The column must come first, because the model rejects header data for a column it does not
    // have. The new section starts at the view's default width of 64.
    model_->insertColumn(Index);
    model_->setHeaderData(Index, Qt::Horizontal, ToQString(S));
}
void THeader::SiteDelete(int Index) { model_->removeColumn(Index); }
void THeader::SiteClear() { model_->setColumnCount(0); }

// ---- TCustomRadioGroup ------------------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(rtl::TComponent* AOwner)
    : TCustomGroupBox(AOwner), group_(new QButtonGroup(Box())), items_(std::make_unique<TControlStrings>(this))
{
    // The slot captures an id, not this, and looks the group up on each click, so a click
    // delivered after the group is gone does nothing.
    const rtl::TObjectId id = rtl::RegisterObject(this);
    QObject::connect(group_, &QButtonGroup::idClicked, group_, [id](int index) {
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            auto* g = Live<TCustomRadioGroup>(id);
            if (!g)
                return;
            // The index is stored before Click, so a handler reads the new choice. The signal
            // comes from clicks and not from setChecked, so SetItemIndex does not end up here.
            g->itemIndex_ = index;
            g->Click();
        });
    });
    SetBounds(0, 0, 185, 105);
}
TCustomRadioGroup::~TCustomRadioGroup() = default;

QAbstractButton* TCustomRadioGroup::ItemButton(int Index) const
{
    return Index >= 0 && Index < int(buttons_.size()) ? buttons_[size_t(Index)] : nullptr;
}

void TCustomRadioGroup::SetItemIndex(int32_t v)
{
    // With 3 items, 7 becomes 2 and -4 becomes -1. An empty group always ends at -1, the value for
    // no choice.
    itemIndex_ = std::clamp(v, -1, SiteCount() - 1);
    if (QAbstractButton* b = ItemButton(itemIndex_)) {
        b->setChecked(true);
        return;
    }
    // No item chosen: every button is unchecked.
    group_->setExclusive(false);
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is off
    // during the loop and comes back on afterwards.
    for (QAbstractButton* b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
}

void TCustomRadioGroup::SetColumns(int32_t v)
{
    // The lower limit of 1 also matters to Arrange, which divides by the column count.
    columns_ = std::clamp(v, 1, 16);
    Arrange();
}

void TCustomRadioGroup::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    TCustomGroupBox::SetBounds(ALeft, ATop, AWidth, AHeight);
    Arrange();
}

void TCustomRadioGroup::Rebuild()
{
    // All buttons are made anew from names_, so that each button's group id equals its item index
    // again; the click handler takes that id as the new ItemIndex.
    for (QAbstractButton* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
    for (size_t i = 0; i < names_.size(); ++i) {
        auto* b = new QRadioButton(ToQString(names_[i]), Box());
        group_->addButton(b, int(i));
        buttons_.push_back(b);
        b->show();
    }
    // New buttons start unchecked, so the choice has to be applied again, after being limited to
    // the items that remain.
    itemIndex_ = std::min(itemIndex_, SiteCount() - 1);
    SetItemIndex(itemIndex_);
    Arrange();
}

// The buttons fill the box below its caption, column by column.
void TCustomRadioGroup::Arrange()
{
    if (buttons_.empty())
        return;
    const int count = int(buttons_.size());
    // Rows are rounded up: 5 items in 2 columns give 3 rows, with items 0 to 2 in the first column
    // and 3 and 4 in the second. At 185 by 105 a column is 86 wide and a row 27 high, so item 4
    // lands at x 94, y 45, and is 84 wide and 24 high.
    const int rows = (count + columns_ - 1) / columns_;
    const int top = 18, left = 8;
    const int colWidth = std::max(1, (Width() - left - 4) / columns_);
    const int rowHeight = std::max(1, (Height() - top - 6) / rows);
    for (int i = 0; i < count; ++i)
        buttons_[size_t(i)]->setGeometry(left + (i / rows) * colWidth, top + (i % rows) * rowHeight, colWidth - 2,
                                         std::min(rowHeight, 24));
}

void TCustomRadioGroup::SitePut(int Index, const std::string& S)
{
    // names_ and buttons_ run in parallel. A changed text alone needs no Rebuild, so button and
    // check mark stay.
    names_[size_t(Index)] = S;
    buttons_[size_t(Index)]->setText(ToQString(S));
}
void TCustomRadioGroup::SiteInsert(int Index, const std::string& S)
{
    if (SiteCount() >= MaxButtons)
        throw rtl::EListError("Too many items in the radio group");
    names_.insert(names_.begin() + Index, S);
    // The chosen item moves along when another is inserted at or before it; -1 never qualifies, so
    // no choice stays no choice.
    if (itemIndex_ >= Index)
        ++itemIndex_;
    Rebuild();
}
void TCustomRadioGroup::SiteDelete(int Index)
{
    names_.erase(names_.begin() + Index);
    // Deleting the chosen item leaves none chosen instead of passing the choice to a neighbour.
    // Click is not called, since the user pressed nothing.
    if (itemIndex_ == Index)
        itemIndex_ = -1;
    else if (itemIndex_ > Index)
        --itemIndex_;
    Rebuild();
}
void TCustomRadioGroup::SiteClear()
{
    names_.clear();
    itemIndex_ = -1;
    Rebuild();
}

// ---- TSplitter ------------------------------------------------------------------------

TSplitter::TSplitter(rtl::TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

void TSplitter::SetBeveled(bool v)
{
    beveled_ = v;
    Invalidate();
}

TControl* TSplitter::Target() const
{
    TWinControl* parent = Parent();
    if (!parent)
        return nullptr;
    // The nearest visible control aligned on the same side that touches
    // the splitter's near edge.
    const TControlRect me = BoundsRect();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        const TControlRect r = c->BoundsRect();
        // The edges must meet exactly: a left-aligned splitter at Left 100 resizes a left-aligned
        // control whose Right is 100. Any alignment other than the four sides matches nothing, and
        // the splitter then cannot be dragged.
        const bool touches = Align() == alLeft     ? r.Right == me.Left
                             : Align() == alRight  ? r.Left == me.Right
                             : Align() == alTop    ? r.Bottom == me.Top
                             : Align() == alBottom ? r.Top == me.Bottom
                                                   : false;
        if (touches)
            return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    TControl* t = Button == mbLeft ? Target() : nullptr;
    if (!t)
        return;
    dragging_ = true;
    // The target is kept by id because it may be freed while the button is held; MouseMove then
    // finds nothing and leaves off.
    target_ = rtl::RegisterObject(t);
    // Screen coordinates are needed because the splitter itself moves during the drag, which would
    // shift positions measured from its own corner.
    const TControlPoint at = ClientToScreen({X, Y});
    downAt_ = Vertical() ? at.X : at.Y;
    startSize_ = Vertical() ? t->Width() : t->Height();
}

void TSplitter::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    TGraphicControl::MouseMove(Shift, X, Y);
    TControl* t = dragging_ ? Live<TControl>(target_) : nullptr;
    if (!t)
        return;
    const TControlPoint at = ClientToScreen({X, Y});
    int32_t delta = (Vertical() ? at.X : at.Y) - downAt_;
    // A control on the right or bottom grows as the mouse moves left or up. On the right, a start
    // width of 120 and a move from 500 to 470 give a delta of 30 and a width of 150.
    if (Align() == alRight || Align() == alBottom)
        delta = -delta;
    // Capping the minimum keeps the lower bound of the clamp from exceeding the upper one, which
    // std::clamp requires.
    const int64_t least = std::min<int64_t>(minSize_, INT32_MAX);
    // The size is always worked out from the one at mouse down, so after being held at the minimum
    // the edge meets the pointer again on the way back. The sum is made in 64 bits so that it
    // cannot overflow before it is clamped.
    const int32_t size = int32_t(std::clamp<int64_t>(int64_t(startSize_) + delta, least, INT32_MAX));
    if (Vertical())
        t->SetWidth(size);
    else
        t->SetHeight(size);
    // The new size takes effect on the neighbours, and on the splitter's own place, only when the
    // parent lays its aligned children out again.
    if (Parent())
        Parent()->Realign();
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    // The drag ends before the inherited handler runs, and the id is taken beforehand, because
    // that handler may free the splitter. OnMoved fires once per drag, on release, even if the
    // pointer never moved.
    const bool moved = std::exchange(dragging_, false);
    const rtl::TObjectId self = rtl::FindLiveId(this);
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (moved && Live<TSplitter>(self))
        FireNotifySlot(OnMoved, this);
}

void TSplitter::Paint()
{
    TCanvas& c = Canvas();
    c.Brush().SetColor(Color());
    c.FillRect({0, 0, Width(), Height()});
    if (!beveled_)
        return;
    TCanvasRect r{0, 0, Width(), Height()};
    // On the default width of 3 the raised frame takes the two outer columns and leaves one column
    // of the face between them.
    Frame3D(c, r, platform::clBtnHighlight, platform::clBtnShadow, 1);
}

} // namespace vcl
