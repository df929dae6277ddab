// The common controls scripts drive, first set: tab and page controls over a
// QTabBar, the status bar with its panels, the header control over a
// QHeaderView, and the tree view over a QTreeWidget with its nodes.
//
// Handlers are kept by id and looked up when an event fires; the firing
// code looks its control and nodes up again after every handler, so a
// handler may free the control, delete nodes or edit the tree. Nodes are
// named to scripts by their live ids (ItemId is the id as a pointer value,
// Data an opaque number): nothing a script sees is a process address.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"

class QTabBar;
class QHeaderView;
class QTreeWidget;
class QTreeWidgetItem;
class QStandardItemModel;

namespace vcl {

RTL_EXCEPTION(ETreeViewError, Exception)

enum TTabPosition : uint8_t { tpTop, tpBottom };
enum TStatusPanelStyle : uint8_t { psText, psOwnerDraw };
enum TStatusPanelBevel : uint8_t { pbNone, pbLowered, pbRaised };
enum THeaderSectionStyle : uint8_t { hsText, hsOwnerDraw };
enum TSectionTrackState : uint8_t { tsTrackBegin, tsTrackMove, tsTrackEnd };
// Element numbers of a node's state set.
enum TNodeState : uint8_t { nsCut, nsDropHilited, nsFocused, nsSelected, nsExpanded };
enum TNodeAttachMode : uint8_t { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };
enum TAddMode : uint8_t { taAddFirst, taAdd, taInsert };
// Element numbers of the set GetHitTestInfoAt gives.
enum THitTest : uint8_t {
    htAbove, htBelow, htNowhere, htOnItem, htOnButton, htOnIcon, htOnIndent, htOnLabel, htOnRight, htOnStateIcon,
    htToLeft, htToRight
};
enum TSortType : uint8_t { stNone, stData, stText, stBoth };
enum TTextAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// ---- method objects of the events -----------------------------------------------------

class TTabChangingMethod {
public:
    virtual ~TTabChangingMethod() = default;
    virtual void TabChanging(rtl::TObject* Sender, bool& AllowChange) = 0;
};
class TDrawPanelMethod {
public:
    virtual ~TDrawPanelMethod() = default;
    virtual void DrawPanel(rtl::TObject* StatusBar, rtl::TObject* Panel, const TControlRect& Rect) = 0;
};
class TDrawSectionMethod {
public:
    virtual ~TDrawSectionMethod() = default;
    virtual void DrawSection(rtl::TObject* HeaderControl, rtl::TObject* Section, const TControlRect& Rect,
                             bool Pressed) = 0;
};
class TSectionNotifyMethod {
public:
    virtual ~TSectionNotifyMethod() = default;
    virtual void SectionNotify(rtl::TObject* HeaderControl, rtl::TObject* Section) = 0;
};
class TSectionTrackMethod {
public:
    virtual ~TSectionTrackMethod() = default;
    virtual void SectionTrack(rtl::TObject* HeaderControl, rtl::TObject* Section, int32_t Width,
                              TSectionTrackState State) = 0;
};
// Changing, editing, expanding and collapsing: a node and whether to allow it.
class TTVAllowMethod {
public:
    virtual ~TTVAllowMethod() = default;
    virtual void TVAllow(rtl::TObject* Sender, rtl::TObject* Node, bool& Allow) = 0;
};
// Changed, expanded and collapsed.
class TTVNodeMethod {
public:
    virtual ~TTVNodeMethod() = default;
    virtual void TVNode(rtl::TObject* Sender, rtl::TObject* Node) = 0;
};
class TTVEditedMethod {
public:
    virtual ~TTVEditedMethod() = default;
    virtual void TVEdited(rtl::TObject* Sender, rtl::TObject* Node, std::string& S) = 0;
};
class TTVCompareMethod {
public:
    virtual ~TTVCompareMethod() = default;
    virtual void TVCompare(rtl::TObject* Sender, rtl::TObject* Node1, rtl::TObject* Node2, int32_t Data,
                           int32_t& Compare) = 0;
};

// Handler objects of a control's event properties, kept by id.
template <size_t N>
class THandlerIds {
public:
    rtl::TObject* Get(size_t e) const { return rtl::FindObject(ids_[e]); }
    void Set(size_t e, rtl::TObject* method) { ids_[e] = rtl::RegisterObject(method); }
    template <class M>
    M* As(size_t e) const
    {
        return dynamic_cast<M*>(Get(e));
    }

private:
    std::array<rtl::TObjectId, N> ids_{};
};

// ---- tab and page controls ---------------------------------------------------------------

class TTabSheet;
class TTabWidget;

// A tab bar over a display area, which holds the children. A change of tab
// by the user asks OnChanging (a refusal puts the old tab back) and then
// reports OnChange.
class TCustomTabControl : public TWinControl {
    RTL_CLASS(TCustomTabControl, TWinControl)
public:
    enum Event : size_t { OnChange, OnChanging, EventCount };
    explicit TCustomTabControl(rtl::TComponent* AOwner = nullptr);
    ~TCustomTabControl() override;

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    QWidget* ChildHost() const override;
    QTabBar* TabBar() const { return bar_; }

    TTabPosition TabPosition() const { return position_; }
    void SetTabPosition(int32_t v);
    // The display area within the control.
    TControlRect DisplayRect() const;
    // The images the tabs show.
    TCustomImageList* Images() const { return images_.List(); }
    void SetImages(TCustomImageList* v) { images_.Set(v); }

    THandlerIds<EventCount> Handlers;

    // OnChanging's answer (true without a handler); OnChange.
    bool CanChange();
    void Change();

protected:
    // The tab texts, asked for when the bar is brought up to date.
    virtual std::vector<std::string> TabTexts() const = 0;
    // The tab the control stands on, and the user's change of it (allowed).
    virtual int32_t CurrentTab() const = 0;
    virtual void TabChosen(int32_t index) = 0;
    // The image a tab shows: the tab's own number unless said otherwise.
    virtual int32_t TabImageIndex(int32_t index) const { return index; }
    // The bar is brought up to date before it is next painted or asked.
    void TabsChanged();
    void SyncTabs() const;
    virtual void Layout();

private:
    friend class TTabWidget;
    void UserChose(int index);


    QTabBar* bar_ = nullptr;
    QWidget* display_ = nullptr;
    TImageListLink images_;
    TTabPosition position_ = tpTop;
    mutable bool dirty_ = false;
    mutable bool syncing_ = false;
    bool posted_ = false;
};

class TTabControl : public TCustomTabControl {
    RTL_CLASS_PUBLISHED(TTabControl, TCustomTabControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    static constexpr int MaxTabs = 1 << 12;
    explicit TTabControl(rtl::TComponent* AOwner = nullptr);
    ~TTabControl() override;

    rtl::TStrings& Tabs() { return *tabs_; }
    void SetTabs(const rtl::TStrings& v) { tabs_->Assign(v); }
    int32_t TabIndex() const;
    // -1 or an index of Tabs; anything else leaves it.
    void SetTabIndex(int32_t v);

protected:
    std::vector<std::string> TabTexts() const override;
    int32_t CurrentTab() const override { return TabIndex(); }
    void TabChosen(int32_t index) override { tabIndex_ = index; }

private:
    std::unique_ptr<rtl::TStringList> tabs_;
    int32_t tabIndex_ = -1;
};

class TPageControl;

class TTabSheet : public TWinControl {
    RTL_CLASS_PUBLISHED(TTabSheet, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    explicit TTabSheet(rtl::TComponent* AOwner = nullptr);
    ~TTabSheet() override;

    TPageControl* PageControl() const;
    // Nil takes the page out of its page control.
    void SetPageControl(TPageControl* v);
    // Among the visible tabs; -1 when its tab is hidden or it has no page control.
    int32_t TabIndex() const;
    int32_t PageIndex() const;
    void SetPageIndex(int32_t v);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    void SetCaption(const std::string& v);
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t v);

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int32_t imageIndex_ = 0;
};

class TPageControl : public TCustomTabControl {
    RTL_CLASS_PUBLISHED(TPageControl, TCustomTabControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    static constexpr int MaxPages = 1 << 12;
    explicit TPageControl(rtl::TComponent* AOwner = nullptr);
    ~TPageControl() override;

    int32_t PageCount() const { return int32_t(pages_.size()); }
    // Raises EListError outside 0 .. PageCount - 1.
    TTabSheet* Pages(int32_t Index) const;
    TTabSheet* ActivePage() const;
    // A page of another control or none is refused without a change.
    void SetActivePage(TTabSheet* v);
    int32_t ActivePageIndex() const;
    void SetActivePageIndex(int32_t v);
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
    void SelectNextPage(bool GoForward);

protected:
    std::vector<std::string> TabTexts() const override;
    int32_t CurrentTab() const override;
    void TabChosen(int32_t index) override;
    int32_t TabImageIndex(int32_t index) const override;
    void Layout() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void PageChanged() { TabsChanged(); Layout(); }
    TTabSheet* VisibleTab(int32_t index) const;
    int32_t VisibleTabOf(const TTabSheet* page) const;

    std::vector<TTabSheet*> pages_;
    rtl::TObjectId active_ = 0;
};

// ---- status bar --------------------------------------------------------------------------

class TCustomStatusBar;
class TStatusBar;

class TStatusPanel : public rtl::TCollectionItem {
    RTL_CLASS_PUBLISHED(TStatusPanel, rtl::TCollectionItem)
public:
    static rtl::TPropertyTable PublishedProperties();
    // Raises EOutOfResources when its collection holds MaxPanels already.
    explicit TStatusPanel(rtl::TCollection* Collection = nullptr);
    void Assign(const rtl::TPersistent& Source) override;

