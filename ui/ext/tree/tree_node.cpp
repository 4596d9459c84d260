/*
 * Builds a tree node's row of parts and keeps its list of direct child nodes in step with the tree
 * view's flat rows. Adding a child first prepares it through CalLocation (indentation, parent,
 * item group, view). When this node is in a view, the child is then inserted into the view after
 * this node's last descendant, or before a given row. Removing a child takes out its subtree
 * first, then drops the child from the list and the view. The item's text colour follows hover and
 * selection.
 */
#include "ui/ext/tree/tree_node.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/tree/tree_view.h"

namespace DuiLib {

namespace {

// This looks the type up through GetInterface, so any control that answers "TreeNode" counts; a
// null control gives null.
CTreeNodeUI* AsNode(CControlUI* c) { return c ? static_cast<CTreeNodeUI*>(c->GetInterface(L"TreeNode")) : nullptr; }

}  // namespace

CTreeNodeUI::CTreeNodeUI(CControlUI* parent) {
  row_ = new CHorizontalLayoutUI;
  folder_ = new CCheckBoxUI;
  dotline_ = new CLabelUI;
  checkbox_ = new CCheckBoxUI;
  item_ = new COptionUI;

  // The height is set before the widths, so the folder button and check box become squares as wide
  // as the row is high.
  SetFixedHeight(18);
  SetFixedWidth(250);
  folder_->SetFixedWidth(GetFixedHeight());
  checkbox_->SetFixedWidth(GetFixedHeight());
  dotline_->SetFixedWidth(2);
  item_->SetAttribute(L"align", L"left");
  dotline_->SetVisible(false);
  checkbox_->SetVisible(false);
  item_->SetMouseEnabled(false);

  // Indentation copies the parent's: a root's dotted line is 2 wide, its child's 18 and its
  // grandchild's 34.
  if (CTreeNodeUI* parent_node = parent ? AsNode(parent) : nullptr) {
    dotline_->SetVisible(parent_node->GetDottedLine()->IsVisible());
    dotline_->SetFixedWidth(parent_node->GetDottedLine()->GetFixedWidth() + 16);
    parent_node_ = parent_node;
  }
  // Clicks on the row outside its buttons reach the node.
  row_->SetMouseEnabled(false);
  row_->SetChildVAlign(os::DT_VCENTER);
  row_->Add(dotline_);
  row_->Add(folder_);
  row_->Add(checkbox_);
  row_->Add(item_);
  // CContainerUI::Add is called directly because this class's own Add would put a non-node control
  // into row_, which here would mean adding row_ to itself.
  CContainerUI::Add(row_);
}

CTreeNodeUI::~CTreeNodeUI() {
  // Children only recorded here (never placed in a view or container)
  // have no other owner.
  for (int i = 0; i < children_.GetSize(); ++i) {
    auto* child = static_cast<CTreeNodeUI*>(children_.GetAt(i));
    // Only a child with neither a parent control nor a view is deleted, since nothing else owns
    // it.
    if (child && !child->GetParent() && !child->GetTreeView()) delete child;
  }
}

CControlUI* CTreeNodeUI::Create() { return new CTreeNodeUI; }

const wchar_t* CTreeNodeUI::GetClass() const { return L"TreeNodeUI"; }

void* CTreeNodeUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"TreeNode")) return this;
  if (IsAttributeName(name, L"ITreeNode")) return static_cast<ITreeNodeLinkUI*>(this);
  return CListContainerElementUI::GetInterface(name);
}

CControlUI* CTreeNodeUI::GetTreeViewControl() const { return tree_view_; }

bool CTreeNodeUI::IsExpandedFolder() const { return !folder_->IsSelected(); }

