/*
 * Decides the nick colour of a channel member from the rules in the profile, and converts those
 * rules to and from their text. NickRuleColour gathers the member's address, states and mode
 * prefixes once, then parses the rules in order and tests each with NickRuleMatches until one
 * fits. Parse and Text must agree on the field order, since rules are stored as text.
 * DescribeNickRule works from that text directly.
 */
#include "core/NickRules.h"

#include <utility>
#include <vector>

#include "core/Channels.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "platform/ColorNames.h"
#include "rtl/SysUtils.h"

namespace {

const char* YesNo(bool Value) { return Value ? "1" : "0"; }

} // namespace

TNickRule TNickRule::Parse(const std::string& Text)
{
    const std::vector<std::string> f = SplitFields(Text, ',');
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    TNickRule rule;
    // "255,bob,1,0,0,@" gives colour 255, mask "bob", Oper set and modes "@"; the absent seventh
    // field leaves StopProcessing false. Mask and Modes are not trimmed, so blanks in them count.
    rule.Colour = rtl::StrToIntDef(rtl::Trim(field(0)), -1);
    rule.Mask = field(1);
    rule.Oper = rtl::Trim(field(2)) == "1";
    rule.Away = rtl::Trim(field(3)) == "1";
    rule.Ignored = rtl::Trim(field(4)) == "1";
    rule.Modes = field(5);
    rule.StopProcessing = rtl::Trim(field(6)) == "1";
    return rule;
}

std::string TNickRule::Text() const
{
    return rtl::IntToStr(Colour) + "," + Mask + "," + YesNo(Oper) + "," + YesNo(Away) + "," + YesNo(Ignored) +
           "," + Modes + "," + YesNo(StopProcessing);
}

bool NickRuleMatches(const TNickRule& Rule, const TNickRuleMember& Member)
{
    if (!Rule.Mask.empty()) {
        // A nick alone or user@host alone stands for the whole address.
        std::string mask = Rule.Mask;
        // "bob" becomes "bob!*@*" and "*@host" becomes "*!*@host"; a mask with "!" is used as
        // written.
        if (mask.find('!') == std::string::npos)
            mask = mask.find('@') == std::string::npos ? mask + "!*@*" : "*!" + mask;
        if (!MatchMask(Member.Address, mask))
            return false;
    }
    // A box that is not ticked asks nothing: a rule without Oper still fits an operator.
    if ((Rule.Oper && !Member.Oper) || (Rule.Away && !Member.Away) || (Rule.Ignored && !Member.Ignored))
        return false;
    if (Rule.Modes.empty())
        return true;
    // One shared prefix is enough, so "@+" fits a member who is op or voice.
    for (char mode : Rule.Modes)
        if (Member.Prefixes.find(mode) != std::string::npos)
            return true;
    return false;
}

std::string DescribeNickRule(const std::string& Rule)
{
    const std::vector<std::string> f = SplitFields(Rule, ',');
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    // "-1,bob,1,0,1,@,0" reads "bob (oper, ignore) [@]".
    std::string text;
    if (field(0) != "-1") {
        std::string name = platform::ColorToIdent(rtl::StrToIntDef(rtl::Trim(field(0)), -1));
        if (rtl::StartsText("cl", name))
            name.erase(0, 2);
        text += "<c:" + name + ">";
    }
    text += field(1).empty() ? std::string("Any Nick ") : field(1) + " ";
    std::string boxes;
    const char* const words[] = {"oper", "away", "ignore"};
    for (size_t i = 0; i < 3; ++i) {
        if (rtl::Trim(field(2 + i)) == "0" || field(2 + i).empty())
            continue;
        if (!boxes.empty())
            boxes += ", ";
        boxes += words[i];
    }
    if (!boxes.empty())
        text += "(" + boxes + ") ";
    if (!field(5).empty())
        text += "[" + field(5) + "]";
    return text;
}

int32_t NickRuleColour(TServer* Server, const TChanUser* Member)
{
    TUserProfile* profile = Server ? Server->GetProfile() : nullptr;
    if (!profile || !Member || profile->NickListFilters().Count() == 0)
        return -1;
    TNickRuleMember m;
    const TUser* user = Member->User;
    m.Address = Member->CurrentNick();
    if (user && !user->Host.empty())
        m.Address += "!" + user->Host;
    m.Oper = user && user->IrcOp;
    m.Away = user && user->Away;
    // Needs the finished address, since the ignore list is asked with it.
    m.Ignored = profile->Ignores().IsListed(m.Address);
    const std::pair<TChanUserFlag, char> prefixes[] = {{cmOwner, '.'}, {cmOp, '@'}, {cmSubop, '%'}, {cmVoice, '+'}};
    // A member with several modes gets several prefixes, so op and voice give "@+" and a rule for
    // either one fits.
    for (const auto& [flag, prefix] : prefixes)
        if (Member->Flags.Has(flag))
            m.Prefixes += prefix;
    const rtl::TStringList& rules = profile->NickListFilters();
    for (int i = 0; i < rules.Count(); ++i) {
        const TNickRule rule = TNickRule::Parse(rules[i]);
        // A matching rule of colour -1 ends the search too, so placed early it keeps its members
        // from being coloured by later rules.
        if (NickRuleMatches(rule, m))
            return rule.Colour;
    }
    return -1;
}
