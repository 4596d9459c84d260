// Menus on a headless window system: a top-level menu kept in the work
// area for every base point and alignment, submenus opened beside their
// parent (to the left at the right edge), the command record of a leaf
// click with the check map, the close rules, and the object of a top-level
// menu that ends with its window.
#include "ui/ext/menu/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/ext/ext_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/base/ui_string_ptr_map.h"
#include "ui/controls/label.h"
#include "ui/ext/menu/menu_command.h"
#include "ui/ext/menu/menu_element.h"
#include "ui/ext/menu/menu_observer.h"
#include "ui/ext/menu/menu_wnd.h"

namespace {

using namespace DuiLib;

constexpr wchar_t kMenu[] =
    L"<Window><Menu name=\"menu\">"
    L"<MenuElement name=\"open\" text=\"Open\" userdata=\"u1\"/>"
    L"<MenuElement name=\"more\" text=\"More\"><MenuElement name=\"sub1\" text=\"Sub 1\"/>"
    L"<MenuElement name=\"sub2\" text=\"Sub 2\"><MenuElement name=\"deep\" text=\"Deep\"/></MenuElement>"
    L"</MenuElement>"
    L"<MenuElement name=\"line\" linetype=\"true\"/>"
    L"<MenuElement name=\"check\" checkitem=\"true\" text=\"Check\"/>"
    L"</Menu></Window>";

// Takes the command records posted to the application's window.
class CommandFilter : public IMessageFilterUI {
 public:
  os::LRESULT MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM, bool& handled) override {
    if (msg != kMenuCommandMessage) return 0;
    commands.push_back(*TakeMenuCommand(wParam));
    handled = true;
    return 0;
  }
  std::vector<MenuCommand> commands;
};

class MenuTest : public ext_test::ExtWindowTest {
 protected:
  void SetUp() override {
    ExtWindowTest::SetUp();
    Open(L"<Window><VerticalLayout/></Window>", 300, 200);
    pm_.AddMessageFilter(&filter_);
  }
  void TearDown() override {
    GetMenuObserver().Broadcast({MenuCloseParam::kCloseAll, nullptr});
    Pump();
    GetMenuObserver().SetMenuCheckInfo(nullptr);
    for (int i = 0; i < checks_.GetSize(); ++i) delete static_cast<MenuCheckInfo*>(checks_.Find(checks_.GetAt(i)));
    ExtWindowTest::TearDown();
  }
  // Opens the menu at the screen point; the window object ends with its
  // window and says so through `closed_`.
  CMenuWnd* Show(os::POINT pt, os::DWORD alignment = 6) {
    auto* menu = new CMenuWnd;
    menu->OnClose += ui_test::FnDelegate(this, [this](void*) {
      ++closed_;
      return true;
    });
    menu->Init(nullptr, kMenu, pt, &pm_, &checks_, alignment);
    Pump();
    return menu;
  }
  static os::RECT WindowRect(os::HWND hwnd) {
    os::RECT r{};
    os::GetWindowRect(hwnd, &r);
    return r;
  }
  static CMenuElementUI* Item(CMenuWnd* w, const wchar_t* name) {
    return static_cast<CMenuElementUI*>(w->manager().FindControl(name));
  }
  // The centre of an item on the screen.
  static os::POINT At(CControlUI* item) {
    const os::RECT r = item->GetPos();
    os::POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    os::ClientToScreen(item->GetManager()->GetPaintWindow(), &pt);
    return pt;
  }
  void Hover(CControlUI* item) {
    const os::POINT pt = At(item);
    driver_.MouseMove(pt.x, pt.y);
    Pump();
  }
  std::vector<os::HWND> MenuWindows() {
    std::vector<os::HWND> out;
    for (auto* r : GetMenuObserver().receivers()) out.push_back(dynamic_cast<CMenuWnd*>(r)->GetHWND());
    return out;
  }

  CommandFilter filter_;
  CUIStringPtrMap checks_;
  int closed_ = 0;
};

