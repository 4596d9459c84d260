// The built-in "Edit" class driven through real input and messages, read
// back through its notifications, its messages, the machine's clipboard and
// the headless back end's pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/gui/controls/edit_defs.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/fonts.h"
#include "os/shell/clipboard.h"
#include "tests/os/gui/gui_fixture.h"

namespace {

using namespace os;

// The parent's screen rectangle is 300x60. The edit sits at (10, 10) in its client area and is 24
// high. EditPixels and the mouse test derive their coordinates from these values.
constexpr RECT kParentRect{100, 100, 400, 160};
constexpr int kEditX = 10, kEditY = 10, kEditH = 24;

class EditTest : public gui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NE(LoadLibraryW(L"User32.dll"), nullptr);  // window DCs and the built-in classes
    LOGFONTW lf{};
    // A negative height asks for a character height of 16 units rather than a cell height.
    lf.lfHeight = -16;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(lf.lfFaceName, L"Microsoft YaHei");
    font_ = CreateFontIndirectW(&lf);
    // The handler answers only messages sent to the parent. A WM_COMMAND from the edit appends
    // "update", "change" or "other" to codes_ and then calls on_command_. A colour request records
    // the message, sets the text colour when one is given, and answers answer_brush_, which is
    // null until a test sets it.
    On([this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      if (hwnd != parent_) return std::nullopt;
      if (msg == WM_COMMAND && reinterpret_cast<HWND>(lp) == edit_) {
        codes_.push_back(HIWORD(wp) == EN_CHANGE ? "change" : HIWORD(wp) == EN_UPDATE ? "update" : "other");
        if (on_command_) on_command_(HIWORD(wp));
        return 0;
      }
      if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
        colour_requests_.push_back(msg);
        if (text_colour_) SetTextColor(reinterpret_cast<HDC>(wp), *text_colour_);
        return reinterpret_cast<LRESULT>(answer_brush_);
      }
      return std::nullopt;
    });
    // The parent is created after the handler is in place, so it sees every message from its own
    // creation onward.
    parent_ = Make(WS_POPUP | WS_VISIBLE, kParentRect);
  }
  void TearDown() override {
    // The base TearDown destroys the windows first, so no edit still uses the font or a brush when
    // they are deleted.
    GuiTest::TearDown();
    DeleteObject(font_);
    for (HBRUSH b : brushes_) DeleteObject(b);
  }

  HWND MakeEdit(DWORD style, const wchar_t* text = L"", int width = 200) {
    // Replaces edit_ with a new child that has id 7. Setting the font and pumping means creation's
    // notifications and the first paint are finished before the test inspects anything.
    edit_ = CreateWindowExW(0, L"Edit", text, WS_CHILD | WS_VISIBLE | style, kEditX, kEditY, width, kEditH, parent_,
                            reinterpret_cast<HMENU>(std::uintptr_t{7}), gui_test::kInstance, nullptr);
    EXPECT_NE(edit_, nullptr);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    driver_.PumpUntilIdle();
    return edit_;
  }
  // Each brush is kept in brushes_ so TearDown can delete it.
  HBRUSH Brush(COLORREF c) { return brushes_.emplace_back(CreateSolidBrush(c)); }

  void Type(const std::wstring& s) {
    // Each character is sent as separate character input, with a single pump after the whole
    // string.
    for (wchar_t c : s) driver_.Char(c);
    driver_.PumpUntilIdle();
  }
  void Key(int vk) {
    driver_.Key(vk);
    driver_.PumpUntilIdle();
  }
  void Ctrl(int letter) {
    // Holds Control down around one key press, as a user does for Ctrl+C, Ctrl+X, Ctrl+V or
    // Ctrl+A.
    driver_.KeyDown(VK_CONTROL);
    driver_.Key(letter);
    driver_.KeyUp(VK_CONTROL);
    driver_.PumpUntilIdle();
  }
  void Shift(int vk) {
    driver_.KeyDown(VK_SHIFT);
    driver_.Key(vk);
    driver_.KeyUp(VK_SHIFT);
    driver_.PumpUntilIdle();
  }
  std::wstring Text() {
    // The buffer holds the length plus a terminator; the result is taken up to the first null.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(GetWindowTextLengthW(edit_)) + 1);
    GetWindowTextW(edit_, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
  }
  std::pair<DWORD, DWORD> Sel() {
    DWORD s = 0, e = 0;
    // EM_GETSEL writes the start and end through the two pointers.
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    return {s, e};
  }
  void SetSel(long s, long e) { SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(s), e); }
  static void PutClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The text is converted to UTF-16LE bytes and copied into a moveable global block.
    // SetClipboardData must hand back that same handle.
    const std::string bytes = WideToUtf16le(text, true);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, mem), mem);
    CloseClipboard();
  }
  static std::wstring Clipboard() {
    const auto bytes = ReadClipboardBytes(CF_UNICODETEXT);
    if (!bytes) return L"<none>";
    std::wstring text = Utf16leToWide(bytes->data(), bytes->size());
    return text.substr(0, text.find(L'\0'));
  }

  // The edit's pixels (RGB) as the screen shows them, rows top first.
  std::vector<std::uint32_t> EditPixels(int width = 200) {
    // Pumps first so pending repaints land. It reads the parent's presented image because the
    // child is drawn into it.
    driver_.PumpUntilIdle();
    const auto* p = driver_.backend().Presented(parent_);
    EXPECT_NE(p, nullptr);
    std::vector<std::uint32_t> out;
    if (!p) return out;
    for (int y = kEditY; y < kEditY + kEditH; ++y)
      for (int x = kEditX; x < kEditX + width; ++x) {
        std::uint32_t v;
        // For edit pixel (10, 10) in the 300-wide parent, the offset is (10 * 300 + 10) * 4 =
        // 12040. Masking off the top byte leaves 0x00RRGGBB.
        std::memcpy(&v, &p->pixels[(static_cast<std::size_t>(y) * p->width + x) * 4], 4);
        out.push_back(v & 0xFFFFFF);
      }
    return out;
  }
  // First and one past the last column of the edit that has a pixel other
  // than the background.
  std::pair<int, int> InkColumns(std::uint32_t background = 0xFFFFFF, int width = 200) {
    const auto px = EditPixels(width);
    // When there is no ink the result is {width, 0}, so first is not less than end; the alignment
    // test's ASSERT_LT catches this case.
    int first = width, last = -1;
    for (std::size_t i = 0; i < px.size(); ++i) {
      if (px[i] == background) continue;
      const int x = static_cast<int>(i % static_cast<std::size_t>(width));
      first = std::min(first, x);
      last = std::max(last, x);
    }
    return {first, last + 1};
  }

  HFONT font_ = nullptr;
  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
  std::vector<std::string> codes_;
  std::vector<UINT> colour_requests_;
  std::function<void(WORD)> on_command_;
  HBRUSH answer_brush_ = nullptr;
  std::optional<COLORREF> text_colour_;
  std::vector<HBRUSH> brushes_;
};

