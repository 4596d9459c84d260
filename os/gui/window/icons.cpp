/*
 * Keeps one process-wide table of icon pixel copies, keyed by integer handles and guarded by a
 * mutex. CreateIconFromImage packs the image rows into a tight buffer and assigns the next handle.
 * IconImage hands out a view into that buffer, DestroyIcon erases the entry and frees its pixels,
 * and LiveIconCount reports how many entries remain.
 */
#include "os/gui/window/icons.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace os::gui {
namespace {

struct IconRecord {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // top row first, stride width * 4
};

struct IconTable {
  std::mutex mutex;
  std::map<std::uintptr_t, std::unique_ptr<IconRecord>> icons;
  // The counter is incremented under the table lock, so concurrent creates get distinct handles.
  std::uintptr_t next = 0x30000;  // handles are never reused
};

IconTable& Table() {
  static IconTable* table = new IconTable;  // outlives statics that may still destroy icons
  return *table;
}

}  // namespace

// Each source row is copied separately, so the source stride may differ from the packed one. For
// example, width 3 gives 12-byte rows at offsets 0, 12, 24 and so on. An image with no pixels or
// no dimensions gets no table entry.
HICON CreateIconFromImage(const ImageView& image) {
  if (!image.top_row || image.width <= 0 || image.height <= 0) return nullptr;
  auto record = std::make_unique<IconRecord>();
  record->width = image.width;
  record->height = image.height;
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  record->pixels.resize(row * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(record->pixels.data() + row * static_cast<std::size_t>(y), image.top_row + image.stride * y, row);
  }
  IconTable& t = Table();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t handle = t.next++;
  t.icons.emplace(handle, std::move(record));
  return reinterpret_cast<HICON>(handle);
}

// The view points into the table's own buffer and is not a copy. A null out only checks that the
// handle is live.
bool IconImage(HICON icon, ImageView* out) {
  IconTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.icons.find(reinterpret_cast<std::uintptr_t>(icon));
  if (it == t.icons.end()) return false;
  if (out) {
    out->top_row = it->second->pixels.data();
    out->width = it->second->width;
    out->height = it->second->height;
    out->stride = static_cast<std::ptrdiff_t>(it->second->width) * 4;
  }
  return true;
}

std::size_t LiveIconCount() {
  IconTable& t = Table();
  std::lock_guard lock(t.mutex);
  return t.icons.size();
}

}  // namespace os::gui

namespace os {

// Erasing frees the pixels, so views from IconImage must not be used afterwards. A second destroy
// of the same handle fails.
BOOL DestroyIcon(HICON icon) {
  gui::IconTable& t = gui::Table();
  std::lock_guard lock(t.mutex);
  if (t.icons.erase(reinterpret_cast<std::uintptr_t>(icon)) == 0) {
    SetLastError(ERROR_INVALID_ICON_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace os
