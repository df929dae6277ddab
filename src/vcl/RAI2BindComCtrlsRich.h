// Script unit "ComCtrls", its second set of classes: track and progress
// bars, rich edit and its attributes, up-down, hot key, list view and
// animation. RegisterComCtrlsBindings calls these at their places in the
// unit's order.
#pragma once

class TRAI2Adapter;

// The constants and classes with their members.
void RegisterComCtrlsRichListClasses(TRAI2Adapter& adapter);
// The event types, after those of the tab, status, header and tree classes.
void RegisterComCtrlsRichListEventTypes(TRAI2Adapter& adapter);
// The class-registry entries, after those of the tree classes.
void RegisterComCtrlsRichListRegistry();
