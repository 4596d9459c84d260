// The list family on a headless window through real input: selection by
// click, Ctrl, Shift, keys and wheel with the notifications sent, items
// removed under a selection, the header's column layout and separator
// drag, row pixels, links of text rows, and container rows in a grid.
#include "ui/ext/list/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "tests/ui/ext/ext_fixture.h"
#include "ui/ext/list/list_container_element.h"
#include "ui/ext/list/list_element.h"
#include "ui/ext/list/list_header.h"
#include "ui/ext/list/list_header_item.h"

namespace {

using namespace DuiLib;
using V = std::vector<std::string>;
using os::VK_CONTROL, os::VK_SHIFT;

// A list of n label rows 20 high named r0..r(n-1); rows in `disabled` are
// disabled.
std::wstring ListSkin(int n, const std::wstring& list_attributes = L"", std::vector<int> disabled = {}) {
  std::wstring s = L"<Window><VerticalLayout><List name=\"list\" header=\"hidden\" " + list_attributes + L">";
  for (int i = 0; i < n; ++i) {
    bool off = false;
    for (int d : disabled) off = off || d == i;
    s += L"<ListLabelElement name=\"r" + std::to_wstring(i) + L"\" text=\"row " + std::to_wstring(i) +
         L"\" height=\"20\"" + (off ? L" enabled=\"false\"" : L"") + L"/>";
  }
  return s + L"</List></VerticalLayout></Window>";
}

class ListTest : public ext_test::ExtWindowTest {
 protected:
  CListUI* List() { return Find<CListUI>(L"list"); }
  CControlUI* Row(int i) { return List()->GetItemAt(i); }
  std::vector<int> Selected() { return List()->GetSelectedIndices(); }
  std::vector<int> Flags() {
    std::vector<int> on;
    for (int i = 0; i < List()->GetCount(); ++i) {
      if (static_cast<IListItemUI*>(Row(i)->GetInterface(L"ListItem"))->IsSelected()) on.push_back(i);
    }
    return on;
  }
  V Selects() { return Heard({"itemselect"}); }
};

TEST_F(ListTest, ClicksSelectOneRowAndCtrlOrShiftSelectMany) {
  struct Step {
    int row;
    std::vector<int> held;
    V heard;
  };
  struct Case {
    const char* name;
    const wchar_t* attributes;
    std::vector<Step> steps;
    std::vector<int> selected;  // the list's order
    int cur_sel;
  };
  const Case cases[] = {
      {"single", L"", {{3, {}, {"itemselect:list 3 0"}}, {5, {}, {"itemselect:list 5 0"}}}, {5}, 5},
      // Ctrl-clicking a selected row takes it out, and the first selected
      // row stays the answer of GetCurSel.
      {"ctrl",
       L"multiselect=\"true\"",
       {{2, {VK_CONTROL}, {"itemselect:list 2 0"}},
        {4, {VK_CONTROL}, {"itemselect:list 4 0"}},
        {6, {VK_CONTROL}, {"itemselect:list 6 0"}},
        {4, {VK_CONTROL}, {"itemselect:list -1 0"}}},
       {2, 6},
       2},
      {"shift",
       L"multiselect=\"true\"",
       {{5, {}, {"itemselect:list 5 0"}}, {2, {VK_SHIFT}, {"itemselect:list 2 5"}}},
       {2, 3, 4, 5},
       2},
      // Without multi-selection Ctrl selects one row as a plain click.
      {"ctrl without multi",
       L"",
       {{1, {VK_CONTROL}, {"itemselect:list 1 0"}}, {2, {VK_CONTROL}, {"itemselect:list 2 0"}}},
       {2},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(ListSkin(8, c.attributes));
    for (const Step& s : c.steps) {
      ClickControl(Row(s.row), s.held);
      V heard = Selects();
      // A plain click in a multi-selection list also reports the clearing.
      std::erase(heard, "itemselect:list -1 -1");
      EXPECT_EQ(heard, s.heard) << s.row;
    }
    std::vector<int> sorted = Selected();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, c.selected);
    EXPECT_EQ(Flags(), c.selected);
    EXPECT_EQ(List()->GetCurSel(), c.cur_sel);
  }
}

TEST_F(ListTest, KeysMoveTheSelectionAndNeverDropItOnADisabledRow) {
  struct Case {
    const char* name;
    std::vector<int> disabled;
    int start;
    int vk;
    int expected;
    bool announced = true;
  };
  const Case cases[] = {
      {"up at the top stays", {}, 0, os::VK_UP, 0},
      {"down at the bottom stays", {}, 5, os::VK_DOWN, 5},
      {"down", {}, 2, os::VK_DOWN, 3},
      {"up", {}, 2, os::VK_UP, 1},
      {"home", {0}, 4, os::VK_HOME, 1},
      {"end", {}, 1, os::VK_END, 5},
      // Onto a disabled row: the next row that can take it, or none.
      {"end onto a disabled row", {5}, 1, os::VK_END, 4},
      {"down over a disabled row", {3}, 2, os::VK_DOWN, 4},
      {"down onto a disabled last row", {5}, 4, os::VK_DOWN, 4, false},
      {"up onto a disabled first row", {0}, 1, os::VK_UP, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(ListSkin(6, L"", c.disabled));
    ClickControl(Row(c.start));
    ASSERT_EQ(List()->GetCurSel(), c.start);
    Selects();
    Key(c.vk);
    EXPECT_EQ(List()->GetCurSel(), c.expected);
    EXPECT_EQ(Flags(), std::vector<int>{c.expected});
    // The row reselected in place is announced again, as any new selection.
    EXPECT_EQ(Selects(), c.announced ? V{"itemselect:list " + std::to_string(c.expected) + " 0"} : V{});
  }
}

TEST_F(ListTest, CtrlASelectsEveryEnabledRowAndTheWheelMovesOrScrolls) {
  Open(ListSkin(30, L"multiselect=\"true\" vscrollbar=\"true\"", {3}));
  ClickControl(Row(0));
  Key('A', {VK_CONTROL});
  EXPECT_EQ(List()->GetSelectedCount(), 29);
  EXPECT_EQ(Selects().back(), "itemselect:list -1 -1");
  // Multi-selection: the wheel scrolls.
  Wheel(50, 50, -120);
  EXPECT_GT(List()->GetScrollPos().cy, 0);

  Open(ListSkin(30, L"scrollselect=\"true\" vscrollbar=\"true\"", {3}));
  ClickControl(Row(2));
  Selects();
  Wheel(50, 50, -120);  // down, over the disabled row
  EXPECT_EQ(List()->GetCurSel(), 4);
  Wheel(50, 50, 120);
  EXPECT_EQ(List()->GetCurSel(), 2);
  EXPECT_EQ(Selects(), (V{"itemselect:list 4 0", "itemselect:list 2 0"}));
  // Down to the last row scrolls it into view.
  for (int i = 0; i < 30; ++i) Key(os::VK_DOWN);
  EXPECT_EQ(List()->GetCurSel(), 29);
  EXPECT_LE(Row(29)->GetPos().bottom, List()->GetBody()->GetPos().bottom);
  EXPECT_GE(Row(29)->GetPos().top, List()->GetBody()->GetPos().top);
}

TEST_F(ListTest, RemovingRowsKeepsTheSelectionOnItsRows) {
  // The selected row goes: its neighbour before it takes the selection.
  Open(ListSkin(6));
  ClickControl(Row(5));
  Selects();
  ASSERT_TRUE(List()->RemoveAt(5));
  EXPECT_EQ(List()->GetCurSel(), 4);
  EXPECT_EQ(Selects(), V{"itemselect:list 4 0"});
  ASSERT_TRUE(List()->Remove(Row(4)));
  EXPECT_EQ(List()->GetCurSel(), 3);
  EXPECT_LT(List()->GetCurSel(), List()->GetCount());
  // A row before the selection goes: the selection follows its row.
  ASSERT_TRUE(List()->RemoveAt(0));
  EXPECT_EQ(List()->GetCurSel(), 2);
  EXPECT_EQ(List()->GetItemAt(2)->GetName(), L"r3");
  // A row inserted before it moves it on.
  auto* added = new CListLabelElementUI;
  ASSERT_TRUE(List()->AddAt(added, 0));
  EXPECT_EQ(List()->GetCurSel(), 3);
  EXPECT_EQ(List()->GetItemAt(3)->GetName(), L"r3");
  EXPECT_EQ(added->GetIndex(), 0);
  EXPECT_EQ(static_cast<IListItemUI*>(Row(3)->GetInterface(L"ListItem"))->GetIndex(), 3);

  // Multi-selection: the first selected row goes; GetCurSel names the next.
  Open(ListSkin(6, L"multiselect=\"true\""));
  ClickControl(Row(1), {VK_CONTROL});
  ClickControl(Row(4), {VK_CONTROL});
  ASSERT_TRUE(List()->RemoveAt(1));
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_EQ(List()->GetCurSel(), 3);
  EXPECT_EQ(List()->GetItemAt(3)->GetName(), L"r4");
  List()->RemoveAll();
  EXPECT_EQ(List()->GetCurSel(), -1);
  EXPECT_EQ(List()->GetSelectedCount(), 0);
}

TEST_F(ListTest, DeselectingOneRowKeepsTheOthersAndHidingASelectedRowDeselectsIt) {
  Open(ListSkin(6, L"multiselect=\"true\""));
  for (int i : {1, 3, 4}) ClickControl(Row(i), {VK_CONTROL});
  auto* row3 = static_cast<IListItemUI*>(Row(3)->GetInterface(L"ListItem"));
  EXPECT_TRUE(row3->Select(false));
  EXPECT_EQ(Flags(), (std::vector<int>{1, 4}));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 4}));
  // Selecting through an item still clears the others.
  EXPECT_TRUE(row3->Select(true));
  EXPECT_EQ(Flags(), std::vector<int>{3});

  Row(3)->SetVisible(false);
  EXPECT_EQ(Flags(), std::vector<int>{});
  EXPECT_EQ(List()->GetCurSel(), -1);
  // A disabled row refuses both.
  Row(2)->SetEnabled(false);
  EXPECT_FALSE(static_cast<IListItemUI*>(Row(2)->GetInterface(L"ListItem"))->Select(true));
  EXPECT_FALSE(List()->SelectItem(2));
}

