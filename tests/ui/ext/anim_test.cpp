// Frame animations on a headless window's control timers under the virtual
// clock: the tick table of one job, refusals, loops, frames set between
// ticks, stopping every job, and hooks that stop or restart their own job;
// then the sliding tab layout's geometry, notification and the page shown
// when no slide can run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/support/pm_fixture.h"
#include "ui/ext/anim/animation_tab_layout.h"
#include "ui/ext/anim/ui_animation.h"
#include "ui/ext/extended_controls.h"
#include "ui/window/control_factory.h"

namespace {

using namespace DuiLib;
using V = std::vector<std::string>;

// A control that animates and writes every hook call into a log.
class AnimProbe : public CControlUI, public CUIAnimation {
 public:
  explicit AnimProbe(V* log) : log_(log) { Attach(this); }
  void DoEvent(UiEvent& event) override {
    if (event.Type == UIEVENT_TIMER) OnAnimationElapse(static_cast<int>(event.wParam));
  }
  void OnAnimationStep(int total, int frame, int id) override {
    log_->push_back("step " + std::to_string(id) + ":" + std::to_string(frame) + "/" + std::to_string(total));
    if (on_step) on_step(frame, id);
  }
  void OnAnimationStart(int id, bool first) override {
    log_->push_back("start " + std::to_string(id) + (first ? " first" : ""));
  }
  void OnAnimationStop(int id) override {
    log_->push_back("stop " + std::to_string(id));
    if (on_stop) on_stop(id);
  }
  using CUIAnimation::FindAnimation;
  std::function<void(int, int)> on_step;
  std::function<void(int)> on_stop;

