// Device contexts of windows: GetDC, ReleaseDC and BeginPaint of the window
// system draw into a 32-bit surface of each window's client area, kept by
// this bridge between the window system and the raster layer.
//
// When a DC of a window that is not drawn with UpdateLayeredWindow is given
// back, the image of its top-level window is presented: the top-level
// surface with the surfaces of its visible child windows copied in at their
// places (children first to last, each over its parent), opaque, or faded
// by the window's SetLayeredWindowAttributes alpha. Windows drawn with
// UpdateLayeredWindow show only what that call gave; drawing into their DCs
// is not presented, as on Windows.
//
// Threads: the window's thread, as for every window call.
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace os::gui {

// Installs the raster hooks of the window system (window DCs, region tests
// and deletion, background fills). Idempotent; the module table calls it
// when "User32.dll" is loaded, start-up and tests may call it directly.
void InstallRasterBridge();

namespace bridge {
// The constant alpha that SetLayeredWindowAttributes gave a window (255
// when none), and the switch to UpdateLayeredWindow drawing.
void SetWindowAlpha(HWND hwnd, BYTE alpha);
void MarkUpdateLayered(HWND hwnd);
// Presents a painted top-level window now.
void PresentPainted(HWND top_level);
}  // namespace bridge

}  // namespace os::gui
