/*
 * Gives a skinned window its default behaviour. On creation it strips the system caption, binds
 * the paint manager, then builds and attaches the skin named by GetSkinFile and GetSkinType; if
 * nothing can be built, it calls the skin failure handler. HandleMessage sends each listed window
 * message to a virtual handler. Whatever stays unhandled falls through to HandleCustomMessage,
 * then the paint manager, then the plain window procedure. Hit testing uses the manager's size box
 * and caption rect, and click notifications reach OnClick through the message map.
 */
#include "ui/window/window_impl_base.h"

#include <cstdio>
#include <cstdlib>

#include "os/gui/bridge/window_region.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/rects.h"
#include "ui/core/control.h"

namespace DuiLib {
namespace {

// The product's answer to a skin that cannot be built: the message (the
// stand-in has no system message box, so it goes to the error stream),
// then exit code 1.
void ExitOnSkinFailure(const CUIString& skin_file) {
  // The fixed message prefix is followed by the skin file name.
  CUIString text(L"加载资源文件失败：");
  text += skin_file.GetData();
  std::fprintf(stderr, "Duilib: %ls\n", text.GetData());
  // Exits the process, so the -1 return in OnCreate is reached only with a handler that returns.
  std::exit(1);
}

WindowImplBase::SkinFailureHandler g_skin_failure = ExitOnSkinFailure;

}  // namespace

void WindowImplBase::SetSkinFailureHandler(SkinFailureHandler handler) {
  // Null restores the exiting default.
  g_skin_failure = handler ? handler : ExitOnSkinFailure;
}

void WindowImplBase::ClickRow(CNotifyPump* pump, UiNotifyMessage& msg) {
  // The row lives in this class's map, so the pump it is called with is taken to be this window.
  static_cast<WindowImplBase*>(pump)->OnClick(msg);
}

const MessageMap* WindowImplBase::GetMessageMap() const {
  // One row catches click from any control; derived maps that list this one as base are searched
  // before it.
  static const MessageMapEntry entries[] = {{L"click", L"", &WindowImplBase::ClickRow}, {nullptr, nullptr, nullptr}};
  // The base is the pump's empty map, which ends the walk.
  static const MessageMap map = {CNotifyPump::GetMessageMap(), entries};
  return &map;
}

void WindowImplBase::Notify(UiNotifyMessage& msg) { DispatchNotify(msg); }

os::LRESULT WindowImplBase::MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM /*lParam*/, bool& /*handled*/) {
  // Only Enter and Escape key-downs are passed on; OnDefaultKeyEvent answers 1 for Escape and 0
  // for Enter.
  if (msg == os::WM_KEYDOWN && (wParam == os::VK_RETURN || wParam == os::VK_ESCAPE)) return OnDefaultKeyEvent(wParam);
  return 0;
}

os::LRESULT WindowImplBase::OnDefaultKeyEvent(os::WPARAM wParam) { return wParam == os::VK_ESCAPE ? 1 : 0; }

void WindowImplBase::OnFinalMessage(os::HWND /*hwnd*/) {
  pm_.RemovePreMessageFilter(this);
  pm_.RemoveNotifier(this);
  // The window stops filtering messages and receiving notifications, then the manager forgets its
  // root control.
  pm_.ForgetControl(pm_.GetRoot());
}

void WindowImplBase::OnClick(UiNotifyMessage& msg) {
  // A notification without a sender has an empty name and matches no button.
  const CUIString name = msg.pSender ? msg.pSender->GetName() : CUIString();
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"minbtn") {
    SendMessage(os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
  }
}

