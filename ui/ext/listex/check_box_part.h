// The check box drawn inside an extended list's header cell or row: its
// state bits, its seven images, its rect (6 pixels in from the item's left
// edge, centred vertically, its size unscaled), the press-and-release that
// toggles it, and its painting.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/core/control.h"

namespace DuiLib {

class CheckBoxPart {
 public:
  bool GetCheck() const { return checked_; }
  // Repaints the item when the state changes.
  void SetCheck(CControlUI* item, bool checked);
  // The box attributes ("checkboxwidth", the seven images); false for
  // other names.
  bool SetAttribute(const wchar_t* name, const wchar_t* value);
  os::RECT Rect(const os::RECT& item) const;
  int Width() const { return width_; }
  // A mouse event of the item over the box. track_hot: a move outside a
  // press follows the hot bit (the header's box). Returns true when the
  // press ended inside the box and the state flipped.
  bool HandleMouse(CControlUI* item, const UiEvent& event, bool track_hot, bool* handled);
  void Paint(CControlUI* item, os::HDC dc);

 private:
  std::uint32_t state_ = 0;
  bool checked_ = false;
  CUIString normal_, hot_, pushed_, focused_, disabled_, selected_, fore_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace DuiLib
