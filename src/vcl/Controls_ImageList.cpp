// Image lists: equal-sized ARGB images cut from bitmaps, with masks, overlays
// and the drag image's state.
#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "rtl/Methods.h"
#include "vcl/Controls.h"

namespace vcl {

namespace {

// Shared failure of the range checks; CheckIndex raises it and the drawing methods do not.
[[noreturn]] void IndexError() { throw EInvalidOperation("Invalid ImageList Index"); }

// Clear reads scan lines as QRgb values, so images must be in a 32-bit format before they reach
// it.
QImage Argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Pixels of Key become transparent.
void Clear(QImage& image, QRgb key)
{
    // Alpha is forced to 255 on both sides of the comparison, so only the colour counts: a half
    // transparent 0x80FF00FF matches the key 0xFFFF00FF and becomes 0.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000u) == (key | 0xFF000000u))
                line[x] = 0;
    }
}

} // namespace

TCustomImageList::TCustomImageList(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

// The setters are used rather than the fields, so that both sizes pass CheckImageSize.
TCustomImageList::TCustomImageList(int32_t AWidth, int32_t AHeight) : rtl::TComponent(nullptr)
{
    SetWidth(AWidth);
    SetHeight(AHeight);
}

TCustomImageList::~TCustomImageList() = default;

// Copies images, overlays and drawing settings, and leaves this list's links and drag state alone.
// A source of another type goes to the base class. QImage shares its pixels until one copy is
// written to, so copying the vector is cheap.
void TCustomImageList::Assign(const rtl::TPersistent& Source)
{
    const auto* other = dynamic_cast<const TCustomImageList*>(&Source);
    if (!other)
        return rtl::TComponent::Assign(Source);
    if (other == this)
        return;
    // The product is taken in 64 bits, since width times height could overflow an int32_t.
    share_.Hold(int64_t(other->width_) * other->height_, int64_t(other->images_.size()));
    width_ = other->width_;
    height_ = other->height_;
    images_ = other->images_;
    overlays_ = other->overlays_;
    BkColor = other->BkColor;
    BlendColor = other->BlendColor;
    DrawingStyle = other->DrawingStyle;
    ImageType = other->ImageType;
    Masked = other->Masked;
    Change();
}

// The images must all have the list's size, so a new width empties the list. The same width
// returns early and keeps the images.
void TCustomImageList::SetWidth(int32_t v)
{
    if (v == width_)
        return;
    // Checked before Clear, so a size that is refused by an exception costs no images.
    CheckImageSize(v, height_);
    Clear();
    width_ = v;
    Change();
}

void TCustomImageList::SetHeight(int32_t v)
{
    if (v == height_)
        return;
    CheckImageSize(width_, v);
    Clear();
    height_ = v;
    Change();
}

// Copies the contents of the list behind the handle; this list does not take over the handle
// itself. A handle that finds no other list changes nothing.
void TCustomImageList::SetHandle(int32_t handle)
{
    if (TCustomImageList* other = FromHandle<TCustomImageList>(handle); other && other != this)
        Assign(*other);
}

// With three images, 0 to 2 are valid; 3 passes only with allowEnd, which InsertPieces uses to
// append.
void TCustomImageList::CheckIndex(int32_t Index, bool allowEnd) const
{
    if (Index < 0 || Index > Count() || (!allowEnd && Index == Count()))
        IndexError();
}

// The reference points into images_, so it must not be kept across a call that adds, removes or
// moves images.
const QImage& TCustomImageList::Image(int32_t Index) const
{
    CheckIndex(Index);
    return images_[size_t(Index)];
}

// Cuts a bitmap from left to right into cells of the list's size. It changes nothing in the list,
// so callers can build the pieces first and still fail without loss.
std::vector<QImage> TCustomImageList::Pieces(TBitmap* Image, TBitmap* Mask) const
{
    if (!Image)
        throw EInvalidOperation("Invalid image");
    const QImage source = Argb(Image->Image());
    QImage mask;
    // The mask lines up with the source strip. Grey 128 and above cuts a pixel out and 127 and
    // below keeps it; pixels beyond the mask's edges are kept.
    if (Mask)
        mask = Mask->Image().convertToFormat(QImage::Format_RGB32);
    // A 50 pixel wide bitmap in a list of width 16 gives 50 / 16 = 3 pieces and drops the last 2
    // columns. A bitmap narrower than one cell still gives one piece, and the inner max keeps a
    // zero width from dividing.
    const int n = std::max(1, source.width() / std::max(width_, 1));
    if (n > MaxImages)
        throw EInvalidOperation("Too many images");
    std::vector<QImage> pieces;
    for (int i = 0; i < n; ++i) {
        QImage piece(width_, height_, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and a small source does not cover the whole cell,
        // so the rest must be made transparent first.
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        // Source mode copies the alpha values as they are instead of blending them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, source, i * width_, 0, width_, height_);
        // The painter must let go of the image before its pixels are set and it is moved away.
        p.end();
        // A white mask pixel leaves its pixel out.
        if (!mask.isNull())
            for (int y = 0; y < height_ && y < mask.height(); ++y)
                for (int x = 0; x < width_ && i * width_ + x < mask.width(); ++x)
                    if (qGray(mask.pixel(i * width_ + x, y)) > 127)
                        piece.setPixel(x, y, 0);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<QImage> TCustomImageList::PiecesMasked(TBitmap* Image, TColor MaskColor) const
{
    std::vector<QImage> pieces = Pieces(Image, nullptr);
    // clNone means that no colour is to be made transparent.
    if (MaskColor != platform::clNone) {
        const QRgb key = platform::ColorToQColor(MaskColor).rgb();
        // The qualified name is needed, as the member Clear hides the free function here.
        for (QImage& piece : pieces)
            vcl::Clear(piece, key);
    }
    return pieces;
}

// An icon is scaled to one whole cell, not cut into several. The aspect ratio is ignored so that
// the result fills the cell exactly.
QImage TCustomImageList::IconPiece(TIcon* Image) const
{
    if (!Image || Image->Empty())
        throw EInvalidOperation("Invalid image");
    return Argb(Image->Image()).scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The adding and inserting methods and FileLoad all end here. The index and the total are checked
// before images_ is touched, and listeners are told last, when the list is consistent again.
void TCustomImageList::InsertPieces(int32_t Index, std::vector<QImage> pieces)
{
    CheckIndex(Index, true);
    const int64_t count = int64_t(images_.size()) + int64_t(pieces.size());
    if (count > MaxImages)
        throw EInvalidOperation("Too many images");
    share_.Hold(int64_t(width_) * height_, count);
    images_.insert(images_.begin() + Index, std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    Change();
}

int32_t TCustomImageList::Add(TBitmap* Image, TBitmap* Mask)
{
    // Read before the insertion, because the old count is the index of the first new image; a wide
    // strip may add several.
    const int32_t first = Count();
    InsertPieces(first, Pieces(Image, Mask));
    return first;
}

int32_t TCustomImageList::AddIcon(TIcon* Image)
{
    const int32_t first = Count();
    InsertPieces(first, {IconPiece(Image)});
    return first;
}

void TCustomImageList::AddImages(const TCustomImageList* Value)
{
    if (!Value || Value == this)
        return;
    std::vector<QImage> pieces;
    // The other list may have another cell size, so its images are scaled to this one's without
    // keeping their proportions.
    for (const QImage& image : Value->images_)
        pieces.push_back(image.scaled(width_, height_));
    InsertPieces(Count(), std::move(pieces));
}

int32_t TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor)
{
    const int32_t first = Count();
    InsertPieces(first, PiecesMasked(Image, MaskColor));
    return first;
}

// Overlays hold image indexes, so they are reset to -1 together with the images. An empty list
// returns without a notification.
void TCustomImageList::Clear()
{
    if (images_.empty())
        return;
    images_.clear();
    overlays_.fill(-1);
    share_.Hold(0, 0);
    Change();
}

void TCustomImageList::Delete(int32_t Index)
{
    CheckIndex(Index);
    images_.erase(images_.begin() + Index);
    // Overlay indexes follow their images: after Delete(2), an overlay at 2 becomes -1, one at 5
    // becomes 4 and one at 1 stays.
    for (int32_t& o : overlays_)
        o = o == Index ? -1 : o > Index ? o - 1 : o;
    share_.Hold(int64_t(width_) * height_, Count());
    Change();
}

void TCustomImageList::Insert(int32_t Index, TBitmap* Image, TBitmap* Mask) { InsertPieces(Index, Pieces(Image, Mask)); }
void TCustomImageList::InsertIcon(int32_t Index, TIcon* Image) { InsertPieces(Index, {IconPiece(Image)}); }
void TCustomImageList::InsertMasked(int32_t Index, TBitmap* Image, TColor MaskColor)
{
    InsertPieces(Index, PiecesMasked(Image, MaskColor));
}

// NewIndex is the image's final position. Moving 0 to 2 in A B C D first leaves B C D and then
// gives B C A D.
void TCustomImageList::Move(int32_t CurIndex, int32_t NewIndex)
{
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    if (CurIndex == NewIndex)
        return;
    QImage image = std::move(images_[size_t(CurIndex)]);
    images_.erase(images_.begin() + CurIndex);
    images_.insert(images_.begin() + NewIndex, std::move(image));
    Change();
}

// Only the first piece of the bitmap is used. The count stays the same, so share_ needs no update.
void TCustomImageList::Replace(int32_t Index, TBitmap* Image, TBitmap* Mask)
{
    CheckIndex(Index);
    images_[size_t(Index)] = Pieces(Image, Mask).front();
    Change();
}

void TCustomImageList::ReplaceIcon(int32_t Index, TIcon* Image)
{
    CheckIndex(Index);
    images_[size_t(Index)] = IconPiece(Image);
    Change();
}

void TCustomImageList::ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor)
{
    CheckIndex(Index);
    images_[size_t(Index)] = PiecesMasked(NewImage, MaskColor).front();
    Change();
}

// A bad index draws nothing rather than throwing; DrawOverlay relies on this for overlay slots
// that are still -1.
void TCustomImageList::Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TIcon icon;
    icon.SetImage(images_[size_t(Index)]);
    Canvas.Draw(X, Y, &icon);
}

void TCustomImageList::DrawOverlay(TCanvas& Canvas, int32_t X, int32_t Y, int32_t ImageIndex, int32_t Overlay)
{
    Draw(Canvas, X, Y, ImageIndex);
    if (Overlay >= 0 && Overlay < int32_t(overlays_.size()))
        Draw(Canvas, X, Y, overlays_[size_t(Overlay)]);
}

// Ties an overlay slot to an image of this list. A slot or image out of range gives false and
// changes nothing.
bool TCustomImageList::Overlay(int32_t ImageIndex, int32_t Overlay)
{
    if (Overlay < 0 || Overlay >= int32_t(overlays_.size()) || ImageIndex < 0 || ImageIndex >= Count())
        return false;
    overlays_[size_t(Overlay)] = ImageIndex;
    return true;
}

bool TCustomImageList::FileLoad(int32_t ResType, const std::string& Name, TColor MaskColor)
{
    if (ResType != rtBitmap)
        return false;
    TBitmap bitmap;
    try {
        bitmap.LoadFromFile(Name);
    } catch (const rtl::Exception&) {
        // Only loading errors become false. Errors from cutting the pieces reach the caller.
        return false;
    }
    // The pieces are made before the old images go, so a failure here keeps them. The fields are
    // then emptied directly, not through Clear, so listeners hear of one change only.
    std::vector<QImage> pieces = PiecesMasked(&bitmap, MaskColor);
    images_.clear();
    overlays_.fill(-1);
    InsertPieces(0, std::move(pieces));
    return true;
}

void TCustomImageList::GetBitmap(int32_t Index, TBitmap& Image) const
{
    if (Index < 0 || Index >= Count())
        return;
    QImage opaque(width_, height_, QImage::Format_RGB32);
    // The result has no alpha, so transparent parts show BkColor, or white when it is clNone.
    opaque.fill(platform::ColorToQColor(BkColor == platform::clNone ? platform::clWhite : BkColor));
    QPainter p(&opaque);
    p.drawImage(0, 0, images_[size_t(Index)]);
    p.end();
    // The target's own pixel format is passed back in, so that the call asks for no other format.
    Image.SetImage(opaque, Image.PixelFormat());
}

void TCustomImageList::GetIcon(int32_t Index, TIcon& Image) const
{
    if (Index >= 0 && Index < Count())
        Image.SetImage(images_[size_t(Index)]);
}

// Lays the images out in one row: with a width of 16, pixel (2, 5) of image 1 lands at (18, 5).
// The mask is white where alpha is 0 and black elsewhere; the picture stays black where alpha is
// 0.
TBitmap& TCustomImageList::Strip(bool masks)
{
    if (!strip_)
        strip_ = std::make_unique<TBitmap>();
    // At least one pixel wide, since an empty list would otherwise give a null image.
    QImage all(std::max(1, width_ * Count()), height_, QImage::Format_RGB32);
    all.fill(masks ? Qt::white : Qt::black);
    for (int i = 0; i < Count(); ++i)
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const QRgb px = images_[size_t(i)].pixel(x, y);
                if (masks)
                    all.setPixel(i * width_ + x, y, qAlpha(px) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                else if (qAlpha(px))
                    all.setPixel(i * width_ + x, y, px | 0xFF000000u);
            }
    strip_->SetImage(all, pf24bit);
    return *strip_;
}

int32_t TCustomImageList::GetImageBitmap() { return Strip(false).Handle(); }
int32_t TCustomImageList::GetMaskBitmap() { return Strip(true).Handle(); }

// Ids are stored instead of pointers, so a link freed without unregistering leaves no dangling
// pointer. A second registration of the same link adds nothing.
void TCustomImageList::RegisterChanges(TChangeLink* Value)
{
    if (!Value)
        return;
    const rtl::TObjectId id = rtl::RegisterObject(Value);
    if (std::find(links_.begin(), links_.end(), id) == links_.end())
        links_.push_back(id);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value)
{
    const rtl::TObjectId id = rtl::FindLiveId(Value);
    links_.erase(std::remove(links_.begin(), links_.end(), id), links_.end());
}

// Tells OnChange first, then the method object, then the links. The id taken at the start lets the
// code find out after a handler whether the list still exists.
void TCustomImageList::Change()
{
    const rtl::TObjectId self = rtl::RegisterObject(this);
    if (OnChange)
        OnChange(this);
    if (rtl::FindObject(self) != this)
        return;
    if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(OnChangeMethod()))
        m->Notify(this);
    // Links freed meanwhile drop out; each handler may free the list itself.
    for (const rtl::TObjectId link : std::vector<rtl::TObjectId>(links_)) {
        // The loop runs over a copy of links_, since a handler may register or unregister links
        // while it runs.
        if (rtl::FindObject(self) != this)
            return;
        if (auto* l = dynamic_cast<TChangeLink*>(rtl::FindObject(link)); l && l->OnChange)
            l->OnChange(this);
    }
}

bool TCustomImageList::SetDragImage(int32_t Index, int32_t HotSpotX, int32_t HotSpotY)
{
    if (Index < 0 || Index >= Count())
        return false;
    dragIndex_ = Index;
    hotX_ = HotSpotX;
    hotY_ = HotSpotY;
    return true;
}

// A drag image that no longer exists falls back to image 0: index 4 in a list cut down to 3 images
// becomes 0. An empty list cannot start a drag.
bool TCustomImageList::BeginDrag(int32_t, int32_t X, int32_t Y)
{
    if (dragIndex_ < 0 || dragIndex_ >= Count())
        dragIndex_ = Count() > 0 ? 0 : -1;
    if (dragIndex_ < 0)
        return false;
    dragging_ = true;
    dragX_ = X;
    dragY_ = Y;
    return true;
}

// Works only between BeginDrag and EndDrag, as DragMove does.
bool TCustomImageList::DragLock(int32_t Window, int32_t XPos, int32_t YPos)
{
    if (!dragging_)
        return false;
    dragLocked_ = Window;
    dragX_ = XPos;
    dragY_ = YPos;
    dragShown_ = true;
    return true;
}

bool TCustomImageList::DragMove(int32_t X, int32_t Y)
{
    if (!dragging_)
        return false;
    dragX_ = X;
    dragY_ = Y;
    return true;
}

// The chosen image and hot spot are kept, so the next BeginDrag uses them again.
bool TCustomImageList::EndDrag()
{
    if (!dragging_)
        return false;
    dragging_ = false;
    dragShown_ = false;
    dragLocked_ = 0;
    return true;
}

// Puts the state image left of the item image, both at the top: 13x13 and 16x16 give 29x16. A null
// image has no width, so the other one stands alone.
QIcon StateAndImage(const QImage& State, const QImage& Image)
{
    if (State.isNull() && Image.isNull())
        return {};
    QImage both(State.width() + Image.width(), std::max(State.height(), Image.height()),
                QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawImage(0, 0, State);
    p.drawImage(State.width(), 0, Image);
    p.end();
    // Selected items show the images as they are, not tinted.
    const QPixmap pixmap = QPixmap::fromImage(both);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

// ---- TImageListLink ----------------------------------------------------------------

TImageListLink::TImageListLink(std::function<void()> Changed)
    : link_(std::make_unique<TChangeLink>()), changed_(std::move(Changed))
{
    // Capturing this is enough, because link_ belongs to this object.
    link_->OnChange = [this](rtl::TObject*) {
        if (changed_)
            changed_();
    };
}

// The list may have been freed first; List then gives null and there is nothing to unregister
// from.
TImageListLink::~TImageListLink()
{
    if (TCustomImageList* l = List())
        l->UnRegisterChanges(link_.get());
}

TCustomImageList* TImageListLink::List() const { return dynamic_cast<TCustomImageList*>(rtl::FindObject(list_)); }

// The old list is left before the new one is joined, so the link is never in two lists. The
// parameter hides the method List, hence this->List(). changed_ runs even for null or the same
// list.
void TImageListLink::Set(TCustomImageList* List)
{
    if (TCustomImageList* old = this->List())
        old->UnRegisterChanges(link_.get());
    list_ = List ? rtl::RegisterObject(List) : 0;
    if (List)
        List->RegisterChanges(link_.get());
    if (changed_)
        changed_();
}

// Checks the index itself, because the list's Image would throw; a missing list or image gives a
// null QImage.
QImage TImageListLink::Image(int32_t Index) const
{
    const TCustomImageList* l = List();
    return l && Index >= 0 && Index < l->Count() ? l->Image(Index) : QImage();
}

} // namespace vcl
