// The pictures of the main window's image list HighResImgs, which its
// menus, trees, switch bar and the script and plug-in pop-ups show by
// number. A number with a meaning takes its picture from the desktop's
// icon theme, else from Qt's style, else a drawn one, so none is ever
// empty; the numbers without a meaning hold a transparent picture.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

#include <memory>

class QAction;
class QMenu;
namespace vcl {
class TCustomImageList;
class TImageList;
}

constexpr int ImgHelpFile = 8;
constexpr int ImgTextFile = 9;
constexpr int ImgServer = 10;
constexpr int ImgQuery = 11;
constexpr int ImgChannel = 12;
constexpr int ImgDCCChat = 13;
constexpr int ImgDCCFile = 14;
constexpr int ImgConnected = 16;
constexpr int ImgOpenURL = 18;
constexpr int ImgUserOnline = 25;
constexpr int ImgUserOffline = 26;
constexpr int ImgOffline = 27;
constexpr int ImgAddFavourite = 44;
constexpr int ImgDCCReceive = 58;
constexpr int ImgDCCSend = 59;
constexpr int ImgUserMatched = 64;
constexpr int ImgDescribeFavourite = 73;
constexpr int ImgCopy = 75;
constexpr int HighResImageCount = 80;
constexpr int HighResImageSide = 16;

// The picture of Index; a null image outside the list.
QImage HighResImage(int Index);
QIcon HighResIcon(int Index);
// A new image list of every picture in order.
std::unique_ptr<vcl::TImageList> MakeHighResImgs();

// The picture of Index in Images; a null icon for none, a transparent
// picture or a number the list does not hold.
QIcon ImageListIcon(const vcl::TCustomImageList* Images, int Index);
// Every picture of Images in order.
QList<QPixmap> ImageListPixmaps(const vcl::TCustomImageList* Images);

// The image list whose pictures Menu's items show by their "ImageIndex"
// property; the items are brought up to date each time the menu opens.
void SetMenuImages(QMenu* Menu, vcl::TCustomImageList* Images);
vcl::TCustomImageList* MenuImages(const QMenu* Menu);
// Sets Item's "ImageIndex" and gives it, shown in Menu, that picture: -1
// leaves its own picture (if any), a number the list does not hold shows
// none.
void SetMenuItemImage(QAction* Item, const QMenu* Menu, int ImageIndex);
