#include "platform/StackSpace.h"

#include <pthread.h>

#include <cstdint>

namespace platform {

namespace {

// The lowest address of the running thread's stack; nullptr when unknown.
const char* StackLow()
{
    thread_local const char* const low = []() -> const char* {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return nullptr;
        void* addr = nullptr;
        size_t size = 0;
        const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
        pthread_attr_destroy(&attr);
        return ok ? static_cast<const char*>(addr) : nullptr;
    }();
    return low;
}

} // namespace

size_t StackLeft()
{
    const char* low = StackLow();
    // The frame itself: locals may live elsewhere under a sanitizer.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!low || here < low)
        return SIZE_MAX;
    return static_cast<size_t>(here - low);
}

} // namespace platform
