/*
 * Records enhanced metafiles as pixels rather than as records. CreateEnhMetaFileW returns a memory
 * DC drawing into a 32-bit DIB filled with a marker value. CloseEnhMetaFile freezes that canvas
 * into an immutable Picture: marker pixels become 0, it finds the drawn bounds, and it stores the
 * Picture under a numeric handle. The mutex-guarded Tables map recording DCs to Recordings and
 * handles to shared Pictures. Copy therefore hands out a second handle to one Picture, and
 * PlayEnhMetaFile stretches the frame's part of the canvas into a target rectangle.
 */
#include "os/gui/bridge/metafile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/window_api.h"

namespace os {
namespace {

// A pixel still equal to this after drawing counts as untouched, even if it was drawn with exactly
// this value.
constexpr std::uint32_t kBlank = 0x00FE01FD;  // the canvas's start value
constexpr int kMaxSide = 16384;
// Frames are in hundredths of a millimetre at 96 pixels per inch, about 26.46 per pixel, so a
// frame 2540 wide is 96 pixels.
constexpr double kHundredthsPerPixel = 2540.0 / 96.0;

int ToPixels(std::int32_t hundredths) { return static_cast<int>(std::lround(hundredths / kHundredthsPerPixel)); }
std::int32_t ToHundredths(int pixels) { return static_cast<std::int32_t>(std::lround(pixels * kHundredthsPerPixel)); }

struct Recording {
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  bool has_frame = false;
  RECTL frame;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // top row first; untouched pixels 0
  RECTL bounds;
  RECTL frame;
  bool canvas_is_frame = false;  // else the canvas starts at the device origin
};

struct Tables {
  std::mutex mutex;
  std::map<HDC, Recording> recordings;
  std::map<std::uintptr_t, std::shared_ptr<const Picture>> pictures;
  // Handles are counters starting above zero, so none is null; each Keep takes the next.
  std::uintptr_t next = 0x50000;
};

Tables& T() {
  // The tables are never destroyed, so they remain usable however late they are called.
  static auto* tables = new Tables;
  return *tables;
}

HENHMETAFILE Keep(std::shared_ptr<const Picture> picture) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t handle = t.next++;
  t.pictures.emplace(handle, std::move(picture));
  return reinterpret_cast<HENHMETAFILE>(handle);
}

std::shared_ptr<const Picture> Find(HENHMETAFILE metafile) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  auto it = t.pictures.find(reinterpret_cast<std::uintptr_t>(metafile));
  return it == t.pictures.end() ? nullptr : it->second;
}

}  // namespace

