// The concrete controls on a paint manager without a window: attributes,
// the label's measure cache, progress values and pixels, clicks, option
// groups, check boxes and the text control's links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/text/text_out.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/png_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/controls/progress.h"
#include "ui/controls/text.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/tab_layout.h"
#include "ui/window/control_factory.h"

namespace {

using namespace DuiLib;
using gui_test::Dib;
using gui_test::Hex;

// A manager without a window whose paint DC is a DIB, and a recorder of
// the notifications it delivers. Controls made here are deleted before
// the manager.
class ControlsTest : public gui_test::PixelTest {
 protected:
  // The paint DC is the DIB's, so each Paint call in these tests draws into dib_ and the pixels
  // can be read back. Adding notes_ as a notifier makes every notification sent through pm_ land
  // in notes_.heard, which Heard() drains.
  void SetUp() override {
    pm_.SetPaintDC(dib_.dc());
    pm_.AddNotifier(&notes_);
  }
  // Clearing controls_ here deletes every control made by Make while pm_ is still alive. The
  // fixture's members are destroyed only after TearDown returns, which keeps the order the class
  // comment asks for.
  void TearDown() override { controls_.clear(); }

  // The new control is handed to controls_ before anything else is called on it, so a failing
  // assertion later in a test still frees it. The default rectangle 0,0,100,30 contains Send's
  // default point 10,10 and leaves points such as 200,10 or 500,10 outside it.
  template <typename T>
  T* Make(const wchar_t* name, os::RECT pos = {0, 0, 100, 30}) {
    auto* c = new T;
    controls_.emplace_back(c);
    c->SetManager(&pm_, nullptr, false);
    c->SetName(name);
    c->SetPos(pos, false);
    return c;
  }
  // Builds one UiEvent with the control as its own sender and hands it straight to Event, so no
  // hit test by the manager takes part. The default point 10,10 lies inside Make's default
  // rectangle.
  static void Send(CControlUI* c, int type, int x = 10, int y = 10, wchar_t key = 0) {
    UiEvent e;
    e.Type = type;
    e.pSender = c;
    e.ptMouse = {x, y};
    e.chKey = key;
    c->Event(e);
  }
  // The recorded names are moved out and the source is then cleared, because a moved-from vector
  // is valid but its contents are unspecified. Tests also call this with the result ignored, just
  // to drop earlier notifications.
  std::vector<std::string> Heard() {
    auto h = std::move(notes_.heard);
    notes_.heard.clear();
    return h;
  }

