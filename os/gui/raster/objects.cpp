/*
 * Keeps every GDI object in one process-wide table keyed by ids that only grow, and implements the
 * public create, query and delete calls on top of it. Lookups first try a thread-local cache of
 * recent handles, tagged with a removal count that DeleteObject bumps under the table mutex, and
 * fall back to a locked search. Stock objects are made on first request and flagged stock, so
 * counts skip them and DeleteObject leaves them in place. DeleteObject refuses objects that a DC
 * still has selected.
 */
#include "os/gui/raster/objects.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <unordered_map>

#include "os/gui/raster/gdi_object.h"
#include "os/gui/raster/recent_handles.h"

namespace os {
namespace gdi {
namespace {

// Ids start at 0x100 and step by 8, so no handle is null and none is handed out twice while the
// counter does not wrap. dcs is atomic because CountDc changes it without the mutex.
struct Table {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> objects;
  std::uintptr_t next = 0x100;
  std::atomic<int> dcs{0};
};

// Bumped by every removal from the table (under its mutex).
RemovalCount object_removals;

Table& table() {
  static Table* t = new Table;  // outlives every static that might still delete objects
  return *t;
}

HGDIOBJ ToHandle(std::uintptr_t id) { return reinterpret_cast<HGDIOBJ>(id); }

std::unique_ptr<Object> MakeStock(int id) {
  auto solid_brush = [](UINT style, COLORREF c) {
    auto b = std::make_unique<BrushObject>();
    b->style = style;
    b->colour = c;
    return b;
  };
  auto pen = [](int style, COLORREF c) {
    auto p = std::make_unique<PenObject>();
    p->pen.lopnStyle = static_cast<UINT>(style);
    p->pen.lopnWidth.x = 1;
    p->pen.lopnColor = c;
    return p;
  };
  auto font = [](const wchar_t* face, LONG height, LONG weight, BYTE charset) {
    auto f = std::make_unique<FontObject>();
    f->font.lfHeight = height;
    f->font.lfWeight = weight;
    f->font.lfCharSet = charset;
    // Copies at most LF_FACESIZE - 1 characters. The array starts zeroed, so its last element
    // stays the terminator.
    std::wcsncpy(f->font.lfFaceName, face, LF_FACESIZE - 1);
    return f;
  };
  switch (id) {
    case WHITE_BRUSH:
      return solid_brush(BS_SOLID, RGB(255, 255, 255));
    case BLACK_BRUSH:
      return solid_brush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH:
      return solid_brush(BS_NULL, 0);
    case WHITE_PEN:
      return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
      return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN:
      return pen(PS_NULL, 0);
    case SYSTEM_FONT:
      return font(L"System", 16, FW_BOLD, DEFAULT_CHARSET);
    // 8 points at 96 DPI in the dialog face, which the shipped font alias maps.
    case DEFAULT_GUI_FONT:
      return font(L"MS Shell Dlg", -11, FW_NORMAL, DEFAULT_CHARSET);
    default:
      return nullptr;
  }
}

// Stock ids beyond the Windows range: the 1x1 bitmap every memory DC starts with.
constexpr int kDefaultBitmap = 1000;

}  // namespace

HGDIOBJ InsertObject(std::unique_ptr<Object> object) {
  if (!object) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // Example: the first three insertions get 0x100, 0x108 and 0x110.
  const std::uintptr_t id = t.next;
  t.next += 8;
  t.objects.emplace(id, std::move(object));
  return ToHandle(id);
}

namespace {

thread_local RecentHandles<Object> recent_objects;

// A lookup that the thread's recent handles could not answer.
[[gnu::noinline]] Object* LookupLocked(std::uintptr_t id, std::uint64_t era) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(id);
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  recent_objects.Remember(id, era, it->second.get());
  return it->second.get();
}

}  // namespace

Object* LookupObject(HGDIOBJ handle) {
  const auto id = reinterpret_cast<std::uintptr_t>(handle);
  // The era is read before the cache is consulted, so the lookup and any entry it remembers share
  // one removal count.
  const std::uint64_t era = object_removals.Now();
  if (Object* o = recent_objects.Find(id, era)) return o;
  return LookupLocked(id, era);
}

HGDIOBJ StockObject(int id) {
  // Holds its own mutex while calling InsertObject, which then takes the table mutex. The map
  // makes each id's object once, so every caller gets the same handle.
  static std::mutex mutex;
  static std::unordered_map<int, HGDIOBJ> handles;
  std::lock_guard lock(mutex);
  auto it = handles.find(id);
  if (it != handles.end()) return it->second;
  std::unique_ptr<Object> object;
  if (id == kDefaultBitmap) {
    auto b = std::make_unique<BitmapObject>();
    b->surface = std::make_unique<Surface>(1, 1, false);
    object = std::move(b);
  } else {
    object = MakeStock(id);
  }
  // Unknown ids give null, which the map does not keep, so a later call for the same id tries
  // again.
  if (!object) return nullptr;
  object->stock = true;
  HGDIOBJ h = InsertObject(std::move(object));
  handles.emplace(id, h);
  return h;
}

HGDIOBJ DefaultBitmap() { return StockObject(kDefaultBitmap); }

LiveCounts LiveObjectCounts() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  LiveCounts c;
  // Counts entries under the lock, so the result is one consistent view of the table. The DC count
  // comes from the separate atomic.
  for (const auto& [id, o] : t.objects) {
    if (o->stock) continue;
    switch (o->kind) {
      case ObjectKind::kBitmap:
        ++c.bitmaps;
        break;
      case ObjectKind::kPen:
        ++c.pens;
        break;
      case ObjectKind::kBrush:
        ++c.brushes;
        break;
      case ObjectKind::kFont:
        ++c.fonts;
        break;
      case ObjectKind::kRegion:
        ++c.regions;
        break;
    }
  }
  c.dcs = t.dcs.load();
  return c;
}

