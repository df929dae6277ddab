// Internal helpers for rtl units that fill string lists.
#pragma once

#include <string>
#include <vector>

#include "rtl/Classes.h"

namespace rtl::detail {

// Replaces the contents of strings with items, as one update.
inline void FillStrings(TStrings& strings, const std::vector<std::string>& items)
{
    strings.BeginUpdate();
    try {
        strings.Clear();
        for (const std::string& s : items)
            strings.Add(s);
    } catch (...) {
        strings.EndUpdate();
        throw;
    }
    strings.EndUpdate();
}

} // namespace rtl::detail
