// Layered windows: UpdateLayeredWindow presents a premultiplied image as the
// window's whole look; SetLayeredWindowAttributes fades a painted window.
// Both need WS_EX_LAYERED on the window (else FALSE with
// ERROR_INVALID_PARAMETER).
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace os {

inline constexpr DWORD ULW_ALPHA = 0x00000002;
inline constexpr DWORD ULW_OPAQUE = 0x00000004;
inline constexpr DWORD LWA_ALPHA = 0x00000002;

// Moves and sizes the window to *dst_point and *size when given, then, with
// a source DC, presents its rectangle at *src_point (or 0,0) of the window's
// size: with ULW_ALPHA the premultiplied pixels as they are, every channel
// times the blend's constant alpha / 255; otherwise opaque. The source
// rectangle must lie inside the source surface. The colour key is not
// supported (only ULW_ALPHA and ULW_OPAQUE are).
BOOL UpdateLayeredWindow(HWND hwnd, HDC dst, const POINT* dst_point, const SIZE* size, HDC src, const POINT* src_point,
                         COLORREF key, const BLENDFUNCTION* blend, DWORD flags);
// LWA_ALPHA: the painted window is shown with this constant alpha.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);

}  // namespace os
