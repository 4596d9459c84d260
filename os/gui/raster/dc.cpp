/*
 * Keeps every DC in a process-wide table keyed by its handle value and guarded by a mutex. A
 * per-thread cache of recent lookups is paired with a removal count that each DeleteDC bumps. Each
 * DC holds its current DcState and a stack of saved copies. Inserting, selecting, restoring and
 * deleting adjust each object's selections count so that it counts the current states naming the
 * object, saved copies excluded; SelectObject reads that count to keep a bitmap in one DC. The
 * setters at the end swap one state field and return the old value.
 */
#include "os/gui/raster/dc.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/recent_handles.h"
#include "os/gui/raster/region.h"

namespace os {
namespace gdi {
namespace {

struct DcTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  // Each new DC takes next, and next then advances by 8, so Insert does not hand out a deleted
  // DC's handle again.
  std::uintptr_t next = 0x104;
};

// Bumped by every removal from the table (under its mutex).
RemovalCount dc_removals;

DcTable& dc_table() {
  // Allocated once and never destroyed, so the table stays usable during static destruction.
  static DcTable* t = new DcTable;
  return *t;
}

void Retain(HGDIOBJ h, int delta) {
  // Null and deleted handles are skipped, so only objects that still exist have their counts
  // adjusted.
  if (Object* o = LookupObject(h)) o->selections += delta;
}

void RetainAll(const DcState& s, int delta) {
  Retain(s.bitmap, delta);
  Retain(s.pen, delta);
  Retain(s.brush, delta);
  Retain(s.font, delta);
}

HDC Insert(std::unique_ptr<DeviceContext> dc) {
  DcState& s = dc->state;
  // A DC on an external surface selects no bitmap; its target comes from external instead.
  s.bitmap = dc->external ? nullptr : DefaultBitmap();
  s.pen = StockObject(BLACK_PEN);
  s.brush = StockObject(WHITE_BRUSH);
  s.font = StockObject(SYSTEM_FONT);
  // The defaults are counted as selected before the DC is published, so the counts are right from
  // its first lookup.
  RetainAll(s, 1);
  DcTable& t = dc_table();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t id = t.next;
  t.next += 8;
  t.dcs.emplace(id, std::move(dc));
  CountDc(1);
  return reinterpret_cast<HDC>(id);
}

}  // namespace

Surface* DeviceContext::Target() const {
  // A window DC's surface takes precedence; otherwise a deleted or non-bitmap handle gives no
  // target, and the blits then fail.
  if (external) return external;
  auto* bm = LookupAs<BitmapObject>(state.bitmap, ObjectKind::kBitmap);
  return bm ? bm->surface.get() : nullptr;
}

namespace {

thread_local RecentHandles<DeviceContext> recent_dcs;

// A lookup that the thread's recent handles could not answer.
[[gnu::noinline]] DeviceContext* LookupLocked(std::uintptr_t id, std::uint64_t era) {
  // Remember records the entry with the era LookupDc read before locking, so a DeleteDC that
  // completes after that read leaves the recorded era older than the count.
  DcTable& t = dc_table();
  std::lock_guard lock(t.mutex);
  auto it = t.dcs.find(id);
  if (it == t.dcs.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  recent_dcs.Remember(id, era, it->second.get());
  return it->second.get();
}

}  // namespace

DeviceContext* LookupDc(HDC dc) {
  const auto id = reinterpret_cast<std::uintptr_t>(dc);
  // The count is read before either the cache or the table is searched.
  const std::uint64_t era = dc_removals.Now();
  if (DeviceContext* found = recent_dcs.Find(id, era)) return found;
  return LookupLocked(id, era);
}

HDC CreateSurfaceDc(Surface* surface) {
  // A null surface returns null without setting an error.
  if (!surface) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->external = surface;
  return Insert(std::move(dc));
}

Region32 DrawRegion(const DeviceContext& dc, const RECT& bounds) {
  Surface* s = dc.Target();
  if (!s) return Region32();
  // Bounds are clamped to the surface before the clip applies; e.g. bounds (-5, 10)-(50, 30) on a
  // 40 by 20 surface give the box (0, 10)-(40, 20).
  const int l = std::max(bounds.left, 0), t = std::max(bounds.top, 0);
  const int r = std::min(bounds.right, s->width()), b = std::min(bounds.bottom, s->height());
  Region32 region(l, t, r - l, b - t);
  if (dc.state.has_clip)
    pixman_region32_intersect(region.get(), region.get(), const_cast<pixman_region32_t*>(dc.state.clip.get()));
  return region;
}

Region32 DrawRegion(const DeviceContext& dc) {
  Surface* s = dc.Target();
  return s ? DrawRegion(dc, RECT{0, 0, s->width(), s->height()}) : Region32();
}

}  // namespace gdi

using gdi::DeviceContext;
using gdi::ObjectKind;

// The argument is ignored; the new DC draws into whatever bitmap is later selected.
HDC CreateCompatibleDC(HDC) { return gdi::Insert(std::make_unique<DeviceContext>()); }

BOOL DeleteDC(HDC dc) {
  // The DC leaves the table and the removal count is bumped under the lock; its objects' counts
  // are released and the DC itself is destroyed only after the lock is dropped, when doomed goes
  // out of scope.
  std::unique_ptr<DeviceContext> doomed;
  {
    gdi::DcTable& t = gdi::dc_table();
    std::lock_guard lock(t.mutex);
    auto it = t.dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    if (it == t.dcs.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    doomed = std::move(it->second);
    t.dcs.erase(it);
    gdi::dc_removals.Bump();
  }
  gdi::RetainAll(doomed->state, -1);
  gdi::CountDc(-1);
  return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  gdi::Object* o = gdi::LookupObject(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case ObjectKind::kRegion:
      // Regions never occupy a slot; SelectClipRgn sets the clip instead.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(hdc, object)));
    case ObjectKind::kBitmap:
      // A bitmap is in one DC at a time; the stock 1x1 bitmap is in many.
      if (dc->external || (!o->stock && o->selections > 0 && dc->state.bitmap != object)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      slot = &dc->state.bitmap;
      break;
    case ObjectKind::kPen:
      slot = &dc->state.pen;
      break;
    case ObjectKind::kBrush:
      slot = &dc->state.brush;
      break;
    case ObjectKind::kFont:
      slot = &dc->state.font;
      break;
  }
  // The old object is decremented before the new one is incremented, so reselecting the current
  // object leaves its count unchanged.
  HGDIOBJ previous = *slot;
  gdi::Retain(previous, -1);
  *slot = object;
  o->selections += 1;
  return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP:
      return dc->state.bitmap;
    case OBJ_PEN:
      return dc->state.pen;
    case OBJ_BRUSH:
      return dc->state.brush;
    case OBJ_FONT:
      return dc->state.font;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

int SaveDC(HDC hdc) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return 0;
  // The pushed copy adds nothing to the selection counts, so an object named only by a saved state
  // can be deleted; RestoreDC replaces such handles.
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return 0;
  const int depth = static_cast<int>(dc->saved.size());
  // Negative levels count back from the top: with depth 3, -1 restores level 3 and -3 restores
  // level 1; 0 and anything beyond the depth fail.
  const int level = saved < 0 ? depth + 1 + saved : saved;
  if (level < 1 || level > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The current objects are released before the saved state overwrites them; the restored ones are
  // counted at the end, after stale handles have been replaced.
  gdi::RetainAll(dc->state, -1);
  dc->state = dc->saved[static_cast<std::size_t>(level - 1)];
  // Only the saves below the restored one remain, so the restored level is consumed.
  dc->saved.resize(static_cast<std::size_t>(level - 1));
  // Objects deleted since the save fall back to the defaults.
  auto keep = [](HGDIOBJ& h, int stock) {
    // stock < 0 marks the bitmap slot, whose default is the stock 1x1 bitmap rather than a stock
    // object.
    if (!gdi::LookupObject(h)) h = stock < 0 ? gdi::DefaultBitmap() : gdi::StockObject(stock);
  };
  // DCs on an external surface keep their null bitmap.
  if (!dc->external) keep(dc->state.bitmap, -1);
  keep(dc->state.pen, BLACK_PEN);
  keep(dc->state.brush, WHITE_BRUSH);
  keep(dc->state.font, SYSTEM_FONT);
  gdi::RetainAll(dc->state, 1);
  return 1;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  // Only TRANSPARENT and OPAQUE are accepted; 0 doubles as the failure result.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bk_mode, mode);
}

int GetBkMode(HDC hdc) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  return dc ? dc->state.bk_mode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  // The top byte is cleared, so a plain RGB COLORREF is stored.
  return dc ? std::exchange(dc->state.bk_colour, colour & 0x00FFFFFF) : CLR_INVALID;
}

COLORREF GetBkColor(HDC hdc) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  return dc ? dc->state.bk_colour : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  return dc ? std::exchange(dc->state.text_colour, colour & 0x00FFFFFF) : CLR_INVALID;
}

COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  return dc ? dc->state.text_colour : CLR_INVALID;
}

int SetStretchBltMode(HDC hdc, int mode) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  // Modes are accepted by range, BLACKONWHITE through HALFTONE.
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(dc->state.stretch_mode, mode);
}

int GetStretchBltMode(HDC hdc) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  return dc ? dc->state.stretch_mode : 0;
}

}  // namespace os
