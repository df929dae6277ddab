#include "vcl/RAI2BindComCtrlsRich.h"

void RegisterComCtrlsRichListClasses(TRAI2Adapter&) {}
void RegisterComCtrlsRichListEventTypes(TRAI2Adapter&) {}
void RegisterComCtrlsRichListRegistry() {}
