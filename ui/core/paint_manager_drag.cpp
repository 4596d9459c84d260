// The paint manager as a drag source: the armed control's picture dragged
// out of the window.
#include "os/gui/bridge/metafile.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/core/do_drag_drop.h"
#include "ui/core/drag_source_helper.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

os::HENHMETAFILE RecordPicture(os::HDC reference, os::HBITMAP bitmap) {
  os::BITMAP bm{};
  if (!bitmap || !os::GetObjectW(bitmap, sizeof(bm), &bm)) return nullptr;
  const os::HDC recording = os::CreateEnhMetaFileW(reference, nullptr, nullptr, nullptr);
  if (!recording) return nullptr;
  const os::HDC source = os::CreateCompatibleDC(recording);
  if (source) {
    const os::HGDIOBJ old = os::SelectObject(source, bitmap);
    os::BitBlt(recording, 0, 0, bm.bmWidth, bm.bmHeight, source, 0, 0, os::SRCCOPY);
    os::SelectObject(source, old);
    os::DeleteDC(source);
  }
  return os::CloseEnhMetaFile(recording);
}

}  // namespace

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
  // The same picture as an enhanced metafile, copied in 1:1.
  if (os::HENHMETAFILE metafile = RecordPicture(paint_dc_, medium.hBitmap)) {
    ole::FORMATETC metafile_format;
    metafile_format.cfFormat = ole::CF_ENHMETAFILE;
    metafile_format.tymed = ole::TYMED_ENHMF;
    ole::STGMEDIUM metafile_medium;
    metafile_medium.tymed = ole::TYMED_ENHMF;
    metafile_medium.hEnhMetaFile = metafile;
    data->SetData(&metafile_format, &metafile_medium, true);
  }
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
