#include "extension/RAI2All.h"

#include "script/RAI2Adapter.h"
#include "script/RAI2Bind.h"

void RegisterBindings(TRAI2Adapter& adapter)
{
    RegisterSystemBindings(adapter);
    RegisterWindowsBindings(adapter);
    RegisterSysUtilsBindings(adapter);
    RegisterClassesBindings(adapter);
    RegisterIniFilesBindings(adapter);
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
