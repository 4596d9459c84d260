// Input: hit testing, mouse and key messages, capture, hover and leave
// tracking, double clicks, activation, focus, key state and the cursor.
#include <algorithm>
#include <cstdlib>

#include "os/gui/backend/backend.h"
#include "os/gui/window/input_events.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using namespace gui::detail;

// GetDoubleClickTime reports kDoubleClickTime, which bounds the Now() gap between two presses.
// kHoverTime is what HOVER_DEFAULT becomes.
constexpr UINT kDoubleClickTime = 500;
constexpr UINT kHoverTime = 400;
// Both boxes are centred on a point, so each allows half its size either way: a 2-pixel move stays
// inside and a 3-pixel move leaves.
constexpr int kDoubleClickBox = 4;  // SM_CXDOUBLECLK, SM_CYDOUBLECLK
constexpr int kHoverBox = 4;        // the hover rectangle's width and height

struct Hit {
  HWND hwnd = nullptr;
  LRESULT ht = HTNOWHERE;
};

// Bounds are half-open in screen space. A set region is asked in window-relative coordinates when
// the hooks can test it: pt (110,205) in a window at (100,200) asks about (10,5).
bool Contains(const Window& w, POINT pt) {
  const RECT r = WindowRectOnScreen(w);
  if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) return false;
  const auto& hooks = gui::CurrentRasterHooks();
  if (w.region && hooks.region_contains) return hooks.region_contains(w.region, pt.x - r.left, pt.y - r.top);
  return true;
}

// The client size is placed at the client's screen origin, half-open; the region is not consulted.
bool InClient(const Window& w, POINT pt) {
  const POINT o = ClientOriginOnScreen(w);
  return pt.x >= o.x && pt.y >= o.y && pt.x < o.x + (w.client.right - w.client.left) &&
         pt.y < o.y + (w.client.bottom - w.client.top);
}

bool Usable(const Window* w) { return w && !w->destroying && (w->style & WS_VISIBLE); }

