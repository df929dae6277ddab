// The script unit "ScriptMenus": scripts add, change, find and remove the
// items of the main window's script pop-ups.
#pragma once

class TRAI2Adapter;

// AddMenuItem, AddMenuItemEx, ClearMenu, SetMenuEnabled, SetMenuChecked,
// SetMenuVisible, RemoveMenuItem, SetMenuCaption and MenuChecked, in this
// order.
void RegisterScriptMenusBindings(TRAI2Adapter& adapter);
