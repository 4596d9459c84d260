/*
 * Keeps a list's flat rows in step with tree nodes. Adding a node prepares it (delegates, button
 * visibility, minimum width), inserts its row, indents its folder button by level and then inserts
 * each descendant right after it in display order. Removing a node unlinks it from its parent node
 * and removes its subtree depth-first before its own row. Delegates on each node, folder button
 * and check box route double clicks, folding and checking to SetItemExpand and SetItemCheckBox,
 * which walk the child lists recursively. View-wide settings are stored for later nodes and pushed
 * to the current rows.
 */
#include "ui/ext/tree/tree_view.h"

#include "ui/base/attribute_values.h"
#include "ui/controls/option.h"
#include "ui/ext/list/list_header.h"
#include "ui/ext/tree/member_delegate.h"
#include "ui/ext/tree/tree_node.h"

namespace DuiLib {

namespace {

CTreeNodeUI* AsNode(CControlUI* c) { return c ? static_cast<CTreeNodeUI*>(c->GetInterface(L"TreeNode")) : nullptr; }

// The node whose row holds a folder button or check box.
CTreeNodeUI* NodeOfPart(CControlUI* part) {
  // A part sits in the node's row layout, which is the node's own child: part, then row, then
  // node.
  CControlUI* row = part ? part->GetParent() : nullptr;
  return row ? AsNode(row->GetParent()) : nullptr;
}

}  // namespace

// A tree has no columns, so the list header is hidden.
CTreeViewUI::CTreeViewUI() { GetHeader()->SetVisible(false); }

CTreeViewUI::~CTreeViewUI() = default;

CControlUI* CTreeViewUI::Create() { return new CTreeViewUI; }

const wchar_t* CTreeViewUI::GetClass() const { return L"TreeViewUI"; }

void* CTreeViewUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"TreeView")) return this;
  return CListUI::GetInterface(name);
}

CTreeNodeUI* CTreeViewUI::NodeAt(int index) const { return AsNode(GetItemAt(index)); }

void CTreeViewUI::Prepare(CTreeNodeUI* node) {
  // Each member function has its own tag, so delegates that compare equal are kept once, even when
  // a node is prepared again.
  node->OnNotify += MakeMemberDelegate<&CTreeViewUI::OnDBClickItem>(this);
  node->GetFolderButton()->OnNotify += MakeMemberDelegate<&CTreeViewUI::OnFolderChanged>(this);
  node->GetCheckBox()->OnNotify += MakeMemberDelegate<&CTreeViewUI::OnCheckBoxChanged>(this);
  node->SetVisibleFolderBtn(visible_folder_);
  node->SetVisibleCheckBtn(visible_check_);
  // A width of 0 means no minimum, so only a positive width is applied.
  if (item_min_width_ > 0) node->SetMinWidth(static_cast<int>(item_min_width_));
}

void CTreeViewUI::Indent(CTreeNodeUI* node) {
  CCheckBoxUI* folder = node->GetFolderButton();
  int width = folder->GetFixedWidth();
  // Without a fixed folder width, 16 is used, and a hidden folder gives no indent. For example,
  // width 18 at level 2 gives a left padding of 36.
  if (width < 1) width = 16;
  if (!folder->IsVisible()) width = 0;
  folder->SetPadding({width * node->GetTreeLevel(), 0, 0, 0});
}

bool CTreeViewUI::Add(CControlUI* control) {
  if (CTreeNodeUI* node = AsNode(control)) return Add(node);
  return CListUI::Add(control);
}

bool CTreeViewUI::Add(CTreeNodeUI* node) {
  if (!node || !node->GetInterface(L"TreeNode")) return false;
  Prepare(node);
  if (!CListUI::Add(static_cast<CControlUI*>(node))) return false;
  Indent(node);
  // Recursive appends place each child's whole subtree before the next child, which keeps display
  // order.
  for (int i = 0; i < node->GetCountChild(); ++i) {
    if (CTreeNodeUI* child = node->GetChildNode(i)) Add(child);
  }
  node->SetTreeView(this);
  return true;
}

