// The headless back end: keeps what a display would show, for tests to
// read back: each top-level window's state and last presented image, a
// composite of the screen, a log of presentations and the cursor.
//
// All members are called on the UI thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/gui/backend/backend.h"

namespace os::gui {

struct PresentedImage {
  RECT rect;  // screen rect at presentation
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // premultiplied B, G, R, A; top row first; stride width * 4
  HRGN shape = nullptr;
  int count = 0;  // presentations so far
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(ScreenInfo screen = {}) : screen_(screen) {}

  ScreenInfo Screen() override { return screen_; }
  void TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) override;
  void Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) override;
  void SetCursor(int cursor_id) override;
  void IconChanged(HWND hwnd, bool big, const ImageView* image) override;

  // The last image presented for a window, or null.
  const PresentedImage* Presented(HWND hwnd) const;
  // The icon a display would show for a top-level window (a copy taken
  // when it was set; count is the number of changes), or null when none.
  const PresentedImage* Icon(HWND hwnd, bool big) const;
  // The state a display would have for a top-level window, or null.
  const TopLevelState* TopLevel(HWND hwnd) const;
  // The top-level windows the back end knows, topmost first.
  const std::vector<HWND>& ZOrder() const { return z_order_; }
  // The screen: presented images of the visible top-level windows, bottom
  // to top, blended source-over on transparent black (B, G, R, A; top row
  // first; stride screen width * 4), each clipped to its shape.
  std::vector<std::uint8_t> Composite() const;
  // "present <hwnd> <w>x<h> at <x>,<y>", "show <hwnd>", "hide <hwnd>", "destroy <hwnd>", "cursor <id>".
  const std::vector<std::string>& DrawLog() const { return log_; }
  int cursor_id() const { return cursor_id_; }

 private:
  ScreenInfo screen_;
  std::map<HWND, TopLevelState> windows_;
  std::vector<HWND> z_order_;  // topmost first
  std::map<HWND, PresentedImage> images_;
  std::map<std::pair<HWND, bool>, PresentedImage> icons_;
  std::vector<std::string> log_;
  int cursor_id_ = 0;
};

}  // namespace os::gui
