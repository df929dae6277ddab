/*
 * Locates mirc.ini through the uninstall command kept in the registry and copies its values key by
 * key into a new profile. ImportMircSettings drives the rest: the path helpers turn the Windows
 * command into a local file name, and the small parsers each take one INI text and fall back to a
 * default handed in by the caller. The profile must have its defaults, name and file name before
 * its INI file is opened and written. The colours are worked out once and written twice, to the
 * profile and to the theme file. The global default profile is switched last.
 */
#include "core/mIRC.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/IRCText.h"
#include "utils/Token.h"

const char* const MircUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\mIRC";
const char* const MircUninstallValue = "UninstallString";
const char* const MircThemeTitle = "Imported mIRC Colours";

// The parts are joined without a separator, so ProfilesFolder has to end with one.
std::string MircThemeFileName() { return ProfilesFolder + MircThemeTitle + ".thm"; }

namespace {

std::string UninstallCommand()
{
    // The outcome of the read is not looked at; an empty string is what MircInstalled takes as "no
    // mIRC".
    std::string value;
    RegistryReadString(rtl::HKEY_LOCAL_MACHINE, MircUninstallKey, MircUninstallValue, value, "");
    return value;
}

// A Windows path ("C:\Program Files\mIRC\") as a path of this system: "\"
// read as "/", a drive letter looked up in the Wine prefix.
std::string LocalPath(const std::string& windowsPath)
{
    // With HOME=/home/me and no WINEPREFIX, "C:\mIRC\mirc.ini" becomes
    // "/home/me/.wine/dosdevices/c:/mIRC/mirc.ini". The drive letter is lowered because Wine names
    // its drive links that way. A path without a drive letter only has its slashes turned before
    // the lookup.
    std::string path = rtl::StringReplace(windowsPath, "\\", "/", rtl::rfReplaceAll);
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        const char* env = std::getenv("WINEPREFIX");
        // A WINEPREFIX that is set but empty counts as not set.
        std::string prefix = env && *env ? env : std::string();
        if (prefix.empty()) {
            const char* home = std::getenv("HOME");
            prefix = std::string(home ? home : "") + "/.wine";
        }
        const char drive = char(std::tolower(static_cast<unsigned char>(path[0])));
        path = rtl::IncludeTrailingPathDelimiter(prefix) + "dosdevices/" + drive + ":" + path.substr(2);
    }
    return rtl::FindPathNoCase(path);
}

// The 26 colour slots of [Colours] n0 and the [ColorSet] keys of each.
const std::array<std::vector<const char*>, 26> SlotKeys = {{
    {"aviewer"},
    {"action"},
    {"ctcp"},
    {"highlight"},
    {"info", "server", "error", "dcc"},
    {"info2"},
    {"invite"},
    {"join"},
    {"kick"},
    {"mode"},
    {"nick"},
    {"normal", "AllNicks"},
    {"notice"},
    {"notify"},
    {"other"},
    {"own", "OwnNick"},
    {"part"},
    {"quit"},
    {"topic"},
    {"wallops"},
    {"whois"},
    {"commandline"},
    {"commandlinetext"},
    {"nicklist"},
    {"nicklistText"},
    {"timestamp"},
}};

