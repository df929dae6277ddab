// The tree view, its nodes and its node list.
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "rtl/Application.h"
#include "rtl/LiveObjects.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/ComCtrls.h"
#include "vcl/ControlSupport.h"

namespace vcl {

namespace {

// A tree file is read whole; beyond this it is refused.
constexpr int64_t MaxTreeFileBytes = int64_t(1) << 24;
// Holds the object id of the node in column 0. NodeOf follows it from a Qt item back to the node.
constexpr int NodeIdRole = Qt::UserRole;
// Holds the place among its siblings that SortNode has worked out for a node.
constexpr int RankRole = Qt::UserRole + 1;

[[noreturn]] void TreeError(const std::string& message) { throw ETreeViewError(message); }
[[noreturn]] void IndexError(int32_t index)
{
    TreeError("List index out of bounds (" + std::to_string(index) + ")");
}

// Gives null when the id is no longer known or belongs to an object of another class. Code that
// calls handlers keeps ids across the call and looks them up here, since a handler may delete
// nodes.
TTreeNode* NodeById(rtl::TObjectId id) { return dynamic_cast<TTreeNode*>(rtl::FindObject(id)); }

// An item that sorts by the rank its node was given.
class TNodeItem : public QTreeWidgetItem {
public:
    TNodeItem() : QTreeWidgetItem(QTreeWidgetItem::UserType) {}
    // Compares ranks rather than texts. SortNode has already settled the order of the nodes, and
    // Qt's own sort just has to follow it.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return data(0, RankRole).toInt() < other.data(0, RankRole).toInt();
    }
};

// Sorts Ids by Compare (negative, zero, positive) with a bottom-up merge
// sort: stable, and sound with a comparer that answers anything.
template <class F>
void MergeSort(std::vector<rtl::TObjectId>& ids, F&& compare)
{
    const size_t n = ids.size();
    std::vector<rtl::TObjectId> out(n);
    // Runs of 1, 2, 4 and so on are merged in pairs. With five ids and a width of 2 the last run
    // starts at 4, where mid and hi are both cut to 5, so it is copied as it is.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            // The right element is taken on a strictly positive answer alone, so equal ids keep
            // their order. The bounds depend on i and j and not on the answers, so a contradictory
            // comparer cannot lead outside the array.
            while (i < mid && j < hi)
                out[k++] = compare(ids[i], ids[j]) > 0 ? ids[j++] : ids[i++];
            while (i < mid)
                out[k++] = ids[i++];
            while (j < hi)
                out[k++] = ids[j++];
        }
        ids.swap(out);
    }
}

// Every node of a subtree, the node first.
template <class F>
void Walk(TTreeNode* node, F&& f)
{
    // f runs before the children and the next sibling are read, so it may change fields but must
    // not free or detach the node.
    f(node);
    for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        Walk(child, f);
}

} // namespace

// Counts a handler of the tree while it runs: the control's own frees are
// put off (the dispatch scope), and so are deletions of its nodes.
class TTreeFireScope {
public:
    // dispatch_ is declared before nodes_, so it opens before FireBegin and closes after FireEnd.
    // The graveyard is thus emptied while the view and its list are still held.
    explicit TTreeFireScope(TTreeNodes& nodes) : nodes_(nodes) { nodes_.FireBegin(); }
    ~TTreeFireScope() { nodes_.FireEnd(); }
    TTreeFireScope(const TTreeFireScope&) = delete;
    TTreeFireScope& operator=(const TTreeFireScope&) = delete;

private:
    TDispatchScope dispatch_;
    TTreeNodes& nodes_;
};

// The view's widget: in-place edits ask OnEditing first and hand the new
// text to OnEdited.
class TTreeWidget : public QTreeWidget {
public:
    TTreeWidget() { header()->hide(); }
    // The view is known by id, so a widget event that arrives after the view is gone finds no
    // owner.
    rtl::TObjectId View = 0;
    bool Editing() const { return state() == EditingState; }
    // A QPointer turns null by itself when Qt deletes the editor, which Close depends on.
    QPointer<QWidget> Editor;

    TCustomTreeView* Owner() const
    {
        // A doomed view counts as gone, although its object still exists.
        auto* v = dynamic_cast<TCustomTreeView*>(rtl::FindObject(View));
        return v && !v->Doomed() ? v : nullptr;
    }
    void Close(bool cancel)
    {
        if (!Editor)
            return;
        QWidget* editor = Editor;
        // Committing runs the delegate's setModelData and with it OnEdited, whose handler may end
        // the editor. That is why Editor is tested again before closing.
        if (!cancel)
            commitData(editor);
        if (Editor)
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    // The nodes about to show are asked for their images first.
    bool viewportEvent(QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            if (TCustomTreeView* view = Owner())
                view->AskImages();
        return QTreeWidget::viewportEvent(e);
    }
    // Qt comes here for edits begun by key or mouse and also for editItem. EditNode has asked
    // CanEdit itself and arrives with AllEditTriggers, so the question is not put twice.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // The view's own edits, and what the triggers do not start, go on as they are.
        if (trigger == AllEditTriggers || !index.isValid() || state() == EditingState || !(editTriggers() & trigger))
            return QTreeWidget::edit(index, trigger, event);
        TCustomTreeView* view = Owner();
        if (!view || view->ReadOnly())
            return false;
        // Stays false when the node is not found or the handler refuses, so editing needs a clear
        // yes.
        bool allowed = false;
        const rtl::TObjectId id = view->Handle();
        {
            TDispatchScope scope;
            rtl::Application.Guard([&] {
                TTreeNode* node = view->NodeOf(itemFromIndex(index));
                allowed = node && view->CanEdit(node);
            });
        }
        // The handler may have freed the view or removed the item, so both are looked up again.
        if (!allowed || !Owner() || Owner() != rtl::FindObject(id) || !itemFromIndex(index))
            return false;
        // AllEditTriggers makes Qt open the editor without testing the trigger a second time.
        return QTreeWidget::edit(index, AllEditTriggers, event);
    }
};

namespace {

class TEditDelegate : public QStyledItemDelegate {
public:
    explicit TEditDelegate(TTreeWidget* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Kept for Close, which has to pass the editor to commitData and closeEditor.
        tree_->Editor = editor;
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        TCustomTreeView* view = tree_->Owner();
        if (!line || !view)
            return;
        // The model is not written directly. The text goes to OnEdited, which may change it, and
        // then to SetText, which updates node and item together.
        std::string text = rtl::FromQString(line->text());
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            TTreeNode* node = view->NodeOf(tree_->itemFromIndex(index));
            if (!node)
                return;
            // OnEdited may delete the node being edited, so it is looked up again by id before the
            // text is stored.
            const rtl::TObjectId id = rtl::FindLiveId(node);
            view->Edit(node, text);
            if (TTreeNode* still = NodeById(id))
                still->SetText(text);
        });
    }

protected:
    // The node's image (its selected one while selected), its state image
    // before it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        TCustomTreeView* view = tree_->Owner();
        TTreeNode* node = view ? view->NodeOf(tree_->itemFromIndex(index)) : nullptr;
        if (!node)
            return;
        const QImage state = view->StateImagesLink().Image(node->StateIndex());
        const QImage image =
            view->ImagesLink().Image(node->Selected() ? node->SelectedIndex() : node->ImageIndex());
        const QIcon icon = StateAndImage(state, image);
        if (icon.isNull())
            return;
        option->icon = icon;
        // Two images of 16 by 16 side by side need 32 by 16. A null QImage measures 0 by 0, so a
        // missing one takes no room.
        option->decorationSize = QSize(state.width() + image.width(), std::max(state.height(), image.height()));
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    TTreeWidget* tree_;
};

} // namespace

