/*
 * Draws for scripts with Qt: fonts, pens and brushes hold plain settings, which a canvas turns
 * into QPainter state at each call, and bitmaps, icons and metafiles hold the pictures. A canvas
 * opens a painter at the first drawing call and leaves it open, so code that reads or replaces the
 * pixels must first end it through Image() or EndPainting(). During a widget's paint event the
 * calls go to the event's painter instead. Bitmaps and icons check their size and take a share of
 * one program-wide pixel total before a new image is stored. Handles are ids of registered
 * objects.
 */
#include "vcl/Graphics.h"

#include <QBitmap>
#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "script/RAI2Errors.h"

namespace vcl {

using platform::ColorToRGB;

// Call it before making an image from numbers a script or a file supplies. The sides are tested
// first and the test stops at the first failure, so the product is formed from sides within
// MaxImageSide. Zero is allowed and means an empty image.
void CheckImageSize(int64_t width, int64_t height)
{
    if (width < 0 || height < 0 || width > MaxImageSide || height > MaxImageSide ||
        width * height > MaxImagePixels)
        throw EInvalidGraphicOperation("Image size " + rtl::IntToStr(width) + " x " + rtl::IntToStr(height) +
                                       " is too large");
}

namespace {
// The sum of held_ over the living TPixelShare objects. It is a plain variable without a lock, so
// pictures must be made, resized and freed on one thread.
int64_t LivePixels = 0;
}

TPixelShare::~TPixelShare() { LivePixels -= held_; }

// Replaces this share and does not add to it: the old share is taken off before the test. With
// 1000 pixels in use, 400 of them held here, asking for 500 tests 1100. A refusal changes neither
// number, so the old image stays counted. The sides must have passed CheckImageSize, and 0 x 0
// gives the share back.
void TPixelShare::Hold(int64_t width, int64_t height)
{
    const int64_t pixels = width * height;
    if (LivePixels - held_ + pixels > MaxLivePixels)
        throw EInvalidGraphicOperation("Images in use leave no room for " + rtl::IntToStr(width) + " x " +
                                       rtl::IntToStr(height) + " more pixels");
    LivePixels += pixels - held_;
    held_ = pixels;
}

int64_t TPixelShare::InUse() { return LivePixels; }

// The const_cast is there because the registry takes a mutable pointer. No owner is named, unlike
// in NewHandle, which registers its object as the script's.
int32_t HandleOf(const rtl::TObject* obj) { return rtl::RegisterObject(const_cast<rtl::TObject*>(obj)); }

namespace {

// ColorToRGB comes first, since a TColor may name a system colour rather than hold red, green and
// blue. The result is opaque, so its rgb() has alpha 255; the pixel comparisons below count on
// that.
QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(platform::GetRValue(rgb), platform::GetGValue(rgb), platform::GetBValue(rgb));
}
TColor FromQRgb(QRgb c) { return platform::RGB(qRed(c), qGreen(c), qBlue(c)); }

// Both ends are allowed. Setters pass a script's number through here before casting it to an
// enumeration, because several of those values later index a table without another check.
int32_t Ordinal(int32_t v, int32_t last)
{
    if (v < 0 || v > last)
        RaiseRangeError();
    return v;
}

// Right and Bottom lie just outside a TCanvasRect, while a QRect built from two points includes
// both. So 0, 0, 10, 5 becomes the points (0, 0) and (9, 4), 10 wide and 5 high. Equal edges give
// an empty QRect.
QRect ToQRect(const TCanvasRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

// Takes everything from the stream's position to its end. The limit is tested before memory is
// taken, and a position beyond the end counts as no data.
QByteArray ReadRest(rtl::TStream& stream)
{
    const int64_t rest = stream.Size() - stream.Position();
    if (rest > MaxPictureBytes)
        throw EInvalidGraphic("Picture data is too large");
    QByteArray data(qsizetype(std::max<int64_t>(rest, 0)), '\0');
    stream.ReadBuffer(data.data(), data.size());
    return data;
}

QImage ReadImage(const QByteArray& data, const char* format, const char* what)
{
    QBuffer buffer;
    // The data must be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size comes from the picture's header, so a huge picture is refused before its pixels are
    // decoded. Where the format handler cannot tell the size, the check is left to the SetImage
    // that receives the result.
    const QSize size = reader.size();
    if (size.isValid())
        CheckImageSize(size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(std::string(what) + " image is not valid");
    return image;
}

void WriteImage(rtl::TStream& stream, const QImage& image, const char* format)
{
    // The picture is encoded in memory first, so an encoder failure raises before a byte has
    // reached the stream.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw EInvalidGraphic("Cannot write the image: " + writer.errorString().toStdString());
    stream.WriteBuffer(data.constData(), data.size());
}

// The id of a new object of the calling script's, holding Obj.
int32_t NewHandle(std::unique_ptr<rtl::TObject> obj)
{
    // The pointer is let go only after registering, so the object is still freed if registering
    // throws. From then on it belongs to the script.
    const int32_t id = rtl::RegisterObject(obj.get(), rtl::TObjectOwner::Script);
    obj.release();
    return id;
}

} // namespace

// ---- drawing objects ---------------------------------------------------------------

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

TFont::TFont() = default;

// The fields are copied directly and not through the setters, so OnChange runs once, when the font
// is complete. OnChange itself is not copied. A source that is no font is left to the base class.
void TFont::Assign(const rtl::TPersistent& Source)
{
    const auto* f = dynamic_cast<const TFont*>(&Source);
    if (!f)
        return TGraphicsObject::Assign(Source);
    name_ = f->name_;
    height_ = f->height_;
    pixelsPerInch_ = f->pixelsPerInch_;
    charset_ = f->charset_;
    color_ = f->color_;
    pitch_ = f->pitch_;
    style_ = f->style_;
    Changed();
}

// Copies the settings of the font the number stands for; the two are not linked afterwards. A
// number that gives no font, or this font's own, changes nothing.
void TFont::SetHandle(int32_t handle)
{
    if (TFont* f = FromHandle<TFont>(handle); f && f != this)
        Assign(*f);
}
// Zero must be refused because Size() divides by this value. Height stays as it is, so Size
// changes with it: height -13 is size 10 at 96 pixels per inch and size 8 at 120.
void TFont::SetPixelsPerInch(int32_t v)
{
    if (v <= 0 || v > 10000)
        RaiseRangeError();
    pixelsPerInch_ = v;
}
void TFont::SetCharset(int32_t v)
{
    charset_ = uint8_t(Ordinal(v, 255));
    Changed();
}
void TFont::SetColor(TColor v)
{
    color_ = v;
    Changed();
}
namespace {
// A * B / C rounded to the nearest, as the library's MulDiv.
int32_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    // Integer division cuts towards zero, so half the divisor is first added away from zero. For
    // 10 * 96 / 72 that is (960 + 36) / 72 = 13. The product is taken in 64 bits, and c must be
    // positive.
    const int64_t n = a * b;
    return int32_t((n >= 0 ? n + c / 2 : n - c / 2) / c);
}
} // namespace

// Size and Height have opposite signs: a positive size is a negative height. Height is the stored
// value, and Size is worked out from it at each call, so a size may come back rounded.
int32_t TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }
void TFont::SetSize(int32_t v)
{
    // Either way no character is taller than a large bitmap.
    if (v < -16384 || v > 16384)
        RaiseRangeError();
    // SetHeight tests the converted value again: size 16384 at 96 pixels per inch would be height
    // -21845 and is refused there. It also stores the height and notifies.
    SetHeight(-MulDiv(v, pixelsPerInch_, 72));
}
void TFont::SetHeight(int32_t v)
{
    if (v < -16384 || v > 16384)
        RaiseRangeError();
    height_ = v;
    Changed();
}
void TFont::SetName(const std::string& v)
{
    name_ = v;
    Changed();
}
void TFont::SetPitch(int32_t v)
{
    pitch_ = TFontPitch(Ordinal(v, fpFixed));
    Changed();
}
void TFont::SetStyle(uint32_t v)
{
    // Bits beyond the four styles are dropped without an error, unlike the numbers that go through
    // Ordinal.
    style_ = v & 0xF;
    Changed();
}

