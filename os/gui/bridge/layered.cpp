/*
 * Implements the two layered-window calls on top of the GDI surfaces and the presentation bridge.
 * Both check WS_EX_LAYERED and install the raster bridge first. UpdateLayeredWindow may move or
 * size the window and marks it as updated. It then copies the source DC's rectangle into a fresh
 * surface of the window's size and presents it. SetLayeredWindowAttributes stores a constant alpha
 * and presents the painted image again.
 */
#include "os/gui/bridge/layered.h"

#include "os/gui/bridge/window_dc.h"
#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/pixman_util.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"

namespace os {
namespace {

bool Layered(HWND hwnd) {
  return IsWindow(hwnd) && (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_LAYERED);
}

BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // namespace

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* dst_point, const SIZE* size, HDC src, const POINT* src_point,
                         COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  // An unknown flag or a zero or negative size fails before the window is touched.
  if (!Layered(hwnd) || (flags & ~(ULW_ALPHA | ULW_OPAQUE)) || (size && (size->cx <= 0 || size->cy <= 0)))
    return Fail();
  gui::InstallRasterBridge();
  if (dst_point || size) {
    // A missing point or size becomes SWP_NOMOVE or SWP_NOSIZE, so only the given part changes.
    const UINT how = SWP_NOZORDER | SWP_NOACTIVATE | (dst_point ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
    SetWindowPos(hwnd, nullptr, dst_point ? dst_point->x : 0, dst_point ? dst_point->y : 0, size ? size->cx : 0,
                 size ? size->cy : 0, how);
  }
  gui::bridge::MarkUpdateLayered(hwnd);
  // Without a source DC, only the move, the size and the mark take effect.
  if (!src) return 1;
  gdi::DeviceContext* dc = gdi::LookupDc(src);
  gdi::Surface* s = dc ? dc->Target() : nullptr;
  RECT window{};
  if (!s || !GetWindowRect(hwnd, &window)) return Fail();
  // The rect is read after SetWindowPos, so a new size decides how much is copied.
  const int w = window.right - window.left, h = window.bottom - window.top;
  const POINT from = src_point ? *src_point : POINT{0, 0};
  // The source must hold the whole rectangle: a 100x50 window read at 10,10 needs a surface of at
  // least 110x60.
  if (w <= 0 || h <= 0 || from.x < 0 || from.y < 0 || from.x + w > s->width() || from.y + h > s->height())
    return Fail();

  gdi::Surface image(w, h, false);
  if (!image.Valid()) return Fail();
  const bool per_pixel = flags & ULW_ALPHA;
  // The x8 format ignores source alpha, which gives an opaque image when ULW_ALPHA is absent.
  gdi::PixmanImage view = gdi::SubImage(*s, from.x, from.y, w, h, per_pixel ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
  const BYTE constant = per_pixel && blend ? blend->SourceConstantAlpha : 255;
  gdi::PixmanImage mask;
  // Below 255 the solid mask scales every channel, so 128 about halves a premultiplied pixel; at
  // 255 no mask is used.
  if (constant != 255) mask = gdi::SolidImage(0, 0, 0, constant);
  pixman_image_composite32(PIXMAN_OP_SRC, view.get(), mask.get(), image.image(), 0, 0, 0, 0, 0, 0, w, h);
  return gui::PresentWindow(hwnd, gui::ImageView{image.bits(), w, h, image.stride()});
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
  if (!Layered(hwnd) || flags != LWA_ALPHA) return Fail();
  gui::InstallRasterBridge();
  gui::bridge::SetWindowAlpha(hwnd, alpha);
  gui::bridge::PresentPainted(hwnd);
  return 1;
}

}  // namespace os