long CTreeViewUI::AddAt(CTreeNodeUI* node, int index) {
  if (!node || !node->GetInterface(L"TreeNode")) return -1;
  Prepare(node);
  if (!CListUI::AddAt(node, index)) return -1;
  Indent(node);
  // The subtree follows the node, in display order.
  long next = index + 1;
  for (int i = 0; i < node->GetCountChild(); ++i) {
    CTreeNodeUI* child = node->GetChildNode(i);
    if (!child) continue;
    child->SetTreeView(this);
    next = AddAt(child, static_cast<int>(next));
    if (next < 0) return -1;
  }
  return next;
}

bool CTreeViewUI::AddAt(CTreeNodeUI* node, CTreeNodeUI* index_node) {
  // The index node must already be a row; an empty list refuses.
  if (!node || !index_node || GetCount() == 0) return false;
  const int at = GetItemIndex(index_node);
  if (at < 0) return false;
  if (AddAt(node, at) < 0) return false;
  Indent(node);
  return true;
}

bool CTreeViewUI::Remove(CControlUI* control) {
  if (CTreeNodeUI* node = AsNode(control)) return Remove(node);
  return CListUI::Remove(control);
}

bool CTreeViewUI::Remove(CTreeNodeUI* node) {
  if (!node) return false;
  // The parent node forgets it first, so that it never names a deleted
  // node.
  if (CTreeNodeUI* parent = node->GetParentNode()) parent->ForgetChildNode(node);
  // Naming this view makes node->Remove route each child's row removal back through this method.
  node->SetTreeView(this);
  // The loop runs from the last child backwards. Each node->Remove clears the child's own subtree,
  // forgets the child and removes its row here.
  for (int i = node->GetCountChild() - 1; i >= 0; --i) {
    if (CTreeNodeUI* child = node->GetChildNode(i)) node->Remove(child);
  }
  CListUI::Remove(static_cast<CControlUI*>(node));
  return true;
}

bool CTreeViewUI::RemoveAt(int index) {
  CTreeNodeUI* node = NodeAt(index);
  // A row that is not a node goes to the list, but only for an index inside the rows.
  if (!node) return index >= 0 && index < GetCount() && CListUI::RemoveAt(index);
  return Remove(node);
}

// Rows are cleared through the list only; the nodes' child lists and parent pointers stay as they
// were.
void CTreeViewUI::RemoveAll() { CListUI::RemoveAll(); }

bool CTreeViewUI::OnCheckBoxChanged(void* param) {
  auto* msg = static_cast<UiNotifyMessage*>(param);
  // Other notifications pass untouched.
  if (msg->sType != L"selectchanged") return true;
  auto* box = static_cast<CCheckBoxUI*>(msg->pSender);
  // The box's state is pushed down to the whole subtree.
  if (CTreeNodeUI* node = NodeOfPart(box)) SetItemCheckBox(box->GetCheck(), node);
  return true;
}

bool CTreeViewUI::OnFolderChanged(void* param) {
  auto* msg = static_cast<UiNotifyMessage*>(param);
  if (msg->sType != L"selectchanged") return true;
  auto* folder = static_cast<CCheckBoxUI*>(msg->pSender);
  // A checked folder means collapsed, so expanded is its negation.
  if (CTreeNodeUI* node = NodeOfPart(folder)) SetItemExpand(!folder->GetCheck(), node);
  return true;
}

bool CTreeViewUI::OnDBClickItem(void* param) {
  auto* msg = static_cast<UiNotifyMessage*>(param);
  // The comparison ignores case.
  if (msg->sType.CompareNoCase(L"treeitemdbclick") != 0) return false;
  CTreeNodeUI* node = AsNode(msg->pSender);
  if (!node) return true;
  CCheckBoxUI* folder = node->GetFolderButton();
  folder->Selected(!folder->IsSelected(), true);
  SetItemExpand(!folder->GetCheck(), node);
  return true;
}

