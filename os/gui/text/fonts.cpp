/*
 * Implements the GDI font calls over the text layer. CreateFontIndirectW stores the LOGFONTW in a
 * font object, and the metric calls look up the face of the DC's selected font under the text
 * lock. The memory-font calls hand out heap tokens that key the registered fonts.
 */
#include "os/gui/text/fonts.h"

#include <cwchar>
#include <mutex>
#include <unordered_set>

#include "os/gui/raster/gdi_object.h"
#include "os/gui/text/font_face.h"

namespace os {

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_unique<gdi::FontObject>();
  f->font = *font;
  // The face name is cut to fit, so later copies and conversions always find a terminator.
  f->font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  return gdi::InsertObject(std::move(f));
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
  std::lock_guard lock(text::TextLock());
  text::FontFace* face = text::FaceOfDc(dc);
  if (!face || !tm) return 0;
  const LOGFONTW& lf = face->logfont();
  *tm = TEXTMETRICW{};
  tm->tmAscent = face->ascent();
  tm->tmDescent = face->descent();
  tm->tmHeight = face->height();
  // Internal leading is the cell minus the em: a cell of 19 with em 16 gives 3.
  tm->tmInternalLeading = face->height() - face->em();
  tm->tmExternalLeading = face->external_leading();
  tm->tmAveCharWidth = face->ave_char_width();
  tm->tmMaxCharWidth = face->max_char_width();
  tm->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmCharSet = lf.lfCharSet;
  tm->tmPitchAndFamily = 0x06;  // variable pitch, TrueType
  return 1;
}

BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths) {
  std::lock_guard lock(text::TextLock());
  text::FontFace* face = text::FaceOfDc(dc);
  if (!face || !widths || last < first) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (UINT c = first; c <= last; ++c) {
    const text::Glyph& g = face->GlyphOf(c);
    ABC& abc = widths[c - first];
    if (g.width == 0) {
      abc = ABC{0, static_cast<UINT>(g.advance), 0};
    } else {
      abc.abcA = g.left;
      abc.abcB = static_cast<UINT>(g.width);
      // C is what is left of the advance after the ink: advance 9, left 1 and width 6 give C 2.
      abc.abcC = g.advance - g.left - g.width;
    }
  }
  return 1;
}

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
  std::lock_guard lock(text::TextLock());
  text::FontFace* face = text::FaceOfDc(dc);
  if (!face || !size || count < 0 || (!text && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null text with count 0 measures as empty, giving width 0 and the font's height.
  size->cx = face->Width(std::wstring_view(text ? text : L"", static_cast<std::size_t>(count)));
  size->cy = face->height();
  return 1;
}

namespace {
struct FontMemToken {};
// The tokens handed out and not yet removed (guarded by the text lock).
std::unordered_set<const void*>& LiveTokens() {
  static std::unordered_set<const void*> tokens;
  return tokens;
}
}  // namespace

void* AddFontMemResourceEx(const void* data, DWORD size, void*, DWORD* count) {
  std::lock_guard lock(text::TextLock());
  // The token is made first so that AddMemoryFont can tag its entries with it; when no face is
  // added no entries were made, so deleting it leaves nothing behind.
  auto* token = new FontMemToken;
  const int faces = text::AddMemoryFont(data, size, token);
  if (count) *count = static_cast<DWORD>(faces);
  if (faces == 0) {
    delete token;
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  LiveTokens().insert(token);
  return token;
}

BOOL RemoveFontMemResourceEx(void* handle) {
  std::lock_guard lock(text::TextLock());
  // Only a live token is accepted, so a repeated or foreign handle fails before the delete.
  if (!LiveTokens().erase(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  text::RemoveMemoryFonts(handle);
  delete static_cast<FontMemToken*>(handle);
  return 1;
}

}  // namespace os
