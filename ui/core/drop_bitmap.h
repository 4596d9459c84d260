// The picture of a dropped item, for the drop target's window: a
// device-independent bitmap (CF_DIB in global memory), an enhanced
// metafile (CF_ENHMETAFILE) played at its frame's size in screen pixels,
// or the first file of a file list (CF_HDROP) when it is a .bmp file. The
// data may come from another program: a DIB is read only as far as its
// block goes.
#pragma once
#include "ui/core/ole_types.h"

namespace DuiLib {

// A new bitmap (the caller owns it), or null for other formats or media
// and for data that yields no picture. CF_BITMAP is not converted here:
// the dropped bitmap is used as it is.
os::HBITMAP DropBitmap(const ole::FORMATETC& format, const ole::STGMEDIUM& medium);

}  // namespace DuiLib