// ---- TTreeNode -------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* AOwner) : owner_(AOwner), ownerId_(rtl::FindLiveId(AOwner)) {}

TTreeNodes* TTreeNode::Owner() const
{
    // An attached node can use owner_ directly. A node without a parent may outlive its list, so
    // the list is looked up by id and can come back null.
    return parent_ ? owner_ : dynamic_cast<TTreeNodes*>(rtl::FindObject(ownerId_));
}

TCustomTreeView* TTreeNode::ViewOf() const
{
    TTreeNodes* nodes = Owner();
    return nodes ? nodes->View() : nullptr;
}

TTreeNode::~TTreeNode()
{
    deleting_ = true;
    // Comes first, while item_ is still set, so that Detach can take the item out of the widget
    // before it is deleted below.
    if (parent_ && owner_)
        owner_->Detach(this);
    // The subtree's items go with the top one.
    if (item_ && owner_ && owner_->root_.get() != this) {
        // Deleting a QTreeWidgetItem deletes its child items too, so the pointers in the subtree
        // are cleared first. The root node is excluded because its item is the widget's invisible
        // root.
        QTreeWidgetItem* top = item_;
        Walk(this, [](TTreeNode* n) { n->item_ = nullptr; });
        delete top;
    }
    item_ = nullptr;
    while (!children_.empty()) {
        TTreeNode* child = children_.back();
        children_.pop_back();
        // Without a parent the child's destructor skips Detach and leaves the list being emptied
        // here alone.
        child->parent_ = nullptr;
        delete child;
    }
}

void TTreeNode::Assign(const rtl::TPersistent& Source)
{
    const auto* node = dynamic_cast<const TTreeNode*>(&Source);
    if (!node) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    if (node == this)
        return;
    // Text and child indicator go through their setters because those also update the item.
    // Children and the expanded state are not copied.
    SetText(node->text_);
    data_ = node->data_;
    imageIndex_ = node->imageIndex_;
    selectedIndex_ = node->selectedIndex_;
    stateIndex_ = node->stateIndex_;
    overlayIndex_ = node->overlayIndex_;
    cut_ = node->cut_;
    SetHasChildren(node->hasChildren_);
}

TTreeNode* TTreeNode::Root() const { return owner_ ? owner_->root_.get() : nullptr; }

TCustomTreeView* TTreeNode::TreeView() const
{
    TTreeNodes* nodes = Owner();
    return nodes ? nodes->Owner() : nullptr;
}

// Top-level nodes hang below a hidden root node. Callers see null for it, although parent_ is set.
TTreeNode* TTreeNode::Parent() const { return parent_ && parent_ != Root() ? parent_ : nullptr; }

// position_ is a hint: if its slot holds another node, the whole sibling list is renumbered.
// Attach and Detach may therefore leave the hints of other siblings out of date. After an insert
// at 0 before A, B and C, node C still says 2, finds B there and is corrected to 3.
int32_t TTreeNode::Position() const
{
    if (!parent_)
        return -1;
    const auto& siblings = parent_->children_;
    if (size_t(position_) < siblings.size() && siblings[size_t(position_)] == this)
        return position_;
    for (size_t i = 0; i < siblings.size(); ++i)
        siblings[i]->position_ = int32_t(i);
    return position_;
}

// A leaf has height 0. MoveTo adds the height to the new level to find how deep the subtree will
// reach.
int32_t TTreeNode::SubtreeHeight() const
{
    int32_t height = 0;
    for (const TTreeNode* c : children_)
        height = std::max(height, c->SubtreeHeight() + 1);
    return height;
}

// The node itself counts, so a leaf gives 1. Nothing is cached: a call walks the whole subtree.
int32_t TTreeNode::SubtreeSize() const
{
    int32_t n = 1;
    for (const TTreeNode* c : children_)
        n += c->SubtreeSize();
    return n;
}

TTreeNode* TTreeNode::Item(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    return children_[size_t(Index)];
}

void TTreeNode::SetItem(int32_t Index, const TTreeNode* Value)
{
    // The index is checked even when Value is null. Otherwise the child keeps its place and
    // identity and takes over the contents of Value.
    TTreeNode* target = Item(Index);
    if (Value)
        target->Assign(*Value);
}

int32_t TTreeNode::Index() const { return Position(); }

// Counts the ancestors below the hidden root, so a top-level node gives 0 and its child 1. A
// detached node also gives 0.
int32_t TTreeNode::Level() const
{
    int32_t level = 0;
    for (const TTreeNode* p = parent_; p && p->parent_; p = p->parent_)
        ++level;
    return parent_ ? level : 0;
}

int32_t TTreeNode::AbsoluteIndex() const
{
    if (!parent_)
        return -1;
    // Adds up what comes earlier in depth-first order. With A holding two children and B holding
    // B1, B1 has nothing before it and adds 1 for B itself. B then adds 3 for the subtree of A,
    // which makes 4.
    int32_t index = 0;
    for (const TTreeNode* n = this; n->parent_; n = n->parent_) {
        const int32_t at = n->Position();
        for (int32_t i = 0; i < at; ++i)
            index += n->parent_->children_[size_t(i)]->SubtreeSize();
        if (n->parent_->parent_)
            ++index;  // the parent itself
    }
    return index;
}

int32_t TTreeNode::IndexOf(const TTreeNode* Value) const
{
    return Value && Value->parent_ == this ? Value->Position() : -1;
}

bool TTreeNode::HasAsParent(const TTreeNode* Value) const
{
    if (!Value)
        return false;
    // The search begins at the parent, so a node is not its own ancestor. MoveTo tests for
    // equality separately.
    for (const TTreeNode* p = Parent(); p; p = p->Parent())
        if (p == Value)
            return true;
    return false;
}

void TTreeNode::SetText(const std::string& v)
{
    text_ = v;
    if (item_)
        item_->setText(0, rtl::ToQString(v));
}

void TTreeNode::SetImageIndex(int32_t v) { imageIndex_ = v; ImageChanged(); }
void TTreeNode::SetSelectedIndex(int32_t v) { selectedIndex_ = v; ImageChanged(); }
void TTreeNode::SetStateIndex(int32_t v) { stateIndex_ = v; ImageChanged(); }
// The item stores no image. The delegate reads the indexes from the node when it paints, so a
// repaint is enough.
void TTreeNode::ImageChanged()
{
    // Not while the view asks for the images it is about to paint.
    if (TCustomTreeView* v = ViewOf(); v && item_ && !v->askingImages_)
        v->Tree()->viewport()->update();
}

void TTreeNode::SetCut(bool v)
{
    cut_ = v;
    if (item_)
        item_->setForeground(0, v ? QBrush(Qt::gray) : QBrush());
}

bool TTreeNode::DropTarget() const
{
    TCustomTreeView* view = ViewOf();
    return view && view->DropTarget() == this;
}

void TTreeNode::SetDropTarget(bool v)
{
    TCustomTreeView* view = ViewOf();
    if (!view || !InTree())
        return;
    // Clearing has an effect just while this node is the target, so it cannot take the mark from
    // another node. SetSelected follows the same rule.
    if (v)
        view->SetDropTarget(this);
    else if (DropTarget())
        view->SetDropTarget(nullptr);
}

bool TTreeNode::Selected() const
{
    TCustomTreeView* view = ViewOf();
    return view && view->Selected() == this;
}

