/*
 * Holds the entries of a nick list and keeps lookups by lower-case nick, by displayed text and by
 * level in step with them, with or without an attached view. A removal leaves a null hole in
 * entries_, so the slots of the other entries stay valid; a binary indexed tree converts between
 * slots, which count holes, and rows, which do not. New nicks are appended, and sorting closes the
 * holes, orders the entries by folded key and renumbers the slots. Changes to rows are announced
 * to the view around the change itself, and its handlers may change the list in turn.
 */
#include "ui/NickStore.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/KNickList.h"

namespace {

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "z" after the level digit puts nicks that begin with anything but a letter
// or digit after the others.
std::string SortMarker(std::string_view nick)
{
    return !nick.empty() && IsAsciiAlnum(nick[0]) ? std::string() : std::string("z");
}

char SortDigit(TNickLevel level)
{
    // Levels above 5 share the digit '5', so the level always takes exactly one character of the
    // key. SetNickLevel() relies on that when it replaces only the first character.
    return char('0' + std::min<int>(level, 5));
}

bool IsNickSymbol(char c)
{
    return c == '.' || c == '@' || c == '%' || c == '+';
}

} // namespace

std::string TNickStore::StripNickSymbol(std::string_view nick)
{
    // A blank nick comes back unchanged, which also keeps nick[0] below from reading an empty
    // text. Only one symbol is taken off: "@+bob" becomes "+bob".
    if (rtl::Trim(nick).empty())
        return std::string(nick);
    if (IsNickSymbol(nick[0]))
        nick.remove_prefix(1);
    return std::string(nick);
}

std::string TNickStore::StripLevelChar(std::string_view nick)
{
    // Besides a symbol, a leading digit from 0 to 5 counts as a level: "2bob" gives "bob", while
    // "7bob" stays whole.
    if (!nick.empty() && (IsNickSymbol(nick[0]) || (nick[0] >= '0' && nick[0] <= '5')))
        nick.remove_prefix(1);
    return std::string(nick);
}

std::string TNickStore::NickLevelSymbol(TNickLevel level)
{
    switch (level) {
    case nlOwner: return ".";
    case nlOp: return "@";
    case nlSubOp: return "%";
    case nlVoice: return "+";
    default: return {};
    }
}

std::string TNickInfo::GetNick() const
{
    return TNickStore::StripNickSymbol(displayText_);
}

void TNickInfo::SetSortKey(std::string key)
{
    // Sorting compares foldedKey_ only, so the key has to be set through here to keep both forms
    // equal.
    sortKey_ = std::move(key);
    foldedKey_ = rtl::UpperCase(sortKey_);
}

void TNickInfo::SetDisplayText(std::string text)
{
    displayText_ = std::move(text);
    // lowerNick_ is the entry's key in byNick_. Once an entry is listed, its text must change
    // through SetListedText(), or the index could no longer find it.
    lowerNick_ = rtl::LowerCase(GetNick());
}

TNickInfo* TNickStore::Nick(int index) const
{
    // SlotOf() does not check its argument, so the row is checked first.
    if (index < 0 || index >= Count())
        return nullptr;
    return entries_[SlotOf(index)].get();
}

namespace {

// The lowest set bit of i, which is the number of slots that tree node i covers: 12 (binary 1100)
// gives 4.
size_t LowBit(size_t i) { return i & (~i + 1); }

} // namespace

// Adds up the tree nodes that cover the slots before this one. With an entry, a hole and an entry,
// slot 2 reads node 2, which holds 1, so its row is 1.
int TNickStore::RowOf(size_t slot) const
{
    if (holes_ == 0)
        return int(slot);
    int row = 0; // the entries in the slots before it
    for (size_t i = slot; i > 0; i -= LowBit(i))
        row += rowTree_[i];
    return row;
}

