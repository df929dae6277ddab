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

// Takes Obj out of the table before it is destroyed: its id finds nothing
// from now on, and the object keeps answering that stale id.
void DropObjectId(TObject* obj);

// Frees an object a script frees. A hook may put the destruction off (a
// control freed inside its own event) and answer true.
using TFreeHook = bool (*)(TObject* obj);
void SetFreeHook(TFreeHook hook);
void FreeObject(TObject* obj);

} // namespace rtl
