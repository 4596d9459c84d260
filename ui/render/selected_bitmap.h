// A memory DC compatible with a target, with a bitmap selected for the
// length of a scope; the bitmap is deselected and the DC deleted when it
// goes. The bitmap itself stays with its owner.
//
// A bitmap that is only read from (the source of blits, as every image the
// render engine draws is) goes into the thread's reading DC instead: it is
// made once per thread and kept, so that drawing an image does not make and
// delete a DC each time. Its state never changes (only the bitmap is
// selected and deselected), and a nested reader while it is in use gets a DC
// of its own.
#pragma once
#include "os/gui/raster/dc.h"

namespace DuiLib {

class SelectedBitmap {
 public:
  struct ReadOnly {};

  SelectedBitmap(os::HDC target, os::HBITMAP bitmap) : dc_(os::CreateCompatibleDC(target)) { Select(bitmap); }
  SelectedBitmap(os::HDC target, os::HBITMAP bitmap, ReadOnly) {
    Reader& reader = ThreadReader();
    if (!reader.busy && reader.dc) {
      reader.busy = true;
      reader_ = &reader;
      dc_handle_ = reader.dc.get();
    } else {
      dc_ = os::ScopedDC(os::CreateCompatibleDC(target));
      dc_handle_ = dc_.get();
    }
    Select(bitmap);
  }
  ~SelectedBitmap() {
    if (old_) os::SelectObject(dc_handle_, old_);
    if (reader_) reader_->busy = false;
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  // Null when the DC or the selection failed.
  os::HDC dc() const { return old_ ? dc_handle_ : nullptr; }

 private:
  struct Reader {
    os::ScopedDC dc{os::CreateCompatibleDC(nullptr)};
    bool busy = false;
  };
  static Reader& ThreadReader() {
    thread_local Reader reader;
    return reader;
  }
  void Select(os::HBITMAP bitmap) {
    if (!dc_handle_) dc_handle_ = dc_.get();
    if (dc_handle_) old_ = os::SelectObject(dc_handle_, bitmap);
  }

  os::ScopedDC dc_;
  os::HDC dc_handle_ = nullptr;
  Reader* reader_ = nullptr;
  os::HGDIOBJ old_ = nullptr;
};

}  // namespace DuiLib