// Every DC reports the screen at a fixed 96 DPI: a 1920-pixel screen is 1920 × 25.4 / 96 = 508 mm
// wide.
int GetDeviceCaps(HDC /*dc*/, int index) {
  switch (index) {
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case HORZSIZE:
      return static_cast<int>(std::lround(GetSystemMetrics(SM_CXSCREEN) * 25.4 / 96.0));
    case VERTSIZE:
      return static_cast<int>(std::lround(GetSystemMetrics(SM_CYSCREEN) * 25.4 / 96.0));
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

// Only memory metafiles are made; a file name fails with ERROR_NOT_SUPPORTED. Without a frame the
// canvas takes the screen's size.
HDC CreateEnhMetaFileW(HDC /*reference*/, const wchar_t* file, const RECT* frame, const wchar_t* /*description*/) {
  if (file) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Recording r;
  if (frame) {
    r.has_frame = true;
    r.frame = RECTL{frame->left, frame->top, frame->right, frame->bottom};
    r.width = ToPixels(frame->right - frame->left);
    r.height = ToPixels(frame->bottom - frame->top);
  } else {
    r.width = GetSystemMetrics(SM_CXSCREEN);
    r.height = GetSystemMetrics(SM_CYSCREEN);
  }
  // Each side must be 1 to kMaxSide pixels.
  if (r.width <= 0 || r.height <= 0 || r.width > kMaxSide || r.height > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = r.width;
  // A negative height makes the DIB top-down, which matches Picture's top-row-first order.
  bmi.bmiHeader.biHeight = -r.height;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  r.bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = r.bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!dc) {
    if (r.bitmap) DeleteObject(r.bitmap);
    return nullptr;
  }
  r.bits = static_cast<std::uint32_t*>(bits);
  // The marker fill lets CloseEnhMetaFile tell drawn pixels from untouched ones.
  std::fill(r.bits, r.bits + static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height), kBlank);
  r.old = SelectObject(dc, r.bitmap);
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  t.recordings.emplace(dc, r);
  return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
  Recording r;
  {
    Tables& t = T();
    std::lock_guard lock(t.mutex);
    auto it = t.recordings.find(dc);
    if (it == t.recordings.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // The recording is removed under the lock, so closing the same DC a second time fails with
    // ERROR_INVALID_HANDLE.
    r = it->second;
    t.recordings.erase(it);
  }
  auto picture = std::make_shared<Picture>();
  picture->width = r.width;
  picture->height = r.height;
  picture->pixels.assign(r.bits, r.bits + static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  // The bounds start inverted; if nothing was drawn right stays -1 and the bounds become
  // 0,0,-1,-1.
  int left = r.width, top = r.height, right = -1, bottom = -1;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      std::uint32_t& p =
          picture
              ->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(x)];
      if (p == kBlank) {
        p = 0;
        continue;
      }
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  picture->canvas_is_frame = r.has_frame;
  // Bounds are inclusive pixels, while a computed frame covers them in hundredths: a single pixel
  // at 0,0 gives frame 0,0,26,26.
  picture->bounds = right < 0 ? RECTL{0, 0, -1, -1} : RECTL{left, top, right, bottom};
  picture->frame =
      r.has_frame ? r.frame
      : right < 0 ? RECTL{0, 0, -1, -1}
                  : RECTL{ToHundredths(left), ToHundredths(top), ToHundredths(right + 1), ToHundredths(bottom + 1)};
  // The bitmap is deselected before the DC and the bitmap are deleted.
  SelectObject(dc, r.old);
  DeleteDC(dc);
  DeleteObject(r.bitmap);
  return Keep(std::move(picture));
}

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE metafile, const wchar_t* file) {
  if (file) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::shared_ptr<const Picture> picture = Find(metafile);
  if (!picture) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The new handle shares the same immutable Picture, and each handle is deleted on its own.
  return Keep(std::move(picture));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  return t.pictures.erase(reinterpret_cast<std::uintptr_t>(metafile)) ? TRUE : FALSE;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* out) {
  std::shared_ptr<const Picture> picture = Find(metafile);
  if (!picture) return 0;
  if (out) {
    // A buffer too small gets nothing and 0 is returned; with no buffer only the needed size is
    // returned.
    if (size < sizeof(ENHMETAHEADER)) return 0;
    *out = ENHMETAHEADER{};
    out->rclBounds = picture->bounds;
    out->rclFrame = picture->frame;
  }
  return sizeof(ENHMETAHEADER);
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
  std::shared_ptr<const Picture> picture = Find(metafile);
  if (!picture || !rect || !dc) return FALSE;
  // The frame's part of the canvas.
  if (picture->frame.right < picture->frame.left) return TRUE;  // nothing was drawn
  // A canvas built from a frame starts at the frame's corner; otherwise the frame's left and top
  // are converted back to canvas pixels.
  const int fx = picture->canvas_is_frame ? 0 : ToPixels(picture->frame.left);
  const int fy = picture->canvas_is_frame ? 0 : ToPixels(picture->frame.top);
  // A frame of 2540 by 1270 reads 96 by 48 canvas pixels.
  const int fw = ToPixels(picture->frame.right - picture->frame.left);
  const int fh = ToPixels(picture->frame.bottom - picture->frame.top);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = picture->width;
  bmi.bmiHeader.biHeight = -picture->height;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC source = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!source) {
    if (bitmap) DeleteObject(bitmap);
    return FALSE;
  }
  // Every play copies the pixels into a fresh DIB, untouched ones as 0, because StretchBlt reads
  // from a DC.
  std::copy(picture->pixels.begin(), picture->pixels.end(), static_cast<std::uint32_t*>(bits));
  HGDIOBJ old = SelectObject(source, bitmap);
  const BOOL done = StretchBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, source,
                               fx, fy, fw, fh, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(bitmap);
  return done;
}

}  // namespace os
