// The client's named script constants: registry roots, line types, window
// types, colour slots, system versions, DDE modes and window messages.
#pragma once

class TRAI2Adapter;

// The 295 constants in their fixed order. Values below 256 are byte values,
// the window messages from 256 up unsigned 16-bit values, and the registry
// roots whole numbers above the 32-bit integers (never negative).
void RegisterIRCScriptConstants(TRAI2Adapter& adapter);
