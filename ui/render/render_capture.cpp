// Bitmaps of painted controls: a control, or the root up to a stop
// control, painted off screen and copied into a 32-bit DIB section.
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/render/render_engine.h"
#include "ui/render/render_host.h"
#include "ui/render/selected_bitmap.h"

namespace DuiLib {
namespace {

// Paints into a bitmap of rect.right x rect.bottom (client coordinates),
// copies rect into a DIB of its size and covers that with the filter
// colour when the colour has alpha. Null when a bitmap cannot be made.
template <typename PaintFn>
os::HBITMAP PaintToBitmap(IRenderHostUI* manager, const os::RECT& rect, std::uint32_t filter, PaintFn paint) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return nullptr;
  const os::HDC screen = manager->GetPaintDC();
  const os::ScopedGdiObject painted(os::CreateCompatibleBitmap(screen, rect.right, rect.bottom));
  std::uint32_t* bits = nullptr;
  os::ScopedGdiObject dib(CRenderEngine::CreateDib32(screen, width, height, &bits));
  if (!painted || !dib) return nullptr;
  {
    const SelectedBitmap canvas(screen, painted.get());
    const SelectedBitmap copy(screen, dib.get());
    if (!canvas.dc() || !copy.dc()) return nullptr;
    paint(canvas.dc());
    os::BitBlt(copy.dc(), 0, 0, width, height, canvas.dc(), rect.left, rect.top, os::SRCCOPY);
    if (filter >> 24) CRenderEngine::DrawColor(copy.dc(), {0, 0, width, height}, filter);
  }
  os::GdiFlush();
  return dib.release();
}

}  // namespace

os::HBITMAP CRenderEngine::PaintControlToBitmap(IRenderHostUI* manager, CControlUI* control, const os::RECT& rect,
                                                std::uint32_t filter) {
  if (!manager || !control) return nullptr;
  return PaintToBitmap(manager, rect, filter, [&](os::HDC dc) { manager->PaintControl(control, dc, rect, nullptr); });
}

os::HBITMAP CRenderEngine::PaintRootToBitmap(IRenderHostUI* manager, const os::RECT& rect, CControlUI* stop,
                                             std::uint32_t filter) {
  CControlUI* root = manager ? manager->GetRoot() : nullptr;
  if (!root) return nullptr;
  return PaintToBitmap(manager, rect, filter, [&](os::HDC dc) { manager->PaintControl(root, dc, rect, stop); });
}

}  // namespace DuiLib