// 200 rows of 20 px, the even ones red, in a 200 px view: after each jump
// and step the rows in view sit at their place (top = 20 i - scroll), paint
// there and take the clicks there; a row out of view is placed afresh when
// the selection scrolls it into view, and rows added between layouts are
// placed too.
TEST_F(ListTest, RowsInViewFollowEveryScrollAndARowOutOfViewIsPlacedWhenShown) {
  Open(ListSkin(200, L"vscrollbar=\"true\" bkcolor=\"#FFFFFFFF\" itembkcolor=\"#FFFF0000\" itemaltbk=\"true\""), 300,
       200);
  const os::RECT view = List()->GetBody()->GetPos();
  ASSERT_EQ(view.top, 0);
  ASSERT_EQ(view.bottom, 200);
  const auto expect_rows = [&](int scroll, int count) {
    SCOPED_TRACE(testing::Message() << "scroll " << scroll);
    ASSERT_EQ(List()->GetScrollPos().cy, scroll);
    for (int i = 0; i < count; ++i) {
      if (20 * i + 20 <= scroll || 20 * i >= scroll + 200) continue;
      EXPECT_EQ(Row(i)->GetPos().top, 20 * i - scroll) << "row " << i;
    }
    for (const int y : {3, 97, 190}) {
      const int row = (y + scroll) / 20;
      EXPECT_EQ(Pixel(150, y) == 0xFFFF0000u, row % 2 == 0) << "y " << y << " row " << row;
    }
  };
  for (const int to : {35, 2000, 1990, 1991, 40, 3800, 3795, 0, 2000}) {
    List()->SetScrollPos({0, to});
    Pump();
    expect_rows(to, 200);
  }
  Heard();
  Click(150, 50);
  EXPECT_EQ(Selects(), V{"itemselect:list 102 0"});

  // Row 150 was placed at the layout (scroll 0) and never shown since.
  List()->SelectItem(150);
  Pump();
  EXPECT_EQ(Row(150)->GetPos().bottom, view.bottom);
  EXPECT_EQ(List()->GetScrollPos().cy, 151 * 20 - 200);

  // A row added and a scroll before the next layout.
  CListLabelElementUI* added = new CListLabelElementUI;
  added->SetFixedHeight(20);
  List()->AddAt(added, 0);
  List()->SetScrollPos({0, 1000});
  Pump();
  expect_rows(1000, 201);
  EXPECT_EQ(added->GetIndex(), 0);
}

