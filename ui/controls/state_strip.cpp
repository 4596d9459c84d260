/*
 * Turns a skin image string for a strip of side-by-side state images into one image string per
 * state. The image is loaded once to learn its size, and each part's source rectangle is cut from
 * that width.
 */
#include "ui/controls/state_strip.h"

#include "ui/core/paint_manager.h"
#include "ui/render/resource_tables.h"

namespace DuiLib {

bool LoadStateStrip(CPaintManagerUI* manager, const wchar_t* strip, StateStrip* out) {
  // A missing or empty string, or a null manager or output, fails before any parsing.
  if (!manager || !strip || !*strip || !out) return false;
  DrawInfo info;
  info.Parse(strip, nullptr, nullptr);  // unscaled, the name as written
  const ImageInfo* image =
      manager->GetImageEx(info.sImageName.GetData(), info.sResType.IsEmpty() ? nullptr : info.sResType.GetData());
  // A zero or negative size fails here, so StripPart's division works on a real width.
  if (!image || image->nX <= 0 || image->nY <= 0) return false;
  out->file = info.sImageName;
  out->restype = info.sResType;
  out->dest = info.rcDest;
  out->corner = info.rcCorner;
  out->width = image->nX;
  out->height = image->nY;
  return true;
}

CUIString StripPart(const StateStrip& s, int count, int index, bool with_corner) {
  // The part width is truncated. For width 100 and count 3, the parts are 0..33, 33..66 and
  // 66..99, and the last pixel column is never used.
  const int part = s.width / count;
  CUIString text;
  text.Format(L"res='%s' restype='%s' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", s.file.GetData(), s.restype.GetData(),
              s.dest.left, s.dest.top, s.dest.right, s.dest.bottom, part * index, 0, part * (index + 1), s.height);
  if (with_corner) {
    CUIString corner;
    corner.Format(L" corner='%d,%d,%d,%d'", s.corner.left, s.corner.top, s.corner.right, s.corner.bottom);
    text += corner;
  }
  return text;
}

}  // namespace DuiLib
