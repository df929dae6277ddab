// The ignore list of a profile: address masks and the kinds of traffic
// dropped from the users they match.
//
// Stored form: section [Ignore] of the profile file, keys "0", "1", ... in
// list order, each value the mask, "|" and the kind letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/ItemList.h"
#include "rtl/System.h"

class TUserProfile;
class TIgnoreList;

enum TIgnoreKind : int {
    ikChannel = 0,    // "c" channel messages
    ikPrivate = 1,    // "p" private messages
    ikNotice = 2,     // "n" notices
    ikCtcp = 3,       // "t" CTCP queries and replies, DCC offers
    ikInvite = 4,     // "i" invitations
    ikStripCodes = 5, // "k" not a drop: control codes are removed from their lines
    ikException = 6,  // "x" a user the entry matches is never ignored
    ikDccChat = 7,    // "d" DCC chat offers
    ikDccFile = 8,    // "f" DCC file offers
    ikAction = 9,     // "a" CTCP actions
    ikPage = 10,      // "g" CTCP page requests
};
constexpr int IgnoreKindCount = 11;

// A set of TIgnoreKind: bit N stands for kind N.
using TIgnoreKinds = uint32_t;
constexpr TIgnoreKinds IgnoreKindBit(TIgnoreKind Kind) { return TIgnoreKinds(1) << Kind; }
constexpr bool HasIgnoreKind(TIgnoreKinds Kinds, TIgnoreKind Kind)
{
    return (Kinds & IgnoreKindBit(Kind)) != 0;
}
constexpr TIgnoreKinds AllIgnoreKinds = (TIgnoreKinds(1) << IgnoreKindCount) - 1;

// The letter of a kind ("c", "p", ...), by kind value.
extern const char IgnoreKindLetters[IgnoreKindCount + 1];
char IgnoreKindLetter(TIgnoreKind Kind);
// The kinds whose letter occurs anywhere in Letters (any order, case as
// stored, unknown characters ignored).
TIgnoreKinds IgnoreKindsFromLetters(std::string_view Letters);
// The letters of Kinds in kind order.
std::string IgnoreLettersFromKinds(TIgnoreKinds Kinds);

// One entry. It adds itself to its list on creation and leaves it when
// freed.
class TIgnore : public rtl::TObject {
    RTL_CLASS(TIgnore, rtl::TObject)
public:
    explicit TIgnore(TIgnoreList* List);
    TIgnore(const TIgnore&) = delete;
    TIgnore& operator=(const TIgnore&) = delete;
    ~TIgnore() override;

    TIgnoreList* Owner = nullptr;
    std::string Mask;     // wildcards of MatchMask
    std::string Letters;  // as given or as stored
    TIgnoreKinds Kinds = 0;
};

constexpr const char* IgnoreSection = "Ignore";

// Count, Get, operator[], IndexOf, Delete and Clear come from TItemList;
// Delete and Clear write nothing. Freeing the list frees every entry.
class TIgnoreList : public rtl::TObject, public rtl::TItemList<TIgnore> {
    RTL_CLASS(TIgnoreList, rtl::TObject)
public:
    // Profile is the owner whose [EXTRAS] IgnoreList switch gates the checks.
    explicit TIgnoreList(TUserProfile* Profile);

    TUserProfile* Profile() const { return profile_; }
    // The profile file; set by the profile when it loads.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& Value) { fileName_ = Value; }

    // Raises EListError for an index out of range.
    TIgnore* GetIgnore(int Index) const { return Get(Index); }

    // Empties the list and reads [Ignore] of FileName in file order: the
    // mask is the text before the first "|", the letters the text after it;
    // a value without "|" gives an empty mask with the whole value as
    // letters. Never raises for the file's content.
    void LoadFromFile();
    // Erases [Ignore] of FileName and writes every entry. An entry is
    // written with its Letters, or with the letters of its Kinds when
    // these differ from what its Letters read as; a "|" or line break in a
    // mask is written as "?" (which still matches it). One replace of the
    // file; raises EIniFileException when the file cannot be written (it
    // then keeps its old text); does nothing without a FileName.
    void SaveToFile() const;

    // The first entry whose mask equals Mask without case; nullptr if none.
    TIgnore* FindMask(const std::string& Mask) const;
    // The first entry, in list order, whose mask matches Address
    // (MatchMask); nullptr if none.
    TIgnore* FindMatch(const std::string& Address) const;
    // False when Mask is listed already (without case). Else one leading
    // "-" is dropped from Letters and the entry is appended; empty Letters
    // cover every kind but ikException (and the entry's Letters become the
    // letters of those kinds, so it is saved and read back the same). Not
    // saved: the caller saves.
    bool AddIgnore(const std::string& Mask, const std::string& Letters);
    // With the profile's switch on: the first matching entry holds Kind and
    // is not an exception.
    bool IsIgnored(const std::string& Address, TIgnoreKind Kind) const;
    // With the switch on: the first matching entry has a kind and is not an
    // exception.
    bool IsIgnoredAny(const std::string& Address) const;
    // Some entry matches (no switch, no kinds).
    bool IsListed(const std::string& Address) const;
    // Frees the first matching entry; True when one was removed. Not saved.
    bool RemoveMatch(const std::string& Address);

private:
    bool Enabled() const;

    TUserProfile* profile_;
    std::string fileName_;
};
