// Position, size, z-order and show state of windows with their
// notifications; coordinate conversions; window shapes and presentation.
#include <algorithm>

#include "os/gui/backend/backend.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace gui::detail {
// This is defined in window_create.cpp; it resends WM_NCCALCSIZE and stores the new client rect.
void RecalcClientRect(HWND hwnd);
}  // namespace gui::detail

namespace {

using namespace gui::detail;

// An owned window stays above its owner: a window found below its owner
// moves to just above it (registry mutex held).
void KeepOwnedAbove(Registry& reg) {
  auto& list = reg.top_levels;
  // Each pass moves at most one window and starts over. size²+1 passes caps the loop. Example:
  // [Owner, Popup] becomes [Popup, Owner].
  for (std::size_t pass = 0; pass < list.size() * list.size() + 1; ++pass) {
    bool moved = false;
    for (std::size_t i = 0; i < list.size() && !moved; ++i) {
      auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(list[i]));
      if (it == reg.windows.end() || !it->second->owner) continue;
      // Only entries above i (toward the front) are searched. An owner that is below or missing
      // leaves the window where it is.
      auto owner = std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), it->second->owner);
      if (owner == list.begin() + static_cast<std::ptrdiff_t>(i)) continue;
      HWND h = list[i];
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      list.insert(owner, h);
      moved = true;
    }
    if (!moved) return;
  }
}

// Moves hwnd within its sibling list (registry mutex not held).
void Restack(Window& w, HWND after) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  // A window moves only within its own sibling list: top_levels for a top-level window, or the
  // parent's children.
  std::vector<HWND>* list = &reg.top_levels;
  if (w.parent) {
    auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(w.parent));
    if (it == reg.windows.end()) return;
    list = &it->second->children;
  }
  std::erase(*list, w.handle);
  // HWND_TOPMOST and HWND_NOTOPMOST only set or clear WS_EX_TOPMOST; both, like HWND_TOP, put the
  // window at the front of the list.
  if (after == HWND_TOPMOST) w.ex_style |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w.ex_style &= ~WS_EX_TOPMOST;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list->insert(list->begin(), w.handle);
  } else if (after == HWND_BOTTOM) {
    list->push_back(w.handle);
  } else {
    auto pos = std::find(list->begin(), list->end(), after);
    // The window goes just below after. An after that is not in the list, including null, puts it
    // at the top.
    list->insert(pos == list->end() ? list->begin() : pos + 1, w.handle);
  }
  if (!w.parent) KeepOwnedAbove(reg);
}

void InvalidateTree(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, 1);
  Window* w = FindWindowRecord(hwnd);
  if (!w) return;
  // Hidden children and their subtrees are not invalidated. The child list is copied before the
  // loop.
  for (HWND c : std::vector<HWND>(w->children)) {
    Window* cw = FindWindowRecord(c);
    if (cw && (cw->style & WS_VISIBLE)) InvalidateTree(c);
  }
}

// The window that takes over activation when `top` goes away or hides: its
// owner when that is visible and enabled, else none.
HWND Successor(const Window& top) {
  if (!top.owner) return nullptr;
  Window* o = FindWindowRecord(top.owner);
  if (!o || !(o->style & WS_VISIBLE) || (o->style & WS_DISABLED) || o->destroying) return nullptr;
  return top.owner;
}