// The window under a screen point and its hit code: top-level windows in
// z-order, skipping hidden and click-through ones and points outside a
// window's region; then down through visible, enabled children. A
// disabled top-level window takes the point with HTERROR (no input); a
// window that answers HTTRANSPARENT passes it to its parent, and a
// top-level one to the windows below.
Hit HitTest(POINT pt) {
  // Only this thread's windows take its input; another thread's windows are
  // left alone (their owner may destroy them at any time).
  std::vector<HWND> tops;
  {
    // Handles are copied out under the registry lock so that no WM_NCHITTEST is sent while it is
    // held. Each is looked up again afterwards, because handlers may destroy windows.
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    for (HWND h : reg.top_levels) {
      if (reg.windows.at(reinterpret_cast<std::uintptr_t>(h))->thread == std::this_thread::get_id()) tops.push_back(h);
    }
  }
  for (HWND top : tops) {
    Window* w = FindWindowRecord(top);
    if (!Usable(w) || !Contains(*w, pt)) continue;
    // Only the pair WS_EX_LAYERED plus WS_EX_TRANSPARENT passes the point to lower windows; either
    // flag alone does not.
    if ((w->ex_style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
    if (w->style & WS_DISABLED) return Hit{top, HTERROR};
    // Descends to the deepest child containing the point, taking at each level the first usable,
    // enabled child in the children list. Disabled children are skipped, so the point stays with
    // their parent.
    HWND cur = top;
    for (;;) {
      Window* cw = FindWindowRecord(cur);
      HWND next = nullptr;
      for (HWND c : cw->children) {
        Window* child = FindWindowRecord(c);
        if (Usable(child) && !(child->style & WS_DISABLED) && Contains(*child, pt)) {
          next = c;
          break;
        }
      }
      if (!next) break;
      cur = next;
    }
    // Asks from the deepest window upward while the answer is HTTRANSPARENT. Past the top level,
    // cur becomes null and the next top-level window is tried. A window destroyed by its own
    // handler ends the test with no hit.
    while (cur) {
      const LRESULT ht = SendMessageW(cur, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
      Window* cw = FindWindowRecord(cur);
      if (!cw) return Hit{};
      if (ht != HTTRANSPARENT) return Hit{cur, ht};
      cur = cw->parent;
    }
  }
  return Hit{};
}

void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Window* w = FindWindowRecord(hwnd)) PostInput(*w, StampedMessage(hwnd, message, wParam, lParam));
}

// Screen to client: with the client origin at (50,80), screen (60,95) becomes (10,15).
LPARAM ClientPoint(HWND hwnd, POINT pt) {
  Window* w = FindWindowRecord(hwnd);
  const POINT o = w ? ClientOriginOnScreen(*w) : POINT{};
  return MAKELPARAM(pt.x - o.x, pt.y - o.y);
}

// Leave and hover tracking after the pointer moved to `pt`, where the client
// area under it belongs to `under` (null: none of ours).
void UpdateTracking(HWND under, POINT pt) {
  // Leaving the tracked client area posts WM_MOUSELEAVE if it was requested, then drops all
  // tracking, hover included, so it must be armed again.
  Tracking& tr = Input().tracking;
  if (!tr.hwnd) return;
  if (tr.hwnd != under) {
    if (tr.leave) PostMessageW(tr.hwnd, WM_MOUSELEAVE, 0, 0);
    tr = Tracking{};
    return;
  }
  // With the anchor at (10,10), a move to (12,10) keeps the hover wait, while (13,10) restarts it
  // from the new point.
  if (tr.hover && (std::abs(pt.x - tr.anchor.x) > kHoverBox / 2 || std::abs(pt.y - tr.anchor.y) > kHoverBox / 2)) {
    tr.anchor = pt;
    tr.hover_due = Now() + tr.hover_time;
  }
}

// Where pointer input goes: the captor, or the window under the point with
// WM_SETCURSOR sent to it for `mouse_message`.
Hit Target(POINT pt, UINT mouse_message, bool set_cursor) {
  InputState& in = Input();
  // A live captor takes every pointer message as client input, with no hit test and no
  // WM_SETCURSOR.
  if (in.capture && IsWindow(in.capture)) return Hit{in.capture, HTCLIENT};
  Hit hit = HitTest(pt);
  if (hit.hwnd && set_cursor) {
    SendMessageW(hit.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hit.hwnd),
                 MAKELPARAM(static_cast<int>(hit.ht), static_cast<int>(mouse_message)));
    // The WM_SETCURSOR handler may destroy the window, which then gets nothing.
    if (!IsWindow(hit.hwnd)) return Hit{};
  }
  return hit;
}

// While a window holds the capture the pointer counts as over it, so a
// tracked captor hears of no leave until the capture ends.
HWND ClientUnder(const Hit& hit) { return hit.ht == HTCLIENT ? hit.hwnd : nullptr; }

}  // namespace

namespace gui {

void DeliverMouseMove(POINT pt) {
  Input().cursor = pt;
  const Hit hit = Target(pt, WM_MOUSEMOVE, true);
  UpdateTracking(ClientUnder(hit), pt);
  // Points over nothing or over a disabled window still update tracking but queue no message.
  if (!hit.hwnd || hit.ht == HTNOWHERE || hit.ht == HTERROR) return;
  if (hit.ht == HTCLIENT) {
    Queue(hit.hwnd, WM_MOUSEMOVE, MouseKeyState(), ClientPoint(hit.hwnd, pt));
  } else {
    Queue(hit.hwnd, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit.ht), MAKELPARAM(pt.x, pt.y));
  }
}

