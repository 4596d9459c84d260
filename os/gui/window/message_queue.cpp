// Per-thread message queues: posting from any thread, sending on the
// window's thread, fetching in the Windows order, translation of keys and
// dispatch.
#include <algorithm>

#include "os/gui/backend/backend.h"
#include "os/gui/window/clock.h"
#include "os/gui/window/loop_state.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using namespace gui::detail;

bool InRange(UINT message, UINT min, UINT max) { return (min == 0 && max == 0) || (min <= message && message <= max); }

bool ForFilter(HWND msg_hwnd, HWND filter) {
  if (!filter) return true;
  return msg_hwnd && (msg_hwnd == filter || InTree(filter, msg_hwnd));
}

bool IsPointerMessage(UINT message) {
  return (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

// A pointer message is addressed when the input is reported, but the
// capture that decides where it goes may change before it is fetched: a
// press that makes a window take the capture (an edit placing its caret)
// while the release is already queued. As on the platform, the window that
// holds the capture when a pointer message is fetched receives it, in its
// client coordinates.
struct Captor {
  HWND hwnd = nullptr;
  POINT origin{};
};

Captor CurrentCaptor() {
  const HWND capture = Input().capture;
  Window* w = capture ? FindWindowRecord(capture) : nullptr;
  if (!w || w->destroying) return Captor{};
  return Captor{capture, ClientOriginOnScreen(*w)};
}

MSG ToCaptor(const Captor& captor, const QueuedInput& queued) {
  MSG m = queued.msg;
  if (!captor.hwnd || m.hwnd == captor.hwnd || !IsPointerMessage(m.message)) return m;
  if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) {
    m.message = m.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    m.wParam = MouseKeyState(queued.keys);  // as the press or move was reported
  }
  m.hwnd = captor.hwnd;
  m.lParam = MAKELPARAM(m.pt.x - captor.origin.x, m.pt.y - captor.origin.y);
  return m;
}

// Takes (or, without remove, looks at) the next message for the filter.
// `seq` receives the queue's post counter as of the scan.
bool Fetch(MSG* out, HWND filter, UINT min, UINT max, bool remove, std::uint64_t* seq) {
  const auto& q = MyQueue();
  const Captor captor = CurrentCaptor();
  {
    std::lock_guard lock(q->mutex);
    if (seq) *seq = q->seq;
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!ForFilter(it->hwnd, filter) || !InRange(it->message, min, max)) continue;
      *out = *it;
      if (remove) {
        if (it == q->posted.begin()) {
          q->posted.pop_front();
        } else {
          q->posted.erase(it);
        }
      }
      return true;
    }
    if (q->quit && !filter && InRange(WM_QUIT, min, max)) {
      *out = StampedMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0);
      if (remove) q->quit = false;
      return true;
    }
    for (auto it = q->input.begin(); it != q->input.end(); ++it) {
      const MSG m = ToCaptor(captor, *it);
      if (!ForFilter(m.hwnd, filter) || !InRange(m.message, min, max)) continue;
      *out = m;
      if (remove) {
        Input().thread_keys = it->keys;
        q->input.erase(it);
      }
      return true;
    }
  }
  if (InRange(WM_PAINT, min, max)) {
    auto& pending = q->paint_pending;
    for (std::size_t i = 0; i < pending.size();) {
      Window* w = FindWindowRecord(pending[i]);
      if (!w || !w->has_update) {
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (VisibleChain(*w) && ForFilter(w->handle, filter)) {
        *out = StampedMessage(w->handle, WM_PAINT, 0, 0);
        return true;
      }
      ++i;
    }
  }
  const std::uint64_t now = Now();
  if (InRange(WM_TIMER, min, max)) {
    Timer* next = nullptr;
    for (Timer& t : q->timers) {
      if (t.due <= now && ForFilter(t.hwnd, filter) && (!next || t.due < next->due)) next = &t;
    }
    if (next) {
      *out = StampedMessage(next->hwnd, WM_TIMER, next->id, 0);
      if (remove) next->due = now + next->elapse;
      return true;
    }
  }
  Tracking& tr = Input().tracking;
  if (tr.hover && tr.hover_due <= now && InRange(WM_MOUSEHOVER, min, max) && ForFilter(tr.hwnd, filter)) {
    Window* w = FindWindowRecord(tr.hwnd);
    if (w && w->thread == std::this_thread::get_id()) {
      const POINT o = ClientOriginOnScreen(*w);
      const POINT cursor = Input().cursor;
      *out = StampedMessage(tr.hwnd, WM_MOUSEHOVER, MouseKeyState(), MAKELPARAM(cursor.x - o.x, cursor.y - o.y));
      if (remove) tr.hover = false;  // one-shot
      return true;
    }
  }
  return false;
}

