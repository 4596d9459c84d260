/*
 * Turns LOGFONTW requests into FreeType faces, trying the registered memory fonts by lower-case
 * family name before fontconfig. Each face is cached in one lazily made Library, along with the
 * FreeType and fontconfig handles. A one-entry shortcut for the last LOGFONTW sits in front of the
 * cache, and adding or removing memory fonts clears both so that names resolve again. Each face
 * derives GDI-style metrics once and renders glyphs on demand into coverage masks.
 */
#include "os/gui/text/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_SFNT_NAMES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "os/base/text.h"
#include "os/gui/raster/dc_internal.h"
#include "os/gui/text/font_aliases.h"

namespace os::text {
namespace {

// The owner token lets RemoveMemoryFonts drop its entries; bytes is shared because FreeType reads
// memory faces in place, so the bytes must outlive every face opened from them.
struct MemoryFont {
  const void* owner;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  long index;
  std::wstring family;  // lower case
};

using FaceKey = std::tuple<std::wstring, LONG, bool, bool, bool, bool>;

struct Library {
  FT_Library ft = nullptr;
  FcConfig* fc = nullptr;
  std::vector<MemoryFont> memory_fonts;
  std::map<FaceKey, std::unique_ptr<FontFace>> faces;
  // The face asked for last, by the whole LOGFONTW: text calls ask for the
  // same font again and again. Forgotten whenever faces is cleared.
  LOGFONTW last_lf{};
  FontFace* last_face = nullptr;

  // last_face points into faces, so it must be dropped with them or it would return a destroyed
  // face.
  void ClearFaces() {
    last_face = nullptr;
    faces.clear();
  }

  Library() {
    FT_Init_FreeType(&ft);
    fc = FcInitLoadConfigAndFonts();
    if (fc) FcConfigParseAndLoadFromMemory(fc, reinterpret_cast<const FcChar8*>(kFontAliasConfig), FcTrue);
  }
  // At exit: fontconfig keeps process-wide state that only FcFini releases.
  ~Library() {
    ClearFaces();
    if (ft) FT_Done_FreeType(ft);
    if (fc) FcConfigDestroy(fc);
    FcFini();
  }
};

// Made on first use and destroyed at exit, which is where FcFini runs.
Library& lib() {
  static Library l;
  return l;
}

// 1638 units at em 16 with 2048 units per em is 12.8, rounded to 13.
int Scale(long units, int em, int upem) {
  return static_cast<int>(std::lround(static_cast<double>(units) * em / upem));
}

bool Bold(const LOGFONTW& lf) { return lf.lfWeight >= 600; }

// fontconfig's choice for a LOGFONTW: file and face index.
bool Match(const LOGFONTW& lf, std::string& file, int& index) {
  Library& l = lib();
  if (!l.fc) return false;
  // The family is left out when empty so that fontconfig's defaults choose; the alias rules act in
  // FcConfigSubstitute.
  FcPattern* pattern = FcPatternCreate();
  const std::string family = WideToUtf8(lf.lfFaceName);
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, Bold(lf) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(l.fc, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(l.fc, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (ok) file = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

// Recursive, so a text call holding it can call others that lock it again on the same thread.
std::recursive_mutex& TextLock() {
  static std::recursive_mutex m;
  return m;
}

FontFace::FontFace(FT_Face face, std::shared_ptr<const std::vector<std::uint8_t>> memory, std::string file,
                   const LOGFONTW& lf, bool synth_bold, bool synth_italic)
    : face_(face),
      memory_(std::move(memory)),
      file_(std::move(file)),
      lf_(lf),
      synth_bold_(synth_bold),
      synth_italic_(synth_italic) {
  const int upem = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
  // Uses the OS/2 win values when they sum above zero, else FreeType's ascender and descender; the
  // descender is negative, hence the sign.
  long win_ascent = os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinAscent : face_->ascender;
  long win_descent = os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinDescent : -face_->descender;
  if (win_ascent + win_descent <= 0) win_ascent = upem, win_descent = 0;
  if (lf.lfHeight < 0) {
    em_ = -lf.lfHeight;
  } else {
    // A cell of 20 with 2048 units per em and a win cell of 2400 units gives em 17.
    const int cell = lf.lfHeight > 0 ? lf.lfHeight : 16;
    em_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(cell) * upem / (win_ascent + win_descent))));
  }
  FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em_));
  ascent_ = Scale(win_ascent, em_, upem);
  descent_ = Scale(win_descent, em_, upem);
  // Ascent and descent are rounded separately and may sum to one off; this pins height() to
  // lfHeight.
  if (lf.lfHeight > 0) descent_ = lf.lfHeight - ascent_;  // the cell is exactly what was asked
  if (hhea) {
    const long line = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
    external_leading_ = std::max(0, Scale(line - win_ascent - win_descent, em_, upem));
  }
  ave_char_width_ = os2 && os2->xAvgCharWidth > 0 ? Scale(os2->xAvgCharWidth, em_, upem) : Advance(U'x');
  max_char_width_ = Scale(face_->bbox.xMax - face_->bbox.xMin, em_, upem);
  // Without an underline thickness the 1-pixel defaults stay; FreeType's underline position is
  // negative below the baseline, hence the negation.
  if (face_->underline_thickness > 0) {
    underline_offset_ = std::max(1, Scale(-face_->underline_position, em_, upem));
    underline_thickness_ = std::max(1, Scale(face_->underline_thickness, em_, upem));
  }
}

