// The scope a script's write of a host object's property (published, by a
// setter or by a default index) runs in. The class library installs one
// that hands the errors of the events the write sets off to the writer.
#pragma once

#include <functional>

using TPropertyWriteScope = void (*)(const std::function<void()>& write);
void SetPropertyWriteScope(TPropertyWriteScope scope);
