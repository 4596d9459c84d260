// The control base: its attribute vocabulary, attribute lists, geometry,
// events and the paint sequence through real pixels.
#include "ui/core/control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/os/gui/support/pixel_test.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/core/paint_manager.h"

namespace {

using DuiLib::CControlUI;
using DuiLib::CPaintManagerUI;
using gui_test::Dib;
using gui_test::Hex;

// A control that logs its paint steps and the events reaching DoEvent.
class LoggingControl : public CControlUI {
 public:
  // Each paint override records its step name and then runs the base step. The log therefore shows
  // which steps ran and in what order, while the pixels are still drawn.
  void PaintBkColor(os::HDC dc) override {
    Log("bkcolor");
    CControlUI::PaintBkColor(dc);
  }
  void PaintBkImage(os::HDC dc) override {
    Log("bkimage");
    CControlUI::PaintBkImage(dc);
  }
  void PaintStatusImage(os::HDC dc) override {
    Log("statusimage");
    CControlUI::PaintStatusImage(dc);
  }
  void PaintForeColor(os::HDC dc) override {
    Log("forecolor");
    CControlUI::PaintForeColor(dc);
  }
  void PaintForeImage(os::HDC dc) override {
    Log("foreimage");
    CControlUI::PaintForeImage(dc);
  }
  void PaintText(os::HDC dc) override {
    Log("text");
    CControlUI::PaintText(dc);
  }
  void PaintBorder(os::HDC dc) override {
    Log("border");
    CControlUI::PaintBorder(dc);
  }
  // Records the numeric event type before the base handling. The parent in the events test reads
  // these numbers to see which of the child's events were handed up to it.
  void DoEvent(DuiLib::UiEvent& event) override {
    log.push_back("event " + std::to_string(event.Type));
    CControlUI::DoEvent(event);
  }
  std::vector<std::string> log;

 private:
  void Log(const char* step) { log.emplace_back(step); }
};

// A value in a heap block of exactly its length, so that reading past the
// terminator is caught by the address sanitizer.
std::unique_ptr<wchar_t[]> Exact(const wchar_t* text) {
  // Copying n + 1 characters makes the terminator the last element of the allocation, so a parser
  // that reads even one character further leaves the block.
  const std::size_t n = std::wcslen(text);
  auto block = std::make_unique<wchar_t[]>(n + 1);
  std::wmemcpy(block.get(), text, n + 1);
  return block;
}

// A pos value is left,top,right,bottom. For 558,2,630,30 the expected size is 630-558 = 72 by 30-2
// = 28 at (558,2). With a negative left, as in -10,5,90,25, the expected X is the right value 90
// while the width still spans 100. A negative top likewise gives Y the bottom value -5. In "5,6,"
// the missing right and bottom read as 0, and the expected size is 5 by 6.
TEST(ControlAttributeTest, PositionAndSizeForms) {
  const struct {
    const wchar_t* value;
    os::SIZE xy;
    int width, height;
  } cases[] = {
      {L"558,2,630,30", {558, 2}, 72, 28},
      {L"-10,5,90,25", {90, 5}, 100, 20},
      {L"0,0,0,0", {0, 0}, 0, 0},
      {L"10,-20,30,-5", {10, -5}, 20, 15},
      // Short values: the missing numbers are 0 and nothing is read past the end.
      {L"5", {5, 0}, 5, 0},
      {L"5,6,", {5, 6}, 5, 6},
      {L"", {0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    CControlUI control;
    control.SetAttribute(L"pos", Exact(c.value).get());
    EXPECT_EQ(control.GetFixedXY().cx, c.xy.cx) << c.value;
    EXPECT_EQ(control.GetFixedXY().cy, c.xy.cy) << c.value;
    EXPECT_EQ(control.GetFixedWidth(), c.width) << c.value;
    EXPECT_EQ(control.GetFixedHeight(), c.height) << c.value;
  }
}

// Each value sits in an exact block, so looking for a third or fourth number in "1,2" or "0.5,"
// would run past its text. The missing sides must come back as 0. A second float assignment
// replaces all four percentages.
TEST(ControlAttributeTest, ShortListValuesStayInsideTheirText) {
  CControlUI control;
  control.SetAttribute(L"padding", Exact(L"1,2").get());
  EXPECT_EQ(control.GetPadding().left, 1);
  EXPECT_EQ(control.GetPadding().top, 2);
  EXPECT_EQ(control.GetPadding().right, 0);
  EXPECT_EQ(control.GetPadding().bottom, 0);
  control.SetAttribute(L"bordersize", Exact(L"1,").get());
  EXPECT_EQ(control.GetBorderRectSize().left, 1);
  EXPECT_EQ(control.GetBorderRectSize().bottom, 0);
  control.SetAttribute(L"borderround", Exact(L"7").get());
  EXPECT_EQ(control.GetBorderRound().cx, 7);
  EXPECT_EQ(control.GetBorderRound().cy, 0);
  control.SetAttribute(L"float", Exact(L"0.5,").get());
  EXPECT_TRUE(control.IsFloat());
  EXPECT_DOUBLE_EQ(control.GetFloatPercent().left, 0.5);
  EXPECT_DOUBLE_EQ(control.GetFloatPercent().bottom, 0);
  control.SetAttribute(L"float", Exact(L"0.1,0.2,0.3,0.4").get());
  EXPECT_DOUBLE_EQ(control.GetFloatPercent().top, 0.2);
  EXPECT_DOUBLE_EQ(control.GetFloatPercent().bottom, 0.4);
}

// A blank or tab and a '#' before the digits are accepted for the background and fore colours, and
// attribute names ignore case. bkcolor1 sets the same colour that GetBkColor returns. A six-digit
// value gives alpha 0, so #0080ff becomes 0x000080FF. bordercolor and focusbordercolor with a
// leading blank leave the colour at 0.
TEST(ControlAttributeTest, ColoursFlagsAndWords) {
  const struct {
    const wchar_t* name;
    const wchar_t* value;
    std::uint32_t (CControlUI::*get)() const;
    std::uint32_t expected;
  } colours[] = {
      {L"bkcolor", L" #ff0080ff", &CControlUI::GetBkColor, 0xFF0080FF},
      {L"bkcolor1", L"ff0080ff", &CControlUI::GetBkColor, 0xFF0080FF},
      {L"BKCOLOR2", L"#0080ff", &CControlUI::GetBkColor2, 0x000080FF},
      {L"bkcolor3", L"\t#80000000", &CControlUI::GetBkColor3, 0x80000000},
      {L"forecolor", L"#FF112233", &CControlUI::GetForeColor, 0xFF112233},
      {L"bordercolor", L" #ff0080ff", &CControlUI::GetBorderColor, 0},  // blanks are not skipped here
      {L"bordercolor", L"#ff0080ff", &CControlUI::GetBorderColor, 0xFF0080FF},
      {L"focusbordercolor", L" #ff0080ff", &CControlUI::GetFocusBorderColor, 0},
      {L"focusbordercolor", L"#ff102030", &CControlUI::GetFocusBorderColor, 0xFF102030},
  };
  for (const auto& c : colours) {
    CControlUI control;
    control.SetAttribute(c.name, c.value);
    EXPECT_EQ(Hex((control.*c.get)()), Hex(c.expected)) << c.name << "=" << c.value;
  }

  // Each case can apply a starting floatalign first and then the words. The bits are the value
  // expected after both, which checks whether a later word keeps or clears bits set earlier. For
  // example, "right" then "center" gives 1, the same as "null center" alone. "middle" is not a
  // known word and gives 0.
  const struct {
    const wchar_t* start;  // applied first, "" for none
    const wchar_t* words;
    std::uint32_t bits;
  } aligns[] = {
      {L"", L"right,bottom", 10},  {L"", L"null center", 1},       {L"right,bottom", L"left", 8},
      {L"", L"center vcenter", 5}, {L"center,vcenter", L"top", 1}, {L"", L"middle", 0},
      {L"right", L"center", 1},    {L"bottom", L"vcenter", 4},
  };
  for (const auto& a : aligns) {
    CControlUI control;
    // An empty start is skipped, so the words are then the only assignment.
    if (*a.start) control.SetAttribute(L"floatalign", a.start);
    control.SetAttribute(L"floatalign", a.words);
    EXPECT_EQ(control.GetFloatAlign(), a.bits) << a.start << " then " << a.words;
  }

  // Cursor words are matched without regard to case, as HAND shows. An unknown word such as
  // "pointer" leaves the cursor at 0.
  const struct {
    const wchar_t* word;
    os::WORD id;
  } cursors[] = {{L"arrow", 32512},  {L"ibeam", 32513}, {L"HAND", 32649}, {L"sizewe", 32644},
                 {L"sizens", 32645}, {L"no", 32648},    {L"pointer", 0}};
  for (const auto& c : cursors) {
    CControlUI control;
    control.SetAttribute(L"cursor", c.word);
    EXPECT_EQ(control.GetCursor(), c.id) << c.word;
  }

  // "TRUE" counts as true but "yes" does not. The shortcut takes the first character of its value.
  // "<n>" in a tooltip becomes CR LF. "12px" is read as 12. An unknown name such as "mystery" is
  // kept as a custom attribute.
  CControlUI control;
  control.SetAttribute(L"visible", L"TRUE");
  control.SetAttribute(L"enabled", L"yes");  // only "true" is true
  control.SetAttribute(L"mouse", L"false");
  control.SetAttribute(L"shortcut", L"nope");
  control.SetAttribute(L"menu", L"true");
  control.SetAttribute(L"tooltip", L"one<n>two");
  control.SetAttribute(L"width", L"-4");  // negative sizes are ignored
  control.SetAttribute(L"height", L"12px");
  control.SetAttribute(L"mystery", L"42");
  EXPECT_TRUE(control.IsVisible());
  EXPECT_FALSE(control.IsEnabled());
  EXPECT_FALSE(control.IsMouseEnabled());
  EXPECT_EQ(control.GetShortcut(), L'n');
  EXPECT_TRUE(control.IsContextMenuUsed());
  EXPECT_EQ(control.GetToolTip(), L"one\r\ntwo");
  EXPECT_EQ(control.GetFixedWidth(), 0);
  EXPECT_EQ(control.GetFixedHeight(), 12);
  ASSERT_NE(control.GetCustomAttribute(L"mystery"), nullptr);
  EXPECT_EQ(*control.GetCustomAttribute(L"mystery"), L"42");
}

// A single bordersize value sets the uniform width and clears the per-side widths. Four values set
// only the per-side widths, and topbordersize sets one side alone.
TEST(ControlAttributeTest, BorderSizeForms) {
  CControlUI control;
  control.SetAttribute(L"bordersize", L"2");
  EXPECT_EQ(control.GetBorderSize(), 2);
  control.SetAttribute(L"bordersize", L"1,0,1,0");
  EXPECT_EQ(control.GetBorderSize(), 2);  // the uniform width is untouched
  const os::RECT sides = control.GetBorderRectSize();
  EXPECT_EQ(sides.left, 1);
  EXPECT_EQ(sides.top, 0);
  EXPECT_EQ(sides.right, 1);
  EXPECT_EQ(sides.bottom, 0);
  control.SetAttribute(L"bordersize", L"3");  // one value clears the per-side widths
  EXPECT_EQ(control.GetBorderSize(), 3);
  EXPECT_EQ(control.GetBorderRectSize().left, 0);
  control.SetAttribute(L"topbordersize", L"4");
  EXPECT_EQ(control.GetBorderRectSize().top, 4);
}

// The x right after the closing quote of the text value stops the parse, so the tooltip after it
// is never applied. Items may be separated by a comma, CR LF or tab, and &quot; counts as a quote.
// An item without a closing quote is dropped. A blank before '=' becomes part of the name, so
// "name " lands as a custom attribute and the real name stays empty.
TEST(ControlAttributeTest, AttributeListsStopAtTheFirstMalformedItem) {
  CControlUI control;
  control.ApplyAttributeList(L"  name=\"a\" text=\"b\"x tooltip=\"c\"");
  EXPECT_EQ(control.GetName(), L"a");
  EXPECT_EQ(control.GetText(), L"b");
  EXPECT_EQ(control.GetToolTip(), L"");

  CControlUI other;
  other.ApplyAttributeList(L"text=&quot;q&quot;,\r\nuserdata=\"u\"\ttooltip=\"t");
  EXPECT_EQ(other.GetText(), L"q");
  EXPECT_EQ(other.GetUserData(), L"u");
  EXPECT_EQ(other.GetToolTip(), L"");        // no closing quote
  other.ApplyAttributeList(L"name =\"n\"");  // the blank belongs to the name
  EXPECT_EQ(other.GetName(), L"");
  EXPECT_NE(other.GetCustomAttribute(L"name "), nullptr);
}

// Without a manager, "style" is just a custom attribute. With one, the style's attribute list is
// applied. The loop style names itself, and ping and pong name each other, yet the test expects
// the pass to end with loop's colour, ping's text and pong's tooltip. An unknown style name is
// kept as a custom attribute.
TEST(ControlAttributeTest, StylesApplyAndSelfNamingStylesEnd) {
  CPaintManagerUI pm;
  pm.AddStyle(L"blue", L"bkcolor=\"#ff0000ff\" name=\"styled\"");
  pm.AddStyle(L"loop", L"style=\"loop\" bkcolor=\"#ff00ff00\"");
  pm.AddStyle(L"ping", L"style=\"pong\" text=\"ping\"");
  pm.AddStyle(L"pong", L"style=\"ping\" tooltip=\"pong\"");
  pm.AddStyle(L"self", L"self");

  CControlUI unmanaged;
  unmanaged.SetAttribute(L"style", L"blue");  // no manager: kept as a custom attribute
  EXPECT_EQ(unmanaged.GetBkColor(), 0u);
  EXPECT_NE(unmanaged.GetCustomAttribute(L"style"), nullptr);

  CControlUI control;
  control.SetManager(&pm, nullptr, false);
  control.SetAttribute(L"style", L"blue");
  EXPECT_EQ(Hex(control.GetBkColor()), "FF0000FF");
  EXPECT_EQ(control.GetName(), L"styled");
  control.SetAttribute(L"style", L"loop");
  EXPECT_EQ(Hex(control.GetBkColor()), "FF00FF00");
  control.SetAttribute(L"style", L"ping");
  EXPECT_EQ(control.GetText(), L"ping");
  EXPECT_EQ(control.GetToolTip(), L"pong");
  // "self" has no '=' and only has to return without changing anything the test checks.
  control.ApplyAttributeList(L"self");
  control.SetAttribute(L"style", L"nosuch");
  EXPECT_NE(control.GetCustomAttribute(L"style"), nullptr);
  control.SetManager(nullptr, nullptr, false);
}

TEST(ControlTest, TextVisibilityAndFocus) {
  CPaintManagerUI pm;
  CControlUI control;
  control.SetManager(&pm, nullptr, false);
  // The escape {\n} inside the text becomes a real newline.
  control.SetText(L"a{\\n}b");
  EXPECT_EQ(control.GetText(), L"a\nb");

  pm.SetFocus(&control);
  EXPECT_EQ(pm.GetFocus(), &control);
  EXPECT_TRUE(control.IsFocused());
  // Hiding the focused control takes the manager's focus away from it.
  control.SetVisible(false);
  EXPECT_EQ(pm.GetFocus(), nullptr);
  EXPECT_FALSE(control.IsFocused());
  control.SetVisible(true);
  control.SetEnabled(false);
  pm.SetFocus(&control);  // a disabled control never takes the focus
  EXPECT_EQ(pm.GetFocus(), nullptr);
  control.SetManager(nullptr, nullptr, false);
}

TEST(ControlTest, SetPosNormalisesAndFiresOnSizeOnce) {
  CPaintManagerUI pm;
  CControlUI control;
  int sized = 0;
  // The delegate calls SetPos itself. The test expects a single OnSize call, so the nested SetPos
  // must not fire it again, and the nested rect {1,1,5,5} is the one that stays.
  control.OnSize += ui_test::FnDelegate(&sized, [&](void* param) {
    ++sized;
    static_cast<CControlUI*>(param)->SetPos({1, 1, 5, 5});
    return true;
  });
  // Without a manager, {10,10,4,2} is stored with right and bottom raised to 10, no smaller than
  // left and top. OnSize does not fire and the control stays marked as needing an update.
  control.SetPos({10, 10, 4, 2});  // no manager: stored only
  EXPECT_EQ(control.GetPos().right, 10);
  EXPECT_EQ(control.GetPos().bottom, 10);
  EXPECT_EQ(sized, 0);
  EXPECT_TRUE(control.IsUpdateNeeded());

  control.SetManager(&pm, nullptr, false);
  control.SetPos({0, 0, 20, 20});
  EXPECT_EQ(sized, 1);  // the nested SetPos does not fire again
  EXPECT_EQ(control.GetPos().right, 5);
  // SetPos through a manager clears the update flag.
  EXPECT_FALSE(control.IsUpdateNeeded());
  control.SetManager(nullptr, nullptr, false);
}

// With pos {0,0,10,10}, the point (10,5) on the right edge misses, so the hit area excludes its
// right edge. A control with the mouse flag off is not hit, and a hidden one is not found by a
// visibility search.
TEST(ControlTest, HitTestsRespectTheMouseFlag) {
  CControlUI control;
  control.SetPos({0, 0, 10, 10});
  auto any = [](CControlUI* c, void*) { return c; };
  os::POINT inside{5, 5};
  os::POINT edge{10, 5};
  EXPECT_EQ(control.FindControl(any, &inside, DuiLib::UIFIND_HITTEST), &control);
  EXPECT_EQ(control.FindControl(any, &edge, DuiLib::UIFIND_HITTEST), nullptr);  // right edge excluded
  control.SetMouseEnabled(false);
  EXPECT_EQ(control.FindControl(any, &inside, DuiLib::UIFIND_HITTEST), nullptr);
  control.SetVisible(false);
  EXPECT_EQ(control.FindControl(any, nullptr, DuiLib::UIFIND_VISIBLE), nullptr);
}

// A child that does not handle an event passes it to its parent's DoEvent. Key down and the
// context menu arrive there as types 3 and 20. Once the menu is enabled, the context menu and the
// timer go to the notifiers as "menu:child" and "timer:child" instead, and the parent's log stays
// at two.
TEST(ControlTest, EventsGoToTheParentUnlessTheControlTakesThem) {
  CPaintManagerUI pm;
  ui_test::RecordingNotifier notifier;
  pm.AddNotifier(&notifier);
  LoggingControl parent;
  CControlUI child;
  parent.SetManager(&pm, nullptr, false);
  child.SetManager(&pm, &parent, false);
  child.SetName(L"child");

  DuiLib::UiEvent key;
  key.Type = DuiLib::UIEVENT_KEYDOWN;
  child.Event(key);
  DuiLib::UiEvent menu;
  menu.Type = DuiLib::UIEVENT_CONTEXTMENU;
  child.Event(menu);  // "menu" off: passed on
  EXPECT_EQ(parent.log, (std::vector<std::string>{"event 3", "event 20"}));
  child.SetContextMenuUsed(true);
  child.Event(menu);
  DuiLib::UiEvent timer;
  timer.Type = DuiLib::UIEVENT_TIMER;
  timer.wParam = 7;
  child.Event(timer);
  EXPECT_EQ(parent.log.size(), 2u);
  EXPECT_EQ(notifier.heard, (std::vector<std::string>{"menu:child", "timer:child"}));

  // A refusing event delegate stops DoEvent.
  child.OnEvent += ui_test::FnDelegate(&child, [](void*) { return false; });
  child.Event(key);
  EXPECT_EQ(parent.log.size(), 2u);
  child.SetManager(nullptr, nullptr, false);
  parent.SetManager(nullptr, nullptr, false);
}

class ControlPaintTest : public gui_test::PixelTest {};

// The seven steps run in a fixed order. A paint rect that misses the control's pos draws nothing
// but still returns true, so the pass goes on. Passing the control itself as the stop control ends
// the pass: it returns false and draws nothing.
TEST_F(ControlPaintTest, StepsRunInOrderOnlyWhereThePassMeetsTheControl) {
  Dib dib(20, 10, true, 0xFFFFFFFF);
  Watch(dib, "steps");
  LoggingControl control;
  control.SetPos({0, 0, 20, 10});
  EXPECT_TRUE(control.Paint(dib.dc(), {0, 0, 20, 10}, nullptr));
  EXPECT_EQ(control.log, (std::vector<std::string>{"bkcolor", "bkimage", "statusimage", "forecolor", "foreimage",
                                                   "text", "border"}));
  control.log.clear();
  EXPECT_TRUE(control.Paint(dib.dc(), {30, 0, 40, 10}, nullptr));  // outside: nothing drawn
  EXPECT_TRUE(control.log.empty());
  EXPECT_FALSE(control.Paint(dib.dc(), {0, 0, 20, 10}, &control));  // the stop control ends the pass
  EXPECT_TRUE(control.log.empty());
}

// The paint rect covers only the left half. The opaque colour stays inside it, so x=15 remains
// white. The translucent colour also reaches x=15 and matches x=5, so it filled the whole pos.
TEST_F(ControlPaintTest, OpaqueBackgroundsFillThePaintRectTranslucentOnesThePos) {
  Dib opaque(20, 10, true, 0xFFFFFFFF);
  Dib translucent(20, 10, true, 0xFFFFFFFF);
  Watch(opaque, "opaque");
  Watch(translucent, "translucent");
  CControlUI a;
  a.SetPos({0, 0, 20, 10});
  a.SetBkColor(0xFF0000FF);
  a.Paint(opaque.dc(), {0, 0, 10, 10}, nullptr);
  EXPECT_EQ(Hex(opaque.At(5, 5)), "FF0000FF");
  EXPECT_EQ(Hex(opaque.At(15, 5)), "FFFFFFFF");
  CControlUI b;
  b.SetPos({0, 0, 20, 10});
  b.SetBkColor(0x800000FF);
  b.Paint(translucent.dc(), {0, 0, 10, 10}, nullptr);
  EXPECT_NE(Hex(translucent.At(15, 5)), "FFFFFFFF");
  EXPECT_EQ(translucent.At(15, 5), translucent.At(5, 5));
}

TEST_F(ControlPaintTest, ThreeColourGradientsSplitAcrossTheirDirection) {
  Dib hor(64, 8, true, 0xFF000000);
  Dib ver(8, 64, true, 0xFF000000);
  Watch(hor, "hor");
  Watch(ver, "ver");
  // The gradient word is matched without regard to case. The three colours set here are red, green
  // and blue at full alpha.
  for (auto [dib, gradient] : {std::pair{&hor, L"HOR"}, std::pair{&ver, L"vertical"}}) {
    CControlUI control;
    control.SetPos({0, 0, dib->width(), dib->height()});
    control.SetAttribute(L"gradient", gradient);
    control.SetBkColor(0xFFFF0000);
    control.SetBkColor2(0xFF00FF00);
    control.SetBkColor3(0xFF0000FF);
    control.Paint(dib->dc(), {0, 0, dib->width(), dib->height()}, nullptr);
  }
  // Horizontal: red at the left, green in the middle, blue at the right, the
  // same down every column.
  EXPECT_GT((hor.At(0, 0) >> 16) & 0xFF, 0xC0u);
  // The shifts pick the red, green and blue bytes out of the ARGB values. Each colour must pass
  // 0xC0 at the start, middle and end of its axis.
  EXPECT_GT((hor.At(32, 4) >> 8) & 0xFF, 0xC0u);
  EXPECT_GT(hor.At(63, 7) & 0xFF, 0xC0u);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(hor.At(x, 0), hor.At(x, 7)) << x;
  // Vertical: the same from top to bottom.
  EXPECT_GT((ver.At(0, 0) >> 16) & 0xFF, 0xC0u);
  EXPECT_GT((ver.At(4, 32) >> 8) & 0xFF, 0xC0u);
  EXPECT_GT(ver.At(7, 63) & 0xFF, 0xC0u);
  for (int y = 0; y < 64; ++y) EXPECT_EQ(ver.At(0, y), ver.At(7, y)) << y;
}

// Each case paints a 40x20 control on white and samples its four edges, centre and top-left
// corner. "sides" draws only the left and right, yet the corner pixel belongs to the left side and
// is red. The focus colour is used only while focused. No colour draws nothing, and round corners
// leave the corner white.
TEST_F(ControlPaintTest, BorderVariants) {
  const std::uint32_t white = 0xFFFFFFFF;
  struct Case {
    const char* label;
    const wchar_t* attributes;
    bool focused;
    // Pixels: left edge, top edge, right edge, bottom edge, centre, top-left corner.
    std::uint32_t left, top, right, bottom, centre, corner;
  };
  const std::uint32_t red = 0xFFFF0000;
  const std::uint32_t blue = 0xFF0000FF;
  const Case cases[] = {
      {"outline", L"bordersize=\"1\" bordercolor=\"#ffff0000\"", false, red, red, red, red, white, red},
      {"sides", L"bordersize=\"1,0,1,0\" bordercolor=\"#ffff0000\"", false, red, white, red, white, white, red},
      {"focus", L"bordersize=\"1\" bordercolor=\"#ffff0000\" focusbordercolor=\"#ff0000ff\"", true, blue, blue, blue,
       blue, white, blue},
      {"focus colour unused unfocused", L"bordersize=\"1\" bordercolor=\"#ffff0000\" focusbordercolor=\"#ff0000ff\"",
       false, red, red, red, red, white, red},
      {"no colour", L"bordersize=\"1\"", false, white, white, white, white, white, white},
      {"round", L"bordersize=\"1\" bordercolor=\"#ffff0000\" borderround=\"12,12\"", false, red, red, red, red, white,
       white},
  };
  for (const Case& c : cases) {
    Dib dib(40, 20, true, white);
    Watch(dib, c.label);
    CPaintManagerUI pm;
    CControlUI control;
    control.SetManager(&pm, nullptr, false);
    control.ApplyAttributeList(c.attributes);
    control.SetPos({0, 0, 40, 20});
    // Focus has to be set before painting, because the border colour is chosen during the paint.
    if (c.focused) pm.SetFocus(&control);
    control.Paint(dib.dc(), {0, 0, 40, 20}, nullptr);
    // Alpha is forced to FF so that only the colour channels are compared.
    auto solid = [](std::uint32_t p) { return Hex(p | 0xFF000000); };
    EXPECT_EQ(solid(dib.At(0, 10)), Hex(c.left)) << c.label;
    EXPECT_EQ(solid(dib.At(20, 0)), Hex(c.top)) << c.label;
    EXPECT_EQ(solid(dib.At(39, 10)), Hex(c.right)) << c.label;
    EXPECT_EQ(solid(dib.At(20, 19)), Hex(c.bottom)) << c.label;
    EXPECT_EQ(solid(dib.At(20, 10)), Hex(c.centre)) << c.label;
    EXPECT_EQ(solid(dib.At(0, 0)), Hex(c.corner)) << c.label;
    control.SetManager(nullptr, nullptr, false);
  }
}

}  // namespace
