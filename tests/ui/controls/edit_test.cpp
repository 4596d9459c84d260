// The edit control: its painted text (password characters, the tip), and
// its native edit window driven through real input on a headless window:
// opening and closing, one "textchanged" per change, the limit, digits
// only, Return, the background brush, and the edit going away while its
// native window is open.
#include "ui/controls/edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/raster/draw.h"
#include "os/gui/window/window_api.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/controls/button.h"
#include "ui/layout/vertical_layout.h"
#include "ui/window/control_factory.h"

namespace {

using namespace DuiLib;
using gui_test::Dib;
using gui_test::Hex;
using V = std::vector<std::string>;

// An edit painted on a manager without a window; returns the pixels.
std::vector<std::uint32_t> PaintEdit(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& attributes,
                                     const wchar_t* text) {
  Dib dib(120, 30, false, 0xFFFFFFFF);
  CPaintManagerUI pm;
  pm.SetPaintDC(dib.dc());
  CEditUI edit;
  edit.SetManager(&pm, nullptr, false);
  for (const auto& [name, value] : attributes) edit.SetAttribute(name, value);
  edit.SetText(text);
  edit.SetPos({0, 0, 120, 30}, false);
  edit.Paint(dib.dc(), {0, 0, 120, 30}, nullptr);
  return std::vector<std::uint32_t>(dib.bits(), dib.bits() + 120 * 30);
}

class EditPaintTest : public gui_test::PixelTest {};

TEST_F(EditPaintTest, PasswordModeDrawsOnePasswordCharacterPerCharacter) {
  const auto stars = PaintEdit({}, L"***");
  EXPECT_EQ(PaintEdit({{L"password", L"true"}}, L"abc"), stars);
  EXPECT_NE(PaintEdit({}, L"abc"), stars);
  EXPECT_EQ(PaintEdit({{L"password", L"true"}, {L"passwordchar", L"#"}}, L"abc"), PaintEdit({}, L"###"));
}

TEST_F(EditPaintTest, EmptyTextAndTextEqualToTheTipAreDrawnInTheTipColour) {
  const auto tip = PaintEdit({{L"tipvalue", L"Folder"}}, L"");
  EXPECT_EQ(tip, PaintEdit({{L"textcolor", L"#FFBAC0C5"}}, L"Folder"));
  EXPECT_EQ(PaintEdit({{L"tipvalue", L"Folder"}}, L"Folder"), tip);
  EXPECT_NE(PaintEdit({{L"tipvalue", L"Folder"}}, L"Other"), tip);
}

TEST(EditAttributesTest, Table) {
  std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CEditUI"));
  ASSERT_NE(made, nullptr);
  auto* edit = static_cast<CEditUI*>(made->GetInterface(L"Edit"));
  ASSERT_EQ(edit, made.get());
  EXPECT_STREQ(edit->GetClass(), L"EditUI");
  EXPECT_EQ(edit->GetMaxChar(), 255u);
  EXPECT_EQ(edit->GetPasswordChar(), L'*');
  EXPECT_EQ(edit->GetTipValueColor(), 0xFFBAC0C5u);
  EXPECT_EQ(edit->GetNativeEditBkColor(), 0xFFFFFFFFu);
  EXPECT_EQ(edit->GetBkColor(), 0xFFFFFFFFu);
  const os::RECT pad = edit->GetTextPadding();
  EXPECT_EQ((std::vector<long>{pad.left, pad.top, pad.right, pad.bottom}), (std::vector<long>{4, 3, 4, 3}));

  edit->SetAttribute(L"readonly", L"TRUE");
  edit->SetAttribute(L"numberonly", L"true");
  edit->SetAttribute(L"maxchar", L"10");
  edit->SetAttribute(L"tipvaluecolor", L"#FF112233");
  edit->SetAttribute(L"nativebkcolor", L"#80FF0000");
  EXPECT_TRUE(edit->IsReadOnly());
  EXPECT_EQ(edit->GetWindowStyles(), os::ES_NUMBER);
  EXPECT_EQ(edit->GetMaxChar(), 10u);
  EXPECT_EQ(edit->GetTipValueColor(), 0xFF112233u);
  EXPECT_EQ(edit->GetNativeEditBkColor(), 0x80FF0000u);
  edit->SetAttribute(L"numberonly", L"false");
  EXPECT_EQ(edit->GetWindowStyles(), 0u);

  // "autoselall" is read case-sensitively, name and value.
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    bool on;
  };
  for (const Case& c :
       {Case{L"autoselall", L"true", true}, Case{L"autoselall", L"TRUE", false}, Case{L"AutoSelAll", L"true", false}}) {
    CEditUI e;
    e.SetAttribute(c.name, c.value);
    EXPECT_EQ(e.IsAutoSelAll(), c.on) << static_cast<const void*>(c.name);
  }
  edit->SetEnabled(false);
  EXPECT_EQ(edit->GetControlFlags(), 0u);
}