    std::string Text() const { return text_; }
    void SetText(const std::string& v);
    int32_t Width() const { return width_; }
    void SetWidth(int32_t v);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(int32_t v);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(int32_t v);
    TTextAlignment Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);

private:
    std::string text_;
    int32_t width_ = 50;
    TStatusPanelStyle style_ = psText;
    TStatusPanelBevel bevel_ = pbLowered;
    TTextAlignment alignment_ = taLeftJustify;
};

class TStatusPanels : public rtl::TCollection {
    RTL_CLASS(TStatusPanels, rtl::TCollection)
public:
    static constexpr int MaxPanels = 1 << 10;
    explicit TStatusPanels(TCustomStatusBar* StatusBar);
    // Raises EOutOfResources when it holds MaxPanels already.
    TStatusPanel* Add() { return new TStatusPanel(this); }
    // None for an item of another class put in by the collection's own members.
    TStatusPanel* Items(int Index) const { return dynamic_cast<TStatusPanel*>(rtl::TCollection::Items(Index)); }
    // The bar it belongs to while that lives.
    TCustomStatusBar* StatusBar() const;

protected:
    void Update(rtl::TCollectionItem* Item) override;

private:
    rtl::TObjectId bar_ = 0;
};

// Panels side by side, the last taking what is left; or one simple panel.
// Owner-drawn panels are drawn by OnDrawPanel on the bar's canvas within
// the panel's rectangle.
class TCustomStatusBar : public TWinControl {
    RTL_CLASS(TCustomStatusBar, TWinControl)
public:
    enum Event : size_t { OnDrawPanel, EventCount };
    explicit TCustomStatusBar(rtl::TComponent* AOwner = nullptr);
    ~TCustomStatusBar() override;

    TStatusPanels& Panels() { return *panels_; }
    void SetPanels(const TStatusPanels& v) { panels_->Assign(v); }
    TCanvas& Canvas() { return *canvas_; }
    TCanvas* PaintCanvas() override { return canvas_.get(); }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v);
    std::string SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& v);
    // The rectangle panel Index is drawn in (inside its bevel).
    TControlRect PanelRect(int Index) const;

    THandlerIds<EventCount> Handlers;

    // Draws the bar in a paint of its widget.
    void PaintBar(QPainter& painter);

private:
    std::unique_ptr<TStatusPanels> panels_;
    std::unique_ptr<TWidgetCanvas> canvas_;
    bool simplePanel_ = false;
    std::string simpleText_;
};

class TStatusBar : public TCustomStatusBar {
    RTL_CLASS_PUBLISHED(TStatusBar, TCustomStatusBar)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomStatusBar::TCustomStatusBar;
};

// ---- header control ----------------------------------------------------------------------

