// The tree view: a list whose rows are the tree nodes of every level in
// display order. Folding a node shows or hides its descendants' rows (a
// collapsed child keeps its own descendants hidden); checking a node's
// check box checks its whole subtree. The view listens to every node's
// folder button, check box and double click through delegates on the
// nodes' own event sources.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/ext/list/list.h"

namespace DuiLib {

class CTreeNodeUI;

class CTreeViewUI : public CListUI, public INotifyUI {
 public:
  CTreeViewUI();
  ~CTreeViewUI() override;
  // Registered in the control factory under "CTreeViewUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "TreeView" this view.
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  int GetListType() override { return kListTypeTree; }
  void Notify(UiNotifyMessage&) override {}

  using CListUI::AddAt;
  using CListUI::Remove;
  // A tree node is added as a node with its subtree; other controls as the
  // list adds them.
  bool Add(CControlUI* control) override;
  // A tree node leaves with its subtree.
  bool Remove(CControlUI* control) override;
  // The node at the index with its subtree; false for an index outside the
  // rows.
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // Appends the node and then its subtree.
  virtual bool Add(CTreeNodeUI* node);
  // Inserts the node before the index node.
  virtual bool AddAt(CTreeNodeUI* node, CTreeNodeUI* index_node);
  // Inserts the node and its subtree at the index; the index after them,
  // -1 when refused.
  virtual long AddAt(CTreeNodeUI* node, int index);
  // Removes the node's subtree and the node, and takes it out of its
  // parent node's children.
  virtual bool Remove(CTreeNodeUI* node);
  virtual bool OnCheckBoxChanged(void* param);
  virtual bool OnFolderChanged(void* param);
  virtual bool OnDBClickItem(void* param);
  virtual bool SetItemCheckBox(bool checked, CTreeNodeUI* node = nullptr);
  virtual void SetItemExpand(bool expanded, CTreeNodeUI* node = nullptr);
  virtual void SetVisibleFolderBtn(bool visible);
  virtual bool GetVisibleFolderBtn() const { return visible_folder_; }
  virtual void SetVisibleCheckBtn(bool visible);
  virtual bool GetVisibleCheckBtn() const { return visible_check_; }
  virtual void SetItemMinWidth(unsigned width);
  virtual unsigned GetItemMinWidth() const { return item_min_width_; }
  virtual void SetItemTextColor(std::uint32_t colour);
  virtual void SetItemHotTextColor(std::uint32_t colour);
  virtual void SetSelItemTextColor(std::uint32_t colour);
  virtual void SetSelItemHotTextColor(std::uint32_t colour);

 private:
  // Delegates, button visibility and minimum width of a node joining.
  void Prepare(CTreeNodeUI* node);
  // The folder button's left padding by the node's level.
  void Indent(CTreeNodeUI* node);
  CTreeNodeUI* NodeAt(int index) const;

  unsigned item_min_width_ = 0;
  bool visible_folder_ = true;
  bool visible_check_ = false;
};

}  // namespace DuiLib
