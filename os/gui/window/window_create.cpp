// Creating and destroying windows, in the Windows message order.
#include <algorithm>

#include "os/base/system.h"
#include "os/gui/backend/backend.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using namespace gui::detail;

RECT DefaultWorkArea() {
  gui::Backend* backend = gui::CurrentBackend();
  // Without a back end, a default ScreenInfo's work area is used.
  return backend ? backend->Screen().work_area : gui::ScreenInfo{}.work_area;
}

// Sends WM_NCCALCSIZE for the window rect and stores the client rect.
void RecalcClient(HWND hwnd) {
  Window* w = FindWindowRecord(hwnd);
  if (!w) return;
  NCCALCSIZE_PARAMS params;
  // All three rects start as the window rect. The procedure may shrink rgrc[0] in WM_NCCALCSIZE,
  // and DefWindowProcW leaves it, making the client area the whole window.
  params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = w->rect;
  Deliver(hwnd, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&params), false);
  // The procedure may have destroyed the window during the message, so the record is looked up
  // again instead of reusing w.
  w = FindWindowRecord(hwnd);
  if (!w) return;
  RECT c = params.rgrc[0];
  // A minimised window gets an empty client area at its top-left corner, whatever the procedure
  // returned.
  if (w->style & WS_MINIMIZE) c = RECT{w->rect.left, w->rect.top, w->rect.left, w->rect.top};
  // An inverted rect from the procedure becomes zero width or height instead of negative.
  c.right = std::max(c.left, c.right);
  c.bottom = std::max(c.top, c.bottom);
  // The client rect is stored relative to the window rect. Example: window (100,50,400,250) and
  // rgrc[0] (104,80,396,246) give client (4,30,296,196), so GetClientRect reports 292x166.
  w->client = RECT{c.left - w->rect.left, c.top - w->rect.top, c.right - w->rect.left, c.bottom - w->rect.top};
}

// This takes the registry mutex itself, so callers must not hold it. Only the handle leaves the
// sibling list; the record stays in the map.
void Unlink(Window& w) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  if (w.parent) {
    auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(w.parent));
    if (it != reg.windows.end()) std::erase(it->second->children, w.handle);
  } else {
    std::erase(reg.top_levels, w.handle);
  }
}

}  // namespace

