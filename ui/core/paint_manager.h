// The paint manager: the process-wide resource settings (the program
// instance, the skin folder, where skin files come from and the skin zip
// held in memory) and each manager's resource tables (fonts, images,
// parsed image strings, styles, default attribute lists, default colours)
// with the process-wide shared tables behind them. Windows and painting are
// not part of this yet: the paint DC, the layered flag and the mouse
// position are plain members that the rendering reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/kernel/resources.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/resource_tables.h"
#include "ui/core/shadow.h"
#include "ui/core/ui_string.h"
#include "ui/core/unzip.h"

namespace DuiLib {

// Where skin files come from.
enum UILIB_RESOURCETYPE : std::int32_t {
  UILIB_FILE = 1,
  UILIB_ZIP = 2,
  UILIB_RESOURCE = 3,
  UILIB_ZIPRESOURCE = 4,  // a skin zip held in memory
};

// A manager and the shared tables are used on the UI thread only.
class CPaintManagerUI {
 public:
  // The first manager of the process fills the shared defaults.
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  CDpiScaler* GetDPIObj() { return &dpi_; }
  const CDpiScaler* GetDPIObj() const { return &dpi_; }
  // The window this manager paints, and its drop shadow.
  os::HWND GetPaintWindow() const { return paint_window_; }
  void SetPaintWindow(os::HWND hwnd) { paint_window_ = hwnd; }
  CShadowUI* GetShadow() { return &shadow_; }
  // The DC the window paints into; null until a window is attached.
  os::HDC GetPaintDC() const { return paint_dc_; }
  void SetPaintDC(os::HDC dc) { paint_dc_ = dc; }
  bool IsLayered() const { return layered_; }
  void SetLayered(bool layered) { layered_ = layered; }
  os::POINT GetMousePos() const { return mouse_pos_; }
  void SetMousePos(os::POINT pos) { mouse_pos_ = pos; }
  void SetForceUseSharedResources(bool force) { force_shared_ = force; }
  // Plain text goes through the alpha-rule string path when set (as it
  // does on layered windows).
  bool IsUseGdiplusText() const { return use_gdiplus_text_; }
  void SetUseGdiplusText(bool use) { use_gdiplus_text_ = use; }

  // Fonts: keyed by id; a negative or unknown id gives the default font.
  os::HFONT AddFont(int id, const wchar_t* face, int size, bool bold, bool underline, bool italic,
                    bool shared = false);
  void SetDefaultFont(const wchar_t* face, int size, bool bold, bool underline, bool italic, bool shared = false);
  os::HFONT GetFont(int id);
  os::HFONT FindFont(const wchar_t* face, int size, bool bold, bool underline, bool italic);
  FontInfo* GetFontInfo(int id);
  FontInfo* GetFontInfo(os::HFONT font);
  FontInfo* GetDefaultFontInfo();
  void RemoveAllFonts(bool shared = false);
  // Adds a font file from the skin (zip or folder, else the path) to the
  // process's fonts while this manager lives; a file not found still
  // records a null handle and reports true.
  bool ImportFontFile(const wchar_t* name);

  // Images: keyed by the name given; a failed load is not cached.
  ImageInfo* AddImage(const wchar_t* name, const wchar_t* type = nullptr, std::uint32_t mask = 0,
                      bool use_hsl = false, bool gdiplus = false, bool shared = false,
                      os::HMODULE instance = nullptr);
  ImageInfo* GetImage(const wchar_t* name);
  ImageInfo* GetImageEx(const wchar_t* name, const wchar_t* type = nullptr, std::uint32_t mask = 0,
                        bool use_hsl = false, bool gdiplus = false, os::HMODULE instance = nullptr);
  void RemoveAllImages(bool shared = false);

  // The parsed image string of (image, modifier), cached in this manager.
  DrawInfo* GetDrawInfo(const wchar_t* image, const wchar_t* modifier);
  void RemoveAllDrawInfos();

