// Containers and layouts placing real controls: the plain container's
// overlap and float anchors, the vertical and horizontal layouts' shares,
// alignment and padding rules, the tile grid, the tab pages, the
// separator drag, the child layout and the order every layout places its
// children in.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/support/ui_test_support.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"
#include "ui/layout/horizontal_layout.h"
#include "ui/layout/tab_layout.h"
#include "ui/layout/tile_layout.h"
#include "ui/layout/vertical_layout.h"

namespace {

using namespace DuiLib;
using os::RECT;

// Turns a rect into left, top, right, bottom so positions compare as one vector.
std::vector<int> V(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A control whose estimate is a given size, without a fixed size.
class Sized : public CControlUI {
 public:
  Sized(int cx, int cy) : size_{cx, cy} {}
  // The estimate ignores the space offered, so the layouts always see the same size.
  os::SIZE EstimateSize(os::SIZE) override { return size_; }

 private:
  os::SIZE size_;
};

// A control that answers "ListItem".
class Item : public CControlUI {
 public:
  // Answering "ListItem" is what makes FindSelectable count this control.
  void* GetInterface(const wchar_t* name) override {
    if (CUIString(name) == L"ListItem") return this;
    return CControlUI::GetInterface(name);
  }
};

// A zero leaves that side unset, so Fixed(0, 50) only fixes the height.
CControlUI* Fixed(int cx, int cy) {
  auto* c = new CControlUI;
  if (cx) c->SetFixedWidth(cx);
  if (cy) c->SetFixedHeight(cy);
  return c;
}

TEST(ContainerTest, NonFloatChildrenShareTheWholeClientRect) {
  CContainerUI box;
  box.SetInset({5, 6, 7, 8});
  CControlUI* a = new CControlUI;
  CControlUI* b = new CControlUI;
  box.Add(a);
  box.Add(b);
  box.SetPos({0, 0, 100, 50});
  // The inset of 5, 6, 7, 8 on 100 x 50 leaves 5..93 by 6..42, and both children are given all of
  // it, overlapping.
  EXPECT_EQ(V(a->GetPos()), (std::vector<int>{5, 6, 93, 42}));
  EXPECT_EQ(V(b->GetPos()), (std::vector<int>{5, 6, 93, 42}));
}

TEST(ContainerTest, FloatChildrenFollowTheirAlignBitsOrTheirAnchors) {
  CContainerUI box;
  box.SetInset({10, 10, 10, 10});
  CControlUI* centred = Fixed(20, 10);
  centred->SetFloat(true);
  centred->SetFloatAlign(DT_FLOAT_CENTER | DT_FLOAT_VCENTER);
  CControlUI* anchored = Fixed(16, 16);
  anchored->SetFloat(true);
  anchored->SetFixedXY({-20, 10});
  CControlUI* bottom_right = Fixed(16, 16);
  bottom_right->SetFloat(true);
  bottom_right->SetFloatAlign(DT_FLOAT_RIGHT | DT_FLOAT_BOTTOM);
  CControlUI* fractions = Fixed(10, 10);
  fractions->SetFloat(true);
  fractions->SetFloatPercent({0.5, 0.25, 0.5, 0.25});
  for (CControlUI* c : {centred, anchored, bottom_right, fractions}) box.Add(c);
  // In a box 200 x 100 at 100,200: centred is at 100 + (200 - 20) / 2 = 190 and 200 + (100 - 10) /
  // 2 = 245; the negative x -20 counts from the right edge, 300 - 20 = 280; the fractions 0.5 and
  // 0.25 give 100 + 100 = 200 and 200 + 25 = 225.
  box.SetPos({100, 200, 300, 300});
  EXPECT_EQ(V(centred->GetPos()), (std::vector<int>{190, 245, 210, 255}));  // the inset is ignored
  EXPECT_EQ(V(anchored->GetPos()), (std::vector<int>{280, 210, 296, 226}));
  EXPECT_EQ(V(bottom_right->GetPos()), (std::vector<int>{284, 284, 300, 300}));
  EXPECT_EQ(V(fractions->GetPos()), (std::vector<int>{200, 225, 210, 235}));
}

TEST(ContainerTest, FindSelectableSearchesBackwardThenForward) {
  CContainerUI box;
  std::vector<CControlUI*> items;
  for (int i = 0; i < 10; ++i) {
    CControlUI* c = i == 7 ? new Item : (i == 2 ? static_cast<CControlUI*>(new Item) : new CControlUI);
    box.Add(c);
    items.push_back(c);
  }
  // Of the two "ListItem" children, 2 and 7, index 2 is disabled, so 7 is the only selectable one.
  items[2]->SetEnabled(false);
  EXPECT_EQ(box.FindSelectable(5, false), 7);
  EXPECT_EQ(box.FindSelectable(5, true), 7);
  // Going forward from 8 only 8 and 9 are looked at, so nothing is found.
  EXPECT_EQ(box.FindSelectable(8, true), -1);
  EXPECT_EQ(box.FindSelectable(99, false), 7);  // clamped to 9, then down
  EXPECT_EQ(box.FindSelectable(-3, true), 7);
  CContainerUI empty;
  EXPECT_EQ(empty.FindSelectable(0, true), -1);
}

TEST(ContainerTest, RemovedChildrenAreDeletedUnlessAutoDestroyIsOff) {
  CContainerUI box;
  bool deleted = false;
  struct Watched : CControlUI {
    explicit Watched(bool* flag) : flag_(flag) {}
    ~Watched() override { *flag_ = true; }
    bool* flag_;
  };
  auto* kept = new Watched(&deleted);
  box.SetAutoDestroy(false);
  box.Add(kept);
  EXPECT_TRUE(box.Remove(kept));
  EXPECT_FALSE(deleted);
  // Once removed the control is no longer a child, so a second remove fails and leaves it alive.
  EXPECT_FALSE(box.Remove(kept));
  box.SetAutoDestroy(true);
  box.Add(kept);
  EXPECT_TRUE(box.RemoveAt(0));  // no manager: deleted at once
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(box.RemoveAt(0));
}

TEST(ContainerTest, AddAtAppendsAtTheCountAndRefusesBeyond) {
  CContainerUI box;
  CControlUI* a = new CControlUI;
  CControlUI* b = new CControlUI;
  EXPECT_TRUE(box.AddAt(a, 0));
  EXPECT_TRUE(box.AddAt(b, 1));
  auto* c = new CControlUI;
  // Index 5 is beyond the count of 2, so the add fails and the caller still owns c.
  EXPECT_FALSE(box.AddAt(c, 5));
  delete c;
  // Moving b to index 0 pushes a to index 1.
  EXPECT_TRUE(box.SetItemIndex(b, 0));
  EXPECT_EQ(box.GetItemAt(0), b);
  EXPECT_EQ(box.GetItemIndex(a), 1);
  EXPECT_FALSE(box.Add(nullptr));
}

TEST(ContainerTest, AHiddenContainerHidesWhatItAddsAndShowsItAgain) {
  CContainerUI box;
  box.SetVisible(false);
  CControlUI* c = new CControlUI;
  box.Add(c);
  EXPECT_FALSE(c->IsVisible());
  box.SetVisible(true);
  EXPECT_TRUE(c->IsVisible());
}

TEST(ContainerTest, ChildAlignAttributesTakeOnlyTheirExactWords) {
  CVerticalLayoutUI box;
  box.SetAttribute(L"childalign", L"Center");
  // "Center" with a capital is not one of the words, so the alignment stays left.
  EXPECT_EQ(box.GetChildAlign(), kAlignLeft);
  box.SetAttribute(L"childalign", L"center");
  EXPECT_EQ(box.GetChildAlign(), kAlignCenter);
  box.SetAttribute(L"ChildAlign", L"right");  // not the exact name: a custom attribute
  EXPECT_EQ(box.GetChildAlign(), kAlignCenter);
  box.SetAttribute(L"childvalign", L"bottom");
  EXPECT_EQ(box.GetChildVAlign(), kAlignBottom);
  box.SetAttribute(L"inset", L"1,2,3,4");
  EXPECT_EQ(V(box.GetInset()), (std::vector<int>{1, 2, 3, 4}));
  box.SetAttribute(L"inset", L"5");  // short: the missing numbers are 0
  EXPECT_EQ(V(box.GetInset()), (std::vector<int>{5, 0, 0, 0}));
}

// ---- Vertical and horizontal layouts ------------------------------------------------

TEST(VerticalLayoutTest, AdjustableChildrenShareTheRestAndTheLastTakesTheRemainder) {
  struct Case {
    int height;
    std::vector<int> tops, bottoms;
  };
  // Height 300 with a 50 fixed child and two paddings of 10 leaves 230, 115 each: 60..175 and
  // 185..300; with 301 the last child gets 116 and ends at 301.
  for (const Case& c : {Case{300, {0, 60, 185}, {50, 175, 300}}, Case{301, {0, 60, 185}, {50, 175, 301}}}) {
    CVerticalLayoutUI box;
    box.SetChildPadding(10);
    CControlUI* kids[] = {Fixed(0, 50), new CControlUI, new CControlUI};
    for (CControlUI* k : kids) box.Add(k);
    box.SetPos({0, 0, 100, c.height});
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(kids[i]->GetPos().top, c.tops[i]) << c.height << " child " << i;
      EXPECT_EQ(kids[i]->GetPos().bottom, c.bottoms[i]) << c.height << " child " << i;
      EXPECT_EQ(kids[i]->GetPos().right, 100);
    }
  }
}

TEST(VerticalLayoutTest, VCenterMovesOnlyABlockOfFixedChildren) {
  CVerticalLayoutUI box;
  box.SetAttribute(L"childvalign", L"vcenter");
  CControlUI* a = Fixed(0, 60);
  box.Add(a);
  box.Add(Fixed(0, 40));
  box.SetPos({0, 0, 50, 300});
  // The fixed block is 60 + 40 = 100 high, so it is moved down by (300 - 100) / 2 = 100.
  EXPECT_EQ(a->GetPos().top, 100);
  box.Add(new CControlUI);  // one child shares the room: no offset
  box.SetPos({0, 0, 50, 300});
  EXPECT_EQ(a->GetPos().top, 0);
}

TEST(VerticalLayoutTest, ACentredChildIgnoresItsSidePadding) {
  CVerticalLayoutUI box;
  box.SetAttribute(L"childalign", L"center");
  CControlUI* c = Fixed(80, 20);
  c->SetPadding({30, 5, 0, 0});
  box.Add(c);
  box.SetPos({0, 0, 200, 100});
  // Centred in 200, the 80 wide child sits at (200 - 80) / 2 = 60 with its left padding of 30
  // ignored, while the top padding of 5 still applies.
  EXPECT_EQ(V(c->GetPos()), (std::vector<int>{60, 5, 140, 25}));
  box.SetAttribute(L"childalign", L"right");
  c->SetPadding({0, 0, 10, 0});
  box.SetPos({0, 0, 200, 100});
  // Right alignment does honour the right padding: 200 - 10 - 80 = 110.
  EXPECT_EQ(V(c->GetPos()), (std::vector<int>{110, 0, 190, 20}));
}

TEST(HorizontalLayoutTest, ChildrenGetTheFullHeightUnlessLimited) {
  CHorizontalLayoutUI box;
  box.SetChildPadding(4);
  CControlUI* label = new Sized(50, 20);
  CControlUI* limited = new Sized(30, 20);
  limited->SetMaxHeight(25);
  CControlUI* rest = new CControlUI;
  for (CControlUI* c : {label, limited, rest}) box.Add(c);
  box.SetPos({10, 10, 210, 70});
  // The estimate's width of 50 is used but its height of 20 is not, so the child spans the box's
  // full 60.
  EXPECT_EQ(V(label->GetPos()), (std::vector<int>{10, 10, 60, 70}));
  // After 50 and a padding of 4 the child starts at 64, and its maximum height cuts it to 10..35.
  EXPECT_EQ(V(limited->GetPos()), (std::vector<int>{64, 10, 94, 35}));
  EXPECT_EQ(V(rest->GetPos()), (std::vector<int>{98, 10, 210, 70}));
}

TEST(HorizontalLayoutTest, ChildAlignRightMovesAFixedBlock) {
  CHorizontalLayoutUI box;
  box.SetAttribute(L"childalign", L"right");
  box.SetAttribute(L"childvalign", L"vcenter");
  CControlUI* a = Fixed(30, 10);
  box.Add(a);
  box.SetPos({0, 0, 100, 50});
  // The 30 x 10 block is pushed right to 70 and down by (50 - 10) / 2 = 20.
  EXPECT_EQ(V(a->GetPos()), (std::vector<int>{70, 20, 100, 30}));
}

// ---- Tile layout --------------------------------------------------------------------

// Sizes anywhere in the int range, as a skin may give them: the sums of a
// placement must not overflow (the sanitizer build stops on it), every
// child keeps a rect whose sides are in order, and a child placed before
// the huge one keeps its place.
TEST(BoxLayoutTest, SizesNearTheIntLimitPlaceWithoutOverflow) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  struct Case {
    const char* name;
    // Each case puts one extreme value on the middle child, or on the box through child_padding.
    std::function<void(CControlUI*)> huge;  // applied to the middle child
    int child_padding = 0;
  };
  const Case cases[] = {
      {"fixed size", [](CControlUI* c) { c->SetFixedWidth(kMax), c->SetFixedHeight(kMax); }},
      {"minimum size", [](CControlUI* c) { c->SetMinWidth(kMax), c->SetMinHeight(kMax); }},
      {"maximum and fixed",
       [](CControlUI* c) {
         c->SetMaxWidth(kMax), c->SetMaxHeight(kMax), c->SetFixedWidth(kMax - 1), c->SetFixedHeight(kMax - 1);
       }},
      {"padding",
       [](CControlUI* c) {
         c->SetPadding({kMax, kMax, kMax, kMax});
       }},
      {"negative padding",
       [](CControlUI* c) {
         c->SetPadding({kMin, kMin, kMin, kMin});
       }},
      {"estimate", [](CControlUI*) {}},
      {"child padding", [](CControlUI*) {}, kMax},
      {"negative child padding", [](CControlUI*) {}, kMin},
  };
  for (const Case& c : cases) {
    for (const bool vertical : {true, false}) {
      for (const wchar_t* align : {L"left", L"center", L"right"}) {
        SCOPED_TRACE(testing::Message() << c.name << (vertical ? " vertical " : " horizontal ") << align);
        std::unique_ptr<CContainerUI> box(vertical ? static_cast<CContainerUI*>(new CVerticalLayoutUI)
                                                   : new CHorizontalLayoutUI);
        box->SetAttribute(L"childalign", align);
        box->SetAttribute(L"childvalign", vertical ? L"vcenter" : L"bottom");
        box->SetChildPadding(c.child_padding);
        box->EnableScrollBar(true, true);
        CControlUI* before = Fixed(20, 20);
        // The "estimate" case needs a control whose estimate is huge, so its middle child is made
        // differently.
        CControlUI* huge = std::string(c.name) == "estimate" ? new Sized(kMax, kMax) : new CControlUI;
        CControlUI* after = new CControlUI;
        for (CControlUI* k : {before, huge, after}) box->Add(k);
        c.huge(huge);
        box->SetPos({0, 0, 200, 100});
        for (CControlUI* k : {before, huge, after}) {
          const RECT r = k->GetPos();
          EXPECT_LE(r.left, r.right);
          EXPECT_LE(r.top, r.bottom);
        }
        // The first child's leading edge is checked only when the child padding is zero.
        if (c.child_padding == 0) {
          EXPECT_EQ(vertical ? before->GetPos().top : before->GetPos().left, 0);
        }
      }
    }
  }
}