void TTreeNode::SetSelected(bool v)
{
    TCustomTreeView* view = ViewOf();
    if (!view || !InTree())
        return;
    if (v)
        view->SetSelected(this);
    else if (Selected())
        view->SetSelected(nullptr);
}

void TTreeNode::SetExpanded(bool v)
{
    // Expanding a node that reports no children is ignored without an error.
    if (v == expanded_ || (v && !HasChildren()))
        return;
    // Outside a tree the flag is merely stored. MakeItems applies it once the node gets an item.
    TCustomTreeView* view = InTree() ? ViewOf() : nullptr;
    if (!view) {
        expanded_ = v;
        return;
    }
    const rtl::TObjectId id = rtl::RegisterObject(this);
    const rtl::TObjectId viewId = view->Handle();
    // The handler behind CanExpand or CanCollapse may delete this node or free the view, so both
    // are looked up again by id before any member is touched.
    if (!(v ? view->CanExpand(this) : view->CanCollapse(this)) || NodeById(id) != this || !rtl::FindObject(viewId) ||
        view->Doomed())
        return;
    expanded_ = v;
    if (item_) {
        // The blocker keeps itemExpanded and itemCollapsed from coming back as a user action. The
        // event is reported once, below.
        QSignalBlocker block(view->Tree());
        item_->setExpanded(v);
    }
    if (v)
        view->Expanded(this);
    else
        view->Collapsed(this);
}

