// Plain text: GDI's DrawTextW, or the alpha-rule string path on layered
// windows; text extents.
#include <cwchar>
#include <string>

#include "os/gui/raster/dc.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/string_alpha.h"
#include "os/gui/text/text_out.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"
#include "ui/render/render_host.h"

namespace DuiLib {
namespace {

// Gives -1 for any non-hex character, the terminating null included, so callers stop scanning at
// the end of the string.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Icon-font glyphs are written "&#xHHHH;" (one to four hex digits, the ";"
// optional). Each entity becomes its character; the text around it stays.
std::wstring DecodeEntities(const wchar_t* text) {
  std::wstring out;
  for (const wchar_t* p = text; *p;) {
    // An entity needs at least one hex digit after "&#x"; "&#x;" or "&#xZ" is copied unchanged,
    // one character at a time.
    if (std::wcsncmp(p, L"&#x", 3) == 0 && HexDigit(p[3]) >= 0) {
      const wchar_t* q = p + 3;
      unsigned code = 0;
      // At most four digits are read: "&#xE60B;" gives 0xE60B and its ";" is consumed; in
      // "&#x1F600;" only "1F60" is read and "0;" is copied as plain text.
      for (int n = 0; n < 4 && HexDigit(*q) >= 0; ++n, ++q) code = code * 16 + static_cast<unsigned>(HexDigit(*q));
      if (*q == L';') ++q;
      out += static_cast<wchar_t>(code);
      p = q;
    } else {
      out += *p++;
    }
  }
  return out;
}

os::gdi::StringFormat FormatOf(unsigned style) {
  os::gdi::StringFormat f;
  f.ellipsis = (style & os::DT_END_ELLIPSIS) != 0;
  f.no_clip = (style & os::DT_NOCLIP) != 0;
  f.no_wrap = (style & os::DT_SINGLELINE) != 0;
  // DT_CENTER wins over DT_RIGHT when both are set; with neither, text aligns near.
  f.align = (style & os::DT_CENTER)  ? os::gdi::StringAlign::kCenter
            : (style & os::DT_RIGHT) ? os::gdi::StringAlign::kFar
                                     : os::gdi::StringAlign::kNear;
  // The vertical choice follows the same order: DT_VCENTER over DT_BOTTOM, else near.
  f.line_align = (style & os::DT_VCENTER)  ? os::gdi::StringAlign::kCenter
                 : (style & os::DT_BOTTOM) ? os::gdi::StringAlign::kFar
                                           : os::gdi::StringAlign::kNear;
  return f;
}

}  // namespace

void CRenderEngine::DrawText(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                             std::uint32_t colour, int font, unsigned style) {
  if (!text || !manager) return;
  // Layered windows and hosts that ask for it take the alpha string path; only the GDI path below
  // decodes entities.
  if (manager->IsLayered() || manager->IsUseGdiplusText()) {
    GdiplusDrawText(dc, manager, rect, text, colour, font, style);
    return;
  }
  os::SetBkMode(dc, os::TRANSPARENT);
  os::SetTextColor(dc, ArgbToColorRef(colour));
  os::HGDIOBJ old = os::SelectObject(dc, manager->GetFont(font));
  if (std::wcsstr(text, L"&#x")) {
    const std::wstring decoded = DecodeEntities(text);
    // The decoded length is passed explicitly rather than relying on the terminator.
    os::DrawTextW(dc, decoded.c_str(), static_cast<int>(decoded.size()), &rect, style);
  } else {
    // A count of -1 makes DrawTextW measure the null-terminated text itself.
    os::DrawTextW(dc, text, -1, &rect, style);
  }
  // Restores the font that was selected before, so the caller's DC is left as it was found.
  os::SelectObject(dc, old);
}

void CRenderEngine::GdiplusDrawText(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                                    std::uint32_t colour, int font, unsigned style) {
  if (!text || !manager) return;
  // The font handle itself carries the wide face name to the string path.
  os::HFONT hfont = manager->GetFont(font);
  os::HGDIOBJ old = os::SelectObject(dc, hfont);
  // The RECT becomes origin plus size: {10,20,110,50} gives a layout of x 10, y 20, width 100,
  // height 30.
  const os::gdi::RectF layout{static_cast<double>(rect.left), static_cast<double>(rect.top),
                              static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top)};
  const os::gdi::StringFormat format = FormatOf(style);
  // DT_CALCRECT only measures: the rect grows to the truncated size plus one, e.g. a width of 57.6
  // sets right to left + 58.
  if (style & os::DT_CALCRECT) {
    const os::gdi::SizeF size = os::gdi::MeasureStringAlpha(dc, text, hfont, layout, format);
    rect.right = rect.left + static_cast<int>(size.width) + 1;
    rect.bottom = rect.top + static_cast<int>(size.height) + 1;
  } else {
    os::gdi::DrawStringAlpha(dc, text, hfont, layout, colour, format);
  }
  os::SelectObject(dc, old);
}

void CRenderEngine::DrawTextOnColor(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                                    std::uint32_t colour, int font, unsigned style, std::uint32_t background) {
  if (!text || !manager) return;
  // The background fills the whole rect first, so the text is drawn on top of it.
  DrawColor(dc, rect, background);
  DrawText(dc, manager, rect, text, colour, font, style);
}

os::SIZE CRenderEngine::GetTextSize(os::HDC dc, IRenderHostUI* manager, const wchar_t* text, int font) {
  os::SIZE size{};
  if (!text || !manager) return size;
  os::SetBkMode(dc, os::TRANSPARENT);
  os::HGDIOBJ old = os::SelectObject(dc, manager->GetFont(font));
  // Measures the whole string in the host's font without drawing it; entities are not decoded
  // here.
  os::GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
  os::SelectObject(dc, old);
  return size;
}

}  // namespace DuiLib
