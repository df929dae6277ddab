/*
 * Keeps a session's model of who is where: a list of known users, a list of channels, and per
 * channel a member list whose entries point at the shared user records. Adding a member registers
 * its user first; deleting a user removes its members, and destroying a member list drops users
 * left on no other channel. User and member lists pair an ordered vector, where removals leave
 * null holes until a compaction, with an index whose counters tell when it alone can be relied on.
 * Windows and scripts may call back, so loops that run them walk copied names and look channels up
 * again.
 */
#include "core/Channels.h"

#include <exception>
#include <memory>

#include "core/ExtensionServices.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/userprofile.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

namespace {

// Has to ignore case exactly as NickKey does, or the list scans and the index would disagree about
// who is who.
bool SameNick(const std::string& a, const std::string& b) { return rtl::SameText(a, b); }

// Nicks that SameNick takes for one have one key.
std::string NickKey(const std::string& nick) { return rtl::LowerCase(nick); }

std::string WithoutTilde(std::string host)
{
    // One leading tilde goes, no more: "~joe@host" becomes "joe@host", "~~joe" becomes "~joe".
    if (!host.empty() && host[0] == '~')
        host.erase(0, 1);
    return host;
}

// Every occurrence of Name in Text (without case) becomes Value.
void ReplaceAllNoCase(std::string& text, const std::string& name, const std::string& value)
{
    const std::string lowerName = rtl::LowerCase(name);
    // The lower-case copy gets the same edits as text, so a place found in one is valid in the
    // other; this needs LowerCase to keep the length.
    std::string lower = rtl::LowerCase(text);
    size_t from = 0;
    while ((from = lower.find(lowerName, from)) != std::string::npos) {
        text.replace(from, name.size(), value);
        lower.replace(from, name.size(), rtl::LowerCase(value));
        // Searching goes on behind the inserted value. A value that holds the name itself, such as
        // "$nick2" for "$nick", would otherwise be replaced without end.
        from += value.size();
    }
}

// The quit line: the identifiers of the event text that the quit fills,
// replaced in a fixed order wherever the template names them.
std::string ExpandQuitText(const std::string& templ, const std::string& nick,
                           const std::string& reason, const std::string& channel)
{
    // The brackets depend on the reason: "$lrb$reason$rrb" becomes "(bye)" for the reason "bye"
    // and nothing for an empty one.
    const bool hasReason = !reason.empty();
    const std::pair<const char*, std::string> values[] = {
        {"$nick", nick},
        {"$address", ""},
        {"$text", ""},
        {"$reason", reason},
        {"$rrb", hasReason ? ")" : ""},
        {"$lrb", hasReason ? "(" : ""},
        {"$chan", channel},
    };
    // The names are looked for in the template, not in the growing result: a reason that reads
    // "$chan" stays as typed unless the template names $chan too.
    const std::string lowerTempl = rtl::LowerCase(templ);
    std::string result = templ;
    for (const auto& [name, value] : values)
        if (lowerTempl.find(name) != std::string::npos)
            ReplaceAllNoCase(result, name, value);
    return result;
}

// May be null; the callers here test for that, so the model also works without windows.
ISessionWindows* Win() { return SessionWindows(); }

// Drops the holes (null) removals left in Items, keeping the order, and
// tells each record its new slot.
template <class T, class SetSlot>
void CloseHoles(std::vector<std::unique_ptr<T>>& items, size_t& holes, SetSlot setSlot)
{
    if (holes == 0)
        return;
    std::erase(items, nullptr);
    // The record behind a hole has moved: of [a, null, b], b goes from slot 2 to slot 1. With a
    // stale slot, a later delete would empty the wrong entry.
    for (size_t i = 0; i < items.size(); ++i)
        setSlot(*items[i], i);
    holes = 0;
}

} // namespace

