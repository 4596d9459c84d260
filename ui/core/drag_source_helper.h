// The shell's drag image for a drag the library starts: the helper object
// of CLSID_DragDropHelper, asked for at construction and released with the
// object. There is no shell here (CoCreateInstance finds no class), so the
// helper is absent and a drag runs without an image under the cursor.
// UI thread only.
#pragma once
#include "ui/core/ole_types.h"

namespace DuiLib {

class CDragSourceHelper {
 public:
  CDragSourceHelper();
  ~CDragSourceHelper();
  CDragSourceHelper(const CDragSourceHelper&) = delete;
  CDragSourceHelper& operator=(const CDragSourceHelper&) = delete;

  // Hands the bitmap (the shell owns it on success) to the helper as the
  // drag image of the data object, its cursor point in the image's middle
  // and the window colour transparent. E_FAIL without a helper, and the
  // bitmap stays the caller's.
  ole::HRESULT InitializeFromBitmap(os::HBITMAP bitmap, ole::IDataObject* data);
  bool HasHelper() const { return helper_ != nullptr; }

 private:
  ole::IDragSourceHelper* helper_ = nullptr;  // owned reference
};

}  // namespace DuiLib
