// The script unit "ScriptClasses": the small objects scripts receive from
// the client's events, with their fields as properties.
#pragma once

class TRAI2Adapter;

// TIRCUser with Nick, Address and Level (each a getter, then a setter).
void RegisterScriptClassesBindings(TRAI2Adapter& adapter);
