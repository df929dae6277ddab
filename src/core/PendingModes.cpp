// Actions waiting for a WHOIS, and the routines that queue them.
#include "core/PendingModes.h"

#include <algorithm>

#include "core/Channels.h"
#include "core/DNSLookup.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "utils/Output.h"

namespace {

// Empty until SetFingerStarter installs a function; StartFinger then prints an error line instead
// of opening anything.
TFingerStarter g_finger;

// The host part of an address (all of it without "@").
std::string HostOf(const std::string& Address)
{
    const size_t at = Address.find('@');
    return at == std::string::npos ? Address : Address.substr(at + 1);
}

// The user's known address ("user@host"); empty when none.
std::string KnownAddress(TServer* Server, const std::string& Nick)
{
    // A missing session, a missing user list, an unknown nick and a user without an address all
    // come back as "", so callers need only one test.
    const TUser* u = Server && Server->Users ? Server->Users->FindUser(Nick) : nullptr;
    return u ? u->Host : std::string();
}

// Joins nick and "user@host" into the full "nick!user@host" form that MakeMask cuts down by
// MaskType. BanUser calls it at once and RunPending calls it later, so both routes send the same
// line.
void SendBan(TServer* Server, const std::string& Channel, const std::string& Mode,
             const std::string& Nick, const std::string& Address, int MaskType)
{
    const std::string mask = MakeMask(Nick + "!" + Address, MaskType);
    if (mask.empty())
        return; // an unknown type: a bare "MODE #c +b" would only list the bans
    Server->SendLine("MODE " + Channel + " " + Mode + " " + mask);
}

void StartHostLookup(TServer* Server, const std::string& Address)
{
    // Nothing here keeps the pointer, and it must not be used after Start, since the object
    // decides itself when it goes.
    auto* lookup = new TDNSLookup(Server); // frees itself
    lookup->Text = HostOf(Address);
    lookup->Start();
}

// The user is known (added without an address when not), an entry waits
// for Nick and the WHOIS is asked; null when the queue is full.
TPendingMode* QueueForWhois(TServer* Server, const std::string& Nick)
{
    // RunPending finds an address only through a user record, so the nick needs one before its
    // WHOIS is answered.
    if (!Server->Users->FindUser(Nick))
        Server->Users->AddUser(Nick, "", -1);
    TPendingMode* p = Server->PendingModes->NewPending(Nick);
    if (p)
        Server->SendLine("WHOIS " + Nick);
    // The entry carries only Nick and Server so far. The caller must set a flag or the mode
    // fields, because an entry without a flag runs as a mode action.
    return p;
}

} // namespace

// ---- entries ----------------------------------------------------------------------

TPendingMode::TPendingMode(TPendingModeList* List) : Owner(List)
{
    // With a null List the entry belongs to no list and Server stays null.
    if (List) {
        Server = List->Server;
        List->items_.push_back(this);
    }
}

TPendingMode::~TPendingMode()
{
    // The entry takes itself out of the list, so a plain delete is enough everywhere and items_
    // keeps no dangling pointer. The others keep their order.
    if (Owner) {
        auto& items = Owner->items_;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

TPendingModeList::TPendingModeList(TServer* Server) : Server(Server) {}

TPendingModeList::~TPendingModeList()
{
    // Each delete shortens items_ through the entry's destructor, which is what ends this loop.
    // Iterating over the vector instead would use invalidated iterators.
    while (!items_.empty())
        delete items_.back();
}

TPendingMode* TPendingModeList::GetPendingMode(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)];
}

TPendingMode* TPendingModeList::FindPending(const std::string& Nick) const
{
    // Several entries may wait for one nick, as NewPending does not look for duplicates; the
    // oldest is returned.
    for (TPendingMode* p : items_)
        if (rtl::SameText(p->Nick, Nick))
            return p;
    return nullptr;
}

TPendingMode* TPendingModeList::NewPending(const std::string& Nick)
{
    // Tested before anything is allocated: with 50 entries waiting, the 51st is refused and the
    // list is unchanged.
    if (Count() >= MaxPending) {
        EchoActive("* Too many actions wait for WHOIS replies (" + rtl::IntToStr(MaxPending) +
                       "); " + Nick + " was not queued",
                   ltError);
        return nullptr;
    }
    // The constructor has already appended the entry, so it must not be added again here.
    auto* p = new TPendingMode(this);
    p->Nick = Nick;
    return p;
}

