// Script unit "ComCtrls": the common controls (tab and page controls,
// status bar, header control, tree view, and the classes of the unit's
// second set), their constants and the bridges of their event types.
#pragma once

class TRAI2Adapter;

void RegisterComCtrlsBindings(TRAI2Adapter& adapter);
