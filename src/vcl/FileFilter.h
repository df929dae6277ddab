// File-dialog filters as scripts write them, in Qt's form.
#pragma once

#include <string>

namespace vcl {

// "Desc|*.a;*.b|All|*.*" in Qt's form: "Desc (*.a *.b);;All (*)".
std::string QtFileFilter(const std::string& Filter);

} // namespace vcl
