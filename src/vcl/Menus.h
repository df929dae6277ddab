// Menu items, main menus and pop-up menus over QAction, QMenu and QMenuBar,
// with the shortcut routines. An item owns its QAction (and a QMenu while it
// has children); the menus rebuild their Qt side whenever their items change.
// A click by the user reaches the item through its id after the menu has
// closed, inside the application's guard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QPointer>

#include "rtl/Classes.h"
#include "vcl/Controls.h"

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

namespace vcl {

using Exception = rtl::Exception;
RTL_EXCEPTION(EMenuError, Exception)

using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// Bits of a shift state (set elements ssShift, ssAlt, ssCtrl).
constexpr uint32_t ShiftBit = 1u << 0;
constexpr uint32_t AltBit = 1u << 1;
constexpr uint32_t CtrlBit = 1u << 2;

// The shortcut of Key with the modifiers of the shift state Shift; 0 for a
// key beyond one byte.
TShortCut ShortCut(uint32_t Key, uint32_t Shift);
// Key gets the shortcut less its modifiers, Shift its modifiers.
void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, uint32_t& Shift);
// "Ctrl+S", "Shift+Alt+F4", "Ctrl+Num +"; "" for a key without a name.
std::string ShortCutToText(TShortCut ShortCut);
// The shortcut a text names (modifier words in any order and case, "^"
// for Ctrl); 0 for a text that names none.
TShortCut TextToShortCut(const std::string& Text);
// The Qt key sequence that triggers ShortCut; empty when none does.
QKeySequence KeySequenceOf(TShortCut ShortCut);

enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };
enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };
enum TFindItemKind : uint8_t { fkCommand, fkHandle, fkShortCut };

// Command numbers in use at once; making one more item raises EMenuError.
constexpr int MaxMenuCommands = 65536;
// How deep items may nest below a menu's root.
constexpr int MaxMenuDepth = 32;

class TMenu;

class TMenuItem : public rtl::TComponent {
    RTL_CLASS_PUBLISHED(TMenuItem, rtl::TComponent)
public:
    // Break, Caption, Checked, Default, Enabled, GroupIndex, HelpContext,
    // Hint, RadioItem, ShortCut, Visible and OnClick.
    static rtl::TPropertyTable PublishedProperties();

    explicit TMenuItem(rtl::TComponent* AOwner = nullptr);
    ~TMenuItem() override;

    // EMenuError "Menu index out of range" outside 0 .. Count, "Menu
    // inserted twice" for an item that has a parent or would hold itself.
    void Insert(int Index, TMenuItem* Item);
    void Add(TMenuItem* Item) { Insert(Count(), Item); }
    // Takes the child out without freeing it.
    void Delete(int Index);
    // EMenuError "Sub-menu is not in menu" when Item is no child.
    void Remove(TMenuItem* Item);
    int IndexOf(const TMenuItem* Item) const;
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int Index) const;
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const;
    // Moves the item within its parent, the index clamped.
    void SetMenuIndex(int Value);

    // Runs OnClick when the item is enabled.
    virtual void Click();

    uint16_t Command() const { return command_; }
    // The item's id, which names its sub-menu.
    int32_t Handle() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& Value);
    bool IsLine() const { return caption_ == "-"; }
    bool Checked() const { return checked_; }
    // Checking a radio item unchecks the radio items of its group.
    void SetChecked(bool Value);
    bool Default() const { return default_; }
    // One default among siblings.
    void SetDefault(bool Value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool Value);
    uint8_t GroupIndex() const { return groupIndex_; }
    // EMenuError when a sibling before it has a higher group; the siblings
    // after it take at least Value.
    void SetGroupIndex(uint8_t Value);
    TMenuBreak Break() const { return break_; }
    void SetBreak(TMenuBreak Value);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut Value);
    int32_t HelpContext() const { return helpContext_; }
    void SetHelpContext(int32_t Value) { helpContext_ = Value; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value) { hint_ = Value; }
    // The image of its menu's image list the item shows; -1 for none.
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t Value);

    rtl::TNotifyEvent OnClick;
    // OnClick calls Method's Notify while Method lives; nullptr clears it.
    void SetOnClickMethod(rtl::TObject* Method);
    rtl::TObject* OnClickMethod() const;

    // The menu whose root this item is, or that holds it; nullptr for none.
    TMenu* GetParentMenu() const;
    // The parent item, or the menu for a top-level item.
    rtl::TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    // A menu takes the item at the end of its top level, an item at the end
    // of its children; anything else leaves it without parent.
    void SetParentComponent(rtl::TComponent* Value) override;
    // The children Root owns, then the owned components without parent.
    void GetChildren(const std::function<void(rtl::TComponent*)>& Proc, const rtl::TComponent* Root) const override;
    QAction* Action() const { return action_; }
    // The sub-menu of an item with children; nullptr otherwise.
    QMenu* SubMenu() const { return menu_; }

private:
    friend class TMenu;
    friend class TMainMenu;
    friend class TPopupMenu;
    void Changed();
    // The item's and its children's images from the menu's image list.
    void ShowImages();
    void Rebuild();
    void TurnSiblingsOff();
    void VerifyGroupIndex(int Position, uint8_t Value);
    int Depth() const;
    int Height() const;

    // What the action's handlers reach the item through; none once it is gone.
    std::shared_ptr<TMenuItem*> self_ = std::make_shared<TMenuItem*>(this);
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
    TMenu* owningMenu_ = nullptr;  // set on a menu's root
    QAction* action_ = nullptr;
    QMenu* menu_ = nullptr;
    std::string caption_;
    std::string hint_;
    uint16_t command_ = 0;
    TShortCut shortCut_ = 0;
    int32_t helpContext_ = 0;
    uint8_t groupIndex_ = 0;
    int32_t imageIndex_ = -1;
    TMenuBreak break_ = mbNone;
    bool checked_ = false;
    bool default_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool radioItem_ = false;
    rtl::TObjectId method_ = 0;
};