// With a node, only its descendants are set; without one, every row is set, and nested rows are
// set again through the recursion with the same value.
bool CTreeViewUI::SetItemCheckBox(bool checked, CTreeNodeUI* node) {
  if (node) {
    for (int i = 0; i < node->GetCountChild(); ++i) {
      CTreeNodeUI* child = node->GetChildNode(i);
      if (!child) continue;
      child->GetCheckBox()->Selected(checked, true);
      if (child->IsHasChild()) SetItemCheckBox(checked, child);
    }
    return true;
  }
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* item = NodeAt(i);
    if (!item) continue;
    item->GetCheckBox()->Selected(checked, true);
    if (item->IsHasChild()) SetItemCheckBox(checked, item);
  }
  return true;
}

void CTreeViewUI::SetItemExpand(bool expanded, CTreeNodeUI* node) {
  if (node) {
    for (int i = 0; i < node->GetCountChild(); ++i) {
      CTreeNodeUI* child = node->GetChildNode(i);
      if (!child) continue;
      child->SetVisible(expanded);
      // Only expanded children are recursed into, so a collapsed child's descendants stay hidden
      // either way.
      if (child->IsHasChild() && child->IsExpandedFolder()) SetItemExpand(expanded, child);
    }
    return;
  }
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* item = NodeAt(i);
    if (!item) continue;
    // Setting each folder first makes IsExpandedFolder equal expanded, so the recursion runs only
    // when expanding.
    item->GetFolderButton()->Selected(!expanded, true);
    if (item->IsHasChild() && item->IsExpandedFolder()) SetItemExpand(expanded, item);
  }
}

void CTreeViewUI::SetVisibleFolderBtn(bool visible) {
  // The flag is stored for nodes joining later through Prepare. Existing rows keep their folder
  // padding, since Indent runs only on add.
  visible_folder_ = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = NodeAt(i)) item->SetVisibleFolderBtn(visible);
  }
}

void CTreeViewUI::SetVisibleCheckBtn(bool visible) {
  visible_check_ = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = NodeAt(i)) item->SetVisibleCheckBtn(visible);
  }
}

void CTreeViewUI::SetItemMinWidth(unsigned width) {
  item_min_width_ = width;
  for (int i = 0; i < GetCount(); ++i) {
    // Every row gets the width, node or not, whereas the colour setters touch nodes only.
    if (CControlUI* item = GetItemAt(i)) item->SetMinWidth(static_cast<int>(width));
  }
  Invalidate();
}

// The colours are not stored on the view, so nodes added later keep their own colours.
void CTreeViewUI::SetItemTextColor(std::uint32_t colour) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = NodeAt(i)) item->SetItemTextColor(colour);
  }
}

void CTreeViewUI::SetItemHotTextColor(std::uint32_t colour) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = NodeAt(i)) item->SetItemHotTextColor(colour);
  }
}

void CTreeViewUI::SetSelItemTextColor(std::uint32_t colour) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = NodeAt(i)) item->SetSelItemTextColor(colour);
  }
}

void CTreeViewUI::SetSelItemHotTextColor(std::uint32_t colour) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = NodeAt(i)) item->SetSelItemHotTextColor(colour);
  }
}

void CTreeViewUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const auto is = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };
  // Any unrecognised name falls through to the list's attributes.
  if (is(L"visiblefolderbtn"))
    SetVisibleFolderBtn(IsTrueValue(value));
  else if (is(L"visiblecheckbtn"))
    SetVisibleCheckBtn(IsTrueValue(value));
  else if (is(L"itemminwidth"))
    SetItemMinWidth(static_cast<unsigned>(ParseIntValue(value)));
  else if (is(L"itemtextcolor"))
    SetItemTextColor(ParseColourValue(value, false));
  else if (is(L"itemhottextcolor"))
    SetItemHotTextColor(ParseColourValue(value, false));
  else if (is(L"selitemtextcolor"))
    SetSelItemTextColor(ParseColourValue(value, false));
  else if (is(L"selitemhottextcolor"))
    SetSelItemHotTextColor(ParseColourValue(value, false));
  else
    CListUI::SetAttribute(name, value);
}

}  // namespace DuiLib
