/*
 * Wraps the drag-image helper: the constructor asks CoCreateInstance for it, and
 * InitializeFromBitmap passes a bitmap to it, failing at once when creation failed.
 */
#include "ui/core/drag_source_helper.h"

#include "os/gui/raster/objects.h"
#include "os/gui/window/window_api.h"

namespace DuiLib {

CDragSourceHelper::CDragSourceHelper() {
  void* helper = nullptr;
  // On failure helper_ keeps its null, which HasHelper and InitializeFromBitmap test.
  if (os::Succeeded(os::CoCreateInstance(ole::CLSID_DragDropHelper, nullptr, os::CLSCTX_INPROC_SERVER,
                                         ole::IID_IDragSourceHelper, &helper))) {
    helper_ = static_cast<ole::IDragSourceHelper*>(helper);
  }
}

CDragSourceHelper::~CDragSourceHelper() {
  if (helper_) helper_->Release();
}

ole::HRESULT CDragSourceHelper::InitializeFromBitmap(os::HBITMAP bitmap, ole::IDataObject* data) {
  if (!helper_) return os::E_FAIL;
  os::BITMAP bm{};
  if (!os::GetObjectW(bitmap, sizeof(bm), &bm)) return os::E_INVALIDARG;
  ole::SHDRAGIMAGE image;
  image.sizeDragImage = {bm.bmWidth, bm.bmHeight};
  // The cursor sits at the image's centre: a 64 by 32 bitmap gets the offset (32, 16).
  image.ptOffset = {bm.bmWidth / 2, bm.bmHeight / 2};
  image.hbmpDragImage = bitmap;
  image.crColorKey = os::GetSysColor(os::COLOR_WINDOW);
  return helper_->InitializeFromBitmap(&image, data);
}

}  // namespace DuiLib
