// The message spy: sees every message that the window system hands to a
// window procedure (sent by SendMessageW or by the system, or dispatched
// from the queue), before the procedure runs. Tests read message order
// through it.
#pragma once
#include <functional>

#include "os/gui/window/defs.h"

namespace os::gui {

struct SpyRecord {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool posted = false;  // dispatched from the queue rather than sent
};

// UI thread; an empty function removes the spy.
void SetMessageSpy(std::function<void(const SpyRecord&)> spy);

}  // namespace os::gui
