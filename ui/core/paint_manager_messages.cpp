// The paint manager's message handling: the window procedure's part,
// mouse routing, the keyboard before translation and the loop's filter.
#include <cwctype>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"
#include "ui/core/want_tab.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// Posted to the paint window to have DrainAsyncNotify run on the window's own thread; handled in
// MessageHandler and always reported as unhandled.
constexpr os::UINT kAsyncNotifyMessage = os::WM_APP + 1;
// Added to WM_CTLCOLOREDIT or WM_CTLCOLORSTATIC to form the message reflected back to the child
// control that sent it.
constexpr os::UINT kReflectOffset = 0x2000;
// Flag tested in WM_PRINTCLIENT's lParam to decide whether child windows are printed too.
constexpr os::LPARAM kPrfChildren = 0x10;
constexpr os::LPARAM kPrfNonClient = 0x2;

// GET_X_LPARAM and GET_Y_LPARAM sign-extend each 16-bit half, so an lParam of -1 yields (-1, -1)
// rather than (65535, 65535).
os::POINT PointOf(os::LPARAM lParam) { return os::POINT{os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)}; }

// For messages whose lParam carries screen coordinates (context menu, wheel), unlike the client
// coordinates of button and move messages.
os::POINT ScreenPointToClient(os::HWND hwnd, os::LPARAM lParam) {
  os::POINT pt = PointOf(lParam);
  os::ScreenToClient(hwnd, &pt);
  return pt;
}

}  // namespace

// The event's mouse position is the stored mouse_pos_, not taken from lParam, so callers update
// mouse_pos_ before sending; a null control is silently ignored.
void CPaintManagerUI::SendEvent(CControlUI* control, int type, os::WPARAM wParam, os::LPARAM lParam, os::WORD key_state,
                                wchar_t key) {
  if (!control) return;
  UiEvent event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = mouse_pos_;
  event.chKey = key;
  event.wKeyState = key_state;
  event.dwTimestamp = os::GetTickCount();
  event.wParam = wParam;
  event.lParam = lParam;
  control->Event(event);
}

