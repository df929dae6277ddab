// The first run's import of the settings of the IRC client mIRC: when its
// uninstall entry names a program folder with a "mirc.ini", a new profile
// is made from that file (nick, names, ident, server, texts, colours), the
// colours also become a colour theme file, and the profile becomes the
// current one.
#pragma once

#include <string>

// The registry key and value of mIRC's uninstall entry (local machine).
extern const char* const MircUninstallKey;
extern const char* const MircUninstallValue;
// The theme the imported colours make, and its file in the profiles folder.
extern const char* const MircThemeTitle;
std::string MircThemeFileName();

// The uninstall entry's command is not empty.
bool MircInstalled();
// The uninstall command without every "-uninstall" (without case),
// trimmed and without one pair of enclosing double quotes; its folder and
// "mirc.ini". A Windows path ("C:\...") is looked up in the Wine prefix
// ($WINEPREFIX, else ~/.wine). Path := that file when it exists, else Path
// is left as it was.
void GetMircIniPath(std::string& Path);
// mIRC's [mirc] host value "Description SERVER:host:port GROUP:name": the
// host after "SERVER:" up to the next ":" or "GROUP:" (Default when the
// value is empty or has no such marker).
void MircServerHost(const std::string& HostValue, const std::string& Default, std::string& Host);
// The port between the host and "GROUP:" when it is an integer, else Default.
int MircServerPort(const std::string& HostValue, int Default);
// Field Index + 1 of OptionsText split at "," as a yes/no word; Default
// when it is missing or no such word.
bool MircOptionBool(const std::string& OptionsText, int Index, bool Default);

// False (nothing written) when mIRC or its settings file is not found.
// Else writes the profile ProfilesFolder + name + ".dat" (the name is the
// mail address before "@", "FromMirc" without one) and, when the file has
// colours, the theme file; the global INI's [Defaults] Profile then names
// the new profile. True.
bool ImportMircSettings();
