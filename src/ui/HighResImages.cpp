/*
 * Supplies small numbered pictures and puts them on menu items. The Pictures table says what a
 * number shows; Images() turns it into images on first use, and HighResImage, HighResIcon and
 * MakeHighResImgs read that result. The menu half works with an image list handed to it:
 * SetMenuImages notes the list on the menu, and when the menu opens, items that carry a number go
 * through SetMenuItemImage, MenuImages and ImageListIcon. The pictures need a running
 * QApplication, since icons, pixmaps and the font depend on it.
 */
#include "ui/HighResImages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <vector>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace {

constexpr const char* ImagesKey = "kvMenuImages";
constexpr const char* HookedKey = "kvMenuImagesHooked";
constexpr const char* ImageIndexKey = "ImageIndex";

struct TPicture {
    int Index;
    const char* ThemeName;
    int Standard; // a QStyle::StandardPixmap; -1 for none
    // Has no alpha byte; Drawn() passes it to QColor, which ignores alpha, so 0x2060B0 comes out
    // opaque.
    QRgb Colour;  // of the drawn picture
    char Sign;
};

// Icon names as the desktop's themes know them.
const TPicture Pictures[] = {
    {ImgHelpFile, "help-browser", QStyle::SP_DialogHelpButton, 0x2060B0, '?'},
    {ImgTextFile, "text-x-generic", QStyle::SP_FileIcon, 0x707070, 'T'},
    {ImgServer, "network-server", QStyle::SP_DriveNetIcon, 0x306090, 'S'},
    {ImgQuery, "mail-message-new", QStyle::SP_MessageBoxInformation, 0x308030, 'Q'},
    {ImgChannel, "internet-group-chat", -1, 0x2060B0, '#'},
    {ImgDCCChat, "network-transmit-receive", -1, 0x906020, 'C'},
    {ImgDCCFile, "document-save", QStyle::SP_DialogSaveButton, 0x906020, 'F'},
    {ImgConnected, "network-idle", QStyle::SP_DialogYesButton, 0x208020, '+'},
    {ImgOpenURL, "document-open", QStyle::SP_DialogOpenButton, 0x2060B0, 'O'},
    {ImgUserOnline, "user-available", -1, 0x20A020, 'U'},
    {ImgUserOffline, "user-offline", -1, 0x909090, 'U'},
    {ImgOffline, "network-offline", QStyle::SP_DialogNoButton, 0xA02020, '-'},
    {ImgAddFavourite, "bookmark-new", -1, 0xC09000, '*'},
    {ImgDCCReceive, "go-down", QStyle::SP_ArrowDown, 0x208020, 'v'},
    {ImgDCCSend, "go-up", QStyle::SP_ArrowUp, 0x2060B0, '^'},
    {ImgUserMatched, "emblem-default", QStyle::SP_DialogApplyButton, 0x20A020, 'M'},
    {ImgDescribeFavourite, "document-properties", QStyle::SP_FileDialogDetailedView, 0xC09000, 'D'},
    {ImgCopy, "edit-copy", -1, 0x606060, 'C'},
};

QImage Blank()
{
    QImage image(HighResImageSide, HighResImageSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The icon's picture in the middle of a square of the list's size; null
// when the icon has none.
QImage Fitted(const QIcon& icon)
{
    if (icon.isNull())
        return {};
    // An icon may answer with a pixmap smaller than asked for, hence the scaling below. A picture
    // scaled to 16 by 10 goes in at y = (16 - 10) / 2 = 3.
    const QPixmap pixmap = icon.pixmap(QSize(HighResImageSide, HighResImageSide));
    if (pixmap.isNull())
        return {};
    QImage image = Blank();
    QPainter p(&image);
    const QImage shown = pixmap.toImage().scaled(HighResImageSide, HighResImageSide, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
    p.drawImage((HighResImageSide - shown.width()) / 2, (HighResImageSide - shown.height()) / 2, shown);
    // The painter lets go of the image before it is returned, so it is not handed on while being
    // painted.
    p.end();
    return image;
}

QImage Drawn(const TPicture& picture)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (picture.Sign == '#') {
        // A channel sign.
        p.setPen(QPen(QColor(picture.Colour), 2));
        p.drawLine(6, 2, 4, 14);
        p.drawLine(12, 2, 10, 14);
        p.drawLine(2, 6, 14, 6);
        p.drawLine(2, 11, 13, 11);
        p.end();
        return image;
    }
    QPainterPath square;
    square.addRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.fillPath(square, QColor(picture.Colour));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, HighResImageSide, HighResImageSide), Qt::AlignCenter, QString(QChar(picture.Sign)));
    p.end();
    return image;
}

