// Events of the control and the paint window's messages for the text
// services, with the context menu.
#include "os/gui/menu/popup_menu.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/ext/richedit/rich_edit.h"
#include "ui/ext/richedit/txt_win_host.h"

namespace DuiLib {
namespace {

bool IsMouseMessage(os::UINT msg) { return msg >= os::WM_MOUSEFIRST && msg <= os::WM_MOUSELAST; }
bool IsKeyMessage(os::UINT msg) { return msg >= os::WM_KEYFIRST && msg <= os::WM_KEYLAST; }

os::POINT ScreenToClientPoint(os::HWND hwnd, os::LPARAM lParam) {
  os::POINT pt{os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)};
  os::ScreenToClient(hwnd, &pt);
  return pt;
}

}  // namespace

// A control that ignores the mouse passes mouse events to its parent, or to the base class when it
// has none.
void CRichEditUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      // The event is consumed only when the host set the cursor; otherwise the container's
      // handling runs.
      if (IsEnabled() && host_ && host_->DoSetCursor(nullptr, &event.ptMouse)) return;
      break;
    case UIEVENT_WINDOWSIZE:
      // A window resize makes the host recompute its caret.
      if (host_) host_->NeedFreshCaret();
      break;
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS: {
      const bool focus = event.Type == UIEVENT_SETFOCUS;
      if (host_) {
        // The host is activated before the focus message is forwarded. These events return early,
        // bypassing the container.
        host_->ActivateInPlace(nullptr);
        os::LRESULT result = 0;
        TxSendMessage(focus ? os::WM_SETFOCUS : os::WM_KILLFOCUS, 0, 0, &result);
      }
      focused_ = focus;
      Invalidate();
      return;
    }
    case UIEVENT_TIMER:
      // The blink timer toggles only while this control is focused, the host shows a caret, and
      // the paint window has system focus. Every other timer goes to the text services.
      if (event.wParam == kCaretTimerId) {
        if (manager_ && IsFocused() && host_ && host_->IsShowCaret()) {
          // The control draws the caret on every window: it blinks by
          // repainting the caret's rectangle.
          if (os::GetFocus() == manager_->GetPaintWindow()) {
            draw_caret_ = !draw_caret_;
            InvalidateCaret();
          }
        }
      } else {
        os::LRESULT result = 0;
        TxSendMessage(os::WM_TIMER, event.wParam, event.lParam, &result);
      }
      return;
    default:
      break;
  }
  switch (event.Type) {
    // These are not passed to the container, because MessageHandler already forwarded the raw
    // messages.
    case UIEVENT_KEYDOWN:
    case UIEVENT_KEYUP:
    case UIEVENT_CHAR:
    case UIEVENT_SYSKEY:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
      return;  // the message filter gave them to the text services
    case UIEVENT_SCROLLWHEEL:
      // Ctrl+wheel belongs to the text services through the filter, and a plain wheel scrolls the
      // container's bars.
      if (event.wKeyState & os::MK_CONTROL) return;
      break;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

// handled becomes handled_value when the text services return S_OK, or whenever always_handled is
// set. With no host the send returns S_FALSE, so handled keeps its value unless always_handled.
os::LRESULT CRichEditUI::Forward(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled, bool handled_value,
                                 bool always_handled) {
  os::LRESULT result = 0;
  const os::HRESULT hr = TxSendMessage(msg, wParam, lParam, &result);
  if (hr == os::S_OK || always_handled) handled = handled_value;
  return result;
}

// lParam carries screen coordinates. The menu applies only when the context menu is enabled and
// the control under that point is this one.
bool CRichEditUI::InContextMenuArea(os::LPARAM screen_point) const {
  if (!IsContextMenuUsed() || !manager_) return false;
  const os::POINT pt = ScreenToClientPoint(manager_->GetPaintWindow(), screen_point);
  return manager_->FindControl(pt) == this;
}

// Items that cannot act are grayed: cut and clear when read-only or nothing is selected, copy when
// nothing is selected, paste when read-only. Select all is always available.
void CRichEditUI::ShowContextMenu(os::LPARAM screen_point) {
  os::HMENU menu = os::CreatePopupMenu();
  if (!menu) return;
  const bool read_only = read_only_;
  const bool empty = GetSelectionType() == os::SEL_EMPTY;
  const auto item = [menu](os::UINT id, const wchar_t* text, bool grayed) {
    os::AppendMenuW(menu, os::MF_STRING | (grayed ? os::MF_GRAYED : 0), id, text);
  };
  item(kMenuUndo, L"撤销(&U)", !CanUndo());
  item(kMenuRedo, L"重做(&R)", !CanRedo());
  os::AppendMenuW(menu, os::MF_SEPARATOR, 0, nullptr);
  item(kMenuCut, L"剪切(&X)", read_only || empty);
  item(kMenuCopy, L"复制(&C)", empty);
  item(kMenuPaste, L"粘帖(&V)", read_only);
  item(kMenuClear, L"清空(&L)", read_only || empty);
  os::AppendMenuW(menu, os::MF_SEPARATOR, 0, nullptr);
  item(kMenuSelectAll, L"全选(&A)", false);
  // The chosen command comes back to the paint window as WM_COMMAND and reaches this filter's
  // WM_COMMAND case.
  os::TrackPopupMenu(menu, os::TPM_RIGHTBUTTON, os::GET_X_LPARAM(screen_point), os::GET_Y_LPARAM(screen_point), 0,
                     manager_->GetPaintWindow(), nullptr);
  os::DestroyMenu(menu);
}

os::LRESULT CRichEditUI::MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) {
  // The filter does nothing for a hidden, disabled or uninitialised control, returning 0 with
  // handled untouched.
  if (!IsVisible() || !IsEnabled() || !host_ || !manager_) return 0;
  if (!IsMouseEnabled() && IsMouseMessage(msg)) return 0;
  // Only Ctrl+wheel goes on; a plain wheel is left for the container's scroll bars.
  if (msg == os::WM_MOUSEWHEEL && !(os::LOWORD(wParam) & os::MK_CONTROL)) return 0;

  if (msg == os::WM_IME_COMPOSITION) return 0;  // no input method here: nothing to place

  if (IsMouseMessage(msg) || msg == os::WM_SETCURSOR) {
    // While the host holds the capture, mouse messages skip every hit test, so a drag keeps going
    // outside the control.
    if (!host_->IsCaptured()) {
      switch (msg) {
        case os::WM_MOUSEMOVE:
        case os::WM_LBUTTONDOWN:
        case os::WM_LBUTTONUP:
        case os::WM_LBUTTONDBLCLK:
        case os::WM_RBUTTONDOWN:
        case os::WM_RBUTTONUP: {
          const os::POINT pt{os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)};
          // Button and move messages must land on this control, not on a child or sibling above
          // it.
          if (manager_->FindControl(pt) != this) return 0;
          break;
        }
        default:
          break;
      }
      os::POINT pt{};
      // WM_SETCURSOR carries no point and the wheel's point is in screen coordinates, so both are
      // turned into client coordinates. Other mouse messages are already client-relative.
      if (msg == os::WM_SETCURSOR) {
        os::GetCursorPos(&pt);
        os::ScreenToClient(manager_->GetPaintWindow(), &pt);
      } else if (msg == os::WM_MOUSEWHEEL) {
        pt = ScreenToClientPoint(manager_->GetPaintWindow(), lParam);
      } else {
        pt = {os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)};
      }
      const os::RECT& client = host_->GetControlRect();
      // Points outside the host's client rect, or any message while the paint manager holds the
      // capture, are left alone.
      if (!os::PtInRect(&client, pt) || manager_->IsCaptured()) return 0;
    }
    // The cursor message is never marked handled.
    if (msg == os::WM_SETCURSOR) return Forward(msg, wParam, lParam, handled, false, false);
    // A click also focuses the paint window, unless the manager is in no-activate mode, and this
    // control, so key messages pass the focus test below.
    if (msg == os::WM_LBUTTONDOWN || msg == os::WM_LBUTTONDBLCLK || msg == os::WM_RBUTTONDOWN) {
      if (!manager_->IsNoActivate()) os::SetFocus(manager_->GetPaintWindow());
      SetFocus();
    }
    // handled is set when the text services accept the message, or always while the host holds the
    // capture.
    return Forward(msg, wParam, lParam, handled, true, host_->IsCaptured());
  }
  if (IsKeyMessage(msg)) {
    if (!IsFocused()) return 0;
    // Key messages reach the text services only while this control is focused, and are always
    // marked handled.
    return Forward(msg, wParam, lParam, handled, true, true);
  }
  switch (msg) {
    case os::WM_CONTEXTMENU:
      if (!InContextMenuArea(lParam)) return 0;
      ShowContextMenu(lParam);
      // The menu is tracked to completion first, then the message is forwarded as well.
      return Forward(msg, wParam, lParam, handled, true, false);
    case os::WM_COMMAND:
      // Unhandled by default; commands act only while focused, which the right-click that opened
      // the menu ensures.
      handled = false;
      if (!IsFocused()) return 0;
      switch (os::LOWORD(wParam)) {
        case kMenuUndo:
          Undo();
          break;
        case kMenuCut:
          Cut();
          break;
        case kMenuCopy:
          Copy();
          break;
        case kMenuPaste:
          Paste();
          break;
        case kMenuClear:
          Clear();
          break;
        case kMenuSelectAll:
          SelectAll();
          break;
        case kMenuRedo:
          Redo();
          break;
        default:
          break;
      }
      return Forward(msg, wParam, lParam, handled, true, false);
    case os::WM_HELP:
      // Help goes to the text services but is never marked handled.
      return Forward(msg, wParam, lParam, handled, false, false);
    default:
      return 0;
  }
}

}  // namespace DuiLib
