#include "ui/core/drop_bitmap.h"

#include <string>

#include "os/gui/image/load_image.h"
#include "os/gui/raster/dib.h"
#include "os/shell/drop_files.h"

namespace DuiLib {
namespace {

os::HBITMAP FromDib(os::HGLOBAL block) {
  const void* data = os::GlobalLock(block);
  if (!data) return nullptr;
  os::HBITMAP bitmap = os::gui::CreateBitmapFromPackedDib(data, os::GlobalSize(block));
  os::GlobalUnlock(block);
  return bitmap;
}

os::HBITMAP FromFirstFile(os::HGLOBAL block) {
  const os::UINT length = os::DragQueryFileW(block, 0, nullptr, 0);
  if (length == 0) return nullptr;
  std::wstring name(length + 1, L'\0');
  name.resize(os::DragQueryFileW(block, 0, name.data(), length + 1));
  return static_cast<os::HBITMAP>(
      os::LoadImageW(nullptr, name.c_str(), os::IMAGE_BITMAP, 0, 0, os::LR_LOADFROMFILE | os::LR_DEFAULTSIZE));
}

}  // namespace

os::HBITMAP DropBitmap(const ole::FORMATETC& format, const ole::STGMEDIUM& medium) {
  if (format.cfFormat == ole::CF_DIB && medium.tymed == ole::TYMED_HGLOBAL) return FromDib(medium.hGlobal);
  if (format.cfFormat == ole::CF_HDROP && medium.tymed == ole::TYMED_HGLOBAL) return FromFirstFile(medium.hGlobal);
  return nullptr;
}

}  // namespace DuiLib