TEST_F(EditTest, EveryChangeSendsUpdateThenChangeOnceAndNoChangeSendsNothing) {
  // Typing "ab" and then Backspace makes three edits. Each sends EN_UPDATE and then EN_CHANGE,
  // which gives six codes.
  MakeEdit(ES_AUTOHSCROLL);
  SetFocus(edit_);
  Type(L"ab");
  Key(VK_BACK);
  EXPECT_EQ(Text(), L"a");
  EXPECT_EQ(codes_, (std::vector<std::string>{"update", "change", "update", "change", "update", "change"}));
  codes_.clear();
  Type(L"\r\t\x1B");  // Return, Tab and Escape insert nothing
  Key(VK_DELETE);     // at the end
  Key(VK_HOME);
  Key(VK_BACK);  // at the start
  EXPECT_EQ(Text(), L"a");
  EXPECT_TRUE(codes_.empty());
  // Delete at the start of "a" removes it, so exactly one update/change pair follows.
  Key(VK_DELETE);
  EXPECT_EQ(Text(), L"");
  EXPECT_EQ(codes_.size(), 2u);
}

TEST_F(EditTest, SetTextNotifiesOnceClearsTheModifyFlagAndPutsTheCaretFirst) {
  MakeEdit(ES_AUTOHSCROLL, L"start");
  EXPECT_EQ(Text(), L"start");
  SetFocus(edit_);
  SetWindowTextW(edit_, L"hello");
  EXPECT_EQ(codes_, (std::vector<std::string>{"update", "change"}));
  EXPECT_EQ(SendMessageW(edit_, EM_GETMODIFY, 0, 0), 0);
  EXPECT_EQ(Sel(), std::make_pair(DWORD{0}, DWORD{0}));
  // SetWindowTextW left the caret at 0, so "x" lands before "hello". Typing sets the modify flag
  // again.
  Type(L"x");
  EXPECT_EQ(Text(), L"xhello");
  EXPECT_EQ(SendMessageW(edit_, EM_GETMODIFY, 0, 0), 1);
  SendMessageW(edit_, EM_SETMODIFY, 0, 0);
  EXPECT_EQ(SendMessageW(edit_, EM_GETMODIFY, 0, 0), 0);
}

