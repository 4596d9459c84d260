// The IP address field and its native window on a headless window: typing
// read back when the focus leaves, the hidden window shown again where the
// field has moved, Back and Escape, and a native window that cannot be
// created.
#include "ui/ext/fields/ip_address.h"

#include <gtest/gtest.h>

#include <string>

#include "os/gui/controls/ip_address_defs.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/layout/vertical_layout.h"

namespace {

using namespace DuiLib;

std::wstring W(const CUIString& s) { return std::wstring(s.view()); }

class IpAddressTest : public ui_test::PaintManagerTest {
 protected:
  void Open() {
    MakeWindow(240, 60);
    auto* root = new CVerticalLayoutUI;
    field_ = new CIPAddressUI;
    field_->SetFixedHeight(24);
    field_->SetIP(0xC0A80001);
    root->Add(field_);
    root->Add(new CControlUI);
    pm_.AttachDialog(root);
    Pump();
    pm_.SetFocus(field_);
    Pump();
  }
  void Type(const std::wstring& s) {
    for (wchar_t c : s) driver_.Char(c);
    Pump();
  }
  CIPAddressUI* field_ = nullptr;
};

TEST_F(IpAddressTest, TypedAddressIsReadBackWhenTheFocusLeaves) {
  Open();
  EXPECT_EQ(W(field_->GetText()), L"192.168.0.1");
  const os::HWND native = field_->GetNativeWindow();
  ASSERT_NE(native, nullptr);
  os::DWORD shown = 0;
  EXPECT_EQ(os::SendMessageW(native, os::IPM_GETADDRESS, 0, reinterpret_cast<os::LPARAM>(&shown)), 4);
  EXPECT_EQ(shown, 0xC0A80001u);
  Type(L"10.300");  // 300 is 255, and the third digit moves on
  os::SetFocus(hwnd_);
  Pump();
  EXPECT_EQ(W(field_->GetText()), L"10.255.0.1");
  EXPECT_EQ(field_->GetIP(), 0x0AFF0001u);
  // Hidden, not gone; the next editing shows it where the field is now.
  ASSERT_EQ(field_->GetNativeWindow(), native);
  EXPECT_FALSE(os::IsWindowVisible(native));
  field_->SetPos({20, 2, 220, 22});
  driver_.Advance(1000);
  driver_.Click(X(100), Y(12));
  Pump();
  ASSERT_EQ(field_->GetNativeWindow(), native);
  EXPECT_TRUE(os::IsWindowVisible(native));
  os::RECT r{};
  os::GetWindowRect(native, &r);
  EXPECT_EQ(r.left - X(0), 20);
  EXPECT_EQ(r.top - Y(0), 2);
}

TEST_F(IpAddressTest, BackEmptiesTheTextEscapeKeepsIt) {
  Open();
  ASSERT_NE(field_->GetNativeWindow(), nullptr);
  driver_.Key(os::VK_BACK);
  Pump();
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  EXPECT_EQ(W(field_->GetText()), L"");
  EXPECT_EQ(field_->GetIP(), 0xC0A80001u);  // the stored address stays

  field_->SetIP(0x01020304);
  driver_.Advance(1000);
  driver_.Click(X(50), Y(12));
  Pump();
  ASSERT_NE(field_->GetNativeWindow(), nullptr);
  Type(L"99");
  driver_.Key(os::VK_ESCAPE);
  Pump();
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  EXPECT_EQ(W(field_->GetText()), L"1.2.3.4");
  EXPECT_EQ(field_->GetIP(), 0x01020304u);
}

TEST(IpAddressNoWindowTest, FailedNativeWindowLeavesTheFieldIdle) {
  CPaintManagerUI pm;  // no window to be the parent
  CIPAddressUI field;
  EXPECT_EQ(field.GetIP(), GetLocalIpAddress());
  field.SetManager(&pm, nullptr, false);
  UiEvent focus;
  focus.Type = UIEVENT_SETFOCUS;
  field.DoEvent(focus);
  EXPECT_EQ(field.GetNativeWindow(), nullptr);
  field.DoEvent(focus);
  EXPECT_EQ(field.GetNativeWindow(), nullptr);
  EXPECT_STREQ(field.GetClass(), L"IPAddressUI");
  EXPECT_EQ(field.GetInterface(L"IPAddress"), &field);
  EXPECT_EQ(field.GetInterface(L"ipaddress"), nullptr);
}

}  // namespace