  // The white 700 by 120 DIB is wide enough for the 600-pixel bar and for the vertical bar at x
  // 650 to 660. It is declared before pm_, so it outlives the manager that holds its DC.
  Dib dib_{700, 120, false, 0xFFFFFFFF};
  CPaintManagerUI pm_;
  ui_test::RecordingNotifier notes_;
  std::vector<std::unique_ptr<CControlUI>> controls_;
};

// Names without a leading C are turned into "C" + name + "UI", so "Label" asks the factory for
// CLabelUI and "Button" asks for CButtonUI.
TEST_F(ControlsTest, FactoryMakesEveryBuiltControl) {
  for (const wchar_t* cls :
       {L"CLabelUI", L"CTextUI", L"CProgressUI", L"CButtonUI", L"COptionUI", L"CCheckBoxUI", L"Label", L"Button"}) {
    std::unique_ptr<CControlUI> c(CControlFactory::GetInstance()->CreateControl(
        (std::wstring(cls).starts_with(L"C") ? std::wstring(cls) : L"C" + std::wstring(cls) + L"UI").c_str()));
    ASSERT_NE(c, nullptr) << static_cast<const void*>(cls);
  }
  // The check box reports the class name CheckBoxUI and answers the option and label interface
  // names with itself, but answers Progress with null.
  std::unique_ptr<CControlUI> check(CControlFactory::GetInstance()->CreateControl(L"CCheckBoxUI"));
  EXPECT_STREQ(check->GetClass(), L"CheckBoxUI");
  EXPECT_EQ(check->GetInterface(L"option"), check.get());
  EXPECT_EQ(check->GetInterface(L"Label"), check.get());
  EXPECT_EQ(check->GetInterface(L"Progress"), nullptr);
}

TEST_F(ControlsTest, LabelAlignmentAttributesEditTheTextStyle) {
  using os::DT_BOTTOM, os::DT_CENTER, os::DT_EDITCONTROL, os::DT_END_ELLIPSIS, os::DT_NOPREFIX, os::DT_SINGLELINE,
      os::DT_VCENTER, os::DT_WORDBREAK;
  struct Case {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes;
    unsigned style;
  };
  // Each case runs on a fresh label whose default style is DT_VCENTER | DT_SINGLELINE. A later
  // "align" replaces an earlier one: right followed by center leaves only DT_CENTER. The
  // "wordbreak" "TRUE" row records that DT_SINGLELINE stays and DT_EDITCONTROL is still added.
  const Case cases[] = {
      {{}, DT_VCENTER | DT_SINGLELINE},
      {{{L"align", L"center"}}, DT_VCENTER | DT_SINGLELINE | DT_CENTER},
      {{{L"align", L"right"}, {L"align", L"center"}}, DT_VCENTER | DT_SINGLELINE | DT_CENTER},
      {{{L"align", L"center"}, {L"align", L"left"}}, DT_VCENTER | DT_SINGLELINE},
      {{{L"align", L"Center"}}, DT_VCENTER | DT_SINGLELINE},  // the words are case-sensitive
      {{{L"valign", L"bottom"}}, DT_BOTTOM | DT_SINGLELINE},
      {{{L"valign", L"top"}}, DT_SINGLELINE},
      {{{L"wordbreak", L"true"}}, DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL},
      {{{L"wordbreak", L"TRUE"}, {L"valign", L"top"}}, DT_SINGLELINE | DT_EDITCONTROL},
      {{{L"wordbreak", L"true"}, {L"wordbreak", L"false"}}, DT_VCENTER | DT_SINGLELINE},
      {{{L"endellipsis", L"true"}, {L"noprefix", L"true"}}, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX},
  };
  for (const Case& c : cases) {
    auto* label = Make<CLabelUI>(L"l");
    for (const auto& [name, value] : c.attributes) label->SetAttribute(name, value);
    // Prints the index of the failing case, computed from its address within cases.
    EXPECT_EQ(label->GetTextStyle(), c.style) << static_cast<int>(&c - cases);
  }
  auto* label = Make<CLabelUI>(L"colours");
  // A six-digit colour is taken as it is, with no alpha added, so "#858585" reads back as
  // 0x858585.
  label->SetAttribute(L"textcolor", L"#858585");
  label->SetAttribute(L"disabledtextcolor", L"#FF112233");
  // "1,2,3" fills left 1, top 2 and right 3, and leaves bottom at 0.
  label->SetAttribute(L"textpadding", L"1,2,3");  // short: the missing number is 0
  label->SetAttribute(L"font", L"3");
  EXPECT_EQ(label->GetTextColor(), 0x858585u);
  EXPECT_EQ(label->GetDisabledTextColor(), 0xFF112233u);
  EXPECT_EQ(label->GetTextPadding().bottom, 0);
  EXPECT_EQ(label->GetTextPadding().right, 3);
  EXPECT_EQ(label->GetFont(), 3);
  label->SetAttribute(L"textcolor", L" #FF000000");  // no blank skipping here
  EXPECT_EQ(label->GetTextColor(), 0u);
}

// measure_count counts real measurements, so it shows when EstimateSize reuses a cached size.
// Asking twice with the same text and size measures once. New text measures again.
TEST_F(ControlsTest, LabelMeasuresOnlyWhenTextFontOrAvailableSizeChange) {
  auto* label = Make<CLabelUI>(L"l");
  label->SetAutoCalcWidth(true);
  label->SetText(L"abc");
  const os::SIZE first = label->EstimateSize({500, 100});
  EXPECT_GT(first.cx, 0);
  EXPECT_GT(first.cy, 8);
  EXPECT_EQ(label->EstimateSize({500, 100}).cx, first.cx);
  EXPECT_EQ(label->measure_count(), 1);
  label->SetText(L"abcabcabc");
  const os::SIZE longer = label->EstimateSize({500, 100});
  EXPECT_GT(longer.cx, first.cx);
  EXPECT_EQ(label->measure_count(), 2);
  label->SetTextPadding({5, 0, 7, 0});
  EXPECT_EQ(label->EstimateSize({500, 100}).cx, longer.cx + 12);
  // Font 1 is 30 high, larger than the default, so the same text comes out wider.
  pm_.AddFont(1, L"Microsoft YaHei", 30, false, false, false);
  label->SetFont(1);
  EXPECT_GT(label->EstimateSize({500, 100}).cx, longer.cx + 12);
  EXPECT_EQ(label->measure_count(), 4);
  label->EstimateSize({400, 100});  // another available size measures again
  EXPECT_EQ(label->measure_count(), 5);

  // With a fixed width and height, EstimateSize returns the width 40 without measuring, even
  // though automatic width is on.
  auto* fixed = Make<CLabelUI>(L"fixed");
  fixed->SetAutoCalcWidth(true);
  fixed->SetAttribute(L"width", L"40");
  fixed->SetAttribute(L"height", L"20");
  fixed->SetText(L"never measured");
  EXPECT_EQ(fixed->EstimateSize({500, 100}).cx, 40);
  EXPECT_EQ(fixed->measure_count(), 0);
}

TEST_F(ControlsTest, ProgressValueTextAndFill) {
  // The bar is 600 pixels wide and its value is 50, which shows as "50%". Paint fills columns 0 to
  // 299 green and leaves column 300 white.
  auto* bar = Make<CProgressUI>(L"p", {0, 0, 600, 12});
  bar->SetAttribute(L"showtext", L"true");
  bar->SetAttribute(L"value", L"50");
  EXPECT_EQ(bar->GetValue(), 50);
  EXPECT_STREQ(bar->GetText().GetData(), L"50%");
  // Both 101 and -1 fall outside the accepted range, and the value stays 50.
  bar->SetValue(101);  // outside: ignored
  bar->SetValue(-1);
  EXPECT_EQ(bar->GetValue(), 50);
  bar->SetForeColor(0xFF00FF00);
  bar->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_EQ(Hex(dib_.At(299, 1)), "FF00FF00");
  EXPECT_EQ(Hex(dib_.At(300, 1)), "FFFFFFFF");

  // min == max: painted as max = min + 1 (stored) and the text is a number.
  auto* empty = Make<CProgressUI>(L"e", {0, 20, 100, 32});
  empty->SetAttribute(L"showtext", L"true");
  // Here max and min are both 0. After Paint the stored max reads 1, so a value of 1 shows as
  // "100%".
  empty->SetAttribute(L"max", L"0");
  empty->SetAttribute(L"min", L"0");
  empty->SetForeColor(0xFF0000FF);
  empty->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_EQ(empty->GetMaxValue(), 1);
  empty->SetValue(1);
  EXPECT_STREQ(empty->GetText().GetData(), L"100%");
  // When max and min are both 1 and no Paint comes in between, UpdateText shows "0%".
  empty->SetMaxValue(1);
  empty->SetMinValue(1);
  empty->UpdateText();
  EXPECT_STREQ(empty->GetText().GetData(), L"0%");

  // Vertical at 25 % of 100 pixels fills the bottom 25.
  auto* tall = Make<CProgressUI>(L"v", {650, 0, 660, 100});
  // Vertical bar, 100 pixels high, value 25: rows 75 to 99 are filled red and row 74 stays white.
  tall->SetAttribute(L"hor", L"false");
  tall->SetAttribute(L"value", L"25");
  tall->SetForeColor(0xFFFF0000);
  tall->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_EQ(Hex(dib_.At(655, 74)), "FFFFFFFF");
  EXPECT_EQ(Hex(dib_.At(655, 75)), "FFFF0000");
}

TEST_F(ControlsTest, AClickNeedsADownAndAnUpInsideAndKeysActivate) {
  // A press sets UISTATE_PUSHED. Moving out of the 100 by 30 rectangle clears it and moving back
  // in sets it again. A release outside sends no click and clears both the pushed and the captured
  // state.
  auto* button = Make<CButtonUI>(L"b");
  Send(button, UIEVENT_BUTTONDOWN, 10, 10);
  EXPECT_TRUE(button->state() & UISTATE_PUSHED);
  Send(button, UIEVENT_MOUSEMOVE, 200, 10);  // out: the pushed look goes
  EXPECT_FALSE(button->state() & UISTATE_PUSHED);
  Send(button, UIEVENT_MOUSEMOVE, 20, 10);  // back in: it returns
  EXPECT_TRUE(button->state() & UISTATE_PUSHED);
  Send(button, UIEVENT_MOUSEMOVE, 200, 10);
  Send(button, UIEVENT_BUTTONUP, 200, 10);
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(button->state() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);

  // The press and release inside give one click. The second release has no press before it and
  // gives none. Space and Return each click, 'a' does not, which makes three clicks.
  Send(button, UIEVENT_BUTTONDOWN, 10, 10);
  Send(button, UIEVENT_BUTTONUP, 50, 20);
  Send(button, UIEVENT_BUTTONUP, 50, 20);  // no second click without a down
  Send(button, UIEVENT_KEYDOWN, 0, 0, L' ');
  Send(button, UIEVENT_KEYDOWN, 0, 0, L'\r');
  Send(button, UIEVENT_KEYDOWN, 0, 0, L'a');
  EXPECT_EQ(Heard(), (std::vector<std::string>{"click:b", "click:b", "click:b"}));

  // With the keyboard disabled, space does nothing. Once the button is disabled, Activate fails,
  // mouse input sends nothing and the control flags are 0.
  button->SetKeyboardEnabled(false);
  Send(button, UIEVENT_KEYDOWN, 0, 0, L' ');
  button->SetEnabled(false);
  EXPECT_FALSE(button->Activate());
  Send(button, UIEVENT_BUTTONDOWN, 10, 10);
  Send(button, UIEVENT_BUTTONUP, 10, 10);
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(button->GetControlFlags(), 0u);

  auto* rich = Make<CButtonUI>(L"r");
  // With "richevent" set, entering, pressing and leaving are reported too, in order around the
  // click.
  rich->SetAttribute(L"richevent", L"true");
  Send(rich, UIEVENT_MOUSEENTER);
  Send(rich, UIEVENT_BUTTONDOWN);
  Send(rich, UIEVENT_BUTTONUP);
  Send(rich, UIEVENT_MOUSELEAVE);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"mouseenter:r", "buttondown:r", "click:r", "mouseleave:r"}));
}

