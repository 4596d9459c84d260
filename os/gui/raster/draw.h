// GDI drawing with pens and brushes. Under the GDI rule every pixel these
// touch gets the colour and alpha 0 (a layered window's painter turns such
// pixels opaque afterwards). Only pixels inside the DC's clip change.
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace os {

// Fills left <= x < right, top <= y < bottom with the brush; a pattern
// brush is tiled from the surface's origin. A null brush fills nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position to (x, y), the end point excluded, with
// the selected pen; the end point becomes the current position. One-pixel
// pens draw PS_DASH (18 on, 6 off), PS_DOT (3, 3), PS_DASHDOT (9, 6, 3, 6)
// and PS_DASHDOTDOT (9, 3, 3, 3, 3, 3); wider pens are solid, width w
// covering w pixels across the line.
BOOL LineTo(HDC dc, int x, int y);
// The brush fills the inside, the pen draws the outline on the outermost
// pixels (left, top, right - 1, bottom - 1).
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);

}  // namespace os