 private:
  V* log_;
};

class AnimationTest : public ui_test::PaintManagerTest {
 protected:
  void SetUp() override {
    PaintManagerTest::SetUp();
    MakeWindow(100, 50);
    probe_ = new AnimProbe(&log_);
    pm_.AttachDialog(probe_);
    Pump();
  }
  void Tick(int n, int ms = 10) {
    for (int i = 0; i < n; ++i) driver_.Advance(ms);
  }
  AnimProbe* probe_ = nullptr;
};

TEST_F(AnimationTest, JobOfThirtyFramesDeliversThirtyOneStepsThenGoes) {
  ASSERT_TRUE(probe_->StartAnimation(10, 30, 8, false));
  EXPECT_TRUE(probe_->IsAnimationRunning(8));
  Tick(31);
  V expected = {"start 8 first"};
  for (int f = 0; f <= 30; ++f) expected.push_back("step 8:" + std::to_string(f) + "/30");
  expected.push_back("stop 8");
  EXPECT_EQ(log_, expected);
  EXPECT_FALSE(probe_->IsAnimationRunning(8));
  EXPECT_EQ(probe_->GetCurrentFrame(8), -1);
  Tick(3);  // its timer is gone
  EXPECT_EQ(log_.size(), expected.size());
  EXPECT_FALSE(pm_.KillTimer(probe_, 8));
}

TEST_F(AnimationTest, RefusedStartsChangeNothing) {
  ASSERT_TRUE(probe_->StartAnimation(10, 5, 3, false));
  Tick(2);
  EXPECT_EQ(probe_->GetCurrentFrame(3), 2);
  EXPECT_FALSE(probe_->StartAnimation(50, 9, 3, true));  // running id
  EXPECT_EQ(probe_->GetCurrentFrame(3), 2);
  Tick(1);  // still on its 10 ms period
  EXPECT_EQ(probe_->GetCurrentFrame(3), 3);
  EXPECT_FALSE(probe_->StartAnimation(0, 5, 4, false));
  EXPECT_FALSE(probe_->StartAnimation(10, 0, 4, false));
  EXPECT_FALSE(probe_->IsAnimationRunning(4));

  V other;
  AnimProbe unattached_owner(&other);  // attached, but without a manager
  EXPECT_FALSE(unattached_owner.StartAnimation(10, 5, 1, false));
  struct Bare : CUIAnimation {
  } bare;  // never attached
  EXPECT_FALSE(bare.StartAnimation(10, 5, 1, false));
  bare.StopAnimation(1);
  bare.OnAnimationElapse(1);
  EXPECT_FALSE(bare.IsAnimationRunning(1));
}

TEST_F(AnimationTest, OneFrameGivesTwoStepsAndLoopsStartOver) {
  ASSERT_TRUE(probe_->StartAnimation(10, 1, 5, false));
  Tick(3);
  EXPECT_EQ(log_, (V{"start 5 first", "step 5:0/1", "step 5:1/1", "stop 5"}));
  log_.clear();
  ASSERT_TRUE(probe_->StartAnimation(10, 2, 6, true));
  Tick(7);
  EXPECT_EQ(log_, (V{"start 6 first", "step 6:0/2", "step 6:1/2", "step 6:2/2", "stop 6", "start 6", "step 6:0/2",
                     "step 6:1/2", "step 6:2/2", "stop 6", "start 6", "step 6:0/2"}));
  EXPECT_TRUE(probe_->IsAnimationRunning(6));
}

TEST_F(AnimationTest, FrameSetBetweenTicksIsTheNextDelivered) {
  ASSERT_TRUE(probe_->StartAnimation(10, 10, 2, false));
  Tick(1);
  EXPECT_FALSE(probe_->SetCurrentFrame(11, 2));
  EXPECT_FALSE(probe_->SetCurrentFrame(-1, 2));
  EXPECT_FALSE(probe_->SetCurrentFrame(1, 9));
  EXPECT_TRUE(probe_->SetCurrentFrame(10, 2));
  Tick(1);
  EXPECT_EQ(log_, (V{"start 2 first", "step 2:0/10", "step 2:10/10", "stop 2"}));
  EXPECT_FALSE(probe_->IsAnimationRunning(2));
}

TEST_F(AnimationTest, StopWithIdZeroEndsEveryJobAndItsTimer) {
  for (int id : {1, 2, 3}) ASSERT_TRUE(probe_->StartAnimation(10, 50, id, false));
  probe_->StopAnimation(7);  // no such job: nothing
  EXPECT_TRUE(probe_->IsAnimationRunning(1));
  probe_->StopAnimation(0);
  for (int id : {1, 2, 3}) {
    EXPECT_FALSE(probe_->IsAnimationRunning(id));
    EXPECT_FALSE(pm_.KillTimer(probe_, id)) << id;  // already killed
  }
  probe_->OnAnimationElapse(2);
  Tick(3);
  EXPECT_TRUE(log_.empty());
}

TEST_F(AnimationTest, HooksMayStopOrRestartTheirOwnJob) {
  // A step hook that stops its job: the tick ends without touching it.
  probe_->on_step = [this](int frame, int id) {
    if (id == 1 && frame == 2) probe_->StopAnimation(1);
  };
  ASSERT_TRUE(probe_->StartAnimation(10, 5, 1, false));
  Tick(4);
  EXPECT_EQ(log_, (V{"start 1 first", "step 1:0/5", "step 1:1/5", "step 1:2/5"}));
  EXPECT_FALSE(probe_->IsAnimationRunning(1));

  // A stop hook that starts its id again: the new job runs from frame 0 and
  // the end of the old one leaves it and its timer alone.
  log_.clear();
  int restarts = 0;
  probe_->on_step = nullptr;
  probe_->on_stop = [this, &restarts](int id) {
    if (restarts++ == 0) {
      probe_->StopAnimation(id);
      EXPECT_TRUE(probe_->StartAnimation(20, 1, id, false));
    }
  };
  ASSERT_TRUE(probe_->StartAnimation(10, 1, 4, false));
  Tick(2);
  EXPECT_TRUE(probe_->IsAnimationRunning(4));
  EXPECT_EQ(probe_->GetCurrentFrame(4), 0);
  Tick(4);  // the new job's 20 ms period
  EXPECT_EQ(log_, (V{"start 4 first", "step 4:0/1", "step 4:1/1", "stop 4", "start 4 first", "step 4:0/1", "step 4:1/1",
                     "stop 4"}));
  EXPECT_FALSE(probe_->IsAnimationRunning(4));
}

// ---- The sliding tab layout ------------------------------------------------

// Records the layout's pos after every step of the slide.
class RecordingTab : public CAnimationTabLayoutUI {
 public:
  void OnAnimationStep(int total, int frame, int id) override {
    CAnimationTabLayoutUI::OnAnimationStep(total, frame, id);
    const os::RECT r = GetPos();
    steps.push_back({r.left, r.top, r.right, r.bottom});
  }
  std::vector<std::vector<long>> steps;
};

class AnimationTabTest : public ui_test::PaintManagerTest {
 protected:
  void Open(int width, int height, bool vertical, int pages = 3) {
    MakeWindow(width, height);
    pm_.AddNotifier(&notes_);
    tab_ = new RecordingTab;
    if (vertical) tab_->SetAttribute(L"animation_direction", L"Vertical");
    for (int i = 0; i < pages; ++i) tab_->Add(new CControlUI);
    pm_.AttachDialog(tab_);
    Pump();
    notes_.heard.clear();
  }
  bool PageShown(int i) { return tab_->GetItemAt(i)->IsVisible(); }
  RecordingTab* tab_ = nullptr;
  ui_test::RecordingNotifier notes_;
};

TEST_F(AnimationTabTest, HorizontalSlideComesToRestOnItsRect) {
  Open(300, 100, false);
  notes_.on_notify = [](UiNotifyMessage& msg) {
    if (msg.sType != L"tabselect") return;
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(msg.lParam, 0);
  };
  ASSERT_TRUE(tab_->SelectItem(2));
  // Once; the slide's ticks go on as "timer" notifications.
  EXPECT_EQ(std::count(notes_.heard.begin(), notes_.heard.end(), "tabselect"), 1);
  EXPECT_FALSE(PageShown(2));  // until the first step
  driver_.Advance(10);
  EXPECT_TRUE(PageShown(2));
  EXPECT_FALSE(PageShown(0));
  driver_.Advance(150);
  // Starts 248 to the right (52 of the page in view) and covers 248 in 15
  // even shares, the last frame confirming the rect: no step passes it.
  ASSERT_EQ(tab_->steps.size(), 16u);
  for (int f = 0; f < 16; ++f) {
    const long left = f < 15 ? 248L * (15 - (f + 1)) / 15 : 0;
    EXPECT_EQ(tab_->steps[f], (std::vector<long>{left, 0, left + 300, 100})) << f;
    EXPECT_GE(tab_->steps[f][0], 0) << f;
  }
  EXPECT_EQ(tab_->steps[0][0], 231);
  EXPECT_FALSE(tab_->IsAnimationRunning(CAnimationTabLayoutUI::kSlideJob));
  const os::RECT r = tab_->GetPos();
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{0, 0, 300, 100}));

  // Back to an earlier page: from the left.
  notes_.on_notify = nullptr;
  tab_->steps.clear();
  ASSERT_TRUE(tab_->SelectItem(1));
  driver_.Advance(160);
  ASSERT_EQ(tab_->steps.size(), 16u);
  EXPECT_EQ(tab_->steps[0][0], -231);
  EXPECT_EQ(tab_->steps[15][0], 0);
}