TEST_F(EditTest, LimitCutsTypingAndPastingButNotSetText) {
  MakeEdit(ES_AUTOHSCROLL);
  SendMessageW(edit_, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageW(edit_, EM_GETLIMITTEXT, 0, 0), 3);
  SetFocus(edit_);
  Type(L"abcd");
  EXPECT_EQ(Text(), L"abc");
  EXPECT_EQ(codes_.size(), 6u);  // three changes, the fourth key none
  codes_.clear();
  PutClipboard(L"xyz");
  // With text "abc", removing selection 1..2 leaves two characters and room for one. Only the "x"
  // of "xyz" goes in, giving "axc" and one update/change pair.
  SetSel(1, 2);
  Ctrl('V');
  EXPECT_EQ(Text(), L"axc");
  EXPECT_EQ(codes_.size(), 2u);
  // SetWindowTextW is not bound by the limit.
  SetWindowTextW(edit_, L"123456");
  EXPECT_EQ(Text(), L"123456");
}

TEST_F(EditTest, NumberStyleTakesOnlyDigitsTypedOrPasted) {
  MakeEdit(ES_AUTOHSCROLL);
  // ES_NUMBER is switched on after creation through the style bits, and input still honours it.
  SetWindowLongW(edit_, GWL_STYLE, GetWindowLongW(edit_, GWL_STYLE) | static_cast<LONG>(ES_NUMBER));
  SetFocus(edit_);
  // The "a" is dropped, so two edits send four codes.
  Type(L"1a2");
  EXPECT_EQ(Text(), L"12");
  EXPECT_EQ(codes_.size(), 4u);
  codes_.clear();
  // A paste that contains any non-digit is refused as a whole: the text is unchanged and no
  // notification is sent.
  PutClipboard(L"3x");
  Ctrl('V');
  EXPECT_EQ(Text(), L"12");
  EXPECT_TRUE(codes_.empty());
  PutClipboard(L"34\r\nzz");  // a paste ends at its first line break
  Ctrl('V');
  EXPECT_EQ(Text(), L"1234");
}

TEST_F(EditTest, SelectionKeysAndTheClipboard) {
  MakeEdit(ES_AUTOHSCROLL, L"hello world");
  SetFocus(edit_);
  SetSel(0, 5);
  Ctrl('C');
  EXPECT_EQ(Clipboard(), L"hello");
  Ctrl('X');
  EXPECT_EQ(Text(), L" world");
  // The cut left " world". End followed by a paste appends, giving " worldhello", 11 characters.
  Key(VK_END);
  Ctrl('V');
  EXPECT_EQ(Text(), L" worldhello");
  // Shift+Home from caret 11 selects back to 0.
  Shift(VK_HOME);
  EXPECT_EQ(Sel(), std::make_pair(DWORD{0}, DWORD{11}));
  Key(VK_RIGHT);  // drops the selection at its end
  Shift(VK_LEFT);
  Shift(VK_LEFT);
  EXPECT_EQ(Sel(), std::make_pair(DWORD{9}, DWORD{11}));
  SetSel(-1, 0);  // deselects, the caret stays
  EXPECT_EQ(Sel(), std::make_pair(DWORD{9}, DWORD{9}));
  SetSel(3, -1);
  EXPECT_EQ(Sel(), std::make_pair(DWORD{3}, DWORD{11}));
  Ctrl('A');
  EXPECT_EQ(Sel(), std::make_pair(DWORD{0}, DWORD{11}));

  // Read-only: copying works, nothing changes the text.
  SendMessageW(edit_, EM_SETREADONLY, 1, 0);
  EXPECT_TRUE(GetWindowLongW(edit_, GWL_STYLE) & ES_READONLY);
  codes_.clear();
  Ctrl('C');
  // Ctrl+A selected all 11 characters earlier, so copying from the read-only edit puts the whole
  // text on the clipboard.
  EXPECT_EQ(Clipboard(), L" worldhello");
  Ctrl('X');
  Ctrl('V');
  Type(L"z");
  Key(VK_DELETE);
  EXPECT_EQ(Text(), L" worldhello");
  EXPECT_TRUE(codes_.empty());

  // A password field gives nothing away.
  SendMessageW(edit_, EM_SETREADONLY, 0, 0);
  SendMessageW(edit_, EM_SETPASSWORDCHAR, L'*', 0);
  EXPECT_EQ(SendMessageW(edit_, EM_GETPASSWORDCHAR, 0, 0), L'*');
  PutClipboard(L"kept");
  // With the password character set, copy and cut both leave "kept" on the clipboard, and the cut
  // removes no text.
  Ctrl('A');
  Ctrl('C');
  Ctrl('X');
  EXPECT_EQ(Clipboard(), L"kept");
  EXPECT_EQ(Text(), L" worldhello");
}

