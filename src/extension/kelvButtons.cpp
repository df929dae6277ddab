/*
 * Builds toolbar buttons for plug-ins out of Qt widgets and carries clicks and menu choices back
 * into the plug-in that added them. A button's constructor enters it in its owning list and makes
 * the widget and pop-up menu; Setup must follow, to dress the widget and place it on the toolbar.
 * Signal handlers hold the button's number and look it up again when they fire, because a callback
 * may have removed the button meanwhile. A shared registry of living lists lets menu ids be found
 * across lists and list pointers be tested before use.
 */
#include "extension/kelvButtons.h"

#include <QAction>
#include <QByteArray>
#include <QFontMetrics>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "extension/kelvPluginEngine.h"
#include "rtl/Application.h"
#include "rtl/Text.h"
#include "ui/HighResImages.h"
#include "utils/ExtFuncs.h"
#include "vcl/Controls.h"

namespace {

constexpr QRgb TransparentMagenta = 0xFF00FF;

// Shifts make the result independent of the host's byte order and of alignment: the bytes 36 10 00
// 00 (hex) give 0x1036, which is 4150.
uint32_t U32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The mask drops alpha, so 0xFFFF00FF and 0x00FF00FF both count as magenta.
bool IsMagenta(QRgb pixel) { return (pixel & 0xFFFFFF) == TransparentMagenta; }

// Our colours keep red in the low byte.
platform::TColor ColorOf(QRgb pixel) { return platform::TColor(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16); }
// Swaps red and blue back, so 0x0080FF becomes the opaque pixel 0xFFFF8000.
QRgb RgbOf(platform::TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The vector is local to the function so that it exists before the first list registers itself,
// whatever the order of static initialisation.
std::vector<TkelvButtonList*>& Lists()
{
    static std::vector<TkelvButtonList*> lists;
    return lists;
}

} // namespace

// ---- glyphs -------------------------------------------------------------------------

QImage GlyphOfBmp(const void* Bitmap)
{
    if (!Bitmap)
        return {};
    const auto* head = static_cast<const unsigned char*>(Bitmap);
    // The file header (14 bytes) and the size field of the picture header.
    unsigned char fixed[26];
    // No length comes with the pointer, so the caller must supply at least 18 readable bytes; the
    // header's own size field governs every later read.
    std::memcpy(fixed, head, 18);
    if (fixed[0] != 'B' || fixed[1] != 'M')
        return {};
    const uint32_t size = U32(fixed + 2);
    const uint32_t infoSize = U32(fixed + 14);
    // The test against 26 comes first, which keeps the unsigned size - 14 from wrapping. With size
    // 4150 and infoSize 40, 40 is within 4136 and the image goes on.
    if (size < 26 || size > MaxGlyphBytes || infoSize < 12 || infoSize > size - 14)
        return {};
    std::memcpy(fixed + 18, head + 18, 8);
    int64_t width = 0, height = 0;
    // The 12-byte picture header stores its sides as unsigned 16-bit values side by side; the
    // longer ones use signed 32-bit values.
    if (infoSize == 12) {
        width = U16(fixed + 18);
        height = U16(fixed + 20);
    } else {
        width = int32_t(U32(fixed + 18));
        height = int32_t(U32(fixed + 22));
    }
    // A negative height marks rows stored top-down and is accepted, so only its magnitude is
    // limited. The 64-bit type keeps llabs from overflowing on the lowest 32-bit value.
    if (width <= 0 || width > MaxGlyphSide || height == 0 || std::llabs(height) > MaxGlyphSide)
        return {};
    const QByteArray copy(reinterpret_cast<const char*>(head), qsizetype(size));
    QImage image = QImage::fromData(copy, "BMP");
    // The decoded picture is measured again, so the limit holds for what is returned and not only
    // for what the header announced.
    if (image.isNull() || image.width() > MaxGlyphSide || image.height() > MaxGlyphSide)
        return {};
    return image;
}

namespace {
// Glyph in 32 bits with every pixel replaced by F (pixel).
template <class F>
QImage MapPixels(const QImage& Glyph, F&& f)
{
    // The fixed format makes each scan line an array of QRgb. Writing through scanLine detaches
    // shared data, so Glyph stays unchanged, and a null glyph passes through with no rows.
    QImage r = Glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(r.scanLine(y));
        // Magenta is tested on the original pixel, before f can change the colour and hide the
        // marker.
        for (int x = 0; x < r.width(); ++x)
            line[x] = IsMagenta(line[x]) ? qRgba(0, 0, 0, 0) : f(line[x]);
    }
    return r;
}
} // namespace

