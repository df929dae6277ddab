// What a session knows of users and channels: one TUser per known user of
// the connection, one TChannel per joined channel with its window, and per
// channel the members, each pointing at its user's record, so a nick change
// on the record renames every membership at once. All nick and channel
// comparisons ignore case (ASCII).
//
// A member never outlives its user: freeing a user record (DeleteUser,
// Clear) first drops every membership that points at it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/FoldedHash.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

class TServer;
class TWindow;
class TChannel;
class TChannelList;

// ---- users ----------------------------------------------------------------

class TUser : public rtl::TObject {
    RTL_CLASS(TUser, rtl::TObject)
public:
    std::string Nick;
    std::string Host;     // user@host without a leading "~"; empty until learned
    uint8_t Level = 0;    // 255 for the own user
    std::string RealName; // from WHOIS
    std::string AwayText; // the last away message shown for this user
    bool IrcOp = false;   // the user's WHO flags hold "*"
    bool Away = false;    // the user's WHO flags hold "G"

private:
    friend class TUserList;
    size_t slot_ = 0; // its place in its list's storage
};

// Owns its records.
class TUserList : public rtl::TObject {
    RTL_CLASS(TUserList, rtl::TObject)
public:
    explicit TUserList(TServer* Server);
    ~TUserList() override;
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    TServer* Server = nullptr;
    uint8_t DefaultLevel = 1;

    // Null for an empty Nick. Nick and Host are trimmed, one leading "~"
    // leaves Host. A known user gets Host when it differs (also an empty
    // one) and Level unless it is -1; a new one is appended with Level, or
    // DefaultLevel for -1.
    TUser* AddUser(const std::string& Nick, const std::string& Host, int Level);
    // The first user of that nick; null when none.
    TUser* FindUser(const std::string& Nick) const;
    TUser* GetUser(const std::string& Nick) const { return FindUser(Nick); }
    // Frees the last user of that nick (after dropping its memberships).
    void DeleteUser(const std::string& Nick);
    // Frees every user (after emptying every member list of the session).
    void Clear();
    // The user's nick becomes NewNick.
    void RenameUser(TUser* User, const std::string& NewNick);

    int Count() const { return int(items_.size() - holes_); }
    TUser* Items(int Index) const;
    TUser* operator[](int Index) const { return Items(Index); }

private:
    void Unlink(const TUser* User);
    // Points Key at the first user of that nick, or drops it.
    void Reindex(const std::string& Key);
    // Closes the holes deleted users left, keeping the order.
    void Compact() const;
    // In the order added; a deleted user leaves a hole (null) until the
    // next Compact, so a delete costs no shift of the rest.
    mutable std::vector<std::unique_ptr<TUser>> items_;
    mutable size_t holes_ = 0;
    // Lower-case nick -> first user; found by any spelling without a copy.
    std::unordered_map<std::string, TUser*, rtl::FoldedHash, rtl::FoldedEqual> index_;
    int collisions_ = 0; // renames onto a nick in use since the last Clear
};

// ---- members --------------------------------------------------------------

enum TChanUserFlag : uint8_t {
    cmOwner = 0, // nick prefix "."
    cmOp = 1,    // "@"
    cmVoice = 2, // "+"
    cmSubop = 3, // "%"
};

// The set of member modes: bit N is TChanUserFlag N.
struct TChanUserMode {
    uint8_t Bits = 0;

    bool Has(TChanUserFlag f) const { return (Bits & (1u << f)) != 0; }
    void Include(TChanUserFlag f) { Bits = uint8_t(Bits | (1u << f)); }
    void Exclude(TChanUserFlag f) { Bits = uint8_t(Bits & ~(1u << f)); }
    bool Empty() const { return Bits == 0; }
    bool operator==(const TChanUserMode&) const = default;
};

// The nick-list level of a member's modes: owner 0, op 1, subop 2, voice 3,
// none 4.
int NickLevelOf(TChanUserMode Flags);

class TChanUser : public rtl::TObject {
    RTL_CLASS(TChanUser, rtl::TObject)
public:
    std::string LastText;       // the member's last channel message
    rtl::TDateTime LastSpoke = 0;
    TChanUserMode Flags;
    TUser* User = nullptr;      // the record in the session's user list
    std::string Nick;           // the nick as added; the current nick is User->Nick

    const std::string& CurrentNick() const { return User ? User->Nick : Nick; }

private:
    friend class TChanUserList;
    size_t slot_ = 0; // its place in its list's storage
};

// The members of one channel. Owns its records.
class TChanUserList : public rtl::TObject {
    RTL_CLASS(TChanUserList, rtl::TObject)
public:
    explicit TChanUserList(TUserList* Users);
    // Frees every member; a user left on no channel of the session (other
    // than the own user) leaves the user list too.
    ~TChanUserList() override;
    TChanUserList(const TChanUserList&) = delete;
    TChanUserList& operator=(const TChanUserList&) = delete;

    TUserList* Users = nullptr;
    TChannel* Channel = nullptr;
    bool NamesInProgress = true;

