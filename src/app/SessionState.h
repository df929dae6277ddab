// The session state file: the servers, channels (with keys), typed-line
// histories and last private lines of a closed client, brought back by
// the next start. It sits beside the profile file with the extension
// ".state", readable by its owner only, and is written whole in one
// replace.
#pragma once

#include <string>
#include <string_view>

class QMdiArea;
class TGConsole;
class TUserProfile;
namespace rtl {
class TStringList;
}

// The state file of a profile file.
std::string StateFileOf(const std::string& ProfileFile);
// [EXTRAS] StateInfo of Profile; Missing is the answer when the key is not
// there.
bool StateInfoOn(const TUserProfile* Profile, bool Missing);

// Opens the sessions of the state file (the first one without connecting
// when it uses the current profile), or one server window on the current
// profile when there is no file.
void RestoreSession();
// History := the saved typed lines of window Window of the session on
// Server, newest first; unchanged when the feature is off.
void LoadCommandHistory(const std::string& Server, const std::string& Window, rtl::TStringList& History);
// Replays the saved last lines of a window into Console.
void DoLastLines(TGConsole* Console, const std::string& Server, const std::string& Window);
// Writes the state of every session and of every chat window of Area
// (when the feature is on).
void SaveSessionState(QMdiArea* Area);

// A typed line that carries a password (server, oper, pass, identify, a
// join with keys): never stored.
bool IsPasswordCommandLine(std::string_view Line);

// Lines kept per window.
inline constexpr int SavedHistoryLines = 21;
inline constexpr int SavedLastLines = 5;
