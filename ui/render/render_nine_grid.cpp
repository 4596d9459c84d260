// The 9-grid: corners kept, edges and middle stretched or tiled, copied
// opaque with StretchBlt/BitBlt or blended with AlphaBlend.
#include <algorithm>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/render/msimg32.h"
#include "ui/render/render_engine.h"
#include "ui/render/selected_bitmap.h"

namespace DuiLib {
namespace {

bool Intersects(const os::RECT& a, const os::RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Opaque pieces are copied, alpha pieces blended with the constant fade.
class PieceDrawer {
 public:
  // AC_SRC_ALPHA tells the blend the source has premultiplied per-pixel alpha, as DecodeImage
  // produces, with fade applied on top as a constant.
  PieceDrawer(os::HDC dst, os::HDC src, bool blend, std::uint8_t fade) : dst_(dst), src_(src), blend_(blend) {
    func_.BlendOp = os::AC_SRC_OVER;
    func_.SourceConstantAlpha = fade;
    func_.AlphaFormat = os::AC_SRC_ALPHA;
  }
  // Used for pieces whose destination and source sizes may differ.
  void Stretch(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    if (blend_) {
      AlphaBlendEntry()(dst_, x, y, w, h, src_, sx, sy, sw, sh, func_);
    } else {
      os::StretchBlt(dst_, x, y, w, h, src_, sx, sy, sw, sh, os::SRCCOPY);
    }
  }
  // Used for same-size tiles, so the source size is the destination size.
  void Copy(int x, int y, int w, int h, int sx, int sy) const {
    if (blend_) {
      AlphaBlendEntry()(dst_, x, y, w, h, src_, sx, sy, w, h, func_);
    } else {
      os::BitBlt(dst_, x, y, w, h, src_, sx, sy, os::SRCCOPY);
    }
  }

  // The system's AlphaBlend, else the software blend, fixed at first use.
  static AlphaBlendFn AlphaBlendEntry() { return Msimg32Entries().alpha_blend; }

 private:
  os::HDC dst_;
  os::HDC src_;
  bool blend_;
  os::BLENDFUNCTION func_{};
};

// Fills the middle rect m from the source middle: stretched whole, tiled both ways at source size,
// or tiled along one axis and stretched along the other.
void DrawMiddle(const PieceDrawer& draw, const os::RECT& m, int sx, int sy, int sw, int sh, bool tiled_x,
                bool tiled_y) {
  const int mw = m.right - m.left;
  const int mh = m.bottom - m.top;
  if (!tiled_x && !tiled_y) {
    draw.Stretch(m.left, m.top, mw, mh, sx, sy, sw, sh);
  } else if (tiled_x && tiled_y) {
    // A zero-size source tile would divide by zero below, so nothing is tiled.
    if (sw <= 0 || sh <= 0) return;
    // Rounds up so the last partial tile is drawn clipped: mw 100 and sw 30 give 4 columns, the
    // last 10 wide.
    const int columns = (mw + sw - 1) / sw;
    const int rows = (mh + sh - 1) / sh;
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        const int x = m.left + i * sw;
        const int y = m.top + j * sh;
        draw.Copy(x, y, std::min(x + sw, static_cast<int>(m.right)) - x,
                  std::min(y + sh, static_cast<int>(m.bottom)) - y, sx, sy);
      }
    }
  } else if (tiled_x) {
    if (sw <= 0) return;
    const int count = (mw + sw - 1) / sw;
    for (int i = 0; i < count; ++i) {
      const int x = m.left + i * sw;
      const int w = std::min(x + sw, static_cast<int>(m.right)) - x;
      // Source width equals the destination width, so columns keep their pixel width and are only
      // stretched vertically.
      draw.Stretch(x, m.top, w, mh, sx, sy, w, sh);
    }
  } else {
    if (sh <= 0) return;
    const int count = (mh + sh - 1) / sh;
    for (int j = 0; j < count; ++j) {
      const int y = m.top + j * sh;
      const int h = std::min(y + sh, static_cast<int>(m.bottom)) - y;
      // Source height equals the destination height, so rows keep their pixel height and are only
      // stretched horizontally.
      draw.Stretch(m.left, y, mw, h, sx, sy, sw, h);
    }
  }
}

}  // namespace