TEST_F(ControlsTest, ButtonAttributesAndItsStateStrip) {
  testing_support::TempDir dir;
  // The solid 400 by 20 PNG is written under a temporary resource path, so "strip.png" resolves
  // there.
  const std::vector<unsigned char> png = ui_test::SolidPng(400, 20, 0x102030FF);
  testing_support::WriteFile(dir.path() / "strip.png", std::string(png.begin(), png.end()));
  CPaintManagerUI::SetResourcePath(os::FromHostPath(dir.path()).c_str());
  auto* button = Make<CButtonUI>(L"b");
  button->SetAttribute(L"stateimage", L"file='strip.png'");
  button->SetAttribute(L"statecount", L"4");
  // The strip is cut at paint time: a state count of 4 gives four slices 100 wide, normal, hot,
  // pushed and disabled from left to right.
  button->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_STREQ(button->GetNormalImage(), L"res='strip.png' restype='' dest='0,0,0,0' source='0,0,100,20'");
  EXPECT_STREQ(button->GetHotImage(), L"res='strip.png' restype='' dest='0,0,0,0' source='100,0,200,20'");
  EXPECT_STREQ(button->GetPushedImage(), L"res='strip.png' restype='' dest='0,0,0,0' source='200,0,300,20'");
  EXPECT_STREQ(button->GetDisabledImage(), L"res='strip.png' restype='' dest='0,0,0,0' source='300,0,400,20'");
  // With a count of 2 the slices are 200 wide, so hot becomes 200 to 400 and pushed repeats hot.
  // Setting "stateimage" again is what lets the next Paint cut the strip once more.
  button->SetAttribute(L"statecount", L"2");
  button->SetAttribute(L"stateimage", L"file='strip.png'");  // empties the normal image: cut again
  button->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_STREQ(button->GetHotImage(), L"res='strip.png' restype='' dest='0,0,0,0' source='200,0,400,20'");
  EXPECT_STREQ(button->GetPushedImage(), button->GetHotImage());

  // Only the exact lower-case name is a known attribute. "HotBorderColor" is stored as a custom
  // attribute instead.
  button->SetAttribute(L"hotbordercolor", L"#FF00FF00");
  button->SetAttribute(L"HotBorderColor", L"#FFFF0000");  // exact lower case only
  ASSERT_NE(button->GetCustomAttribute(L"HotBorderColor"), nullptr);
  EXPECT_EQ(button->GetCustomAttribute(L"hotbordercolor"), nullptr);
  // A negative tab index is stored as -1.
  button->SetAttribute(L"bindtabindex", L"-3");
  EXPECT_EQ(button->GetBindTabLayoutIndex(), -1);
}

