// Font objects, their metrics and memory fonts (see font_face.h for how a
// LOGFONTW becomes a face and how its metrics are made).
#pragma once
#include <cstddef>

#include "os/gui/raster/gdi_types.h"

namespace os {

struct TEXTMETRICW {
  LONG tmHeight = 0;  // ascent + descent
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;  // height - em
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 96;
  LONG tmDigitizedAspectY = 96;
  wchar_t tmFirstChar = 0x20;
  wchar_t tmLastChar = 0xFFFF;
  wchar_t tmDefaultChar = 0x1F;
  wchar_t tmBreakChar = 0x20;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

// abcA + abcB + abcC is the character's advance; abcB is the ink width (the
// whole advance for a character without ink).
struct ABC {
  int abcA = 0;
  UINT abcB = 0;
  int abcC = 0;
};

// A font object keeping the LOGFONTW; the face is chosen when it is used.
HFONT CreateFontIndirectW(const LOGFONTW* font);

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths);
// cx = the sum of the advances, cy = the font's height.
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);

// Offers every face of the font bytes (copied) to font matching under its
// family names, before the installed fonts; *count gets the number of faces.
// Null when the bytes are no font. The handle is an opaque token for
// RemoveFontMemResourceEx (not a kernel HANDLE).
void* AddFontMemResourceEx(const void* data, DWORD size, void* reserved, DWORD* count);
BOOL RemoveFontMemResourceEx(void* handle);

}  // namespace os
