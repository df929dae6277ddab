/*
 * Keeps a tree of menu items that behave as the VCL's do and mirrors it into Qt, which draws the
 * menus and takes the input. An item owns a QAction and, once it has children, a QMenu as well; a
 * menu's root item is not shown itself but passes its children to the menu bar or popup through
 * ShowTopItem, HideTopItem and RebuildTop. Setters such as SetCaption store a field and then push
 * the item's state to its action with Changed. A user's click comes back queued through UserClick
 * to Click, which DispatchCommand and DispatchPopup also reach by command number or handle. Links
 * between menus, and to method objects, are held as object ids and looked up at use.
 */
#include "vcl/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "script/RAI2Errors.h"
#include "vcl/ControlSupport.h"

namespace vcl {

// ---- shortcuts --------------------------------------------------------------------

namespace {

// Names of keys outside the fixed ranges, as a US keyboard names them.
struct SpecialKey {
    uint8_t Key;
    const char* Name;
};
// KeyName searches this table last, so an entry for a code that one of its earlier tests takes
// would never be reached.
constexpr SpecialKey SpecialKeys[] = {
    {0x13, "Pause"}, {0x14, "Caps Lock"}, {0x6A, "Num *"}, {0x6B, "Num +"},      {0x6D, "Num -"},
    {0x6E, "Num Del"}, {0x6F, "Num /"},   {0x90, "Num Lock"}, {0x91, "Scroll Lock"}, {0xBA, ";"},
    {0xBB, "="},     {0xBC, ","},         {0xBD, "-"},     {0xBE, "."},          {0xBF, "/"},
    {0xC0, "`"},     {0xDB, "["},         {0xDC, "\\"},    {0xDD, "]"},          {0xDE, "'"},
};

std::string KeyName(uint8_t key)
{
    // Indexed by key - 0x20, so the order must follow the key codes: 0x25 gives index 5, "Left".
    static const char* const Navigation[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
    if (key == 0x08)
        return "BkSp";
    if (key == 0x09)
        return "Tab";
    if (key == 0x0D)
        return "Enter";
    if (key == 0x1B)
        return "Esc";
    if (key >= 0x20 && key <= 0x28)
        return Navigation[key - 0x20];
    if (key == 0x2D)
        return "Ins";
    if (key == 0x2E)
        return "Del";
    if (key >= 0x30 && key <= 0x39)
        return std::string(1, char(key));
    if (key >= 0x41 && key <= 0x5A)
        return std::string(1, char(key));
    // Keypad digits get the same names as the main row: 0x63 and 0x33 are both "3". KeysByName
    // settles which code the name leads back to.
    if (key >= 0x60 && key <= 0x69)
        return std::string(1, char('0' + key - 0x60));
    // Counts from 0x6F so that 0x70 gives "F1" and 0x87 gives "F24".
    if (key >= 0x70 && key <= 0x87)
        return "F" + rtl::IntToStr(key - 0x6F);
    for (const SpecialKey& s : SpecialKeys)
        if (s.Key == key)
            return s.Name;
    // An empty name marks a code without one; ShortCutToText then gives no text, and KeysByName
    // leaves the code out.
    return {};
}

// Each key name (folded) to the lowest key code of that name.
const std::unordered_map<std::string, uint8_t>& KeysByName()
{
    // Built on first use and never deleted, so the reference stays valid until the program ends.
    static const auto* byName = [] {
        auto* m = new std::unordered_map<std::string, uint8_t>;
        // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not
        // end.
        for (int key = 0x08; key <= 0xFF; ++key)
            if (std::string name = KeyName(uint8_t(key)); !name.empty())
                m->emplace(rtl::LowerCase(name), uint8_t(key));
        return m;
    }();
    return *byName;
}

// Removes Front from the start of Text when it is there (without case).
bool TakeFront(std::string_view& text, std::string_view front)
{
    if (text.size() < front.size() || !rtl::SameText(text.substr(0, front.size()), front))
        return false;
    // Text changes only on a match, so a failed try leaves it whole for the next prefix.
    text.remove_prefix(front.size());
    return true;
}

int QtKeyOf(uint8_t key)
{
    // Same order as the names in KeyName, again indexed by key - 0x20; the two tables must change
    // together.
    static const int Navigation[] = {Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                                     Qt::Key_Left,  Qt::Key_Up,     Qt::Key_Right,    Qt::Key_Down};
    if (key >= 0x20 && key <= 0x28)
        return Navigation[key - 0x20];
    // Qt gives digits and capital letters their character codes as key values, and these key codes
    // are the same numbers.
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        return key;
    // The modifier lets Qt tell the keypad from the main row: 0x63 becomes Key_3 with
    // KeypadModifier, while 0x33 is plain Key_3.
    if (key >= 0x60 && key <= 0x69)
        return int(Qt::KeypadModifier) | (Qt::Key_0 + key - 0x60);
    if (key >= 0x70 && key <= 0x87)
        return Qt::Key_F1 + key - 0x70;
    switch (key) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x13: return Qt::Key_Pause;
    case 0x14: return Qt::Key_CapsLock;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x6A: return int(Qt::KeypadModifier) | Qt::Key_Asterisk;
    case 0x6B: return int(Qt::KeypadModifier) | Qt::Key_Plus;
    case 0x6D: return int(Qt::KeypadModifier) | Qt::Key_Minus;
    case 0x6E: return int(Qt::KeypadModifier) | Qt::Key_Period;
    case 0x6F: return int(Qt::KeypadModifier) | Qt::Key_Slash;
    case 0x90: return Qt::Key_NumLock;
    case 0x91: return Qt::Key_ScrollLock;
    case 0xBA: return Qt::Key_Semicolon;
    case 0xBB: return Qt::Key_Equal;
    case 0xBC: return Qt::Key_Comma;
    case 0xBD: return Qt::Key_Minus;
    case 0xBE: return Qt::Key_Period;
    case 0xBF: return Qt::Key_Slash;
    case 0xC0: return Qt::Key_QuoteLeft;
    case 0xDB: return Qt::Key_BracketLeft;
    case 0xDC: return Qt::Key_Backslash;
    case 0xDD: return Qt::Key_BracketRight;
    case 0xDE: return Qt::Key_Apostrophe;
    // Zero stands for a code with no Qt key; KeySequenceOf turns it into an empty sequence.
    default: return 0;
    }
}

} // namespace

TShortCut ShortCut(uint32_t Key, uint32_t Shift)
{
    // The key code has only the low byte; a larger value would run into the bits above it, where
    // the modifiers are added.
    if (Key > 0xFF)
        return 0;
    TShortCut result = TShortCut(Key);
    if (Shift & ShiftBit)
        result |= scShift;
    if (Shift & CtrlBit)
        result |= scCtrl;
    if (Shift & AltBit)
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, uint32_t& Shift)
{
    // Only the three modifier bits are masked off. Any other bits above the key code stay in Key.
    Key = ShortCut & ~(scShift | scCtrl | scAlt);
    Shift = 0;
    if (ShortCut & scShift)
        Shift |= ShiftBit;
    if (ShortCut & scCtrl)
        Shift |= CtrlBit;
    if (ShortCut & scAlt)
        Shift |= AltBit;
}

// Modifiers come out in the fixed order Shift, Ctrl, Alt, so 0x53 with Ctrl and Shift gives
// "Shift+Ctrl+S". A code without a name gives an empty string, even with modifiers set.
std::string ShortCutToText(TShortCut ShortCut)
{
    const std::string name = KeyName(uint8_t(ShortCut & 0xFF));
    if (name.empty())
        return {};
    std::string result;
    if (ShortCut & scShift)
        result += "Shift+";
    if (ShortCut & scCtrl)
        result += "Ctrl+";
    if (ShortCut & scAlt)
        result += "Alt+";
    return result + name;
}

// Takes prefixes off the front in whatever order they stand, without regard to case, and looks up
// what is left. "ctrl+shift+f5" leaves "f5", found as 0x74, and gives 0x74 with scCtrl and
// scShift. An unknown key, or modifiers with no key after them, gives 0.
TShortCut TextToShortCut(const std::string& Text)
{
    std::string_view text = Text;
    TShortCut shift = 0;
    for (;;) {
        if (TakeFront(text, "Shift+"))
            shift |= scShift;
        else if (TakeFront(text, "^") || TakeFront(text, "Ctrl+"))
            shift |= scCtrl;
        else if (TakeFront(text, "Alt+"))
            shift |= scAlt;
        else
            break;
    }
    if (text.empty())
        return 0;
    const auto& byName = KeysByName();
    const auto it = byName.find(rtl::LowerCase(text));
    return it == byName.end() ? 0 : TShortCut(it->second | shift);
}

QKeySequence KeySequenceOf(TShortCut ShortCut)
{
    int key = QtKeyOf(uint8_t(ShortCut & 0xFF));
    // A value with any of the bits 0x1F00 set gets no key sequence, even if its low byte names a
    // known key.
    if (!key || (ShortCut & 0x1F00))
        return {};
    if (ShortCut & scShift)
        key |= int(Qt::ShiftModifier);
    if (ShortCut & scCtrl)
        key |= int(Qt::ControlModifier);
    if (ShortCut & scAlt)
        key |= int(Qt::AltModifier);
    return QKeySequence(key);
}

// ---- the Qt side ------------------------------------------------------------------

namespace {

// Menus open (in Popup) and clicks running; while any is, Qt objects of
// freed items go with the event loop, since Qt may still hold them.
int MenuBusy = 0;

// Counts up for the length of a scope, and down again even when a handler throws. It is a count
// and not a flag because a click can open a popup inside another scope; a copy would count down
// twice, so copying is barred.
struct BusyScope {
    BusyScope() { ++MenuBusy; }
    ~BusyScope() { --MenuBusy; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Lowest free number first, as the library hands them out.
struct CommandPool {
    std::set<uint16_t> Free;
    int Next = 0;

    uint16_t Take()
    {
        // Returned numbers go out before new ones, smallest first. With 0 to 4 handed out and 3
        // and 1 given back, the next calls yield 1, 3 and then 5.
        if (!Free.empty()) {
            const uint16_t c = *Free.begin();
            Free.erase(Free.begin());
            return c;
        }
        // Reached only when no returned number is free, so the limit applies to items alive at the
        // same time. The throw leaves TMenuItem's constructor before its action is made.
        if (Next >= MaxMenuCommands)
            throw EMenuError("Too many menu items");
        return uint16_t(Next++);
    }
    void Give(uint16_t c) { Free.insert(c); }
};

CommandPool& Commands()
{
    // Never deleted, so an item destroyed late in shutdown can still give its number back.
    static auto* pool = new CommandPool;
    return *pool;
}

// A click by the user, once the menu has closed: the item is looked up
// again, and its handler runs inside the application's guard.
void UserClick(const std::shared_ptr<TMenuItem*>& self)
{
    // The shared cell outlives the item, whose destructor sets it to null; a click still queued at
    // that time ends here.
    TMenuItem* item = *self;
    if (!item)
        return;
    // Held while the handler runs, so an item freed by it leaves its action to the event loop
    // instead of deleting it during the delivery of its own signal.
    BusyScope busy;
    rtl::Application.Guard([item] { item->Click(); });
}

// Empties the widget and adds the actions again in the order given. removeAction only detaches an
// action, so the items keep theirs.
void ShowActions(QWidget* w, const std::vector<TMenuItem*>& items)
{
    // actions() returns a list by value, so removing from the widget does not disturb the loop.
    for (QAction* a : w->actions())
        w->removeAction(a);
    for (TMenuItem* item : items)
        w->addAction(item->Action());
}

rtl::TNotifyEvent MethodHandler(rtl::TObjectId id)
{
    // Looked up by id at each call: a freed method object is never called.
    return [id](rtl::TObject* sender) {
        // The cast also makes the call do nothing if the id belongs to an object of another type.
        if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(rtl::FindObject(id)))
            m->Notify(sender);
    };
}

} // namespace

namespace {

// Values written through the published properties, checked as the
// binding checks them.
int64_t Within(int64_t v, int64_t low, int64_t high)
{
    if (v < low || v > high)
        RaiseRangeError();
    return v;
}

} // namespace

// Callers must drop their pointer in either case. Null is accepted.
void DisposeMenuObject(QObject* Object)
{
    if (!Object)
        return;
    if (MenuBusy > 0)
        Object->deleteLater();
    else
        delete Object;
}

// ---- TMenuItem --------------------------------------------------------------------

TMenuItem::TMenuItem(rtl::TComponent* AOwner) : TComponent(AOwner), command_(Commands().Take())
{
    // The action has no Qt parent; the item owns it and its destructor disposes of it.
    action_ = new QAction();
    // Qt toggles a checkable action itself; the item says what is checked.
    QObject::connect(action_, &QAction::triggered, action_, [self = self_] {
        // Runs directly within the signal and puts the item's own checked state back on the action
        // before the queued click arrives.
        if (*self)
            (*self)->Changed();
    });
    // Queued, so the handler runs from the event loop and not inside Qt's menu code. The lambda
    // holds the shared cell and not the item, which may be gone by then.
    QObject::connect(action_, &QAction::triggered, action_, [self = self_] { UserClick(self); }, Qt::QueuedConnection);
}

TMenuItem::~TMenuItem()
{
    *self_ = nullptr;
    // Out of the owner's list first, so that nothing below frees it again.
    if (Owner())
        Owner()->RemoveComponent(this);
    // Comes before the children are deleted: each child looks at its parent's csDestroying flag to
    // decide whether to rebuild the parent's submenu.
    Destroying();
    if (parent_) {
        TMenuItem* parent = parent_;
        // Searched from the back because a parent being destroyed deletes its last child first,
        // which is then found at once. std::next(it).base() turns the reverse position into the
        // forward iterator of the same element: for the last of three items, index 2.
        const auto it = std::find(parent->items_.rbegin(), parent->items_.rend(), this);
        if (it != parent->items_.rend())
            parent->items_.erase(std::next(it).base());
        parent_ = nullptr;
        // Hidden at once; Qt drops the action from its menus when it goes.
        action_->setVisible(false);
        // A parent left without children loses its submenu. One that is being destroyed disposes
        // of it itself, and the root of a menu has none.
        if (parent->items_.empty() && !parent->owningMenu_ &&
            !(parent->ComponentState() & (1u << rtl::csDestroying)))
            parent->Rebuild();
    }
    // A child's destructor takes it out of items_, which is what makes this loop end. Children go
    // with their parent whoever their owner is.
    while (!items_.empty())
        delete items_.back();
    Commands().Give(command_);
    if (menu_) {
        // Detached first, so the action does not point to a menu that is going away. The cast
        // gives the null pointer the type setMenu needs.
        action_->setMenu(static_cast<QMenu*>(nullptr));
        DisposeMenuObject(menu_);
    }
    DisposeMenuObject(action_);
}

rtl::TPropertyTable TMenuItem::PublishedProperties()
{
    using rtl::TObject;
    using rtl::TPropValue;
    using K = rtl::TTypeKind;
    // The lambdas cast without a check, so the table fits TMenuItem objects only. Writes go
    // through the setters and so have their side effects on siblings and on the Qt action.
    static const rtl::TPropInfo props[] = {
        {"Break", K::tkEnumeration, "TMenuBreak",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->Break(); },
         [](TObject* s, const TPropValue& v) {
             static_cast<TMenuItem*>(s)->SetBreak(TMenuBreak(Within(v.Ordinal, mbNone, mbBarBreak)));
         }},
        {"Caption", K::tkLString, "string",
         [](const TObject* s, TPropValue& v) { v.Text = static_cast<const TMenuItem*>(s)->Caption(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetCaption(v.Text); }},
        {"Checked", K::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->Checked(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetChecked(v.Ordinal != 0); }},
        {"Default", K::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->Default(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetDefault(v.Ordinal != 0); }},
        {"Enabled", K::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->Enabled(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetEnabled(v.Ordinal != 0); }},
        {"GroupIndex", K::tkInteger, "Byte",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->GroupIndex(); },
         [](TObject* s, const TPropValue& v) {
             // The range check comes before the narrowing cast: 300 raises an error here, where
             // the cast alone would store 44.
             static_cast<TMenuItem*>(s)->SetGroupIndex(uint8_t(Within(v.Ordinal, 0, 255)));
         }},
        {"HelpContext", K::tkInteger, "THelpContext",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->HelpContext(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetHelpContext(int32_t(v.Ordinal)); }},
        {"Hint", K::tkLString, "string",
         [](const TObject* s, TPropValue& v) { v.Text = static_cast<const TMenuItem*>(s)->Hint(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetHint(v.Text); }},
        {"ImageIndex", K::tkInteger, "TImageIndex",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->ImageIndex(); },
         [](TObject* s, const TPropValue& v) {
             static_cast<TMenuItem*>(s)->SetImageIndex(int32_t(Within(v.Ordinal, INT32_MIN, INT32_MAX)));
         }},
        {"RadioItem", K::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->RadioItem(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetRadioItem(v.Ordinal != 0); }},
        {"ShortCut", K::tkInteger, "TShortCut",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->ShortCut(); },
         [](TObject* s, const TPropValue& v) {
             static_cast<TMenuItem*>(s)->SetShortCut(TShortCut(Within(v.Ordinal, 0, 0xFFFF)));
         }},
        {"Visible", K::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TMenuItem*>(s)->Visible(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetVisible(v.Ordinal != 0); }},
        {"OnClick", K::tkMethod, "TNotifyEvent",
         [](const TObject* s, TPropValue& v) { v.Object = static_cast<const TMenuItem*>(s)->OnClickMethod(); },
         [](TObject* s, const TPropValue& v) { static_cast<TMenuItem*>(s)->SetOnClickMethod(v.Object); }},
    };
    return props;
}

