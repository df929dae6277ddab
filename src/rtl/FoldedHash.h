#pragma once
// Hashing and comparing names without regard to (ASCII) case, so that a map
// keyed by a name finds it however it is spelt, without a lower-case copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtl/SysUtils.h"

namespace rtl {

// FNV-1a over the lower-case bytes of S, going on from Seed.
inline uint64_t FoldedHashOf(std::string_view S, uint64_t Seed = 1469598103934665603ull)
{
    for (char c : S)
        Seed = (Seed ^ static_cast<unsigned char>(LowerChar(c))) * 1099511628211ull;
    return Seed;
}

struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view S) const { return size_t(FoldedHashOf(S)); }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return SameText(A, B); }
};

} // namespace rtl
