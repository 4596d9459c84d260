// The native window of an open edit: a superclass of the built-in "Edit"
// class placed over the edit's text area. It copies every text change back
// to its edit and announces it, sends "return", answers the colour requests
// the paint manager reflects to it, and closes itself when it loses the
// focus. It deletes itself when its window ends.
//
// Threads: UI thread only; all of its messages arrive on that thread.
#pragma once
#include "os/gui/raster/gdi_types.h"
#include "ui/core/window_wnd.h"

namespace DuiLib {

class CEditUI;

class CEditWnd : public CWindowWnd {
 public:
  CEditWnd() = default;
  ~CEditWnd() override;

  // Creates the window for the owner and copies its text, limit, password
  // character, read-only state and styles into it; takes the focus.
  void Init(CEditUI* owner);
  // The owner's text area shrunk to the font height and clipped by every
  // ancestor; empty when an ancestor hides or clips it away.
  os::RECT CalPos() const;
  // Cuts the link to the owner (which is going away) and closes the window
  // later; from here on nothing reaches the owner.
  void Detach();
  // The window content behind the edit was painted again: a see-through
  // background is taken anew at the next colour request.
  void BackgroundChanged();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"EditWnd"; }
  const wchar_t* GetSuperClassName() const override { return L"Edit"; }
  os::UINT GetClassStyle() const override { return 0; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  void OnEditChanged();
  // The brush for a colour request: solid for an opaque native background,
  // else the window content behind the edit covered by the colour (kept
  // until the edit moves or the content behind it is painted again).
  os::HBRUSH BackgroundBrush();
  os::HBRUSH TranslucentBrush(const os::RECT& client_rect);
  void DropBrush();

  CEditUI* owner_ = nullptr;    // not owned; null once detached
  os::HBRUSH brush_ = nullptr;  // owned
  os::RECT brush_rect_{};       // where the translucent brush was taken from
  bool initialised_ = false;
  bool blink_ = false;
};

}  // namespace DuiLib