// A window whose root is a vertical layout holding one edit over its top
// 30 pixels.
class EditWindowTest : public ui_test::PaintManagerTest {
 protected:
  void Open(const wchar_t* text = L"", std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes = {},
            bool layered = false) {
    MakeWindow(300, 100);
    if (layered) pm_.SetLayered(true);
    pm_.AddNotifier(&notes_);
    root_ = new CVerticalLayoutUI;
    root_->SetDelayedDestroy(false);
    edit_ = new CEditUI;
    edit_->SetName(L"edit");
    edit_->SetFixedHeight(30);
    for (const auto& [name, value] : attributes) edit_->SetAttribute(name, value);
    edit_->SetText(text);
    root_->Add(edit_);
    pm_.AttachDialog(root_);
    Pump();
    pm_.SetFocus(edit_);
    Pump();
    notes_.heard.clear();
  }
  void Type(const std::wstring& s) {
    for (wchar_t c : s) driver_.Char(c);
    Pump();
  }
  void Key(int vk) {
    driver_.Key(vk);
    Pump();
  }
  // Top of the native window in the client area: the text area (30 high,
  // padding 3) centred to the default font's height.
  int NativeTop() {
    const int font_height = pm_.GetFontInfo(-1)->tm.tmHeight;
    return 3 + (font_height < 24 ? (24 - font_height) / 2 : 0);
  }
  std::wstring Text() const { return std::wstring(edit_->GetText().view()); }
  V Heard() { return std::exchange(notes_.heard, {}); }

  ui_test::RecordingNotifier notes_;
  CVerticalLayoutUI* root_ = nullptr;
  CEditUI* edit_ = nullptr;
};

TEST_F(EditWindowTest, FocusOpensTheNativeWindowOverTheTextAreaAndLosingItClosesIt) {
  Open(L"abc");
  const os::HWND native = edit_->GetNativeEditHWND();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(driver_.focus(), native);
  EXPECT_EQ(os::GetParent(native), hwnd_);
  os::RECT r{};
  os::GetWindowRect(native, &r);
  EXPECT_EQ(r.left, X(4));
  EXPECT_EQ(r.right, X(300 - 4));
  EXPECT_EQ(r.top, Y(NativeTop()));
  EXPECT_LE(r.bottom, Y(30 - 3));
  // Opening copies the text in and announces nothing.
  EXPECT_EQ(Heard(), V{});
  EXPECT_EQ(os::GetWindowTextLengthW(native), 3);

  pm_.SetFocus(nullptr);
  Pump();
  EXPECT_EQ(edit_->GetNativeEditHWND(), nullptr);
  EXPECT_FALSE(os::IsWindow(native));
  EXPECT_EQ(Text(), L"abc");
}

TEST_F(EditWindowTest, InALayeredWindowTheNativeEditIsAPopupOnePixelHigher) {
  Open(L"abc", {}, true);
  ASSERT_TRUE(pm_.IsLayered());
  const os::HWND native = edit_->GetNativeEditHWND();
  ASSERT_NE(native, nullptr);
  const auto style = static_cast<os::DWORD>(os::GetWindowLongW(native, os::GWL_STYLE));
  EXPECT_NE(style & os::WS_POPUP, 0u);
  EXPECT_EQ(style & os::WS_CHILD, 0u);
  os::RECT r{};
  os::GetWindowRect(native, &r);
  EXPECT_EQ(r.left, X(4));
  EXPECT_EQ(r.top, Y(NativeTop()) - 1);
  Type(L"d");
  EXPECT_EQ(Text(), L"abcd");
  pm_.SetFocus(nullptr);
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
}

