// The root of every menu window: a list without header that takes only
// menu items. An item's own sub-items stay hidden until its submenu opens,
// and every item gets the width of the widest.
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/list/list.h"

namespace DuiLib {

class CMenuWnd;

class CMenuUI : public CListUI {
 public:
  CMenuUI();
  ~CMenuUI() override;
  // Registered in the control factory under "CMenuUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "Menu" this menu.
  void* GetInterface(const wchar_t* name) override;
  // The widest visible item by the sum of their heights; every visible
  // item takes that width.
  os::SIZE EstimateSize(os::SIZE available) override;

  // Menu items only; the others are refused.
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;

  CMenuWnd* GetMenuWnd() const { return menu_wnd_; }
  void SetMenuWnd(CMenuWnd* wnd) { menu_wnd_ = wnd; }

 private:
  CMenuWnd* menu_wnd_ = nullptr;  // the window showing this menu
};

}  // namespace DuiLib
