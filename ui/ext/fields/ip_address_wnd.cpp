/*
 * Runs the native IP address control that edits a CIPAddressUI. The owner's update_flag_ decides
 * what happens when editing ends: Init sets it to 0, Back or Delete set 2 and Escape sets 3.
 * Kill-focus handling reads the address back only while the flag is still 0, then hides the window
 * for reuse. WM_CLOSE ends the window, and OnFinalMessage clears the owner's pointer and deletes
 * this object.
 */
#include "ui/ext/fields/ip_address_wnd.h"

#include "os/gui/controls/edit_defs.h"
#include "os/gui/controls/ip_address_defs.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

void CIPAddressWnd::Init(CIPAddressUI* owner) {
  owner_ = owner;
  if (!owner_) return;
  owner_->update_flag_ = 0;
  CPaintManagerUI* manager = owner_->GetManager();
  const os::RECT rc = owner_->GetPos();
  if (!hwnd_) {
    os::INITCOMMONCONTROLSEX init;
    init.dwICC = os::ICC_INTERNET_CLASSES;
    // ICC_INTERNET_CLASSES registers the IP address control class that the superclass builds on.
    if (os::InitCommonControlsEx(&init) && manager && manager->GetPaintWindow()) {
      Create(manager->GetPaintWindow(), nullptr, os::WS_CHILD | 0x00020000 | 0x00010000, 0, rc);
    }
    if (!hwnd_) {
      // No window, so no final message: the owner edits nothing.
      owner_->native_ = nullptr;
      delete this;
      return;
    }
    SendMessage(os::WM_SETFONT, reinterpret_cast<os::WPARAM>(manager->GetFont(owner_->GetFont())), 1);
  } else {
    // The hidden window comes back where the field is now.
    os::SetWindowPos(hwnd_, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE);
  }
  // A field with no text starts editing from the local address again.
  if (owner_->GetText().IsEmpty()) owner_->address_ = GetLocalIpAddress();
  SendMessage(os::IPM_SETADDRESS, 0, static_cast<os::LPARAM>(owner_->address_));
  os::ShowWindow(hwnd_, os::SW_SHOW);
  os::SetFocus(hwnd_);
}

void CIPAddressWnd::Detach() {
  owner_ = nullptr;
  if (!hwnd_) return;
  os::ShowWindow(hwnd_, os::SW_HIDE);
  // The close is posted, so the window ends after this returns, by which time owner_ is already
  // null.
  PostMessage(os::WM_CLOSE);
}

void CIPAddressWnd::OnFinalMessage(os::HWND /*hwnd*/) {
  if (owner_) {
    owner_->Invalidate();
    owner_->native_ = nullptr;
    owner_ = nullptr;
  }
  delete this;
}

os::LRESULT CIPAddressWnd::OnKillFocus(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  // Focus moving between the control's own child fields, or staying on it, does not end the
  // editing.
  for (os::HWND focus = os::GetFocus(); focus; focus = os::GetParent(focus)) {
    if (focus == hwnd_) return 0;
  }
  const os::LRESULT result = os::DefWindowProcW(hwnd_, msg, wParam, lParam);
  // Only an edit ended by losing the focus stores the address; after Back, Delete or Escape the
  // flag is 2 or 3 and the address is left alone.
  if (owner_ && owner_->update_flag_ == 0) {
    os::DWORD address = 0;
    SendMessage(os::IPM_GETADDRESS, 0, reinterpret_cast<os::LPARAM>(&address));
    owner_->address_ = address;
    owner_->update_flag_ = 1;
    owner_->UpdateText();
  }
  os::ShowWindow(hwnd_, os::SW_HIDE);
  return result;
}

os::LRESULT CIPAddressWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  switch (msg) {
    case os::WM_KILLFOCUS:
      // Plain WM_KILLFOCUS is ignored; the end of editing arrives as EN_KILLFOCUS through
      // OCM_COMMAND.
      return 0;
    case os::WM_KEYUP:
      if (wParam == static_cast<os::WPARAM>(os::VK_BACK) || wParam == static_cast<os::WPARAM>(os::VK_DELETE)) {
        const os::LRESULT result = os::DefWindowProcW(hwnd_, msg, wParam, lParam);
        if (owner_) {
          owner_->update_flag_ = 2;
          owner_->UpdateText();
        }
        PostMessage(os::WM_CLOSE);
        return result;
      }
      if (wParam == static_cast<os::WPARAM>(os::VK_ESCAPE)) {
        const os::LRESULT result = os::DefWindowProcW(hwnd_, msg, wParam, lParam);
        if (owner_) owner_->update_flag_ = 3;
        PostMessage(os::WM_CLOSE);
        return result;
      }
      break;
    case OCM_COMMAND:
      if (os::HIWORD(wParam) == os::EN_KILLFOCUS) return OnKillFocus(msg, wParam, lParam);
      return 0;
    default:
      break;
  }
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib
