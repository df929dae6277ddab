// The data folders of the running client and its small program-wide INI
// file (Kelvarn.ini: which profile is current, whether the first run is
// over). Every folder name ends in "/".
#pragma once

#include <string>
#include <vector>

extern std::string BaseFolder;
extern std::string ProfilesFolder;
extern std::string ScriptsFolder;
extern std::string LogsFolder;
extern std::string DownloadsFolder;
extern std::string PluginsFolder;
extern std::string GlobalIniFile;
// The help file beside the executable.
extern std::string HelpFile;

// The program's own folders shared libraries load from besides the
// system's (the plug-ins and scripts folders), for the dll command and
// the scripts' library calls alike.
std::vector<std::string> OwnLibraryFolders();

// The profile's own log and download folders (an empty text keeps the
// default folder).
struct TProfileFolders {
    std::string LogsPath;
    std::string DownloadsPath;
};

// Value := Default, then the INI value when GlobalIniFile exists. Never
// creates the file.
void ReadGlobalIni(const std::string& Section, const std::string& Key, const std::string& Default,
                   std::string& Value);
// Writes the value, creating the file when missing.
void WriteGlobalIni(const std::string& Section, const std::string& Key, const std::string& Value);

// The data root for Params: the "-r" folder (made when missing), else the
// executable's folder when it is writable, else $XDG_DATA_HOME/Kelvarn.
// With a trailing "/". It is a path of this system, kept as given (a "\"
// in it is part of a name, rtl::SetLiteralPathRoot), unlike the paths of
// stored files and scripts.
std::string DataRootFor(const std::vector<std::string>& Params);
// Computes every folder and GlobalIniFile from Params and creates the
// missing folders (Logs only when Profile is given, with its overrides).
// The data root and the executable's folder become the installation
// folders of the safe folder delete.
void InitDataFolders(const std::vector<std::string>& Params, const TProfileFolders* Profile = nullptr);