// Returning true means the message is handled and result holds its answer; false leaves it to the
// caller, even after an event was sent.
bool CPaintManagerUI::MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT& result) {
  if (!paint_window_) return false;
  // Filters run in registration order and the first that sets handled ends all processing,
  // including the manager's own routing below.
  for (int i = 0; i < message_filters_.GetSize(); ++i) {
    bool handled = false;
    const os::LRESULT answer =
        static_cast<IMessageFilterUI*>(message_filters_[i])->MessageHandler(msg, wParam, lParam, handled);
    if (!handled) continue;
    // A consumed mouse message still refreshes mouse_pos_, so later events sent by the manager
    // carry the pointer's current place.
    switch (msg) {
      case os::WM_CONTEXTMENU:
      case os::WM_MOUSEWHEEL:
        mouse_pos_ = ScreenPointToClient(paint_window_, lParam);
        break;
      case os::WM_MOUSEMOVE:
      case os::WM_LBUTTONDOWN:
      case os::WM_LBUTTONUP:
      case os::WM_LBUTTONDBLCLK:
        mouse_pos_ = PointOf(lParam);
        break;
      default:
        break;
    }
    result = answer;
    return true;
  }

  // A layered window draws no frame: non-client sizing and painting are swallowed so the whole
  // window stays client area.
  if (layered_) {
    if (msg == os::WM_NCCALCSIZE || msg == os::WM_NCPAINT) {
      result = 0;
      return true;
    }
    // The answer is 1 when deactivating (wParam 0) and 0 when activating; a minimized window gets
    // the default handling instead.
    if (msg == os::WM_NCACTIVATE) {
      if (os::IsIconic(paint_window_)) return false;
      result = wParam == 0;
      return true;
    }
  }

  switch (msg) {
    case os::WM_PAINT:
      return OnPaint();
    // Reporting the background as erased stops default erasing; all drawing happens in OnPaint.
    case os::WM_ERASEBKGND:
      result = 1;
      return true;
    // The focused control hears about the resize and the root is marked for a new layout on the
    // next paint.
    case os::WM_SIZE:
      if (focus_) SendEvent(focus_, UIEVENT_WINDOWSIZE, wParam, lParam, 0);
      if (root_) root_->NeedUpdate();
      return true;
    case os::WM_SETFOCUS:
      if (focus_) SendEvent(focus_, UIEVENT_SETFOCUS, wParam, lParam, 0);
      return false;
    case os::WM_KILLFOCUS:
      // A focus loss releases any capture taken by a button press, so the window does not keep
      // swallowing mouse input.
      if (mouse_captured_) ReleaseCapture();
      return false;
    case os::WM_CLOSE: {
      const os::WORD keys = MapKeyState();
      // The hover or click control may be gone already: send only to those
      // still held.
      if (hover_) SendEvent(hover_, UIEVENT_MOUSELEAVE, 0, 0, keys);
      if (click_) SendEvent(click_, UIEVENT_BUTTONUP, 0, 0, keys);
      SetFocus(nullptr);
      // Focus goes back to the owner only when this window is active, so closing an inactive
      // window leaves focus where it is.
      if (os::GetActiveWindow() == paint_window_) {
        if (const os::HWND owner = os::GetWindow(paint_window_, os::GW_OWNER)) os::SetFocus(owner);
      }
      if (tooltip_window_) {
        os::DestroyWindow(tooltip_window_);
        tooltip_window_ = nullptr;
      }
      return false;
    }
    case os::WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<os::MINMAXINFO*>(lParam);
      if (!info) return false;
      // Zero or negative limits leave the system's values; a maximum sets both the track size and
      // the maximized size.
      if (min_info_.cx > 0) info->ptMinTrackSize.x = min_info_.cx;
      if (min_info_.cy > 0) info->ptMinTrackSize.y = min_info_.cy;
      if (max_info_.cx > 0) info->ptMaxTrackSize.x = info->ptMaxSize.x = max_info_.cx;
      if (max_info_.cy > 0) info->ptMaxTrackSize.y = info->ptMaxSize.y = max_info_.cy;
      return false;
    }
    case os::WM_SETCURSOR: {
      // Only hits in the client area are handled; borders and captions keep their default cursors.
      if (!root_ || static_cast<os::LRESULT>(os::LOWORD(static_cast<std::uintptr_t>(lParam))) != os::HTCLIENT) {
        return false;
      }
      // While the mouse is captured the message is claimed with no cursor change, keeping whatever
      // the pressed control set.
      if (mouse_captured_) return true;
      os::POINT pt{};
      os::GetCursorPos(&pt);
      os::ScreenToClient(paint_window_, &pt);
      CControlUI* control = FindControl(pt);
      // Only controls flagged UIFLAG_SETCURSOR choose their cursor; for others the default cursor
      // handling applies.
      if (!control || (control->GetControlFlags() & UIFLAG_SETCURSOR) == 0) return false;
      SendEvent(control, UIEVENT_SETCURSOR, wParam, lParam, MapKeyState());
      return true;
    }
    case os::WM_NOTIFY:
      if (!lParam) return false;
      // The notification header begins with the sending control's window handle, so the
      // notification is reflected to that child as OCM_NOTIFY.
      result = os::SendMessageW(*reinterpret_cast<os::HWND*>(lParam), OCM_NOTIFY, wParam, lParam);
      return true;
    case os::WM_COMMAND:
      if (!lParam) return false;
      // Reflected to the child whose handle is lParam; a zero answer counts as unhandled, so menu
      // and accelerator commands (lParam 0) are never reflected.
      result = os::SendMessageW(reinterpret_cast<os::HWND>(lParam), OCM_COMMAND, wParam, lParam);
      return result != 0;
    case os::WM_CTLCOLOREDIT:
    case os::WM_CTLCOLORSTATIC:
      if (!lParam) return false;
      // A nonzero answer is the brush the child chose; zero falls back to default coloring.
      result = os::SendMessageW(reinterpret_cast<os::HWND>(lParam), msg + kReflectOffset, wParam, lParam);
      return result != 0;
    // The window prints its control tree into the caller's DC; returning false lets the default
    // processing run afterwards.
    case os::WM_PRINTCLIENT: {
      if (!root_) return false;
      auto dc = reinterpret_cast<os::HDC>(wParam);
      os::RECT client{};
      os::GetClientRect(paint_window_, &client);
      // Saving and restoring the DC undoes any selection or clipping left by the root's painting
      // before the DC goes back to the caller.
      const int saved = os::SaveDC(dc);
      root_->Paint(dc, client, nullptr);
      if (lParam & kPrfChildren) {
        // Each child prints itself into an image of its own, copied to its
        // place (the DCs here have no movable origin).
        for (os::HWND child = os::GetWindow(paint_window_, os::GW_CHILD); child;
             child = os::GetWindow(child, os::GW_HWNDNEXT)) {
          const os::RECT r = GetNativeWindowRect(child);
          const int w = r.right - r.left;
          const int h = r.bottom - r.top;
          // Children with no area are skipped, since a zero-size bitmap cannot be made.
          if (w <= 0 || h <= 0) continue;
          std::uint32_t* bits = nullptr;
          os::HDC child_dc = os::CreateCompatibleDC(dc);
          // Each child gets a 32-bit DIB exactly its size, freed again after the copy whether or
          // not printing succeeded.
          os::HBITMAP bitmap = CRenderEngine::CreateDib32(dc, w, h, &bits);
          if (child_dc && bitmap) {
            os::HGDIOBJ old = os::SelectObject(child_dc, bitmap);
            // The child's frame is printed as well as its client area, so the copied image matches
            // its full window rect.
            os::SendMessageW(child, os::WM_PRINT, reinterpret_cast<os::WPARAM>(child_dc), lParam | kPrfNonClient);
            os::BitBlt(dc, r.left, r.top, w, h, child_dc, 0, 0, os::SRCCOPY);
            os::SelectObject(child_dc, old);
          }
          if (bitmap) os::DeleteObject(bitmap);
          if (child_dc) os::DeleteDC(child_dc);
        }
      }
      os::RestoreDC(dc, saved);
      return false;
    }
    case os::WM_TIMER:
      // A timer matches on window, system timer id and not being killed; only the first match gets
      // the event, with its local id as wParam.
      for (int i = 0; i < timers_.GetSize(); ++i) {
        auto* timer = static_cast<TimerInfo*>(timers_[i]);
        if (timer->hWnd != paint_window_ || timer->uWinTimer != wParam || timer->bKilled) continue;
        SendEvent(timer->pSender, UIEVENT_TIMER, timer->nLocalID, lParam, MapKeyState());
        break;
      }
      return false;
    // The control that received the key down is remembered so the key up reaches it even if focus
    // moves in between.
    case os::WM_KEYDOWN:
      if (!root_ || !focus_) return false;
      SendEvent(focus_, UIEVENT_KEYDOWN, wParam, lParam, MapKeyState(), static_cast<wchar_t>(wParam));
      key_ = focus_;
      return false;
    // No key up event is sent unless a key down was delivered first; the record is cleared after
    // one key up.
    case os::WM_KEYUP:
      if (!root_ || !key_) return false;
      SendEvent(key_, UIEVENT_KEYUP, wParam, lParam, MapKeyState(), static_cast<wchar_t>(wParam));
      key_ = nullptr;
      return false;
    case os::WM_CHAR:
      if (!root_ || !focus_) return false;
      SendEvent(focus_, UIEVENT_CHAR, wParam, lParam, MapKeyState(), static_cast<wchar_t>(wParam));
      return false;
    case os::WM_CONTEXTMENU: {
      if (!root_) return false;
      // The position is stored before the press check, so it stays current even when no event
      // follows.
      mouse_pos_ = ScreenPointToClient(paint_window_, lParam);
      // A context menu event goes only to the pressed control; the press and capture end with it,
      // and lParam carries the control itself.
      if (!click_) return false;
      ReleaseCapture();
      CControlUI* control = click_;
      SendEvent(control, UIEVENT_CONTEXTMENU, wParam, reinterpret_cast<os::LPARAM>(control), os::LOWORD(wParam));
      click_ = nullptr;
      return false;
    }
    case os::WM_MOUSEWHEEL: {
      if (!root_) return false;
      mouse_pos_ = ScreenPointToClient(paint_window_, lParam);
      // OwnControlAt picks the target under the pointer. The delta goes in the high word and the
      // low word is 1 for a downward turn: delta -120 gives 0xFF880000 | 1, delta 120 gives
      // 0x00780000.
      if (CControlUI* control = OwnControlAt(mouse_pos_)) {
        const int delta = os::GET_WHEEL_DELTA_WPARAM(wParam);
        const os::WPARAM wheel =
            (static_cast<os::WPARAM>(static_cast<std::uint32_t>(delta) << 16)) | (delta < 0 ? 1u : 0u);
        SendEvent(control, UIEVENT_SCROLLWHEEL, wheel & 0xFFFFFFFFu, lParam, MapKeyState());
      }
      // A synthetic move at the same point lets hover state catch up with content that scrolled
      // under a still pointer.
      os::SendMessageW(paint_window_, os::WM_MOUSEMOVE, 0, os::MAKELPARAM(mouse_pos_.x, mouse_pos_.y));
      return false;
    }
    case kAsyncNotifyMessage:
      DrainAsyncNotify();
      return false;
    default:
      // Every other message, mouse buttons and movement included, goes through RouteMouse.
      return RouteMouse(msg, wParam, lParam, result);
  }
}

