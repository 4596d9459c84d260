// Input entry of the window system: a back end (or the headless test driver)
// reports what the user did, in screen coordinates, and the window system
// turns it into messages exactly as for real input: hit testing through
// z-order, window regions, click-through and disabled windows, WM_NCHITTEST,
// WM_SETCURSOR, client and non-client mouse messages, capture, double
// clicks, hover and leave tracking, activation and keyboard focus.
//
// Call these on the thread that owns the windows (the UI thread); messages
// are queued on that thread's input queue and arrive through GetMessageW.
#pragma once
#include "os/gui/window/defs.h"

namespace os::gui {

enum class MouseButton { kLeft, kRight, kMiddle };

void DeliverMouseMove(POINT screen);
void DeliverMouseButton(POINT screen, MouseButton button, bool down);
// delta in WHEEL_DELTA units (120 per notch; negative towards the user).
void DeliverMouseWheel(POINT screen, int delta);
// A key going down or up. TranslateMessage makes WM_CHAR / WM_SYSCHAR of
// the layout character of vk (letters, digits, space, Return, Tab, Back,
// Escape) with the Shift state.
void DeliverKey(int vk, bool down);
// Text that the layout cannot express (an input method): a WM_CHAR to the
// focus window.
void DeliverChar(wchar_t ch);
// The pointer left every window of the program (X11 crossing).
void DeliverPointerLeft();
// The display gave the keyboard to one of the program's top-level windows
// (X11 focus), or took it away from all of them (null): activation and
// focus follow as for a click, without the mouse messages.
void DeliverActivation(HWND top);

}  // namespace os::gui
