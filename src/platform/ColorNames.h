// Colour values by name: "clRed", "clHighlight" and the like, and the
// "$00BBGGRR" form of a value without a name.
#pragma once

#include <string>
#include <string_view>

#include "platform/Colors.h"

namespace platform {

// The name of a named colour (standard, extra and system colours, and
// clNone / clDefault); any other value as "$" and eight hexadecimal digits.
std::string ColorToIdent(TColor Color);
// The colour of a name, with or without its "cl" (without case), or of the
// "$" hexadecimal form; False when Text is neither.
bool IdentToColor(std::string_view Text, TColor& Color);

} // namespace platform
