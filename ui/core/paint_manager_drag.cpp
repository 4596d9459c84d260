// The paint manager as a drag source: the armed control's picture dragged
// out of the window.
#include "os/gui/raster/objects.h"
#include "ui/core/do_drag_drop.h"
#include "ui/core/drag_source_helper.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

void CPaintManagerUI::DragControl() {
  auto* source = new CIDropSource;
  source->AddRef();
  auto* data = new CIDataObject(source);
  data->AddRef();
  // The data object keeps a copy of its own; this one is for the drag image.
  ole::FORMATETC format;
  format.cfFormat = ole::CF_BITMAP;
  format.tymed = ole::TYMED_GDI;
  ole::STGMEDIUM medium;
  medium.tymed = ole::TYMED_GDI;
  medium.hBitmap = static_cast<os::HBITMAP>(ole::OleDuplicateData(drag_bitmap_, ole::CF_BITMAP, 0));
  data->SetData(&format, &medium, false);
  bool image_given = false;
  {
    CDragSourceHelper helper;
    image_given = os::Succeeded(helper.InitializeFromBitmap(medium.hBitmap, data));
    std::uint32_t effect = ole::DROPEFFECT_NONE;
    ole::DoDragDrop(data, source, ole::DROPEFFECT_COPY | ole::DROPEFFECT_MOVE, &effect);
  }
  source->Release();
  data->Release();
  // Without a shell to take it, the drag image is still ours.
  if (!image_given && medium.hBitmap) os::DeleteObject(medium.hBitmap);
  drag_armed_ = false;
  // The drag loop took the button's release: nothing holds the press.
  click_ = nullptr;
}

}  // namespace DuiLib