void CTreeNodeUI::DoEvent(UiEvent& event) {
  // While the node takes no mouse input, mouse events go to the owning list, or to plain container
  // handling when there is no owner.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (state_.owner)
      state_.owner->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  CListContainerElementUI::DoEvent(event);
  if (event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) {
      // The tree view's OnDBClickItem handles this notification by toggling the node's folder.
      if (manager_) manager_->SendNotify(this, L"treeitemdbclick");
      Invalidate();
    }
  } else if (event.Type == UIEVENT_MOUSEENTER) {
    // A zero selected-hot colour counts as unset, so a selected node then uses the plain hot
    // colour.
    if (!IsEnabled())
      item_->SetTextColor(item_->GetDisabledTextColor());
    else if (IsSelected() && sel_item_hot_text_colour_ != 0)
      item_->SetTextColor(sel_item_hot_text_colour_);
    else
      item_->SetTextColor(item_hot_text_colour_);
  } else if (event.Type == UIEVENT_MOUSELEAVE) {
    // A selected node whose selected colour is zero keeps the colour it already has.
    if (!IsEnabled())
      item_->SetTextColor(item_->GetDisabledTextColor());
    else if (!IsSelected())
      item_->SetTextColor(item_text_colour_);
    else if (sel_item_text_colour_ != 0)
      item_->SetTextColor(sel_item_text_colour_);
  }
}

void CTreeNodeUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const auto is = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };
  // "text" goes to the item button; each "...attr" attribute list is applied to its part.
  if (is(L"text"))
    item_->SetText(value);
  else if (is(L"horizattr"))
    row_->ApplyAttributeList(value);
  else if (is(L"dotlineattr"))
    dotline_->ApplyAttributeList(value);
  else if (is(L"folderattr"))
    folder_->ApplyAttributeList(value);
  else if (is(L"checkboxattr"))
    checkbox_->ApplyAttributeList(value);
  else if (is(L"itemattr"))
    item_->ApplyAttributeList(value);
  else if (is(L"itemtextcolor"))
    SetItemTextColor(ParseColourValue(value, false));
  else if (is(L"itemhottextcolor"))
    SetItemHotTextColor(ParseColourValue(value, false));
  else if (is(L"selitemtextcolor"))
    SetSelItemTextColor(ParseColourValue(value, false));
  else if (is(L"selitemhottextcolor"))
    SetSelItemHotTextColor(ParseColourValue(value, false));
  else
    CListContainerElementUI::SetAttribute(name, value);
}

bool CTreeNodeUI::Add(CControlUI* control) {
  // A tree node is appended as the last child; any other control joins the row.
  if (CTreeNodeUI* node = AsNode(control)) return AddChildNode(node);
  return row_->Add(control);
}

bool CTreeNodeUI::AddAt(CControlUI* control, int index) {
  CTreeNodeUI* node = AsNode(control);
  if (!node) return false;
  CTreeNodeUI* index_node = GetChildNode(index);
  // When the index names an existing child, the new node goes before it in both the child list and
  // the view.
  if (index_node) {
    if (!children_.InsertAt(index, node)) return false;
  } else {
    if (!children_.Add(node)) return false;
    // Otherwise the node is appended to the children, and in the view it goes before the row just
    // after this node, or at the end when there is none.
    if (tree_view_) index_node = AsNode(tree_view_->GetItemAt(GetTreeIndex() + 1));
  }
  // CalLocation runs before the view insert so that the view's Indent sees the new parent when it
  // counts the tree level.
  CalLocation(node);
  if (!tree_view_) return true;
  return index_node ? tree_view_->AddAt(node, index_node) : tree_view_->Add(node);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* node) {
  if (!node) return false;
  CalLocation(node);
  if (tree_view_) {
    CTreeNodeUI* last = this;
    // The new row goes after the deepest last descendant, which keeps the subtree contiguous. For
    // example, with this node at row 3, children at rows 4 and 5, and row 5 having a child at row
    // 6, the new node goes to row 7.
    if (CTreeNodeUI* last_child = GetChildNode(GetCountChild() - 1)) {
      if (CTreeNodeUI* deepest = last_child->GetLastNode()) last = deepest;
    }
    // A refused insert returns -1 here, and the node is then not recorded as a child.
    if (tree_view_->AddAt(node, last->GetTreeIndex() + 1) < 0) return false;
  }
  return children_.Add(node);
}

