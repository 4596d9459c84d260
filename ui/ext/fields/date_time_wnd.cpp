/*
 * Implements the picker window that edits a CDateTimeUI in place. Init creates the window as a
 * child of the field's paint window at CalPos, loads the format and time, and focuses it.
 * HandleMessage copies each change into the field through ReadTime and posts WM_CLOSE on close-up,
 * Escape, or loss of focus. OnFinalMessage unlinks the field and deletes the object. old_time_
 * holds the time at opening, and dropped_ marks an open calendar so that Escape and focus loss are
 * left to the calendar.
 */
#include "ui/ext/fields/date_time_wnd.h"

#include "os/gui/controls/date_time_defs.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

os::RECT CDateTimeWnd::CalPos() const {
  if (!owner_) return {};
  os::RECT rc = owner_->GetPos();
  // Each ancestor's client rect trims the rectangle in turn. For example, a field spanning x
  // 10..200 inside a client spanning 0..150 ends at 10..150.
  for (CControlUI* up = owner_->GetParent(); up; up = up->GetParent()) {
    if (!up->IsVisible()) return {};
    const os::RECT client = up->GetClientPos();
    if (!os::IntersectRect(&rc, &rc, &client)) return {};
  }
  return rc;
}

void CDateTimeWnd::Init(CDateTimeUI* owner) {
  owner_ = owner;
  if (!owner_) return;
  // With the flag lowered, a plain UpdateText does nothing until ReadTime or Escape raises the
  // flag again.
  owner_->update_flag_ = 0;
  CPaintManagerUI* manager = owner_->GetManager();
  const os::RECT rc = CalPos();
  if (!hwnd_) {
    if (manager && manager->GetPaintWindow()) Create(manager->GetPaintWindow(), nullptr, os::WS_CHILD, 0, rc);
    if (!hwnd_) {
      // No window, so no final message: the owner edits nothing.
      owner_->native_ = nullptr;
      delete this;
      return;
    }
    // The font is set only on a new window; a reused window keeps the one it already has.
    SendMessage(os::WM_SETFONT, reinterpret_cast<os::WPARAM>(manager->GetFont(owner_->GetFont())), 1);
  } else {
    // Shown again where the field is now, not where it was.
    os::SetWindowPos(hwnd_, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE);
  }
  // An empty text means no time is shown, so the picker opens on the current local time.
  if (owner_->GetText().IsEmpty()) os::GetLocalTime(&owner_->time_);
  SendMessage(os::DTM_SETFORMATW, 0, reinterpret_cast<os::LPARAM>(owner_->format_.GetData()));
  // Escape later puts this copy back into the field.
  old_time_ = owner_->time_;
  SendMessage(os::DTM_SETSYSTEMTIME, os::GDT_VALID, reinterpret_cast<os::LPARAM>(&old_time_));
  os::ShowWindow(hwnd_, os::SW_SHOWNOACTIVATE);
  os::SetFocus(hwnd_);
}

void CDateTimeWnd::Detach() {
  owner_ = nullptr;
  if (!hwnd_) return;
  os::ShowWindow(hwnd_, os::SW_HIDE);
  PostMessage(os::WM_CLOSE);
}

void CDateTimeWnd::OnFinalMessage(os::HWND /*hwnd*/) {
  if (owner_) {
    owner_->Invalidate();
    owner_->native_ = nullptr;
    owner_ = nullptr;
  }
  delete this;
}

void CDateTimeWnd::ReadTime() {
  if (!owner_) return;
  // The control writes its time straight into the field. The flag is then raised and left at 1, so
  // this and later UpdateText calls show the time.
  SendMessage(os::DTM_GETSYSTEMTIME, 0, reinterpret_cast<os::LPARAM>(&owner_->time_));
  owner_->update_flag_ = 1;
  owner_->UpdateText();
}

os::LRESULT CDateTimeWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  // With the calendar dropped, Escape goes on to the control so that it closes the calendar
  // instead.
  if (msg == os::WM_KEYDOWN && wParam == static_cast<os::WPARAM>(os::VK_ESCAPE) && !dropped_) {
    if (owner_) {
      owner_->time_ = old_time_;
      owner_->update_flag_ = 1;
      owner_->UpdateText();
    }
    PostMessage(os::WM_CLOSE);
    return 0;
  }
  if (msg == OCM_NOTIFY && lParam) {
    const auto* header = reinterpret_cast<const os::NMHDR*>(lParam);
    if (header->hwndFrom == hwnd_) {
      if (header->code == os::DTN_DATETIMECHANGE) {
        ReadTime();
      } else if (header->code == os::DTN_DROPDOWN) {
        dropped_ = true;
      } else if (header->code == os::DTN_CLOSEUP) {
        ReadTime();
        PostMessage(os::WM_CLOSE);
        // The close is only posted, so it is handled after dropped_ is already false.
        dropped_ = false;
      }
    }
  } else if (msg == os::WM_KILLFOCUS && !dropped_) {
    // Losing the focus with the calendar closed ends the editing.
    PostMessage(os::WM_CLOSE);
  }
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib
