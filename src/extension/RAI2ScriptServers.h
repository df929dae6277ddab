// The script unit "ScriptServers": the open connections, one connection and
// the program version as new objects the script frees.
#pragma once

class TRAI2Adapter;

// GetServers, GetServerCount, GetServerNames, GetServer, RunForm and
// GetVersion, in this order.
void RegisterScriptServersBindings(TRAI2Adapter& adapter);
