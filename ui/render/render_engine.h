// The render engine: image loading and the 9-grid (render_image.cpp), the
// software alpha blend (alpha_blend_fallback.cpp), fills, lines, outlines,
// clips and plain text (render_primitives.cpp), marked-up text
// (render_html_text.cpp), colour adjustment (render_color_adjust.cpp),
// bitmaps of painted controls (render_capture.cpp). Calls that need fonts,
// images or the state of the window take the host they draw for (the
// "manager" argument: the window's paint manager). Stateless apart from
// the AlphaBlend and GradientFill entry points, looked up once per process.
// UI thread only, on the DCs it is given.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"
#include "ui/render/render_host.h"
#include "ui/render/resource_tables.h"

namespace DuiLib {

class CControlUI;

// An image name is a text or a numeric resource id.
struct ImageName {
  const wchar_t* text = nullptr;
  unsigned id = 0;
  ImageName(const wchar_t* name) : text(name) {}  // NOLINT
  explicit ImageName(unsigned resource_id) : id(resource_id) {}
};

// Decoded images wider or taller than this are refused (a 4-byte pixel
// count must also fit the DIB's 32-bit image size).
inline constexpr int kMaxImageSide = 16384;

class CRenderEngine {
 public:
  // Reads the bytes (resource of the type when given, else the skin zip or
  // the skin folder, then the name as a path), decodes and premultiplies
  // them; null when no bytes or the decode fails. There is one decoder (PNG,
  // JPEG, BMP, GIF and a few rarer formats): a picture it refuses is not
  // drawn, and the installer's log gets a line naming it and why.
  static ImageInfo* LoadDibImage(ImageName name, const wchar_t* type = nullptr, std::uint32_t mask = 0,
                                 os::HMODULE instance = nullptr);
  // There is no second image decoder here: the same as LoadDibImage.
  static ImageInfo* LoadImage(ImageName name, const wchar_t* type = nullptr, std::uint32_t mask = 0,
                              os::HMODULE instance = nullptr);
  // Decodes image bytes into a record; null for broken, empty or oversized
  // images, with *why (when given) saying which.
  static ImageInfo* DecodeImage(const unsigned char* data, std::size_t size, std::uint32_t mask,
                                const char** why = nullptr);
  static void FreeImage(ImageInfo* image, bool delete_record = true);

  static bool DrawImageString(os::HDC dc, IRenderHostUI* manager, const os::RECT& item, const os::RECT& paint,
                              const wchar_t* image, const wchar_t* modifier = nullptr, os::HMODULE instance = nullptr);
  static bool DrawImageInfo(os::HDC dc, IRenderHostUI* manager, const os::RECT& item, const os::RECT& paint,
                            const DrawInfo* info, os::HMODULE instance = nullptr);
  static bool DrawImageByName(os::HDC dc, IRenderHostUI* manager, const os::RECT& item, const os::RECT& paint,
                              const wchar_t* name, const wchar_t* type, os::RECT dest, os::RECT source,
                              const os::RECT& corner, std::uint32_t mask, std::uint8_t fade, unsigned rotate,
                              bool gdiplus, bool hole, bool tiled_x, bool tiled_y, os::HMODULE instance = nullptr);
  // The 9-grid: source part into dest, corner insets kept, the middle
  // stretched or tiled or (hole) left out; only pieces meeting the paint
  // rect are drawn.
  static void DrawImage(os::HDC dc, os::HBITMAP bitmap, const os::RECT& dest, const os::RECT& paint,
                        const os::RECT& source, const os::RECT& corner, bool alpha, std::uint8_t fade = 255,
                        bool hole = false, bool tiled_x = false, bool tiled_y = false);
  // Draws the source part into dest with a fade and a rotation (degrees,
  // about dest's centre).
  static void GdiplusDrawImage(os::HDC dc, os::HBITMAP bitmap, const os::RECT& dest, const os::RECT& source,
                               std::uint8_t fade, unsigned rotate);
  static bool AlignImageRect(const os::RECT& item, os::SIZE size, const wchar_t* align, const os::RECT& padding,
                             os::RECT* dest);
  // A 32-bit bottom-up DIB section.
  static os::HBITMAP CreateDib32(os::HDC dc, int width, int height, std::uint32_t** bits);
  // The control (or the host's root, up to the stop control), painted by
  // the host for rect (client coordinates), into a new 32-bit DIB of rect's
  // size, covered with the filter colour when its alpha is not 0. Null for
  // a null host, control or root, or an empty rect; the caller owns the DIB.
  static os::HBITMAP PaintControlToBitmap(IRenderHostUI* manager, CControlUI* control, const os::RECT& rect,
                                          std::uint32_t filter = 0);
  static os::HBITMAP PaintRootToBitmap(IRenderHostUI* manager, const os::RECT& rect, CControlUI* stop,
                                       std::uint32_t filter = 0);