class TCustomHeaderControl;
class THeaderControl;
class THeaderView;

class THeaderSection : public rtl::TCollectionItem {
    RTL_CLASS_PUBLISHED(THeaderSection, rtl::TCollectionItem)
public:
    static rtl::TPropertyTable PublishedProperties();
    // Raises EOutOfResources when its collection holds MaxSections already.
    explicit THeaderSection(rtl::TCollection* Collection = nullptr);
    void Assign(const rtl::TPersistent& Source) override;

    std::string Text() const { return text_; }
    void SetText(const std::string& v);
    int32_t Width() const { return width_; }
    // Kept within MinWidth .. MaxWidth.
    void SetWidth(int32_t v);
    int32_t MinWidth() const { return minWidth_; }
    void SetMinWidth(int32_t v);
    int32_t MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int32_t v);
    THeaderSectionStyle Style() const { return style_; }
    void SetStyle(int32_t v);
    TTextAlignment Alignment() const { return alignment_; }
    void SetAlignment(int32_t v);
    bool AllowClick() const { return allowClick_; }
    void SetAllowClick(bool v) { allowClick_ = v; }
    // The horizontal extent in the control: the widths of the sections before it.
    int32_t Left() const;
    int32_t Right() const { return Left() + width_; }

private:
    friend class TCustomHeaderControl;
    std::string text_;
    int32_t width_ = 50;
    int32_t minWidth_ = 0;
    int32_t maxWidth_ = 10000;
    THeaderSectionStyle style_ = hsText;
    TTextAlignment alignment_ = taLeftJustify;
    bool allowClick_ = true;
};

class THeaderSections : public rtl::TCollection {
    RTL_CLASS(THeaderSections, rtl::TCollection)
public:
    static constexpr int MaxSections = 1 << 10;
    explicit THeaderSections(TCustomHeaderControl* HeaderControl);
    // Raises EOutOfResources when it holds MaxSections already.
    THeaderSection* Add() { return new THeaderSection(this); }
    THeaderSection* Items(int Index) const { return dynamic_cast<THeaderSection*>(rtl::TCollection::Items(Index)); }
    TCustomHeaderControl* HeaderControl() const;

protected:
    void Update(rtl::TCollectionItem* Item) override;

private:
    rtl::TObjectId header_ = 0;
};

// Sections over a QHeaderView. A click reports OnSectionClick; a drag of a
// section's edge reports OnSectionTrack (begin, moves, end) and then
// OnSectionResize; owner-drawn sections are drawn by OnDrawSection.
class TCustomHeaderControl : public TWinControl {
    RTL_CLASS(TCustomHeaderControl, TWinControl)
public:
    enum Event : size_t { OnDrawSection, OnSectionClick, OnSectionResize, OnSectionTrack, EventCount };
    explicit TCustomHeaderControl(rtl::TComponent* AOwner = nullptr);
    ~TCustomHeaderControl() override;

    THeaderSections& Sections() { return *sections_; }
    void SetSections(const THeaderSections& v) { sections_->Assign(v); }
    TCanvas& Canvas() { return *canvas_; }
    TCanvas* PaintCanvas() override { return canvas_.get(); }
    QHeaderView* View() const;

    THandlerIds<EventCount> Handlers;

    void SectionClick(THeaderSection* Section);
    void SectionResize(THeaderSection* Section);
    void SectionTrack(THeaderSection* Section, int32_t Width, TSectionTrackState State);
    void DrawSection(THeaderSection* Section, const TControlRect& Rect, bool Pressed);

    // Brings the view up to date with the sections.
    void SyncSections();

private:
    friend class THeaderSections;
    friend class THeaderSection;
    friend class THeaderView;
    void SectionsChanged();
    // The user dragged a section's edge in the view.
    void ViewResized(int index, int width);
    void TrackEnded();

    std::unique_ptr<THeaderSections> sections_;
    std::unique_ptr<TWidgetCanvas> canvas_;
    QStandardItemModel* model_ = nullptr;
    bool dirty_ = true;
    bool syncing_ = false;
    int tracking_ = -1;
};

class THeaderControl : public TCustomHeaderControl {
    RTL_CLASS_PUBLISHED(THeaderControl, TCustomHeaderControl)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomHeaderControl::TCustomHeaderControl;
};