RECT WorkArea() {
  gui::Backend* backend = gui::CurrentBackend();
  return backend ? backend->Screen().work_area : gui::ScreenInfo{}.work_area;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = OwnedWindow(hwnd, "SetWindowPos");
  if (!w) return 0;
  // wp starts with the caller's values. WM_WINDOWPOSCHANGING may rewrite the position, size, flags
  // and insert-after, and everything below uses what the procedure left.
  WINDOWPOS wp{hwnd, insert_after, x, y, cx, cy, flags};
  if (!(flags & SWP_NOSENDCHANGING)) {
    Deliver(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp), false);
    w = FindWindowRecord(hwnd);
    if (!w) return 0;
  }
  flags = wp.flags;
  const RECT old_rect = w->rect;
  RECT rect = old_rect;
  if (!(flags & SWP_NOMOVE)) {
    // A move keeps the old size.
    rect = RECT{wp.x, wp.y, wp.x + (old_rect.right - old_rect.left), wp.y + (old_rect.bottom - old_rect.top)};
  }
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(0, wp.cx);
    rect.bottom = rect.top + std::max(0, wp.cy);
  }
  // A call that changes nothing gets NOMOVE or NOSIZE added, so repainting and WM_WINDOWPOSCHANGED
  // act only on a real change. Example: same x,y with 300x200 instead of 200x200 adds only NOMOVE.
  if (rect.left == old_rect.left && rect.top == old_rect.top) flags |= SWP_NOMOVE;
  if (rect.right - rect.left == old_rect.right - old_rect.left &&
      rect.bottom - rect.top == old_rect.bottom - old_rect.top) {
    flags |= SWP_NOSIZE;
  }
  const bool was_visible = (w->style & WS_VISIBLE) != 0;
  // Showing a visible window or hiding a hidden one is dropped; if both flags remain, showing
  // wins.
  if ((flags & SWP_SHOWWINDOW) && was_visible) flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !was_visible) flags &= ~SWP_HIDEWINDOW;
  if (flags & SWP_SHOWWINDOW) flags &= ~SWP_HIDEWINDOW;

  w->rect = rect;
  const bool restacked = !(flags & SWP_NOZORDER);
  if (restacked) Restack(*w, wp.hwndInsertAfter);
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  const HWND parent = w->parent;
  const bool top_level = parent == nullptr;
  // The client rect is relative to the window rect, so a pure move keeps it. Only a size change or
  // SWP_FRAMECHANGED resends WM_NCCALCSIZE.
  if (!(flags & SWP_NOSIZE) || (flags & SWP_FRAMECHANGED)) {
    RecalcClientRect(hwnd);
    w = FindWindowRecord(hwnd);
    if (!w) return 0;
  }

  if (flags & SWP_HIDEWINDOW) {
    InputState& in = Input();
    // Capture held by the window or a descendant is released. An active top-level window hands
    // activation to its owner when that owner is visible and enabled, else to none; in other cases
    // focus inside the hidden subtree is dropped.
    if (in.capture && InTree(hwnd, in.capture)) ReleaseCapture();
    if (top_level && in.active == hwnd) {
      Activate(Successor(*w), WA_ACTIVE);
    } else if (in.focus && InTree(hwnd, in.focus)) {
      SetFocus(nullptr);
    }
    w = FindWindowRecord(hwnd);
    if (!w) return 0;
  }

  if (!(flags & SWP_NOREDRAW)) {
    // The window and its visible children repaint on show, resize or frame change; a pure move
    // does not invalidate the window itself.
    if ((flags & SWP_SHOWWINDOW) || !(flags & SWP_NOSIZE) || (flags & SWP_FRAMECHANGED)) InvalidateTree(hwnd);
    if (parent && ((flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || !(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE))) {
      // The parent shows what the child uncovered.
      RECT exposed{std::min(old_rect.left, rect.left), std::min(old_rect.top, rect.top),
                   std::max(old_rect.right, rect.right), std::max(old_rect.bottom, rect.bottom)};
      if (Window* p = FindWindowRecord(parent)) {
        exposed = RECT{exposed.left - p->client.left, exposed.top - p->client.top, exposed.right - p->client.left,
                       exposed.bottom - p->client.top};
        InvalidateRect(parent, &exposed, 1);
      }
    }
  }

  // Only a visible top-level window is activated, unless SWP_NOACTIVATE or WS_EX_NOACTIVATE says
  // no.
  if (top_level && !(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) && !(w->ex_style & WS_EX_NOACTIVATE)) {
    Activate(hwnd, WA_ACTIVE);
    w = FindWindowRecord(hwnd);
    if (!w) return 0;
  }

  wp.flags = flags;
  // WM_WINDOWPOSCHANGED reports the final rect and the adjusted flags, not the caller's values.
  wp.x = w->rect.left;
  wp.y = w->rect.top;
  wp.cx = w->rect.right - w->rect.left;
  wp.cy = w->rect.bottom - w->rect.top;
  Deliver(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp), false);
  w = FindWindowRecord(hwnd);
  if (w && top_level && !w->destroying) {
    // After a restack, every other top-level window of this thread is reported again, bottom
    // first, and this window last. Windows of other threads are not reported here.
    if (restacked) {
      // Owned windows may have moved along: the back end hears of every
      // top-level window, bottom first.
      std::vector<HWND> order;
      {
        Registry& reg = Reg();
        std::lock_guard lock(reg.mutex);
        for (HWND h : reg.top_levels) {
          if (h != hwnd && reg.windows.at(reinterpret_cast<std::uintptr_t>(h))->thread == std::this_thread::get_id()) {
            order.push_back(h);
          }
        }
      }
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* t = FindWindowRecord(*it);
        if (t && !t->destroying) NotifyTopLevel(*t, false);
      }
    }
    NotifyTopLevel(*w, false);
  }
  return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // MoveWindow never changes z-order or activation; repaint FALSE becomes SWP_NOREDRAW.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = OwnedWindow(hwnd, "ShowWindow");
  if (!w) return 0;
  const BOOL was_visible = (w->style & WS_VISIBLE) ? 1 : 0;
  const bool top_level = w->parent == nullptr;
  // Children never take activation from ShowWindow; top-level windows do unless the command says
  // otherwise.
  UINT activate = top_level ? 0u : SWP_NOACTIVATE;

  switch (cmd) {
    case SW_HIDE:
      // A hidden window gets no messages and 0. A visible one gets WM_SHOWWINDOW with wParam 0
      // before it is hidden.
      if (!was_visible) return 0;
      Deliver(hwnd, WM_SHOWWINDOW, 0, 0, false);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return was_visible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      // normal_rect is saved only from the normal state, so minimise, then maximise, then restore
      // returns to the rect from before the minimise.
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = w->rect;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      if (!was_visible) Deliver(hwnd, WM_SHOWWINDOW, 1, 0, false);
      // SWP_FRAMECHANGED resends WM_NCCALCSIZE, where the WS_MINIMIZE set above gives an empty
      // client area.
      SetWindowPos(hwnd, nullptr, -32000, -32000, 160, 28,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
      // A minimised window gives up activation.
      if (top_level && Input().active == hwnd) {
        if (Window* cur = FindWindowRecord(hwnd)) Activate(Successor(*cur), WA_ACTIVE);
      }
      return was_visible;
    }
    case SW_MAXIMIZE: {
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = w->rect;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      // The work area gives the default maximised place and size; with (0,0,1920,1040) the window
      // lands at (0,0) as 1920x1040 unless the procedure changes mmi.
      const RECT work = WorkArea();
      MINMAXINFO mmi;
      mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
      mmi.ptMaxPosition = POINT{work.left, work.top};
      mmi.ptMaxTrackSize = mmi.ptMaxSize;
      Deliver(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), false);
      // The procedure may have destroyed the window during WM_GETMINMAXINFO.
      if (!IsWindow(hwnd)) return was_visible;
      if (!was_visible) Deliver(hwnd, WM_SHOWWINDOW, 1, 0, false);
      SetWindowPos(hwnd, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                   SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW | activate);
      return was_visible;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
      if (cmd == SW_SHOWNOACTIVATE) activate = SWP_NOACTIVATE;
      // Only a minimised or maximised window returns to normal_rect; a normal one falls through to
      // a plain show.
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        const RECT r = w->normal_rect;
        if (!was_visible) Deliver(hwnd, WM_SHOWWINDOW, 1, 0, false);
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW | activate);
        return was_visible;
      }
      [[fallthrough]];
    case SW_SHOW:
    case SW_SHOWNA:
      if (cmd == SW_SHOWNA) activate = SWP_NOACTIVATE;
      if (!was_visible) Deliver(hwnd, WM_SHOWWINDOW, 1, 0, false);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? SWP_NOZORDER : 0u) | activate);
      return was_visible;
    default:
      // An unknown command changes nothing and returns the previous visibility.
      SetLastError(ERROR_INVALID_PARAMETER);
      return was_visible;
  }
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = OwnedWindow(hwnd, "EnableWindow");
  if (!w) return 0;
  const BOOL was_disabled = (w->style & WS_DISABLED) ? 1 : 0;
  // A window already in the requested state gets no WM_ENABLE.
  if (!enable == static_cast<bool>(was_disabled)) return was_disabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    InputState& in = Input();
    // Disabling takes focus and capture away from the window and its descendants before WM_ENABLE
    // is sent.
    if (in.focus && InTree(hwnd, in.focus)) SetFocus(nullptr);
    if (in.capture && InTree(hwnd, in.capture)) ReleaseCapture();
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return was_disabled;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = OwnedWindow(hwnd, "GetWindowRect");
  if (!w || !rect) return 0;
  *rect = WindowRectOnScreen(*w);
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = OwnedWindow(hwnd, "GetClientRect");
  if (!w || !rect) return 0;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = OwnedWindow(hwnd, "ScreenToClient");
  if (!w || !pt) return 0;
  // The origin sums window and client offsets up the parent chain.
  const POINT o = ClientOriginOnScreen(*w);
  pt->x -= o.x;
  pt->y -= o.y;
  return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = OwnedWindow(hwnd, "ClientToScreen");
  if (!w || !pt) return 0;
  const POINT o = ClientOriginOnScreen(*w);
  pt->x += o.x;
  pt->y += o.y;
  return 1;
}

