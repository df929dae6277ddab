/*
 * Checks the IRC helper functions for port lists, masks, addresses, control codes and nick symbols
 * against tables of input and expected output. Each test walks its table and puts the input in
 * SCOPED_TRACE, so a failure names the row that broke. The rows share no state, and the odd
 * results among them are expected values too, so a changed row means changed behaviour for the
 * callers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/IRCFuncs.h"
#include "rtl/Classes.h"
#include "rtl/System.h"

namespace {

// Starts from an empty list, which is what lets the default port appear for blank text. Copying
// into a vector lets EXPECT_EQ compare content and order in one step.
std::vector<std::string> Ports(const std::string& text)
{
    rtl::TStringList list;
    ParsePortList(text, list);
    std::vector<std::string> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i]);
    return r;
}

// Kept as separate one-character strings because a hex escape takes all the hex digits behind it:
// "\x03" written directly before "4" in one literal would be read as \x034.
const std::string C2(1, '\x02'), C3(1, '\x03'), C4(1, '\x04'), C15(1, '\x0f'), C22(1, '\x16'),
    C29(1, '\x1d'), C31(1, '\x1f');

} // namespace

TEST(IRCFuncs, PortLists)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string Text;
        V Expected;
    };
    // A range is expanded upwards whichever end comes first, so "7002-7000" gives 7000, 7001,
    // 7002. Blank entries are dropped, and 6667 appears only when no entry is left.
    const std::vector<Case> cases = {
        {"6667, 7000-7002,,", {"6667", "7000", "7001", "7002"}},
        {"7002-7000", {"7000", "7001", "7002"}},
        {"", {"6667"}},
        {" , ,", {"6667"}},
        {"+6697", {"+6697"}},  // other entries are added as written
        {"6660 - 6661", {"6660", "6661"}},
        {"6667-6667", {"6667"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Ports(c.Text), c.Expected);
    }
    // Appends to what the list holds; no default then.
    rtl::TStringList list;
    list.Add("1");
    ParsePortList("", list);
    EXPECT_EQ(list.Count(), 1);

    // A range of words, or one that leaves the port numbers (which would
    // otherwise add billions of lines), is a conversion error.
    for (const char* bad : {"a-b", "6667-", "1-2000000000", "-5"}) {
        SCOPED_TRACE(bad);
        rtl::TStringList l;
        EXPECT_THROW(ParsePortList(bad, l), rtl::EConvertError);
    }

    // A range gives its first number. Text that is no number gives 6667 at once: "abc,7000" does
    // not move on to 7000.
    EXPECT_EQ(FirstPort("7000-7002"), 7000);
    EXPECT_EQ(FirstPort(""), 6667);
    EXPECT_EQ(FirstPort("abc,7000"), 6667);
    EXPECT_EQ(FirstPort(" 6669 , 6667"), 6669);
}

TEST(IRCFuncs, MatchMask)
{
    struct Case {
        std::string Text, Mask;
        bool Expected;
    };
    // The appended "*" shows only in the rows with a bare nick. A full address needs no trailing
    // "*" in the mask: "a!b@host" matches "*!*@host".
    const std::vector<Case> cases = {
        {"Nick", "Nick*", true},  // "Nick*" against the pattern
        {"Nick", "Nick", false},  // the appended "*" must be matched too
        {"nick!u@h", "*!*@h", true},
        {"nick!u@H", "*!*@h", false},  // case-sensitive
        {"Nick!u@h", "nick!*@*", false},
        {"a!b@host", "*!*@host", true},
        {"a!b@other", "*!*@host", false},
        {"a!bc@h", "a!b?@h", true},
        {"a!b@h", "a!b?@h", false},
        {"a!b@h", "*", true},
        {"", "*", true},
        {"a!b@h", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " ~ " + c.Mask);
        EXPECT_EQ(MatchMask(c.Text, c.Mask), c.Expected);
    }
}

TEST(IRCFuncs, AddressParts)
{
    // Takes what stands before the "!", or the whole text when there is none.
    EXPECT_EQ(NickFromAddress("Nick!user@host"), "Nick");
    EXPECT_EQ(NickFromAddress("Nick"), "Nick");
    EXPECT_EQ(NickFromAddress("!user@host"), "");
    EXPECT_EQ(NickFromAddress(""), "");

    struct Case {
        std::string Text;
        bool Expected;
    };
    const std::vector<Case> cases = {
        {"1.2.3.4", true},        {"127.0.0.1", true},        {"0.0.0.0", true},
        {"127.1", true},          {"0x7f000001", true},       {"10.0.0", true},
        {"255.255.255.255", false}, {"", false},              {"1.2.3.4.5", false},
        {"256.1.1.1", false},     {"example.com", false},     {"1.2.3.4 junk", false},
        {" 1.2.3.4", false},      {"1.2.3.", false},          {"::1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(IsIPAddress(c.Text), c.Expected);
    }
}

TEST(IRCFuncs, MakeMaskTypes)
{
    struct Case {
        std::string Address;
        int Type;
        std::string Expected;
    };
    const std::string a = "Nick!~user@pc12.dial.isp";
    const std::vector<Case> cases = {
        {a, 0, "*!user@pc12.dial.isp"},
        {a, 1, "*!*user@pc12.dial.isp"},
        {a, 2, "*!*@pc12.dial.isp"},
        {a, 3, "*!*user@*.dial.isp"},
        {a, 4, "*!*@*.dial.isp"},
        {a, 5, "Nick!user@pc12.dial.isp"},
        {a, 6, "Nick!*user@pc12.dial.isp"},
        {a, 7, "Nick!*@pc12.dial.isp"},
        {a, 8, "Nick!*user@*.dial.isp"},
        {a, 9, "Nick!*@*.dial.isp"},
        {a, 10, "*!user@pc??.dial.isp"},
        {a, 13, "*!*user@*.dial.isp"},
        {a, 15, "Nick!user@pc??.dial.isp"},
        {"Nick!~user@example.com", 0, "*!user@example.com"},
        {"Nick!~user@example.com", 5, "Nick!user@example.com"},
        // Dotted addresses: the last number goes, digits stay.
        {"n!u@1.2.3.4", 4, "*!*@1.2.3.*"},
        {"n!u@1.2.3.4", 14, "*!*@1.2.3.*"},
        {"n!u@1.2.3.4", 12, "*!*@1.2.3.4"},
        {"n!u@1.2.3.4", 9, "n!*@1.2.3.*"},
        // A host without ".".
        {"n!u@localhost", 4, "*!*@*localhost"},
        {"n!u@host9", 14, "*!*@*host?"},
        // User names: the last ten, then one "~", then the last nine after "*".
        {"n!~abcdefghijk@h.x", 0, "*!bcdefghijk@h.x"},
        {"n!~abcdefghijk@h.x", 1, "*!*cdefghijk@h.x"},
        {"n!~abcdefgh@h.x", 1, "*!*abcdefgh@h.x"},
        {"n!~abcdefghi@h.x", 6, "n!*abcdefghi@h.x"},
        {"n!~~user@h.x", 0, "*!~user@h.x"},
        // Fields as the positions give them.
        {"user@h.x", 5, "!user@h.x"},
        {"n!u", 7, "n!*@n!u"},
        {"", 0, ""},
        {a, 20, ""},
        {a, -1, ""},
    };
    // The order of the cuts to the user name matters. "~abcdefghi" has ten characters, so all
    // stay, then "~" goes and nine are left. "~abcdefghijk" has twelve: the cut to ten already
    // removes "~" and "a", and type 1 then drops "b".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address + " type " + std::to_string(c.Type));
        EXPECT_EQ(MakeMask(c.Address, c.Type), c.Expected);
    }
}

TEST(IRCFuncs, StripControlCodes)
{
    struct Case {
        std::string Text, Expected;
    };
    // In the row with C3 and C2 before "5x", C3 finds C2 and not a digit behind it, so only C3
    // goes. C2 goes next, and the 5 is plain text by then.
    const std::vector<Case> cases = {
        {C3 + "4,12x", "x"},
        {C3 + "04,12x", "x"},
        {C3 + "123", "3"},           // two digits at most
        {C3 + "4,123", "3"},
        {C3 + ",5x", ",5x"},         // no foreground: the comma stays
        {C3 + "4,x", ",x"},          // a comma without a digit stays
        {C3 + "x", "x"},
        {C3, ""},
        {C3 + C2 + "5x", "5x"},      // the scan stays at the position of a removed code
        {C4 + "FF0000,00FF00x", "x"},
        {C4 + "ff0000x", "x"},
        {C4 + "FF00x", "FF00x"},     // fewer than six digits remove nothing more
        {C4 + "FF0000,00FFx", ",00FFx"},
        {C4 + "#FF0000x", "x"},      // the optional "#" of the own colour code
        {C4, ""},
        {C2 + "bold" + C2 + C15 + C29 + "i" + C31 + "u", "boldiu"},
        {C22 + "rev" + C22, C22 + "rev" + C22},
        {"plain text", "plain text"},
        {"", ""},
        {"caf\xc3\xa9 " + C3 + "3ok", "caf\xc3\xa9 ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StripControlCodes(c.Text), c.Expected);
    }
}

TEST(IRCFuncs, StripNickSymbol)
{
    struct Case {
        std::string Nick, Expected;
    };
    // Removes one leading "@", "+", "%" or ".", so "@@x" keeps its second "@". "~" does not count
    // as a symbol.
    const std::vector<Case> cases = {
        {"@op", "op"}, {"+voice", "voice"}, {"%half", "half"}, {".owner", "owner"},
        {"@@x", "@x"}, {"plain", "plain"},  {"~q", "~q"},      {"", ""},
        {"a@b", "a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Nick);
        EXPECT_EQ(StripNickSymbol(c.Nick), c.Expected);
    }
}
