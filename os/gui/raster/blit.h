// Blits between DCs: copies, stretches, alpha blends and gradient fills.
//
// The pixel rules:
// - BitBlt and StretchBlt with SRCCOPY copy all four bytes of each pixel.
// - AlphaBlend is premultiplied source-over: with constant alpha c and
//   AC_SRC_ALPHA, s' = s * c / 255 per channel (alpha included), then
//   d = s' + d * (255 - s'.a) / 255; without AC_SRC_ALPHA the source counts as
//   opaque (its alpha byte is not read). Divisions round to nearest.
// - GradientFill writes all four bytes from the vertex colours.
// Each touches only pixels inside the destination's clip.
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace os {

// Only SRCCOPY; the part of the source rectangle outside the source surface
// is not copied. Source and destination may be the same surface.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
// SRCCOPY with scaling: HALFTONE samples bilinearly, the other modes take
// the nearest pixel. Equal sizes copy as BitBlt; otherwise the source
// rectangle must lie inside the source surface and sizes must be positive
// (else FALSE, ERROR_INVALID_PARAMETER).
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);
// Stretching takes the nearest pixel (as AlphaBlend does whatever the stretch
// mode). FALSE with ERROR_INVALID_PARAMETER when the source rectangle leaves
// the source surface, a size is negative, or source and destination
// rectangles overlap on one surface.
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, BLENDFUNCTION blend);
// GRADIENT_FILL_RECT_H or _V over each GRADIENT_RECT of mesh; the first and
// last column (row) take the two vertex colours exactly, the ones between
// are interpolated linearly (truncating).
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertex_count, const void* mesh, ULONG mesh_count,
                  ULONG mode);

}  // namespace os
