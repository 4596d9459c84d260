// The hot-key field and its native window on a headless window: Ctrl+Shift+F5
// typed into the focused field, clearing, Return, the key-name table's
// extended keys, hiding the field or its container, and a native window
// that cannot be created.
#include "ui/ext/fields/hot_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "os/gui/controls/hotkey_defs.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/key_names.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/ext/fields/hot_key_wnd.h"
#include "ui/layout/vertical_layout.h"

namespace {

using namespace DuiLib;

// Copies the string's view into a std::wstring so that EXPECT_EQ can compare it with a wide
// literal and print it when a check fails.
std::wstring W(const CUIString& s) { return std::wstring(s.view()); }

TEST(KeyNamesTest, ExtendedKeysAreNotTheirPadTwins) {
  struct Case {
    int vk;
    const wchar_t* name;
  };
  const Case cases[] = {
      {os::VK_F5, L"F5"},
      {os::VK_CONTROL, L"Ctrl"},
      {os::VK_SHIFT, L"Shift"},
      {os::VK_MENU, L"Alt"},
      {'A', L"A"},
      {'0', L"0"},
      {'7', L"7"},
      {os::VK_F12, L"F12"},
      {os::VK_UP, L"Up"},
      {os::VK_DOWN, L"Down"},
      {os::VK_LEFT, L"Left"},
      {os::VK_RIGHT, L"Right"},
      {os::VK_HOME, L"Home"},
      {os::VK_END, L"End"},
      {os::VK_PRIOR, L"Page Up"},
      {os::VK_NEXT, L"Page Down"},
      {os::VK_INSERT, L"Insert"},
      {os::VK_DELETE, L"Delete"},
      {os::VK_NUMPAD0 + 8, L"Num 8"},
      {os::VK_SPACE, L"Space"},
      {os::VK_OEM_PERIOD, L"."},
      {0xE8, L""},
  };
  // The key code is streamed after each check so that a failure names the case that failed; 0xE8
  // is expected to have no name and gives the empty string.
  for (const Case& c : cases) EXPECT_EQ(W(CHotKeyWnd::GetKeyName(static_cast<unsigned>(c.vk))), c.name) << c.vk;
  wchar_t small[3] = {};
  // Bits 16 and up carry the scan code; a buffer of 3 holds two characters and the terminator, and
  // the return value counts only the characters copied.
  EXPECT_EQ(os::GetKeyNameTextW(0x39 << 16, small, 3), 2);  // "Space" cut to the room
  EXPECT_EQ(std::wstring(small), L"Sp");
  // With no room at all, nothing is copied and the count is zero.
  EXPECT_EQ(os::GetKeyNameTextW(0x39 << 16, small, 0), 0);
  EXPECT_EQ(W(CHotKeyWnd::GetHotKeyName(0, 0)), L"");
  // The modifiers come out as Ctrl, then Alt, then the key, in that order, whatever order the
  // flags were or-ed in.
  EXPECT_EQ(W(CHotKeyWnd::GetHotKeyName(os::VK_F5, os::HOTKEYF_ALT | os::HOTKEYF_CONTROL)), L"Ctrl + Alt + F5");
}

// Builds a root layout holding a box that holds the field. Hiding the box can then be checked
// apart from hiding the field.
class HotKeyTest : public ui_test::PaintManagerTest {
 protected:
  void Open() {
    MakeWindow(200, 60);
    // The recording notifier is attached before the dialog, so it hears every notification; Open
    // clears what the first layout produced.
    pm_.AddNotifier(&notes_);
    root_ = new CVerticalLayoutUI;
    box_ = new CVerticalLayoutUI;
    field_ = new CHotKeyUI;
    field_->SetFixedHeight(28);
    box_->Add(field_);
    root_->Add(box_);
    pm_.AttachDialog(root_);
    Pump();
    notes_.heard.clear();
  }
  void Focus() {
    // (50, 14) lies inside the field, which is 28 px high at the top of the window; the click
    // gives it focus and opens its native window.
    driver_.Click(X(50), Y(14));
    Pump();
  }
  int Count(const char* type) const {
    return static_cast<int>(std::count(notes_.heard.begin(), notes_.heard.end(), type));
  }
  ui_test::RecordingNotifier notes_;
  CVerticalLayoutUI* root_ = nullptr;
  CVerticalLayoutUI* box_ = nullptr;
  CHotKeyUI* field_ = nullptr;
};

TEST_F(HotKeyTest, CtrlShiftF5) {
  Open();
  Focus();
  const os::HWND native = field_->GetNativeWindow();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(driver_.focus(), native);
  driver_.KeyDown(os::VK_CONTROL);
  driver_.KeyDown(os::VK_SHIFT);
  driver_.Key(os::VK_F5);
  driver_.KeyUp(os::VK_SHIFT);
  driver_.KeyUp(os::VK_CONTROL);
  Pump();
  EXPECT_EQ(field_->GetVirtualKeyCode(), os::VK_F5);
  EXPECT_EQ(field_->GetModifierFlags(), 3);
  EXPECT_EQ(W(field_->GetText()), L"Ctrl + Shift + F5");
  // The whole chord raises a single textchanged, not one per key.
  EXPECT_EQ(Count("textchanged"), 1);
  // The reply packs the key into the low byte and the flags into the high byte: 0x74 under flags 3
  // gives 0x0374.
  EXPECT_EQ(os::SendMessageW(native, os::HKM_GETHOTKEY, 0, 0), 0x0374);

  // Cleared: the none text, no modifiers.
  driver_.Key(os::VK_BACK);
  Pump();
  EXPECT_EQ(field_->GetVirtualKeyCode(), 0);
  EXPECT_EQ(field_->GetModifierFlags(), 0);
  EXPECT_EQ(W(field_->GetText()), L"\u65E0");
  EXPECT_EQ(Count("textchanged"), 2);

  // Return: "return", the value stays.
  driver_.Key('K');
  driver_.Key(os::VK_RETURN);
  Pump();
  EXPECT_EQ(Count("return"), 1);
  EXPECT_EQ(field_->GetVirtualKeyCode(), 'K');
  // The three texts come from the chord, Back and 'K'; Return adds none.
  EXPECT_EQ(Count("textchanged"), 3);
}

TEST_F(HotKeyTest, PresetValueShowsInTheNativeWindow) {
  Open();
  field_->SetHotKey(os::VK_HOME, os::HOTKEYF_ALT);
  EXPECT_EQ(W(field_->GetText()), L"Alt + Home");
  Focus();
  ASSERT_NE(field_->GetNativeWindow(), nullptr);
  // Alt alone is flag 4 in the high byte, with Home's key code in the low byte.
  EXPECT_EQ(os::SendMessageW(field_->GetNativeWindow(), os::HKM_GETHOTKEY, 0, 0), 0x0424);
}

TEST_F(HotKeyTest, HidingTheFieldOrItsContainerClosesAndKeepsItClosed) {
  Open();
  Focus();
  ASSERT_NE(field_->GetNativeWindow(), nullptr);
  field_->SetVisible(false);
  Pump();
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  field_->SetVisible(true);
  Pump();

  // In a hidden container the field is hidden too and takes no focus.
  box_->SetVisible(false);
  Pump();
  // A field inside a hidden container reports itself hidden even though its own flag was set back
  // to visible.
  EXPECT_FALSE(field_->IsVisible());
  pm_.SetFocus(field_);
  Pump();
  EXPECT_EQ(field_->GetNativeWindow(), nullptr);
  EXPECT_NE(pm_.GetFocus(), field_);
}

TEST(HotKeyNoWindowTest, FailedNativeWindowLeavesTheFieldIdle) {
  CPaintManagerUI pm;  // no window to be the parent
  CHotKeyUI field;
  // The manager has no window, so the native window has no parent and cannot be created.
  field.SetManager(&pm, nullptr, false);
  UiEvent focus;
  focus.Type = UIEVENT_SETFOCUS;
  field.DoEvent(focus);
  EXPECT_EQ(field.GetNativeWindow(), nullptr);
  field.DoEvent(focus);  // tries again rather than believing it edits
  EXPECT_EQ(field.GetNativeWindow(), nullptr);
  EXPECT_EQ(field.GetInterface(L"HotKey"), &field);
  EXPECT_EQ(field.GetInterface(L"hotkey"), nullptr);
  EXPECT_STREQ(field.GetClass(), L"HotKeyUI");
  EXPECT_EQ(field.GetControlFlags(), 3u);
  field.SetEnabled(false);
  // Disabling the field clears both of its control flags.
  EXPECT_EQ(field.GetControlFlags(), 0u);
  field.SetAttribute(L"nativebkcolor", L"#FF102030");
  EXPECT_EQ(field.GetNativeBkColor(), 0xFF102030u);
  field.SetAttribute(L"NativeBkColor", L"#FF000000");  // names are case-sensitive
  EXPECT_EQ(field.GetNativeBkColor(), 0xFF102030u);
}

}  // namespace
