/*
 * Turns dropped data into a new bitmap. DropBitmap picks a converter from the pair of format and
 * medium, and each converter returns null when its data yields no picture, so the caller sees a
 * single null for every kind of failure.
 */
#include "ui/core/drop_bitmap.h"

#include <cmath>
#include <string>

#include "os/gui/bridge/metafile.h"
#include "os/gui/image/load_image.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/dib.h"
#include "os/gui/raster/objects.h"
#include "os/shell/drop_files.h"

namespace DuiLib {
namespace {

os::HBITMAP FromDib(os::HGLOBAL block) {
  const void* data = os::GlobalLock(block);
  if (!data) return nullptr;
  // The block's own size bounds how far the packed DIB is read.
  os::HBITMAP bitmap = os::gui::CreateBitmapFromPackedDib(data, os::GlobalSize(block));
  os::GlobalUnlock(block);
  return bitmap;
}

os::HBITMAP FromFirstFile(os::HGLOBAL block) {
  // With no buffer the call returns the first name's length without its terminator; zero means
  // there is no first file.
  const os::UINT length = os::DragQueryFileW(block, 0, nullptr, 0);
  if (length == 0) return nullptr;
  std::wstring name(length + 1, L'\0');
  // The buffer also holds the terminator; the resize trims the string to the count actually
  // copied.
  name.resize(os::DragQueryFileW(block, 0, name.data(), length + 1));
  return static_cast<os::HBITMAP>(
      os::LoadImageW(nullptr, name.c_str(), os::IMAGE_BITMAP, 0, 0, os::LR_LOADFROMFILE | os::LR_DEFAULTSIZE));
}

// Played into a bitmap of the frame's size in screen pixels.
os::HBITMAP FromMetafile(os::HENHMETAFILE metafile) {
  os::ENHMETAHEADER header;
  if (!os::GetEnhMetaFileHeader(metafile, sizeof(header), &header)) return nullptr;
  // Pixels per hundredth of a millimetre, the unit of rclFrame: 1920 pixels over 480 mm gives
  // 0.04, so a frame 5000 wide becomes 200 pixels.
  const double x_per_hundredth =
      static_cast<double>(os::GetDeviceCaps(nullptr, os::HORZRES)) / (os::GetDeviceCaps(nullptr, os::HORZSIZE) * 100.0);
  const double y_per_hundredth =
      static_cast<double>(os::GetDeviceCaps(nullptr, os::VERTRES)) / (os::GetDeviceCaps(nullptr, os::VERTSIZE) * 100.0);
  const long width = std::lround((header.rclFrame.right - header.rclFrame.left) * x_per_hundredth);
  const long height = std::lround((header.rclFrame.bottom - header.rclFrame.top) * y_per_hundredth);
  // Empty, inverted or oversized frames are refused before any bitmap is made.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  const os::HDC dc = os::CreateCompatibleDC(nullptr);
  os::HBITMAP bitmap = dc ? os::CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height)) : nullptr;
  if (bitmap) {
    const os::HGDIOBJ old = os::SelectObject(dc, bitmap);
    const os::RECT rect{0, 0, static_cast<int>(width), static_cast<int>(height)};
    // The metafile is stretched over the whole new bitmap.
    os::PlayEnhMetaFile(dc, metafile, &rect);
    os::SelectObject(dc, old);
  }
  if (dc) os::DeleteDC(dc);
  return bitmap;
}

}  // namespace

os::HBITMAP DropBitmap(const ole::FORMATETC& format, const ole::STGMEDIUM& medium) {
  // A format is taken only with the medium it is read from; a CF_DIB in any other medium falls
  // through to null.
  if (format.cfFormat == ole::CF_DIB && medium.tymed == ole::TYMED_HGLOBAL) return FromDib(medium.hGlobal);
  if (format.cfFormat == ole::CF_HDROP && medium.tymed == ole::TYMED_HGLOBAL) return FromFirstFile(medium.hGlobal);
  if (format.cfFormat == ole::CF_ENHMETAFILE && medium.tymed == ole::TYMED_ENHMF) {
    return FromMetafile(static_cast<os::HENHMETAFILE>(medium.hEnhMetaFile));
  }
  return nullptr;
}

}  // namespace DuiLib
