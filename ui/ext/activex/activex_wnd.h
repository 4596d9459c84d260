// The child window "UIActiveX" of a windowed object: it follows the
// control's place, gives the object the focus and UI activation it asks
// for, does not erase under the object and drops the wheel. On a layered
// paint window it is printed into the window (WM_PRINT draws the object's
// view) and a caret tick runs on it. Made and deleted by the site; UI
// thread only.
#pragma once
#include "ui/core/window_wnd.h"

namespace DuiLib {

class CActiveXCtrl;

class CActiveXWnd : public CWindowWnd {
 public:
  static constexpr std::uintptr_t kCaretTimer = 0x1999;
  // The system's default caret blink time: the stand-in keeps no caret
  // settings.
  static constexpr os::UINT kCaretBlinkMs = 530;

  // Creates the window as a child of the paint window; null on failure.
  os::HWND Init(CActiveXCtrl* owner, os::HWND parent);
  bool caret_shown() const { return caret_shown_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ActiveXWnd"; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  // The object's DoVerb with this window as parent.
  void DoVerb(std::int32_t verb);
  bool PaintWindowLayered() const;

  CActiveXCtrl* owner_ = nullptr;
  int caret_ticks_ = 0;
  bool caret_shown_ = false;
};

}  // namespace DuiLib