// ---- tree view ---------------------------------------------------------------------------

class TTreeNodes;
class TCustomTreeView;

class TTreeNode : public rtl::TPersistent {
    RTL_CLASS(TTreeNode, rtl::TPersistent)
public:
    // A node of Owner that is in no tree until a TTreeNodes adds it; the
    // nodes a TTreeNodes makes are its own.
    explicit TTreeNode(TTreeNodes* AOwner);
    ~TTreeNode() override;

    // Text, data, image indexes, state flags and HasChildren of a node.
    void Assign(const rtl::TPersistent& Source) override;

    // The list it belongs to while that lives.
    TTreeNodes* Owner() const;
    TCustomTreeView* TreeView() const;
    // None for a top-level node.
    TTreeNode* Parent() const;
    int32_t Count() const { return int32_t(children_.size()); }
    // The index-th child; ETreeViewError outside 0 .. Count - 1.
    TTreeNode* Item(int32_t Index) const;
    void SetItem(int32_t Index, const TTreeNode* Value);
    int32_t Index() const;
    int32_t Level() const;
    int32_t AbsoluteIndex() const;
    int32_t IndexOf(const TTreeNode* Value) const;
    bool HasAsParent(const TTreeNode* Value) const;
    bool Deleting() const { return deleting_; }
    bool InTree() const { return parent_ != nullptr; }

    std::string Text() const { return text_; }
    void SetText(const std::string& v);
    uint64_t Data() const { return data_; }
    void SetData(uint64_t v) { data_ = v; }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t v);
    int32_t SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int32_t v);
    int32_t StateIndex() const { return stateIndex_; }
    void SetStateIndex(int32_t v);
    int32_t OverlayIndex() const { return overlayIndex_; }
    void SetOverlayIndex(int32_t v) { overlayIndex_ = v; }
    bool Cut() const { return cut_; }
    void SetCut(bool v);
    bool DropTarget() const;
    void SetDropTarget(bool v);
    bool Selected() const;
    void SetSelected(bool v);
    bool Focused() const { return Selected(); }
    void SetFocused(bool v) { SetSelected(v); }
    bool Expanded() const { return expanded_; }
    // Asks OnExpanding or OnCollapsing first; reports OnExpanded or OnCollapsed.
    void SetExpanded(bool v);
    bool HasChildren() const { return hasChildren_ || !children_.empty(); }
    void SetHasChildren(bool v);
    bool IsVisible() const;
    // The tree view's handle; 0 for a node of no view.
    int32_t Handle() const;
    // The node's id.
    int32_t ItemId() const { return rtl::FindLiveId(this); }

    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
    TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;
    // The child after or before Value, which must be a child of this node.
    TTreeNode* GetNextChild(const TTreeNode* Value) const;
    TTreeNode* GetPrevChild(const TTreeNode* Value) const;

    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    void MakeVisible();
    // Sorts the children (and their children when Recurse); false when a
    // comparer changed the tree, which then keeps its order.
    bool AlphaSort(bool Recurse = false);
    void Delete();
    void DeleteChildren();
    void MoveTo(TTreeNode* Destination, int32_t Mode);
    TControlRect DisplayRect(bool TextOnly) const;
    bool EditText();
    void EndEdit(bool Cancel);

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNode* Root() const;
    // The view shows the node's new image.
    void ImageChanged();
    // The view showing the node's list, none for a script's own list.
    TCustomTreeView* ViewOf() const;
    // Expands or collapses the node and, when Recurse, its subtree.
    void SetExpandedDown(bool v, bool Recurse);
    // The position among the siblings, found again when the cache is stale.
    int32_t Position() const;
    int32_t SubtreeSize() const;
    // The levels of the subtree below the node (0 for a leaf).
    int32_t SubtreeHeight() const;

    TTreeNodes* owner_;  // used while the node is in the tree
    rtl::TObjectId ownerId_;
    TTreeNode* parent_ = nullptr;  // the hidden root for a top-level node
    std::vector<TTreeNode*> children_;
    mutable int32_t position_ = 0;
    QTreeWidgetItem* item_ = nullptr;
    std::string text_;
    uint64_t data_ = 0;
    int32_t imageIndex_ = 0;
    int32_t selectedIndex_ = 0;
    int32_t stateIndex_ = -1;
    int32_t overlayIndex_ = -1;
    bool cut_ = false;
    bool hasChildren_ = false;
    bool expanded_ = false;
    bool deleting_ = false;
};