// Counts the parents above the item, so the root of a menu has depth 0.
int TMenuItem::Depth() const
{
    int depth = 0;
    for (const TMenuItem* p = parent_; p; p = p->parent_)
        ++depth;
    return depth;
}

// Counts the levels below the item: 0 without children, 1 when there are children but no
// grandchildren.
int TMenuItem::Height() const
{
    int height = 0;
    for (const TMenuItem* child : items_)
        height = std::max(height, child->Height() + 1);
    return height;
}

// The checks come before the first change, so a refused insert leaves both items as they were.
// From then on the parent frees the item in its destructor.
void TMenuItem::Insert(int Index, TMenuItem* Item)
{
    if (!Item)
        throw rtl::EAccessViolation("Access violation: no object");
    if (Item->parent_ || Item->owningMenu_)
        throw EMenuError("Menu inserted twice");
    // The walk starts at this item and goes up. Putting an item below itself would close a ring,
    // and the loops that climb parent_ would never end.
    for (const TMenuItem* p = this; p; p = p->parent_)
        if (p == Item)
            throw EMenuError("Menu inserted twice");
    if (Index < 0 || Index > Count())
        throw EMenuError("Menu index out of range");
    // Depth() + 1 is the level Item will stand on, and its height adds the levels it brings along.
    // Below an item at depth 2, an Item with one level of children reaches 2 + 1 + 1 = 4.
    if (Depth() + 1 + Item->Height() > MaxMenuDepth)
        throw EMenuError("Menus nest too deep");
    VerifyGroupIndex(Index, Item->groupIndex_);
    items_.insert(items_.begin() + Index, Item);
    Item->parent_ = this;
    Item->action_->setVisible(Item->visible_);
    // The icon depends on the menu's image list and the text on whether the item stands on a bar,
    // and both are known only once parent_ is set. The whole subtree is refreshed, since its items
    // gain the same menu.
    Item->ShowImages();
    // A root has no QMenu of its own; the menu decides where its top items appear.
    if (owningMenu_) {
        owningMenu_->ShowTopItem(Index);
        return;
    }
    if (!menu_) {
        menu_ = new QMenu();
        action_->setMenu(menu_);
    }
    // Item is already in items_, so the action to insert before is the one at Index + 1. After an
    // insert at 0 that is the former first item; at the end, null appends.
    menu_->insertAction(Index + 1 < Count() ? items_[size_t(Index) + 1]->action_ : nullptr, Item->action_);
}