TEST_F(ControlsTest, AClickSelectsTheBoundTabPage) {
  // InitControls registers "pages" with pm_, so the buttons' "bindtablayoutname" can find it by
  // name. Before any click the first page is selected.
  auto* tabs = new CTabLayoutUI;
  tabs->SetName(L"pages");
  for (int i = 0; i < 3; ++i) tabs->Add(new CControlUI);
  controls_.emplace_back(tabs);
  ASSERT_TRUE(pm_.InitControls(tabs));
  ASSERT_EQ(tabs->GetCurSel(), 0);
  auto* head = Make<COptionUI>(L"head");
  head->SetAttribute(L"bindtablayoutname", L"pages");
  head->SetAttribute(L"bindtabindex", L"2");
  auto* elsewhere = Make<CButtonUI>(L"elsewhere");
  elsewhere->SetAttribute(L"bindtablayoutname", L"no such layout");
  elsewhere->SetAttribute(L"bindtabindex", L"1");
  // Bound to a name that belongs to an option rather than a tab layout.
  auto* not_a_tab = Make<CButtonUI>(L"not_a_tab");
  not_a_tab->SetAttribute(L"bindtablayoutname", L"head");  // a control, but no tab layout
  not_a_tab->SetAttribute(L"bindtabindex", L"1");
  // Drops the notifications made during setup.
  Heard();
  // Each of these two buttons still clicks, but neither changes the page.
  for (CControlUI* c : {static_cast<CControlUI*>(elsewhere), static_cast<CControlUI*>(not_a_tab)}) {
    Send(c, UIEVENT_BUTTONDOWN);
    Send(c, UIEVENT_BUTTONUP);
  }
  EXPECT_EQ(tabs->GetCurSel(), 0);
  Send(head, UIEVENT_BUTTONDOWN);
  Send(head, UIEVENT_BUTTONUP);
  EXPECT_EQ(tabs->GetCurSel(), 2);
  EXPECT_TRUE(head->IsSelected());
  // A click on the bound option gives click, setfocus, tabselect and selectchanged, in that order,
  // and selects page 2.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"click:elsewhere", "click:not_a_tab", "click:head", "setfocus",
                                               "tabselect:pages", "selectchanged:head"}));
}

TEST_F(ControlsTest, OptionsToggleOrExcludeEachOtherInGroups) {
  // An option outside any group toggles on each click and reports selectchanged after its click.
  auto* alone = Make<COptionUI>(L"alone");
  Send(alone, UIEVENT_BUTTONDOWN);
  Send(alone, UIEVENT_BUTTONUP);
  EXPECT_TRUE(alone->IsSelected());
  Send(alone, UIEVENT_BUTTONDOWN);
  Send(alone, UIEVENT_BUTTONUP);
  EXPECT_FALSE(alone->IsSelected());
  EXPECT_EQ(Heard(),
            (std::vector<std::string>{"click:alone", "selectchanged:alone", "click:alone", "selectchanged:alone"}));

  COptionUI* g[3];
  const wchar_t* names[] = {L"a1", L"a2", L"b"};
  // a1 and a2 have group types that differ only in case, and b has another type.
  const wchar_t* types[] = {L"a", L"A", L"b"};
  for (int i = 0; i < 3; ++i) {
    g[i] = Make<COptionUI>(names[i]);
    g[i]->SetAttribute(L"group", L"g");
    g[i]->SetAttribute(L"grouptype", types[i]);
  }
  g[1]->Selected(true);
  // Selecting a2 gives one selectchanged. Selecting b then deselects a2, which gives a second
  // selectchanged for a2. a1 was not selected, so nothing is heard from it.
  g[2]->Selected(true);  // another type: deselects a1 (unselected) and a2
  EXPECT_FALSE(g[1]->IsSelected());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"selectchanged:a2", "selectchanged:a2", "selectchanged:b"}));
  g[0]->Selected(true);
  // Because a and A count as the same type, a1 and a2 can be selected together, while b is
  // deselected.
  g[1]->Selected(true);  // the same type (without case): a1 stays
  EXPECT_TRUE(g[0]->IsSelected());
  EXPECT_TRUE(g[1]->IsSelected());
  EXPECT_FALSE(g[2]->IsSelected());
  Heard();
  // Activating a grouped option selects it; it does not toggle.
  EXPECT_TRUE(g[1]->Activate());
  EXPECT_TRUE(g[1]->IsSelected());
  EXPECT_EQ(Heard(), std::vector<std::string>{"click:a2"});

  // Leaving the group: selecting b no longer touches a2.
  g[1]->SetGroup(nullptr);
  g[2]->Selected(true);
  EXPECT_TRUE(g[1]->IsSelected());
  EXPECT_FALSE(g[0]->IsSelected());

  // "selected" from the skin notifies at once; windows read IsSelected.
  auto* from_skin = Make<COptionUI>(L"skin");
  Heard();
  // Setting "selected" from the skin sends selectchanged at once, with no click before it.
  from_skin->SetAttribute(L"selected", L"true");
  EXPECT_TRUE(from_skin->IsSelected());
  EXPECT_EQ(Heard(), std::vector<std::string>{"selectchanged:skin"});
}

