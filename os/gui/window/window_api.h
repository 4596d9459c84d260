// The window system of the UI stand-in: classes, windows, messages, timers,
// input, focus and monitors, in the shape and with the names of the Windows
// calls that the UI library, the installer windows and the extended controls
// make, and nothing beyond them.
//
// Contract
// - Windows belong to the thread that created them. Only PostMessageW,
//   PostQuitMessage (for the calling thread) and GetTickCount may be called
//   from any thread; every other call on a window of another thread is
//   refused with ERROR_WINDOW_OF_OTHER_THREAD, and a debug build stops the
//   process with a message naming the call (a foreign-thread call is a bug).
// - Handles are never reused while the process runs: a destroyed window's
//   handle stays invalid (IsWindow false, ERROR_INVALID_WINDOW_HANDLE).
// - Class names compare without case. System classes are registered with a
//   null instance (os::gui::RegisterSystemClass) and found by any instance.
// - The stand-in draws no frames: the non-client area is whatever
//   WM_NCCALCSIZE leaves; DefWindowProcW leaves none, so the client rect of
//   a plain window is its window rect and AdjustWindowRectEx changes nothing.
// - Time is the window clock (os/gui/window/clock.h): real in the program,
//   virtual in tests. Timers, hover tracking, double-click timing and
//   MSG::time read it.
// - Queue order of GetMessageW/PeekMessageW: posted messages, then WM_QUIT,
//   then input, then WM_PAINT of a visible window with a non-empty update
//   rect, then WM_TIMER of a due timer, then WM_MOUSEHOVER of a due hover.
//   Painting and timers are generated when fetched, so they coalesce.
// - The update area of a window is kept as one rectangle (the union of the
//   invalidated rects): GetUpdateRect and PAINTSTRUCT::rcPaint report it
//   as Windows reports the bounding box of its update region.
#pragma once
#include <cstddef>

#include "os/gui/window/defs.h"
#include "os/gui/window/structs.h"

namespace os {

// Classes. RegisterClass(Ex)W returns the class atom, 0 with
// ERROR_CLASS_ALREADY_EXISTS when the name exists for that instance or as a
// system class.
ATOM RegisterClassW(const WNDCLASSW* wc);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
// Looks the class up for the instance; a null instance finds system classes.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count);

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Windows. A top-level window with WS_POPUP or no WS_CHILD takes parent as
// its owner (the owner's top-level ancestor); WS_CHILD makes it a child.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its ancestors have WS_VISIBLE
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
BOOL ShowWindow(HWND hwnd, int cmd);        // returns whether it was visible before
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
HMENU GetMenu(HWND hwnd);  // windows of the stand-in have no menu bar: null

LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

BOOL SetPropW(HWND hwnd, LPCWSTR name, void* data);
void* GetPropW(HWND hwnd, LPCWSTR name);
void* RemovePropW(HWND hwnd, LPCWSTR name);

// The parent of a child, the owner of a top-level window.
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT relation);
// Finds a top-level window of this process by class (and title when given).
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
// The id of the thread that created the window: what GetCurrentThreadId
// answers on that thread (0 for no window).
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count);
int GetWindowTextLengthW(HWND hwnd);

// Messages.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // any thread
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);  // the calling thread's queue
DWORD GetMessageTime();
DWORD GetTickCount();  // any thread

// Painting. BeginPaint and GetDC ask the DC provider that the raster layer
// registers (os/gui/window/raster_hooks.h) and give a null HDC without one.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// Timers of a window. Returns the id (1 for id 0) or 0 when the window is
// not valid; setting an existing id restarts it with the new period.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, void* timer_proc);
BOOL KillTimer(HWND hwnd, std::uintptr_t id);

// Input state.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
SHORT GetKeyState(int virtual_key);
BOOL GetCursorPos(POINT* pt);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursor_name);
HCURSOR SetCursor(HCURSOR cursor);
HWND WindowFromPoint(POINT pt);
UINT GetDoubleClickTime();

// Monitors and metrics (one monitor, the back end's screen, 96 DPI).
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
int GetSystemMetrics(int index);
// The colours of the system's elements: COLOR_WINDOW (a window's
// background) is white; other indexes give 0 (black).
COLORREF GetSysColor(int index);

// The caret: one per thread, owned by a window. The stand-in keeps its
// owner, position, size and show count and draws nothing: a window that
// shows a caret draws it itself where GetCaretPos says (the built-in edit
// and the rich edit control do). It starts hidden; ShowCaret undoes one
// HideCaret and a caret shows at a count of 0. Calls for a window that
// does not own the caret fail.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
// Whether the thread's caret exists and is shown (not in the platform's
// API: for the windows that draw the caret).
BOOL IsCaretShown(HWND hwnd);
// Milliseconds of one phase of the blink: 530.
UINT GetCaretBlinkTime();

}  // namespace os
