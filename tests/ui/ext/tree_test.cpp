// The tree view on a headless window: nodes of a skin in display order with
// their indentation, insertion after a subtree, folding by double click and
// folder button, check boxes down the subtree, and nodes removed through
// the view while their parent stays (under the address sanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/ext/ext_fixture.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/ext/tree/tree_node.h"
#include "ui/ext/tree/tree_view.h"
#include "ui/window/dialog_builder.h"

namespace {

using namespace DuiLib;
using V = std::vector<std::string>;

constexpr wchar_t kTree[] =
    L"<Window><VerticalLayout><TreeView name=\"tree\" visiblecheckbtn=\"true\" itemtextcolor=\"#FF112233\">"
    L"<TreeNode name=\"a\" text=\"A\"><TreeNode name=\"a1\" text=\"A1\"/>"
    L"<TreeNode name=\"a2\" text=\"A2\"><TreeNode name=\"a2x\" text=\"A2X\"/></TreeNode></TreeNode>"
    L"<TreeNode name=\"b\" text=\"B\"/></TreeView></VerticalLayout></Window>";

class TreeTest : public ext_test::ExtWindowTest {
 protected:
  CTreeViewUI* Tree() { return Find<CTreeViewUI>(L"tree"); }
  CTreeNodeUI* Node(const wchar_t* name) { return Find<CTreeNodeUI>(name); }
  std::string Rows() {
    std::string out;
    for (int i = 0; i < Tree()->GetCount(); ++i) {
      CControlUI* row = Tree()->GetItemAt(i);
      const auto name = row->GetName();
      out += std::string(name.view().begin(), name.view().end()) + (row->IsVisible() ? "" : "-") + " ";
    }
    return out;
  }
  void DoubleClick(CControlUI* c) {
    const os::RECT r = c->GetPos();
    // Right of the buttons, over the item text.
    const int x = r.right - 20, y = (r.top + r.bottom) / 2;
    driver_.MouseMove(X(x), Y(y));
    driver_.Click(X(x), Y(y));
    driver_.Click(X(x), Y(y));
    Pump();
  }
};

TEST_F(TreeTest, NodesOfASkinAreRowsInDisplayOrderIndentedByLevel) {
  Open(kTree);
  EXPECT_EQ(Rows(), "a a1 a2 a2x b ");
  EXPECT_EQ(Node(L"a2x")->GetTreeLevel(), 2);
  EXPECT_EQ(Node(L"a1")->GetFolderButton()->GetPadding().left, 18);
  EXPECT_EQ(Node(L"a2x")->GetFolderButton()->GetPadding().left, 36);
  EXPECT_TRUE(Node(L"a1")->GetDottedLine()->IsVisible());
  EXPECT_EQ(Node(L"a1")->GetDottedLine()->GetFixedWidth(), 18);
  EXPECT_FALSE(Node(L"a")->GetDottedLine()->IsVisible());
  // The view's item colour goes to the nodes, not to the list's rows.
  EXPECT_EQ(Node(L"b")->GetItemTextColor(), 0xFF112233u);
  EXPECT_EQ(Tree()->GetListInfo()->dwTextColor, 0xFF000000u);
  EXPECT_TRUE(Node(L"b")->GetCheckBox()->IsVisible());

  // A new child of a goes after a's last descendant; a new node of the
  // view gets the view's check box.
  auto* a3 = new CTreeNodeUI;
  a3->SetName(L"a3");
  ASSERT_TRUE(Node(L"a")->Add(a3));
  auto* c = new CTreeNodeUI;
  c->SetName(L"c");
  ASSERT_TRUE(Tree()->Add(c));
  EXPECT_EQ(Rows(), "a a1 a2 a2x a3 b c ");
  EXPECT_TRUE(c->GetCheckBox()->IsVisible());
  EXPECT_EQ(a3->GetTreeLevel(), 1);
  // A control that is not a node is refused by the node operations.
  CLabelUI label;
  EXPECT_EQ(Tree()->AddAt(reinterpret_cast<CTreeNodeUI*>(static_cast<CControlUI*>(nullptr)), 0), -1);
  EXPECT_FALSE(Node(L"a")->AddAt(&label, 0));
}

TEST_F(TreeTest, DoubleClicksFoldAndACollapsedChildKeepsItsOwnChildrenHidden) {
  Open(kTree);
  // Collapse a2 by its folder button.
  ClickControl(Node(L"a2")->GetFolderButton());
  EXPECT_EQ(Rows(), "a a1 a2 a2x- b ");
  DoubleClick(Node(L"a"));
  EXPECT_EQ(Rows(), "a a1- a2- a2x- b ");
  EXPECT_EQ(Heard({"treeitemdbclick"}), V{"treeitemdbclick:a 0 0"});
  DoubleClick(Node(L"a"));
  EXPECT_EQ(Rows(), "a a1 a2 a2x- b ");
  // The whole view expanded from the outside.
  Tree()->SetItemExpand(true);
  EXPECT_EQ(Rows(), "a a1 a2 a2x b ");
}

TEST_F(TreeTest, CheckingANodeChecksItsWholeSubtree) {
  Open(kTree);
  ClickControl(Node(L"a")->GetCheckBox());
  for (const wchar_t* n : {L"a", L"a1", L"a2", L"a2x"}) EXPECT_TRUE(Node(n)->GetCheckBox()->GetCheck());
  EXPECT_FALSE(Node(L"b")->GetCheckBox()->GetCheck());
  ClickControl(Node(L"a2")->GetCheckBox());
  EXPECT_FALSE(Node(L"a2x")->GetCheckBox()->GetCheck());
  EXPECT_TRUE(Node(L"a1")->GetCheckBox()->GetCheck());
}

TEST_F(TreeTest, NodesRemovedThroughTheViewLeaveTheirParentConsistent) {
  Open(kTree);
  CTreeNodeUI* a = Node(L"a");
  // Through the view by node and by index, and through the parent.
  ASSERT_TRUE(Tree()->Remove(Node(L"a2")));
  EXPECT_EQ(Rows(), "a a1 b ");
  EXPECT_EQ(a->GetCountChild(), 1);
  ASSERT_TRUE(Tree()->RemoveAt(1));
  EXPECT_EQ(Rows(), "a b ");
  EXPECT_EQ(a->GetCountChild(), 0);
  EXPECT_EQ(a->GetLastNode(), a);
  // Folding the parent now walks only live children.
  DoubleClick(a);
  DoubleClick(a);
  a->Add(new CTreeNodeUI);
  EXPECT_EQ(Tree()->GetCount(), 3);
  // An index outside the rows is refused.
  EXPECT_FALSE(Tree()->RemoveAt(7));
  EXPECT_FALSE(Tree()->RemoveAt(-1));
  EXPECT_EQ(Tree()->GetCount(), 3);
  // Through the parent: the subtree and the parent's record go together.
  ASSERT_TRUE(a->Remove(a->GetChildNode(0)));
  EXPECT_EQ(Rows(), "a b ");
  Tree()->RemoveAll();
  EXPECT_EQ(Tree()->GetCount(), 0);
}

TEST_F(TreeTest, TheBuilderAttachesNodesOnlyUnderNodesAndViews) {
  Open(
      L"<Window><VerticalLayout name=\"root\"><TreeNode name=\"stray\"/>"
      L"<HorizontalLayout name=\"box\"><TreeNode name=\"stray2\"><TreeNode name=\"stray3\"/></TreeNode>"
      L"<Label name=\"label\"/></HorizontalLayout>"
      L"<TreeView name=\"tree\"><TreeNode name=\"a\"><Label name=\"in_row\"/><TreeNode name=\"a1\"/></TreeNode>"
      L"</TreeView></VerticalLayout></Window>");
  // Under plain containers the nodes are dropped (and freed: the leak
  // check of the sanitizer build would name them).
  for (const wchar_t* n : {L"stray", L"stray2", L"stray3"}) EXPECT_EQ(pm_.FindControl(n), nullptr);
  EXPECT_EQ(Find<CContainerUI>(L"box")->GetCount(), 1);
  EXPECT_EQ(Find<CContainerUI>(L"root")->GetCount(), 2);
  // Under a view and a node they are rows; other controls go into the row.
  EXPECT_EQ(Rows(), "a a1 ");
  EXPECT_EQ(Node(L"a1")->GetParentNode(), Node(L"a"));
  EXPECT_EQ(Find<CControlUI>(L"in_row")->GetParent(), Node(L"a")->GetTreeNodeHoriznotal());
}

// A node that records how the builder hands it the manager.
class ProbeNode : public CTreeNodeUI {
 public:
  struct Call {
    CPaintManagerUI* manager;
    CControlUI* parent;
    bool init;
  };
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) override {
    calls.push_back({manager, parent, init});
    CTreeNodeUI::SetManager(manager, parent, init);
  }
  void DoInit() override { ++inits; }
  std::vector<Call> calls;
  int inits = 0;
};

class ProbeCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const wchar_t* name) override {
    if (std::wstring(name) != L"ProbeNode") return nullptr;
    made.push_back(new ProbeNode);
    return made.back();
  }
  std::vector<ProbeNode*> made;
};

TEST_F(TreeTest, ANodeThatJoinsAViewIsInitialisedWithTheViewAsItsParent) {
  Open(L"<Window><VerticalLayout/></Window>");
  ProbeCallback callback;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      L"<Window><VerticalLayout><TreeView name=\"tree\"><ProbeNode name=\"top\">"
      L"<ProbeNode name=\"inner\"/></ProbeNode></TreeView></VerticalLayout></Window>",
      nullptr, &callback, &pm_);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(callback.made.size(), 2u);
  ProbeNode* top = callback.made[0];  // made before its children
  ProbeNode* inner = callback.made[1];
  auto* view = static_cast<CTreeViewUI*>(
      root->FindControl([](CControlUI* c, void*) -> CControlUI* { return c->GetInterface(L"TreeView") ? c : nullptr; },
                        nullptr, UIFIND_ALL));
  ASSERT_NE(view, nullptr);
  // The node under the view: the manager, the view as parent, initialised.
  ASSERT_FALSE(top->calls.empty());
  EXPECT_EQ(top->calls[0].manager, &pm_);
  EXPECT_EQ(top->calls[0].parent, view);
  EXPECT_TRUE(top->calls[0].init);
  EXPECT_EQ(top->inits, 1);
  // Built before its parent joined a view: the manager alone, not
  // initialised.
  ASSERT_FALSE(inner->calls.empty());
  EXPECT_EQ(inner->calls[0].manager, &pm_);
  EXPECT_EQ(inner->calls[0].parent, nullptr);
  EXPECT_FALSE(inner->calls[0].init);
  EXPECT_EQ(inner->inits, 0);
  // The finished tree is detached; attached to the window, both rows sit in
  // the view's body.
  EXPECT_EQ(top->GetManager(), nullptr);
  pm_.AttachDialog(root);
  Pump();
  EXPECT_EQ(top->GetParent(), view->GetBody());
  EXPECT_EQ(inner->GetParent(), view->GetBody());
  EXPECT_EQ(view->GetItemIndex(inner), 1);
}

TEST(TreeNodeTest, ANodeUnderAParentThatIsNoNodeIsBuiltWholeAndFreesItsParts) {
  CLabelUI not_a_node;
  CTreeNodeUI node(&not_a_node);
  EXPECT_EQ(node.GetParentNode(), nullptr);
  ASSERT_EQ(node.CContainerUI::GetCount(), 1);
  EXPECT_EQ(node.GetTreeNodeHoriznotal()->GetCount(), 4);
  CTreeNodeUI parent;
  CTreeNodeUI child(&parent);
  EXPECT_EQ(child.GetParentNode(), &parent);
  EXPECT_EQ(child.GetDottedLine()->GetFixedWidth(), 18);
  // Children recorded by a node that never reached a view go with it.
  auto* orphan_parent = new CTreeNodeUI;
  orphan_parent->Add(new CTreeNodeUI);
  delete orphan_parent;
}

}  // namespace
