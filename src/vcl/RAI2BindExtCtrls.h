// Script unit "Extctrls": shapes, paint boxes, images, bevels, timers,
// panels, notebooks with their pages, headers, radio groups and splitters,
// and their constants.
#pragma once

class TRAI2Adapter;

void RegisterExtctrlsBindings(TRAI2Adapter& adapter);