TEST_F(ControlsTest, CheckBoxTogglesOnButtonDownWithItsStateInTheNotification) {
  auto* box = Make<CCheckBoxUI>(L"c");
  // The attribute sets automatic checking and is also kept as a custom attribute.
  box->SetAttribute(L"enableautocheck", L"true");
  EXPECT_TRUE(box->IsAutoCheck());
  EXPECT_NE(box->GetCustomAttribute(L"enableautocheck"), nullptr);  // also a custom attribute
  std::vector<os::WPARAM> states;
  // The wParam of each selectchanged is recorded: the check state after the change, 1 and then 0.
  notes_.on_notify = [&](UiNotifyMessage& m) {
    if (m.sType == L"selectchanged") states.push_back(m.wParam);
  };
  // The press alone toggles the box, and the release adds nothing. A press at 500,10 lies outside
  // the 100-wide box and is ignored. The double click toggles the box back. Each toggle sends
  // selectchanged followed by checkclick.
  Send(box, UIEVENT_BUTTONDOWN);
  EXPECT_TRUE(box->GetCheck());
  Send(box, UIEVENT_BUTTONUP);
  Send(box, UIEVENT_BUTTONDOWN, 500, 10);  // outside: nothing
  Send(box, UIEVENT_DBLCLICK);
  EXPECT_FALSE(box->GetCheck());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"selectchanged:c", "checkclick:c", "selectchanged:c", "checkclick:c"}));
  EXPECT_EQ(states, (std::vector<os::WPARAM>{1, 0}));

  auto* x = Make<CCheckBoxUI>(L"x");
  auto* y = Make<CCheckBoxUI>(L"y");
  x->SetGroup(L"g");
  y->SetGroup(L"g");
  // In group g, checking y unchecks x with no notification for x. Unchecking y afterwards sends
  // nothing at all.
  x->SetCheck(true);
  y->SetCheck(true);  // deselects x without a notification of x
  EXPECT_FALSE(x->GetCheck());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"selectchanged:x", "selectchanged:y"}));
  y->SetCheck(false);
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ControlsTest, PlainTextHasNoLinksToHit) {
  // A text control starts with DT_WORDBREAK alone. Without "showhtml" the markup is not read as a
  // link, so there are no links, the control flags are 0 and a click is silent.
  auto* text = Make<CTextUI>(L"t");
  EXPECT_EQ(text->GetTextStyle(), static_cast<unsigned>(os::DT_WORDBREAK));
  text->SetText(L"<a>link</a> and text");
  text->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_EQ(text->link_count(), 0);
  EXPECT_EQ(text->GetControlFlags(), 0u);
  Send(text, UIEVENT_BUTTONDOWN);
  Send(text, UIEVENT_BUTTONUP);
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ControlsTest, MarkedUpTextLaysOutLinksUntilAPlainDrawing) {
  auto* text = Make<CTextUI>(L"t");
  // With "showhtml" on, painting lays out the link. A click at 5,5 hits it and sends one
  // notification whose name begins with "link".
  text->SetAttribute(L"showhtml", L"true");
  text->SetText(L"<a>link</a> and text");
  text->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  ASSERT_EQ(text->link_count(), 1);
  EXPECT_NE(text->GetControlFlags(), 0u);
  Send(text, UIEVENT_BUTTONDOWN, 5, 5);
  Send(text, UIEVENT_BUTTONUP, 5, 5);
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].rfind("link", 0), 0u) << heard[0];

  // Turning the markup off and painting again leaves no links.
  text->SetShowHtml(false);
  text->Paint(dib_.dc(), {0, 0, 700, 120}, nullptr);
  EXPECT_EQ(text->link_count(), 0);
}

}  // namespace
