// The label: one text inside the control's rectangle, with a font, text and
// disabled colours, DrawText alignment flags and an inner margin, optionally
// sized to its text. The base of every text-bearing control (buttons,
// options, edits, progress bars). UI thread only, as every control.
#pragma once
#include <cstdint>

#include "ui/core/control.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  ~CLabelUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;

  void SetText(const wchar_t* text) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  void PaintText(os::HDC dc) override;

  virtual bool IsAutoCalcWidth() const { return auto_calc_width_; }
  virtual void SetAutoCalcWidth(bool v) { auto_calc_width_ = v; }
  virtual bool IsAutoCalcHeight() const { return auto_calc_height_; }
  virtual void SetAutoCalcHeight(bool v) { auto_calc_height_ = v; }

  std::uint32_t GetTextColor() const { return text_colour_; }
  void SetTextColor(std::uint32_t colour);
  std::uint32_t GetDisabledTextColor() const { return disabled_text_colour_; }
  void SetDisabledTextColor(std::uint32_t colour);
  int GetFont() const { return font_; }
  void SetFont(int id);
  unsigned GetTextStyle() const { return text_style_; }
  // Scaled by the manager's DPI scaler.
  os::RECT GetTextPadding() const;
  void SetTextPadding(os::RECT padding);
  bool IsShowHtml() const { return show_html_; }
  void SetShowHtml(bool v);

  // How many times EstimateSize measured the text (for tests of the cache).
  int measure_count() const { return measure_count_; }

 protected:
  // pos shrunk by the scaled text padding.
  os::RECT TextRect() const;
  // The default text and disabled colours of the manager fill in colours
  // still 0 at the first paint.
  void FillDefaultColours();
  // Draws text in rect (with DT_CALCRECT: measures it into rect).
  void DrawLabelText(os::HDC dc, os::RECT& rect, const wchar_t* text, std::uint32_t colour, int font, unsigned style);

  std::uint32_t text_colour_ = 0;
  std::uint32_t disabled_text_colour_ = 0;
  int font_ = -1;
  unsigned text_style_;
  os::RECT text_padding_{};
  bool show_html_ = false;
  bool auto_calc_width_ = false;
  bool auto_calc_height_ = false;
  os::SIZE cached_available_{};
  os::SIZE cached_estimate_{};
  bool estimate_stale_ = false;
  int measure_count_ = 0;
};

}  // namespace DuiLib
