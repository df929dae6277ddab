// Script unit "Menus": menu items, main menus, pop-up menus and the
// shortcut and item-making functions.
#pragma once

class TRAI2Adapter;

void RegisterMenusBindings(TRAI2Adapter& adapter);
