/*
 * Implements the rectangle arithmetic of rects.h on plain RECT values, with no shared state. A
 * null pointer makes each function return FALSE, except IsRectEmpty, which treats null as empty.
 * IntersectRect and UnionRect build their result before writing dst, so dst may be a or b.
 */
#include "os/gui/window/rects.h"

#include <algorithm>

namespace os {

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

// Null counts as empty, as does a rect whose edges meet: (3,3,3,8) has zero width and is empty.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT pt) {
  // Right and bottom edges are exclusive: in (0,0,10,10) the point (10,5) is outside.
  return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  // A negative dx shrinks the rect, and nothing stops it turning inverted: (0,0,4,4) inflated by
  // -3 gives (3,3,1,1), which IsRectEmpty then reports as empty.
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so a call with dst equal to a or b still reads both inputs intact.
  const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  const bool a_empty = IsRectEmpty(a);
  const bool b_empty = IsRectEmpty(b);
  // Empty inputs are skipped rather than stretching the box: a zero rect at (0,0) must not pull
  // the union towards the origin.
  if (a_empty && b_empty) {
    *dst = RECT{};
    return FALSE;
  }
  if (a_empty) {
    *dst = *b;
  } else if (b_empty) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

}  // namespace os
