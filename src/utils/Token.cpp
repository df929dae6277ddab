/*
 * Cuts words off the front of TokenLine, the one shared cursor. FirstToken loads it and each
 * NextToken shortens it, while RestOfLine just reads it; a new FirstToken discards what was left.
 * GetField is independent of that state.
 */
#include "utils/Token.h"

std::string TokenLine;

namespace {

// TAB, LF, CR and blank separate words; a NUL ends a word the same way.
bool IsDelimiter(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\0'; }

size_t SkipWhite(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsDelimiter(s[i]))
        ++i;
    return i;
}

} // namespace

void FirstToken(std::string_view line, std::string& token)
{
    TokenLine.assign(line);
    NextToken(token);
}

void NextToken(std::string& token)
{
    const size_t start = SkipWhite(TokenLine);
    if (start >= TokenLine.size()) {
        token.clear();
        TokenLine.clear();
        return;
    }
    size_t end = start;
    while (end < TokenLine.size() && !IsDelimiter(TokenLine[end]))
        ++end;
    // With "JOIN #a" the word is "JOIN" and " #a" remains.
    token.assign(TokenLine, start, end - start);
    // The delimiter stays in front; the next call skips it.
    TokenLine.erase(0, end);
}

void RestOfLine(std::string& rest)
{
    const size_t start = SkipWhite(TokenLine);
    rest = start >= TokenLine.size() ? std::string() : TokenLine.substr(start);
}

void GetField(std::string_view s, int index, char sep, std::string& field)
{
    field.clear();
    if (index == 0) {
        field = "dummy";
        return;
    }
    if (index < 0)
        return;
    size_t from = 0;
    // Neighbouring separators enclose an empty field: in "a,,c" field 2 is empty and field 3 is
    // "c". Field 4 finds no further separator and stays empty.
    for (int n = 1;; ++n) {
        size_t p = s.find(sep, from);
        if (n == index) {
            field.assign(s.substr(from, p == std::string_view::npos ? std::string_view::npos : p - from));
            return;
        }
        if (p == std::string_view::npos)
            return;
        from = p + 1;
    }
}