// Walks down the tree in halving steps, passing a node only while it holds fewer entries than are
// still wanted. With an entry, a hole and an entry, row 1 wants 2: node 2 holds 1 and is passed,
// node 3 holds the remaining one and is not, so the result is slot 2. The strict comparison is
// what carries the walk over holes. The row must be in range.
size_t TNickStore::SlotOf(int row) const
{
    if (holes_ == 0)
        return size_t(row);
    // The slot after which row + 1 entries have been passed.
    const size_t n = rowTree_.size() - 1;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    size_t pos = 0;
    int left = row + 1;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && rowTree_[pos + step] < left) {
            pos += step;
            left -= rowTree_[pos];
        }
    }
    return pos;
}

void TNickStore::AppendRow()
{
    ++changes_;
    // The new last slot holds an entry: its node sums the nodes below it.
    const size_t i = rowTree_.size();
    int sum = 1;
    for (size_t j = i - 1; j > i - LowBit(i); j -= LowBit(j))
        sum += rowTree_[j];
    rowTree_.push_back(sum);
}

// Takes one off each node whose range includes the slot: with 8 slots, slot 2 changes nodes 3, 4
// and 8.
void TNickStore::DropRow(size_t slot)
{
    ++changes_;
    for (size_t i = slot + 1; i < rowTree_.size(); i += LowBit(i))
        --rowTree_[i];
}

void TNickStore::RebuildRows()
{
    const size_t n = entries_.size();
    rowTree_.assign(n + 1, 0);
    // Going upwards, a node is complete before it is added to its parent, so one pass is enough.
    for (size_t i = 1; i <= n; ++i) {
        if (entries_[i - 1])
            rowTree_[i] += 1;
        if (const size_t parent = i + LowBit(i); parent <= n)
            rowTree_[parent] += rowTree_[i];
    }
}

void TNickStore::Compact()
{
    if (holes_ == 0)
        return;
    // Moves the entries behind a hole forward, so their slot_ values and the tree must be renewed
    // before either is used again.
    std::erase(entries_, nullptr);
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i]->slot_ = i;
    holes_ = 0;
    RebuildRows();
}

// 17 holes in 30 slots trigger a compaction; 17 in 40 do not, and 16 or fewer never do.
void TNickStore::CompactWhenSparse()
{
    // Amortised: a compaction follows at least as many removals as it moves.
    if (holes_ > 16 && holes_ * 2 > entries_.size())
        Compact();
}

void TNickStore::IndexNick(TNickInfo* info)
{
    byNick_.emplace(info->lowerNick_, info);
}

// Several entries can share a nick, so the pointer decides which one goes. Must run while
// lowerNick_ still has the value it was indexed under.
void TNickStore::UnindexNick(TNickInfo* info)
{
    auto [from, to] = byNick_.equal_range(info->lowerNick_);
    for (auto it = from; it != to; ++it)
        if (it->second == info) {
            byNick_.erase(it);
            return;
        }
}

// Compares pointers without reading through info, so it can be asked about an entry that a handler
// has already freed.
bool TNickStore::Listed(const std::string& lowerNick, const TNickInfo* info) const
{
    auto [from, to] = byNick_.equal_range(lowerNick);
    for (auto it = from; it != to; ++it)
        if (it->second == info)
            return true;
    return false;
}

// The index has no list order among equal nicks; slots do, since holes never change the sequence
// of the entries.
TNickInfo* TNickStore::EdgeEntry(const std::string& lowerNick, bool First) const
{
    TNickInfo* found = nullptr;
    auto [from, to] = byNick_.equal_range(lowerNick);
    for (auto it = from; it != to; ++it)
        if (!found || (First ? it->second->slot_ < found->slot_ : it->second->slot_ > found->slot_))
            found = it->second;
    return found;
}

void TNickStore::SetListedText(TNickInfo& info, std::string text)
{
    ++changes_;
    // Both indexes are keyed by the old text, so the entry leaves them before the text changes and
    // returns afterwards.
    UnindexNick(&info);
    IndexText(info.displayText_, -1);
    info.SetDisplayText(std::move(text));
    IndexText(info.displayText_, 1);
    IndexNick(&info);
}