TEST_F(AnimationTabTest, VerticalSlideCoversTheHeight) {
  Open(100, 200, true);
  ASSERT_TRUE(tab_->SelectItem(2));
  driver_.Advance(160);
  ASSERT_TRUE(tab_->SelectItem(1));  // earlier: from above
  tab_->steps.clear();
  driver_.Advance(160);
  ASSERT_EQ(tab_->steps.size(), 16u);
  EXPECT_EQ(tab_->steps[0], (std::vector<long>{0, -186, 100, 14}));  // -200 * 14 / 15
  EXPECT_EQ(tab_->steps[2], (std::vector<long>{0, -160, 100, 40}));  // -200 * 12 / 15
  EXPECT_EQ(tab_->steps[15], (std::vector<long>{0, 0, 100, 200}));
}

TEST_F(AnimationTabTest, CurrentPageOrOutOfRangeStartsNothing) {
  Open(300, 100, false);
  EXPECT_TRUE(tab_->SelectItem(0));
  EXPECT_FALSE(tab_->SelectItem(3));
  EXPECT_FALSE(tab_->SelectItem(-1));
  EXPECT_TRUE(notes_.heard.empty());
  EXPECT_FALSE(tab_->IsAnimationRunning(CAnimationTabLayoutUI::kSlideJob));
  EXPECT_EQ(tab_->GetCurSel(), 0);
}

TEST_F(AnimationTabTest, SelectionDuringASlideEndsOnTheRealRect) {
  Open(300, 100, false);
  ASSERT_TRUE(tab_->SelectItem(2));
  driver_.Advance(50);
  ASSERT_TRUE(tab_->SelectItem(1));
  tab_->steps.clear();
  driver_.Advance(160);
  ASSERT_EQ(tab_->steps.size(), 16u);
  EXPECT_EQ(tab_->steps[0][0], -231);
  EXPECT_EQ(tab_->steps[15], (std::vector<long>{0, 0, 300, 100}));
  EXPECT_TRUE(PageShown(1));
  EXPECT_FALSE(PageShown(2));
}

TEST(AnimationTabAttributesTest, DirectionAndPageWithoutSlide) {
  for (const wchar_t* value : {L"horizontal", L"", L"verticalx", L"1"}) {
    CAnimationTabLayoutUI tab;
    tab.SetAttribute(L"animation_direction", value);
    EXPECT_FALSE(tab.IsVerticalSlide());
  }
  RegisterExtendedControls();
  std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CAnimationTabLayoutUI"));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClass(), L"AnimationTabLayoutUI");
  auto* tab = static_cast<CAnimationTabLayoutUI*>(made->GetInterface(L"animationtablayout"));
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(made->GetInterface(L"TabLayout"), nullptr);
  tab->SetAttribute(L"ANIMATION_DIRECTION", L"VERTICAL");
  EXPECT_TRUE(tab->IsVerticalSlide());

  // Without a manager no slide can run: the new page shows at once.
  tab->Add(new CControlUI);
  tab->Add(new CControlUI);
  tab->SetPos({0, 0, 50, 40}, false);
  ASSERT_TRUE(tab->SelectItem(1));
  EXPECT_TRUE(tab->GetItemAt(1)->IsVisible());
  EXPECT_FALSE(tab->GetItemAt(0)->IsVisible());
  const os::RECT r = tab->GetPos();
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{0, 0, 50, 40}));
}

}  // namespace