// RgbOf makes opaque pixels, so alpha in the source is dropped here, whereas TransparentGlyph
// keeps it.
QImage LightenedGlyph(const QImage& Glyph)
{
    return MapPixels(Glyph, [](QRgb pixel) { return RgbOf(BlendColors(ColorOf(pixel), 0xFFFFFF, 70)); });
}

QImage TransparentGlyph(const QImage& Glyph)
{
    return MapPixels(Glyph, [](QRgb pixel) { return pixel; });
}

// ---- TkelvButton --------------------------------------------------------------------

TkelvButton::TkelvButton(TkelvButtonList* List, const TPluginRec* Plugin) : list_(List), plugin_(Plugin)
{
    ID = List->nextId_++;
    // The list takes ownership here, so a button must be created with new and deleted by nobody
    // else.
    List->items_.emplace_back(this);
    List->byId_[ID] = this;
    if (List->plugSep_)
        List->plugSep_->setVisible(true);
    button_ = new QToolButton(List->tools_);
    button_->setObjectName(QStringLiteral("PluginButton%1").arg(ID));
    button_->setAutoRaise(true);
    popup_ = new TPluginMenu(button_);
    SetMenuImages(popup_, dynamic_cast<vcl::TCustomImageList*>(rtl::FindObject(List->images_)));
    const int32_t id = ID;
    TkelvButtonList* list = List;
    QObject::connect(button_, &QToolButton::clicked, button_,
                     [list, id] { rtl::Application.Guard([&] { list->ButtonClick(id); }); });
    QObject::connect(popup_, &QMenu::aboutToShow, popup_, [list, id] {
        rtl::Application.Guard([&] {
            if (TkelvButton* b = list->FindButton(id))
                b->MenuChange();
        });
    });
}

TkelvButton::~TkelvButton()
{
    // The button may be freed from inside its own click: its widget goes
    // from the event loop.
    if (action_) {
        if (list_->tools_)
            list_->tools_->removeAction(action_);
        // The toolbar's action owns the widget placed through it, so deleting the action takes
        // button_ along. A button that was never placed has no action and is deleted directly.
        action_->deleteLater();
    } else if (button_) {
        button_->hide();
        button_->deleteLater();
    }
}

int32_t TkelvButton::MenuHandle() const { return popup_ ? rtl::RegisterObject(popup_.data()) : 0; }

int32_t TkelvButton::Setup(KvButtonClick OnClick_, KvButtonMenu OnMenu_, const std::string& Caption,
                           const std::string& Hint, const void* Glyph, int32_t* Menu, bool DropdownCombo,
                           bool DropdownArrow, int Width)
{
    OnClick = OnClick_;
    OnMenu = OnMenu_;
    const QString caption = rtl::ToQString(Caption);
    const QString shown = button_->fontMetrics().elidedText(caption, Qt::ElideRight, TkelvButtonList::MaxCaptionWidth);
    button_->setText(shown);
    // A cut caption shows whole in the hint when there is none.
    button_->setToolTip(Hint.empty() && shown != caption ? caption : rtl::ToQString(Hint));

    const QImage glyph = GlyphOfBmp(Glyph);
    if (!glyph.isNull()) {
        const QImage shownGlyph = list_->Lighten ? LightenedGlyph(glyph) : TransparentGlyph(glyph);
        button_->setIcon(QPixmap::fromImage(shownGlyph));
        button_->setIconSize(shownGlyph.size());
    }
    // A missing glyph always gives text only, even with an empty caption; a glyph with an empty
    // caption gives the icon alone.
    button_->setToolButtonStyle(glyph.isNull()       ? Qt::ToolButtonTextOnly
                                : caption.isEmpty() ? Qt::ToolButtonIconOnly
                                                    : Qt::ToolButtonTextBesideIcon);

    // The cell is both request and answer: once it has received the menu id it is no longer 0, so
    // passing it again asks for no menu.
    const bool dropdown = Menu && *Menu == 0;
    if (dropdown) {
        button_->setMenu(popup_);
        *Menu = MenuHandle();
    }
    if (DropdownCombo)
        button_->setPopupMode(QToolButton::MenuButtonPopup);
    else if (dropdown) {
        button_->setPopupMode(QToolButton::InstantPopup);
        // The arrow shows only when asked for.
        if (!DropdownArrow)
            button_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    }
    // Zero keeps the natural width; other values are forced into range, so -5 becomes 1 and 5000
    // becomes 1000.
    if (Width != 0)
        button_->setFixedWidth(std::clamp(Width, 1, 1000));
    if (list_->tools_)
        action_ = list_->tools_->addWidget(button_);
    return ID;
}

