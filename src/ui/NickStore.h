// A channel's nicks apart from any view: the entries kept sorted by level
// and then by nick, their look-ups, counts, colours and saved selection. A
// view (TKNickList) attached to the store shows its rows and holds the
// selection while it is there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Colors.h"
#include "rtl/Classes.h"

using platform::TColor;

// 0 owner, 1 op, 2 subop, 3 voice, 4 normal; a larger value sorts after them.
using TNickLevel = uint8_t;
constexpr TNickLevel nlOwner = 0;
constexpr TNickLevel nlOp = 1;
constexpr TNickLevel nlSubOp = 2;
constexpr TNickLevel nlVoice = 3;
constexpr TNickLevel nlNormal = 4;

// Entries per level 0..4; entries with other levels are not counted.
using TNickCount = std::array<int, 5>;

class TKNickList;
class TNickStore;

// One entry of the list. The store owns it; the text, level and sort key
// change only through the store, which keeps its look-ups in step.
class TNickInfo : public rtl::TPersistent {
    RTL_CLASS(TNickInfo, rtl::TPersistent)
public:
    const std::string& DisplayText() const { return displayText_; }
    int ImageIndex = -1;
    TColor TextColor = -1; // -1: the list's defaults
    TColor BackColor = -1;
    std::string Host;
    TNickLevel Level() const { return level_; }
    const std::string& SortKey() const { return sortKey_; }
    int Data = 0;
    bool Selected = false; // the saved selection

    // The display text without its level symbol.
    std::string GetNick() const;

private:
    friend class TNickStore;
    void SetDisplayText(std::string text);
    void SetSortKey(std::string key);

    std::string displayText_;
    std::string lowerNick_; // LowerCase(GetNick()), for the look-ups
    size_t slot_ = 0;       // its place in the store
    TNickLevel level_ = nlNormal;
    std::string sortKey_;
    // UpperCase(sortKey_): its byte order is CompareText's order of the keys.
    std::string foldedKey_;
};

// Image numbers by level; owners and ops share OpImageIndex.
class TNickImages : public rtl::TPersistent {
    RTL_CLASS(TNickImages, rtl::TPersistent)
public:
    int OpImageIndex = -1;
    int SubOpImageIndex = -1;
    int VoiceImageIndex = -1;
    int NormalImageIndex = -1;
};

class TNickStore {
public:
    TNickStore() = default;
    TNickStore(const TNickStore&) = delete;
    TNickStore& operator=(const TNickStore&) = delete;
    // An attached view is left empty.
    ~TNickStore();

    // S without one leading ".", "@", "%" or "+"; a blank S comes back unchanged.
    static std::string StripNickSymbol(std::string_view nick);
    // S without one leading ".", "@", "%", "+" or digit "0".."5".
    static std::string StripLevelChar(std::string_view nick);
    // The symbol shown before a nick of Level ("" for normal and above).
    static std::string NickLevelSymbol(TNickLevel level);

    // Nil when an item already shows StripLevelChar(Nick) (any case) or
    // when Nick has no characters after its level character.
    TNickInfo* AddNick(const std::string& Nick, const std::string& Host, int ImageIndex,
                       TColor TextColor, TColor BackColor, TNickLevel Level, int Data);
    void RemoveNick(const std::string& Nick);
    void SetNickLevel(const std::string& Nick, TNickLevel Level);
    // Level of the entry FindNick finds; normal when not listed.
    TNickLevel GetNickLevel(const std::string& Nick) const;
    void ChangeNick(int Index, const std::string& NewNick);
    void SetNickColors(int Index, TColor TextColor, TColor BackColor);
    void ClearNicks();
    void Resort();
    void BeginUpdate();
    void EndUpdate();

    TNickInfo* FindNick(const std::string& Nick) const;
    int IndexOfNick(const std::string& Nick) const; // searches from the last entry
    int NickIndex(const std::string& Nick) const;   // searches from the first
    // Selects that nick alone and makes it the current item.
    void SelectNick(const std::string& Nick);
    // Index of the first nick from StartIndex on, wrapping to the top, that
    // begins with Prefix (any case); -1 for none.
    int FindNickStarting(const std::string& Prefix, int StartIndex) const;

