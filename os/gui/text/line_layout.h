// Breaking text into lines and shortening a line with an ellipsis, shared by
// DrawTextW and the alpha-rule string drawing.
//
// Lines end at CR LF, LF or CR (unless single_line) and, with wrap, before a
// word that would pass max_width: a break may fall after a run of blanks
// (the blanks stay at the end of the line and do not count for its width)
// and before or after a CJK character. A word wider than the line stays
// whole on a line of its own unless break_words, which breaks it between
// characters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace os::text {

class FontFace;

struct Line {
  std::size_t start = 0;   // in the text
  std::size_t length = 0;  // blanks at a wrap included
  int width = 0;           // without the blanks at a wrap
};

std::vector<Line> BreakLines(FontFace& face, std::wstring_view text, int max_width, bool wrap, bool single_line,
                             bool break_words);

// The longest start of text that fits max_width together with the ellipsis,
// followed by it; text itself when it fits; as much of the ellipsis as fits
// when nothing else does.
std::wstring Ellipsize(FontFace& face, std::wstring_view text, int max_width, std::wstring_view ellipsis);

}  // namespace os::text
