// LoadImageW: icons from the program's resources or from .ico files, and
// bitmaps from .bmp files, as the UI library asks for them (a window's icon,
// the first file of a drop).
//
// How the emulation differs from the platform and how it closes the gap:
// Windows keeps an icon resource as a group entry (RT_GROUP_ICON) that
// points at one RT_ICON entry per size; the program here carries the .ico
// file whole as one resource of type "ICON" (kelvars_embed_resources(<target>
// ICON <id> <file.ico>)), which holds the same directory and images. The
// same reader serves .ico files.
//
// Contract
// - IMAGE_ICON: the entry of the icon directory whose size is closest to
//   the one asked for (an exact size first, then the smallest larger one,
//   then the largest; the most bits per pixel among equals), scaled to that
//   size by nearest pixel. Entries are PNG images or DIBs (1 to 32 bits,
//   os/gui/raster/dib.h) followed by their 1-bit mask; a DIB entry without
//   alpha of its own takes it from the mask. The result is an HICON
//   (os/gui/window/icons.h) that the caller destroys.
// - IMAGE_BITMAP with LR_LOADFROMFILE: a .bmp file (file header "BM" and a
//   packed DIB) as a 32-bit bitmap of its own size; the caller deletes it.
// - Size 0 means the own size of the directory's first image, or with
//   LR_DEFAULTSIZE the system icon size (SM_CXICON, SM_CYICON).
// - Null with the last error: ERROR_RESOURCE_TYPE_NOT_FOUND or
//   ERROR_RESOURCE_NAME_NOT_FOUND (no such resource), ERROR_FILE_NOT_FOUND
//   (no such file), ERROR_INVALID_DATA (bytes that are no image of the
//   kind), ERROR_INVALID_PARAMETER (another type, or a bitmap not from a
//   file). Files above 16 MiB are not read.
// - Any thread.
#pragma once
#include "os/gui/types.h"
#include "os/kernel/resources.h"

namespace os {

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;

// name is a resource of instance (a null instance: the program), or with
// LR_LOADFROMFILE a Windows file path. Returns an HICON or an HBITMAP.
void* LoadImageW(HINSTANCE instance, const ResourceName& name, UINT type, int cx, int cy, UINT flags);

}  // namespace os
