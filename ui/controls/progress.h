// The progress bar: a label that fills the part of its rectangle that a
// value between a minimum and a maximum stands for (from the left, or from
// the bottom), with a colour or a fore image, and can show the percentage
// as its text.
#pragma once
#include "ui/controls/label.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  ~CProgressUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintForeColor(os::HDC dc) override;
  void PaintForeImage(os::HDC dc) override;
  // With show text on, the text becomes the percentage.
  virtual void UpdateText();

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool v);
  bool IsStretchForeImage() const { return stretch_fore_; }
  void SetStretchForeImage(bool v);
  int GetMinValue() const { return min_; }
  void SetMinValue(int v);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int v);
  int GetValue() const { return value_; }
  // Ignored when equal to the value or outside min..max.
  void SetValue(int v);
  bool IsShowText() const { return show_text_; }
  void SetShowText(bool v);

 private:
  // max <= min becomes min + 1 and the value is clamped (kept in the fields).
  void Normalize();

  bool show_text_ = false;
  bool horizontal_ = true;
  bool stretch_fore_ = true;
  int max_ = 100;
  int min_ = 0;
  int value_ = 0;
  CUIString fore_modifier_;
};

}  // namespace DuiLib