TEST(TileLayoutTest, ColumnsComeFromTheItemWidthOrTheColumnCount) {
  CTileLayoutUI tile;
  tile.SetAttribute(L"itemsize", L"100,50");
  std::vector<CControlUI*> tiles;
  for (int i = 0; i < 6; ++i) {
    tiles.push_back(Fixed(100, 50));
    tile.Add(tiles.back());
  }
  tile.SetPos({0, 0, 400, 300});
  // An item width of 100 in 400 gives 4 columns, so tile 4 wraps to the second row.
  EXPECT_EQ(tile.GetColumns(), 4);
  EXPECT_EQ(V(tiles[0]->GetPos()), (std::vector<int>{0, 0, 100, 50}));
  EXPECT_EQ(V(tiles[3]->GetPos()), (std::vector<int>{300, 0, 400, 50}));
  EXPECT_EQ(V(tiles[4]->GetPos()), (std::vector<int>{0, 50, 100, 100}));

  tile.SetAttribute(L"itemsize", L"0,0");
  tile.SetAttribute(L"columns", L"3");
  // A column count of 0 is refused and the count of 3 stays.
  tile.SetAttribute(L"columns", L"0");  // refused
  tile.SetPos({0, 0, 300, 300});
  EXPECT_EQ(tile.GetColumns(), 3);
  // Three columns in 300 are 100 wide each, so tile 4 is row 1, column 1.
  EXPECT_EQ(V(tiles[4]->GetPos()), (std::vector<int>{100, 50, 200, 100}));
}

