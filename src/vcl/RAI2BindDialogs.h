// Script unit "Dialogs": the common dialogs (open, save, colour, font,
// printer set-up, print, find, replace), the message boxes and the input
// boxes, with the constants of their options, buttons and results.
#pragma once

class TRAI2Adapter;

void RegisterDialogsBindings(TRAI2Adapter& adapter);