// Lower numbers rank higher and the highest flag decides: op and voice together give 1, no flag at
// all gives 4.
int NickLevelOf(TChanUserMode Flags)
{
    if (Flags.Has(cmOwner))
        return 0;
    if (Flags.Has(cmOp))
        return 1;
    if (Flags.Has(cmSubop))
        return 2;
    if (Flags.Has(cmVoice))
        return 3;
    return 4;
}

// ---- TUserList --------------------------------------------------------------

TUserList::TUserList(TServer* Server) : Server(Server) {}

TUserList::~TUserList() = default;

// Finds or creates the user of a nick and returns a record the list goes on owning; null for a
// blank nick. Level -1 means that the caller knows no level.
TUser* TUserList::AddUser(const std::string& Nick, const std::string& Host, int Level)
{
    const std::string nick = rtl::Trim(Nick);
    if (nick.empty())
        return nullptr;
    std::string_view host = rtl::TrimmedView(Host); // WithoutTilde(Trim(Host)) without copies
    if (!host.empty() && host[0] == '~')
        host.remove_prefix(1);
    // A known user is updated in place, so the channel members that point at the record stay
    // valid.
    if (TUser* user = FindUser(nick)) {
        if (user->Host != host)
            user->Host = host;
        if (Level != -1 && user->Level != uint8_t(Level))
            user->Level = uint8_t(Level);
        return user;
    }
    auto user = std::make_unique<TUser>();
    user->Nick = nick;
    user->Host = host;
    user->IrcOp = false;
    user->Level = Level == -1 ? DefaultLevel : uint8_t(Level);
    // Taken before the push, the size is the very index the new entry gets.
    user->slot_ = items_.size();
    items_.push_back(std::move(user));
    index_.emplace(NickKey(nick), items_.back().get());
    return items_.back().get();
}

TUser* TUserList::FindUser(const std::string& Nick) const
{
    // Nick is looked up as given; unlike AddUser, this does not trim it.
    auto it = index_.find(std::string_view(Nick));
    return it == index_.end() ? nullptr : it->second;
}

// Repairs the index entry of Key after a delete or rename: it names the first user in list order
// who holds the key, or goes away when nobody does.
void TUserList::Reindex(const std::string& Key)
{
    if (collisions_ == 0) { // no nick is held twice: Key names nobody now
        index_.erase(Key);
        return;
    }
    for (const auto& u : items_)
        if (u && NickKey(u->Nick) == Key) {
            index_[Key] = u.get();
            return;
        }
    index_.erase(Key);
}

void TUserList::DeleteUser(const std::string& Nick)
{
    size_t slot = items_.size();
    // Without double nicks the index leads straight to the slot. Otherwise the list is searched
    // from its end, so of two holders the later one goes and the one the index finds stays.
    if (collisions_ == 0) {
        const TUser* only = FindUser(Nick);
        if (!only)
            return;
        slot = only->slot_;
    } else {
        while (slot-- > 0 && !(items_[slot] && SameNick(items_[slot]->Nick, Nick))) {
        }
        // A search without a hit steps below 0, and the unsigned slot wraps round to a huge value
        // that this test catches.
        if (slot >= items_.size())
            return;
    }
    // The local pointer keeps the record alive to the end of the method, because Unlink still
    // compares its address and reads its nick.
    std::unique_ptr<TUser> user = std::move(items_[slot]);
    ++holes_;
    // Amortised: a compaction follows at least as many deletes as it moves.
    if (holes_ > 16 && holes_ * 2 > items_.size())
        Compact();
    // Comes after the slot was emptied; a scan would otherwise find the deleted user again and put
    // it back into the index.
    Reindex(NickKey(user->Nick));
    Unlink(user.get());
}

// Const because Items closes the holes on a plain read; the order of the users does not change.
void TUserList::Compact() const
{
    CloseHoles(items_, holes_, [](TUser& u, size_t slot) { u.slot_ = slot; });
}

