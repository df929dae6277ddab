/*
 * Shows a nick store's entries in a Qt list view and keeps the selection on screen in step with
 * the Selected flags of the entries. The model turns rows into entries for Qt, and the delegate
 * paints them. A store has one view at a time: attaching a second view detaches the first, which
 * saves its selection and caret in the store for the next one to restore. The store's
 * selectionInSync_ tells whether the flags match the screen; a selection change by the user clears
 * it and SaveSelection sets it again.
 */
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
            // The Active group is asked for by name, so selected items keep their colours when the
            // list loses the focus.
            text = option.palette.color(QPalette::Active, QPalette::HighlightedText);
            back = option.palette.color(QPalette::Active, QPalette::Highlight);
        } else {
            // -1 in an entry means no colour of its own. The list's default is looked up at each
            // paint, so a new default reaches such entries without touching them.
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
        // With uniform item sizes the view takes one item's size for all of them, so this must not
        // depend on the entry.
        return QSize(list_->viewport()->width(), list_->ItemHeight());
    }

private:
    TKNickList* list_;
};

} // namespace nicklist_detail

using nicklist_detail::TNickDelegate;
using nicklist_detail::TNickModel;

// The store must exist before the other constructor runs, since that one attaches to it. So it is
// made here and handed over to ownStore_ once store_ points at it.
TKNickList::TKNickList(QWidget* parent) : TKNickList(*new TNickStore, parent)
{
    ownStore_.reset(store_);
}

TKNickList::TKNickList(TNickStore& Store, QWidget* parent)
    : QListView(parent), store_(&Store), model_(new TNickModel(this))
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
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection&, const QItemSelection&) { SelectionChanged(); });
    hintFont_ = font();
    UpdateItemHeight();
    UpdatePalette();
    Attach();
}

void TKNickList::Attach()
{
    // The former view must go first: its Detach writes its selection and caret into the store, and
    // both are read below.
    if (store_->view_)
        store_->view_->Detach();
    store_->view_ = this;
    if (store_->updateCount_ > 0)
        viewport()->setUpdatesEnabled(false);
    // The rows are there already: take over the saved selection and caret.
    const TNickInfo* caret = store_->caret_;
    // The caret is handed over once. Clearing the sync flag makes RestoreSelection read the
    // entries' flags instead of returning at once.
    store_->caret_ = nullptr;
    store_->selectionInSync_ = false;
    RestoreSelection();
    if (caret)
        selectionModel()->setCurrentIndex(model_->index(store_->RowOf(store_->SlotOfEntry(caret))), QItemSelectionModel::NoUpdate);
}

void TKNickList::Detach()
{
    // The order matters: selection and caret are taken while the rows still belong to the old
    // store, because EndReset makes Qt drop both.
    SaveSelection();
    model_->BeginReset();
    if (store_->view_ == this) {
        store_->view_ = nullptr;
        store_->caret_ = store_->Nick(CurrentRow());
    }
    // A list that was given its store gets an empty one here, so that store_ still points at
    // something after the reset.
    if (!ownStore_) {
        ownStore_ = std::make_unique<TNickStore>();
        ownStore_->view_ = this;
    }
    store_ = ownStore_.get();
    model_->EndReset();
}

TKNickList::~TKNickList()
{
    if (store_ != ownStore_.get())
        Detach();
    // The model asks for entries while it goes; leave it nothing to ask for.
    model_->BeginReset();
    // The view is unhooked before the entries go, so the store no longer holds a pointer to a
    // half-destroyed list.
    store_->view_ = nullptr;
    store_->ClearNicks();
    model_->EndReset();
}

void TKNickList::BeginInsert(int Row) { model_->BeginInsert(Row); }
void TKNickList::EndInsert() { model_->EndInsert(); }

void TKNickList::BeginRemove(int Row)
{
    // Qt reports a selection change when a selected row goes. The entry goes with its row, so the
    // other entries' flags still hold and the report must not mark them stale.
    restoringSelection_ = true;
    model_->BeginRemove(Row);
}

void TKNickList::EndRemove()
{
    model_->EndRemove();
    restoringSelection_ = false;
}

void TKNickList::BeginReset() { model_->BeginReset(); }
void TKNickList::EndReset() { model_->EndReset(); }
void TKNickList::RowChanged(int Row) { model_->RowChanged(Row); }

void TKNickList::SelectRow(int Row)
{
    QItemSelectionModel* sel = selectionModel();
    if (Row < 0) {
        sel->clearSelection();
        return;
    }
    const QModelIndex mi = model_->index(Row);
    sel->select(mi, QItemSelectionModel::ClearAndSelect);
    sel->setCurrentIndex(mi, QItemSelectionModel::NoUpdate);
}

bool TKNickList::RowSelected(int Row) const
{
    return selectionModel()->isSelected(model_->index(Row));
}

int TKNickList::CurrentRow() const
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
    // Layout may be pending after rows were added, and the bar would cut the value to its old
    // range. Rows on the last page cannot come to the top: of 100 rows with 20 in view, asking for
    // 95 stops at 80.
    doItemsLayout();
    verticalScrollBar()->setValue(Index);
}

void TKNickList::SaveSelection()
{
    if (store_->selectionInSync_)
        return;
    // Cleared first, so that entries deselected since the last save lose their flag. Slots may be
    // empty.
    for (const auto& e : store_->entries_)
        if (e)
            e->Selected = false;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (TNickInfo* info = Nick(row))
                info->Selected = true;
    store_->selectionInSync_ = true;
}

void TKNickList::RestoreSelection()
{
    if (store_->selectionInSync_)
        return;
    const auto& entries = store_->entries_;
    QItemSelection selection;
    int runStart = -1;
    size_t slot = 0;
    // Rows count the entries, while slots may have gaps: with slots A, empty, B, row 1 is slot 2.
    // The loop runs one step past the last row so that a run reaching the end is closed too: rows
    // 0, 1 and 3 of 4 give the ranges 0 to 1 and 3 to 3, the latter added at i = 4.
    for (int i = 0; i <= Count(); ++i, ++slot) {
        while (slot < entries.size() && !entries[slot])
            ++slot;
        const bool selected = i < Count() && entries[slot]->Selected;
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
    store_->selectionInSync_ = true;
}

void TKNickList::SelectionChanged()
{
    // The flags are not rewritten here. A drag over many rows changes the selection often, and the
    // mouse or key release saves it once.
    if (!restoringSelection_)
        store_->selectionInSync_ = false;
}

void TKNickList::Repaint()
{
    if (store_->updateCount_ == 0)
        viewport()->update();
}

void TKNickList::SetIndentTextLeft(int indent)
{
    indentTextLeft_ = indent;
    Repaint();
}

void TKNickList::UpdatePalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, platform::ColorToQColor(Color()));
    pal.setColor(QPalette::Text, platform::ColorToQColor(DefaultTextColour()));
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
            // A right click on an unselected item selects it before the base class sees the press.
            // On a selected item this is skipped, so a group of nicks can keep its selection.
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
        // Saved before the handler runs, so that it finds the Selected flags up to date. The item
        // comes from ItemIndex, not from the mouse position.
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
        // Links that are not local files are left out, so a drop of web links alone reaches the
        // handler with an empty list.
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                files.Add(rtl::FromQString(url.toLocalFile()));
        event->acceptProposedAction();
        // Drop positions are relative to the viewport; the handler gets the point in the list's
        // own coordinates.
        const QPoint pos = viewport()->mapTo(this, event->position().toPoint());
        OnDropFiles(this, pos, files);
    });
}
