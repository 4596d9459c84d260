// A row of the extended list: a text row (one text per column, links)
// with a check box for the checkable columns, whose toggle reports row and
// column ("listitemchecked": wParam low word the row, high word the
// column). A click on a cell while its extended list has the focus opens
// the cell's editor. In a plain list the row is an ordinary text row.
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/list/list_element.h"
#include "ui/ext/listex/check_box_part.h"

namespace DuiLib {

class CListExUI;

class CListTextExtElementUI : public CListTextElementUI {
 public:
  // Registered in the control factory under "CListTextExtElementUI".
  static CControlUI* Create();
  const wchar_t* GetClass() const override;
  // "ListTextExElement" this row, else as a text row.
  void* GetInterface(const wchar_t* name) override;
  void SetOwner(CControlUI* owner) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;

  bool GetCheck() const { return box_.GetCheck(); }
  void SetCheck(bool checked) { box_.SetCheck(this, checked); }
  os::RECT GetCheckBoxRect() const { return box_.Rect(pos_); }
  // The column under the point, or -1.
  int HitTestColumn(os::POINT pt) const;
  // The cell rect relative to the list, 1 pixel inside the cell.
  os::RECT GetColumnRect(int column) const;
  CListExUI* GetOwnerListEx() const { return list_ex_; }

 protected:
  os::RECT CellTextRect(int column, const os::RECT& rc) const override;
  unsigned CellTextStyle() const override;

 private:
  CListExUI* list_ex_ = nullptr;  // null in a plain list
  CheckBoxPart box_;
};

}  // namespace DuiLib
