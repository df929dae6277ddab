#include "ui/KNickList.h"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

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
    return char('0' + std::min<int>(level, 5));
}

bool IsNickSymbol(char c)
{
    return c == '.' || c == '@' || c == '%' || c == '+';
}

} // namespace

std::string TKNickList::StripNickSymbol(std::string_view nick)
{
    if (rtl::Trim(nick).empty())
        return std::string(nick);
    if (IsNickSymbol(nick[0]))
        nick.remove_prefix(1);
    return std::string(nick);
}

std::string TKNickList::StripLevelChar(std::string_view nick)
{
    if (!nick.empty() && (IsNickSymbol(nick[0]) || (nick[0] >= '0' && nick[0] <= '5')))
        nick.remove_prefix(1);
    return std::string(nick);
}

std::string TKNickList::NickLevelSymbol(TNickLevel level)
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
    return TKNickList::StripNickSymbol(displayText_);
}

void TNickInfo::SetSortKey(std::string key)
{
    sortKey_ = std::move(key);
    foldedKey_ = rtl::UpperCase(sortKey_);
}

void TNickInfo::SetDisplayText(std::string text)
{
    displayText_ = std::move(text);
    lowerNick_ = rtl::LowerCase(GetNick());
}

namespace nicklist_detail {

// The items: one row per entry, in the entries' order.
class TNickModel : public QAbstractListModel {
public:
    explicit TNickModel(TKNickList* list) : QAbstractListModel(list), list_(list) {}

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : list_->Count();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        TNickInfo* info = list_->Nick(index.row());
        if (!info)
            return {};
        if (role == Qt::DisplayRole)
            return rtl::ToQString(info->DisplayText());
        return {};
    }

    void BeginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int row)
    {
        const QModelIndex i = index(row);
        emit dataChanged(i, i);
    }

private:
    TKNickList* list_;
};

// Draws each item in its entry's colours; the highlight colours stand for
// selected items.
class TNickDelegate : public QStyledItemDelegate {
public:
    explicit TNickDelegate(TKNickList* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        TNickInfo* info = list_->Nick(index.row());
        if (!info) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QColor text;
        QColor back;
        if (option.state & QStyle::State_Selected) {
            text = option.palette.color(QPalette::Active, QPalette::HighlightedText);
            back = option.palette.color(QPalette::Active, QPalette::Highlight);
        } else {
            text = platform::ColorToQColor(info->TextColor == -1 ? list_->DefaultTextColour() : info->TextColor);
            back = platform::ColorToQColor(info->BackColor == -1 ? list_->Color() : info->BackColor);
        }
        painter->save();
        painter->fillRect(option.rect, back);
        painter->setPen(text);
        painter->setFont(list_->font());
        QRect r = option.rect;
        r.setLeft(r.left() + list_->IndentTextLeft());
        painter->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          rtl::ToQString(info->DisplayText()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(list_->viewport()->width(), list_->ItemHeight());
    }

private:
    TKNickList* list_;
};

} // namespace nicklist_detail

using nicklist_detail::TNickDelegate;
using nicklist_detail::TNickModel;

TKNickList::TKNickList(QWidget* parent)
    : QListView(parent), model_(new TNickModel(this))
{
    setModel(model_);
    setItemDelegate(new TNickDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection&, const QItemSelection&) { SelectionChanged(); });
    hintFont_ = font();
    UpdateItemHeight();
    UpdatePalette();
}

TKNickList::~TKNickList()
{
    // The model asks for entries while it goes; leave it nothing to ask for.
    model_->BeginReset();
    entries_.clear();
    model_->EndReset();
}

TNickInfo* TKNickList::Nick(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return entries_[SlotOf(index)].get();
}

namespace {

size_t LowBit(size_t i) { return i & (~i + 1); }

} // namespace

int TKNickList::RowOf(size_t slot) const
{
    if (holes_ == 0)
        return int(slot);
    int row = 0; // the entries in the slots before it
    for (size_t i = slot; i > 0; i -= LowBit(i))
        row += rowTree_[i];
    return row;
}

size_t TKNickList::SlotOf(int row) const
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

void TKNickList::AppendRow()
{
    ++changes_;
    // The new last slot holds an entry: its node sums the nodes below it.
    const size_t i = rowTree_.size();
    int sum = 1;
    for (size_t j = i - 1; j > i - LowBit(i); j -= LowBit(j))
        sum += rowTree_[j];
    rowTree_.push_back(sum);
}

