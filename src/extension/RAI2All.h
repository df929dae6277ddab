// The start-up registration of every name scripts may call: the binding
// units declare into the shared registry, in their fixed order, before the
// main window exists and before any script is compiled.
#pragma once

class TRAI2Adapter;

// Declares the binding units into Adapter in order: System, Windows,
// SysUtils, Classes, ..., inifiles (the others take their places as they
// come), then the library unit names as external units.
void RegisterBindings(TRAI2Adapter& adapter);

// RegisterBindings on SharedAdapter, once; later calls do nothing.
void RegisterAllBindings();
