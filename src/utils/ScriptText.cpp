/*
 * Provides the text searches, replacements and list functions used with script-style positions,
 * which count from 1. In most searches the sign of start selects case folding and its absolute
 * value the position. Fixed-length searches go through MatchAt, while ScanW and ScanRX first build
 * a table with the longest match end for each text position and then walk it from the start
 * position. Only Random keeps state between calls.
 */
#include "utils/ScriptText.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "utils/Countries.h"

namespace scripttext {

namespace {

// ASCII only and independent of the locale; bytes from 128 up pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Same(char a, char b, bool fold) { return a == b || (fold && Lower(a) == Lower(b)); }

// A Start as a 1-based position, never below 1.
size_t From(int32_t start)
{
    // Widening to 64 bits first matters for the lowest int32 value, whose absolute value does not
    // fit in 32 bits.
    const int64_t a = std::llabs(int64_t(start));
    return a < 1 ? 1 : size_t(a);
}

// Sub matches S at 0-based Pos.
bool MatchAt(std::string_view s, size_t pos, std::string_view sub, bool wild, bool fold)
{
    if (pos + sub.size() > s.size())
        return false;
    for (size_t i = 0; i < sub.size(); ++i)
        if (!(wild && sub[i] == '?') && !Same(s[pos + i], sub[i], fold))
            return false;
    return true;
}

// The 1-based position of the first match at or after 1-based From.
int32_t Find(std::string_view s, std::string_view sub, size_t from, bool wild, bool fold)
{
    if (sub.empty())
        return 0;
    for (size_t p = from - 1; p + sub.size() <= s.size(); ++p)
        if (MatchAt(s, p, sub, wild, fold))
            return int32_t(p + 1);
    return 0;
}

// ---- wildcards ------------------------------------------------------------------

bool WildClass(char p, char c, bool fold)
{
    switch (p) {
    case '?': return true;
    case '#': return IsDigit(c);
    case '@': return IsLetter(c);
    case '$': return IsLetter(c) || IsDigit(c);
    case '~': return c == ' ' || c == '\t';
    default: return Same(p, c, fold);
    }
}

// Longest[i]: the end (0-based, exclusive) of the longest match of Pattern
// beginning at i, -1 when none begins there. Built from the pattern's end
// backwards, one row per pattern character, so the cost is its length times
// the text's, whatever the pattern holds.
std::vector<int64_t> WildLongest(std::string_view s, std::string_view pattern, bool fold)
{
    const size_t n = s.size();
    std::vector<int64_t> next(n + 1), row(n + 1);
    // With no pattern left, the match beginning at i ends at i.
    for (size_t i = 0; i <= n; ++i)
        next[i] = int64_t(i);
    for (size_t j = pattern.size(); j-- > 0;) {
        if (pattern[j] == '*') {
            int64_t best = -1;
            // A star may swallow any number of characters, so its row is the running maximum from
            // the right. For "a*b" on "abcb", the row for b is -1, 2, -1, 4, -1; the star makes it
            // 4, 4, 4, 4, -1; then a at 0 takes next[1], giving end 4.
            for (size_t i = n + 1; i-- > 0;)
                row[i] = best = std::max(best, next[i]);
        } else {
            // Every other pattern character needs a text character, and none is left at n.
            row[n] = -1;
            for (size_t i = 0; i < n; ++i)
                row[i] = WildClass(pattern[j], s[i], fold) ? next[i + 1] : -1;
        }
        std::swap(row, next);
    }
    return next;
}

// ---- the small regular expression -------------------------------------------------

struct Item {
    enum Kind { Any, Char, Set } K = Char;
    char C = 0;
    // A single character is stored as a range of its own: "[a-cx]" gives "acxx".
    std::string Members;  // pairs of first and last character
    bool Repeat = false;
};

bool Matches(const Item& it, char c, bool fold)
{
    switch (it.K) {
    case Item::Any: return true;
    case Item::Char: return Same(it.C, c, fold);
    case Item::Set:
        for (size_t i = 0; i + 1 < it.Members.size(); i += 2) {
            const char lo = it.Members[i], hi = it.Members[i + 1];
            // Both cases of c are tried because the range may be written in either: "[A-F]"
            // accepts "c" through Upper.
            if ((c >= lo && c <= hi) || (fold && ((Lower(c) >= lo && Lower(c) <= hi) ||
                                                  (Upper(c) >= lo && Upper(c) <= hi))))
                return true;
        }
        return false;
    }
    return false;
}

std::vector<Item> Compile(std::string_view p)
{
    std::vector<Item> items;
    for (size_t i = 0; i < p.size(); ++i) {
        // A star with nothing to repeat, at the beginning or after another repeat, falls through
        // and becomes a literal star.
        if (p[i] == '*' && !items.empty() && !items.back().Repeat) {
            items.back().Repeat = true;
            continue;
        }
        Item it;
        if (p[i] == '.') {
            it.K = Item::Any;
        } else if (p[i] == '[' && p.find(']', i + 1) != std::string_view::npos) {
            it.K = Item::Set;
            const size_t close = p.find(']', i + 1);
            for (size_t j = i + 1; j < close; ++j) {
                char lo = p[j], hi = p[j];
                // A "-" counts as a range only with a character on both sides, so in "[a-]" it
                // stands for itself.
                if (j + 2 < close && p[j + 1] == '-') {
                    hi = p[j + 2];
                    j += 2;
                }
                it.Members += lo;
                it.Members += hi;
            }
            i = close;
        } else {
            it.C = p[i];
        }
        items.push_back(it);
    }
    return items;
}

// As WildLongest for the items; ToEnd: a match must end with the text.
std::vector<int64_t> RegexLongest(std::string_view s, const std::vector<Item>& items, bool toEnd, bool fold)
{
    const size_t n = s.size();
    std::vector<int64_t> next(n + 1), row(n + 1);
    for (size_t i = 0; i <= n; ++i)
        next[i] = !toEnd || i == n ? int64_t(i) : -1;
    for (size_t j = items.size(); j-- > 0;) {
        const Item& it = items[j];
        row[n] = it.Repeat ? next[n] : -1;
        for (size_t i = n; i-- > 0;) {
            const bool here = Matches(it, s[i], fold);
            // A repeated item either matches nothing (next[i]) or takes one character and stays in
            // its row (row[i + 1]), which is why the row is filled from the right. For "ab*" on
            // "abbc", the row for b* is 0, 3, 3, 3, 4, so a at 0 ends at 3.
            row[i] = it.Repeat ? std::max(next[i], here ? row[i + 1] : -1) : (here ? next[i + 1] : -1);
        }
        std::swap(row, next);
    }
    return next;
}

} // namespace

int32_t ScanF(std::string_view s, std::string_view sub, int32_t start)
{
    // "?" in sub matches any character here. ScanFF compares exactly, so there the sign of start
    // has no effect.
    return Find(s, sub, From(start), true, start < 0);
}

int32_t ScanFF(std::string_view s, std::string_view sub, int32_t start)
{
    return Find(s, sub, From(start), false, false);
}

int32_t ScanR(std::string_view s, std::string_view sub, int32_t start)
{
    if (sub.empty() || sub.size() > s.size())
        return 0;
    const int64_t a = std::llabs(int64_t(start));
    // Here start limits where a match may end, and 0 or a value past the text means the whole
    // text. Searching "abcabc" for "bc" with start 5 skips the match ending at 6 and returns 2.
    const size_t last = a == 0 || size_t(a) > s.size() ? s.size() : size_t(a);
    if (last < sub.size())
        return 0;
    for (size_t p = last - sub.size() + 1; p-- > 0;)
        if (MatchAt(s, p, sub, true, start < 0))
            return int32_t(p + 1);
    return 0;
}

int32_t ScanW(std::string_view s, std::string_view pattern, int32_t& start)
{
    if (!pattern.empty()) {
        const std::vector<int64_t> longest = WildLongest(s, pattern, start < 0);
        for (size_t p = From(start) - 1; p < s.size(); ++p) {
            const int64_t end = longest[p];
            if (end > int64_t(p)) {
                // The position is written back positive, so a caller continuing a caseless search
                // must negate it again.
                start = int32_t(p + 1);
                return int32_t(end - int64_t(p));
            }
        }
    }
    start = 0;
    return 0;
}

int32_t ScanRX(std::string_view s, std::string_view pattern, int32_t& start)
{
    // A start of 0 ends the call with start unchanged, unlike ScanW, which searches from 1.
    if (start == 0)
        return 0;
    const bool fold = start < 0;
    bool atStart = false, toEnd = false;
    if (!pattern.empty() && pattern.front() == '^') {
        atStart = true;
        pattern.remove_prefix(1);
    }
    if (!pattern.empty() && pattern.back() == '$') {
        toEnd = true;
        pattern.remove_suffix(1);
    }
    const std::vector<int64_t> longest = RegexLongest(s, Compile(pattern), toEnd, fold);
    const size_t from = From(start) - 1;
    // With "^" only position 1 can match, so a start further on finds nothing.
    const size_t last = atStart ? 0 : s.size();
    for (size_t p = from; p <= last && p <= s.size(); ++p) {
        const int64_t end = longest[p];
        // Empty matches count, so a returned 0 need not mean failure: "b*" on "abc" gives length 0
        // with start 1.
        if (end >= 0) {
            start = int32_t(p + 1);
            return int32_t(end - int64_t(p));
        }
    }
    start = int32_t(s.size() + 1);
    return 0;
}

int32_t ScanOR(std::string_view s, std::string_view alternatives, int32_t start)
{
    if (s.empty() || alternatives.empty())
        return 0;
    std::vector<std::string_view> alts;
    // Empty alternatives are skipped, and those after the sixteenth non-empty one are ignored.
    for (size_t b = 0; alts.size() < 16;) {
        const size_t bar = alternatives.find('|', b);
        const std::string_view a = alternatives.substr(b, bar == std::string_view::npos ? bar : bar - b);
        if (!a.empty())
            alts.push_back(a);
        if (bar == std::string_view::npos)
            break;
        b = bar + 1;
    }
    const bool fold = start < 0;
    // The earliest position wins, not the first alternative: "blue|red" in "red blue" returns 1.
    for (size_t p = From(start) - 1; p < s.size(); ++p)
        for (std::string_view a : alts)
            if (MatchAt(s, p, a, false, fold))
                return int32_t(p + 1);
    return 0;
}

std::string GetToken(std::string_view s, int32_t index)
{
    // The index is a character position inside the token, not the token's number: for "ab,cd,ef",
    // 4 gives "cd". A position on a comma gives an empty text.
    if (index < 1 || size_t(index) > s.size() || s[size_t(index) - 1] == ',')
        return {};
    const size_t at = size_t(index) - 1;
    const size_t before = s.rfind(',', at);
    const size_t b = before == std::string_view::npos ? 0 : before + 1;
    const size_t e = s.find(',', at);
    return std::string(s.substr(b, e == std::string_view::npos ? e : e - b));
}

int32_t GetTokenCnt(std::string_view s)
{
    if (s.empty())
        return 0;
    // Empty tokens count too: "a,,b" has three.
    int32_t n = 1;
    for (char c : s)
        n += c == ',';
    return n;
}

std::string StripNonAlpha(std::string_view s)
{
    std::string r;
    for (char c : s)
        if (IsLetter(c) || IsDigit(c))
            r += c;
    return r;
}

std::string TitleCase(std::string_view s)
{
    std::string r(s);
    for (size_t i = 0; i < r.size(); ++i) {
        // Any byte below "0", such as a space, apostrophe or hyphen, starts a new word:
        // "o'neil-smith" becomes "O'Neil-Smith". The unsigned cast keeps bytes from 128 up from
        // counting as such.
        const bool first = i == 0 || uint8_t(r[i - 1]) < uint8_t('0');
        r[i] = first ? Upper(r[i]) : Lower(r[i]);
    }
    return r;
}

std::string ReplaceSC(std::string_view s, std::string_view find, std::string_view replace, bool ignoreCase)
{
    if (find.empty())
        return std::string(s);
    std::string r;
    size_t p = 0;
    while (p < s.size()) {
        // ignoreCase also turns "?" in find into a wildcard. Inserted text is not searched again:
        // replacing "aa" by "b" in "aaa" gives "ba".
        if (MatchAt(s, p, find, ignoreCase, ignoreCase)) {
            r += replace;
            p += find.size();
        } else {
            r += s[p++];
        }
    }
    return r;
}

std::string ReplaceC(std::string_view s, std::string_view c1, std::string_view c2)
{
    std::string r(s);
    // Only the first character of each argument is used; if either is empty the text stays as it
    // is.
    if (c1.empty() || c2.empty())
        return r;
    for (char& c : r)
        if (c == c1[0])
            c = c2[0];
    return r;
}

std::string DeleteC(std::string_view s, std::string_view c)
{
    std::string r;
    for (char x : s)
        if (c.empty() || x != c[0])
            r += x;
    return r;
}

bool IsIP(const std::string& text) { return inet_addr(text.c_str()) != INADDR_NONE; }

int32_t Random(int32_t range)
{
    // The distribution needs a lower bound not above the upper one, so ranges below 1 must stop
    // here. A range of 6 gives 0 to 5.
    if (range < 1)
        return 0;
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, range - 1)(generator);
}

std::string GetCountry(std::string_view suffix)
{
    if (!suffix.empty() && suffix.front() == '.')
        suffix.remove_prefix(1);
    std::string name = "Unknown Country";
    // An empty suffix, or a lone ".", skips the look-up and keeps the default name.
    if (!suffix.empty())
        DomainToCountry(suffix, name);
    return name;
}

} // namespace scripttext