// Handles only the mouse messages; result is never written, and only a hover that found a control
// reports the message as handled.
bool CPaintManagerUI::RouteMouse(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT& /*result*/) {
  switch (msg) {
    case os::WM_MOUSEMOVE: {
      // Tracking is requested once per hover or leave cycle; both of those messages clear
      // mouse_tracking_ so the next move asks again.
      if (!mouse_tracking_) {
        os::TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = os::TME_HOVER | os::TME_LEAVE;
        tme.hwndTrack = paint_window_;
        // With a tooltip present, hover fires after the tooltip's initial delay; otherwise after
        // hover_time_.
        tme.dwHoverTime =
            tooltip_window_
                ? static_cast<os::DWORD>(os::SendMessageW(tooltip_window_, os::TTM_GETDELAYTIME, os::TTDT_INITIAL, 0))
                : static_cast<os::DWORD>(hover_time_);
        os::TrackMouseEvent(&tme);
        mouse_tracking_ = true;
      }
      const os::POINT pt = PointOf(lParam);
      // A drag starts only when armed, the pointer has moved from the press point, and the left
      // button alone is down (no Shift, Ctrl or other button).
      if (drag_armed_ && (pt.x != mouse_pos_.x || pt.y != mouse_pos_.y) && wParam == os::MK_LBUTTON) {
        mouse_pos_ = pt;
        ReleaseCapture();
        // A drag hook returning true takes over the gesture and no drag starts; otherwise
        // DragControl runs the drag loop.
        if (drag_hook_ && drag_hook_(click_)) {
          drag_armed_ = false;
        } else {
          DragControl();
        }
        return false;
      }
      mouse_pos_ = pt;
      // A control owned by another manager is left alone: no hover change, no move event.
      CControlUI* control = FindControl(mouse_pos_);
      if (control && control->GetManager() != this) return false;
      const os::WORD keys = MapKeyState();
      // Hover only changes while uncaptured; during a press the pressed control keeps hover.
      if (!mouse_captured_) {
        // Hover is cleared before the leave event is sent, so the old control no longer counts as
        // hovered while it handles leaving.
        if (control != hover_ && hover_) {
          CControlUI* old = hover_;
          hover_ = nullptr;
          SendEvent(old, UIEVENT_MOUSELEAVE, wParam, lParam, keys);
          if (tooltip_window_) os::SendMessageW(tooltip_window_, os::TTM_TRACKACTIVATE, os::FALSE, 0);
        }
        if (control && control != hover_) {
          hover_ = control;
          SendEvent(control, UIEVENT_MOUSEENTER, wParam, lParam, keys);
        }
      }
      // A captured drag keeps feeding the pressed control.
      CControlUI* target = click_ ? click_ : control;
      if (target) SendEvent(target, UIEVENT_MOUSEMOVE, wParam, lParam, keys);
      return false;
    }
    case os::WM_LBUTTONDOWN: {
      // With no_activate_ set, clicks leave keyboard focus where it is.
      if (!no_activate_) os::SetFocus(paint_window_);
      if (!root_) return false;
      mouse_pos_ = PointOf(lParam);
      CControlUI* control = OwnControlAt(mouse_pos_);
      if (!control) return false;
      SetCapture();
      click_ = control;
      control->SetFocus();
      drag_armed_ = false;  // a drag is armed by this press or not at all
      if (drag_drop_ && control->IsDragEnabled()) {
        // Each press that arms a drag replaces the snapshot, deleting the one from the previous
        // press; a failed snapshot leaves the drag unarmed.
        if (drag_bitmap_) os::DeleteObject(drag_bitmap_);
        drag_bitmap_ = CRenderEngine::PaintControlToBitmap(this, control, control->GetPos());
        drag_armed_ = drag_bitmap_ != nullptr;
      }
      SendEvent(control, UIEVENT_BUTTONDOWN, wParam, lParam, os::LOWORD(wParam));
      return false;
    }
    case os::WM_LBUTTONUP: {
      // Any release disarms a drag, even one with no pressed control.
      drag_armed_ = false;
      mouse_pos_ = PointOf(lParam);
      if (!click_) return false;
      ReleaseCapture();
      CControlUI* control = click_;
      // The press is cleared before the event, so the control's handler already sees no pressed
      // control.
      click_ = nullptr;
      SendEvent(control, UIEVENT_BUTTONUP, wParam, lParam, os::LOWORD(wParam));
      return false;
    }
    case os::WM_LBUTTONDBLCLK: {
      if (!no_activate_) os::SetFocus(paint_window_);
      mouse_pos_ = PointOf(lParam);
      CControlUI* control = OwnControlAt(mouse_pos_);
      if (!control) return false;
      SendEvent(control, UIEVENT_DBLCLICK, wParam, lParam, os::LOWORD(wParam));
      // No capture is taken here, but the following button up still goes to this control through
      // click_.
      click_ = control;
      return false;
    }
    case os::WM_RBUTTONDOWN:
    case os::WM_MBUTTONDOWN: {
      if (!no_activate_) os::SetFocus(paint_window_);
      mouse_pos_ = PointOf(lParam);
      CControlUI* control = OwnControlAt(mouse_pos_);
      if (!control) return false;
      control->SetFocus();
      SetCapture();
      SendEvent(control, msg == os::WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN : UIEVENT_MBUTTONDOWN, wParam, lParam,
                os::LOWORD(wParam));
      click_ = control;
      return false;
    }
    case os::WM_RBUTTONUP:
    case os::WM_MBUTTONUP: {
      if (mouse_captured_) ReleaseCapture();
      mouse_pos_ = PointOf(lParam);
      // The release goes to the control under the pointer, not necessarily the one pressed, and
      // replaces click_, possibly with null.
      click_ = OwnControlAt(mouse_pos_);
      if (click_) {
        SendEvent(click_, msg == os::WM_RBUTTONUP ? UIEVENT_RBUTTONUP : UIEVENT_MBUTTONUP, wParam, lParam,
                  os::LOWORD(wParam));
      }
      return false;
    }
    case os::WM_MOUSEHOVER: {
      // Hover ends this tracking cycle, so the next move re-arms it.
      mouse_tracking_ = false;
      const os::POINT pt = PointOf(lParam);
      CControlUI* control = FindControl(pt);
      if (!control) return false;
      // The hover control may be unset (the pointer came in without a move
      // that found a control): nothing to tell then.
      if (hover_) SendEvent(hover_, UIEVENT_MOUSEHOVER, wParam, lParam, MapKeyState());
      // The tooltip is shown for the control under the point, which may differ from hover_.
      if (!control->GetToolTip().IsEmpty()) ShowTooltip(control);
      return true;
    }
    case os::WM_MOUSELEAVE: {
      // Any leave hides the tooltip first.
      if (tooltip_window_) os::SendMessageW(tooltip_window_, os::TTM_TRACKACTIVATE, os::FALSE, 0);
      if (mouse_tracking_) {
        os::POINT cursor{};
        os::GetCursorPos(&cursor);
        os::RECT window{};
        os::GetWindowRect(paint_window_, &window);
        // Unless replaced below, the synthetic move carries (-1, -1), a point outside the client
        // area, so hover handling sees the pointer gone.
        os::LPARAM at = -1;
        // A leave can come while the pointer is still over the client area of the active,
        // non-minimized window; then the real client position is sent instead.
        if (!os::IsIconic(paint_window_) && os::GetActiveWindow() == paint_window_ && os::PtInRect(&window, cursor)) {
          const os::LRESULT hit =
              os::SendMessageW(paint_window_, os::WM_NCHITTEST, 0, os::MAKELPARAM(cursor.x, cursor.y));
          if (hit == os::HTCLIENT) {
            os::ScreenToClient(paint_window_, &cursor);
            at = os::MAKELPARAM(cursor.x, cursor.y);
          }
        }
        os::SendMessageW(paint_window_, os::WM_MOUSEMOVE, 0, at);
      }
      mouse_tracking_ = false;
      return false;
    }
    default:
      return false;
  }
}