TEST_F(MenuTest, TopLevelMenusStayInTheWorkArea) {
  // The headless work area is (0, 0, 1920, 1040); the menu is 150 x 96.
  struct Case {
    const char* name;
    os::POINT pt;
    os::DWORD alignment;
    os::RECT expected;
  };
  const Case cases[] = {
      {"inside", {400, 300}, 6, {400, 300, 550, 396}},
      {"right edge", {1900, 300}, 6, {1770, 300, 1920, 396}},
      {"bottom edge", {400, 1000}, 6, {400, 944, 550, 1040}},
      {"point is the right edge", {400, 300}, eMenuAlignment_Right, {250, 300, 400, 396}},
      {"point is the bottom edge", {400, 300}, eMenuAlignment_Bottom, {400, 204, 550, 300}},
      {"right-aligned at the left edge", {50, 300}, eMenuAlignment_Right, {0, 300, 150, 396}},
      {"bottom-aligned at the top edge", {400, 20}, eMenuAlignment_Bottom, {400, 0, 550, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMenuWnd* menu = Show(c.pt, c.alignment);
    const os::RECT r = WindowRect(menu->GetHWND());
    EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
              (std::vector<long>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
    menu->Close();
    Pump();
  }
  EXPECT_EQ(closed_, 7);
  EXPECT_TRUE(GetMenuObserver().receivers().empty());
}

TEST_F(MenuTest, SubmenusOpenBesideTheirParentAndTurnLeftAtTheRightEdge) {
  for (const int x : {400, 1700}) {
    SCOPED_TRACE(x);
    CMenuWnd* menu = Show({x, 300});
    CMenuElementUI* more = Item(menu, L"more");
    Hover(more);
    ASSERT_NE(more->GetSubMenuWnd(), nullptr);
    CMenuWnd* sub = more->GetSubMenuWnd();
    const os::RECT parent = WindowRect(menu->GetHWND());
    const os::RECT r = WindowRect(sub->GetHWND());
    os::POINT item_top{0, more->GetPos().top};
    os::ClientToScreen(menu->GetHWND(), &item_top);
    EXPECT_EQ(r.top, item_top.y);
    if (x == 400) {
      EXPECT_EQ(r.left, parent.right);
    } else {
      EXPECT_EQ(r.right, parent.left);
    }
    // The sub-items live in the submenu while it is open; the deeper
    // submenu continues in the same direction.
    CMenuElementUI* sub2 = Item(sub, L"sub2");
    ASSERT_NE(sub2, nullptr);
    Hover(sub2);
    ASSERT_NE(sub2->GetSubMenuWnd(), nullptr);
    const os::RECT deep = WindowRect(sub2->GetSubMenuWnd()->GetHWND());
    if (x == 400) {
      EXPECT_GE(deep.left, r.right);
    } else {
      EXPECT_LE(deep.right, r.left);
    }
    EXPECT_EQ(MenuWindows().size(), 3u);
    // Pointing at a sibling closes the submenus below the menu.
    Hover(Item(menu, L"open"));
    EXPECT_EQ(MenuWindows().size(), 1u);
    EXPECT_EQ(more->GetSubMenuWnd(), nullptr);
    menu->Close();
    Pump();
  }
}

TEST_F(MenuTest, ALeafClickPostsOneRecordAndClosesEveryMenu) {
  CMenuWnd* menu = Show({400, 300});
  Hover(Item(menu, L"more"));
  CMenuWnd* sub = Item(menu, L"more")->GetSubMenuWnd();
  ASSERT_NE(sub, nullptr);
  CMenuElementUI* sub1 = Item(sub, L"sub1");
  const os::POINT pt = At(sub1);
  driver_.MouseMove(pt.x, pt.y);
  driver_.Click(pt.x, pt.y);
  Pump();
  ASSERT_EQ(filter_.commands.size(), 1u);
  EXPECT_EQ(std::wstring(filter_.commands[0].szName), L"sub1");
  EXPECT_EQ(std::wstring(filter_.commands[0].szText), L"Sub 1");
  EXPECT_EQ(filter_.commands[0].bChecked, 0);
  EXPECT_TRUE(MenuWindows().empty());
  EXPECT_EQ(closed_, 1);
  // A named leaf that is no check item leaves the check map alone.
  EXPECT_EQ(checks_.GetSize(), 0);

  // A check item toggles its entry and reports the new state.
  for (const int expected : {1, 0}) {
    menu = Show({400, 300});
    CMenuElementUI* check = Item(menu, L"check");
    const os::POINT c = At(check);
    driver_.MouseMove(c.x, c.y);
    driver_.Click(c.x, c.y);
    Pump();
    EXPECT_EQ(filter_.commands.back().bChecked, expected);
    EXPECT_EQ(std::wstring(filter_.commands.back().szName), L"check");
  }
  EXPECT_EQ(checks_.GetSize(), 1);
  EXPECT_EQ(closed_, 3);
}

TEST_F(MenuTest, SeparatorsAndForeignControlsAndEscape) {
  CMenuWnd* menu = Show({400, 300});
  CMenuElementUI* line = Item(menu, L"line");
  EXPECT_TRUE(line->IsLine());
  EXPECT_EQ(line->GetPos().bottom - line->GetPos().top, 6);
  EXPECT_FALSE(line->IsEnabled());
  CMenuUI* root = menu->GetMenuUI();
  ASSERT_NE(root, nullptr);
  CLabelUI label;
  const int count = root->GetCount();
  EXPECT_FALSE(root->Add(&label));
  EXPECT_EQ(root->GetItemIndex(&label), -1);
  EXPECT_EQ(root->GetCount(), count);

  // Escape in the submenu closes only the submenu.
  Hover(Item(menu, L"more"));
  ASSERT_EQ(MenuWindows().size(), 2u);
  driver_.Key(os::VK_ESCAPE);
  Pump();
  EXPECT_EQ(MenuWindows().size(), 1u);
  EXPECT_EQ(closed_, 0);
  // The focus going to a window that is no menu closes all.
  os::SetFocus(hwnd_);
  Pump();
  EXPECT_TRUE(MenuWindows().empty());
  EXPECT_EQ(closed_, 1);
}

}  // namespace