// ---- The order of placing --------------------------------------------------------

// Every visible child gets its position, and its size event, in list order,
// the float ones as they come; hidden children are left alone.
TEST(PlacedChildrenTest, LayoutsPlaceTheirChildrenInListOrder) {
  const std::function<CContainerUI*()> makers[] = {
      [] { return new CContainerUI; }, [] { return new CVerticalLayoutUI; }, [] { return new CHorizontalLayoutUI; },
      [] { return new CTileLayoutUI; }};
  for (const auto& make : makers) {
    CPaintManagerUI manager;
    const std::unique_ptr<CContainerUI> box(make());
    std::string order;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      CControlUI* child = Fixed(10, 10);
      // a and d float and c is hidden, so the expected order is "abde".
      child->SetFloat(*name == 'a' || *name == 'd');
      child->SetVisible(*name != 'c');
      // Each size event appends the child's name to the shared string.
      child->OnSize += ui_test::FnDelegate(child, [&order, name](void*) {
        order += name;
        return true;
      });
      box->Add(child);
    }
    // The manager is given to the box and its children before they are placed.
    manager.InitControls(box.get());
    box->SetPos({0, 0, 100, 100});
    EXPECT_EQ(order, "abde") << box->GetClass();
  }
}

// ---- Tab layout ----------------------------------------------------------------------

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each page is added in turn, and only the first is left visible.
    for (auto& p : pages) {
      p = new CControlUI;
      tab.Add(p);
    }
  }
  std::vector<bool> Shown() {
    std::vector<bool> out;
    for (int i = 0; i < tab.GetCount(); ++i) out.push_back(tab.GetItemAt(i)->IsVisible());
    return out;
  }
  CTabLayoutUI tab;
  CControlUI* pages[3] = {};
};

