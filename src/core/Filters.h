// Text filters: the user's highlight rules for incoming channel lines.
//
// Stored form: section [Filters] of the profile file, keys "0", "1", ... in
// list order; each value holds the 15 fields from Name to StopProcessing,
// in declared order, separated by "|". Yes/no fields are written "1" / "0"
// and read as yes/no words; numbers are decimal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Colors.h"
#include "rtl/ItemList.h"
#include "rtl/System.h"

class TFilterList;

// Windows a rule applies to.
enum TFilterScope : uint8_t {
    fsAllWindows = 0,
    fsQueryWindows = 1,
    fsChannelWindows = 2,
    fsDccChatWindows = 3,
    fsNamedWindows = 4,    // windows named in WindowMasks
    fsUnnamedWindows = 5,  // windows not named in WindowMasks
};

// What a rule does with a line it matches.
enum TFilterAction : uint8_t {
    faHideLine = 0,
    faLineColour = 1,
    faHideText = 2,
    faDecorateText = 3,  // Prefix and Suffix around each matching word
    faEchoActive = 4,
    faNothing = 99,
};

// The number of stored fields of a rule.
constexpr int FilterFieldCount = 15;
constexpr const char* FilterSection = "Filters";

// One rule. It adds itself to its list on creation and leaves it when freed.
class TFilter : public rtl::TObject {
    RTL_CLASS(TFilter, rtl::TObject)
public:
    explicit TFilter(TFilterList* List);
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;
    ~TFilter() override;

    TFilterList* Owner = nullptr;
    std::string Name;
    bool Enabled = false;
    std::string Words;        // separated by ","; wildcard patterns with $nick, $server, $chan, $me
    uint8_t Scope = 0;        // TFilterScope
    std::string WindowMasks;  // window names separated by "," (whole, without case, not trimmed)
    uint8_t Action = 0;       // TFilterAction
    std::string Prefix;
    std::string Suffix;
    platform::TColor Colour = 0;  // the line colour of action 1
    bool PlaySound = false;
    uint8_t SoundKind = 0;    // 0 system beep, 1 SoundFile
    std::string SoundFile;
    bool Flash = false;       // FlashText in the status bar
    std::string FlashText;
    bool StopProcessing = false;

    // The rule as lines of marked-up text for the option page, joined with
    // CR LF.
    void GetDescription(std::string& Text) const;

    // The stored value of the rule. A "|" or line break inside a text field
    // cannot be stored: it is written as a blank (as "?" in Words, where it
    // still matches that character).
    std::string Encode() const;
    // Fills the rule from a stored value; False with Error set (the rule
    // unchanged) when the value has fewer than 15 fields or a numeric field
    // that is not a number. Fields beyond the 15th are ignored.
    bool Decode(const std::string& Value, std::string& Error);
};

// Count, Get, operator[], IndexOf, Delete and Clear come from TItemList;
// Delete and Clear write nothing. Freeing the list frees every rule.
class TFilterList : public rtl::TObject, public rtl::TItemList<TFilter> {
    RTL_CLASS(TFilterList, rtl::TObject)
public:
    TFilterList() = default;

    // Raises EListError for an index out of range.
    TFilter* GetFilter(int Index) const { return Get(Index); }
    // Moves a rule to another place in the order (rules apply in order).
    void Move(int CurIndex, int NewIndex);

    // The profile file, kept by LoadFromFile.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& Value) { fileName_ = Value; }

    // Empties the list, keeps FileName and reads [Filters] in file order.
    // A value that is not a valid rule is skipped, noted in LoadErrors and
    // kept as it is stored in SkippedValues. Never raises for the file's
    // content.
    void LoadFromFile(const std::string& FileName);
    // Only when FileName exists: erases [Filters] and writes every rule,
    // then the skipped values unchanged, so a broken rule is never lost.
    // One replace of the file; raises EIniFileException when the file
    // cannot be written (it then keeps its old text).
    void SaveToFile() const;

    // One line per value the last LoadFromFile skipped, ready to print:
    // "* Filter <key> skipped: <reason>".
    const std::vector<std::string>& LoadErrors() const { return loadErrors_; }
    // The stored text of each skipped value.
    const std::vector<std::string>& SkippedValues() const { return skippedValues_; }

private:
    std::string fileName_;
    std::vector<std::string> loadErrors_;
    std::vector<std::string> skippedValues_;
};
