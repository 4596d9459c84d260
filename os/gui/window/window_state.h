// Internal state of the window system: the class table, the window records,
// the per-thread queues and the process-wide input state. Not part of the
// façade; only the window system's own files include it.
//
// Threading: `Registry::mutex` guards the class table, the handle map and
// the top-level z-order, because PostMessageW looks windows up from any
// thread and UI threads create and destroy windows concurrently. A
// `Window` record's other fields, and `InputState`, belong to the thread
// that owns the window (checked by `OwnedWindow`). A `ThreadQueue`'s posted
// messages, quit flag and input queue are guarded by its own mutex; its
// paint list and timers belong to its thread.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os/gui/window/structs.h"

namespace os::gui::detail {

struct WindowClass {
  std::wstring name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;  // null for a system class
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  bool system = false;
  int windows = 0;  // live windows of the class
};

struct Timer {
  HWND hwnd = nullptr;
  std::uintptr_t id = 0;
  UINT elapse = 0;
  std::uint64_t due = 0;
};

// An input message with the key state as it was when the input happened;
// fetching it makes that the thread's key state (GetKeyState).
struct QueuedInput {
  MSG msg;
  std::array<std::uint8_t, 256> keys{};
};

struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable cv;
  // Guarded by mutex.
  std::deque<MSG> posted;
  std::deque<QueuedInput> input;
  bool quit = false;
  int quit_code = 0;
  std::uint64_t seq = 0;  // counts posts, input and quits, so a filtered wait knows when to look again
  // The queue's own thread only.
  std::vector<HWND> paint_pending;  // windows that may have an update rect
  std::vector<Timer> timers;
  DWORD last_message_time = 0;
};

struct Window {
  HWND handle = nullptr;
  std::thread::id thread;
  DWORD thread_id = 0;  // the creating thread's GetCurrentThreadId
  std::shared_ptr<ThreadQueue> queue;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  std::vector<std::uint8_t> extra;  // cbWndExtra bytes
  HWND parent = nullptr;            // WS_CHILD windows
  HWND owner = nullptr;             // top-level windows
  std::vector<HWND> children;       // z-order, topmost first
  RECT rect;                        // window rect, parent client coordinates (screen for top-level)
  RECT client;                      // client rect, relative to rect's top-left
  RECT normal_rect;                 // rect to restore from minimised or maximised
  std::wstring text;
  std::vector<std::pair<std::wstring, void*>> props;
  bool has_update = false;
  bool erase_pending = false;
  RECT update;  // client coordinates
  HRGN region = nullptr;
  HICON icon_big = nullptr;  // WM_SETICON's; the window does not own them
  HICON icon_small = nullptr;
  bool destroying = false;
};

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM next_atom = 0xC000;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::uintptr_t next_handle = 0x10000;
  std::vector<HWND> top_levels;  // z-order, topmost first
};
Registry& Reg();

// Process-wide input state, owned by the UI thread.
struct Tracking {
  HWND hwnd = nullptr;
  bool hover = false;
  bool leave = false;
  UINT hover_time = 400;
  POINT anchor;
  std::uint64_t hover_due = 0;
};
struct LastClick {
  HWND hwnd = nullptr;
  UINT message = 0;  // the down message of the button (client or non-client)
  std::uint64_t time = 0;
  POINT pt;
  bool valid = false;
};
struct InputState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  POINT cursor{-1, -1};
  // 0x80 down, 0x01 toggled: `keys` as the input arrives, `thread_keys` as
  // of the last input message fetched (what GetKeyState reports).
  std::array<std::uint8_t, 256> keys{};
  std::array<std::uint8_t, 256> thread_keys{};
  Tracking tracking;
  LastClick last_click;
  HCURSOR cursor_handle = nullptr;
};
InputState& Input();

// The calling thread's queue (made on first use).
const std::shared_ptr<ThreadQueue>& MyQueue();

// Looks a window up (any thread); null with ERROR_INVALID_WINDOW_HANDLE.
// The last window of the calling thread found is remembered per thread, so
// the owner thread's repeated look-ups skip the lock; ForgetLookups drops
// that memory when the thread destroys a window.
Window* FindWindowRecord(HWND hwnd);
void ForgetLookups();
// The remembered window of the calling thread when it is `hwnd`, else null.
Window* CachedWindow(HWND hwnd);
// Looks a window of the calling thread up; a window of another thread is
// refused (debug builds stop the process naming `call`).
Window* OwnedWindow(HWND hwnd, const char* call);
// Stops a debug build; sets ERROR_WINDOW_OF_OTHER_THREAD.
void RefuseForeignThread(const char* call);

// Calls the window procedure through the spy.
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted);

// Geometry.
POINT ClientOriginOnScreen(const Window& w);
RECT WindowRectOnScreen(const Window& w);
HWND RootOf(HWND hwnd);  // the top-level ancestor (itself for top-level windows)
bool VisibleChain(const Window& w);
bool InTree(HWND root, HWND hwnd);  // hwnd is root or one of its descendants

// The class CreateWindowExW uses: the instance's own, else a system class.
std::shared_ptr<WindowClass> FindClassForCreate(LPCWSTR name, HINSTANCE instance);

// Queues.
// The queue of any thread's window and its owner thread, read under the
// lock (null with ERROR_INVALID_WINDOW_HANDLE).
std::shared_ptr<ThreadQueue> QueueOf(HWND hwnd, std::thread::id* owner);
// The GetCurrentThreadId of the window's thread, read under the lock; 0 for
// no window.
DWORD ThreadIdOf(HWND hwnd);
// A message stamped with the window clock and the cursor position.
MSG StampedMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostInput(Window& w, const MSG& msg);
void AddPaintPending(Window& w);
void RemoveTimers(HWND hwnd);

// Back end.
void NotifyTopLevel(const Window& w, bool destroyed);

// The MK_ bits of the buttons and modifier keys down now (input.cpp).
WORD MouseKeyState();
// The same of a key-state table (one queued with an input message).
WORD MouseKeyState(const std::array<std::uint8_t, 256>& keys);
// Activation and focus of a top-level window (input.cpp).
void Activate(HWND top, WORD how);
void ForgetWindowInput(HWND hwnd);
void MoveSizeLoop(HWND hwnd, WPARAM command, POINT start);

std::uint64_t Now();

}  // namespace os::gui::detail