// Draws source rect s of the bitmap into r as a 9-grid with corner insets k, drawing only pieces
// that meet the paint rect.
void CRenderEngine::DrawImage(os::HDC dc, os::HBITMAP bitmap, const os::RECT& r, const os::RECT& paint,
                              const os::RECT& s, const os::RECT& k, bool alpha, std::uint8_t fade, bool hole,
                              bool tiled_x, bool tiled_y) {
  // Called before the early returns so the blend entry is resolved on every call, whether or not
  // anything is drawn.
  PieceDrawer::AlphaBlendEntry();
  if (!dc || !bitmap) return;
  SelectedBitmap source(dc, bitmap, SelectedBitmap::ReadOnly{});
  if (!source.dc()) return;
  // HALFTONE gives averaged pixels when opaque pieces are stretched.
  os::SetStretchBltMode(dc, os::HALFTONE);
  const bool blend = alpha || fade < 255;
  const int sw = s.right - s.left;
  const int sh = s.bottom - s.top;
  // The opaque fast path applies only to an unscaled draw with no insets.
  if (!blend && r.right - r.left == sw && r.bottom - r.top == sh && k.left == 0 && k.top == 0 && k.right == 0 &&
      k.bottom == 0) {
    // 1:1 with no insets: only what the paint rect needs.
    const os::RECT part{std::max(paint.left, r.left), std::max(paint.top, r.top), std::min(paint.right, r.right),
                        std::min(paint.bottom, r.bottom)};
    // Copies from the matching source offset: r {0,0,50,50} with paint starting at x=20 copies
    // from s.left+20.
    if (part.left < part.right && part.top < part.bottom) {
      os::BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, source.dc(),
                 s.left + (part.left - r.left), s.top + (part.top - r.top), os::SRCCOPY);
    }
    return;
  }
  const PieceDrawer draw(dc, source.dc(), blend, fade);
  // A hole leaves the middle undrawn, so only corners and edges appear.
  if (!hole) {
    const os::RECT m{r.left + k.left, r.top + k.top, r.right - k.right, r.bottom - k.bottom};
    if (Intersects(m, paint)) {
      DrawMiddle(draw, m, s.left + k.left, s.top + k.top, sw - k.left - k.right, sh - k.top - k.bottom, tiled_x,
                 tiled_y);
    }
  }
  if (k.left == 0 && k.top == 0 && k.right == 0 && k.bottom == 0) return;  // no corners or edges
  struct Piece {
    bool wanted;
    os::RECT dest;
    int sx, sy, sw, sh;
  };
  const int mid_w = sw - k.left - k.right;
  const int mid_h = sh - k.top - k.bottom;
  // Pieces run row by row: top-left, top, top-right, left, right, bottom-left, bottom,
  // bottom-right. Corners keep their source size; edges stretch along their length. Corners need
  // both adjacent insets positive.
  const Piece pieces[] = {
      {k.left > 0 && k.top > 0, {r.left, r.top, r.left + k.left, r.top + k.top}, s.left, s.top, k.left, k.top},
      {k.top > 0, {r.left + k.left, r.top, r.right - k.right, r.top + k.top}, s.left + k.left, s.top, mid_w, k.top},
      {k.right > 0 && k.top > 0,
       {r.right - k.right, r.top, r.right, r.top + k.top},
       s.right - k.right,
       s.top,
       k.right,
       k.top},
      {k.left > 0, {r.left, r.top + k.top, r.left + k.left, r.bottom - k.bottom}, s.left, s.top + k.top, k.left, mid_h},
      {k.right > 0,
       {r.right - k.right, r.top + k.top, r.right, r.bottom - k.bottom},
       s.right - k.right,
       s.top + k.top,
       k.right,
       mid_h},
      {k.left > 0 && k.bottom > 0,
       {r.left, r.bottom - k.bottom, r.left + k.left, r.bottom},
       s.left,
       s.bottom - k.bottom,
       k.left,
       k.bottom},
      {k.bottom > 0,
       {r.left + k.left, r.bottom - k.bottom, r.right - k.right, r.bottom},
       s.left + k.left,
       s.bottom - k.bottom,
       mid_w,
       k.bottom},
      {k.right > 0 && k.bottom > 0,
       {r.right - k.right, r.bottom - k.bottom, r.right, r.bottom},
       s.right - k.right,
       s.bottom - k.bottom,
       k.right,
       k.bottom},
  };
  for (const Piece& p : pieces) {
    if (!p.wanted || !Intersects(p.dest, paint)) continue;
    draw.Stretch(p.dest.left, p.dest.top, p.dest.right - p.dest.left, p.dest.bottom - p.dest.top, p.sx, p.sy, p.sw,
                 p.sh);
  }
}

}  // namespace DuiLib
