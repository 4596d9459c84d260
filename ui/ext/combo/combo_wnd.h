// The open drop-down of a combo: a borderless pop-up below the box (above
// it when it would run past the bottom of the work area of the box's
// monitor) whose own paint manager shows the combo's items in a scrolling
// vertical layout. It borrows the items while it is open and gives them
// back when it closes; it closes when it loses the focus, after a click on
// an item, on Return or Escape (which restores the selection it opened
// with), and deletes itself when its window ends.
//
// Threads: UI thread only.
#pragma once
#include "ui/core/paint_manager.h"
#include "ui/core/window_wnd.h"

namespace DuiLib {

class CComboUI;
class CVerticalLayoutUI;

class CComboWnd : public CWindowWnd, public INotifyUI {
 public:
  // Places and opens the pop-up for the owner.
  void Init(CComboUI* owner);
  void Notify(UiNotifyMessage& msg) override;
  // Scrolls the item at the index into view.
  void EnsureVisible(int index);
  void Scroll(int dx, int dy);
  // Whether a list item lies under the client point.
  bool IsHitItem(os::POINT pt);
  // The owner is going away: the items go back to it now and the window
  // ends without reaching it again.
  void Detach();
  CPaintManagerUI& manager() { return pm_; }
  CVerticalLayoutUI* layout() const { return layout_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ComboWnd"; }
  os::UINT GetClassStyle() const override { return 0; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

 private:
  void OnCreate();
  // Hands the items back to the combo.
  void ReturnItems();

  CPaintManagerUI pm_;
  CComboUI* owner_ = nullptr;  // not owned; null once detached
  CVerticalLayoutUI* layout_ = nullptr;
  int old_sel_ = -1;
  bool hit_item_ = false;
  bool returned_ = false;
};

}  // namespace DuiLib
