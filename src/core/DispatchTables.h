// The routing of received server lines: which treatment each of the known
// command words and each numeric reply gets once the session's chain (swear
// filter, stripping, ignore, plug-in hooks, script event) has let the line
// through. Typed tables: a row names its handler and holds a function, so
// a misspelt handler fails to compile. A row without a function has no
// handler yet; its line is printed raw to the status window.
#pragma once

#include <span>
#include <string>
#include <string_view>

class TServer;
class TUserProfile;

// One line as the chain hands it to a handler; copies, so a handler that
// pumps (and so parses further lines) keeps its own.
struct TDispatchLine {
    int Numeric = -1;     // a numeric reply, else -1
    int Index = -1;       // the command's index in IRCCommandNames, else -1
    std::string Command;
    std::string Nick;
    std::string UserHost;
    std::string Params;   // after stripping
    // Commands: the first parameter and the rest, each without one leading ":".
    std::string First;
    std::string Rest;
    // Numerics: the own nick as the server addresses it, and the text after it.
    std::string Target;
    std::string Text;
    // The first parameter as parsed (PING answers it).
    std::string FirstField;

    // The own nick put back in front of a numeric's text.
    std::string FullText() const { return Target + " " + Text; }
    // First and Rest joined by one blank.
    std::string Joined() const { return First + " " + Rest; }
};

using TRouteHandler = void (*)(TServer& Server, const TDispatchLine& Line);

struct TCommandRoute {
    const char* Command;
    const char* Handler;
    TRouteHandler Run; // null: no handler yet
};

struct TNumericRoute {
    int First;
    int Last;
    const char* Handler;
    TRouteHandler Run; // null: no handler yet
};

// By command index (the order of IRCCommandNames).
std::span<const TCommandRoute> CommandRoutes();
// The rows of the numerics with a treatment of their own, in numeric order.
std::span<const TNumericRoute> NumericRoutes();
// The row of Numeric: its own row, else the echo of unknown numerics (full
// text for 300 to 399).
const TNumericRoute& NumericRoute(int Numeric);

// Lines the swear filter never drops (they carry the connection's state:
// PING, ERROR, registration, joins and names, parts, quits, nicks, kicks,
// modes); a match only keeps them from being shown.
bool IsProtocolCommand(int Index);
bool IsProtocolNumeric(int Numeric);

// Any word of the comma-separated Words occurs in Text (without case, also
// inside a longer word).
bool ContainsAnyWord(const std::string& Text, const char* Words);
// [Extras] SwearFilter is on and Text holds a word of the lists its
// SwearFilterLevel takes.
bool SwearFilterMatch(const TUserProfile* Profile, const std::string& Text);

// Word N (from 1) of Text split at runs of blanks (and tabs, line breaks
// and NULs, as the tokenizer does); empty past the end.
std::string WordOf(std::string_view Text, int N);
std::string_view WordView(std::string_view Text, int N);
// The text after the first N words, leading blanks removed.
std::string AfterWords(std::string_view Text, int N);
std::string_view AfterWordsView(std::string_view Text, int N);
// Text without one leading ":".
std::string WithoutColon(const std::string& Text);
std::string_view WithoutColonView(std::string_view Text);
// The same, taking a temporary's text without a copy.
std::string WithoutColon(std::string&& Text);
// Text with every ":" removed.
std::string WithoutColons(const std::string& Text);

// A line without a handler yet, as received, in the status window.
void EchoRawLine(TServer& Server, const TDispatchLine& Line);
