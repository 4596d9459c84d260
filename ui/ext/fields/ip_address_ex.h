// An IPv4 address typed into a field the control draws itself: four numbers
// between three dots, without any native window. A click picks the quarter
// under the mouse as the active number; digits type into it (a value above
// 255 is 255, and the third digit moves on to the next number, except in
// the last one), arrows, '.' and the decimal key move between numbers, Up,
// Down and the wheel step the active number within 0..255, Back and Delete
// clear it. Losing the focus leaves no number active. An untouched field
// (all zero, none active) shows only the dots.
//
// Threads: UI thread only.
#pragma once
#include "ui/controls/edit.h"

namespace DuiLib {

class CIPAddressExUI : public CEditUI {
 public:
  CIPAddressExUI();
  ~CIPAddressExUI() override;
  // Registered in the control factory under "CIPAddressExUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void PaintText(os::HDC dc) override;

  // Octet 1 to 4; 0 outside.
  int GetOctet(int field) const { return field >= 1 && field <= 4 ? octets_[field - 1] : 0; }
  // 0 for none, else 1 to 4.
  int GetActiveField() const { return active_; }
  void IncreaseNum();
  void DecreaseNum();

 private:
  void UpdateIP();
  // The typed digits into the active number, saturating at 255 however
  // many digits were typed.
  void CharToInt();
  void InputDigit(wchar_t digit);
  void MoveTo(int field);

  int octets_[4] = {0, 0, 0, 0};
  int active_ = 0;
  wchar_t last_digit_ = 0;
  CUIString typed_;
};

}  // namespace DuiLib
