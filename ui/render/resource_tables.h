// The records behind the paint manager's resource tables: fonts, decoded
// images and parsed image-attribute strings, and the tables themselves (one
// per manager, one shared by the process).
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"
#include "os/gui/text/fonts.h"
#include "ui/base/ui_string.h"
#include "ui/base/ui_string_ptr_map.h"

namespace DuiLib {

class IRenderHostUI;

struct FontInfo {
  os::HFONT hFont = nullptr;  // owned
  CUIString sFontName;
  int iSize = 0;  // unscaled
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
  os::TEXTMETRICW tm{};  // tmHeight 0 until read from a DC
};

// One decoded image. The bitmap is a 32-bit top-down DIB section with
// premultiplied pixels.
struct ImageInfo {
  os::HBITMAP hBitmap = nullptr;  // owned
  // The bitmap's own pixels (not owned) when the image keeps a source copy
  // for colour adjustment; null otherwise.
  std::uint32_t* pBits = nullptr;
  std::uint32_t* pSrcBits = nullptr;  // owned copy kept for colour adjustment
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  bool bUseHSL = false;
  CUIString sResType;
  std::uint32_t dwMask = 0;
};

// An image-attribute string parsed: "file='a.png' dest='0,0,10,10' ...", or
// a bare image name.
struct DrawInfo {
  CUIString sDrawString;
  CUIString sDrawModify;
  CUIString sImageName;
  CUIString sResType;
  os::RECT rcDest{};
  os::RECT rcSource{};
  os::RECT rcCorner{};
  std::uint32_t dwMask = 0;
  std::uint8_t uFade = 255;
  unsigned uRotate = 0;
  bool bGdiplus = false;
  bool bHole = false;
  bool bTiledX = false;
  bool bTiledY = false;
  bool bHSL = false;
  os::SIZE szImage{};
  os::RECT rcPadding{};
  CUIString sAlign;

  // Parses image, then modifier. With a manager, rects are DPI-scaled and,
  // off 100 %, the image name gets "@<scale>" before its extension.
  void Parse(const wchar_t* image, const wchar_t* modifier, const IRenderHostUI* manager);
};

// Frees the font object and the record.
void DeleteFontInfo(FontInfo* info);

// Tables owned by a manager (or the process). Every map owns its records.
struct ResourceTables {
  std::uint32_t dwDefaultDisabledColor = 0;
  std::uint32_t dwDefaultFontColor = 0;
  std::uint32_t dwDefaultLinkFontColor = 0;
  std::uint32_t dwDefaultLinkHoverFontColor = 0;
  std::uint32_t dwDefaultSelectedBkColor = 0;
  FontInfo DefaultFontInfo;
  CUIStringPtrMap m_CustomFonts;
  CUIStringPtrMap m_ImageHash;
  CUIStringPtrMap m_AttrHash;
  CUIStringPtrMap m_StyleHash;
  CUIStringPtrMap m_DrawInfoHash;

  ResourceTables() = default;
  ResourceTables(const ResourceTables&) = delete;
  ResourceTables& operator=(const ResourceTables&) = delete;
  ~ResourceTables();

  void RemoveAllFonts();
  void RemoveAllImages();
  void RemoveAllDefaultAttributeLists();
  void RemoveAllStyles();
  void RemoveAllDrawInfos();
};

}  // namespace DuiLib
