// The platform's mark, for the pictures that carry it.
#pragma once
#include <cairo.h>

namespace skin_painter {

// The mark as a square of `size` pixels with its top left corner at (x, y).
void DrawMark(cairo_t* cr, double x, double y, double size);

}  // namespace skin_painter