// No frames are drawn, so the rect stays as given; only a null rect fails.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? 1 : 0; }

HMENU GetMenu(HWND) { return nullptr; }

namespace gui {

BOOL SetWindowShape(HWND hwnd, HRGN region, BOOL redraw) {
  Window* w = OwnedWindow(hwnd, "SetWindowRgn");
  if (!w) return 0;
  // A replaced region goes to the raster layer's delete hook; setting the same region again keeps
  // it. The window then holds the region until it is replaced or DestroyWindow deletes it.
  if (w->region && w->region != region) {
    if (auto del = CurrentRasterHooks().delete_region) del(w->region);
  }
  w->region = region;
  if (!w->parent) NotifyTopLevel(*w, false);
  if (redraw) InvalidateRect(hwnd, nullptr, 1);
  return 1;
}

HRGN GetWindowShape(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "GetWindowRgn");
  return w ? w->region : nullptr;
}

BOOL PresentWindow(HWND hwnd, const ImageView& image) {
  Window* w = OwnedWindow(hwnd, "UpdateLayeredWindow");
  if (!w) return 0;
  // A child has no surface of its own in the back end.
  if (w->parent) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only top-level windows are presented
    return 0;
  }
  // Without a back end this succeeds and does nothing.
  if (Backend* backend = CurrentBackend()) backend->Present(hwnd, w->rect, image, w->region);
  return 1;
}