// An [rgb] value: an integer colour, or "red,green,blue".
platform::TColor PaletteValue(const std::string& text, platform::TColor def)
{
    // "255,0,0" is no integer, so it is split into three parts and becomes RGB(255, 0, 0). Only
    // this form is checked part by part for 0 to 255; a single integer is returned as it stands.
    // Text of neither form gives def.
    int32_t value = 0;
    if (rtl::TryStrToInt(rtl::Trim(text), value))
        return value;
    rtl::TStringList parts;
    SplitText(text, ",", parts);
    int32_t rgb[3];
    if (parts.Count() != 3)
        return def;
    for (int i = 0; i < 3; ++i)
        if (!rtl::TryStrToInt(rtl::Trim(parts[i]), rgb[i]) || rgb[i] < 0 || rgb[i] > 255)
            return def;
    return platform::RGB(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
}

// The [ColorSet] keys and colours of the import, in slot order; a slot
// that is missing or names no palette colour is left out.
std::vector<std::pair<std::string, platform::TColor>> ImportedColours(const rtl::TIniFile& ini,
                                                                      const rtl::TStringList& slots)
{
    std::array<platform::TColor, 16> palette;
    // A palette entry missing from the file keeps the built-in colour of the same number, so all
    // 16 are set before the slots refer to them.
    for (int i = 0; i < 16; ++i)
        palette[i] = PaletteValue(ini.ReadString("rgb", "n" + std::to_string(i), ""), IRCPalette[i]);
    std::vector<std::pair<std::string, platform::TColor>> keys;
    // The shorter of the two lists ends the loop: an n0 with fewer fields leaves the later keys
    // out, and surplus fields are ignored.
    for (int slot = 0; slot < int(SlotKeys.size()) && slot < slots.Count(); ++slot) {
        // The range check also guards the index into the 16 palette entries. If slot 4 holds "2",
        // the keys info, server, error and dcc all get palette[2].
        int32_t number = -1;
        if (!rtl::TryStrToInt(rtl::Trim(slots[slot]), number) || number < 0 || number > 15)
            continue;
        for (const char* key : SlotKeys[slot])
            keys.emplace_back(key, palette[number]);
    }
    return keys;
}

} // namespace

bool MircInstalled() { return !UninstallCommand().empty(); }

void GetMircIniPath(std::string& Path)
{
    // Traced: "C:\mIRC\mirc.exe" -uninstall, with its quotes, loses the switch, then the blank
    // left behind, then the quotes, which gives the folder "C:/mIRC/" and the file
    // "C:/mIRC/mirc.ini". The trim has to come before the quotes are removed, or the closing one
    // would not be the last character.
    std::string command = rtl::StringReplace(UninstallCommand(), "-uninstall", "",
                                             rtl::rfReplaceAll | rtl::rfIgnoreCase);
    command = rtl::Trim(command);
    if (command.size() > 2) {
        if (command.front() == '"')
            command.erase(0, 1);
        if (!command.empty() && command.back() == '"')
            command.pop_back();
    }
    const std::string file = LocalPath(rtl::ExtractFilePath(rtl::StringReplace(command, "\\", "/", rtl::rfReplaceAll)) + "mirc.ini");
    if (rtl::FileExists(file))
        Path = file;
}

void MircServerHost(const std::string& HostValue, const std::string& Default, std::string& Host)
{
    // Set first, so that each early return leaves the default in place.
    Host = Default;
    const size_t start = HostValue.find("SERVER:");
    if (start == std::string::npos)
        return;
    // The host ends at its port's ":", or at "GROUP:" when it has no port.
    const size_t from = start + 7;
    // A mark that is not found gives npos, the largest size_t, so min picks the one that exists.
    // In "SERVER:alpha:6667GROUP:1" the colon after "alpha" comes first; in "SERVER:alphaGROUP:1"
    // the start of "GROUP:" lies before its own colon and ends the host.
    const size_t end = std::min(HostValue.find(':', from), HostValue.find("GROUP:", from));
    if (end == std::string::npos)
        return;
    Host = HostValue.substr(from, end - from);
}

int MircServerPort(const std::string& HostValue, int Default)
{
    const size_t start = HostValue.find("SERVER:");
    if (start == std::string::npos)
        return Default;
    const size_t from = start + 7;
    const size_t end = HostValue.find("GROUP:", from);
    if (end == std::string::npos)
        return Default;
    // For "SERVER:alpha:6667GROUP:1" this is "alpha:6667". Cutting at "GROUP:" first keeps that
    // word's own colon from being taken for the one before the port.
    const std::string between = HostValue.substr(from, end - from);
    const size_t colon = between.find(':');
    if (colon == std::string::npos)
        return Default;
    int32_t port = 0;
    return rtl::TryStrToInt(between.substr(colon + 1), port) ? port : Default;
}

bool MircOptionBool(const std::string& OptionsText, int Index, bool Default)
{
    std::string field;
    // Index counts from 0 but GetField from 1, hence the added one.
    GetField(OptionsText, Index + 1, ',', field);
    return TextToBool(field, Default);
}

