// A combo whose arrow is drawn from one image strip of five states (normal,
// hot, pushed, focused, disabled) at the right edge inside the border, and
// whose selected item draws itself in the box. The strip's "source" part
// names the whole strip; a value whose source part is missing or malformed
// draws no arrow.
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/combo/combo.h"

namespace DuiLib {

class CComboBoxUI : public CComboUI {
 public:
  // Registered in the control factory under "CComboBoxUI".
  static CControlUI* Create();
  const wchar_t* GetClass() const override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  int GetArrowWidth() const { return arrow_width_; }
  // The modifier of the last arrow drawn (for tests of the placement).
  const CUIString& GetArrowModifier() const { return arrow_modifier_; }

 private:
  CUIString arrow_image_;
  int arrow_width_ = 0;
  CUIString arrow_modifier_;
};

}  // namespace DuiLib
