// Fonts, pens, brushes, canvases and the picture classes (bitmaps, icons,
// metafiles) scripts draw with, over QFont, QPen, QBrush, QPainter, QImage
// and QPicture. Every handle they give out is a live-object id: a font's,
// pen's, brush's, bitmap's, icon's or metafile's own id, and a canvas's id
// for its device context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QFont>
#include <QImage>
#include <QPicture>
#include <QPointer>

#include "platform/Colors.h"
#include "rtl/Classes.h"

class QPainter;
class QWidget;

namespace vcl {

using platform::TColor;

using Exception = rtl::Exception;
RTL_EXCEPTION(EInvalidGraphic, Exception)
RTL_EXCEPTION(EInvalidGraphicOperation, Exception)
RTL_EXCEPTION(EResNotFound, Exception)

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFillStyle : uint8_t { fsSurface, fsBorder };
enum TBitmapHandleType : uint8_t { bmDIB, bmDDB };
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode : uint8_t { tmAuto, tmFixed };

// Raster operations of CopyMode.
constexpr int32_t cmBlackness = 0x00000042;
constexpr int32_t cmDstInvert = 0x00550009;
constexpr int32_t cmMergeCopy = 0x00C000CA;
constexpr int32_t cmMergePaint = 0x00BB0226;
constexpr int32_t cmNotSrcCopy = 0x00330008;
constexpr int32_t cmNotSrcErase = 0x001100A6;
constexpr int32_t cmPatCopy = 0x00F00021;
constexpr int32_t cmPatInvert = 0x005A0049;
constexpr int32_t cmPatPaint = 0x00FB0A09;
constexpr int32_t cmSrcAnd = 0x008800C6;
constexpr int32_t cmSrcCopy = 0x00CC0020;
constexpr int32_t cmSrcErase = 0x00440328;
constexpr int32_t cmSrcInvert = 0x00660046;
constexpr int32_t cmSrcPaint = 0x00EE0086;
constexpr int32_t cmWhiteness = 0x00FF0062;

// Clipboard formats a graphic gives and takes.
constexpr int32_t CF_BITMAP = 2;
constexpr int32_t CF_METAFILEPICT = 3;
constexpr int32_t CF_ENHMETAFILE = 14;

// The largest image anything here makes: each side and the pixel count.
constexpr int32_t MaxImageSide = 65535;
constexpr int64_t MaxImagePixels = int64_t(1) << 27;
// The most bytes a picture read from a stream may take.
constexpr int64_t MaxPictureBytes = int64_t(1) << 28;

// The pixels all bitmaps and icons may hold together.
constexpr int64_t MaxLivePixels = int64_t(1) << 28;

// Raises EInvalidGraphicOperation for a size beyond the limits above.
void CheckImageSize(int64_t width, int64_t height);

// The share of MaxLivePixels one picture holds.
class TPixelShare {
public:
    TPixelShare() = default;
    TPixelShare(const TPixelShare&) = delete;
    TPixelShare& operator=(const TPixelShare&) = delete;
    ~TPixelShare();
    // Holds Width x Height pixels in place of the former share; raises
    // EInvalidGraphicOperation, keeping the former, when they do not fit.
    void Hold(int64_t width, int64_t height);
    static int64_t InUse();

private:
    int64_t held_ = 0;
};

// The live id of Obj (registered for the client on first use).
int32_t HandleOf(const rtl::TObject* obj);
// The live object of class T a handle names; nullptr for anything else.
template <class T>
T* FromHandle(int32_t handle)
{
    rtl::TObject* obj = rtl::FindObject(handle);
    return obj && obj->InheritsFrom(T::StaticClass()) ? static_cast<T*>(obj) : nullptr;
}

// ---- drawing objects ---------------------------------------------------------------

class TGraphicsObject : public rtl::TPersistent {
    RTL_CLASS(TGraphicsObject, rtl::TPersistent)
public:
    rtl::TNotifyEvent OnChange;

protected:
    void Changed();
};

class TFont : public TGraphicsObject {
    RTL_CLASS_PUBLISHED(TFont, TGraphicsObject)
public:
    static rtl::TPropertyTable PublishedProperties();
    TFont();
    void Assign(const rtl::TPersistent& Source) override;