TEST_F(EditTest, MouseSetsTheFocusTheCaretAndTheSelection) {
  MakeEdit(ES_AUTOHSCROLL, L"abc def");
  // y is 8 pixels into the edit and `left` is its left edge, both in screen coordinates.
  const int y = kParentRect.top + kEditY + 8;
  const int left = kParentRect.left + kEditX;
  driver_.Click(left + 1, y);
  driver_.PumpUntilIdle();
  EXPECT_EQ(driver_.focus(), edit_);
  EXPECT_EQ(Sel(), std::make_pair(DWORD{0}, DWORD{0}));
  // A drag to the far right selects everything; a double click a word.
  driver_.Advance(1000);  // not a double click
  driver_.MouseDown(left + 1, y);
  // Dragging past the end of "abc def" to column 190 selects all 7 characters.
  driver_.MouseMove(left + 190, y);
  driver_.MouseUp(left + 190, y);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Sel(), std::make_pair(DWORD{0}, DWORD{7}));
  driver_.Advance(1000);
  // The position of "def" comes from the painted ink rather than assumed glyph widths. 5/6 of the
  // way across "abc def" falls inside its last three characters, which span about 4/7 to 7/7 of
  // the ink.
  const auto [ink_left, ink_right] = InkColumns();
  const int on_def = left + ink_left + (ink_right - ink_left) * 5 / 6;
  // Two clicks at one point with no time advanced between them form a double click, which selects
  // the word 4..7; typing X then replaces it.
  driver_.Click(on_def, y);
  driver_.Click(on_def, y);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Sel(), std::make_pair(DWORD{4}, DWORD{7}));
  Type(L"X");
  EXPECT_EQ(Text(), L"abc X");
}

TEST_F(EditTest, PasswordStyleShowsOnePasswordCharacterPerCharacter) {
  MakeEdit(ES_AUTOHSCROLL);
  // For each password character, the pixels of hidden "abc" must equal those of the literal
  // password characters shown plainly, and must differ from a plain "abc". InvalidateRect forces
  // each repaint, and EditPixels pumps it.
  for (const wchar_t pw : {L'*', L'#'}) {
    SCOPED_TRACE(static_cast<char>(pw));
    SendMessageW(edit_, EM_SETPASSWORDCHAR, pw, 0);
    SetWindowTextW(edit_, L"abc");
    InvalidateRect(edit_, nullptr, FALSE);
    const auto hidden = EditPixels();
    SendMessageW(edit_, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(SendMessageW(edit_, EM_GETPASSWORDCHAR, 0, 0), 0);
    SetWindowTextW(edit_, std::wstring(3, pw).c_str());
    InvalidateRect(edit_, nullptr, FALSE);
    EXPECT_EQ(EditPixels(), hidden);
    SetWindowTextW(edit_, L"abc");
    InvalidateRect(edit_, nullptr, FALSE);
    EXPECT_NE(EditPixels(), hidden);
  }
}

TEST_F(EditTest, AlignmentStylesPlaceTheText) {
  struct Case {
    DWORD style;
    const char* name;
  };
  // Each case creates a fresh edit and destroys it at the end, so the cases never overlap in the
  // parent's image.
  for (const Case c : {Case{ES_LEFT, "left"}, Case{ES_CENTER, "center"}, Case{ES_RIGHT, "right"}}) {
    SCOPED_TRACE(c.name);
    MakeEdit(ES_AUTOHSCROLL | c.style, L"mmmm");
    const auto [first, end] = InkColumns();
    ASSERT_LT(first, end);
    // In the 200-wide edit, left-aligned ink starts within 4 columns and right-aligned ink ends
    // past 196. Centred ink leaves gaps on both sides that differ by at most 3.
    if (c.style == ES_LEFT) {
      EXPECT_LT(first, 4);
    } else if (c.style == ES_RIGHT) {
      EXPECT_GT(end, 196);
    } else {
      EXPECT_NEAR(first, 200 - end, 3);
    }
    DestroyWindow(edit_);
  }
  // Margins move the text in and clip what is longer.
  MakeEdit(ES_AUTOHSCROLL, L"mmmm");
  // MAKELPARAM puts 20 in the low word, the left margin, and 30 in the high word, the right
  // margin. Text then starts at column 20 to 23, and long text is clipped so its ink ends by 170,
  // which is 200 - 30.
  SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(20, 30));
  auto [first, end] = InkColumns();
  EXPECT_GE(first, 20);
  EXPECT_LT(first, 24);
  SetWindowTextW(edit_, std::wstring(40, L'm').c_str());
  std::tie(first, end) = InkColumns();
  EXPECT_GE(first, 20);
  EXPECT_LE(end, 170);
}