void DeliverMouseButton(POINT pt, MouseButton button, bool down) {
  InputState& in = Input();
  in.cursor = pt;
  static constexpr UINT kClient[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                         {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                         {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
  static constexpr UINT kNonClient[3][3] = {{WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK},
                                            {WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK},
                                            {WM_NCMBUTTONDOWN, WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK}};
  static constexpr int kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  const int b = static_cast<int>(button);
  // The byte holds 0x80 while pressed and flips bit 0x01 on each press. It changes before any
  // message, so the down message's key state includes the button and the up message's does not.
  std::uint8_t& key = in.keys[kVk[b]];
  key = down ? static_cast<std::uint8_t>(0x80 | ((key & 0x01) ^ 0x01)) : static_cast<std::uint8_t>(key & 0x01);

  const bool captured = in.capture && IsWindow(in.capture);
  Hit hit = Target(pt, down ? kClient[b][0] : kClient[b][1], true);
  if (!hit.hwnd || hit.ht == HTNOWHERE || hit.ht == HTERROR) return;
  if (down && !captured) {
    const HWND top = RootOf(hit.hwnd);
    Window* tw = FindWindowRecord(top);
    // A press activates the target's root unless that root is already active or has
    // WS_EX_NOACTIVATE. Activation may destroy the target, which then gets nothing.
    if (tw && top != in.active && !(tw->ex_style & WS_EX_NOACTIVATE)) {
      Activate(top, WA_CLICKACTIVE);
      if (!IsWindow(hit.hwnd)) return;
    }
  }
  const bool client = hit.ht == HTCLIENT;
  UINT message = client ? kClient[b][down ? 0 : 1] : kNonClient[b][down ? 0 : 1];
  if (down) {
    Window* w = FindWindowRecord(hit.hwnd);
    // Client double clicks need CS_DBLCLKS on the class; non-client ones are always allowed.
    const bool allowed = !client || (w->cls->style & CS_DBLCLKS);
    const std::uint64_t now = Now();
    LastClick& last = in.last_click;
    // Example: a press at (100,100) at time 1000, then one at (102,99) at 1300 on the same window
    // and button message, gives 300 ≤ 500 and offsets 2 and 1 ≤ 2, so it becomes the DBLCLK
    // message.
    if (allowed && last.valid && last.hwnd == hit.hwnd && last.message == message &&
        now - last.time <= kDoubleClickTime && std::abs(pt.x - last.pt.x) <= kDoubleClickBox / 2 &&
        std::abs(pt.y - last.pt.y) <= kDoubleClickBox / 2) {
      message = client ? kClient[b][2] : kNonClient[b][2];
      last.valid = false;  // a third press starts over
    } else {
      last = LastClick{hit.hwnd, message, now, pt, true};
    }
  }
  if (client) {
    Queue(hit.hwnd, message, MouseKeyState(), ClientPoint(hit.hwnd, pt));
  } else {
    Queue(hit.hwnd, message, static_cast<WPARAM>(hit.ht), MAKELPARAM(pt.x, pt.y));
  }
}

void DeliverMouseWheel(POINT pt, int delta) {
  InputState& in = Input();
  in.cursor = pt;
  // The wheel sends no WM_SETCURSOR. A disabled window swallows it, and a point over none of our
  // windows sends it to the focus window.
  Hit hit = Target(pt, WM_MOUSEWHEEL, false);
  if (hit.ht == HTERROR) return;
  HWND target = hit.hwnd ? hit.hwnd : in.focus;
  if (!target) return;
  Queue(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyState(), delta), MAKELPARAM(pt.x, pt.y));
}

void DeliverKey(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  InputState& in = Input();
  std::uint8_t& key = in.keys[vk];
  const bool was_down = (key & 0x80) != 0;
  if (down) {
    // The toggle flips only on a fresh press, never on repeat: Caps Lock goes 0x00 to 0x81, stays
    // 0x81 on repeat, and becomes 0x01 on release.
    key = static_cast<std::uint8_t>(0x80 | (was_down ? (key & 0x01) : ((key & 0x01) ^ 0x01)));
  } else {
    key &= 0x01;
  }
  // Alt counts for its own release, so releasing Alt gives WM_SYSKEYUP. Alt with Ctrl held gives
  // plain key messages.
  const bool alt = (in.keys[VK_MENU] & 0x80) || (vk == VK_MENU && !down);
  const bool ctrl = (in.keys[VK_CONTROL] & 0x80) != 0;
  bool sys = alt && !ctrl;
  HWND target = in.focus;
  if (!target) {
    target = in.active;
    sys = true;  // without a focus window keys go to the active window as system keys
  }
  if (!target) return;
  const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The lParam carries repeat count 1, bit 29 while Alt is down, bit 30 for the previous state and
  // bit 31 on release. Releasing A with Alt held sets bits 0, 29, 30 and 31.
  std::uint32_t lp = 1;
  if (alt) lp |= 1u << 29;
  if (was_down) lp |= 1u << 30;
  if (!down) lp |= (1u << 30) | (1u << 31);
  Queue(target, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<std::int32_t>(lp)));
}

void DeliverChar(wchar_t ch) {
  if (HWND target = Input().focus) Queue(target, WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void DeliverPointerLeft() {
  // The cursor is parked far off any window. Null ends tracking and posts any requested leave.
  Input().cursor = POINT{-32000, -32000};
  UpdateTracking(nullptr, Input().cursor);
}

void DeliverActivation(HWND top) {
  // A stale handle is ignored and null deactivates; a child activates its root.
  if (top && !IsWindow(top)) return;
  Activate(top ? RootOf(top) : nullptr, WA_ACTIVE);
}

namespace detail {

WORD MouseKeyState() { return MouseKeyState(Input().keys); }

// Only each key's high bit counts; toggle bits are ignored.
WORD MouseKeyState(const std::array<std::uint8_t, 256>& keys) {
  WORD state = 0;
  if (keys[VK_LBUTTON] & 0x80) state |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) state |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) state |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) state |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) state |= MK_CONTROL;
  return state;
}

