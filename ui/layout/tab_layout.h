// Shows one page (child) at a time: the selected one is placed in the
// whole inset rect, the others are hidden. The first visible page added to
// an empty selection becomes the selection; SelectItem switches pages and
// sends "tabselect" (wParam the new index, lParam the old one).
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/container.h"

namespace DuiLib {

class CTabLayoutUI : public CContainerUI {
 public:
  // Registered in the control factory under "CTabLayoutUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  bool Add(CControlUI* control) override;
  // A page inserted at or before the selection keeps the selection on the
  // same page; any other page is hidden.
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;

  int GetCurSel() const { return cur_sel_; }
  virtual bool SelectItem(int index);
  virtual bool SelectItem(CControlUI* control);

 protected:
  // For layouts that switch pages their own way.
  void SetCurSel(int index) { cur_sel_ = index; }

 private:
  int cur_sel_ = -1;
};

}  // namespace DuiLib
