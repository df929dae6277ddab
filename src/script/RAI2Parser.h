// The tokenizer of the script language: cuts a source into token texts,
// classifies them, recognises keywords through a perfect hash, and gives the
// operator priorities of the expression evaluator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Token kinds, shared by the whole interpreter.
enum : int32_t {
    tokUnknown = -1,
    tokEnd = 0,  // the empty token at the end of the source
    tokIdentifier = 10,
    tokInteger = 11,
    tokFloat = 12,
    tokString = 13,
    tokNot = 21,
    tokMultiply = 22,
    tokDivide = 23,
    tokIntDivide = 24,
    tokMod = 25,
    tokAnd = 26,
    tokPlus = 27,
    tokMinus = 28,
    tokOr = 29,
    tokEqual = 30,
    tokGreater = 31,
    tokLess = 32,
    tokNotEqual = 33,
    tokGreaterEqual = 34,
    tokLessEqual = 35,
    tokLParen = 40,
    tokRParen = 41,
    tokComma = 42,
    tokDot = 43,
    tokColon = 44,
    tokSemicolon = 45,
    tokLBracket = 46,
    tokRBracket = 47,
    tokFalse = 63,
    tokTrue = 65,
    tokBegin = 66,
    tokEndKeyword = 67,  // "end"
    tokIf = 68,
    tokThen = 69,
    tokElse = 70,
    tokWhile = 71,
    tokDo = 72,
    tokRepeat = 73,
    tokUntil = 74,
    tokProcedure = 75,
    tokFunction = 76,
    tokFor = 77,
    tokTo = 78,
    tokBreak = 79,
    tokContinue = 80,
    tokVar = 81,
    tokTry = 82,
    tokFinally = 83,
    tokExcept = 84,
    tokOn = 85,
    tokRaise = 86,
    tokExternal = 87,
    tokUnit = 88,
    tokUses = 89,
    tokConst = 90,
    tokPublic = 91,
    tokPrivate = 92,
    tokProtected = 93,
    tokPublished = 94,
    tokProperty = 95,
    tokClass = 96,
    tokType = 97,
    tokInterface = 98,
    tokImplementation = 99,
    tokExit = 100,
    tokArray = 101,
    tokOf = 102,
    tokCase = 103,
    tokProgram = 104,
    tokIn = 105,
};

// A keyword and its token kind.
struct TTokentag {
    const char* Keyword;
    int32_t Kind;
};
constexpr int KeywordCount = 47;
constexpr int KeywordHashSize = 177;
// The keywords in hash-table order (the hash table stores positions here).
extern const TTokentag Keywords[KeywordCount];

// Reads token after token from one source text. A NUL character ends the
// source. Positions are 0-based offsets.
//
// Comments are { ... }, (* ... *) and // up to the next line end (CR, LF or
// CR LF). A string literal is a run of adjacent pieces, 'quoted' (with ''
// for a quote) or #n (n from 0 to 255): 'a'#13#10'b' is one token. A #n over
// 255 is refused: its text is a token of kind tokUnknown.
class TRAI2Parser {
public:
    void SetSource(std::string text);
    const std::string& Source() const { return FSource; }
    void Rewind() { FPos = 0; }

    // Skips blanks and comments and gives the next token text; the empty text
    // at the end of the source. Raises error 101 for an open or stray comment
    // delimiter.
    void NextWord(std::string& token);
    std::string NextWord();

    int Position() const { return static_cast<int>(FPos); }
    // Where the text of the last token read began.
    int TokenStart() const { return static_cast<int>(FTokenStart); }
    // Clamped to the source.
    void SetPosition(int offset)
    {
        FPos = offset < 0 ? 0 : std::min(static_cast<size_t>(offset), FEnd);
    }

private:
    char At(size_t i) const { return i < FEnd ? FSource[i] : '\0'; }
    void SkipBlanksAndComments();
    void ReadLiteral(std::string& token);

    std::string FSource;
    size_t FEnd = 0;  // the first NUL, or the length
    size_t FPos = 0;
    size_t FTokenStart = 0;
};

int32_t ClassifyToken(std::string_view token);
// The kind of a keyword (any letter case), or -1.
int32_t ReadKeywordKind(std::string_view word);
// Whether Word is a keyword (any letter case).
inline bool IsKeywordText(std::string_view word) { return ReadKeywordKind(word) != -1; }
// 0 to 8; 0 for every kind that is no operator.
int OperatorPriority(int32_t kind);

// The value of a tokInteger text: decimal, or "$" and hexadecimal filling 32
// bits. Raises EConvertError when it does not fit.
int32_t IntegerTokenValue(std::string_view token);
// The value of a tokInteger text of up to 64 bits (decimal, or "$" and up
// to 16 hexadecimal digits); false when it is longer.
bool WideIntegerTokenValue(std::string_view token, uint64_t& value);
// The value of a tokFloat text, "." as separator whatever the locale. Raises
// error 2 at Position when it is no finite number.
double FloatTokenValue(std::string_view token, int position = -1);

// The 1-based line of an offset: every line end (CR, LF or CR LF) before it
// counts once. An offset outside the source gives 1.
int LineOfPosition(std::string_view source, int position);