// in.active is set before any message, so reentrant calls see the new state. Each send is followed
// by an IsWindow check because handlers may destroy windows, and focus outside the new tree is
// dropped before the new window hears of activation.
void Activate(HWND top, WORD how) {
  InputState& in = Input();
  const HWND old = in.active;
  if (old == top) return;
  if (top && !FindWindowRecord(top)) return;
  in.active = top;
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, 0, 0);
    if (IsWindow(old))
      SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(top));
  }
  if (in.focus && !InTree(top, in.focus)) {
    const HWND f = in.focus;
    in.focus = nullptr;
    if (IsWindow(f)) SendMessageW(f, WM_KILLFOCUS, 0, 0);
  }
  // Stops if a handler activated another window or destroyed this one; a null top means
  // deactivation only.
  if (!top || in.active != top || !IsWindow(top)) return;
  bool at_front;
  {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    at_front = !reg.top_levels.empty() && reg.top_levels.front() == top;
  }
  // SWP_NOACTIVATE keeps the raise from re-entering activation.
  if (!at_front) SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!IsWindow(top)) return;
  SendMessageW(top, WM_NCACTIVATE, 1, 0);
  if (IsWindow(top))
    SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top) ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

// Clears state naming hwnd or, as InTree judges, a window in its tree. Focus is cleared before
// WM_KILLFOCUS, so its handler already sees none.
void ForgetWindowInput(HWND hwnd) {
  InputState& in = Input();
  if (in.capture && InTree(hwnd, in.capture)) in.capture = nullptr;
  if (in.focus && InTree(hwnd, in.focus)) {
    const HWND f = in.focus;
    in.focus = nullptr;
    SendMessageW(f, WM_KILLFOCUS, 0, 0);
  }
  if (in.active == hwnd) in.active = nullptr;
  if (in.tracking.hwnd && InTree(hwnd, in.tracking.hwnd)) in.tracking = Tracking{};
  if (in.last_click.hwnd && InTree(hwnd, in.last_click.hwnd)) in.last_click = LastClick{};
}

}  // namespace detail
}  // namespace gui

HWND SetCapture(HWND hwnd) {
  if (!OwnedWindow(hwnd, "SetCapture")) return nullptr;
  InputState& in = Input();
  const HWND old = in.capture;
  // Setting the same captor sends nothing; otherwise the old captor learns the new one through
  // lParam.
  if (old == hwnd) return old;
  in.capture = hwnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  InputState& in = Input();
  const HWND old = in.capture;
  in.capture = nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  // Tracking looks again at what is under the pointer now.
  if (old && in.tracking.hwnd) UpdateTracking(ClientUnder(HitTest(in.cursor)), in.cursor);
  return 1;
}

