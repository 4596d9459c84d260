// GDI objects: stock objects, pens, brushes, bitmaps and DIB sections, their
// description and deletion. Handles come from the object table
// (os/gui/raster/gdi_object.h), whose live counts tests read.
#pragma once
#include "os/base/scoped.h"
#include "os/gui/raster/gdi_types.h"

namespace os {

// Stock objects are never deleted (DeleteObject ignores them).
HGDIOBJ GetStockObject(int id);

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF colour);
// The brush keeps a copy of the bitmap's pixels: the bitmap may be deleted.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// A 32-bit bitmap of the size, zero-filled (every compatible bitmap is 32
// bits per pixel here, as on a true-colour screen). A size of 0 gives the
// 1x1 stock bitmap, as on Windows.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A 32-bit BI_RGB DIB section: height > 0 bottom-up, < 0 top-down; *bits gets
// the first row in memory. Other formats fail with ERROR_INVALID_PARAMETER.
// dc, section and offset are accepted for the signature and not used.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);

// Fills a BITMAP (bitmaps), LOGPEN (pens), LOGBRUSH (brushes) or LOGFONTW
// (fonts); returns the bytes written, or the size needed when out is null;
// 0 for an unknown handle or a buffer too small.
int GetObjectW(HGDIOBJ object, int size, void* out);
inline int GetObject(HGDIOBJ object, int size, void* out) { return GetObjectW(object, size, out); }
DWORD GetObjectType(HGDIOBJ object);

// FALSE for an unknown handle and for an object that a DC still has
// selected; TRUE (and nothing happens) for a stock object.
BOOL DeleteObject(HGDIOBJ object);
// Owns a GDI object; deselect it before its owner goes.
using ScopedGdiObject = Scoped<HGDIOBJ, DeleteObject>;

// Waits for pending drawing; drawing here is never deferred.
inline BOOL GdiFlush() { return 1; }

}  // namespace os