// memory_ is released after this body runs, so the bytes outlive FT_Done_Face.
FontFace::~FontFace() { FT_Done_Face(face_); }

std::string FontFace::family() const { return face_->family_name ? face_->family_name : ""; }

// The slot is marked or inserted before loading, so a character that fails to load or render stays
// cached as an empty glyph and is not retried.
const Glyph& FontFace::GlyphOf(char32_t c) {
  Glyph* slot_glyph = nullptr;
  if (c < 128) {
    if (ascii_ready_[c]) return ascii_[c];
    slot_glyph = &ascii_[c];
    ascii_ready_[c] = true;
  } else {
    // U+4E00 and U+4F00 share entry 0; the c check sends the other one to the map.
    Recent& recent = recent_[c % 256];
    if (recent.glyph && recent.c == c) return *recent.glyph;
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) {
      recent = Recent{c, &it->second};
      return it->second;
    }
    slot_glyph = &glyphs_[c];
  }
  Glyph& g = *slot_glyph;
  if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face_->glyph;
  // A synthesised bold character is one pixel wider, as in GDI.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (synth_bold_ ? 1 : 0);
  if (synth_bold_) FT_GlyphSlot_Embolden(slot);
  if (synth_italic_) FT_GlyphSlot_Oblique(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  // pixman needs rows padded to 4 bytes, so width 13 gives stride 16.
  g.stride = (g.width + 3) & ~3;
  if (g.width == 0 || g.height == 0) return g;
  g.coverage.assign(static_cast<std::size_t>(g.stride) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    std::memcpy(&g.coverage[static_cast<std::size_t>(y) * g.stride],
                bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, static_cast<std::size_t>(g.width));
  }
  // The mask uses coverage's storage in place, so coverage must not be resized while the mask
  // lives.
  g.mask.reset(pixman_image_create_bits(PIXMAN_a8, g.width, g.height,
                                        reinterpret_cast<std::uint32_t*>(g.coverage.data()), g.stride));
  return g;
}

int FontFace::Width(std::wstring_view text) {
  int w = 0;
  for (wchar_t c : text) w += Advance(static_cast<char32_t>(c));
  return w;
}

