/*
 * Passes each echo and status call on to the one installed IOutputRouting. With none installed,
 * the void functions do nothing and the bool functions return false, so callers need no check of
 * their own.
 */
#include "utils/Output.h"

namespace {
// Borrowed, never deleted here: whoever installs a routing must remove it before destroying it.
// Access is not synchronised.
IOutputRouting* g_routing = nullptr;
}

IOutputRouting* SetOutputRouting(IOutputRouting* routing)
{
    // Returning the old routing lets a caller install its own for a while and then put the former
    // one back.
    IOutputRouting* old = g_routing;
    g_routing = routing;
    return old;
}

IOutputRouting* OutputRouting() { return g_routing; }

void EchoActive(const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoActive(text, kind);
}

void EchoActiveOnce(const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoActiveOnce(text, kind);
}

void EchoStatus(TServer* server, const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoStatus(server, text, kind);
}

void EchoStatusOnce(TServer* server, const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoStatusOnce(server, text, kind);
}

void EchoChannels(TServer* server, const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoChannels(server, text, kind);
}

void EchoChannelsOnce(TServer* server, const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoChannelsOnce(server, text, kind);
}

bool EchoTarget(const std::string& text, TLineType kind, const std::string& target, TServer* server)
{
    // False means either that no routing is installed or that the routing itself returned false; a
    // caller cannot tell which.
    return g_routing && g_routing->EchoTarget(text, kind, target, server);
}

bool EchoNamedWindow(const std::string& text, TLineType kind, const std::string& target,
                     TServer* server)
{
    return g_routing && g_routing->EchoNamedWindow(text, kind, target, server);
}

void EchoWindow(TWindow* window, const std::string& text, TLineType kind)
{
    if (g_routing)
        g_routing->EchoWindow(window, text, kind);
}

void SetStatusText(const std::string& text)
{
    if (g_routing)
        g_routing->SetStatusText(text);
}

void SetConnectionPane(const std::string& text, TConnectionPicture picture)
{
    if (g_routing)
        g_routing->SetConnectionPane(text, picture);
}