    int32_t Handle() const { return HandleOf(this); }
    // A handle naming another font takes its attributes; any other leaves this one.
    void SetHandle(int32_t handle);
    int32_t PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int32_t v);
    uint8_t Charset() const { return charset_; }
    void SetCharset(int32_t v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    // Negative: the character height in pixels; positive: the cell height.
    int32_t Height() const { return height_; }
    void SetHeight(int32_t v);
    // Points at PixelsPerInch: -Height * 72 / PixelsPerInch, rounded.
    int32_t Size() const;
    void SetSize(int32_t v);
    std::string Name() const { return name_; }
    void SetName(const std::string& v);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(int32_t v);
    // Bits of TFontStyle.
    uint32_t Style() const { return style_; }
    void SetStyle(uint32_t v);

    QFont ToQFont() const;

private:
    std::string name_ = "MS Sans Serif";
    int32_t height_ = -11;
    int32_t pixelsPerInch_ = 96;
    uint8_t charset_ = 1;
    TColor color_ = platform::clWindowText;
    TFontPitch pitch_ = fpDefault;
    uint32_t style_ = 0;
};

class TPen : public TGraphicsObject {
    RTL_CLASS_PUBLISHED(TPen, TGraphicsObject)
public:
    static rtl::TPropertyTable PublishedProperties();
    void Assign(const rtl::TPersistent& Source) override;

    int32_t Handle() const { return HandleOf(this); }
    void SetHandle(int32_t handle);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    int32_t Width() const { return width_; }
    void SetWidth(int32_t v);
    TPenMode Mode() const { return mode_; }
    void SetMode(int32_t v);
    TPenStyle Style() const { return style_; }
    void SetStyle(int32_t v);

private:
    TColor color_ = platform::clBlack;
    int32_t width_ = 1;
    TPenMode mode_ = pmCopy;
    TPenStyle style_ = psSolid;
};

class TBitmap;

class TBrush : public TGraphicsObject {
    RTL_CLASS_PUBLISHED(TBrush, TGraphicsObject)
public:
    static rtl::TPropertyTable PublishedProperties();
    void Assign(const rtl::TPersistent& Source) override;

    int32_t Handle() const { return HandleOf(this); }
    void SetHandle(int32_t handle);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return style_; }
    void SetStyle(int32_t v);
    // The pattern bitmap, kept by id: a freed one is no pattern.
    TBitmap* Bitmap() const;
    void SetBitmap(TBitmap* v);

    QBrush ToQBrush() const;

private:
    TColor color_ = platform::clWhite;
    TBrushStyle style_ = bsSolid;
    rtl::TObjectId bitmap_ = 0;
};

// ---- the canvas ----------------------------------------------------------------------

class TGraphic;

struct TCanvasRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Draws with its font, pen and brush on what its holder gives it: a
// bitmap's image, a widget in its paint event or that widget's overlay. A
// canvas made on its own draws on nothing until its Handle names one that does.
class TCanvas : public rtl::TPersistent {
    RTL_CLASS(TCanvas, rtl::TPersistent)
public:
    TCanvas();
    ~TCanvas() override;

    TFont& Font() { return *font_; }
    TPen& Pen() { return *pen_; }
    TBrush& Brush() { return *brush_; }
    void SetFont(const TFont& v) { font_->Assign(v); }
    void SetPen(const TPen& v) { pen_->Assign(v); }
    void SetBrush(const TBrush& v) { brush_->Assign(v); }

    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Rectangle(int x1, int y1, int x2, int y2);
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    // A line from the pen position up to, not including, (X, Y).
    void LineTo(int x, int y);
    void MoveTo(int x, int y);
    void FloodFill(int x, int y, TColor color, TFillStyle style);
    void DrawFocusRect(const TCanvasRect& r);
    void FillRect(const TCanvasRect& r);
    void FrameRect(const TCanvasRect& r);
    void BrushCopy(const TCanvasRect& dest, TBitmap* bitmap, const TCanvasRect& source, TColor color);
    void CopyRect(const TCanvasRect& dest, TCanvas& canvas, const TCanvasRect& source);
    void StretchDraw(const TCanvasRect& r, TGraphic* graphic);
    void Draw(int x, int y, TGraphic* graphic);
    void TextOut(int x, int y, const std::string& text);
    void TextRect(const TCanvasRect& r, int x, int y, const std::string& text);
    int32_t TextHeight(const std::string& text) const;
    int32_t TextWidth(const std::string& text) const;

