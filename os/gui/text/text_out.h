// GDI text: TextOutW and DrawTextW, drawn under the GDI rule (colour moves
// toward the DC's text colour by the glyph coverage, alpha becomes 0) with
// the font, text colour, background mode and colour selected into the DC,
// inside its clip.
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace os {

inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// The cell's top-left at (x, y); with OPAQUE background mode the cell
// (extent by font height) is first filled with the background colour.
BOOL TextOutW(HDC dc, int x, int y, const wchar_t* text, int count);

// Draws or measures (DT_CALCRECT) text in a rectangle, count -1 meaning up
// to the terminating NUL. The Windows rules:
// - "&x" underlines x and "&&" is one "&" unless DT_NOPREFIX;
// - lines end at line breaks unless DT_SINGLELINE; DT_WORDBREAK wraps at
//   blanks and around CJK characters, a word wider than the rectangle stays
//   whole unless DT_EDITCONTROL, which breaks it between characters;
// - DT_CENTER / DT_RIGHT place each line; DT_VCENTER / DT_BOTTOM place the
//   text only together with DT_SINGLELINE;
// - DT_END_ELLIPSIS ends each line that is too wide with "..." so that it
//   fits; DT_EDITCONTROL leaves out a last line that is only partly visible;
// - without DT_NOCLIP nothing is drawn outside the rectangle;
// - DT_CALCRECT draws nothing and sets rect's right to left + the widest
//   line and its bottom to top + the lines' height (no ellipsis applies).
// Returns the text's height, or with DT_VCENTER / DT_BOTTOM (single line)
// the offset from rect's top to the bottom of the text; 0 on failure.
int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);

}  // namespace os
