// The handlers of who is where, who is called what and which modes hold:
// PART, QUIT, NICK, KICK, MODE, TOPIC and PROP.
#include <exception>
#include <memory>
#include <vector>

#include "core/DdeSounds.h"
#include "core/DispatchTables.h"
#include "core/ExtensionServices.h"
#include "core/IRCFuncs.h"
#include "core/Identifiers.h"
#include "core/ServerList.h"
#include "core/ServerList_Shared.h"
#include "core/SessionWindows.h"
#include "core/TopicHistory.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "utils/Countries.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

using namespace handlers;

namespace {

// The channel flags by bit number.
constexpr const char* ChannelModeLetters = "psitnmlurak";

// A letter's position in ChannelModeLetters is its bit in ModeFlags: 'p' is 0, 'n' is 4 and 'k' is
// 10. Reordering the string would change the meaning of stored flags. A letter outside the table
// gives -1, and ParseChannelModes then keeps no flag for it.
int FlagBit(char Letter)
{
    for (int i = 0; ChannelModeLetters[i]; ++i)
        if (ChannelModeLetters[i] == Letter)
            return i;
    return -1;
}

// The letters come out in table order, not in the order they were set: flags 0x18 have bits 3 and
// 4, which gives "+tn". No flags give an empty string, without a lone "+".
std::string ModesOf(uint16_t Flags)
{
    std::string r;
    for (int i = 0; ChannelModeLetters[i]; ++i)
        if (Flags & (1u << i))
            r += ChannelModeLetters[i];
    return r.empty() ? r : "+" + r;
}

// Each letter once: for A to Z the capital, then the small letter.
std::string SortUserModes(const std::string& Modes)
{
    // Going through the alphabet instead of the input both sorts and removes repeats: "wiWi"
    // becomes "iWw". Signs and digits are never looked up, so they drop out.
    std::string r;
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (Modes.find(c) != std::string::npos)
            r += c;
        if (Modes.find(char(c + 32)) != std::string::npos)
            r += char(c + 32);
    }
    return r;
}

// The default branch serves cmSubop. ParseChannelModes turns away negative modes before it asks
// for a name here.
const char* MemberEvent(int Mode, bool Adding)
{
    switch (Mode) {
    case cmOwner: return Adding ? "OnOwner" : "OnDeowner";
    case cmOp: return Adding ? "OnOp" : "OnDeop";
    case cmVoice: return Adding ? "OnVoice" : "OnDevoice";
    default: return Adding ? "OnSubop" : "OnDeSubop";
    }
}

// The words of Text, a word starting with ":" being the rest of the line.
std::vector<std::string> ParamWords(const std::string& Text)
{
    std::vector<std::string> r;
    for (int i = 1;; ++i) {
        std::string w = WordOf(Text, i);
        if (w.empty())
            break;
        // The trailing parameter is cut from the original text, so its inner spaces survive: "#c
        // +k :a b" gives "#c", "+k" and "a b".
        if (w[0] == ':') {
            r.push_back(WithoutColon(AfterWords(Text, i - 1)));
            break;
        }
        r.push_back(std::move(w));
    }
    return r;
}

} // namespace

// ---- mode syntax ----------------------------------------------------------------

bool TChannelModeSyntax::TakesParam(char Letter, bool Adding) const
{
    // Signs and the comma are never modes, so they are ruled out before the class strings are
    // searched.
    if (Letter == '+' || Letter == '-' || Letter == ',')
        return false;
    // List, parameter and prefix modes take a parameter in both directions. Letters in
    // SetParamModes take one only when the mode is being set.
    if (ListModes.find(Letter) != std::string::npos || ParamModes.find(Letter) != std::string::npos ||
        PrefixModes.find(Letter) != std::string::npos)
        return true;
    return Adding && SetParamModes.find(Letter) != std::string::npos;
}

int TChannelModeSyntax::MemberModeOfPrefix(char Prefix) const
{
    // Two prefix characters, '.' and '~', both mean owner. A prefix not listed here has no member
    // mode and gives -1.
    switch (Prefix) {
    case '.':
    case '~': return cmOwner;
    case '@': return cmOp;
    case '%': return cmSubop;
    case '+': return cmVoice;
    default: return -1;
    }
}

