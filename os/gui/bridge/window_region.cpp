/*
 * Forwards window regions to the window system's shape, installing the raster bridge before a
 * region is set so that the region test and deletion hooks are in place.
 */
#include "os/gui/bridge/window_region.h"

#include "os/gui/bridge/window_dc.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/raster_hooks.h"

namespace os {

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  gui::InstallRasterBridge();
  return gui::SetWindowShape(hwnd, region, redraw);
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  HRGN shape = gui::GetWindowShape(hwnd);
  if (!shape) return ERROR;
  return CombineRgn(region, shape, nullptr, RGN_COPY);
}

}  // namespace os
