/*
 * Keeps one process-wide pointer to the window side and never deletes what it replaces.
 */
#include "core/SessionWindows.h"

namespace {
ISessionWindows* g_windows = nullptr;
}

ISessionWindows* SetSessionWindows(ISessionWindows* Windows)
{
    ISessionWindows* old = g_windows;
    g_windows = Windows;
    return old;
}

ISessionWindows* SessionWindows() { return g_windows; }