namespace gui::detail {
// This wrapper lets window_pos.cpp recompute the client rect after a size or frame change.
void RecalcClientRect(HWND hwnd) { RecalcClient(hwnd); }
}  // namespace gui::detail

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  auto cls = FindClassForCreate(class_name, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  HWND owner = nullptr;
  if (parent) {
    // The parent must be a live window of this thread; otherwise creation fails with the error
    // OwnedWindow left.
    Window* p = OwnedWindow(parent, "CreateWindowExW");
    if (!p) return nullptr;
    // A non-child given a parent is owned by that parent's top-level ancestor, not by the parent
    // itself.
    if (!child) owner = RootOf(parent);
  } else if (child) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // a child needs a parent
    return nullptr;
  }

  // CW_USEDEFAULT: children and popups start at 0 and empty; overlapped
  // windows get a place and size inside the work area.
  const RECT work = DefaultWorkArea();
  const bool overlapped = !child && !(style & WS_POPUP);
  if (x == CW_USEDEFAULT) {
    // Example: with work area (0,0,1920,1040), an overlapped window gets x=y=26, width 1440 and
    // height 780. y is only defaulted with x, and height only with width.
    x = overlapped ? work.left + 26 : 0;
    y = overlapped ? work.top + 26 : 0;
  }
  if (width == CW_USEDEFAULT) {
    width = overlapped ? (work.right - work.left) * 3 / 4 : 0;
    height = overlapped ? (work.bottom - work.top) * 3 / 4 : 0;
  }

  auto record = std::make_unique<Window>();
  Window& w = *record;
  w.thread = std::this_thread::get_id();
  w.thread_id = GetCurrentThreadId();
  w.queue = MyQueue();
  w.cls = cls;
  w.proc = cls->proc;
  w.style = style & ~WS_VISIBLE;  // shown at the end, as Windows does
  w.ex_style = ex_style;
  w.instance = instance;
  // For a child, the menu argument carries its control id.
  w.id = child ? static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
  w.extra.assign(static_cast<std::size_t>(cls->wnd_extra), 0);
  w.parent = child ? parent : nullptr;
  w.owner = owner;
  // Negative sizes become 0.
  w.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  // normal_rect is the rect ShowWindow restores after minimise or maximise.
  w.normal_rect = w.rect;
  HWND hwnd;
  {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    // The handle counter only grows, in steps of 2, so a handle is never handed out twice.
    hwnd = reinterpret_cast<HWND>(reg.next_handle);
    reg.next_handle += 2;
    w.handle = hwnd;
    // A new window goes to the front of its sibling list, the top of the z-order.
    if (child) {
      reg.windows.at(reinterpret_cast<std::uintptr_t>(parent))
          ->children.insert(reg.windows.at(reinterpret_cast<std::uintptr_t>(parent))->children.begin(), hwnd);
    } else {
      reg.top_levels.insert(reg.top_levels.begin(), hwnd);
    }
    // The class's live-window count; DestroyWindow decrements it when the record is erased.
    ++cls->windows;
    // The record is registered before any message is sent, so the procedure can already use hwnd
    // with the window calls during WM_GETMINMAXINFO and WM_NCCREATE.
    reg.windows.emplace(reinterpret_cast<std::uintptr_t>(hwnd), std::move(record));
  }

  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  // Only top-level windows get WM_GETMINMAXINFO. The size is clamped between the track sizes the
  // procedure leaves; if it sets ptMinTrackSize to (200,150), a 100x50 request becomes 200x150.
  // The max is raised to at least the min, so std::clamp's bounds never cross.
  if (!child) {
    MINMAXINFO mmi;
    const RECT screen = gui::CurrentBackend() ? gui::CurrentBackend()->Screen().screen : gui::ScreenInfo{}.screen;
    mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    mmi.ptMaxPosition = POINT{work.left, work.top};
    mmi.ptMaxTrackSize = POINT{screen.right - screen.left + 24, screen.bottom - screen.top + 24};
    Deliver(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), false);
    Window* pw = FindWindowRecord(hwnd);
    if (!pw) return nullptr;
    const int cx = std::clamp(pw->rect.right - pw->rect.left, mmi.ptMinTrackSize.x,
                              std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    const int cy = std::clamp(pw->rect.bottom - pw->rect.top, mmi.ptMinTrackSize.y,
                              std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    pw->rect.right = pw->rect.left + cx;
    pw->rect.bottom = pw->rect.top + cy;
    pw->normal_rect = pw->rect;
    cs.cx = cx;
    cs.cy = cy;
  } else {
    cs.cx = width;
    cs.cy = height;
  }
  cs.x = x;
  cs.y = y;

  // A zero answer to WM_NCCREATE aborts creation. DestroyWindow then removes the half-made window,
  // so its handle becomes invalid.
  if (!Deliver(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), false)) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RecalcClient(hwnd);
  if (!FindWindowRecord(hwnd)) return nullptr;
  // Only -1 from WM_CREATE aborts; any other value continues.
  if (Deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), false) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  Window* pw = FindWindowRecord(hwnd);
  if (!pw) return nullptr;
  const RECT client = pw->client;
  const RECT rect = pw->rect;
  // WM_SIZE carries the client size and WM_MOVE the client origin. Example: rect.left 100 with
  // client.left 4 gives x 104.
  Deliver(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top), false);
  if (!FindWindowRecord(hwnd)) return nullptr;
  Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left + client.left, rect.top + client.top), false);
  pw = FindWindowRecord(hwnd);
  if (!pw) return nullptr;
  // The back end hears of the new top-level window while it is still hidden, before ShowWindow
  // makes it visible.
  if (!child) NotifyTopLevel(*pw, false);
  // The WS_VISIBLE given at creation is applied here, with the show command chosen from
  // WS_MINIMIZE or WS_MAXIMIZE in the style.
  if (style & WS_VISIBLE)
    ShowWindow(hwnd, (style & (WS_MINIMIZE)) ? SW_SHOWMINIMIZED : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  // The procedure may have destroyed the window while it was being shown.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "DestroyWindow");
  // A second DestroyWindow on a window already being destroyed, for example from its own
  // WM_DESTROY, returns 0.
  if (!w || w->destroying) return 0;
  w->destroying = true;

  // Owned windows go first, each completely.
  if (!w->parent) {
    // The owned windows are collected under the lock and destroyed after it is released, because
    // DestroyWindow sends messages and takes the lock itself.
    std::vector<HWND> owned;
    {
      Registry& reg = Reg();
      std::lock_guard lock(reg.mutex);
      for (HWND top : reg.top_levels) {
        auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(top));
        if (it != reg.windows.end() && it->second->owner == hwnd) owned.push_back(top);
      }
    }
    for (HWND o : owned) {
      // The messages of an earlier destruction may already have destroyed this one.
      if (IsWindow(o)) DestroyWindow(o);
    }
  }

  w = FindWindowRecord(hwnd);
  if (!w) return 1;
  if (w->style & WS_VISIBLE) {
    // Hiding goes through SetWindowPos so that capture, focus and activation leave the window, and
    // the parent is asked to repaint what it covered.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ForgetWindowInput(hwnd);
  RemoveTimers(hwnd);

  // WM_DESTROY to the window, then each child is destroyed whole, then the
  // window's WM_NCDESTROY comes last.
  Deliver(hwnd, WM_DESTROY, 0, 0, false);
  w = FindWindowRecord(hwnd);
  if (!w) return 1;
  // The children are copied because each child's DestroyWindow unlinks itself from this list.
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    if (IsWindow(c)) DestroyWindow(c);
  }
  Deliver(hwnd, WM_NCDESTROY, 0, 0, false);

  w = FindWindowRecord(hwnd);
  if (!w) return 1;
  // The handle leaves its sibling list before the record is erased, so no list names a handle
  // without a record.
  Unlink(*w);
  // With destroyed=true, the back end gets an empty rect and a hidden state.
  if (!w->parent) NotifyTopLevel(*w, true);
  if (w->region) {
    if (auto del = gui::CurrentRasterHooks().delete_region) del(w->region);
    w->region = nullptr;
  }
  // The record is moved out under the lock and freed when dead goes out of scope, after the lock
  // is released.
  std::unique_ptr<Window> dead;
  ForgetLookups();
  {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it != reg.windows.end()) {
      --it->second->cls->windows;
      dead = std::move(it->second);
      reg.windows.erase(it);
    }
  }
  return 1;
}

}  // namespace os
