// A menu window: a top-level pop-up showing a menu (CMenuUI) built from a
// skin at a base point, or a submenu showing the items of its owner item
// next to the parent menu. Every menu window is registered with the menu
// observer until its window ends; it closes on a close broadcast, when the
// focus goes to a window that is no menu, and on Escape or the left arrow.
//
// Placement stays inside the work area of the window's monitor: a
// top-level menu is moved into it; a submenu opens to the right of its
// parent (left when a menu of the chain already turned left, or when
// there is no room on the right) and upwards when it would pass the bottom.
//
// Lifetime: every menu window object deletes itself when its window ends.
// A top-level menu tells the application through OnClose (the window
// object is the parameter) just before it goes; a submenu gives its
// borrowed items back to the owner item when it closes.
//
// Threads: UI thread only.
#pragma once
#include "ui/base/delegate.h"
#include "ui/core/paint_manager.h"
#include "ui/core/window_wnd.h"
#include "ui/ext/menu/menu_observer.h"
#include "ui/window/dialog_builder.h"

namespace DuiLib {

class CMenuElementUI;
class CMenuUI;
class CUIStringPtrMap;

// Alignment flags of a top-level menu's base point.
inline constexpr os::DWORD eMenuAlignment_Right = 8;    // the point is the right edge
inline constexpr os::DWORD eMenuAlignment_Bottom = 16;  // the point is the bottom edge

class CMenuWnd : public CWindowWnd, public MenuReceiverImpl, public INotifyUI, public IDialogBuilderCallback {
 public:
  // A top-level menu needs the application's paint manager.
  void Init(CMenuElementUI* owner, const wchar_t* skin, os::POINT point, CPaintManagerUI* app_manager,
            CUIStringPtrMap* check_info = nullptr, os::DWORD alignment = 6);
  // Posts WM_CLOSE; the window goes through the message loop.
  void Close(os::UINT code = 1);
  bool IsClosing() const { return closing_; }
  os::BOOL Receive(MenuCloseParam param) override;
  void Notify(UiNotifyMessage& msg) override;
  CControlUI* CreateControl(const wchar_t* name) override;
  CMenuUI* GetMenuUI();
  CPaintManagerUI& manager() { return pm_; }

  // Called with this window as the parameter before a top-level menu's
  // object is deleted.
  CEventSource OnClose;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"DuiMenuWnd"; }
  os::UINT GetClassStyle() const override { return 0; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  // Posted to itself to judge where the focus went.
  static constexpr os::UINT kCheckFocus = 0x0400 + 0x100;

  void OnCreate();
  void OnKillFocus(os::HWND to);
  void ResizeMenu();
  void ResizeSubMenu();

  bool closing_ = false;
  CUIString skin_;
  os::POINT point_{};
  CPaintManagerUI pm_;
  CMenuElementUI* owner_ = nullptr;
  CMenuUI* layout_ = nullptr;
  os::DWORD alignment_ = 6;
};

}  // namespace DuiLib
