/*
 * Builds and maintains the menu items that scripts add to five pop-ups. A number from a script is
 * first tried as a pop-up tag and otherwise looked up as an item ID by walking the menus, so there
 * is no separate table of items to keep in step. What an item needs later (its procedure, its
 * checked state) travels with it as Qt properties. A click first undoes the check mark change Qt
 * made and then runs the one shared handler. The pop-ups must be set before items can be added or
 * found.
 */
#include "extension/ScriptMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include <utility>

#include "rtl/Application.h"
#include "rtl/Text.h"
#include "ui/HighResImages.h"

namespace {

constexpr const char* HintKey = "Hint";
// The checked state the script asked for, kept apart from QAction's own flag because Qt flips that
// flag on a click.
constexpr const char* CheckedKey = "ScriptChecked";
constexpr const char* ImageIndexKey = "ImageIndex";
// Set on the QActionGroup, not on its items.
constexpr const char* GroupIndexKey = "GroupIndex";
// Pictures larger than this (file or pixels) are not loaded.
constexpr qint64 MaxBitmapBytes = 4 << 20;
// Applies to each side by itself: 1024 pixels still load, 1025 do not.
constexpr int MaxBitmapSide = 1024;

// Slot i belongs to tag 1002 + i. QPointer turns null when its menu is destroyed, so a closed
// window leaves no dangling pointers here.
std::array<QPointer<QMenu>, 5> g_popups;
std::function<void(QAction*)> g_click;
int32_t g_lastID = 0;
// Counts items until they are really destroyed, so removed ones waiting for deleteLater still
// count against the limit.
int g_liveItems = 0;

// Tag 1004 gives slot 2. Null means either a number outside the tags or a pop-up that is unset or
// gone; callers treat both alike.
QMenu* PopupOf(int32_t tag)
{
    if (tag < FirstScriptPopupTag || tag > LastScriptPopupTag)
        return nullptr;
    return g_popups[size_t(tag - FirstScriptPopupTag)];
}

// An item is compared before its sub-menu is entered, and a sub-menu is searched to the bottom
// before the next item.
QAction* FindIn(QMenu* menu, int32_t id)
{
    for (QAction* item : menu->actions()) {
        if (item->data().toInt() == id)
            return item;
        if (QMenu* sub = item->menu())
            if (QAction* found = FindIn(sub, id))
                return found;
    }
    return nullptr;
}

// The menu an item is appended to owns it.
QMenu* ContainerOf(const QAction* item) { return qobject_cast<QMenu*>(item->parent()); }

// Qt has already toggled the item when a click arrives. If A is the script's choice and B is
// clicked, Qt shows B; the first pass unchecks B and the second checks A again. Checking comes
// last so that no later step can undo it. setChecked emits toggled and not triggered, so this does
// not start another click.
void RestoreChecked(QAction* item)
{
    const QList<QAction*> members = item->actionGroup() ? item->actionGroup()->actions() : QList<QAction*>{item};
    for (bool pass : {false, true})
        for (QAction* a : members)
            if (a->property(CheckedKey).toBool() == pass)
                a->setChecked(pass);
}

void Clicked(QAction* item)
{
    // Before the handler, so that the script procedure sees, and may change, its own state;
    // restoring afterwards would work on an item the procedure may have removed.
    RestoreChecked(item);
    if (g_click)
        g_click(item);
}

// A new item appended to Menu, or 0 when there are too many already.
QAction* NewItem(QMenu* menu, const std::string& caption, const std::string& procName)
{
    // Tested before the ID is taken, so a refused item uses up no number.
    if (g_liveItems >= MaxScriptMenuItems)
        return nullptr;
    auto* item = new QAction(menu);
    ++g_liveItems;
    QObject::connect(item, &QObject::destroyed, [] { --g_liveItems; });
    item->setData(++g_lastID);
    SetScriptMenuCaption(item, caption);
    item->setProperty(HintKey, rtl::ToQString(procName));
    item->setToolTip(rtl::ToQString(procName));
    item->setProperty(CheckedKey, false);
    item->setProperty(ImageIndexKey, -1);
    QObject::connect(item, &QAction::triggered, item, [item] {
        rtl::Application.Guard([&] { Clicked(item); });
    });
    menu->addAction(item);
    return item;
}

// The radio group of GroupIndex in Menu, made on first use.
QActionGroup* RadioGroup(QMenu* menu, uint8_t groupIndex)
{
    // Direct children only, so the same index in a sub-menu means another group. A group stays
    // with its menu when its items go, and later items with that index join it.
    for (QActionGroup* g : menu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly))
        if (g->property(GroupIndexKey).toInt() == groupIndex)
            return g;
    auto* g = new QActionGroup(menu);
    g->setProperty(GroupIndexKey, int(groupIndex));
    // Lets the group stand with no item checked, as a script may uncheck its radio item.
    g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return g;
}

