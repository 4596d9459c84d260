// A header cell of the extended list: a list header item (caption, state
// images, separator drag) that also carries its column's rules (editable,
// comboable, checkable) and, for a checkable column, a check box that
// checks or clears every row ("listheaditemchecked").
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/list/list_header_item.h"
#include "ui/ext/listex/check_box_part.h"

namespace DuiLib {

class CListContainerHeaderItemUI : public CListHeaderItemUI {
 public:
  // Registered in the control factory under "CListContainerHeaderItemUI".
  static CControlUI* Create();
  const wchar_t* GetClass() const override;
  // "ListContainerHeaderItem" this cell, else as a header item.
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  bool IsColumnEditable() const { return editable_; }
  bool IsColumnComboable() const { return comboable_; }
  bool IsColumnCheckable() const { return checkable_; }
  bool GetCheck() const { return box_.GetCheck(); }
  void SetCheck(bool checked) { box_.SetCheck(this, checked); }
  os::RECT GetCheckBoxRect() const { return box_.Rect(pos_); }

 protected:
  const wchar_t* ClickNotification() const override { return L"listheaderclick"; }

 private:
  bool editable_ = false;
  bool comboable_ = false;
  bool checkable_ = false;
  CheckBoxPart box_;
};

}  // namespace DuiLib
