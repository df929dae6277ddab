// Walks over the table of live objects (rtl/System.h), for a holder that
// frees what it left behind.
#pragma once

#include <vector>

#include "rtl/System.h"

namespace rtl {

// The newest id given so far (0 before the first).
TObjectId LastObjectId();
// The ids of the live objects of Owner registered after the id After,
// oldest first.
std::vector<TObjectId> LiveObjectsOf(TObjectOwner owner, TObjectId after = 0);

} // namespace rtl
