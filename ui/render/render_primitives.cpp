// Fills, gradients, lines, outlines and rounded paths; clip regions.
#include <algorithm>

#include "os/gui/raster/alpha_ops.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "ui/render/msimg32.h"
#include "ui/render/render_engine.h"
#include "ui/render/selected_bitmap.h"

namespace DuiLib {
namespace {

// Blends one 8-bit channel picked by shift: i=0 gives second's value, and larger i moves towards
// first.
std::uint32_t Mix(std::uint32_t first, std::uint32_t second, int i, int n, int shift) {
  const std::uint32_t a = (first >> shift) & 0xFF;
  const std::uint32_t b = (second >> shift) & 0xFF;
  return ((b * static_cast<std::uint32_t>(n - i) + a * static_cast<std::uint32_t>(i)) / static_cast<std::uint32_t>(n));
}

// Uses the system GradientFill when it is available, otherwise draws 2 to 64 solid bands.
void Gradient(os::HDC dc, const os::RECT& r, std::uint32_t first, std::uint32_t second, bool vertical, int steps) {
  if (Msimg32Entries().gradient_fill) {
    os::TRIVERTEX v[2];
    v[0].x = r.left;
    v[0].y = r.top;
    // GradientFill takes 16-bit channels, so each byte is shifted into the high byte.
    v[0].Red = static_cast<os::COLOR16>(((first >> 16) & 0xFF) << 8);
    v[0].Green = static_cast<os::COLOR16>(((first >> 8) & 0xFF) << 8);
    v[0].Blue = static_cast<os::COLOR16>((first & 0xFF) << 8);
    v[0].Alpha = 0xFF00;
    v[1].x = r.right;
    v[1].y = r.bottom;
    v[1].Red = static_cast<os::COLOR16>(((second >> 16) & 0xFF) << 8);
    v[1].Green = static_cast<os::COLOR16>(((second >> 8) & 0xFF) << 8);
    v[1].Blue = static_cast<os::COLOR16>((second & 0xFF) << 8);
    v[1].Alpha = 0xFF00;
    os::GRADIENT_RECT mesh{0, 1};
    Msimg32Entries().gradient_fill(dc, v, 2, &mesh, 1, vertical ? os::GRADIENT_FILL_RECT_V : os::GRADIENT_FILL_RECT_H);
    return;
  }
  // The band count is a power of two picked from steps: 10 steps give shift 3, so 8 bands; fewer
  // than 4 give 2 bands, and 64 or more give 64.
  int shift = 1;
  if (steps >= 64) {
    shift = 6;
  } else if (steps >= 32) {
    shift = 5;
  } else if (steps >= 16) {
    shift = 4;
  } else if (steps >= 8) {
    shift = 3;
  } else if (steps >= 4) {
    shift = 2;
  }
  const int n = 1 << shift;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t colour =
        Mix(first, second, i, n, 16) << 16 | Mix(first, second, i, n, 8) << 8 | Mix(first, second, i, n, 0);
    os::HBRUSH brush = os::CreateSolidBrush(ArgbToColorRef(colour));
    os::RECT band = r;
    if (vertical) {
      const int size = r.bottom - r.top;
      // Bands are laid from the bottom or right edge, so second's colour ends up there and first's
      // at the far side, as GradientFill does. Shifted products tile the rect without gaps: size
      // 100 with shift 3 puts band 0 at 88 to 100.
      band.bottom = r.bottom - ((i * size) >> shift);
      band.top = r.bottom - (((i + 1) * size) >> shift);
    } else {
      const int size = r.right - r.left;
      band.right = r.right - ((i * size) >> shift);
      band.left = r.right - (((i + 1) * size) >> shift);
    }
    // Bands that come out empty when the rect is narrower than the band count are skipped.
    if (band.left < band.right && band.top < band.bottom) os::FillRect(dc, &band, brush);
    os::DeleteObject(brush);
  }
}

}  // namespace

void CRenderEngine::DrawColor(os::HDC dc, const os::RECT& rect, std::uint32_t colour) {
  // A zero alpha byte means nothing is drawn.
  if ((colour >> 24) == 0) return;
  os::gdi::FillAlpha(dc, rect, colour);
}

void CRenderEngine::DrawGradient(os::HDC dc, const os::RECT& rect, std::uint32_t first, std::uint32_t second,
                                 bool vertical, int steps) {
  // Uses the mean alpha: 0xFF and 0x80 give 191. It reaches 255 only when both colours are opaque.
  const auto alpha = static_cast<std::uint8_t>(((first >> 24) + (second >> 24)) >> 1);
  if (alpha == 0) return;
  if (alpha == 255) {
    Gradient(dc, rect, first, second, vertical, steps);
    return;
  }
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  // Translucent gradients are drawn into an offscreen bitmap of the rect's size at origin 0,0 and
  // then blended once.
  const os::ScopedGdiObject bitmap(os::CreateCompatibleBitmap(dc, w, h));
  if (!bitmap) return;
  const SelectedBitmap mem(dc, bitmap.get());
  if (!mem.dc()) return;
  Gradient(mem.dc(), {0, 0, w, h}, first, second, vertical, steps);
  // The bands are blended as opaque pixels at the mean alpha (GDI fills
  // leave their alpha byte 0).
  os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, alpha, 0};
  Msimg32Entries().alpha_blend(dc, rect.left, rect.top, w, h, mem.dc(), 0, 0, w, h, blend);
}

