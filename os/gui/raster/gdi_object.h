// The GDI object table: every bitmap, pen, brush, font and region handle the
// raster and text layers give out, with live counts that tests read to see
// leaks.
//
// A handle is a number that is never reused while the process runs, so a
// stale handle is recognised (ERROR_INVALID_HANDLE) instead of reaching a
// newer object. Stock objects live for the whole process, are not counted
// and ignore DeleteObject. An object selected into a live DC cannot be
// deleted (DeleteObject returns FALSE), so a DC never draws with freed
// memory.
//
// Threads: the table itself is guarded by one mutex; an object is used by one
// thread at a time (the UI thread that made it), as GDI objects are.
#pragma once
#include <memory>
#include <vector>

#include "os/gui/raster/gdi_types.h"
#include "os/gui/raster/surface.h"

namespace os::gdi {

enum class ObjectKind { kBitmap, kPen, kBrush, kFont, kRegion };

struct Object {
  explicit Object(ObjectKind k) : kind(k) {}
  virtual ~Object() = default;
  const ObjectKind kind;
  bool stock = false;
  int selections = 0;  // DCs that have it selected
};

struct BitmapObject : Object {
  BitmapObject() : Object(ObjectKind::kBitmap) {}
  std::unique_ptr<Surface> surface;
  bool dib_section = false;
};

struct PenObject : Object {
  PenObject() : Object(ObjectKind::kPen) {}
  LOGPEN pen;
};

struct BrushObject : Object {
  BrushObject() : Object(ObjectKind::kBrush) {}
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  // BS_PATTERN: a copy of the pattern bitmap's pixels, top-down.
  int pattern_width = 0;
  int pattern_height = 0;
  std::vector<std::uint32_t> pattern;
};

struct FontObject : Object {
  FontObject() : Object(ObjectKind::kFont) {}
  LOGFONTW font;
};

struct RegionObject : Object {
  RegionObject() : Object(ObjectKind::kRegion) {}
  Region32 region;
};

// Takes ownership; null when the object is null.
HGDIOBJ InsertObject(std::unique_ptr<Object> object);
// The live object of a handle, or null (last error ERROR_INVALID_HANDLE).
Object* LookupObject(HGDIOBJ handle);
template <typename T>
T* LookupAs(HGDIOBJ handle, ObjectKind kind) {
  Object* o = LookupObject(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
// The handle of a stock object, made on first use.
HGDIOBJ StockObject(int id);
// The 1x1 bitmap a new memory DC has selected (a stock object).
HGDIOBJ DefaultBitmap();

// The live objects and device contexts of the process, stock objects aside.
struct LiveCounts {
  int bitmaps = 0;
  int pens = 0;
  int brushes = 0;
  int fonts = 0;
  int regions = 0;
  int dcs = 0;
  int Total() const { return bitmaps + pens + brushes + fonts + regions + dcs; }
};
LiveCounts LiveObjectCounts();
// The DC table reports its DCs here.
void CountDc(int delta);

}  // namespace os::gdi
