#include "core/Channels.h"

#include <memory>

#include "core/ExtensionServices.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/userprofile.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

namespace {

bool SameNick(const std::string& a, const std::string& b) { return rtl::SameText(a, b); }

std::string WithoutTilde(std::string host)
{
    if (!host.empty() && host[0] == '~')
        host.erase(0, 1);
    return host;
}

// Every occurrence of Name in Text (without case) becomes Value.
void ReplaceAllNoCase(std::string& text, const std::string& name, const std::string& value)
{
    const std::string lowerName = rtl::LowerCase(name);
    std::string lower = rtl::LowerCase(text);
    size_t from = 0;
    while ((from = lower.find(lowerName, from)) != std::string::npos) {
        text.replace(from, name.size(), value);
        lower.replace(from, name.size(), rtl::LowerCase(value));
        from += value.size();
    }
}

// The quit line: the identifiers of the event text that the quit fills,
// replaced in a fixed order wherever the template names them.
std::string ExpandQuitText(const std::string& templ, const std::string& nick,
                           const std::string& reason, const std::string& channel)
{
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
    const std::string lowerTempl = rtl::LowerCase(templ);
    std::string result = templ;
    for (const auto& [name, value] : values)
        if (lowerTempl.find(name) != std::string::npos)
            ReplaceAllNoCase(result, name, value);
    return result;
}

ISessionWindows* Win() { return SessionWindows(); }

} // namespace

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

TUser* TUserList::AddUser(const std::string& Nick, const std::string& Host, int Level)
{
    const std::string nick = rtl::Trim(Nick);
    if (nick.empty())
        return nullptr;
    const std::string host = WithoutTilde(rtl::Trim(Host));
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
    items_.push_back(std::move(user));
    return items_.back().get();
}

TUser* TUserList::FindUser(const std::string& Nick) const
{
    for (const auto& u : items_)
        if (SameNick(u->Nick, Nick))
            return u.get();
    return nullptr;
}

void TUserList::DeleteUser(const std::string& Nick)
{
    for (size_t i = items_.size(); i-- > 0;) {
        if (SameNick(items_[i]->Nick, Nick)) {
            std::unique_ptr<TUser> user = std::move(items_[i]);
            items_.erase(items_.begin() + std::ptrdiff_t(i));
            Unlink(user.get());
            return;
        }
    }
}

void TUserList::Clear()
{
    if (Server && Server->Channels) {
        TChannelList& channels = *Server->Channels;
        for (int i = 0; i < channels.Count(); ++i) {
            channels[i]->Users->Clear();
            channels[i]->Users->NamesInProgress = true;
        }
    }
    items_.clear();
}

TUser* TUserList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)].get();
}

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
    TServer* server = Server();
    while (!items_.empty()) {
        std::unique_ptr<TChanUser> member = std::move(items_.front());
        items_.erase(items_.begin());
        if (!member->User || !Users)
            continue;
        const std::string nick = member->User->Nick;
        member.reset();
        if (server && server->IsMe(nick))
            continue;
        if (server && server->Channels && server->Channels->IsOnAnyChannel(nick))
            continue;
        Users->DeleteUser(nick);
    }
}

TServer* TChanUserList::Server() const { return Users ? Users->Server : nullptr; }

TChanUser* TChanUserList::AddMember(const std::string& Nick, const std::string& UserHost)
{
    TChanUser* member = FindMember(Nick);
    if (!member) {
        auto m = std::make_unique<TChanUser>();
        m->Nick = Nick;
        items_.push_back(std::move(m));
        member = items_.back().get();
    }
    member->User = Users ? Users->AddUser(Nick, UserHost, -1) : nullptr;
    return member;
}

TChanUser* TChanUserList::FindMember(const std::string& Nick) const
{
    for (const auto& m : items_)
        if (SameNick(m->CurrentNick(), Nick))
            return m.get();
    return nullptr;
}

void TChanUserList::RemoveMember(const std::string& Nick)
{
    for (size_t i = items_.size(); i-- > 0;) {
        if (SameNick(items_[i]->CurrentNick(), Nick)) {
            items_.erase(items_.begin() + std::ptrdiff_t(i));
            if (Channel && Channel->Window)
                if (ISessionWindows* w = Win())
                    w->NickListRemove(Channel->Window, Nick);
            return;
        }
    }
}

void TChanUserList::Clear() { items_.clear(); }

