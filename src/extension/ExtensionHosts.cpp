/*
 * Holds one pointer without owning it; the setter returns the previous one.
 */
#include "extension/ExtensionHosts.h"

namespace {
TExtensionHosts* g_hosts = nullptr;
}

TExtensionHosts* ExtensionHosts() { return g_hosts; }

TExtensionHosts* SetExtensionHosts(TExtensionHosts* Hosts)
{
    TExtensionHosts* old = g_hosts;
    g_hosts = Hosts;
    return old;
}
