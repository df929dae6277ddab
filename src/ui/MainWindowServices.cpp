/*
 * Holds one process-wide, unowned pointer to the installed services; installing returns the
 * previous one, so a caller can restore it.
 */
#include "ui/MainWindowServices.h"

namespace {
TMainWindowServices* g_services = nullptr;
}

TMainWindowServices* MainWindowServices() { return g_services; }

TMainWindowServices* SetMainWindowServices(TMainWindowServices* Services)
{
    TMainWindowServices* old = g_services;
    g_services = Services;
    return old;
}