TEST_F(ListTest, SelectedAttributeSelectsWhateverItsValueAndRowsPaintFromTheList) {
  Open(
      L"<Window><VerticalLayout><List name=\"list\" header=\"hidden\" itembkcolor=\"#FF0000FF\" "
      L"itemaltbk=\"true\" itemselectedbkcolor=\"#FF00FF00\" itemhotbkcolor=\"#FFFF0000\" "
      L"itemdisabledbkcolor=\"#FF808080\">"
      L"<ListLabelElement height=\"20\"/><ListLabelElement height=\"20\"/>"
      L"<ListLabelElement height=\"20\" selected=\"false\"/><ListLabelElement height=\"20\" enabled=\"false\"/>"
      L"</List></VerticalLayout></Window>");
  EXPECT_EQ(List()->GetCurSel(), 2);
  // Row 0 plain, row 1 odd without colour (the window's default white is
  // not painted: the list has no background), row 2 selected, row 3
  // disabled.
  EXPECT_EQ(Pixel(150, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(150, 50), 0xFF00FF00u);
  EXPECT_EQ(Pixel(150, 70), 0xFF808080u);
  const std::uint32_t odd = Pixel(150, 30);
  EXPECT_NE(odd, 0xFF0000FFu);
  // The mouse over row 0 paints it hot.
  driver_.MouseMove(X(150), Y(10));
  Pump();
  EXPECT_EQ(Pixel(150, 10), 0xFFFF0000u);
}

TEST_F(ListTest, HeaderColumnsScaleAndTheSeparatorDragStopsAtTheMinimumWidth) {
  Open(
      L"<Window><VerticalLayout><List name=\"list\"><ListHeader name=\"head\" height=\"24\" scaleheader=\"true\">"
      L"<ListHeaderItem name=\"a\" scale=\"30\"/><ListHeaderItem name=\"b\" scale=\"70\"/></ListHeader>"
      L"<ListTextElement name=\"t\" height=\"20\"/></List></VerticalLayout></Window>");
  auto* a = Find<CListHeaderItemUI>(L"a");
  auto* b = Find<CListHeaderItemUI>(L"b");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetPos().right - a->GetPos().left, 90);
  EXPECT_EQ(b->GetPos().right - b->GetPos().left, 210);
  const ListInfo* info = List()->GetListInfo();
  EXPECT_EQ(info->nColumns, 2);
  EXPECT_EQ(info->rcColumn[1].left, 90);

  Open(
      L"<Window><VerticalLayout><List name=\"list\"><ListHeader height=\"24\">"
      L"<ListHeaderItem name=\"a\" width=\"100\"/><ListHeaderItem name=\"b\" width=\"100\"/></ListHeader>"
      L"</List></VerticalLayout></Window>");
  a = Find<CListHeaderItemUI>(L"a");
  // Press inside the separator zone (4 px at the right edge plus 4 px in).
  driver_.MouseMove(X(97), Y(10));
  driver_.MouseDown(X(97), Y(10));
  driver_.MouseMove(X(127), Y(10));
  Pump();
  EXPECT_EQ(a->GetPos().right - a->GetPos().left, 130);
  EXPECT_EQ(List()->GetListInfo()->rcColumn[1].left, 130);
  driver_.MouseMove(X(5), Y(10));  // would be 8 px wide: refused
  driver_.MouseUp(X(5), Y(10));
  Pump();
  EXPECT_EQ(a->GetPos().right - a->GetPos().left, 130);
  EXPECT_EQ(Heard({"headerclick"}), V{});
  ClickControl(a);
  EXPECT_EQ(Heard({"headerclick"}), V{"headerclick:a 0 0"});
}

