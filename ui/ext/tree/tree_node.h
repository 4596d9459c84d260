// One node of a tree view: a list row (a container list item) holding a
// row layout of an indentation label, a folder button (checked means
// collapsed), a check box (hidden unless the view shows them) and the item
// button that shows the text. A node knows its parent node and its direct
// child nodes; the view's list owns every node of every level, kept flat
// in display order (a node's descendants follow it).
//
// A node points to its children and they to it; the view keeps both ends in
// step when a node leaves (CTreeViewUI::Remove), so neither is left naming
// a deleted node.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/base/ui_ptr_array.h"
#include "ui/ext/list/list_container_element.h"
#include "ui/window/tree_node_link.h"

namespace DuiLib {

class CCheckBoxUI;
class CLabelUI;
class COptionUI;
class CTreeViewUI;

class CTreeNodeUI : public CListContainerElementUI, public ITreeNodeLinkUI {
 public:
  // A parent that is not a tree node is ignored: the node is built whole
  // and stands alone.
  explicit CTreeNodeUI(CControlUI* parent = nullptr);
  ~CTreeNodeUI() override;
  // Registered in the control factory under "CTreeNodeUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "TreeNode" this node, "ITreeNode" its link part.
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  // A tree node becomes a child node; any other control goes into the row.
  bool Add(CControlUI* control) override;
  // A tree node becomes the child node at the index.
  bool AddAt(CControlUI* control, int index) override;
  // A child node leaves with its whole subtree.
  bool Remove(CControlUI* control) override;

  bool Select(bool select = true) override;
  bool SelectMulti(bool select = true) override;

  bool AddChildNode(CTreeNodeUI* node);
  bool RemoveAt(CTreeNodeUI* node);
  CTreeNodeUI* GetChildNode(int index) const;
  int GetCountChild() const { return children_.GetSize(); }
  bool IsHasChild() const { return GetCountChild() > 0; }
  CUIPtrArray GetTreeNodes() const { return children_; }
  CTreeNodeUI* GetParentNode() const { return parent_node_; }
  void SetParentNode(CTreeNodeUI* parent) { parent_node_ = parent; }
  CTreeViewUI* GetTreeView() const { return tree_view_; }
  void SetTreeView(CTreeViewUI* view) { tree_view_ = view; }
  CControlUI* GetTreeViewControl() const override;
  // Ancestors above this node.
  int GetTreeLevel() const;
  // Position among the view's rows; -1 without view or when absent.
  int GetTreeIndex() const;
  // The last node of this node's subtree (this node when it has none).
  CTreeNodeUI* GetLastNode();
  // Takes a child out of the child nodes without touching the view.
  void ForgetChildNode(CTreeNodeUI* node);

  void SetItemTextColor(std::uint32_t colour);
  std::uint32_t GetItemTextColor() const { return item_text_colour_; }
  void SetItemHotTextColor(std::uint32_t colour);
  std::uint32_t GetItemHotTextColor() const { return item_hot_text_colour_; }
  void SetSelItemTextColor(std::uint32_t colour);
  std::uint32_t GetSelItemTextColor() const { return sel_item_text_colour_; }
  void SetSelItemHotTextColor(std::uint32_t colour);
  std::uint32_t GetSelItemHotTextColor() const { return sel_item_hot_text_colour_; }

  void SetVisibleFolderBtn(bool visible);
  bool GetVisibleFolderBtn() const;
  void SetVisibleCheckBtn(bool visible);
  bool GetVisibleCheckBtn() const;

  CHorizontalLayoutUI* GetTreeNodeHoriznotal() const { return row_; }
  CCheckBoxUI* GetFolderButton() const { return folder_; }
  CLabelUI* GetDottedLine() const { return dotline_; }
  CCheckBoxUI* GetCheckBox() const { return checkbox_; }
  COptionUI* GetItemButton() const { return item_; }
  // Whether the folder button says expanded (not checked).
  bool IsExpandedFolder() const;

 private:
  // Prepares a new child: indentation, parent, item group, view.
  CTreeNodeUI* CalLocation(CTreeNodeUI* child);

  std::uint32_t item_text_colour_ = 0;
  std::uint32_t item_hot_text_colour_ = 0;
  std::uint32_t sel_item_text_colour_ = 0;
  std::uint32_t sel_item_hot_text_colour_ = 0;
  CTreeViewUI* tree_view_ = nullptr;
  CHorizontalLayoutUI* row_ = nullptr;  // own child; owns the four parts
  CCheckBoxUI* folder_ = nullptr;
  CLabelUI* dotline_ = nullptr;
  CCheckBoxUI* checkbox_ = nullptr;
  COptionUI* item_ = nullptr;
  CTreeNodeUI* parent_node_ = nullptr;
  CUIPtrArray children_;  // CTreeNodeUI*, not owned
};

}  // namespace DuiLib