  // Fills with the ARGB colour, source-over; nothing for alpha 0.
  static void DrawColor(os::HDC dc, const os::RECT& rect, std::uint32_t colour);
  static void DrawGradient(os::HDC dc, const os::RECT& rect, std::uint32_t first, std::uint32_t second, bool vertical,
                           int steps);
  static void DrawLine(os::HDC dc, const os::RECT& rect, int size, std::uint32_t colour, int style = 0);
  static void DrawRect(os::HDC dc, const os::RECT& rect, int size, std::uint32_t colour, int style = 0);
  static void DrawRoundRect(os::HDC dc, const os::RECT& rect, int size, int corner_width, int corner_height,
                            std::uint32_t colour, int style = 0);
  static void DrawRoundRectPath(os::HDC dc, int x, int y, int width, int height, int radius, int pen_width,
                                std::uint32_t pen_colour, bool fill = false, std::uint32_t fill_colour = 0,
                                int style = 0);
  // Plain text with the font of the id (the default font when unknown);
  // "&#xHHHH;" entities in the text are decoded first.
  static void DrawText(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text, std::uint32_t colour,
                       int font, unsigned style);
  // The alpha-rule string path (layered windows): colour at alpha 254;
  // DT_CALCRECT measures into rect.
  static void GdiplusDrawText(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                              std::uint32_t colour, int font, unsigned style);
  // Marked-up text: tags for bold, italic, underline, fonts, colours,
  // links, inline images, paragraphs, line breaks, raw text, selection and
  // positions. Draws, or with DT_CALCRECT measures into rect. links and
  // targets are the caller's link slots (either may be null): link_count
  // is their number on entry and the number of link rects filled on
  // return. The mouse inside a link rect of the previous paint draws the
  // links with that target in the hover colour.
  static void DrawHtmlText(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                           std::uint32_t colour, os::RECT* links, CUIString* targets, int& link_count, int font,
                           unsigned style);
  static void DrawTextOnColor(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                              std::uint32_t colour, int font, unsigned style, std::uint32_t background);
  static os::SIZE GetTextSize(os::HDC dc, IRenderHostUI* manager, const wchar_t* text, int font);

  // Turns the hue by (hue - 180) degrees and scales saturation and
  // lightness by saturation / 100 and lightness / 100, keeping the alpha
  // byte; 180, 100, 100 leaves the colour as it is.
  static std::uint32_t AdjustColor(std::uint32_t colour, short hue, short saturation, short lightness);
  // For an image that keeps its source pixels (loaded with HSL): writes the
  // adjusted source into the bitmap, or with use off (or the neutral
  // setting) the source itself. Premultiplied pixels are adjusted as the
  // straight colours they stand for.
  static void AdjustImage(bool use, ImageInfo* image, short hue, short saturation, short lightness);
};

// Colour (ARGB) to hue in degrees [0, 360), saturation and lightness in
// [0, 1], and back (the hue taken modulo 360, saturation and lightness
// clamped to [0, 1], the alpha byte of *colour kept).
void RGBToHSL(std::uint32_t colour, float* hue, float* saturation, float* lightness);
void HSLToRGB(std::uint32_t* colour, float hue, float saturation, float lightness);

// AlphaBlend done in software: premultiplied source-over with the constant
// alpha, used when the system's is not there.
os::BOOL AlphaBlendFallback(os::HDC dst, int x, int y, int width, int height, os::HDC src, int src_x, int src_y,
                            int src_width, int src_height, os::BLENDFUNCTION blend);

// The GDI colour (red and blue bytes swapped, alpha dropped) of an ARGB
// colour.
inline os::COLORREF ArgbToColorRef(std::uint32_t argb) {
  return os::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// A colour with red, green and blue all 0 gets blue 1.
std::uint32_t NudgePureBlack(std::uint32_t colour);

// Narrows a DC's clip to a rect (or a rounded rect) for the length of one
// control's paint, restoring the previous clip when it goes.
class CRenderClip {
 public:
  CRenderClip() = default;
  CRenderClip(const CRenderClip&) = delete;
  CRenderClip& operator=(const CRenderClip&) = delete;
  ~CRenderClip();
  static void GenerateClip(os::HDC dc, const os::RECT& rect, CRenderClip& clip);
  static void GenerateRoundClip(os::HDC dc, const os::RECT& rect, const os::RECT& item, int width, int height,
                                CRenderClip& clip);
  // Switch between the clip before Generate and the narrowed one.
  void SelectPreviousClip();
  void SelectOwnClip();

 private:
  os::RECT rcItem{};
  os::HDC hDC = nullptr;
  os::HRGN hRgn = nullptr;
  os::HRGN hOldRgn = nullptr;
};

}  // namespace DuiLib
