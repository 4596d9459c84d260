/*
 * Runs the extended list: each column's rules come from its header cell, and a single edit and a
 * single combo box, both floating children of the list, are made lazily and moved over a clicked
 * cell. OnListItemClicked chooses the editor from the column's rules and remembers the row and
 * column. Notify writes the editor's text back into that cell when the edit loses focus or the
 * combo reports a choice, and it keeps the header and row check boxes in step. SetManager
 * registers the list as one of the manager's notifiers, because those reports arrive as manager
 * notifications.
 */
#include "ui/ext/listex/list_ex.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/controls/edit.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/combo/combo_box.h"
#include "ui/ext/list/list_header.h"
#include "ui/ext/listex/list_container_header_item.h"
#include "ui/ext/listex/list_text_ext_element.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

namespace {

// Returns null for a null control or one that is not an extended row, so loops over the items skip
// other children such as the edit and the combo.
CListTextExtElementUI* AsRow(CControlUI* c) {
  return c ? static_cast<CListTextExtElementUI*>(c->GetInterface(L"ListTextExElement")) : nullptr;
}

// Gives an editor zero size at the origin. It stays a child and keeps its visibility, so callers
// hide the edit separately.
void Park(CControlUI* c) {
  c->SetFixedXY({0, 0});
  c->SetFixedWidth(0);
  c->SetFixedHeight(0);
  c->SetPos(os::RECT{}, true);
}

// Returns null when there is no header, no item at that index, or an item that is not an extended
// header cell. The CheckColumn methods then report false.
CListContainerHeaderItemUI* HeaderCell(CListUI* list, int column) {
  CControlUI* item = list->GetHeader() ? list->GetHeader()->GetItemAt(column) : nullptr;
  return item ? static_cast<CListContainerHeaderItemUI*>(item->GetInterface(L"ListContainerHeaderItem")) : nullptr;
}

}  // namespace

CListExUI::CListExUI() = default;

CListExUI::~CListExUI() {
  // Removes the list from the manager's notifiers, so the manager does not call back into a
  // destroyed list.
  if (listening_) listening_->RemoveNotifier(this);
}

CControlUI* CListExUI::Create() { return new CListExUI; }

const wchar_t* CListExUI::GetClass() const { return L"XListUI"; }

void* CListExUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListEx")) return static_cast<IListUI*>(this);
  return CListUI::GetInterface(name);
}

void CListExUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CListUI::SetManager(manager, parent, init);
  // Attaching again to the same manager must not register the list as a notifier a second time.
  if (listening_ == manager) return;
  if (listening_) listening_->RemoveNotifier(this);
  listening_ = manager;
  if (listening_) listening_->AddNotifier(this);
}

bool CListExUI::CheckColumnEditable(int column) {
  const auto* cell = HeaderCell(this, column);
  return cell && cell->IsColumnEditable();
}

bool CListExUI::CheckColumnComboBoxable(int column) {
  const auto* cell = HeaderCell(this, column);
  return cell && cell->IsColumnComboable();
}

bool CListExUI::CheckColumnCheckBoxable(int column) {
  const auto* cell = HeaderCell(this, column);
  return cell && cell->IsColumnCheckable();
}

// The edit is made once as a hidden, floating child. Every call parks the combo, so only one
// editor covers a cell.
CControlUI* CListExUI::GetEditUI() {
  if (!edit_) {
    edit_ = new CEditUI;
    edit_->SetName(L"ListEx_Edit");
    if (manager_) {
      if (const wchar_t* defaults = manager_->GetDefaultAttributeList(L"Edit")) edit_->ApplyAttributeList(defaults);
    }
    edit_->SetBkColor(0xFFFFFFFF);
    edit_->SetFloat(true);
    edit_->SetVisible(false);
    Add(edit_);
  }
  if (combo_) Park(combo_);
  return edit_;
}

// The combo is made once as a floating child. Every call parks and hides the edit.
CControlUI* CListExUI::GetComboBoxUI() {
  if (!combo_) {
    combo_ = new CComboBoxUI;
    combo_->SetName(L"ListEx_Combo");
    if (manager_) {
      if (const wchar_t* defaults = manager_->GetDefaultAttributeList(L"Combo")) combo_->ApplyAttributeList(defaults);
    }
    combo_->SetFloat(true);
    Add(combo_);
  }
  if (edit_) {
    Park(edit_);
    edit_->SetVisible(false);
  }
  return combo_;
}

void CListExUI::HideEditAndComboCtrl() {
  if (edit_) {
    Park(edit_);
    edit_->SetVisible(false);
  }
  if (combo_) Park(combo_);
}