    // The member of that nick (reused) or a new one with no modes; either
    // way its User is TUserList::AddUser (Nick, UserHost, -1).
    TChanUser* AddMember(const std::string& Nick, const std::string& UserHost);
    TChanUser* FindMember(const std::string& Nick) const;
    TChanUser* GetMember(const std::string& Nick) const { return FindMember(Nick); }
    // Frees the last member of that nick and takes it off the nick list.
    void RemoveMember(const std::string& Nick);
    // Frees every member (the user list is left alone).
    void Clear();
    // The own nick is a member with op, subop or owner status.
    bool HasOpStatus() const;
    // The onotice command.
    void NoticeOps(const std::string& Text);
    // Adds Nick to the channel window's nick list (level none).
    void AddToNickList(const std::string& Nick);

    int Count() const { return int(items_.size() - holes_); }
    TChanUser* Items(int Index) const;
    TChanUser* operator[](int Index) const { return Items(Index); }

private:
    friend class TUserList;
    // Frees every member pointing at User (nick list updated).
    void DropUser(const TUser* User);
    TServer* Server() const;
    // Frees the member in storage slot Slot, leaving a hole.
    void Erase(size_t Slot);
    // Closes the holes, keeping the order; Items does it at once, removals
    // once there are more holes than members.
    void Compact() const;
    void CompactWhenSparse();
    // The member of User found last in member order; null when none.
    TChanUser* LastMemberOf(const TUser* User) const;
    // In member order; a removed member leaves a hole (null), so a removal
    // shifts nothing.
    mutable std::vector<std::unique_ptr<TChanUser>> items_;
    mutable size_t holes_ = 0;
    // User -> its first member.
    std::unordered_map<const TUser*, TChanUser*> byUser_;
    int withoutUser_ = 0; // members with no User, found by their own Nick
    // Members with a User that byUser_ does not point at (a second member
    // of one user); while there are none, a user's member is byUser_'s.
    int unindexed_ = 0;
};

// ---- channels -------------------------------------------------------------

class TChannel : public rtl::TObject {
    RTL_CLASS(TChannel, rtl::TObject)
public:
    explicit TChannel(TUserList* Users);

    std::unique_ptr<TChanUserList> Users;
    std::string Topic;
    std::string TopicSetBy;
    std::string TopicSetAt;
    int64_t Created = 0;     // Unix seconds from 329
    std::string Key;
    int32_t Limit = 0;
    std::string Name;        // as first joined
    std::string Modes;
    TWindow* Window = nullptr; // made and freed through the window side
    bool NamesDone = false;
    uint16_t ModeFlags = 0;
    bool PartOnDelete = false;
    std::string URL;
    bool WhoPending = false;
};

// The joined channels of a session. Owns the records, their member lists
// and their windows.
class TChannelList : public rtl::TObject {
    RTL_CLASS(TChannelList, rtl::TObject)
public:
    explicit TChannelList(TServer* Server);
    ~TChannelList() override;
    TChannelList(const TChannelList&) = delete;
    TChannelList& operator=(const TChannelList&) = delete;

    TServer* Server = nullptr;

    // The channel of that name, or a new one with its window.
    TChannel* AddChannel(const std::string& Name);
    TChannel* FindChannel(const std::string& Name) const;
    TChannel* GetChannel(const std::string& Name) const { return FindChannel(Name); }
    bool IsOnAnyChannel(const std::string& Nick) const;
    // Frees the last channel of that name (sending PART when PartOnDelete).
    void DeleteChannel(const std::string& Name);
    // Frees every channel (no PART).
    void Clear();
    // The connection is gone: every channel keeps its record (for the
    // rejoin) but no members; the windows show an empty list and no count.
    void ForgetMembers();
    // Adds or removes a mode (0 owner, 1 op, 2 voice, 3 subop) of a member
    // and gives its nick-list entry the level of the highest mode left.
    void SetMemberMode(const std::string& Channel, const std::string& Nick, bool SetIt, int Mode);
    // A user changed nick: the record is renamed and every channel window
    // that has the member shows it.
    void ChangeNick(const std::string& OldNick, const std::string& UserHost,
                    const std::string& NewNick);
    // A user quit: shown in and removed from every channel, then from the
    // user list.
    void QuitUser(const std::string& Nick, const std::string& Reason, bool Handled);
    // The ame and amsg commands.
    void ActionToAll(const std::string& Text);
    void SayToAll(const std::string& Text);

    int Count() const { return int(items_.size()); }
    TChannel* Items(int Index) const;
    TChannel* operator[](int Index) const { return Items(Index); }

private:
    // Frees a channel already taken out of the list.
    void FreeChannel(std::unique_ptr<TChannel> Channel);
    std::vector<std::unique_ptr<TChannel>> items_;
    // Name (any case) -> the channel; one channel per name.
    std::unordered_map<std::string, TChannel*, rtl::FoldedHash, rtl::FoldedEqual> byName_;
};
