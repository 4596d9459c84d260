// What the dialog builder needs to know of a tree node beyond its container
// interface, without depending on the extended controls that define the
// tree: the tree view the node belongs to. A tree node answers
// GetInterface("ITreeNode") with this part; "TreeNode" and "TreeView" name
// the node and the view themselves.
//
// The builder attaches a tree node only under a tree node (as a child node,
// through the parent's container Add) or under a tree view (through the
// view's container Add); the view the parent names is the one the new
// control is initialised with.
//
// Threads: UI thread only.
#pragma once

namespace DuiLib {

class CControlUI;

class ITreeNodeLinkUI {
 public:
  // The view the node belongs to, null while it belongs to none.
  virtual CControlUI* GetTreeViewControl() const = 0;

 protected:
  ~ITreeNodeLinkUI() = default;
};

}  // namespace DuiLib
