// kelvars-skin-painter: draws the pictures of the installer's skin.
//
//   kelvars-skin-painter <folder>
//
// Writes every picture as <folder>/img/<file>.png (8-bit RGBA, straight
// alpha) after removing what an earlier run left in <folder>/img. The
// pictures are the same byte for byte on every run on a machine. Exit code
// 0, or 1 with a message on stderr.
#include <cairo.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/skin_painter/canvas.h"
#include "tools/skin_painter/pictures.h"

namespace fs = std::filesystem;

namespace {

// Writes the surface's premultiplied pixels as an RGBA PNG with straight
// alpha. (cairo's own writer drops the alpha channel of opaque pictures.)
bool WritePng(cairo_surface_t* surface, const fs::path& file) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      unsigned char* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const unsigned premultiplied = (argb >> (16 - 8 * c)) & 0xFF;
        out[c] = a == 0 ? 0 : static_cast<unsigned char>((premultiplied * 255 + a / 2) / a);
      }
      out[3] = static_cast<unsigned char>(a);
    }
  }
  return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool Paint(const skin_painter::Picture& picture, const fs::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  cairo_t* cr = cairo_create(surface);
  picture.draw(cr, picture.width, picture.height);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  const bool written = drawn && WritePng(surface, file);
  cairo_surface_destroy(surface);
  return written;
}

int Run(const fs::path& folder) {
  if (const std::string error = skin_painter::CheckFonts(); !error.empty()) {
    std::fprintf(stderr, "kelvars-skin-painter: %s\n", error.c_str());
    return 1;
  }
  std::vector<skin_painter::Picture> all;
  for (auto group : {skin_painter::ControlPictures, skin_painter::BrandPictures, skin_painter::BackgroundPictures,
                     skin_painter::CarouselPictures}) {
    for (auto& picture : group()) all.push_back(std::move(picture));
  }
  std::error_code ec;
  fs::remove_all(folder / "img", ec);
  if (!fs::create_directories(folder / "img", ec) || ec) {
    std::fprintf(stderr, "kelvars-skin-painter: cannot make %s/img: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::set<std::string> names;
  for (const auto& picture : all) {
    if (!names.insert(picture.name).second) {
      std::fprintf(stderr, "kelvars-skin-painter: %s is drawn twice\n", picture.name.c_str());
      return 1;
    }
    if (!Paint(picture, folder / picture.name)) {
      std::fprintf(stderr, "kelvars-skin-painter: cannot draw or write %s\n", picture.name.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvars-skin-painter <folder>\n");
    return 1;
  }
  const int code = Run(argv[1]);
  skin_painter::ReleaseFonts();
  return code;
}