std::string TNickStore::MakeDisplayText(TNickLevel level, std::string_view nick) const
{
    std::string text = useSymbols_ ? NickLevelSymbol(level) : std::string();
    // The old prefix goes before the new one is put on: "+bob" raised to nlOp shows "@bob" with
    // symbols, "bob" without.
    text += StripLevelChar(nick);
    return text;
}

void TNickStore::ApplyLevelImage(TNickInfo& info) const
{
    // Without nick images, the entry keeps the ImageIndex its creator gave it.
    if (!useNickImages_)
        return;
    switch (info.level_) {
    case nlOwner:
    case nlOp: info.ImageIndex = nickImages_.OpImageIndex; break;
    case nlSubOp: info.ImageIndex = nickImages_.SubOpImageIndex; break;
    case nlVoice: info.ImageIndex = nickImages_.VoiceImageIndex; break;
    case nlNormal: info.ImageIndex = nickImages_.NormalImageIndex; break;
    default: break;
    }
}

// Counts how many entries show a text, ignoring case, so removing one of two equal texts leaves
// the other findable. The key goes when its count reaches zero.
void TNickStore::IndexText(const std::string& displayText, int delta)
{
    const std::string key = rtl::LowerCase(displayText);
    auto it = textIndex_.find(key);
    if (it == textIndex_.end()) {
        if (delta > 0)
            textIndex_.emplace(key, delta);
        return;
    }
    it->second += delta;
    if (it->second <= 0)
        textIndex_.erase(it);
}

void TNickStore::CountLevel(TNickLevel level, int delta)
{
    // Levels beyond nlNormal are not counted, which also keeps them from indexing levelCount_.
    if (level <= nlNormal)
        levelCount_[level] += delta;
}

// Returns null when the bare nick is empty or already among the displayed texts. OnAddNick is
// called in that case too, with a null entry. The new entry goes last whatever its key; Resort()
// puts it in order.
TNickInfo* TNickStore::AddNick(const std::string& Nick, const std::string& Host, int ImageIndex,
                               TColor TextColor, TColor BackColor, TNickLevel Level, int Data)
{
    const std::string bare = StripLevelChar(Nick);
    TNickInfo* added = nullptr;
    if (!bare.empty() && textIndex_.find(rtl::LowerCase(bare)) == textIndex_.end()) {
        auto info = std::make_unique<TNickInfo>();
        info->ImageIndex = ImageIndex;
        info->TextColor = TextColor;
        info->BackColor = BackColor;
        info->Host = Host;
        info->level_ = Level;
        info->Data = Data;
        info->SetSortKey(SortDigit(Level) + SortMarker(Nick) + rtl::LowerCase(Nick));
        info->SetDisplayText(MakeDisplayText(Level, Nick));
        ApplyLevelImage(*info);
        info->Selected = false;
        added = info.get();
        const int row = Count();
        if (view_)
            view_->BeginInsert(row);
        // Slots include holes: with 5 entries and 2 holes the new one gets slot 7 but row 5.
        added->slot_ = entries_.size();
        // Appended in order only behind a smaller (or equal) key.
        ordered_ = ordered_ && (entries_.empty() || (entries_.back() && !(added->foldedKey_ < entries_.back()->foldedKey_)));
        // ordered_ had to be worked out before this, while back() was still the previous entry. A
        // hole at the back clears the flag, and the next sort then checks the order itself.
        entries_.push_back(std::move(info));
        AppendRow();
        if (view_)
            view_->EndInsert();
        IndexText(added->displayText_, 1);
        IndexNick(added);
        CountLevel(Level, 1);
        Repaint();
    }
    RestoreSelection();
    if (view_ && view_->OnAddNick)
        view_->OnAddNick(view_, added, Count(), levelCount_);
    return added;
}