// PrefixModes and PrefixChars run in parallel. With "ov" and "@+", 'v' is at index 1, its prefix
// is '+', and the result is cmVoice. A letter with no character at its index gives -1, as does an
// unknown letter.
int TChannelModeSyntax::MemberModeOf(char Letter) const
{
    const size_t i = PrefixModes.find(Letter);
    if (i == std::string::npos)
        return -1;
    return i < PrefixChars.size() ? MemberModeOfPrefix(PrefixChars[i]) : -1;
}

// ---- PART and QUIT ------------------------------------------------------------

void TServerList::HandlePart(TServer* Server, const std::string& ChannelArg, const std::string& NickArg,
                             const std::string& UserHostArg, const std::string& ReasonArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    // Copies, because a script runs further down and may free whatever the reference arguments
    // point into.
    const std::string channelName = ChannelArg, nick = NickArg, userHost = UserHostArg, reason = ReasonArg;
    if (!s.Channels->FindChannel(channelName))
        return;
    // The token expires with the server. It is tested after each script call, before s or anything
    // reached through it is touched again.
    const std::weak_ptr<bool> alive = s.AliveToken();
    // The member leaves the model whatever the script does.
    const auto leave = [&] {
        if (alive.expired())
            return;
        // The channel is looked up by name when the lambda runs, since the failed script may
        // already have removed it.
        TChannel* channel = s.Channels->FindChannel(channelName);
        if (!channel)
            return;
        channel->Users->RemoveMember(nick);
        // A user record lives as long as some channel still lists the nick. Our own record is kept
        // even when we are on no channel.
        if (!s.Channels->IsOnAnyChannel(nick) && !s.IsMe(nick))
            s.Users->DeleteUser(nick);
        Caption(channel);
    };
    uint8_t handled = 0;
    if (HasScriptProcedure("OnPart")) {
        TIRCUser user(nick, userHost, 0);
        try {
            handled = FireScriptEvent("OnPart", {s.Handle(), &user, channelName, reason});
        } catch (...) {
            leave(); // and no part line
            throw;
        }
    }
    if (alive.expired())
        return;
    // This lookup comes after the event, because a pointer taken before it could be stale if the
    // script closed the channel.
    TChannel* channel = s.Channels->FindChannel(channelName);
    if (!channel)
        return;
    // A handled event or a noise-filtered channel suppresses only the text. The member is removed
    // and the caption refreshed either way.
    const bool quiet = handled || DeNoise(s, channelName);
    // EventIdentifiers is shared by the events, so it is cleared and filled after the script has
    // run, just before the template is expanded.
    EventIdentifiers = TIdentifiers{};
    EventIdentifiers.nick = nick;
    EventIdentifiers.address = userHost;
    EventIdentifiers.chan = channelName;
    // The brackets are set only along with a reason. The default template's "$lrb$reason$rrb" thus
    // becomes "(bye)" for the reason "bye" and leaves no empty brackets without one.
    if (!reason.empty()) {
        EventIdentifiers.reason = reason;
        EventIdentifiers.lrb = "(";
        EventIdentifiers.rrb = ")";
    }
    channel->Users->RemoveMember(nick);
    if (!quiet) {
        TUserProfile* p = s.GetProfile();
        std::string line;
        if (ProfileBool(s, kNewbieMode)) {
            std::string origin;
            DescribeHostOrigin(userHost, origin);
            line = "* " + nick + " has left (" + origin + ")";
        } else {
            ExpandEventIdentifiers(p ? p->EventTexts().Part
                                     : std::string("* $nick ($address) has left $chan $lrb$reason$rrb"),
                                   line);
        }
        ToWindow(s, channel->Window, line, ltPart);
    }
    if (!s.Channels->IsOnAnyChannel(nick) && !s.IsMe(nick))
        s.Users->DeleteUser(nick);
    Caption(channel);
}