void TUserList::RenameUser(TUser* User, const std::string& NewNick)
{
    // Both keys are worked out before the nick is overwritten, as the old one is needed to repair
    // the index.
    const std::string oldKey = NickKey(User->Nick);
    const std::string newKey = NickKey(NewNick);
    User->Nick = NewNick;
    // A change of case only, "Bob" to "BOB", keeps the key, so the index entry is still right.
    if (oldKey == newKey)
        return;
    // The count is not lowered when one of the two users leaves. Clear resets it, and until then
    // deletes and renames take the slower scanning path.
    if (auto it = index_.find(newKey); it != index_.end() && it->second != User)
        ++collisions_; // two users of one nick: the first in the list is found
    if (collisions_ == 0) {
        index_.erase(oldKey);
        index_[newKey] = User;
        return;
    }
    // Another user may still hold the old key, and the new key has to name whichever holder stands
    // first, so both are worked out from the list.
    Reindex(oldKey);
    Reindex(newKey);
}

void TUserList::Clear()
{
    // The channel members go first, since they point at the user records freed below.
    if (Server && Server->Channels) {
        TChannelList& channels = *Server->Channels;
        for (int i = 0; i < channels.Count(); ++i) {
            channels[i]->Users->Clear();
            channels[i]->Users->NamesInProgress = true;
        }
    }
    items_.clear();
    holes_ = 0;
    index_.clear();
    collisions_ = 0;
}

TUser* TUserList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    // Index counts users, not slots, so the holes have to be closed before it can be used on the
    // vector.
    Compact();
    return items_[size_t(Index)].get();
}

// Removes the user's members from every listed channel. It has to run while the record still
// exists, or members would be left with a dangling pointer.
void TUserList::Unlink(const TUser* User)
{
    if (!Server || !Server->Channels)
        return;
    TChannelList& channels = *Server->Channels;
    for (int i = 0; i < channels.Count(); ++i)
        channels[i]->Users->DropUser(User);
}

// ---- TChanUserList ----------------------------------------------------------

TChanUserList::TChanUserList(TUserList* Users) : Users(Users) {}

TChanUserList::~TChanUserList()
{
    // The list is emptied before any user is deleted, because DeleteUser goes through the
    // channels' member lists and must not meet half-destroyed members.
    TServer* server = Server();
    byUser_.clear();
    withoutUser_ = 0;
    unindexed_ = 0;
    // Taken out whole, in order (one at a time from the front was quadratic).
    std::vector<std::unique_ptr<TChanUser>> members = std::move(items_);
    items_.clear();
    holes_ = 0;
    for (std::unique_ptr<TChanUser>& member : members) {
        if (!member || !member->User || !Users)
            continue;
        // A copy, since the member is released next and DeleteUser frees the record that holds the
        // nick.
        const std::string nick = member->User->Nick;
        member.reset();
        // The session's own user stays known even when its last channel goes.
        if (server && server->IsMe(nick))
            continue;
        // Someone still seen on another listed channel is kept; otherwise the user is deleted
        // below.
        if (server && server->Channels && server->Channels->IsOnAnyChannel(nick))
            continue;
        Users->DeleteUser(nick);
    }
}

TServer* TChanUserList::Server() const { return Users ? Users->Server : nullptr; }

// Finds or creates the member and ties it to the user record of the nick. Calling it again for the
// same nick adds no second entry but refreshes the host.
TChanUser* TChanUserList::AddMember(const std::string& Nick, const std::string& UserHost)
{
    TChanUser* member = FindMember(Nick);
    if (!member) {
        auto m = std::make_unique<TChanUser>();
        m->Nick = Nick;
        m->slot_ = items_.size();
        items_.push_back(std::move(m));
        member = items_.back().get();
        // Counts as a member without a user until one is attached below; with no user list or a
        // blank nick it stays so.
        ++withoutUser_;
    }
    TUser* user = Users ? Users->AddUser(Nick, UserHost, -1) : nullptr;
    // A member is in one of three groups: the byUser_ entry of its user, counted in unindexed_
    // because another member holds that entry, or counted in withoutUser_. A change of user takes
    // it out of the old group and puts it into the new one.
    if (member->User != user) {
        if (member->User) {
            if (auto it = byUser_.find(member->User); it != byUser_.end() && it->second == member)
                byUser_.erase(it);
            else
                --unindexed_;
        } else {
            --withoutUser_;
        }
        member->User = user;
        if (!user)
            ++withoutUser_;
        else if (!byUser_.emplace(user, member).second)
            ++unindexed_;
    }
    return member;
}