    void Lock() { ++lockCount_; }
    void Unlock();
    bool TryLock();
    int32_t LockCount() const { return lockCount_; }
    // Lets go of the painter; the next drawing starts a fresh one.
    void Refresh() { EndPainting(); }

    TCanvasRect ClipRect();
    int32_t Handle() const { return HandleOf(this); }
    // A handle naming another canvas makes this one draw where it draws;
    // any other (0 among them) gives it back its own device, which for a
    // canvas made on its own is none.
    void SetHandle(int32_t handle);
    int32_t CopyMode() const { return copyMode_; }
    void SetCopyMode(int32_t v) { copyMode_ = v; }
    int32_t PenX() const { return penX_; }
    int32_t PenY() const { return penY_; }
    void SetPenPos(int x, int y) { MoveTo(x, y); }

    // The colour of a pixel (clNone outside the image or where the canvas
    // has no image); setting one outside does nothing.
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    // The image drawn on, painting finished first (nullptr when there is none).
    QImage* Image();
    // Ends the painter the canvas opened on its device.
    void EndPainting();

    // The painter of a paint event, used while the event runs.
    void BeginPaintEvent(QPainter* painter);
    void EndPaintEvent();

protected:
    // The image the canvas paints on; nullptr when it draws on nothing.
    // Asked only while the canvas's own painter is not at work.
    virtual QImage* Device() { return nullptr; }
    // Called after drawing ended (a widget's overlay asks for a repaint).
    virtual void Drawn() {}
    // True when the device's size no longer is that of the image painted on.
    virtual bool DeviceResized() const { return false; }

private:
    QPainter& Painter();
    // The canvas whose device this one draws on (itself unless its Handle
    // names another); nullptr when that one is gone.
    TCanvas* Target();
    void Prepare(QPainter& p, bool withPen, bool withBrush);
    // An arc (0), chord (1) or pie (2) from the radials towards (X3, Y3)
    // and (X4, Y4), counter-clockwise.
    void Curve(int kind, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // A solid one-pixel line in copy mode written straight into the image;
    // false where the painter must draw it.
    bool PlainLine(int x0, int y0, int x1, int y1);
    // Sets a painter up that the canvas has just been given.
    void Fresh(QPainter& p);
    void SetRasterMode(QPainter& p, int32_t mode, const char* what);
    void DrawImage(const QRect& dest, const QImage& image, const QRect& source);
    void DrawGraphic(TGraphic* graphic, const QRect& dest);
    void DrawTextAt(int x, int y, const std::string& text, const QRect* clip);
    [[noreturn]] void NoDrawing() const;

    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<QPainter> own_;
    QPainter* event_ = nullptr;
    rtl::TObjectId target_ = 0;
    // The painter the target's painter is (a number no other painter had),
    // and the pen and brush last set on it from here, so an unchanged one
    // is not set again.
    uint64_t painterSerial_ = 0;
    uint64_t preparedSerial_ = 0;
    struct PenKey {
        bool On = false;
        TColor Color = 0;
        int32_t Width = 0;
        int Style = 0;
        bool operator==(const PenKey&) const = default;
    } penKey_;
    struct BrushKey {
        bool On = false;
        TColor Color = 0;
        int Style = 0;
        bool operator==(const BrushKey&) const = default;
    } brushKey_;
    int32_t penX_ = 0, penY_ = 0;
    int32_t copyMode_ = cmSrcCopy;
    int32_t lockCount_ = 0;
};

// The canvas of a widget: during the widget's paint event it draws on the
// widget; outside one it draws on an overlay that the widget's next paint
// shows over its own picture, until Invalidate clears it.
class TWidgetCanvas : public TCanvas {
    RTL_CLASS(TWidgetCanvas, TCanvas)
public:
    explicit TWidgetCanvas(QWidget* widget);
    ~TWidgetCanvas() override;

