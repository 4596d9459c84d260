/*
 * Keeps each manager's fonts, images, parsed image strings, styles, default attribute lists and
 * default colours in its own tables, with one process-wide table set behind them. Lookups try the
 * own table first, then the shared one, and fonts fall back to the default font. Writes go to the
 * table that TableFor picks, so force_shared_ sends every write to the shared set. The first
 * manager built fills the shared defaults from the stock GUI font. Font metrics are read lazily,
 * only once a paint DC exists.
 */
#include "ui/core/paint_manager.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/fonts.h"
#include "os/gui/window/window_api.h"
#include "ui/base/skin_file.h"
#include "ui/core/control.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

bool CPaintManagerUI::GetHSL(short* hue, short* saturation, short* lightness) {
  // The colour adjustment of images and of controls with "colorhsl":
  // neutral and off; nothing in the installer turns it on.
  if (hue) *hue = 180;
  if (saturation) *saturation = 100;
  if (lightness) *lightness = 100;
  return false;
}

std::vector<CPaintManagerUI::PluginCreateControl>& CPaintManagerUI::GetPlugins() {
  // Allocated and never deleted, so the list stays valid even for code that runs during static
  // destruction at exit.
  static auto* plugins = new std::vector<PluginCreateControl>();
  return *plugins;
}

}  // namespace DuiLib

// ---- Each manager's resource tables ---------------------------------------

