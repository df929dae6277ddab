// How much of the running thread's stack is left, so that deep recursion
// can stop with an error before the stack runs out.
#pragma once

#include <cstddef>

namespace platform {

// Bytes between the caller's frame and the low end of the running thread's
// stack; SIZE_MAX when the system does not tell.
size_t StackLeft();

} // namespace platform