void TTreeNode::SetHasChildren(bool v)
{
    // The flag may be true while there are no children. The item then shows its button, and
    // SetExpanded lets the request through to OnExpanding.
    hasChildren_ = v;
    if (item_)
        item_->setChildIndicatorPolicy(v ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TTreeNode::IsVisible() const
{
    if (!InTree())
        return false;
    // What counts is whether the ancestors are expanded. A node that is scrolled out of sight is
    // still visible in this sense.
    for (const TTreeNode* p = Parent(); p; p = p->Parent())
        if (!p->expanded_)
            return false;
    return true;
}

int32_t TTreeNode::Handle() const
{
    TCustomTreeView* view = ViewOf();
    return view ? view->Handle() : 0;
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    if (!parent_)
        return nullptr;
    const size_t at = size_t(Position()) + 1;
    return at < parent_->children_.size() ? parent_->children_[at] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    if (!parent_)
        return nullptr;
    const int32_t at = Position();
    return at > 0 ? parent_->children_[size_t(at - 1)] : nullptr;
}

TTreeNode* TTreeNode::GetNext() const
{
    if (!children_.empty())
        return children_.front();
    // A node without children goes on to its own next sibling or to that of the nearest ancestor
    // that has one. The climb ends at the hidden root, whose parent_ is null.
    for (const TTreeNode* n = this; n && n->parent_; n = n->parent_)
        if (TTreeNode* s = n->GetNextSibling())
            return s;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrev() const
{
    TTreeNode* n = GetPrevSibling();
    if (!n)
        return Parent();
    // The node just before a sibling is the last and deepest one in the previous sibling's
    // subtree. Without a previous sibling it is the parent.
    while (!n->children_.empty())
        n = n->children_.back();
    return n;
}

TTreeNode* TTreeNode::GetNextVisible() const
{
    // Children count here when the node is expanded, which is the one difference from GetNext. The
    // start node is taken to be visible itself.
    if (expanded_ && !children_.empty())
        return children_.front();
    for (const TTreeNode* n = this; n && n->parent_; n = n->parent_)
        if (TTreeNode* s = n->GetNextSibling())
            return s;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const
{
    TTreeNode* n = GetPrevSibling();
    if (!n)
        return Parent();
    while (n->expanded_ && !n->children_.empty())
        n = n->children_.back();
    return n;
}

TTreeNode* TTreeNode::GetNextChild(const TTreeNode* Value) const
{
    return Value && Value->parent_ == this ? Value->GetNextSibling() : nullptr;
}

TTreeNode* TTreeNode::GetPrevChild(const TTreeNode* Value) const
{
    return Value && Value->parent_ == this ? Value->GetPrevSibling() : nullptr;
}

void TTreeNode::Expand(bool Recurse) { SetExpandedDown(true, Recurse); }
void TTreeNode::Collapse(bool Recurse) { SetExpandedDown(false, Recurse); }

void TTreeNode::SetExpandedDown(bool v, bool Recurse)
{
    const rtl::TObjectId id = rtl::RegisterObject(this);
    SetExpanded(v);
    if (!Recurse || NodeById(id) != this)
        return;
    // Gathered after SetExpanded, so children added by an OnExpanding handler are included. As ids
    // they can be skipped if a handler deletes them during the loop.
    std::vector<rtl::TObjectId> children;
    for (TTreeNode* c : children_)
        children.push_back(rtl::RegisterObject(c));
    for (const rtl::TObjectId c : children)
        if (TTreeNode* child = NodeById(c))
            child->SetExpandedDown(v, true);
}

void TTreeNode::MakeVisible()
{
    std::vector<rtl::TObjectId> ancestors;
    for (TTreeNode* p = Parent(); p; p = p->Parent())
        ancestors.push_back(rtl::RegisterObject(p));
    const rtl::TObjectId id = rtl::RegisterObject(this);
    // The ancestors were collected from the nearest upwards, so walking backwards opens the
    // outermost first. One that refuses to open does not stop the others.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        if (TTreeNode* p = NodeById(*it))
            p->SetExpanded(true);
    // The handlers called while expanding may have deleted this node.
    TTreeNode* self = NodeById(id);
    if (self && self->item_ && self->item_->treeWidget())
        self->item_->treeWidget()->scrollToItem(self->item_);
}

bool TTreeNode::AlphaSort(bool Recurse)
{
    TCustomTreeView* view = ViewOf();
    if (!view || !InTree())
        return false;
    return view->SortNode(this, Recurse);
}

void TTreeNode::Delete()
{
    // A node that is in no tree has no place to be detached from and no deletion to report, so it
    // is freed directly.
    if (!owner_ || !InTree()) {
        rtl::FreeObject(this);
        return;
    }
    owner_->Delete(this);
}

void TTreeNode::DeleteChildren()
{
    if (!owner_)
        return;
    // Working from the back spares the remaining siblings a shift. The list is read anew in each
    // round because a deletion handler may change it.
    while (!children_.empty())
        owner_->Delete(children_.back());
    hasChildren_ = false;
}

// Moves the node with its subtree, within the list or to another one. The checks come before
// Detach, so a refused move leaves both lists as they were.
void TTreeNode::MoveTo(TTreeNode* Destination, int32_t Mode)
{
    if (Mode < naAdd || Mode > naInsert)
        throw rtl::ERangeError("Range check error");
    if (!owner_ || !InTree())
        TreeError("Invalid node");
    // Such a move would make the subtree its own ancestor and cut it off from the root.
    if (Destination == this || (Destination && Destination->HasAsParent(this)))
        TreeError("A node cannot move into itself or below itself");
    TTreeNodes* target = Destination ? Destination->owner_ : owner_;
    if (!target || (Destination && !Destination->InTree()))
        TreeError("Invalid node");
    TTreeNode* parent = nullptr;
    int32_t position = -1;
    // A null Destination means the top level of the node's own list. naInsert takes the place of
    // Destination, and a position of -1 appends.
    switch (TNodeAttachMode(Mode)) {
    case naAdd:
    case naAddFirst:
        parent = Destination ? Destination->parent_ : target->root_.get();
        position = Mode == naAddFirst ? 0 : -1;
        break;
    case naAddChild:
    case naAddChildFirst:
        parent = Destination ? Destination : target->root_.get();
        position = Mode == naAddChildFirst ? 0 : -1;
        break;
    case naInsert:
        parent = Destination ? Destination->parent_ : target->root_.get();
        position = Destination ? Destination->Position() : -1;
        break;
    }
    // A move within one list does not change its count, so this limit matters between lists.
    if (target != owner_ && target->count_ + SubtreeSize() > TTreeNodes::MaxNodes)
        throw rtl::EOutOfResources("Too many tree nodes");
    // The first term is the node's new level and the second is the depth below it. Under a parent
    // at level 2, a subtree of height 3 reaches level 6.
    if ((parent->parent_ ? parent->Level() + 1 : 0) + SubtreeHeight() > TTreeNodes::MaxLevel)
        throw rtl::EOutOfResources("Tree nodes nest too deep");
    TTreeNodes* from = owner_;
    const bool sameParent = parent == parent_;
    const int32_t was = Position();
    from->Detach(this);
    // Detaching moves the later siblings down by one. To put the node at index 1 before the one at
    // index 4, it has to go in at 3.
    if (sameParent && position > was)
        --position;
    if (target != from) {
        // Detach took the item out of the old widget, but the node still holds it. A list without
        // a view has no use for it. A list with a view takes the same items over in MakeItems.
        if (item_ && !target->View()) {
            QTreeWidgetItem* top = item_;
            Walk(this, [](TTreeNode* n) { n->item_ = nullptr; });
            delete top;
        }
        Walk(this, [target](TTreeNode* n) { n->owner_ = target; });
    }
    target->Attach(this, parent, position);
}

TControlRect TTreeNode::DisplayRect(bool TextOnly) const
{
    TCustomTreeView* view = ViewOf();
    if (!view || !item_ || !view->Tree())
        return {};
    QTreeWidget* tree = view->Tree();
    QRect r = tree->visualItemRect(item_);
    // Qt gives an empty rectangle for an item that is not laid out, such as one in a collapsed
    // branch.
    if (r.isEmpty())
        return {};
    // visualItemRect counts from the viewport, while the result counts from the control.
    const QPoint offset = tree->viewport()->pos();
    r.translate(offset);
    if (TextOnly) {
        // GetHitTestInfoAt uses the same width for the label, and the two have to stay equal.
        const int w = tree->fontMetrics().horizontalAdvance(item_->text(0)) + 6;
        // QRect's bottom() is the last row inside, so 1 is added to give the edge just past it.
        return {r.left(), r.top(), r.left() + w, r.bottom() + 1};
    }
    return {offset.x(), r.top(), offset.x() + tree->viewport()->width(), r.bottom() + 1};
}

bool TTreeNode::EditText()
{
    TCustomTreeView* view = ViewOf();
    return view && InTree() && view->EditNode(this);
}

void TTreeNode::EndEdit(bool Cancel)
{
    TCustomTreeView* view = ViewOf();
    if (view && InTree() && view->IsEditing())
        view->EndEdit(Cancel);
}

// ---- TTreeNodes ------------------------------------------------------------------------

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : TTreeNodes(AOwner, nullptr) {}

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner, TCustomTreeView* view)
    : ownerId_(rtl::RegisterObject(AOwner)), view_(view)
{
    // The list needs its id before the root node is made, because the constructor of TTreeNode
    // looks it up.
    rtl::RegisterObject(this);
    root_ = std::make_unique<TTreeNode>(this);
    // The root node shares the widget's invisible root item, so top-level nodes find their parent
    // item in the same way as deeper ones.
    if (view_)
        root_->item_ = view_->Tree()->invisibleRootItem();
}

TTreeNodes::~TTreeNodes()
{
    // Silences OnDeletion for the Clear below, as Telling tests it.
    destroying_ = true;
    // With no handler counted, Clear deletes the nodes at once instead of burying them.
    firing_ = 0;
    graveyard_.clear();
    Clear();
    // The invisible root item belongs to the QTreeWidget, so the root node must not hold it when
    // it is destroyed.
    root_->item_ = nullptr;
}

TCustomTreeView* TTreeNodes::Owner() const
{
    auto* v = dynamic_cast<TCustomTreeView*>(rtl::FindObject(ownerId_));
    return v ? v : view_;
}

int32_t TTreeNodes::Handle() const
{
    TCustomTreeView* v = Owner();
    return v ? v->Handle() : 0;
}

TTreeNode* TTreeNodes::GetFirstNode() const { return root_->GetFirstChild(); }

TTreeNode* TTreeNodes::Item(int32_t Index) const
{
    if (Index < 0 || Index >= count_)
        IndexError(Index);
    // Whole subtrees before the index are stepped over.
    const TTreeNode* parent = root_.get();
    // Counts the nodes still to pass. With A holding two children and B holding B1, index 4 passes
    // the 3 nodes of A and leaves 1. That falls within the 2 nodes of B, so the search descends
    // with 0 left and returns B1.
    int32_t left = Index;
    for (bool descended = true; descended;) {
        descended = false;
        for (TTreeNode* child : parent->children_) {
            if (left == 0)
                return child;
            const int32_t size = child->SubtreeSize();
            if (left < size) {
                parent = child;
                --left;
                descended = true;
                break;
            }
            left -= size;
        }
    }
    IndexError(Index);
}

TTreeNode* TTreeNodes::GetNode(int32_t ItemId) const
{
    TTreeNode* node = NodeById(ItemId);
    // The hidden root, nodes of other lists and nodes taken out of the tree give null. Selected
    // and DropTarget rely on this to read an outdated id as no node.
    return node && node->owner_ == this && node->InTree() && node != root_.get() ? node : nullptr;
}

TTreeNode* TTreeNodes::CheckNode(TTreeNode* Node) const
{
    // Null passes, because it stands for the top level in the Add methods and Insert.
    if (Node && (Node->owner_ != this || !Node->InTree()))
        TreeError("The node belongs to no tree of this list");
    return Node;
}

void TTreeNodes::MakeItems(TTreeNode* Node)
{
    // Without a parent item there is nothing to hang this one on. When the parent gets its item,
    // the recursion below comes back here.
    if (!view_ || !Node->parent_ || !Node->parent_->item_)
        return;
    if (!Node->item_) {
        auto* item = new TNodeItem;
        item->setText(0, rtl::ToQString(Node->text_));
        item->setData(0, NodeIdRole, rtl::RegisterObject(Node));
        // A new QTreeWidgetItem is not editable by default, so in-place editing needs this flag.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        Node->item_ = item;
    }
    QTreeWidgetItem* parentItem = Node->parent_->item_;
    const int at = Node->Position();
    // An item brought along by MoveTo may already sit below its parent item. Inserting it just
    // when the slot holds something else keeps it from being added twice.
    if (at >= parentItem->childCount() || parentItem->child(at) != Node->item_) {
        if (at >= parentItem->childCount())
            parentItem->addChild(Node->item_);
        else
            parentItem->insertChild(at, Node->item_);
    }
    if (Node->hasChildren_ && Node->children_.empty())
        Node->item_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    for (TTreeNode* c : Node->children_)
        MakeItems(c);
    // Qt ignores setExpanded on an item that is in no tree, so this has to follow the insertion.
    if (Node->expanded_)
        Node->item_->setExpanded(true);
}

void TTreeNodes::Attach(TTreeNode* Node, TTreeNode* Parent, int32_t Position)
{
    auto& siblings = Parent->children_;
    // A position of -1 or one past the end appends.
    if (Position < 0 || size_t(Position) >= siblings.size()) {
        siblings.push_back(Node);
        Node->position_ = int32_t(siblings.size() - 1);
    } else {
        siblings.insert(siblings.begin() + Position, Node);
        Node->position_ = Position;
    }
    Node->parent_ = Parent;
    if (Parent != root_.get())
        Parent->hasChildren_ = true;
    // A node moved here brings its whole subtree into the count.
    count_ += Node->SubtreeSize();
    Changed();
    if (view_) {
        // What Qt does to its current item while items are inserted is not a user action, so
        // UserChanged must not hear of it.
        QSignalBlocker block(view_->Tree());
        MakeItems(Node);
    }
}

// Takes the node and its subtree out of list and widget without freeing anything. The node keeps
// its item, which MoveTo reuses and the destructor deletes.
void TTreeNodes::Detach(TTreeNode* Node)
{
    TTreeNode* parent = Node->parent_;
    if (!parent)
        return;
    const int32_t at = Node->Position();
    parent->children_.erase(parent->children_.begin() + at);
    if (Node->item_ && view_) {
        QSignalBlocker block(view_->Tree());
        if (QTreeWidgetItem* parentItem = Node->item_->parent() ? Node->item_->parent()
                                                                  : view_->Tree()->invisibleRootItem()) {
            // The item normally has the same index as the node, and the search is the fallback if
            // it does not.
            const int index = parentItem->child(at) == Node->item_ ? at : parentItem->indexOfChild(Node->item_);
            if (index >= 0)
                parentItem->takeChild(index);
        }
        // When the current item leaves, Qt picks another one while the signals are blocked.
        // current_ is therefore read back from the widget.
        view_->current_ = rtl::RegisterObject(view_->NodeOf(view_->Tree()->currentItem()));
    }
    Node->parent_ = nullptr;
    if (parent != root_.get() && parent->children_.empty())
        parent->hasChildren_ = false;
    count_ -= Node->SubtreeSize();
    Changed();
}

TTreeNode* TTreeNodes::NewNode(TTreeNode* Parent, int32_t Position, const std::string& S, uint64_t Data)
{
    if (count_ >= MaxNodes)
        throw rtl::EOutOfResources("Too many tree nodes");
    // A parent at MaxLevel takes no children, so MaxLevel is the deepest level a new node can get.
    if (Parent != root_.get() && Parent->Level() >= MaxLevel)
        throw rtl::EOutOfResources("Tree nodes nest too deep");
    // The pointer guards the node until Attach has returned. From then on the parent's child list
    // holds it as a plain pointer, and the tree has to delete it.
    auto node = std::make_unique<TTreeNode>(this);
    // The text is set before Attach because MakeItems copies it into the item.
    node->text_ = S;
    node->data_ = Data;
    rtl::RegisterObject(node.get());
    Attach(node.get(), Parent, Position);
    return node.release();
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const std::string& S, uint64_t Data)
{
    CheckNode(Sibling);
    return NewNode(Sibling ? Sibling->parent_ : root_.get(), -1, S, Data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const std::string& S, uint64_t Data)
{
    CheckNode(Sibling);
    return NewNode(Sibling ? Sibling->parent_ : root_.get(), 0, S, Data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const std::string& S, uint64_t Data)
{
    CheckNode(Parent);
    return NewNode(Parent ? Parent : root_.get(), -1, S, Data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const std::string& S, uint64_t Data)
{
    CheckNode(Parent);
    return NewNode(Parent ? Parent : root_.get(), 0, S, Data);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const std::string& S, uint64_t Data)
{
    CheckNode(Sibling);
    if (!Sibling)
        return NewNode(root_.get(), -1, S, Data);
    // The new node takes the index of Sibling, which moves one place down.
    return NewNode(Sibling->parent_, Sibling->Position(), S, Data);
}

void TTreeNodes::Bury(TTreeNode* Node)
{
    // The ids go at once, so lookups report the nodes as gone. The memory stays until the running
    // handlers have returned, since code further up the stack may still hold pointers to them.
    Walk(Node, [](TTreeNode* n) { rtl::DropObjectId(n); });
    graveyard_.emplace_back(Node);
}

void TTreeNodes::FireEnd()
{
    // Scopes nest when a handler sets off another event. The outermost one to end frees the buried
    // nodes.
    if (firing_ > 0 && --firing_ == 0)
        graveyard_.clear();
}

bool TTreeNodes::Telling() const
{
    return view_ && !destroying_ && view_->Handlers.As<TTVNodeMethod>(TCustomTreeView::OnDeletion);
}

// The list is taken by value because Clear passes the root's own children, which a handler may
// change.
bool TTreeNodes::TellDeletion(std::vector<TTreeNode*> Nodes)
{
    if (Nodes.empty())
        return false;
    std::vector<rtl::TObjectId> ids;
    // Children are listed before their parent. Marking the nodes here keeps one from being told
    // twice when a handler deletes it or an ancestor meanwhile.
    const std::function<void(TTreeNode*)> collect = [&](TTreeNode* n) {
        for (TTreeNode* child = n->GetFirstChild(); child; child = child->GetNextSibling())
            collect(child);
        if (!n->deleting_) {
            n->deleting_ = true;
            ids.push_back(rtl::RegisterObject(n));
        }
    };
    const bool telling = Telling();
    const rtl::TObjectId first = rtl::RegisterObject(Nodes.front());
    for (TTreeNode* node : Nodes) {
        if (telling)
            collect(node);
        else
            Walk(node, [](TTreeNode* n) { n->deleting_ = true; });
    }
    // A handler may have deleted, detached or moved a listed node, so it is judged anew just
    // before it is used.
    const auto live = [this](rtl::TObjectId id) {
        TTreeNode* n = NodeById(id);
        return n && n->owner_ == this && n->InTree() ? n : nullptr;
    };
    try {
        for (rtl::TObjectId id : ids)
            if (TTreeNode* n = live(id); n && view_)
                view_->Deletion(n);
    } catch (...) {
        // Nodes left in the tree are not being deleted.
        for (rtl::TObjectId id : ids)
            if (TTreeNode* n = live(id))
                n->deleting_ = false;
        throw;
    }
    // False means that a handler has already removed the first node, and Delete then has nothing
    // left to do.
    return live(first) != nullptr;
}

void TTreeNodes::Delete(TTreeNode* Node)
{
    if (!Node)
        return;
    CheckNode(Node);
    // A view a deletion handler frees stays until the node is gone.
    std::optional<TDispatchScope> hold;
    if (Telling())
        hold.emplace();
    if (!TellDeletion({Node}))
        return;
    if (view_ && view_->dropTarget_ == rtl::FindLiveId(Node))
        view_->dropTarget_ = 0;
    Detach(Node);
    // While a handler of this tree is running, its caller may still use the node, so the memory is
    // kept for FireEnd.
    if (firing_ > 0)
        Bury(Node);
    else
        delete Node;
}

void TTreeNodes::Clear()
{
    if (root_->children_.empty())
        return;
    std::optional<TDispatchScope> hold;
    if (Telling())
        hold.emplace();
    // Nodes a deletion handler adds meanwhile go too, untold.
    TellDeletion(root_->children_);
    if (root_->children_.empty())
        return;
    // From here on the local list owns the nodes and the tree is already empty for anyone who
    // looks.
    std::vector<TTreeNode*> nodes = std::exchange(root_->children_, {});
    for (TTreeNode* n : nodes)
        Walk(n, [](TTreeNode* d) {
            // The widget's clear() below deletes the items. A pointer left in a node would make
            // its destructor delete the item a second time.
            d->item_ = nullptr;
            d->deleting_ = true;
        });
    if (view_ && view_->Tree()) {
        QSignalBlocker block(view_->Tree());
        view_->Tree()->clear();
        view_->current_ = 0;
        view_->dropTarget_ = 0;
    }
    count_ = 0;
    Changed();
    // With parent_ null the destructors skip Detach, so the count and the child lists are not
    // changed again.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        (*it)->parent_ = nullptr;
        if (firing_ > 0)
            Bury(*it);
        else
            delete *it;
    }
}

void TTreeNodes::BeginUpdate()
{
    // Calls nest: the first one switches painting off, and the EndUpdate that brings the count
    // back to 0 switches it on.
    if (updateCount_++ == 0 && view_)
        view_->Tree()->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0 && view_)
        view_->Tree()->setUpdatesEnabled(true);
}

namespace {
struct TTreeLine {
    int32_t Level;
    std::string Text;
};

// Rebuilds Nodes from lines whose levels are checked already.
void Build(TTreeNodes& nodes, const std::vector<TTreeLine>& lines, const std::vector<uint64_t>* data = nullptr)
{
    nodes.BeginUpdate();
    // The destructor ends the update even when AddChild throws.
    struct End {
        TTreeNodes& N;
        ~End() { N.EndUpdate(); }
    } end{nodes};
    nodes.Clear();
    std::vector<TTreeNode*> last;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TTreeLine& l = lines[i];
        // last holds the path to the newest node, cut here to the ancestors of this line. For
        // levels 0, 1, 1, 0 it is cut to nothing, then twice to the first node, then to nothing
        // again. A level above its size would fill it with null pointers, hence the earlier check.
        last.resize(size_t(l.Level));
        TTreeNode* node = nodes.AddChild(last.empty() ? nullptr : last.back(), l.Text, data ? (*data)[i] : 0);
        last.push_back(node);
    }
}
} // namespace

void TTreeNodes::Assign(const rtl::TPersistent& Source)
{
    const auto* source = dynamic_cast<const TTreeNodes*>(&Source);
    if (!source) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    if (source == this)
        return;
    std::vector<TTreeLine> lines;
    std::vector<uint64_t> data;
    std::vector<const TTreeNode*> from;
    // GetNext visits a parent before its children, which is the order Build expects.
    for (TTreeNode* n = source->GetFirstNode(); n; n = n->GetNext()) {
        lines.push_back({n->Level(), n->text_});
        data.push_back(n->data_);
        from.push_back(n);
    }
    Build(*this, lines, &data);
    size_t i = 0;
    // Both lists are walked in the same order, so the node at i matches from[i]. The expanded
    // state is not taken over.
    for (TTreeNode* n = GetFirstNode(); n && i < from.size(); n = n->GetNext(), ++i) {
        n->imageIndex_ = from[i]->imageIndex_;
        n->selectedIndex_ = from[i]->selectedIndex_;
        n->stateIndex_ = from[i]->stateIndex_;
        n->overlayIndex_ = from[i]->overlayIndex_;
        n->cut_ = from[i]->cut_;
        if (from[i]->hasChildren_)
            n->SetHasChildren(true);
    }
}

void TTreeNodes::SaveToStream(rtl::TStream& Stream) const
{
    std::string out;
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) {
        // A node x at level 2 is written as two tabs, x and a line end. LoadFromStream counts the
        // tabs to get the level back.
        out.append(size_t(n->Level()), '\t');
        out += n->text_;
        out += "\r\n";
    }
    Stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TTreeNodes::LoadFromStream(rtl::TStream& Stream)
{
    const int64_t left = Stream.Size() - Stream.Position();
    if (left > MaxTreeFileBytes)
        TreeError("Tree file too large (" + std::to_string(left) + " bytes)");
    std::string text(size_t(std::max<int64_t>(left, 0)), '\0');
    if (!text.empty())
        Stream.ReadBuffer(text.data(), int64_t(text.size()));
    // The lines are read and checked in full before Build clears the tree, so a bad file leaves
    // the present nodes in place.
    std::vector<TTreeLine> lines;
    size_t at = 0;
    // Starting at -1 makes 0 the one level the first line may have.
    int32_t previous = -1;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its line feed. If it has one, no empty node follows from it.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tabs = line.find_first_not_of('\t');
        // A line of nothing but tabs is a node with empty text at that level, and an empty line is
        // one at level 0.
        const int32_t level = int32_t(tabs == std::string::npos ? line.size() : tabs);
        line.erase(0, size_t(level));
        // The level may fall by any amount but rise by just one: 0, 1, 2, 0 is accepted, while 0,
        // 2 is refused because the second node would have no parent.
        if (level > previous + 1)
            TreeError("Invalid level (" + std::to_string(level) + ") for item \"" + line + "\"");
        if (level > MaxLevel)
            throw rtl::EOutOfResources("Tree nodes nest too deep");
        if (int32_t(lines.size()) >= MaxNodes)
            throw rtl::EOutOfResources("Too many tree nodes");
        lines.push_back({level, std::move(line)});
        previous = level;
    }
    Build(*this, lines);
}

// ---- TCustomTreeView ---------------------------------------------------------------------

TCustomTreeView::TCustomTreeView(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new TTreeWidget), images_([this] { Repaint(); }), stateImages_([this] { Repaint(); })
{
    auto* tree = static_cast<TTreeWidget*>(Tree());
    tree->View = Handle();
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree->setItemDelegate(new TEditDelegate(tree));
    // Made before the signals are connected, since their handlers go through items_. The second
    // argument ties the list to the widget.
    items_.reset(new TTreeNodes(this, this));
    SetTabStop(true);
    const rtl::TObjectId id = Handle();
    // The connections carry the id of the view, so a signal for a freed or doomed view is dropped.
    auto dispatch = [id](auto f) {
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            auto* v = dynamic_cast<TCustomTreeView*>(rtl::FindObject(id));
            if (v && !v->Doomed())
                f(*v);
        });
    };
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [dispatch](QTreeWidgetItem* current) {
        dispatch([current](TCustomTreeView& v) { v.UserChanged(current); });
    });
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [dispatch](QTreeWidgetItem* item) {
        dispatch([item](TCustomTreeView& v) { v.UserExpanded(item, true); });
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [dispatch](QTreeWidgetItem* item) {
        dispatch([item](TCustomTreeView& v) { v.UserExpanded(item, false); });
    });
}