CTreeNodeUI* CTreeNodeUI::CalLocation(CTreeNodeUI* child) {
  child->GetDottedLine()->SetVisible(true);
  // Each level indents 16 pixels more than its parent, and the child's item button joins this
  // node's item group.
  child->GetDottedLine()->SetFixedWidth(dotline_->GetFixedWidth() + 16);
  child->SetParentNode(this);
  child->GetItemButton()->SetGroup(item_->GetGroup());
  // The child takes this node's view, which may be null.
  child->SetTreeView(tree_view_);
  return child;
}

bool CTreeNodeUI::Remove(CControlUI* control) { return RemoveAt(AsNode(control)); }

bool CTreeNodeUI::RemoveAt(CTreeNodeUI* node) {
  // Only this node's own children can be removed.
  if (!node || children_.Find(node) < 0) return false;
  // Each removal takes the first child out of node's list, so index 0 moves on. The break stops
  // the loop if a removal is refused.
  while (CTreeNodeUI* first = node->GetChildNode(0)) {
    if (!node->RemoveAt(first)) break;
  }
  // Forgetting the child clears its parent pointer, so the view's Remove finds no parent link left
  // to update.
  ForgetChildNode(node);
  if (tree_view_) tree_view_->Remove(node);
  return true;
}

void CTreeNodeUI::ForgetChildNode(CTreeNodeUI* node) {
  const int at = children_.Find(node);
  if (at < 0) return;
  children_.Remove(at);
  // The parent pointer is cleared only while it still names this node.
  if (node->GetParentNode() == this) node->SetParentNode(nullptr);
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const { return static_cast<CTreeNodeUI*>(children_.GetAt(index)); }

int CTreeNodeUI::GetTreeLevel() const {
  int level = 0;
  // A root has level 0.
  for (const CTreeNodeUI* up = parent_node_; up; up = up->GetParentNode()) ++level;
  return level;
}

int CTreeNodeUI::GetTreeIndex() const {
  if (!tree_view_) return -1;
  // This is a linear scan over every row of the view.
  for (int i = 0; i < tree_view_->GetCount(); ++i) {
    if (tree_view_->GetItemAt(i) == this) return i;
  }
  return -1;
}

CTreeNodeUI* CTreeNodeUI::GetLastNode() {
  if (!IsHasChild()) return this;
  CTreeNodeUI* last = nullptr;
  for (int i = 0; i < children_.GetSize(); ++i) {
    CTreeNodeUI* child = GetChildNode(i);
    if (!child) continue;
    // The last non-null child wins; its deepest last descendant is the answer. If every entry is
    // null, the result is null.
    last = child->IsHasChild() ? child->GetLastNode() : child;
  }
  return last;
}

bool CTreeNodeUI::Select(bool select) {
  const bool result = CListContainerElementUI::Select(select);
  // Selecting sets the plain or selected colour, whatever the hover state.
  item_->SetTextColor(IsSelected() ? sel_item_text_colour_ : item_text_colour_);
  return result;
}

bool CTreeNodeUI::SelectMulti(bool select) {
  const bool result = CListContainerElementUI::SelectMulti(select);
  item_->SetTextColor(IsSelected() ? sel_item_text_colour_ : item_text_colour_);
  return result;
}

void CTreeNodeUI::SetItemTextColor(std::uint32_t colour) {
  item_text_colour_ = colour;
  // Only this colour is applied at once; the other three are stored and take effect on the next
  // hover or selection.
  item_->SetTextColor(colour);
}

void CTreeNodeUI::SetItemHotTextColor(std::uint32_t colour) {
  item_hot_text_colour_ = colour;
  Invalidate();
}

void CTreeNodeUI::SetSelItemTextColor(std::uint32_t colour) {
  sel_item_text_colour_ = colour;
  Invalidate();
}

void CTreeNodeUI::SetSelItemHotTextColor(std::uint32_t colour) {
  sel_item_hot_text_colour_ = colour;
  Invalidate();
}

void CTreeNodeUI::SetVisibleFolderBtn(bool visible) { folder_->SetVisible(visible); }
bool CTreeNodeUI::GetVisibleFolderBtn() const { return folder_->IsVisible(); }
void CTreeNodeUI::SetVisibleCheckBtn(bool visible) { checkbox_->SetVisible(visible); }
bool CTreeNodeUI::GetVisibleCheckBtn() const { return checkbox_->IsVisible(); }

}  // namespace DuiLib
