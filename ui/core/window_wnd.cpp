/*
 * Implements CWindowWnd. Create registers either its own class, run by ClassWndProc, or a renamed
 * copy of an existing class, run by SuperclassWndProc with the copied procedure kept in
 * old_wnd_proc_. It then creates the window with the object as creation data. Both procedures
 * attach the object at WM_NCCREATE, pass later messages to the virtual HandleMessage and detach it
 * at WM_NCDESTROY through FinalMessage. ShowModal runs a nested message pump that gives the paint
 * manager the first look at each message; the remaining methods are thin wrappers over the handle.
 */
#include "ui/core/window_wnd.h"

#include "os/gui/image/load_image.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

// The window property that links a superclassed window to its object.
constexpr const wchar_t* kObjectProp = L"WndX";

// Classes are registered, windows created and icons loaded under this one instance, so
// CreateWindowExW finds the class that was registered.
os::HINSTANCE Instance() { return CPaintManagerUI::GetInstance(); }

// The work area excludes the taskbar and docked bars; a window off every monitor counts as being
// on the nearest one.
os::RECT WorkAreaOf(os::HWND hwnd) {
  os::MONITORINFO info;
  os::GetMonitorInfoW(os::MonitorFromWindow(hwnd, os::MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

}  // namespace

os::HWND CWindowWnd::Create(os::HWND parent, const wchar_t* name, os::DWORD style, os::DWORD ex_style,
                            const os::RECT& rc, os::HMENU menu) {
  return Create(parent, name, style, ex_style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, menu);
}

os::HWND CWindowWnd::Create(os::HWND parent, const wchar_t* name, os::DWORD style, os::DWORD ex_style, int x, int y,
                            int cx, int cy, os::HMENU menu) {
  // A class registered earlier fails with ERROR_CLASS_ALREADY_EXISTS, which both register methods
  // treat as success, so every Create may register again.
  const bool registered = GetSuperClassName() != nullptr ? RegisterSuperclass() : RegisterWindowClass();
  if (!registered) return nullptr;
  // The final argument, this, arrives as lpCreateParams at WM_NCCREATE, where the object is
  // linked; messages that come before that go to DefWindowProcW.
  hwnd_ =
      os::CreateWindowExW(ex_style, GetWindowClassName(), name, style, x, y, cx, cy, parent, menu, Instance(), this);
  return hwnd_;
}

bool CWindowWnd::RegisterWindowClass() {
  os::WNDCLASSW wc;
  wc.style = GetClassStyle();
  wc.lpfnWndProc = ClassWndProc;
  wc.hInstance = Instance();
  wc.hCursor = os::LoadCursorW(nullptr, os::IDC_ARROW);
  wc.lpszClassName = GetWindowClassName();
  return os::RegisterClassW(&wc) != 0 || os::LastError() == os::ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
  os::WNDCLASSEXW wc;
  if (!os::GetClassInfoExW(nullptr, GetSuperClassName(), &wc) &&
      !os::GetClassInfoExW(Instance(), GetSuperClassName(), &wc)) {
    return false;
  }
  // The copied class's procedure becomes the default for HandleMessage and FinalMessage, so the
  // window keeps that class's behaviour.
  old_wnd_proc_ = wc.lpfnWndProc;
  wc.lpfnWndProc = SuperclassWndProc;
  wc.hInstance = Instance();
  wc.lpszClassName = GetWindowClassName();
  return os::RegisterClassExW(&wc) != 0 || os::LastError() == os::ERROR_CLASS_ALREADY_EXISTS;
}

os::LRESULT CWindowWnd::ClassWndProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (msg == os::WM_NCCREATE) {
    // hwnd_ is set here because HandleMessage can run before CreateWindowExW has returned.
    self = static_cast<CWindowWnd*>(reinterpret_cast<os::CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (self) {
      self->hwnd_ = hwnd;
      os::SetWindowLongPtrW(hwnd, os::GWLP_USERDATA, reinterpret_cast<os::LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(os::GetWindowLongPtrW(hwnd, os::GWLP_USERDATA));
    if (self && msg == os::WM_NCDESTROY) {
      // The link is cut before FinalMessage, so any later message to the handle goes to
      // DefWindowProcW and not to an object that OnFinalMessage may already have freed.
      os::SetWindowLongPtrW(hwnd, os::GWLP_USERDATA, 0);
      return self->FinalMessage(hwnd, msg, wParam, lParam);
    }
  }
  return self ? self->HandleMessage(msg, wParam, lParam) : os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

os::LRESULT CWindowWnd::SuperclassWndProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (msg == os::WM_NCCREATE) {
    self = static_cast<CWindowWnd*>(reinterpret_cast<os::CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (self) {
      self->hwnd_ = hwnd;
      // The copied class's procedure may use GWLP_USERDATA itself, so these windows keep the
      // object in a window property.
      os::SetPropW(hwnd, kObjectProp, self);
    }
  } else {
    self = static_cast<CWindowWnd*>(os::GetPropW(hwnd, kObjectProp));
    if (self && msg == os::WM_NCDESTROY) {
      os::SetPropW(hwnd, kObjectProp, nullptr);
      return self->FinalMessage(hwnd, msg, wParam, lParam);
    }
  }
  return self ? self->HandleMessage(msg, wParam, lParam) : os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

os::LRESULT CWindowWnd::FinalMessage(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  // Default processing runs first, while hwnd_ is still set; the handle is cleared before
  // OnFinalMessage, which may delete the object, so no member is touched after it.
  const os::LRESULT result = os::CallWindowProcW(old_wnd_proc_, hwnd, msg, wParam, lParam);
  if (subclassed_) Unsubclass();
  hwnd_ = nullptr;
  OnFinalMessage(hwnd);
  return result;
}

os::LRESULT CWindowWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  return os::CallWindowProcW(old_wnd_proc_, hwnd_, msg, wParam, lParam);
}

void CWindowWnd::Unsubclass() {
  if (!subclassed_ || !os::IsWindow(hwnd_)) return;
  os::SetWindowLongPtrW(hwnd_, os::GWLP_WNDPROC, reinterpret_cast<os::LONG_PTR>(old_wnd_proc_));
  old_wnd_proc_ = os::DefWindowProcW;
  subclassed_ = false;
}

os::UINT CWindowWnd::ShowModal() {
  const os::HWND owner = os::GetWindow(hwnd_, os::GW_OWNER);
  os::ShowWindow(hwnd_, os::SW_SHOWNORMAL);
  // The disabled owner takes no input while the nested loop runs; every way out enables it again.
  if (owner) os::EnableWindow(owner, os::FALSE);
  os::UINT result = 0;
  os::MSG msg;
  bool quit = false;
  // GetMessageW gives -1 on failure: that ends the loop as a WM_QUIT would
  // not (nothing is reposted), rather than spinning on a dead queue.
  while (os::IsWindow(hwnd_)) {
    const os::BOOL got = os::GetMessageW(&msg, nullptr, 0, 0);
    // Zero means WM_QUIT: the loop stops, and the quit is posted again at the end so the outer
    // loop also ends, with the same exit code.
    if (got == 0) {
      quit = true;
      break;
    }
    if (got < 0) break;
    // The owner is enabled as soon as this window's WM_CLOSE is seen, before dispatch destroys the
    // window, so Windows can hand activation back to the owner rather than to another program.
    if (msg.message == os::WM_CLOSE && msg.hwnd == hwnd_) {
      result = static_cast<os::UINT>(msg.wParam);
      if (owner) {
        os::EnableWindow(owner, os::TRUE);
        os::SetFocus(owner);
      }
    }
    // Only messages that the paint manager does not take are translated and dispatched in the
    // usual way.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      os::TranslateMessage(&msg);
      os::DispatchMessageW(&msg);
    }
  }
  if (owner) {
    os::EnableWindow(owner, os::TRUE);
    os::SetFocus(owner);
  }
  if (quit) os::PostQuitMessage(static_cast<int>(msg.wParam));
  return result;
}

void CWindowWnd::Close(os::UINT ret) {
  if (os::IsWindow(hwnd_)) os::PostMessageW(hwnd_, os::WM_CLOSE, ret, 0);
}

void CWindowWnd::ShowWindow(bool show, bool take_focus) {
  if (!os::IsWindow(hwnd_)) return;
  os::ShowWindow(hwnd_, show ? (take_focus ? os::SW_SHOWNORMAL : os::SW_SHOWNOACTIVATE) : os::SW_HIDE);
}

void CWindowWnd::CenterWindow() {
  os::RECT rc;
  os::GetWindowRect(hwnd_, &rc);
  const os::HWND owner = os::GetWindow(hwnd_, os::GW_OWNER);
  const os::RECT work = WorkAreaOf(owner ? owner : hwnd_);
  os::RECT centre = work;
  if (owner) os::GetWindowRect(owner, &centre);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // With a 1920x1040 work area, no owner and an 800x600 window: x = 960 - 400 = 560 and y = 520 -
  // 300 = 220. With an owner spanning 1700 to 2100: x = 1900 - 400 = 1500 would pass the right
  // edge, so it is clamped to 1920 - 800 = 1120.
  int x = (centre.left + centre.right) / 2 - w / 2;
  int y = (centre.top + centre.bottom) / 2 - h / 2;
  if (x < work.left) {
    x = work.left;
  } else if (x + w > work.right) {
    x = work.right - w;
  }
  if (y < work.top) {
    y = work.top;
  } else if (y + h > work.bottom) {
    y = work.bottom - h;
  }
  os::SetWindowPos(hwnd_, nullptr, x, y, -1, -1, os::SWP_NOSIZE | os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  os::RECT rc;
  if (!os::GetClientRect(hwnd_, &rc)) return;
  // GetClientRect gives a left and top of zero, so setting right or bottom sets that side's size.
  // AdjustWindowRectEx then grows the rect by the frame, caption and menu to the outer size that
  // SetWindowPos needs.
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  const os::DWORD style = static_cast<os::DWORD>(os::GetWindowLongW(hwnd_, os::GWL_STYLE));
  // Only a top-level window can have a menu bar; for a child window GetMenu returns its id, which
  // must not count.
  const bool menu = (style & os::WS_CHILD) == 0 && os::GetMenu(hwnd_) != nullptr;
  os::AdjustWindowRectEx(&rc, style, menu, static_cast<os::DWORD>(os::GetWindowLongW(hwnd_, os::GWL_EXSTYLE)));
  os::SetWindowPos(hwnd_, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                   os::SWP_NOZORDER | os::SWP_NOMOVE | os::SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(os::UINT resource_id) {
  // Rounds up to a multiple of 16: a 32-pixel metric stays 32, and a 33-pixel one becomes 48.
  auto round_up = [](int v) { return (v + 15) / 16 * 16; };
  const int cx = round_up(os::GetSystemMetrics(os::SM_CXICON));
  const int cy = round_up(os::GetSystemMetrics(os::SM_CYICON));
  void* big = os::LoadImageW(Instance(), os::MAKEINTRESOURCEW(resource_id), os::IMAGE_ICON, cx, cy, 0);
  os::SendMessageW(hwnd_, os::WM_SETICON, os::ICON_BIG, reinterpret_cast<os::LPARAM>(big));
  void* small = os::LoadImageW(Instance(), os::MAKEINTRESOURCEW(resource_id), os::IMAGE_ICON, cx, cy, 0);
  os::SendMessageW(hwnd_, os::WM_SETICON, os::ICON_SMALL, reinterpret_cast<os::LPARAM>(small));
}

os::LRESULT CWindowWnd::SendMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  return os::SendMessageW(hwnd_, msg, wParam, lParam);
}

os::LRESULT CWindowWnd::PostMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  return os::PostMessageW(hwnd_, msg, wParam, lParam);
}

}  // namespace DuiLib
