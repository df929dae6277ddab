/*
 * Cuts script text into tokens and tells what each one is. SetSource stores the text and rewinds;
 * each NextWord call then skips blanks and comments, notes where the token starts and returns its
 * text, empty at the end. The token functions work on that text alone: ClassifyToken gives its
 * kind, finding keywords through a hash table, and the value functions read numbers from it.
 * LineOfPosition turns an offset in the source into a line number.
 */
#include "script/RAI2Parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "rtl/SysUtils.h"
#include "script/RAI2Errors.h"

// Order is free, as the hash table is built from this list. Each word needs 2 to 14 characters and
// a KeywordHash of its own below KeywordHashSize: two words with the same hash would leave only
// the later one recognizable.
const TTokentag Keywords[KeywordCount] = {
    {"true", tokTrue},           {"false", tokFalse},
    {"or", tokOr},               {"and", tokAnd},
    {"not", tokNot},             {"div", tokIntDivide},
    {"mod", tokMod},             {"begin", tokBegin},
    {"end", tokEndKeyword},      {"if", tokIf},
    {"then", tokThen},           {"else", tokElse},
    {"while", tokWhile},         {"do", tokDo},
    {"repeat", tokRepeat},       {"until", tokUntil},
    {"procedure", tokProcedure}, {"function", tokFunction},
    {"for", tokFor},             {"to", tokTo},
    {"break", tokBreak},         {"continue", tokContinue},
    {"var", tokVar},             {"try", tokTry},
    {"finally", tokFinally},     {"except", tokExcept},
    {"on", tokOn},               {"raise", tokRaise},
    {"external", tokExternal},   {"unit", tokUnit},
    {"uses", tokUses},           {"const", tokConst},
    {"public", tokPublic},       {"private", tokPrivate},
    {"protected", tokProtected}, {"published", tokPublished},
    {"property", tokProperty},   {"class", tokClass},
    {"type", tokType},           {"interface", tokInterface},
    {"implementation", tokImplementation}, {"exit", tokExit},
    {"array", tokArray},         {"of", tokOf},
    {"case", tokCase},           {"program", tokProgram},
    {"in", tokIn},
};