void TKNickList::DropRow(size_t slot)
{
    ++changes_;
    for (size_t i = slot + 1; i < rowTree_.size(); i += LowBit(i))
        --rowTree_[i];
}

void TKNickList::RebuildRows()
{
    const size_t n = entries_.size();
    rowTree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        if (entries_[i - 1])
            rowTree_[i] += 1;
        if (const size_t parent = i + LowBit(i); parent <= n)
            rowTree_[parent] += rowTree_[i];
    }
}

void TKNickList::Compact()
{
    if (holes_ == 0)
        return;
    std::erase(entries_, nullptr);
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i]->slot_ = i;
    holes_ = 0;
    RebuildRows();
}

void TKNickList::CompactWhenSparse()
{
    // Amortised: a compaction follows at least as many removals as it moves.
    if (holes_ > 16 && holes_ * 2 > entries_.size())
        Compact();
}

void TKNickList::IndexNick(TNickInfo* info)
{
    byNick_.emplace(info->lowerNick_, info);
}

void TKNickList::UnindexNick(TNickInfo* info)
{
    auto [from, to] = byNick_.equal_range(info->lowerNick_);
    for (auto it = from; it != to; ++it)
        if (it->second == info) {
            byNick_.erase(it);
            return;
        }
}

bool TKNickList::Listed(const std::string& lowerNick, const TNickInfo* info) const
{
    auto [from, to] = byNick_.equal_range(lowerNick);
    for (auto it = from; it != to; ++it)
        if (it->second == info)
            return true;
    return false;
}

TNickInfo* TKNickList::EdgeEntry(const std::string& lowerNick, bool First) const
{
    TNickInfo* found = nullptr;
    auto [from, to] = byNick_.equal_range(lowerNick);
    for (auto it = from; it != to; ++it)
        if (!found || (First ? it->second->slot_ < found->slot_ : it->second->slot_ > found->slot_))
            found = it->second;
    return found;
}

void TKNickList::SetListedText(TNickInfo& info, std::string text)
{
    ++changes_;
    UnindexNick(&info);
    IndexText(info.displayText_, -1);
    info.SetDisplayText(std::move(text));
    IndexText(info.displayText_, 1);
    IndexNick(&info);
}

std::string TKNickList::MakeDisplayText(TNickLevel level, std::string_view nick) const
{
    std::string text = useSymbols_ ? NickLevelSymbol(level) : std::string();
    text += StripLevelChar(nick);
    return text;
}

void TKNickList::ApplyLevelImage(TNickInfo& info) const
{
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

void TKNickList::IndexText(const std::string& displayText, int delta)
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

void TKNickList::CountLevel(TNickLevel level, int delta)
{
    if (level <= nlNormal)
        levelCount_[level] += delta;
}

TNickInfo* TKNickList::AddNick(const std::string& Nick, const std::string& Host, int ImageIndex,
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
        model_->BeginInsert(row);
        added->slot_ = entries_.size();
        // Appended in order only behind a smaller (or equal) key.
        ordered_ = ordered_ && (entries_.empty() || (entries_.back() && !(added->foldedKey_ < entries_.back()->foldedKey_)));
        entries_.push_back(std::move(info));
        AppendRow();
        model_->EndInsert();
        IndexText(added->displayText_, 1);
        IndexNick(added);
        CountLevel(Level, 1);
        Repaint();
    }
    RestoreSelection();
    if (OnAddNick)
        OnAddNick(this, added, Count(), levelCount_);
    return added;
}

void TKNickList::RemoveNick(const std::string& Nick)
{
    SaveSelection();
    // Every entry of exactly that nick, from the last.
    const std::string key = rtl::LowerCase(Nick);
    std::vector<TNickInfo*> matches;
    auto [from, to] = byNick_.equal_range(key);
    for (auto it = from; it != to; ++it)
        if (it->second->GetNick() == Nick)
            matches.push_back(it->second);
    std::sort(matches.begin(), matches.end(), [](const TNickInfo* a, const TNickInfo* b) { return a->slot_ > b->slot_; });
    for (TNickInfo* info : matches) {
        if (!Listed(key, info))
            continue; // a handler removed it
        if (OnRemoveNick)
            OnRemoveNick(this, info, Count() - 1, levelCount_);
        // The handler may have changed the list.
        if (!Listed(key, info))
            continue;
        const size_t slot = info->slot_;
        const int row = RowOf(slot);
        IndexText(info->displayText_, -1);
        CountLevel(info->level_, -1);
        UnindexNick(info);
        restoringSelection_ = true;
        model_->BeginRemove(row);
        std::unique_ptr<TNickInfo> gone = std::move(entries_[slot]);
        ++holes_;
        DropRow(slot);
        model_->EndRemove();
        restoringSelection_ = false;
        gone.reset();
        Repaint();
        RestoreSelection();
    }
    CompactWhenSparse();
}

