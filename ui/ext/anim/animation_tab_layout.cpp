#include "ui/ext/anim/animation_tab_layout.h"

#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

CAnimationTabLayoutUI::CAnimationTabLayoutUI() { Attach(this); }

// A slide still running goes with the layout: its timer with it.
CAnimationTabLayoutUI::~CAnimationTabLayoutUI() { StopAnimation(0); }

CControlUI* CAnimationTabLayoutUI::Create() { return new CAnimationTabLayoutUI; }

const wchar_t* CAnimationTabLayoutUI::GetClass() const { return L"AnimationTabLayoutUI"; }

void* CAnimationTabLayoutUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"AnimationTabLayout")) return static_cast<CAnimationTabLayoutUI*>(this);
  return CTabLayoutUI::GetInterface(name);
}

void CAnimationTabLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"animation_direction") && IsAttributeName(value, L"vertical")) vertical_ = true;
  CTabLayoutUI::SetAttribute(name, value);
}

void CAnimationTabLayoutUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER) OnAnimationElapse(static_cast<int>(event.wParam));
  CTabLayoutUI::DoEvent(event);
}

bool CAnimationTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  const int old = GetCurSel();
  if (index == old) return true;
  direction_ = old < index ? -1 : 1;
  SetCurSel(index);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* page = GetItemAt(i);
    if (i == index) {
      page->SetVisible(true);
      page->SetFocus();
      current_page_ = page;
      page_shown_ = false;
    } else {
      page->SetVisible(false);
    }
  }
  NeedParentUpdate();
  if (current_page_) current_page_->SetVisible(false);
  AnimationSwitch();
  if (manager_) {
    manager_->SetNextTabControl(true);
    manager_->SendNotify(this, L"tabselect", static_cast<os::WPARAM>(index), static_cast<os::LPARAM>(old));
  }
  return true;
}

os::RECT CAnimationTabLayoutUI::Shifted(int offset) const {
  os::RECT r = remembered_rect_;
  if (vertical_) {
    r.top += offset;
    r.bottom += offset;
  } else {
    r.left += offset;
    r.right += offset;
  }
  return r;
}

void CAnimationTabLayoutUI::AnimationSwitch() {
  // A slide that is running already was heading for the real rect; the new
  // one heads there too rather than for the rect it had reached.
  if (!IsAnimationRunning(kSlideJob)) remembered_rect_ = pos_;
  const int width = remembered_rect_.right - remembered_rect_.left;
  const int height = remembered_rect_.bottom - remembered_rect_.top;
  start_offset_ = vertical_ ? -direction_ * height : direction_ * (kSlideHead - width);
  current_rect_ = Shifted(start_offset_);
  StopAnimation(kSlideJob);
  if (StartAnimation(kSlideInterval, kSlideFrames, kSlideJob, false)) return;
  // No slide: the page shows where it belongs.
  page_shown_ = true;
  if (current_page_) current_page_->SetVisible(true);
  current_rect_ = remembered_rect_;
  SetPos(remembered_rect_, true);
}

void CAnimationTabLayoutUI::OnAnimationStep(int total_frames, int current_frame, int /*id*/) {
  if (!page_shown_) {
    page_shown_ = true;
    if (current_page_) current_page_->SetVisible(true);
  }
  // After the step of frame f the layout has covered (f + 1) / total of the
  // way; the last frame only confirms the real rect.
  const int done = current_frame + 1 < total_frames ? current_frame + 1 : total_frames;
  const long long left = static_cast<long long>(start_offset_) * (total_frames - done) / total_frames;
  current_rect_ = Shifted(static_cast<int>(left));
  SetPos(current_rect_, true);
}

void CAnimationTabLayoutUI::OnAnimationStop(int /*id*/) {
  SetPos(remembered_rect_, true);
  NeedParentUpdate();
}

}  // namespace DuiLib