namespace {

// Letter values by (code - 97) and 31: both letter cases share an entry.
constexpr int LetterValues[32] = {35, 28, 4,  32, 19, 6,  7,  25, 28, 7,  3,
                                  32, 20, 25, 5,  36, 10, 4,  44, 9,  39, 37,
                                  37, 40, 2,  34, 19, 19, 40, 0,  20, 2};

// The mask keeps the index within 0..31 for any byte, so characters other than letters are
// harmless here; ReadKeywordKind weeds them out by comparing the text.
int LetterValue(char c) { return LetterValues[(static_cast<unsigned char>(c) - 97) & 31]; }

// Needs at least two characters. In a two-letter word the second letter counts twice, as w[1] and
// as the last one.
int KeywordHash(std::string_view w)
{
    int h = static_cast<int>(w.size()) + LetterValue(w[0]) + LetterValue(w[1]) +
            LetterValue(w.back());
    if (w.size() >= 3)
        h += LetterValue(w[2]);
    return h;
}

// Hash value -> position in Keywords, -1 for a free slot.
const std::array<int8_t, KeywordHashSize>& HashTable()
{
    // Built once, on the first call. Positions are stored as int8_t, which holds up to 127, with
    // -1 left for free slots.
    static const std::array<int8_t, KeywordHashSize> table = [] {
        std::array<int8_t, KeywordHashSize> t;
        t.fill(-1);
        for (int i = 0; i < KeywordCount; ++i)
            t[KeywordHash(Keywords[i].Keyword)] = static_cast<int8_t>(i);
        return t;
    }();
    return table;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

} // namespace

// The text ends at the first NUL, if there is one; otherwise find gives npos and min picks the
// full size. Both positions restart at 0.
void TRAI2Parser::SetSource(std::string text)
{
    FSource = std::move(text);
    FEnd = std::min(FSource.find('\0'), FSource.size());
    FPos = FTokenStart = 0;
}

// Loops until a character that begins a token or the end, since blanks and comments can follow
// each other in any order. An unclosed comment is reported at its opening.
void TRAI2Parser::SkipBlanksAndComments()
{
    for (;;) {
        const char c = At(FPos);
        if (c == '{') {
            // The first closing brace ends the comment, so braces do not nest. The search covers
            // the whole string, hence the extra check against FEnd.
            const size_t close = FSource.find('}', FPos + 1);
            if (close == std::string::npos || close >= FEnd)
                RaiseScriptError(ieRemark, static_cast<int>(FPos));
            FPos = close + 1;
        } else if (c == '(' && At(FPos + 1) == '*') {
            // Starts past the star, so that "(*)" is an opened comment and not a complete one.
            size_t i = FPos + 2;
            while (i < FEnd && !(FSource[i] == '*' && At(i + 1) == ')'))
                ++i;
            if (i >= FEnd)
                RaiseScriptError(ieRemark, static_cast<int>(FPos));
            FPos = i + 2;
        } else if (c == '/' && At(FPos + 1) == '/') {
            size_t i = FPos + 2;
            while (i < FEnd && !IsLineEnd(FSource[i]))
                ++i;
            // Stops on the line end itself, which the next round skips as a blank.
            FPos = i;
        } else if (c == '}' || (c == '*' && At(FPos + 1) == ')')) {
            // A closing mark with no opening one is an error here and does not reach the caller as
            // a token.
            RaiseScriptError(ieRemark, static_cast<int>(FPos));
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++FPos;
        } else {
            return;
        }
    }
}

// Joins adjacent quoted parts and #codes into one token, with doubled quotes and codes already
// resolved: 'It''s'#33 gives 'It's!' in a single pair of quotes. Blanks between parts end the
// literal.
void TRAI2Parser::ReadLiteral(std::string& token)
{
    const size_t start = FPos;
    std::string text;
    size_t i = FPos;
    for (;;) {
        if (At(i) == '\'') {
            ++i;
            for (;;) {
                const char c = At(i);
                if (i >= FEnd || IsLineEnd(c)) {
                    // Unterminated: the raw text with its stopping character,
                    // which never reads as a string literal.
                    if (i < FEnd)
                        ++i;
                    token.assign(FSource, start, i - start);
                    // Source ending in 'a'' stops inside the literal, yet its raw text begins and
                    // ends with a quote. The added NUL keeps ClassifyToken from taking it for a
                    // string.
                    if (i >= FEnd && token.back() == '\'')
                        token += '\0';
                    FPos = i;
                    return;
                }
                if (c == '\'') {
                    if (At(i + 1) != '\'') {
                        ++i;
                        break;
                    }
                    i += 2;
                    text += '\'';
                } else {
                    text += c;
                    ++i;
                }
            }
        } else if (At(i) == '#' && IsDigit(At(i + 1))) {
            size_t j = i + 1;
            unsigned code = 0;
            while (IsDigit(At(j))) {
                // The cap keeps a long run of digits from overflowing while still leaving the code
                // above 255, so it is refused below.
                code = std::min(code * 10 + unsigned(At(j) - '0'), 1000u);
                ++j;
            }
            // In 'a'#300 the token is 'a' and the next call starts at #300, which comes back whole
            // and classifies as unknown.
            if (code > 255) {
                if (i == start) {  // refused: its own unknown token
                    token.assign(FSource, i, j - i);
                    FPos = j;
                    return;
                }
                break;  // the literal ends before it
            }
            text += static_cast<char>(code);
            i = j;
        } else {
            break;
        }
    }
    FPos = i;
    // Quotes inside the text are not doubled again, so a reader should strip the outer pair and
    // unescape nothing.
    token = "'" + text + "'";
}

// Reads one token, chosen by its first character. Characters with no rule of their own become
// one-character tokens, so ":=" arrives as ":" and then "=".
void TRAI2Parser::NextWord(std::string& token)
{
    SkipBlanksAndComments();
    // Set after the skipping, so it marks the token and not the blanks before it.
    const size_t start = FTokenStart = FPos;
    const char c = At(FPos);
    if (FPos >= FEnd) {
        token.clear();
        return;
    }
    if (IsLetter(c)) {
        while (IsIdentChar(At(FPos)))
            ++FPos;
    } else if (IsDigit(c)) {
        // Takes every dot along with the digits; "1.2.3" is one token, which ClassifyToken then
        // finds unknown.
        while (IsDigit(At(FPos)) || At(FPos) == '.')
            ++FPos;
    } else if (c == '$' && IsHexDigit(At(FPos + 1))) {
        ++FPos;
        while (IsHexDigit(At(FPos)))
            ++FPos;
    } else if (c == '\'' || (c == '#' && IsDigit(At(FPos + 1)))) {
        // ReadLiteral sets both the token and FPos; the copy from the source at the end would
        // overwrite the resolved text.
        ReadLiteral(token);
        return;
    } else if ((c == '>' && At(FPos + 1) == '=') ||
               (c == '<' && (At(FPos + 1) == '=' || At(FPos + 1) == '>'))) {
        FPos += 2;
    } else {
        ++FPos;
    }
    token.assign(FSource, start, FPos - start);
}

std::string TRAI2Parser::NextWord()
{
    std::string token;
    NextWord(token);
    return token;
}

// Works from the text alone, and the order of tests matters: a lone "." would otherwise pass the
// number test as a float, and keywords would pass as identifiers.
int32_t ClassifyToken(std::string_view t)
{
    if (t.empty())
        return tokEnd;
    if (t.size() == 1) {
        switch (t[0]) {
        case '(': return tokLParen;
        case ')': return tokRParen;
        case '*': return tokMultiply;
        case '+': return tokPlus;
        case ',': return tokComma;
        case '-': return tokMinus;
        case '.': return tokDot;
        case '/': return tokDivide;
        case ':': return tokColon;
        case ';': return tokSemicolon;
        case '<': return tokLess;
        case '=': return tokEqual;
        case '>': return tokGreater;
        case '[': return tokLBracket;
        case ']': return tokRBracket;
        default:
            if (IsDigit(t[0]))
                return tokInteger;
        }
    }
    if (t.size() >= 2 && t[0] == '$' &&
        std::all_of(t.begin() + 1, t.end(), [](char c) { return IsHexDigit(c); }))
        return tokInteger;
    if (t == "<=")
        return tokLessEqual;
    if (t == "<>")
        return tokNotEqual;
    if (t == ">=")
        return tokGreaterEqual;
    const auto dots = std::count(t.begin(), t.end(), '.');
    // One dot makes a float, so "12" is an integer and "1.5" and "5." are floats.
    if (dots <= 1 && std::all_of(t.begin(), t.end(), [](char c) { return IsDigit(c) || c == '.'; }))
        return dots ? tokFloat : tokInteger;
    // The size check keeps a single quote character from matching as both ends.
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'')
        return tokString;
    const int32_t keyword = ReadKeywordKind(t);
    if (keyword != -1)
        return keyword;
    if (IsLetter(t[0]) && std::all_of(t.begin() + 1, t.end(), IsIdentChar))
        return tokIdentifier;
    return tokUnknown;
}