// Creates the tooltip window once and registers one tool for the whole window; later calls only
// retarget that tool.
void CPaintManagerUI::ShowTooltip(CControlUI* control) {
  // The text is kept in a member because the tool info holds a pointer into it that must stay
  // valid.
  tool_text_ = control->GetToolTip();
  tool_info_ = os::TOOLINFOW{};
  tool_info_.cbSize = sizeof(os::TOOLINFOW);
  tool_info_.uFlags = os::TTF_IDISHWND;
  tool_info_.hwnd = paint_window_;
  // With TTF_IDISHWND the tool's id is the window handle itself.
  tool_info_.uId = reinterpret_cast<std::uintptr_t>(paint_window_);
  tool_info_.hinst = GetInstance();
  tool_info_.lpszText = const_cast<wchar_t*>(tool_text_.GetData());
  tool_info_.rect = control->GetPos();
  // The maximum tip width is set only at creation, from the first control shown.
  if (!tooltip_window_) {
    os::InitCommonControls();
    tooltip_window_ = os::CreateWindowExW(
        0, os::TOOLTIPS_CLASSW, nullptr, os::WS_POPUP | os::TTS_NOPREFIX | os::TTS_ALWAYSTIP, os::CW_USEDEFAULT,
        os::CW_USEDEFAULT, os::CW_USEDEFAULT, os::CW_USEDEFAULT, paint_window_, nullptr, GetInstance(), nullptr);
    if (!tooltip_window_) return;
    os::SendMessageW(tooltip_window_, os::TTM_ADDTOOLW, 0, reinterpret_cast<os::LPARAM>(&tool_info_));
    os::SendMessageW(tooltip_window_, os::TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
  }
  // A visible tip is left as it is; new text and rect are applied only while hidden.
  if (!os::IsWindowVisible(tooltip_window_)) {
    os::SendMessageW(tooltip_window_, os::TTM_SETTOOLINFOW, 0, reinterpret_cast<os::LPARAM>(&tool_info_));
    os::SendMessageW(tooltip_window_, os::TTM_TRACKACTIVATE, os::TRUE, reinterpret_cast<os::LPARAM>(&tool_info_));
  }
}

// ---- Before translation -------------------------------------------------------------------

bool CPaintManagerUI::PreMessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT& result) {
  // Pre-filters see the message before translation; the first that sets handled consumes it.
  for (int i = 0; i < pre_message_filters_.GetSize(); ++i) {
    bool handled = false;
    const os::LRESULT answer =
        static_cast<IMessageFilterUI*>(pre_message_filters_[i])->MessageHandler(msg, wParam, lParam, handled);
    if (handled) {
      result = answer;
      return true;
    }
  }
  switch (msg) {
    case os::WM_KEYDOWN:
      if (wParam != static_cast<os::WPARAM>(os::VK_TAB)) return false;
      // A web view keeps the key, and so does a rich edit that wants tabs.
      if (focus_ && focus_->IsVisible() && focus_->IsEnabled()) {
        const CUIString cls(focus_->GetClass());
        if (cls.Find(L"WkeWebkitUI") >= 0) return false;
        if (cls.Find(L"RichEditUI") >= 0) {
          const auto* keeper = static_cast<const IWantTabUI*>(focus_->GetInterface(L"WantTab"));
          if (keeper && keeper->IsWantTab()) return false;
        }
      }
      // Shift up (GetKeyState not negative) moves forward, Shift down moves back; the Tab key
      // itself still goes on to translation.
      SetNextTabControl(os::GetKeyState(os::VK_SHIFT) >= 0);
      return false;
    case os::WM_SYSCHAR: {
      // An Alt shortcut that matches a control focuses and activates it and consumes the message.
      CControlUI* control = FindShortcutControl(static_cast<wchar_t>(wParam));
      if (control) {
        control->SetFocus();
        control->Activate();
        return true;
      }
      return false;
    }
    case os::WM_SYSKEYDOWN:
      // The system key is reported to the focused control but not consumed.
      if (focus_) SendEvent(focus_, UIEVENT_SYSKEY, wParam, lParam, MapKeyState(), static_cast<wchar_t>(wParam));
      return false;
    default:
      return false;
  }
}

