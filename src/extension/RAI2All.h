// The start-up registration of every name scripts may call: the binding
// units declare into the shared registry, in their fixed order, before the
// main window exists and before any script is compiled.
#pragma once

class TRAI2Adapter;

// Declares the binding sets into Adapter in their fixed order: System,
// Windows, SysUtils, Classes, Graphics, the IRC script constants, Controls,
// StdCtrls, ComCtrls, Extctrls, Forms, Dialogs, Menus, IniFiles, the IRC
// script functions, the script menus, the script classes and the script
// servers, then the library unit names as external units.
void RegisterBindings(TRAI2Adapter& adapter);

// RegisterBindings on SharedAdapter, once; later calls do nothing.
void RegisterAllBindings();