TEST_F(EditTest, ColourRequestsGiveTheBrushAndTheTextColour) {
  // The parent answers with a red background brush and blue text.
  answer_brush_ = Brush(RGB(0xFF, 0, 0));
  text_colour_ = RGB(0, 0, 0xFF);
  MakeEdit(ES_AUTOHSCROLL, L"W");
  ASSERT_FALSE(colour_requests_.empty());
  EXPECT_EQ(colour_requests_.back(), WM_CTLCOLOREDIT);
  auto px = EditPixels();
  EXPECT_EQ(px.back(), 0xFF0000u);  // red background (0x00RRGGBB)
  bool blue_ink = false;
  // In 0x00RRGGBB form, a pixel counts as blue ink when its low byte is above 0x80 and its red
  // byte is below 0x80.
  for (auto v : px) blue_ink |= (v & 0xFF) > 0x80 && ((v >> 16) & 0xFF) < 0x80;
  EXPECT_TRUE(blue_ink);

  // The answer switches to green before the edit becomes read-only. A read-only edit, and then a
  // disabled one, asks with WM_CTLCOLORSTATIC, and the repaint shows green.
  answer_brush_ = Brush(RGB(0, 0xFF, 0));
  SendMessageW(edit_, EM_SETREADONLY, 1, 0);
  EXPECT_EQ(EditPixels().back(), 0x00FF00u);
  EXPECT_EQ(colour_requests_.back(), WM_CTLCOLORSTATIC);
  SendMessageW(edit_, EM_SETREADONLY, 0, 0);
  EnableWindow(edit_, FALSE);
  EXPECT_EQ(EditPixels().back(), 0x00FF00u);
  EXPECT_EQ(colour_requests_.back(), WM_CTLCOLORSTATIC);

  answer_brush_ = nullptr;  // no answer: white
  EnableWindow(edit_, TRUE);
  EXPECT_EQ(EditPixels().back(), 0xFFFFFFu);
}

TEST_F(EditTest, WithoutAutoScrollTextStopsAtTheWidthWithItTheCaretStaysInView) {
  // Width 60 without ES_AUTOHSCROLL: typing stops once the text fills the width, so some but not
  // all 30 W's are kept.
  MakeEdit(0, L"", 60);
  SetFocus(edit_);
  Type(std::wstring(30, L'W'));
  const std::size_t kept = Text().size();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 30u);
  DestroyWindow(edit_);

  // With ES_AUTOHSCROLL all 30 W's are kept. The view scrolls so the end of the text sits at the
  // right edge, and Home scrolls back to the start.
  MakeEdit(ES_AUTOHSCROLL, L"", 60);
  SetFocus(edit_);
  Type(std::wstring(30, L'W'));
  EXPECT_EQ(Text().size(), 30u);
  auto [first, end] = InkColumns(0xFFFFFF, 60);
  EXPECT_GE(end, 55);  // the end of the text (and the caret) at the right edge
  Key(VK_HOME);
  std::tie(first, end) = InkColumns(0xFFFFFF, 60);
  EXPECT_LT(first, 3);
}

TEST_F(EditTest, AParentThatDestroysTheEditWhileNotifiedIsSafe) {
  MakeEdit(ES_AUTOHSCROLL);
  SetFocus(edit_);
  // Destroys the edit on EN_UPDATE. The edit must then stop before EN_CHANGE, so codes_ holds only
  // "update".
  on_command_ = [this](WORD code) {
    if (code == EN_UPDATE) DestroyWindow(edit_);
  };
  Type(L"a");
  EXPECT_FALSE(IsWindow(edit_));
  EXPECT_EQ(codes_, std::vector<std::string>{"update"});
}

}  // namespace