namespace DuiLib {
namespace {

// The stock GUI font's description, the start of every font made here.
os::LOGFONTW StockFont() {
  // Zero-filled first, so every field stays zero if GetObjectW writes nothing.
  os::LOGFONTW lf{};
  os::GetObjectW(os::GetStockObject(os::DEFAULT_GUI_FONT), sizeof(lf), &lf);
  return lf;
}

void CopyFace(os::LOGFONTW& lf, const wchar_t* face) {
  // A null or empty face leaves the stock face in place.
  if (!face || !*face) return;
  // The field keeps its terminator: a longer name is cut to 31 characters.
  std::size_t n = std::wcslen(face);
  // For example, a 40-character name copies 31 characters and puts the terminator at index 31.
  if (n >= os::LF_FACESIZE) n = os::LF_FACESIZE - 1;
  std::wmemcpy(lf.lfFaceName, face, n);
  lf.lfFaceName[n] = L'\0';
}

// The stock font with the skin's face, scaled size and styles.
os::HFONT MakeFontFrom(const CDpiScaler& dpi, const wchar_t* face, int size, bool bold, bool underline, bool italic,
                       os::LOGFONTW* out) {
  os::LOGFONTW& lf = *out;
  // The result is also written through out, so the caller can read back the face name that was
  // actually stored.
  lf = StockFont();
  CopyFace(lf, face);
  lf.lfCharSet = os::DEFAULT_CHARSET;
  // Negated so that GDI matches the character height rather than the cell height; the size is
  // scaled here, but callers record the unscaled size.
  lf.lfHeight = -dpi.Scale(size);
  if (bold) lf.lfWeight = os::FW_BOLD;
  if (underline) lf.lfUnderline = 1;
  if (italic) lf.lfItalic = 1;
  return os::CreateFontIndirectW(&lf);
}

// The id in decimal, as "%d" writes it (without formatting: fonts are asked
// for on every text draw).
CUIString FontKey(int id) {
  // Digits are written backwards from the end of the buffer; 16 slots hold the longest int,
  // "-2147483648", with its terminator.
  wchar_t digits[16];
  wchar_t* p = digits + 15;
  *p = L'\0';
  // The negation is done in unsigned so INT_MIN does not overflow. For example, id -45 gives v =
  // 45, then the digits '5' and '4', then '-', which yields "-45".
  unsigned v = id < 0 ? 0u - static_cast<unsigned>(id) : static_cast<unsigned>(id);
  do {
    *--p = static_cast<wchar_t>(L'0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (id < 0) *--p = L'-';
  return CUIString(p);
}

// Image and modifier joined with a character no skin text holds, so two
// different pairs never share a cached entry.
CUIString DrawInfoKey(const wchar_t* image, const wchar_t* modifier) {
  // A null image counts as empty. For example, ("a.png", "x") gives "a.png\x1Fx", and ("a.png",
  // null) gives plain "a.png".
  CUIString key(image ? image : L"");
  if (modifier && *modifier) {
    key += L'\x1F';
    key += modifier;
  }
  return key;
}

}  // namespace

ResourceTables& CPaintManagerUI::Shared() {
  // Lives for the process: fonts and images outlast every window.
  static ResourceTables* shared = new ResourceTables;
  return *shared;
}

CPaintManagerUI::CPaintManagerUI() {
  ResourceTables& shared = Shared();
  // An empty default font name marks the shared tables as not yet filled, so only the first
  // manager runs this block.
  if (shared.DefaultFontInfo.sFontName.IsEmpty()) {
    shared.dwDefaultDisabledColor = 0xFFA7A6AA;
    shared.dwDefaultFontColor = 0xFF000000;
    shared.dwDefaultLinkFontColor = 0xFF0000FF;
    shared.dwDefaultLinkHoverFontColor = 0xFFD3215F;
    shared.dwDefaultSelectedBkColor = 0xFFBAE4FF;
    os::LOGFONTW lf = StockFont();
    lf.lfCharSet = os::DEFAULT_CHARSET;
    shared.DefaultFontInfo.hFont = os::CreateFontIndirectW(&lf);
    shared.DefaultFontInfo.sFontName = lf.lfFaceName;
    shared.DefaultFontInfo.iSize = -lf.lfHeight;
    shared.DefaultFontInfo.bBold = lf.lfWeight >= os::FW_BOLD;
    shared.DefaultFontInfo.bUnderline = lf.lfUnderline == 1;
    shared.DefaultFontInfo.bItalic = lf.lfItalic == 1;
  }
  // The own colours start equal to the shared ones, so that SetColour can tell an untouched own
  // value from one this manager has overridden.
  own_.dwDefaultDisabledColor = shared.dwDefaultDisabledColor;
  own_.dwDefaultFontColor = shared.dwDefaultFontColor;
  own_.dwDefaultLinkFontColor = shared.dwDefaultLinkFontColor;
  own_.dwDefaultLinkHoverFontColor = shared.dwDefaultLinkHoverFontColor;
  own_.dwDefaultSelectedBkColor = shared.dwDefaultSelectedBkColor;
}

CPaintManagerUI::~CPaintManagerUI() {
  // Queued clean-ups and notifications are freed before the tree, and the name map is emptied
  // before the root is deleted.
  for (int i = 0; i < delayed_cleanup_.GetSize(); ++i) delete static_cast<CControlUI*>(delayed_cleanup_[i]);
  delayed_cleanup_.Empty();
  for (int i = 0; i < async_notify_.GetSize(); ++i) delete static_cast<UiNotifyMessage*>(async_notify_[i]);
  async_notify_.Empty();
  name_map_.RemoveAll();
  CControlUI* root = root_;
  // root_ is cleared before the delete, so anything that asks for the root while the tree is being
  // torn down gets null.
  root_ = nullptr;
  delete root;  // its controls forget themselves here while the tables live
  RemoveAllTimers();
  RemoveAllOptionGroups();
  if (tooltip_window_ && os::IsWindow(tooltip_window_)) os::DestroyWindow(tooltip_window_);
  FreeOffscreen();
  // The DC is released only for a manager that joined the list, since SetPaintDC alone does not
  // take a DC.
  if (paint_dc_ && in_manager_list_) os::ReleaseDC(paint_window_, paint_dc_);
  if (in_manager_list_) {
    const int index = Managers().Find(this);
    if (index >= 0) Managers().Remove(index);
  }
  // Null entries, left by imports whose file could not be read, are skipped.
  for (void* handle : font_memory_) {
    if (handle) os::RemoveFontMemResourceEx(handle);
  }
  if (drag_bitmap_) os::DeleteObject(drag_bitmap_);
}

bool CPaintManagerUI::ImportFontFile(const wchar_t* name) {
  void* handle = nullptr;
  if (const std::optional<SkinBytes> bytes = ReadSkinFile(name)) {
    os::DWORD count = 0;
    handle = os::AddFontMemResourceEx(bytes->data(), static_cast<os::DWORD>(bytes->size()), nullptr, &count);
  }
  // One entry is recorded per call whether or not the file was read, so font_memory_ grows with
  // every import.
  font_memory_.push_back(handle);
  return true;
}

void CPaintManagerUI::FillMetrics(FontInfo* info) {
  // A zero tmHeight marks a record that has not been measured; without a paint DC it stays
  // unmeasured and is tried again on the next lookup.
  if (!info || info->tm.tmHeight != 0 || !paint_dc_) return;
  os::HGDIOBJ old = os::SelectObject(paint_dc_, info->hFont);
  os::GetTextMetricsW(paint_dc_, &info->tm);
  // The previous object is selected back, so the DC keeps the font it had before.
  os::SelectObject(paint_dc_, old);
}

os::HFONT CPaintManagerUI::AddFont(int id, const wchar_t* face, int size, bool bold, bool underline, bool italic,
                                   bool shared) {
  os::LOGFONTW lf{};
  // The HFONT gets the scaled height, while iSize keeps the unscaled size that was passed in.
  os::HFONT font = MakeFontFrom(dpi_, face, size, bold, underline, italic, &lf);
  if (!font) return nullptr;
  auto* info = new FontInfo;
  info->hFont = font;
  info->sFontName = lf.lfFaceName;
  info->iSize = size;
  info->bBold = bold;
  info->bUnderline = underline;
  info->bItalic = italic;
  FillMetrics(info);
  CUIStringPtrMap& fonts = TableFor(shared).m_CustomFonts;
  const CUIString key = FontKey(id);
  // Re-adding an id frees the old record first, so the id maps to the newest font.
  if (auto* old = static_cast<FontInfo*>(fonts.Find(key.GetData()))) {
    DeleteFontInfo(old);
    fonts.Remove(key.GetData());
  }
  // If the insert fails, the new record is freed and null is returned, so nothing is left
  // half-added.
  if (!fonts.Insert(key.GetData(), info)) {
    DeleteFontInfo(info);
    return nullptr;
  }
  return font;
}

void CPaintManagerUI::SetDefaultFont(const wchar_t* face, int size, bool bold, bool underline, bool italic,
                                     bool shared) {
  os::LOGFONTW lf{};
  os::HFONT font = MakeFontFrom(dpi_, face, size, bold, underline, italic, &lf);
  if (!font) return;
  FontInfo& target = TableFor(shared).DefaultFontInfo;
  if (target.hFont) os::DeleteObject(target.hFont);
  target.hFont = font;
  target.sFontName = lf.lfFaceName;
  target.iSize = size;
  target.bBold = bold;
  target.bUnderline = underline;
  target.bItalic = italic;
  // Clearing the metrics makes FillMetrics measure the new font instead of keeping the old font's
  // numbers.
  target.tm = os::TEXTMETRICW{};
  FillMetrics(&target);
}

FontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  // The constructor leaves the own default font empty, so this uses the shared one until
  // SetDefaultFont is called without shared.
  FontInfo* info = own_.DefaultFontInfo.sFontName.IsEmpty() ? &Shared().DefaultFontInfo : &own_.DefaultFontInfo;
  FillMetrics(info);
  return info;
}

FontInfo* CPaintManagerUI::GetFontInfo(int id) {
  if (id < 0) return GetDefaultFontInfo();
  const CUIString key = FontKey(id);
  // For example, with id 3 only in the shared table, key "3" misses the own table and is found in
  // the shared one; an id found in neither table gives the default font.
  auto* info = static_cast<FontInfo*>(own_.m_CustomFonts.Find(key.GetData()));
  if (!info) info = static_cast<FontInfo*>(Shared().m_CustomFonts.Find(key.GetData()));
  if (!info) return GetDefaultFontInfo();
  FillMetrics(info);
  return info;
}

os::HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->hFont; }

FontInfo* CPaintManagerUI::GetFontInfo(os::HFONT font) {
  // A linear scan by handle over both tables, own first; a handle that is not found gives the
  // default font, not null.
  for (CUIStringPtrMap* map : {&own_.m_CustomFonts, &Shared().m_CustomFonts}) {
    for (int i = 0; i < map->GetSize(); ++i) {
      auto* info = static_cast<FontInfo*>(map->Find(map->GetAt(i), false));
      if (info && info->hFont == font) {
        FillMetrics(info);
        return info;
      }
    }
  }
  return GetDefaultFontInfo();
}

os::HFONT CPaintManagerUI::FindFont(const wchar_t* face, int size, bool bold, bool underline, bool italic) {
  for (CUIStringPtrMap* map : {&own_.m_CustomFonts, &Shared().m_CustomFonts}) {
    for (int i = 0; i < map->GetSize(); ++i) {
      auto* info = static_cast<FontInfo*>(map->Find(map->GetAt(i), false));
      // Only an exact match on every attribute counts, and a null face matches only an empty name.
      // Unlike GetFont, a miss here returns null.
      if (info && info->sFontName == (face ? face : L"") && info->iSize == size && info->bBold == bold &&
          info->bUnderline == underline && info->bItalic == italic) {
        return info->hFont;
      }
    }
  }
  return nullptr;
}

void CPaintManagerUI::RemoveAllFonts(bool shared) { (shared ? Shared() : own_).RemoveAllFonts(); }

ImageInfo* CPaintManagerUI::AddImage(const wchar_t* name, const wchar_t* type, std::uint32_t mask, bool use_hsl,
                                     bool gdiplus, bool shared, os::HMODULE instance) {
  if (!name || !*name) return nullptr;
  auto load = [&](ImageName what) {
    return gdiplus ? CRenderEngine::LoadImage(what, type, mask, instance)
                   : CRenderEngine::LoadDibImage(what, type, mask, instance);
  };
  ImageInfo* image = nullptr;
  if (type && *type) {
    // With a type, the name is a numeric resource id: "130" loads id 130, while "abc" fails at
    // once.
    if (!std::iswdigit(name[0])) return nullptr;
    image = load(ImageName(static_cast<unsigned>(std::wcstoul(name, nullptr, 10))));
  } else {
    image = load(ImageName(name));
    const CUIString text(name);
    const int at = text.ReverseFind(L'@');
    const int dot = text.ReverseFind(L'.');
    if (!image && at >= 0 && dot >= 0) {
      const CUIString plain = text.Left(at) + text.Mid(dot);
      image = load(ImageName(plain.GetData()));
    }
  }
  if (!image) return nullptr;
  image->bUseHSL = use_hsl;
  if (type) image->sResType = type;
  image->dwMask = mask;
  if (use_hsl && image->hBitmap) {
    os::BITMAP bm{};
    os::GetObjectW(image->hBitmap, sizeof(bm), &bm);
    // nX times nY 32-bit pixels; pSrcBits keeps the untouched source pixels, while pBits points at
    // the bitmap's live bits.
    const std::size_t count = static_cast<std::size_t>(image->nX) * static_cast<std::size_t>(image->nY);
    image->pBits = static_cast<std::uint32_t*>(bm.bmBits);
    image->pSrcBits = new std::uint32_t[count];
    std::memcpy(image->pSrcBits, bm.bmBits, count * 4);
  }
  CUIStringPtrMap& images = TableFor(shared).m_ImageHash;
  // An existing entry under the same name is freed and replaced.
  if (auto* old = static_cast<ImageInfo*>(images.Find(name))) {
    CRenderEngine::FreeImage(old, true);
    images.Remove(name);
  }
  if (!images.Insert(name, image)) {
    CRenderEngine::FreeImage(image, true);
    return nullptr;
  }
  return image;
}

ImageInfo* CPaintManagerUI::GetImage(const wchar_t* name) {
  if (!name) return nullptr;
  auto* image = static_cast<ImageInfo*>(own_.m_ImageHash.Find(name));
  return image ? image : static_cast<ImageInfo*>(Shared().m_ImageHash.Find(name));
}

ImageInfo* CPaintManagerUI::GetImageEx(const wchar_t* name, const wchar_t* type, std::uint32_t mask, bool use_hsl,
                                       bool gdiplus, os::HMODULE instance) {
  if (ImageInfo* image = GetImage(name)) return image;
  // A miss loads into the own table, unless force_shared_ makes TableFor pick the shared one.
  return AddImage(name, type, mask, use_hsl, gdiplus, false, instance);
}

void CPaintManagerUI::RemoveAllImages(bool shared) { (shared ? Shared() : own_).RemoveAllImages(); }

DrawInfo* CPaintManagerUI::GetDrawInfo(const wchar_t* image, const wchar_t* modifier) {
  // Without a modifier the key is the image text itself.
  if (image && *image && (!modifier || !*modifier)) {
    if (auto* info = static_cast<DrawInfo*>(own_.m_DrawInfoHash.Find(image))) return info;
  }
  const CUIString key = DrawInfoKey(image, modifier);
  if (auto* info = static_cast<DrawInfo*>(own_.m_DrawInfoHash.Find(key.GetData()))) return info;
  // When both image and modifier are null or empty, the key is empty and nothing is parsed or
  // cached.
  if (key.IsEmpty()) return nullptr;
  auto* info = new DrawInfo;
  // The draw info is parsed against this manager and cached only in this manager's own table,
  // never in the shared one.
  info->Parse(image, modifier, this);
  own_.m_DrawInfoHash.Insert(key.GetData(), info);
  return info;
}

void CPaintManagerUI::RemoveAllDrawInfos() { own_.RemoveAllDrawInfos(); }

void CPaintManagerUI::AddDefaultAttributeList(const wchar_t* control_name, const wchar_t* attributes, bool shared) {
  CUIStringPtrMap& map = TableFor(shared).m_AttrHash;
  // Unlike AddStyle, there is no existence check: Set stores the new text, and the pointer Set
  // returns is deleted here.
  delete static_cast<CUIString*>(map.Set(control_name, new CUIString(attributes)));
}

const wchar_t* CPaintManagerUI::GetDefaultAttributeList(const wchar_t* control_name) const {
  auto* text = static_cast<CUIString*>(own_.m_AttrHash.Find(control_name));
  if (!text) text = static_cast<CUIString*>(Shared().m_AttrHash.Find(control_name));
  return text ? text->GetData() : nullptr;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList(bool shared) {
  (shared ? Shared() : own_).RemoveAllDefaultAttributeLists();
}

void CPaintManagerUI::AddStyle(const wchar_t* name, const wchar_t* attributes, bool shared) {
  CUIStringPtrMap& map = TableFor(shared).m_StyleHash;
  // An existing name is left as it is, so the first text stays.
  if (map.Find(name)) return;
  map.Insert(name, new CUIString(attributes));
}

const wchar_t* CPaintManagerUI::GetStyle(const wchar_t* name) const {
  auto* text = static_cast<CUIString*>(own_.m_StyleHash.Find(name));
  if (!text) text = static_cast<CUIString*>(Shared().m_StyleHash.Find(name));
  return text ? text->GetData() : nullptr;
}

void CPaintManagerUI::RemoveAllStyles(bool shared) { (shared ? Shared() : own_).RemoveAllStyles(); }

void CPaintManagerUI::SetColour(std::uint32_t ResourceTables::*field, std::uint32_t colour, bool shared) {
  // Shared writes ignore force_shared_. For example, if own and shared are both black,
  // SetDefaultFontColor(red, true) turns both red; if own was blue, only the shared value becomes
  // red. Other live managers keep the copies they made at construction.
  if (shared) {
    if (own_.*field == Shared().*field) own_.*field = colour;
    Shared().*field = colour;
  } else {
    own_.*field = colour;
  }
}

void CPaintManagerUI::SetDefaultDisabledColor(std::uint32_t c, bool shared) {
  SetColour(&ResourceTables::dwDefaultDisabledColor, c, shared);
}
void CPaintManagerUI::SetDefaultFontColor(std::uint32_t c, bool shared) {
  SetColour(&ResourceTables::dwDefaultFontColor, c, shared);
}
void CPaintManagerUI::SetDefaultLinkFontColor(std::uint32_t c, bool shared) {
  SetColour(&ResourceTables::dwDefaultLinkFontColor, c, shared);
}
void CPaintManagerUI::SetDefaultLinkHoverFontColor(std::uint32_t c, bool shared) {
  SetColour(&ResourceTables::dwDefaultLinkHoverFontColor, c, shared);
}
void CPaintManagerUI::SetDefaultSelectedBkColor(std::uint32_t c, bool shared) {
  SetColour(&ResourceTables::dwDefaultSelectedBkColor, c, shared);
}

}  // namespace DuiLib
