/*
 * Breaks a text into lines through text::BreakLines under the text lock. It then walks each line,
 * summing advances, to fill x_ with the x of every boundary and each line's width. Lookups find a
 * line by binary search over the line starts, then read x_. Hit tests pick the line as y /
 * line_height and walk x_ for the nearest boundary.
 */
#include "os/gui/richtext/text_layout.h"

#include <algorithm>
#include <cstdlib>

#include "os/gui/text/font_face.h"
#include "os/gui/text/line_layout.h"

namespace os::gui {
namespace {

// Tab stops every half inch (720 twips at 96 pixels per inch).
constexpr int kTabStop = 48;

int Advance(text::FontFace& face, wchar_t c, int x) {
  // A tab runs to the next multiple of 48. At x = 50 it advances (1 + 1) * 48 - 50 = 46, reaching
  // 96; at x = 48 it advances a full 48.
  if (c == L'\t') return (x / kTabStop + 1) * kTabStop - x;
  return face.Advance(static_cast<char32_t>(c));
}

}  // namespace

void TextLayout::Build(text::FontFace& face, std::wstring_view text, int width, bool wrap) {
  std::lock_guard<std::recursive_mutex> lock(text::TextLock());
  // At least 1, so PositionAt never divides by zero.
  line_height_ = std::max(1, face.height());
  ascent_ = face.ascent();
  lines_.clear();
  for (const text::Line& l : text::BreakLines(face, text, std::max(1, width), wrap, false, true))
    lines_.push_back({l.start, l.length, 0});
  if (lines_.empty()) lines_.push_back({0, 0, 0});
  // There is one boundary more than characters. Positions inside a paragraph mark lie on no line
  // and keep 0.
  x_.assign(text.size() + 1, 0);
  widest_ = 0;
  for (Line& line : lines_) {
    int x = 0;
    for (std::size_t i = 0; i < line.length; ++i) {
      x_[line.start + i] = x;
      x += Advance(face, text[line.start + i], x);
    }
    x_[line.start + line.length] = x;
    line.width = x;
    widest_ = std::max(widest_, x);
  }
}

std::size_t TextLayout::LineOf(std::size_t pos) const {
  // The last line that starts at or before pos.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](std::size_t p, const Line& line) { return p < line.start; });
  return it == lines_.begin() ? 0 : static_cast<std::size_t>(it - lines_.begin()) - 1;
}

int TextLayout::XOf(std::size_t pos) const {
  const Line& line = lines_[LineOf(pos)];
  // A position in a paragraph mark is clamped to its line's end.
  pos = std::min(pos, line.start + line.length);
  return pos < x_.size() ? x_[pos] : 0;
}

std::size_t TextLayout::PositionOnLine(std::size_t index, int x) const {
  index = std::min(index, lines_.size() - 1);
  const Line& line = lines_[index];
  std::size_t last = std::min(line.start + line.length, x_.size() - 1);
  // A wrapped line's end is the next line's start: stay before it.
  const bool wraps = index + 1 < lines_.size() && lines_[index + 1].start == last;
  if (wraps && last > line.start) --last;
  std::size_t best = std::min(line.start, last);
  for (std::size_t p = best; p <= last; ++p) {
    if (std::abs(x_[p] - x) < std::abs(x_[best] - x)) best = p;
    // x_ only grows along a line, so the walk stops once past x; on a tie the earlier position
    // wins.
    if (x_[p] > x) break;
  }
  return best;
}

std::size_t TextLayout::PositionAt(int x, int y) const {
  // A negative y takes the first line. A y below the text is clamped to the last line in
  // PositionOnLine.
  const int line = y < 0 ? 0 : y / line_height_;
  return PositionOnLine(static_cast<std::size_t>(line), x);
}

}  // namespace os::gui