// Takes the item out without freeing it; the caller has to free it or insert it elsewhere.
void TMenuItem::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EMenuError("Menu index out of range");
    TMenuItem* item = items_[size_t(Index)];
    items_.erase(items_.begin() + Index);
    item->parent_ = nullptr;
    // Called with parent_ already null: the item no longer finds a menu to take images from, so
    // its icon is cleared.
    item->Changed();
    if (owningMenu_) {
        owningMenu_->HideTopItem(item);
        return;
    }
    menu_->removeAction(item->action_);
    // Rebuild drops the submenu of an item that has no children left.
    if (items_.empty())
        Rebuild();
}

void TMenuItem::Remove(TMenuItem* Item)
{
    const int i = IndexOf(Item);
    if (i < 0)
        throw EMenuError("Sub-menu is not in menu");
    Delete(i);
}

// Gives -1 for an item that is not a direct child.
int TMenuItem::IndexOf(const TMenuItem* Item) const
{
    const auto it = std::find(items_.begin(), items_.end(), Item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

TMenuItem* TMenuItem::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EMenuError("Menu index out of range");
    return items_[size_t(Index)];
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int Value)
{
    if (!parent_)
        return;
    const int count = parent_->Count();
    // Value means the final position. With three items, 5 is clamped to 2; after the removal two
    // remain, and inserting at 2 appends.
    Value = std::clamp(Value, 0, count - 1);
    if (Value == MenuIndex())
        return;
    // Kept aside because Remove sets parent_ to null.
    TMenuItem* parent = parent_;
    parent->Remove(this);
    parent->Insert(Value, this);
}

void TMenuItem::Click()
{
    // A disabled item ignores the dispatch methods as well as the user, since both come through
    // here.
    if (!enabled_ || !OnClick)
        return;
    // A copy: the handler may free this item.
    const rtl::TNotifyEvent handler = OnClick;
    handler(this);
}

// Registers the item to get its number, which needs a pointer to non-const. A search by fkHandle
// therefore registers the items it visits.
int32_t TMenuItem::Handle() const { return rtl::RegisterObject(const_cast<TMenuItem*>(this)); }

// Pushes the item's state to its action in full, so setters need not know which parts depend on
// each other. Visibility is not among it and is set on the action separately.
void TMenuItem::Changed()
{
    // A separator shows no text, nor does a menu bar show shortcuts.
    QString text;
    if (!IsLine()) {
        text = rtl::ToQString(caption_);
        // Only direct children of a main menu's root count as being on the bar; items in its
        // submenus do show their shortcuts.
        const bool onBar = parent_ && dynamic_cast<const TMainMenu*>(parent_->owningMenu_);
        // Qt draws what follows a tab in the shortcut column. "Open" with Ctrl+O becomes
        // "Open\tCtrl+O" in a submenu and stays "Open" on the bar.
        if (const std::string keys = ShortCutToText(shortCut_); !keys.empty() && !onBar)
            text += '\t' + rtl::ToQString(keys);
    }
    action_->setText(text);
    action_->setSeparator(IsLine());
    action_->setEnabled(enabled_);
    // A radio item's action stands in an exclusive group of its own, which
    // gives it the round mark; the items keep their groups themselves.
    if (radioItem_ && !action_->actionGroup()) {
        // The action is the group's parent, so the group is freed along with it.
        auto* group = new QActionGroup(action_);
        // With plain exclusive policy Qt would refuse to uncheck the only action of the group, and
        // a radio item could not be turned off.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        group->addAction(action_);
    } else if (!radioItem_ && action_->actionGroup()) {
        QActionGroup* group = action_->actionGroup();
        group->removeAction(action_);
        delete group;
    }
    // A plain unchecked item is left not checkable, so Qt shows no mark and does not toggle it on
    // a click.
    action_->setCheckable(checked_ || radioItem_);
    action_->setChecked(checked_);
    QFont font = action_->font();
    font.setBold(default_);
    action_->setFont(font);
    action_->setShortcut(KeySequenceOf(shortCut_));
    const TMenu* menu = GetParentMenu();
    // An item outside any menu has no image list and so gets an empty icon.
    action_->setIcon(menu ? StateAndImage({}, menu->ImagesLink().Image(imageIndex_)) : QIcon());
}

void TMenuItem::SetImageIndex(int32_t Value)
{
    imageIndex_ = Value;
    Changed();
}

// Refreshes this item and everything below it. TMenu also passes this as the callback of its image
// link, so that a change there reaches the whole tree.
void TMenuItem::ShowImages()
{
    Changed();
    for (TMenuItem* item : items_)
        item->ShowImages();
}

void TMenuItem::Rebuild()
{
    if (owningMenu_) {
        owningMenu_->RebuildTop();
        return;
    }
    // An action that has a menu opens it instead of triggering, so an item without children must
    // have none to be clickable.
    if (items_.empty()) {
        if (menu_) {
            action_->setMenu(static_cast<QMenu*>(nullptr));
            DisposeMenuObject(menu_);
            // Must be null afterwards, so that the next insert makes a new menu.
            menu_ = nullptr;
        }
        return;
    }
    if (!menu_) {
        menu_ = new QMenu();
        action_->setMenu(menu_);
    }
    ShowActions(menu_, items_);
}

void TMenuItem::SetCaption(const std::string& Value)
{
    caption_ = Value;
    Changed();
}

// Acts only on checked radio items of the same parent and group index. It writes their fields
// directly and refreshes just the ones that change.
void TMenuItem::TurnSiblingsOff()
{
    if (!parent_)
        return;
    for (TMenuItem* sibling : parent_->items_)
        if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ && sibling->checked_) {
            sibling->checked_ = false;
            sibling->Changed();
        }
}

