/*
 * Writes and removes the program's submenu in a freedesktop application menu. KelvarnMenuGroup
 * works out the paths, and the other two functions act on whatever TMenuGroup they are given. The
 * desktop entries themselves are not written here: the caller puts them in the group's folder and
 * passes their file names, which the menu file then includes.
 */
#include "utils/MenuGroup.h"

#include <QStandardPaths>

#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"

namespace {

// This is the folder name, the visible menu title and the prefix of the entry names in the menu
// file. Folder and prefix must agree, or the menu finds no entries.
constexpr const char* GroupName = "Kelvarn";

std::string Location(QStandardPaths::StandardLocation location)
{
    return rtl::FromQString(QStandardPaths::writableLocation(location));
}

std::string XmlText(std::string_view s)
{
    std::string out;
    // Working character by character keeps an added "&" from being escaped again: "A&B" becomes
    // "A&amp;B".
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A link at Path is replaced, never written through.
void WriteTextFile(const std::string& path, const std::string& text)
{
    // The target folders may be missing for this user, and the file can only be created once they
    // exist.
    rtl::ForceDirectories(rtl::ExtractFilePath(path));
    TFileReplacement file(path, 0644);
    file.Write(text);
    file.Commit();
}

} // namespace

TMenuGroup KelvarnMenuGroup()
{
    const std::string data = Location(QStandardPaths::GenericDataLocation);
    const std::string config = Location(QStandardPaths::GenericConfigLocation);
    return {data + "/applications/" + GroupName, config + "/menus/applications-merged/kelvarn.menu",
            data + "/desktop-directories/kelvarn.directory"};
}

void WriteMenuGroupFiles(const TMenuGroup& group, const std::vector<std::string>& entryFiles, const std::string& icon)
{
    WriteTextFile(group.DirectoryFile, "[Desktop Entry]\n"
                                       "Type=Directory\n"
                                       "Name=" + std::string(GroupName) + "\n"
                                       + (icon.empty() ? std::string() : "Icon=" + DesktopValue(icon) + "\n"));
    // Entries in a sub-folder of applications are named "Folder-File".
    std::string menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                       "<Menu>\n"
                       "  <Name>Applications</Name>\n"
                       "  <Menu>\n"
                       "    <Name>" + std::string(GroupName) + "</Name>\n"
                       "    <Directory>" + XmlText(rtl::ExtractFileName(group.DirectoryFile)) + "</Directory>\n"
                       "    <Include>\n";
    // The entry help.desktop is listed as Kelvarn-help.desktop.
    for (const std::string& entry : entryFiles)
        menu += "      <Filename>" + XmlText(std::string(GroupName) + "-" + entry) + "</Filename>\n";
    menu += "    </Include>\n"
            "  </Menu>\n"
            "</Menu>\n";
    WriteTextFile(group.MenuFile, menu);
}

void RemoveMenuGroup(const TMenuGroup& group)
{
    if (!group.Folder.empty() && rtl::DirectoryExists(group.Folder)) {
        // The group folder is ours: the safe delete may take it, and only it.
        const std::vector<std::string> before = InstallationFolders();
        std::vector<std::string> allowed = before;
        allowed.push_back(rtl::ExcludeTrailingPathDelimiter(group.Folder));
        SetInstallationFolders(allowed);
        try {
            DeleteFolder(group.Folder);
        } catch (...) {
        }
        SetInstallationFolders(before);
    }
    // Both files go even when the folder was missing or could not be deleted; an empty path is
    // skipped.
    for (const std::string* file : {&group.MenuFile, &group.DirectoryFile})
        if (!file->empty())
            rtl::DeleteFile(*file);
}
