// Fonts behind the GDI font objects: a LOGFONTW is matched through
// fontconfig (with the project's face aliases) or against the memory fonts,
// opened with FreeType at its pixel size, and keeps a cache of rendered
// glyphs.
//
// Sizes: a negative lfHeight is the em height in pixels, a positive one the
// cell height (ascent + descent, the em scaled to fit), 0 a 16-pixel cell.
// Metrics follow the Windows rules on the font's OS/2 table: ascent and
// descent from usWinAscent/usWinDescent, internal leading = cell - em,
// external leading from the hhea line gap beyond the cell. A requested bold
// or italic that the face does not have is synthesised (emboldened or
// slanted outlines). Advances are whole pixels (hinted), so measuring and
// drawing agree exactly and text never kerns, as in GDI.
//
// Threads: every text call holds TextLock() for its whole run; faces and
// their glyph caches live until the process ends.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/gui/raster/gdi_types.h"
#include "os/gui/raster/surface.h"

namespace os::text {

struct Glyph {
  int advance = 0;
  int left = 0;  // from the pen position to the first ink column
  int top = 0;   // from the baseline up to the first ink row
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per coverage row, a multiple of 4
  std::vector<std::uint8_t> coverage;
  gdi::PixmanImage mask;  // a8 view of coverage; null when there is no ink
};

class FontFace {
 public:
  FontFace(FT_Face face, std::shared_ptr<const std::vector<std::uint8_t>> memory, std::string file, const LOGFONTW& lf,
           bool synth_bold, bool synth_italic);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const Glyph& GlyphOf(char32_t c);
  int Advance(char32_t c) { return GlyphOf(c).advance; }
  int Width(std::wstring_view text);

  const std::string& file() const { return file_; }
  std::string family() const;
  int em() const { return em_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int height() const { return ascent_ + descent_; }
  int external_leading() const { return external_leading_; }
  int ave_char_width() const { return ave_char_width_; }
  int max_char_width() const { return max_char_width_; }
  int underline_offset() const { return underline_offset_; }  // below the baseline
  int underline_thickness() const { return underline_thickness_; }
  const LOGFONTW& logfont() const { return lf_; }

 private:
  FT_Face face_;
  std::shared_ptr<const std::vector<std::uint8_t>> memory_;
  std::string file_;
  LOGFONTW lf_;
  bool synth_bold_;
  bool synth_italic_;
  int em_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  int external_leading_ = 0;
  int ave_char_width_ = 0;
  int max_char_width_ = 0;
  int underline_offset_ = 1;
  int underline_thickness_ = 1;
  std::unordered_map<char32_t, Glyph> glyphs_;
  // The glyphs beyond ASCII found last, by the character's low bits (map
  // nodes never move, so the pointers stay good while the face lives).
  struct Recent {
    char32_t c = 0;
    const Glyph* glyph = nullptr;
  };
  Recent recent_[256];
  Glyph ascii_[128];
  bool ascii_ready_[128] = {};
};

std::recursive_mutex& TextLock();

// The face of a LOGFONTW (cached by its fields); null when nothing at all
// can be opened.
FontFace* FaceFor(const LOGFONTW& lf);
// The face of the font selected into a DC (the system font when the
// selected one has gone).
FontFace* FaceOfDc(HDC dc);

// Memory fonts (AddFontMemResourceEx): every face of the bytes is offered
// under its family names before the installed fonts. Returns the number of
// faces, 0 when FreeType cannot read the bytes.
int AddMemoryFont(const void* data, std::size_t size, const void* owner);
void RemoveMemoryFonts(const void* owner);

}  // namespace os::text