bool WindowImplBase::IsInStaticControl(CControlUI* control) {
  // No control under the point means no caption drag.
  if (!control) return false;
  static const wchar_t* const kStatic[] = {
      L"controlui",        L"textui",      L"labelui",       L"containerui",    L"horizontallayoutui",
      L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui", L"progresscontainerui"};
  // Every control from the hit one up to the root must have one of these classes, compared in
  // lowercase: a label in a vertical layout qualifies, while a button anywhere in the chain does
  // not.
  for (CControlUI* c = control; c; c = c->GetParent()) {
    CUIString cls(c->GetClass());
    cls.MakeLower();
    bool found = false;
    for (const wchar_t* name : kStatic) found = found || cls == name;
    if (!found) return false;
  }
  return true;
}

os::UINT WindowImplBase::GetStyle() {
  // The current style with the caption bits cleared.
  return static_cast<os::UINT>(os::GetWindowLongW(hwnd_, os::GWL_STYLE)) & ~os::WS_CAPTION;
}

// ---- Message routing ----------------------------------------------------------------

os::LRESULT WindowImplBase::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  bool handled = true;
  os::LRESULT result = 0;
  switch (msg) {
    case os::WM_CREATE:
      result = OnCreate(msg, wParam, lParam, handled);
      break;
    case os::WM_CLOSE:
      result = OnClose(msg, wParam, lParam, handled);
      break;
    case os::WM_DESTROY:
      result = OnDestroy(msg, wParam, lParam, handled);
      break;
    case os::WM_NCACTIVATE:
      result = OnNcActivate(msg, wParam, lParam, handled);
      break;
    case os::WM_NCCALCSIZE:
      result = OnNcCalcSize(msg, wParam, lParam, handled);
      break;
    case os::WM_NCPAINT:
      result = OnNcPaint(msg, wParam, lParam, handled);
      break;
    case os::WM_NCHITTEST:
      result = OnNcHitTest(msg, wParam, lParam, handled);
      break;
    case os::WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(msg, wParam, lParam, handled);
      break;
    case os::WM_MOUSEWHEEL:
      result = OnMouseWheel(msg, wParam, lParam, handled);
      break;
    case os::WM_SIZE:
      result = OnSize(msg, wParam, lParam, handled);
      break;
    case os::WM_CHAR:
      result = OnChar(msg, wParam, lParam, handled);
      break;
    case os::WM_SYSCOMMAND:
      result = OnSysCommand(msg, wParam, lParam, handled);
      break;
    case os::WM_KEYDOWN:
      result = OnKeyDown(msg, wParam, lParam, handled);
      break;
    case os::WM_KILLFOCUS:
      result = OnKillFocus(msg, wParam, lParam, handled);
      break;
    case os::WM_SETFOCUS:
      result = OnSetFocus(msg, wParam, lParam, handled);
      break;
    case os::WM_LBUTTONUP:
      result = OnLButtonUp(msg, wParam, lParam, handled);
      break;
    case os::WM_LBUTTONDOWN:
      result = OnLButtonDown(msg, wParam, lParam, handled);
      break;
    case os::WM_MOUSEMOVE:
      result = OnMouseMove(msg, wParam, lParam, handled);
      break;
    case os::WM_MOUSEHOVER:
      result = OnMouseHover(msg, wParam, lParam, handled);
      break;
    default:
      handled = false;
      break;
  }
  // A handler that clears handled passes the message on: first to HandleCustomMessage, then to the
  // paint manager, then to the default window procedure.
  if (handled) return result;
  result = HandleCustomMessage(msg, wParam, lParam, handled);
  if (handled) return result;
  if (pm_.MessageHandler(msg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

// The handlers the base leaves to the paint manager and the window procedure.
#define KELVARS_NOT_HANDLED(name)                                                     \
  os::LRESULT WindowImplBase::name(os::UINT, os::WPARAM, os::LPARAM, bool& handled) { \
    handled = false;                                                                  \
    return 0;                                                                         \
  }
// Each of these leaves the message unhandled and returns 0, so the message continues down
// HandleMessage's chain.
KELVARS_NOT_HANDLED(OnClose)
KELVARS_NOT_HANDLED(OnDestroy)
KELVARS_NOT_HANDLED(OnMouseWheel)
KELVARS_NOT_HANDLED(OnMouseHover)
KELVARS_NOT_HANDLED(OnChar)
KELVARS_NOT_HANDLED(OnKeyDown)
KELVARS_NOT_HANDLED(OnKillFocus)
KELVARS_NOT_HANDLED(OnSetFocus)
KELVARS_NOT_HANDLED(OnLButtonDown)
KELVARS_NOT_HANDLED(OnLButtonUp)
KELVARS_NOT_HANDLED(OnMouseMove)
KELVARS_NOT_HANDLED(HandleCustomMessage)
#undef KELVARS_NOT_HANDLED

os::LRESULT WindowImplBase::OnNcActivate(os::UINT, os::WPARAM wParam, os::LPARAM, bool& handled) {
  // A minimised window gets default activation handling.
  if (os::IsIconic(hwnd_)) {
    handled = false;
    return 0;
  }
  // Otherwise the message is answered here: 1 for deactivation (wParam 0), 0 for activation.
  return wParam == 0 ? 1 : 0;
}

// Both keep handled set and return 0, so these messages never reach the paint manager or the
// default window procedure.
os::LRESULT WindowImplBase::OnNcCalcSize(os::UINT, os::WPARAM, os::LPARAM, bool&) { return 0; }
os::LRESULT WindowImplBase::OnNcPaint(os::UINT, os::WPARAM, os::LPARAM, bool&) { return 0; }

os::LRESULT WindowImplBase::OnNcHitTest(os::UINT, os::WPARAM, os::LPARAM lParam, bool&) {
  os::POINT pt{os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)};
  // The hit point arrives in screen coordinates and is tested in client coordinates.
  os::ScreenToClient(hwnd_, &pt);
  os::RECT client;
  os::GetClientRect(hwnd_, &client);
  // Sizing edges apply only while the window is not maximised. With client 0,0,800,600 and size
  // box 4,4,4,4: (2,2) gives HTTOPLEFT, (2,300) gives HTLEFT, and (797,599) gives HTBOTTOMRIGHT.
  if (!os::IsZoomed(hwnd_)) {
    const os::RECT box = pm_.GetSizeBox();
    const bool left = pt.x < client.left + box.left, right = pt.x >= client.right - box.right;
    if (pt.y < client.top + box.top) return left ? os::HTTOPLEFT : right ? os::HTTOPRIGHT : os::HTTOP;
    if (pt.y > client.bottom - box.bottom) return left ? os::HTBOTTOMLEFT : right ? os::HTBOTTOMRIGHT : os::HTBOTTOM;
    if (left) return os::HTLEFT;
    if (right) return os::HTRIGHT;
  }
  os::RECT caption = pm_.GetCaptionRect();
  // A negative caption bottom stretches the caption to the full client height.
  if (caption.bottom < 0) caption.bottom = client.bottom;
  // Caption left and right are insets from the client edges, while top and bottom are client
  // coordinates. With caption 0,0,0,32, the point (300,10) is HTCAPTION when only static controls
  // lie under it.
  if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right) return os::HTCLIENT;
  if (pt.y >= caption.top && pt.y < caption.bottom && IsInStaticControl(pm_.FindControl(pt))) return os::HTCAPTION;
  return os::HTCLIENT;
}

os::LRESULT WindowImplBase::OnGetMinMaxInfo(os::UINT, os::WPARAM, os::LPARAM lParam, bool&) {
  auto* info = reinterpret_cast<os::MINMAXINFO*>(lParam);
  // The monitor the window is on (the nearest one), with the maximised
  // position relative to that monitor.
  os::MONITORINFO monitor;
  os::GetMonitorInfoW(os::MonitorFromWindow(hwnd_, os::MONITOR_DEFAULTTONEAREST), &monitor);
  const os::RECT work = monitor.rcWork;
  const int work_w = work.right - work.left, work_h = work.bottom - work.top;
  // The max position is relative to the monitor: a work area of 0,40,1920,1080 on a monitor at 0,0
  // gives (0,40) and a max size of 1920x1040.
  info->ptMaxPosition = {work.left - monitor.rcMonitor.left, work.top - monitor.rcMonitor.top};
  info->ptMaxSize = {work_w, work_h};
  const os::SIZE max = pm_.GetMaxInfo(), min = pm_.GetMinInfo();
  // A zero max info component falls back to the work-area size; min info is used as given, 0
  // included.
  info->ptMaxTrackSize = {max.cx != 0 ? max.cx : work_w, max.cy != 0 ? max.cy : work_h};
  info->ptMinTrackSize = {min.cx, min.cy};
  return 0;
}

os::LRESULT WindowImplBase::OnSize(os::UINT, os::WPARAM, os::LPARAM, bool& handled) {
  const os::SIZE corner = pm_.GetRoundCorner();
  // The region is left untouched while the window is minimised.
  if (!os::IsIconic(hwnd_)) {
    os::RECT rc;
    os::GetWindowRect(hwnd_, &rc);
    // Region coordinates are window-relative and one pixel larger than the window on each axis: a
    // 400x300 window gets 0,0,401,301 with the manager's round corner.
    os::OffsetRect(&rc, -rc.left, -rc.top);
    os::SetWindowRgn(hwnd_, os::CreateRoundRectRgn(0, 0, rc.right + 1, rc.bottom + 1, corner.cx, corner.cy), os::TRUE);
  }
  // Left unhandled, so the paint manager and default procedure still see the size change.
  handled = false;
  return 0;
}

os::LRESULT WindowImplBase::OnSysCommand(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool&) {
  // The low four bits of a system command are masked off before comparing; close is routed through
  // WM_CLOSE, so OnClose sees it.
  if ((wParam & 0xFFF0) == os::SC_CLOSE) {
    SendMessage(os::WM_CLOSE);
    return 0;
  }
  const bool was_zoomed = os::IsZoomed(hwnd_) != 0;
  const os::LRESULT result = CWindowWnd::HandleMessage(msg, wParam, lParam);
  const bool zoomed = os::IsZoomed(hwnd_) != 0;
  // After default handling, a change in zoom state swaps which of maxbtn and restorebtn is
  // visible.
  if (zoomed != was_zoomed) {
    if (CControlUI* max = pm_.FindControl(L"maxbtn")) max->SetVisible(!zoomed);
    if (CControlUI* restore = pm_.FindControl(L"restorebtn")) restore->SetVisible(zoomed);
  }
  return result;
}

os::LRESULT WindowImplBase::OnCreate(os::UINT, os::WPARAM, os::LPARAM, bool&) {
  const os::LONG style = os::GetWindowLongW(hwnd_, os::GWL_STYLE);
  // The caption style is removed and child and sibling clipping added before the manager binds the
  // window.
  os::SetWindowLongW(hwnd_, os::GWL_STYLE,
                     static_cast<os::LONG>((static_cast<os::DWORD>(style) & ~os::WS_CAPTION) | os::WS_CLIPSIBLINGS |
                                           os::WS_CLIPCHILDREN));
  pm_.Init(hwnd_, GetManagerName());
  pm_.AddPreMessageFilter(this);

  CDialogBuilder builder;
  // An empty skin type means the skin file is a file name or XML text; otherwise it is a decimal
  // resource id of that type, such as "102".
  const CUIString skin_type = GetSkinType();
  const CUIString skin_file = GetSkinFile();
  CControlUI* root = nullptr;
  if (skin_type.IsEmpty()) {
    // The window serves as the builder callback for elements no factory knows, and the manager
    // receives the skin's resources.
    root = builder.Create(skin_file.GetData(), nullptr, this, &pm_);
  } else {
    root = builder.Create(static_cast<unsigned>(std::wcstol(skin_file.GetData(), nullptr, 10)), skin_type.GetData(),
                          this, &pm_);
  }
  if (!root) {
    g_skin_failure(skin_file);
    return -1;  // a handler that returns leaves the window uncreated
  }
  // Only a built root is attached; then the window registers for notifications, and InitWindow
  // runs with the controls in place.
  pm_.AttachDialog(root);
  pm_.AddNotifier(this);
  InitWindow();
  return 0;
}

}  // namespace DuiLib
