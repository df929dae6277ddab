// The host functions handed to every plug-in's Load, in slot order, and
// the later slots a plug-in gets through its HostTable export. Each
// one catches what it raises, reports it through the application's handler
// and answers its empty value; a connection id that names no live
// connection acts as none.
//
// Texts: slot 2 answers a copy kept per connection, replaced only by the
// next slot 2 call for that connection. Slots 4, 5 ("Verdana"), 10, 15,
// 17, 18, 19, 22 and 24 answer in one shared buffer, valid until the next
// of them answers a text there; their empty answers (and slot 5's
// "MS Sans Serif") are constants that leave the buffer alone.
#pragma once

#include <string>

#include "sdk/kelvplugin.h"

// Filled by InitPluginMethods, all null again after ClearPluginMethods.
extern KvHostTable PluginHostTable;

void InitPluginMethods();
void ClearPluginMethods();

// The shared buffer's text as it stands (for tests).
const char* SharedResultBuffer();
