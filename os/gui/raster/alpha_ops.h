// The alpha-rule operations: what the render engine draws where its design
// calls GDI+ (fills, outlines, anti-aliased rounded paths, images with a
// fade or a rotation). Every one composites premultiplied source-over
// (d = s + d * (255 - s.a) / 255) inside the DC's clip, as AlphaBlend does.
//
// Colours are ARGB values (alpha in the top byte, not premultiplied); they
// are premultiplied here. Coordinates are pixel edges: pixel (x, y) covers
// the square x..x+1, y..y+1.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"

namespace os::gdi {

using ARGB = std::uint32_t;

// Dash styles, numbered as the GDI pen styles; dash and gap lengths are
// multiples of the pen width: dash 3,1; dot 1,1; dash-dot 3,1,1,1;
// dash-dot-dot 3,1,1,1,1,1.
enum DashStyle : int { kDashSolid = 0, kDashDash = 1, kDashDot = 2, kDashDashDot = 3, kDashDashDotDot = 4 };

struct RectF {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Fills the rectangle with the colour; nothing when its alpha is 0.
bool FillAlpha(HDC dc, const RECT& rect, ARGB colour);

// An outline of pen_width pixels lying inside the pixel box from (x, y) to
// (x + w, y + h) inclusive (so a rect of w + 1 by h + 1 pixels), without
// anti-aliasing, dashed by style.
bool InsetRectAlpha(HDC dc, int x, int y, int w, int h, int pen_width, ARGB colour, int dash_style);

// A rounded rectangle path, anti-aliased: straight sides between corner arcs
// of the radius, stroked centred on the path through the pixel centres of
// its corner box (x, y) .. (x + w, y + h) with the pen, then, when fill is
// set, filled with fill_colour (the pen colour when fill_colour's alpha is
// 0).
bool RoundRectPathAlpha(HDC dc, double x, double y, double w, double h, double radius, double pen_width,
                        ARGB pen_colour, bool fill, ARGB fill_colour, int dash_style);

// A straight line, anti-aliased, from (x0, y0) to (x1, y1) given as pixel
// centres (pixel (x, y) has its centre at x, y here, as on the platform's
// drawing API), stroked with the pen width; round caps add a half circle of
// the pen at each end, else the line ends flat at its end points. False
// for a coordinate or width ten million pixels or more away, or not a number.
bool LineAlpha(HDC dc, double x0, double y0, double x1, double y1, double pen_width, ARGB colour, bool round_caps);

enum class Sampling { kBilinear, kBicubic };

struct ImageDraw {
  RectF dest;               // where the source rectangle goes
  RECT source;              // part of the image, inside it
  std::uint8_t fade = 255;  // colour-matrix fade: every channel times fade / 255
  double rotation = 0;      // degrees, clockwise on screen, about the pivot
  double pivot_x = 0;
  double pivot_y = 0;
  Sampling sampling = Sampling::kBicubic;
};

// Draws part of a 32-bit premultiplied bitmap; outside the source rectangle
// counts as transparent (edges blend with it). False for a bad handle or a
// source rectangle that leaves the image.
bool DrawImageAlpha(HDC dc, HBITMAP image, const ImageDraw& draw);

}  // namespace os::gdi