// The list is released here, while the members of the view still exist, because Clear writes to
// current_ and dropTarget_.
TCustomTreeView::~TCustomTreeView() { items_.reset(); }

QTreeWidget* TCustomTreeView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

TTreeNode* TCustomTreeView::NodeOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    TTreeNode* node = NodeById(item->data(0, NodeIdRole).toInt());
    // An item counts when its node is alive, belongs to this list and points back to it. Anything
    // else, such as the invisible root, gives null.
    return node && node->owner_ == items_.get() && node->item_ == item ? node : nullptr;
}

// items_ is tested because the destructor resets it while the nodes are still being cleared away.
TTreeNode* TCustomTreeView::Selected() const { return items_ ? items_->GetNode(current_) : nullptr; }

void TCustomTreeView::SetSelected(TTreeNode* v)
{
    if (v && (v->owner_ != items_.get() || !v->InTree()))
        TreeError("The node belongs to no tree of this view");
    if (v == Selected())
        return;
    const rtl::TObjectId id = rtl::RegisterObject(v), self = Handle();
    // The OnChanging handler may refuse, free the view or delete the node. The last two are
    // checked by id before anything is changed.
    if (!CanChange(v) || !rtl::FindObject(self) || Doomed() || (v && NodeById(id) != v))
        return;
    {
        // Without the blocker the change would come back through UserChanged as a user action and
        // be asked about again.
        QSignalBlocker block(Tree());
        Tree()->setCurrentItem(v ? v->item_ : nullptr);
        if (!v)
            Tree()->clearSelection();
    }
    current_ = id;
    Change(v);
}

