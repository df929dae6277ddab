// Components written to and read from streams in the class library's binary
// form format ("TPF0", the class and component names, the published
// properties, the owned components), bare or behind a resource header.
//
// Properties go by their runtime type information: integers, characters,
// Booleans, other enumerations and sets (as their numbers: the type
// information here has no element names), floats and texts. A value whose
// property is the ancestor's value (with no ancestor: 0, "" or False) is not
// written. Everything read is checked against the stream's end and bounded;
// a stream that is not in the format raises EFilerError and a property this
// class has not EReadError.
#pragma once

#include <string>

#include "rtl/Classes.h"

namespace rtl {

// Writes Instance and what it owns.
void WriteComponent(TStream& Stream, TComponent& Instance);
// Writes only what differs from Ancestor (none: as WriteComponent).
void WriteDescendent(TStream& Stream, TComponent& Instance, TComponent* Ancestor);
// The same behind a resource header of type RCDATA named ResName.
void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent& Instance);
void WriteDescendentRes(TStream& Stream, const std::string& ResName, TComponent& Instance, TComponent* Ancestor);

// Reads into Instance, or into a new component of the class the stream
// names (registered, with a factory) when Instance is none; owned
// components are made by their class names and given to the one read.
// Returns the component read; a new one is the caller's.
TComponent* ReadComponent(TStream& Stream, TComponent* Instance);
// Reads and checks a resource header; raises EInvalidImage when there is none.
void ReadResHeader(TStream& Stream);
TComponent* ReadComponentRes(TStream& Stream, TComponent* Instance);

RTL_EXCEPTION(EInvalidImage, EFilerError)

} // namespace rtl