// The nodes of a tree: a hidden root holds the top-level nodes. The nodes
// of a tree view show in its QTreeWidget; a TTreeNodes a script makes holds
// its nodes alone.
class TTreeNodes : public rtl::TPersistent {
    RTL_CLASS(TTreeNodes, rtl::TPersistent)
public:
    // The most nodes one tree holds; one more raises EOutOfResources.
    static constexpr int32_t MaxNodes = 1 << 18;
    // The deepest level a node may stand at; deeper raises EOutOfResources.
    static constexpr int32_t MaxLevel = 511;

    explicit TTreeNodes(TCustomTreeView* AOwner);
    ~TTreeNodes() override;
    // The whole tree of another TTreeNodes, copied.
    void Assign(const rtl::TPersistent& Source) override;

    TCustomTreeView* Owner() const;
    // The view whose widget shows these nodes, none for a script's own.
    TCustomTreeView* View() const { return view_; }
    int32_t Count() const { return count_; }
    int32_t Handle() const;
    // Absolute index over the whole tree; ETreeViewError outside.
    TTreeNode* Item(int32_t Index) const;
    TTreeNode* GetFirstNode() const;
    // The node of an item id, none when it names no node of this tree.
    TTreeNode* GetNode(int32_t ItemId) const;

    TTreeNode* Add(TTreeNode* Sibling, const std::string& S, uint64_t Data = 0);
    TTreeNode* AddFirst(TTreeNode* Sibling, const std::string& S, uint64_t Data = 0);
    TTreeNode* AddChild(TTreeNode* Parent, const std::string& S, uint64_t Data = 0);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const std::string& S, uint64_t Data = 0);
    TTreeNode* Insert(TTreeNode* Sibling, const std::string& S, uint64_t Data = 0);
    void Delete(TTreeNode* Node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return updateCount_; }

    // One line per node, its depth in leading tabs.
    void SaveToStream(rtl::TStream& Stream) const;
    // Reads the whole stream first: bad input raises ETreeViewError and
    // leaves the tree as it was.
    void LoadFromStream(rtl::TStream& Stream);

    // Bumped by every change of the tree's shape.
    uint64_t Version() const { return version_; }

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    friend class TTreeFireScope;
    TTreeNodes(TCustomTreeView* AOwner, TCustomTreeView* view);
    // Places Node under Parent before Position (-1: last).
    void Attach(TTreeNode* Node, TTreeNode* Parent, int32_t Position);
    // Takes Node out of its parent; it keeps its children.
    void Detach(TTreeNode* Node);
    TTreeNode* NewNode(TTreeNode* Parent, int32_t Position, const std::string& S, uint64_t Data);
    TTreeNode* CheckNode(TTreeNode* Node) const;
    void MakeItems(TTreeNode* Node);
    void Changed() { ++version_; }
    // Nodes deleted while a handler runs wait here, their ids gone, until
    // the outermost handler of the tree has returned.
    void Bury(TTreeNode* Node);
    void FireBegin() { ++firing_; }
    void FireEnd();
    // Whether the view has a deletion handler to tell.
    bool Telling() const;
    // Marks the nodes of Nodes' subtrees as being deleted and tells the
    // view's OnDeletion of each not told before, children first; false when
    // a handler took Nodes[0] out of the tree meanwhile.
    bool TellDeletion(std::vector<TTreeNode*> Nodes);

    rtl::TObjectId ownerId_ = 0;
    int firing_ = 0;
    bool destroying_ = false;
    std::vector<std::unique_ptr<TTreeNode>> graveyard_;
    TCustomTreeView* view_ = nullptr;
    std::unique_ptr<TTreeNode> root_;
    int32_t count_ = 0;
    int32_t updateCount_ = 0;
    uint64_t version_ = 0;
};

class TTreeWidget;

