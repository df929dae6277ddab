// Script unit "Controls" (with the access class under "IH_Controls"): the
// control base classes, image lists, drag and drop, cursors and hints, and
// the bridges of the control event types.
#pragma once

class TRAI2Adapter;

void RegisterControlsBindings(TRAI2Adapter& adapter);
