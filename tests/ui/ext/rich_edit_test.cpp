// The rich edit control over the text services on a headless window, under
// real input: typing, selection by mouse and Shift+arrows, undo and redo,
// Enter and Ctrl+Enter against the want flags, Tab, the context menu's
// grayed items and its commands, scrolling a text taller than 65,535
// pixels, and the control without a host.
#include "ui/ext/richedit/rich_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "os/gui/menu/popup_menu.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "os/kernel/module.h"
#include "tests/ui/ext/ext_fixture.h"
#include "ui/ext/richedit/txt_win_host.h"

namespace {

using namespace DuiLib;

std::wstring Text(const CRichEditUI* edit) { return std::wstring(edit->GetText().view()); }

class RichEditTest : public ext_test::ExtWindowTest {
 protected:
  // A box of 200 x 100 at (10, 10) with the given attributes, and a button
  // below it that can take the focus.
  CRichEditUI* OpenEdit(const std::wstring& attributes = L"", int height = 100) {
    Open(L"<Window><VerticalLayout inset=\"10,10,10,10\"><RichEdit name=\"edit\" width=\"200\" height=\"" +
         std::to_wstring(height) + L"\" " + attributes +
         L"/><Button name=\"next\" height=\"20\" text=\"next\"/></VerticalLayout></Window>");
    return Find<CRichEditUI>(L"edit");
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) driver_.Char(c);
    Pump();
  }
  void ClickEdit(CRichEditUI* edit, int x = 5, int y = 5) {
    driver_.Advance(1000);  // never a double click with the one before
    Click(edit->GetPos().left + x, edit->GetPos().top + y);
  }
};

TEST_F(RichEditTest, TypingSelectingUndoAndRedo) {
  CRichEditUI* edit = OpenEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetTxtWinHost(), nullptr);
  const auto row = [&] {
    std::vector<std::uint32_t> out;
    for (int x = 10; x < 80; ++x) out.push_back(Pixel(x, 18));
    return out;
  };
  const auto blank = row();
  ClickEdit(edit);
  EXPECT_TRUE(edit->IsFocused());
  Type(L"hello");
  EXPECT_EQ(Text(edit), L"hello");
  EXPECT_EQ(Heard({"textchanged"}).size(), 5u);

  // Shift+Left twice selects "lo"; typing replaces it.
  Key(os::VK_LEFT, {os::VK_SHIFT});
  Key(os::VK_LEFT, {os::VK_SHIFT});
  EXPECT_EQ(edit->GetSel().cpMin, 3);
  EXPECT_EQ(edit->GetSel().cpMax, 5);
  EXPECT_EQ(edit->GetSelectionType(), os::SEL_TEXT | os::SEL_MULTICHAR);
  Type(L"p!");
  EXPECT_EQ(Text(edit), L"help!");

  // One step per typed run: the replacement, then the first run.
  EXPECT_TRUE(edit->CanUndo());
  EXPECT_FALSE(edit->CanRedo());
  Key('Z', {os::VK_CONTROL});
  EXPECT_EQ(Text(edit), L"hello");
  EXPECT_TRUE(edit->Undo());
  EXPECT_EQ(Text(edit), L"");
  EXPECT_FALSE(edit->CanUndo());
  Key('Y', {os::VK_CONTROL});
  EXPECT_EQ(Text(edit), L"hello");
  EXPECT_TRUE(edit->Redo());
  EXPECT_EQ(Text(edit), L"help!");
  EXPECT_FALSE(edit->CanRedo());

  // Backspace and Delete, and the text shows.
  Key(os::VK_HOME);
  Key(os::VK_DELETE);
  Type(L"\b");  // nothing before the caret
  Key(os::VK_END);
  Type(L"\b");
  EXPECT_EQ(Text(edit), L"elp");
  EXPECT_NE(row(), blank);
}

TEST_F(RichEditTest, MouseSelection) {
  CRichEditUI* edit = OpenEdit();
  edit->SetText(L"alpha beta gamma");
  ClickEdit(edit, 2, 5);
  EXPECT_EQ(edit->GetSel().cpMin, 0);
  EXPECT_EQ(edit->GetSel().cpMax, 0);

  // A drag from the start to the far right of the line selects it all.
  const os::RECT r = edit->GetPos();
  const os::POINT from = Screen(r.left + 2, r.top + 5);
  const os::POINT to = Screen(r.right - 2, r.top + 5);
  driver_.Advance(1000);
  driver_.MouseMove(from.x, from.y);
  driver_.MouseDown(from.x, from.y);
  driver_.MouseMove(to.x, to.y);
  driver_.MouseUp(to.x, to.y);
  Pump();
  EXPECT_EQ(edit->GetSel().cpMin, 0);
  EXPECT_EQ(edit->GetSel().cpMax, 16);

  // Shift+click extends from the caret; a double click takes a word.
  ClickEdit(edit, 2, 5);
  driver_.Advance(1000);
  Click(r.right - 2, r.top + 5, {os::VK_SHIFT});
  EXPECT_EQ(edit->GetSel().cpMax - edit->GetSel().cpMin, 16);
  driver_.Advance(1000);
  Click(r.left + 2, r.top + 5);
  Click(r.left + 2, r.top + 5);
  EXPECT_EQ(edit->GetSel().cpMin, 0);
  EXPECT_EQ(edit->GetSel().cpMax, 5);
}

