// kelvars-skin-painter: draws the pictures of the installer's skin, or the
// program's icon.
//
//   kelvars-skin-painter <folder>
//   kelvars-skin-painter --icon <file.ico>
//
// The first writes every picture as <folder>/img/<file>.png (8-bit RGBA,
// straight alpha) after removing what an earlier run left in <folder>/img.
// The second writes the platform's mark as an icon file with PNG images of
// 16, 24, 32, 48 and 256 pixels. The output is the same byte for byte on
// every run on a machine. Exit code 0, or 1 with a message on stderr.
#include <cairo.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/skin_painter/brand.h"
#include "tools/skin_painter/canvas.h"
#include "tools/skin_painter/pictures.h"

namespace fs = std::filesystem;

namespace {

// The surface's premultiplied pixels as RGBA with straight alpha. (cairo's
// own PNG writer drops the alpha channel of opaque pictures.)
std::vector<unsigned char> StraightRgba(cairo_surface_t* surface) {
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
  return rgba;
}

bool WritePng(cairo_surface_t* surface, const fs::path& file) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const std::vector<unsigned char> rgba = StraightRgba(surface);
  return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void PutLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The icon file: its directory (ICONDIR, then one ICONDIRENTRY per image,
// where a size of 256 is written as 0), then the PNG images in order.
int WriteIcon(const fs::path& file) {
  std::vector<std::vector<unsigned char>> images;
  const std::vector<int> sizes = {16, 24, 32, 48, 256};
  for (int size : sizes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    skin_painter::DrawMark(cr, 0, 0, size);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    const std::vector<unsigned char> rgba = StraightRgba(surface);
    cairo_surface_destroy(surface);
    if (!drawn || !stbi_write_png_to_func(Append, &png, size, size, 4, rgba.data(), size * 4)) {
      std::fprintf(stderr, "kelvars-skin-painter: cannot draw the %d px icon\n", size);
      return 1;
    }
    images.push_back(std::move(png));
  }
  std::vector<unsigned char> out;
  PutLe(out, 0, 2);  // reserved
  PutLe(out, 1, 2);  // an icon
  PutLe(out, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<unsigned char>(sizes[i] & 0xFF));  // width, 0 for 256
    out.push_back(static_cast<unsigned char>(sizes[i] & 0xFF));  // height
    out.push_back(0);                                            // no palette
    out.push_back(0);
    PutLe(out, 1, 2);   // planes
    PutLe(out, 32, 2);  // bits per pixel
    PutLe(out, static_cast<std::uint32_t>(images[i].size()), 4);
    PutLe(out, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  std::FILE* f = std::fopen(file.c_str(), "wb");
  const bool written = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f && std::fclose(f) != 0) return 1;
  if (!written) {
    std::fprintf(stderr, "kelvars-skin-painter: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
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
  const bool icon = argc == 3 && std::string(argv[1]) == "--icon";
  if (argc != 2 && !icon) {
    std::fprintf(stderr, "usage: kelvars-skin-painter <folder> | --icon <file.ico>\n");
    return 1;
  }
  const int code = icon ? WriteIcon(argv[2]) : Run(argv[1]);
  skin_painter::ReleaseFonts();
  return code;
}
