/*
 * Takes apart and builds the text forms that IRC uses: port lists, address masks, formatted text,
 * and messages that must fit the protocol's line length. The functions share no state and can be
 * called in any order; they return new values or append to the caller's list. FirstPort rests on
 * ParsePortList, and MakeMask on the numeric address test, since numeric hosts are widened at the
 * other end than names. Sizes are counted in bytes, so the line cutting has to look out for UTF-8
 * sequences.
 */
#include "core/IRCFuncs.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "core/ServerList.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"

using namespace rtl;

namespace {

// Trimming allows blanks around the dash of a range. 0 is accepted, and anything unreadable or
// outside 0 to 65535 raises EConvertError.
int PortNumber(const std::string& s)
{
    int32_t v;
    if (!TryStrToInt(Trim(s), v) || v < 0 || v > 65535)
        throw EConvertError("'" + s + "' is not a valid port number");
    return v;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Six hexadecimal digits at S[Pos].
bool SixHexAt(std::string_view s, size_t pos)
{
    // Too few bytes left counts as no match, so StripControlCodes may ask at any position without
    // testing the length first.
    if (pos + 6 > s.size())
        return false;
    for (size_t i = pos; i < pos + 6; ++i)
        if (!IsHexDigit(s[i]))
            return false;
    return true;
}

// Pascal's Copy over 1-based positions: a count below 1 gives "".
std::string CopyFrom(std::string_view s, int index, int count)
{
    // MakeMask counts on the empty result: without a "!" the position is 0 and the nick's count
    // -1. A count that runs past the end is cut to what is there.
    if (count < 1 || index < 1 || size_t(index) > s.size())
        return {};
    return std::string(s.substr(size_t(index - 1), size_t(count)));
}

bool IsDottedAddress(std::string_view host)
{
    // The dot is needed because inet_aton also takes a bare number, and a host such as "1234"
    // should count as a name.
    return host.find('.') != std::string_view::npos && IsIPAddress(host);
}

} // namespace

void ParsePortList(std::string_view Text, TStrings& List)
{
    // "6660-6662,7000" adds 6660, 6661, 6662 and 7000. List is not emptied first. Only the ends of
    // a range are checked as ports; a single entry is added as it stands.
    TStringList entries;
    SplitText(Text, ",", entries);
    for (int i = 0; i < entries.Count(); ++i) {
        const std::string entry = Trim(entries[i]);
        if (entry.empty())
            continue;
        size_t dash = entry.find('-');
        if (dash == std::string::npos) {
            List.Add(entry);
            continue;
        }
        int from = PortNumber(entry.substr(0, dash));
        int to = PortNumber(entry.substr(dash + 1));
        // A range typed backwards is turned round; the loop would otherwise add nothing.
        if (to < from)
            std::swap(from, to);
        for (int port = from; port <= to; ++port)
            List.Add(IntToStr(port));
    }
    if (List.Count() == 0)
        List.Add("6667");
}

int FirstPort(std::string_view PortList)
{
    TStringList ports;
    ParsePortList(PortList, ports);
    // The list has at least one entry, because ParsePortList falls back to 6667. A first entry
    // that is not a number gives 6667 too.
    return StrToIntDef(ports[0], 6667);
}

bool MatchMask(std::string_view Text, std::string_view Mask)
{
    std::string text(Text);
    // Text without any of these characters, such as a bare nick, is matched with a star behind it:
    // "Bob" as "Bob*".
    if (text.find_first_of("*!@") == std::string::npos)
        text += '*';
    return MatchWildcard(Mask, text);
}

std::string NickFromAddress(std::string_view Address)
{
    // Without a "!" the whole text is the nick, because find then gives npos.
    return std::string(Address.substr(0, Address.find('!')));
}

bool IsIPAddress(std::string_view Text)
{
    // The classic numeric forms only: inet_aton would also take a number
    // followed by blanks and anything after them.
    if (Text.empty())
        return false;
    for (char c : Text)
        if (!IsHexDigit(c) && c != '.' && c != 'x' && c != 'X')
            return false;
    std::string s(Text);
    in_addr addr{};
    // INADDR_NONE is also the value of the all-ones broadcast address, which is therefore refused
    // as well.
    return ::inet_aton(s.c_str(), &addr) != 0 && addr.s_addr != INADDR_NONE;
}

std::string MakeMask(std::string_view Address, int MaskType)
{
    if (Address.empty() || MaskType < 0 || MaskType > 19)
        return {};
    // The fields as the positions give them (1-based, as Copy counts).
    const int bang = Pos("!", Address);
    const int at = Pos("@", Address);
    const std::string nick = CopyFrom(Address, 1, bang - 1);
    std::string user = bang > 0 ? CopyFrom(Address, bang + 1, at - bang - 1)
                                : CopyFrom(Address, 1, at - 1);
    std::string host = at > 0 ? CopyFrom(Address, at + 1, int(Address.size())) : std::string(Address);

    const bool digitsWild = MaskType >= 10;
    const int type = MaskType % 10;

    // The end of a long user name is kept. For the types that put a star before it one more byte
    // goes below, so star and name stay within 10 characters.
    if (user.size() > 10)
        user = user.substr(user.size() - 10);
    if (!user.empty() && user[0] == '~')
        user.erase(0, 1);
    const bool starUser = type == 1 || type == 3 || type == 6 || type == 8;
    if (starUser && user.size() > 9)
        user = user.substr(user.size() - 9);

    // Must be settled before the host is widened: with a star in it a numeric address would no
    // longer be recognised, and its digits would be replaced below.
    const bool dotted = IsDottedAddress(host);
    if (type == 3 || type == 4 || type == 8 || type == 9) {
        if (dotted) {
            // A numeric address loses its last number, a name its first label; a name without a
            // dot is kept whole behind a star.
            host = host.substr(0, host.rfind('.') + 1) + "*";
        } else {
            size_t dot = host.find('.');
            host = dot == std::string::npos ? "*" + host : "*" + host.substr(dot);
        }
    }
    if (digitsWild && !dotted)
        for (char& c : host)
            if (IsDigit(c))
                c = '?';

    // Types that share a pattern, such as 1 and 3 or 2 and 4, differ only in the host widened
    // above.
    switch (type) {
    case 0: return "*!" + user + "@" + host;
    case 1: return "*!*" + user + "@" + host;
    case 2: return "*!*@" + host;
    case 3: return "*!*" + user + "@" + host;
    case 4: return "*!*@" + host;
    case 5: return nick + "!" + user + "@" + host;
    case 6: return nick + "!*" + user + "@" + host;
    case 7: return nick + "!*@" + host;
    case 8: return nick + "!*" + user + "@" + host;
    default: return nick + "!*@" + host;
    }
}

std::string StripControlCodes(std::string_view Text)
{
    std::string r;
    r.reserve(Text.size());
    size_t i = 0;
    const size_t n = Text.size();
    while (i < n) {
        const char c = Text[i];
        if (c == '\x02' || c == '\x0f' || c == '\x1d' || c == '\x1f') {
            ++i;
        } else if (c == '\x03') {
            ++i;
            int digits = 0;
            // At most two digits belong to a colour, so a third one is text. The comma goes only
            // if a digit follows: after the code, "4,12hi" leaves "hi" but "4, hi" leaves ", hi".
            while (digits < 2 && i < n && IsDigit(Text[i])) {
                ++i;
                ++digits;
            }
            if (digits > 0 && i + 1 < n && Text[i] == ',' && IsDigit(Text[i + 1])) {
                ++i;
                for (int d = 0; d < 2 && i < n && IsDigit(Text[i]); ++d)
                    ++i;
            }
        } else if (c == '\x04') {
            ++i;
            size_t start = i;
            // The "#" is skipped only together with six digits; otherwise just the code byte is
            // dropped and the rest stays as text.
            if (start < n && Text[start] == '#' && SixHexAt(Text, start + 1))
                ++start;
            if (SixHexAt(Text, start)) {
                i = start + 6;
                if (i < n && Text[i] == ',' && SixHexAt(Text, i + 1))
                    i += 7;
            }
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}

std::string StripNickSymbol(std::string_view Nick)
{
    // One symbol at most is removed: "@+Bob" becomes "+Bob".
    if (!Nick.empty() && (Nick[0] == '.' || Nick[0] == '@' || Nick[0] == '%' || Nick[0] == '+'))
        return std::string(Nick.substr(1));
    return std::string(Nick);
}

// ---- message pieces -----------------------------------------------------------

namespace {

constexpr size_t kPieceLimit = 440;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

size_t MessagePieceLimit(const TServer& Server, const std::string& Target)
{
    // What the server relays: ":nick!user@host PRIVMSG target :text" and
    // CR LF within 512 bytes. An own address not learned yet counts as the
    // longest usual one ("~" and 10 bytes of user name, 63 of host).
    const size_t userHost = Server.OwnUserHost.empty() ? 1 + 10 + 1 + 63 : Server.OwnUserHost.size();
    // With a nick of 4, a target of 5 and the address unknown, prefix is 82, command 15 and used
    // 99, which leaves 413 bytes.
    const size_t prefix = 1 + Server.Nick.size() + 1 + userHost + 1;
    const size_t command = std::string("PRIVMSG ").size() + Target.size() + 2;
    const size_t used = prefix + command + 2;
    // This also keeps the unsigned subtraction below from going under zero.
    if (used + 16 >= 512)
        return 16; // an absurd target still goes, in small pieces
    return std::min(kPieceLimit, 512 - used);
}

std::vector<std::string> SplitFields(std::string_view Text, char Separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = Text.find(Separator, start);
        // Empty fields are kept, so there is one more field than separators: "a,,b" gives three,
        // and empty text gives one empty field.
        fields.emplace_back(Text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return fields;
        start = at + 1;
    }
}

std::vector<std::string> SplitLongLine(std::string_view Text, size_t Limit)
{
    Limit = std::max<size_t>(Limit, 5); // room for a whole UTF-8 sequence and "-"
    std::vector<std::string> pieces;
    while (Text.size() > Limit) {
        // The blank stays at the head of the next piece, so no text is lost and no "-" is needed.
        if (Text[Limit] == ' ') {
            pieces.emplace_back(Text.substr(0, Limit));
            Text.remove_prefix(Limit);
            continue;
        }
        // One byte is kept for the "-": "abcdefgh" with limit 5 gives "abcd-" and "efgh".
        size_t cut = Limit - 1;
        // Back to the start of a sequence cut in two (at most three bytes,
        // so text that is not UTF-8 still advances).
        for (int back = 0; back < 3 && cut > 1 && IsUtf8Continuation(Text[cut]); ++back)
            --cut;
        pieces.emplace_back(std::string(Text.substr(0, cut)) + "-");
        Text.remove_prefix(cut);
    }
    pieces.emplace_back(Text);
    return pieces;
}