void TNickStore::RemoveNick(const std::string& Nick)
{
    SaveSelection();
    // Every entry of exactly that nick, from the last.
    const std::string key = rtl::LowerCase(Nick);
    std::vector<TNickInfo*> matches;
    auto [from, to] = byNick_.equal_range(key);
    // The index ignores case but this comparison does not: removing "bob" leaves "Bob" listed.
    for (auto it = from; it != to; ++it)
        if (it->second->GetNick() == Nick)
            matches.push_back(it->second);
    std::sort(matches.begin(), matches.end(), [](const TNickInfo* a, const TNickInfo* b) { return a->slot_ > b->slot_; });
    for (TNickInfo* info : matches) {
        if (!Listed(key, info))
            continue; // a handler removed it
        // The handler gets the count as it will be after the removal, while levelCount_ still
        // includes the entry.
        if (view_ && view_->OnRemoveNick)
            view_->OnRemoveNick(view_, info, Count() - 1, levelCount_);
        // The handler may have changed the list.
        if (!Listed(key, info))
            continue;
        // Read only after the handler, which may have moved entries. The row must also be taken
        // before DropRow() changes the tree.
        const size_t slot = info->slot_;
        const int row = RowOf(slot);
        IndexText(info->displayText_, -1);
        CountLevel(info->level_, -1);
        UnindexNick(info);
        if (caret_ == info)
            caret_ = nullptr;
        if (view_)
            view_->BeginRemove(row);
        // Leaves a null in the slot and keeps the entry alive until the view has finished the
        // removal.
        std::unique_ptr<TNickInfo> gone = std::move(entries_[slot]);
        ++holes_;
        DropRow(slot);
        if (view_)
            view_->EndRemove();
        gone.reset();
        Repaint();
        RestoreSelection();
    }
    // Left until the loop is done, so a batch of removals causes at most one compaction here.
    CompactWhenSparse();
}

void TNickStore::SetNickLevel(const std::string& Nick, TNickLevel Level)
{
    TNickInfo* info = FindNick(Nick);
    if (!info)
        return;
    BeginUpdate();
    const TNickLevel oldLevel = info->level_;
    // The text is rebuilt from the argument, so the entry takes over the caller's spelling of the
    // nick.
    SetListedText(*info, MakeDisplayText(Level, Nick));
    // Only the level digit in front is exchanged; the marker and nick part of the key stay as they
    // were.
    const std::string rest = info->sortKey_.empty() ? std::string() : info->sortKey_.substr(1);
    info->SetSortKey(SortDigit(Level) + rest);
    CountLevel(oldLevel, -1);
    info->level_ = Level;
    CountLevel(Level, 1);
    ApplyLevelImage(*info);
    SortAndRebuild(info);
    EndUpdate();
    // info is still valid here: sorting moves the owning pointers, not the entries themselves.
    if (view_ && view_->OnChangeNickLevel)
        view_->OnChangeNickLevel(view_, info, levelCount_, oldLevel, Level);
}

TNickLevel TNickStore::GetNickLevel(const std::string& Nick) const
{
    TNickInfo* info = FindNick(Nick);
    // An unknown nick also reads as nlNormal, so this cannot tell whether a nick is listed.
    return info ? info->level_ : nlNormal;
}

void TNickStore::ChangeNick(int Index, const std::string& NewNick)
{
    TNickInfo* info = Nick(Index);
    if (!info)
        return;
    // Copied because SetListedText() overwrites the text that OnChangeNick is to receive as the
    // old one.
    const std::string oldText = info->displayText_;
    const TNickLevel level = info->level_;
    SetListedText(*info, MakeDisplayText(level, NewNick));
    info->SetSortKey(SortDigit(level) + SortMarker(NewNick) + StripLevelChar(NewNick));
    // Has to come before the sort, while Index is still the row of this entry.
    if (view_)
        view_->RowChanged(Index);
    SortAndRebuild(info);
    Repaint();
    RestoreSelection();
    if (view_ && view_->OnChangeNick)
        view_->OnChangeNick(view_, info, info->displayText_, oldText);
}

// Colours are no part of the sort key, so the row stays where it is and nothing is sorted.
void TNickStore::SetNickColors(int Index, TColor TextColor, TColor BackColor)
{
    TNickInfo* info = Nick(Index);
    if (!info)
        return;
    BeginUpdate();
    info->TextColor = TextColor;
    info->BackColor = BackColor;
    if (view_)
        view_->RowChanged(Index);
    EndUpdate();
    Repaint();
}

