// The combo box on a headless window: the pop-up's size and its place near
// each edge of the work area, selection rules and notifications, keys and
// the wheel over the closed box, Escape in the open pop-up, a click on an
// item, and the arrow strip of the combo-box variant.
#include "ui/ext/combo/combo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/ext/ext_fixture.h"
#include "ui/ext/combo/combo_box.h"
#include "ui/ext/combo/combo_wnd.h"
#include "ui/layout/vertical_layout.h"

namespace {

using namespace DuiLib;
using V = std::vector<std::string>;

// A combo 24 high at (x, y) of the client area with n items 24 high; the
// items in `disabled` are disabled.
std::wstring ComboSkin(int n, const std::wstring& attributes = L"", std::vector<int> disabled = {},
                       const wchar_t* cls = L"Combo") {
  std::wstring s =
      L"<Window><VerticalLayout><" + std::wstring(cls) + L" name=\"combo\" height=\"24\" " + attributes + L">";
  for (int i = 0; i < n; ++i) {
    bool off = false;
    for (int d : disabled) off = off || d == i;
    s += L"<ListLabelElement name=\"i" + std::to_wstring(i) + L"\" text=\"item " + std::to_wstring(i) +
         L"\" height=\"24\"" + (off ? L" enabled=\"false\"" : L"") + L"/>";
  }
  return s + L"</" + std::wstring(cls) + L"><Control/></VerticalLayout></Window>";
}

class ComboTest : public ext_test::ExtWindowTest {
 protected:
  CComboUI* Combo() { return Find<CComboUI>(L"combo"); }
  // Opens the skin in a window of the size placed at the screen point.
  void OpenAt(const std::wstring& skin, int left, int top, int width = 200, int height = 100) {
    Open(skin, width, height);
    os::SetWindowPos(hwnd_, nullptr, left, top, width, height, os::SWP_NOZORDER | os::SWP_NOACTIVATE);
    Pump();
  }
  // A click on the box, apart from the last one so that two are never a
  // double click.
  void ClickBox() {
    driver_.Advance(os::GetDoubleClickTime() + 1);
    os::RECT box = Combo()->GetPos();
    os::POINT pt{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    os::ClientToScreen(hwnd_, &pt);
    driver_.MouseMove(pt.x, pt.y);
    driver_.Click(pt.x, pt.y);
    Pump();
  }
  os::RECT PopupRect() {
    os::RECT r{};
    if (CComboWnd* w = Combo()->GetDropWindow()) os::GetWindowRect(w->GetHWND(), &r);
    return r;
  }
  os::RECT BoxOnScreen() {
    const os::RECT b = Combo()->GetPos();
    os::POINT a{b.left, b.top}, c{b.right, b.bottom};
    os::ClientToScreen(hwnd_, &a);
    os::ClientToScreen(hwnd_, &c);
    return os::RECT{a.x, a.y, c.x, c.y};
  }
};

TEST_F(ComboTest, PopupIsSizedByItsItemsAndStaysInTheWorkAreaAtEveryEdge) {
  // The headless screen is 1920 x 1080 with the work area ending at 1040.
  struct Case {
    const char* name;
    int items;
    int left, top;  // the window's screen position
    int width;      // of the window (and the box)
    bool above;
  };
  const Case cases[] = {
      {"middle, three items", 3, 300, 300, 200, false},        {"middle, ten items scroll", 10, 300, 300, 200, false},
      {"bottom edge: above the box", 3, 300, 1000, 200, true}, {"top edge: below the box", 3, 300, 0, 200, false},
      {"right edge: shifted left", 3, 1800, 300, 200, false},  {"left edge: shifted right", 3, -100, 300, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAt(ComboSkin(c.items), c.left, c.top, c.width);
    ClickBox();
    ASSERT_NE(Combo()->GetDropWindow(), nullptr);
    const os::RECT box = BoxOnScreen();
    const os::RECT pop = PopupRect();
    const int height = c.items == 3 ? 3 * 24 + 4 : 150;
    EXPECT_EQ(pop.bottom - pop.top, height);
    EXPECT_EQ(pop.right - pop.left, box.right - box.left);
    if (c.above) {
      EXPECT_EQ(pop.bottom, box.top);
    } else {
      EXPECT_EQ(pop.top, box.bottom);
    }
    EXPECT_GE(pop.left, 0);
    EXPECT_LE(pop.right, 1920);
    EXPECT_LE(pop.bottom, 1040);
    EXPECT_EQ(Heard({"predropdown", "dropdown"}), (V{"predropdown:combo 0 0", "dropdown:combo 0 0"}));
    if (c.items == 10) {
      ASSERT_NE(Combo()->GetDropWindow()->layout()->GetVerticalScrollBar(), nullptr);
      EXPECT_TRUE(Combo()->GetDropWindow()->layout()->GetVerticalScrollBar()->IsVisible());
    }
  }
}

TEST_F(ComboTest, ClickingAnItemSelectsItAndClosesAndEscapeRestoresTheOldSelection) {
  OpenAt(ComboSkin(5), 300, 300);
  ASSERT_TRUE(Combo()->SelectItem(1));
  Heard();
  ClickBox();
  CControlUI* item3 = Combo()->GetItemAt(3);
  os::RECT r = item3->GetPos();  // client coordinates of the pop-up
  os::POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  os::ClientToScreen(Combo()->GetDropWindow()->GetHWND(), &pt);
  driver_.MouseMove(pt.x, pt.y);
  driver_.Click(pt.x, pt.y);
  Pump();
  EXPECT_EQ(Combo()->GetCurSel(), 3);
  EXPECT_EQ(Combo()->GetDropWindow(), nullptr);
  EXPECT_EQ(Heard({"itemselect"}), V{"itemselect:combo 3 1"});
  // The items are back in the combo's manager, under the combo.
  EXPECT_EQ(item3->GetManager(), &pm_);
  EXPECT_EQ(item3->GetParent(), Combo());
  EXPECT_EQ(Combo()->GetText(), L"item 3");

  ClickBox();
  ASSERT_NE(Combo()->GetDropWindow(), nullptr);
  driver_.Key(os::VK_DOWN);
  Pump();
  EXPECT_EQ(Combo()->GetCurSel(), 4);
  driver_.Key(os::VK_ESCAPE);
  Pump();
  EXPECT_EQ(Combo()->GetCurSel(), 3);
  EXPECT_EQ(Combo()->GetDropWindow(), nullptr);
  EXPECT_EQ(Heard({"itemselect"}), (V{"itemselect:combo 4 3", "itemselect:combo 3 4"}));

  // The combo goes while its pop-up is open: the pop-up ends with it.
  ClickBox();
  const os::HWND popup = Combo()->GetDropWindow()->GetHWND();
  auto* parent = static_cast<CContainerUI*>(Combo()->GetParent()->GetInterface(L"Container"));
  parent->SetDelayedDestroy(false);
  ASSERT_TRUE(parent->Remove(Combo()));
  EXPECT_FALSE(os::IsWindow(popup));
  Pump();
}

TEST_F(ComboTest, SelectionRulesAndKeysNeverDropTheSelectionOnDisabledItems) {
  OpenAt(ComboSkin(5, L"", {0, 3, 4}), 300, 300);
  EXPECT_FALSE(Combo()->SelectItem(0));  // disabled
  EXPECT_TRUE(Combo()->SelectItem(1));
  EXPECT_TRUE(Combo()->SelectItem(1));  // the current one: nothing sent again
  EXPECT_EQ(Heard({"itemselect"}), V{"itemselect:combo 1 -1"});
  EXPECT_FALSE(Combo()->SelectItem(4));  // disabled: the selection stays
  EXPECT_EQ(Combo()->GetCurSel(), 1);
  EXPECT_FALSE(Combo()->SelectItem(9));  // past the end: the last item, which is disabled
  EXPECT_EQ(Combo()->GetCurSel(), 1);
  Combo()->GetItemAt(4)->SetEnabled(true);
  EXPECT_TRUE(Combo()->SelectItem(9));
  EXPECT_EQ(Combo()->GetCurSel(), 4);
  Combo()->GetItemAt(4)->SetEnabled(false);
  ASSERT_TRUE(Combo()->SelectItem(2));
  Heard();
  // Keys and the wheel over the closed box: nothing selectable after 2.
  pm_.SetFocus(Combo());
  Pump();
  for (int vk : {os::VK_DOWN, os::VK_NEXT, os::VK_END}) {
    driver_.Key(vk);
    Pump();
    EXPECT_EQ(Combo()->GetCurSel(), 2) << vk;
  }
  const os::RECT box = Combo()->GetPos();
  Wheel((box.left + box.right) / 2, (box.top + box.bottom) / 2, -120);
  EXPECT_EQ(Combo()->GetCurSel(), 2);
  Wheel((box.left + box.right) / 2, (box.top + box.bottom) / 2, 120);
  EXPECT_EQ(Combo()->GetCurSel(), 1);
  driver_.Key(os::VK_HOME);
  Pump();
  EXPECT_EQ(Combo()->GetCurSel(), 1);
  EXPECT_EQ(Heard({"itemselect"}), V{"itemselect:combo 1 2"});
  // -1 clears and answers false.
  EXPECT_FALSE(Combo()->SelectItem(-1));
  EXPECT_EQ(Combo()->GetCurSel(), -1);
}

TEST_F(ComboTest, RemovingItemsKeepsTheSelectionOnItsItem) {
  OpenAt(ComboSkin(5), 300, 300);
  ASSERT_TRUE(Combo()->SelectItem(3));
  Heard();
  ASSERT_TRUE(Combo()->RemoveAt(0));
  EXPECT_EQ(Combo()->GetCurSel(), 2);
  EXPECT_EQ(Heard({"itemselect"}), V{});
  // The selected item goes: the search for a neighbour starts at its
  // index, where the next item now is.
  ASSERT_TRUE(Combo()->RemoveAt(2));
  EXPECT_EQ(Combo()->GetCurSel(), 2);
  EXPECT_EQ(Heard({"itemselect"}), V{"itemselect:combo 2 -1"});
  EXPECT_EQ(Combo()->GetText(), L"item 4");
  // The last item goes while selected: the one before it.
  ASSERT_TRUE(Combo()->RemoveAt(2));
  EXPECT_EQ(Combo()->GetCurSel(), 1);
  EXPECT_EQ(Combo()->GetText(), L"item 2");
}

TEST_F(ComboTest, WithoutScrollSelectTheWheelLeavesTheClosedBoxAlone) {
  OpenAt(ComboSkin(5, L"scrollselect=\"false\""), 300, 300);
  ASSERT_TRUE(Combo()->SelectItem(1));
  const os::RECT box = Combo()->GetPos();
  Wheel((box.left + box.right) / 2, (box.top + box.bottom) / 2, -120);
  EXPECT_EQ(Combo()->GetCurSel(), 1);
}

TEST_F(ComboTest, ComboBoxArrowComesFromItsStripAndAMalformedSourceDrawsNothing) {
  struct Case {
    const wchar_t* arrow;
    const char* modifier;  // empty: nothing drawn
  };
  const Case cases[] = {
      {L"file='arrow.png' source='0,0,100,20'", "file='arrow.png' source='20,0,40,20' dest='179,1,199,23'"},
      {L"file='arrow.png' source='0,0,100'", "file='arrow.png' source='20,0,40,0' dest='179,1,199,23'"},
      {L"file='arrow.png' source='0,0,100,20", ""},  // no closing quote
      {L"'arrow.png'", ""},                          // no source part
      {L"file='arrow.png' source=''", "file='arrow.png' source='0,0,0,0' dest='199,1,199,23'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.arrow)));
    OpenAt(ComboSkin(3, L"bordersize=\"1\" arrowimage=\"" + std::wstring(c.arrow) + L"\"", {}, L"ComboBox"), 300, 300);
    auto* box = static_cast<CComboBoxUI*>(Combo());
    // Hot: the mouse over the box.
    const os::RECT r = box->GetPos();
    const os::POINT pt = Screen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_.MouseMove(pt.x, pt.y);
    Pump();
    box->Invalidate();
    Pump();
    const auto& m = box->GetArrowModifier();
    EXPECT_EQ(std::string(m.view().begin(), m.view().end()), c.modifier);
  }
}

}  // namespace
