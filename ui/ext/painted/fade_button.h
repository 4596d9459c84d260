// A button that cross-fades between its normal and hot images: entering
// starts fade-in (job 8) towards the hot image, leaving starts fade-out
// (job 9) back to the normal one, each 31 steps of 10 ms (alpha 10, 8, 17,
// ... 255). Entering while fading out, or the reverse, stops the running
// fade and starts the other one from alpha 0. A disabled button shows its
// disabled image and never fades; pushed and focused images show as on a
// plain button.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/controls/button.h"
#include "ui/ext/anim/ui_animation.h"

namespace DuiLib {

class CFadeButtonUI : public CButtonUI, public CUIAnimation {
 public:
  static constexpr int kFadeIn = 8;
  static constexpr int kFadeOut = 9;
  static constexpr int kFadeInterval = 10;
  static constexpr int kFadeFrames = 30;

  CFadeButtonUI();
  ~CFadeButtonUI() override;
  // Registered in the control factory under "CFadeButtonUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void PaintStatusImage(os::HDC dc) override;
  void SetNormalImage(const wchar_t* image) override;
  void OnAnimationStep(int total_frames, int current_frame, int id) override;

  std::uint8_t GetFadeAlpha() const { return fade_alpha_; }

 private:
  std::uint8_t fade_alpha_ = 0;
  bool mouse_entered_ = false;
  bool mouse_left_ = false;
  CUIString old_image_;
  CUIString new_image_;
  CUIString last_image_;
  CUIString modifier_;
};

}  // namespace DuiLib
