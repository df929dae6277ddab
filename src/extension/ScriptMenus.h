// The items scripts put into the main window's five script pop-ups. Each
// item is a QAction whose data is its ID (one counter for the whole
// program: 1, 2, 3 ... across the pop-ups, never reused) and whose "Hint"
// (also its tool tip) names the script procedure a click runs. A sub-item
// turns its parent into a sub-menu. Items are freed with deleteLater, so a
// click may remove its own item.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QMenu;

// The pop-up tags scripts name (MNU_CHANNEL ... MNU_STATUS).
constexpr int32_t FirstScriptPopupTag = 1002;
constexpr int32_t LastScriptPopupTag = 1006;
// Each of the five pop-ups.
constexpr int TagChanPopup = 1002;
constexpr int TagNickPopup = 1003;
constexpr int TagQueryPopup = 1004;
constexpr int TagDCCPopup = 1005;
constexpr int TagStatusPopup = 1006;
// Live items beyond this are refused (adding answers 0).
constexpr int MaxScriptMenuItems = 4096;

// The pop-ups in search order: ChanPopup, NickPopup, QueryPopup, DCCPopup,
// StatusPopup, each found by the tag it carries; a freed one drops out.
void SetScriptPopups(const std::array<QMenu*, 5>& Popups);
// Runs when an item is clicked, after its checked state is put back.
void SetScriptMenuClickHandler(std::function<void(QAction*)> Handler);

// The first item, depth-first through the pop-ups in search order, whose
// ID is ID; null when none.
QAction* FindScriptMenuItem(int32_t ID);
// The procedure a click on Item runs.
std::string ScriptMenuItemHint(const QAction* Item);
// The last ID handed out (0: none yet).
int32_t LastScriptMenuID();

// Menu is a pop-up tag (a top item) or an item's ID (a sub-item); the
// answer is the new ID, 0 when Menu names nothing.
int32_t AddScriptMenuItem(int32_t Menu, const std::string& Caption, const std::string& ProcName);
int32_t AddScriptSubItem(int32_t ParentID, const std::string& Caption, const std::string& ProcName,
                         int32_t ImageIndex);
struct TScriptMenuItemEx {
    std::string BitmapFile;
    bool Enabled = true;
    bool Checked = false;
    bool Default = false;
    bool RadioItem = false;
    uint8_t GroupIndex = 0;
    bool Visible = true;
    int32_t ImageIndex = -1;
};
// A top item with all of Ex; under an item only ImageIndex is used.
int32_t AddScriptMenuItemEx(int32_t Menu, const std::string& Caption, const std::string& ProcName,
                            const TScriptMenuItemEx& Ex);
// Frees every item of a pop-up; any other value does nothing.
void ClearScriptMenu(int32_t Menu);
// Frees the item and its sub-items.
void RemoveScriptMenuItem(QAction* Item);
// The checked state is the script's: a click does not change it. A checked
// radio item unchecks the others of its group.
void SetScriptMenuChecked(QAction* Item, bool Checked);
bool ScriptMenuChecked(const QAction* Item);
// The caption "-" makes the item a separator line.
void SetScriptMenuCaption(QAction* Item, const std::string& Caption);
