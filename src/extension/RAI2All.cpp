/*
 * Holds the ordered table of binding sets and runs it against an adapter. RegisterBindings walks
 * the table and then declares the library units; RegisterAllBindings does the same on the shared
 * adapter, guarded by a flag of its own.
 */
#include "extension/RAI2All.h"

#include "extension/RAI2IRCScript.h"
#include "extension/RAI2ScriptClasses.h"
#include "extension/RAI2ScriptMenus.h"
#include "extension/RAI2ScriptServers.h"
#include "extension/RAI2kelvConsts.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Bind.h"
#include "vcl/RAI2BindComCtrls.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindDialogs.h"
#include "vcl/RAI2BindExtCtrls.h"
#include "vcl/RAI2BindForms.h"
#include "vcl/RAI2BindGraphics.h"
#include "vcl/RAI2BindMenus.h"
#include "vcl/RAI2BindStdCtrls.h"

namespace {

// The order of the rows is the order of registration. kelvIRCScript stands here twice, its
// constants before Controls and its functions after inifiles, so an afterSet callback sees that
// unit name two times.
const TBindingSet Sets[] = {
    {"System", RegisterSystemBindings},
    {"Windows", RegisterWindowsBindings},
    {"SysUtils", RegisterSysUtilsBindings},
    {"Classes", RegisterClassesBindings},
    {"Graphics", RegisterGraphicsBindings},
    {"kelvIRCScript", RegisterIRCScriptConstants},
    {"Controls", RegisterControlsBindings},
    {"StdCtrls", RegisterStdCtrlsBindings},
    {"ComCtrls", RegisterComCtrlsBindings},
    {"Extctrls", RegisterExtctrlsBindings},
    {"Forms", RegisterFormsBindings},
    {"Dialogs", RegisterDialogsBindings},
    {"Menus", RegisterMenusBindings},
    {"inifiles", RegisterIniFilesBindings},
    {"kelvIRCScript", RegisterIRCScriptBindings},
    {"ScriptMenus", RegisterScriptMenusBindings},
    {"ScriptClasses", RegisterScriptClassesBindings},
    {"ScriptServers", RegisterScriptServersBindings},
};

} // namespace

std::span<const TBindingSet> BindingSets() { return Sets; }

void RegisterBindings(TRAI2Adapter& adapter, const std::function<void(const TBindingSet& set)>& afterSet)
{
    for (const TBindingSet& set : Sets) {
        set.Register(adapter);
        if (afterSet)
            afterSet(set);
    }
    // Scripts may name every library unit in "uses", also those whose
    // bindings declare no unit of their own.
    bind::DeclareLibraryUnits(adapter);
}

void RegisterAllBindings()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work, so a call made while registration is running returns at once. A
    // registration that throws is not tried again either.
    registered = true;
    RegisterBindings(SharedAdapter());
}
