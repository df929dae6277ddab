// Conversions between value kinds: the variant system's own (VarAsType and
// the VarTo* readers) and the interpreter's rule for storing into a declared
// kind (ConvertToKind).
#pragma once

#include <cstdint>
#include <string>

#include "script/RAI2Values.h"

// Readers used by operations and host bindings. Empty reads as 0, '' or
// false; Booleans read as -1 (true) and 0 as numbers and as "True"/"False" as
// text; floats round half to even into integers; strings are parsed ("."
// decimal separator; "True"/"False" as Booleans). Null and kinds that are no
// number or text raise EVariantTypeCastError; values out of range
// EVariantOverflowError.
int32_t VarToInteger(const Variant& v);
double VarToDouble(const Variant& v);
std::string VarToString(const Variant& v);
bool VarToBoolean(const Variant& v);

// The variant system's conversion of V to Kind. Object, class, pointer,
// record and array kinds convert only from themselves, from Empty and (object
// and class) from nil; 0 gives Empty, 1 Null, 12 the value itself.
Variant VarAsType(const Variant& v, TVarKind kind);

// Storing V into a variable or parameter of the declared Kind: Empty or Null
// give the kind's default; kind 3 takes a Boolean as 1 or 0; kinds 0 and 12
// (any value) keep V; an array stays itself for kind 20 and is refused for
// any other kind; everything else is VarAsType.
Variant ConvertToKind(const Variant& v, TVarKind kind);

[[noreturn]] void RaiseCastError(TVarKind from, TVarKind to);
[[noreturn]] void RaiseConvertOverflow(TVarKind from, TVarKind to);
[[noreturn]] void RaiseInvalidVariantOp();
