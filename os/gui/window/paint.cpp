// The update rect of a window, WM_PAINT and the paint and window DCs.
#include <algorithm>

#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using namespace gui::detail;

// Meeting edges count as empty, like IsRectEmpty.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// All three are reset together so a window without an update never keeps a stale rect or erase
// request.
void ClearUpdate(Window& w) {
  w.has_update = false;
  w.erase_pending = false;
  w.update = RECT{};
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Window* w = OwnedWindow(hwnd, "InvalidateRect");
  if (!w) return 0;
  // The client area in client coordinates, with its origin at (0,0).
  const RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r = client;
  if (rect) {
    // The given rect is clipped to the client: (-5,-5,20,20) in a 100x50 client becomes
    // (0,0,20,20).
    r = RECT{std::max(rect->left, client.left), std::max(rect->top, client.top), std::min(rect->right, client.right),
             std::min(rect->bottom, client.bottom)};
  }
  // Nothing left after clipping: success, but no update recorded.
  if (Empty(r)) return 1;
  if (w->has_update) {
    // The bounding box of both: (0,0,10,10) then (20,20,30,30) gives (0,0,30,30).
    w->update = RECT{std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                     std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
  } else {
    w->update = r;
    w->has_update = true;
  }
  if (erase) w->erase_pending = true;
  // Fetch later returns WM_PAINT for entries of this list while the window still has an update.
  AddPaintPending(*w);
  return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = OwnedWindow(hwnd, "ValidateRect");
  if (!w) return 0;
  if (!w->has_update) return 1;
  // One rectangle stands for the update area: it is cleared when the
  // validated rect covers all of it, and kept otherwise.
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                rect->bottom >= w->update.bottom)) {
    ClearUpdate(*w);
  }
  return 1;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Window* w = OwnedWindow(hwnd, "GetUpdateRect");
  if (!w) return 0;
  if (rect) *rect = w->has_update ? w->update : RECT{};
  return w->has_update ? 1 : 0;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "UpdateWindow");
  if (!w) return 0;
  // Sent directly, bypassing the queue; Fetch drops the pending entry later once has_update is
  // false.
  if (w->has_update && VisibleChain(*w)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = OwnedWindow(hwnd, "BeginPaint");
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  ps->rcPaint = w->has_update ? w->update : RECT{};
  const bool erase = w->erase_pending;
  // Cleared before WM_ERASEBKGND and the drawing, so an invalidation made while painting schedules
  // another WM_PAINT.
  ClearUpdate(*w);
  const auto& hooks = gui::CurrentRasterHooks();
  ps->hdc = hooks.get_dc ? hooks.get_dc(hwnd, &ps->rcPaint) : nullptr;
  // fErase is set when the WM_ERASEBKGND handler returned zero.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? 0 : 1;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!OwnedWindow(hwnd, "EndPaint") || !ps) return 0;
  const auto& hooks = gui::CurrentRasterHooks();
  if (ps->hdc && hooks.release_dc) hooks.release_dc(hwnd, ps->hdc);
  return 1;
}

HDC GetDC(HWND hwnd) {
  // A null hwnd is allowed and passed on to the hook.
  if (hwnd && !OwnedWindow(hwnd, "GetDC")) return nullptr;
  const auto& hooks = gui::CurrentRasterHooks();
  return hooks.get_dc ? hooks.get_dc(hwnd, nullptr) : nullptr;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  const auto& hooks = gui::CurrentRasterHooks();
  return (hdc && hooks.release_dc) ? hooks.release_dc(hwnd, hdc) : 0;
}

namespace gui::detail {

void AddPaintPending(Window& w) {
  auto& pending = w.queue->paint_pending;
  // The list holds each window once.
  if (std::find(pending.begin(), pending.end(), w.handle) == pending.end()) pending.push_back(w.handle);
}

}  // namespace gui::detail
}  // namespace os
