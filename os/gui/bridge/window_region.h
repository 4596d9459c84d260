// Window regions: the shape of a window, in coordinates relative to its
// window rectangle's top-left. Hit testing, the presented shape and the drop
// shadow's hole all read this one region.
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace os {

// The window owns the region from here on (the caller must not delete it);
// null removes the shape. Nonzero on success.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window's region into region (which the caller made) and returns
// its kind; ERROR when the window has none.
int GetWindowRgn(HWND hwnd, HRGN region);

}  // namespace os