// Fields outside the key, such as width or charset, share the face made for the first such
// request, and logfont() returns that request's LOGFONTW.
FontFace* FaceFor(const LOGFONTW& lf) {
  Library& l = lib();
  if (!l.ft) return nullptr;
  // memcmp compares every byte, including whatever follows the face name's terminator.
  if (l.last_face && std::memcmp(&lf, &l.last_lf, sizeof lf) == 0) return l.last_face;
  const std::wstring name = ToLowerW(lf.lfFaceName);
  FaceKey key{name, lf.lfHeight, Bold(lf), lf.lfItalic != 0, lf.lfUnderline != 0, lf.lfStrikeOut != 0};
  auto it = l.faces.find(key);
  if (it != l.faces.end()) {
    l.last_lf = lf;
    l.last_face = it->second.get();
    return l.last_face;
  }

  FT_Face face = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> memory;
  std::string file;
  // Memory fonts win over installed ones, and the first one added wins among them.
  for (const MemoryFont& m : l.memory_fonts) {
    if (m.family != name) continue;
    if (FT_New_Memory_Face(l.ft, m.bytes->data(), static_cast<FT_Long>(m.bytes->size()), m.index, &face) == 0) {
      memory = m.bytes;
      file = "memory";
      break;
    }
  }
  int index = 0;
  if (!face && Match(lf, file, index)) {
    if (FT_New_Face(l.ft, file.c_str(), index, &face) != 0) face = nullptr;
  }
  // Nothing is cached on failure, so a later request tries again.
  if (!face) return nullptr;
  // What the face itself is decides what must be synthesised.
  const bool has_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  const bool has_italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // Only what the face lacks is synthesised: bold asked of a face that is already bold is not
  // emboldened again.
  auto made =
      std::make_unique<FontFace>(face, std::move(memory), file, lf, Bold(lf) && !has_bold, lf.lfItalic && !has_italic);
  FontFace* result = made.get();
  l.faces.emplace(key, std::move(made));
  l.last_lf = lf;
  l.last_face = result;
  return result;
}

FontFace* FaceOfDc(HDC hdc) {
  gdi::DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return nullptr;
  auto* font = gdi::Selected<gdi::FontObject>(*dc, gdi::ObjectKind::kFont);
  if (!font) font = gdi::LookupAs<gdi::FontObject>(gdi::StockObject(SYSTEM_FONT), gdi::ObjectKind::kFont);
  return font ? FaceFor(font->font) : nullptr;
}

// The bytes are copied into one shared buffer, so the caller may free data afterwards; the probe
// with index -1 only reads the face count.
int AddMemoryFont(const void* data, std::size_t size, const void* owner) {
  Library& l = lib();
  if (!l.ft || !data || size == 0) return 0;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(static_cast<const std::uint8_t*>(data),
                                                                 static_cast<const std::uint8_t*>(data) + size);
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(l.ft, bytes->data(), static_cast<FT_Long>(bytes->size()), -1, &probe) != 0) return 0;
  const long count = probe->num_faces;
  FT_Done_Face(probe);
  int added = 0;
  for (long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(l.ft, bytes->data(), static_cast<FT_Long>(bytes->size()), i, &face) != 0) continue;
    // Every family name the face carries (the English one and the localised
    // ones), as a LOGFONTW may name any of them.
    std::vector<std::wstring> names;
    if (face->family_name) names.push_back(ToLowerW(Utf8ToWide(face->family_name)));
    const FT_UInt n = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt k = 0; k < n; ++k) {
      FT_SfntName sn;
      if (FT_Get_Sfnt_Name(face, k, &sn) != 0 || sn.name_id != TT_NAME_ID_FONT_FAMILY) continue;
      // Microsoft-platform names are UTF-16 big-endian, so bytes 0x00 0x41 become U+0041.
      if (sn.platform_id != TT_PLATFORM_MICROSOFT) continue;
      std::u16string utf16;
      for (FT_UInt b = 0; b + 1 < sn.string_len; b += 2)
        utf16.push_back(static_cast<char16_t>(sn.string[b] << 8 | sn.string[b + 1]));
      names.push_back(ToLowerW(Utf16ToWide(utf16)));
    }
    FT_Done_Face(face);
    // Keeps one entry per distinct lower-case name.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::wstring& family : names) l.memory_fonts.push_back({owner, bytes, i, family});
    ++added;
  }
  l.ClearFaces();  // a name may now resolve to the new font
  return added;
}

// Faces opened from the owner's bytes go with ClearFaces; the buffer is freed once no entry or
// face holds it.
void RemoveMemoryFonts(const void* owner) {
  Library& l = lib();
  std::erase_if(l.memory_fonts, [owner](const MemoryFont& m) { return m.owner == owner; });
  l.ClearFaces();
}

}  // namespace os::text