// Our own part drops the whole channel rather than one member. No event is fired and no line is
// written here.
void TServerList::HandleOwnPart(TServer* Server, const std::string& Channel)
{
    if (Server)
        Server->Channels->DeleteChannel(Channel);
}

void TServerList::HandleQuit(TServer* Server, const std::string& NickArg, const std::string& UserHostArg,
                             const std::string& Reason)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string nick = NickArg, userHost = UserHostArg;
    std::string r;
    TrimNonPrintable(Reason, r);
    // Kept as a lambda because the identifiers are filled twice: before the event, and again
    // before the quit line is expanded, as the script or QuitUser may have overwritten them in
    // between.
    const auto setIdentifiers = [&] {
        EventIdentifiers = TIdentifiers{};
        EventIdentifiers.nick = nick;
        EventIdentifiers.address = userHost;
        if (!r.empty()) {
            EventIdentifiers.reason = r;
            EventIdentifiers.lrb = "(";
            EventIdentifiers.rrb = ")";
        }
    };
    setIdentifiers();
    const std::weak_ptr<bool> alive = s.AliveToken();
    uint8_t handled = 0;
    if (HasScriptProcedure("OnQuit")) {
        TIRCUser user(nick, userHost, 0);
        try {
            handled = FireScriptEvent("OnQuit", {s.Handle(), &user, r});
        } catch (...) {
            // The user leaves the model whatever the script does, without
            // quit lines.
            if (!alive.expired())
                s.Channels->QuitUser(nick, std::string(), true);
            throw;
        }
    }
    if (alive.expired())
        return;
    // The user is removed from the model in every case. The last argument silences the quit lines,
    // and a hidden line also loses its reason.
    s.Channels->QuitUser(nick, s.LineHidden() ? std::string() : r, handled || s.LineHidden());
    // What follows writes only the extra line addressed to the nick's own window, which depends on
    // its own profile setting.
    if (handled || !ProfileBool(s, kQuitInQuery))
        return;
    std::string line;
    if (ProfileBool(s, kNewbieMode)) {
        line = "* " + nick + " has left IRC" + (r.empty() ? std::string() : " (" + r + ")");
    } else {
        setIdentifiers();
        TUserProfile* p = s.GetProfile();
        ExpandEventIdentifiers(p ? p->EventTexts().Quit : std::string("* $nick has quit IRC $lrb$reason$rrb"),
                               line);
    }
    ToNamed(s, nick, line, ltQuit);
}

// ---- NICK ---------------------------------------------------------------------

void TServerList::HandleOwnNick(TServer* Server, const std::string& OldNickArg, const std::string& UserHostArg,
                                const std::string& NewNickArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string oldNick = OldNickArg, userHost = UserHostArg, newNick = NewNickArg;
    // The new nick is stored first, so that the caption and the code run by ChangeNick already see
    // it.
    s.SetNick(newNick);
    const std::string line = "* Your nick is now " + newNick;
    ToStatus(s, line, ltNick);
    ISessionWindows* w = SessionWindows();
    if (w) {
        bool isStatus = false;
        const std::string last = w->LastChatTarget(Server, isStatus);
        // The status window has its line already. The active window gets a copy only when the last
        // chat target is a private conversation, not the status window or a channel.
        if (!last.empty() && !isStatus && !IsChannelName(last))
            ToActive(s, line, ltNick);
    }
    s.UpdateStatusCaption();
    const std::weak_ptr<bool> alive = s.AliveToken();
    try {
        s.Channels->ChangeNick(oldNick, userHost, newNick);
    } catch (...) {
        // The rename holds even if a script failed, so the new nick is still shown before the
        // error travels on. The window interface is fetched again because the earlier pointer may
        // not have outlived the script.
        if (ISessionWindows* again = SessionWindows(); again && !alive.expired())
            again->ShowOwnNick(newNick);
        throw;
    }
    if (ISessionWindows* again = SessionWindows())
        again->ShowOwnNick(newNick);
}

