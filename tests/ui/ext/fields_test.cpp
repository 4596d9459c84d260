// The self-drawn IP address field under real input on a headless window:
// typing tables (192 in field 4; 300 gives 255 and moves on; a long run of
// digits saturates), moves between numbers, the wheel and arrows at the
// ends of the range, losing the focus, and the untouched field that shows
// only its dots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/ext/fields/ip_address_ex.h"

namespace {

using namespace DuiLib;

// Puts one field on a 200 x 24 headless window. Each test opens it, drives input through the
// driver, then reads the octets, the active field and the presented pixels.
class IpAddressExTest : public ui_test::PaintManagerTest {
 protected:
  // Pump lets the first layout and paint happen before any input arrives.
  void Open() {
    MakeWindow(200, 24);
    ip_ = new CIPAddressExUI;
    pm_.AttachDialog(ip_);
    Pump();
  }
  // Row 12 is the vertical middle of the 24-pixel window.
  void Click(int x) {
    driver_.Click(X(x), Y(12));
    Pump();
  }
  void Keys(const std::vector<int>& keys) {
    for (int vk : keys) driver_.Key(vk);
    Pump();
  }
  // Fields are numbered 1 to 4.
  std::vector<int> Octets() const { return {ip_->GetOctet(1), ip_->GetOctet(2), ip_->GetOctet(3), ip_->GetOctet(4)}; }
  // Pump first so that the presented image shows the latest state. The result is empty when
  // nothing has been presented.
  std::vector<std::uint8_t> Pixels() {
    Pump();
    const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
    return image ? image->pixels : std::vector<std::uint8_t>{};
  }
  CIPAddressExUI* ip_ = nullptr;
};

// Click x picks the field: 10 is field 1, 60 field 2, 110 field 3, 180 or 190 field 4. "active" is
// the field after the keys; in the 300 case the third digit saturates to 255 and moves the focus
// to field 2.
TEST_F(IpAddressExTest, TypingTable) {
  struct Case {
    const char* what;
    int click_x;
    std::vector<int> keys;
    std::vector<int> octets;
    int active;
    const wchar_t* text;
  };
  const std::vector<int> long_run(40, '9');
  const Case cases[] = {
      {"field 4 takes 192 and stays", 180, {'1', '9', '2'}, {0, 0, 0, 192}, 4, L"0.0.0.192"},
      {"300 is 255 and moves on", 10, {'3', '0', '0'}, {255, 0, 0, 0}, 2, L"255.0.0.0"},
      {"a long run in field 4 saturates", 190, long_run, {0, 0, 0, 255}, 4, L"0.0.0.255"},
      {"numeric pad digits", 60, {os::VK_NUMPAD0 + 4, os::VK_NUMPAD0 + 2}, {0, 42, 0, 0}, 2, L"0.42.0.0"},
      {"Left stores what was typed", 60, {'5', os::VK_LEFT}, {0, 5, 0, 0}, 1, L"0.5.0.0"},
      {"period moves on", 10, {'1', os::VK_OEM_PERIOD, '2', os::VK_DECIMAL, '3'}, {1, 2, 3, 0}, 3, L"1.2.3.0"},
      {"Right stops at field 4", 190, {os::VK_RIGHT, '7'}, {0, 0, 0, 7}, 4, L"0.0.0.7"},
      {"leading zeros", 10, {'0', '0', '7'}, {7, 0, 0, 0}, 2, L"7.0.0.0"},
      {"Back clears the number", 110, {'9', '9', os::VK_BACK}, {0, 0, 0, 0}, 3, L"0.0.0.0"},
  };
  // Every case opens a fresh window and destroys it at the end, so no case sees another's octets
  // or focus.
  for (const Case& c : cases) {
    Open();
    Click(c.click_x);
    Keys(c.keys);
    EXPECT_EQ(Octets(), c.octets) << c.what;
    EXPECT_EQ(ip_->GetActiveField(), c.active) << c.what;
    EXPECT_EQ(std::wstring(ip_->GetText().view()), c.text) << c.what;
    os::DestroyWindow(hwnd_);
  }
}

// The first four notches walk 2 down to 1 and then 0, where it stays. In field 2, three typed
// digits move on to field 3; Left returns, and three Ups stop at 255.
TEST_F(IpAddressExTest, WheelAndArrowsStayInTheRange) {
  Open();
  Click(10);
  Keys({'2'});
  for (int i = 0; i < 4; ++i) driver_.Wheel(X(10), Y(12), -120);  // towards the user
  Pump();
  EXPECT_EQ(ip_->GetOctet(1), 0);
  driver_.Wheel(X(10), Y(12), 120);
  Pump();
  EXPECT_EQ(ip_->GetOctet(1), 1);
  Click(60);
  Keys({'2', '5', '4'});  // field 3 now active
  Keys({os::VK_LEFT, os::VK_UP, os::VK_UP, os::VK_UP});
  EXPECT_EQ(ip_->GetOctet(2), 255);
  Keys({os::VK_DOWN});
  EXPECT_EQ(ip_->GetOctet(2), 254);
}

// The pixels of the untouched field are the baseline. After focus loss a typed value stays drawn,
// while an active 0 that was never typed disappears.
TEST_F(IpAddressExTest, UntouchedFieldShowsOnlyItsDotsAndFocusLossEndsTheActiveNumber) {
  Open();
  const auto untouched = Pixels();
  Click(10);
  EXPECT_EQ(ip_->GetActiveField(), 1);
  EXPECT_NE(Pixels(), untouched);  // the active 0 shows
  pm_.SetFocus(nullptr);
  EXPECT_EQ(ip_->GetActiveField(), 0);
  EXPECT_EQ(Pixels(), untouched);
  driver_.Advance(1000);  // a click, not a double click
  Click(10);
  Keys({'8'});
  pm_.SetFocus(nullptr);
  EXPECT_NE(Pixels(), untouched);
  EXPECT_EQ(std::wstring(ip_->GetText().view()), L"8.0.0.0");
}

// No window is used here. The interface name is matched case-sensitively, and a disabled field
// ignores the wheel.
TEST(IpAddressExAttributesTest, Identity) {
  CIPAddressExUI ip;
  EXPECT_STREQ(ip.GetClass(), L"IPAddressExUI");
  EXPECT_EQ(ip.GetInterface(L"IPAddress"), &ip);
  EXPECT_EQ(ip.GetInterface(L"ipaddress"), nullptr);
  EXPECT_TRUE(ip.IsReadOnly());
  EXPECT_EQ(std::wstring(ip.GetText().view()), L"0.0.0.0");
  ip.SetEnabled(false);
  UiEvent wheel;
  wheel.Type = UIEVENT_SCROLLWHEEL;
  ip.DoEvent(wheel);
  EXPECT_EQ(ip.GetOctet(1), 0);
}

}  // namespace
