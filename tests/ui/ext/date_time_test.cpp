// The date field and its picker on a headless window: the text of each
// format, the picker's own formatting and stepping, Escape back to the
// opening time, the drop-down that keeps the picker open until it closes,
// the picker following the field, and a picker that cannot be created.
#include "ui/ext/fields/date_time.h"

#include <gtest/gtest.h>

#include <string>

#include "os/gui/controls/date_time_defs.h"
#include "os/gui/controls/date_time_window.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/layout/vertical_layout.h"

namespace {

using namespace DuiLib;

os::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
  os::SYSTEMTIME t;
  t.wYear = static_cast<std::uint16_t>(y);
  t.wMonth = static_cast<std::uint16_t>(mo);
  t.wDay = static_cast<std::uint16_t>(d);
  t.wHour = static_cast<std::uint16_t>(h);
  t.wMinute = static_cast<std::uint16_t>(mi);
  t.wSecond = static_cast<std::uint16_t>(s);
  return t;
}

std::wstring W(const CUIString& s) { return std::wstring(s.view()); }

TEST(DateTimeTextTest, TextByFormat) {
  struct Case {
    const wchar_t* format;
    const wchar_t* text;
    const wchar_t* picker;
  };
  const Case cases[] = {
      {L"HH:mm:ss", L"09:05:00", L"09:05:00"},
      {L"yyyy-MM-dd", L"2024-03-07", L"2024-03-07"},
      {L"YYYY-mm-DD", L"2024-03-07", L"YYYY-05-DD"},  // the text compares without case, the picker does not
      {L"dd/MM/yyyy", L"2024-03-07 09:05:00", L"07/03/2024"},
      {L"d.M.yy 'at' H:m", L"2024-03-07 09:05:00", L"7.3.24 at 9:5"},
  };
  for (const Case& c : cases) {
    CDateTimeUI field;
    field.SetAttribute(L"TimeFormat", c.format);
    field.SetTime(At(2024, 3, 7, 9, 5, 0));
    EXPECT_EQ(W(field.GetText()), c.text) << c.format;
    EXPECT_EQ(os::gui::FormatDateTime(field.GetTime(), c.format), c.picker) << c.format;
  }
  CDateTimeUI field;
  EXPECT_EQ(W(field.GetTimeFormat()), L"yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(field.GetText().GetLength(), 19);  // the local time at construction
  EXPECT_EQ(field.GetInterface(L"DateTime"), &field);
  EXPECT_EQ(field.GetInterface(L"datetime"), nullptr);
}

class DateTimeTest : public ui_test::PaintManagerTest {
 protected:
  void Open() {
    MakeWindow(240, 60);
    root_ = new CVerticalLayoutUI;
    field_ = new CDateTimeUI;
    field_->SetFixedHeight(24);
    field_->SetTime(At(2024, 1, 31, 23, 59, 30));
    root_->Add(field_);
    root_->Add(new CControlUI);
    pm_.AttachDialog(root_);
    Pump();
    pm_.SetFocus(field_);
    Pump();
  }
  void Keys(std::initializer_list<int> keys) {
    for (int vk : keys) driver_.Key(vk);
    Pump();
  }
  CVerticalLayoutUI* root_ = nullptr;
  CDateTimeUI* field_ = nullptr;
};

TEST_F(DateTimeTest, StepsShowAtOnceAndEscapePutsBackTheOpeningTime) {
  Open();
  const os::HWND picker = field_->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(driver_.focus(), picker);
  Keys({os::VK_RIGHT, os::VK_UP});  // month: January 31 to February 29 (2024 leaps)
  EXPECT_EQ(W(field_->GetText()), L"2024-02-29 23:59:30");
  Keys({os::VK_RIGHT, os::VK_RIGHT, os::VK_RIGHT, os::VK_UP});  // minute 59 wraps to 0
  EXPECT_EQ(W(field_->GetText()), L"2024-02-29 23:00:30");
  Keys({os::VK_ESCAPE});
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  EXPECT_EQ(W(field_->GetText()), L"2024-01-31 23:59:30");
}

TEST_F(DateTimeTest, DropDownKeepsThePickerUntilItCloses) {
  Open();
  const os::HWND picker = field_->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  Keys({os::VK_F5 - 1});  // F4 opens the drop-down
  os::SetFocus(hwnd_);    // the focus goes elsewhere: the picker stays
  Pump();
  EXPECT_EQ(field_->GetNativeWindow(), picker);
  os::SetFocus(picker);
  Keys({os::VK_RIGHT, os::VK_DOWN});  // a day on, then a week: February 8
  EXPECT_EQ(W(field_->GetText()), L"2024-02-08 23:59:30");
  Keys({os::VK_RETURN});  // chosen: closes
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  EXPECT_EQ(W(field_->GetText()), L"2024-02-08 23:59:30");

  // Without the drop-down, losing the focus closes it and keeps the value.
  driver_.Click(X(50), Y(12));  // the focused field clicked: opens again
  Pump();
  ASSERT_NE(field_->GetNativeWindow(), nullptr);
  Keys({os::VK_DOWN});  // the year
  os::SetFocus(hwnd_);
  Pump();
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  EXPECT_EQ(W(field_->GetText()), L"2023-02-08 23:59:30");
}

TEST_F(DateTimeTest, PickerFollowsTheField) {
  Open();
  const os::HWND picker = field_->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  field_->SetPos({10, 2, 200, 22});
  os::RECT r{};
  os::GetWindowRect(picker, &r);
  EXPECT_EQ(r.left - X(0), 10);
  EXPECT_EQ(r.top - Y(0), 2);
  EXPECT_EQ(r.right - r.left, 190);
  // A hidden container takes the picker's place away: empty.
  root_->SetVisible(false);
  field_->SetPos({10, 2, 200, 22});
  os::GetWindowRect(picker, &r);
  EXPECT_EQ(r.right - r.left, 0);
}

TEST(DateTimeNoWindowTest, FailedPickerLeavesTheFieldIdle) {
  CPaintManagerUI pm;  // no window to be the parent
  CDateTimeUI field;
  field.SetManager(&pm, nullptr, false);
  UiEvent focus;
  focus.Type = UIEVENT_SETFOCUS;
  field.DoEvent(focus);
  EXPECT_EQ(field.GetNativeWindow(), nullptr);
  field.DoEvent(focus);  // tries again rather than believing it edits
  EXPECT_EQ(field.GetNativeWindow(), nullptr);
}

}  // namespace
