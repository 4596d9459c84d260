// The date-time picker of an edited date field: a superclass of the
// built-in "SysDateTimePick32" class over the field, clipped by every
// container above it. It copies each change back to the field, restores
// the opening time on Escape, and closes itself when its drop-down closes
// or when it loses the focus with the drop-down closed. It deletes itself
// when its window ends.
//
// Threads: UI thread only.
#pragma once
#include "os/base/local_time.h"
#include "ui/core/window_wnd.h"
#include "ui/ext/fields/date_time.h"

namespace DuiLib {

class CDateTimeWnd : public CWindowWnd {
 public:
  CDateTimeWnd() = default;
  ~CDateTimeWnd() override = default;

  // Creates the window over the owner (or moves an existing one there),
  // hands it the format and the owner's time and takes the focus. When no
  // window comes into being the owner is left without one and this object
  // is deleted.
  void Init(CDateTimeUI* owner);
  // The owner's pos clipped by the client rect of every ancestor; empty as
  // soon as one of them is hidden or nothing is left.
  os::RECT CalPos() const;
  // Cuts the link to the owner (which is going away) and closes later.
  void Detach();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"DateTimeWnd"; }
  const wchar_t* GetSuperClassName() const override { return L"SysDateTimePick32"; }
  os::UINT GetClassStyle() const override { return 0; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  void ReadTime();

  CDateTimeUI* owner_ = nullptr;  // not owned; null once detached
  bool dropped_ = false;
  os::SYSTEMTIME old_time_{};
};

}  // namespace DuiLib