TEST_F(TabTest, TheFirstPageIsSelectedAndSelectItemSwitches) {
  EXPECT_EQ(tab.GetCurSel(), 0);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
  tab.SetAttribute(L"selectedid", L"2");
  EXPECT_EQ(tab.GetCurSel(), 2);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
  // There are only three pages, so index 3 is refused.
  EXPECT_FALSE(tab.SelectItem(3));
  EXPECT_TRUE(tab.SelectItem(pages[1]));
  EXPECT_EQ(tab.GetCurSel(), 1);
  tab.SetPos({0, 0, 100, 80});
  // The selected page takes the whole tab rect.
  EXPECT_EQ(V(pages[1]->GetPos()), (std::vector<int>{0, 0, 100, 80}));
}

TEST_F(TabTest, RemovingPagesKeepsTheSelectionOnAPage) {
  tab.SelectItem(1);
  tab.Remove(pages[1]);
  // Removing the selected page 1 moves the selection to page 0.
  EXPECT_EQ(tab.GetCurSel(), 0);
  EXPECT_TRUE(pages[0]->IsVisible());
  tab.SelectItem(1);  // the former page 2
  tab.Remove(pages[0]);
  // Removing page 0 shifts the selected page, formerly at 2, down to index 0.
  EXPECT_EQ(tab.GetCurSel(), 0);
  EXPECT_EQ(tab.GetItemAt(0), pages[2]);
  tab.RemoveAll();
  // With no pages left, the selection is -1.
  EXPECT_EQ(tab.GetCurSel(), -1);
}

