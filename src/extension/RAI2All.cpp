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

void RegisterBindings(TRAI2Adapter& adapter)
{
    // Every set, in this order.
    RegisterSystemBindings(adapter);
    RegisterWindowsBindings(adapter);
    RegisterSysUtilsBindings(adapter);
    RegisterClassesBindings(adapter);
    RegisterGraphicsBindings(adapter);
    RegisterIRCScriptConstants(adapter);
    RegisterControlsBindings(adapter);
    RegisterStdCtrlsBindings(adapter);
    RegisterComCtrlsBindings(adapter);
    RegisterExtctrlsBindings(adapter);
    RegisterFormsBindings(adapter);
    RegisterDialogsBindings(adapter);
    RegisterMenusBindings(adapter);
    RegisterIniFilesBindings(adapter);
    RegisterIRCScriptBindings(adapter);
    RegisterScriptMenusBindings(adapter);
    RegisterScriptClassesBindings(adapter);
    RegisterScriptServersBindings(adapter);
    // Scripts may name every library unit in "uses", also those whose
    // bindings declare no unit of their own.
    bind::DeclareLibraryUnits(adapter);
}

void RegisterAllBindings()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterBindings(SharedAdapter());
}
