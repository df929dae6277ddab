// The script unit "kelvIRCScript": the client's 170 script functions,
// registered in their fixed order with their parameter kinds. A function
// that names a connection takes its ServerID; 0, or the id of a session
// that is gone, makes it do nothing and give its empty value.
#pragma once

class TRAI2Adapter;

void RegisterIRCScriptBindings(TRAI2Adapter& adapter);