// Accelerators are tried in order and one returning 0 consumes the message.
bool CPaintManagerUI::TranslateAccelerator(os::MSG* msg) {
  for (int i = 0; i < accelerators_.GetSize(); ++i) {
    // A return of 0 means the message was translated.
    if (static_cast<ITranslateAccelerator*>(accelerators_[i])->TranslateAccelerator(msg) == 0) return true;
  }
  return false;
}

// Runs before translation for each queued message; true means the message is consumed and must not
// be dispatched.
bool CPaintManagerUI::TranslateMessage(const os::MSG* msg) {
  if (!msg) return false;
  CUIPtrArray& managers = Managers();
  os::MSG copy = *msg;
  // Child windows are matched by ancestry; top-level windows only by exact handle.
  const bool child = (os::GetWindowLongW(msg->hwnd, os::GWL_STYLE) & static_cast<os::LONG>(os::WS_CHILD)) != 0;
  if (child) {
    // Each manager whose window is the child or holds it sees the message
    // once, however deep the child sits; its pre-filters cannot consume it.
    for (int i = 0; i < managers.GetSize(); ++i) {
      auto* manager = static_cast<CPaintManagerUI*>(managers[i]);
      const os::HWND window = manager->GetPaintWindow();
      bool related = window == msg->hwnd;
      // Walks up the parent chain until the manager's window is found or the top is passed.
      for (os::HWND ancestor = os::GetParent(msg->hwnd); ancestor && !related; ancestor = os::GetParent(ancestor)) {
        related = ancestor == window;
      }
      if (!related) continue;
      if (manager->TranslateAccelerator(&copy)) return true;
      os::LRESULT ignored = 0;
      // The pre-handler's answer is dropped here, so for child windows only accelerators can
      // consume the message.
      manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, ignored);
    }
    return false;
  }
  for (int i = 0; i < managers.GetSize(); ++i) {
    auto* manager = static_cast<CPaintManagerUI*>(managers[i]);
    if (manager->GetPaintWindow() != msg->hwnd) continue;
    if (manager->TranslateAccelerator(&copy)) return true;
    os::LRESULT ignored = 0;
    // The first manager owning the window decides; later managers are not consulted.
    return manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, ignored);
  }
  return false;
}

}  // namespace DuiLib