// A null image has no pixels to look at and so counts as transparent.
bool Transparent(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0)
                return false;
    return true;
}

const std::vector<QImage>& Images()
{
    // A static local, so the work is done once and a later change of theme or style does not alter
    // the pictures.
    static const std::vector<QImage> images = [] {
        std::vector<QImage> all(HighResImageCount, Blank());
        for (const TPicture& picture : Pictures) {
            QImage image = Fitted(QIcon::fromTheme(QString::fromLatin1(picture.ThemeName)));
            // The style is asked only when the theme gave no picture at all; one that is there but
            // wholly transparent goes straight to the drawn one.
            if (image.isNull() && picture.Standard >= 0 && QApplication::style())
                image = Fitted(QApplication::style()->standardIcon(QStyle::StandardPixmap(picture.Standard)));
            if (image.isNull() || Transparent(image))
                image = Drawn(picture);
            // The index is not checked here, so a row's Index must lie between 0 and 79; the
            // highest in the table is ImgCopy, 75.
            all[size_t(picture.Index)] = image;
        }
        return all;
    }();
    return images;
}

} // namespace

QImage HighResImage(int Index)
{
    return Index >= 0 && Index < HighResImageCount ? Images()[size_t(Index)] : QImage();
}

QIcon HighResIcon(int Index)
{
    const QImage image = HighResImage(Index);
    // A number without a table row, such as 0, gives a null icon here, although HighResImage(0) is
    // a 16 by 16 transparent image.
    return image.isNull() || Transparent(image) ? QIcon() : vcl::StateAndImage({}, image);
}

std::unique_ptr<vcl::TImageList> MakeHighResImgs()
{
    auto list = std::make_unique<vcl::TImageList>(HighResImageSide, HighResImageSide);
    vcl::TIcon icon;
    // Transparent pictures are added as well: leaving out 0 to 7 would put ImgHelpFile at 0
    // instead of 8.
    for (const QImage& image : Images()) {
        icon.SetImage(image);
        list->AddIcon(&icon);
    }
    return list;
}

QIcon ImageListIcon(const vcl::TCustomImageList* Images, int Index)
{
    // Images is the parameter here and hides the function of that name. The range is tested before
    // the picture is asked for.
    if (!Images || Index < 0 || Index >= Images->Count() || Transparent(Images->Image(Index)))
        return {};
    return vcl::StateAndImage({}, Images->Image(Index));
}

QList<QPixmap> ImageListPixmaps(const vcl::TCustomImageList* Images)
{
    QList<QPixmap> pixmaps;
    // Without a list the loop does not start and the result is empty. Transparent pictures stay
    // in, so a pixmap's place equals its number.
    for (int i = 0; Images && i < Images->Count(); ++i)
        pixmaps.append(QPixmap::fromImage(Images->Image(i)));
    return pixmaps;
}

void SetMenuImages(QMenu* Menu, vcl::TCustomImageList* Images)
{
    // The menu keeps a registered number instead of the pointer, with 0 for no list, and
    // MenuImages() looks it up anew at each call. Menu itself must not be null.
    Menu->setProperty(ImagesKey, QVariant::fromValue<qint64>(Images ? rtl::RegisterObject(Images) : 0));
    // A second call only swaps the list; connecting again would run the update twice per opening.
    if (Menu->property(HookedKey).toBool())
        return;
    Menu->setProperty(HookedKey, true);
    // With Menu as the context, the connection ends with it and the captured pointer is not used
    // after the menu is gone.
    QObject::connect(Menu, &QMenu::aboutToShow, Menu, [Menu] {
        for (QAction* item : Menu->actions()) {
            bool numbered = false;
            // An item without the property yields an invalid QVariant, so numbered stays false and
            // its icon is not touched.
            const int index = item->property(ImageIndexKey).toInt(&numbered);
            if (numbered)
                SetMenuItemImage(item, Menu, index);
        }
    });
}

vcl::TCustomImageList* MenuImages(const QMenu* Menu)
{
    const auto id = rtl::TObjectId(Menu ? Menu->property(ImagesKey).toLongLong() : 0);
    // The cast gives null when the registered object is not an image list.
    return id ? dynamic_cast<vcl::TCustomImageList*>(rtl::FindObject(id)) : nullptr;
}

void SetMenuItemImage(QAction* Item, const QMenu* Menu, int ImageIndex)
{
    // Stored before the test below, so that -1 replaces an earlier number and the next opening
    // leaves the icon alone.
    Item->setProperty(ImageIndexKey, ImageIndex);
    if (ImageIndex == -1)
        return;
    Item->setIcon(ImageListIcon(MenuImages(Menu), ImageIndex));
}
