/*
 * Keeps what a display would hold: the state of each top-level window, a z-order list with the
 * topmost first, copies of presented images and icons, and a text log. TopLevelChanged keeps
 * z_order_ and every stored insert_after consistent with each other. Present and IconChanged copy
 * the pixels out of the caller's view, so the view need not outlive the call. Composite blends the
 * presented images of visible windows into one screen-sized buffer, starting with the bottom
 * window.
 */
#include "os/gui/headless/headless_backend.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace os::gui {
namespace {

// The handle as hex with a 0x prefix, as used in the draw log.
std::string Name(HWND hwnd) { return fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(hwnd)); }

}  // namespace

void HeadlessBackend::TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) {
  // The window leaves the list first, so a moved window is inserted exactly once and a destroyed
  // one is gone.
  std::erase(z_order_, hwnd);
  if (destroyed) {
    windows_.erase(hwnd);
    images_.erase(hwnd);
    icons_.erase({hwnd, true});
    icons_.erase({hwnd, false});
    log_.push_back("destroy " + Name(hwnd));
    return;
  }
  auto it = windows_.find(hwnd);
  // The visibility held before this update, so that show and hide are logged only when it changes.
  const bool was_visible = it != windows_.end() && it->second.visible;
  windows_[hwnd] = state;
  auto above = std::find(z_order_.begin(), z_order_.end(), state.insert_after);
  // The window goes directly below insert_after, or to the top when that is null or unknown: with
  // [A, B] and insert_after A the list becomes [A, hwnd, B].
  z_order_.insert(above == z_order_.end() ? z_order_.begin() : above + 1, hwnd);
  // Every stored insert_after is rewritten to the window just above it (null for the topmost), so
  // each state agrees with the list.
  for (std::size_t i = 0; i < z_order_.size(); ++i) windows_[z_order_[i]].insert_after = i ? z_order_[i - 1] : nullptr;
  if (state.visible != was_visible) log_.push_back((state.visible ? "show " : "hide ") + Name(hwnd));
}

// Negative sizes become 0. Pixels are zeroed before the copy, so a view with no top_row presents
// transparent black. count grows with each presentation.
void HeadlessBackend::Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) {
  PresentedImage& p = images_[hwnd];
  p.rect = screen_rect;
  p.width = std::max(0, image.width);
  p.height = std::max(0, image.height);
  p.shape = shape;
  ++p.count;
  p.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4, 0);
  if (image.top_row) {
    for (int y = 0; y < p.height; ++y) {
      // The source stride may be larger than width * 4, so rows are copied one at a time with only
      // width * 4 bytes each.
      std::memcpy(p.pixels.data() + static_cast<std::size_t>(y) * p.width * 4, image.top_row + y * image.stride,
                  static_cast<std::size_t>(p.width) * 4);
    }
  }
  log_.push_back(
      fmt::format("present {} {}x{} at {},{}", Name(hwnd), p.width, p.height, screen_rect.left, screen_rect.top));
}

void HeadlessBackend::IconChanged(HWND hwnd, bool big, const ImageView* image) {
  // count is read before the entry is erased or replaced, so it counts changes; clearing the icon
  // drops the entry, so a later set starts again at 1.
  const int count = icons_.count({hwnd, big}) ? icons_[{hwnd, big}].count : 0;
  if (!image || !image->top_row) {
    icons_.erase({hwnd, big});
    return;
  }
  PresentedImage& p = icons_[{hwnd, big}];
  p.width = image->width;
  p.height = image->height;
  p.count = count + 1;
  // resize is enough because the loop below overwrites every byte.
  p.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
  for (int y = 0; y < p.height; ++y) {
    std::memcpy(p.pixels.data() + static_cast<std::size_t>(y) * p.width * 4, image->top_row + y * image->stride,
                static_cast<std::size_t>(p.width) * 4);
  }
}

const PresentedImage* HeadlessBackend::Icon(HWND hwnd, bool big) const {
  auto it = icons_.find({hwnd, big});
  return it == icons_.end() ? nullptr : &it->second;
}

void HeadlessBackend::SetCursor(int cursor_id) {
  cursor_id_ = cursor_id;
  log_.push_back(fmt::format("cursor {}", cursor_id));
}

const PresentedImage* HeadlessBackend::Presented(HWND hwnd) const {
  auto it = images_.find(hwnd);
  return it == images_.end() ? nullptr : &it->second;
}

const TopLevelState* HeadlessBackend::TopLevel(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

// z_order_ is walked in reverse, so upper windows blend over lower ones. Each window is placed at
// its current state rect, not at the rect it had when it presented. Without a region_contains
// hook, shapes are ignored.
std::vector<std::uint8_t> HeadlessBackend::Composite() const {
  const int sw = screen_.screen.right - screen_.screen.left;
  const int sh = screen_.screen.bottom - screen_.screen.top;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(sw) * sh * 4, 0);
  const auto& hooks = CurrentRasterHooks();
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it) {
    auto state = windows_.find(*it);
    auto image = images_.find(*it);
    // Hidden windows and windows that never presented are left out.
    if (state == windows_.end() || !state->second.visible || image == images_.end()) continue;
    const PresentedImage& p = image->second;
    const RECT& r = state->second.rect;
    for (int y = 0; y < p.height; ++y) {
      const int sy = r.top + y - screen_.screen.top;
      if (sy < 0 || sy >= sh) continue;
      for (int x = 0; x < p.width; ++x) {
        const int sx = r.left + x - screen_.screen.left;
        if (sx < 0 || sx >= sw) continue;
        if (p.shape && hooks.region_contains && !hooks.region_contains(p.shape, x, y)) continue;
        const std::uint8_t* s = p.pixels.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
        std::uint8_t* d = out.data() + (static_cast<std::size_t>(sy) * sw + sx) * 4;
        const unsigned inv = 255u - s[3];
        // Premultiplied source-over with rounding: a source of red 128 and alpha 128 over an
        // opaque red 255 gives 128 + (255*127+127)/255 = 255 for both red and alpha.
        for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * inv + 127) / 255);
      }
    }
  }
  return out;
}

}  // namespace os::gui