void TKNickList::SetNickLevel(const std::string& Nick, TNickLevel Level)
{
    TNickInfo* info = FindNick(Nick);
    if (!info)
        return;
    BeginUpdate();
    const TNickLevel oldLevel = info->level_;
    SetListedText(*info, MakeDisplayText(Level, Nick));
    const std::string rest = info->sortKey_.empty() ? std::string() : info->sortKey_.substr(1);
    info->SetSortKey(SortDigit(Level) + rest);
    CountLevel(oldLevel, -1);
    info->level_ = Level;
    CountLevel(Level, 1);
    ApplyLevelImage(*info);
    SortAndRebuild(info);
    EndUpdate();
    if (OnChangeNickLevel)
        OnChangeNickLevel(this, info, levelCount_, oldLevel, Level);
}

TNickLevel TKNickList::GetNickLevel(const std::string& Nick) const
{
    TNickInfo* info = FindNick(Nick);
    return info ? info->level_ : nlNormal;
}

void TKNickList::ChangeNick(int Index, const std::string& NewNick)
{
    TNickInfo* info = Nick(Index);
    if (!info)
        return;
    const std::string oldText = info->displayText_;
    const TNickLevel level = info->level_;
    SetListedText(*info, MakeDisplayText(level, NewNick));
    info->SetSortKey(SortDigit(level) + SortMarker(NewNick) + StripLevelChar(NewNick));
    model_->RowChanged(Index);
    SortAndRebuild(info);
    Repaint();
    RestoreSelection();
    if (OnChangeNick)
        OnChangeNick(this, info, info->displayText_, oldText);
}

void TKNickList::SetNickColors(int Index, TColor TextColor, TColor BackColor)
{
    TNickInfo* info = Nick(Index);
    if (!info)
        return;
    BeginUpdate();
    info->TextColor = TextColor;
    info->BackColor = BackColor;
    model_->RowChanged(Index);
    EndUpdate();
    Repaint();
}

void TKNickList::ClearNicks()
{
    ++changes_;
    model_->BeginReset();
    entries_.clear();
    holes_ = 0;
    ordered_ = true;
    rowTree_.assign(1, 0);
    model_->EndReset();
    // Fresh indexes: clearing would sweep every bucket the longest list
    // ever needed.
    decltype(textIndex_)().swap(textIndex_);
    decltype(byNick_)().swap(byNick_);
    levelCount_ = {};
    selectionInSync_ = true;
}

void TKNickList::Resort()
{
    SortAndRebuild(nullptr);
}

void TKNickList::SortAndRebuild(const TNickInfo* changed)
{
    ++changes_;
    const int top = TopIndex();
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
                const size_t at = std::clamp(from, size_t(lower - entries_.begin()), size_t(upper - entries_.begin()));
                entries_.insert(entries_.begin() + std::ptrdiff_t(at), std::move(moving));
                // Only the entries between its old and new place moved.
                for (size_t i = std::min(from, at), last = std::max(from, at); i <= last; ++i)
                    entries_[i]->slot_ = i;
                sorted = true;
            } else {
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
    // The items are built anew: their selection is gone until it is restored.
    model_->BeginReset();
    model_->EndReset();
    selectionInSync_ = false;
    EndUpdate();
    if (top > 0)
        SetTopIndex(top);
}

