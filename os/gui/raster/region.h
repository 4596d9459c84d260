// Regions and the clip of a DC.
//
// A region is a set of whole pixels; a rectangle region (l, t, r, b) holds
// the pixels l <= x < r, t <= y < b. CreateRoundRectRgn cuts each corner
// with a quarter of the ellipse of width w and height h inscribed in the
// corner box: a row keeps the pixels whose centres lie inside the ellipse,
// taken at the row's centre line. The window region, the drop shadow's hole
// and the shape a back end presents all come from this one function, so they
// agree pixel for pixel.
//
// Clip regions are in device coordinates and copied when selected; the DC
// keeps no reference to the caller's region.
#pragma once
#include <vector>

#include "os/gui/raster/gdi_types.h"

namespace os {

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);

// dst = a op b (b is not read for RGN_COPY); dst may be a or b. Returns the
// kind of the result or ERROR.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
// The bounding box; returns the region kind or ERROR.
int GetRgnBox(HRGN region, RECT* box);
int OffsetRgn(HRGN region, int dx, int dy);

// A null region removes the clip. Returns the kind of the new clip.
int SelectClipRgn(HDC dc, HRGN region);
// RGN_COPY with a null region removes the clip; the other modes combine the
// region with the current clip (the whole surface when there is none).
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// The bounding box of what can be drawn (clip within the surface).
int GetClipBox(HDC dc, RECT* box);

namespace gdi {
// The rectangles of a region, top to bottom, left to right (for back ends
// that present a window shape). Empty for an unknown handle.
std::vector<RECT> RegionRects(HRGN region);
}  // namespace gdi

}  // namespace os
