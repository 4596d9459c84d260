// Where the characters of a text go: its lines (broken by the text layer
// at paragraph marks and, with wrap, at the width) and the x of every
// character boundary, in pixels from the text's top-left.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "os/gui/raster/gdi_types.h"

namespace os::text {
class FontFace;
}

namespace os::gui {

class TextLayout {
 public:
  struct Line {
    std::size_t start = 0;
    std::size_t length = 0;  // without the paragraph mark
    int width = 0;
  };

  // Lays text out in the face's metrics; a width of 0 or less with wrap
  // gives one character per line at worst (no line is ever empty of room).
  void Build(text::FontFace& face, std::wstring_view text, int width, bool wrap);

  const std::vector<Line>& lines() const { return lines_; }
  int line_height() const { return line_height_; }
  int ascent() const { return ascent_; }
  int height() const { return static_cast<int>(lines_.size()) * line_height_; }
  int widest() const { return widest_; }

  // The line that shows position pos (at a wrap, the later line).
  std::size_t LineOf(std::size_t pos) const;
  // The x of position pos within its line.
  int XOf(std::size_t pos) const;
  // The position nearest to the point (text coordinates).
  std::size_t PositionAt(int x, int y) const;
  // The position nearest to x on a line.
  std::size_t PositionOnLine(std::size_t line, int x) const;

 private:
  // One empty line until the first Build (or when no font could be opened).
  std::vector<Line> lines_{Line{}};
  std::vector<int> x_{0};  // x of every boundary within its line; one per text position
  int line_height_ = 1;
  int ascent_ = 0;
  int widest_ = 0;
};

}  // namespace os::gui
