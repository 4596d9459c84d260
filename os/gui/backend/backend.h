// The one interface between the window system and what shows its windows:
// the headless back end of tests (os/gui/headless) or real windows on a
// display. The window system calls it on the UI thread, except Wake; Screen
// may be called from any thread (the report-time parameters ask for it on
// whatever thread reports an event).
//
// Input flows the other way, through os/gui/window/input_events.h.
#pragma once
#include "os/gui/types.h"
#include "os/gui/window/raster_hooks.h"

namespace os::gui {

struct ScreenInfo {
  RECT screen{0, 0, 1920, 1080};
  RECT work_area{0, 0, 1920, 1040};
  // The screen's physical size; 0 when the display does not say.
  int width_mm = 0;
  int height_mm = 0;
};

// What a back end needs to mirror one top-level window.
struct TopLevelState {
  RECT rect;  // screen coordinates
  bool visible = false;
  bool layered = false;         // WS_EX_LAYERED: the presented image carries alpha
  bool popup = false;           // WS_POPUP: no decoration, not managed
  bool click_through = false;   // WS_EX_LAYERED | WS_EX_TRANSPARENT
  HWND insert_after = nullptr;  // the top-level window right above it, null at the top
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual ScreenInfo Screen() = 0;
  // A top-level window was created, moved, resized, shown, hidden or
  // restacked (state.visible false and a zero rect after destruction, with
  // destroyed set).
  virtual void TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) = 0;
  // The whole image of a top-level window and its shape (null: its rect;
  // owned by the window, valid until the next call for this window).
  virtual void Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) = 0;
  // The cursor shown over the program's windows: a system cursor id
  // (IDC_ARROW's 32512 ...) or 0 for none.
  virtual void SetCursor(int cursor_id) = 0;
  // A top-level window's big or small icon changed (null: none); the image
  // is valid for the call only.
  virtual void IconChanged(HWND hwnd, bool big, const ImageView* image) {
    (void)hwnd;
    (void)big;
    (void)image;
  }
  // Any thread: a message was posted while the UI thread may be waiting in
  // the back end.
  virtual void Wake() {}
};

// Installs the back end (null: none; the window system then assumes a
// 1920x1080 screen and shows nothing). Call before windows exist.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

}  // namespace os::gui
