// The native window of an edited IP address field: a superclass of the
// built-in "SysIPAddress32" class over the field. See ip_address.h for what
// it does with its owner; it deletes itself when its window ends.
//
// Threads: UI thread only.
#pragma once
#include "ui/core/window_wnd.h"
#include "ui/ext/fields/ip_address.h"

namespace DuiLib {

class CIPAddressWnd : public CWindowWnd {
 public:
  CIPAddressWnd() = default;
  ~CIPAddressWnd() override = default;

  // Creates the window over the owner (or moves a hidden one there), sets
  // the address, shows it and takes the focus. When no window comes into
  // being the owner is left without one and this object is deleted.
  void Init(CIPAddressUI* owner);
  // Cuts the link to the owner (which is going away) and closes later.
  void Detach();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"IPAddressWnd"; }
  const wchar_t* GetSuperClassName() const override { return L"SysIPAddress32"; }
  os::UINT GetClassStyle() const override { return 0; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  os::LRESULT OnKillFocus(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam);

  CIPAddressUI* owner_ = nullptr;  // not owned; null once detached
};

}  // namespace DuiLib