class TCustomTreeView : public TWinControl {
    RTL_CLASS(TCustomTreeView, TWinControl)
public:
    enum Event : size_t {
        OnChanging, OnChange, OnEditing, OnEdited, OnExpanding, OnExpanded, OnCollapsing, OnCollapsed, OnCompare,
        OnDeletion, OnGetImageIndex, OnGetSelectedIndex, EventCount
    };
    explicit TCustomTreeView(rtl::TComponent* AOwner = nullptr);
    ~TCustomTreeView() override;

    TTreeNodes& Items() { return *items_; }
    void SetItems(const TTreeNodes& v) { items_->Assign(v); }
    QTreeWidget* Tree() const;

    TTreeNode* Selected() const;
    // Asks OnChanging, then reports OnChange; none clears the selection.
    void SetSelected(TTreeNode* v);
    TTreeNode* DropTarget() const;
    void SetDropTarget(TTreeNode* v);
    TTreeNode* TopItem() const;
    void SetTopItem(TTreeNode* v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool v) { showLines_ = v; }
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool v);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool v);
    int32_t Indent() const;
    void SetIndent(int32_t v);
    TSortType SortType() const { return sortType_; }
    // Sorting by text (or by both) sorts the tree at once.
    void SetSortType(int32_t v);

    bool AlphaSort() { return items_->root_ ? SortNode(items_->root_.get(), true) : true; }
    void FullExpand();
    void FullCollapse();
    uint32_t GetHitTestInfoAt(int32_t X, int32_t Y) const;
    TTreeNode* GetNodeAt(int32_t X, int32_t Y) const;
    bool IsEditing() const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

    THandlerIds<EventCount> Handlers;

    // The events (true without a handler for the asking ones).
    bool CanChange(TTreeNode* Node);
    void Change(TTreeNode* Node);
    bool CanEdit(TTreeNode* Node);
    void Edit(TTreeNode* Node, std::string& S);
    bool CanExpand(TTreeNode* Node);
    void Expanded(TTreeNode* Node);
    bool CanCollapse(TTreeNode* Node);
    void Collapsed(TTreeNode* Node);
    void Deletion(TTreeNode* Node);

    // Starts editing Node's text in place; false when OnEditing refused or
    // the view is read-only.
    bool EditNode(TTreeNode* Node);
    void EndEdit(bool Cancel);

    // The node of an item of the widget, none for another.
    TTreeNode* NodeOf(const QTreeWidgetItem* item) const;

    // The node images and the state images before them.
    TCustomImageList* Images() const { return images_.List(); }
    void SetImages(TCustomImageList* v);
    TCustomImageList* StateImages() const { return stateImages_.List(); }
    void SetStateImages(TCustomImageList* v);
    const TImageListLink& ImagesLink() const { return images_; }
    const TImageListLink& StateImagesLink() const { return stateImages_; }
    // OnGetImageIndex (OnGetSelectedIndex for the selected node) of each
    // node in sight, before they are painted.
    void AskImages();

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TTreeWidget;
    // Sorts Parent's children by a snapshot of their ids with a stable merge
    // sort; the order is applied only when the tree did not change meanwhile.
    bool SortNode(TTreeNode* Parent, bool Recurse);
    int32_t Compare(rtl::TObjectId a, rtl::TObjectId b, uint64_t version, bool& stale);
    void UserChanged(QTreeWidgetItem* current);
    void UserExpanded(QTreeWidgetItem* item, bool expanded);
    bool AskAllow(Event e, TTreeNode* Node);
    void ExpandAll(bool v);
    void Report(Event e, TTreeNode* Node);

    std::unique_ptr<TTreeNodes> items_;
    rtl::TObjectId current_ = 0;
    rtl::TObjectId dropTarget_ = 0;
    bool readOnly_ = false;
    bool showLines_ = true;
    bool showRoot_ = true;
    bool showButtons_ = true;
    TSortType sortType_ = stNone;
    int syncing_ = 0;
    TImageListLink images_, stateImages_;
    bool askingImages_ = false;
};

class TTreeView : public TCustomTreeView {
    RTL_CLASS_PUBLISHED(TTreeView, TCustomTreeView)
public:
    static rtl::TPropertyTable PublishedProperties();
    using TCustomTreeView::TCustomTreeView;
};

} // namespace vcl