TChanUser* TChanUserList::FindMember(const std::string& Nick) const
{
    // The way through the user record follows renames by itself, since RenameUser changes the nick
    // there.
    if (Users)
        if (const TUser* user = Users->FindUser(Nick))
            if (auto it = byUser_.find(user); it != byUser_.end())
                return it->second;
    // The member's own Nick is fixed when it is added and is not touched by a rename, so it is
    // compared only for members that have no user. The counter spares the scan when there are
    // none.
    if (withoutUser_ > 0)
        for (const auto& m : items_)
            if (m && !m->User && SameNick(m->Nick, Nick))
                return m.get();
    return nullptr;
}

// Empties one slot and keeps index and counters right. It leaves the hole open, so the other slots
// stay valid until the caller compacts.
void TChanUserList::Erase(size_t Slot)
{
    std::unique_ptr<TChanUser> member = std::move(items_[Slot]);
    ++holes_;
    if (!member->User) {
        --withoutUser_;
        return;
    }
    // When the index names another member of the same user, that entry stays and only the count
    // drops.
    auto it = byUser_.find(member->User);
    if (it == byUser_.end() || it->second != member.get()) {
        --unindexed_;
        return;
    }
    byUser_.erase(it);
    if (unindexed_ == 0)
        return;
    // Another member of the user, first in order, is found from now on.
    for (const auto& m : items_)
        if (m && m->User == member->User) {
            byUser_.emplace(m->User, m.get());
            --unindexed_;
            break;
        }
}

void TChanUserList::Compact() const
{
    CloseHoles(items_, holes_, [](TChanUser& m, size_t slot) { m.slot_ = slot; });
}

// With 40 slots this compacts at the 21st hole; with 20 slots the minimum decides, at the 17th.
void TChanUserList::CompactWhenSparse()
{
    // Amortised: a compaction follows at least as many removals as it moves.
    if (holes_ > 16 && holes_ * 2 > items_.size())
        Compact();
}

TChanUser* TChanUserList::LastMemberOf(const TUser* User) const
{
    if (unindexed_ == 0) { // the user has one member at most
        auto it = byUser_.find(User);
        return it == byUser_.end() ? nullptr : it->second;
    }
    // Walks backwards, so DropUser takes several members of one user from the end of the list.
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i] && items_[i]->User == User)
            return items_[i].get();
    return nullptr;
}

void TChanUserList::RemoveMember(const std::string& Nick)
{
    const TChanUser* member = FindMember(Nick);
    if (!member)
        return;
    // Frees the member, so from here on only the Nick argument may be used. The model changes
    // before the window is told.
    Erase(member->slot_);
    if (Channel && Channel->Window)
        if (ISessionWindows* w = Win())
            w->NickListRemove(Channel->Window, Nick);
    CompactWhenSparse();
}

// Empties the model only: neither the nick list window nor the user list is told, so the caller
// has to refresh the window.
void TChanUserList::Clear()
{
    items_.clear();
    holes_ = 0;
    // A fresh index: clearing would sweep every bucket the largest list
    // ever needed.
    decltype(byUser_)().swap(byUser_);
    withoutUser_ = 0;
    unindexed_ = 0;
}