  void AddDefaultAttributeList(const wchar_t* control_name, const wchar_t* attributes, bool shared = false);
  const wchar_t* GetDefaultAttributeList(const wchar_t* control_name) const;
  void RemoveAllDefaultAttributeList(bool shared = false);
  // A style keeps its first text.
  void AddStyle(const wchar_t* name, const wchar_t* attributes, bool shared = false);
  const wchar_t* GetStyle(const wchar_t* name) const;
  void RemoveAllStyles(bool shared = false);

  std::uint32_t GetDefaultDisabledColor() const { return own_.dwDefaultDisabledColor; }
  std::uint32_t GetDefaultFontColor() const { return own_.dwDefaultFontColor; }
  std::uint32_t GetDefaultLinkFontColor() const { return own_.dwDefaultLinkFontColor; }
  std::uint32_t GetDefaultLinkHoverFontColor() const { return own_.dwDefaultLinkHoverFontColor; }
  std::uint32_t GetDefaultSelectedBkColor() const { return own_.dwDefaultSelectedBkColor; }
  // With shared, the own value follows only while it equals the shared one.
  void SetDefaultDisabledColor(std::uint32_t colour, bool shared = false);
  void SetDefaultFontColor(std::uint32_t colour, bool shared = false);
  void SetDefaultLinkFontColor(std::uint32_t colour, bool shared = false);
  void SetDefaultLinkHoverFontColor(std::uint32_t colour, bool shared = false);
  void SetDefaultSelectedBkColor(std::uint32_t colour, bool shared = false);

  static void SetInstance(os::HMODULE instance);
  static os::HMODULE GetInstance();
  // The folder of the program's module, with its final backslash; empty
  // when no instance is set.
  static CUIString GetInstancePath();
  // The skin folder; a backslash is appended unless it ends in one or in a
  // slash.
  static void SetResourcePath(const wchar_t* path);
  static const CUIString& GetResourcePath();
  static void SetResourceType(std::int32_t type);
  static std::int32_t GetResourceType();
  static void SetResourceInstance(os::HMODULE instance);
  // The separately set resource module, else the program instance.
  static os::HMODULE GetResourceInstance();
  // Copies the zip bytes once, names the zip "membuffer" and opens it for
  // the rest of the process; a second call while that name is set does
  // nothing.
  static void SetResourceZip(const void* data, std::size_t size, const wchar_t* password = nullptr);
  static const CUIString& GetResourceZip();
  // The open skin zip; null until SetResourceZip or when its bytes are not
  // a zip. Skin loaders use it in turn on the UI thread.
  static ZipHandle* GetResourceZipHandle();
  static const CUIString& GetResourceZipPassword();
  static bool IsCachedResourceZip();
  static const std::vector<unsigned char>& GetResourceZipBuffer();
  // The process-wide colour adjustment (hue 180, saturation 100, lightness
  // 100: neutral); returns whether it is on, which it never is here.
  static bool GetHSL(short* hue, short* saturation, short* lightness);

 private:
  static ResourceTables& Shared();
  ResourceTables& TableFor(bool shared) { return shared || force_shared_ ? Shared() : own_; }
  // Reads the metrics of a record not yet measured, when a paint DC exists.
  void FillMetrics(FontInfo* info);
  void SetColour(std::uint32_t ResourceTables::*field, std::uint32_t colour, bool shared);

  ResourceTables own_;
  CDpiScaler dpi_;
  os::HDC paint_dc_ = nullptr;
  os::HWND paint_window_ = nullptr;
  CShadowUI shadow_;
  std::vector<void*> font_memory_;  // AddFontMemResourceEx handles, removed with the manager
  bool layered_ = false;
  bool force_shared_ = false;
  bool use_gdiplus_text_ = false;
  os::POINT mouse_pos_{-1, -1};
};

}  // namespace DuiLib
