// Script unit "Controls" (with the access class under "IH_Controls"): the
// control base classes, image lists, drag and drop, cursors and hints, and
// the bridges of the control event types; the point and rectangle records
// the control units pass.
#pragma once

#include "script/RAI2Bind.h"
#include "vcl/Controls.h"

void RegisterControlsBindings(TRAI2Adapter& adapter);

namespace bind {

// Control points and rectangles as the script's TPoint and TRect records.
inline vcl::TControlPoint PointOf(const TArgs& args, int i)
{
    const TPointBlock& p = PointArg(args, i);
    return {p.X, p.Y};
}
inline void Point(vcl::TControlPoint p, Variant& result) { PointResult({p.X, p.Y}, result); }
inline void Rect(const vcl::TControlRect& r, Variant& result)
{
    RectResult({r.Left, r.Top, r.Right, r.Bottom}, result);
}

} // namespace bind
