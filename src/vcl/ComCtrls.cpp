// Tab and page controls, the status bar and the header control, and the
// published properties of every class of the unit's first set.
#include <algorithm>
#include <deque>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeWidget>

#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "rtl/Text.h"
#include "vcl/ComCtrls.h"
#include "vcl/ControlSupport.h"

namespace vcl {

namespace {

using rtl::TObject;
using rtl::TPropInfo;
using rtl::TPropValue;
using rtl::TTypeKind;

// Events and handlers keep object ids, not pointers, because a control may be freed while one of
// its own handlers runs. The id is resolved anew at each use; the result is null when the object
// is gone, has another type or, for a control, is already doomed.
template <class T>
T* LiveAs(rtl::TObjectId id)
{
    auto* c = dynamic_cast<T*>(rtl::FindObject(id));
    if constexpr (std::is_base_of_v<TControl, T>)
        return c && !c->Doomed() ? c : nullptr;
    else
        return c;
}

// Runs F on the control of Id inside the application's guard, the dispatch
// counted; nothing when the control is gone.
template <class T, class F>
void Dispatch(rtl::TObjectId id, F&& f)
{
    // The control is looked up once, just before F runs. If F calls a handler and then goes on
    // using the control, it has to check the id again, as UserChose does.
    TDispatchScope scope;
    rtl::Application.Guard([&] {
        if (T* c = LiveAs<T>(id))
            f(*c);
    });
}

// Both bounds are allowed values. The value is compared as 64 bits before it is narrowed, and the
// setters call this before they store, so a refused value leaves the old setting in place.
int32_t Checked(int64_t v, int32_t low, int32_t high)
{
    if (v < low || v > high)
        throw rtl::ERangeError("Range check error");
    return int32_t(v);
}

// TControlRect ends one past its last pixel, while QRect's corners are both inside. {0, 0, 10, 5}
// becomes the corners (0, 0) and (9, 4), a rectangle 10 wide and 5 high.
QRect QRectOf(const TControlRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

Qt::Alignment QtAlignment(TTextAlignment a)
{
    switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A class's own published properties followed by those it takes from the
// control catalogue, made once per class.
rtl::TPropertyTable Published(std::initializer_list<TPropInfo> own, std::initializer_list<const char*> picked)
{
    // Each call adds one more vector that lives until the program ends, so the callers keep the
    // result in a function-local static and come here once per class. A deque is used because
    // emplace_back leaves references to its earlier elements valid, which a vector of vectors
    // would not do.
    static std::deque<std::vector<TPropInfo>> tables;
    std::vector<TPropInfo>& table = tables.emplace_back(own);
    const rtl::TPropertyTable control = PickControlProperties(picked);
    table.insert(table.end(), control.begin(), control.end());
    return table;
}

#define KV_CONTROL_PROPS                                                                                          \
    "Align", "Enabled", "Font", "Height", "Hint", "Left", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", \
        "TabOrder", "TabStop", "Top", "Visible", "Width", "OnEnter", "OnExit", "OnResize"

// The event's slot number is a template argument, so every event gets its own pair of plain
// functions that can stand in a property table. KV_EVENT fills in both from the event's name.
template <class C, size_t E>
void EventOf(const TObject* self, TPropValue& v)
{
    v.Object = static_cast<const C*>(self)->Handlers.Get(E);
}
template <class C, size_t E>
void SetEventOf(TObject* self, const TPropValue& v)
{
    static_cast<C*>(self)->Handlers.Set(E, v.Object);
}
#define KV_EVENT(Class, Name, Type) {#Name, TTypeKind::tkMethod, Type, EventOf<Class, Class::Name>, SetEventOf<Class, Class::Name>}

// Serves enumerations as well as integers: both travel in Ordinal, widened to 64 bits.
template <class C, auto Get>
void Int(const TObject* self, TPropValue& v)
{
    v.Ordinal = int64_t((static_cast<const C*>(self)->*Get)());
}
// The value is limited to 32 bits before the setter sees it. 5000000000 arrives as 2147483647 and
// can then be refused or clamped by the setter; a plain cast would wrap it to 705032704, which
// might pass as a real value.
template <class C, auto Set>
void SetInt(TObject* self, const TPropValue& v)
{
    (static_cast<C*>(self)->*Set)(int32_t(std::clamp<int64_t>(v.Ordinal, INT32_MIN, INT32_MAX)));
}
template <class C, auto Get>
void Bool(const TObject* self, TPropValue& v)
{
    v.Ordinal = (static_cast<const C*>(self)->*Get)() ? 1 : 0;
}
// Any non-zero ordinal counts as true, while Bool reports exactly 1 or 0.
template <class C, auto Set>
void SetBool(TObject* self, const TPropValue& v)
{
    (static_cast<C*>(self)->*Set)(v.Ordinal != 0);
}
template <class C, auto Get>
void Str(const TObject* self, TPropValue& v)
{
    v.Text = (static_cast<const C*>(self)->*Get)();
}
template <class C, auto Set>
void SetStr(TObject* self, const TPropValue& v)
{
    (static_cast<C*>(self)->*Set)(v.Text);
}

} // namespace

// ---- TCustomTabControl --------------------------------------------------------------------

// The tab bar's widget: the tabs are brought up to date before a paint.
class TTabWidget : public QWidget {
public:
    // The owner's id; 0 until the control's constructor stores its handle. Events that reach the
    // widget without a live control behind it are handled by QWidget alone.
    rtl::TObjectId Control = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            if (auto* c = LiveAs<TCustomTabControl>(Control))
                c->SyncTabs();
        return QWidget::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The frame filters the bar's events, so the tabs are corrected just before the bar draws
        // them, even when the queued layout has not run yet.
        if (e->type() == QEvent::Paint)
            if (auto* c = LiveAs<TCustomTabControl>(Control))
                c->SyncTabs();
        return QWidget::eventFilter(watched, e);
    }
};

TCustomTabControl::TCustomTabControl(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new TTabWidget), images_([this] { TabsChanged(); })
{
    auto* frame = static_cast<TTabWidget*>(Widget());
    frame->Control = Handle();
    bar_ = new QTabBar(frame);
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    bar_->installEventFilter(frame);
    display_ = new QWidget(frame);
    display_->setAutoFillBackground(false);
    SetTabStop(true);
    const rtl::TObjectId id = Handle();
    // Fires for each change of the bar's current tab, also for one made by code. SyncTabs
    // therefore blocks the bar's signals, and what comes through is treated as the user's choice.
    QObject::connect(bar_, &QTabBar::currentChanged, frame, [id](int index) {
        Dispatch<TCustomTabControl>(id, [index](TCustomTabControl& c) { c.UserChose(index); });
    });
    SetBounds(0, 0, 289, 193);
}

TCustomTabControl::~TCustomTabControl() = default;

// Children live in the display area, not in the frame, so their (0, 0) is the corner beside the
// tabs. Until the constructor has made that area the frame itself stands in.
QWidget* TCustomTabControl::ChildHost() const { return display_ ? display_ : Widget(); }

void TCustomTabControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Bounds set before the bar exists need no layout.
    if (bar_)
        Layout();
}

void TCustomTabControl::SetTabPosition(int32_t v)
{
    position_ = TTabPosition(Checked(v, tpTop, tpBottom));
    bar_->setShape(position_ == tpTop ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
    Layout();
}

TControlRect TCustomTabControl::DisplayRect() const
{
    // With no tabs the bar takes no room and the display area fills the control. At 289 by 193
    // with a bar 25 high, tabs on top give {0, 25, 289, 193} and tabs at the bottom give {0, 0,
    // 289, 168}.
    const int barHeight = bar_->count() > 0 ? bar_->sizeHint().height() : 0;
    if (position_ == tpTop)
        return {0, barHeight, Width(), Height()};
    return {0, 0, Width(), Height() - barHeight};
}

void TCustomTabControl::Layout()
{
    // The tabs come first, because DisplayRect measures the bar by its count and size hint. The
    // bar's height is then what the display area leaves: 193 - 168 = 25 in the bottom case, where
    // the bar starts at d.Bottom, 168.
    SyncTabs();
    const TControlRect d = DisplayRect();
    const int barHeight = Height() - (d.Bottom - d.Top);
    bar_->setGeometry(0, position_ == tpTop ? 0 : d.Bottom, Width(), barHeight);
    bar_->setVisible(barHeight > 0);
    display_->setGeometry(QRectOf(d));
}

void TCustomTabControl::TabsChanged()
{
    // Marks the tabs stale and queues one layout for the next turn of the event loop. While that
    // is pending, posted_ stops further calls from queuing more, so adding ten tabs in a row costs
    // one layout. The queued call finds the control by id, as it may be gone by then.
    dirty_ = true;
    if (posted_ || !Widget())
        return;
    posted_ = true;
    const rtl::TObjectId id = Handle();
    QMetaObject::invokeMethod(
        Widget(),
        [id] {
            if (auto* c = LiveAs<TCustomTabControl>(id)) {
                c->posted_ = false;
                c->Layout();
            }
        },
        Qt::QueuedConnection);
}

void TCustomTabControl::SyncTabs() const
{
    // syncing_ keeps a nested call from starting a second pass over the bar, and a clean bar costs
    // nothing, which is why paint and layout can both call this freely.
    if (!dirty_ || syncing_)
        return;
    // Cleared before the texts are read, so that a change arriving during the pass marks the tabs
    // stale again and is not lost.
    dirty_ = false;
    syncing_ = true;
    const std::vector<std::string> texts = TabTexts();
    {
        // Adding and removing tabs can move the bar's current index. Unblocked, that signal would
        // reach UserChose as if the user had clicked.
        QSignalBlocker block(bar_);
        const int want = int(std::min<size_t>(texts.size(), size_t(TTabControl::MaxTabs)));
        // Surplus tabs go from the end, then the rest are updated in place and missing ones
        // appended. With 5 tabs shown and 3 wanted, tabs 4 and 3 are removed; a tab whose text is
        // unchanged is not given it again.
        while (bar_->count() > want)
            bar_->removeTab(bar_->count() - 1);
        for (int i = 0; i < want; ++i) {
            const QString text = rtl::ToQString(texts[size_t(i)]);
            if (i >= bar_->count())
                bar_->addTab(text);
            else if (bar_->tabText(i) != text)
                bar_->setTabText(i, text);
            bar_->setTabIcon(i, StateAndImage({}, images_.Image(TabImageIndex(i))));
        }
        if (const TCustomImageList* l = images_.List())
            bar_->setIconSize(QSize(l->Width(), l->Height()));
        bar_->setCurrentIndex(CurrentTab());
    }
    syncing_ = false;
}

void TCustomTabControl::UserChose(int index)
{
    // The bar has already moved to the new tab, while CurrentTab still tells the control's own
    // choice. The two being equal means there is nothing to decide.
    if (syncing_ || index == CurrentTab())
        return;
    const rtl::TObjectId id = Handle();
    const int old = CurrentTab();
    const bool allowed = CanChange();
    // The OnChanging handler may have freed this control. The answer and the old index are held in
    // locals, and no member is touched before this check.
    if (LiveAs<TCustomTabControl>(id) != this)
        return;
    // A refusal has to undo the bar's own move. The signals are blocked, so that the step back
    // does not ask the handler a second time.
    if (!allowed) {
        QSignalBlocker block(bar_);
        bar_->setCurrentIndex(old);
        return;
    }
    // The order matters to an OnChange handler: when it runs, the new tab is already chosen and
    // the layout is done. Change comes last, as the handler may free the control.
    TabChosen(index);
    Layout();
    Change();
}

bool TCustomTabControl::CanChange()
{
    // Without a handler every change is allowed. The handler gets a flag that starts as true, so
    // one that does not touch it allows the change too. The flag is a local, which can still be
    // returned if the handler frees the control.
    auto* m = Handlers.As<TTabChangingMethod>(OnChanging);
    if (!m)
        return true;
    TDispatchScope scope;
    bool allow = true;
    m->TabChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change()
{
    if (auto* m = Handlers.As<rtl::TNotifyMethod>(OnChange)) {
        TDispatchScope scope;
        m->Notify(this);
    }
}

// ---- TTabControl ---------------------------------------------------------------------------

TTabControl::TTabControl(rtl::TComponent* AOwner)
    : TCustomTabControl(AOwner), tabs_(std::make_unique<rtl::TStringList>())
{
    // Keeps the index within the list at each change. With three tabs and index 2, deleting one
    // gives 1; emptying the list gives -1; the first tab added then gives 0. A -1 chosen while
    // there are tabs also becomes 0 at the next change of the list.
    tabs_->OnChange = [this](rtl::TObject*) {
        const int32_t count = tabs_->Count();
        if (tabIndex_ >= count)
            tabIndex_ = count - 1;
        if (tabIndex_ < 0 && count > 0)
            tabIndex_ = 0;
        TabsChanged();
    };
}

// The list's callback holds a pointer to this control. It is taken off before the members are
// destroyed, so that the end of the list cannot call into a control that is half gone.
TTabControl::~TTabControl() { tabs_->OnChange = nullptr; }

int32_t TTabControl::TabIndex() const { return tabIndex_ < tabs_->Count() ? tabIndex_ : -1; }

void TTabControl::SetTabIndex(int32_t v)
{
    // An index outside the list is ignored without an error; -1 is accepted and means no tab.
    // Setting the index from code calls neither OnChanging nor OnChange, which belong to
    // UserChose.
    if (v < -1 || v >= tabs_->Count())
        return;
    tabIndex_ = v;
    TabsChanged();
}

std::vector<std::string> TTabControl::TabTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < tabs_->Count() && i < MaxTabs; ++i)
        texts.push_back(tabs_->Get(i));
    return texts;
}

// ---- TTabSheet -------------------------------------------------------------------------------

TTabSheet::TTabSheet(rtl::TComponent* AOwner) : TWinControl(AOwner) { SetVisible(false); }

TTabSheet::~TTabSheet()
{
    // A sheet leaves its page control before it is destroyed; otherwise pages_ would keep a
    // dangling pointer.
    if (pageControl_)
        pageControl_->RemovePage(this);
}

TPageControl* TTabSheet::PageControl() const { return pageControl_; }

void TTabSheet::SetPageControl(TPageControl* v)
{
    if (v == pageControl_)
        return;
    // Checked before the sheet leaves its present control, so that the error leaves it where it
    // was. A null v passes and simply takes the sheet out.
    if (v && v->PageCount() >= TPageControl::MaxPages)
        throw rtl::EOutOfResources("Too many pages");
    if (pageControl_)
        pageControl_->RemovePage(this);
    if (v)
        v->InsertPage(this);
}

int32_t TTabSheet::TabIndex() const { return pageControl_ ? pageControl_->VisibleTabOf(this) : -1; }

// Counts all pages, while TabIndex counts just those with a visible tab. In A, B, C with B's tab
// hidden, C has page index 2 and tab index 1.
int32_t TTabSheet::PageIndex() const
{
    if (!pageControl_)
        return -1;
    const auto& pages = pageControl_->pages_;
    return int32_t(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int32_t v)
{
    if (!pageControl_)
        return;
    auto& pages = pageControl_->pages_;
    const int32_t from = PageIndex();
    // The target is clamped to the list and is the final position, counted after the page has been
    // taken out. Moving A to 2 in A, B, C leaves B, C and then inserts at 2, giving B, C, A; a
    // target of 99 does the same.
    const int32_t to = std::clamp(v, 0, int32_t(pages.size()) - 1);
    if (from == to)
        return;
    pages.erase(pages.begin() + from);
    pages.insert(pages.begin() + to, this);
    pageControl_->PageChanged();
}

void TTabSheet::SetTabVisible(bool v)
{
    tabVisible_ = v;
    if (pageControl_)
        pageControl_->PageChanged();
}

void TTabSheet::SetCaption(const std::string& v)
{
    SetText(v);
    if (pageControl_)
        pageControl_->PageChanged();
}

// ---- TPageControl ------------------------------------------------------------------------------

TPageControl::TPageControl(rtl::TComponent* AOwner) : TCustomTabControl(AOwner) {}

TPageControl::~TPageControl()
{
    // The sheets are cut loose first. One that is destroyed later then finds no page control and
    // does not call RemovePage on an object that is gone.
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
    pages_.clear();
}

TTabSheet* TPageControl::Pages(int32_t Index) const
{
    if (Index < 0 || Index >= PageCount())
        throw rtl::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return pages_[size_t(Index)];
}

TTabSheet* TPageControl::ActivePage() const
{
    // The active page is kept as an id and tested at each read: a sheet that has been freed or now
    // belongs to another page control counts as no active page.
    auto* page = LiveAs<TTabSheet>(active_);
    return page && page->pageControl_ == this ? page : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* v)
{
    // A sheet of another page control is ignored without an error; null clears the choice. No
    // handler is asked here: UserChose and SelectNextPage call CanChange before and Change after.
    if (v && v->pageControl_ != this)
        return;
    active_ = rtl::RegisterObject(v);
    PageChanged();
}

int32_t TPageControl::ActivePageIndex() const
{
    TTabSheet* page = ActivePage();
    return page ? page->PageIndex() : -1;
}

// An index outside the pages clears the active page and raises nothing, unlike Pages.
void TPageControl::SetActivePageIndex(int32_t v)
{
    if (v >= 0 && v < PageCount())
        SetActivePage(pages_[size_t(v)]);
    else
        SetActivePage(nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const
{
    const int count = PageCount();
    if (count == 0)
        return nullptr;
    int start = int(std::find(pages_.begin(), pages_.end(), CurPage) - pages_.begin());
    // A CurPage that is null or not in the list starts the search just outside its first
    // candidate: at the last page going forward, so page 0 is tried first, and at page 0 going
    // back, so the last page is tried first.
    if (start == count)
        start = GoForward ? count - 1 : 0;
    int i = start;
    // Steps before it looks and wraps at the ends, so CurPage itself is tried last and can be the
    // result when no other page fits. In A, B, C with B hidden, going forward from A gives C, and
    // from C gives A. Null means that no page passed the test.
    do {
        if (GoForward)
            i = i + 1 == count ? 0 : i + 1;
        else
            i = i == 0 ? count - 1 : i - 1;
        TTabSheet* page = pages_[size_t(i)];
        if (!CheckTabVisible || page->TabVisible())
            return page;
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward)
{
    TTabSheet* page = FindNextPage(ActivePage(), GoForward, true);
    if (!page || page == ActivePage())
        return;
    // Both ids are taken before OnChanging runs, since the handler may free the control or the
    // page about to be shown. Either loss ends the change without a further call.
    const rtl::TObjectId id = Handle(), pageId = rtl::RegisterObject(page);
    if (!CanChange() || LiveAs<TPageControl>(id) != this || LiveAs<TTabSheet>(pageId) != page)
        return;
    SetActivePage(page);
    Change();
}

int32_t TPageControl::TabImageIndex(int32_t index) const
{
    const TTabSheet* page = VisibleTab(index);
    return page ? page->ImageIndex() : -1;
}

void TTabSheet::SetImageIndex(int32_t v)
{
    imageIndex_ = v;
    if (pageControl_)
        pageControl_->PageChanged();
}

std::vector<std::string> TPageControl::TabTexts() const
{
    // Visible pages in list order. VisibleTab and VisibleTabOf count the same way, and the three
    // have to agree, or a click on a tab would open another page.
    std::vector<std::string> texts;
    for (const TTabSheet* page : pages_)
        if (page->TabVisible())
            texts.push_back(page->Caption());
    return texts;
}

TTabSheet* TPageControl::VisibleTab(int32_t index) const
{
    // The index is counted down at visible pages alone, because && skips the decrement for a
    // hidden one. With A, hidden B, C and index 1, A lowers it to 0, B leaves it and C matches. A
    // negative or too large index finds nothing.
    for (TTabSheet* page : pages_)
        if (page->TabVisible() && index-- == 0)
            return page;
    return nullptr;
}

// The reverse of VisibleTab. A page whose tab is hidden gives -1, even if it is the active one.
int32_t TPageControl::VisibleTabOf(const TTabSheet* page) const
{
    int32_t index = 0;
    for (const TTabSheet* p : pages_) {
        if (p == page)
            return p->TabVisible() ? index : -1;
        index += p->TabVisible();
    }
    return -1;
}

int32_t TPageControl::CurrentTab() const { return VisibleTabOf(ActivePage()); }

void TPageControl::TabChosen(int32_t index) { SetActivePage(VisibleTab(index)); }

// SetPageControl, the caller, has checked the page limit and taken the sheet out of its former
// control. The sheet is entered in the list and linked back before its parent changes. The first
// sheet added becomes the active page; later ones leave the choice alone.
void TPageControl::InsertPage(TTabSheet* page)
{
    pages_.push_back(page);
    page->pageControl_ = this;
    page->SetParent(this);
    if (!ActivePage())
        active_ = rtl::RegisterObject(page);
    PageChanged();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end())
        return;
    const bool wasActive = ActivePage() == page;
    // The successor is found while the page is still in the list, as the search starts from its
    // position. Removing the active B from A, B, C picks C; removing an active C wraps to A.
    TTabSheet* next = wasActive ? FindNextPage(page, true, true) : nullptr;
    pages_.erase(it);
    page->pageControl_ = nullptr;
    // The link back is already cleared here. A sheet that has meanwhile been given another parent
    // keeps it.
    if (page->Parent() == this)
        page->SetParent(nullptr);
    // FindNextPage may come back to the page being removed when no other tab is visible; the
    // control then has no active page.
    if (wasActive)
        active_ = next && next != page ? rtl::RegisterObject(next) : 0;
    PageChanged();
}

void TPageControl::Layout()
{
    TCustomTabControl::Layout();
    const TControlRect d = DisplayRect();
    TTabSheet* active = ActivePage();
    for (TTabSheet* page : pages_) {
        // Every page gets the full size, hidden ones too, so a page has its final bounds when it
        // is shown. Positions count from the display area, hence (0, 0). Without an active page
        // all are hidden.
        page->SetBounds(0, 0, d.Right - d.Left, d.Bottom - d.Top);
        page->SetVisible(page == active);
    }
}

// ---- status panels -------------------------------------------------------------------------------

TStatusPanel::TStatusPanel(rtl::TCollection* Collection) : rtl::TCollectionItem(nullptr)
{
    // The base is built without a collection, so the limit is tested before the panel joins one; a
    // refused panel leaves the collection as it was.
    if (Collection && Collection->Count() >= TStatusPanels::MaxPanels)
        throw rtl::EOutOfResources("Too many status panels");
    SetCollection(Collection);
}

void TStatusPanel::Assign(const rtl::TPersistent& Source)
{
    // A source of another class is left to the base. Otherwise the fields are copied directly, so
    // that the status bar hears of one change and not five.
    const auto* p = dynamic_cast<const TStatusPanel*>(&Source);
    if (!p) {
        rtl::TCollectionItem::Assign(Source);
        return;
    }
    text_ = p->text_;
    width_ = p->width_;
    style_ = p->style_;
    bevel_ = p->bevel_;
    alignment_ = p->alignment_;
    Changed(false);
}

void TStatusPanel::SetText(const std::string& v)
{
    text_ = v;
    Changed(false);
}
void TStatusPanel::SetWidth(int32_t v)
{
    // Widths are held between 0 and 65536, which keeps the sums in PanelRect from turning negative
    // through one panel. The call passes true because the panels after this one move as well.
    width_ = std::clamp(v, 0, 1 << 16);
    Changed(true);
}
void TStatusPanel::SetStyle(int32_t v)
{
    style_ = TStatusPanelStyle(Checked(v, psText, psOwnerDraw));
    Changed(false);
}
void TStatusPanel::SetBevel(int32_t v)
{
    bevel_ = TStatusPanelBevel(Checked(v, pbNone, pbRaised));
    Changed(false);
}
void TStatusPanel::SetAlignment(int32_t v)
{
    alignment_ = TTextAlignment(Checked(v, taLeftJustify, taCenter));
    Changed(false);
}

TStatusPanels::TStatusPanels(TCustomStatusBar* StatusBar)
    : rtl::TCollection(TStatusPanel::StaticClass()), bar_(rtl::RegisterObject(StatusBar))
{
}

// Null once the status bar is gone: the collection knows it by id and does not own it.
TCustomStatusBar* TStatusPanels::StatusBar() const { return LiveAs<TCustomStatusBar>(bar_); }

void TStatusPanels::Update(rtl::TCollectionItem* Item)
{
    rtl::TCollection::Update(Item);
    // Only the collection the bar really uses may repaint it; another one made for the same bar
    // changes without any effect on the screen.
    if (TCustomStatusBar* bar = StatusBar(); bar && &bar->Panels() == this)
        bar->Invalidate();
}

// ---- TCustomStatusBar -----------------------------------------------------------------------------

namespace {
class TStatusWidget : public QWidget {
public:
    rtl::TObjectId Bar = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // An owner-draw handler may free the bar during this call, so it is looked up again before
        // its canvas is used for the overlay.
        Dispatch<TCustomStatusBar>(Bar, [&](TCustomStatusBar& bar) { bar.PaintBar(p); });
        if (auto* bar = LiveAs<TCustomStatusBar>(Bar))
            if (auto* canvas = dynamic_cast<TWidgetCanvas*>(bar->PaintCanvas()))
                canvas->PaintOverlay(p);
    }
};

// One pixel on each side, with the light taken to come from the upper left: a raised edge is light
// at the top and left and dark at the bottom and right, a lowered one the reverse.
void Bevel(QPainter& p, const QRect& r, bool raised)
{
    const QColor light = platform::ColorToQColor(platform::clBtnHighlight, platform::clBtnHighlight);
    const QColor dark = platform::ColorToQColor(platform::clBtnShadow, platform::clBtnShadow);
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
} // namespace

TCustomStatusBar::TCustomStatusBar(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new TStatusWidget), panels_(std::make_unique<TStatusPanels>(this))
{
    static_cast<TStatusWidget*>(Widget())->Bar = Handle();
    canvas_ = std::make_unique<TWidgetCanvas>(Widget());
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TCustomStatusBar::~TCustomStatusBar() = default;

void TCustomStatusBar::SetSimplePanel(bool v)
{
    simplePanel_ = v;
    Invalidate();
}

void TCustomStatusBar::SetSimpleText(const std::string& v)
{
    simpleText_ = v;
    Invalidate();
}

TControlRect TCustomStatusBar::PanelRect(int Index) const
{
    int32_t left = 0;
    const int count = panels_->Count();
    // The left edge is the sum of the widths before this panel. The last panel ignores its own
    // width and runs to the end of the bar. With widths 50 and 60 in a bar 200 by 19, panel 0 is
    // {1, 1, 49, 18} and panel 1 is {51, 1, 199, 18}.
    for (int i = 0; i < Index && i < count; ++i)
        if (auto* p = dynamic_cast<TStatusPanel*>(panels_->rtl::TCollection::Items(i)))
            left += p->Width();
    int32_t right = Width();
    if (Index < count - 1)
        if (auto* p = dynamic_cast<TStatusPanel*>(panels_->rtl::TCollection::Items(Index)))
            right = left + p->Width();
    // One pixel on each side is left for the bevel. The max calls keep a panel of width 0, or a
    // very low bar, empty instead of inverted.
    return {left + 1, 1, std::max(left + 1, right - 1), std::max(1, Height() - 1)};
}

void TCustomStatusBar::PaintBar(QPainter& painter)
{
    const QRect all(0, 0, Width(), Height());
    painter.fillRect(all, platform::ColorToQColor(Color(), platform::clBtnFace));
    painter.setFont(Font().ToQFont());
    // In simple mode the one text replaces the panels completely, and no owner-draw handler is
    // called.
    if (simplePanel_) {
        painter.setPen(platform::ColorToQColor(Font().Color(), platform::clBtnText));
        painter.drawText(all.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, rtl::ToQString(simpleText_));
        return;
    }
    const rtl::TObjectId self = Handle();
    // The ids are collected first because an OnDrawPanel handler may add, delete or move panels
    // while the loop runs. Each panel is then resolved by id; a deleted one, or one moved to
    // another collection, is skipped.
    std::vector<rtl::TObjectId> panels;
    for (int i = 0; i < panels_->Count(); ++i)
        panels.push_back(rtl::RegisterObject(panels_->rtl::TCollection::Items(i)));
    for (size_t i = 0; i < panels.size(); ++i) {
        if (LiveAs<TCustomStatusBar>(self) != this)
            return;
        auto* panel = dynamic_cast<TStatusPanel*>(rtl::FindObject(panels[i]));
        if (!panel || panel->Collection() != panels_.get())
            continue;
        // The index is read now, not taken from the loop, so a panel that moved is drawn at its
        // present place. Widening by one pixel undoes the inset of PanelRect and puts the bevel on
        // the outer edge.
        const TControlRect r = PanelRect(panel->Index());
        const QRect q = QRectOf(r).adjusted(-1, -1, 1, 1);
        if (panel->Bevel() != pbNone)
            Bevel(painter, q, panel->Bevel() == pbRaised);
        auto* m = Handlers.As<TDrawPanelMethod>(OnDrawPanel);
        // An owner-draw panel without a handler gets its background and bevel, but not its text.
        if (panel->Style() == psOwnerDraw && m) {
            TPaintScope hold;
            canvas_->BeginPaintEvent(&painter);
            // Both clean-up steps sit in destructors, so they also run when the handler raises.
            // Locals are destroyed in reverse order: the painter's state is restored first, while
            // the painter is still lent to the canvas, and then the paint event ends.
            struct EndPaint {
                TCanvas* Canvas;
                ~EndPaint() { Canvas->EndPaintEvent(); }
            } end{canvas_.get()};
            struct Saved {
                QPainter& P;
                explicit Saved(QPainter& p) : P(p) { P.save(); }
                ~Saved() { P.restore(); }
            } saved(painter);
            painter.setClipRect(QRectOf(r));
            m->DrawPanel(this, panel, r);
            continue;
        }
        if (panel->Style() == psText) {
            painter.setPen(platform::ColorToQColor(Font().Color(), platform::clBtnText));
            painter.drawText(QRectOf(r).adjusted(2, 0, -2, 0), QtAlignment(panel->Alignment()),
                             rtl::ToQString(panel->Text()));
        }
    }
}

// ---- header sections ---------------------------------------------------------------------------------

THeaderSection::THeaderSection(rtl::TCollection* Collection) : rtl::TCollectionItem(nullptr)
{
    // As for a status panel, the limit is tested before the section joins the collection.
    if (Collection && Collection->Count() >= THeaderSections::MaxSections)
        throw rtl::EOutOfResources("Too many header sections");
    SetCollection(Collection);
}

void THeaderSection::Assign(const rtl::TPersistent& Source)
{
    const auto* s = dynamic_cast<const THeaderSection*>(&Source);
    if (!s) {
        rtl::TCollectionItem::Assign(Source);
        return;
    }
    // The limits and the width are copied as they stand, past the setters. Through SetWidth, a
    // width of 300 would be cut by an old limit of 100 if it came before the new one.
    text_ = s->text_;
    minWidth_ = s->minWidth_;
    maxWidth_ = s->maxWidth_;
    width_ = s->width_;
    style_ = s->style_;
    alignment_ = s->alignment_;
    allowClick_ = s->allowClick_;
    Changed(true);
}

void THeaderSection::SetText(const std::string& v)
{
    text_ = v;
    Changed(false);
}
void THeaderSection::SetWidth(int32_t v)
{
    // The upper bound is never below the lower, as std::clamp requires. If the limits cross, the
    // minimum wins: with a minimum of 50 and a maximum of 20 every width becomes 50.
    width_ = std::clamp(v, minWidth_, std::max(minWidth_, maxWidth_));
    Changed(true);
}
void THeaderSection::SetMinWidth(int32_t v)
{
    minWidth_ = std::clamp(v, 0, 10000);
    // Applies the new limit to the present width: a minimum of 80 widens a section of 50 to 80.
    // SetWidth also reports the change.
    SetWidth(width_);
}
void THeaderSection::SetMaxWidth(int32_t v)
{
    maxWidth_ = std::clamp(v, 0, 10000);
    SetWidth(width_);
}
void THeaderSection::SetStyle(int32_t v)
{
    style_ = THeaderSectionStyle(Checked(v, hsText, hsOwnerDraw));
    Changed(false);
}
void THeaderSection::SetAlignment(int32_t v)
{
    alignment_ = TTextAlignment(Checked(v, taLeftJustify, taCenter));
    Changed(false);
}

int32_t THeaderSection::Left() const
{
    // Adds up the widths of the sections before this one. A section outside any collection is at
    // 0.
    int32_t left = 0;
    if (rtl::TCollection* c = Collection())
        for (int i = 0; i < c->Count() && c->Items(i) != this; ++i)
            if (auto* s = dynamic_cast<THeaderSection*>(c->Items(i)))
                left += s->Width();
    return left;
}

THeaderSections::THeaderSections(TCustomHeaderControl* HeaderControl)
    : rtl::TCollection(THeaderSection::StaticClass()), header_(rtl::RegisterObject(HeaderControl))
{
}

TCustomHeaderControl* THeaderSections::HeaderControl() const { return LiveAs<TCustomHeaderControl>(header_); }

void THeaderSections::Update(rtl::TCollectionItem* Item)
{
    rtl::TCollection::Update(Item);
    // Sections of a collection the header does not use change without touching it, as with status
    // panels.
    if (TCustomHeaderControl* h = HeaderControl(); h && &h->Sections() == this)
        h->SectionsChanged();
}

// ---- TCustomHeaderControl ------------------------------------------------------------------------------

class THeaderView : public QHeaderView {
public:
    THeaderView() : QHeaderView(Qt::Horizontal)
    {
        // Without clickable sections the view sends no sectionClicked. Stretching is off and Qt's
        // minimum is 0, so that the widths follow the sections' own limits and not the view's.
        setSectionsClickable(true);
        setStretchLastSection(false);
        setHighlightSections(false);
        setMinimumSectionSize(0);
        // A scroll area gets its paint and mouse events on the viewport, so the filter has to
        // watch that and not the view.
        viewport()->installEventFilter(this);
    }
    rtl::TObjectId Control = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == viewport()) {
            if (e->type() == QEvent::Paint) {
                // The sections are brought up to date just before the view paints them;
                // SectionsChanged relies on this and only asks for a repaint.
                if (auto* c = LiveAs<TCustomHeaderControl>(Control))
                    c->SyncSections();
            } else if (e->type() == QEvent::MouseButtonRelease) {
                // Any button release comes through here. TrackEnded returns at once when no
                // section was being resized.
                Dispatch<TCustomHeaderControl>(Control, [](TCustomHeaderControl& c) { c.TrackEnded(); });
            }
        }
        return QHeaderView::eventFilter(watched, e);
    }
    // Past the last section the bar shows its face, not a field.
    void paintEvent(QPaintEvent* e) override
    {
        QHeaderView::paintEvent(e);
        // The right end of the section shown last. Sections of 100 and 60 in a viewport of 200 end
        // at 160, so 40 pixels are filled. Without sections the whole bar is.
        const int end = count() > 0 ? sectionViewportPosition(logicalIndex(count() - 1)) +
                                          sectionSize(logicalIndex(count() - 1))
                                    : 0;
        if (end < viewport()->width()) {
            QPainter p(viewport());
            p.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()),
                       platform::ColorToQColor(platform::clBtnFace, platform::clBtnFace));
            p.setPen(platform::ColorToQColor(platform::clBtnShadow, platform::clBtnShadow));
            p.drawLine(end, viewport()->height() - 1, viewport()->width(), viewport()->height() - 1);
        }
    }
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        auto* c = LiveAs<TCustomHeaderControl>(Control);
        THeaderSection* s = c && logicalIndex < c->Sections().Count() ? c->Sections().Items(logicalIndex) : nullptr;
        auto* m = c ? c->Handlers.As<TDrawSectionMethod>(TCustomHeaderControl::OnDrawSection) : nullptr;
        // The view draws the section itself when the control or the section is gone, the style is
        // not owner-draw or there is no handler. The count is tested first because the view may
        // still show more sections than the collection now has.
        if (!s || s->Style() != hsOwnerDraw || !m) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        painter->fillRect(rect, platform::ColorToQColor(platform::clBtnFace, platform::clBtnFace));
        const bool pressed = (QApplication::mouseButtons() & Qt::LeftButton) &&
                             logicalIndexAt(mapFromGlobal(QCursor::pos())) == logicalIndex;
        // QRect's right and bottom lie inside the rectangle; the handler gets ends one past them.
        const TControlRect r{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
        painter->save();
        painter->setClipRect(rect);
        // Inside the guard: an error of the handler ends there.
        Dispatch<TCustomHeaderControl>(Control, [&](TCustomHeaderControl& h) {
            TPaintScope hold;
            h.Canvas().BeginPaintEvent(painter);
            struct EndPaint {
                TCanvas& Canvas;
                ~EndPaint() { Canvas.EndPaintEvent(); }
            } end{h.Canvas()};
            h.DrawSection(s, r, pressed);
        });
        painter->restore();
    }
};

TCustomHeaderControl::TCustomHeaderControl(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new THeaderView), sections_(std::make_unique<THeaderSections>(this))
{
    auto* view = static_cast<THeaderView*>(Widget());
    view->Control = Handle();
    // The model has no rows and serves just the columns' texts and alignments. The view is its
    // parent and frees it.
    model_ = new QStandardItemModel(0, 0, view);
    view->setModel(model_);
    canvas_ = std::make_unique<TWidgetCanvas>(view->viewport());
    const rtl::TObjectId id = Handle();
    QObject::connect(view, &QHeaderView::sectionClicked, view, [id](int index) {
        Dispatch<TCustomHeaderControl>(id, [index](TCustomHeaderControl& c) {
            // The click refers to the view's sections, which may lag behind the collection until
            // the next paint, so the index is tested before use.
            if (index < c.Sections().Count())
                if (THeaderSection* s = c.Sections().Items(index); s && s->AllowClick())
                    c.SectionClick(s);
        });
    });
    // Also sent when code calls resizeSection; ViewResized tells the two apart by syncing_.
    QObject::connect(view, &QHeaderView::sectionResized, view, [id](int index, int, int width) {
        Dispatch<TCustomHeaderControl>(id, [index, width](TCustomHeaderControl& c) { c.ViewResized(index, width); });
    });
    SetBounds(0, 0, 200, 17);
    SetAlign(alTop);
}

TCustomHeaderControl::~TCustomHeaderControl() = default;

QHeaderView* TCustomHeaderControl::View() const { return static_cast<QHeaderView*>(Widget()); }

void TCustomHeaderControl::SectionsChanged()
{
    // Does not touch the view's sections at once. Several changes before the next paint lead to
    // one pass of SyncSections, run by the event filter.
    dirty_ = true;
    if (View())
        View()->viewport()->update();
}

void TCustomHeaderControl::SyncSections()
{
    if (!dirty_ || syncing_ || !View())
        return;
    // Cleared first, so a change that arrives during the pass causes another one later. syncing_
    // makes ViewResized ignore the resizes made below, which would otherwise be reported as the
    // user dragging.
    dirty_ = false;
    syncing_ = true;
    const int count = sections_->Count();
    model_->setColumnCount(count);
    for (int i = 0; i < count; ++i) {
        auto* s = dynamic_cast<THeaderSection*>(sections_->rtl::TCollection::Items(i));
        if (!s)
            continue;
        model_->setHeaderData(i, Qt::Horizontal, rtl::ToQString(s->Text()));
        model_->setHeaderData(i, Qt::Horizontal, int(QtAlignment(s->Alignment())), Qt::TextAlignmentRole);
        View()->resizeSection(i, s->Width());
    }
    syncing_ = false;
}

void TCustomHeaderControl::ViewResized(int index, int width)
{
    if (syncing_ || index >= sections_->Count())
        return;
    auto* s = dynamic_cast<THeaderSection*>(sections_->rtl::TCollection::Items(index));
    if (!s)
        return;
    // Same rule as SetWidth. With limits of 40 and 100, a drag to 130 is kept at 100 and the view
    // is put back to 100, with syncing_ set so that this step does not come round again.
    const int kept = std::clamp(width, s->MinWidth(), std::max(s->MinWidth(), s->MaxWidth()));
    if (kept != width) {
        syncing_ = true;
        View()->resizeSection(index, kept);
        syncing_ = false;
    }
    // Stored directly, not through SetWidth: the view already shows this width, and a change
    // notice for each mouse move would mark all the sections stale.
    s->width_ = kept;
    const rtl::TObjectId id = Handle(), sectionId = rtl::RegisterObject(s);
    // tracking_ holds the section being dragged, -1 when there is none. The first resize of a
    // section sends a begin and then a move; further ones send moves. The begin handler may free
    // the header or the section, hence the check before the move.
    if (tracking_ != index) {
        tracking_ = index;
        SectionTrack(s, kept, tsTrackBegin);
        if (LiveAs<TCustomHeaderControl>(id) != this || rtl::FindObject(sectionId) != s)
            return;
    }
    SectionTrack(s, kept, tsTrackMove);
}

void TCustomHeaderControl::TrackEnded()
{
    // Taken and cleared in one step before any handler runs, so one drag is ended once even if a
    // handler lets another release through. The section may also have been deleted during the
    // drag.
    const int index = std::exchange(tracking_, -1);
    if (index < 0 || index >= sections_->Count())
        return;
    THeaderSection* s = sections_->Items(index);
    if (!s)
        return;
    const rtl::TObjectId id = Handle(), sectionId = rtl::RegisterObject(s);
    SectionTrack(s, s->Width(), tsTrackEnd);
    // OnSectionResize comes once, after the end of tracking, and is dropped if the tracking
    // handler freed the header or the section.
    if (LiveAs<TCustomHeaderControl>(id) == this && rtl::FindObject(sectionId) == s)
        SectionResize(s);
}

void TCustomHeaderControl::SectionClick(THeaderSection* Section)
{
    if (auto* m = Handlers.As<TSectionNotifyMethod>(OnSectionClick)) {
        TDispatchScope scope;
        m->SectionNotify(this, Section);
    }
}

void TCustomHeaderControl::SectionResize(THeaderSection* Section)
{
    if (auto* m = Handlers.As<TSectionNotifyMethod>(OnSectionResize)) {
        TDispatchScope scope;
        m->SectionNotify(this, Section);
    }
}

void TCustomHeaderControl::SectionTrack(THeaderSection* Section, int32_t Width, TSectionTrackState State)
{
    if (auto* m = Handlers.As<TSectionTrackMethod>(OnSectionTrack)) {
        TDispatchScope scope;
        m->SectionTrack(this, Section, Width, State);
    }
}

void TCustomHeaderControl::DrawSection(THeaderSection* Section, const TControlRect& Rect, bool Pressed)
{
    // No dispatch scope of its own: paintSection calls this inside Dispatch, which has counted it
    // already.
    if (auto* m = Handlers.As<TDrawSectionMethod>(OnDrawSection))
        m->DrawSection(this, Section, Rect, Pressed);
}

// ---- published properties ------------------------------------------------------------------------------

rtl::TPropertyTable TTabControl::PublishedProperties()
{
    using T = TTabControl;
    // Filled at the first call and then reused. The Tabs setter ignores a value that is not a
    // string list.
    static const rtl::TPropertyTable table = Published(
        {
            {"Tabs", TTypeKind::tkClass, "TStrings",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<T*>(static_cast<const T*>(s))->Tabs(); },
             [](TObject* s, const TPropValue& v) {
                 if (auto* l = dynamic_cast<rtl::TStrings*>(v.Object))
                     static_cast<T*>(s)->SetTabs(*l);
             }},
            {"TabIndex", TTypeKind::tkInteger, "Integer", Int<T, &T::TabIndex>, SetInt<T, &T::SetTabIndex>},
            {"TabPosition", TTypeKind::tkEnumeration, "TTabPosition", Int<T, &T::TabPosition>,
             SetInt<T, &T::SetTabPosition>},
            KV_EVENT(T, OnChange, "TNotifyEvent"),
            KV_EVENT(T, OnChanging, "TTabChangingEvent"),
            KV_IMAGES(T, Images),
        },
        {KV_CONTROL_PROPS, "Color", "OnClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
    return table;
}

rtl::TPropertyTable TTabSheet::PublishedProperties()
{
    using T = TTabSheet;
    // Align, TabOrder and TabStop are not among the picked names: the page control sets a sheet's
    // bounds in Layout.
    static const rtl::TPropertyTable table = Published(
        {
            {"Caption", TTypeKind::tkLString, "TCaption", Str<T, &T::Caption>, SetStr<T, &T::SetCaption>},
            {"PageIndex", TTypeKind::tkInteger, "Integer", Int<T, &T::PageIndex>, SetInt<T, &T::SetPageIndex>},
            {"TabVisible", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::TabVisible>,
             SetBool<T, &T::SetTabVisible>},
            {"ImageIndex", TTypeKind::tkInteger, "TImageIndex", Int<T, &T::ImageIndex>, SetInt<T, &T::SetImageIndex>},
        },
        {"Enabled", "Font", "Height", "Hint", "Left", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Top",
         "Visible", "Width", "Color", "OnClick", "OnEnter", "OnExit", "OnResize", "OnMouseDown", "OnMouseUp"});
    return table;
}

rtl::TPropertyTable TPageControl::PublishedProperties()
{
    using T = TPageControl;
    // An ActivePage value that is no tab sheet turns into null and clears the choice, while a
    // sheet of another page control is ignored by SetActivePage.
    static const rtl::TPropertyTable table = Published(
        {
            {"ActivePage", TTypeKind::tkClass, "TTabSheet",
             [](const TObject* s, TPropValue& v) { v.Object = static_cast<const T*>(s)->ActivePage(); },
             [](TObject* s, const TPropValue& v) {
                 static_cast<T*>(s)->SetActivePage(dynamic_cast<TTabSheet*>(v.Object));
             }},
            {"TabPosition", TTypeKind::tkEnumeration, "TTabPosition", Int<T, &T::TabPosition>,
             SetInt<T, &T::SetTabPosition>},
            KV_EVENT(T, OnChange, "TNotifyEvent"),
            KV_EVENT(T, OnChanging, "TTabChangingEvent"),
            KV_IMAGES(T, Images),
        },
        {KV_CONTROL_PROPS, "OnClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
    return table;
}

rtl::TPropertyTable TStatusPanel::PublishedProperties()
{
    using T = TStatusPanel;
    // Collection items are not controls, so the table holds their own properties alone and needs
    // no call of Published.
    static const TPropInfo table[] = {
        {"Alignment", TTypeKind::tkEnumeration, "TAlignment", Int<T, &T::Alignment>, SetInt<T, &T::SetAlignment>},
        {"Bevel", TTypeKind::tkEnumeration, "TStatusPanelBevel", Int<T, &T::Bevel>, SetInt<T, &T::SetBevel>},
        {"Style", TTypeKind::tkEnumeration, "TStatusPanelStyle", Int<T, &T::Style>, SetInt<T, &T::SetStyle>},
        {"Text", TTypeKind::tkLString, "String", Str<T, &T::Text>, SetStr<T, &T::SetText>},
        {"Width", TTypeKind::tkInteger, "Integer", Int<T, &T::Width>, SetInt<T, &T::SetWidth>},
    };
    return table;
}

rtl::TPropertyTable TStatusBar::PublishedProperties()
{
    using T = TCustomStatusBar;
    // The accessors are those of the base class, where they are declared; this class decides which
    // of them are published.
    static const rtl::TPropertyTable table = Published(
        {
            {"Panels", TTypeKind::tkClass, "TStatusPanels",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<T*>(static_cast<const T*>(s))->Panels(); },
             [](TObject* s, const TPropValue& v) {
                 if (auto* p = dynamic_cast<TStatusPanels*>(v.Object))
                     static_cast<T*>(s)->SetPanels(*p);
             }},
            {"SimplePanel", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::SimplePanel>,
             SetBool<T, &T::SetSimplePanel>},
            {"SimpleText", TTypeKind::tkLString, "String", Str<T, &T::SimpleText>, SetStr<T, &T::SetSimpleText>},
            KV_EVENT(T, OnDrawPanel, "TDrawPanelEvent"),
        },
        {KV_CONTROL_PROPS, "Color", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
    return table;
}

rtl::TPropertyTable THeaderSection::PublishedProperties()
{
    using T = THeaderSection;
    // Left is not listed, as it follows from the widths of the sections before.
    static const TPropInfo table[] = {
        {"Alignment", TTypeKind::tkEnumeration, "TAlignment", Int<T, &T::Alignment>, SetInt<T, &T::SetAlignment>},
        {"AllowClick", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::AllowClick>, SetBool<T, &T::SetAllowClick>},
        {"MaxWidth", TTypeKind::tkInteger, "Integer", Int<T, &T::MaxWidth>, SetInt<T, &T::SetMaxWidth>},
        {"MinWidth", TTypeKind::tkInteger, "Integer", Int<T, &T::MinWidth>, SetInt<T, &T::SetMinWidth>},
        {"Style", TTypeKind::tkEnumeration, "THeaderSectionStyle", Int<T, &T::Style>, SetInt<T, &T::SetStyle>},
        {"Text", TTypeKind::tkLString, "String", Str<T, &T::Text>, SetStr<T, &T::SetText>},
        {"Width", TTypeKind::tkInteger, "Integer", Int<T, &T::Width>, SetInt<T, &T::SetWidth>},
    };
    return table;
}

rtl::TPropertyTable THeaderControl::PublishedProperties()
{
    using T = TCustomHeaderControl;
    // Just the common control properties are picked: colour and mouse events are not published for
    // a header.
    static const rtl::TPropertyTable table = Published(
        {
            {"Sections", TTypeKind::tkClass, "THeaderSections",
             [](const TObject* s, TPropValue& v) {
                 v.Object = &const_cast<T*>(static_cast<const T*>(s))->Sections();
             },
             [](TObject* s, const TPropValue& v) {
                 if (auto* p = dynamic_cast<THeaderSections*>(v.Object))
                     static_cast<T*>(s)->SetSections(*p);
             }},
            KV_EVENT(T, OnDrawSection, "TDrawSectionEvent"),
            KV_EVENT(T, OnSectionClick, "TSectionNotifyEvent"),
            KV_EVENT(T, OnSectionResize, "TSectionNotifyEvent"),
            KV_EVENT(T, OnSectionTrack, "TSectionTrackEvent"),
        },
        {KV_CONTROL_PROPS});
    return table;
}

rtl::TPropertyTable TTreeView::PublishedProperties()
{
    using T = TCustomTreeView;
    // Items takes another tree's nodes through SetItems; a value of any other class is ignored.
    static const rtl::TPropertyTable table = Published(
        {
            {"Items", TTypeKind::tkClass, "TTreeNodes",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<T*>(static_cast<const T*>(s))->Items(); },
             [](TObject* s, const TPropValue& v) {
                 if (auto* n = dynamic_cast<TTreeNodes*>(v.Object))
                     static_cast<T*>(s)->SetItems(*n);
             }},
            {"Indent", TTypeKind::tkInteger, "Integer", Int<T, &T::Indent>, SetInt<T, &T::SetIndent>},
            {"ReadOnly", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::ReadOnly>, SetBool<T, &T::SetReadOnly>},
            {"ShowButtons", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::ShowButtons>,
             SetBool<T, &T::SetShowButtons>},
            {"ShowLines", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::ShowLines>, SetBool<T, &T::SetShowLines>},
            {"ShowRoot", TTypeKind::tkEnumeration, "Boolean", Bool<T, &T::ShowRoot>, SetBool<T, &T::SetShowRoot>},
            {"SortType", TTypeKind::tkEnumeration, "TSortType", Int<T, &T::SortType>, SetInt<T, &T::SetSortType>},
            KV_EVENT(T, OnChange, "TTVChangedEvent"),
            KV_EVENT(T, OnChanging, "TTVChangingEvent"),
            KV_EVENT(T, OnCollapsed, "TTVExpandedEvent"),
            KV_EVENT(T, OnCollapsing, "TTVCollapsingEvent"),
            KV_EVENT(T, OnCompare, "TTVCompareEvent"),
            KV_EVENT(T, OnDeletion, "TTVExpandedEvent"),
            KV_EVENT(T, OnEdited, "TTVEditedEvent"),
            KV_EVENT(T, OnEditing, "TTVEditingEvent"),
            KV_EVENT(T, OnExpanded, "TTVExpandedEvent"),
            KV_EVENT(T, OnExpanding, "TTVExpandingEvent"),
            KV_IMAGES(T, Images),
            KV_IMAGES(T, StateImages),
            KV_EVENT(T, OnGetImageIndex, "TTVExpandedEvent"),
            KV_EVENT(T, OnGetSelectedIndex, "TTVExpandedEvent"),
        },
        {KV_CONTROL_PROPS, "Color", "OnClick", "OnDblClick", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
         "OnMouseMove", "OnMouseUp"});
    return table;
}

#undef KV_EVENT
#undef KV_CONTROL_PROPS

namespace {
// Collections make their items by class.
[[maybe_unused]] const bool FactoriesSet = [] {
    // Runs while the program's statics are set up, so both classes are known before a collection
    // asks for an item. The items are made without a collection, which also skips the count limit
    // in their constructors.
    rtl::RegisterClassFactory(TStatusPanel::StaticClass(),
                              [] { return static_cast<rtl::TPersistent*>(new TStatusPanel); });
    rtl::RegisterClassFactory(THeaderSection::StaticClass(),
                              [] { return static_cast<rtl::TPersistent*>(new THeaderSection); });
    // The value has no use of its own; the constant exists so that its initializer runs.
    return true;
}();
} // namespace

} // namespace vcl
