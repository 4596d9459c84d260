// The slider: a progress bar whose value the user sets by pressing,
// dragging or wheeling a thumb. Pressing captures the thumb and moves the
// value to the point; dragging follows the point (sending
// "movevaluechanged" with "sendmove"); releasing sets the value of the
// point and sends "valuechanged", as each wheel notch does (also at the
// ends of the range, where the value stays). While captured, values from
// code and the wheel are refused.
//
// Threads: UI thread only.
#pragma once
#include "ui/controls/progress.h"
#include "ui/ext/slider/slider_geometry.h"

namespace DuiLib {

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  ~CSliderUI() override;
  // Registered in the control factory under "CSliderUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintForeImage(os::HDC dc) override;

  // Ignored while the thumb is captured; else as the progress bar's.
  void SetValue(int value);
  int GetChangeStep() const { return step_; }
  void SetChangeStep(int step) { step_ = step; }
  os::SIZE GetThumbSize() const { return thumb_size_; }
  void SetThumbSize(os::SIZE size) { thumb_size_ = size; }
  void SetThumbImage(const wchar_t* image);
  void SetThumbHotImage(const wchar_t* image);
  void SetThumbPushedImage(const wchar_t* image);
  void SetCanSendMove(bool send) { send_move_ = send; }
  bool GetCanSendMove() const { return send_move_; }
  // UISTATE_HOT while the mouse is over the thumb, UISTATE_CAPTURED while
  // the button is held since a press.
  unsigned GetButtonState() const { return button_state_; }
  // In device pixels, the thumb size DPI-scaled.
  os::RECT GetThumbRect() const;

 private:
  int ValueAt(os::POINT pt, SliderMath math) const;
  bool InRange(int v) const { return v >= GetMinValue() && v <= GetMaxValue(); }
  void Notify(const wchar_t* type);

  os::SIZE thumb_size_{10, 10};
  unsigned button_state_ = 0;
  int step_ = 1;
  CUIString thumb_image_;
  CUIString thumb_hot_image_;
  CUIString thumb_pushed_image_;
  CUIString image_modifier_;
  bool send_move_ = false;
};

}  // namespace DuiLib
