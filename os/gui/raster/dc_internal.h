// What the raster and text layers and the window bridge share about a DC:
// its state, its target surface and the region an operation may touch.
#pragma once
#include <vector>

#include "os/gui/raster/gdi_object.h"

namespace os::gdi {

struct DcState {
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  int bk_mode = 2;  // OPAQUE
  COLORREF bk_colour = 0x00FFFFFF;
  COLORREF text_colour = 0;
  POINT position;
  int stretch_mode = 1;  // BLACKONWHITE
  bool has_clip = false;
  Region32 clip;  // device coordinates; meaningful when has_clip
};

struct DeviceContext {
  DcState state;
  std::vector<DcState> saved;
  // A DC on a surface that it does not own (a window's); else the selected
  // bitmap's surface is the target.
  Surface* external = nullptr;

  Surface* Target() const;
};

// The DC of a handle, or null (ERROR_INVALID_HANDLE).
DeviceContext* LookupDc(HDC dc);
// A DC that draws into a surface it does not own; the surface must outlive
// the DC. Deleted with DeleteDC.
HDC CreateSurfaceDc(Surface* surface);

// The part of the target an operation limited to bounds may touch: the
// bounds within the surface and the clip region. Empty without a target.
Region32 DrawRegion(const DeviceContext& dc, const RECT& bounds);
// The same without bounds: the whole surface within the clip.
Region32 DrawRegion(const DeviceContext& dc);

// The object of a kind selected into the DC, null when it has gone.
template <typename T>
T* Selected(const DeviceContext& dc, ObjectKind kind) {
  HGDIOBJ h = nullptr;
  switch (kind) {
    case ObjectKind::kPen:
      h = dc.state.pen;
      break;
    case ObjectKind::kBrush:
      h = dc.state.brush;
      break;
    case ObjectKind::kFont:
      h = dc.state.font;
      break;
    case ObjectKind::kBitmap:
      h = dc.state.bitmap;
      break;
    case ObjectKind::kRegion:
      return nullptr;
  }
  return LookupAs<T>(h, kind);
}

// Pixel value of a COLORREF under the GDI rule: the colour, alpha 0.
inline std::uint32_t GdiPixel(COLORREF c) {
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

}  // namespace os::gdi
