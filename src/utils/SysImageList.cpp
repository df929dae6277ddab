/*
 * Turns a file name into a MIME type, and the type into an index of a growing list of icons that
 * the whole program shares. Images() builds the list on its first call; after that a type not met
 * before is appended and a known one gives its earlier index. Entries are not removed or moved, so
 * an index handed out stays good. TSysImageList holds just a size and an attached flag and reads
 * its pictures from the shared list.
 */
#include "utils/SysImageList.h"

#include <QAbstractFileIconProvider>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPainter>

#include <exception>
#include <map>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"

namespace {

const char* const FolderType = "inode/directory";
const char* const DefaultType = "application/octet-stream";

struct TImageEntry {
    QString Type;
    QString Description;
    QIcon Icon;
};

// A plain page (or folder) for a type the theme has no icon for.
QIcon DrawnIcon(bool folder)
{
    // Drawn on a grid of size / 8: at 16 pixels u is 2, so the folder is a 14 by 10 body at (1, 4)
    // with a 6 by 2 tab at (1, 2).
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(QColor(0x50, 0x50, 0x50));
        const int u = size / 8;
        if (folder) {
            p.setBrush(QColor(0xe8, 0xc0, 0x50));
            p.drawRect(u / 2, 2 * u, size - u, size - 3 * u);
            p.drawRect(u / 2, u, 3 * u, u);
        } else {
            p.setBrush(Qt::white);
            p.drawRect(u, 0, size - 2 * u - 1, size - 1);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

class TSystemImages {
public:
    TSystemImages()
    {
        // The first two entries: any file, a folder.
        IndexOf(db_.mimeTypeForName(QString::fromLatin1(DefaultType)));
        // The folder has to come second: index 0 must stay the plain file, since GetFileIconIndex
        // returns 0 on failure.
        IndexOf(db_.mimeTypeForName(QString::fromLatin1(FolderType)));
    }

    int IndexOf(const QMimeType& type)
    {
        const QString name = type.isValid() ? type.name() : QString::fromLatin1(DefaultType);
        auto it = index_.find(name);
        if (it != index_.end())
            return it->second;
        const bool folder = name == QLatin1String(FolderType);
        QIcon icon;
        // Without a GUI application the entry keeps a null icon. With one, the theme is asked for
        // the type's own name and its generic name, then the provider is asked, and DrawnIcon is
        // the last resort.
        if (qGuiApp) {
            if (type.isValid())
                icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
            if (icon.isNull())
                icon = provider_.icon(folder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
        }
        if (qGuiApp && (icon.isNull() || icon.pixmap(16).isNull()))
            icon = DrawnIcon(folder);
        entries_.push_back({name, type.comment(), icon});
        index_[name] = int(entries_.size()) - 1;
        return int(entries_.size()) - 1;
    }

    int ForFileName(const std::string& fileName, std::string& typeName)
    {
        const std::string name = rtl::ExtractFileName(rtl::StringReplace(fileName, "\\", "/", rtl::rfReplaceAll));
        QMimeType type;
        // The extension counts its dot, so a name ending in a bare "." is treated as having none
        // and gets the folder.
        if (rtl::ExtractFileExt(name).size() > 1)
            type = db_.mimeTypeForFile(rtl::ToQString(name), QMimeDatabase::MatchExtension);
        else
            type = db_.mimeTypeForName(QString::fromLatin1(FolderType));
        const int index = IndexOf(type);
        typeName = rtl::FromQString(entries_[index].Description);
        return index;
    }

    int Count() const { return int(entries_.size()); }
    QIcon Icon(int index) const
    {
        return index >= 0 && index < Count() ? entries_[index].Icon : QIcon();
    }

private:
    QMimeDatabase db_;
    QAbstractFileIconProvider provider_;
    std::vector<TImageEntry> entries_;
    std::map<QString, int> index_;
};

TSystemImages& Images()
{
    // Never freed: icons outlive no application object.
    static TSystemImages* images = new TSystemImages;
    return *images;
}

} // namespace

void GetShellFileInfo(const std::string& FileName, TShFileInfo& Info)
{
    Info.IconIndex = Images().ForFileName(FileName, Info.TypeName);
}

int GetFileIconIndex(const std::string& FileName)
{
    try {
        TShFileInfo info;
        GetShellFileInfo(FileName, info);
        return info.IconIndex;
    } catch (const std::exception&) {
        return 0;
    }
}

int SystemImageCount() { return Images().Count(); }

QIcon SystemImage(int Index) { return Images().Icon(Index); }

bool TSysImageList::AttachSystemImages(bool Large)
{
    try {
        size_ = Large ? 32 : 16;
        // Builds the list now, so that a failure is reported here as false.
        Images();
        attached_ = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QPixmap TSysImageList::Image(int Index) const
{
    if (!attached_ || Index < 0 || Index >= SystemImageCount())
        return QPixmap();
    QPixmap pixmap = SystemImage(Index).pixmap(size_, size_);
    // QIcon does not enlarge, so a theme with just a 16 by 16 picture gives that size even for the
    // 32 list; it is scaled up here.
    if (pixmap.width() != size_ || pixmap.height() != size_)
        pixmap = pixmap.scaled(size_, size_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}
