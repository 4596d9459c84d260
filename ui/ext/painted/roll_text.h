// A label whose text rolls through its area like a ticker. Directions: 0
// enters at the right and moves left, 1 enters at the left and moves right,
// 2 enters at the bottom and moves up, 3 enters at the top and moves down.
// BeginRoll starts the roll: control timer 20 moves the text by the step at
// every tick (so the speed is the step per tick, whatever else repaints the
// control), and control timer 21, when the roll has a duration, ends it
// with "textrollend". After travelling the area's extent plus the text's
// the text starts over. The first paint after a change of text or position
// only measures the text and shows nothing. The text shows only inside the
// control.
//
// Threads: UI thread only.
#pragma once
#include "ui/controls/label.h"

namespace DuiLib {

class CRollTextUI : public CLabelUI {
 public:
  static constexpr os::UINT kRollTimer = 20;
  static constexpr os::UINT kRollEndTimer = 21;
  enum Direction : int { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

  CRollTextUI();
  ~CRollTextUI() override;
  // Registered in the control factory under "CRollTextUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetText(const wchar_t* text) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void PaintText(os::HDC dc) override;

  // Starts from the beginning: a tick every interval_ms; with duration_ms
  // above 0, "textrollend" after that long. A direction outside 0..3 is 0.
  void BeginRoll(int direction, int interval_ms, int duration_ms);
  void EndRoll();
  void SetStep(int step) { step_ = step; }
  int GetStep() const { return step_; }
  int GetScrollPos() const { return scroll_pos_; }
  int GetDirection() const { return direction_; }
  // 0 until a paint has measured the text.
  int GetTextLength() const { return text_length_; }

 private:
  bool Horizontal() const { return direction_ == kLeft || direction_ == kRight; }
  // The tick: one step along, starting over after extent + text length.
  void Advance();

  int step_ = 5;
  int scroll_pos_ = 0;
  int direction_ = kLeft;
  int text_length_ = 0;
};

}  // namespace DuiLib
