// The script unit "ScriptClasses": the small objects scripts receive from
// the client's events and functions, with their fields as properties.
#pragma once

class TRAI2Adapter;

// TVersionInfo (Major, Minor, Release, Build), TIRCServer (ID, Address,
// Port) and TIRCUser (Nick, Address, Level), each field a getter, then a
// setter.
void RegisterScriptClassesBindings(TRAI2Adapter& adapter);