void TChanUserList::DropUser(const TUser* User)
{
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i]->User != User)
            continue;
        if (Channel && Channel->Window)
            if (ISessionWindows* w = Win())
                w->NickListRemove(Channel->Window, User->Nick);
        items_.erase(items_.begin() + std::ptrdiff_t(i));
    }
}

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
    if (Channel->Window)
        EchoWindow(Channel->Window, "-> Ops: " + Text, ltNotice);
    server->SendLine("NOTICE @" + Channel->Name + " :" + Text);
}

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
    return items_[size_t(Index)].get();
}

// ---- TChannel / TChannelList ----------------------------------------------

TChannel::TChannel(TUserList* UserList) : Users(std::make_unique<TChanUserList>(UserList))
{
    Users->Channel = this;
}

TChannelList::TChannelList(TServer* Server) : Server(Server) {}

TChannelList::~TChannelList() { Clear(); }

void TChannelList::Clear()
{
    while (!items_.empty()) {
        std::unique_ptr<TChannel> channel = std::move(items_.front());
        items_.erase(items_.begin());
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
        Channel->Window = nullptr;
        if (ISessionWindows* w = Win())
            w->FreeChannelWindow(Server, Channel.get(), window);
    }
}

TChannel* TChannelList::AddChannel(const std::string& Name)
{
    if (TChannel* existing = FindChannel(Name))
        return existing;
    auto channel = std::make_unique<TChannel>(Server ? Server->Users.get() : nullptr);
    channel->Name = Name;
    items_.push_back(std::move(channel));
    TChannel* c = items_.back().get();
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
    for (const auto& c : items_)
        if (rtl::SameText(c->Name, Name))
            return c.get();
    return nullptr;
}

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
        if (channel->PartOnDelete && Server)
            Server->SendLine("PART " + channel->Name);
        FreeChannel(std::move(channel));
        return;
    }
}

void TChannelList::SetMemberMode(const std::string& Channel, const std::string& Nick, bool SetIt,
                                 int Mode)
{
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
    if (channel->Window)
        if (ISessionWindows* w = Win())
            w->NickListSetLevel(channel->Window, member->CurrentNick(), NickLevelOf(member->Flags));
}

void TChannelList::ChangeNick(const std::string& OldNick, const std::string& UserHost,
                              const std::string& NewNick)
{
    if (!Server)
        return;
    const std::string eventName = SameNick(OldNick, Server->Nick) ? "OnNickChanged" : "OnNickChange";
    // Handlers and scripts may pump below: work on copies, look things up again.
    const std::string oldNick = OldNick;
    const std::string userHost = UserHost;
    const std::string newNick = NewNick;
    if (TUser* user = Server->Users->FindUser(oldNick)) {
        user->Nick = newNick;
        user->Host = WithoutTilde(userHost);
    }
    std::vector<std::string> names;
    for (const auto& c : items_)
        names.push_back(c->Name);
    const std::weak_ptr<bool> alive = Server->AliveToken();
    TServer* server = Server;
    for (const std::string& name : names) {
        TChannel* channel = FindChannel(name);
        if (!channel || !channel->Window || !channel->Users->FindMember(newNick))
            continue;
        TIRCUser user(oldNick, userHost, -1);
        const uint8_t handled = FireScriptEvent(eventName, {server->Handle(), &user, newNick});
        if (alive.expired())
            return;
        channel = server->Channels->FindChannel(name);
        if (!channel || !channel->Window)
            continue;
        if (!handled)
            EchoWindow(channel->Window, "* " + oldNick + " is now known as " + newNick, ltNick);
        if (ISessionWindows* w = Win())
            w->NickListChange(channel->Window, oldNick, newNick);
    }
}

void TChannelList::QuitUser(const std::string& Nick, const std::string& Reason, bool Handled)
{
    if (!Server)
        return;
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
            const bool deNoise = profile && profile->ReadBool(c->Name, "DeNoise", false);
            if (!Handled && !deNoise)
                EchoWindow(c->Window, ExpandQuitText(templ, nick, reason, c->Name), ltQuit);
        }
        try {
            c->Users->RemoveMember(nick);
        } catch (...) {
            // a failing nick list does not stop the quit
        }
        if (c->Window)
            if (ISessionWindows* w = Win())
                w->UpdateCaption(c->Window);
    }
    Server->Users->DeleteUser(nick);
}

void TChannelList::ActionToAll(const std::string& Text)
{
    if (!Server)
        return;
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
    for (const std::string& name : names)
        if (FindChannel(name))
            Server->SendWindowText(name, Text);
}

TChannel* TChannelList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)].get();
}
