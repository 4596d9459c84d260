// A vertical layout drawn as a framed group: a frame 5 pixels inside the
// control (round when a border corner is set) and the caption (the text)
// over its top line, 20 pixels from the left edge, drawn on the control's
// background colour so that the line does not show through it. The layout's
// inset defaults to (20, 25, 20, 20).
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/layout/vertical_layout.h"

namespace DuiLib {

class CGroupBoxUI : public CVerticalLayoutUI {
 public:
  CGroupBoxUI();
  ~CGroupBoxUI() override;
  // Registered in the control factory under "CGroupBoxUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  // "textcolor", "disabledtextcolor" and "font", then every attribute (those
  // included) to the vertical layout.
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintText(os::HDC dc) override;
  void PaintBorder(os::HDC dc) override;

  void SetTextColor(std::uint32_t colour);
  std::uint32_t GetTextColor() const { return text_colour_; }
  void SetDisabledTextColor(std::uint32_t colour);
  std::uint32_t GetDisabledTextColor() const { return disabled_text_colour_; }
  void SetFont(int id);
  int GetFont() const { return font_; }
  // The caption's size on one line in a row of the available width.
  os::SIZE CalcrectSize(os::SIZE available);
  // Where the caption goes for the current pos.
  os::RECT CaptionRect();

 private:
  std::uint32_t text_colour_ = 0;
  std::uint32_t disabled_text_colour_ = 0;
  int font_ = -1;
  unsigned text_style_;
};

}  // namespace DuiLib
