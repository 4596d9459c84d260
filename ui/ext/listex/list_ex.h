// The extended list: a list whose header cells (CListContainerHeaderItemUI)
// give each column its rules. A click on a cell of an editable column
// opens an edit ("ListEx_Edit") over the cell, whose text goes into the
// cell when it loses the focus; a comboable column opens a combo box
// ("ListEx_Combo") whose chosen item goes into the cell. Check boxes of a
// checkable column keep the header's box in step with the rows' and the
// rows' with the header's.
//
// The list listens to its window's notifications from the moment it has a
// manager until it goes or changes manager.
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/list/list.h"

namespace DuiLib {

class CComboBoxUI;
class CEditUI;
class CListExUI;

class ListExComboCallback {
 public:
  virtual ~ListExComboCallback() = default;
  // Fills the combo's items before it shows for the cell.
  virtual void FillCombo(CComboBoxUI* combo, int row, int column) = 0;
};

class CListExUI : public CListUI, public INotifyUI {
 public:
  CListExUI();
  ~CListExUI() override;
  // Registered in the control factory under "CListExUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "ListEx" its IListUI part, else as the list.
  void* GetInterface(const wchar_t* name) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void DoEvent(UiEvent& event) override;
  void Notify(UiNotifyMessage& msg) override;

  // Only header cells of the extended list carry column rules.
  bool CheckColumnEditable(int column) override;
  CControlUI* GetEditUI() override;
  bool CheckColumnComboBoxable(int column) override;
  CControlUI* GetComboBoxUI() override;
  virtual bool CheckColumnCheckBoxable(int column);
  virtual ListExComboCallback* GetComboCallback() const { return combo_callback_; }
  virtual void SetComboCallback(ListExComboCallback* callback) { combo_callback_ = callback; }

  // A row's cell was clicked (column -1: outside every column).
  void OnListItemClicked(int row, int column, const os::RECT& cell, const CUIString& text);
  void OnListItemChecked(int row, int column, bool checked);
  void HideEditAndComboCtrl();
  int GetEditRow() const { return edit_row_; }
  int GetEditColumn() const { return edit_column_; }

 private:
  // Writes the text into the remembered cell.
  void WriteCell(const CUIString& text);

  CEditUI* edit_ = nullptr;       // own child, made on first use
  CComboBoxUI* combo_ = nullptr;  // own child, made on first use
  int edit_row_ = -1;
  int edit_column_ = -1;
  ListExComboCallback* combo_callback_ = nullptr;
  CPaintManagerUI* listening_ = nullptr;  // the manager it is a notifier of
};

}  // namespace DuiLib
