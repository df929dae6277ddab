// The host side of the script unit's text functions: the pure routines are
// in utils/ScriptText.h; these add the client's shared tokenizer line and
// the calls that change a by-reference argument.
#pragma once

#include <string>

#include "script/RAI2Adapter.h"

namespace kelvscript {

// The tokenizer line is the one the client tokenizes every server line
// with: a line handled between two calls replaces it.
std::string GetFirstToken(const std::string& Line);
std::string GetNextToken();
std::string GetRemainingTokens();

// ScanW and ScanRX: argument 2 is the script's Start variable, set to
// where the match begins.
void ScanWCall(Variant& Result, TArgs& Args);
void ScanRXCall(Variant& Result, TArgs& Args);
// The size of a script value, whatever it holds.
void SizeOfCall(Variant& Result, TArgs& Args);

} // namespace kelvscript