void TChanUserList::DropUser(const TUser* User)
{
    // A user with any member here has an index entry, so a missing one means there is nothing to
    // do.
    if (!byUser_.count(User))
        return;
    while (TChanUser* m = LastMemberOf(User)) {
        if (Channel && Channel->Window)
            if (ISessionWindows* w = Win())
                w->NickListRemove(Channel->Window, User->Nick);
        // The nick list may call out: the member is looked up again.
        if (LastMemberOf(User) == m)
            Erase(m->slot_);
    }
    CompactWhenSparse();
}

// Voice does not count, and a session that is not found among the members has no status.
bool TChanUserList::HasOpStatus() const
{
    TServer* server = Server();
    if (!server)
        return false;
    const TChanUser* me = FindMember(server->Nick);
    return me && (me->Flags.Has(cmOp) || me->Flags.Has(cmSubop) || me->Flags.Has(cmOwner));
}

void TChanUserList::NoticeOps(const std::string& Text)
{
    TServer* server = Server();
    if (!server || !Channel || !HasOpStatus()) {
        EchoActive("* You don't have op or subop status", ltInfo);
        return;
    }
    // Shown here by the client itself, as a server does not normally send a notice back to its
    // sender.
    if (Channel->Window)
        EchoWindow(Channel->Window, "-> Ops: " + Text, ltNotice);
    // The "@" before the channel name asks the server to deliver the notice to the channel's
    // operators only.
    server->SendLine("NOTICE @" + Channel->Name + " :" + Text);
}

// Tells the window only; the member itself has to be added through AddMember.
void TChanUserList::AddToNickList(const std::string& Nick)
{
    if (Channel && Channel->Window)
        if (ISessionWindows* w = Win())
            w->NickListAdd(Channel->Window, Nick);
}

TChanUser* TChanUserList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    Compact();
    return items_[size_t(Index)].get();
}

// ---- TChannel / TChannelList ----------------------------------------------

TChannel::TChannel(TUserList* UserList) : Users(std::make_unique<TChanUserList>(UserList))
{
    // The member list reaches the channel's window through this pointer; without it no nick list
    // would be updated.
    Users->Channel = this;
}

TChannelList::TChannelList(TServer* Server) : Server(Server) {}

TChannelList::~TChannelList() { Clear(); }

void TChannelList::Clear()
{
    // Each channel leaves list and index before it is freed, and the list is read afresh every
    // round in case a window call changes it. No PART is sent here, unlike in DeleteChannel.
    while (!items_.empty()) {
        std::unique_ptr<TChannel> channel = std::move(items_.front());
        items_.erase(items_.begin());
        byName_.erase(channel->Name);
        FreeChannel(std::move(channel));
    }
}

void TChannelList::FreeChannel(std::unique_ptr<TChannel> Channel)
{
    // The members go first, while the channel is already out of the list,
    // so their users are checked against the remaining channels only.
    Channel->Users.reset();
    if (Channel->Window) {
        TWindow* window = Channel->Window;
        // Cleared before the call, so anything it runs sees a channel without a window. The record
        // lives only until this method returns, and its Users are already gone.
        Channel->Window = nullptr;
        if (ISessionWindows* w = Win())
            w->FreeChannelWindow(Server, Channel.get(), window);
    }
}

TChannel* TChannelList::AddChannel(const std::string& Name)
{
    // A channel already listed comes back as it is, with no second window.
    if (TChannel* existing = FindChannel(Name))
        return existing;
    // Without a server there is no user list, and the members then stay without user records.
    auto channel = std::make_unique<TChannel>(Server ? Server->Users.get() : nullptr);
    channel->Name = Name;
    items_.push_back(std::move(channel));
    TChannel* c = items_.back().get();
    // List and index know the channel before its window is made, so window code can already find
    // it by name.
    byName_.emplace(c->Name, c);
    if (ISessionWindows* w = Win()) {
        try {
            c->Window = w->AddChannelWindow(Server, c);
        } catch (...) {
            c->Window = nullptr; // the channel then has no window
        }
    }
    return c;
}

