/*
 * Runs the child window of a windowed object. Init creates it under the paint window for a site,
 * and HandleMessage turns focus and mouse activation into the object's DoVerb calls, paints
 * nothing itself, and draws the object's view on WM_PRINT. On a layered paint window a timer
 * toggles caret_shown_, and the final message takes the window off the manager.
 */
#include "ui/ext/activex/activex_wnd.h"

#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "ui/ext/activex/activex.h"
#include "ui/ext/activex/activex_site.h"

namespace DuiLib {

os::HWND CActiveXWnd::Init(CActiveXCtrl* owner, os::HWND parent) {
  owner_ = owner;
  // Made with zero position and size; nothing in this file moves it.
  return Create(parent, L"UIActiveX", os::WS_CHILD | os::WS_VISIBLE | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN, 0, 0,
                0, 0, 0);
}

bool CActiveXWnd::PaintWindowLayered() const {
  return owner_ && owner_->owner() && owner_->owner()->GetManager() && owner_->owner()->GetManager()->IsLayered();
}

void CActiveXWnd::DoVerb(std::int32_t verb) {
  if (!owner_ || !owner_->owner() || !owner_->owner()->object_) return;
  os::ComPtr<ole::IOleClientSite> client;
  owner_->QueryInterface(ole::IID_IOleClientSite, client.ReleaseAndGetAddress());
  const os::RECT pos = owner_->owner()->GetPos();
  owner_->owner()->object_->DoVerb(verb, nullptr, client.Get(), 0, hwnd_, &pos);
}

os::LRESULT CActiveXWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  switch (msg) {
    case os::WM_CREATE:
      if (PaintWindowLayered()) os::SetTimer(hwnd_, kCaretTimer, kCaretBlinkMs, nullptr);
      return 0;
    case os::WM_SETFOCUS:
      if (owner_) {
        owner_->set_focused(true);
        // Focus arriving before UI activation triggers the UI-activate verb; once the site is
        // UI-active only the flag changes.
        if (!owner_->ui_active()) DoVerb(ole::OLEIVERB_UIACTIVATE);
      }
      break;
    case os::WM_KILLFOCUS:
      if (owner_) owner_->set_focused(false);
      break;
    case os::WM_PAINT: {
      os::PAINTSTRUCT ps{};
      // BeginPaint and EndPaint only validate the update region; nothing is drawn here.
      os::BeginPaint(hwnd_, &ps);
      os::EndPaint(hwnd_, &ps);
      return 1;
    }
    case os::WM_ERASEBKGND:
      if (owner_ && owner_->view()) return 1;
      break;
    case os::WM_MOUSEACTIVATE: {
      if (!owner_ || !owner_->owner() || !owner_->owner()->object_) break;
      std::uint32_t misc = 0;
      owner_->owner()->object_->GetMiscStatus(ole::DVASPECT_CONTENT, &misc);
      // Objects flagged OLEMISC_NOUIACTIVATE get 0 and no activation; others are activated in
      // place once, and the message then goes on to the default handling.
      if (misc & ole::OLEMISC_NOUIACTIVATE) return 0;
      if (!owner_->inplace_active()) DoVerb(ole::OLEIVERB_INPLACEACTIVATE);
      break;
    }
    case os::WM_TIMER:
      if (wParam != kCaretTimer) break;
      // Ten ticks pass per toggle, so with kCaretBlinkMs at 530 the caret flips every 5300 ms.
      if (PaintWindowLayered() && ++caret_ticks_ >= 10) {
        caret_ticks_ = 0;
        caret_shown_ = !caret_shown_;
      }
      return 0;
    case os::WM_MOUSEWHEEL:
      return 0;
    case os::WM_PRINT: {
      if (owner_ && owner_->view()) {
        os::RECT client{};
        os::GetClientRect(hwnd_, &client);
        const ole::RECTL bounds{client.left, client.top, client.right, client.bottom};
        // wParam carries the target DC; the view is drawn over the whole client area.
        owner_->view()->Draw(ole::DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, reinterpret_cast<os::HDC>(wParam),
                             &bounds, &bounds, nullptr, 0);
      }
      return 1;
    }
    default:
      break;
  }
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CActiveXWnd::OnFinalMessage(os::HWND hwnd) {
  // Removal happens only while the paint window is still layered; once the site or control is
  // gone, nothing is removed.
  if (PaintWindowLayered()) owner_->owner()->GetManager()->RemoveNativeWindow(hwnd);
}

}  // namespace DuiLib