QFont TFont::ToQFont() const
{
    QFont f(rtl::ToQString(name_));
    // The sign of the height is dropped, so -13 and 13 both give 13 pixels. QFont wants a size
    // above zero, which is why height 0 becomes 1.
    f.setPixelSize(std::max(1, std::abs(height_)));
    f.setBold(style_ & (1u << fsBold));
    f.setItalic(style_ & (1u << fsItalic));
    f.setUnderline(style_ & (1u << fsUnderline));
    f.setStrikeOut(style_ & (1u << fsStrikeOut));
    if (pitch_ != fpDefault)
        f.setFixedPitch(pitch_ == fpFixed);
    // Without smoothing the glyphs bring no blended edge colours into the picture.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Accessors of ordinal published properties: the getter and setter of C.
template <class C, auto Get>
void GetOrdinal(const rtl::TObject* self, rtl::TPropValue& v)
{
    v.Ordinal = int64_t((static_cast<const C*>(self)->*Get)());
}
template <class C, auto Set>
void SetOrdinal(rtl::TObject* self, const rtl::TPropValue& v)
{
    (static_cast<C*>(self)->*Set)(int32_t(v.Ordinal));
}

rtl::TPropertyTable TFont::PublishedProperties()
{
    using rtl::TTypeKind;
    static const rtl::TPropInfo props[] = {
        {"Charset", TTypeKind::tkInteger, "TFontCharset", GetOrdinal<TFont, &TFont::Charset>,
         SetOrdinal<TFont, &TFont::SetCharset>},
        {"Color", TTypeKind::tkInteger, "TColor", GetOrdinal<TFont, &TFont::Color>, SetOrdinal<TFont, &TFont::SetColor>},
        {"Height", TTypeKind::tkInteger, "Integer", GetOrdinal<TFont, &TFont::Height>,
         SetOrdinal<TFont, &TFont::SetHeight>},
        {"Name", TTypeKind::tkLString, "TFontName",
         [](const rtl::TObject* s, rtl::TPropValue& v) { v.Text = static_cast<const TFont*>(s)->Name(); },
         [](rtl::TObject* s, const rtl::TPropValue& v) { static_cast<TFont*>(s)->SetName(v.Text); }},
        {"Pitch", TTypeKind::tkEnumeration, "TFontPitch", GetOrdinal<TFont, &TFont::Pitch>,
         SetOrdinal<TFont, &TFont::SetPitch>},
        // Height holds it: streams carry Height alone.
        {"Size", TTypeKind::tkInteger, "Integer", GetOrdinal<TFont, &TFont::Size>, SetOrdinal<TFont, &TFont::SetSize>,
         false},
        {"Style", TTypeKind::tkSet, "TFontStyles", GetOrdinal<TFont, &TFont::Style>,
         SetOrdinal<TFont, &TFont::SetStyle>},
    };
    return props;
}

void TPen::Assign(const rtl::TPersistent& Source)
{
    const auto* p = dynamic_cast<const TPen*>(&Source);
    if (!p)
        return TGraphicsObject::Assign(Source);
    color_ = p->color_;
    width_ = p->width_;
    mode_ = p->mode_;
    style_ = p->style_;
    Changed();
}
void TPen::SetHandle(int32_t handle)
{
    if (TPen* p = FromHandle<TPen>(handle); p && p != this)
        Assign(*p);
}
void TPen::SetColor(TColor v)
{
    color_ = v;
    Changed();
}
// A negative width becomes 0, while one above 4096 raises. Widths 0 and 1 are drawn alike, as a
// line one pixel wide.
void TPen::SetWidth(int32_t v)
{
    if (v > 4096)
        RaiseRangeError();
    width_ = std::max(v, 0);
    Changed();
}
// The range check guards the table in TCanvas::Prepare, which is indexed by the mode directly.
// SetStyle below does the same for the table of pen styles.
void TPen::SetMode(int32_t v)
{
    mode_ = TPenMode(Ordinal(v, pmNotXor));
    Changed();
}
void TPen::SetStyle(int32_t v)
{
    style_ = TPenStyle(Ordinal(v, psInsideFrame));
    Changed();
}

rtl::TPropertyTable TPen::PublishedProperties()
{
    using rtl::TTypeKind;
    static const rtl::TPropInfo props[] = {
        {"Color", TTypeKind::tkInteger, "TColor", GetOrdinal<TPen, &TPen::Color>, SetOrdinal<TPen, &TPen::SetColor>},
        {"Mode", TTypeKind::tkEnumeration, "TPenMode", GetOrdinal<TPen, &TPen::Mode>, SetOrdinal<TPen, &TPen::SetMode>},
        {"Style", TTypeKind::tkEnumeration, "TPenStyle", GetOrdinal<TPen, &TPen::Style>,
         SetOrdinal<TPen, &TPen::SetStyle>},
        {"Width", TTypeKind::tkInteger, "Integer", GetOrdinal<TPen, &TPen::Width>, SetOrdinal<TPen, &TPen::SetWidth>},
    };
    return props;
}

// The pattern bitmap is held by handle, so both brushes then use the same bitmap and later drawing
// on it shows in both.
void TBrush::Assign(const rtl::TPersistent& Source)
{
    const auto* b = dynamic_cast<const TBrush*>(&Source);
    if (!b)
        return TGraphicsObject::Assign(Source);
    color_ = b->color_;
    style_ = b->style_;
    bitmap_ = b->bitmap_;
    Changed();
}
void TBrush::SetHandle(int32_t handle)
{
    if (TBrush* b = FromHandle<TBrush>(handle); b && b != this)
        Assign(*b);
}
void TBrush::SetColor(TColor v)
{
    color_ = v;
    // A clear brush paints nothing, so choosing a colour makes it solid. Code that wants a clear
    // brush must set the style after the colour.
    if (style_ == bsClear)
        style_ = bsSolid;
    Changed();
}
void TBrush::SetStyle(int32_t v)
{
    style_ = TBrushStyle(Ordinal(v, bsDiagCross));
    Changed();
}
// Looked up at each call, so a bitmap freed in the meantime gives nullptr and the brush falls back
// to its colour and style.
TBitmap* TBrush::Bitmap() const { return FromHandle<TBitmap>(bitmap_); }
void TBrush::SetBitmap(TBitmap* v)
{
    bitmap_ = v ? HandleOf(v) : 0;
    Changed();
}

// A pattern bitmap that is not empty wins over colour and style, even over bsClear. The styles
// table follows the order of TBrushStyle, and SetStyle keeps the index inside it.
QBrush TBrush::ToQBrush() const
{
    if (TBitmap* b = Bitmap(); b && !b->Empty())
        return QBrush(b->Picture());
    static constexpr Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,
                                                Qt::VerPattern,   Qt::FDiagPattern, Qt::BDiagPattern,
                                                Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(ToQColor(color_), styles[style_]);
}

rtl::TPropertyTable TBrush::PublishedProperties()
{
    using rtl::TTypeKind;
    static const rtl::TPropInfo props[] = {
        {"Color", TTypeKind::tkInteger, "TColor", GetOrdinal<TBrush, &TBrush::Color>,
         SetOrdinal<TBrush, &TBrush::SetColor>},
        {"Style", TTypeKind::tkEnumeration, "TBrushStyle", GetOrdinal<TBrush, &TBrush::Style>,
         SetOrdinal<TBrush, &TBrush::SetStyle>},
    };
    return props;
}

// ---- the canvas ----------------------------------------------------------------------

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>())
{
    // A changed drawing object takes effect at the next call: each call
    // sets the painter up afresh.
}

TCanvas::~TCanvas() { EndPainting(); }

// Gives the canvas that really holds the painter: this one, unless SetHandle named another.
// nullptr means that the other canvas has gone or is redirected itself, and the drawing calls then
// raise.
TCanvas* TCanvas::Target()
{
    if (!target_)
        return this;
    TCanvas* t = FromHandle<TCanvas>(target_);
    // A chain of handles is followed one step only, so it cannot loop.
    return t && !t->target_ ? t : nullptr;
}

void TCanvas::NoDrawing() const { throw EInvalidGraphicOperation("Canvas does not allow drawing"); }

// Gives the painter to draw with and opens one if needed. A paint event's painter comes first. A
// painter of the canvas's own is ended when the device has changed size, because Device() would
// replace the image under it. The painter belongs to the target, while pen, brush and font are
// still taken from this canvas.
QPainter& TCanvas::Painter()
{
    TCanvas* t = Target();
    if (!t)
        NoDrawing();
    if (t->event_)
        return *t->event_;
    if (t->own_ && t->DeviceResized())
        t->EndPainting();
    if (!t->own_) {
        QImage* device = t->Device();
        if (!device || device->isNull())
            NoDrawing();
        t->own_ = std::make_unique<QPainter>(device);
        t->Fresh(*t->own_);
    }
    return *t->own_;
}

// Ends the batch of calls since the painter was opened, so Drawn() reports once for all of them.
// own_ is cleared before Drawn(), because that may run a change handler which draws on this canvas
// again.
void TCanvas::EndPainting()
{
    if (own_) {
        own_->end();
        own_.reset();
        Drawn();
    }
}

// Direct access to the pixels. The target's painter is ended first, so the image holds all drawing
// so far and nothing else paints on it. The next drawing call opens a new painter, so mixing pixel
// access and drawing costs a reopening each time.
QImage* TCanvas::Image()
{
    TCanvas* t = Target();
    if (!t)
        return nullptr;
    t->EndPainting();
    QImage* device = t->Device();
    return device && !device->isNull() ? device : nullptr;
}

// Drawing goes to this painter until EndPaintEvent. It is borrowed, so it must live until then.
// The canvas's own painter is ended first, and Fresh makes Prepare forget what it had set
// elsewhere.
void TCanvas::BeginPaintEvent(QPainter* painter)
{
    EndPainting();
    event_ = painter;
    if (painter)
        Fresh(*painter);
}
void TCanvas::EndPaintEvent() { event_ = nullptr; }

// From here on drawing goes to the canvas the number stands for; nothing is copied. An unknown
// number, or this canvas's own, ends the redirection. The number is kept and not the pointer, so
// Target() notices when the other canvas has gone.
void TCanvas::SetHandle(int32_t handle)
{
    EndPainting();
    TCanvas* t = FromHandle<TCanvas>(handle);
    target_ = t && t != this ? handle : 0;
}

void TCanvas::Unlock()
{
    if (lockCount_ > 0)
        --lockCount_;
}
// The lock is a counter and not a mutex: nobody waits, and a second try fails even for the code
// that holds it. Unlock ignores calls beyond the number of locks.
bool TCanvas::TryLock()
{
    if (lockCount_ != 0)
        return false;
    Lock();
    return true;
}

// Translates a copy mode to the Qt mode that combines source and destination bits. The painter is
// changed after the switch, so an unsupported mode leaves it as it was; What names the calling
// operation in that error.
void TCanvas::SetRasterMode(QPainter& p, int32_t mode, const char* what)
{
    using M = QPainter::CompositionMode;
    M m;
    switch (mode) {
    case cmSrcCopy: m = M::CompositionMode_Source; break;
    case cmSrcPaint: m = M::RasterOp_SourceOrDestination; break;
    case cmSrcAnd: m = M::RasterOp_SourceAndDestination; break;
    case cmSrcInvert: m = M::RasterOp_SourceXorDestination; break;
    case cmSrcErase: m = M::RasterOp_SourceAndNotDestination; break;
    case cmNotSrcCopy: m = M::RasterOp_NotSource; break;
    case cmNotSrcErase: m = M::RasterOp_NotSourceAndNotDestination; break;
    case cmMergePaint: m = M::RasterOp_NotSourceOrDestination; break;
    case cmDstInvert: m = M::RasterOp_NotDestination; break;
    case cmBlackness: m = M::RasterOp_ClearDestination; break;
    case cmWhiteness: m = M::RasterOp_SetDestination; break;
    default: {
        // The modes that combine the brush's pattern with the source.
        const char* name = mode == cmMergeCopy  ? "cmMergeCopy"
                           : mode == cmPatCopy  ? "cmPatCopy"
                           : mode == cmPatPaint ? "cmPatPaint"
                           : mode == cmPatInvert ? "cmPatInvert"
                                                 : nullptr;
        RaiseNotImplemented(std::string(what) + " with CopyMode " +
                            (name ? std::string(name) : "$" + rtl::IntToHex(uint32_t(mode), 8)));
    }
    }
    p.setCompositionMode(m);
}

namespace {
// Shared by all canvases, so each painter setup gets a number of its own.
uint64_t LastPainterSerial = 0;
}

void TCanvas::Fresh(QPainter& p)
{
    // Hard edges and a pattern origin at the device's corner hold for all drawing with this
    // painter. The new serial tells Prepare that nothing it remembers applies to it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrushOrigin(0, 0);
    painterSerial_ = ++LastPainterSerial;
}

// Sets the painter up from this canvas's pen and brush. The mode is set at each call, pen and
// brush only where they differ from what this canvas last set on the same painter. It needs a
// living target, so call Painter() first. A caller that wants another composition mode must set it
// afterwards.
void TCanvas::Prepare(QPainter& p, bool withPen, bool withBrush)
{
    TCanvas* t = Target();
    if (preparedSerial_ != t->painterSerial_) {
        preparedSerial_ = t->painterSerial_;
        penKey_ = {};
        brushKey_ = {};
        // No real style is -1, so the first comparison fails and pen and brush are both set. An
        // empty key would equal the one for no pen, and the new painter would keep its default
        // pen.
        penKey_.Style = -1;
        brushKey_.Style = -1;
    }
    using M = QPainter::CompositionMode;
    // Sixteen modes in the order of TPenMode, which indexes the table. The mode belongs to the
    // whole painter, so it affects filled areas as well as lines.
    static constexpr M modes[] = {
        M::RasterOp_ClearDestination,          M::RasterOp_SetDestination,
        M::CompositionMode_Destination,        M::RasterOp_NotDestination,
        M::CompositionMode_SourceOver,         M::RasterOp_NotSource,
        M::RasterOp_SourceOrNotDestination,    M::RasterOp_SourceAndNotDestination,
        M::RasterOp_NotSourceOrDestination,    M::RasterOp_NotSourceAndDestination,
        M::RasterOp_SourceOrDestination,       M::RasterOp_NotSourceAndNotDestination,
        M::RasterOp_SourceAndDestination,      M::RasterOp_NotSourceOrNotDestination,
        M::RasterOp_SourceXorDestination,      M::RasterOp_NotSourceXorDestination,
    };
    p.setCompositionMode(modes[pen_->Mode()]);
    const bool penOn = withPen && pen_->Style() != psClear;
    // With the pen off the other fields are zero, so changing the colour of an unused pen sets
    // nothing anew. A psClear pen counts as off.
    const PenKey pk{penOn, penOn ? pen_->Color() : 0, penOn ? pen_->Width() : 0, penOn ? pen_->Style() : 0};
    if (pk == penKey_) {
    } else if (penOn) {
        // In the order of TPenStyle. The last entry, psInsideFrame, is drawn solid here, and
        // Rectangle moves the line inwards itself.
        static constexpr Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine,       Qt::DotLine,
                                                  Qt::DashDotLine,    Qt::DashDotDotLine, Qt::NoPen,
                                                  Qt::SolidLine};
        QPen pen(ToQColor(pen_->Color()), pen_->Width(), styles[pen_->Style()], Qt::SquareCap, Qt::MiterJoin);
        // A cosmetic pen stays one pixel wide whatever the painter's scale.
        if (pen_->Width() <= 1)
            pen.setCosmetic(true);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    penKey_ = pk;
    // A pattern bitmap may have changed: a brush with one is always set.
    const BrushKey bk{withBrush, withBrush ? brush_->Color() : 0, withBrush ? brush_->Style() : 0};
    if (bk != brushKey_ || (withBrush && brush_->Bitmap())) {
        p.setBrush(withBrush ? brush_->ToQBrush() : QBrush());
        brushKey_ = bk;
    }
}

namespace {

// The rectangle whose outline, as Qt draws it with a one-pixel pen, covers
// X1 .. X2 - 1 and Y1 .. Y2 - 1.
QRect OutlineRect(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2 - 2, y2 - 2)); }

// Angle in degrees of the radial from the centre of R towards (X, Y),
// counter-clockwise from three o'clock.
double RadialAngle(const QRectF& r, int x, int y)
{
    const QPointF c = r.center();
    // The y difference is negated because y grows downwards while the angle runs
    // counter-clockwise. For a centre at (50, 50) the point (50, 0) gives atan2(50, 0), which is
    // 90 degrees.
    return std::atan2(-(y - c.y()), x - c.x()) * 180 / std::numbers::pi;
}

} // namespace

// Kind 0 is an arc, 1 a chord and any other a pie; an arc encloses nothing and takes no brush. The
// curve runs counter-clockwise from the radial through (x3, y3) to the one through (x4, y4), and
// neither point needs to lie on the ellipse.
void TCanvas::Curve(int kind, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    QPainter& p = Painter();
    Prepare(p, true, kind != 0);
    const QRect r = OutlineRect(x1, y1, x2, y2);
    const double start = RadialAngle(r, x3, y3);
    double span = RadialAngle(r, x4, y4) - start;
    // Keeps the direction counter-clockwise: from 90 to 0 degrees the difference is -90 and the
    // span 270. Two equal radials give 360, the whole ellipse.
    if (span <= 0)
        span += 360;
    // Qt counts angles in sixteenths of a degree, so 90 degrees is 1440.
    const int a = int(std::lround(start * 16)), n = int(std::lround(span * 16));
    if (kind == 0)
        p.drawArc(r, a, n);
    else if (kind == 1)
        p.drawChord(r, a, n);
    else
        p.drawPie(r, a, n);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    Curve(0, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    Curve(1, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    Curve(2, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    QPainter& p = Painter();
    Prepare(p, true, true);
    p.drawEllipse(OutlineRect(x1, y1, x2, y2));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QPainter& p = Painter();
    // Filled and outlined in two passes, because Qt covers the plain rectangle without a pen but
    // one pixel more to the right and below with one.
    Prepare(p, false, true);
    const QRect r(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    p.drawRect(r);
    if (pen_->Style() != psClear) {
        Prepare(p, true, false);
        // The outline is one smaller to make up for that pixel: 0, 0, 10, 10 fills 10 x 10 and
        // outlines 9 x 9, which covers pixels 0 to 9. For psInsideFrame it also moves in by half
        // the pen, so a 4 pixel line is inset by 2.
        const int inset = pen_->Style() == psInsideFrame ? pen_->Width() / 2 : 0;
        p.drawRect(r.adjusted(inset, inset, -1 - inset, -1 - inset));
    }
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    QPainter& p = Painter();
    Prepare(p, true, true);
    // x3 and y3 are the full width and height of the corner ellipse, while Qt wants its radii.
    p.drawRoundedRect(OutlineRect(x1, y1, x2, y2), x3 / 2.0, y3 / 2.0);
}

bool TCanvas::PlainLine(int x0, int y0, int x1, int y1)
{
    // The shortcut for the plain line: it writes a solid pixel colour into memory and opens no
    // painter. False means that nothing was drawn and LineTo must use the painter. Wide, dashed or
    // combining pens need that, as do paint events, which have no image to write to, and images
    // that are not 32 bits deep.
    if (pen_->Width() > 1 || pen_->Mode() != pmCopy || (pen_->Style() != psSolid && pen_->Style() != psInsideFrame))
        return false;
    TCanvas* t = Target();
    if (!t || t->event_)
        return false;
    t->EndPainting();
    QImage* image = t->Device();
    if (!image || image->isNull() || image->depth() != 32)
        return false;
    const QRgb colour = ToQColor(pen_->Color()).rgb();
    // bits() gives the image memory of its own if it shared it, so copies taken earlier keep their
    // pixels. It must therefore be called before anything is written.
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const int w = image->width(), h = image->height();
    // Along the longer axis, from the start up to the end point left out;
    // the other coordinate rounds half away from the start, stepped by the
    // remainder. Only the steps inside the image are walked.
    const bool alongX = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const int64_t major = alongX ? x1 - x0 : y1 - y0;
    const int64_t minor = alongX ? y1 - y0 : x1 - x0;
    const int64_t step = major > 0 ? 1 : -1;
    const int64_t minorStep = minor >= 0 ? 1 : -1;
    const int64_t a = std::abs(major), b = std::abs(minor);
    const int64_t start = alongX ? x0 : y0;
    const int64_t limit = alongX ? w : h;
    // The steps n (0 .. a - 1) whose major coordinate lies in 0 .. limit - 1.
    int64_t first = 0, last = a - 1;
    if (step > 0) {
        // With start -5, 20 steps and a limit of 10, first becomes 5 and last 14, which are the
        // coordinates 0 to 9. Going down from 12 the other branch begins at step 3, coordinate 9.
        first = std::max<int64_t>(first, -start);
        last = std::min<int64_t>(last, limit - 1 - start);
    } else {
        first = std::max<int64_t>(first, start - (limit - 1));
        last = std::min<int64_t>(last, start);
    }
    // The line passes the image by. That counts as done, so LineTo does not try the painter.
    if (first > last)
        return true;
    // The offset at step n is (2nb + a) / 2a without its remainder, taken here for the first
    // visible step at once. With a = 4 and b = 2 the steps 0 to 3 give 0, 1, 1, 2. LineTo leaves
    // out lines without length, so a is at least 1.
    const int64_t num = first * 2 * b + a;
    int64_t off = num / (2 * a), rem = num % (2 * a);
    const int64_t minorStart = alongX ? y0 : x0;
    const int64_t minorLimit = alongX ? h : w;
    for (int64_t n = first; n <= last; ++n) {
        const int64_t m = start + n * step;
        const int64_t o = minorStart + off * minorStep;
        // Only the longer axis was clipped beforehand, so the other coordinate is tested for each
        // pixel.
        if (o >= 0 && o < minorLimit) {
            const int64_t px = alongX ? m : o, py = alongX ? o : m;
            reinterpret_cast<QRgb*>(bits + py * stride)[px] = colour;
        }
        rem += 2 * b;
        // b is not larger than a, so a step carries at most once and an if is enough.
        if (rem >= 2 * a) {
            rem -= 2 * a;
            ++off;
        }
    }
    // No painter was open, so EndPainting would not report this drawing.
    t->Drawn();
    return true;
}

void TCanvas::LineTo(int x, int y)
{
    QPainter* p = nullptr;
    // Tested before anything else, so a lost target raises even when the line has no length and
    // draws nothing.
    if (!Target())
        NoDrawing();
    const int dx = x - penX_, dy = y - penY_;
    if ((dx != 0 || dy != 0) && !PlainLine(penX_, penY_, x, y)) {
        p = &Painter();
        Prepare(*p, true, false);
        // The end point is left out: step back one pixel along the longer axis.
        int ex, ey;
        // The same end rule for the painter: from (0, 0) to (10, 5) the line ends at x 9, and y is
        // 9 * 5 / 10 = 4.5, rounded to 5. The longer axis is never zero here, so the division
        // holds.
        if (std::abs(dx) >= std::abs(dy)) {
            ex = x - (dx > 0 ? 1 : -1);
            ey = penY_ + int(std::lround(double(ex - penX_) * dy / dx));
        } else {
            ey = y - (dy > 0 ? 1 : -1);
            ex = penX_ + int(std::lround(double(ey - penY_) * dx / dy));
        }
        // Stepping back may land on the start: from (3, 3) to (4, 3) one pixel is left, and it is
        // drawn as a point.
        if (pen_->Width() <= 1 && ex == penX_ && ey == penY_)
            p->drawPoint(ex, ey);
        else
            p->drawLine(penX_, penY_, ex, ey);
    }
    penX_ = x;
    penY_ = y;
}

void TCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

// Finds the area first and paints it once at the end through a mask, so the search reads unchanged
// pixels and a brush of the same colour cannot mislead it. With fsSurface the area is the
// connected pixels of the colour; otherwise it spreads until it meets the colour. A start outside
// the image or the area does nothing.
void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style)
{
    QImage* image = Image();
    if (!image)
        NoDrawing();
    if (!image->rect().contains(x, y))
        return;
    // Alpha is forced to opaque on both sides, so pixels are compared by colour alone.
    const QRgb key = ToQColor(color).rgb() | 0xFF000000u;
    const auto inside = [&](int px, int py) {
        const bool same = (image->pixel(px, py) | 0xFF000000u) == key;
        return style == fsSurface ? same : !same;
    };
    if (!inside(x, y))
        return;
    const int w = image->width(), h = image->height();
    QImage mask(w, h, QImage::Format_Mono);
    // Index 1 marks a pixel to fill. It is black because a QBitmap made from an image takes black
    // as the set bits, and those make the clip region.
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mask.fill(0);
    std::vector<QPoint> stack{{x, y}};
    while (!stack.empty()) {
        const QPoint q = stack.back();
        stack.pop_back();
        int left = q.x(), right = q.x();
        // A place can be waiting more than once, or a run from another seed may have covered it
        // since.
        if (mask.pixelIndex(q.x(), q.y()))
            continue;
        while (left > 0 && !mask.pixelIndex(left - 1, q.y()) && inside(left - 1, q.y()))
            --left;
        while (right < w - 1 && !mask.pixelIndex(right + 1, q.y()) && inside(right + 1, q.y()))
            ++right;
        for (int i = left; i <= right; ++i)
            mask.setPixel(i, q.y(), 1);
        // One seed for each run of the rows above and below, so the stack
        // stays near the number of runs.
        for (int ny : {q.y() - 1, q.y() + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            bool inRun = false;
            for (int i = left; i <= right; ++i) {
                const bool open = !mask.pixelIndex(i, ny) && inside(i, ny);
                if (open && !inRun)
                    stack.push_back({i, ny});
                inRun = open;
            }
        }
    }
    // The painter is opened only now, after the last pixel was read; until here the image was used
    // directly.
    QPainter& p = Painter();
    Prepare(p, false, true);
    // The clip must not outlast this call, since the painter stays open for the next ones.
    p.save();
    p.setClipRegion(QRegion(QBitmap::fromImage(mask)));
    p.drawRect(image->rect());
    p.restore();
}

void TCanvas::DrawFocusRect(const TCanvasRect& r)
{
    QImage* image = Image();
    if (!image)
        NoDrawing();
    // Every other pixel of the frame inverted, so drawing it twice takes it away.
    const QRect f = ToQRect(r);
    const auto invert = [&](int px, int py) {
        // A checkerboard: pixels whose coordinates add up to an even number are inverted. The
        // exclusive-or leaves alpha alone and undoes itself the second time.
        if (((px + py) & 1) == 0 && image->rect().contains(px, py))
            image->setPixel(px, py, image->pixel(px, py) ^ 0x00FFFFFFu);
    };
    if (f.isEmpty())
        return;
    for (int px = f.left(); px <= f.right(); ++px) {
        invert(px, f.top());
        // In a frame one pixel high, top and bottom are the same row, and inverting it twice would
        // leave nothing. The columns below guard against the same and leave out the corners, which
        // are done here.
        if (f.bottom() != f.top())
            invert(px, f.bottom());
    }
    for (int py = f.top() + 1; py < f.bottom(); ++py) {
        invert(f.left(), py);
        if (f.right() != f.left())
            invert(f.right(), py);
    }
    Drawn();
}

void TCanvas::FillRect(const TCanvasRect& r)
{
    QPainter& p = Painter();
    Prepare(p, false, true);
    // Replaces the mode Prepare took from the pen, so a fill covers its area whatever the pen mode
    // is.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(ToQRect(r), brush_->ToQBrush());
}

// The frame is one pixel wide and takes the brush, not the pen. It is made of four thin fills that
// lie inside the rectangle.
void TCanvas::FrameRect(const TCanvasRect& r)
{
    QPainter& p = Painter();
    Prepare(p, false, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect q = ToQRect(r);
    if (q.isEmpty())
        return;
    const QBrush b = brush_->ToQBrush();
    p.fillRect(QRect(q.left(), q.top(), q.width(), 1), b);
    p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), b);
    p.fillRect(QRect(q.left(), q.top(), 1, q.height()), b);
    p.fillRect(QRect(q.right(), q.top(), 1, q.height()), b);
}

void TCanvas::DrawImage(const QRect& dest, const QImage& image, const QRect& source)
{
    QPainter& p = Painter();
    Prepare(p, false, false);
    // CopyMode decides here, so this must come after Prepare, which sets the pen's mode. The
    // source is scaled to the size of dest.
    SetRasterMode(p, copyMode_, "CopyRect");
    p.drawImage(dest, image, source);
}

void TCanvas::CopyRect(const TCanvasRect& dest, TCanvas& canvas, const TCanvasRect& source)
{
    // Image() also ends the source's painter, so the copy includes its latest drawing. Rectangles
    // with swapped edges are turned upright, not mirrored.
    QImage* from = canvas.Image();
    if (!from)
        NoDrawing();
    // A copy, so a canvas may copy within itself.
    const QImage copy = from->copy(ToQRect(source).normalized());
    DrawImage(ToQRect(dest).normalized(), copy, copy.rect());
}

void TCanvas::BrushCopy(const TCanvasRect& dest, TBitmap* bitmap, const TCanvasRect& source, TColor color)
{
    if (!bitmap)
        throw rtl::EAccessViolation("Access violation: no bitmap");
    // A piece of its own, so the bitmap keeps its pixels. Those of the given colour then take the
    // brush's colour; its style and pattern play no part.
    QImage part = bitmap->Image().copy(ToQRect(source).normalized());
    const QRgb key = ToQColor(color).rgb();
    const QRgb fill = ToQColor(brush_->Color()).rgb();
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if ((part.pixel(x, y) | 0xFF000000u) == key)
                part.setPixel(x, y, fill);
    QPainter& p = Painter();
    Prepare(p, false, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(ToQRect(dest).normalized(), part);
}

void TCanvas::DrawGraphic(TGraphic* graphic, const QRect& dest)
{
    if (!graphic || graphic->Empty())
        return;
    // A bitmap drawn where it is itself being drawn is drawn from a copy.
    std::unique_ptr<TBitmap> copy;
    // Both sides are compared after following the handles, so a canvas redirected to the bitmap's
    // own is caught too.
    if (auto* b = dynamic_cast<TBitmap*>(graphic); b && b->Canvas().Target() == Target()) {
        copy = std::make_unique<TBitmap>();
        copy->Assign(*b);
        graphic = copy.get();
    }
    QPainter& p = Painter();
    Prepare(p, false, false);
    graphic->DrawOn(p, dest);
}

void TCanvas::StretchDraw(const TCanvasRect& r, TGraphic* graphic) { DrawGraphic(graphic, ToQRect(r)); }

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic)
        DrawGraphic(graphic, QRect(x, y, graphic->Width(), graphic->Height()));
}

// (x, y) is the upper left corner of the text, while Qt places text by its baseline; hence the
// ascent. Unless the brush is clear, the background is painted first: the whole clip rectangle
// when there is one, otherwise the box of the text.
void TCanvas::DrawTextAt(int x, int y, const std::string& text, const QRect* clip)
{
    QPainter& p = Painter();
    Prepare(p, false, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QString s = rtl::ToQString(text);
    const QFont font = font_->ToQFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
    // Clip and pen are put back at the end. Prepare remembers the pen it set and would take this
    // text colour for the line's pen otherwise.
    p.save();
    if (clip)
        p.setClipRect(*clip);
    if (brush_->Style() != bsClear)
        p.fillRect(clip ? *clip : box, ToQColor(brush_->Color()));
    p.setPen(ToQColor(font_->Color()));
    p.drawText(x, y + fm.ascent(), s);
    p.restore();
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    DrawTextAt(x, y, text, nullptr);
    // The pen position moves to the right end of the text, so a following LineTo starts there.
    // TextRect leaves it alone.
    penX_ = x + TextWidth(text);
    penY_ = y;
}

void TCanvas::TextRect(const TCanvasRect& r, int x, int y, const std::string& text)
{
    const QRect clip = ToQRect(r);
    DrawTextAt(x, y, text, &clip);
}

int32_t TCanvas::TextHeight(const std::string& text) const
{
    (void)text;
    // The height depends on the font alone: empty text is as high as any other, and line breaks
    // add nothing.
    return QFontMetrics(font_->ToQFont()).height();
}

int32_t TCanvas::TextWidth(const std::string& text) const
{
    // Measured with the same font conversion as DrawTextAt, so the width agrees with what is
    // drawn.
    return QFontMetrics(font_->ToQFont()).horizontalAdvance(rtl::ToQString(text));
}

TCanvasRect TCanvas::ClipRect()
{
    TCanvas* t = Target();
    if (t && t->event_) {
        const QRect r = t->event_->hasClipping() ? t->event_->clipBoundingRect().toAlignedRect()
                                                 : t->event_->viewport();
        // QRect's right and bottom are the last pixels inside, those of TCanvasRect the first
        // outside: 0 to 99 becomes 0 to 100.
        return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    // A device is asked for only while nothing paints on it (a widget's
    // overlay follows the widget's size).
    QImage* image = t ? t->Image() : nullptr;
    if (!image)
        return {};
    return {0, 0, image->width(), image->height()};
}

// A point outside the image gives clNone rather than an error. The read ends the open painter.
TColor TCanvas::Pixel(int x, int y)
{
    QImage* image = Image();
    if (!image || !image->rect().contains(x, y))
        return platform::clNone;
    return FromQRgb(image->pixel(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    QImage* image = Image();
    if (!image)
        NoDrawing();
    if (image->rect().contains(x, y))
        image->setPixel(x, y, ToQColor(color).rgb());
}

// ---- the canvas of a widget --------------------------------------------------------------

TWidgetCanvas::TWidgetCanvas(QWidget* widget) : widget_(widget) {}
// Ended here because overlay_, which the painter draws on, is destroyed before the base destructor
// runs.
TWidgetCanvas::~TWidgetCanvas() { EndPainting(); }

// The drawing lives in a transparent overlay as large as the widget. When the size differs, a new
// overlay takes over the old drawing at the upper left: growing adds clear space, shrinking cuts.
// No painter may be open on the overlay then, which Painter() sees to by asking DeviceResized()
// first.
QImage* TWidgetCanvas::Device()
{
    if (!widget_)
        return nullptr;
    const QSize size = widget_->size();
    if (overlay_.size() != size) {
        QImage grown(size, QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        if (!overlay_.isNull()) {
            // The block ends this painter before the new image is assigned.
            QPainter p(&grown);
            p.drawImage(0, 0, overlay_);
        }
        overlay_ = grown;
    }
    return &overlay_;
}

bool TWidgetCanvas::DeviceResized() const { return widget_ && widget_->size() != overlay_.size(); }

void TWidgetCanvas::Drawn()
{
    // update() only schedules a repaint, so many drawing calls lead to few of them.
    if (widget_)
        widget_->update();
}

void TWidgetCanvas::Invalidate()
{
    // The painter works on the overlay, so it must end before the overlay is dropped. The next
    // Device() call makes a clear one.
    EndPainting();
    overlay_ = QImage();
    if (widget_)
        widget_->update();
}

void TWidgetCanvas::PaintOverlay(QPainter& painter)
{
    // The canvas's own painter is ended so that the overlay holds everything drawn so far when it
    // is copied to the widget.
    EndPainting();
    if (!overlay_.isNull())
        painter.drawImage(0, 0, overlay_);
}

// ---- pictures ---------------------------------------------------------------------

void TGraphic::LoadFromFile(const std::string& fileName)
{
    rtl::TFileStream stream(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName)
{
    rtl::TFileStream stream(fileName, rtl::fmCreate);
    SaveToStream(stream);
}

// The base class refuses both directions; a picture class that knows a format overrides them.
void TGraphic::LoadFromClipboardFormat(int32_t, int32_t, int32_t)
{
    throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(int32_t&, int32_t&, int32_t&)
{
    throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SetTransparent(bool v)
{
    if (v != transparent_) {
        transparent_ = v;
        Changed();
    }
}

// Setting it counts as a change and notifies, while clearing it is silent.
void TGraphic::SetModified(bool v)
{
    if (v)
        Changed();
    else
        modified_ = false;
}

void TGraphic::Changed()
{
    // Set before the handler runs, so the handler finds the picture modified.
    modified_ = true;
    if (OnChange)
        OnChange(this);
}

// ---- bitmaps ------------------------------------------------------------------------

class TBitmapCanvas : public TCanvas {
    RTL_CLASS(TBitmapCanvas, TCanvas)
public:
    explicit TBitmapCanvas(TBitmap& owner) : owner_(owner) {}

protected:
    // An empty bitmap takes drawing and keeps none of it.
    QImage* Device() override
    {
        // The address of the bitmap's image is given out and a painter may stay open on it. The
        // bitmap must therefore end painting before it replaces image_.
        if (!owner_.image_.isNull())
            return &owner_.image_;
        scratch_ = QImage(1, 1, QImage::Format_RGB32);
        scratch_.fill(Qt::white);
        return &scratch_;
    }
    // Runs when a batch of drawing ends, and so marks the bitmap modified and tells its OnChange.
    void Drawn() override { owner_.Changed(); }

private:
    TBitmap& owner_;  // the bitmap owns this canvas
    QImage scratch_;
};

TBitmap::TBitmap() : canvas_(std::make_unique<TBitmapCanvas>(*this)) {}
// The canvas goes first, while the image its painter may still draw on exists.
TBitmap::~TBitmap() { canvas_.reset(); }

// Ends the canvas's painter first, so the image holds all drawing; that may run OnChange. The
// reference is to the live image, so take a copy to keep the present pixels.
const QImage& TBitmap::Image()
{
    canvas_->EndPainting();
    return image_;
}

void TBitmap::SetSize(int32_t width, int32_t height)
{
    CheckImageSize(width, height);
    if (width == width_ && height == height_)
        return;
    canvas_->EndPainting();
    // The room is claimed before the memory is taken, so a refusal leaves the old picture as it
    // was.
    share_.Hold(width, height);
    QImage grown;
    // With one side zero there is no image, but both numbers are kept. That lets width and height
    // be set one after the other: 0 x 0, then 10 x 0, then 10 x 5 with an image. The old picture
    // stays unscaled at the upper left, on white.
    if (width > 0 && height > 0) {
        grown = QImage(width, height, QImage::Format_RGB32);
        if (grown.isNull())
            throw rtl::EOutOfMemory("Out of memory");
        grown.fill(Qt::white);
        if (!image_.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, image_);
        }
    }
    image_ = grown;
    width_ = width;
    height_ = height;
    Changed();
}

// The pixels are held as 32-bit RGB whatever the format, which is only remembered for saving. They
// are not reduced to it here. Each bitmap counts its pixels in full, even where QImage shares the
// memory between copies.
void TBitmap::SetImage(const QImage& image, TPixelFormat format)
{
    CheckImageSize(image.width(), image.height());
    canvas_->EndPainting();
    share_.Hold(image.width(), image.height());
    image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    width_ = image_.width();
    height_ = image_.height();
    pixelFormat_ = format;
    Changed();
}

namespace {

QImage::Format QtFormat(TPixelFormat f)
{
    switch (f) {
    case pf1bit: return QImage::Format_Mono;
    // QImage has no 4-bit format, so both cases use 8-bit indexes; StoredImage gives the 4-bit
    // case its own 16 colours.
    case pf4bit:
    case pf8bit: return QImage::Format_Indexed8;
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit: return QImage::Format_RGB888;
    default: return QImage::Format_RGB32;
    }
}

// The 16 colours of a 4-bit picture.
QList<QRgb> SixteenColours()
{
    QList<QRgb> table;
    for (TColor c : {platform::clBlack, platform::clMaroon, platform::clGreen, platform::clOlive,
                     platform::clNavy, platform::clPurple, platform::clTeal, platform::clGray,
                     platform::clSilver, platform::clRed, platform::clLime, platform::clYellow,
                     platform::clBlue, platform::clFuchsia, platform::clAqua, platform::clWhite})
        table.push_back(ToQColor(c).rgb());
    return table;
}

// Each pixel goes to a near colour by itself; dithering would scatter dots over plain areas.
constexpr auto NoDither = Qt::ThresholdDither | Qt::AvoidDither | Qt::ThresholdAlphaDither;

} // namespace

// The picture as its pixel format can hold it, for saving and for Reduce. It reads image_
// directly, so the caller must have ended painting.
QImage TBitmap::StoredImage() const
{
    if (image_.isNull())
        return image_;
    if (pixelFormat_ == pf4bit)
        return image_.convertToFormat(QImage::Format_Indexed8, SixteenColours(), NoDither);
    QImage stored = image_.convertToFormat(QtFormat(pixelFormat_), NoDither);
    // A full table keeps 8 bits per pixel where few colours are used.
    if (pixelFormat_ == pf8bit && stored.colorCount() < 256) {
        QList<QRgb> table = stored.colorTable();
        table.resize(256, qRgb(0, 0, 0));
        stored.setColorTable(table);
    }
    return stored;
}

void TBitmap::Reduce()
{
    // Goes to the stored format and back, so the lost colours show at once and not only in a saved
    // file. A later change to pf32bit does not bring them back.
    if (!image_.isNull() && pixelFormat_ != pfDevice && pixelFormat_ != pf32bit)
        image_ = StoredImage().convertToFormat(QImage::Format_RGB32);
}

void TBitmap::SetPixelFormat(int32_t v)
{
    // pfCustom passes the range check as the last value but names no format to convert to, so it
    // has an error of its own.
    if (Ordinal(v, pfCustom) == pfCustom)
        throw EInvalidGraphic("Invalid pixel format");
    canvas_->EndPainting();
    pixelFormat_ = TPixelFormat(v);
    Reduce();
    Changed();
}

void TBitmap::SetHandleType(int32_t v)
{
    handleType_ = TBitmapHandleType(Ordinal(v, bmDDB));
    Changed();
}

void TBitmap::SetTransparentMode(int32_t v)
{
    transparentMode_ = TTransparentMode(Ordinal(v, tmFixed));
    // clDefault stands for no chosen colour and makes TransparentColor() work one out again.
    // SetTransparentColor keeps colour and mode in step the other way round.
    if (transparentMode_ == tmAuto)
        transparentColor_ = platform::clDefault;
    Changed();
}

// A chosen colour comes first, then white for a monochrome bitmap, then the pixel at the lower
// left. That last answer carries a bit above the 24 colour bits, so users of the plain colour mask
// it with 0xFFFFFF. An empty bitmap gives clDefault.
TColor TBitmap::TransparentColor()
{
    if (transparentColor_ != platform::clDefault)
        return transparentColor_;
    if (Monochrome())
        return platform::clWhite;
    // Read as it stands: a painter at work on it writes straight into it.
    const QImage& image = image_;
    return image.isNull() ? platform::clDefault : FromQRgb(image.pixel(0, image.height() - 1)) | 0x02000000;
}

void TBitmap::SetTransparentColor(TColor v)
{
    transparentColor_ = v;
    transparentMode_ = v == platform::clDefault ? tmAuto : tmFixed;
    Changed();
}

int32_t TBitmap::BytesPerScanLine() const
{
    // Bits per pixel in the order of TPixelFormat. Lines are padded to whole 32-bit units: 10
    // pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 units, 32 bytes.
    static constexpr int bits[] = {32, 1, 4, 8, 16, 16, 24, 32, 32};
    return ((width_ * bits[pixelFormat_] + 31) / 32) * 4;
}

void TBitmap::CheckScanLine(int32_t row) const
{
    if (row < 0 || row >= height_)
        throw rtl::ERangeError("Scan line index out of range");
}

void TBitmap::Assign(const rtl::TPersistent& Source)
{
    if (const auto* b = dynamic_cast<const TBitmap*>(&Source)) {
        if (b == this)
            return;
        // The source loses its const because Image() has to end its painter to give the finished
        // picture. Self-assignment has returned by now.
        auto& other = const_cast<TBitmap&>(*b);
        transparentColor_ = other.transparentColor_;
        transparentMode_ = other.transparentMode_;
        handleType_ = other.handleType_;
        SetImage(other.Image(), other.pixelFormat_);
        SetTransparent(other.Transparent());
        return;
    }
    if (const auto* i = dynamic_cast<const TIcon*>(&Source)) {
        // The icon's picture over white.
        QImage flat(i->Image().size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The painter is a temporary, so it has ended before flat is used in the next statement.
        QPainter(&flat).drawImage(0, 0, i->Image());
        return SetImage(i->Image().isNull() ? QImage() : flat, pfDevice);
    }
    TGraphic::Assign(Source);
}

void TBitmap::LoadFromStream(rtl::TStream& stream)
{
    // The file header names the size; exactly that much is read.
    uint8_t header[14];
    // Reading just the stated length leaves the stream right behind the bitmap, so other data may
    // follow it.
    stream.ReadBuffer(header, sizeof header);
    if (header[0] != 'B' || header[1] != 'M')
        throw EInvalidGraphic("Bitmap image is not valid");
    const uint32_t size = uint32_t(header[2]) | uint32_t(header[3]) << 8 | uint32_t(header[4]) << 16 |
                          uint32_t(header[5]) << 24;
    // The least is the 14-byte file header and the smallest, 12-byte info header. The upper limit
    // is tested before the memory is taken.
    if (size < 14 + 12 || size > MaxPictureBytes)
        throw EInvalidGraphic("Bitmap image is not valid");
    QByteArray data(qsizetype(size), '\0');
    std::memcpy(data.data(), header, sizeof header);
    stream.ReadBuffer(data.data() + 14, size - 14);
    // Reads a little-endian number from the highest byte down: the bytes 28 00 00 00 give 40.
    // Sides in the longer header are signed, and a height may be negative for rows stored top
    // down, so the check below takes absolute values in 64 bits.
    const auto le = [&](int at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | uint8_t(data[at + i]);
        return v;
    };
    // The size the info header claims is checked before anything is made.
    if (le(14, 4) >= 40)
        CheckImageSize(std::abs(int64_t(int32_t(le(18, 4)))), std::abs(int64_t(int32_t(le(22, 4)))));
    else
        CheckImageSize(le(18, 2), le(20, 2));
    // The bit count lies 14 bytes into an info header of 40 bytes or more, and 10 bytes into the
    // short one: file offsets 28 and 24.
    const int bitCount = int(le(14 + (le(14, 4) >= 40 ? 14 : 10), 2));
    const QImage image = ReadImage(data, "bmp", "Bitmap");
    // Keeps the file's depth, so that saving writes the same one again. A count not listed becomes
    // pfDevice, which is saved as 32 bits.
    const TPixelFormat format = bitCount == 1   ? pf1bit
                                : bitCount == 4  ? pf4bit
                                : bitCount == 8  ? pf8bit
                                : bitCount == 16 ? pf16bit
                                : bitCount == 24 ? pf24bit
                                : bitCount == 32 ? pf32bit
                                                 : pfDevice;
    SetImage(image, format);
}

void TBitmap::SaveToStream(rtl::TStream& stream)
{
    canvas_->EndPainting();
    if (image_.isNull())
        throw EInvalidGraphic("Cannot save an empty bitmap");
    WriteImage(stream, StoredImage(), "bmp");
}

void TBitmap::LoadFromClipboardFormat(int32_t format, int32_t data, int32_t)
{
    // Clipboard data is the id of a bitmap object here, not a block of memory.
    TBitmap* source = FromHandle<TBitmap>(data);
    if (format != CF_BITMAP || !source)
        throw EInvalidGraphic("Unsupported clipboard format");
    Assign(*source);
}

void TBitmap::SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette)
{
    // A copy, so later drawing on this bitmap does not reach what was handed out. The script owns
    // it.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*this);
    format = CF_BITMAP;
    data = NewHandle(std::move(copy));
    palette = 0;
}

void TBitmap::DrawOn(QPainter& painter, const QRect& dest) const
{
    auto& self = const_cast<TBitmap&>(*this);
    const QImage& image = image_;
    if (!Transparent())
        return painter.drawImage(dest, image);
    // The transparent colour's pixels leave what lies beneath.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ToQColor(self.TransparentColor() & 0xFFFFFF).rgb();
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(dest, masked);
}

void TBitmap::SetHandle(int32_t handle)
{
    if (TBitmap* b = FromHandle<TBitmap>(handle); b && b != this)
        Assign(*b);
}

// The mask is a picture of the moment: drawing on the bitmap later does not alter it, and
// MaskHandle goes on giving the same mask until this is called again.
void TBitmap::Mask(TColor transparentColor)
{
    // White where the colour is, black elsewhere.
    const QImage& image = Image();
    QImage mask(image.size(), QImage::Format_RGB32);
    const QRgb key = ToQColor(transparentColor).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask.setPixel(x, y, (image.pixel(x, y) | 0xFF000000u) == key ? 0xFFFFFFFFu : 0xFF000000u);
    if (!mask_)
        mask_ = std::make_unique<TBitmap>();
    mask_->SetImage(image.isNull() ? QImage() : mask, pf1bit);
}

int32_t TBitmap::MaskHandle()
{
    if (!mask_)
        Mask(TransparentColor() & 0xFFFFFF);
    // The mask stays the bitmap's. ReleaseMaskHandle below passes it to the script instead and
    // leaves none, so the next request builds a new one.
    return HandleOf(mask_.get());
}

int32_t TBitmap::ReleaseHandle()
{
    // The copy must be made before this bitmap is emptied. For that moment both count towards the
    // pixel total, so the call can raise when little room is left.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*this);
    SetImage(QImage(), pixelFormat_);
    return NewHandle(std::move(copy));
}

int32_t TBitmap::ReleaseMaskHandle()
{
    if (!mask_)
        Mask(TransparentColor() & 0xFFFFFF);
    return NewHandle(std::move(mask_));
}

void TBitmap::LoadFromResourceName(int32_t, const std::string& name)
{
    throw EResNotFound("Resource " + name + " not found");
}

void TBitmap::LoadFromResourceID(int32_t, int32_t id)
{
    throw EResNotFound("Resource " + rtl::IntToStr(id) + " not found");
}

// ---- icons ----------------------------------------------------------------------------

void TIcon::Assign(const rtl::TPersistent& Source)
{
    if (const auto* i = dynamic_cast<const TIcon*>(&Source))
        return SetImage(i->image_);
    TGraphic::Assign(Source);
}

// Kept with alpha, unlike a bitmap's image, so the see-through parts of an icon survive.
void TIcon::SetImage(const QImage& image)
{
    CheckImageSize(image.width(), image.height());
    share_.Hold(image.width(), image.height());
    image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

// Reads to the end of the stream, because no length is taken from the icon's data. Nothing that
// follows an icon in a stream can be read afterwards.
void TIcon::LoadFromStream(rtl::TStream& stream) { SetImage(ReadImage(ReadRest(stream), "ico", "Icon")); }

void TIcon::SaveToStream(rtl::TStream& stream)
{
    if (image_.isNull())
        throw EInvalidGraphic("Icon image is not valid");
    WriteImage(stream, image_, "ico");
}

void TIcon::SaveToClipboardFormat(int32_t&, int32_t&, int32_t&)
{
    throw EInvalidGraphicOperation("Clipboard does not support Icons");
}

void TIcon::SetWidth(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::DrawOn(QPainter& painter, const QRect& dest) const
{
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(dest, image_);
}

void TIcon::SetHandle(int32_t handle)
{
    if (TIcon* i = FromHandle<TIcon>(handle); i && i != this)
        Assign(*i);
}

int32_t TIcon::ReleaseHandle()
{
    auto copy = std::make_unique<TIcon>();
    copy->Assign(*this);
    SetImage(QImage());
    return NewHandle(std::move(copy));
}

// ---- metafiles --------------------------------------------------------------------

void TMetafile::Assign(const rtl::TPersistent& Source)
{
    if (const auto* m = dynamic_cast<const TMetafile*>(&Source)) {
        // The size is copied before SetPicture, which works one out from the picture only while
        // both sides are 0.
        width_ = m->width_;
        height_ = m->height_;
        enhanced_ = m->enhanced_;
        inch_ = m->inch_;
        createdBy_ = m->createdBy_;
        description_ = m->description_;
        return SetPicture(m->picture_);
    }
    TGraphic::Assign(Source);
}

void TMetafile::SetPicture(const QPicture& picture)
{
    picture_ = picture;
    if (!picture_.isNull() && width_ == 0 && height_ == 0) {
        const QRect r = picture_.boundingRect();
        // Measured from the origin and not from the left edge of the drawing: content from x 10 to
        // 99 gives width 100. A picture wholly to the left of the origin gives 0.
        width_ = std::max(0, r.right() + 1);
        height_ = std::max(0, r.bottom() + 1);
    }
    Changed();
}

void TMetafile::Clear()
{
    picture_ = QPicture();
    width_ = height_ = 0;
    createdBy_.clear();
    description_.clear();
    Changed();
}

void TMetafile::LoadFromFile(const std::string& fileName)
{
    // Files with these endings are refused by name, before they are opened. Under another name
    // LoadFromStream recognises such data by its first bytes.
    const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(fileName));
    if (ext == ".emf" || ext == ".wmf")
        throw EInvalidGraphic("Windows metafiles cannot be read here (no " + rtl::UpperCase(ext.substr(1)) +
                              " reader)");
    TGraphic::LoadFromFile(fileName);
}

void TMetafile::LoadFromStream(rtl::TStream& stream)
{
    const QByteArray data = ReadRest(stream);
    // A Windows metafile begins with a placeable or enhanced header.
    if (data.startsWith("\xD7\xCD\xC6\x9A") || data.startsWith(QByteArray("\x01\x00\x00\x00", 4)))
        throw EInvalidGraphic("Windows metafiles cannot be read here (no EMF reader)");
    QPicture picture;
    picture.setData(data.constData(), uint(data.size()));
    // Playing the picture is the test whether its data is valid, and that needs an active painter;
    // a single pixel is enough. The prefix is tested first, so other data is not played.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter player(&probe);
    if (!data.startsWith("QPIC") || !picture.play(&player))
        throw EInvalidGraphic("Metafile is not valid");
    player.end();
    const QRect r = picture.boundingRect();
    CheckImageSize(std::max(0, r.right() + 1), std::max(0, r.bottom() + 1));
    // Cleared so that SetPicture takes the size from the new picture. All checks are done by now,
    // so a bad stream leaves the old metafile untouched.
    width_ = height_ = 0;
    SetPicture(picture);
}

void TMetafile::SaveToStream(rtl::TStream& stream)
{
    if (picture_.isNull())
        throw EInvalidGraphic("Metafile is not valid");
    stream.WriteBuffer(picture_.data(), picture_.size());
}

void TMetafile::LoadFromClipboardFormat(int32_t format, int32_t data, int32_t)
{
    TMetafile* source = FromHandle<TMetafile>(data);
    if ((format != CF_ENHMETAFILE && format != CF_METAFILEPICT) || !source)
        throw EInvalidGraphic("Unsupported clipboard format");
    Assign(*source);
}

void TMetafile::SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette)
{
    auto copy = std::make_unique<TMetafile>();
    copy->Assign(*this);
    format = CF_ENHMETAFILE;
    data = NewHandle(std::move(copy));
    palette = 0;
}

// Changes the frame and not the recorded drawing. DrawOn scales by the target size over this
// width, so drawn at its own size the picture keeps its scale.
void TMetafile::SetWidth(int32_t v)
{
    CheckImageSize(v, height_);
    width_ = v;
    Changed();
}

void TMetafile::SetHeight(int32_t v)
{
    CheckImageSize(width_, v);
    height_ = v;
    Changed();
}

// An inch is 2540 hundredths of a millimetre, so 96 pixels at 96 per inch give 2540. An inch_ of 0
// means not set and counts as 96.
int32_t TMetafile::MMWidth() const { return int32_t(std::lround(width_ * 2540.0 / (inch_ ? inch_ : 96))); }
int32_t TMetafile::MMHeight() const { return int32_t(std::lround(height_ * 2540.0 / (inch_ ? inch_ : 96))); }
// Pixels of a length in hundredths of a millimetre, worked out wide, so a
// large length is refused as too large rather than wrapping to a small one.
int64_t TMetafile::PixelsOfMM(int32_t v) const { return std::llround(double(v) * (inch_ ? inch_ : 96) / 2540.0); }
void TMetafile::SetMMWidth(int32_t v)
{
    const int64_t w = PixelsOfMM(v);
    // Tested while still 64 bits wide; SetWidth takes 32 bits and would see a number already cut.
    CheckImageSize(w, height_);
    SetWidth(int32_t(w));
}
void TMetafile::SetMMHeight(int32_t v)
{
    const int64_t h = PixelsOfMM(v);
    CheckImageSize(width_, h);
    SetHeight(int32_t(h));
}
void TMetafile::SetInch(int32_t v)
{
    inch_ = uint16_t(Ordinal(v, 65535));
    Changed();
}

void TMetafile::DrawOn(QPainter& painter, const QRect& dest) const
{
    if (picture_.isNull() || width_ <= 0 || height_ <= 0)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Moved before scaling, so the corner of dest is not scaled as well. A picture 100 wide drawn
    // into 200 gets the factor 2; sides of 0 have returned above, before the division.
    painter.translate(dest.topLeft());
    painter.scale(double(dest.width()) / width_, double(dest.height()) / height_);
    painter.drawPicture(0, 0, picture_);
    painter.restore();
}

void TMetafile::SetHandle(int32_t handle)
{
    if (TMetafile* m = FromHandle<TMetafile>(handle); m && m != this)
        Assign(*m);
}

int32_t TMetafile::ReleaseHandle()
{
    auto copy = std::make_unique<TMetafile>();
    copy->Assign(*this);
    Clear();
    return NewHandle(std::move(copy));
}

// ---- pictures -------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Gives the graphic if it is of the class asked for. Otherwise the present one is dropped and an
// empty T takes its place, so merely asking for Icon() loses a bitmap. The reference holds until
// the graphic is replaced.
template <class T>
T& TPicture::As()
{
    if (auto* g = dynamic_cast<T*>(graphic_.get()))
        return *g;
    graphic_ = std::make_unique<T>();
    if (OnChange)
        OnChange(this);
    return static_cast<T&>(*graphic_);
}

TBitmap& TPicture::Bitmap() { return As<TBitmap>(); }
TIcon& TPicture::Icon() { return As<TIcon>(); }
TMetafile& TPicture::Metafile() { return As<TMetafile>(); }

void TPicture::SetGraphic(TGraphic* value)
{
    // The copy is complete before the old graphic goes, so an error leaves the picture as it was,
    // and value may even be the graphic held now. The caller keeps value; nullptr empties the
    // picture.
    std::unique_ptr<TGraphic> copy;
    if (value) {
        if (dynamic_cast<TBitmap*>(value))
            copy = std::make_unique<TBitmap>();
        else if (dynamic_cast<TIcon*>(value))
            copy = std::make_unique<TIcon>();
        else
            copy = std::make_unique<TMetafile>();
        copy->Assign(*value);
    }
    graphic_ = std::move(copy);
    if (OnChange)
        OnChange(this);
}

void TPicture::Assign(const rtl::TPersistent& Source)
{
    if (const auto* p = dynamic_cast<const TPicture*>(&Source))
        return SetGraphic(p->graphic_.get());
    if (const auto* g = dynamic_cast<const TGraphic*>(&Source))
        return SetGraphic(const_cast<TGraphic*>(g));
    rtl::TInterfacedPersistent::Assign(Source);
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    // The file's ending picks the class, in upper or lower case. The metafile endings lead to that
    // class's own error message.
    const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(fileName));
    std::unique_ptr<TGraphic> g;
    if (ext == ".bmp")
        g = std::make_unique<TBitmap>();
    else if (ext == ".ico")
        g = std::make_unique<TIcon>();
    else if (ext == ".emf" || ext == ".wmf")
        g = std::make_unique<TMetafile>();
    else
        throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
    // Loaded before it replaces the old graphic, so a bad file leaves the picture unchanged.
    g->LoadFromFile(fileName);
    graphic_ = std::move(g);
    if (OnChange)
        OnChange(this);
}

void TPicture::SaveToFile(const std::string& fileName)
{
    // Without a graphic no file is made. The format follows the graphic's class, whatever ending
    // the name has.
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

bool TPicture::SupportsClipboardFormat(int32_t format)
{
    // Must list the same formats as LoadFromClipboardFormat below accepts.
    return format == CF_BITMAP || format == CF_ENHMETAFILE || format == CF_METAFILEPICT;
}

void TPicture::LoadFromClipboardFormat(int32_t format, int32_t data, int32_t palette)
{
    std::unique_ptr<TGraphic> g;
    if (format == CF_BITMAP)
        g = std::make_unique<TBitmap>();
    else if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT)
        g = std::make_unique<TMetafile>();
    else
        throw EInvalidGraphic("Unsupported clipboard format");
    g->LoadFromClipboardFormat(format, data, palette);
    graphic_ = std::move(g);
    if (OnChange)
        OnChange(this);
}

void TPicture::SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette)
{
    // Without a graphic the three results keep the values the caller put in.
    if (graphic_)
        graphic_->SaveToClipboardFormat(format, data, palette);
}

} // namespace vcl
