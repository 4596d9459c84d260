// The paint manager's message handling with recording controls in a
// headless window: timers, filters, mouse routing, keyboard, hover.
#include <algorithm>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/window_api.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/core/do_drag_drop.h"
#include "ui/layout/horizontal_layout.h"

namespace ui_test {
namespace {

using DuiLib::CControlUI;
using V = std::vector<std::string>;

class PaintManagerMessagesTest : public PaintManagerTest {
 protected:
  // A root box over the client area with controls a (10,10)-(50,40) and b
  // (60,10)-(100,40).
  void Tree(std::uint32_t flags = 0) {
    root_ = new TestBox;
    a_ = new RecordingControl(&log_, L"a", {10, 10, 50, 40}, flags);
    b_ = new RecordingControl(&log_, L"b", {60, 10, 100, 40}, flags);
    root_->Add(a_);
    root_->Add(b_);
    pm_.AttachDialog(root_);
    driver_.PumpUntilIdle();  // the first paint lays the tree out
    log_.clear();
  }
  // The log without the setfocus/killfocus events a press causes.
  V Mouse() const {
    V out;
    for (const auto& line : log_) {
      if (line.ends_with(" 23") || line.ends_with(" 24")) continue;
      out.push_back(line);
    }
    return out;
  }
  TestBox* root_ = nullptr;
  RecordingControl* a_ = nullptr;
  RecordingControl* b_ = nullptr;
};

TEST_F(PaintManagerMessagesTest, TimerIdsStartAt17AreReusedAndSkipLiveOnes) {
  MakeWindow();
  Tree();
  driver_.StartSpy();
  ASSERT_TRUE(a_->SetTimer(5, 100));
  EXPECT_FALSE(a_->SetTimer(5, 100));  // running already
  ASSERT_TRUE(b_->SetTimer(5, 100));
  driver_.Advance(100);
  V fired;
  for (const auto& r : driver_.TakeSpy()) {
    if (r.message == os::WM_TIMER) fired.push_back(std::to_string(r.wParam));
  }
  EXPECT_EQ(fired, (V{"17", "18"}));
  EXPECT_EQ(a_->events.back().Type, DuiLib::UIEVENT_TIMER);
  EXPECT_EQ(a_->events.back().wParam, 5u);  // the control's own id

  // A killed timer restarts with its window id.
  a_->KillTimer(5);
  log_.clear();
  driver_.Advance(100);
  EXPECT_EQ(log_, (V{"b 27"}));
  ASSERT_TRUE(a_->SetTimer(5, 100));
  driver_.StartSpy();
  driver_.Advance(100);
  fired.clear();
  for (const auto& r : driver_.TakeSpy()) {
    if (r.message == os::WM_TIMER) fired.push_back(std::to_string(r.wParam));
  }
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, (V{"17", "18"}));

  // Run the ids round: 19..239 and 0..16 on a helper control, then free the
  // helper's. The next id wraps to 17, which a still holds: it is skipped.
  auto* helper = new RecordingControl(nullptr, L"helper", {0, 0, 1, 1});
  root_->Add(helper);
  for (os::UINT id = 0; id < 221 + 17; ++id) ASSERT_TRUE(helper->SetTimer(id, 1000)) << id;
  pm_.KillTimer(helper);
  auto* late = new RecordingControl(&log_, L"late", {0, 0, 1, 1});
  root_->Add(late);
  ASSERT_TRUE(late->SetTimer(9, 100));
  log_.clear();
  driver_.Advance(100);
  std::sort(log_.begin(), log_.end());
  EXPECT_EQ(log_, (V{"a 27", "b 27", "late 27"}));
}

// Answers every message with `result` when `handle` is set; counts calls.
class Filter : public DuiLib::IMessageFilterUI {
 public:
  Filter(bool handle, os::LRESULT result) : handle_(handle), result_(result) {}
  os::LRESULT MessageHandler(os::UINT msg, os::WPARAM, os::LPARAM, bool& handled) override {
    if (msg == os::WM_LBUTTONDOWN) ++calls;
    handled = handle_;
    return result_;
  }
  int calls = 0;