    // Clears the overlay and asks for a repaint.
    void Invalidate();
    // What the widget's paint event draws last.
    void PaintOverlay(QPainter& painter);
    bool HasOverlay() const { return !overlay_.isNull(); }

protected:
    QImage* Device() override;
    void Drawn() override;
    bool DeviceResized() const override;

private:
    QPointer<QWidget> widget_;
    QImage overlay_;
};

// ---- pictures ---------------------------------------------------------------------

class TGraphic : public rtl::TInterfacedPersistent {
    RTL_CLASS(TGraphic, rtl::TInterfacedPersistent)
public:
    rtl::TNotifyEvent OnChange;

    virtual void LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromStream(rtl::TStream& stream) = 0;
    virtual void SaveToStream(rtl::TStream& stream) = 0;
    virtual void LoadFromClipboardFormat(int32_t format, int32_t data, int32_t palette);
    virtual void SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette);
    virtual bool Empty() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetWidth(int32_t v) = 0;
    virtual void SetHeight(int32_t v) = 0;
    // No palettes exist here: 0, and setting one keeps 0.
    virtual int32_t Palette() const { return 0; }
    virtual void SetPalette(int32_t) {}
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool v);
    bool Modified() const { return modified_; }
    void SetModified(bool v);
    bool PaletteModified() const { return paletteModified_; }
    void SetPaletteModified(bool v) { paletteModified_ = v; }

    // Draws the graphic stretched over Dest.
    virtual void DrawOn(QPainter& painter, const QRect& dest) const = 0;
    // What assigning no graphic does: this one becomes empty.
    virtual void MakeEmpty() = 0;

protected:
    void Changed();

private:
    bool transparent_ = false;
    bool modified_ = false;
    bool paletteModified_ = false;
};

class TBitmap : public TGraphic {
    RTL_CLASS(TBitmap, TGraphic)
public:
    TBitmap();
    ~TBitmap() override;
    void Assign(const rtl::TPersistent& Source) override;

    void LoadFromStream(rtl::TStream& stream) override;
    void SaveToStream(rtl::TStream& stream) override;
    void LoadFromClipboardFormat(int32_t format, int32_t data, int32_t palette) override;
    void SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette) override;
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    void SetWidth(int32_t v) override { SetSize(v, height_); }
    void SetHeight(int32_t v) override { SetSize(width_, v); }
    void SetSize(int32_t width, int32_t height);
    void DrawOn(QPainter& painter, const QRect& dest) const override;
    void MakeEmpty() override { SetImage(QImage(), pixelFormat_); }

    TCanvas& Canvas() { return *canvas_; }
    int32_t Handle() const { return HandleOf(this); }
    // A handle naming another bitmap takes a copy of its picture.
    void SetHandle(int32_t handle);
    int32_t MaskHandle();
    // The id of a new bitmap, the caller's, holding this picture, which is emptied.
    int32_t ReleaseHandle();
    int32_t ReleaseMaskHandle();
    int32_t ReleasePalette() { return 0; }
    void Mask(TColor transparentColor);
    void Dormant() { canvas_->EndPainting(); }
    void FreeImage() { canvas_->EndPainting(); }
    void LoadFromResourceName(int32_t instance, const std::string& name);
    void LoadFromResourceID(int32_t instance, int32_t id);

    TBitmapHandleType HandleType() const { return handleType_; }
    void SetHandleType(int32_t v);
    // The stored format; drawing always happens in 32 bits and setting a
    // format reduces the colours to what it holds.
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(int32_t v);
    bool Monochrome() const { return pixelFormat_ == pf1bit; }
    void SetMonochrome(bool v) { SetPixelFormat(v ? pf1bit : pfDevice); }
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(int32_t v);
    // tmAuto: the bottom-left pixel's colour.
    TColor TransparentColor();
    void SetTransparentColor(TColor v);
    bool IgnorePalette() const { return ignorePalette_; }
    void SetIgnorePalette(bool v) { ignorePalette_ = v; }
    // Bytes of a row as stored (rows padded to 4 bytes).
    int32_t BytesPerScanLine() const;
    // Raises the range error for a row outside the picture.
    void CheckScanLine(int32_t row) const;

    // The picture, painting ended first.
    const QImage& Image();
    // The picture as it stands, painting left going (the raster painter
    // writes straight into it).
    const QImage& Picture() const { return image_; }
    void SetImage(const QImage& image, TPixelFormat format);