void TServerList::HandleNick(TServer* Server, const std::string& OldNickArg, const std::string& UserHostArg,
                             const std::string& NewNickArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string oldNick = OldNickArg, userHost = UserHostArg, newNick = NewNickArg;
    const std::weak_ptr<bool> alive = s.AliveToken();
    // The query window is looked for under the old nick, and nothing happens if none is open.
    const auto renameWindow = [&] {
        ISessionWindows* w = SessionWindows();
        if (w && w->HasWindow(Server, oldNick))
            w->RenameWindow(Server, oldNick, newNick, userHost);
    };
    try {
        s.Channels->ChangeNick(oldNick, userHost, newNick);
    } catch (...) {
        // A failing script: the query window still follows the nick.
        if (!alive.expired())
            renameWindow();
        throw;
    }
    if (alive.expired())
        return;
    // This line is addressed by the old nick, so it must be written before renameWindow gives the
    // window its new name.
    if (ProfileBool(s, kNickInQuery))
        ToNamed(s, oldNick, "* " + oldNick + " is now known as " + newNick, ltNick);
    renameWindow();
}

// ---- KICK ---------------------------------------------------------------------

void TServerList::HandleKick(TServer* Server, const std::string& KickerArg, const std::string& UserHostArg,
                             const std::string& ChannelArg, const std::string& Rest)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string kicker = KickerArg, channelName = ChannelArg;
    // Rest holds the victim and then the reason, as in "Al :spam", which gives "Al" and "spam".
    const std::string victim = WordOf(Rest, 1);
    const std::string reason = WithoutColon(AfterWords(Rest, 1));
    TChannel* channel = s.Channels->FindChannel(channelName);
    if (!channel || victim.empty())
        return;
    // A reason that merely repeats the kicker's nick, in any case, counts as none. Kicker "Bob"
    // with reason "bob" adds nothing to the line, while "spam" adds " (spam)".
    const bool withReason = !reason.empty() && !rtl::SameText(reason, kicker);
    const std::string because = withReason ? " (" + reason + ")" : std::string();

    // Somebody else was kicked: only that member goes, and the user record follows if no other
    // channel lists the nick.
    if (!s.IsMe(victim)) {
        ToWindow(s, channel->Window, "* " + victim + " has been kicked by " + kicker + because, ltKick);
        channel->Users->RemoveMember(victim);
        Caption(channel);
        PlayEventSound(Server, "OnKick");
        if (!s.Channels->IsOnAnyChannel(victim))
            s.Users->DeleteUser(victim);
        return;
    }
    // From here on we are the victim. The channel object may be kept for a rejoin, so its member
    // list no longer counts as complete.
    channel->NamesDone = false;
    channel->Users->RemoveMember(victim);
    if (!ProfileBool(s, kRejoinOnKick)) {
        // The server has already taken us off the channel, so deleting it must not part it as
        // well. The flag has to be cleared before DeleteChannel, after which the pointer must not
        // be used. The message therefore uses the copied name and goes to the active window.
        channel->PartOnDelete = false;
        s.Channels->DeleteChannel(channelName);
        ToActive(s, "* you have been kicked from " + channelName + " by " + kicker, ltKick);
        return;
    }
    ToWindow(s, channel->Window, "* You have been kicked by " + kicker + because, ltKick);
    const int delay = ProfileInt(s, kRejoinOnKickDelay);
    // A delay of zero rejoins at once with the key remembered from the channel's modes. Any other
    // value leaves the join to the scheduler.
    if (delay != 0) {
        s.ScheduleRejoin(channel->Name, delay);
    } else {
        ToWindow(s, channel->Window, "* Attempting to rejoin channel", ltJoin);
        s.Join(channel->Name, channel->Key);
    }
}

// ---- MODE ---------------------------------------------------------------------

