// The start-up registration of every name scripts may call: the binding
// units declare into the shared registry, in their fixed order, before the
// main window exists and before any script is compiled.
#pragma once

#include <functional>
#include <span>

class TRAI2Adapter;

// One binding set: the script unit it declares and its registration.
struct TBindingSet {
    const char* Unit;
    void (*Register)(TRAI2Adapter& adapter);
};

// The sets in the order RegisterBindings declares them.
std::span<const TBindingSet> BindingSets();

// Declares the binding sets into Adapter in their fixed order: System,
// Windows, SysUtils, Classes, Graphics, the IRC script constants, Controls,
// StdCtrls, ComCtrls, Extctrls, Forms, Dialogs, Menus, IniFiles, the IRC
// script functions, the script menus, the script classes and the script
// servers, then the library unit names as external units. AfterSet, when
// given, is called after each set.
void RegisterBindings(TRAI2Adapter& adapter,
                      const std::function<void(const TBindingSet& set)>& afterSet = {});

// RegisterBindings on SharedAdapter, once; later calls do nothing.
void RegisterAllBindings();