class TMenu : public rtl::TComponent {
    RTL_CLASS(TMenu, rtl::TComponent)
public:
    explicit TMenu(rtl::TComponent* AOwner = nullptr);
    ~TMenu() override;

    TMenuItem* Items() const { return items_; }
    // The images the items show.
    TCustomImageList* Images() const { return images_.List(); }
    void SetImages(TCustomImageList* Value) { images_.Set(Value); }
    const TImageListLink& ImagesLink() const { return images_; }
    // Clicks the item of that command; False when none has it.
    bool DispatchCommand(uint16_t ACommand);
    // Clicks the item whose sub-menu AHandle names; False when none.
    bool DispatchPopup(int32_t AHandle);
    // The first item, depth first, whose command, handle or shortcut is Value.
    TMenuItem* FindItem(int32_t Value, TFindItemKind Kind) const;
    // The help context of that item or of its nearest parent that has one.
    int32_t GetHelpContext(int32_t Value, bool ByCommand) const;
    int32_t Handle() const { return items_->Handle(); }
    int32_t WindowHandle() const { return windowHandle_; }
    void SetWindowHandle(int32_t Value);

    // The items shown at the top level: the root's, or with a merged menu
    // the merged menu's items in place of the groups it has.
    std::vector<TMenuItem*> TopItems() const;

    // The top-level items Root owns, then the owned components without parent.
    void GetChildren(const std::function<void(rtl::TComponent*)>& Proc, const rtl::TComponent* Root) const override;

protected:
    friend class TMenuItem;
    // The top-level items changed: all of them, one came, one went.
    virtual void RebuildTop() = 0;
    void ShowTopItem(int Index);
    void HideTopItem(TMenuItem* Item);
    // Where the top-level items show; nullptr for nowhere yet.
    virtual QWidget* TopWidget() const = 0;
    // Whether another menu's items show with these (then every change
    // rebuilds the whole top level).
    virtual bool Merging() const { return false; }
    TMenu* MergedMenu() const;
    rtl::TObjectId merged_ = 0;

private:
    TMenuItem* items_;
    int32_t windowHandle_ = 0;
    TImageListLink images_;
};

class TMainMenu : public TMenu {
    RTL_CLASS_PUBLISHED(TMainMenu, TMenu)
public:
    // AutoMerge and Items.
    static rtl::TPropertyTable PublishedProperties();

    explicit TMainMenu(rtl::TComponent* AOwner = nullptr);
    ~TMainMenu() override;

    // Shows Menu's items in place of the groups it has; nullptr undoes it.
    void Merge(TMainMenu* Menu);
    void Unmerge(TMainMenu* Menu);
    bool AutoMerge() const { return autoMerge_; }
    void SetAutoMerge(bool Value);

    // Shows the menu in Bar (nullptr: in none); the bar keeps the items'
    // actions and follows every change.
    void AttachMenuBar(QMenuBar* Bar);
    QMenuBar* MenuBar() const;

protected:
    void RebuildTop() override;
    QWidget* TopWidget() const override;
    bool Merging() const override;

private:
    QPointer<QObject> bar_;
    rtl::TObjectId mergedInto_ = 0;
    bool autoMerge_ = false;
};

class TPopupMenu : public TMenu {
    RTL_CLASS_PUBLISHED(TPopupMenu, TMenu)
public:
    // Alignment, AutoPopup, HelpContext, Items and OnPopup.
    static rtl::TPropertyTable PublishedProperties();

    explicit TPopupMenu(rtl::TComponent* AOwner = nullptr);
    ~TPopupMenu() override;

    // Runs OnPopup, then shows the menu at the screen point X, Y and waits
    // until it closes. A chosen item is clicked once the menu is gone.
    void Popup(int X, int Y);
    rtl::TComponent* PopupComponent() const;
    void SetPopupComponent(rtl::TComponent* Value);
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment Value) { alignment_ = Value; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool Value) { autoPopup_ = Value; }
    int32_t HelpContext() const { return Items()->HelpContext(); }
    void SetHelpContext(int32_t Value) { Items()->SetHelpContext(Value); }
    int PopupX() const { return popupX_; }
    int PopupY() const { return popupY_; }
    // The Qt menu Popup shows.
    QMenu* Menu() const;

    rtl::TNotifyEvent OnPopup;
    void SetOnPopupMethod(rtl::TObject* Method);
    rtl::TObject* OnPopupMethod() const;

protected:
    void RebuildTop() override;
    QWidget* TopWidget() const override;

private:
    QMenu* menu_ = nullptr;
    rtl::TObjectId popupComponent_ = 0;
    rtl::TObjectId method_ = 0;
    TPopupAlignment alignment_ = paLeft;
    bool autoPopup_ = true;
    int popupX_ = 0;
    int popupY_ = 0;
};

// A new item with those properties (no click handler).
TMenuItem* NewItem(const std::string& ACaption, TShortCut AShortCut, bool AChecked, bool AEnabled, int32_t hCtx,
                   const std::string& AName);
// A new separator item.
TMenuItem* NewLine();

// Frees a Qt object at once, or once control is back in the event loop
// while a menu is open or one of its clicks runs.
void DisposeMenuObject(QObject* Object);

} // namespace vcl