TEST_F(EditWindowTest, EveryChangeIsCopiedBackAndAnnouncedOnce) {
  Open(L"ab");
  Type(L"cd");
  EXPECT_EQ(Text(), L"abcd");
  EXPECT_EQ(Heard(), (V{"textchanged:edit", "textchanged:edit"}));
  Key(os::VK_BACK);
  EXPECT_EQ(Text(), L"abc");
  EXPECT_EQ(Heard(), V{"textchanged:edit"});
  Key(os::VK_LEFT);  // moves the caret, changes nothing
  EXPECT_EQ(Heard(), V{});
  // SetText reaches the open window.
  edit_->SetText(L"xyz");
  EXPECT_EQ(os::GetWindowTextLengthW(edit_->GetNativeEditHWND()), 3);
}

TEST_F(EditWindowTest, LimitAndDigitsOnlyApplyToTheOpenWindow) {
  Open(L"", {{L"maxchar", L"10"}, {L"numberonly", L"true"}});
  Type(L"1a2b345678901234");
  EXPECT_EQ(Text(), L"1234567890");
  EXPECT_EQ(Heard().size(), 10u);
  EXPECT_NE(os::GetWindowLongW(edit_->GetNativeEditHWND(), os::GWL_STYLE) & os::ES_NUMBER, 0);
}

TEST_F(EditWindowTest, ReturnSendsReturnOnceAndInsertsNothing) {
  Open(L"ab");
  Key(os::VK_RETURN);
  EXPECT_EQ(Heard(), V{"return:edit"});
  EXPECT_EQ(Text(), L"ab");
  Key(os::VK_TAB);  // consumed in a window that is not layered
  EXPECT_EQ(Heard(), V{});
  EXPECT_NE(edit_->GetNativeEditHWND(), nullptr);
}

TEST_F(EditWindowTest, AutoSelectAllSelectsTheWholeTextWhenOpening) {
  Open(L"abc", {{L"autoselall", L"true"}});
  os::DWORD start = 9, end = 9;
  os::SendMessageW(edit_->GetNativeEditHWND(), os::EM_GETSEL, reinterpret_cast<os::WPARAM>(&start),
                   reinterpret_cast<os::LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u);
}

TEST_F(EditWindowTest, AClickOpensTheEditAndPlacesTheCaretAtThePoint) {
  Open(L"abc");
  pm_.SetFocus(nullptr);
  Pump();
  ASSERT_EQ(edit_->GetNativeEditHWND(), nullptr);
  const auto selection = [&] {
    os::DWORD start = 9, end = 9;
    os::SendMessageW(edit_->GetNativeEditHWND(), os::EM_GETSEL, reinterpret_cast<os::WPARAM>(&start),
                     reinterpret_cast<os::LPARAM>(&end));
    return std::pair<os::DWORD, os::DWORD>{start, end};
  };
  driver_.Click(X(250), Y(15));
  Pump();
  ASSERT_NE(edit_->GetNativeEditHWND(), nullptr);
  EXPECT_EQ(driver_.focus(), edit_->GetNativeEditHWND());
  EXPECT_EQ(selection(), (std::pair<os::DWORD, os::DWORD>{3, 3}));
  driver_.Click(X(5), Y(15));
  Pump();
  EXPECT_EQ(selection(), (std::pair<os::DWORD, os::DWORD>{0, 0}));
}

TEST_F(EditWindowTest, HidingTheEditClosesTheNativeWindow) {
  Open(L"abc");
  const os::HWND native = edit_->GetNativeEditHWND();
  edit_->SetVisible(false);
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
  EXPECT_EQ(edit_->GetNativeEditHWND(), nullptr);
}

