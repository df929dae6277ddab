// Script unit "Forms": forms, scroll boxes and their scroll bars, data
// modules, the screen and the application object, the form functions and
// the form and application event types.
#pragma once

class TRAI2Adapter;

void RegisterFormsBindings(TRAI2Adapter& adapter);