HWND GetCapture() { return Input().capture; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Tracking& tr = Input().tracking;
  // Cancel affects only the named window's record and clears just the given flags. The record
  // resets once neither hover nor leave remains.
  if (tme->dwFlags & TME_CANCEL) {
    if (tr.hwnd == tme->hwndTrack) {
      if (tme->dwFlags & TME_HOVER) tr.hover = false;
      if (tme->dwFlags & TME_LEAVE) tr.leave = false;
      if (!tr.hover && !tr.leave) tr = Tracking{};
    }
    return 1;
  }
  Window* w = OwnedWindow(tme->hwndTrack, "TrackMouseEvent");
  if (!w) return 0;
  const POINT cursor = Input().cursor;
  if (!InClient(*w, cursor)) {
    // Not over the window: the leave is due at once.
    if (tme->dwFlags & TME_LEAVE) PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return 1;
  }
  // Tracking another window discards the old record without a leave message.
  if (tr.hwnd != tme->hwndTrack) tr = Tracking{};
  tr.hwnd = tme->hwndTrack;
  if (tme->dwFlags & TME_HOVER) {
    tr.hover = true;
    tr.hover_time = tme->dwHoverTime == HOVER_DEFAULT ? kHoverTime : tme->dwHoverTime;
    tr.anchor = cursor;
    tr.hover_due = Now() + tr.hover_time;
  }
  if (tme->dwFlags & TME_LEAVE) tr.leave = true;
  return 1;
}

HWND SetFocus(HWND hwnd) {
  InputState& in = Input();
  if (!hwnd) {
    const HWND old = in.focus;
    in.focus = nullptr;
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  Window* w = OwnedWindow(hwnd, "SetFocus");
  if (!w || (w->style & WS_DISABLED)) return nullptr;
  // The prior focus is saved before activation, which may move the focus, and it is what the call
  // returns.
  const HWND before = in.focus;
  const HWND top = RootOf(hwnd);
  // Activation may already move the focus here (DefWindowProcW's WM_ACTIVATE).
  if (in.active != top) Activate(top, WA_ACTIVE);
  const HWND old = in.focus;
  // If activation already focused hwnd, or destroyed it, no focus messages follow.
  if (old == hwnd || !IsWindow(hwnd)) return before;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (!IsWindow(hwnd)) return before;
  in.focus = hwnd;
  SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return before;
}

HWND GetFocus() { return Input().focus; }

HWND SetActiveWindow(HWND hwnd) {
  if (!OwnedWindow(hwnd, "SetActiveWindow")) return nullptr;
  const HWND old = Input().active;
  gui::detail::Activate(RootOf(hwnd), WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return Input().active; }

// True if a window was active before, or if the root is active afterwards; the second test covers
// a call with no prior active window.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == RootOf(hwnd); }

HWND GetForegroundWindow() { return Input().active; }

// Reads thread_keys. A down key sets the high bits, so the SHORT is negative, and bit 0 is the
// toggle: 0x81 gives 0xFF81.
SHORT GetKeyState(int virtual_key) {
  if (virtual_key <= 0 || virtual_key > 255) return 0;
  const std::uint8_t k = Input().thread_keys[static_cast<std::size_t>(virtual_key)];
  return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return 0;
  *pt = Input().cursor;
  return 1;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursor_name) {
  const auto id = reinterpret_cast<std::uintptr_t>(cursor_name);
  // Only a null instance with ids 32512 to 32767 is accepted; the handle is the id itself.
  if (instance || id < 32512 || id > 32767) {
    SetLastError(ERROR_NOT_FOUND);  // the program carries no cursor resources
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  InputState& in = Input();
  const HCURSOR old = in.cursor_handle;
  in.cursor_handle = cursor;
  // The back end hears only of changes, as the handle's integer value.
  if (old != cursor) {
    if (gui::Backend* backend = gui::CurrentBackend()) {
      backend->SetCursor(static_cast<int>(reinterpret_cast<std::uintptr_t>(cursor)));
    }
  }
  return old;
}

// Runs the input hit test, WM_NCHITTEST included, but sends no WM_SETCURSOR.
HWND WindowFromPoint(POINT pt) { return HitTest(pt).hwnd; }

UINT GetDoubleClickTime() { return kDoubleClickTime; }

}  // namespace os
