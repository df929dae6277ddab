// The nick-list colour rules of a profile ([NLFilters]): which members of
// a channel get which nick colour.
//
// A rule is one text of seven fields separated by ",": the colour value in
// decimal ("-1" for none), a "nick!user@host" mask (empty: any nick), then
// "1" / "0" for IRC operator, away and on the ignore list, the member modes
// (".", "@", "%", "+"; empty: any) and "1" / "0" for stop processing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Colors.h"

class TServer;
class TChanUser;

struct TNickRule {
    platform::TColor Colour = -1;
    std::string Mask;
    bool Oper = false;
    bool Away = false;
    bool Ignored = false;
    std::string Modes;
    bool StopProcessing = false;

    // Missing fields keep their defaults; a colour that is not a number is
    // none; a yes/no field is yes only for "1".
    static TNickRule Parse(const std::string& Text);
    std::string Text() const;
};

// What a member offers the rules.
struct TNickRuleMember {
    std::string Address; // nick!user@host (nick alone when the host is unknown)
    bool Oper = false;
    bool Away = false;
    bool Ignored = false;
    std::string Prefixes; // the nick prefixes of its modes
};

// Every condition of the rule holds for Member: the mask matches (MatchMask;
// a mask without "!" is a nick, or user@host when it holds "@"),
// each ticked box is true of it, and it has one of the rule's modes.
bool NickRuleMatches(const TNickRule& Rule, const TNickRuleMember& Member);

// The rule as the option page lists it: "<c:Red>" for a colour (its name
// without "cl"), the mask and a blank or "Any Nick ", "(oper, away, ignore) "
// for the ticked boxes, "[modes]".
std::string DescribeNickRule(const std::string& Rule);

// The colour of the first rule of the server's profile, in list order, that
// matches Member; -1 when none does.
int32_t NickRuleColour(TServer* Server, const TChanUser* Member);