void TServerList::HandleMode(TServer* Server, const std::string& NickArg, const std::string& UserHostArg,
                             const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string nick = NickArg, userHost = UserHostArg;
    const std::vector<std::string> words = ParamWords(Params);
    if (words.empty())
        return;
    const std::string target = words[0];
    const std::string modeText = WithoutColon(AfterWords(Params, 1));
    // A target that is not one of our channels is taken as a user mode change, as in "Al :+i".
    if (!s.Channels->FindChannel(target)) {
        HandleUserMode(Server, modeText);
        return;
    }
    const std::weak_ptr<bool> alive = s.AliveToken();
    // "#c +ov Al Bo" splits into the target "#c", the letters "+ov" and the arguments "Al" and
    // "Bo". With two words or fewer the argument list is empty.
    const std::string letters = words.size() > 1 ? words[1] : std::string();
    const std::vector<std::string> args(words.size() > 2 ? words.begin() + 2 : words.end(), words.end());
    bool memberHandled = false;
    // A raising handler: the modes still hold, without the mode line.
    const auto applyQuietly = [&](bool FireEvents) {
        if (alive.expired())
            return;
        // Errors are swallowed here so that the caller's rethrow passes on the first one, from
        // OnChanModes.
        try {
            ParseChannelModes(Server, target, letters, args, nick, userHost, memberHandled, FireEvents);
        } catch (...) {
        }
        if (!alive.expired())
            Caption(s.Channels->FindChannel(target));
    };
    uint8_t handled = 0;
    if (HasScriptProcedure("OnChanModes")) {
        TIRCUser user(nick, userHost, 0);
        try {
            handled = FireScriptEvent("OnChanModes", {s.Handle(), &user, target, modeText});
        } catch (...) {
            // No member or ban events are fired after OnChanModes has failed, but the model still
            // takes on the modes.
            applyQuietly(false);
            throw;
        }
    }
    if (alive.expired())
        return;
    const bool quiet = handled || DeNoise(s, target);
    // An error arriving here comes after ParseChannelModes has finished its bookkeeping, so the
    // caption is refreshed to match before the error is passed on.
    try {
        ParseChannelModes(Server, target, letters, args, nick, userHost, memberHandled);
    } catch (...) {
        if (!alive.expired())
            Caption(s.Channels->FindChannel(target));
        throw;
    }
    if (alive.expired())
        return;
    TChannel* channel = s.Channels->FindChannel(target);
    if (!channel)
        return;
    // The mode line is left out if OnChanModes or a member event handled the change, or if the
    // channel is filtered. A setter without a nick is shown by userHost.
    if (!quiet && !memberHandled)
        ToWindow(s, channel->Window, "* " + (nick.empty() ? userHost : nick) + " sets mode " + modeText, ltMode);
    Caption(channel);
}

