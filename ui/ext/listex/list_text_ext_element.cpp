/*
 * Adds to a text row: cell hit-testing, cell rects for the list's editors, and one check box.
 * SetOwner records the owner as a CListExUI when it is one. Without such an owner the row acts as
 * a plain text row, apart from still reading the box attributes. DoEvent reports a release over a
 * cell to the list and lets the box handle mouse events when some column is checkable. DoPaint
 * draws the background, the box, and then the text; in checkable columns the text starts after the
 * box width.
 */
#include "ui/ext/listex/list_text_ext_element.h"

#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/listex/list_ex.h"

namespace DuiLib {

CControlUI* CListTextExtElementUI::Create() { return new CListTextExtElementUI; }

const wchar_t* CListTextExtElementUI::GetClass() const { return L"ListTextExElementUI"; }

void* CListTextExtElementUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListTextExElement")) return this;
  return CListTextElementUI::GetInterface(name);
}

void CListTextExtElementUI::SetOwner(CControlUI* owner) {
  CListTextElementUI::SetOwner(owner);
  // Only an extended list gives the row its cells' editors and boxes.
  auto* list = owner ? static_cast<CListUI*>(owner->GetInterface(L"List")) : nullptr;
  // dynamic_cast gives null when the owner is a list of another type.
  list_ex_ = dynamic_cast<CListExUI*>(list);
}

void CListTextExtElementUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (!box_.SetAttribute(name, value)) CListTextElementUI::SetAttribute(name, value);
}

int CListTextExtElementUI::HitTestColumn(os::POINT pt) const {
  if (!OwnerList()) return -1;
  const ListInfo& info = *OwnerList()->GetListInfo();
  for (int j = 0; j < info.nColumns && j < kMaxListColumns; ++j) {
    // A cell spans its column's x range and the row's y range, shrunk by the list's text padding.
    // A point in the padding belongs to no column, and the result is -1.
    const os::RECT cell{info.rcColumn[j].left + info.rcTextPadding.left, pos_.top + info.rcTextPadding.top,
                        info.rcColumn[j].right - info.rcTextPadding.right, pos_.bottom - info.rcTextPadding.bottom};
    if (os::PtInRect(&cell, pt)) return j;
  }
  return -1;
}

os::RECT CListTextExtElementUI::GetColumnRect(int column) const {
  if (!OwnerList() || !list_ex_ || column < 0 || column >= kMaxListColumns) return os::RECT{};
  const os::RECT& c = OwnerList()->GetListInfo()->rcColumn[column];
  // The rect starts 1 pixel inside the cell in row-local y and is then made list-relative. For
  // column 10..110, row 50..80 and a list at (0, 20), the result is {11, 31, 109, 59}.
  os::RECT rc{c.left + 1, 1, c.right - 1, pos_.bottom - pos_.top - 1};
  const os::RECT list = list_ex_->GetPos();
  os::OffsetRect(&rc, -list.left, pos_.top - list.top);
  return rc;
}

os::RECT CListTextExtElementUI::CellTextRect(int column, const os::RECT& rc) const {
  os::RECT r = CListTextElementUI::CellTextRect(column, rc);
  // The box width is added to the text of every checkable column, even though only one box is
  // drawn.
  if (list_ex_ && list_ex_->CheckColumnCheckBoxable(column)) r.left += box_.Width();
  return r;
}

unsigned CListTextExtElementUI::CellTextStyle() const {
  return CListTextElementUI::CellTextStyle() | os::DT_SINGLELINE;
}

void CListTextExtElementUI::DoEvent(UiEvent& event) {
  // A row that ignores the mouse passes mouse events straight to the text row.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    CListTextElementUI::DoEvent(event);
    return;
  }
  // A press on a link is left to the text row; it neither opens an editor nor reaches the box.
  const bool on_link = LinkAt(event.ptMouse) >= 0;
  if (list_ex_ && !on_link) {
    // Only a release while the list has focus opens an editor. For c = -1 an empty rect is passed
    // and the editors close.
    if (event.Type == UIEVENT_BUTTONUP && list_ex_->IsFocused()) {
      const int c = HitTestColumn(event.ptMouse);
      list_ex_->OnListItemClicked(state_.index, c, c >= 0 ? GetColumnRect(c) : os::RECT{}, GetText(c));
    }
    // One box per row, whichever checkable column it serves: it toggles
    // once per click and reports the first such column.
    const int columns = OwnerList() ? OwnerList()->GetListInfo()->nColumns : 0;
    for (int j = 0; j < columns; ++j) {
      if (!list_ex_->CheckColumnCheckBoxable(j)) continue;
      bool handled = false;
      if (box_.HandleMouse(this, event, false, &handled) && manager_) {
        // Row 3 in column 2 gives 0x00020003. A row or column above 65535 keeps only its low 16
        // bits.
        const auto wparam = static_cast<os::WPARAM>((state_.index & 0xFFFF) | ((j & 0xFFFF) << 16));
        manager_->SendNotify(this, L"listitemchecked", wparam, box_.GetCheck() ? 1 : 0);
      }
      if (handled) return;
      break;
    }
  }
  CListTextElementUI::DoEvent(event);
}

bool CListTextExtElementUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* /*stop*/) {
  os::RECT shown{};
  // Outside the paint rect nothing is drawn. The method returns true so painting goes on with the
  // next controls.
  if (!os::IntersectRect(&shown, &paint, &pos_)) return true;
  DrawItemBk(dc, pos_);
  if (list_ex_ && OwnerList()) {
    for (int j = 0; j < OwnerList()->GetListInfo()->nColumns; ++j) {
      if (!list_ex_->CheckColumnCheckBoxable(j)) continue;
      // The box is drawn once, however many columns are checkable.
      box_.Paint(this, dc);
      break;
    }
  }
  DrawItemText(dc, pos_);
  return true;
}

}  // namespace DuiLib
