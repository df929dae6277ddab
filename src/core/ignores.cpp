/*
 * Decides which traffic from an address is dropped, using an ordered list of address masks that
 * each carry a bit set of kinds. Loading and adding turn kind letters into that set, saving turns
 * it back into letters where the two disagree, and the checks read only the set. Entries link
 * themselves into the list when built and out of it when deleted, so nothing here adds or erases
 * items by hand. A check rests on the first mask that matches and on the profile's switch. Changes
 * stay in memory until the caller saves.
 */
#include "core/ignores.h"

#include "core/IRCFuncs.h"
#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

using namespace rtl;

// The position of a letter is its TIgnoreKind value, so both must keep the same order: "x" stands
// at index 6 and ikException is 6.
const char IgnoreKindLetters[IgnoreKindCount + 1] = "cpntikxdfag";

char IgnoreKindLetter(TIgnoreKind Kind)
{
    return Kind >= 0 && Kind < IgnoreKindCount ? IgnoreKindLetters[Kind] : '\0';
}

// Order and repeats in Letters make no difference: "np" and "pnn" both give bits 1 and 2, the
// value 6.
TIgnoreKinds IgnoreKindsFromLetters(std::string_view Letters)
{
    TIgnoreKinds kinds = 0;
    for (int k = 0; k < IgnoreKindCount; ++k)
        if (Letters.find(IgnoreKindLetters[k]) != std::string_view::npos)
            kinds |= IgnoreKindBit(TIgnoreKind(k));
    return kinds;
}

std::string IgnoreLettersFromKinds(TIgnoreKinds Kinds)
{
    std::string letters;
    for (int k = 0; k < IgnoreKindCount; ++k)
        if (HasIgnoreKind(Kinds, TIgnoreKind(k)))
            letters += IgnoreKindLetters[k];
    return letters;
}

// ---- TIgnore --------------------------------------------------------------------

TIgnore::TIgnore(TIgnoreList* List) : Owner(List)
{
    if (Owner)
        Owner->Attach(this);
}

TIgnore::~TIgnore()
{
    if (Owner)
        Owner->Detach(this);
}

// ---- TIgnoreList ----------------------------------------------------------------

TIgnoreList::TIgnoreList(TUserProfile* Profile) : profile_(Profile) {}

void TIgnoreList::LoadFromFile()
{
    // Clearing comes before the file check, so a missing file or an empty name leaves no entries
    // of an earlier load behind.
    Clear();
    if (fileName_.empty() || !FileExists(fileName_))
        return;
    TStringList values;
    try {
        TIniFile ini(fileName_, true);
        ini.ReadSectionValues(IgnoreSection, values);
    } catch (const Exception&) {
        return;  // an unreadable file gives an empty list
    }
    for (int i = 0; i < values.Count(); ++i) {
        const std::string value = values.ValueFromIndex(i);
        TIgnore* entry = new TIgnore(this);
        size_t bar = value.find('|');
        if (bar == std::string::npos) {
            entry->Letters = value;
        } else {
            entry->Mask = value.substr(0, bar);
            entry->Letters = value.substr(bar + 1);
        }
        entry->Kinds = IgnoreKindsFromLetters(entry->Letters);
    }
}

void TIgnoreList::SaveToFile() const
{
    if (fileName_.empty())
        return;
    TIniFile ini(fileName_, true);
    TIniBatch batch(ini);
    // The old section goes first, or keys of a longer earlier list would remain: with 5 stored
    // entries and 3 now, "3" and "4" would come back on the next load.
    ini.EraseSection(IgnoreSection);
    for (int i = 0; i < Count(); ++i) {
        const TIgnore* entry = items_[size_t(i)];
        // The letters must read back as the kinds the entry covers now.
        std::string letters = IgnoreKindsFromLetters(entry->Letters) == entry->Kinds
                                  ? entry->Letters
                                  : IgnoreLettersFromKinds(entry->Kinds);
        // A "|" or line break cannot be stored in a mask; "?" still matches it.
        std::string mask = entry->Mask;
        for (char& c : mask)
            if (c == '|' || c == '\r' || c == '\n' || c == '\0')
                c = '?';
        ini.WriteString(IgnoreSection, IntToStr(i), mask + "|" + letters);
    }
}

TIgnore* TIgnoreList::FindMask(const std::string& Mask) const
{
    for (TIgnore* entry : items_)
        if (SameText(entry->Mask, Mask))
            return entry;
    return nullptr;
}

TIgnore* TIgnoreList::FindMatch(const std::string& Address) const
{
    for (TIgnore* entry : items_)
        if (MatchMask(Address, entry->Mask))
            return entry;
    return nullptr;
}

bool TIgnoreList::AddIgnore(const std::string& Mask, const std::string& Letters)
{
    if (FindMask(Mask))
        return false;
    std::string letters = Letters;
    if (!letters.empty() && letters[0] == '-')
        letters.erase(0, 1);
    try {
        TIgnore* entry = new TIgnore(this);
        entry->Mask = Mask;
        if (letters.empty()) {
            // All eleven kinds make 2047; without bit 6 (64) that leaves 1983, as an exception bit
            // would switch the whole entry off.
            entry->Kinds = AllIgnoreKinds & ~IgnoreKindBit(ikException);
            entry->Letters = IgnoreLettersFromKinds(entry->Kinds);
        } else {
            entry->Letters = letters;
            entry->Kinds = IgnoreKindsFromLetters(letters);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TIgnoreList::Enabled() const
{
    return profile_ && profile_->IgnoreListEnabled();
}

bool TIgnoreList::IsIgnored(const std::string& Address, TIgnoreKind Kind) const
{
    if (items_.empty() || !Enabled())
        return false;
    try {
        // Only the first match counts. If a broad mask holding "p" is listed ahead of a narrower
        // one holding "x", the exception is not reached and private messages are still dropped.
        const TIgnore* entry = FindMatch(Address);
        return entry && HasIgnoreKind(entry->Kinds, Kind) &&
               !HasIgnoreKind(entry->Kinds, ikException);
    } catch (const std::exception&) {
        return false;
    }
}

bool TIgnoreList::IsIgnoredAny(const std::string& Address) const
{
    if (!Enabled())
        return false;
    const TIgnore* entry = FindMatch(Address);
    return entry && entry->Kinds != 0 && !HasIgnoreKind(entry->Kinds, ikException);
}

bool TIgnoreList::IsListed(const std::string& Address) const
{
    return FindMatch(Address) != nullptr;
}

bool TIgnoreList::RemoveMatch(const std::string& Address)
{
    // Address is tested against the masks, so a wide mask can be the one removed. Deleting the
    // entry takes it out of the list through its destructor.
    TIgnore* entry = FindMatch(Address);
    if (!entry)
        return false;
    delete entry;
    return true;
}