void CountDc(int delta) { table().dcs += delta; }

}  // namespace gdi

using gdi::BitmapObject;
using gdi::BrushObject;
using gdi::ObjectKind;
using gdi::PenObject;

HGDIOBJ GetStockObject(int id) { return gdi::StockObject(id); }

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<PenObject>();
  p->pen.lopnStyle = static_cast<UINT>(style);
  p->pen.lopnWidth.x = width < 1 ? 1 : width;  // 0 is the one-pixel cosmetic pen
  // The top byte of the COLORREF is dropped, so pens and brushes store plain RGB.
  p->pen.lopnColor = colour & 0x00FFFFFF;
  return gdi::InsertObject(std::move(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_unique<BrushObject>();
  b->colour = colour & 0x00FFFFFF;
  return gdi::InsertObject(std::move(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto* bm = gdi::LookupAs<BitmapObject>(bitmap, ObjectKind::kBitmap);
  if (!bm) return nullptr;
  auto b = std::make_unique<BrushObject>();
  b->style = BS_PATTERN;
  // The pixels are copied now, so later drawing into the bitmap leaves the brush unchanged, and
  // the bitmap may be deleted while the brush lives.
  const gdi::Surface& s = *bm->surface;
  b->pattern_width = s.width();
  b->pattern_height = s.height();
  b->pattern.resize(static_cast<std::size_t>(s.width()) * s.height());
  for (int y = 0; y < s.height(); ++y)
    std::memcpy(&b->pattern[static_cast<std::size_t>(y) * s.width()], s.Row(y), static_cast<std::size_t>(s.stride()));
  return gdi::InsertObject(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL: {
      auto b = std::make_unique<BrushObject>();
      b->style = BS_NULL;
      return gdi::InsertObject(std::move(b));
    }
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

namespace {
HBITMAP NewBitmap(int width, int height, bool bottom_up, bool dib) {
  auto b = std::make_unique<BitmapObject>();
  b->surface = std::make_unique<gdi::Surface>(width, height, bottom_up);
  b->dib_section = dib;
  if (!b->surface->Valid()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return gdi::InsertObject(std::move(b));
}
}  // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  // A zero side returns the shared stock 1x1 bitmap instead of a new object, and deleting that
  // bitmap is a no-op.
  if (width == 0 || height == 0) return gdi::DefaultBitmap();
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Compatible bitmaps are top-down and are not DIB sections, so GetObject reports no bits for
  // them.
  return NewBitmap(width, height, false, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
  // Cleared first, so every failure leaves *bits null.
  if (bits) *bits = nullptr;
  // Only uncompressed 32-bit RGB with a positive width is accepted. The sign of the height picks
  // bottom-up (positive) or top-down storage of |height| rows.
  if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB ||
      info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const LONG h = info->bmiHeader.biHeight;
  HBITMAP handle = NewBitmap(info->bmiHeader.biWidth, h < 0 ? -h : h, h > 0, true);
  // bits points into the surface the bitmap owns and stays valid until DeleteObject destroys the
  // object.
  if (handle && bits) *bits = gdi::LookupAs<BitmapObject>(handle, ObjectKind::kBitmap)->surface->bits();
  return handle;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  gdi::Object* o = gdi::LookupObject(object);
  if (!o) return 0;
  // With out null, it only reports the size needed. A smaller buffer fails with
  // ERROR_INSUFFICIENT_BUFFER: a LOGPEN query with size 4 fails, while one with sizeof(LOGPEN)
  // copies the record.
  auto give = [&](const auto& record) -> int {
    const int need = static_cast<int>(sizeof(record));
    if (!out) return need;
    if (size < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(out, &record, sizeof(record));
    return need;
  };
  switch (o->kind) {
    case ObjectKind::kBitmap: {
      const gdi::Surface& s = *static_cast<BitmapObject*>(o)->surface;
      BITMAP bm;
      bm.bmWidth = s.width();
      bm.bmHeight = s.height();
      bm.bmWidthBytes = s.stride();
      // Only DIB sections expose their pixel memory.
      bm.bmBits = static_cast<BitmapObject*>(o)->dib_section ? s.bits() : nullptr;
      return give(bm);
    }
    case ObjectKind::kPen:
      return give(static_cast<PenObject*>(o)->pen);
    case ObjectKind::kBrush: {
      auto* b = static_cast<BrushObject*>(o);
      LOGBRUSH lb;
      // lbHatch stays 0, even for a pattern brush.
      lb.lbStyle = b->style;
      lb.lbColor = b->colour;
      return give(lb);
    }
    case ObjectKind::kFont:
      return give(static_cast<gdi::FontObject*>(o)->font);
    case ObjectKind::kRegion:
      // Regions have no record to give.
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return 0;
}

DWORD GetObjectType(HGDIOBJ object) {
  gdi::Object* o = gdi::LookupObject(object);
  if (!o) return 0;
  switch (o->kind) {
    case ObjectKind::kBitmap:
      return OBJ_BITMAP;
    case ObjectKind::kPen:
      return OBJ_PEN;
    case ObjectKind::kBrush:
      return OBJ_BRUSH;
    case ObjectKind::kFont:
      return OBJ_FONT;
    case ObjectKind::kRegion:
      return OBJ_REGION;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  gdi::Table& t = gdi::table();
  // Declared outside the block, so the object's destructor, and the surface memory it frees, run
  // after the mutex is released.
  std::unique_ptr<gdi::Object> doomed;  // destroyed outside the lock
  {
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Stock objects report success and stay in the table.
    if (it->second->stock) return 1;
    // selections counts the DCs holding the object, and deleting it now would leave those DCs
    // drawing with freed memory.
    if (it->second->selections > 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    doomed = std::move(it->second);
    t.objects.erase(it);
    // Bumped under the mutex, so later lookups read a newer era than any cache entry remembered
    // before this removal.
    gdi::object_removals.Bump();
  }
  return 1;
}

}  // namespace os