// Three columns of 100, 60 and 80 px over rows that draw a black line at
// each column's right edge (x = column right - 1); the header items are
// red, blue and green.
TEST_F(ListTest, TheSeparatorDragMovesTheColumnsToItsRightAndTheRowsFollowDownToTheMinimum) {
  Open(
      L"<Window><VerticalLayout><List name=\"list\" itembkcolor=\"#FFFFFFFF\" itemlinecolor=\"#FF000000\" "
      L"itemshowcolumnline=\"true\"><ListHeader height=\"24\">"
      L"<ListHeaderItem name=\"a\" width=\"100\" bkcolor=\"#FFFF0000\"/>"
      L"<ListHeaderItem name=\"b\" width=\"60\" bkcolor=\"#FF0000FF\"/>"
      L"<ListHeaderItem name=\"c\" width=\"80\" bkcolor=\"#FF00FF00\"/></ListHeader>"
      L"<ListTextElement name=\"t\" height=\"20\"/></List></VerticalLayout></Window>");
  constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kLine = 0xFF000000;
  const int row_y = Find<CControlUI>(L"t")->GetPos().top + 10;
  ASSERT_EQ(row_y, 34);
  // Each column's header colour just inside both edges, and its line in the
  // row at its right edge - 1.
  const auto expect_columns = [&](std::vector<int> rights) {
    int left = 0;
    const std::uint32_t colours[] = {kRed, kBlue, kGreen};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "column " << i << " at " << left << ".." << rights[i]);
      EXPECT_EQ(Pixel(left, 10), colours[i]);
      EXPECT_EQ(Pixel(rights[i] - 1, 10), colours[i]);
      EXPECT_EQ(Pixel(rights[i] - 1, row_y), kLine);
      EXPECT_NE(Pixel(rights[i] - 2, row_y), kLine);
      left = rights[i];
    }
  };
  expect_columns({100, 160, 240});

  // Pressed in the drag zone (the 4 px strip at the right edge and 4 px
  // more inside), 3 px left of the edge; wider by 40.
  driver_.MouseMove(X(97), Y(10));
  driver_.MouseDown(X(97), Y(10));
  driver_.MouseMove(X(137), Y(10));
  Pump();
  expect_columns({140, 200, 280});

  // Narrower a pixel at a time, and on past the left edge: the column keeps
  // the last width that exceeded the 16 px minimum; the separator stays with
  // the pointer until then.
  for (int x = 136; x >= -20; --x) {
    driver_.MouseMove(X(x), Y(10));
    Pump();  // one move at a time: queued moves are merged
  }
  expect_columns({17, 77, 157});
  // Back to the right: nothing moves until the pointer passes the point
  // where the column stopped.
  driver_.MouseMove(X(14), Y(10));
  Pump();
  expect_columns({17, 77, 157});
  driver_.MouseMove(X(24), Y(10));
  driver_.MouseUp(X(24), Y(10));
  Pump();
  expect_columns({27, 87, 167});
  EXPECT_EQ(Find<CControlUI>(L"a")->GetFixedWidth(), 27);
  EXPECT_EQ(Heard({"headerclick"}), V{});
}