// Checking a radio item turns off the others of its group. Unchecking one does not pick a
// successor, so a group may have none checked.
void TMenuItem::SetChecked(bool Value)
{
    checked_ = Value;
    if (Value && radioItem_)
        TurnSiblingsOff();
    Changed();
}

// Setting the mark takes it from siblings that have it, as a menu shows one default item; clearing
// it leaves them alone.
void TMenuItem::SetDefault(bool Value)
{
    if (Value && parent_)
        for (TMenuItem* sibling : parent_->items_)
            if (sibling != this && sibling->default_) {
                sibling->default_ = false;
                sibling->Changed();
            }
    default_ = Value;
    Changed();
}

void TMenuItem::SetEnabled(bool Value)
{
    enabled_ = Value;
    Changed();
}

void TMenuItem::SetVisible(bool Value)
{
    visible_ = Value;
    action_->setVisible(Value);
}

void TMenuItem::SetRadioItem(bool Value)
{
    radioItem_ = Value;
    // An item that was checked before it became a radio item takes over its group now.
    if (checked_ && radioItem_)
        TurnSiblingsOff();
    Changed();
}

// Keeps group indexes from falling along the list, which MergeItems relies on. With groups 0, 2,
// 5, a value of 3 at position 1 raises the 2 to 3 and leaves the 5; at position 3 it throws,
// because 5 comes before it. Items before Position are checked first, so a throw happens before
// anything is changed.
void TMenuItem::VerifyGroupIndex(int Position, uint8_t Value)
{
    for (int i = 0; i < Count(); ++i) {
        TMenuItem* item = items_[size_t(i)];
        if (i < Position) {
            if (item->groupIndex_ > Value)
                throw EMenuError("GroupIndex cannot be less than a previous menu item's GroupIndex");
        } else if (item->groupIndex_ < Value) {
            item->groupIndex_ = Value;
        }
    }
}

