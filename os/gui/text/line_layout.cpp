/*
 * Splits text into lines and shortens a line with an ellipsis, measuring through the FontFace's
 * Advance and Width. BreakLines cuts at CR, LF or CR LF and, when wrapping, hands each non-empty
 * segment to Wrap. Wrap walks the characters, notes the break points BreakBefore allows, and cuts
 * at the last one once a non-blank character passes max_width. Wrapped lines keep their trailing
 * blanks in length, but TrimmedWidth leaves them out of width.
 */
#include "os/gui/text/line_layout.h"

#include "os/gui/text/font_face.h"

namespace os::text {
namespace {

bool Wide(wchar_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

bool Blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Whether a line may end just before position k (0 < k).
bool BreakBefore(std::wstring_view t, std::size_t k) {
  // A blank never starts a line, so a run of blanks stays on the line it ends and the break falls
  // after the run.
  if (Blank(t[k])) return false;
  return Blank(t[k - 1]) || Wide(t[k]) || Wide(t[k - 1]);
}

int TrimmedWidth(FontFace& face, std::wstring_view t) {
  while (!t.empty() && Blank(t.back())) t.remove_suffix(1);
  return face.Width(t);
}

void Wrap(FontFace& face, std::wstring_view text, std::size_t begin, std::size_t end, int max_width, bool break_words,
          std::vector<Line>& out) {
  std::size_t line = begin;
  while (line < end) {
    int x = 0;
    std::size_t last_break = line;  // none yet
    bool overflow = false;
    std::size_t cut = end;
    for (std::size_t k = line; k < end; ++k) {
      const wchar_t c = text[k];
      if (k > line && BreakBefore(text, k)) {
        if (overflow) {  // a long word ends here
          cut = k;
          break;
        }
        last_break = k;
      }
      const int advance = face.Advance(static_cast<char32_t>(c));
      // Only non-blank characters can overflow, and never the first one of a line (k > line), so
      // each line holds at least one character and the loop always advances. Example with advances
      // of 10, max_width 25 and no break_words: in "abc de" the 'c' overflows with no break seen,
      // so overflow is set and the line is cut before 'd', giving "abc " with width 30.
      if (!Blank(c) && x + advance > max_width && k > line && !overflow) {
        if (last_break > line) {
          cut = last_break;
          break;
        }
        if (break_words) {
          cut = k;
          break;
        }
        overflow = true;
      }
      x += advance;
    }
    const std::wstring_view piece = text.substr(line, cut - line);
    out.push_back({line, cut - line, TrimmedWidth(face, piece)});
    line = cut;
  }
}

}  // namespace

std::vector<Line> BreakLines(FontFace& face, std::wstring_view text, int max_width, bool wrap, bool single_line,
                             bool break_words) {
  std::vector<Line> lines;
  if (single_line) {
    // Unsplit: any CR or LF in the text stays in this line.
    lines.push_back({0, text.size(), face.Width(text)});
    return lines;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    const std::size_t stop = end == std::wstring_view::npos ? text.size() : end;
    if (wrap && stop > start) {
      Wrap(face, text, start, stop, max_width, break_words, lines);
    } else {
      // Empty segments also land here, so "a\n\nb" gives three lines and a trailing line break
      // adds an empty last line.
      lines.push_back({start, stop - start, face.Width(text.substr(start, stop - start))});
    }
    if (end == std::wstring_view::npos) break;
    start = end + 1;
    if (text[end] == L'\r' && start < text.size() && text[start] == L'\n') ++start;
  }
  return lines;
}

std::wstring Ellipsize(FontFace& face, std::wstring_view text, int max_width, std::wstring_view ellipsis) {
  if (face.Width(text) <= max_width) return std::wstring(text);
  const int room = max_width - face.Width(ellipsis);
  if (room < 0) {
    std::wstring dots;
    int w = 0;
    for (wchar_t c : ellipsis) {
      w += face.Advance(static_cast<char32_t>(c));
      if (w > max_width) break;
      dots.push_back(c);
    }
    return dots;
  }
  // Greedy prefix: with max_width 40, an ellipsis 15 wide and characters 10 wide, room is 25, two
  // characters are kept and the result is 35 wide.
  std::size_t keep = 0;
  int w = 0;
  while (keep < text.size() && w + face.Advance(static_cast<char32_t>(text[keep])) <= room)
    w += face.Advance(static_cast<char32_t>(text[keep++]));
  return std::wstring(text.substr(0, keep)) + std::wstring(ellipsis);
}

}  // namespace os::text