void TNickStore::ClearNicks()
{
    ++changes_;
    if (view_)
        view_->BeginReset();
    entries_.clear();
    holes_ = 0;
    ordered_ = true;
    // Leaves only the unused node 0, which AppendRow() needs to number the next node 1.
    rowTree_.assign(1, 0);
    caret_ = nullptr;
    if (view_)
        view_->EndReset();
    // Fresh indexes: clearing would sweep every bucket the longest list
    // ever needed.
    decltype(textIndex_)().swap(textIndex_);
    decltype(byNick_)().swap(byNick_);
    levelCount_ = {};
    selectionInSync_ = true;
}

// Null means that no single entry is known to have moved, so the whole list is put in order.
void TNickStore::Resort()
{
    SortAndRebuild(nullptr);
}

void TNickStore::SortAndRebuild(const TNickInfo* changed)
{
    ++changes_;
    // The reset below can lose the scroll position, so it is noted first and set again at the end.
    const int top = view_ ? view_->TopIndex() : 0;
    // Must come first: the comparison reads through each pointer, and from here on a slot equals
    // its index in entries_.
    Compact();
    // By sort key without regard to case, stable; entries with equal keys
    // keep their order.
    const auto less = [](const std::unique_ptr<TNickInfo>& a, const std::unique_ptr<TNickInfo>& b) {
        return a->foldedKey_ < b->foldedKey_;
    };
    bool sorted = false;
    if (changed) {
        // A level change or rename moves one entry: when the others are in
        // order, it alone goes to its place (where a full stable sort puts it).
        auto it = changed->slot_ < entries_.size() && entries_[changed->slot_].get() == changed
                      ? entries_.begin() + std::ptrdiff_t(changed->slot_)
                      : entries_.end();
        if (it != entries_.end()) {
            const size_t from = size_t(it - entries_.begin());
            std::unique_ptr<TNickInfo> moving = std::move(*it);
            entries_.erase(it);
            // The others were in order before its key changed.
            if (ordered_ || std::is_sorted(entries_.begin(), entries_.end(), less)) {
                const auto lower = std::lower_bound(entries_.begin(), entries_.end(), moving, less);
                const auto upper = std::upper_bound(lower, entries_.end(), moving, less);
                // Among equal keys the entry lands where a stable sort would leave it. If its
                // equals span positions 2 to 4, coming from 1 puts it at 2, from 6 at 4, and from
                // 3 it stays at 3.
                const size_t at = std::clamp(from, size_t(lower - entries_.begin()), size_t(upper - entries_.begin()));
                entries_.insert(entries_.begin() + std::ptrdiff_t(at), std::move(moving));
                // Only the entries between its old and new place moved.
                for (size_t i = std::min(from, at), last = std::max(from, at); i <= last; ++i)
                    entries_[i]->slot_ = i;
                sorted = true;
            } else {
                // The others are out of order too, so the entry returns to its old place and the
                // full sort below sees the original sequence of equal keys.
                entries_.insert(entries_.begin() + std::ptrdiff_t(from), std::move(moving));
            }
        }
    }
    if (!sorted) {
        if (!ordered_ && !std::is_sorted(entries_.begin(), entries_.end(), less))
            std::stable_sort(entries_.begin(), entries_.end(), less);
        for (size_t i = 0; i < entries_.size(); ++i)
            entries_[i]->slot_ = i;
    }
    ordered_ = true;
    BeginUpdate();
    // The items are built anew: their selection is gone until it is restored
    // (the saved one stays), and so is the current item.
    if (view_) {
        view_->BeginReset();
        view_->EndReset();
        selectionInSync_ = false;
    }
    caret_ = nullptr;
    EndUpdate();
    if (top > 0 && view_)
        view_->SetTopIndex(top);
}

void TNickStore::BeginUpdate()
{
    // Calls may nest; only the outermost one switches the view's drawing off, and the matching
    // EndUpdate() switches it on again.
    if (updateCount_++ == 0 && view_)
        view_->viewport()->setUpdatesEnabled(false);
}

