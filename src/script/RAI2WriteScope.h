// The scope a script's write of a host object's property (published, by a
// setter or by a default index), and its call of a host object's method,
// runs in. The class library installs one that hands the errors of the
// events the write or call sets off to the script.
#pragma once

#include <functional>

using TPropertyWriteScope = void (*)(const std::function<void()>& write);
void SetPropertyWriteScope(TPropertyWriteScope scope);
