// The list control: a vertical layout of a column header and a scrolling
// body whose children are list items. The list keeps the selection
// (single, or multiple with Ctrl and Shift), moves it by keys and, with
// "scrollselect", by the wheel, keeps the column rects of the header and
// one ListInfo from which every item paints itself.
//
// Children: its own children are [header, body] (plus anything that is
// neither header nor item); through IContainerUI a header replaces the
// header, header items go to the header, list items to the body.
//
// Selection: the selected indices, in the order they were selected, and
// the current selection (the item selected last); GetCurSel answers the
// first selected index. The indices follow their items when items are
// inserted, moved or removed, so they always name items of the body.
// Items keep their own selected flag; the list and an item meet in the
// same state whichever of them starts a change (CListElementUI::Select).
//
// Threads: UI thread only.
#pragma once
#include <vector>

#include "ui/ext/list/list_types.h"
#include "ui/layout/vertical_layout.h"

namespace DuiLib {

class CListBodyUI;
class CListHeaderUI;

class CListUI : public CVerticalLayoutUI, public IListUI {
 public:
  CListUI();
  ~CListUI() override;
  // Registered in the control factory under "CListUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "List" this list, "IList" and "IListOwner" its IListUI part.
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void Move(os::SIZE offset, bool need_invalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  // The body's: padding, destruction, scrolling.
  int GetChildPadding() const override;
  void SetChildPadding(int padding) override;
  bool IsDelayedDestroy() const override;
  void SetDelayedDestroy(bool delayed) override;
  os::SIZE GetScrollPos() const override;
  os::SIZE GetScrollRange() const override;
  void SetScrollPos(os::SIZE pos, bool notify = true) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;
  void EnableScrollBar(bool enable_vertical = true, bool enable_horizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const override;
  CScrollBarUI* GetHorizontalScrollBar() const override;

  // The items (the body's children), with the header routing above.
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // IListOwnerUI
  int GetListType() override { return kListTypeList; }
  ListInfo* GetListInfo() override { return &info_; }
  int GetCurSel() const override;
  bool SelectItem(int index, bool take_focus = false) override;
  bool SelectMultiItem(int index, bool take_focus = false) override;
  bool UnSelectItem(int index, bool others = false) override;

  // IListUI
  CListHeaderUI* GetHeader() const override { return header_; }
  CContainerUI* GetBody() const override;
  IListTextProvider* GetTextProvider() const override { return text_provider_; }
  void SetTextProvider(IListTextProvider* provider) override { text_provider_ = provider; }
  bool ExpandItem(int index, bool expand = true) override;
  int GetExpandedItem() const override { return expanded_; }
  void SetMultiSelect(bool multi) override;
  bool IsMultiSelect() const override { return multi_select_; }
  void SelectAllItems() override;
  void UnSelectAllItems() override;
  int GetSelectedCount() const override { return static_cast<int>(selected_.size()); }
  int GetNextSelected(int index) const override;

  // The item selected last (-1 for none).
  int GetCurrentSelection() const { return cur_sel_; }
  const std::vector<int>& GetSelectedIndices() const { return selected_; }
  bool IsScrollSelect() const { return scroll_select_; }
  void SetScrollSelect(bool scroll_select) { scroll_select_ = scroll_select; }
  // Scrolls the body so that the item at the index is wholly in view.
  void EnsureVisible(int index);
  void Scroll(int dx, int dy);

  // The extended list's cell editing; a plain list has none.
  virtual bool CheckColumnEditable(int /*column*/) { return false; }
  virtual CControlUI* GetEditUI() { return nullptr; }
  virtual bool CheckColumnComboBoxable(int /*column*/) { return false; }
  virtual CControlUI* GetComboBoxUI() { return nullptr; }

 private:
  // The item interface of the body child at the index, or null.
  IListItemUI* ItemAt(int index) const;
  // Whether SelectItem could select the item at the index.
  bool IsSelectable(int index) const;
  bool IsSelectedIndex(int index) const;
  void EraseSelected(int index);
  void Notify(int wparam, int lparam);
  void FocusItem(int index);
  void UpdateColumnCount();
  // Re-numbers the body items from the index on.
  void RenumberFrom(int index);
  // Keeps the selection on its items after the body lost the item at the
  // index (the current selection moves to a neighbour) or gained one.
  void AfterRemoval(int index);
  void AfterInsertion(int index);
  // The arrow keys: the whole selection moves to the target, or stays
  // when no item there can take it.
  void MoveSelectionTo(int target, bool forward);

  bool scroll_select_ = false;
  bool multi_select_ = false;
  int cur_sel_ = -1;
  int anchor_ = -1;
  std::vector<int> selected_;
  int expanded_ = -1;
  IListTextProvider* text_provider_ = nullptr;
  CListBodyUI* body_ = nullptr;      // own child
  CListHeaderUI* header_ = nullptr;  // own child
  ListInfo info_;
};

}  // namespace DuiLib
