// The extended list on a headless window: column rules only from its own
// header cells, check boxes of rows and header kept in step (one toggle
// per click, the column carried with the row), cells edited through the
// edit and the combo box and written back, rows in a plain list, and the
// list leaving its window's notifiers when it goes.
#include "ui/ext/listex/list_ex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "tests/ui/ext/ext_fixture.h"
#include "ui/controls/edit.h"
#include "ui/ext/combo/combo_box.h"
#include "ui/ext/list/list_element.h"
#include "ui/ext/listex/list_container_header_item.h"
#include "ui/ext/listex/list_text_ext_element.h"

namespace {

using namespace DuiLib;
using V = std::vector<std::string>;

// Columns a (editable, checkable), b (comboable and, with `two_boxes`,
// checkable), c a plain header item; three rows r0..r2.
std::wstring Skin(bool two_boxes = false) {
  std::wstring box = L" checkable=\"true\" checkboxwidth=\"12\" checkboxheight=\"12\"";
  return L"<Window><VerticalLayout><ListEx name=\"list\"><ListHeader height=\"24\">"
         L"<ListContainerHeaderItem name=\"a\" width=\"100\" editable=\"true\"" +
         box + L"/><ListContainerHeaderItem name=\"b\" width=\"100\" comboable=\"true\"" + (two_boxes ? box : L"") +
         L"/><ListHeaderItem name=\"c\" width=\"80\" editable=\"true\"/></ListHeader>"
         L"<ListTextExtElement name=\"r0\" height=\"24\" checkboxwidth=\"12\" checkboxheight=\"12\"/>"
         L"<ListTextExtElement name=\"r1\" height=\"24\" checkboxwidth=\"12\" checkboxheight=\"12\"/>"
         L"<ListTextExtElement name=\"r2\" height=\"24\" checkboxwidth=\"12\" checkboxheight=\"12\"/>"
         L"</ListEx></VerticalLayout></Window>";
}

class FillThree : public ListExComboCallback {
 public:
  void FillCombo(CComboBoxUI* combo, int row, int column) override {
    for (const wchar_t* t : {L"red", L"green", L"blue"}) {
      auto* item = new CListLabelElementUI;
      item->SetText(t);
      item->SetFixedHeight(20);
      combo->Add(item);
    }
    calls.push_back({row, column});
  }
  std::vector<std::pair<int, int>> calls;
};

class ListExTest : public ext_test::ExtWindowTest {
 protected:
  CListExUI* List() { return Find<CListExUI>(L"list"); }
  CListTextExtElementUI* Row(int i) { return static_cast<CListTextExtElementUI*>(List()->GetItemAt(i)); }
  CListContainerHeaderItemUI* Head(const wchar_t* n) { return Find<CListContainerHeaderItemUI>(n); }
  void ClickBox(const os::RECT& box) {
    driver_.Advance(os::GetDoubleClickTime() + 1);
    Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  }
  // A click inside a cell, right of any box.
  void ClickCell(int row, int column) {
    driver_.Advance(os::GetDoubleClickTime() + 1);
    const os::RECT& c = List()->GetListInfo()->rcColumn[column];
    const os::RECT r = Row(row)->GetPos();
    Click(c.right - 20, (r.top + r.bottom) / 2);
  }
};

TEST_F(ListExTest, ColumnRulesComeOnlyFromTheListsOwnHeaderCells) {
  Open(Skin());
  EXPECT_TRUE(List()->CheckColumnEditable(0));
  EXPECT_FALSE(List()->CheckColumnEditable(1));
  EXPECT_TRUE(List()->CheckColumnComboBoxable(1));
  EXPECT_TRUE(List()->CheckColumnCheckBoxable(0));
  // A plain header item carries no rules, whatever its attributes.
  EXPECT_FALSE(List()->CheckColumnEditable(2));
  EXPECT_FALSE(List()->CheckColumnCheckBoxable(2));
  EXPECT_FALSE(List()->CheckColumnEditable(7));
  // SetText grows the texts up to the column and stays inside the columns.
  Row(0)->SetText(2, L"x");
  Row(0)->SetText(3, L"outside");
  EXPECT_EQ(Row(0)->GetText(2), L"x");
  EXPECT_EQ(Row(0)->GetText(0), L"");
  EXPECT_EQ(Row(0)->GetText(3), L"");
}

TEST_F(ListExTest, RowBoxesAndTheHeaderBoxStayInStep) {
  for (const bool two_boxes : {false, true}) {
    SCOPED_TRACE(two_boxes);
    Open(Skin(two_boxes));
    // Every row checked by its box: the header box of column 0 follows.
    for (int i = 0; i < 3; ++i) {
      ClickBox(Row(i)->GetCheckBoxRect());
      EXPECT_TRUE(Row(i)->GetCheck()) << i;  // one toggle per click
    }
    EXPECT_TRUE(Head(L"a")->GetCheck());
    const V checked = Heard({"listitemchecked"});
    ASSERT_EQ(checked.size(), 3u);
    EXPECT_EQ(checked[2], "listitemchecked:r2 2 1");  // row 2, column 0 in the high word
    ClickBox(Row(1)->GetCheckBoxRect());
    EXPECT_FALSE(Row(1)->GetCheck());
    EXPECT_FALSE(Head(L"a")->GetCheck());
    // The header box sets every row.
    ClickBox(Head(L"a")->GetCheckBoxRect());
    EXPECT_TRUE(Head(L"a")->GetCheck());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Row(i)->GetCheck()) << i;
    EXPECT_EQ(Heard({"listheaditemchecked"}), V{"listheaditemchecked:a 0 1"});
  }
}