bool ImportMircSettings()
{
    if (!MircInstalled())
        return false;
    std::string iniPath;
    GetMircIniPath(iniPath);
    if (iniPath.empty())
        return false;
    const rtl::TIniFile mirc(iniPath);

    TUserProfile profile;
    // These defaults are what the reads below fall back to through the profile's getters, so they
    // must be loaded first.
    profile.LoadDefaults();
    const std::string email = mirc.ReadString("mirc", "email", "");
    const size_t at = email.find('@');
    // "jo@host" gives "jo", and a text without "@" is used whole. The result becomes a file name,
    // so it is made safe before the test for empty: "@host" ends up as "FromMirc".
    std::string name = MakeSafeFileName(at == std::string::npos ? email : email.substr(0, at));
    if (name.empty())
        name = "FromMirc";
    profile.SetName(name);
    profile.SetFileName(ProfilesFolder + name + ".dat");
    profile.OpenIniFile();

    profile.WriteKey(kEmail, name);
    profile.WriteKey(kNick, mirc.ReadString("mirc", "nick", profile.Nick()));
    profile.WriteKey(kAltNick, mirc.ReadString("mirc", "anick", profile.AltNick()));
    profile.WriteKey(kIdentUserID, mirc.ReadString("ident", "userid", profile.IdentUserID()));
    // The default goes through text so that it and the file's value are read by the same
    // TextToBool; a text that is no yes/no word counts as false.
    profile.WriteKey(kUseIdent, TextToBool(mirc.ReadString("ident", "active", BoolToText(profile.UseIdent())), false));
    profile.WriteKey(kIdentSystem, mirc.ReadString("ident", "system", profile.IdentSystem()));
    profile.WriteKey(kIdentPort, mirc.ReadInteger("ident", "port", profile.IdentPort()));
    profile.WriteKey(kRealName, mirc.ReadString("mirc", "user", profile.RealName()));
    const std::string host = mirc.ReadString("mirc", "host", "");
    std::string server;
    // Server and port come from the same host value but fall back separately, so a host without a
    // usable port keeps the profile's default port.
    MircServerHost(host, profile.Server(), server);
    profile.WriteKey(kServer, server);
    profile.WriteKey(kPort, MircServerPort(host, profile.Port()));
    profile.WriteKey(kCommandChar, mirc.ReadString("text", "commandchar", profile.CommandChar()));
    profile.WriteKey(kFingerMessage, mirc.ReadString("text", "finger", profile.FingerMessage()));
    profile.WriteKey(kQuitMessage, mirc.ReadString("text", "quit", profile.QuitMessage()));
    // The default loses its trailing blanks before the one blank is added, so it does not grow a
    // second one.
    profile.SetTimeStampText(mirc.ReadString("text", "Timestamp", rtl::TrimRight(profile.TimeStampText())) + " ");
    profile.WriteKey(kTimeStamp, MircOptionBool(mirc.ReadString("options", "n4", ""), 11, profile.TimeStamp()));

    const std::string slotText = mirc.ReadString("Colours", "n0", "");
    // Without slots neither the profile's colours nor the theme file is touched.
    if (!slotText.empty()) {
        rtl::TStringList slots;
        SplitText(slotText, ",", slots);
        const auto colours = ImportedColours(mirc, slots);
        if (rtl::TIniFile* ini = profile.Ini()) {
            rtl::TIniBatch batch(*ini);
            for (const auto& [key, colour] : colours)
                ini->WriteInteger("ColorSet", key, colour);
            profile.WriteKey(kColorSetTheme, MircThemeTitle);
        }
        rtl::TIniFile theme(MircThemeFileName());
        rtl::TIniBatch batch(theme);
        // ImportedColours leaves out slots it cannot use; without the erase, their keys from an
        // earlier import would stay in the theme.
        theme.EraseSection("ColorSet");
        for (const auto& [key, colour] : colours)
            theme.WriteInteger("ColorSet", key, colour);
        theme.WriteString("Information", "Title", MircThemeTitle);
    }

    profile.OpenIniFile();
    // Done only after the profile and theme writes, so the early returns above leave the current
    // default profile as it was.
    WriteGlobalIni("Defaults", "Profile", name);
    return true;
}