void TMenuItem::SetGroupIndex(uint8_t Value)
{
    if (groupIndex_ == Value)
        return;
    if (parent_)
        parent_->VerifyGroupIndex(parent_->IndexOf(this), Value);
    // VerifyGroupIndex only raises indexes, so a lower value still has to be stored here.
    groupIndex_ = Value;
    if (checked_ && radioItem_)
        TurnSiblingsOff();
    // The groups of top items decide which of them show in a merged menu.
    if (parent_ && parent_->owningMenu_)
        parent_->owningMenu_->RebuildTop();
}

// Only stored for reading back; nothing goes to the Qt action.
void TMenuItem::SetBreak(TMenuBreak Value) { break_ = Value; }

void TMenuItem::SetShortCut(TShortCut Value)
{
    shortCut_ = Value;
    Changed();
}

// Keeps the method's id and not its pointer, and makes OnClick a handler that looks the id up.
// Null clears both.
void TMenuItem::SetOnClickMethod(rtl::TObject* Method)
{
    method_ = Method ? rtl::RegisterObject(Method) : 0;
    OnClick = Method ? MethodHandler(method_) : nullptr;
}

rtl::TObject* TMenuItem::OnClickMethod() const { return OnClick && method_ ? rtl::FindObject(method_) : nullptr; }