void TNickStore::EndUpdate()
{
    // An EndUpdate() without a matching BeginUpdate() is ignored, so the counter cannot drop below
    // zero.
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0) {
        if (view_) {
            view_->viewport()->setUpdatesEnabled(true);
            view_->Repaint();
        }
    }
}

TNickInfo* TNickStore::FindNick(const std::string& Nick) const
{
    if (Nick.empty())
        return nullptr;
    // Accepts a nick with its symbol, so "@bob" finds "bob"; of several entries, the first in the
    // list is returned.
    return EdgeEntry(rtl::LowerCase(StripNickSymbol(Nick)), true);
}

int TNickStore::IndexOfNick(const std::string& Nick) const
{
    // Gives the last entry of that nick, where NickIndex() gives the first. Neither strips a
    // symbol, and both return -1 when nothing matches.
    const TNickInfo* info = EdgeEntry(rtl::LowerCase(Nick), false);
    return info ? RowOf(info->slot_) : -1;
}

int TNickStore::NickIndex(const std::string& Nick) const
{
    const TNickInfo* info = EdgeEntry(rtl::LowerCase(Nick), true);
    return info ? RowOf(info->slot_) : -1;
}

void TNickStore::SelectNick(const std::string& Nick)
{
    const int index = NickIndex(Nick);
    if (view_) {
        view_->SelectRow(index);
        return;
    }
    // Without a view, the entries' own Selected flags and caret_ hold the selection. A nick that
    // is not listed only clears the flags.
    for (const auto& e : entries_)
        if (e)
            e->Selected = false;
    if (TNickInfo* info = this->Nick(index)) {
        info->Selected = true;
        caret_ = info;
    }
}

// Searches from StartIndex to the end, then again from the top: with 5 rows and a start of 3, rows
// 3 and 4 come before 0, 1 and 2. A start beyond the end goes straight to the top, and an empty
// prefix matches the first entry reached.
int TNickStore::FindNickStarting(const std::string& Prefix, int StartIndex) const
{
    const int start = std::max(StartIndex, 0);
    const auto matches = [&](const TNickInfo* e) {
        if (!e)
            return false;
        const std::string nick = e->GetNick();
        return nick.size() >= Prefix.size() && rtl::SameText(std::string_view(nick).substr(0, Prefix.size()), Prefix);
    };
    const size_t first = start < Count() ? SlotOf(start) : entries_.size();
    for (size_t slot = first; slot < entries_.size(); ++slot)
        if (matches(entries_[slot].get()))
            return RowOf(slot);
    for (size_t slot = 0; slot < entries_.size(); ++slot)
        if (matches(entries_[slot].get()))
            return RowOf(slot);
    return -1;
}


bool TNickStore::ItemSelected(int Index) const
{
    if (Index < 0 || Index >= Count())
        return false;
    // An attached view is the authority on the selection; the flag in the entry answers only
    // without one.
    return view_ ? view_->RowSelected(Index) : Nick(Index)->Selected;
}

int TNickStore::ItemIndex() const
{
    if (view_)
        return view_->CurrentRow();
    return caret_ ? RowOf(caret_->slot_) : -1;
}

void TNickStore::SetColor(TColor color)
{
    color_ = color;
    if (view_) {
        view_->UpdatePalette();
        Repaint();
    }
}

void TNickStore::SetDefaultTextColour(TColor color)
{
    defaultTextColour_ = color;
    if (view_) {
        view_->UpdatePalette();
        Repaint();
    }
}

void TNickStore::Repaint()
{
    // Skipped during an update, because the outermost EndUpdate() repaints once for all changes.
    if (view_ && updateCount_ == 0)
        view_->Repaint();
}

void TNickStore::SaveSelection()
{
    if (view_)
        view_->SaveSelection();
}

void TNickStore::RestoreSelection()
{
    if (view_)
        view_->RestoreSelection();
}

TNickStore::~TNickStore()
{
    // Runs before the members are destroyed, so the entries still exist while the view detaches.
    if (view_)
        view_->Detach();
}
