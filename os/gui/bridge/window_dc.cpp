#include "os/gui/bridge/window_dc.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/pixman_util.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"

namespace os::gui {
namespace {

struct WindowSurface {
  std::unique_ptr<gdi::Surface> surface;
  BYTE alpha = 255;
  bool update_layered = false;
};

// Window handle -> its surface and presentation state. UI thread only;
// entries of destroyed windows are dropped when the map is next searched.
std::map<HWND, WindowSurface>& Surfaces() {
  static std::map<HWND, WindowSurface> surfaces;
  return surfaces;
}

void Prune() {
  std::erase_if(Surfaces(), [](const auto& entry) { return !IsWindow(entry.first); });
}

WindowSurface* Entry(HWND hwnd) {
  auto& map = Surfaces();
  auto it = map.find(hwnd);
  if (it != map.end() && IsWindow(hwnd)) return &it->second;
  Prune();
  return IsWindow(hwnd) ? &map[hwnd] : nullptr;
}

// The window's surface at its client size, made or remade as needed.
gdi::Surface* SurfaceOf(HWND hwnd) {
  RECT client{};
  WindowSurface* e = Entry(hwnd);
  if (!e || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return nullptr;
  if (!e->surface || e->surface->width() != client.right || e->surface->height() != client.bottom) {
    e->surface = std::make_unique<gdi::Surface>(client.right, client.bottom, false);
    if (!e->surface->Valid()) e->surface.reset();
  }
  return e->surface.get();
}

HWND TopLevelOf(HWND hwnd) {
  while (hwnd && (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_CHILD)) hwnd = GetParent(hwnd);
  return hwnd;
}

// Copies the visible children of parent into image at their places.
void ComposeChildren(HWND parent, gdi::Surface& image, POINT parent_origin) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & WS_VISIBLE)) continue;
    POINT origin{0, 0};
    ClientToScreen(child, &origin);
    const POINT at{origin.x - parent_origin.x, origin.y - parent_origin.y};
    auto it = Surfaces().find(child);
    if (it != Surfaces().end() && it->second.surface) {
      const gdi::Surface& s = *it->second.surface;
      pixman_image_composite32(PIXMAN_OP_SRC, s.image(), nullptr, image.image(), 0, 0, 0, 0, at.x, at.y, s.width(),
                               s.height());
    }
    ComposeChildren(child, image, parent_origin);
  }
}

HDC GetWindowDc(HWND hwnd, const RECT* clip) {
  gdi::Surface* s = SurfaceOf(hwnd);
  // A window without a client area (a popup before it is first sized) still
  // gets a DC, as on Windows: a memory DC, which measures text and draws
  // nowhere.
  if (!s) return IsWindow(hwnd) ? CreateCompatibleDC(nullptr) : nullptr;
  HDC dc = gdi::CreateSurfaceDc(s);
  if (dc && clip) {
    HRGN region = CreateRectRgnIndirect(clip);
    SelectClipRgn(dc, region);
    DeleteObject(region);
  }
  return dc;
}

int ReleaseWindowDc(HWND hwnd, HDC dc) {
  if (!DeleteDC(dc)) return 0;
  const HWND top = TopLevelOf(hwnd);
  WindowSurface* e = top ? Entry(top) : nullptr;
  if (e && !e->update_layered) bridge::PresentPainted(top);
  return 1;
}

bool RegionContains(HRGN region, int x, int y) { return PtInRegion(region, x, y) != 0; }
void DeleteRegion(HRGN region) { DeleteObject(region); }
bool FillWithBrush(HDC dc, const RECT& rect, HBRUSH brush) { return FillRect(dc, &rect, brush) != 0; }

}  // namespace

void InstallRasterBridge() {
  static std::once_flag once;
  std::call_once(once, [] {
    RasterHooks hooks;
    hooks.region_contains = RegionContains;
    hooks.delete_region = DeleteRegion;
    hooks.get_dc = GetWindowDc;
    hooks.release_dc = ReleaseWindowDc;
    hooks.fill_rect = FillWithBrush;
    SetRasterHooks(hooks);
  });
}

namespace bridge {

void SetWindowAlpha(HWND hwnd, BYTE alpha) {
  if (WindowSurface* e = Entry(hwnd)) e->alpha = alpha;
}

void MarkUpdateLayered(HWND hwnd) {
  if (WindowSurface* e = Entry(hwnd)) e->update_layered = true;
}

void PresentPainted(HWND top) {
  gdi::Surface* s = SurfaceOf(top);
  WindowSurface* e = Entry(top);
  if (!s || !e) return;
  gdi::Surface image(s->width(), s->height(), false);
  if (!image.Valid()) return;
  pixman_image_composite32(PIXMAN_OP_SRC, s->image(), nullptr, image.image(), 0, 0, 0, 0, 0, 0, s->width(),
                           s->height());
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  ComposeChildren(top, image, origin);
  // A painted window is opaque (GDI leaves alpha 0): the layered alpha, or
  // 255, becomes every pixel's alpha, the colours premultiplied by it.
  const std::uint32_t a = e->alpha;
  for (int y = 0; y < image.height(); ++y) {
    std::uint32_t* row = image.Row(y);
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t p = row[x];
      auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | mul((p >> 16) & 0xFF) << 16 | mul((p >> 8) & 0xFF) << 8 | mul(p & 0xFF);
    }
  }
  PresentWindow(top, ImageView{image.bits(), image.width(), image.height(), image.stride()});
}

}  // namespace bridge
}  // namespace os::gui
