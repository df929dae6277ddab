// The list view: items, their sub-items and columns over one item model,
// shown by a table (report style) or a list view (icon, small-icon and list
// styles) that share it and its selection.
#include <algorithm>
#include <cmath>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>

#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/ComCtrlsRich_Props.h"
#include "vcl/ControlSupport.h"

namespace vcl {

// ---- the model ------------------------------------------------------------------------

class TListViewModel : public QAbstractTableModel {
public:
    // The list view is held by its object id, not by pointer. A Qt view may still call the model
    // while the control goes away, and View() then looks the id up again instead of following a
    // stale pointer.
    explicit TListViewModel(TCustomListView* view, QObject* parent)
        : QAbstractTableModel(parent), view_(rtl::RegisterObject(view))
    {
    }

    // The list view is going: the model shows nothing more.
    void Detach()
    {
        // The reset opens before the id is cleared, because rowCount() reads its answer through
        // view_. The control's destructor calls this while its items and columns still exist, so
        // the Qt views let go of their indexes first.
        beginResetModel();
        view_ = 0;
        columns_ = 1;
        endResetModel();
    }
    TCustomListView* View() const { return dynamic_cast<TCustomListView*>(rtl::FindObject(view_)); }
    TListItem* ItemAt(const QModelIndex& i) const
    {
        // The row is checked here because TListItems::Item throws EListError for an index out of
        // range. A stale index from Qt then gives null instead of an exception.
        TCustomListView* v = View();
        return v && i.isValid() && i.row() < v->Items().Count() ? v->Items().Item(i.row()) : nullptr;
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // The count is read live from the items, so no copy can lag behind. In return, each change
        // to the item vector has to sit between a Begin and an End call of this model. A valid
        // parent gives 0, since the table has no children.
        TCustomListView* v = View();
        return v && !parent.isValid() ? v->Items().Count() : 0;
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        TListItem* item = ItemAt(index);
        if (!item)
            return {};
        const int col = index.column();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (col == 0)
                return rtl::ToQString(item->Caption());
            // Sub-items start at column 1, so column 2 shows SubItems 1. An item with fewer
            // strings than columns leaves the remaining cells blank.
            if (col - 1 < item->SubItems().Count())
                return rtl::ToQString(item->SubItems().Get(col - 1));
            return {};
        case Qt::DecorationRole:
            if (col == 0)
                if (QIcon icon = View()->ItemIcon(*item); !icon.isNull())
                    return icon;
            return {};
        case Qt::CheckStateRole:
            if (col == 0 && View()->Checkboxes())
                return item->Checked() ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            // The model shows one column even when the control has none, so column 0 may have no
            // TListColumn behind it; this test keeps Items(col) within range.
            if (col < View()->Columns().Count()) {
                // Indexed by the column's alignment ordinal: 0 is left, 1 is right, 2 is centred.
                // TListColumn::SetAlignment lets through just 0 to 2, which keeps the lookup
                // within the array.
                static const int map[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
                return int(map[View()->Columns().Items(col)->Alignment()] | Qt::AlignVCenter);
            }
            return {};
        case Qt::ForegroundRole:
            if (item->Cut())
                return QColor(Qt::gray);
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        TCustomListView* v = View();
        if (!v || orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= v->Columns().Count())
            return {};
        return rtl::ToQString(v->Columns().Items(section)->Caption());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every cell can be selected, but editing and the check box belong to column 0, the
        // caption. setData() refuses other columns in the same way.
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        TCustomListView* v = View();
        if (v && index.column() == 0) {
            if (!v->ReadOnly())
                f |= Qt::ItemIsEditable;
            if (v->Checkboxes())
                f |= Qt::ItemIsUserCheckable;
        }
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        TListItem* item = ItemAt(index);
        if (!item || index.column() != 0)
            return false;
        // The change runs by id through Dispatch, because the event handlers it sets off may
        // delete the item. True is returned even if a handler turns the change down; the view then
        // reads the real value back through data().
        const rtl::TObjectId id = rtl::FindLiveId(item);
        if (role == Qt::EditRole) {
            const std::string text = rtl::FromQString(value.toString());
            comctl::Dispatch<TListItem>(id, [&](TListItem& i) {
                if (TCustomListView* v = i.ListView())
                    v->Edited(&i, text);
            });
            return true;
        }
        if (role == Qt::CheckStateRole) {
            const bool checked = value.toInt() == Qt::Checked;
            comctl::Dispatch<TListItem>(id, [&](TListItem& i) { i.SetChecked(checked); });
            return true;
        }
        return false;
    }

    // These wrappers open Qt's protected begin and end calls to TListItems. The Begin call must
    // come before the item vector changes and the End call after it, in matching pairs.
    void BeginInsert(int row) { beginInsertRows({}, row, row); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void Rows(int first, int last)
    {
        // An empty list gives the range 0 to -1, which is dropped here, so callers can pass
        // Count() - 1 without a test of their own.
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, columns_ - 1));
    }
    // Runs Apply, which reorders the items; persistent indexes (the
    // selection, the current item) follow their items.
    template <class F>
    void Reorder(F&& apply)
    {
        // Qt wants this order: announce, change, remap the persistent indexes, then report. The
        // items are noted by id before the change and their new rows read after it. If a selected
        // item moves from row 0 to row 2, its index becomes row 2 with the same column. Apply must
        // therefore renumber the items before it returns.
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        std::vector<rtl::TObjectId> items;
        items.reserve(size_t(before.size()));
        for (const QModelIndex& i : before)
            items.push_back(rtl::RegisterObject(ItemAt(i)));
        apply();
        QModelIndexList after;
        for (qsizetype k = 0; k < before.size(); ++k) {
            auto* item = dynamic_cast<TListItem*>(rtl::FindObject(items[size_t(k)]));
            after.append(item && item->Index() >= 0 ? index(item->Index(), before[k].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
    // The columns the model shows follow the view's columns.
    void SyncColumns(int count)
    {
        // At least one column stays, so that captions can be shown without any column defined.
        // Going from 1 to 3 inserts columns 1 to 2; going from 3 to 0 is raised to 1 and removes
        // columns 1 to 2.
        count = std::max(1, count);
        if (count > columns_) {
            beginInsertColumns({}, columns_, count - 1);
            columns_ = count;
            endInsertColumns();
        } else if (count < columns_) {
            beginRemoveColumns({}, count, columns_ - 1);
            columns_ = count;
            endRemoveColumns();
        }
        // Sent even when the number is unchanged, since a column's caption may be what changed.
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    }
    QModelIndex Index(int row) const { return index(row, 0); }

private:
    rtl::TObjectId view_;
    int columns_ = 1;
};

namespace {

// A view of the list that asks the list view before an edit starts.
template <class V>
class TListViewOf : public V {
public:
    rtl::TObjectId Owner = 0;
    // Set while EditCaption starts an edit for which it has already asked CanEdit; edit() then
    // skips its own question, so OnEditing is raised once.
    bool Asked = false;

    bool Editing() const { return this->state() == QAbstractItemView::EditingState; }
    // setPositionForIndex is a member of QListView and not of QTableView. This compiles for both
    // because a member of a class template is instantiated when it is used, so it must be called
    // on the icon view alone.
    void Place(QPoint p, const QModelIndex& index) { this->setPositionForIndex(p, index); }
    // Closes the open editor, its text dropped.
    void CancelEdit()
    {
        // closeEditor ends the edit without a commit, so setData() is not reached and OnEdited is
        // not raised.
        for (QLineEdit* e : this->viewport()->template findChildren<QLineEdit*>())
            this->closeEditor(e, QAbstractItemDelegate::RevertModelCache);
    }

protected:
    // The items about to show are asked for their images first.
    bool viewportEvent(QEvent* e) override
    {
        // Asking before the base class paints means the image indexes are already in place when
        // data() is called for the icons.
        if (e->type() == QEvent::Paint)
            if (auto* v = dynamic_cast<TCustomListView*>(rtl::FindObject(Owner)); v && !v->Doomed())
                v->AskImages();
        return V::viewportEvent(e);
    }
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override
    {
        // Qt calls edit() for many input events that open no editor. The handler is asked just for
        // a trigger that can start one, on the caption column, with no editor open yet.
        const bool starts = trigger == QAbstractItemView::AllEditTriggers || (this->editTriggers() & trigger);
        if (starts && index.column() == 0 && this->state() != QAbstractItemView::EditingState && !Asked) {
            // The answer starts as a refusal, so when the list view is gone and the lambda does
            // not run, no editor opens.
            bool allow = false;
            comctl::Dispatch<TCustomListView>(Owner, [&](TCustomListView& v) {
                allow = v.CanEdit(v.Items().Item(index.row()));
            });
            if (!allow)
                return false;
        }
        return V::edit(index, trigger, event);
    }
};

using TReportView = TListViewOf<QTableView>;
using TIconListView = TListViewOf<QListView>;


// QRect::right() and bottom() name the last pixel inside, while TControlRect takes the edge after
// it. A QRect at 10, 5 sized 20 by 8 has right 29 and bottom 12, and becomes 10, 5, 30, 13.
TControlRect RectOf(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

} // namespace

// ---- TListColumn ---------------------------------------------------------------------

TListColumn::TListColumn(rtl::TCollection* Collection) : rtl::TCollectionItem(Collection) {}

void TListColumn::Assign(const rtl::TPersistent& Source)
{
    // A source of another class goes to the base class. For a column the fields are copied
    // directly, not through the setters, so the width is not limited again and one Changed()
    // covers them all.
    const auto* c = dynamic_cast<const TListColumn*>(&Source);
    if (!c) {
        rtl::TCollectionItem::Assign(Source);
        return;
    }
    caption_ = c->caption_;
    width_ = c->width_;
    minWidth_ = c->minWidth_;
    maxWidth_ = c->maxWidth_;
    alignment_ = c->alignment_;
    Changed();
}
TCustomListView* TListColumn::View() const
{
    // Null when the column is in no collection, or in one that is not a TListColumns. The callers
    // must test for it.
    const auto* columns = dynamic_cast<const TListColumns*>(Collection());
    return columns ? columns->Owner() : nullptr;
}
void TListColumn::Changed() { rtl::TCollectionItem::Changed(false); }
void TListColumn::SetCaption(const std::string& v)
{
    caption_ = v;
    Changed();
}
int32_t TListColumn::Width() const
{
    TCustomListView* v = View();
    // A negative width_ is a request for automatic sizing, not a size, so the real width is taken
    // from the table. A column without a view or an index has nothing to ask and returns the
    // stored value.
    if (width_ >= 0 || !v || Index() < 0)
        return width_;
    return v->ReportView()->columnWidth(Index());
}
void TListColumn::SetWidth(int32_t v)
{
    // The limits apply to real widths only, and a limit of 0 means none. With a minimum of 50 and
    // a maximum of 100, 20 becomes 50 and 150 becomes 100. The maximum is applied last, so it wins
    // when the two conflict. Negative values skip the limits.
    if (v >= 0) {
        if (minWidth_ > 0)
            v = std::max(v, minWidth_);
        if (maxWidth_ > 0)
            v = std::min(v, maxWidth_);
    }
    // Negative values mark automatic sizing, and anything below ColumnHeaderWidth is raised to it.
    // ColumnsChanged() later tells the cases apart.
    width_ = std::max(v, ColumnHeaderWidth);
    Changed();
}
void TListColumn::SetAlignment(int32_t v)
{
    // The range matches the three entries that the model's alignment lookup holds; a wider one
    // would read past that array.
    alignment_ = uint8_t(comctl::Within(v, 0, 2));
    Changed();
}
void TListColumn::SetMinWidth(int32_t v)
{
    minWidth_ = std::max(0, v);
    // The present width is fitted to the new limit at once, unless it is automatic. Lowering the
    // limit later does not bring the old width back: 20 with a minimum of 50 becomes 50, and stays
    // 50 when the minimum returns to 0.
    if (width_ >= 0)
        SetWidth(width_);
}
void TListColumn::SetMaxWidth(int32_t v)
{
    maxWidth_ = std::max(0, v);
    if (width_ >= 0)
        SetWidth(width_);
}

rtl::TPropertyTable TListColumn::PublishedProperties()
{
    using C = TListColumn;
    static const rtl::TPropInfo table[] = {
        {"Alignment", rtl::TTypeKind::tkEnumeration, "TAlignment", comctl::Ord<C, &C::Alignment>,
         comctl::SetOrd<C, &C::SetAlignment>},
        KV_STR(C, "Caption", Caption, SetCaption),
        KV_ORD(C, "MaxWidth", "TWidth", MaxWidth, SetMaxWidth),
        KV_ORD(C, "MinWidth", "TWidth", MinWidth, SetMinWidth),
        KV_ORD(C, "Width", "TWidth", Width, SetWidth),
    };
    return table;
}

// ---- TListColumns --------------------------------------------------------------------

TListColumns::TListColumns(TCustomListView* AOwner)
    : rtl::TCollection(TListColumn::StaticClass()), owner_(rtl::RegisterObject(AOwner))
{
    // The initialiser of a static local runs once, so the first list of columns registers the
    // factory and later ones skip it. The factory lets a TListColumn be created from its class
    // alone.
    static const bool registered = [] {
        rtl::RegisterClassFactory(TListColumn::StaticClass(),
                                  [] { return static_cast<rtl::TPersistent*>(new TListColumn); });
        return true;
    }();
    (void)registered;
}
TListColumn* TListColumns::Add()
{
    // Tested before the base class adds anything, so the collection is unchanged when this throws.
    if (Count() >= MaxColumns)
        throw rtl::EOutOfResources("Too many columns");
    return static_cast<TListColumn*>(rtl::TCollection::Add());
}
TCustomListView* TListColumns::Owner() const { return dynamic_cast<TCustomListView*>(rtl::FindObject(owner_)); }
void TListColumns::Update(rtl::TCollectionItem* Item)
{
    // A change to the collection reaches the screen here: ColumnsChanged() brings the model's
    // column count, the header and the widths up to date. Without an owner the change stays in the
    // collection.
    rtl::TCollection::Update(Item);
    if (TCustomListView* v = Owner())
        v->ColumnsChanged();
}

// ---- TListSubItems -------------------------------------------------------------------

void TListSubItems::Changed() { item_->Update(); }
// As in the other overrides here, the base class changes the list first and Changed() follows, so
// the repaint of the item's row reads the new strings.
void TListSubItems::Put(int Index, const std::string& S)
{
    rtl::TStringList::Put(Index, S);
    Changed();
}
void TListSubItems::InsertObject(int Index, const std::string& S, rtl::TObject* AObject)
{
    rtl::TStringList::InsertObject(Index, S, AObject);
    Changed();
}
void TListSubItems::Delete(int Index)
{
    rtl::TStringList::Delete(Index);
    Changed();
}
void TListSubItems::Clear()
{
    rtl::TStringList::Clear();
    Changed();
}

// ---- TListItem -----------------------------------------------------------------------

TListItem::TListItem(TListItems* Owner) : subItems_(this)
{
    // With an owner the item goes to the end of the list and OnInsert is not raised; that event
    // comes from TListItems::Insert. Without one it stays loose, with no list view, until
    // InsertItem takes it.
    if (Owner)
        Owner->InsertItem(Owner->Count(), this);
}
TListItem::~TListItem()
{
    // This serves an item that is deleted directly while still in a list. Delete and Clear unset
    // owner_ beforehand, and the list's destructor sets clearing_, so none of them removes the
    // item a second time.
    if (owner_ && !owner_->clearing_)
        owner_->Detach(this);
}

void TListItem::Assign(const rtl::TPersistent& Source)
{
    const auto* i = dynamic_cast<const TListItem*>(&Source);
    if (!i) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    // The fields are set directly, so OnChanging and OnChange are not raised. The checked, cut and
    // drop target marks, the position and the selection stay as they were on this item.
    caption_ = i->caption_;
    data_ = i->data_;
    imageIndex_ = i->imageIndex_;
    overlayIndex_ = i->overlayIndex_;
    stateIndex_ = i->stateIndex_;
    subItems_.Assign(i->subItems_);
    Update();
}

TCustomListView* TListItem::ListView() const { return owner_ ? owner_->Owner() : nullptr; }
int32_t TListItem::Handle() const
{
    TCustomListView* v = ListView();
    return v ? v->Handle() : 0;
}

// A change of selection is told by the selection model's signal, not here.
template <class F>
void TListItem::Change(TItemChange kind, F&& apply, bool tell)
{
    // The path of an item's property changes: ask OnChanging, apply, repaint, then tell OnChange.
    // An item without a list view is changed silently. The callers compare the values first, so
    // setting the present value raises no event.
    TCustomListView* v = ListView();
    if (!v) {
        apply();
        return;
    }
    TDispatchScope scope;
    const rtl::TObjectId id = rtl::RegisterObject(this);
    // The handler may refuse the change or delete the item. The id is compared before any member
    // is touched, since this may no longer point to an object.
    if (!v->ItemChanging(this, kind) || rtl::FindObject(id) != this)
        return;
    apply();
    Update();
    // The view is looked up again because applying the change can run other code that takes the
    // item out of its list.
    if (tell && (v = ListView()))
        v->ItemChanged(this, kind);
}

void TListItem::SetCaption(const std::string& v)
{
    if (v != caption_)
        Change(ctText, [&] { caption_ = v; });
}
void TListItem::SetChecked(bool v)
{
    if (v != checked_)
        Change(ctState, [&] { checked_ = v; });
}
void TListItem::SetCut(bool v)
{
    if (v != cut_)
        Change(ctState, [&] { cut_ = v; });
}
void TListItem::SetDropTarget(bool v)
{
    if (v != dropTarget_)
        Change(ctState, [&] { dropTarget_ = v; });
}
void TListItem::SetImageIndex(int32_t v)
{
    if (v != imageIndex_)
        Change(ctImage, [&] { imageIndex_ = v; });
}
void TListItem::SetStateIndex(int32_t v)
{
    if (v != stateIndex_)
        Change(ctState, [&] { stateIndex_ = v; });
}
bool TListItem::Focused() const
{
    TCustomListView* v = ListView();
    // Both tests are needed: an invalid current index reports row -1, which equals the index_ of
    // an item taken out of a list.
    return v && v->Selection()->currentIndex().row() == index_ && v->Selection()->currentIndex().isValid();
}
void TListItem::SetFocused(bool f)
{
    TCustomListView* v = ListView();
    if (!v || f == Focused())
        return;
    Change(ctState, [&] {
        // NoUpdate moves the current item and leaves the selection alone. The list view is fetched
        // again because the OnChanging handler has run since the first look.
        if (TCustomListView* lv = ListView())
            lv->Selection()->setCurrentIndex(f ? lv->Model()->Index(index_) : QModelIndex(),
                                             QItemSelectionModel::NoUpdate);
    });
}
bool TListItem::Selected() const
{
    TCustomListView* v = ListView();
    return v && v->Selection()->isSelected(v->Model()->Index(index_));
}
void TListItem::SetSelected(bool s)
{
    TCustomListView* v = ListView();
    if (!v || s == Selected())
        return;
    Change(ctState, [&] {
        TCustomListView* lv = ListView();
        if (!lv)
            return;
        // Whole rows are selected, as in both Qt views. With row 1 selected, selecting row 3 gives
        // rows 1 and 3 under MultiSelect, and row 3 alone without it, because ClearAndSelect drops
        // the rest.
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
        if (!s)
            flags |= QItemSelectionModel::Deselect;
        else
            flags |= lv->MultiSelect() ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
        // The selection model's signal reports this item and any item that loses its selection
        // through it. Change is told not to report, or OnChange would come twice for this item.
        lv->Selection()->select(lv->Model()->Index(index_), flags);
    }, false);
}

void TListItem::CancelEdit()
{
    TCustomListView* v = ListView();
    if (!v || !v->IsEditing())
        return;
    // The casts hold because the constructor creates these two classes for the two widgets. The
    // editor is a child of the view in use, so the style decides which one to ask.
    if (v->ViewStyle() == vsReport)
        static_cast<TReportView*>(v->ReportView())->CancelEdit();
    else
        static_cast<TIconListView*>(v->IconView())->CancelEdit();
}
void TListItem::Delete()
{
    // An owned item is deleted through its list, which raises OnDeletion and tells the model; a
    // loose one deletes itself. The caller must not use the item afterwards.
    if (owner_)
        owner_->Delete(index_);
    else
        delete this;
}
TControlRect TListItem::DisplayRect(int32_t Code) const
{
    const int code = comctl::Within(Code, drBounds, drSelectBounds);
    TCustomListView* v = ListView();
    if (!v)
        return {};
    QAbstractItemView* view = v->CurrentView();
    QRect label = view->visualRect(v->Model()->Index(index_));
    if (code == drLabel || code == drIcon) {
        if (code == drIcon)
            label.setWidth(0);
        return RectOf(label);
    }
    QRect bounds = label;
    // In report style the bounds cover every column, and the selection bounds do so when RowSelect
    // is on; otherwise the caption cell is the answer. A caption cell from 0 to 100 united with a
    // second cell from 100 to 180 gives 0 to 180.
    if (v->ViewStyle() == vsReport && (code == drBounds || v->RowSelect()))
        for (int c = 1; c < v->Model()->columnCount({}); ++c)
            bounds = bounds.united(view->visualRect(v->Model()->index(index_, c)));
    return RectOf(bounds);
}
bool TListItem::EditCaption()
{
    TCustomListView* v = ListView();
    if (!v || !v->CanEdit(this))
        return false;
    if (!(v = ListView()) || !owner_)
        return false;
    v->CurrentView()->setFocus();
    auto* report = static_cast<TReportView*>(v->ReportView());
    auto* icons = static_cast<TIconListView*>(v->IconView());
    // CanEdit has already raised OnEditing, so both views are told not to ask again. The marks are
    // cleared right after the call, so an edit the user starts later is asked about as usual.
    report->Asked = icons->Asked = true;
    v->CurrentView()->edit(v->Model()->Index(index_));
    report->Asked = icons->Asked = false;
    return v->IsEditing();
}
TControlPoint TListItem::GetPosition() const
{
    // The stored position is the answer only for an item without a list view. Otherwise the
    // current layout is asked, and the result moves as the view is scrolled.
    TCustomListView* v = ListView();
    if (!v)
        return position_;
    const QRect r = v->CurrentView()->visualRect(v->Model()->Index(index_));
    return {r.left(), r.top()};
}
void TListItem::SetPosition(TControlPoint p)
{
    // The value is stored in every style, but the item is moved just in the two icon styles; the
    // list and report styles place their rows themselves.
    position_ = p;
    TCustomListView* v = ListView();
    if (v && (v->ViewStyle() == vsIcon || v->ViewStyle() == vsSmallIcon))
        static_cast<TIconListView*>(v->IconView())->Place(QPoint(p.X, p.Y), v->Model()->Index(index_));
}
void TListItem::MakeVisible(bool PartialOK)
{
    TCustomListView* v = ListView();
    if (v)
        v->CurrentView()->scrollTo(v->Model()->Index(index_), PartialOK ? QAbstractItemView::EnsureVisible
                                                                         : QAbstractItemView::PositionAtCenter);
}
void TListItem::Update()
{
    if (TCustomListView* v = ListView())
        v->RowsChanged(index_, index_);
}

// ---- TListItems -----------------------------------------------------------------------

TListItems::TListItems(TCustomListView* AOwner) : owner_(rtl::RegisterObject(AOwner)) {}
TListItems::~TListItems()
{
    // Both measures keep the item destructors from calling Detach, which would erase from items_
    // while this loop walks it. No OnDeletion is raised on this path.
    clearing_ = true;
    for (TListItem* item : items_) {
        item->owner_ = nullptr;
        delete item;
    }
}
TCustomListView* TListItems::Owner() const { return dynamic_cast<TCustomListView*>(rtl::FindObject(owner_)); }
TCustomListView* TListItems::Shown() const
{
    // True of the list the control holds as its own. While the control is being built, or its
    // items released, items_ differs from this list, and the model must hear nothing from it.
    // Compare Owner(), which checks only that the control exists.
    TCustomListView* v = Owner();
    return v && v->items_.get() == this ? v : nullptr;
}
int32_t TListItems::Handle() const
{
    TCustomListView* v = Owner();
    return v ? v->Handle() : 0;
}

void TListItems::CheckIndex(int32_t Index, bool allowEnd) const
{
    // An insertion may name the place after the last item. With three items, 0 to 3 are valid for
    // inserting and 0 to 2 for access.
    if (Index < 0 || Index > Count() || (!allowEnd && Index == Count()))
        throw rtl::EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TListItems::Renumber(int32_t from)
{
    // Keeps the rule that items_[i] has index_ i, on which IndexOf, Detach and the model rows
    // rely. Starting at the changed place spares the items before it.
    for (size_t i = size_t(std::max(from, 0)); i < items_.size(); ++i)
        items_[i]->index_ = int32_t(i);
}

void TListItems::InsertItem(int32_t Index, TListItem* item)
{
    CheckIndex(Index, true);
    if (Count() >= MaxItems)
        throw rtl::EOutOfResources("Too many list items");
    TCustomListView* v = Shown();
    // Inside BeginUpdate the model is already in a reset, and Qt does not allow an insertion to be
    // announced within one. The closing reset shows the new row instead.
    const bool signal = v && updateCount_ == 0;
    if (signal)
        v->Model()->BeginInsert(Index);
    items_.insert(items_.begin() + Index, item);
    item->owner_ = this;
    Renumber(Index);
    // The generation counts changes to the membership and order of the list. AlphaSort compares it
    // to learn whether a handler altered the list during the sort.
    ++generation_;
    if (signal)
        v->Model()->EndInsert();
}

void TListItems::Detach(TListItem* item)
{
    const int32_t index = item->index_;
    // The item must really stand at the place it claims; otherwise nothing is removed and the
    // wrong item is not erased.
    if (index < 0 || index >= Count() || items_[size_t(index)] != item)
        return;
    TCustomListView* v = Shown();
    const bool signal = v && updateCount_ == 0;
    if (signal)
        v->Model()->BeginRemove(index, index);
    items_.erase(items_.begin() + index);
    // Unsetting the owner here lets the item be deleted afterwards without its destructor coming
    // back to this method.
    item->owner_ = nullptr;
    item->index_ = -1;
    Renumber(index);
    ++generation_;
    if (signal)
        v->Model()->EndRemove();
}

TListItem* TListItems::Add() { return Insert(Count()); }
TListItem* TListItems::Insert(int32_t Index)
{
    TListItem* item = NewItem(Index);
    TCustomListView* v = Shown();
    // Without a handler nothing can interfere, so the item is returned at once and the checks
    // below are not needed.
    if (!v || !v->OnInsert.Get())
        return item;
    // The handler may take the item out, free it, or free the view (and
    // with it this list): the item is looked up again once it has run.
    const rtl::TObjectId id = rtl::RegisterObject(item);
    {
        TDispatchScope scope;
        v->ItemInserted(item);
    }
    // The id is tested first, and owner_ is read only if the item still exists. A null result
    // means the handler took the item away, so callers with an OnInsert handler must allow for it.
    return rtl::FindObject(id) == item && item->owner_ == this ? item : nullptr;
}
TListItem* TListItems::NewItem(int32_t Index)
{
    CheckIndex(Index, true);
    // The unique_ptr frees the item if InsertItem throws, for example when the list is full. No
    // event is raised here, which is why Assign fills the list through this method and not through
    // Insert.
    auto item = std::make_unique<TListItem>(nullptr);
    InsertItem(Index, item.get());
    return item.release();
}

void TListItems::Delete(int32_t Index)
{
    CheckIndex(Index, false);
    TDispatchScope scope;
    TListItem* item = items_[size_t(Index)];
    const rtl::TObjectId id = rtl::RegisterObject(item);
    // OnDeletion comes before the removal, so the handler still sees the item in the list with its
    // index and data.
    if (TCustomListView* v = Owner())
        v->ItemDeleting(item);
    // The handler may have taken the item out or freed it.
    if (rtl::FindObject(id) != item || item->owner_ != this)
        return;
    // Detached before it is deleted, so that the model's removal signals go out while the item is
    // still whole, and its destructor finds no owner.
    Detach(item);
    delete item;
}

void TListItems::Clear()
{
    if (items_.empty())
        return;
    TDispatchScope scope;
    TCustomListView* v = Owner();
    // A clear from a deletion handler of a clear tells nobody again.
    if (v && v->OnDeletion.Get() && !telling_) {
        telling_ = true;
        // The items are noted by id before any handler runs, since a handler may delete others or
        // add new ones. Deleted ones are skipped. An item added meanwhile is removed below without
        // an OnDeletion of its own.
        std::vector<rtl::TObjectId> ids;
        ids.reserve(items_.size());
        for (TListItem* item : items_)
            ids.push_back(rtl::RegisterObject(item));
        for (rtl::TObjectId id : ids) {
            auto* item = dynamic_cast<TListItem*>(rtl::FindObject(id));
            TCustomListView* lv = Owner();
            if (item && item->owner_ == this && lv) {
                try {
                    lv->ItemDeleting(item);
                } catch (...) {
                    // Without this, a handler that throws would leave the mark set and later
                    // clears would raise no OnDeletion.
                    telling_ = false;
                    throw;
                }
            }
        }
        telling_ = false;
        if (!(v = Owner()))
            return;
    }
    v = Shown();
    const bool signal = v && updateCount_ == 0;
    if (signal)
        v->Model()->BeginReset();
    // The vector is emptied before any item is deleted, so whatever runs during the deletions sees
    // an empty list and not one with dead pointers. With owner_ unset, the item destructors do not
    // call Detach.
    std::vector<TListItem*> gone;
    gone.swap(items_);
    ++generation_;
    for (TListItem* item : gone) {
        item->owner_ = nullptr;
        delete item;
    }
    if (signal)
        v->Model()->EndReset();
}

void TListItems::BeginUpdate()
{
    // Calls nest, and only the outermost pair touches the model: two BeginUpdate and two EndUpdate
    // calls make one reset. A reset also makes Qt drop the selection and the current item, so an
    // update block does not keep them.
    if (updateCount_++ == 0)
        if (TCustomListView* v = Shown())
            v->Model()->BeginReset();
}
void TListItems::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the count cannot fall below zero.
    if (updateCount_ > 0 && --updateCount_ == 0)
        if (TCustomListView* v = Shown())
            v->Model()->EndReset();
}

int32_t TListItems::IndexOf(const TListItem* Value) const
{
    // No search is needed, because Renumber keeps index_ equal to the item's place. Null or an
    // item of another list gives -1.
    return Value && Value->owner_ == this ? Value->index_ : -1;
}
TListItem* TListItems::Item(int32_t Index) const
{
    CheckIndex(Index, false);
    return items_[size_t(Index)];
}
void TListItems::SetItem(int32_t Index, const TListItem& Value) { Item(Index)->Assign(Value); }

void TListItems::Assign(const rtl::TPersistent& Source)
{
    const auto* s = dynamic_cast<const TListItems*>(&Source);
    if (!s) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    // Assigning a list to itself must stop here, or Clear would destroy the items about to be
    // copied.
    if (s == this)
        return;
    BeginUpdate();
    // The update block is closed on failure too; otherwise the model would stay in its reset and
    // later changes would go unreported. The old items are gone by then, and those copied before
    // the failure remain.
    try {
        Clear();
        for (const TListItem* item : s->items_)
            NewItem(Count())->Assign(*item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TListItems::Reorder(std::vector<TListItem*> order)
{
    // The order must hold exactly the items now in the list, each once, as nothing here deletes or
    // adds any. AlphaSort makes sure of it by checking the generation first. If the list is shown,
    // the model runs this between its layout signals so the selection follows the items.
    const auto apply = [&] {
        items_ = std::move(order);
        Renumber(0);
        ++generation_;
    };
    if (TCustomListView* v = Shown())
        v->Model()->Reorder(apply);
    else
        apply();
}

// ---- TCustomListView -----------------------------------------------------------------

TCustomListView::TCustomListView(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new QStackedWidget),
      largeImages_([this] { ImagesChanged(); }),
      smallImages_([this] { ImagesChanged(); }),
      stateImages_([this] { ImagesChanged(); })
{
    stack_ = static_cast<QStackedWidget*>(Widget());
    const rtl::TObjectId id = rtl::RegisterObject(this);
    items_ = std::make_unique<TListItems>(this);
    columns_ = std::make_unique<TListColumns>(this);
    model_ = new TListViewModel(this, stack_);
    auto* report = new TReportView;
    auto* icons = new TIconListView;
    report->Owner = icons->Owner = id;
    report_ = report;
    icons_ = icons;
    // One selection model serves both views, so the selection and the current item survive a
    // change of style. It belongs to the stack and not to either view.
    selection_ = new QItemSelectionModel(model_, stack_);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    report_->verticalHeader()->hide();
    // Rows have one fixed height, which lets VisibleRowCount and BoundingRect work from the
    // default section size without visiting each row. A font 16 pixels high gives rows of 22.
    report_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    report_->verticalHeader()->setDefaultSectionSize(report_->fontMetrics().height() + 6);
    report_->horizontalHeader()->setHighlightSections(false);
    report_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    report_->horizontalHeader()->setStretchLastSection(false);
    report_->setShowGrid(false);
    report_->setWordWrap(false);
    report_->setTabKeyNavigation(false);
    stack_->addWidget(icons_);
    stack_->addWidget(report_);
    WatchViewport(icons_->viewport());
    WatchViewport(report_->viewport());
    SetViewStyle(vsIcon);
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
    // The slot captures the id and not this, so a click signal that arrives once the control is
    // gone does nothing.
    QObject::connect(report_->horizontalHeader(), &QHeaderView::sectionClicked, report_, [id](int section) {
        comctl::Dispatch<TCustomListView>(id, [&](TCustomListView& v) { v.ColumnClicked(section); });
    });
    QObject::connect(Selection(), &QItemSelectionModel::selectionChanged, report_,
                     [id](const QItemSelection& on, const QItemSelection& off) {
                         // Rows become item ids before the first handler runs, because a handler
                         // that deletes an item would shift the rows that follow. Moving the
                         // selection from row 1 to row 3 reports the item of row 3, then that of
                         // row 1.
                         std::vector<int> rows;
                         for (const QItemSelection* s : {&on, &off})
                             for (const QItemSelectionRange& r : *s)
                                 for (int row = r.top(); row <= r.bottom(); ++row)
                                     rows.push_back(row);
                         std::vector<rtl::TObjectId> ids;
                         if (auto* v = dynamic_cast<TCustomListView*>(rtl::FindObject(id)))
                             for (int row : rows)
                                 if (row < v->Items().Count())
                                     ids.push_back(rtl::RegisterObject(v->Items().Item(row)));
                         for (rtl::TObjectId item : ids)
                             comctl::Dispatch<TListItem>(item, [](TListItem& i) {
                                 if (TCustomListView* v = i.ListView())
                                     v->ItemChanged(&i, ctState);
                             });
                     });
}

TCustomListView::~TCustomListView()
{
    // The model is detached first, so the Qt views see no rows by the time the columns and items
    // are freed. The widgets themselves outlive this body.
    model_->Detach();
    columns_.reset();
    items_.reset();
}

QAbstractItemView* TCustomListView::CurrentView() const
{
    return viewStyle_ == vsReport ? static_cast<QAbstractItemView*>(report_) : icons_;
}
QItemSelectionModel* TCustomListView::Selection() const { return selection_; }

void TCustomListView::SetViewStyle(int32_t v)
{
    // A style outside the range throws here, before anything is changed.
    viewStyle_ = TViewStyle(comctl::Within(v, vsIcon, vsReport));
    switch (viewStyle_) {
    case vsIcon:
        icons_->setViewMode(QListView::IconMode);
        icons_->setMovement(QListView::Snap);
        icons_->setFlow(iconArrangement_ == iaTop ? QListView::LeftToRight : QListView::TopToBottom);
        icons_->setGridSize(QSize(80, 56));
        icons_->setIconSize(QSize(32, 32));
        break;
    case vsSmallIcon:
        icons_->setViewMode(QListView::ListMode);
        icons_->setMovement(QListView::Free);
        icons_->setFlow(iconArrangement_ == iaTop ? QListView::LeftToRight : QListView::TopToBottom);
        icons_->setWrapping(true);
        icons_->setGridSize(QSize());
        icons_->setIconSize(QSize(16, 16));
        break;
    case vsList:
        icons_->setViewMode(QListView::ListMode);
        icons_->setMovement(QListView::Static);
        icons_->setFlow(QListView::TopToBottom);
        icons_->setWrapping(true);
        icons_->setGridSize(QSize());
        icons_->setIconSize(QSize(16, 16));
        break;
    case vsReport:
        break;
    }
    if (viewStyle_ != vsIcon)
        icons_->setResizeMode(QListView::Adjust);
    // Only the view shown follows the model; the other lets it go, so a
    // change costs one view's work.
    QAbstractItemView* shown = CurrentView();
    QAbstractItemView* other = shown == report_ ? static_cast<QAbstractItemView*>(icons_) : report_;
    // The old view gives up the model before the new one takes it. Changing among the three icon
    // and list styles keeps the same widget, so its model is left attached.
    if (other->model() == model_)
        other->setModel(nullptr);
    if (shown->model() != model_) {
        shown->setModel(model_);
        // Must follow setModel, which gives the view a new selection model of its own; the shared
        // one then replaces it.
        shown->setSelectionModel(selection_);
        // The table's header had no sections while it was without the model, so the column widths
        // have to be set again.
        if (shown == report_)
            ColumnsChanged();
    }
    stack_->setCurrentWidget(shown);
    // The switch above has set default icon sizes. When an image list is assigned its size takes
    // their place; without one the defaults stay.
    if (largeImages_.List() || smallImages_.List() || stateImages_.List())
        ImagesChanged();
}
void TCustomListView::SetMultiSelect(bool v)
{
    multiSelect_ = v;
    const auto mode = v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    report_->setSelectionMode(mode);
    icons_->setSelectionMode(mode);
}
void TCustomListView::SetShowColumnHeaders(bool v)
{
    showColumnHeaders_ = v;
    report_->horizontalHeader()->setVisible(v);
}
void TCustomListView::SetSortType(int32_t v)
{
    // Zero means unsorted and leaves the order alone. Any other kind sorts the present items at
    // once, through AlphaSort.
    sortType_ = uint8_t(comctl::Within(v, 0, 3));
    if (sortType_ != 0)
        AlphaSort();
}
void TCustomListView::SetIconArrangement(int32_t v)
{
    iconArrangement_ = TIconArrangement(comctl::Within(v, iaTop, iaLeft));
    // The flow of the icon view depends on the arrangement and is chosen in SetViewStyle, so the
    // present style is applied again.
    SetViewStyle(viewStyle_);
}
void TCustomListView::SetCheckboxes(bool v)
{
    checkboxes_ = v;
    RowsChanged(0, items_->Count() - 1);
}
void TCustomListView::SetGridLines(bool v)
{
    gridLines_ = v;
    report_->setShowGrid(v);
}
void TCustomListView::SetHotTrack(bool v)
{
    hotTrack_ = v;
    report_->setMouseTracking(v);
    icons_->setMouseTracking(v);
}
void TCustomListView::SetRowSelect(bool v)
{
    rowSelect_ = v;
    RowsChanged(0, items_->Count() - 1);
}

// The range is cut to the rows that exist: -1 to 99 with ten items repaints rows 0 to 9. Inside an
// update block nothing is sent, since the reset at its end refreshes every row.
void TCustomListView::RowsChanged(int32_t first, int32_t last)
{
    // Not while the view asks for the images it is about to paint.
    if (items_ && items_->updateCount_ == 0 && !askingImages_)
        model_->Rows(std::max(first, 0), std::min(last, items_->Count() - 1));
}

void TCustomListView::ColumnsChanged()
{
    // Releasing the columns in the destructor can lead back here through TListColumns::Update; the
    // pointer is already null by then.
    if (!columns_)
        return;
    // The model's columns are matched first, because the header needs a section for each column
    // before a width can be set on it.
    model_->SyncColumns(columns_->Count());
    QHeaderView* header = report_->horizontalHeader();
    for (int i = 0; i < columns_->Count(); ++i) {
        const TListColumn* c = columns_->Items(i);
        // A width of 0 or more is used as it is. ColumnTextWidth fits the column to its contents,
        // and any other negative value fits it to its header.
        if (c->WidthType() >= 0)
            report_->setColumnWidth(i, c->WidthType());
        else if (c->WidthType() == TListColumn::ColumnTextWidth)
            report_->resizeColumnToContents(i);
        else
            report_->setColumnWidth(i, header->sectionSizeHint(i));
    }
}

QIcon TCustomListView::ItemIcon(const TListItem& Item) const
{
    // Large images belong to the icon style alone; the other three styles take the small ones. The
    // state image is added in each style.
    const TImageListLink& images = viewStyle_ == vsIcon ? largeImages_ : smallImages_;
    return StateAndImage(stateImages_.Image(Item.StateIndex()), images.Image(Item.ImageIndex()));
}

void TCustomListView::AskImages()
{
    QAbstractItemView* view = CurrentView();
    // A handler that sets an image index ends in RowsChanged, which would ask for a repaint, which
    // would ask for images again. The askingImages_ mark breaks that circle: it stops a second
    // round here and silences RowsChanged.
    if (!view || askingImages_ || !OnGetImageIndex.As<TLVDeletedMethod>())
        return;
    // The items in sight, by id: a handler may delete any of them.
    std::vector<rtl::TObjectId> ids;
    const QRect sight = view->viewport()->rect();
    for (int32_t i = 0; i < items_->Count(); ++i)
        if (view->visualRect(model_->Index(i)).intersects(sight))
            ids.push_back(rtl::RegisterObject(items_->Item(i)));
    support::AskEach<TListItem>(*this, askingImages_, ids, [this](TListItem& item) {
        if (auto* m = OnGetImageIndex.As<TLVDeletedMethod>())
            m->LVDeleted(this, &item);
    });
}

void TCustomListView::ImagesChanged()
{
    const auto size = [](const TImageListLink& l, const TImageListLink& state) {
        const TCustomImageList* list = l.List();
        const TCustomImageList* s = state.List();
        // The widths are added so that the state image fits beside the item's image, and the
        // greater height is taken. Images of 16 by 16 with states of 13 by 18 need 29 by 18. A
        // missing list counts as 0.
        return QSize((list ? list->Width() : 0) + (s ? s->Width() : 0),
                     std::max(list ? list->Height() : 0, s ? s->Height() : 0));
    };
    // An image link may call this before the constructor has created the two views.
    if (!icons_ || !report_)
        return;
    icons_->setIconSize(size(viewStyle_ == vsIcon ? largeImages_ : smallImages_, stateImages_));
    report_->setIconSize(size(smallImages_, stateImages_));
    if (model_)
        RowsChanged(0, items_ ? items_->Count() - 1 : -1);
}

void TCustomListView::ColumnClicked(int section)
{
    // The model shows one section even when no column is defined, so a click can arrive for a
    // section without a TListColumn.
    if (section < 0 || section >= columns_->Count())
        return;
    if (auto* m = OnColumnClick.As<TLVColumnClickMethod>())
        m->LVColumnClick(this, columns_->Items(section));
}

bool TCustomListView::CanEdit(TListItem* item)
{
    if (readOnly_ || !item)
        return false;
    // Editing is allowed unless the handler says otherwise, so a list view without OnEditing can
    // be edited. This serves both the user's edits and EditCaption.
    bool allow = true;
    if (auto* m = OnEditing.As<TLVEditingMethod>())
        m->LVEditing(this, item, allow);
    return allow;
}
void TCustomListView::Edited(TListItem* item, std::string text)
{
    const rtl::TObjectId id = rtl::RegisterObject(item);
    if (auto* m = OnEdited.As<TLVEditedMethod>())
        m->LVEdited(this, item, text);
    // The handler may have deleted the item, so its id is checked before the caption is set.
    // SetCaption then goes the usual way and raises OnChanging and OnChange as well, unless the
    // text is unchanged.
    if (rtl::FindObject(id) == item)
        item->SetCaption(text);
}
bool TCustomListView::ItemChanging(TListItem* item, TItemChange kind)
{
    bool allow = true;
    if (auto* m = OnChanging.As<TLVChangingMethod>())
        m->LVChanging(this, item, kind, allow);
    return allow;
}
void TCustomListView::ItemChanged(TListItem* item, TItemChange kind)
{
    if (auto* m = OnChange.As<TLVChangeMethod>())
        m->LVChange(this, item, kind);
}
void TCustomListView::ItemInserted(TListItem* item)
{
    // The insert event shares the deletion event's method type, as both pass the control and the
    // item; the name LVDeleted does not mean that a deletion took place.
    if (auto* m = OnInsert.As<TLVDeletedMethod>())
        m->LVDeleted(this, item);
}
void TCustomListView::ItemDeleting(TListItem* item)
{
    if (auto* m = OnDeletion.As<TLVDeletedMethod>())
        m->LVDeleted(this, item);
}

bool TCustomListView::AlphaSort()
{
    // A call from within a compare handler returns false and leaves the running sort alone. A list
    // of none or one counts as sorted and returns true.
    if (sorting_ || items_->Count() < 2)
        return !sorting_;
    TDispatchScope scope;
    sorting_ = true;
    const rtl::TObjectId self = rtl::RegisterObject(this);
    TListItems* list = items_.get();
    // The sort works on a separate vector of ids and touches the list just at the end, because
    // OnCompare handlers may delete, add or move items meanwhile. The generation noted here tells
    // whether they did.
    const uint64_t generation = list->Generation();
    std::vector<rtl::TObjectId> ids;
    ids.reserve(size_t(list->Count()));
    for (TListItem* item : list->items_)
        ids.push_back(rtl::RegisterObject(item));
    bool broken = false;
    // Order of two items by id: the handler's answer, or the captions';
    // 0 for an item that is gone. Each answer is used once, so one that
    // contradicts another cannot lead the sort astray.
    const auto compare = [&](rtl::TObjectId a, rtl::TObjectId b) {
        auto* x = dynamic_cast<TListItem*>(rtl::FindObject(a));
        auto* y = dynamic_cast<TListItem*>(rtl::FindObject(b));
        if (!x || !y || broken)
            return 0;
        if (auto* m = OnCompare.As<TLVCompareMethod>()) {
            int32_t result = 0;
            m->LVCompare(this, x, y, 0, result);
            // The handler may have freed the control. From then on no member may be used; broken
            // makes later comparisons return 0 at once and ends the sort.
            if (rtl::FindObject(self) != this)
                broken = true;
            return int(result);
        }
        return QString::localeAwareCompare(rtl::ToQString(x->Caption()), rtl::ToQString(y->Caption()));
    };
    // Bottom-up merge sort: stable, and it reads every index in bounds
    // whatever the answers.
    std::vector<rtl::TObjectId> buffer(ids.size());
    try {
        // Each pass merges neighbouring runs of the given width into the buffer and then swaps.
        // The captions b, a, c become a, b and c at width 1, then a, b, c at width 2. A last run
        // without a partner has mid equal to hi and is copied, so the buffer is filled in each
        // pass.
        for (size_t width = 1; width < ids.size() && !broken; width *= 2) {
            for (size_t lo = 0; lo < ids.size(); lo += 2 * width) {
                const size_t mid = std::min(lo + width, ids.size()), hi = std::min(lo + 2 * width, ids.size());
                size_t i = lo, j = mid, k = lo;
                // The right run goes first only when it is strictly less, so items that compare
                // equal keep their order.
                while (i < mid && j < hi)
                    buffer[k++] = compare(ids[j], ids[i]) < 0 ? ids[j++] : ids[i++];
                while (i < mid)
                    buffer[k++] = ids[i++];
                while (j < hi)
                    buffer[k++] = ids[j++];
            }
            ids.swap(buffer);
        }
    } catch (...) {
        // The mark is cleared only if the control still exists; left set, it would make later
        // sorts return false.
        if (rtl::FindObject(self) == this)
            sorting_ = false;
        throw;
    }
    if (broken || rtl::FindObject(self) != this)
        return false;
    sorting_ = false;
    // Applied only to the list as it was.
    if (items_.get() != list || list->Generation() != generation)
        return false;
    // The unchanged generation shows that no item has left the list, so each id still finds its
    // item.
    std::vector<TListItem*> order;
    order.reserve(ids.size());
    for (rtl::TObjectId id : ids)
        order.push_back(static_cast<TListItem*>(rtl::FindObject(id)));
    list->Reorder(std::move(order));
    return true;
}

void TCustomListView::Arrange(int32_t Code)
{
    comctl::Within(Code, arAlignBottom, arSnapToGrid);
    if (viewStyle_ != vsReport)
        icons_->doItemsLayout();
}

TListItem* TCustomListView::FindCaption(int32_t StartIndex, const std::string& Value, bool Partial, bool Inclusive,
                                        bool Wrap) const
{
    const int32_t n = items_->Count();
    const QString want = rtl::ToQString(Value);
    const auto matches = [&](const TListItem* item) {
        const QString caption = rtl::ToQString(item->Caption());
        return Partial ? caption.startsWith(want, Qt::CaseInsensitive)
                       : caption.compare(want, Qt::CaseInsensitive) == 0;
    };
    // With five items, StartIndex 2 and not Inclusive, the search covers 3 and 4, then with Wrap
    // 0, 1 and 2, so the start item is tried last. A StartIndex of -1 without Inclusive begins at
    // 0, and one past the end leaves just the wrapped part.
    const int32_t from = std::clamp(Inclusive ? StartIndex : StartIndex + 1, 0, n);
    for (int32_t i = from; i < n; ++i)
        if (matches(items_->items_[size_t(i)]))
            return items_->items_[size_t(i)];
    if (Wrap)
        for (int32_t i = 0; i < std::min(from, n); ++i)
            if (matches(items_->items_[size_t(i)]))
                return items_->items_[size_t(i)];
    return nullptr;
}

TListItem* TCustomListView::FindData(int32_t StartIndex, uint64_t Value, bool Inclusive, bool Wrap) const
{
    const int32_t n = items_->Count();
    // The range and the wrap work as in FindCaption; the first item with equal data wins.
    const int32_t from = std::clamp(Inclusive ? StartIndex : StartIndex + 1, 0, n);
    for (int32_t i = from; i < n; ++i)
        if (items_->items_[size_t(i)]->Data() == Value)
            return items_->items_[size_t(i)];
    if (Wrap)
        for (int32_t i = 0; i < std::min(from, n); ++i)
            if (items_->items_[size_t(i)]->Data() == Value)
                return items_->items_[size_t(i)];
    return nullptr;
}

TListItem* TCustomListView::GetItemAt(int32_t X, int32_t Y) const
{
    const QModelIndex i = CurrentView()->indexAt(QPoint(X, Y));
    return i.isValid() ? model_->ItemAt(i) : nullptr;
}

TListItem* TCustomListView::GetNearestItem(TControlPoint Point, int32_t Direction) const
{
    const int dir = comctl::Within(Direction, sdLeft, sdAll);
    TListItem* best = nullptr;
    double bestDistance = 0;
    for (TListItem* item : items_->items_) {
        const QPointF c = QRectF(CurrentView()->visualRect(model_->Index(item->index_))).center();
        const double dx = c.x() - Point.X, dy = c.y() - Point.Y;
        // An item counts by its centre, and one exactly level with the point lies in neither
        // direction: with dx at 0 it is not to the left or the right.
        const bool inDirection = dir == sdAll || (dir == sdLeft && dx < 0) || (dir == sdRight && dx > 0) ||
                                 (dir == sdAbove && dy < 0) || (dir == sdBelow && dy > 0);
        // Squared distances are enough for a comparison: a centre 30 across and 40 down gives
        // 2500. The strict test below keeps the earlier item when two are equally near.
        const double d = dx * dx + dy * dy;
        if (inDirection && (!best || d < bestDistance)) {
            best = item;
            bestDistance = d;
        }
    }
    return best;
}

TListItem* TCustomListView::GetNextItem(const TListItem* StartItem, int32_t Direction, uint32_t States) const
{
    const int dir = comctl::Within(Direction, sdLeft, sdAll);
    // The isNone bit asks for nothing, so it is taken out. An item must have every state still
    // requested; with none left, the next item fits.
    const uint32_t wanted = States & ~(1u << isNone);
    const auto fits = [&](const TListItem* item) {
        return (!(wanted & (1u << isCut)) || item->Cut()) && (!(wanted & (1u << isDropHilited)) || item->DropTarget()) &&
               (!(wanted & (1u << isFocused)) || item->Focused()) && (!(wanted & (1u << isSelected)) || item->Selected());
    };
    const int32_t n = items_->Count();
    // Null or an item of another list gives -1, which starts a forward search at the first item
    // and a backward one at the last.
    const int32_t start = StartItem && StartItem->owner_ == items_.get() ? StartItem->index_ : -1;
    // The direction picks a way through the indexes and not across the screen: above and left go
    // down in index, all others go up.
    const bool back = dir == sdAbove || dir == sdLeft;
    if (back) {
        for (int32_t i = (start < 0 ? n : start) - 1; i >= 0; --i)
            if (fits(items_->items_[size_t(i)]))
                return items_->items_[size_t(i)];
        return nullptr;
    }
    for (int32_t i = start + 1; i < n; ++i)
        if (fits(items_->items_[size_t(i)]))
            return items_->items_[size_t(i)];
    return nullptr;
}

bool TCustomListView::IsEditing() const
{
    return viewStyle_ == vsReport ? static_cast<TReportView*>(report_)->Editing()
                                  : static_cast<TIconListView*>(icons_)->Editing();
}

void TCustomListView::Scroll(int32_t DX, int32_t DY)
{
    QAbstractItemView* v = CurrentView();
    // The views scroll by pixel, as set in the constructor, so DX and DY are pixels. The scroll
    // bars hold the value within their own range.
    v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + DX);
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + DY);
}

TListItem* TCustomListView::DropTarget() const
{
    for (TListItem* item : items_->items_)
        if (item->DropTarget())
            return item;
    return nullptr;
}
// The mark is taken from other items before v receives it. Null or an item of another list just
// clears. Each step goes through the item's setter, so OnChanging and OnChange are raised.
void TCustomListView::SetDropTarget(TListItem* v)
{
    for (TListItem* item : std::vector<TListItem*>(items_->items_))
        if (item != v && item->DropTarget())
            item->SetDropTarget(false);
    if (v && v->owner_ == items_.get())
        v->SetDropTarget(true);
}
TListItem* TCustomListView::ItemFocused() const
{
    const QModelIndex i = Selection()->currentIndex();
    return i.isValid() ? model_->ItemAt(i) : nullptr;
}
void TCustomListView::SetItemFocused(TListItem* v)
{
    // Null, or an item of another list, takes the focus away from the item that has it.
    if (v && v->owner_ == items_.get())
        v->SetFocused(true);
    else if (TListItem* f = ItemFocused())
        f->SetFocused(false);
}
int32_t TCustomListView::SelCount() const { return int32_t(Selection()->selectedRows(0).size()); }
TListItem* TCustomListView::Selected() const
{
    // Qt gives the selected rows in no promised order, so the lowest is searched for; with several
    // selected the answer is the topmost item.
    int best = -1;
    for (const QModelIndex& i : Selection()->selectedRows(0))
        if (best < 0 || i.row() < best)
            best = i.row();
    return best >= 0 && best < items_->Count() ? items_->items_[size_t(best)] : nullptr;
}
void TCustomListView::SetSelected(TListItem* v)
{
    if (v && v->owner_ == items_.get()) {
        v->SetSelected(true);
        return;
    }
    // Reached for null or an item of another list. OnChanging is not asked here, but the selection
    // signal still raises OnChange for each item that was selected.
    Selection()->clearSelection();
}

int32_t TCustomListView::StringWidth(const std::string& S) const
{
    return CurrentView()->fontMetrics().horizontalAdvance(rtl::ToQString(S));
}
void TCustomListView::UpdateItems(int32_t FirstIndex, int32_t LastIndex) { RowsChanged(FirstIndex, LastIndex); }

TListItem* TCustomListView::TopItem() const
{
    // The icon styles have no single top row, so they give null. The point just inside the corner
    // finds the first row shown, even when it is partly scrolled away.
    if (viewStyle_ != vsReport && viewStyle_ != vsList)
        return nullptr;
    const QModelIndex i = CurrentView()->indexAt(QPoint(1, 1));
    return i.isValid() ? model_->ItemAt(i) : nullptr;
}
TControlPoint TCustomListView::ViewOrigin() const
{
    QAbstractItemView* v = CurrentView();
    return {v->horizontalScrollBar()->value(), v->verticalScrollBar()->value()};
}
int32_t TCustomListView::VisibleRowCount() const
{
    if (viewStyle_ != vsReport && viewStyle_ != vsList)
        return items_->Count();
    // The table's row height also stands in for the list style. Only whole rows count: a viewport
    // 150 high with rows of 22 gives 6. The minimum of 1 guards the division.
    const int row = std::max(1, report_->verticalHeader()->defaultSectionSize());
    return std::max(0, CurrentView()->viewport()->height() / row);
}
TControlRect TCustomListView::BoundingRect() const
{
    QRect all;
    if (viewStyle_ == vsReport) {
        // The scroll offset is subtracted so the rectangle is relative to the viewport. Scrolled
        // down by 40, ten rows of 22 give a top of -40 and a height of 220.
        const TControlPoint o = ViewOrigin();
        int width = 0;
        for (int c = 0; c < model_->columnCount({}); ++c)
            width += report_->columnWidth(c);
        all = QRect(-o.X, -o.Y, width, items_->Count() * report_->verticalHeader()->defaultSectionSize());
    } else {
        for (TListItem* item : items_->items_)
            all = all.united(icons_->visualRect(model_->Index(item->index_)));
    }
    // A report with columns but no rows has a width and no height; such a rectangle is returned as
    // all zeros.
    return all.isEmpty() ? TControlRect{} : RectOf(all);
}

// Nothing is published at this level; TListView lists the properties.
rtl::TPropertyTable TCustomListView::PublishedProperties() { return {}; }

rtl::TPropertyTable TListView::PublishedProperties()
{
    using C = TCustomListView;
    // Built once, on the first call. Join stores a new table for the rest of the run each time it
    // is called, so it must not run for each request.
    static const rtl::TPropertyTable table = comctl::Join(
        {"Align", "Color", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font", "Height", "HelpContext", "Hint",
         "Left", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Top",
         "Visible", "Width", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
         "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"},
        {
            {"Columns", rtl::TTypeKind::tkClass, "TListColumns",
             [](const rtl::TObject* s, rtl::TPropValue& v) { v.Object = &const_cast<C*>(static_cast<const C*>(s))->Columns(); },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 // An object of another class, or null, is ignored and the present columns stay.
                 // The Items entry does the same.
                 if (auto* c = dynamic_cast<TListColumns*>(v.Object))
                     static_cast<C*>(s)->SetColumns(*c);
             }},
            {"Items", rtl::TTypeKind::tkClass, "TListItems",
             [](const rtl::TObject* s, rtl::TPropValue& v) { v.Object = &const_cast<C*>(static_cast<const C*>(s))->Items(); },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 if (auto* i = dynamic_cast<TListItems*>(v.Object))
                     static_cast<C*>(s)->SetItems(*i);
             }},
            KV_FLAG(C, "MultiSelect", MultiSelect, SetMultiSelect),
            KV_FLAG(C, "ReadOnly", ReadOnly, SetReadOnly),
            KV_FLAG(C, "ShowColumnHeaders", ShowColumnHeaders, SetShowColumnHeaders),
            KV_ENUM(C, "SortType", "TSortType", SortType, SetSortType),
            KV_ENUM(C, "ViewStyle", "TViewStyle", ViewStyle, SetViewStyle),
            KV_EV(C, OnChange, "TLVChangeEvent"),
            KV_EV(C, OnChanging, "TLVChangingEvent"),
            KV_EV(C, OnColumnClick, "TLVColumnClickEvent"),
            KV_EV(C, OnCompare, "TLVCompareEvent"),
            KV_EV(C, OnDeletion, "TLVDeletedEvent"),
            KV_EV(C, OnEdited, "TLVEditedEvent"),
            KV_EV(C, OnEditing, "TLVEditingEvent"),
            // The library's notify type has the deletion event's arguments.
            KV_EV(C, OnGetImageIndex, "TLVDeletedEvent"),
            KV_EV(C, OnInsert, "TLVDeletedEvent"),
            KV_IMAGES(C, LargeImages),
            KV_IMAGES(C, SmallImages),
            KV_IMAGES(C, StateImages),
        });
    return table;
}

} // namespace vcl
