/*
 * Drives the hover cross-fade. DoEvent turns mouse enter and leave into fade jobs on the animation
 * base, and OnAnimationStep turns each frame into fade_alpha_ and repaints. PaintStatusImage then
 * draws the outgoing image at 255 minus that alpha under the incoming one at that alpha. DoEvent
 * sets the enter and leave flags, and the next paint consumes them to pick the image shown once no
 * fade runs.
 */
#include "ui/ext/painted/fade_button.h"

#include <cstring>

#include "ui/base/attribute_values.h"

namespace DuiLib {

CFadeButtonUI::CFadeButtonUI() { Attach(this); }

// Both fades end before the images they draw go.
CFadeButtonUI::~CFadeButtonUI() { StopAnimation(0); }

CControlUI* CFadeButtonUI::Create() { return new CFadeButtonUI; }

const wchar_t* CFadeButtonUI::GetClass() const { return L"FadeButtonUI"; }

void* CFadeButtonUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"FadeButton") == 0) return static_cast<CFadeButtonUI*>(this);
  return CButtonUI::GetInterface(name);
}

void CFadeButtonUI::SetNormalImage(const wchar_t* image) {
  CButtonUI::SetNormalImage(image);
  // Kept as the resting image, so a button not yet hovered shows it.
  last_image_ = image;
}

void CFadeButtonUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER) {
    // The timer id is the fade job id; the event still goes on to the button below.
    OnAnimationElapse(static_cast<int>(event.wParam));
  } else if (IsEnabled() && event.Type == UIEVENT_MOUSEENTER && !IsAnimationRunning(kFadeIn)) {
    fade_alpha_ = 0;
    mouse_entered_ = true;
    StopAnimation(kFadeOut);
    StartAnimation(kFadeInterval, kFadeFrames, kFadeIn, false);
    Invalidate();
    // Returning keeps a handled enter or leave from reaching the button base.
    return;
  } else if (IsEnabled() && event.Type == UIEVENT_MOUSELEAVE && !IsAnimationRunning(kFadeOut)) {
    fade_alpha_ = 0;
    mouse_left_ = true;
    StopAnimation(kFadeIn);
    StartAnimation(kFadeInterval, kFadeFrames, kFadeOut, false);
    Invalidate();
    return;
  }
  CButtonUI::DoEvent(event);
}

void CFadeButtonUI::OnAnimationStep(int total_frames, int current_frame, int /*id*/) {
  const double share = static_cast<double>(current_frame) / total_frames * 255;
  // Frame 15 of 30 gives 127.5, truncated to 127.
  fade_alpha_ = static_cast<std::uint8_t>(static_cast<int>(share));
  if (fade_alpha_ == 0) fade_alpha_ = 10;
  Invalidate();
}

void CFadeButtonUI::PaintStatusImage(os::HDC dc) {
  RefreshState();
  const CUIString* chosen = nullptr;
  if (state_ & UISTATE_DISABLED) {
    chosen = &disabled_image_;
  } else if (state_ & UISTATE_PUSHED) {
    chosen = &pushed_image_;
  } else if (state_ & UISTATE_FOCUSED) {
    chosen = &focused_image_;
  }
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  if (normal_image_.IsEmpty()) return;
  // Enter and leave decide which image rests once the fade ends: hot after entering, normal after
  // leaving.
  if (mouse_entered_) {
    mouse_entered_ = false;
    last_image_ = hot_image_;
  }
  if (mouse_left_) {
    mouse_left_ = false;
    last_image_ = normal_image_;
  }
  const bool fading_out = IsAnimationRunning(kFadeOut);
  if (!IsAnimationRunning(kFadeIn) && !fading_out) {
    if (last_image_.IsEmpty()) last_image_ = normal_image_;
    DrawImage(dc, last_image_.GetData());
    return;
  }
  old_image_ = fading_out ? hot_image_ : normal_image_;
  new_image_ = fading_out ? normal_image_ : hot_image_;
  modifier_.Format(L"fade='%d'", 255 - fade_alpha_);
  DrawImage(dc, old_image_.GetData(), modifier_.GetData());
  modifier_.Format(L"fade='%d'", static_cast<int>(fade_alpha_));
  DrawImage(dc, new_image_.GetData(), modifier_.GetData());
}

}  // namespace DuiLib
