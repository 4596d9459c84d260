// A memory DC compatible with a target, with a bitmap selected for the
// length of a scope; the bitmap is deselected and the DC deleted when it
// goes. The bitmap itself stays with its owner.
#pragma once
#include "os/gui/raster/dc.h"

namespace DuiLib {

class SelectedBitmap {
 public:
  SelectedBitmap(os::HDC target, os::HBITMAP bitmap) : dc_(os::CreateCompatibleDC(target)) {
    if (dc_) old_ = os::SelectObject(dc_.get(), bitmap);
  }
  ~SelectedBitmap() {
    if (dc_) os::SelectObject(dc_.get(), old_);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  // Null when the DC or the selection failed.
  os::HDC dc() const { return old_ ? dc_.get() : nullptr; }

 private:
  os::ScopedDC dc_;
  os::HGDIOBJ old_ = nullptr;
};

}  // namespace DuiLib
