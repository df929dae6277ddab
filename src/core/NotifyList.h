// The notify list of a session: nicks (optionally with an address mask)
// watched with ISON every 30 seconds and after logon. A reply (303) moves
// each entry between on line and off line, plays a sound, may send a WHOIS
// and fires the script event OnNotify.
//
// Stored form: section [NotifyList] of the profile file, keys "0", "1", ...
// in list order, each value Entry, WhoisOnline ("True"/"False"), Note,
// OnlineSound and OfflineSound separated by ",".
//
// A long list is asked in several ISON lines, each within the protocol's
// 512 bytes and 15 parameters; each reply is matched with the line it answers, so an entry is
// only judged by the reply that names its nick's line.
//
// The notify tree of the main window is reached through INotifyTree; with
// none installed the list keeps its state alone.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"

namespace rtl {
class TIniFile;
class TTimer;
}
class TServer;
class TNotifyList;

class TNotify : public rtl::TObject {
    RTL_CLASS(TNotify, rtl::TObject)
public:
    // Appends itself to Owner.
    explicit TNotify(TNotifyList* Owner);
    // Leaves its list and its tree node.
    ~TNotify() override;
    TNotify(const TNotify&) = delete;
    TNotify& operator=(const TNotify&) = delete;

    TNotifyList* Owner = nullptr;
    std::string Entry; // nick, or nick "!" mask (matched against user@host)
    std::string Note;
    bool WhoisOnline = false;
    std::string OnlineSound;
    std::string OfflineSound;
    bool MaskMatched = false; // the last on-line decision was made by the mask
    TServer* Server = nullptr;
    // Under "Connected" in the tree; false ("Offline") on creation.
    bool Online = false;

    // The part of Entry before "!" / after it (empty without "!").
    std::string NickPart() const;
    std::string MaskPart() const;
    // Never reused while the program runs.
    uint64_t Id() const { return id_; }

private:
    uint64_t id_;
};

// What the notify list asks of the main window's notify tree. Entries are
// passed for the length of a call only.
class INotifyTree {
public:
    virtual ~INotifyTree() = default;
    // The session's node (Host, image 10) with "Connected" and "Offline".
    virtual void AddServerNode(TNotifyList* List, const std::string& Host) = 0;
    virtual void RemoveServerNode(TNotifyList* List) = 0;
    // The session's node reads Host (its session's host became known).
    virtual void NameServerNode(TNotifyList* List, const std::string& Host) {}
    // The entry's node under "Connected" or "Offline" (made or moved) with
    // the nick part as text: image 25, 64 when the mask matched, 26 off line.
    virtual void ShowEntry(TNotifyList* List, TNotify* Entry, int Image) = 0;
    virtual void RemoveEntry(TNotifyList* List, TNotify* Entry) = 0;
    // The main window's notify pane is shown.
    virtual bool NotifyPaneVisible() = 0;
    // Around a batch of node changes.
    virtual void BeginUpdate(TNotifyList*) {}
    virtual void EndUpdate(TNotifyList*) {}
};

// Installs the tree (nullptr removes it); returns the one it replaces.
INotifyTree* SetNotifyTree(INotifyTree* Tree);
INotifyTree* NotifyTree();

class TNotifyList : public rtl::TObject {
    RTL_CLASS(TNotifyList, rtl::TObject)
public:
    // The longest line ISON may take, without CR LF, and the most nicks
    // one line may name (a command has at most 15 parameters; servers drop
    // the ones beyond).
    static constexpr size_t MaxIsonLine = 510;
    static constexpr int MaxIsonNicks = 15;
    // The most entries the notify command adds (each is asked every check).
    static constexpr int MaxEntries = 1000;
    static constexpr int CheckIntervalMs = 30000;
    // Event sounds of the list closer together than this are not played.
    static constexpr uint64_t SoundGapMs = 5000;

    // The tree nodes and the 30-second check timer (running).
    explicit TNotifyList(TServer* Server);
    ~TNotifyList() override;
    TNotifyList(const TNotifyList&) = delete;
    TNotifyList& operator=(const TNotifyList&) = delete;

    TServer* Server = nullptr;
    std::string FileName; // the profile file, once loaded
    rtl::TStringList PendingUserhost; // nicks whose USERHOST was asked
    bool OwnIson = false; // the next ISON reply is the list's own
    uint64_t LastSoundTick = 0;
    // The millisecond clock of sounds and checks (monotonic; tests set it).
    std::function<uint64_t()> Clock;

    int Count() const { return int(items_.size()); }
    TNotify* Items(int Index) const; // raises EListError out of range
    TNotify* operator[](int Index) const { return Items(Index); }
    int IndexOf(const TNotify* Entry) const;

    // Only for an existing file: FileName := it and every value of
    // [NotifyList] becomes an off-line entry (a value of fewer than four
    // fields is skipped).
    void LoadFromFile(const std::string& FileName);
    // Only for an existing file: the section rewritten in one write.
    void SaveToFile(const std::string& FileName);
    void Save() { SaveToFile(FileName); }
    // The first entry equal to Nick (without case); null when none.
    TNotify* FindNotify(const std::string& Nick) const;
    // False when an entry equal to Nick exists (or Nick is empty, or a step
    // raised); else the new off-line entry is appended (and to the file).
    bool AddNotify(const std::string& Nick, const std::string& Note);
    // Frees the last entry equal to Nick and rewrites the section.
    void DeleteNotify(const std::string& Nick);
    // Frees every entry.
    void Clear();

    // OwnIson := True; when logged on and listing any nick: ISON lines
    // naming every entry's nick, each line within MaxIsonLine and
    // MaxIsonNicks. While an
    // earlier check is still unanswered (for less than two intervals)
    // nothing new is sent.
    void SendIson();
    // A new connection: earlier unanswered checks are forgotten, then SendIson.
    void StartChecking();
    // The reply of numeric 303 (Nicks: the nicks on line, blank-separated).
    void HandleIsonReply(TServer* Server, const std::string& Nicks);
    // Removes Nick (without case, the last one) from PendingUserhost; true
    // when it was there.
    bool TakePendingUserhost(const std::string& Nick);
    // The user sent ISON himself: its reply is shown, not taken.
    void UserIson() { OwnIson = false; }

    // The ISON lines SendIson would send now (for the entries as listed).
    std::vector<std::string> IsonLines() const;
    // Checks sent and not yet answered.
    int PendingChecks() const { return int(rounds_.size()); }

private:
    friend class TNotify;
    struct Round {
        std::vector<std::string> Nicks; // the nicks of one ISON line
        uint64_t SentAt = 0;
    };
    // One entry's decision and its consequences; false when the session
    // or the list went away meanwhile.
    bool Update(TNotify* Entry, bool Online);
    void NotifySound(bool Online);
    void EchoNotify(const TNotify* Entry, bool Online);
    void ShowNode(TNotify* Entry);
    TNotify* FindById(uint64_t Id) const;
    uint64_t Now() const;
    void WriteSection(rtl::TIniFile& Ini) const;

    std::vector<TNotify*> items_;
    std::deque<Round> rounds_;
    std::unique_ptr<rtl::TTimer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One stored value: Entry, WhoisOnline, Note, OnlineSound and OfflineSound
// as the profile keeps them.
std::string NotifyValue(const TNotify& Entry);
