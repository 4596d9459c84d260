/*
 * Copies and frees the data behind a storage medium. OleDuplicateData makes an independent copy of
 * a handle according to its clipboard format, and ReleaseStgMedium frees a medium according to its
 * kind and then clears it.
 */
#include <cstring>

#include "os/gui/bridge/metafile.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/core/ole_types.h"

namespace DuiLib::ole {
namespace {

os::HBITMAP CopyBitmap(os::HBITMAP source) {
  os::BITMAP bm{};
  if (!source || !os::GetObjectW(source, sizeof(bm), &bm)) return nullptr;
  os::HDC src = os::CreateCompatibleDC(nullptr);
  os::HDC dst = os::CreateCompatibleDC(nullptr);
  // The copy is made only when both memory contexts exist.
  os::HBITMAP copy = src && dst ? os::CreateCompatibleBitmap(src, bm.bmWidth, bm.bmHeight) : nullptr;
  if (copy) {
    os::HGDIOBJ old_src = os::SelectObject(src, source);
    os::HGDIOBJ old_dst = os::SelectObject(dst, copy);
    os::BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, os::SRCCOPY);
    os::SelectObject(src, old_src);
    os::SelectObject(dst, old_dst);
  }
  if (src) os::DeleteDC(src);
  if (dst) os::DeleteDC(dst);
  return copy;
}

os::HGLOBAL CopyGlobal(os::HGLOBAL source) {
  // The size is read before locking, and the whole block is copied.
  const std::size_t size = os::GlobalSize(source);
  const void* from = os::GlobalLock(source);
  if (!from) return nullptr;
  os::HGLOBAL copy = os::GlobalAlloc(os::GMEM_MOVEABLE, size);
  if (void* to = copy ? os::GlobalLock(copy) : nullptr) {
    std::memcpy(to, from, size);
    os::GlobalUnlock(copy);
  }
  os::GlobalUnlock(source);
  return copy;
}

}  // namespace

void* OleDuplicateData(void* handle, CLIPFORMAT format, std::uint32_t /*flags*/) {
  if (!handle) return nullptr;
  // The format alone decides how the handle is copied; any format not listed is treated as a
  // global memory block.
  switch (format) {
    case CF_BITMAP:
      return CopyBitmap(static_cast<os::HBITMAP>(handle));
    case CF_ENHMETAFILE:
      return os::CopyEnhMetaFileW(static_cast<os::HENHMETAFILE>(handle), nullptr);
    case CF_METAFILEPICT:
      return nullptr;  // the old metafiles do not exist here
    default:
      return CopyGlobal(static_cast<os::HGLOBAL>(handle));
  }
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // An owner in pUnkForRelease is released instead of the handle, so the handle itself is not
  // freed here.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else {
    switch (medium->tymed) {
      case TYMED_HGLOBAL:
        if (medium->hGlobal) os::GlobalFree(medium->hGlobal);
        break;
      case TYMED_GDI:
        if (medium->hBitmap) os::DeleteObject(medium->hBitmap);
        break;
      case TYMED_FILE:
        // The file name must have been allocated with new[].
        delete[] medium->lpszFileName;
        break;
      case TYMED_ENHMF:
        if (medium->hEnhMetaFile) os::DeleteEnhMetaFile(static_cast<os::HENHMETAFILE>(medium->hEnhMetaFile));
        break;
      case TYMED_ISTREAM:
      case TYMED_ISTORAGE:
        if (medium->pstm) medium->pstm->Release();
        break;
      default:
        break;
    }
  }
  // Clearing the fields makes a second call on the same medium do nothing.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

}  // namespace DuiLib::ole
