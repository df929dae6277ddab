// A cursor over one line of blank-separated words. The line being consumed is
// process-wide: take the words you need before calling anything that may
// tokenize in turn (script events, plug-in hooks, message pumps).
#pragma once

#include <string>
#include <string_view>

// The not yet consumed rest of the current line.
extern std::string TokenLine;

// Starts Line and takes its first word.
void FirstToken(std::string_view line, std::string& token);
// Takes the next word; the empty text when the line is used up.
void NextToken(std::string& token);
// What remains without its leading white space; the line is not consumed.
void RestOfLine(std::string& rest);
// Field number Index (from 1) of S split at Sep; "dummy" for 0, the empty
// text past the last field or for a negative Index.
void GetField(std::string_view s, int index, char sep, std::string& field);
