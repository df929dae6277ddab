/*
 * Exercises a word splitter that keeps the unread part of a line in the shared TokenLine.
 * FirstToken loads a line and takes its first word, NextToken takes the following one, and
 * RestOfLine reads what is left without using it up. Because that state is shared, each walk
 * through a line has to start with FirstToken. GetField works apart from this: it gets its text,
 * field number and separator as arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/Token.h"

namespace {

// Every word of Line, taken with FirstToken and NextToken until the line is used up.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string token;
    FirstToken(line, token);
    // The empty token marks the end, so a run of delimiters must not yield an empty word: for "a
    // \t\r\n  b" the loop would otherwise stop after a and lose b.
    while (!token.empty()) {
        words.push_back(token);
        NextToken(token);
    }
    return words;
}

} // namespace

TEST(Token, ServerLineWordByWordThenRest)
{
    std::string token, rest;
    FirstToken("PRIVMSG #c :hi there", token);
    EXPECT_EQ(token, "PRIVMSG");
    NextToken(token);
    EXPECT_EQ(token, "#c");
    RestOfLine(rest);
    EXPECT_EQ(rest, ":hi there");
    // RestOfLine does not consume: the next word follows on from the same place.
    NextToken(token);
    EXPECT_EQ(token, ":hi");
    RestOfLine(rest);
    EXPECT_EQ(rest, "there");
    NextToken(token);
    EXPECT_EQ(token, "there");
    RestOfLine(rest);
    EXPECT_EQ(rest, "");
    NextToken(token);
    EXPECT_EQ(token, "");
    EXPECT_EQ(TokenLine, "");
}

TEST(Token, DelimitersSplitWords)
{
    struct Case {
        std::string Line;
        std::vector<std::string> Words;
    };
    // The length 5 keeps the NUL inside "ab\0cd"; built from the bare literal the string would end
    // at ab. NUL splits words like white space does, while ':', '#' and ',' stay part of a word.
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {"  lead", {"lead"}},
        {"a b", {"a", "b"}},
        {"a\tb\rc\nd", {"a", "b", "c", "d"}},
        {"a \t\r\n  b", {"a", "b"}},
        {"trail \r\n", {"trail"}},
        {std::string("ab\0cd", 5), {"ab", "cd"}},
        {"JOIN :#chan,#other key", {"JOIN", ":#chan,#other", "key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(Words(c.Line), c.Words);
    }
}

TEST(Token, DelimiterStaysInFrontOfTheRest)
{
    std::string token;
    FirstToken("one  two", token);
    EXPECT_EQ(token, "one");
    EXPECT_EQ(TokenLine, "  two");

    // A line of white space only gives nothing and is used up.
    FirstToken(" \t\r\n", token);
    EXPECT_EQ(token, "");
    EXPECT_EQ(TokenLine, "");

    // Starting a new line drops what was left of the old one.
    FirstToken("old rest", token);
    FirstToken("new", token);
    EXPECT_EQ(token, "new");
    NextToken(token);
    EXPECT_EQ(token, "");
}

TEST(Token, RestOfLineSkipsWhiteSpaceOnly)
{
    // The old text in rest shows that RestOfLine overwrites its output even when nothing but white
    // space is left.
    std::string token, rest = "stale";
    FirstToken("MODE   \t #c +o  nick ", token);
    RestOfLine(rest);
    EXPECT_EQ(rest, "#c +o  nick ");
    EXPECT_EQ(TokenLine, "   \t #c +o  nick ");

    FirstToken("only", token);
    rest = "stale";
    RestOfLine(rest);
    EXPECT_EQ(rest, "");

    FirstToken("word \t ", token);
    rest = "stale";
    RestOfLine(rest);
    EXPECT_EQ(rest, "");
}

TEST(Token, GetFieldNumbersFieldsFromOne)
{
    struct Case {
        std::string S;
        int Index;
        char Sep;
        std::string Field;
    };
    // Two separators in a row enclose an empty field, so c is field 4 of "a,b,,c". A number past
    // the last field gives the empty text, and so does -1, but 0 gives "dummy".
    const std::vector<Case> cases = {
        {"a,b,,c", 1, ',', "a"},
        {"a,b,,c", 2, ',', "b"},
        {"a,b,,c", 3, ',', ""},
        {"a,b,,c", 4, ',', "c"},
        {"a,b,,c", 5, ',', ""},
        {"a,b,,c", 0, ',', "dummy"},
        {"a,b,,c", -1, ',', ""},
        {"whole text", 1, ',', "whole text"},
        {"whole text", 2, ',', ""},
        {"", 1, ',', ""},
        {",lead", 1, ',', ""},
        {",lead", 2, ',', "lead"},
        {"trail,", 2, ',', ""},
        {"nick!user@host", 2, '!', "user@host"},
        {"1.2.3.4", 4, '.', "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S + " #" + std::to_string(c.Index));
        std::string field = "stale";
        GetField(c.S, c.Index, c.Sep, field);
        EXPECT_EQ(field, c.Field);
    }
}