TTreeNode* TCustomTreeView::DropTarget() const { return items_ ? items_->GetNode(dropTarget_) : nullptr; }

void TCustomTreeView::SetDropTarget(TTreeNode* v)
{
    // The old mark is removed while dropTarget_ still leads to its node.
    if (TTreeNode* old = DropTarget(); old && old->item_)
        old->item_->setBackground(0, QBrush());
    // A node of another list clears the target instead of raising an error, unlike in SetSelected.
    dropTarget_ = v && v->owner_ == items_.get() ? rtl::RegisterObject(v) : 0;
    if (TTreeNode* now = DropTarget(); now && now->item_)
        now->item_->setBackground(0, Tree()->palette().highlight());
}

TTreeNode* TCustomTreeView::TopItem() const { return NodeOf(Tree()->itemAt(0, 0)); }

void TCustomTreeView::SetTopItem(TTreeNode* v)
{
    if (v && v->owner_ == items_.get() && v->item_)
        Tree()->scrollToItem(v->item_, QAbstractItemView::PositionAtTop);
}

void TCustomTreeView::SetReadOnly(bool v)
{
    readOnly_ = v;
    Tree()->setEditTriggers(v ? QAbstractItemView::NoEditTriggers
                              : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TCustomTreeView::SetShowRoot(bool v)
{
    showRoot_ = v;
    Tree()->setRootIsDecorated(v);
}

void TCustomTreeView::SetShowButtons(bool v)
{
    showButtons_ = v;
    Tree()->setItemsExpandable(true);
}

int32_t TCustomTreeView::Indent() const { return Tree()->indentation(); }
void TCustomTreeView::SetIndent(int32_t v) { Tree()->setIndentation(std::clamp(v, 0, 1000)); }

void TCustomTreeView::SetSortType(int32_t v)
{
    if (v < stNone || v > stBoth)
        throw rtl::ERangeError("Range check error");
    // Sorting happens on a real change to stText or stBoth. Setting the same type again does not
    // sort anew.
    const bool sortNow = sortType_ != TSortType(v) && (v == stText || v == stBoth);
    sortType_ = TSortType(v);
    if (sortNow)
        AlphaSort();
}

void TCustomTreeView::FullExpand() { ExpandAll(true); }
void TCustomTreeView::FullCollapse() { ExpandAll(false); }

void TCustomTreeView::ExpandAll(bool v)
{
    // Ids are collected first because the handlers called while expanding may delete top-level
    // nodes.
    std::vector<rtl::TObjectId> top;
    for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling())
        top.push_back(rtl::RegisterObject(n));
    for (const rtl::TObjectId id : top)
        if (TTreeNode* n = items_->GetNode(id))
            n->SetExpandedDown(v, true);
}

uint32_t TCustomTreeView::GetHitTestInfoAt(int32_t X, int32_t Y) const
{
    uint32_t hits = 0;
    // The result is a set with one bit for each THitTest value. A point left of and above the
    // control gives htToLeft and htAbove together.
    const auto add = [&hits](THitTest h) { hits |= 1u << h; };
    if (X < 0)
        add(htToLeft);
    else if (X >= Width())
        add(htToRight);
    if (Y < 0)
        add(htAbove);
    else if (Y >= Height())
        add(htBelow);
    if (hits)
        return hits;
    QTreeWidget* tree = Tree();
    // X and Y count from the control, while itemAt expects viewport coordinates.
    const QPoint at = tree->viewport()->mapFrom(tree, QPoint(X, Y));
    QTreeWidgetItem* item = tree->itemAt(at);
    TTreeNode* node = NodeOf(item);
    if (!node) {
        add(htNowhere);
        return hits;
    }
    const QRect r = tree->visualItemRect(item);
    if (at.x() < r.left()) {
        // The button lies in the last indentation step before the item. With an indentation of 20
        // and the item starting at 40, 20 to 39 is the button and 0 to 19 the indent. A top-level
        // node has one only while the root is decorated.
        const bool button = at.x() >= r.left() - tree->indentation() && node->HasChildren() &&
                            (node->Parent() || tree->rootIsDecorated());
        add(button ? htOnButton : htOnIndent);
        return hits;
    }
    const int textWidth = tree->fontMetrics().horizontalAdvance(item->text(0)) + 6;
    if (at.x() < r.left() + textWidth) {
        add(htOnItem);
        add(htOnLabel);
    } else {
        add(htOnRight);
    }
    return hits;
}

TTreeNode* TCustomTreeView::GetNodeAt(int32_t X, int32_t Y) const
{
    QTreeWidget* tree = Tree();
    return NodeOf(tree->itemAt(tree->viewport()->mapFrom(tree, QPoint(X, Y))));
}

bool TCustomTreeView::IsEditing() const { return static_cast<TTreeWidget*>(Tree())->Editing(); }

bool TCustomTreeView::EditNode(TTreeNode* Node)
{
    if (!Node || Node->owner_ != items_.get() || !Node->item_ || readOnly_)
        return false;
    const rtl::TObjectId id = rtl::RegisterObject(Node), self = Handle();
    // The OnEditing handler may free the view or delete the node, so both are checked by id before
    // the item is used.
    if (!CanEdit(Node) || !rtl::FindObject(self) || Doomed() || NodeById(id) != Node)
        return false;
    Tree()->editItem(Node->item_, 0);
    // Qt may decline to open an editor, so the answer comes from the widget's state.
    return IsEditing();
}

void TCustomTreeView::EndEdit(bool Cancel) { static_cast<TTreeWidget*>(Tree())->Close(Cancel); }

void TCustomTreeView::LoadFromFile(const std::string& FileName)
{
    rtl::TFileStream stream(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    items_->LoadFromStream(stream);
}

void TCustomTreeView::SaveToFile(const std::string& FileName) const
{
    rtl::TFileStream stream(FileName, rtl::fmCreate);
    items_->SaveToStream(stream);
}

// ---- events ---------------------------------------------------------------------------------

bool TCustomTreeView::AskAllow(Event e, TTreeNode* Node)
{
    auto* m = Handlers.As<TTVAllowMethod>(e);
    // Without a handler the answer is yes, except for a doomed view, which refuses.
    if (!m || Doomed())
        return !Doomed();
    // Keeps the view and the deleted nodes in memory until the handler has returned. Callers still
    // have to check by id whether they are alive.
    TTreeFireScope scope(*items_);
    bool allow = true;
    m->TVAllow(this, Node, allow);
    return allow;
}

void TCustomTreeView::SetImages(TCustomImageList* v) { images_.Set(v); }
void TCustomTreeView::SetStateImages(TCustomImageList* v) { stateImages_.Set(v); }

void TCustomTreeView::AskImages()
{
    QTreeWidget* tree = Tree();
    // askingImages_ stops a second round while the first is running. Without one of the two
    // handlers there is nothing to ask.
    if (!tree || askingImages_ || (!Handlers.Get(OnGetImageIndex) && !Handlers.Get(OnGetSelectedIndex)))
        return;
    // The nodes in sight, by id: a handler may delete any of them.
    std::vector<rtl::TObjectId> ids;
    const int bottom = tree->viewport()->height();
    for (QTreeWidgetItem* item = tree->itemAt(0, 0); item; item = tree->itemBelow(item)) {
        // Items come from top to bottom, so the first one that starts below the viewport ends the
        // search.
        if (tree->visualItemRect(item).top() >= bottom)
            break;
        if (TTreeNode* node = NodeOf(item))
            ids.push_back(rtl::RegisterObject(node));
    }
    support::AskEach<TTreeNode>(*this, askingImages_, ids, [this](TTreeNode& node) {
        // A selected node is asked for its selected image alone, the index the delegate will draw.
        Report(node.Selected() ? OnGetSelectedIndex : OnGetImageIndex, &node);
    });
}

void TCustomTreeView::Report(Event e, TTreeNode* Node)
{
    if (auto* m = Handlers.As<TTVNodeMethod>(e); m && !Doomed()) {
        TTreeFireScope scope(*items_);
        m->TVNode(this, Node);
    }
}

bool TCustomTreeView::CanChange(TTreeNode* Node) { return AskAllow(OnChanging, Node); }
void TCustomTreeView::Change(TTreeNode* Node) { Report(OnChange, Node); }
bool TCustomTreeView::CanEdit(TTreeNode* Node) { return AskAllow(OnEditing, Node); }
bool TCustomTreeView::CanExpand(TTreeNode* Node) { return AskAllow(OnExpanding, Node); }
void TCustomTreeView::Expanded(TTreeNode* Node) { Report(OnExpanded, Node); }
bool TCustomTreeView::CanCollapse(TTreeNode* Node) { return AskAllow(OnCollapsing, Node); }
void TCustomTreeView::Collapsed(TTreeNode* Node) { Report(OnCollapsed, Node); }
void TCustomTreeView::Deletion(TTreeNode* Node) { Report(OnDeletion, Node); }

void TCustomTreeView::Edit(TTreeNode* Node, std::string& S)
{
    if (auto* m = Handlers.As<TTVEditedMethod>(OnEdited)) {
        TTreeFireScope scope(*items_);
        m->TVEdited(this, Node, S);
    }
}

void TCustomTreeView::UserChanged(QTreeWidgetItem* current)
{
    TTreeNode* node = NodeOf(current);
    const rtl::TObjectId id = rtl::RegisterObject(node), self = Handle();
    // Qt also reports changes that lead back to the known node, and those need no question.
    if (id == current_)
        return;
    // Qt has already moved its current item, so a refusal has to put the old one back, with
    // signals blocked to avoid a new question.
    if (!CanChange(node)) {
        if (!rtl::FindObject(self) || Doomed())
            return;
        TTreeNode* previous = Selected();
        QSignalBlocker block(Tree());
        Tree()->setCurrentItem(previous ? previous->item_ : nullptr);
        return;
    }
    if (!rtl::FindObject(self) || Doomed())
        return;
    // The handler may have deleted or moved things, so the current item is read again instead of
    // trusting node.
    TTreeNode* now = NodeOf(Tree()->currentItem());
    current_ = rtl::RegisterObject(now);
    Change(now);
}

void TCustomTreeView::UserExpanded(QTreeWidgetItem* item, bool expanded)
{
    TTreeNode* node = NodeOf(item);
    // expanded_ still holds the old state when the user acts. If it already agrees with the widget
    // there is nothing to ask or report.
    if (!node || node->expanded_ == expanded)
        return;
    const rtl::TObjectId id = rtl::RegisterObject(node), self = Handle();
    const bool allowed = expanded ? CanExpand(node) : CanCollapse(node);
    if (!rtl::FindObject(self) || Doomed() || NodeById(id) != node)
        return;
    // The widget has already expanded or collapsed the item, so a refusal turns it back. expanded_
    // was not touched yet.
    if (!allowed) {
        QSignalBlocker block(Tree());
        item->setExpanded(!expanded);
        return;
    }
    node->expanded_ = expanded;
    if (expanded)
        Expanded(node);
    else
        Collapsed(node);
}

// ---- sorting ---------------------------------------------------------------------------------

int32_t TCustomTreeView::Compare(rtl::TObjectId a, rtl::TObjectId b, uint64_t version, bool& stale)
{
    // Once the sort is given up, 0 lets the merge run to its end without calling the handler
    // again.
    if (stale)
        return 0;
    TTreeNode* na = NodeById(a);
    TTreeNode* nb = NodeById(b);
    if (!na || !nb || Doomed() || items_->Version() != version) {
        stale = true;
        return 0;
    }
    if (auto* m = Handlers.As<TTVCompareMethod>(OnCompare)) {
        int32_t result = 0;
        m->TVCompare(this, na, nb, 0, result);
        // The handler itself may have changed the tree, which makes the order worked out so far
        // useless.
        if (Doomed() || items_->Version() != version)
            stale = true;
        return result;
    }
    // CompareStr decides between texts that CompareText finds equal.
    const int c = rtl::CompareText(na->text_, nb->text_);
    return c != 0 ? c : rtl::CompareStr(na->text_, nb->text_);
}

// Sorts the children by id in a copy and writes the order back if nothing changed meanwhile. False
// means that the sort was given up for this node or, with Recurse, for one below it.
bool TCustomTreeView::SortNode(TTreeNode* Parent, bool Recurse)
{
    // Nodes deleted by a compare handler stay in memory until this scope ends, so Parent can still
    // be compared as a pointer.
    TTreeFireScope scope(*items_);
    const rtl::TObjectId self = Handle();
    TTreeNodes& nodes = *items_;
    const bool isRoot = Parent == nodes.root_.get();
    const rtl::TObjectId parentId = isRoot ? 0 : rtl::RegisterObject(Parent);
    const auto parentLive = [&] { return isRoot || NodeById(parentId) == Parent; };

    std::vector<rtl::TObjectId> ids;
    ids.reserve(Parent->children_.size());
    for (TTreeNode* c : Parent->children_)
        ids.push_back(rtl::RegisterObject(c));
    const std::vector<rtl::TObjectId> before = ids;
    if (ids.size() > 1) {
        const uint64_t version = nodes.Version();
        bool stale = false;
        MergeSort(ids, [&](rtl::TObjectId a, rtl::TObjectId b) { return Compare(a, b, version, stale); });
        // parentLive() has to be asked before Parent's children are read below.
        if (stale || !rtl::FindObject(self) || Doomed() || !parentLive() || nodes.Version() != version)
            return false;
        std::vector<rtl::TObjectId> now;
        for (TTreeNode* c : Parent->children_)
            now.push_back(rtl::FindLiveId(c));
        // The children must still be those of before, in the same order, or writing ids back would
        // lose or double nodes.
        if (now != before)
            return false;
        if (ids != before) {
            for (size_t i = 0; i < ids.size(); ++i) {
                TTreeNode* n = NodeById(ids[i]);
                Parent->children_[i] = n;
                n->position_ = int32_t(i);
                // The ranks are set for the whole list before Qt sorts, as TNodeItem compares
                // nothing else.
                if (n->item_)
                    n->item_->setData(0, RankRole, int(i));
            }
            if (Parent->item_ && nodes.View()) {
                // Blocked so that signals from rearranging the items do not reach the User
                // methods.
                QSignalBlocker block(Tree());
                Parent->item_->sortChildren(0, Qt::AscendingOrder);
            }
            nodes.Changed();
        }
    }
    if (!Recurse)
        return true;
    bool sorted = true;
    // GetNode skips children that a compare handler removed from this list in the meantime.
    for (const rtl::TObjectId id : ids)
        if (TTreeNode* child = nodes.GetNode(id))
            if (!child->children_.empty() && rtl::FindObject(self) && !Doomed())
                sorted = SortNode(child, true) && sorted;
    return sorted;
}

} // namespace vcl
