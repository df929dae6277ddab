// The buttons plug-ins put on the main toolbar, after its plug-in
// separator, which shows while any of them exists. Button ids count from 1
// and are never reused in a run. Each button keeps the plug-in whose call
// added it and goes when that plug-in's library is closed; a click or menu
// of a plug-in that is no longer loaded calls nothing. That plug-in fills
// the button's drop-down menu with items whose choice calls it back.
#pragma once

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/System.h"
#include "sdk/kelvplugin.h"

class TPluginRec;
class TkelvButtonList;
namespace vcl {
class TCustomImageList;
}

// A button's pop-up menu; plug-ins name it by its id in the handle table.
class TPluginMenu : public QMenu, public rtl::TObject {
    Q_OBJECT
    RTL_CLASS(TPluginMenu, rtl::TObject)
public:
    explicit TPluginMenu(QWidget* Parent) : QMenu(Parent) {}
};

class TkelvButton {
public:
    // Appends itself to List with the list's next id and shows the plug-in
    // separator; the button is placed on the toolbar by Setup.
    TkelvButton(TkelvButtonList* List, const TPluginRec* Plugin);
    TkelvButton(const TkelvButton&) = delete;
    TkelvButton& operator=(const TkelvButton&) = delete;
    ~TkelvButton();

    // Configures the button and places it; answers ID. Glyph is a BMP file
    // image (see GlyphOfBmp), copied; null for none. A Menu cell holding 0
    // gets the id of the button's drop-down menu; another value (or no
    // cell) gives no drop-down menu.
    int32_t Setup(KvButtonClick OnClick, KvButtonMenu OnMenu, const std::string& Caption, const std::string& Hint,
                  const void* Glyph, int32_t* Menu, bool DropdownCombo, bool DropdownArrow, int Width);

    int32_t ID = 0;
    KvButtonClick OnClick = nullptr;
    KvButtonMenu OnMenu = nullptr;
    QToolButton* Button() const { return button_; }
    TPluginMenu* Popup() const { return popup_; }
    // The id of the pop-up menu in the handle table.
    int32_t MenuHandle() const;
    const TPluginRec* Plugin() const { return plugin_; }

    // The pop-up menu is about to show: OnMenu (its id, ID).
    void MenuChange();

    // Appends an item to the pop-up menu ("-" a separator) whose choice
    // calls OnClick (menu id, Item); answers its position from 1, or 0
    // when the menu holds MaxMenuItems already.
    int32_t AddMenuItem(const std::string& Caption, int32_t Item, int32_t Flags, KvMenuItemClick OnClick);
    void ClearMenu();
    // True once after the menu was found full, until it is cleared.
    bool ReportMenuFull();
    // The menu's item was chosen.
    void MenuItemClick(QAction* Action, int32_t Item, KvMenuItemClick OnClick);

private:
    TkelvButtonList* list_;
    const TPluginRec* plugin_;
    QPointer<QToolButton> button_;
    QPointer<TPluginMenu> popup_;
    QPointer<QAction> action_; // the button's place on the toolbar
    bool menuFullReported_ = false;
};

class TkelvButtonList {
public:
    // At most this many buttons at once; more are refused.
    static constexpr std::size_t MaxButtons = 64;
    // Captions wider than this many pixels are cut with "...".
    static constexpr int MaxCaptionWidth = 200;
    static constexpr int MaxMenuItems = KV_MENU_MAX_ITEMS;
    static constexpr std::size_t MaxMenuCaption = KV_MENU_CAPTION_MAX;

    // Tools receives the buttons; PlugSep is its plug-in separator; the
    // buttons' pop-up menus show the pictures of Images.
    TkelvButtonList(QToolBar* Tools, QAction* PlugSep, vcl::TCustomImageList* Images = nullptr);
    TkelvButtonList(const TkelvButtonList&) = delete;
    TkelvButtonList& operator=(const TkelvButtonList&) = delete;
    ~TkelvButtonList();

    QToolBar* Toolbar() const { return tools_; }
    QAction* PlugSep() const { return plugSep_; }
    int Count() const { return int(items_.size()); }
    TkelvButton* Items(int Index) const;
    // The id the next button gets.
    int32_t NextID() const { return nextId_; }
    // Glyphs are lightened (on after construction).
    bool Lighten = true;

    // A new button of Plugin, set up; null when the list is full.
    TkelvButton* Add(const TPluginRec* Plugin, KvButtonClick OnClick, KvButtonMenu OnMenu,
                     const std::string& Caption, const std::string& Hint, const void* Glyph, int32_t* Menu,
                     bool DropdownCombo, bool DropdownArrow, int Width);
    // The button of ID; null when none.
    TkelvButton* FindButton(int32_t ID) const;
    // The button whose pop-up menu has that id; null when none.
    TkelvButton* FindMenu(int32_t Menu) const;
    void SetHint(int32_t ID, const std::string& Text);
    // Frees the button of ID; no match, no effect.
    void RemoveButton(int32_t ID);
    // Frees every button Plugin added.
    void RemovePlugin(const TPluginRec* Plugin);
    // A button was clicked: its OnClick (ID).
    void ButtonClick(int32_t ID);

    // Every list that lives now.
    static const std::vector<TkelvButtonList*>& LiveLists();
    static bool IsLive(const TkelvButtonList* List);
    // The button of any live list whose pop-up menu has that id.
    static TkelvButton* FindAnyMenu(int32_t Menu);

private:
    friend class TkelvButton;
    void Remove(std::size_t Index);

    QPointer<QToolBar> tools_;
    QPointer<QAction> plugSep_;
    rtl::TObjectId images_ = 0;
    std::vector<std::unique_ptr<TkelvButton>> items_;
    std::map<int32_t, TkelvButton*> byId_;
    int32_t nextId_ = 1;
};

// The glyph of a BMP file image in memory: its size is read from the file
// header and must lie within 26 bytes and MaxGlyphBytes, and the picture
// within MaxGlyphSide pixels a side; a null image otherwise. The bytes are
// copied before they are decoded.
constexpr uint32_t MaxGlyphBytes = 1u << 20;
constexpr int MaxGlyphSide = 256;
QImage GlyphOfBmp(const void* Bitmap);
// Every pixel other than the transparent magenta blended with white
// (weight 70); magenta pixels become transparent.
QImage LightenedGlyph(const QImage& Glyph);
// Magenta pixels made transparent.
QImage TransparentGlyph(const QImage& Glyph);