TEST_F(RichEditTest, EnterAndCtrlEnterAgainstTheWantFlags) {
  struct Case {
    const char* what;
    const wchar_t* attributes;
    bool ctrl;
    const wchar_t* text;
    std::size_t returns;
  };
  const Case cases[] = {
      {"Enter wanted", L"", false, L"a\rb", 0},
      {"Enter not wanted", L"wantreturn=\"false\"", false, L"ab", 1},
      {"Ctrl+Enter wanted", L"", true, L"a\rb", 0},
      {"Ctrl+Enter not wanted", L"wantctrlreturn=\"false\"", true, L"ab", 1},
      {"Ctrl+Enter follows want return", L"wantreturn=\"false\"", true, L"ab", 1},
      {"single line takes no paragraph", L"multiline=\"false\"", false, L"ab", 0},
  };
  for (const Case& c : cases) {
    CRichEditUI* edit = OpenEdit(c.attributes);
    ClickEdit(edit);
    Type(L"a");
    Key(os::VK_RETURN, c.ctrl ? std::vector<int>{os::VK_CONTROL} : std::vector<int>{});
    Type(L"b");
    EXPECT_EQ(Text(edit), c.text) << c.what;
    EXPECT_EQ(Heard({"return"}).size(), c.returns) << c.what;
  }
}

TEST_F(RichEditTest, TabIsTypedOnlyWhenWanted) {
  CRichEditUI* edit = OpenEdit();
  ClickEdit(edit);
  Key(os::VK_TAB);
  EXPECT_EQ(Text(edit), L"\t");
  EXPECT_TRUE(edit->IsFocused());

  edit = OpenEdit(L"wanttab=\"false\"");
  ClickEdit(edit);
  driver_.Key(os::VK_TAB);
  ui_test::PaintManagerTest::Pump();  // the manager's own pass over the key
  EXPECT_EQ(Text(edit), L"");
  EXPECT_FALSE(edit->IsFocused());
}

// The context menu's item states while it shows, then Escape.
class RichEditMenuTest : public RichEditTest {
 protected:
  std::vector<os::UINT> MenuStates(CRichEditUI* edit) {
    std::vector<os::UINT> states;
    driver_.WhenIdle([&] {
      const os::HWND popup = os::FindWindowW(L"#32768", nullptr);
      if (!popup) return;
      const auto menu = reinterpret_cast<os::HMENU>(os::SendMessageW(popup, os::MN_GETHMENU, 0, 0));
      for (os::UINT id : {kMenuUndo, kMenuRedo, kMenuCut, kMenuCopy, kMenuPaste, kMenuClear, kMenuSelectAll})
        states.push_back(os::GetMenuState(menu, id, os::MF_BYCOMMAND) & os::MF_GRAYED);
      driver_.Key(os::VK_ESCAPE);
    });
    RightClick(edit);
    return states;
  }
  void RightClick(CRichEditUI* edit) {
    const os::POINT pt = Screen(edit->GetPos().left + 20, edit->GetPos().top + 20);
    driver_.MouseMove(pt.x, pt.y);
    driver_.Click(pt.x, pt.y, os::gui::MouseButton::kRight);
    Pump();
    Pump();  // the command the menu posted
  }
};

TEST_F(RichEditMenuTest, GrayedItems) {
  constexpr os::UINT G = os::MF_GRAYED;
  // Undo, redo, cut, copy, paste, clear, select all.
  CRichEditUI* edit = OpenEdit(L"menu=\"true\"");
  EXPECT_EQ(MenuStates(edit), (std::vector<os::UINT>{G, G, G, G, 0, G, 0}));

  ClickEdit(edit);
  Type(L"abc");
  Key('A', {os::VK_CONTROL});
  EXPECT_EQ(MenuStates(edit), (std::vector<os::UINT>{0, G, 0, 0, 0, 0, 0}));
  edit->Undo();
  EXPECT_EQ(MenuStates(edit), (std::vector<os::UINT>{G, 0, G, G, 0, G, 0}));

  edit = OpenEdit(L"menu=\"true\" readonly=\"true\"");
  edit->SetText(L"fixed");
  edit->SelectAll();
  EXPECT_EQ(MenuStates(edit), (std::vector<os::UINT>{G, G, G, 0, G, G, 0}));

  // Without the "menu" attribute no menu opens (one would wait for input
  // that never comes, which the driver reports as a failure).
  edit = OpenEdit();
  RightClick(edit);
  EXPECT_EQ(os::FindWindowW(L"#32768", nullptr), nullptr);
}

