// The desktop's file-type icons as one shared image list: an index for a
// file name (by its extension only; the file need not exist) and an image
// list component that shows those icons at 16 x 16 or 32 x 32 pixels. The
// icons come from the desktop's icon theme by file type; a type the theme
// has no icon for gets a plain drawn page (or folder).
#pragma once

#include <QIcon>
#include <QPixmap>

#include <string>

enum TImageType { itSmall = 0, itLarge = 1 };

// What GetShellFileInfo tells of a file name.
struct TShFileInfo {
    int IconIndex = 0;
    std::string TypeName; // the type's description ("plain text document")
};

// The index and type of FileName's icon: by the extension for a name that
// has one, else the folder's.
void GetShellFileInfo(const std::string& FileName, TShFileInfo& Info);
// The icon index of FileName; 0 when the look-up fails.
int GetFileIconIndex(const std::string& FileName);

// The shared list: its entries are made on first use and kept for the
// program's life.
int SystemImageCount();
QIcon SystemImage(int Index);

class TSysImageList {
public:
    TSysImageList() = default;

    TImageType ImageType = itSmall;

    // Attaches the list of ImageType's size.
    void Loaded() { AttachSystemImages(ImageType == itLarge); }
    // Shows the shared list at 32 x 32 (Large) or 16 x 16; False only when
    // that failed.
    bool AttachSystemImages(bool Large);
    // The shared images are never freed by the component.
    bool ShareImages() const { return true; }

    int Width() const { return size_; }
    int Height() const { return size_; }
    int Count() const { return attached_ ? SystemImageCount() : 0; }
    // The image at Index in the list's size; null for an index out of range.
    QPixmap Image(int Index) const;

private:
    int size_ = 16;
    bool attached_ = false;
};
