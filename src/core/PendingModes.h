// Actions that need a user's address the session does not know yet: a
// ban, an ignore entry, a host look-up or a finger query waits while a
// WHOIS of the user is asked, and runs when the WHOIS ends (318).
//
// An entry names its user by nick and finds the user's record again when
// it runs (a record may be freed meanwhile, by a QUIT or a new logon). An
// entry whose WHOIS ended without an address (the nick is not on IRC) is
// dropped at that end, so a later WHOIS of the nick shows as usual. A
// session holds at most MaxPending entries.
//
// Also here: the routines that queue them (BanUser, IgnoreUser, FingerUser)
// and the adding and removing of ignore entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/System.h"

class TServer;
class TPendingModeList;

class TPendingMode : public rtl::TObject {
    RTL_CLASS(TPendingMode, rtl::TObject)
public:
    // An empty entry appended to List (which owns it).
    explicit TPendingMode(TPendingModeList* List);
    // Leaves its list.
    ~TPendingMode() override;
    TPendingMode(const TPendingMode&) = delete;
    TPendingMode& operator=(const TPendingMode&) = delete;

    TPendingModeList* Owner = nullptr;
    std::string Nick;
    std::string Channel; // of a mode action
    std::string Mode;    // "+b" for a ban
    TServer* Server = nullptr;
    bool IsIgnore = false;
    bool IsDns = false;
    bool IsFinger = false;
    std::string Letters; // ignore kind letters
    uint8_t MaskType = 0; // MakeMask type 0 to 19
};

class TPendingModeList : public rtl::TObject {
    RTL_CLASS(TPendingModeList, rtl::TObject)
public:
    static constexpr int MaxPending = 50;

    explicit TPendingModeList(TServer* Server);
    // Frees the entries that still wait.
    ~TPendingModeList() override;
    TPendingModeList(const TPendingModeList&) = delete;
    TPendingModeList& operator=(const TPendingModeList&) = delete;

    TServer* Server = nullptr;

    int Count() const { return int(items_.size()); }
    // Raises EListError out of range.
    TPendingMode* GetPendingMode(int Index) const;
    // The first entry for Nick (without case); null when none.
    TPendingMode* FindPending(const std::string& Nick) const;
    // No entry waits for Nick: its WHOIS lines are shown as usual.
    bool NotPending(const std::string& Nick) const { return FindPending(Nick) == nullptr; }

    // A new entry for Nick, or null (with "* ..." in the active window)
    // when MaxPending entries wait already.
    TPendingMode* NewPending(const std::string& Nick);

    // The end of the WHOIS of EndedNick: from the last entry to the first,
    // each entry whose user now has an address runs (by its first flag:
    // finger, ignore, host look-up, else "MODE <channel> <mode> <mask>")
    // and is freed; entries for EndedNick without an address are freed
    // unrun; the others wait.
    void RunPending(const std::string& EndedNick);

private:
    friend class TPendingMode;
    std::vector<TPendingMode*> items_;
};

// ---- queuing routines ---------------------------------------------------------------

// "MODE <Channel> +b <mask>" with MakeMask (nick "!" address, MaskType)
// when the user's address is known; else the user is added when unknown, a
// pending ban is queued and "WHOIS <nick>" is sent. A mask type that gives
// no mask sends nothing.
void BanUser(TServer* Server, const std::string& Nick, const std::string& Channel, int MaskType);
// The same with AddOrRemoveIgnore of the mask and Letters.
void IgnoreUser(TServer* Server, const std::string& Nick, const std::string& Letters, int MaskType);
// Empty Text: the finger window; Text with "@": the window fingering Text;
// a nick with a known address: fingering that address; else a pending
// finger and "WHOIS <nick>".
void FingerUser(TServer* Server, const std::string& Text);
// A host look-up of the nick's host (its address after "@"); with the
// address unknown, a pending look-up and "WHOIS <nick>".
void DnsUser(TServer* Server, const std::string& Nick);

// Letters holding "r" (any case): the entry matching Mask leaves the
// profile's ignore list ("* Removed <mask> from ignore list"); else Mask is
// added with Letters and the list switched on ("* Added <mask> to ignore
// list"); the list is saved either way.
void AddOrRemoveIgnore(TServer* Server, const std::string& Mask, const std::string& Letters);

// Opens the finger window and, for a non-empty Address, fingers it. The
// dialogs install it; with none a line says so.
using TFingerStarter = std::function<void(TServer* Server, const std::string& Address)>;
void SetFingerStarter(TFingerStarter Starter);
void StartFinger(TServer* Server, const std::string& Address);