TEST_F(RichEditMenuTest, CommandsActOnTheText) {
  CRichEditUI* edit = OpenEdit(L"menu=\"true\"");
  ClickEdit(edit);
  Type(L"one two");
  // Select all through the menu: the last item, chosen with the keys.
  driver_.WhenIdle([&] {
    driver_.Key(os::VK_UP);
    driver_.Key(os::VK_RETURN);
  });
  RightClick(edit);
  EXPECT_EQ(edit->GetSel().cpMin, 0);
  EXPECT_EQ(edit->GetSel().cpMax, 7);
  // Clear, then undo from the menu: the item under the pointer.
  driver_.WhenIdle([&] {
    for (int i = 0; i < 5; ++i) driver_.Key(os::VK_DOWN);  // undo, redo, cut, copy, paste, clear
    driver_.Key(os::VK_RETURN);
  });
  RightClick(edit);
  EXPECT_EQ(Text(edit), L"");
  driver_.WhenIdle([&] {
    driver_.Key(os::VK_DOWN);
    driver_.Key(os::VK_RETURN);
  });
  RightClick(edit);
  EXPECT_EQ(Text(edit), L"one two");
}

TEST_F(RichEditTest, TallTextScrollsPastSixteenBits) {
  CRichEditUI* edit = OpenEdit(L"vscrollbar=\"true\"");
  std::wstring text;
  for (int i = 0; i < 6000; ++i) text += std::to_wstring(i) + L"\r";
  edit->SetLimitText(100000);
  edit->SetText(text.c_str());
  Pump();
  CScrollBarUI* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  ASSERT_GT(bar->GetScrollRange(), 70000);

  // The bar's position reaches the text services whole.
  edit->SetScrollPos(os::SIZE{0, 70000});
  Pump();
  os::POINT pos{};
  os::LRESULT ignored = 0;
  edit->TxSendMessage(os::EM_GETSCROLLPOS, 0, reinterpret_cast<os::LPARAM>(&pos), &ignored);
  EXPECT_EQ(pos.y, 70000);
  EXPECT_EQ(bar->GetScrollPos(), 70000);

  // The end of the text, then a line back, through the control's moves.
  edit->EndDown();
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());
  const int end = bar->GetScrollPos();
  edit->LineUp();
  EXPECT_LT(bar->GetScrollPos(), end);
  EXPECT_GT(bar->GetScrollPos(), 65535);
}

TEST_F(RichEditTest, ResizeRequestsLinksAndBoundedTextCopies) {
  CRichEditUI* edit = OpenEdit(L"font=\"-1\"");
  os::LRESULT ignored = 0;
  // A resize request sets the host's client rect to the text's height.
  edit->TxSendMessage(os::EM_SETEVENTMASK, 0, os::ENM_CHANGE | os::ENM_REQUESTRESIZE | os::ENM_LINK, &ignored);
  ClickEdit(edit);
  Type(L"a");
  const int one_line = edit->GetTxtWinHost()->GetControlRect().bottom - edit->GetTxtWinHost()->GetControlRect().top;
  Key(os::VK_RETURN);
  Key(os::VK_RETURN);
  const os::RECT grown = edit->GetTxtWinHost()->GetControlRect();
  EXPECT_GT(one_line, 0);
  EXPECT_EQ(grown.bottom - grown.top, 3 * one_line);

  // A click on a detected link reaches the window as WM_NOTIFY, once per
  // mouse message over it; a click beside it does not.
  edit->SetText(L"see www.example.com now");
  edit->TxSendMessage(os::EM_AUTOURLDETECT, 1, 0, &ignored);
  Pump();
  const auto notifies = [&] {
    int n = 0;
    for (const os::gui::SpyRecord& r : driver_.TakeSpy()) n += r.message == os::WM_NOTIFY;
    return n;
  };
  driver_.StartSpy();
  ClickEdit(edit, 2, 5);  // on "see"
  EXPECT_EQ(notifies(), 0);
  driver_.StartSpy();
  ClickEdit(edit, 60, 5);  // inside the link
  EXPECT_GE(notifies(), 2);

  // EM_GETTEXTEX copies no more than cb allows, NUL included.
  wchar_t buffer[8];
  os::GETTEXTEX how;
  how.cb = 4 * 2;
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  os::LRESULT copied = 0;
  edit->TxSendMessage(os::EM_GETTEXTEX, reinterpret_cast<os::WPARAM>(&how), reinterpret_cast<os::LPARAM>(buffer),
                      &copied);
  EXPECT_EQ(copied, 3);
  EXPECT_EQ(std::wstring(buffer), L"see");
  EXPECT_EQ(buffer[4], L'#');
}