// Climbs to the top item, which knows its menu only if it is a menu's root; otherwise the result
// is null.
TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->owningMenu_;
}

rtl::TComponent* TMenuItem::GetParentComponent() const
{
    // The hidden root is left out: a top item names the menu itself as its parent.
    // SetParentComponent does the reverse and adds to the menu's root.
    if (parent_ && parent_->owningMenu_)
        return parent_->owningMenu_;
    return parent_;
}

void TMenuItem::SetParentComponent(rtl::TComponent* Value)
{
    if (auto* menu = dynamic_cast<TMenu*>(Value))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(Value))
        item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(rtl::TComponent*)>& Proc, const rtl::TComponent* Root) const
{
    // Children with another owner are passed over, so Proc sees just those that belong to Root.
    for (TMenuItem* item : items_)
        if (item->Owner() == Root)
            Proc(item);
    TComponent::GetChildren(Proc, Root);
}

// ---- TMenu ------------------------------------------------------------------------

TMenu::TMenu(rtl::TComponent* AOwner)
    : TComponent(AOwner), items_(new TMenuItem(this)), images_([this] { items_->ShowImages(); })
{
    // From here on, changes to the root's children are routed to this menu.
    items_->owningMenu_ = this;
}

void TMenu::GetChildren(const std::function<void(rtl::TComponent*)>& Proc, const rtl::TComponent* Root) const
{
    items_->GetChildren(Proc, Root);
    // The root item is the menu's own and has a parent: not among these.
    TComponent::GetChildren(Proc, Root);
}

TMenu::~TMenu()
{
    // The derived part of the menu is gone by now, so deleting the items must not lead back to its
    // virtual methods. The root leaves this menu's component list in its own destructor and is not
    // freed twice.
    items_->owningMenu_ = nullptr;
    delete items_;
}

namespace {

// Has a getter but no setter, and casts to TMenu, so the tables of both menu classes can use it.
const rtl::TPropInfo ItemsProperty = {
    "Items", rtl::TTypeKind::tkClass, "TMenuItem",
    [](const rtl::TObject* s, rtl::TPropValue& v) { v.Object = static_cast<const TMenu*>(s)->Items(); }};

// The items of Menu1 and Menu2 by group: where both have a group, Menu1's
// items of it stand in place of Menu2's.
void MergeItems(const TMenuItem* menu1, const TMenuItem* menu2, std::vector<TMenuItem*>& out)
{
    const int size1 = menu1 ? menu1->Count() : 0;
    const int size2 = menu2 ? menu2->Count() : 0;
    int i = 0, j = 0;
    while (i < size1 || j < size2) {
        // 256 lies above the largest group index, so a list that has run out does not win over one
        // with items left.
        int group1 = i < size1 ? menu1->Items(i)->GroupIndex() : 256;
        int group2 = j < size2 ? menu2->Items(j)->GroupIndex() : 256;
        int group = std::min(group1, group2);
        // Takes the lowest group still waiting, from Menu1 on a tie. Groups 0, 2 in Menu1 and 0,
        // 1, 2 in Menu2 give Menu1's 0, Menu2's 1 and Menu1's 2.
        if (group1 <= group2)
            for (; i < size1 && menu1->Items(i)->GroupIndex() <= group; ++i)
                out.push_back(menu1->Items(i));
        else
            for (; j < size2 && menu2->Items(j)->GroupIndex() <= group; ++j)
                out.push_back(menu2->Items(j));
        while (i < size1 && menu1->Items(i)->GroupIndex() <= group)
            ++i;
        // Passes over Menu2's items of a group that Menu1 has just supplied; without this they
        // would be added in the next round.
        while (j < size2 && menu2->Items(j)->GroupIndex() <= group)
            ++j;
    }
}

// Tests an item before its children and its children before the next sibling. If several items
// share a shortcut, the first in this order is found.
TMenuItem* Find(const std::vector<TMenuItem*>& items, int32_t value, TFindItemKind kind)
{
    for (TMenuItem* item : items) {
        const int32_t own = kind == fkCommand ? item->Command() : kind == fkHandle ? item->Handle() : item->ShortCut();
        if (own == value)
            return item;
        std::vector<TMenuItem*> children;
        for (int i = 0; i < item->Count(); ++i)
            children.push_back(item->Items(i));
        if (TMenuItem* found = Find(children, value, kind))
            return found;
    }
    return nullptr;
}

} // namespace

