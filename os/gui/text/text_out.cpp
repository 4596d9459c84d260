/*
 * Implements TextOutW and DrawTextW on top of DrawGlyphRun and FillBar under the GDI rule.
 * DrawTextW first runs prefix processing, which removes the '&' markers and remembers the
 * underlined character. It then calls BreakLines and either reports the size (DT_CALCRECT) or
 * places each line and draws it with DrawLine. TextOutW draws its text as one such line with no
 * prefix handling. Every call holds the text lock and reads colours and background mode from the
 * DC's state.
 */
#include "os/gui/text/text_out.h"

#include <cwchar>
#include <mutex>
#include <string>

#include "os/gui/text/glyph_run.h"
#include "os/gui/text/line_layout.h"

namespace os {
namespace {

using text::FontFace;

struct Prepared {
  std::wstring text;
  std::size_t underline = std::wstring::npos;  // the character after the last "&"
};

// Prefix processing: "&&" -> "&", "&x" -> x underlined; a lone "&" at the
// end is dropped.
Prepared Prefixes(std::wstring_view in, bool process, bool single_line) {
  Prepared p;
  for (std::size_t i = 0; i < in.size(); ++i) {
    wchar_t c = in[i];
    // Line breaks are dropped before prefix handling, so a single line never holds them.
    if (single_line && (c == L'\r' || c == L'\n')) continue;
    if (process && c == L'&') {
      if (i + 1 >= in.size()) break;
      c = in[++i];
      // Only the last marked character is remembered: "&File &Edit" gives "File Edit" with
      // underline 5.
      if (c != L'&') p.underline = p.text.size();
    }
    p.text.push_back(c);
  }
  return p;
}

void Underline(gdi::Surface& s, FontFace& face, int x, int baseline, COLORREF colour, int width,
               const gdi::Region32& region) {
  // The bar, underline_thickness rows tall, is centred on baseline + underline_offset.
  const int top = baseline + face.underline_offset() - face.underline_thickness() / 2;
  text::FillBar(s, RECT{x, top, x + width, top + face.underline_thickness()}, colour, region);
}

// Draws one line: background, glyphs, the font's underline and the prefix
// underline (index into line, or npos).
void DrawLine(gdi::DeviceContext& dc, gdi::Surface& s, FontFace& face, int x, int y, std::wstring_view line,
              std::size_t underline, const gdi::Region32& region) {
  const int width = face.Width(line);
  // The background goes first so that the glyphs and bars are drawn over it.
  if (dc.state.bk_mode == OPAQUE)
    text::FillBar(s, RECT{x, y, x + width, y + face.height()}, dc.state.bk_colour, region);
  const int baseline = y + face.ascent();
  text::DrawGlyphRun(s, face, x, baseline, line, dc.state.text_colour, text::PixelRule::kGdi, region);
  if (face.logfont().lfUnderline) Underline(s, face, x, baseline, dc.state.text_colour, width, region);
  if (face.logfont().lfStrikeOut) {
    // The strike-out bar starts a third of the ascent above the baseline.
    const int mid = baseline - face.ascent() / 3;
    text::FillBar(s, RECT{x, mid, x + width, mid + face.underline_thickness()}, dc.state.text_colour, region);
  }
  if (underline < line.size()) {
    // The prefix underline starts after the width of the characters before it and spans only that
    // character's advance.
    const int ux = x + face.Width(line.substr(0, underline));
    Underline(s, face, ux, baseline, dc.state.text_colour, face.Advance(static_cast<char32_t>(line[underline])),
              region);
  }
}

}  // namespace

BOOL TextOutW(HDC hdc, int x, int y, const wchar_t* str, int count) {
  std::lock_guard lock(text::TextLock());
  gdi::DeviceContext* dc = gdi::LookupDc(hdc);
  FontFace* face = text::FaceOfDc(hdc);
  gdi::Surface* s = dc ? dc->Target() : nullptr;
  // A null str is accepted only with count 0, which draws an empty line.
  if (!dc || !face || !s || count < 0 || (!str && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DrawLine(*dc, *s, *face, x, y, std::wstring_view(str ? str : L"", static_cast<std::size_t>(count)),
           std::wstring::npos, gdi::DrawRegion(*dc));
  return 1;
}

int DrawTextW(HDC hdc, const wchar_t* str, int count, RECT* rect, UINT format) {
  std::lock_guard lock(text::TextLock());
  gdi::DeviceContext* dc = gdi::LookupDc(hdc);
  FontFace* face = text::FaceOfDc(hdc);
  if (!dc || !face || !rect || !str) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring_view input(str, count < 0 ? std::wcslen(str) : static_cast<std::size_t>(count));
  const bool single = format & DT_SINGLELINE;
  const Prepared prepared = Prefixes(input, !(format & DT_NOPREFIX), single);
  const std::wstring& text = prepared.text;
  const int max_width = rect->right - rect->left;
  const std::vector<text::Line> lines =
      text::BreakLines(*face, text, max_width, (format & DT_WORDBREAK) && !single, single, format & DT_EDITCONTROL);
  const int line_height = face->height();

  // Measuring returns before the DC's surface is looked up, so it works even when the DC has no
  // target.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const text::Line& l : lines) widest = std::max(widest, l.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + line_height * static_cast<int>(lines.size());
    return line_height * static_cast<int>(lines.size());
  }

  int y = rect->top;
  // DT_VCENTER wins over DT_BOTTOM; for example top 0, bottom 30 and line height 16 give y 7.
  if (single && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - line_height) / 2;
  if (single && (format & DT_BOTTOM) && !(format & DT_VCENTER)) y = rect->bottom - line_height;

  gdi::Surface* s = dc->Target();
  if (!s) return 0;
  const gdi::Region32 region = (format & DT_NOCLIP) ? gdi::DrawRegion(*dc) : gdi::DrawRegion(*dc, *rect);
  int drawn = 0;
  for (const text::Line& l : lines) {
    const int line_top = y + drawn * line_height;
    // An edit control does not show a last line that is cut off.
    if ((format & DT_EDITCONTROL) && drawn > 0 && line_top + line_height > rect->bottom) break;
    std::wstring_view shown = std::wstring_view(text).substr(l.start, l.length);
    std::wstring ellipsized;
    int width = l.width;
    // Only lines wider than the rectangle are shortened, and their trailing blanks go first so the
    // dots follow the last word.
    if ((format & DT_END_ELLIPSIS) && l.width > max_width) {
      while (!shown.empty() && (shown.back() == L' ' || shown.back() == L'\t')) shown.remove_suffix(1);
      ellipsized = text::Ellipsize(*face, shown, max_width, L"...");
      shown = ellipsized;
      width = face->Width(shown);
    }
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (max_width - width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - width;
    std::size_t underline = std::wstring::npos;
    if (prepared.underline >= l.start && prepared.underline < l.start + l.length)
      underline = prepared.underline - l.start;
    // The prefix index is mapped into the line and dropped when the ellipsis or trimming removed
    // that character.
    if (underline != std::wstring::npos && underline >= shown.size()) underline = std::wstring::npos;
    DrawLine(*dc, *s, *face, x, line_top, shown, underline, region);
    ++drawn;
  }
  // The height counts every line, including any an edit control left out.
  const int height = line_height * static_cast<int>(lines.size());
  // With the example above this returns 7 + 16 - 0 = 23.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return y + line_height - rect->top;
  return height;
}

}  // namespace os
