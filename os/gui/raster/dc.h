// Device contexts: memory DCs over bitmaps, the objects selected into them,
// their drawing state and its save stack.
//
// A memory DC starts with the 1x1 stock bitmap, the black pen, the white
// brush, the system font, OPAQUE background mode with a white background
// colour, black text and no clip region. Everything a DC draws lands in the
// surface of its selected bitmap (a window DC draws into the window's
// surface; see the window bridge).
//
// Threads: the DC table is guarded by a mutex, so handles may be made and
// deleted anywhere; a DC and what it draws into are used by one thread at a
// time (the window's thread for window DCs).
#pragma once
#include "os/base/scoped.h"
#include "os/gui/raster/gdi_types.h"

namespace os {

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// dc is accepted for the signature: every DC here draws 32-bit pixels.
HDC CreateCompatibleDC(HDC dc);
// Deselects everything; the selected objects stay alive and may be deleted.
BOOL DeleteDC(HDC dc);
using ScopedDC = Scoped<HDC, DeleteDC>;

// Selects a bitmap, pen, brush or font and returns the one it replaces (null
// on failure: unknown handle, or a bitmap already selected into another DC).
// A region is selected as the clip (a copy, as SelectClipRgn) and the
// result is the region kind cast to a handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// OBJ_BITMAP, OBJ_PEN, OBJ_BRUSH or OBJ_FONT.
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Pushes the whole state (objects, colours, modes, position, clip); returns
// the new depth (1 for the first save) or 0. RestoreDC(dc, -1) pops one
// level; a positive level restores that save and drops the ones above it.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

int SetBkMode(HDC dc, int mode);  // previous mode, 0 on failure
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);  // previous, CLR_INVALID on failure
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetStretchBltMode(HDC dc, int mode);  // previous mode, 0 on failure
int GetStretchBltMode(HDC dc);

}  // namespace os