TMenu* TMenu::MergedMenu() const { return dynamic_cast<TMenu*>(rtl::FindObject(merged_)); }

std::vector<TMenuItem*> TMenu::TopItems() const
{
    const TMenu* merged = MergedMenu();
    if (!merged)
        return items_->items_;
    std::vector<TMenuItem*> out;
    // The merged menu goes first, so its items replace this menu's items of the same group. Its
    // own items are taken and not its TopItems, so merging goes one level deep.
    MergeItems(merged->items_, items_, out);
    return out;
}

// True means the command belongs to an item shown here, merged ones included, even if that item is
// disabled or has no handler.
bool TMenu::DispatchCommand(uint16_t ACommand)
{
    TMenuItem* item = FindItem(ACommand, fkCommand);
    if (!item)
        return false;
    item->Click();
    return true;
}

bool TMenu::DispatchPopup(int32_t AHandle)
{
    TMenuItem* item = FindItem(AHandle, fkHandle);
    if (!item)
        return false;
    item->Click();
    return true;
}

TMenuItem* TMenu::FindItem(int32_t Value, TFindItemKind Kind) const { return Find(TopItems(), Value, Kind); }

// Starts at the item found, or at the root when Value is the menu's own handle, and climbs until a
// parent has a help context. Gives 0 when none on the way has one.
int32_t TMenu::GetHelpContext(int32_t Value, bool ByCommand) const
{
    const TMenuItem* item =
        !ByCommand && Value == Handle() ? items_ : FindItem(Value, ByCommand ? fkCommand : fkHandle);
    while (item && item->HelpContext() == 0)
        item = item->Parent();
    return item ? item->HelpContext() : 0;
}

void TMenu::SetWindowHandle(int32_t Value) { windowHandle_ = Value; }

void TMenu::ShowTopItem(int Index)
{
    QWidget* w = TopWidget();
    // In a merge the position in items_ is not the position on the bar, so a single insert could
    // land wrong; the whole list is put up again.
    if (!w || Merging()) {
        RebuildTop();
        return;
    }
    const std::vector<TMenuItem*>& items = items_->items_;
    QAction* before = size_t(Index) + 1 < items.size() ? items[size_t(Index) + 1]->Action() : nullptr;
    w->insertAction(before, items[size_t(Index)]->Action());
}

// Item has already left items_, so a full rebuild also makes its action disappear.
void TMenu::HideTopItem(TMenuItem* Item)
{
    QWidget* w = TopWidget();
    if (!w || Merging())
        RebuildTop();
    else
        w->removeAction(Item->Action());
}

// ---- TMainMenu --------------------------------------------------------------------

TMainMenu::TMainMenu(rtl::TComponent* AOwner) : TMenu(AOwner) {}

TMainMenu::~TMainMenu()
{
    // A menu that shows this one's items shows its own again.
    const rtl::TObjectId into = mergedInto_;
    // Cleared along with the root's owningMenu_ before the other menu is touched, so nothing finds
    // its way back to this dying menu.
    mergedInto_ = 0;
    Items()->owningMenu_ = nullptr;
    auto* other = dynamic_cast<TMainMenu*>(rtl::FindObject(into));
    // The other menu may have merged a different one since, and that merge must stay.
    if (other && other->merged_ == rtl::FindLiveId(this)) {
        other->merged_ = 0;
        // Takes this menu's actions off the other bar while the items that own them are still
        // alive.
        other->RebuildTop();
    }
    if (auto* bar = qobject_cast<QMenuBar*>(bar_.data()))
        bar->clear();
}

rtl::TPropertyTable TMainMenu::PublishedProperties()
{
    static const rtl::TPropInfo props[] = {
        {"AutoMerge", rtl::TTypeKind::tkEnumeration, "Boolean",
         [](const rtl::TObject* s, rtl::TPropValue& v) { v.Ordinal = static_cast<const TMainMenu*>(s)->AutoMerge(); },
         [](rtl::TObject* s, const rtl::TPropValue& v) { static_cast<TMainMenu*>(s)->SetAutoMerge(v.Ordinal != 0); }},
        KV_IMAGES(TMenu, Images),
        ItemsProperty,
    };
    return props;
}

// Links the two menus both ways, by id. Null ends the merge, and a new Menu replaces the one
// merged before.
void TMainMenu::Merge(TMainMenu* Menu)
{
    merged_ = Menu ? rtl::RegisterObject(Menu) : 0;
    if (Menu)
        Menu->mergedInto_ = rtl::RegisterObject(this);
    RebuildTop();
}

void TMainMenu::Unmerge(TMainMenu* Menu)
{
    // Only the menu merged at present can be unmerged; any other, or null, changes nothing.
    if (!Menu || merged_ != rtl::FindLiveId(Menu))
        return;
    merged_ = 0;
    Menu->mergedInto_ = 0;
    RebuildTop();
}

void TMainMenu::SetAutoMerge(bool Value) { autoMerge_ = Value; }

void TMainMenu::AttachMenuBar(QMenuBar* Bar)
{
    // The old bar is emptied so that the items do not show on two bars. Null for Bar simply
    // detaches the menu.
    if (auto* old = qobject_cast<QMenuBar*>(bar_.data()); old && old != Bar)
        old->clear();
    bar_ = Bar;
    RebuildTop();
}

QMenuBar* TMainMenu::MenuBar() const { return qobject_cast<QMenuBar*>(bar_.data()); }

QWidget* TMainMenu::TopWidget() const { return MenuBar(); }

// True on either side of a merge: a change in this menu then affects its own mixed list or the bar
// of the menu that shows it.
bool TMainMenu::Merging() const { return MergedMenu() || rtl::FindObject(mergedInto_); }

