// The program's file version, the program-wide application font values and
// the standard message texts the session and the windows print.
#pragma once

#include <string>
#include <string_view>

// The version of a build that carries none.
inline constexpr std::string_view NoFileVersion = "1.0.0.0";

// The version text of a build whose carried version is BuildVersion:
// NoFileVersion when that is empty, else BuildVersion as it stands.
std::string FileVersionOf(std::string_view buildVersion);
// The file version of this program, "major.minor.release.build" (from the
// project version of the build; NoFileVersion when the build has none).
std::string GetFileVersion();

// Part Index (0-based) of VersionText split at "."; raises
// rtl::EStringListError when the text has no such part (an empty text has
// one empty part).
std::string VersionPart(std::string_view versionText, int index);
std::string GetVersionMajor();
std::string GetVersionMinor();
std::string GetVersionRelease();
std::string GetVersionBuild();

// The maker's web address (shell registration, uninstall record).
extern const char* const KelvarnWebAddress;

// The application font chosen at start-up and when the options change.
extern std::string AppFontName;
extern int AppFontCharset;
// Whether a font named "Verdana" is installed.
extern bool VerdanaInstalled;

// Standard message texts; their numbered inserts are filled with
// FormatMessageText. Printers read the current value.
extern std::string SStatusCaption;    // "Status": a status window not logged on
extern std::string SStatusLoggedOn;   // %1 own nick with modes, %2 host
extern std::string SConnectingTo;     // %1 host, %2 port
extern std::string SWhoisIs;          // %1 nick, %2 user@host and name
extern std::string SWhowasWas;        // %1 nick, %2 user@host and name
extern std::string SWhoisOn;          // %1 nick, %2 channels
extern std::string SWhoisUsing;       // %1 nick, %2 server
extern std::string SNowTalkingIn;     // %1 channel
extern std::string SRejoined;         // %1 channel
extern std::string SAttemptingRejoin;