private:
    friend class TBitmapCanvas;
    QImage StoredImage() const;
    void Reduce();

    int32_t width_ = 0, height_ = 0;
    TPixelShare share_;
    QImage image_;
    std::unique_ptr<TCanvas> canvas_;
    std::unique_ptr<TBitmap> mask_;
    TBitmapHandleType handleType_ = bmDIB;
    TPixelFormat pixelFormat_ = pfDevice;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = platform::clDefault;
    bool ignorePalette_ = false;
};

class TIcon : public TGraphic {
    RTL_CLASS(TIcon, TGraphic)
public:
    void Assign(const rtl::TPersistent& Source) override;
    void LoadFromStream(rtl::TStream& stream) override;
    void SaveToStream(rtl::TStream& stream) override;
    void SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette) override;
    bool Empty() const override { return image_.isNull(); }
    int32_t Width() const override { return image_.width(); }
    int32_t Height() const override { return image_.height(); }
    void SetWidth(int32_t) override;
    void SetHeight(int32_t) override;
    bool Transparent() const override { return true; }
    void DrawOn(QPainter& painter, const QRect& dest) const override;
    void MakeEmpty() override { SetImage(QImage()); }

    int32_t Handle() const { return HandleOf(this); }
    void SetHandle(int32_t handle);
    int32_t ReleaseHandle();

    const QImage& Image() const { return image_; }
    void SetImage(const QImage& image);

private:
    TPixelShare share_;
    QImage image_;
};

// A recorded picture (Qt's own picture format); no Windows metafile reader
// exists here.
class TMetafile : public TGraphic {
    RTL_CLASS(TMetafile, TGraphic)
public:
    void Assign(const rtl::TPersistent& Source) override;
    void LoadFromFile(const std::string& fileName) override;
    void LoadFromStream(rtl::TStream& stream) override;
    void SaveToStream(rtl::TStream& stream) override;
    void LoadFromClipboardFormat(int32_t format, int32_t data, int32_t palette) override;
    void SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette) override;
    bool Empty() const override { return picture_.isNull(); }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    void SetWidth(int32_t v) override;
    void SetHeight(int32_t v) override;
    void DrawOn(QPainter& painter, const QRect& dest) const override;
    void MakeEmpty() override { Clear(); }

    void Clear();
    int32_t Handle() const { return HandleOf(this); }
    void SetHandle(int32_t handle);
    int32_t ReleaseHandle();
    std::string CreatedBy() const { return createdBy_; }
    std::string Description() const { return description_; }
    bool Enhanced() const { return enhanced_; }
    void SetEnhanced(bool v) { enhanced_ = v; }
    // Hundredths of a millimetre.
    int32_t MMWidth() const;
    int32_t MMHeight() const;
    void SetMMWidth(int32_t v);
    void SetMMHeight(int32_t v);
    uint16_t Inch() const { return inch_; }
    void SetInch(int32_t v);

    const QPicture& Picture() const { return picture_; }
    void SetPicture(const QPicture& picture);

private:
    int64_t PixelsOfMM(int32_t v) const;

    QPicture picture_;
    int32_t width_ = 0, height_ = 0;
    bool enhanced_ = true;
    uint16_t inch_ = 0;
    std::string createdBy_, description_;
};

// Holds one graphic of any class; loading a file picks the class by the
// file's extension.
class TPicture : public rtl::TInterfacedPersistent {
    RTL_CLASS(TPicture, rtl::TInterfacedPersistent)
public:
    TPicture();
    ~TPicture() override;
    void Assign(const rtl::TPersistent& Source) override;

    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    void LoadFromClipboardFormat(int32_t format, int32_t data, int32_t palette);
    void SaveToClipboardFormat(int32_t& format, int32_t& data, int32_t& palette);
    static bool SupportsClipboardFormat(int32_t format);

    // The graphic as that class, replacing another class by an empty one.
    TBitmap& Bitmap();
    TIcon& Icon();
    TMetafile& Metafile();
    TGraphic* Graphic() const { return graphic_.get(); }
    // A copy of Value (none for nullptr).
    void SetGraphic(TGraphic* value);
    int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
    int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }

    rtl::TNotifyEvent OnChange;

private:
    template <class T>
    T& As();
    std::unique_ptr<TGraphic> graphic_;
};

} // namespace vcl
