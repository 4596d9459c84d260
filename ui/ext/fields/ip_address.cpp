/*
 * Keeps an IPv4 address as a number and shows it as label text. Editing goes to a native window
 * (CIPAddressWnd), which is created on focus or click and reused while it lives. That window
 * writes address_ and update_flag_ directly as a friend and calls UpdateText, so the text follows
 * the flag it leaves when editing ends. native_ is cleared by the window itself when it ends.
 */
#include "ui/ext/fields/ip_address.h"

#include <cwchar>

#include "os/gui/window/window_api.h"
#include "os/net/local_address.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/fields/ip_address_wnd.h"

namespace DuiLib {

std::uint32_t GetLocalIpAddress() { return os::GetLocalIpv4Address(); }

// The address starts as the local one, but the flag is 0, so no address text is formatted until
// SetIP or an edit sets it.
CIPAddressUI::CIPAddressUI() : address_(GetLocalIpAddress()) {}

CIPAddressUI::~CIPAddressUI() {
  // Detaching keeps the window, which closes later, from touching this control once it is gone.
  if (native_) native_->Detach();
}

CControlUI* CIPAddressUI::Create() { return new CIPAddressUI; }

const wchar_t* CIPAddressUI::GetClass() const { return L"IPAddressUI"; }

void* CIPAddressUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"IPAddress") == 0) return static_cast<CIPAddressUI*>(this);
  return CLabelUI::GetInterface(name);
}

os::HWND CIPAddressUI::GetNativeWindow() const { return native_ ? native_->GetHWND() : nullptr; }

void CIPAddressUI::SetIP(std::uint32_t address) {
  address_ = address;
  update_flag_ = 1;
  UpdateText();
}

void CIPAddressUI::UpdateText() {
  if (update_flag_ == 2) {
    SetText(L"");
  } else if (update_flag_ == 1) {
    CUIString text;
    text.Format(L"%d.%d.%d.%d", static_cast<int>(address_ >> 24 & 0xFF), static_cast<int>(address_ >> 16 & 0xFF),
                static_cast<int>(address_ >> 8 & 0xFF), static_cast<int>(address_ & 0xFF));
    SetText(text.GetData());
  }
}

void CIPAddressUI::OpenNative() {
  if (!native_) native_ = new CIPAddressWnd;
  // Init may delete the object it is called on, so native_ is checked again after it rather than
  // used through this copy.
  CIPAddressWnd* native = native_;
  native->Init(this);  // clears native_ when no window comes into being
  if (native_) native_->ShowWindow(true, true);
}

void CIPAddressUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_) {
      parent_->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  const bool enabled = IsEnabled();
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (!enabled) break;
      os::SetCursor(os::LoadCursorW(nullptr, os::IDC_IBEAM));
      return;
    case UIEVENT_WINDOWSIZE:
      if (native_ && manager_) manager_->SetFocusNeeded(this);
      break;
    case UIEVENT_SCROLLWHEEL:
      if (native_) return;
      break;
    case UIEVENT_SETFOCUS:
      if (!enabled) break;
      if (native_ && os::IsWindowVisible(native_->GetHWND())) return;
      OpenNative();
      break;
    case UIEVENT_KILLFOCUS:
      if (enabled) Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (enabled) {
        if (manager_) manager_->ReleaseCapture();
        // A click opens the window only when the control already has the focus or a window exists.
        if (IsFocused() || native_) OpenNative();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSELEAVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_BUTTONUP:
    case UIEVENT_CONTEXTMENU:
      // These mouse events are swallowed rather than passed to the label.
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

}  // namespace DuiLib