namespace detail {

POINT ClientOriginOnScreen(const Window& w) {
  // Example: a child at (10,20) with client origin (0,0), in a top-level window at (100,50) with
  // client (4,30), gives (114,100).
  POINT o{w.rect.left + w.client.left, w.rect.top + w.client.top};
  for (const Window* p = w.parent ? FindWindowRecord(w.parent) : nullptr; p;
       p = p->parent ? FindWindowRecord(p->parent) : nullptr) {
    o.x += p->rect.left + p->client.left;
    o.y += p->rect.top + p->client.top;
  }
  return o;
}

RECT WindowRectOnScreen(const Window& w) {
  RECT r = w.rect;
  if (w.parent) {
    if (Window* p = FindWindowRecord(w.parent)) {
      const POINT o = ClientOriginOnScreen(*p);
      r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
  }
  return r;
}

void NotifyTopLevel(const Window& w, bool destroyed) {
  Backend* backend = CurrentBackend();
  if (!backend || w.parent) return;
  TopLevelState state;
  // A destroyed window is reported with an empty rect and as not visible.
  state.rect = destroyed ? RECT{} : w.rect;
  state.visible = !destroyed && (w.style & WS_VISIBLE);
  state.layered = (w.ex_style & WS_EX_LAYERED) != 0;
  state.popup = (w.style & WS_POPUP) != 0;
  // A window passes clicks through only when it has both WS_EX_LAYERED and WS_EX_TRANSPARENT.
  state.click_through = (w.ex_style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT);
  {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    auto it = std::find(reg.top_levels.begin(), reg.top_levels.end(), w.handle);
    // insert_after is the window just above in z-order; the front window keeps insert_after's
    // default value.
    if (it != reg.top_levels.end() && it != reg.top_levels.begin()) state.insert_after = *(it - 1);
  }
  backend->TopLevelChanged(w.handle, state, destroyed);
}

}  // namespace detail
}  // namespace gui
}  // namespace os
