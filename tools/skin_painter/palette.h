// The skin's colours: white surfaces with a light blue tint, built around
// the link blue of the layouts' texts (#0080ff).
#pragma once
#include "tools/skin_painter/canvas.h"

namespace skin_painter::palette {

inline constexpr Colour kAccent = Rgb(0x0080FF);        // links, primary buttons, selected options
inline constexpr Colour kAccentHover = Rgb(0x339AFF);   // primary buttons under the mouse
inline constexpr Colour kAccentDeep = Rgb(0x0062E6);    // glyphs under the mouse, gradient ends
inline constexpr Colour kAccentSoft = Rgb(0xE6F2FF);    // tints, tag and hover fills
inline constexpr Colour kDisabled = Rgb(0xE6E9EE);      // disabled buttons (their text is #a9a9a9)
inline constexpr Colour kDisabledDeep = Rgb(0xCDD3DB);  // disabled buttons whose text may stay white
inline constexpr Colour kDisabledGlyph = Rgb(0xA9A9A9);
inline constexpr Colour kWhite = Rgb(0xFFFFFF);
inline constexpr Colour kInk = Rgb(0x1F2329);      // dark glyphs and headings
inline constexpr Colour kInkSoft = Rgb(0x5B6470);  // secondary text in pictures
inline constexpr Colour kGlyph = Rgb(0x7A828E);    // caption glyphs
inline constexpr Colour kLine = Rgb(0xD0D6DE);     // borders of plain buttons and rings
inline constexpr Colour kLineHover = Rgb(0xBAC3CF);
inline constexpr Colour kFieldFill = Rgb(0xF2F2F2);   // the install path field (its edit uses #f2f2f2 too)
inline constexpr Colour kTrack = Rgb(0xE3E9F0);       // progress track
inline constexpr Colour kHeaderTint = Rgb(0xE3F0FF);  // top of the window backgrounds

}  // namespace skin_painter::palette