TEST_F(EditWindowTest, TranslucentBackgroundBrushIsKeptUntilTheEditMoves) {
  Open(L"abc", {{L"nativebkcolor", L"#80FF0000"}});
  root_->SetBkColor(0xFF0000FF);           // repainting the window behind the edit renews the brush
  EXPECT_LT(driver_.PumpUntilIdle(), 20);  // and settles: no repaint loop
  const os::HWND native = edit_->GetNativeEditHWND();
  const auto ask = [&] {
    return os::SendMessageW(native, OCM_CTLCOLOREDIT, reinterpret_cast<os::WPARAM>(pm_.GetPaintDC()),
                            reinterpret_cast<os::LPARAM>(native));
  };
  const os::LRESULT first = ask();
  ASSERT_NE(first, 0);
  EXPECT_EQ(ask(), first);
  // The brush is the blue window behind the edit covered half by red.
  Dib dib(8, 8, false, 0);
  const os::RECT all{0, 0, 8, 8};
  os::FillRect(dib.dc(), &all, reinterpret_cast<os::HBRUSH>(first));
  const std::uint32_t px = dib.At(4, 4);
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0x80, 2) << Hex(px);
  EXPECT_EQ((px >> 8) & 0xFF, 0u) << Hex(px);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x7F, 2) << Hex(px);
  edit_->SetPos({0, 40, 300, 70});
  EXPECT_NE(ask(), 0);
  EXPECT_EQ(ask(), ask());
}

// Removing the edit while its native window is open must leave the window
// nothing of the edit to write to (ASan catches a write through the freed
// owner).
TEST_F(EditWindowTest, RemovingTheEditWhileItsWindowIsOpenIsSafe) {
  Open(L"abc");
  const os::HWND native = edit_->GetNativeEditHWND();
  pm_.SetFocus(nullptr);  // what a container's owner does before removing
  root_->Remove(edit_);
  edit_ = nullptr;
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
}

TEST_F(EditWindowTest, RemovingTheEditWithTheFocusStillOnItsWindowIsSafe) {
  Open(L"abc");
  const os::HWND native = edit_->GetNativeEditHWND();
  ASSERT_EQ(driver_.focus(), native);
  pm_.ForgetControl(edit_);
  root_->Remove(edit_);
  edit_ = nullptr;
  Type(L"x");  // reaches the window, if at all, before its close
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
}

TEST_F(EditWindowTest, RemovingTheEditFromItsOwnTextChangedIsSafe) {
  Open(L"abc");
  const os::HWND native = edit_->GetNativeEditHWND();
  notes_.on_notify = [&](UiNotifyMessage& msg) {
    if (msg.sType == L"textchanged" && edit_) {
      pm_.ForgetControl(edit_);
      root_->Remove(edit_);
      edit_ = nullptr;
    }
  };
  Type(L"x");
  EXPECT_EQ(edit_, nullptr);
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
}

// The edit's window takes the focus from a control of the same window; the
// next click elsewhere in the window must reach what it hits, in a window
// that is layered (the edit is a popup over it) and in one that is not.
class EditClickTest : public EditWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditClickTest, TheFirstClickAfterAClickOpenedTheEditReachesItsControl) {
  Open(L"abc", {}, GetParam());
  pm_.SetFocus(nullptr);
  auto* row = new CButtonUI;  // takes the focus when clicked
  row->SetName(L"row");
  row->SetFixedHeight(30);
  root_->Add(row);
  auto* ok = new CButtonUI;
  ok->SetName(L"ok");
  ok->SetFixedHeight(30);
  root_->Add(ok);
  Pump();
  ASSERT_EQ(edit_->GetNativeEditHWND(), nullptr);

  driver_.Click(X(150), Y(45));
  Pump();
  ASSERT_EQ(pm_.GetFocus(), row);
  driver_.Click(X(150), Y(15));
  Pump();
  ASSERT_NE(edit_->GetNativeEditHWND(), nullptr);
  EXPECT_EQ(driver_.capture(), nullptr);  // the edit's press got its release
  Heard();
  driver_.Click(X(150), Y(75));
  Pump();
  EXPECT_EQ(Heard(), (V{"killfocus:edit", "setfocus:ok", "click:ok"}));
  EXPECT_EQ(edit_->GetNativeEditHWND(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Windows, EditClickTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Layered" : "Plain"; });

}  // namespace
