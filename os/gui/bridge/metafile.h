// Enhanced metafiles, as far as a drag's data and a drop use them: one is
// recorded through a DC, closed, copied, asked for its header, played into
// a DC and deleted. GetDeviceCaps gives the screen's size and resolution
// that turn a metafile's frame (0.01 mm units) into pixels.
//
// How the emulation differs from the platform and how it closes the gap: a
// metafile on Windows keeps the drawing commands and replays them; here it
// keeps the picture they drew. Its DC is a memory DC over a 32-bit canvas
// the size of the frame (converted to pixels at 96 DPI) or, without a
// frame, of the screen; what the drawing touched (the pixels that no
// longer hold the canvas's start value) gives the bounds, and without a
// frame the frame is the bounds converted to 0.01 mm. Playing stretches the
// frame's part of the canvas onto the rectangle with the GDI blit rule.
// Only memory metafiles exist (a file name fails with ERROR_NOT_SUPPORTED).
//
// Threads: any thread, one thread per metafile or recording DC at a time.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"

namespace os {

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

inline constexpr int HORZSIZE = 4;  // screen width in millimetres
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;  // screen width in pixels
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// The values above for any DC (the screen's, at 96 DPI); 0 for others.
int GetDeviceCaps(HDC dc, int index);

struct RECTL {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The header fields a reader of this program uses.
struct ENHMETAHEADER {
  DWORD iType = 1;  // EMR_HEADER
  DWORD nSize = sizeof(ENHMETAHEADER);
  RECTL rclBounds;                // pixels, inclusive
  RECTL rclFrame;                 // 0.01 mm, inclusive
  DWORD dSignature = 0x464D4520;  // " EMF"
};

// reference and description are accepted for the signature. Null with
// ERROR_NOT_SUPPORTED for a file name, ERROR_INVALID_PARAMETER for a frame
// without area or beyond 16384 pixels a side.
HDC CreateEnhMetaFileW(HDC reference, const wchar_t* file, const RECT* frame, const wchar_t* description);
// Ends the recording (the DC is gone); null for a DC that does not record.
HENHMETAFILE CloseEnhMetaFile(HDC dc);
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE metafile, const wchar_t* file);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// The header's size, or 0 for an unknown metafile; out may be null.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* out);
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);

}  // namespace os