// The character a key gives on the stand-in's layout (US), or 0.
wchar_t LayoutChar(int vk) {
  const auto& keys = Input().thread_keys;
  const bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  const bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
  const bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<wchar_t>(vk - 'A' + 1);
    return static_cast<wchar_t>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    static const wchar_t kShifted[] = L")!@#$%^&*(";
    return shift ? kShifted[vk - '0'] : static_cast<wchar_t>(vk);
  }
  switch (vk) {
    case VK_SPACE:
      return L' ';
    case VK_RETURN:
      return L'\r';
    case VK_BACK:
      return L'\b';
    case VK_TAB:
      return L'\t';
    case VK_ESCAPE:
      return 0x1B;
    default:
      return 0;
  }
}

}  // namespace

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const auto& q = MyQueue();
  for (;;) {
    std::uint64_t seen = 0;
    if (Fetch(msg, hwnd, filter_min, filter_max, true, &seen)) {
      q->last_message_time = msg->time;
      return msg->message == WM_QUIT ? 0 : 1;
    }
    std::unique_lock lock(q->mutex);
    if (q->seq != seen) continue;
    const std::uint64_t deadline = gui::NextDeadline();
    if (!gui::CurrentClock().WaitIdle(lock, q->cv, deadline)) {
      // Nothing can arrive any more (a test with nothing left to do): end
      // the loop rather than wait for ever.
      *msg = MSG{};
      msg->message = WM_QUIT;
      return 0;
    }
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (!msg) return 0;
  if (!Fetch(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0, nullptr)) return 0;
  MyQueue()->last_message_time = msg->time;
  return 1;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    return (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? 1 : 0;
  }
  const wchar_t ch = LayoutChar(static_cast<int>(msg->wParam));
  if (ch) {
    MSG c = *msg;
    c.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    c.wParam = static_cast<WPARAM>(ch);
    const auto& q = MyQueue();
    {
      std::lock_guard lock(q->mutex);
      q->posted.push_front(c);  // the character comes next
      ++q->seq;
    }
  }
  return 1;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);  // 0 for a window gone since
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A window of this thread is found without the lock and keeps its queue
  // alive; another thread's queue is held for the post.
  std::shared_ptr<ThreadQueue> held;
  ThreadQueue* q = nullptr;
  if (!hwnd) {
    q = MyQueue().get();
  } else if (Window* w = CachedWindow(hwnd)) {
    q = w->queue.get();
  } else {
    held = QueueOf(hwnd, nullptr);
    if (!held) return 0;
    q = held.get();
  }
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  {
    std::lock_guard lock(q->mutex);
    q->posted.push_back(m);
    ++q->seq;
  }
  // Only the queue's own thread waits on it, so a post to oneself wakes nobody.
  if (q != MyQueue().get()) {
    q->cv.notify_one();
    if (gui::Backend* backend = gui::CurrentBackend()) backend->Wake();
  }
  return 1;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Deliver(hwnd, message, wParam, lParam, false);
}

void PostQuitMessage(int exit_code) {
  const auto& q = MyQueue();
  {
    std::lock_guard lock(q->mutex);
    q->quit = true;
    q->quit_code = exit_code;
    ++q->seq;
  }
  q->cv.notify_one();
}

DWORD GetMessageTime() { return MyQueue()->last_message_time; }

namespace gui::detail {

MSG StampedMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(Now());
  m.pt = Input().cursor;
  return m;
}

void PostInput(Window& w, const MSG& msg) {
  auto q = w.queue;
  {
    std::lock_guard lock(q->mutex);
    q->input.push_back(QueuedInput{msg, Input().keys});
    ++q->seq;
  }
  q->cv.notify_one();
}

}  // namespace gui::detail
}  // namespace os