    // The entries in item order.
    int Count() const { return int(entries_.size() - holes_); }
    TNickInfo* Nick(int Index) const;
    TNickCount NickCount() const { return levelCount_; }
    // Whether item Index is selected (on the view while there is one).
    bool ItemSelected(int Index) const;
    // The current item (the caret), -1 for none.
    int ItemIndex() const;
    // Counts every change of the items' texts or order (a cache of the
    // listed nicks is current while it stays the same).
    uint64_t ChangeCount() const { return changes_; }

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor DefaultBackgroundColor() const { return defaultBackgroundColor_; }
    void SetDefaultBackgroundColor(TColor color) { defaultBackgroundColor_ = color; }
    TColor DefaultTextColour() const { return defaultTextColour_; }
    void SetDefaultTextColour(TColor color);
    TNickImages& NickImages() { return nickImages_; }
    bool UseNickImages() const { return useNickImages_; }
    void SetUseNickImages(bool value) { useNickImages_ = value; }
    bool UseSymbols() const { return useSymbols_; }
    void SetUseSymbols(bool value) { useSymbols_ = value; }

    // The view showing the store, if any.
    TKNickList* View() const { return view_; }

private:
    friend class TKNickList;

    std::string MakeDisplayText(TNickLevel level, std::string_view nick) const;
    // Sorts the entries (when Changed is given, only it may be out of
    // place) and builds the items anew, keeping the top row.
    void SortAndRebuild(const TNickInfo* changed);
    void ApplyLevelImage(TNickInfo& info) const;
    void IndexText(const std::string& displayText, int delta);
    // The display text of a listed entry, its look-ups kept in step.
    void SetListedText(TNickInfo& info, std::string text);
    void IndexNick(TNickInfo* info);
    void UnindexNick(TNickInfo* info);
    // The entry is still listed under that lower-cased nick.
    bool Listed(const std::string& lowerNick, const TNickInfo* info) const;
    // The listed entry of that lower-cased nick with the lowest (First) or
    // highest slot; null when none.
    TNickInfo* EdgeEntry(const std::string& lowerNick, bool First) const;

    // Rows and slots: entries_ holds a hole (null) where an entry was
    // removed, so a removal shifts nothing; rowTree_ (a Fenwick tree of the
    // slots that hold an entry) turns a slot into its row and back in
    // logarithmic time.
    int RowOf(size_t slot) const;
    static size_t SlotOfEntry(const TNickInfo* info) { return info->slot_; }
    size_t SlotOf(int row) const;
    void AppendRow();
    void DropRow(size_t slot);
    void RebuildRows();
    // Closes the holes (rows stay as they are).
    void Compact();
    void CompactWhenSparse();
    void CountLevel(TNickLevel level, int delta);
    // The view's part: nothing to do without one.
    void Repaint();
    void SaveSelection();
    void RestoreSelection();

    std::vector<std::unique_ptr<TNickInfo>> entries_;
    size_t holes_ = 0;
    // entries_ is in sort-key order (holes aside).
    bool ordered_ = true;
    std::vector<int> rowTree_{0}; // 1-based; rowTree_[0] unused
    // Lower-cased nick (GetNick) -> its entries.
    std::unordered_multimap<std::string, TNickInfo*> byNick_;
    // Lower-cased display texts of the items, with their number.
    std::unordered_map<std::string, int> textIndex_;
    TNickCount levelCount_{};
    // The saved selection matches the view's selection; saving and
    // restoring then have nothing to do. Without a view it always does.
    bool selectionInSync_ = true;
    // The current item while there is no view.
    const TNickInfo* caret_ = nullptr;
    int updateCount_ = 0;
    uint64_t changes_ = 0;
    TKNickList* view_ = nullptr;

    TColor color_ = platform::clWindow;
    TColor defaultBackgroundColor_ = platform::clWindow;
    TColor defaultTextColour_ = platform::clWindowText;
    TNickImages nickImages_;
    bool useNickImages_ = false;
    bool useSymbols_ = false;
};