TChannel* TChannelList::FindChannel(const std::string& Name) const
{
    auto it = byName_.find(std::string_view(Name));
    return it == byName_.end() ? nullptr : it->second;
}

// A channel being freed is already out of the list and does not count, which is what the member
// list's destructor relies on.
bool TChannelList::IsOnAnyChannel(const std::string& Nick) const
{
    for (const auto& c : items_)
        if (c->Users && c->Users->FindMember(Nick))
            return true;
    return false;
}

void TChannelList::DeleteChannel(const std::string& Name)
{
    for (size_t i = items_.size(); i-- > 0;) {
        if (!rtl::SameText(items_[i]->Name, Name))
            continue;
        std::unique_ptr<TChannel> channel = std::move(items_[i]);
        items_.erase(items_.begin() + std::ptrdiff_t(i));
        byName_.erase(channel->Name);
        // Sent only for channels flagged for it, after the channel has left the list but while its
        // name still exists.
        if (channel->PartOnDelete && Server)
            Server->SendLine("PART " + channel->Name);
        FreeChannel(std::move(channel));
        // The loop must not go on: the erase and the window call may have changed the list under
        // the index.
        return;
    }
}

void TChannelList::SetMemberMode(const std::string& Channel, const std::string& Nick, bool SetIt,
                                 int Mode)
{
    // Checked before the cast, so that only values from cmOwner to cmSubop become a flag.
    if (Mode < cmOwner || Mode > cmSubop)
        return;
    TChannel* channel = FindChannel(Channel);
    if (!channel)
        return;
    TChanUser* member = channel->Users->FindMember(Nick);
    if (!member)
        return;
    const auto flag = TChanUserFlag(Mode);
    if (SetIt)
        member->Flags.Include(flag);
    else
        member->Flags.Exclude(flag);
    // The level comes from all flags that remain: an op with voice who loses op goes from 1 to 3,
    // not to 4.
    if (channel->Window)
        if (ISessionWindows* w = Win())
            w->NickListSetLevel(channel->Window, member->CurrentNick(), NickLevelOf(member->Flags));
}

