// The client's group in the desktop's application menu: a folder of
// desktop entries below the applications folder, a menu file that makes
// them a submenu, and a directory file that names it. The setup program
// writes it; the client's uninstall removes it.
#pragma once

#include <string>
#include <vector>

struct TMenuGroup {
    std::string Folder;        // the entries
    std::string MenuFile;      // applications-merged/kelvarn.menu
    std::string DirectoryFile; // desktop-directories/kelvarn.directory
};

// The group of this user (from the XDG folders).
TMenuGroup KelvarnMenuGroup();

// Writes the menu and directory files for the entries of Group.Folder
// named by EntryFiles (file names); the directory names Icon when it is not
// empty. Raises rtl::EInOutError naming the file that cannot be written.
void WriteMenuGroupFiles(const TMenuGroup& group, const std::vector<std::string>& entryFiles,
                         const std::string& icon = {});
// Removes the folder with its entries and both files; failures are
// swallowed. Only the folder itself is deleted, never what links in it
// point to.
void RemoveMenuGroup(const TMenuGroup& group);
