// The rectangle functions of the window system: pure arithmetic on RECT,
// with the Windows rules. A rect is empty when right <= left or bottom <=
// top; a point is inside when left <= x < right and top <= y < bottom.
//
//   IntersectRect(&d, {0,0,10,10}, {5,5,20,20})  -> TRUE, d = (5,5,10,10)
//   IntersectRect(&d, {0,0,5,5}, {5,5,9,9})      -> FALSE, d = (0,0,0,0)
//   UnionRect(&d, {0,0,0,0}, {2,2,4,4})          -> TRUE, d = (2,2,4,4)
//
// Any thread (nothing is shared).
#pragma once
#include "os/gui/types.h"

namespace os {

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
// The overlap of a and b; an empty overlap gives (0,0,0,0) and FALSE.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// The bounding box of a and b, an empty one ignored; both empty give
// (0,0,0,0) and FALSE.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);

}  // namespace os
