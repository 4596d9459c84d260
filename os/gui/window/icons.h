// Icons: an HICON is an image of premultiplied B, G, R, A pixels held by the
// window system. A window shows the icons handed to it with WM_SETICON
// (ICON_BIG, ICON_SMALL; the previous one is the result) and gives them back
// with WM_GETICON (ICON_SMALL2 answers the small icon, else the big one);
// the back end is told of a top-level window's icons (Backend::IconChanged).
//
// Contract
// - As on Windows, a window does not own its icons: whoever made an icon
//   destroys it (DestroyIcon), and a window keeps a destroyed icon's handle
//   but shows nothing for it.
// - Icons are made from pixels (os::gui::CreateIconFromImage); reading them
//   from files and resources is LoadImageW's (os/gui/image/load_image.h).
// - Every call may come from any thread (the table has its own lock); the
//   view IconImage gives stays valid until the icon is destroyed.
#pragma once
#include <cstddef>

#include "os/gui/types.h"
#include "os/gui/window/raster_hooks.h"

namespace os {

inline constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;

// FALSE with ERROR_INVALID_ICON_HANDLE for an unknown or destroyed icon.
BOOL DestroyIcon(HICON icon);

}  // namespace os

namespace os::gui {

// A new icon holding a copy of the image; null for an empty image.
HICON CreateIconFromImage(const ImageView& image);
// The icon's pixels; false for an unknown or destroyed icon.
bool IconImage(HICON icon, ImageView* out);
// Icons not yet destroyed, for leak checks of tests.
std::size_t LiveIconCount();

}  // namespace os::gui