 private:
  bool handle_;
  os::LRESULT result_;
};

TEST_F(PaintManagerMessagesTest, TheFirstFilterThatHandlesEndsTheHandling) {
  MakeWindow();
  Tree();
  Filter passes(false, 1);
  Filter takes(true, 42);
  Filter never(true, 7);
  pm_.AddMessageFilter(&passes);
  pm_.AddMessageFilter(&takes);
  pm_.AddMessageFilter(&never);
  os::LRESULT result = 0;
  EXPECT_TRUE(pm_.MessageHandler(os::WM_LBUTTONDOWN, 0, os::MAKELPARAM(20, 20), result));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(passes.calls, 1);
  EXPECT_EQ(takes.calls, 1);
  EXPECT_EQ(never.calls, 0);
  EXPECT_TRUE(log_.empty());  // not routed to the control
  EXPECT_EQ(pm_.GetMousePos().x, 20);
  EXPECT_TRUE(pm_.RemoveMessageFilter(&takes));
  EXPECT_FALSE(pm_.RemoveMessageFilter(&takes));
  pm_.RemoveMessageFilter(&passes);
  pm_.RemoveMessageFilter(&never);
}

TEST_F(PaintManagerMessagesTest, EnterLeaveAndMoveOrder) {
  MakeWindow();
  Tree();
  driver_.MouseMove(X(20), Y(20));
  driver_.MouseMove(X(70), Y(20));
  driver_.PumpUntilIdle();
  EXPECT_EQ(Mouse(), (V{"a 11", "a 9", "a 10", "b 11", "b 9"}));
  log_.clear();
  driver_.MouseMove(X(300), Y(300));  // out of the window
  driver_.PumpUntilIdle();
  EXPECT_EQ(Mouse(), (V{"b 10"}));
}

TEST_F(PaintManagerMessagesTest, ACapturedDragFeedsThePressedControl) {
  MakeWindow();
  Tree();
  driver_.MouseMove(X(20), Y(20));
  driver_.MouseDown(X(20), Y(20));
  driver_.MouseMove(X(70), Y(20));
  driver_.MouseUp(X(70), Y(20));
  driver_.PumpUntilIdle();
  EXPECT_EQ(Mouse(), (V{"a 11", "a 9", "a 13", "a 9", "a 14"}));
  EXPECT_EQ(pm_.GetFocus(), a_);
}

TEST_F(PaintManagerMessagesTest, RightButtonReleaseOverNothingSendsNothing) {
  MakeWindow();
  Tree();
  driver_.MouseDown(X(20), Y(20), os::gui::MouseButton::kRight);
  driver_.MouseUp(X(150), Y(80), os::gui::MouseButton::kRight);
  driver_.PumpUntilIdle();
  const V mouse = Mouse();
  EXPECT_TRUE(std::find(mouse.begin(), mouse.end(), "a 15") != mouse.end());
  EXPECT_TRUE(std::none_of(mouse.begin(), mouse.end(), [](const std::string& l) { return l.ends_with(" 16"); }));
  // The click control was cleared: a context menu now reaches nobody.
  os::LRESULT result = 0;
  log_.clear();
  pm_.MessageHandler(os::WM_CONTEXTMENU, 0, os::MAKELPARAM(X(20), Y(20)), result);
  EXPECT_TRUE(Mouse().empty());
}

TEST_F(PaintManagerMessagesTest, WheelDeltasBecomeTheEventWord) {
  MakeWindow();
  Tree();
  const struct {
    int delta;
    os::WPARAM expected;
  } cases[] = {{120, 0x00780000u}, {-120, 0xFF880001u}};
  for (const auto& c : cases) {
    a_->events.clear();
    driver_.Wheel(X(20), Y(20), c.delta);
    driver_.PumpUntilIdle();
    auto wheel = std::find_if(a_->events.begin(), a_->events.end(),
                              [](const DuiLib::UiEvent& e) { return e.Type == DuiLib::UIEVENT_SCROLLWHEEL; });
    ASSERT_NE(wheel, a_->events.end()) << c.delta;
    EXPECT_EQ(wheel->wParam, c.expected) << c.delta;
  }
}

TEST_F(PaintManagerMessagesTest, TabAndShiftTabWrapAround) {
  MakeWindow();
  root_ = new TestBox;
  auto* first = new RecordingControl(&log_, L"first", {0, 0, 10, 10}, DuiLib::UIFLAG_TABSTOP);
  auto* plain = new RecordingControl(&log_, L"plain", {10, 0, 20, 10});
  auto* last = new RecordingControl(&log_, L"last", {20, 0, 30, 10}, DuiLib::UIFLAG_TABSTOP);
  root_->Add(first);
  root_->Add(plain);
  root_->Add(last);
  pm_.AttachDialog(root_);
  Pump();  // the first paint moves the focus onto the first tab stop
  EXPECT_EQ(pm_.GetFocus(), first);
  driver_.Key(os::VK_TAB);
  Pump();
  EXPECT_EQ(pm_.GetFocus(), last);
  driver_.Key(os::VK_TAB);
  Pump();
  EXPECT_EQ(pm_.GetFocus(), first);  // wrapped
  driver_.KeyDown(os::VK_SHIFT);
  driver_.Key(os::VK_TAB);
  Pump();
  EXPECT_EQ(pm_.GetFocus(), last);  // backwards, wrapped
  driver_.Key(os::VK_TAB);
  driver_.KeyUp(os::VK_SHIFT);
  Pump();
  EXPECT_EQ(pm_.GetFocus(), first);
}

TEST_F(PaintManagerMessagesTest, AltShortcutsPassLabelsOn) {
  MakeWindow();
  root_ = new TestBox;
  auto* label = new RecordingControl(&log_, L"label", {0, 0, 10, 10}, 0, L"LabelUI");
  auto* next = new RecordingControl(&log_, L"next", {10, 0, 20, 10});
  auto* button = new RecordingControl(&log_, L"button", {20, 0, 30, 10});
  label->SetShortcut(L'N');
  button->SetShortcut(L'n');
  // The search goes topmost first: from the last child to the first.
  root_->Add(button);
  root_->Add(next);
  root_->Add(label);
  pm_.AttachDialog(root_);
  os::LRESULT result = 0;
  EXPECT_TRUE(pm_.PreMessageHandler(os::WM_SYSCHAR, L'n', 0, result));
  // The matching label hands the focus to the control after it.
  EXPECT_EQ(pm_.GetFocus(), next);
  EXPECT_EQ(next->activated, 1);
  EXPECT_EQ(label->activated, 0);
  label->SetVisible(false);
  EXPECT_TRUE(pm_.PreMessageHandler(os::WM_SYSCHAR, L'N', 0, result));
  EXPECT_EQ(pm_.GetFocus(), button);
  EXPECT_FALSE(pm_.PreMessageHandler(os::WM_SYSCHAR, L'q', 0, result));
}

TEST_F(PaintManagerMessagesTest, HoverAndCloseWithoutAHoverControlAreSafe) {
  MakeWindow();
  Tree();
  a_->SetToolTip(L"tip of a");
  os::LRESULT result = 0;
  // No move came first: there is no hover control.
  EXPECT_TRUE(pm_.MessageHandler(os::WM_MOUSEHOVER, 0, os::MAKELPARAM(20, 20), result));
  ASSERT_NE(pm_.GetTooltipWindow(), nullptr);
  EXPECT_TRUE(os::IsWindowVisible(pm_.GetTooltipWindow()));
  EXPECT_FALSE(pm_.MessageHandler(os::WM_MOUSEHOVER, 0, os::MAKELPARAM(500, 500), result));  // over no control
  pm_.MessageHandler(os::WM_CLOSE, 0, 0, result);
  EXPECT_EQ(pm_.GetTooltipWindow(), nullptr);

  // With a hover control the hover event and the tooltip follow a pause.
  driver_.MouseMove(X(20), Y(20));
  driver_.Advance(1000);
  EXPECT_TRUE(std::find(log_.begin(), log_.end(), "a 12") != log_.end());
  ASSERT_NE(pm_.GetTooltipWindow(), nullptr);
  EXPECT_TRUE(os::IsWindowVisible(pm_.GetTooltipWindow()));
  driver_.MouseMove(X(70), Y(20));  // leaving a hides it
  driver_.PumpUntilIdle();
  EXPECT_FALSE(os::IsWindowVisible(pm_.GetTooltipWindow()));
}

// Counts the accelerator calls; never consumes.
class CountingAccelerator : public DuiLib::ITranslateAccelerator {
 public:
  os::LRESULT TranslateAccelerator(os::MSG*) override {
    ++calls;
    return 1;
  }
  int calls = 0;
};

TEST_F(PaintManagerMessagesTest, MessagesOfNestedChildrenReachTheManagerOnce) {
  MakeWindow();
  Tree();
  os::HWND child = os::CreateWindowExW(0, L"PmTestHost", L"", os::WS_CHILD | os::WS_VISIBLE, 0, 0, 50, 50, hwnd_,
                                       nullptr, nullptr, nullptr);
  os::HWND grandchild = os::CreateWindowExW(0, L"PmTestHost", L"", os::WS_CHILD | os::WS_VISIBLE, 0, 0, 20, 20, child,
                                            nullptr, nullptr, nullptr);
  CountingAccelerator accelerator;
  Filter pre(true, 0);
  pm_.AddTranslateAccelerator(&accelerator);
  pm_.AddPreMessageFilter(&pre);
  os::MSG msg{};
  msg.hwnd = grandchild;
  msg.message = os::WM_KEYDOWN;
  msg.wParam = 'A';
  // A pre-filter that handles a child's message does not consume it.
  EXPECT_FALSE(DuiLib::CPaintManagerUI::TranslateMessage(&msg));
  EXPECT_EQ(accelerator.calls, 1);
  msg.hwnd = hwnd_;
  EXPECT_TRUE(DuiLib::CPaintManagerUI::TranslateMessage(&msg));  // the window's own: consumed
  EXPECT_EQ(accelerator.calls, 2);
  pm_.RemovePreMessageFilter(&pre);

  // A child that is a skinned window itself: its manager and the outer one
  // each see a message of the child, or of the child's child, once.
  DuiLib::CPaintManagerUI inner;
  inner.Init(child);
  CountingAccelerator inner_accelerator;
  inner.AddTranslateAccelerator(&inner_accelerator);
  for (os::HWND target : {child, grandchild}) {
    accelerator.calls = 0;
    inner_accelerator.calls = 0;
    msg.hwnd = target;
    EXPECT_FALSE(DuiLib::CPaintManagerUI::TranslateMessage(&msg));
    EXPECT_EQ(accelerator.calls, 1);
    EXPECT_EQ(inner_accelerator.calls, 1);
  }
  inner.RemoveTranslateAccelerator(&inner_accelerator);
  pm_.RemoveTranslateAccelerator(&accelerator);
}

TEST_F(PaintManagerMessagesTest, SetCursorAsksTheControlUnderTheCursor) {
  MakeWindow();
  Tree(DuiLib::UIFLAG_SETCURSOR);
  a_->SetAttribute(L"cursor", L"hand");
  driver_.MouseMove(X(20), Y(20));
  driver_.PumpUntilIdle();
  EXPECT_EQ(driver_.cursor(), 32649);
  driver_.MouseMove(X(150), Y(80));  // over no control: the class cursor
  driver_.PumpUntilIdle();
  EXPECT_EQ(driver_.cursor(), 32512);
}

// The same routing with the library's own controls in a real layout: the
// first paint focuses the first tab stop, Tab and Shift+Tab wrap over the
// buttons and the option (the label is no tab stop), a click through the
// window notifies "click", Alt and a shortcut activate a button, and the
// pointer over a button makes it hot until it leaves.
TEST_F(PaintManagerMessagesTest, RealControlsRouteClicksKeysAndHover) {
  MakeWindow(300, 60);
  ui_test::RecordingNotifier notes;
  pm_.AddNotifier(&notes);
  auto* row = new DuiLib::CHorizontalLayoutUI;
  auto* a = new DuiLib::CButtonUI;
  auto* label = new DuiLib::CLabelUI;
  auto* b = new DuiLib::CButtonUI;
  auto* c = new DuiLib::COptionUI;
  const wchar_t* names[] = {L"a", L"label", L"b", L"c"};
  DuiLib::CControlUI* controls[] = {a, label, b, c};
  for (int i = 0; i < 4; ++i) {
    controls[i]->SetName(names[i]);
    controls[i]->SetAttribute(L"width", L"60");
    row->Add(controls[i]);
  }
  a->SetShortcut(L'A');
  pm_.AttachDialog(row);
  Pump();
  EXPECT_EQ(pm_.GetFocus(), a);
  for (DuiLib::CControlUI* expected : {static_cast<DuiLib::CControlUI*>(b), static_cast<DuiLib::CControlUI*>(c),
                                       static_cast<DuiLib::CControlUI*>(a)}) {
    driver_.Key(os::VK_TAB);
    Pump();
    EXPECT_EQ(pm_.GetFocus(), expected);
  }
  driver_.KeyDown(os::VK_SHIFT);
  driver_.Key(os::VK_TAB);
  driver_.KeyUp(os::VK_SHIFT);
  Pump();
  EXPECT_EQ(pm_.GetFocus(), c);

  notes.heard.clear();
  driver_.Click(X(150), Y(20));  // on b, the third 60-px cell
  Pump();
  EXPECT_NE(std::find(notes.heard.begin(), notes.heard.end(), "click:b"), notes.heard.end());
  driver_.Click(X(90), Y(20));  // on the label: no click
  Pump();
  EXPECT_EQ(std::count(notes.heard.begin(), notes.heard.end(), "click:label"), 0);

  notes.heard.clear();
  driver_.KeyDown(os::VK_MENU);
  driver_.Key('A');
  driver_.KeyUp(os::VK_MENU);
  Pump();
  EXPECT_NE(std::find(notes.heard.begin(), notes.heard.end(), "click:a"), notes.heard.end());

  driver_.MouseMove(X(150), Y(20));
  Pump();
  EXPECT_TRUE(b->state() & DuiLib::UISTATE_HOT);
  driver_.MouseMove(X(210), Y(20));
  Pump();
  EXPECT_FALSE(b->state() & DuiLib::UISTATE_HOT);
  pm_.RemoveNotifier(&notes);
}

// The window a drop lands in: keeps the image of STM_SETIMAGE.
os::HBITMAP g_dropped = nullptr;
os::LRESULT DropWindowProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  if (msg == 0x0172) {  // STM_SETIMAGE
    const os::HBITMAP old = g_dropped;
    g_dropped = reinterpret_cast<os::HBITMAP>(lParam);
    return reinterpret_cast<os::LRESULT>(old);
  }
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A control dragged out of its window onto a window registered for drops:
// the drop brings the control's picture (a 40x30 red block) there; Escape
// during the drag, a move with another button down, or a hook that takes
// the drag over bring nothing; a control that does not allow dragging is
// never dragged.
TEST_F(PaintManagerMessagesTest, ADraggedControlsPictureLandsInTheDropWindow) {
  MakeWindow();
  Tree();
  a_->SetBkColor(0xFFFF0000);
  b_->SetBkColor(0xFF00FF00);
  a_->SetDragEnable(true);
  driver_.PumpUntilIdle();
  pm_.EnableDragDrop(true);

  os::WNDCLASSW wc;
  wc.lpfnWndProc = DropWindowProc;
  wc.lpszClassName = L"UiDropWindow";
  os::RegisterClassW(&wc);
  const os::HWND drop_window = os::CreateWindowExW(0, L"UiDropWindow", L"", os::WS_POPUP | os::WS_VISIBLE, 400, 100,
                                                   100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(drop_window, nullptr);
  const struct {
    const char* name;
    int press_x;     // client x of the press: 20 is a, 80 is b
    bool escape;     // Escape pressed over the drop window
    bool hook;       // a hook that takes every drag over
    bool right_too;  // the right button also down when moving
    bool lands;
  } cases[] = {
      {"dropped", 20, false, false, false, true},           {"escaped", 20, true, false, false, false},
      {"taken by the hook", 20, false, true, false, false}, {"another button down", 20, false, false, true, false},
      {"not draggable", 80, false, false, false, false},
  };
  // The picture travels as CF_BITMAP and as CF_ENHMETAFILE: a target that
  // takes either gets it.
  for (const DuiLib::ole::CLIPFORMAT accepted : {DuiLib::ole::CF_BITMAP, DuiLib::ole::CF_ENHMETAFILE}) {
    SCOPED_TRACE(accepted == DuiLib::ole::CF_BITMAP ? "as a bitmap" : "as a metafile");
    DuiLib::CPaintManagerUI target;
    target.SetTargetWnd(drop_window);
    DuiLib::ole::FORMATETC format;
    format.cfFormat = accepted;
    format.tymed = accepted == DuiLib::ole::CF_BITMAP ? DuiLib::ole::TYMED_GDI : DuiLib::ole::TYMED_ENHMF;
    target.AddSupportedFormat(format);
    ASSERT_EQ(DuiLib::ole::RegisterDragDrop(drop_window, &target), os::S_OK);
    EXPECT_EQ(DuiLib::ole::RegisterDragDrop(drop_window, &target), DuiLib::ole::DRAGDROP_E_ALREADYREGISTERED);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (g_dropped) os::DeleteObject(g_dropped);
      g_dropped = nullptr;
      int hooked = 0;
      driver_.Advance(1000);  // no double click with the last case's press
      pm_.SetDragHook(c.hook ? std::function<bool(CControlUI*)>([&](CControlUI* control) {
        EXPECT_EQ(control, a_);
        ++hooked;
        return true;
      })
                             : nullptr);
      driver_.MouseDown(X(c.press_x), Y(20));
      if (c.right_too) driver_.MouseDown(X(c.press_x), Y(20), os::gui::MouseButton::kRight);
      Pump();
      // A drag runs its own loop: its input comes from idle steps.
      const bool drags = c.press_x == 20 && !c.hook && !c.right_too;
      if (drags) {
        driver_.WhenIdle([&] { driver_.MouseMove(450, 150); });
        if (c.escape) {
          driver_.WhenIdle([&] { driver_.KeyDown(os::VK_ESCAPE); });
        } else {
          driver_.WhenIdle([&] { driver_.MouseUp(450, 150); });
        }
      }
      driver_.MouseMove(X(c.press_x + 5), Y(25));
      Pump();
      EXPECT_FALSE(driver_.clock().HasIdleSteps());
      if (c.escape) driver_.KeyUp(os::VK_ESCAPE);
      if (!drags || c.escape) driver_.MouseUp(450, 150);
      if (c.right_too) driver_.MouseUp(450, 150, os::gui::MouseButton::kRight);
      Pump();
      EXPECT_EQ(hooked, c.hook ? 1 : 0);
      if (!c.lands) {
        EXPECT_EQ(g_dropped, nullptr);
        continue;
      }
      ASSERT_NE(g_dropped, nullptr);
      os::BITMAP bm{};
      ASSERT_TRUE(os::GetObjectW(g_dropped, sizeof(bm), &bm));
      EXPECT_EQ(bm.bmWidth, 40);
      EXPECT_EQ(bm.bmHeight, 30);
      gui_test::Dib copy(40, 30);
      const os::HDC source = os::CreateCompatibleDC(nullptr);
      const os::HGDIOBJ old = os::SelectObject(source, g_dropped);
      os::BitBlt(copy.dc(), 0, 0, 40, 30, source, 0, 0, os::SRCCOPY);
      os::SelectObject(source, old);
      os::DeleteDC(source);
      EXPECT_EQ(copy.At(0, 0) & 0xFFFFFF, 0xFF0000u);
      EXPECT_EQ(copy.At(39, 29) & 0xFFFFFF, 0xFF0000u);
    }
    EXPECT_EQ(DuiLib::ole::RevokeDragDrop(drop_window), os::S_OK);
    EXPECT_EQ(DuiLib::ole::RevokeDragDrop(drop_window), DuiLib::ole::DRAGDROP_E_NOTREGISTERED);
  }
  os::DestroyWindow(drop_window);
  if (g_dropped) os::DeleteObject(g_dropped);
  g_dropped = nullptr;
}

}  // namespace
}  // namespace ui_test