TEST_F(ListExTest, TheColumnOfACheckedRowComesFromTheHighWord) {
  Open(Skin());
  // Column 1 is no check column: a report for it leaves column 0 alone, a
  // report for column 0 updates it.
  for (int i = 0; i < 3; ++i) Row(i)->SetCheck(true);
  pm_.SendNotify(Row(0), L"listitemchecked", static_cast<os::WPARAM>(0 | (1 << 16)), 1);
  EXPECT_FALSE(Head(L"a")->GetCheck());
  pm_.SendNotify(Row(0), L"listitemchecked", 0, 1);
  EXPECT_TRUE(Head(L"a")->GetCheck());
}

TEST_F(ListExTest, EditedAndChosenCellTextsAreWrittenBack) {
  Open(Skin());
  Row(1)->SetText(0, L"old");
  // Focus on the list first, as a click on a row gives it.
  ClickCell(1, 0);
  ClickCell(1, 0);
  auto* edit = Find<CEditUI>(L"ListEx_Edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsVisible());
  EXPECT_EQ(List()->GetEditRow(), 1);
  EXPECT_EQ(edit->GetText(), L"old");
  // The edit covers the cell, one pixel inside it.
  const os::RECT& column = List()->GetListInfo()->rcColumn[0];
  EXPECT_EQ(edit->GetPos().left, column.left + 1);
  EXPECT_EQ(edit->GetPos().right, column.right - 1);
  EXPECT_EQ(edit->GetPos().top, Row(1)->GetPos().top + 1);
  edit->SetText(L"new");
  pm_.SetFocus(nullptr);
  Pump();
  EXPECT_EQ(Row(1)->GetText(0), L"new");
  EXPECT_FALSE(edit->IsVisible());
  EXPECT_EQ(List()->GetEditRow(), -1);

  // The combo column: the callback fills it, a choice goes into the cell.
  FillThree fill;
  List()->SetComboCallback(&fill);
  ClickCell(2, 1);
  ClickCell(2, 1);
  auto* combo = Find<CComboBoxUI>(L"ListEx_Combo");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(fill.calls.size(), 1u);
  EXPECT_EQ(fill.calls[0], (std::pair<int, int>{2, 1}));
  ASSERT_TRUE(combo->SelectItem(1));
  EXPECT_EQ(Row(2)->GetText(1), L"green");
  // The wheel hides the editors.
  const os::RECT r = Row(0)->GetPos();
  Wheel(r.left + 5, r.top + 5, -120);
  EXPECT_EQ(combo->GetPos().right - combo->GetPos().left, 0);
}

TEST_F(ListExTest, RowsInAPlainListAreTextRowsAndAListLeavesItsNotifiers) {
  Open(
      L"<Window><VerticalLayout name=\"root\"><List name=\"plain\"><ListHeader height=\"24\">"
      L"<ListHeaderItem width=\"100\"/></ListHeader>"
      L"<ListTextExtElement name=\"r\" height=\"24\" checkboxwidth=\"12\" checkboxheight=\"12\"/></List>"
      L"<ListEx name=\"list\"/></VerticalLayout></Window>");
  auto* row = Find<CListTextExtElementUI>(L"r");
  EXPECT_EQ(row->GetOwnerListEx(), nullptr);
  ClickControl(row);
  ClickControl(row);
  EXPECT_EQ(Heard({"itemclick"}).size(), 2u);
  // The extended list goes while the window stays: notifications after it
  // reach nobody that is gone.
  auto* root = Find<CContainerUI>(L"root");
  root->SetDelayedDestroy(false);
  ASSERT_TRUE(root->Remove(List()));
  pm_.SendNotify(row, L"listitemchecked", 0, 1);
  pm_.SendNotify(row, L"scroll", 0, 0);
}

}  // namespace