void TkelvButton::MenuChange()
{
    // The callback may remove this button, so everything the call uses is copied to locals first.
    const KvButtonMenu onMenu = OnMenu;
    if (!onMenu)
        return;
    const int32_t menu = MenuHandle(), id = ID;
    CallPlugin(plugin_, "button menu", [&] { onMenu(menu, id); });
}

int32_t TkelvButton::AddMenuItem(const std::string& Caption, int32_t Item, int32_t Flags, KvMenuItemClick OnClick_)
{
    if (!popup_)
        return 0;
    // Separators count towards the limit too. With three entries present, the new one is answered
    // as position 4.
    const qsizetype count = popup_->actions().size();
    if (count >= TkelvButtonList::MaxMenuItems)
        return 0;
    // Only the first line is kept: "Open\r\nmore" becomes "Open". Without a line break
    // find_first_of gives npos and the whole text stays.
    std::string caption = Caption.substr(0, Caption.find_first_of("\r\n"));
    caption.resize(rtl::Utf8SafeCut(caption, TkelvButtonList::MaxMenuCaption));
    auto* item = new QAction(popup_);
    if (caption == "-")
        item->setSeparator(true);
    else {
        item->setText(rtl::ToQString(caption));
        item->setEnabled(!(Flags & KV_MENU_DISABLED));
        // Only a marked item is made checkable, so choosing an unmarked one cannot give it a mark.
        const bool checked = Flags & KV_MENU_CHECKED;
        item->setCheckable(checked);
        item->setChecked(checked);
        TkelvButtonList* list = list_;
        const int32_t id = ID;
        QObject::connect(item, &QAction::triggered, popup_, [list, id, item, Item, OnClick_, checked] {
            // The mark is the plug-in's to set, not the click's.
            item->setChecked(checked);
            rtl::Application.Guard([&] {
                // The list may be gone by now, so its address is checked in the registry before it
                // is used, and then the button is looked up by number.
                TkelvButton* b = TkelvButtonList::IsLive(list) ? list->FindButton(id) : nullptr;
                if (b)
                    b->MenuItemClick(item, Item, OnClick_);
            });
        });
    }
    popup_->addAction(item);
    return int32_t(count + 1);
}

void TkelvButton::ClearMenu()
{
    menuFullReported_ = false;
    if (!popup_)
        return;
    // An item may be clearing its own menu from its click: the items go
    // from the event loop.
    for (QAction* item : popup_->actions()) {
        popup_->removeAction(item);
        // Actions with another parent are only taken out of the menu, not deleted.
        if (item->parent() == popup_)
            item->deleteLater();
    }
}

bool TkelvButton::ReportMenuFull()
{
    if (menuFullReported_)
        return false;
    menuFullReported_ = true;
    return true;
}

void TkelvButton::MenuItemClick(QAction* Action, int32_t Item, KvMenuItemClick OnClick_)
{
    // An item taken out by ClearMenu calls nothing.
    if (!OnClick_ || !popup_ || !popup_->actions().contains(Action))
        return;
    const int32_t menu = MenuHandle();
    CallPlugin(plugin_, "menu item", [&] { OnClick_(menu, Item); });
}

// ---- TkelvButtonList ----------------------------------------------------------------

