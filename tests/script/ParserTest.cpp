/*
 * Checks how script source is cut into words and how those words are then judged. Most tokenizer
 * tests go through Words, which runs a TRAI2Parser over a source until it hands out an empty word.
 * Cutting and judging are separate steps: a malformed literal still comes out as a word, and
 * ClassifyToken is what calls it unknown, whereas a bad comment raises an error during cutting.
 * The remaining tests call the free functions for keywords, priorities, literal values and line
 * numbers directly.
 */
#include "script/RAI2Parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/SysUtils.h"
#include "script/RAI2Errors.h"

namespace {

// An empty word means the end of the source. An empty string literal can't be mistaken for it,
// because its quotes are part of the word. If the parser raises an error, the words gathered so
// far are lost with it.
std::vector<std::string> Words(const std::string& source)
{
    TRAI2Parser parser;
    parser.SetSource(source);
    std::vector<std::string> words;
    for (std::string w = parser.NextWord(); !w.empty(); w = parser.NextWord())
        words.push_back(w);
    return words;
}

using W = std::vector<std::string>;

TEST(ScriptTokenizer, CutsTokensByTheirRules)
{
    struct Case {
        std::string Source;
        W Tokens;
    };
    // String words keep their outer quotes, and a doubled inner quote shrinks to one, so four
    // quotes come out as three. Digits and dots run together, making "1..10" a single word to be
    // refused later. In "(*)" the star already belongs to the opening, so that bracket closes
    // nothing. ":=" comes out as two words. The NUL appears twice because the plain literal
    // already ends at it before the parser runs, while the sized string really carries it in.
    const std::vector<Case> cases = {
        {"", {}},
        {" \t\r\n ", {}},
        {"a{x}b", {"a", "b"}},
        {"{ { }", {}},
        {"(*x*)y", {"y"}},
        {"(*)*)z", {"z"}},
        {"(* a } b *)c", {"c"}},
        {"x:=1", {"x", ":", "=", "1"}},
        {"a_1 _b Z9", {"a_1", "_b", "Z9"}},
        {"1.5 5. 1..10 1.2.3", {"1.5", "5.", "1..10", "1.2.3"}},
        {"1e5", {"1", "e5"}},
        {"$ff $ $g", {"$ff", "$", "$", "g"}},
        {"$0aF9x", {"$0aF9", "x"}},
        {">= <= <> => << ><", {">=", "<=", "<>", "=", ">", "<", "<", ">", "<"}},
        {"a.b[1],(c);", {"a", ".", "b", "[", "1", "]", ",", "(", "c", ")", ";"}},
        {"/ ( * +-", {"/", "(", "*", "+", "-"}},
        {"'it''s'", {"'it's'"}},
        {"''", {"''"}},
        {"''''", {"'''"}},
        {"'a b'c", {"'a b'", "c"}},
        {"#65", {"'A'"}},
        {"#0065", {"'A'"}},
        {"#255", {"'\xff'"}},
        {"#0", {std::string("'\0'", 3)}},
        {"# 65", {"#", "65"}},
        {"#$41", {"#", "$41"}},
        {"a\0b", {"a"}},
        {std::string("a\0b", 3), {"a"}},
        {"\xc3\xa9", {"\xc3", "\xa9"}},
        {"@?!", {"@", "?", "!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(Words(c.Source), c.Tokens);
    }
}

TEST(ScriptTokenizer, JoinsAdjacentLiteralPiecesAndRefusesCodesOver255)
{
    // Pieces join when nothing stands between them; a blank keeps them apart. The joined text is
    // not quoted again, so #39 leaves a bare quote inside the word. A code over 255 stays as
    // written and breaks the chain: 'a'#321'b' gives three words.
    const std::vector<std::pair<std::string, W>> cases = {
        {"#65#66", {"'AB'"}},
        {"#13#10", {"'\r\n'"}},
        {"'abc'#13#10'def'", {"'abc\r\ndef'"}},
        {"'a'#39'b'", {"'a'b'"}},
        {"'a''b'#39", {"'a'b''"}},
        {"'x''y'", {"'x'y'"}},     // a doubled quote stays one quote, not two pieces
        {"#65 #66", {"'A'", "'B'"}},  // a blank separates literals
        {"'a' 'b'", {"'a'", "'b'"}},
        {"#321", {"#321"}},
        {"#256", {"#256"}},
        {"#99999999999999999999", {"#99999999999999999999"}},
        {"'a'#321'b'", {"'a'", "#321", "'b'"}},
        {"#65#300", {"'A'", "#300"}},
    };
    for (const auto& [source, tokens] : cases) {
        SCOPED_TRACE(source);
        const W words = Words(source);
        EXPECT_EQ(words, tokens);
        // A word that still starts with "#" is a code that was refused, and it must not pass for a
        // string or a number.
        for (const std::string& w : words)
            if (w[0] == '#') {
                EXPECT_EQ(ClassifyToken(w), tokUnknown) << w;
            }
    }
}

TEST(ScriptTokenizer, LineCommentEndsAtEveryKindOfLineEnd)
{
    const std::vector<std::pair<std::string, W>> cases = {
        {"a // note\nb", {"a", "b"}},
        {"a // note\rb", {"a", "b"}},
        {"a // note\r\nb", {"a", "b"}},
        {"a // note", {"a"}},
        {"a //", {"a"}},
        {"// only\n// more\r\n//last", {}},
        {"a // { not a comment\nb }", {"a", "b"}},  // the stray } is checked later
    };
    for (const auto& [source, tokens] : cases) {
        SCOPED_TRACE(source);
        // Words would run on into the stray brace and raise, so the two words before it are read
        // with a fresh parser. Getting "b" shows that the opening brace inside the line comment
        // started no comment of its own.
        if (source.back() == '}') {
            EXPECT_THROW(Words(source), ERAI2Error);
            TRAI2Parser p;
            p.SetSource(source);
            EXPECT_EQ(p.NextWord(), "a");
            EXPECT_EQ(p.NextWord(), "b");
            continue;
        }
        EXPECT_EQ(Words(source), tokens);
    }
}

TEST(ScriptTokenizer, UnterminatedStringIsNoStringToken)
{
    struct Case {
        std::string Source;
        W Tokens;
    };
    // The word keeps the line-end character that stopped it; after a CR the following LF is
    // skipped as a blank. A source that ends just after a quote yields an extra NUL, so "'" gives
    // two characters. In "'ab''" the last two quotes form a doubled one, which leaves the literal
    // open. Failed pieces stay as written: #13 is not turned into its character.
    const std::vector<Case> cases = {
        {"'abc\nx", {"'abc\n", "x"}},
        {"'abc\r\nx", {"'abc\r", "x"}},
        {"'abc", {"'abc"}},
        {"'", {std::string("'\0", 2)}},
        {"'ab''", {std::string("'ab''\0", 6)}},
        {"'a'#13'b\ny", {"'a'#13'b\n", "y"}},
        {std::string("'ab\0cd", 6), {"'ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        const W words = Words(c.Source);
        EXPECT_EQ(words, c.Tokens);
        // Stops the test before words[0] would read from an empty vector.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(ClassifyToken(words[0]), tokUnknown);
    }
}

TEST(ScriptTokenizer, OpenOrStrayCommentDelimitersRaiseError101AtTheDelimiter)
{
    // Positions count from 0. An unclosed comment is reported where it opens, not at the end of
    // the source: "x (* open" gives 2. A stray end is reported at its first character, so "(* a *)
    // *)" gives 8.
    const std::vector<std::pair<std::string, int>> cases = {
        {"}", 0}, {"a }", 2}, {"{ open", 0}, {"x (* open", 2}, {"(*)", 0},
        {"*)", 0}, {"a*)", 1}, {"{a}}", 3}, {"(* a *) *)", 8},
    };
    for (const auto& [source, position] : cases) {
        SCOPED_TRACE(source);
        try {
            Words(source);
            // Reached when Words returns normally; without it a source that raises nothing would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Code, ieRemark);
            EXPECT_EQ(e.Position, position);
            EXPECT_EQ(e.Message, "Error in remark");
        }
    }
}

TEST(ScriptTokenizer, PositionRewindAndEndOfSource)
{
    TRAI2Parser p;
    p.SetSource("begin x := 10; end");
    EXPECT_EQ(p.NextWord(), "begin");
    // The position rests just behind the word, before the blank that follows.
    EXPECT_EQ(p.Position(), 5);
    EXPECT_EQ(p.NextWord(), "x");
    const int afterX = p.Position();
    EXPECT_EQ(p.NextWord(), ":");
    // Going back to a saved position must give the same word again.
    p.SetPosition(afterX);
    EXPECT_EQ(p.NextWord(), ":");
    // Positions outside the source are clamped, not refused: -5 becomes 0 and 1000 becomes 18, the
    // length of this source.
    p.SetPosition(-5);
    EXPECT_EQ(p.Position(), 0);
    p.SetPosition(1000);
    EXPECT_EQ(p.Position(), 18);
    EXPECT_EQ(p.NextWord(), "");
    // Reading at the end is repeatable and leaves the position where it is.
    EXPECT_EQ(p.NextWord(), "");
    EXPECT_EQ(p.Position(), 18);
    p.Rewind();
    EXPECT_EQ(p.NextWord(), "begin");
    EXPECT_EQ(p.Source(), "begin x := 10; end");

    // The source ends at a NUL; positions never pass it.
    p.SetSource(std::string("ab\0cd", 5));
    p.SetPosition(4);
    EXPECT_EQ(p.Position(), 2);
    EXPECT_EQ(p.NextWord(), "");
}

TEST(ScriptTokenizer, ClassifiesTokenTexts)
{
    // The whole text must fit one kind, so "1a", "$1g" and "1.2.3" are unknown despite their good
    // beginnings. The empty text and the keyword "end" have separate kinds, which keeps the end of
    // the source apart from the end of a block.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"", tokEnd},          {"(", tokLParen},        {")", tokRParen},
        {"*", tokMultiply},    {"+", tokPlus},          {",", tokComma},
        {"-", tokMinus},       {".", tokDot},           {"/", tokDivide},
        {":", tokColon},       {";", tokSemicolon},     {"<", tokLess},
        {"=", tokEqual},       {">", tokGreater},       {"[", tokLBracket},
        {"]", tokRBracket},    {"7", tokInteger},       {"<=", tokLessEqual},
        {"<>", tokNotEqual},   {">=", tokGreaterEqual}, {"$1A", tokInteger},
        {"$ff", tokInteger},   {"$", tokUnknown},       {"$g", tokUnknown},
        {"$1g", tokUnknown},   {"12", tokInteger},      {"1.5", tokFloat},
        {"5.", tokFloat},      {"1..10", tokUnknown},   {"1.2.3", tokUnknown},
        {"'x'", tokString},    {"''", tokString},       {"'", tokUnknown},
        {"'abc\n", tokUnknown}, {"x", tokIdentifier},   {"_", tokIdentifier},
        {"_x1", tokIdentifier}, {"Abc", tokIdentifier}, {"1a", tokUnknown},
        {"a-b", tokUnknown},   {"#321", tokUnknown},    {"#", tokUnknown},
        {"@", tokUnknown},     {"{", tokUnknown},       {"\xc3", tokUnknown},
        {"true", tokTrue},     {"FALSE", tokFalse},     {"Div", tokIntDivide},
        {"MOD", tokMod},       {"NoT", tokNot},         {"end", tokEndKeyword},
        {"=>", tokUnknown},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ClassifyToken(text), kind);
    }
}

TEST(ScriptKeywords, AreFoundInEveryLetterCase)
{
    ASSERT_EQ(KeywordCount, 47);
    for (const TTokentag& k : Keywords) {
        const std::string lower = k.Keyword;
        std::string mixed = lower;
        // Raises every second letter from the first, so "begin" becomes "BeGiN".
        for (size_t i = 0; i < mixed.size(); i += 2)
            mixed[i] = rtl::UpperChar(mixed[i]);
        for (const std::string& w : {lower, rtl::UpperCase(lower), mixed}) {
            SCOPED_TRACE(w);
            EXPECT_EQ(ReadKeywordKind(w), k.Kind);
            EXPECT_EQ(ClassifyToken(w), k.Kind);
            // Cutting must leave the spelling alone; letter case is ignored when the word is
            // looked up, not when it is read.
            EXPECT_EQ(Words(w), W{w});
        }
    }
    // The table lists each kind once: 63, 65 and 66-105, plus the operators.
    const std::vector<std::pair<std::string, int32_t>> some = {
        {"begin", 66}, {"end", 67}, {"in", 105}, {"program", 104}, {"implementation", 99},
        {"or", 29}, {"and", 26}, {"true", 65}, {"false", 63}, {"of", 102}, {"exit", 100},
    };
    for (const auto& [w, kind] : some)
        EXPECT_EQ(ReadKeywordKind(w), kind) << w;
}

TEST(ScriptKeywords, WordsInAKeywordsHashSlotStayIdentifiers)
{
    // Each hashes to a keyword's slot ("begun" and "begin", "aae" and "end",
    // "untel" and "until" even share the length) or falls outside the table.
    const std::vector<std::string> words = {
        "begun", "BEGUN", "untel", "aae", "aka", "bagin", "dov", "nod", "ix", "orr", "tru",
        "ssss", "x", "implementations", "a1", "_e", "endx", "inn", "onn", "arr",
    };
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        // Sharing a slot, or even a length, with a keyword must not be enough: the letters
        // themselves have to match.
        EXPECT_EQ(ReadKeywordKind(w), -1);
        EXPECT_EQ(ClassifyToken(w), tokIdentifier);
    }
    EXPECT_EQ(ReadKeywordKind(""), -1);
    EXPECT_EQ(ReadKeywordKind("b"), -1);
    EXPECT_EQ(ReadKeywordKind("12"), -1);
    EXPECT_EQ(ReadKeywordKind("\xff\xfe\xfd"), -1);
}

TEST(ScriptOperators, HaveTheirPriorities)
{
    // A larger number binds tighter. "And" stands above plus, so 1 + 2 and 3 means 1 + (2 and 3),
    // which is 3. "<=" and ">=" stand one step below the other comparisons. Kinds that are not
    // operators answer 0, and so does tokIn.
    const std::vector<std::pair<int32_t, int>> cases = {
        {tokNot, 8},          {tokMultiply, 6},  {tokDivide, 6},  {tokIntDivide, 6},
        {tokMod, 6},          {tokAnd, 5},       {tokPlus, 4},    {tokMinus, 4},
        {tokOr, 4},           {tokEqual, 3},     {tokGreater, 3}, {tokLess, 3},
        {tokNotEqual, 3},     {tokGreaterEqual, 2}, {tokLessEqual, 2}, {tokUnknown, 0},
        {tokEnd, 0},          {tokIdentifier, 0}, {20, 0},        {36, 0},
        {tokLParen, 0},       {tokTrue, 0},      {tokIn, 0},
    };
    for (const auto& [kind, priority] : cases)
        EXPECT_EQ(OperatorPriority(kind), priority) << kind;
}

TEST(ScriptTokenValues, IntegerLiteralsThatOverflowRaise)
{
    // Hexadecimal literals may fill all 32 bits and are read as a signed pattern, so $FFFFFFFF is
    // -1. Decimal ones must stay within 2147483647, and $100000000 needs a 33rd bit.
    EXPECT_EQ(IntegerTokenValue("0"), 0);
    EXPECT_EQ(IntegerTokenValue("2147483647"), 2147483647);
    EXPECT_EQ(IntegerTokenValue("$7FFFFFFF"), 2147483647);
    EXPECT_EQ(IntegerTokenValue("$FFFFFFFF"), -1);
    EXPECT_EQ(IntegerTokenValue("$ff"), 255);
    for (const char* text : {"2147483648", "99999999999999999999999", "$100000000"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(IntegerTokenValue(text), rtl::EConvertError);
    }
}

TEST(ScriptTokenValues, FloatLiteralsReadWithADot)
{
    EXPECT_DOUBLE_EQ(FloatTokenValue("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(FloatTokenValue("5."), 5.0);
    EXPECT_DOUBLE_EQ(FloatTokenValue("0.25"), 0.25);
    try {
        // A 1 with 400 zeros is far beyond the largest double, about 1.8e308. The second argument
        // is the position that the error must carry back.
        FloatTokenValue("1" + std::string(400, '0') + ".0", 7);
        ADD_FAILURE() << "no error";
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieInternal);
        EXPECT_EQ(e.Position, 7);
    }
}

TEST(ScriptLines, EveryLineEndCountsOnce)
{
    const std::string source = "a\nb\r\nc\rd";
    const std::vector<std::pair<int, int>> cases = {
        {-1, 1}, {0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {7, 4}, {8, 4}, {9, 1}, {100, 1},
    };
    for (const auto& [position, line] : cases)
        EXPECT_EQ(LineOfPosition(source, position), line) << position;
    EXPECT_EQ(LineOfPosition("", 0), 1);
    EXPECT_EQ(LineOfPosition("\n\n\n", 3), 4);
    EXPECT_EQ(LineOfPosition("\r\n\r\n", 4), 3);
}

} // namespace