void TKNickList::BeginUpdate()
{
    if (updateCount_++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TKNickList::EndUpdate()
{
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0) {
        viewport()->setUpdatesEnabled(true);
        Repaint();
    }
}

TNickInfo* TKNickList::FindNick(const std::string& Nick) const
{
    if (Nick.empty())
        return nullptr;
    return EdgeEntry(rtl::LowerCase(StripNickSymbol(Nick)), true);
}

int TKNickList::IndexOfNick(const std::string& Nick) const
{
    const TNickInfo* info = EdgeEntry(rtl::LowerCase(Nick), false);
    return info ? RowOf(info->slot_) : -1;
}

int TKNickList::NickIndex(const std::string& Nick) const
{
    const TNickInfo* info = EdgeEntry(rtl::LowerCase(Nick), true);
    return info ? RowOf(info->slot_) : -1;
}

void TKNickList::SelectNick(const std::string& Nick)
{
    const int index = NickIndex(Nick);
    QItemSelectionModel* sel = selectionModel();
    if (index < 0) {
        sel->clearSelection();
        return;
    }
    const QModelIndex mi = model_->index(index);
    sel->select(mi, QItemSelectionModel::ClearAndSelect);
    sel->setCurrentIndex(mi, QItemSelectionModel::NoUpdate);
}

int TKNickList::FindNickStarting(const std::string& Prefix, int StartIndex) const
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

bool TKNickList::ItemSelected(int Index) const
{
    if (Index < 0 || Index >= Count())
        return false;
    return selectionModel()->isSelected(model_->index(Index));
}

int TKNickList::ItemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TKNickList::TopIndex() const
{
    return Count() == 0 ? 0 : verticalScrollBar()->value();
}

void TKNickList::SetTopIndex(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    doItemsLayout();
    verticalScrollBar()->setValue(Index);
}

void TKNickList::SaveSelection()
{
    if (selectionInSync_)
        return;
    for (const auto& e : entries_)
        if (e)
            e->Selected = false;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (TNickInfo* info = Nick(row))
                info->Selected = true;
    selectionInSync_ = true;
}

void TKNickList::RestoreSelection()
{
    if (selectionInSync_)
        return;
    QItemSelection selection;
    int runStart = -1;
    size_t slot = 0;
    for (int i = 0; i <= Count(); ++i, ++slot) {
        while (slot < entries_.size() && !entries_[slot])
            ++slot;
        const bool selected = i < Count() && entries_[slot]->Selected;
        if (selected && runStart < 0)
            runStart = i;
        if (!selected && runStart >= 0) {
            selection.select(model_->index(runStart), model_->index(i - 1));
            runStart = -1;
        }
    }
    restoringSelection_ = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    restoringSelection_ = false;
    selectionInSync_ = true;
}

void TKNickList::SelectionChanged()
{
    if (!restoringSelection_)
        selectionInSync_ = false;
}

void TKNickList::Repaint()
{
    if (updateCount_ == 0)
        viewport()->update();
}

void TKNickList::SetColor(TColor color)
{
    color_ = color;
    UpdatePalette();
    Repaint();
}

void TKNickList::SetDefaultTextColour(TColor color)
{
    defaultTextColour_ = color;
    UpdatePalette();
    Repaint();
}

void TKNickList::SetIndentTextLeft(int indent)
{
    indentTextLeft_ = indent;
    Repaint();
}

void TKNickList::UpdatePalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, platform::ColorToQColor(color_));
    pal.setColor(QPalette::Text, platform::ColorToQColor(defaultTextColour_));
    setPalette(pal);
}

void TKNickList::UpdateItemHeight()
{
    itemHeight_ = QFontMetrics(font()).height() + 1;
    // Uniform item sizes are cached: lay the items out again.
    scheduleDelayedItemsLayout();
}

void TKNickList::mousePressEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        if (event->button() == Qt::RightButton) {
            const QModelIndex index = indexAt(event->position().toPoint());
            if (index.isValid() && !selectionModel()->isSelected(index))
                if (TNickInfo* info = Nick(index.row()))
                    SelectNick(info->GetNick());
        }
        QListView::mousePressEvent(event);
    });
}

void TKNickList::mouseReleaseEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        QListView::mouseReleaseEvent(event);
        SaveSelection();
        if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) {
            const int index = ItemIndex();
            if (OnMouseItemClicked)
                OnMouseItemClicked(this, index, Nick(index));
        }
    });
}

void TKNickList::keyReleaseEvent(QKeyEvent* event)
{
    rtl::Application.Guard([&] {
        QListView::keyReleaseEvent(event);
        SaveSelection();
    });
}

void TKNickList::leaveEvent(QEvent* event)
{
    rtl::Application.Guard([&] {
        QListView::leaveEvent(event);
        if (OnMouseOut)
            OnMouseOut(this);
    });
}

void TKNickList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateItemHeight();
}

void TKNickList::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKNickList::dragMoveEvent(QDragMoveEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKNickList::dropEvent(QDropEvent* event)
{
    rtl::Application.Guard([&] {
        if (!OnDropFiles || !event->mimeData()->hasUrls()) {
            event->ignore();
            return;
        }
        rtl::TStringList files;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                files.Add(rtl::FromQString(url.toLocalFile()));
        event->acceptProposedAction();
        const QPoint pos = viewport()->mapTo(this, event->position().toPoint());
        OnDropFiles(this, pos, files);
    });
}