// Returns -1 for words that are not keywords. The lower length limit also guards KeywordHash,
// which reads w[1]; the upper one is the length of "implementation".
int32_t ReadKeywordKind(std::string_view word)
{
    if (word.size() < 2 || word.size() > 14)
        return -1;
    const int h = KeywordHash(word);
    // Letter values can add up to more than the table holds, so the hash is checked before it is
    // used as an index.
    if (h > KeywordHashSize - 1)
        return -1;
    const int index = HashTable()[h];
    // Other words can share a keyword's hash, so the text decides; letter case is ignored, and
    // BEGIN matches begin.
    if (index < 0 || !rtl::SameText(Keywords[index].Keyword, word))
        return -1;
    return Keywords[index].Kind;
}

// Gives 0 for every kind not listed, tokIn included. The levels are not those of standard Pascal:
// "and" ranks between "*" and "+", and ">=" and "<=" rank below "=".
int OperatorPriority(int32_t kind)
{
    switch (kind) {
    case tokNot: return 8;
    case tokMultiply:
    case tokDivide:
    case tokIntDivide:
    case tokMod: return 6;
    case tokAnd: return 5;
    case tokPlus:
    case tokMinus:
    case tokOr: return 4;
    case tokEqual:
    case tokGreater:
    case tokLess:
    case tokNotEqual: return 3;
    case tokGreaterEqual:
    case tokLessEqual: return 2;
    default: return 0;
    }
}

int32_t IntegerTokenValue(std::string_view token) { return rtl::StrToInt(token); }

// Reads decimal or "$" hex text into 64 unsigned bits: "$FF" gives 255. False means empty digits,
// trailing characters or a number too large; value should not be used then.
bool WideIntegerTokenValue(std::string_view token, uint64_t& value)
{
    const bool hex = !token.empty() && token[0] == '$';
    // from_chars accepts no "$" prefix, so it is cut off here.
    const std::string_view digits = hex ? token.substr(1) : token;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
}

// The position serves only the error report.
double FloatTokenValue(std::string_view token, int position)
{
    double value;
    if (!rtl::TryStrToFloat(token, value))
        RaiseScriptError(ieInternal, position,
                         "'" + std::string(token) + "' is not a valid floating point value");
    return value;
}

// Lines count from 1, and a line break belongs to the line it ends. The source is scanned from its
// start on every call.
int LineOfPosition(std::string_view source, int position)
{
    // A position outside the source belongs to no line of it: line 1.
    const size_t end = position < 0 || static_cast<size_t>(position) > source.size() ? 0 : position;
    int line = 1;
    for (size_t i = 0; i < end; ++i)
        if (source[i] == '\n' || (source[i] == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n')))
            ++line;
    return line;
}
