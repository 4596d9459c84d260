// One native window of the library: CWindowWnd registers its window class
// (an own class, or a copy of an existing one under a new name), creates
// the window with the object attached, routes every message to the virtual
// HandleMessage and runs the modal loop.
//
// The object is found from the window through GWLP_USERDATA (own classes)
// or the window property "WndX" (superclassed windows). At WM_NCDESTROY the
// link is cut, the handle cleared and OnFinalMessage called; the owner of
// the object decides what happens to it then.
//
// Threads: a window and its object belong to the thread that created the
// window; other threads reach it only with PostMessage.
#pragma once
#include "os/gui/window/window_api.h"

namespace DuiLib {

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd() = default;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  os::HWND GetHWND() const { return hwnd_; }
  operator os::HWND() const { return hwnd_; }

  // Registers the class (own or superclass) and creates the window; null,
  // with nothing created, when the registration fails.
  os::HWND Create(os::HWND parent, const wchar_t* name, os::DWORD style, os::DWORD ex_style, int x = 0, int y = 0,
                  int cx = 0, int cy = 0, os::HMENU menu = nullptr);
  os::HWND Create(os::HWND parent, const wchar_t* name, os::DWORD style, os::DWORD ex_style, const os::RECT& rc,
                  os::HMENU menu = nullptr);

  bool RegisterWindowClass();
  // Copies the class named by GetSuperClassName (a system class, else one
  // of the program instance) under GetWindowClassName; false when neither
  // exists.
  bool RegisterSuperclass();

  // Shows the window (SW_SHOWNORMAL), disables its owner and pumps every
  // window's messages until the window is gone or WM_QUIT comes; returns
  // the wParam of the last WM_CLOSE seen for the window (0 when none). A
  // WM_QUIT is posted again for the loop outside; a failing GetMessageW
  // ends the loop as well.
  os::UINT ShowModal();
  // Posts WM_CLOSE with the code; nothing when the window is gone.
  void Close(os::UINT ret = IDOK);
  void ShowWindow(bool show = true, bool take_focus = true);
  // Centres on the owner, or on the work area without one, kept inside the
  // work area of the owner's (or the window's) monitor.
  void CenterWindow();
  // The client size; -1 keeps that side.
  void ResizeClient(int cx = -1, int cy = -1);
  // The program's icon resource of that id, loaded twice at the system
  // icon size (each side rounded up to a multiple of 16), as the window's
  // big and small icon. The icons live as long as the program.
  void SetIcon(os::UINT resource_id);

  os::LRESULT SendMessage(os::UINT msg, os::WPARAM wParam = 0, os::LPARAM lParam = 0);
  os::LRESULT PostMessage(os::UINT msg, os::WPARAM wParam = 0, os::LPARAM lParam = 0);

  // Restores the previous procedure of a subclassed window.
  void Unsubclass();

  static constexpr os::UINT IDOK = 1;

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  virtual const wchar_t* GetSuperClassName() const { return nullptr; }
  virtual os::UINT GetClassStyle() const { return 0; }
  // The default hands the message to the previous window procedure.
  virtual os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam);
  virtual void OnFinalMessage(os::HWND hwnd) { (void)hwnd; }

  static os::LRESULT ClassWndProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam);
  static os::LRESULT SuperclassWndProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam);

  os::HWND hwnd_ = nullptr;
  os::WNDPROC old_wnd_proc_ = os::DefWindowProcW;
  bool subclassed_ = false;

 private:
  // The end of the object's link to its window at WM_NCDESTROY.
  os::LRESULT FinalMessage(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam);
};

}  // namespace DuiLib
