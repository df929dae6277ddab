/*
 * Converts between theme files and TColorSet by key name and not by position. Reading and writing
 * both walk ThemeFileKeys and ask ColorSetFieldOf for the matching field, so the order in the file
 * may differ from the order of the fields. The remaining functions derive titles and paths and
 * list a folder's themes.
 */
#include "dialogs/ColourThemes.h"

#include <algorithm>

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"

// Each key must also appear in ColorSetKeys, because the field number found for it is used as an
// index without a test for -1.
const std::array<std::string_view, ColorSetCount> ThemeFileKeys = {{
    "wallops", "part", "info", "action", "topic", "join", "normal", "nick", "ctcp", "info2", "info3",
    "other", "quit", "kick", "mode", "highlight", "notify", "notice", "own", "invite", "whois",
    "timestamp", "server", "error", "dcc", "nicklist", "nicklistText", "commandline",
    "commandlinetext", "aviewer", "OwnNick", "AllNicks", "InactiveWindows", "Snippet",
}};

int ColorSetFieldOf(std::string_view Key)
{
    for (size_t i = 0; i < ColorSetKeys.size(); ++i)
        if (rtl::SameText(ColorSetKeys[i], Key))
            return int(i);
    return -1;
}

std::string ThemeTitle(const std::string& FileName)
{
    rtl::TIniFile ini(FileName);
    const std::string title = ini.ReadString("Information", "Title", "");
    return title.empty() ? rtl::ChangeFileExt(rtl::ExtractFileName(FileName), "") : title;
}

bool ReadColourTheme(const std::string& FileName, TColorSet& Set)
{
    rtl::TIniFile ini(FileName);
    if (!ini.SectionExists("ColorSet"))
        return false;
    for (std::string_view key : ThemeFileKeys) {
        const int field = ColorSetFieldOf(key);
        // The default comes from ColorSetKeyDefaults and not from Set, so colours of a previously
        // loaded theme do not linger where a key is missing.
        ColorSetField(Set, field) =
            ini.ReadInteger("ColorSet", std::string(key), ColorSetField(ColorSetKeyDefaults, field));
    }
    return true;
}

void WriteColourTheme(const std::string& FileName, const std::string& Title, const TColorSet& Set)
{
    rtl::TIniFile ini(FileName);
    ini.BeginUpdate();
    try {
        ini.WriteString("Information", "Title", Title);
        for (std::string_view key : ThemeFileKeys)
            ini.WriteInteger("ColorSet", std::string(key), ColorSetField(Set, ColorSetFieldOf(key)));
    } catch (...) {
        ini.CancelUpdate();
        throw;
    }
    // Kept outside the try block, so an exception raised here goes straight to the caller without
    // a CancelUpdate.
    ini.EndUpdate();
}

std::string ThemeFileFor(const std::string& Folder, const std::string& Title)
{
    // The parts are joined without a separator, so Folder must end in one: "/p/" and a safe name
    // of "Dark" give "/p/Dark.thm".
    const std::string name = MakeSafeFileName(Title);
    return name.empty() ? std::string() : Folder + name + ".thm";
}

std::vector<std::string> ThemeFilesIn(const std::string& Folder)
{
    std::vector<std::string> files;
    rtl::TSearchRec f;
    if (rtl::FindFirst(Folder + "*.thm", 0, f) == 0) {
        do {
            // The pattern's own rules aside, only this very extension.
            if (rtl::SameText(rtl::ExtractFileExt(f.Name), ".thm"))
                files.push_back(Folder + f.Name);
        } while (rtl::FindNext(f) == 0);
        rtl::FindClose(f);
    }
    // In name order without regard to case, as a folder lists them.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return rtl::LowerCase(a) < rtl::LowerCase(b);
    });
    return files;
}
