// The skin's pictures: name in the archive, size and how to draw it. Each
// group is drawn by a file of its own.
#pragma once
#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace skin_painter {

struct Picture {
  std::string name;  // "img/<file>.png"
  int width;
  int height;
  std::function<void(cairo_t* cr, int width, int height)> draw;
};

// Buttons, options, caption and expand glyphs, the path field, the progress
// bar, carousel dots, the feedback icon and the arrow.
std::vector<Picture> ControlPictures();
// The logo mark and the pictures made of it: platform logo and its tag,
// title logo, default app pictures and the icon frame.
std::vector<Picture> BrandPictures();
// The window backgrounds.
std::vector<Picture> BackgroundPictures();
// The four built-in carousel pictures.
std::vector<Picture> CarouselPictures();

}  // namespace skin_painter