// Walks the letters from left to right, drawing arguments as needed. Member modes take effect at
// once, while flags, key and limit are gathered in locals and written back at the end. "+ok-l Al
// word" gives Al the op mode, sets the key to "word" with bit 10, then zeroes the limit and clears
// bit 6.
void TServerList::ParseChannelModes(TServer* Server, const std::string& ChannelArg, const std::string& LettersArg,
                                    const std::vector<std::string>& ArgsIn, const std::string& NickArg,
                                    const std::string& UserHostArg, bool& MemberHandled, bool FireEvents)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string channelName = ChannelArg, letters = LettersArg, nick = NickArg;
    const std::vector<std::string> args = ArgsIn;
    TChannel* channel = s.Channels->FindChannel(channelName);
    if (!channel)
        return;
    const std::string name = channel->Name;
    std::string setterNick, setterHost;
    // A setter who is not on the channel, such as a server, leaves both strings empty, and member
    // events then carry a blank user.
    if (const TChanUser* setter = channel->Users->FindMember(nick)) {
        setterNick = setter->CurrentNick();
        setterHost = setter->User ? setter->User->Host : std::string();
    }
    // A copy, since the loop goes on consulting it after scripts have run.
    const TChannelModeSyntax syntax = s.ModeSyntax;
    const std::weak_ptr<bool> alive = s.AliveToken();
    uint16_t flags = channel->ModeFlags;
    std::string key = channel->Key;
    int32_t limit = channel->Limit;
    bool adding = true;
    size_t next = 0;
    // The first error of a handler; the later modes are applied without events.
    std::exception_ptr failed;
    const auto fire = [&](const auto& Event) {
        // Once one handler has failed, further events are skipped but the loop carries on, so a
        // script error cannot leave the channel with half of its modes.
        if (!FireEvents || failed)
            return;
        try {
            Event();
        } catch (...) {
            failed = std::current_exception();
        }
    };
    // Each call moves the shared cursor by at most one argument. It must be called for every mode
    // letter, even where the value is not needed, or the later letters would get the wrong
    // arguments. If the arguments run out, the result is empty.
    const auto take = [&](char c) -> std::string {
        if (!syntax.TakesParam(c, adding) || next >= args.size())
            return {};
        return args[next++];
    };
    for (char c : letters) {
        if (c == '+' || c == '-') {
            adding = c == '+';
            continue;
        }
        if (syntax.PrefixModes.find(c) != std::string::npos) {
            // The argument is taken before the mode is checked, so a prefix letter that maps to no
            // member mode still uses up its own argument.
            const std::string member = take(c);
            const int mode = syntax.MemberModeOf(c);
            if (member.empty() || mode < 0)
                continue;
            fire([&] {
                TIRCUser user(setterNick, setterHost, 0);
                MemberHandled = FireScriptEvent(MemberEvent(mode, adding), {s.Handle(), &user, name, member}) != 0;
            });
            // A break instead of a return, so that a stored handler error is still rethrown below.
            if (alive.expired())
                break;
            // The event runs before the change, so a script still sees the member's old status.
            // The call goes by name because the script may have removed the channel.
            s.Channels->SetMemberMode(name, member, adding, mode);
            continue;
        }
        const int bit = FlagBit(c);
        if (c == 'k') {
            // Removing the key may also carry an argument. It is consumed to keep the later ones
            // in step, but the key is emptied whatever it says.
            const std::string value = take(c);
            key = adding ? value : std::string();
        } else if (c == 'l') {
            const std::string value = take(c);
            // "+l 25" stores 25 and sets the flag. "+l x" falls back to 0 and is skipped, keeping
            // the old limit and flag. "-l" stores 0 and clears the flag.
            const int32_t n = adding ? rtl::StrToIntDef(value, 0) : 0;
            if (adding && n <= 0)
                continue; // no limit without a count: the mode stays as it was
            limit = n;
        } else if (c == 'b') {
            const std::string mask = take(c);
            // A 'b' without a mask names no ban, so there is nothing to report.
            if (mask.empty())
                continue;
            fire([&] {
                if (adding)
                    HandleBan(Server, nick, mask, name, UserHostArg);
                else
                    HandleUnban(Server, nick, mask, name, UserHostArg);
            });
            if (alive.expired())
                break;
            continue;
        } else {
            take(c); // a mode of the server's own that carries a parameter
        }
        if (bit >= 0) {
            if (adding)
                flags = uint16_t(flags | (1u << bit));
            else
                flags = uint16_t(flags & ~(1u << bit));
        }
    }
    // The channel is found afresh, as a handler may have removed it or the server. In that case
    // the gathered values are dropped.
    channel = alive.expired() ? nullptr : s.Channels->FindChannel(name);
    if (channel) {
        // Modes is derived from ModeFlags, so the two have to be written together.
        channel->ModeFlags = flags;
        channel->Modes = ModesOf(flags);
        channel->Key = key;
        channel->Limit = limit;
    }
    // The first handler error is raised only now, once the modes are stored.
    if (failed)
        std::rethrow_exception(failed);
}

namespace {

void FireBanEvent(TServer& s, bool Set, const std::string& SetterNick, const std::string& Mask,
                  const std::string& Channel, const std::string& SetterAddress)
{
    // The mask is tested against our own nick and user host. A mask that covers us fires OnBanned
    // or OnUnbanned in place of OnBan or OnUnban, not in addition to it. The script's return value
    // is not used, so these events cannot suppress the mode line.
    const bool own = MatchMask(s.Nick + "!" + s.OwnUserHost, Mask);
    const char* name = own ? (Set ? "OnBanned" : "OnUnbanned") : (Set ? "OnBan" : "OnUnban");
    TIRCUser user(SetterNick, SetterAddress, 0);
    FireScriptEvent(name, {s.Handle(), &user, Channel, Mask});
}

} // namespace

