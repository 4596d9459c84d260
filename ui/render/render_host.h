// What the render engine draws with, asked of the window it draws for: the
// window's fonts, images and parsed image strings, its DPI scaler and the
// state of its painting. The paint manager is the host of every window's
// drawing; the engine keeps no host between calls.
//
// Threads: UI thread only, as the host.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"

namespace DuiLib {

class CControlUI;
class CDpiScaler;
struct DrawInfo;
struct FontInfo;
struct ImageInfo;

class IRenderHostUI {
 public:
  virtual ~IRenderHostUI() = default;

  // Fonts: keyed by id; a negative or unknown id gives the default font.
  virtual os::HFONT GetFont(int id) = 0;
  virtual FontInfo* GetFontInfo(int id) = 0;
  virtual FontInfo* GetFontInfo(os::HFONT font) = 0;
  virtual FontInfo* GetDefaultFontInfo() = 0;
  // A font of the host's tables with this description, or null.
  virtual os::HFONT FindFont(const wchar_t* face, int size, bool bold, bool underline, bool italic) = 0;
  // Makes the font and keeps it under the id (the host's own tables, or
  // the shared ones); null when it cannot be made.
  virtual os::HFONT AddFont(int id, const wchar_t* face, int size, bool bold, bool underline, bool italic,
                            bool shared = false) = 0;
  // The image of the name, loaded on first use and kept; null when it
  // cannot be loaded.
  virtual ImageInfo* GetImageEx(const wchar_t* name, const wchar_t* type = nullptr, std::uint32_t mask = 0,
                                bool use_hsl = false, bool gdiplus = false, os::HMODULE instance = nullptr) = 0;
  // The parsed image string of (image, modifier), kept by the host.
  virtual DrawInfo* GetDrawInfo(const wchar_t* image, const wchar_t* modifier) = 0;
  virtual const CDpiScaler* GetDPIObj() const = 0;
  // The colours of links and of the background of selected marked-up text.
  virtual std::uint32_t GetDefaultLinkFontColor() const = 0;
  virtual std::uint32_t GetDefaultLinkHoverFontColor() const = 0;
  virtual std::uint32_t GetDefaultSelectedBkColor() const = 0;
  // The window is layered: images keep their alpha and text takes the
  // alpha-rule string path.
  virtual bool IsLayered() const = 0;
  // Plain text takes the alpha-rule string path.
  virtual bool IsUseGdiplusText() const = 0;
  // The client point of the last mouse message; links under it are hot.
  virtual os::POINT GetMousePos() const = 0;

  // The window's DC, which bitmaps of painted controls are made
  // compatible with; null until a window is attached.
  virtual os::HDC GetPaintDC() const = 0;
  // The root of the host's control tree; null before one is attached.
  virtual CControlUI* GetRoot() const = 0;
  // Paints a control of the host's tree for the rect, up to the stop
  // control (null: all of it).
  virtual void PaintControl(CControlUI* control, os::HDC dc, const os::RECT& rect, CControlUI* stop) = 0;
};

}  // namespace DuiLib