void CRenderEngine::DrawLine(os::HDC dc, const os::RECT& rect, int size, std::uint32_t colour, int style) {
  os::LOGPEN lp{};
  // style is passed straight through as the GDI pen style; the pen is selected only for the one
  // stroke and restored before deletion.
  lp.lopnStyle = static_cast<os::UINT>(style);
  lp.lopnWidth.x = size;
  lp.lopnColor = ArgbToColorRef(colour);
  os::HPEN pen = os::CreatePenIndirect(&lp);
  if (!pen) return;
  os::HGDIOBJ old = os::SelectObject(dc, pen);
  // The rect is used as two endpoints, a line from its top-left to its bottom-right corner.
  os::MoveToEx(dc, rect.left, rect.top, nullptr);
  os::LineTo(dc, rect.right, rect.bottom);
  os::SelectObject(dc, old);
  os::DeleteObject(pen);
}

void CRenderEngine::DrawRect(os::HDC dc, const os::RECT& rect, int size, std::uint32_t colour, int style) {
  // Width and height are passed one less, so the outline spans from the first to the last pixel
  // inside the rect's exclusive right and bottom.
  os::gdi::InsetRectAlpha(dc, rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1, size, colour,
                          style);
}

void CRenderEngine::DrawRoundRect(os::HDC dc, const os::RECT& rect, int size, int corner_width, int corner_height,
                                  std::uint32_t colour, int style) {
  (void)corner_height;  // the arcs follow the corner width only
  // Half the corner width is used as the radius, and only the outline is drawn.
  DrawRoundRectPath(dc, rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1, corner_width / 2,
                    size, colour, false, 0, style);
}

void CRenderEngine::DrawRoundRectPath(os::HDC dc, int x, int y, int width, int height, int radius, int pen_width,
                                      std::uint32_t pen_colour, bool fill, std::uint32_t fill_colour, int style) {
  os::gdi::RoundRectPathAlpha(dc, x, y, width, height, radius, pen_width, pen_colour, fill, fill_colour, style);
}

// Only colours whose RGB is all zero are changed, by adding 1 to blue: 0xFF000000 becomes
// 0xFF000001.
std::uint32_t NudgePureBlack(std::uint32_t colour) { return (colour & 0x00FFFFFF) == 0 ? colour + 1 : colour; }

// Puts back the clip saved by a Generate call, then releases both regions the record owns.
CRenderClip::~CRenderClip() {
  if (hDC && hOldRgn) os::SelectClipRgn(hDC, hOldRgn);
  if (hOldRgn) os::DeleteObject(hOldRgn);
  if (hRgn) os::DeleteObject(hRgn);
}

void CRenderClip::GenerateClip(os::HDC dc, const os::RECT& rect, CRenderClip& clip) {
  os::RECT box{};
  os::GetClipBox(dc, &box);
  // Only the bounding box of the current clip is saved, so a non-rectangular previous clip comes
  // back as its box.
  clip.hOldRgn = os::CreateRectRgnIndirect(&box);
  clip.hRgn = os::CreateRectRgnIndirect(&rect);
  // RGN_AND narrows the current clip to rect, never widens it.
  os::ExtSelectClipRgn(dc, clip.hRgn, os::RGN_AND);
  clip.hDC = dc;
  clip.rcItem = rect;
}

void CRenderClip::GenerateRoundClip(os::HDC dc, const os::RECT& rect, const os::RECT& item, int width, int height,
                                    CRenderClip& clip) {
  os::RECT box{};
  os::GetClipBox(dc, &box);
  clip.hOldRgn = os::CreateRectRgnIndirect(&box);
  clip.hRgn = os::CreateRectRgnIndirect(&rect);
  // One pixel is added on the right and bottom so the item's last row and column lie inside the
  // rounded region.
  os::HRGN round = os::CreateRoundRectRgn(item.left, item.top, item.right + 1, item.bottom + 1, width, height);
  os::CombineRgn(clip.hRgn, clip.hRgn, round, os::RGN_AND);
  os::ExtSelectClipRgn(dc, clip.hRgn, os::RGN_AND);
  clip.hDC = dc;
  clip.rcItem = rect;
  // The temporary round region has been merged into hRgn, so it is released here.
  os::DeleteObject(round);
}

void CRenderClip::SelectPreviousClip() {
  // Toggles back to the saved clip; the record keeps ownership of both regions.
  if (hDC) os::SelectClipRgn(hDC, hOldRgn);
}

void CRenderClip::SelectOwnClip() {
  if (hDC) os::SelectClipRgn(hDC, hRgn);
}

}  // namespace DuiLib