void TServerList::HandleBan(TServer* Server, const std::string& SetterNick, const std::string& Mask,
                            const std::string& Channel, const std::string& SetterAddress)
{
    if (Server)
        FireBanEvent(*Server, true, SetterNick, Mask, Channel, SetterAddress);
}

void TServerList::HandleUnban(TServer* Server, const std::string& SetterNick, const std::string& Mask,
                              const std::string& Channel, const std::string& SetterAddress)
{
    if (Server)
        FireBanEvent(*Server, false, SetterNick, Mask, Channel, SetterAddress);
}

void TServerList::HandleUserMode(TServer* Server, const std::string& Modes)
{
    if (!Server || Modes.empty())
        return;
    TServer& s = *Server;
    ToStatus(s, "* " + s.Nick + " sets umode " + Modes, ltMode);
    // Every sign counts: "+i-w" adds i and takes w away.
    std::string modes = s.UserModes;
    bool adding = true;
    // Only the first word is read as modes. With "ix" stored, "+w-i" builds "ixw", then removes
    // 'i' to leave "xw", which is sorted to "wx".
    for (char c : WordOf(Modes, 1)) {
        if (c == '+' || c == '-') {
            adding = c == '+';
        } else if (adding) {
            modes += c;
        } else {
            // Erases every copy of the letter, so one that was added twice does not survive its
            // removal.
            std::erase(modes, c);
        }
    }
    s.UserModes = SortUserModes(modes);
    s.UpdateStatusCaption();
}

// ---- TOPIC and PROP -----------------------------------------------------------

void TServerList::HandleTopic(TServer* Server, const std::string& NickArg, const std::string& UserHostArg,
                              const std::string& ChannelArg, const std::string& TopicArg)
{
    if (!Server)
        return;
    TServer& s = *Server;
    TChannel* channel = s.Channels->FindChannel(ChannelArg);
    if (!channel)
        return;
    const std::string nick = NickArg, topic = TopicArg, channelName = ChannelArg;
    TUserProfile* p = s.GetProfile();
    // The time is formatted once, so the channel and the topic history hold the same text. Without
    // a profile the built-in format is used.
    const std::string date =
        rtl::FormatDateTime(p ? p->LongDate() : std::string("dddd mmm dd hh:nn am/pm"), rtl::Now());
    channel->TopicSetBy = nick + " (" + UserHostArg + ")";
    channel->TopicSetAt = date;
    channel->Topic = topic;
    // The history is optional, and the channel keeps its topic without it.
    if (s.Topics)
        s.Topics->SetTopic(channel->TopicSetBy, topic, channelName, date);
    ToWindow(s, channel->Window, "* " + nick + " changes topic to '" + topic + "'", ltTopic);
    Caption(channel);
}

void TServerList::HandleProp(TServer* Server, const std::string& Nick, const std::string& UserHost,
                             const std::string& Channel, const std::string& Rest)
{
    if (!Server)
        return;
    // Property names are compared in upper case, so the sender's spelling does not matter.
    const std::string prop = rtl::UpperCase(WordOf(Rest, 1));
    const std::string value = WithoutColon(AfterWords(Rest, 1));
    if (prop == "TOPIC") {
        HandleTopic(Server, Nick, UserHost, Channel, value);
    } else if (prop == "MEMBERKEY") {
        // The value is pasted into a mode line that is split at spaces, so a key containing one
        // would turn into two arguments.
        if (value.find(' ') != std::string::npos)
            throw rtl::Exception("Malformed member key");
        // A member key change is replayed as a channel mode: "word" becomes "#c +k word" and an
        // empty value becomes "#c -k". It then passes through the same events, key storage and
        // mode line as a real MODE.
        HandleMode(Server, Nick, UserHost, Channel + (value.empty() ? " -k" : " +k " + value));
    } else {
        // Other properties change nothing in the model and are only shown in the active window.
        ToActive(*Server, Nick + " (" + UserHost + ") " + Channel + " " + Rest, ltInfo);
    }
}
