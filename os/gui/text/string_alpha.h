// Strings under the alpha rule: what the render engine draws and measures
// where its design calls GDI+ strings (layered windows and the GDI+ text
// switch). Glyphs composite premultiplied source-over with the colour at
// alpha 254 (the colour's own alpha is ignored), inside the DC's clip.
//
// Layout in the rectangle: lines break as DrawTextW's do (at line breaks,
// and with wrapping at blanks and around CJK characters; a width of 0 never
// wraps); each line is placed near (left), centre or far (right), the block
// of lines near (top), centre or far (bottom). With ellipsis trimming a line
// too wide for the rectangle, and the last whole line when more lines follow
// than fit its height, end in "…". Without no_clip nothing is drawn outside
// the rectangle.
#pragma once
#include <string_view>

#include "os/gui/raster/alpha_ops.h"

namespace os::gdi {

enum class StringAlign { kNear, kCenter, kFar };

struct StringFormat {
  bool ellipsis = false;  // trimming with the ellipsis character
  bool no_clip = false;
  bool no_wrap = false;
  StringAlign align = StringAlign::kNear;       // horizontal
  StringAlign line_align = StringAlign::kNear;  // vertical
};

struct SizeF {
  double width = 0;
  double height = 0;
};

bool DrawStringAlpha(HDC dc, std::wstring_view text, HFONT font, const RectF& layout, ARGB colour,
                     const StringFormat& format);
// The size of the laid-out text: the widest line by the lines shown.
SizeF MeasureStringAlpha(HDC dc, std::wstring_view text, HFONT font, const RectF& layout, const StringFormat& format);

}  // namespace os::gdi