TEST_F(ListTest, TextRowsDrawOneTextPerColumnAndReportTheirFirstEightLinks) {
  std::wstring links;
  for (int i = 0; i < 10; ++i) links += L"{a}x{/a} ";
  Open(
      L"<Window><VerticalLayout><List name=\"list\" itemshowhtml=\"true\" header=\"hidden\"><ListHeader>"
      L"<ListHeaderItem width=\"290\"/></ListHeader>"
      L"<ListTextElement name=\"t\" height=\"20\"/><ListTextElement name=\"u\" height=\"20\"/>"
      L"</List></VerticalLayout></Window>",
      300, 100);
  auto* t = Find<CListTextElementUI>(L"t");
  auto* u = Find<CListTextElementUI>(L"u");
  t->SetText(0, links.c_str());
  t->SetText(5, L"beyond the columns");  // ignored
  EXPECT_EQ(t->GetText(5), L"");
  u->SetText(0, L"plain");
  Pump();
  EXPECT_EQ(t->GetText(0), links.c_str());
  EXPECT_EQ(t->GetLinkCount(), 8);
  EXPECT_EQ(u->GetLinkCount(), 0);
  // A click on the first link reports it and no "itemclick".
  const os::RECT row = t->GetPos();
  Heard();
  Click(row.left + 4, (row.top + row.bottom) / 2);
  EXPECT_EQ(Heard({"link", "itemclick"}), V{"link:t 0 0"});
  ClickControl(u);
  EXPECT_EQ(Heard({"link", "itemclick"}), V{"itemclick:u 0 0"});
}

TEST_F(ListTest, ContainerRowsOfAFixedWidthFormAGrid) {
  std::wstring s = L"<Window><VerticalLayout><List name=\"list\" header=\"hidden\" vscrollbar=\"true\">";
  for (int i = 0; i < 10; ++i)
    s += L"<ListContainerElement name=\"c" + std::to_wstring(i) + L"\" width=\"100\" height=\"30\"/>";
  s += L"</List></VerticalLayout></Window>";
  Open(s, 350 + 0, 60);
  // The bar takes its width from the body first: count the columns it left.
  const os::RECT body = List()->GetBody()->GetClientPos();
  const int bar = List()->GetVerticalScrollBar()->IsVisible() ? List()->GetVerticalScrollBar()->GetFixedWidth() : 0;
  const int columns = (body.right - body.left - bar) / 100;
  ASSERT_EQ(columns, 3);
  const os::RECT four = Find<CControlUI>(L"c4")->GetPos();
  EXPECT_EQ(four.left, 100);
  EXPECT_EQ(four.top, 30);
  EXPECT_EQ(List()->GetScrollRange().cy, 4 * 30 - 60);
}

}  // namespace