TkelvButtonList::TkelvButtonList(QToolBar* Tools, QAction* PlugSep, vcl::TCustomImageList* Images)
    : tools_(Tools), plugSep_(PlugSep), images_(Images ? rtl::RegisterObject(Images) : 0)
{
    Lists().push_back(this);
}

TkelvButtonList::~TkelvButtonList()
{
    // Unregistering comes first, so IsLive already denies this list while its buttons are being
    // freed.
    Lists().erase(std::remove(Lists().begin(), Lists().end(), this), Lists().end());
    while (!items_.empty())
        Remove(items_.size() - 1);
}

const std::vector<TkelvButtonList*>& TkelvButtonList::LiveLists() { return Lists(); }

bool TkelvButtonList::IsLive(const TkelvButtonList* List)
{
    // Only addresses are compared and List is never dereferenced, so the pointer of a destroyed
    // list may be asked about.
    return std::find(Lists().begin(), Lists().end(), List) != Lists().end();
}

TkelvButton* TkelvButtonList::FindAnyMenu(int32_t Menu)
{
    for (TkelvButtonList* list : Lists())
        if (TkelvButton* b = list->FindMenu(Menu))
            return b;
    return nullptr;
}

TkelvButton* TkelvButtonList::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? items_[std::size_t(Index)].get() : nullptr;
}

TkelvButton* TkelvButtonList::Add(const TPluginRec* Plugin, KvButtonClick OnClick, KvButtonMenu OnMenu,
                                  const std::string& Caption, const std::string& Hint, const void* Glyph,
                                  int32_t* Menu, bool DropdownCombo, bool DropdownArrow, int Width)
{
    // The limit is checked before construction, because the constructor enters the list and uses
    // up an id; a refused 65th button costs none.
    if (items_.size() >= MaxButtons)
        return nullptr;
    auto* button = new TkelvButton(this, Plugin); // owned by the list from here
    button->Setup(OnClick, OnMenu, Caption, Hint, Glyph, Menu, DropdownCombo, DropdownArrow, Width);
    return button;
}

TkelvButton* TkelvButtonList::FindButton(int32_t ID) const
{
    const auto it = byId_.find(ID);
    return it == byId_.end() ? nullptr : it->second;
}

TkelvButton* TkelvButtonList::FindMenu(int32_t Menu) const
{
    // Only a menu whose id was handed out has one.
    if (Menu <= 0)
        return nullptr;
    for (const auto& b : items_)
        if (b->Popup() && rtl::FindLiveId(b->Popup()) == Menu)
            return b.get();
    return nullptr;
}

void TkelvButtonList::SetHint(int32_t ID, const std::string& Text)
{
    // Replaces the whole tooltip, including a full caption that Setup put there for a cut one.
    if (TkelvButton* b = FindButton(ID); b && b->Button())
        b->Button()->setToolTip(rtl::ToQString(Text));
}

void TkelvButtonList::RemoveButton(int32_t ID)
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->ID == ID) {
            Remove(i);
            // Ids are unique, so the search ends here.
            return;
        }
}

void TkelvButtonList::RemovePlugin(const TPluginRec* Plugin)
{
    // Going backwards, a removal shifts only entries already visited. For an empty list the test 0
    // > 0 fails at once.
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Plugin() == Plugin)
            Remove(i);
}

void TkelvButtonList::Remove(std::size_t Index)
{
    // The separator goes with the last button.
    if (items_.size() == 1 && plugSep_)
        plugSep_->setVisible(false);
    // The button is held locally until both containers have forgotten it. Its destructor runs at
    // the end of this function, so its ID is still readable for the map.
    std::unique_ptr<TkelvButton> button = std::move(items_[Index]);
    items_.erase(items_.begin() + std::ptrdiff_t(Index));
    byId_.erase(button->ID);
}

void TkelvButtonList::ButtonClick(int32_t ID)
{
    TkelvButton* b = FindButton(ID);
    if (!b || !b->OnClick)
        return;
    // The callback is copied because the plug-in may remove the very button being clicked; b must
    // not be used after the call.
    const KvButtonClick onClick = b->OnClick;
    CallPlugin(b->Plugin(), "button click", [&] { onClick(ID); });
}
