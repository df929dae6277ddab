// The text routines scripts call: searching with wildcards and a small
// regular expression, comma-separated fields, changing characters, and a
// few values about text. Positions are 1-based. Case is folded for ASCII
// letters only; bytes of 128 and above are compared and kept as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scripttext {

// The first occurrence of Sub at or after abs(Start) ("?" in Sub matches
// any character; a negative Start ignores case); 0 when there is none.
int32_t ScanF(std::string_view s, std::string_view sub, int32_t start);
// The first occurrence of Sub at or after Start, exact; 0 when none.
int32_t ScanFF(std::string_view s, std::string_view sub, int32_t start);
// The last occurrence of Sub that ends at or before abs(Start), 0 standing
// for the end of S; "?" and a negative Start as for ScanF.
int32_t ScanR(std::string_view s, std::string_view sub, int32_t start);
// A wildcard match searched from abs(Start) (negative: ignore case): "*" any
// run (as long as possible), "?" any character, "#" a digit, "@" a letter,
// "$" a letter or digit, "~" a blank or tab. The length of the first match,
// Start set to where it begins; 0 and Start 0 when there is none.
int32_t ScanW(std::string_view s, std::string_view pattern, int32_t& start);
// A small regular expression tried at abs(Start) and each later position:
// "." any character, "[...]" a set (with ranges such as "a-z"), "*" repeats
// the item before it (as often as possible), "^" first anchors to the start
// and "$" last to the end. The length of the first match, Start at where it
// begins; 0 when none, Start then past the text. A Start of 0 gives 0 and
// keeps it; a negative Start ignores case.
int32_t ScanRX(std::string_view s, std::string_view pattern, int32_t& start);
// The first position at or after abs(Start) where any of the first 16
// "|"-separated Alternatives occurs (negative: ignore case); 0 when none
// occurs or either text is empty.
int32_t ScanOR(std::string_view s, std::string_view alternatives, int32_t start);

// The ","-separated field holding the character at Index; empty for an
// Index outside S or on a ",".
std::string GetToken(std::string_view s, int32_t index);
// The number of ","-separated fields; 0 for an empty S.
int32_t GetTokenCnt(std::string_view s);

// S keeping only 0-9, A-Z and a-z.
std::string StripNonAlpha(std::string_view s);
// Upper case after the start and after any character below "0" (blanks and
// punctuation), lower case elsewhere.
std::string TitleCase(std::string_view s);
// Every occurrence of Find replaced, left to right without overlap;
// IgnoreCase also lets "?" in Find match any character. An empty Find
// changes nothing.
std::string ReplaceSC(std::string_view s, std::string_view find, std::string_view replace, bool ignoreCase);
// Every first character of C1 replaced by the first of C2; an empty C1 or
// C2 changes nothing.
std::string ReplaceC(std::string_view s, std::string_view c1, std::string_view c2);
// S without the first character of C.
std::string DeleteC(std::string_view s, std::string_view c);

// A dotted IPv4 address as inet_addr reads it (one to four parts, decimal,
// octal or hex), other than the broadcast address that signals failure.
bool IsIP(const std::string& text);
// 0 .. Range - 1; 0 for a Range below 1.
int32_t Random(int32_t range);
// The country or domain name of a host suffix, one leading "." dropped;
// "Unknown Country" when empty or not in the table.
std::string GetCountry(std::string_view suffix);

} // namespace scripttext