void TChannelList::ChangeNick(const std::string& OldNick, const std::string& UserHost,
                              const std::string& NewNick)
{
    if (!Server)
        return;
    // The session's own nick may already be the new one.
    const bool own = SameNick(OldNick, Server->Nick) || SameNick(NewNick, Server->Nick);
    const std::string eventName = own ? "OnNickChanged" : "OnNickChange";
    // Handlers and scripts may pump below: work on copies, look things up again.
    const std::string oldNick = OldNick;
    const std::string userHost = UserHost;
    const std::string newNick = NewNick;
    if (TUser* user = Server->Users->FindUser(oldNick)) {
        // One change to the shared record renames the user on every channel, because the members
        // point at it.
        Server->Users->RenameUser(user, newNick);
        user->Host = WithoutTilde(userHost);
    }
    // A script may part channels during the loop, so it walks names instead of the list itself.
    std::vector<std::string> names;
    for (const auto& c : items_)
        names.push_back(c->Name);
    const std::weak_ptr<bool> alive = Server->AliveToken();
    TServer* server = Server;
    // After a script raised: no more events or lines, but every nick list
    // still follows the model; the error goes on at the end.
    std::exception_ptr failure;
    for (const std::string& name : names) {
        TChannel* channel = FindChannel(name);
        // The model is already renamed, so the member is looked for under the new nick.
        if (!channel || !channel->Window || !channel->Users->FindMember(newNick))
            continue;
        uint8_t handled = 0;
        if (!failure && HasScriptProcedure(eventName)) {
            // Lives on the stack for this one event and carries the old nick, which the record no
            // longer holds.
            TIRCUser user(oldNick, userHost, -1);
            try {
                handled = FireScriptEvent(eventName, {server->Handle(), &user, newNick});
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // The session, and this list with it, may have been freed by the script, so nothing of
        // either is touched after this.
        if (alive.expired())
            break;
        channel = server->Channels->FindChannel(name);
        if (!channel || !channel->Window)
            continue;
        // A script that handled the event suppresses the line, but the nick list below changes all
        // the same.
        if (!handled && !failure)
            EchoWindow(channel->Window, "* " + oldNick + " is now known as " + newNick, ltNick);
        if (ISessionWindows* w = Win())
            w->NickListChange(channel->Window, oldNick, newNick);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TChannelList::QuitUser(const std::string& Nick, const std::string& Reason, bool Handled)
{
    if (!Server)
        return;
    // A copy, since Nick may refer to a string inside a record that is freed below.
    const std::string nick = Nick;
    std::string reason;
    TrimNonPrintable(Reason, reason);
    TUserProfile* profile = Server->GetProfile();
    const std::string templ =
        profile ? profile->EventTexts().Quit : std::string("* $nick has quit IRC $lrb$reason$rrb");
    for (const auto& c : items_) {
        if (!c->Users->FindMember(nick))
            continue;
        if (c->Window) {
            // Read from the profile section named after the channel; it hides the quit line there,
            // while the member is removed regardless.
            const bool deNoise = profile && profile->ReadBool(c->Name, "DeNoise", false);
            if (!Handled && !deNoise)
                EchoWindow(c->Window, ExpandQuitText(templ, nick, reason, c->Name), ltQuit);
        }
        try {
            // RemoveMember takes the member out before it calls the window, so the model is right
            // even when that call throws.
            c->Users->RemoveMember(nick);
        } catch (...) {
            // a failing nick list does not stop the quit
        }
        if (c->Window)
            if (ISessionWindows* w = Win())
                w->UpdateCaption(c->Window);
    }
    // Comes last: FindMember goes through the user record, so an earlier delete would leave the
    // loop without a member to find and no quit line would appear.
    Server->Users->DeleteUser(nick);
}

void TChannelList::ActionToAll(const std::string& Text)
{
    if (!Server)
        return;
    // The names are copied because sending may change the list; a channel gone by its turn is
    // skipped.
    std::vector<std::string> names;
    for (const auto& c : items_)
        names.push_back(c->Name);
    for (const std::string& name : names) {
        TChannel* channel = FindChannel(name);
        if (!channel)
            continue;
        Server->SendAction(channel->Name, Text);
        std::string own;
        Server->FormatNick(Server->Nick, own, false, channel->Name);
        if (channel->Window)
            EchoWindow(channel->Window, "* " + own + " " + Text, ltAction);
    }
}

void TChannelList::SayToAll(const std::string& Text)
{
    if (!Server)
        return;
    std::vector<std::string> names;
    for (const auto& c : items_)
        names.push_back(c->Name);
    // Each name is checked just before its turn, so text is not sent to a channel that has left
    // the list meanwhile.
    for (const std::string& name : names)
        if (FindChannel(name))
            Server->SendWindowText(name, Text);
}

// Empties the member lists but keeps the channels, their windows and the user records.
void TChannelList::ForgetMembers()
{
    for (const auto& c : items_) {
        c->Users->Clear();
        c->Users->NamesInProgress = true;
    }
    ISessionWindows* w = Win();
    if (!w)
        return;
    // The windows after the model: a caption's script may part a channel.
    std::vector<std::string> names;
    for (const auto& c : items_)
        if (c->Window)
            names.push_back(c->Name);
    for (const std::string& name : names) {
        TChannel* channel = FindChannel(name);
        if (!channel || !channel->Window)
            continue;
        if (channel->NamesDone) // a window that waits for its names stays hidden
            w->FillNickList(channel->Window);
        // Looked up once more, as filling the nick list may have removed the channel or its
        // window.
        if ((channel = FindChannel(name)) && channel->Window)
            w->UpdateCaption(channel->Window);
    }
}

TChannel* TChannelList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    // Channels are erased from the vector at once and leave no holes, so Index can be used
    // directly.
    return items_[size_t(Index)].get();
}