void TPendingModeList::RunPending(const std::string& EndedNick)
{
    // Taken before any action runs, because an action can end the session and this list with it.
    const std::weak_ptr<bool> alive = Server ? Server->AliveToken() : std::weak_ptr<bool>();
    // Going backwards, freeing entry i moves only entries already visited. If an action at i = 4
    // leaves two entries, i = 3 and 2 are skipped and the walk goes on at 1.
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count())
            continue; // an action took entries meanwhile
        TPendingMode* p = items_[size_t(i)];
        const std::string address = KnownAddress(Server, p->Nick);
        if (address.empty()) {
            // An empty EndedNick drops nothing; it only runs the entries whose address is now
            // known.
            if (!EndedNick.empty() && rtl::SameText(p->Nick, EndedNick))
                delete p; // its WHOIS ended without an address
            continue;
        }
        // Freed before it runs: the action may print, send or pump.
        const std::string nick = p->Nick, channel = p->Channel, mode = p->Mode, letters = p->Letters;
        const bool isFinger = p->IsFinger, isIgnore = p->IsIgnore, isDns = p->IsDns;
        const int maskType = p->MaskType;
        delete p;
        // The action uses the copies above, as p is already gone. The tests run in a fixed order,
        // so an entry with two flags does only the first, and one with none sends its mode line.
        rtl::Application.Guard([&] {
            if (isFinger)
                StartFinger(Server, address);
            else if (isIgnore)
                AddOrRemoveIgnore(Server, MakeMask(nick + "!" + address, maskType), letters);
            else if (isDns)
                StartHostLookup(Server, address);
            else
                SendBan(Server, channel, mode, nick, address, maskType);
        });
        // Must come before the loop reads items_ again, which would be freed memory if the session
        // went.
        if (alive.expired())
            return;
    }
}

// ---- queuing routines ---------------------------------------------------------------

void BanUser(TServer* Server, const std::string& Nick, const std::string& Channel, int MaskType)
{
    if (!Server || Nick.empty())
        return;
    const std::string address = KnownAddress(Server, Nick);
    if (!address.empty()) {
        SendBan(Server, Channel, "+b", Nick, address, MaskType);
        return;
    }
    // Null means the queue was full; NewPending has already told the user, so nothing more is
    // printed.
    if (TPendingMode* p = QueueForWhois(Server, Nick)) {
        p->Channel = Channel;
        p->Mode = "+b";
        // The field holds one byte, so the value is clamped first: 300 becomes 255, where a bare
        // cast would wrap it to 44.
        p->MaskType = uint8_t(std::clamp(MaskType, 0, 255));
    }
}

void IgnoreUser(TServer* Server, const std::string& Nick, const std::string& Letters, int MaskType)
{
    if (!Server || Nick.empty())
        return;
    const std::string address = KnownAddress(Server, Nick);
    if (!address.empty()) {
        AddOrRemoveIgnore(Server, MakeMask(Nick + "!" + address, MaskType), Letters);
        return;
    }
    if (TPendingMode* p = QueueForWhois(Server, Nick)) {
        p->IsIgnore = true;
        // Kept unread until the entry runs, so a removal ("r") waits for the address just as an
        // addition does.
        p->Letters = Letters;
        p->MaskType = uint8_t(std::clamp(MaskType, 0, 255));
    }
}

void FingerUser(TServer* Server, const std::string& Text)
{
    // These two cases need no user record, so they come before the test for a session and work
    // without one.
    if (Text.empty() || Text.find('@') != std::string::npos) {
        StartFinger(Server, Text);
        return;
    }
    if (!Server)
        return;
    const std::string address = KnownAddress(Server, Text);
    if (!address.empty()) {
        StartFinger(Server, address);
        return;
    }
    if (TPendingMode* p = QueueForWhois(Server, Text))
        p->IsFinger = true;
}

void DnsUser(TServer* Server, const std::string& Nick)
{
    if (!Server || Nick.empty())
        return;
    if (TPendingMode* p = QueueForWhois(Server, Nick))
        p->IsDns = true;
}

void AddOrRemoveIgnore(TServer* Server, const std::string& Mask, const std::string& Letters)
{
    TUserProfile* profile = Server ? Server->GetProfile() : nullptr;
    if (!profile || Mask.empty())
        return;
    TIgnoreList& list = profile->Ignores();
    // An "r" anywhere decides: "pr" removes the entry, and the other letters are ignored.
    if (Letters.find_first_of("rR") != std::string::npos) {
        list.RemoveMatch(Mask);
        list.SaveToFile();
        EchoActive("* Removed " + Mask + " from ignore list", ltInfo2);
        return;
    }
    list.AddIgnore(Mask, Letters);
    // Adding an entry also switches the list on, so the entry does not sit in a disabled list.
    profile->WriteKey(kIgnoreListEnabled, true);
    list.SaveToFile();
    EchoActive("* Added " + Mask + " to ignore list", ltInfo2);
}

void SetFingerStarter(TFingerStarter Starter) { g_finger = std::move(Starter); }

void StartFinger(TServer* Server, const std::string& Address)
{
    if (g_finger) {
        // A copy is called, so a starter that calls SetFingerStarter does not destroy the function
        // that is still running.
        const TFingerStarter starter = g_finger;
        starter(Server, Address);
    } else {
        EchoActive("* The finger window is not available", ltError);
    }
}
