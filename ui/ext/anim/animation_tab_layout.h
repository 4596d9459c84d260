// A tab layout that slides itself in when another page is selected: one
// frame every 10 ms for 15 frames, the whole layout moving from a start
// rect to its real rect. A later page comes in from the right (from below
// when "animation_direction" is "vertical"), an earlier one from the left
// (from above). Horizontally the slide starts 52 pixels short of a full
// width, so that the new page shows a strip of itself at once; every step
// covers an even share of the distance actually to travel, so the layout
// comes to rest on its rect instead of passing it and jumping back.
//
// The new page stays hidden until the first step of the slide; when no
// slide can run (no manager, or its timer refused) the page shows at once.
// A selection during a slide starts a new slide that ends at the same real
// rect. Sends "tabselect" (new index, previous index) after every change.
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/anim/ui_animation.h"
#include "ui/layout/tab_layout.h"

namespace DuiLib {

class CAnimationTabLayoutUI : public CTabLayoutUI, public CUIAnimation {
 public:
  static constexpr int kSlideJob = 1;
  static constexpr int kSlideInterval = 10;
  static constexpr int kSlideFrames = 15;
  // Horizontally the slide starts this far inside the full width.
  static constexpr int kSlideHead = 52;

  CAnimationTabLayoutUI();
  ~CAnimationTabLayoutUI() override;
  // Registered in the control factory under "CAnimationTabLayoutUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool SelectItem(int index) override;
  using CTabLayoutUI::SelectItem;

  void OnAnimationStep(int total_frames, int current_frame, int id) override;
  void OnAnimationStop(int id) override;

  bool IsVerticalSlide() const { return vertical_; }

 private:
  void AnimationSwitch();
  // The remembered rect moved along the slide's axis.
  os::RECT Shifted(int offset) const;

  bool vertical_ = false;
  int direction_ = 1;  // +1: the new page comes before the old one; -1: after
  os::RECT current_rect_{};
  os::RECT remembered_rect_{};
  int start_offset_ = 0;  // where the slide starts, relative to the real rect
  CControlUI* current_page_ = nullptr;
  bool page_shown_ = false;
};

}  // namespace DuiLib
