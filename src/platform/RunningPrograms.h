// The programs this user runs, as the system's process table shows them.
#pragma once

#include <string>

namespace platform {

// Some process of this user other than this one runs a program file named
// Name (the file name alone, compared exactly).
bool IsProgramRunning(const std::string& name);

} // namespace platform