void TMainMenu::RebuildTop()
{
    if (QMenuBar* bar = MenuBar())
        ShowActions(bar, TopItems());
    // mergedInto_ can outlast the merge if the other menu has taken a different one, so the other
    // side must still name this menu before it is rebuilt.
    if (auto* other = dynamic_cast<TMainMenu*>(rtl::FindObject(mergedInto_)); other && other->MergedMenu() == this)
        other->RebuildTop();
}

// ---- TPopupMenu -------------------------------------------------------------------

TPopupMenu::TPopupMenu(rtl::TComponent* AOwner) : TMenu(AOwner), menu_(new QMenu()) {}

TPopupMenu::~TPopupMenu()
{
    // Cut before menu_ goes, since the base destructor deletes the items only after this.
    Items()->owningMenu_ = nullptr;
    DisposeMenuObject(menu_);
}

rtl::TPropertyTable TPopupMenu::PublishedProperties()
{
    using rtl::TObject;
    using rtl::TPropValue;
    using K = rtl::TTypeKind;
    static const rtl::TPropInfo props[] = {
        {"Alignment", K::tkEnumeration, "TPopupAlignment",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TPopupMenu*>(s)->Alignment(); },
         [](TObject* s, const TPropValue& v) {
             static_cast<TPopupMenu*>(s)->SetAlignment(TPopupAlignment(Within(v.Ordinal, paLeft, paCenter)));
         }},
        {"AutoPopup", K::tkEnumeration, "Boolean",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TPopupMenu*>(s)->AutoPopup(); },
         [](TObject* s, const TPropValue& v) { static_cast<TPopupMenu*>(s)->SetAutoPopup(v.Ordinal != 0); }},
        {"HelpContext", K::tkInteger, "THelpContext",
         [](const TObject* s, TPropValue& v) { v.Ordinal = static_cast<const TPopupMenu*>(s)->HelpContext(); },
         [](TObject* s, const TPropValue& v) { static_cast<TPopupMenu*>(s)->SetHelpContext(int32_t(v.Ordinal)); }},
        KV_IMAGES(TMenu, Images),
        ItemsProperty,
        {"OnPopup", K::tkMethod, "TNotifyEvent",
         [](const TObject* s, TPropValue& v) { v.Object = static_cast<const TPopupMenu*>(s)->OnPopupMethod(); },
         [](TObject* s, const TPropValue& v) { static_cast<TPopupMenu*>(s)->SetOnPopupMethod(v.Object); }},
    };
    return props;
}

QMenu* TPopupMenu::Menu() const { return menu_; }

void TPopupMenu::RebuildTop() { ShowActions(menu_, TopItems()); }

QWidget* TPopupMenu::TopWidget() const { return menu_; }

void TPopupMenu::Popup(int X, int Y)
{
    popupX_ = X;
    popupY_ = Y;
    // Taken before the handler runs, because afterwards only the id can tell whether this object
    // still exists.
    const rtl::TObjectId self = rtl::RegisterObject(this);
    if (OnPopup) {
        const rtl::TNotifyEvent handler = OnPopup;
        handler(this);
        if (!rtl::FindObject(self))
            return;
    }
    QPoint at(X, Y);
    // Measured after the handler, which may have added or removed items.
    const int width = menu_->sizeHint().width();
    // Qt places the menu's left edge at the point. For a width of 200 and X = 500, paRight starts
    // it at 300 and paCenter at 400.
    if (alignment_ == paRight)
        at.rx() -= width;
    else if (alignment_ == paCenter)
        at.rx() -= width / 2;
    // Nothing to show, or shown already (a handler asking again while open).
    if (menu_->actions().isEmpty() || menu_->isVisible())
        return;
    // Nothing of this object is touched once the menu is open: a handler
    // running meanwhile may free it.
    QMenu* menu = menu_;
    // Stays up until exec returns, so that items freed by code running meanwhile leave their Qt
    // objects to the event loop.
    BusyScope busy;
    menu->exec(at);
}

// Null when none was set or the component has been freed since, as only its id is kept.
rtl::TComponent* TPopupMenu::PopupComponent() const
{
    return dynamic_cast<rtl::TComponent*>(rtl::FindObject(popupComponent_));
}

void TPopupMenu::SetPopupComponent(rtl::TComponent* Value) { popupComponent_ = Value ? rtl::RegisterObject(Value) : 0; }

void TPopupMenu::SetOnPopupMethod(rtl::TObject* Method)
{
    method_ = Method ? rtl::RegisterObject(Method) : 0;
    OnPopup = Method ? MethodHandler(method_) : nullptr;
}

rtl::TObject* TPopupMenu::OnPopupMethod() const { return OnPopup && method_ ? rtl::FindObject(method_) : nullptr; }

// ---- making items -----------------------------------------------------------------

TMenuItem* NewItem(const std::string& ACaption, TShortCut AShortCut, bool AChecked, bool AEnabled, int32_t hCtx,
                   const std::string& AName)
{
    // Frees the item if one of the setters throws. On success the caller gets it without an owner
    // and must free it or insert it into a menu.
    auto item = std::make_unique<TMenuItem>();
    item->SetName(AName);
    item->SetCaption(ACaption);
    item->SetShortCut(AShortCut);
    item->SetChecked(AChecked);
    item->SetEnabled(AEnabled);
    item->SetHelpContext(hCtx);
    return item.release();
}

TMenuItem* NewLine()
{
    auto item = std::make_unique<TMenuItem>();
    // A caption of a single hyphen is how the VCL marks a separator line.
    item->SetCaption("-");
    return item.release();
}

} // namespace vcl
