// What the window system needs of the raster layer, filled in by that layer
// at start-up (the window system does not link it): the point test of a
// window region, the region's deletion, and device contexts for BeginPaint
// and GetDC. Without hooks a window region is ignored by hit testing (the
// window is its rectangle), regions are not deleted, and DCs are null.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/gui/types.h"

namespace os::gui {

struct RasterHooks {
  // Whether (x, y), relative to the window rect's top-left, lies in the region.
  bool (*region_contains)(HRGN region, int x, int y) = nullptr;
  // Frees a window region when it is replaced or its window is destroyed.
  void (*delete_region)(HRGN region) = nullptr;
  // A DC on the window's client area; clip is the paint rect of BeginPaint
  // (client coordinates) or null for GetDC.
  HDC (*get_dc)(HWND hwnd, const RECT* clip) = nullptr;
  // Gives back a DC of get_dc; returns 1 when it was released.
  int (*release_dc)(HWND hwnd, HDC hdc) = nullptr;
  // Fills rect (client coordinates) of hdc with a class background brush
  // for DefWindowProcW's WM_ERASEBKGND; returns whether it filled.
  bool (*fill_rect)(HDC hdc, const RECT& rect, HBRUSH brush) = nullptr;
};

// Installs the hooks (copied); call before windows exist.
void SetRasterHooks(const RasterHooks& hooks);
const RasterHooks& CurrentRasterHooks();

// The window region for SetWindowRgn: the window owns it from here on (the
// previous one is deleted through the hooks). Null removes the shape. The
// back end is told for top-level windows; redraw invalidates the window.
BOOL SetWindowShape(HWND hwnd, HRGN region, BOOL redraw);
// The window's region (owned by the window) or null; GetWindowRgn copies it.
HRGN GetWindowShape(HWND hwnd);

// Premultiplied B, G, R, A pixels: `top_row` points at the first byte of
// the image's top row, `stride` (bytes, negative for bottom-up storage)
// steps one row down.
struct ImageView {
  const std::uint8_t* top_row = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

// Hands a top-level window's whole image to the back end (the layered
// window's UpdateLayeredWindow and the blit of a plain window's paint end
// here). Window thread only.
BOOL PresentWindow(HWND hwnd, const ImageView& image);

}  // namespace os::gui