QIcon LoadBitmap(const std::string& file)
{
    const QString path = rtl::ToQString(file);
    const QFileInfo info(path);
    if (file.empty() || !info.isFile() || info.size() > MaxBitmapBytes)
        return {};
    QImageReader reader(path);
    // Asks for the dimensions before decoding, so an oversized picture is turned down without
    // unpacking its pixels. A format that cannot tell its size is turned down too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxBitmapSide || size.height() > MaxBitmapSide)
        return {};
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

void SetScriptPopups(const std::array<QMenu*, 5>& Popups)
{
    for (size_t i = 0; i < Popups.size(); ++i)
        g_popups[i] = Popups[i];
}

void SetScriptMenuClickHandler(std::function<void(QAction*)> Handler) { g_click = std::move(Handler); }

QAction* FindScriptMenuItem(int32_t ID)
{
    for (const QPointer<QMenu>& popup : g_popups)
        if (popup)
            if (QAction* found = FindIn(popup, ID))
                return found;
    return nullptr;
}

std::string ScriptMenuItemHint(const QAction* Item) { return rtl::FromQString(Item->property(HintKey).toString()); }

int32_t LastScriptMenuID() { return g_lastID; }

int32_t AddScriptMenuItem(int32_t Menu, const std::string& Caption, const std::string& ProcName)
{
    // Tags are tried before IDs, so 1002 to 1006 mean the pop-ups here as long as these exist.
    if (QMenu* popup = PopupOf(Menu)) {
        QAction* item = NewItem(popup, Caption, ProcName);
        return item ? item->data().toInt() : 0;
    }
    return AddScriptSubItem(Menu, Caption, ProcName, -1);
}

int32_t AddScriptSubItem(int32_t ParentID, const std::string& Caption, const std::string& ProcName,
                         int32_t ImageIndex)
{
    QAction* parent = FindScriptMenuItem(ParentID);
    QMenu* container = parent ? ContainerOf(parent) : nullptr;
    if (!container)
        return 0;
    QMenu* sub = parent->menu();
    if (!sub) {
        // Owned by the surrounding menu, since QAction::setMenu takes no ownership.
        // RemoveScriptMenuItem therefore has to free the sub-menu itself.
        sub = new QMenu(container);
        // A sub-menu shows the pictures of the menu its item stands in.
        SetMenuImages(sub, MenuImages(container));
        parent->setMenu(sub);
    }
    QAction* item = NewItem(sub, Caption, ProcName);
    if (!item)
        return 0;
    SetMenuItemImage(item, sub, ImageIndex);
    return item->data().toInt();
}

int32_t AddScriptMenuItemEx(int32_t Menu, const std::string& Caption, const std::string& ProcName,
                            const TScriptMenuItemEx& Ex)
{
    QMenu* popup = PopupOf(Menu);
    if (!popup)
        return AddScriptSubItem(Menu, Caption, ProcName, Ex.ImageIndex);
    QAction* item = NewItem(popup, Caption, ProcName);
    if (!item)
        return 0;
    item->setEnabled(Ex.Enabled);
    item->setVisible(Ex.Visible);
    // Joining the group must come before SetScriptMenuChecked, which chooses its way of checking
    // by whether the item has a group.
    if (Ex.RadioItem) {
        item->setCheckable(true);
        item->setActionGroup(RadioGroup(popup, Ex.GroupIndex));
    }
    SetScriptMenuChecked(item, Ex.Checked);
    if (Ex.Default)
        popup->setDefaultAction(item);
    // A picture of the pop-up's images, or without an index the bitmap file's.
    SetMenuItemImage(item, popup, Ex.ImageIndex);
    // Comes after SetMenuItemImage so that the file's picture is the one that stays; a file that
    // cannot be loaded leaves an empty icon.
    if (Ex.ImageIndex == -1)
        item->setIcon(LoadBitmap(Ex.BitmapFile));
    return item->data().toInt();
}

void ClearScriptMenu(int32_t Menu)
{
    // actions() returns a list of its own, so removing items inside the loop does not disturb it.
    if (QMenu* popup = PopupOf(Menu))
        for (QAction* item : popup->actions())
            RemoveScriptMenuItem(item);
}

void RemoveScriptMenuItem(QAction* Item)
{
    if (QMenu* sub = Item->menu()) {
        // Sub-items go first, each through the same steps, so that deeper sub-menus are freed as
        // well.
        for (QAction* child : sub->actions())
            RemoveScriptMenuItem(child);
        Item->setMenu(nullptr);
        sub->deleteLater();
    }
    if (QMenu* container = ContainerOf(Item)) {
        if (container->defaultAction() == Item)
            container->setDefaultAction(nullptr);
        // Takes effect at once, although the object lives on until the event loop deletes it: from
        // here on FindScriptMenuItem no longer finds the item.
        container->removeAction(Item);
    }
    // Leaves the group now, so that the waiting object takes no part in the group's check marks.
    Item->setActionGroup(nullptr);
    Item->deleteLater();
}

void SetScriptMenuChecked(QAction* Item, bool Checked)
{
    Item->setProperty(CheckedKey, Checked);
    // For a radio item Qt does the unchecking of the others; the loop then copies the result into
    // each stored state. With A checked, checking B leaves A stored as false, and the next click
    // restores B and not A.
    if (QActionGroup* group = Item->actionGroup()) {
        Item->setChecked(Checked);
        for (QAction* other : group->actions())
            other->setProperty(CheckedKey, other->isChecked());
        return;
    }
    // Only a checked item shows a mark.
    if (Checked)
        Item->setCheckable(true);
    // The item is made checkable before it is checked and stays so until it is unchecked, so the
    // mark changes while the item can show it.
    Item->setChecked(Checked);
    if (!Checked)
        Item->setCheckable(false);
}

void SetScriptMenuCaption(QAction* Item, const std::string& Caption)
{
    // "-" is a separator line, drawn without a text.
    const bool line = Caption == "-";
    // Set both ways, so a separator given a normal caption later turns back into an item with
    // text.
    Item->setSeparator(line);
    Item->setText(line ? QString() : rtl::ToQString(Caption));
}

// Reads the stored state and not isChecked(), which can differ while a click is being handled.
bool ScriptMenuChecked(const QAction* Item) { return Item->property(CheckedKey).toBool(); }
