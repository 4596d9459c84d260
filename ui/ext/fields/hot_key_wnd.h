// The native window of a focused hot-key field: a superclass of the
// built-in "msctls_hotkey32" class over the field's text area. It copies
// each change of the combination back to its field and announces it, sends
// "return" for Return, paints the names in the field's colours, and closes
// itself when it loses the focus. It deletes itself when its window ends.
//
// Threads: UI thread only.
#pragma once
#include "ui/core/window_wnd.h"
#include "ui/ext/fields/hot_key.h"

namespace DuiLib {

class CHotKeyWnd : public CWindowWnd {
 public:
  CHotKeyWnd() = default;
  ~CHotKeyWnd() override = default;

  // Creates the window for the owner, sets its value and takes the focus;
  // when no window comes into being the owner is left without one and this
  // object is deleted.
  void Init(CHotKeyUI* owner);
  // The owner's text area less its margins, one text line high, centred.
  os::RECT CalPos() const;
  // Cuts the link to the owner (which is going away) and closes later.
  void Detach();

  // The names of the combination joined by " + "; empty for none.
  static CUIString GetHotKeyName(std::uint16_t virtual_key, std::uint16_t modifiers);
  static CUIString GetKeyName(unsigned virtual_key);

 protected:
  const wchar_t* GetWindowClassName() const override { return L"HotKeyClass"; }
  const wchar_t* GetSuperClassName() const override { return L"msctls_hotkey32"; }
  os::UINT GetClassStyle() const override { return 0; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  void OnEditChanged();
  void Paint();

  CHotKeyUI* owner_ = nullptr;  // not owned; null once detached
  bool initialised_ = false;
};

}  // namespace DuiLib
