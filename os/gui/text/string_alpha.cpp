/*
 * Lays out, draws and measures strings under the alpha rule. Layout breaks the string with
 * BreakLines (always breaking overlong words), limits the lines to the rectangle's height when
 * trimming, strips trailing blanks, applies the ellipsis and records each line's width.
 * DrawStringAlpha places the block and each line with Place and draws them through DrawGlyphRun,
 * while MeasureStringAlpha reports the widest line and the block's height. Both hold the text lock
 * for the whole call.
 */
#include "os/gui/text/string_alpha.h"

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "os/gui/text/glyph_run.h"
#include "os/gui/text/line_layout.h"

namespace os::gdi {
namespace {

struct Laid {
  std::vector<std::wstring> lines;
  std::vector<int> widths;
  int line_height = 0;
  int widest = 0;
};

Laid Layout(text::FontFace& face, std::wstring_view str, const RectF& layout, const StringFormat& f) {
  Laid out;
  out.line_height = face.height();
  const int max_width = layout.width > 0 ? static_cast<int>(std::floor(layout.width)) : 0;
  const bool wrap = !f.no_wrap && max_width > 0;
  const std::vector<text::Line> lines = text::BreakLines(face, str, max_width, wrap, false, true);
  std::size_t shown = lines.size();
  if (f.ellipsis && layout.height > 0) {
    // At least one line is kept; for example a height of 35 over a line height of 16 shows 2
    // lines.
    const auto fit = static_cast<std::size_t>(std::max(1.0, std::floor(layout.height / out.line_height)));
    shown = std::min(shown, fit);
  }
  for (std::size_t i = 0; i < shown; ++i) {
    std::wstring line(str.substr(lines[i].start, lines[i].length));
    while (!line.empty() && (line.back() == L' ' || line.back() == L'\t')) line.pop_back();
    if (f.ellipsis && max_width > 0) {
      if (i + 1 == shown && shown < lines.size()) {
        // More text follows than fits: the last line shown ends in an ellipsis.
        const int room = max_width - face.Width(L"\u2026");
        // Unlike Ellipsize, this always appends the ellipsis, even when the whole line would fit
        // beside it.
        std::wstring kept;
        int w = 0;
        for (wchar_t c : line) {
          if (w + face.Advance(static_cast<char32_t>(c)) > room) break;
          w += face.Advance(static_cast<char32_t>(c));
          kept.push_back(c);
        }
        line = kept + L"\u2026";
      } else {
        line = text::Ellipsize(face, line, max_width, L"\u2026");
      }
    }
    const int width = face.Width(line);
    out.widest = std::max(out.widest, width);
    out.lines.push_back(std::move(line));
    out.widths.push_back(width);
  }
  return out;
}

// Offsets size inside [start, start + extent]; for example kCenter with start 10, extent 100 and
// size 40 gives 40. The result can fall below start when size exceeds extent.
double Place(StringAlign a, double start, double extent, double size) {
  switch (a) {
    case StringAlign::kNear:
      return start;
    case StringAlign::kCenter:
      return start + (extent - size) / 2;
    case StringAlign::kFar:
      return start + extent - size;
  }
  return start;
}

text::FontFace* FaceOf(HFONT font) {
  auto* f = LookupAs<FontObject>(font, ObjectKind::kFont);
  // Null when the handle is not a font object, which makes both entry points fail.
  return f ? text::FaceFor(f->font) : nullptr;
}

}  // namespace

bool DrawStringAlpha(HDC hdc, std::wstring_view str, HFONT font, const RectF& layout, ARGB colour,
                     const StringFormat& f) {
  std::lock_guard lock(text::TextLock());
  DeviceContext* dc = LookupDc(hdc);
  Surface* s = dc ? dc->Target() : nullptr;
  text::FontFace* face = FaceOf(font);
  if (!s || !face) return false;
  const Laid laid = Layout(*face, str, layout, f);
  Region32 region;
  if (f.no_clip || layout.width <= 0 || layout.height <= 0) {
    region = DrawRegion(*dc);
  } else {
    // The rectangle is rounded outward, so x 10.5 with width 20.2 clips to columns 10 through 30.
    region = DrawRegion(*dc, RECT{static_cast<int>(std::floor(layout.x)), static_cast<int>(std::floor(layout.y)),
                                  static_cast<int>(std::ceil(layout.x + layout.width)),
                                  static_cast<int>(std::ceil(layout.y + layout.height))});
  }
  const double block = static_cast<double>(laid.line_height) * laid.lines.size();
  // Without a height the block starts at layout.y, whatever line_align is.
  const double top = layout.height > 0 ? Place(f.line_align, layout.y, layout.height, block) : layout.y;
  // Only the RGB bytes of the ARGB are used; its alpha byte is dropped.
  const COLORREF rgb = RGB(static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                           static_cast<std::uint8_t>(colour));
  for (std::size_t i = 0; i < laid.lines.size(); ++i) {
    const double x = Place(f.align, layout.x, layout.width, laid.widths[i]);
    const int y = static_cast<int>(std::lround(top)) + static_cast<int>(i) * laid.line_height;
    text::DrawGlyphRun(*s, *face, static_cast<int>(std::lround(x)), y + face->ascent(), laid.lines[i], rgb,
                       text::PixelRule::kAlpha, region);
  }
  return true;
}

SizeF MeasureStringAlpha(HDC, std::wstring_view str, HFONT font, const RectF& layout, const StringFormat& f) {
  std::lock_guard lock(text::TextLock());
  text::FontFace* face = FaceOf(font);
  if (!face) return {};
  const Laid laid = Layout(*face, str, layout, f);
  // The height counts only the lines Layout keeps, so ellipsis trimming can make it smaller than
  // the full text's.
  return {static_cast<double>(laid.widest), static_cast<double>(laid.line_height) * laid.lines.size()};
}

}  // namespace os::gdi
