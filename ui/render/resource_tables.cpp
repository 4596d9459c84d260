/*
 * Parses image-attribute strings into DrawInfo records and frees the records that ResourceTables
 * holds. Parse runs the same key='value' scanner over the image string and then the modifier, so a
 * key in the modifier overrides the same key in the image; rect values are scaled by the host's
 * DPI object. Each RemoveAll function frees every record in one map with the deleter for its type
 * and then empties the map. The destructor runs all of them and frees the default font.
 */
#include "ui/render/resource_tables.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "os/gui/raster/objects.h"
#include "ui/base/attribute_values.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"
#include "ui/render/render_host.h"

namespace DuiLib {
namespace {

// Spaces and control characters count as blank, but the null does not, so skipping blanks stops at
// the end of the string.
bool IsBlank(wchar_t c) { return c >= 1 && c <= 32; }

bool IsTrue(const CUIString& value) { return IsTrueValue(value.GetData()); }

void Apply(DrawInfo& info, const CUIString& key, const CUIString& value, const IRenderHostUI* manager) {
  const wchar_t* v = value.GetData();
  // Rects are DPI-scaled only when a manager is given; without one they stay as written.
  auto scaled = [&](const wchar_t* text) {
    os::RECT r = ParseRectValue(text);
    if (manager) manager->GetDPIObj()->ScaleRect(&r);
    return r;
  };
  if (key == L"file" || key == L"res") {
    info.sImageName = value;
  } else if (key == L"restype") {
    info.sResType = value;
  } else if (key == L"dest") {
    info.rcDest = scaled(v);
  } else if (key == L"source") {
    info.rcSource = scaled(v);
  } else if (key == L"corner") {
    info.rcCorner = scaled(v);
  } else if (key == L"mask") {
    info.dwMask = ParseColourValue(v, false);
  } else if (key == L"fade") {
    // The value is truncated to 8 bits, so fade='300' stores 44.
    info.uFade = static_cast<std::uint8_t>(std::wcstol(v, nullptr, 10));
  } else if (key == L"rotate") {
    info.uRotate = static_cast<unsigned>(std::wcstol(v, nullptr, 10));
    // Any rotate key sets bGdiplus, even rotate='0'; a later gdiplus='false' clears it again.
    info.bGdiplus = true;
  } else if (key == L"gdiplus") {
    info.bGdiplus = IsTrue(value);
  } else if (key == L"hole") {
    info.bHole = IsTrue(value);
  } else if (key == L"xtiled") {
    info.bTiledX = IsTrue(value);
  } else if (key == L"ytiled") {
    info.bTiledY = IsTrue(value);
  } else if (key == L"hsl") {
    info.bHSL = IsTrue(value);
  } else if (key == L"size") {
    info.szImage = ParseSizeValue(v);
  } else if (key == L"align") {
    info.sAlign = value;
  } else if (key == L"padding") {
    // Keys that match none of these branches are ignored.
    info.rcPadding = scaled(v);
  }
}

// key='value' items; anything malformed ends the string.
void ParseItems(DrawInfo& info, const wchar_t* text, const IRenderHostUI* manager) {
  // "file='a.png' dest='0,0,10,10'" applies file and then dest; a bare name such as "a.png" stops
  // at the missing "=", so nothing is applied and Parse's default image name stays.
  const wchar_t* p = text;
  while (p && *p) {
    while (IsBlank(*p)) ++p;
    const wchar_t* key_start = p;
    while (*p && *p != L'=' && !IsBlank(*p)) ++p;
    CUIString key(key_start, static_cast<int>(p - key_start));
    while (IsBlank(*p)) ++p;
    // Returning keeps every item already applied and drops the rest of the string.
    if (*p != L'=') return;
    ++p;
    while (IsBlank(*p)) ++p;
    if (*p != L'\'') return;
    ++p;
    const wchar_t* value_start = p;
    while (*p && *p != L'\'') ++p;
    if (*p != L'\'') return;
    CUIString value(value_start, static_cast<int>(p - value_start));
    ++p;
    // An empty value such as file='' is skipped, so it does not clear an earlier value.
    if (!value.IsEmpty()) Apply(info, key, value, manager);
    // Exactly one space must follow a value; any further blanks are skipped at the top of the
    // loop.
    if (*p != L' ') return;
    ++p;
  }
}

template <typename T, typename Free>
void FreeAll(CUIStringPtrMap& map, Free free) {
  for (int i = 0; i < map.GetSize(); ++i) {
    // Every non-null key's record is passed to the deleter for its type.
    if (const wchar_t* key = map.GetAt(i)) free(static_cast<T*>(map.Find(key, false)));
  }
  // Emptying the map afterwards leaves no pointers to freed records behind.
  map.RemoveAll();
}

}  // namespace

void DrawInfo::Parse(const wchar_t* image, const wchar_t* modifier, const IRenderHostUI* manager) {
  sDrawString = image;
  sDrawModify = modifier;
  // The whole image string is the default name, so a bare file name works without key='value'
  // items.
  sImageName = image;
  ParseItems(*this, image, manager);
  ParseItems(*this, modifier, manager);
  if (!manager) return;
  const int scale = manager->GetDPIObj()->GetScale();
  // At 100 % scale the name is left unchanged.
  if (scale == 100) return;
  // Only the extension's dot takes the suffix: folders may hold dots too.
  const int dot = sImageName.ReverseFind(L'.');
  const int slash = std::max(sImageName.ReverseFind(L'/'), sImageName.ReverseFind(L'\\'));
  if (dot < 0 || dot < slash) return;
  CUIString suffix;
  suffix.Format(L"@%d", scale);
  sImageName = sImageName.Left(dot) + suffix + sImageName.Mid(dot);
}

void DeleteFontInfo(FontInfo* info) {
  if (!info) return;
  if (info->hFont) os::DeleteObject(info->hFont);
  delete info;
}

ResourceTables::~ResourceTables() {
  RemoveAllFonts();
  RemoveAllImages();
  RemoveAllDefaultAttributeLists();
  RemoveAllStyles();
  RemoveAllDrawInfos();
  // The default font is held in no map, so it is freed on its own.
  if (DefaultFontInfo.hFont) os::DeleteObject(DefaultFontInfo.hFont);
}

void ResourceTables::RemoveAllFonts() { FreeAll<FontInfo>(m_CustomFonts, DeleteFontInfo); }
void ResourceTables::RemoveAllImages() {
  FreeAll<ImageInfo>(m_ImageHash, [](ImageInfo* image) { CRenderEngine::FreeImage(image, true); });
}
void ResourceTables::RemoveAllDefaultAttributeLists() {
  FreeAll<CUIString>(m_AttrHash, [](CUIString* text) { delete text; });
}
void ResourceTables::RemoveAllStyles() {
  FreeAll<CUIString>(m_StyleHash, [](CUIString* text) { delete text; });
}
void ResourceTables::RemoveAllDrawInfos() {
  FreeAll<DrawInfo>(m_DrawInfoHash, [](DrawInfo* info) { delete info; });
}

}  // namespace DuiLib