void CListExUI::OnListItemClicked(int row, int column, const os::RECT& cell, const CUIString& text) {
  // The editor covers the cell: the cell rect relative to the list.
  const auto place = [&cell](CControlUI* c) {
    c->SetFixedXY({cell.left, cell.top});
    c->SetFixedWidth(cell.right - cell.left);
    c->SetFixedHeight(cell.bottom - cell.top);
  };
  // HitTestColumn returns -1 for a click outside every cell, and that closes both editors.
  if (column < 0) {
    HideEditAndComboCtrl();
    return;
  }
  // When a column is both editable and comboable, the edit takes precedence.
  if (CheckColumnEditable(column)) {
    auto* edit = static_cast<CEditUI*>(GetEditUI());
    edit_row_ = row;
    edit_column_ = column;
    edit->SetVisible(true);
    place(edit);
    int margin = 0;
    if (manager_) {
      // Measures one line in the list font to centre the edit's text vertically. A 24-pixel cell
      // and a 16-pixel line give a top padding of (24 - 16) / 2 = 4.
      os::RECT measure{0, 0, 200, 200};
      CRenderEngine::DrawText(manager_->GetPaintDC(), manager_, measure, L"TTT", 0, GetListInfo()->nFont,
                              os::DT_CALCRECT | os::DT_SINGLELINE);
      margin = ((cell.bottom - cell.top) - (measure.bottom - measure.top)) / 2;
    }
    edit->SetTextPadding({2, margin, 2, 0});
    edit->SetText(text.GetData());
    NeedUpdate();
    // Focus is set last, after the text and place are in order. The later "killfocus" is what
    // writes the text back.
    edit->SetFocus();
    return;
  }
  if (CheckColumnComboBoxable(column)) {
    auto* combo = static_cast<CComboBoxUI*>(GetComboBoxUI());
    // The items are cleared before the callback fills them, so each opening shows only this cell's
    // choices. Without a callback the combo opens empty, holding just the cell text.
    combo->RemoveAll();
    edit_row_ = row;
    edit_column_ = column;
    combo->SetText(text.GetData());
    if (combo_callback_) combo_callback_->FillCombo(combo, row, column);
    place(combo);
    combo->SetVisible(true);
    NeedUpdate();
    return;
  }
  HideEditAndComboCtrl();
}

void CListExUI::OnListItemChecked(int /*row*/, int column, bool checked) {
  CListContainerHeaderItemUI* cell = HeaderCell(this, column);
  if (!cell) return;
  // Clearing any row's box clears the header box. Checking a row sets the header box only when
  // every extended row is checked; the loop stops at the first unchecked row.
  if (!checked) {
    cell->SetCheck(false);
    return;
  }
  bool all = true;
  for (int i = 0; i < GetCount() && all; ++i) {
    if (CListTextExtElementUI* r = AsRow(GetItemAt(i))) all = r->GetCheck();
  }
  cell->SetCheck(all);
}

void CListExUI::WriteCell(const CUIString& text) {
  // Writes only when the item at edit_row_ is an extended row.
  if (CListTextExtElementUI* r = AsRow(GetItemAt(edit_row_))) r->SetText(edit_column_, text.GetData());
}

void CListExUI::DoEvent(UiEvent& event) {
  // Editors are parked before the list handles a press or a wheel turn.
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_SCROLLWHEEL) HideEditAndComboCtrl();
  CListUI::DoEvent(event);
}

void CListExUI::Notify(UiNotifyMessage& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  if (msg.sType == L"listheaditemchecked") {
    // Only a box in this list's own header spreads to the rows. Notifications from other lists
    // under the same manager reach this list too, so the check is needed.
    if (sender->GetParent() == GetHeader()) {
      for (int i = 0; i < GetCount(); ++i) {
        if (CListTextExtElementUI* r = AsRow(GetItemAt(i))) r->SetCheck(msg.lParam != 0);
      }
    }
    return;
  }
  if (msg.sType == L"listitemchecked") {
    // Only rows of this list are handled. wParam holds the row in its low 16 bits and the column
    // in its high 16; row 3, column 2 is 0x00020003.
    if (GetItemIndex(sender) >= 0)
      OnListItemChecked(static_cast<int>(msg.wParam & 0xFFFF), static_cast<int>((msg.wParam >> 16) & 0xFFFF),
                        msg.lParam != 0);
    return;
  }
  // True from the moment a cell's editor opens until the edit writes its text back.
  const bool editing = edit_row_ >= 0 && edit_column_ >= 0;
  if (sender == edit_ && edit_) {
    // After the text is written, the row and column go back to -1, so a later "killfocus" writes
    // nothing.
    if (editing && msg.sType == L"killfocus") {
      WriteCell(edit_->GetText());
      edit_row_ = edit_column_ = -1;
      Park(edit_);
      edit_->SetVisible(false);
    }
    return;
  }
  if (sender == combo_ && combo_) {
    // The combo reports a choice as "itemselect" (the index in wParam);
    // "listitemselect" is taken as well.
    const bool chosen = (msg.sType == L"itemselect" && static_cast<int>(msg.wParam) >= 0) ||
                        (msg.sType == L"listitemselect" && msg.lParam >= 0);
    // The combo's text after the choice goes into the cell. The combo is parked, but the row and
    // column stay set.
    if (editing && chosen) {
      WriteCell(combo_->GetText());
      Park(combo_);
    }
    return;
  }
  // A "scroll" notification from any sender closes an open editor.
  if (msg.sType == L"scroll" && (edit_ || combo_) && editing) HideEditAndComboCtrl();
}

}  // namespace DuiLib