TEST_F(TabTest, APageInsertedBeforeTheSelectionStaysHidden) {
  tab.SelectItem(1);
  CControlUI* front = new CControlUI;
  ASSERT_TRUE(tab.AddAt(front, 0));
  // Inserting in front shifts the selected index from 1 to 2, and the new page stays hidden.
  EXPECT_EQ(tab.GetCurSel(), 2);
  EXPECT_EQ(tab.GetItemAt(2), pages[1]);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true, false}));
  CControlUI* back = new CControlUI;
  // AddAt at the count, 4, appends the page, again hidden and without touching the selection.
  ASSERT_TRUE(tab.AddAt(back, 4));
  EXPECT_FALSE(back->IsVisible());
  EXPECT_EQ(tab.GetCurSel(), 2);
}

// ---- Separator drag and tab notifications -------------------------------------------

UiEvent MouseEvent(int type, CControlUI* sender, int x, int y) {
  UiEvent e;
  e.Type = type;
  e.pSender = sender;
  e.ptMouse = {x, y};
  return e;
}

TEST(SeparatorTest, DraggingTheStripKeepsTheNewHeightUnscaled) {
  struct Case {
    int dpi;
    bool immediate;
  };
  for (const Case& c : {Case{96, false}, Case{144, false}, Case{96, true}}) {
    SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << (c.immediate ? " immediate" : " preview"));
    CPaintManagerUI pm;
    pm.GetDPIObj()->SetScale(c.dpi);
    CVerticalLayoutUI parent;
    auto* box = new CVerticalLayoutUI;
    // A separator height of 4 makes the bottom strip of the box, 296..300 here, the drag handle.
    box->SetAttribute(L"sepheight", L"4");
    box->SetAttribute(L"sepimm", c.immediate ? L"true" : L"false");
    box->SetMinHeight(20);
    parent.Add(box);
    pm.InitControls(&parent);
    parent.SetPos({0, 0, 100, 300});
    ASSERT_EQ(box->GetPos().bottom, 300);
    // Setting the separator gives the box the cursor flag alone.
    EXPECT_EQ(box->GetControlFlags(), UIFLAG_SETCURSOR);

    UiEvent down = MouseEvent(UIEVENT_BUTTONDOWN, box, 50, 298);
    box->DoEvent(down);
    // A press at 298 moved to 268 is a drag of -30, so the height becomes 300 - 30 = 270.
    UiEvent move = MouseEvent(UIEVENT_MOUSEMOVE, box, 50, 268);
    box->DoEvent(move);
    EXPECT_EQ(box->GetFixedHeight(), 270);  // read back scaled: stored as 270 device pixels unscaled
    // Without sepimm the box keeps its old bottom until the button comes up.
    EXPECT_EQ(box->GetPos().bottom, c.immediate ? 270 : 300);
    UiEvent up = MouseEvent(UIEVENT_BUTTONUP, box, 50, 268);
    box->DoEvent(up);
    EXPECT_EQ(box->GetPos().bottom, 270);

    // A drag past the minimum stops at it.
    UiEvent down2 = MouseEvent(UIEVENT_BUTTONDOWN, box, 50, 268);
    box->DoEvent(down2);
    UiEvent far = MouseEvent(UIEVENT_MOUSEMOVE, box, 50, -100);
    box->DoEvent(far);
    // A drag far above the box would give a negative height; it is held at the minimum of 20.
    EXPECT_EQ(box->GetFixedHeight(), box->GetMinHeight());
    UiEvent up2 = MouseEvent(UIEVENT_BUTTONUP, box, 50, -100);
    box->DoEvent(up2);
    EXPECT_EQ(box->GetPos().bottom - box->GetPos().top, box->GetMinHeight());
  }
}

class NotifyRecorder : public INotifyUI {
 public:
  void Notify(UiNotifyMessage& msg) override {
    // For "tabselect", wParam carries the new index and lParam the old one.
    if (msg.sType == L"tabselect") selects.push_back({static_cast<int>(msg.wParam), static_cast<int>(msg.lParam)});
  }
  std::vector<std::pair<int, int>> selects;
};

TEST_F(TabTest, SelectingAPageSendsTabSelectWithTheNewAndOldIndex) {
  CPaintManagerUI pm;
  NotifyRecorder recorder;
  pm.AddNotifier(&recorder);
  pm.InitControls(&tab);
  // Setting selectedid to 2 moves the selection from page 0, so one notification {2, 0} is
  // expected.
  tab.SetAttribute(L"selectedid", L"2");
  tab.SelectItem(2);                        // no change, no notification
  tab.SetManager(nullptr, nullptr, false);  // the manager goes before the fixture's tab
  ASSERT_EQ(recorder.selects.size(), 1u);
  EXPECT_EQ(recorder.selects[0], (std::pair<int, int>{2, 0}));
}

}  // namespace
