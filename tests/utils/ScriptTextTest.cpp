#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "utils/ScriptText.h"

using namespace scripttext;

namespace {

std::string Str(int32_t v) { return std::to_string(v); }
std::string Str(bool v) { return v ? "True" : "False"; }
std::string Str(const std::string& v) { return "'" + v + "'"; }

// "Length@Start" of a scan that moves its Start.
template <class F>
std::string Moved(F scan, std::string_view s, std::string_view pattern, int32_t start)
{
    const int32_t length = scan(s, pattern, start);
    return std::to_string(length) + "@" + std::to_string(start);
}
std::string W(std::string_view s, std::string_view p, int32_t start) { return Moved(ScanW, s, p, start); }
std::string RX(std::string_view s, std::string_view p, int32_t start) { return Moved(ScanRX, s, p, start); }

struct Row {
    const char* Call;
    std::function<std::string()> Result;
    std::string Expected;
};
#define ROW(call, expected) Row{#call, [] { return Str(call); }, expected}
#define MOVED(call, expected) Row{#call, [] { return call; }, expected}

} // namespace

TEST(ScriptText, FunctionsOverTable)
{
    const std::vector<Row> rows = {
        // Forward search: wildcards, case by the sign of Start.
        ROW(ScanF("banana", "a", 1), "2"),
        ROW(ScanF("banana", "A", -1), "2"),
        ROW(ScanFF("banana", "A", 1), "0"),
        ROW(ScanF("banana", "a", 3), "4"),
        ROW(ScanF("banana", "a", -3), "4"),
        ROW(ScanF("banana", "n?n", 1), "3"),
        ROW(ScanF("banana", "x", 1), "0"),
        ROW(ScanF("banana", "", 1), "0"),
        ROW(ScanF("banana", "a", 7), "0"),
        ROW(ScanF("ab", "abc", 1), "0"),
        ROW(ScanFF("banana", "n?n", 1), "0"),
        ROW(ScanFF("ba?nana", "?", 1), "3"),
        ROW(ScanFF("banana", "na", 4), "5"),
        // Backward search: the last occurrence ending at or before Start.
        ROW(ScanR("banana", "a", 0), "6"),
        ROW(ScanR("banana", "a", 5), "4"),
        ROW(ScanR("banana", "an", 4), "2"),
        ROW(ScanR("banana", "AN", -0), "0"),
        ROW(ScanR("banana", "AN", -6), "4"),
        ROW(ScanR("banana", "?a", 0), "5"),
        ROW(ScanR("banana", "b", 0), "1"),
        ROW(ScanR("banana", "x", 0), "0"),
        ROW(ScanR("banana", "a", 99), "6"),
        // Wildcard scan: length and where the match begins.
        MOVED(W("say hello world", "h*o", 1), "8@5"),
        MOVED(W("say hello world", "h?llo", 1), "5@5"),
        MOVED(W("say HELLO", "hello", -1), "5@5"),
        MOVED(W("say HELLO", "hello", 1), "0@0"),
        MOVED(W("room 42b", "##", 1), "2@6"),
        MOVED(W("12 ab", "@@", 1), "2@4"),
        MOVED(W("-x1-", "$$", 1), "2@2"),
        MOVED(W("ab\tcd", "b~c", 1), "3@2"),
        MOVED(W("abc", "*", 1), "3@1"),
        MOVED(W("abcabc", "b*", 3), "2@5"),
        MOVED(W("abc", "", 1), "0@0"),
        // Regular expression.
        MOVED(RX("hello world", "o.", 1), "2@5"),
        MOVED(RX("hello world", "^h", 1), "1@1"),
        MOVED(RX("hello world", "^w", 1), "0@12"),
        MOVED(RX("hello world", "d$", 1), "1@11"),
        MOVED(RX("hello world", "o$", 1), "0@12"),
        MOVED(RX("x123y", "[0-9][0-9]*", 1), "3@2"),
        MOVED(RX("aaab", "a*b", 1), "4@1"),
        MOVED(RX("HELLO", "l*o", -1), "3@3"),
        MOVED(RX("HELLO", "lo", 1), "0@6"),
        MOVED(RX("hello", "l", 0), "0@0"),
        MOVED(RX("abcabc", "a", 2), "1@4"),
        MOVED(RX("ab", "[xyb]", 1), "1@2"),
        MOVED(RX("abc", "^abc$", 1), "3@1"),
        // Alternatives.
        ROW(ScanOR("the cat sat", "sat|cat", 1), "5"),
        ROW(ScanOR("the cat sat", "sat|cat", 6), "9"),
        ROW(ScanOR("the CAT", "cat|dog", -1), "5"),
        ROW(ScanOR("the CAT", "cat|dog", 1), "0"),
        ROW(ScanOR("", "a", 1), "0"),
        ROW(ScanOR("abc", "", 1), "0"),
        ROW(ScanOR("zq", "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q", 1), "0"),
        ROW(ScanOR("zp", "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q", 1), "2"),
        // Comma fields.
        ROW(GetToken("a,b,c", 3), "'b'"),
        ROW(GetToken("a,b,c", 2), "''"),
        ROW(GetToken("a,b,c", 1), "'a'"),
        ROW(GetToken("a,b,c", 5), "'c'"),
        ROW(GetToken("a,b,c", 6), "''"),
        ROW(GetToken("a,b,c", 0), "''"),
        ROW(GetToken("one,two", 6), "'two'"),
        ROW(GetToken("", 1), "''"),
        ROW(GetTokenCnt("a,b,c"), "3"),
        ROW(GetTokenCnt(""), "0"),
        ROW(GetTokenCnt(",,"), "3"),
        // Changing text.
        ROW(StripNonAlpha("a-b_C 9!\xe9"), "'abC9'"),
        ROW(TitleCase("hELLO wORLD"), "'Hello World'"),
        ROW(TitleCase("o'neil 2nd-place"), "'O'Neil 2nd-Place'"),
        ROW(TitleCase("\xe9t\xe9 x"), "'\xe9t\xe9 X'"),
        ROW(TitleCase(""), "''"),
        ROW(ReplaceSC("aXbxc", "x", "-", false), "'aXb-c'"),
        ROW(ReplaceSC("aXbxc", "x", "-", true), "'a-b-c'"),
        ROW(ReplaceSC("aaaa", "aa", "b", false), "'bb'"),
        ROW(ReplaceSC("a?c abc", "?", "!", false), "'a!c abc'"),
        ROW(ReplaceSC("abc adc", "a?c", "X", true), "'X X'"),
        ROW(ReplaceSC("abc", "", "X", false), "'abc'"),
        ROW(ReplaceC("a.b.c", ".x", "-y"), "'a-b-c'"),
        ROW(ReplaceC("a.b", "", "-"), "'a.b'"),
        ROW(ReplaceC("a.b", ".", ""), "'a.b'"),
        ROW(DeleteC("a-b-c", "-"), "'abc'"),
        ROW(DeleteC("abc", ""), "'abc'"),
        // Addresses as inet_addr reads them.
        ROW(IsIP("192.168.0.1"), "True"),
        ROW(IsIP("localhost"), "False"),
        ROW(IsIP("255.255.255.255"), "False"),
        ROW(IsIP("127.1"), "True"),
        ROW(IsIP("0x7f.0.0.1"), "True"),
        ROW(IsIP("256.1.1.1"), "False"),
        ROW(IsIP("1.2.3.4.5"), "False"),
        ROW(IsIP(""), "False"),
        // Countries.
        ROW(GetCountry(".de"), "'Germany'"),
        ROW(GetCountry("com"), "'Commercial Domain'"),
        ROW(GetCountry(""), "'Unknown Country'"),
        ROW(GetCountry(".zz"), "'Unknown Country'"),
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.Result(), r.Expected) << r.Call;
}

TEST(ScriptText, ScansOfLongTextsWithManyWildcardsFinish)
{
    const std::string text(20000, 'a');
    int32_t start = 1;
    EXPECT_EQ(ScanW(text, std::string(50, '*') + "b", start), 0);
    start = 1;
    EXPECT_EQ(ScanRX(text, "a*a*a*a*a*a*a*a*b", start), 0);
    EXPECT_EQ(start, 20001);
}

TEST(ScriptText, RandomStaysInRange)
{
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t r = Random(3);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 3);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Random(1), 0);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
}
