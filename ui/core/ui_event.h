// What the paint manager hands to controls (UiEvent, numbered by
// UiEventType), what controls send to windows (UiNotifyMessage, named by a
// string) and the flags of the control-tree walk. UI thread only.
#pragma once
#include <cstdint>

#include "os/gui/types.h"
#include "ui/base/ui_string.h"

namespace DuiLib {

class CControlUI;

// Event numbers shared by every control. 8 < type < 22 is the mouse range,
// 2 < type < 7 the key range; 1, 2, 7, 8 and 22 are never sent.
enum UiEventType : int {
  UIEVENT_KEYDOWN = 3,
  UIEVENT_KEYUP = 4,
  UIEVENT_CHAR = 5,
  UIEVENT_SYSKEY = 6,
  UIEVENT_MOUSEMOVE = 9,
  UIEVENT_MOUSELEAVE = 10,
  UIEVENT_MOUSEENTER = 11,
  UIEVENT_MOUSEHOVER = 12,
  UIEVENT_BUTTONDOWN = 13,
  UIEVENT_BUTTONUP = 14,
  UIEVENT_RBUTTONDOWN = 15,
  UIEVENT_RBUTTONUP = 16,
  UIEVENT_MBUTTONDOWN = 17,
  UIEVENT_MBUTTONUP = 18,
  UIEVENT_DBLCLICK = 19,
  UIEVENT_CONTEXTMENU = 20,
  UIEVENT_SCROLLWHEEL = 21,
  UIEVENT_KILLFOCUS = 23,
  UIEVENT_SETFOCUS = 24,
  UIEVENT_WINDOWSIZE = 25,
  UIEVENT_SETCURSOR = 26,
  UIEVENT_TIMER = 27,
};

constexpr bool IsMouseEvent(int type) { return type > 8 && type < 22; }

// One delivery to a control, built on the stack; members a delivery does
// not fill are zero.
struct UiEvent {
  int Type = 0;
  CControlUI* pSender = nullptr;  // the control addressed
  os::DWORD dwTimestamp = 0;
  os::POINT ptMouse{};  // client coordinates
  wchar_t chKey = 0;
  os::WORD wKeyState = 0;  // MK_ bits
  os::WPARAM wParam = 0;
  os::LPARAM lParam = 0;
};

// A named notification from a control to the window's code.
struct UiNotifyMessage {
  CUIString sType;
  CUIString sVirtualWnd;          // filled only when the window uses virtual windows
  CControlUI* pSender = nullptr;  // null once the sender was forgotten
  os::DWORD dwTimestamp = 0;
  os::POINT ptMouse{};
  os::WPARAM wParam = 0;
  os::LPARAM lParam = 0;
};

// Receives every notification of a window, after the sender's own delegates.
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(UiNotifyMessage& msg) = 0;
};

// Flags of CControlUI::FindControl.
inline constexpr std::uint32_t UIFIND_ALL = 0x00000000;
inline constexpr std::uint32_t UIFIND_VISIBLE = 0x00000001;
inline constexpr std::uint32_t UIFIND_ENABLED = 0x00000002;
inline constexpr std::uint32_t UIFIND_HITTEST = 0x00000004;
inline constexpr std::uint32_t UIFIND_UPDATETEST = 0x00000008;
inline constexpr std::uint32_t UIFIND_TOP_FIRST = 0x00000010;
inline constexpr std::uint32_t UIFIND_ME_FIRST = 0x80000000;

// Flags of CControlUI::GetControlFlags.
inline constexpr std::uint32_t UIFLAG_TABSTOP = 0x00000001;
inline constexpr std::uint32_t UIFLAG_SETCURSOR = 0x00000002;

// A FindControl callback: the control to stop at, or null to go on.
using FINDCONTROLPROC = CControlUI* (*)(CControlUI* control, void* data);

}  // namespace DuiLib
