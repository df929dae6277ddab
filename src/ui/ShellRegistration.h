// The client's registration with the desktop: .irc connection files and
// irc:// links open in the client. The file-type keys go to the registry
// store; beside them a desktop entry per kind, a MIME type for ".irc" files
// and the user's default applications make links and files really reach
// the client. The uninstall removes what the registration made and the
// installation's files beside the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "utils/MenuGroup.h"
#include "utils/Version.h"

// Where the registration writes and the uninstall removes.
struct TShellPlaces {
    std::string Executable;         // the program file
    std::string DataRoot;           // the "-r" folder of this start, or empty
    std::string ApplicationsFolder; // desktop entries
    std::string MimeFolder;         // the user's MIME database (packages/ below)
    std::string MimeAppsFile;       // the user's default applications
    std::string DesktopFolder;
    TMenuGroup MenuGroup;           // the application menu's group
};
// The places of the running program for the command line Params.
TShellPlaces DesktopShellPlaces(const std::vector<std::string>& Params);

// The desktop entry names and the MIME type of ".irc" files.
inline constexpr const char* UrlDesktopEntry = "kelvarn.desktop";
inline constexpr const char* FileDesktopEntry = "kelvarn-ircfile.desktop";
inline constexpr const char* IrcFileMimeType = "text/x-irc-kelvarn";

// The MIME type and desktop entry of ".ops" scripts.
inline constexpr const char* ScriptDesktopEntry = "kelvarn-opsfile.desktop";
inline constexpr const char* ScriptFileMimeType = "text/x-ops-kelvarn";

// The registry command that opens a script in Editor: the editor (in
// double quotes when it holds a blank) and "%1" in double quotes.
std::string ScriptEditorCommand(const std::string& Editor);
// Registers ".ops" scripts for Editor: the registry store's class, a MIME
// type (glob *.ops), a desktop entry that runs Editor on the file and the
// user's default application for the type. An Editor that is not an
// executable (by path or on PATH) leaves scripts to the desktop's text
// editor: the MIME type stays, our entry and default go. An empty Editor
// registers nothing. False when something could not be written.
bool RegisterScriptFileType(const std::string& Editor, const TShellPlaces& Places);

// Writes the registration unless Params hold "-noregister". Failures end
// it quietly; what was written stays.
void RegisterAssociations(const std::vector<std::string>& Params, const TShellPlaces& Places);

// What the uninstall removes, or why it must not run.
struct TUninstallPlan {
    std::string InstallFolder;            // the folder the setup program installed to
    std::vector<std::string> DataFolders; // the data folders in it, named as they are there
    std::string Refusal;                  // why nothing may be removed; empty when all is well
};
// The installation the setup program recorded (its uninstall record), when
// the running program (Places.Executable) is the one installed there and
// neither the folder nor a data folder in it is the root, the home folder,
// a user folder of the desktop or a folder that holds one of them.
TUninstallPlan PlanUninstall(const TShellPlaces& Places);
// The question asked before anything goes: it names the folder and its
// data folders.
std::string UninstallQuestion(const TUninstallPlan& Plan);

// The uninstall's removal steps: the menu group, the desktop entries and
// MIME types, the about-page values, the desktop shortcut, the five data
// folders and the files of the installation in Plan's folder (only inside
// it, through the safe folder delete), the registry keys and the empty keys
// left above them. Each failure is swallowed. The program file and the
// folder, when that leaves it empty, are left to the caller.
void UninstallFiles(const TShellPlaces& Places, const TUninstallPlan& Plan);
// Plans first: a refusal (Plan.Refusal) asks nothing and touches nothing.
// Otherwise asks (AskYes with the question); on yes removes everything and
// returns true, else touches nothing and returns false.
bool RunUninstall(const TShellPlaces& Places, const std::function<bool(const std::string& Question)>& AskYes,
                  TUninstallPlan& Plan);
