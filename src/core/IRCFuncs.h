// Free IRC helper routines: port lists, address masks and ban masks, and
// stripping of control codes and nick symbols.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {
class TStrings;
}
class TServer;

// Appends the ports of a port list to List, one per line: Text is split at
// ","; each entry is trimmed and skipped when empty; "a-b" adds every
// number from a to b (swapped when b < a); any other entry is added as
// written. When List is still empty at the end, "6667" is added. A range
// whose ends are not numbers from 0 to 65535 raises EConvertError.
void ParsePortList(std::string_view Text, rtl::TStrings& List);
// The first port of ParsePortList (Text), 6667 when it is not a number.
int FirstPort(std::string_view PortList);

// Mask matches Text as a wildcard pattern ("*" any run, "?" one character;
// case-sensitive). A Text holding none of "*", "!" and "@" gets a "*"
// appended before the match.
bool MatchMask(std::string_view Text, std::string_view Mask);
// The text before the first "!", or the whole text.
std::string NickFromAddress(std::string_view Address);
// Text is an IPv4 address in one of the classic numeric forms ("1.2.3.4",
// "127.1", "0x7f000001", ...); "255.255.255.255" counts as not an address.
bool IsIPAddress(std::string_view Text);

// A ban or ignore mask of Address ("nick!user@host") by type:
//   0 *!U@H   1 *!*U@H   2 *!*@H   3 *!*U@H'   4 *!*@H'
//   5 N!U@H   6 N!*U@H   7 N!*@H   8 N!*U@H'   9 N!*@H'
// 10 to 19 are 0 to 9 with every digit of a host that is not an IPv4
// address replaced by "?". U is the user name cut to its last 10
// characters, without one leading "~" (and cut to its last 9 where "*"
// precedes it); H' is the host with its first label replaced by "*" (an
// IPv4 address: its last number), or "*" and the whole host when it has no
// ".". An empty Address, or another type, gives "".
std::string MakeMask(std::string_view Address, int MaskType);

// Text without the control codes of bold (2), colour (3 with its digits),
// own colour (4 with its hexadecimal digits), plain (15), italic (29) and
// underline (31). Reverse (22) stays.
std::string StripControlCodes(std::string_view Text);
// Nick without its first character when that is ".", "@", "%" or "+".
std::string StripNickSymbol(std::string_view Nick);

// The bytes a text may take in one PRIVMSG to Target from Server so that
// the line the server relays (with its prefix) stays within 512 bytes; at
// most 440.
size_t MessagePieceLimit(const TServer& Server, const std::string& Target);
// Text cut at every Separator ("" gives one empty field).
std::vector<std::string> SplitFields(std::string_view Text, char Separator);
// Cuts Text into pieces of at most Limit bytes: a piece followed by a blank
// ends there (the blank begins the rest), else it takes Limit - 1 bytes and
// "-". No UTF-8 sequence is cut.
std::vector<std::string> SplitLongLine(std::string_view Text, size_t Limit = 440);