TEST_F(RichEditTest, PlaceholderShowsOnlyWhileEmptyAndUnfocused) {
  CRichEditUI* edit = OpenEdit(L"bkcolor=\"#FFFFFFFF\" tipvalue=\"type here\" tipvaluecolor=\"#FF000000\"");
  auto row_of = [&] {
    std::vector<std::uint32_t> out;
    for (int x = 12; x < 120; ++x) out.push_back(Pixel(x, 18));
    return out;
  };
  Click(100, 125);  // the button takes the focus from the box
  const auto tip = row_of();
  ClickEdit(edit);
  const auto focused = row_of();
  EXPECT_NE(tip, focused);
  Click(100, 125);  // the button takes the focus
  EXPECT_EQ(row_of(), tip);
}

TEST(RichEditAttributesTest, WithoutHost) {
  CRichEditUI edit;
  EXPECT_EQ(edit.GetTxtWinHost(), nullptr);
  edit.SetText(L"kept");
  EXPECT_EQ(Text(&edit), L"kept");
  os::LRESULT result = 12345;
  EXPECT_EQ(edit.TxSendMessage(os::EM_CANUNDO, 0, 0, &result), os::S_FALSE);
  EXPECT_EQ(result, 12345);
  EXPECT_FALSE(edit.CanUndo());
  EXPECT_FALSE(edit.Undo());
}

TEST(RichEditAttributesTest, AttributeTable) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    os::DWORD style;
    os::RECT padding;
  };
  const os::DWORD base = os::ES_MULTILINE;
  const Case cases[] = {
      {L"textpadding", L"1,2,3,4", base, {1, 2, 3, 4}},
      {L"textpadding", L"5", base, {5, 0, 0, 0}},
      {L"TextPadding", L"7,8,", base, {7, 8, 0, 0}},
      {L"textpadding", L"", base, {0, 0, 0, 0}},
      {L"align", L"center right", base | os::ES_CENTER | os::ES_RIGHT, {}},
      {L"align", L"right left", base | os::ES_RIGHT, {}},
      {L"align", L"left", base, {}},
      {L"readonly", L"TRUE", base, {}},
      {L"readonly", L"true", base | os::ES_READONLY, {}},
      {L"password", L"true", base | os::ES_PASSWORD, {}},
      {L"vscrollbar", L"true", base | os::WS_VSCROLL | os::ES_DISABLENOSCROLL, {}},
      {L"autohscroll", L"true", base | os::ES_AUTOHSCROLL, {}},
      {L"MultiLine", L"false", 0, {}},
  };
  for (const Case& c : cases) {
    CRichEditUI edit;
    edit.SetAttribute(c.name, c.value);
    EXPECT_EQ(edit.GetStyle(), c.style) << std::string(c.name, c.name + std::wcslen(c.name));
    const os::RECT p = edit.GetTextPadding();
    EXPECT_EQ((std::vector<int>{p.left, p.top, p.right, p.bottom}),
              (std::vector<int>{c.padding.left, c.padding.top, c.padding.right, c.padding.bottom}));
  }
  CRichEditUI edit;
  edit.SetAttribute(L"maxchar", L"0");
  EXPECT_EQ(edit.GetLimitText(), 0);
  edit.SetAttribute(L"textcolor", L"  #FF112233");
  EXPECT_EQ(edit.GetTextColor(), 0xFF112233u);
  edit.SetAttribute(L"tipvaluealign", L"center right");
  EXPECT_EQ(edit.GetTipValueAlign(), os::DT_SINGLELINE | os::DT_RIGHT);
  EXPECT_EQ(edit.GetInterface(L"RichEdit"), &edit);
  EXPECT_EQ(edit.GetInterface(L"richedit"), nullptr);
  EXPECT_STREQ(edit.GetClass(), L"RichEditUI");
}

TEST_F(RichEditTest, HostsLoadNoLibrary) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(OpenEdit()->GetTxtWinHost(), nullptr);
  EXPECT_EQ(os::GetModuleHandleW(L"Msftedit.dll"), nullptr);
}

}  // namespace
