// The raster and text layer against raw pixman on the same buffers, in one
// run: a 664x480 premultiplied AlphaBlend of a full-window image and of 40
// small images, and a paragraph of 200 CJK characters through the
// alpha-rule string path (glyphs cached) beside pixman compositing the same
// glyph masks. Prints each time and the ratio ours / pixman.
//
//   cmake -S . -B build-bench -DKELVARS_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target gui_raster_bench && build-bench/bench/gui/gui_raster_bench
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/font_face.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/string_alpha.h"

namespace {

constexpr int kWidth = 664, kHeight = 480;

struct Dib {
  os::HDC dc;
  os::HBITMAP bitmap;
  std::uint32_t* bits;
  pixman_image_t* image;  // the same pixels, top-down view
  Dib(int w, int h, std::uint32_t fill) {
    os::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as the paint manager's bitmaps
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = os::CreateDIBSection(nullptr, &info, os::DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<std::uint32_t*>(p);
    dc = os::CreateCompatibleDC(nullptr);
    os::SelectObject(dc, bitmap);
    for (int i = 0; i < w * h; ++i) bits[i] = fill;
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits + static_cast<std::size_t>(h - 1) * w, -w * 4);
  }
  ~Dib() {
    pixman_image_unref(image);
    os::DeleteDC(dc);
    os::DeleteObject(bitmap);
  }
};

// Seconds per call of ours and of the peer: the best of 9 runs of n calls
// each, the two taking turns so that load on the machine hits both alike.
std::pair<double, double> Time(int n, const std::function<void()>& ours, const std::function<void()>& peer) {
  double best[2] = {1e9, 1e9};
  for (int run = 0; run < 9; ++run) {
    for (int which = 0; which < 2; ++which) {
      const auto& f = which == 0 ? ours : peer;
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) f();
      best[which] =
          std::min(best[which], std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n);
    }
  }
  return {best[0], best[1]};
}

void Row(const char* what, double ours, double pixman, const char* extra = "") {
  std::printf("%-34s %10.1f us %10.1f us %7.2fx %s\n", what, ours * 1e6, pixman * 1e6, ours / pixman, extra);
}

}  // namespace

int main() {
  Dib target(kWidth, kHeight, 0xFF336699);
  Dib full(kWidth, kHeight, 0x80402010);
  Dib small(48, 48, 0xC0604020);
  const os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA};

  std::printf("%-34s %13s %13s %8s\n", "case", "ours", "pixman", "ratio");
  const auto [full_ours, full_pixman] = Time(
      200, [&] { os::AlphaBlend(target.dc, 0, 0, kWidth, kHeight, full.dc, 0, 0, kWidth, kHeight, blend); },
      [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, full.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
      });
  Row("AlphaBlend 664x480 full window", full_ours, full_pixman);

  auto place = [](int i, int& x, int& y) {
    x = (i * 97) % (kWidth - 48);
    y = (i * 53) % (kHeight - 48);
  };
  const auto [small_ours, small_pixman] = Time(
      500,
      [&] {
        for (int i = 0; i < 40; ++i) {
          int x, y;
          place(i, x, y);
          os::AlphaBlend(target.dc, x, y, 48, 48, small.dc, 0, 0, 48, 48, blend);
        }
      },
      [&] {
        for (int i = 0; i < 40; ++i) {
          int x, y;
          place(i, x, y);
          pixman_image_composite32(PIXMAN_OP_OVER, small.image, nullptr, target.image, 0, 0, 0, 0, x, y, 48, 48);
        }
      });
  Row("AlphaBlend 40 images of 48x48", small_ours, small_pixman);

  // 200 CJK characters, wrapped in the window width.
  std::wstring paragraph;
  const wchar_t* pool = L"安装完成正在下载应用程序请稍候文件检查网络连接失败重试取消确定返回设置更新版本";
  for (int i = 0; i < 200; ++i) paragraph.push_back(pool[i % std::wcslen(pool)]);
  os::LOGFONTW lf{};
  lf.lfHeight = -14;
  std::wcscpy(lf.lfFaceName, L"微软雅黑");
  os::HFONT font = os::CreateFontIndirectW(&lf);
  const os::gdi::RectF box{10, 10, kWidth - 20.0, kHeight - 20.0};
  os::gdi::DrawStringAlpha(target.dc, paragraph, font, box, 0xFF000000, {});  // fills the glyph cache
  // The peer: pixman composites the same cached masks at the same places.
  os::text::FontFace* face = nullptr;
  {
    std::lock_guard lock(os::text::TextLock());
    face = os::text::FaceFor(lf);
  }
  pixman_color_t black{0, 0, 0, 0xFEFE};
  pixman_image_t* solid = pixman_image_create_solid_fill(&black);
  const auto [text_ours, text_pixman] = Time(
      200, [&] { os::gdi::DrawStringAlpha(target.dc, paragraph, font, box, 0xFF000000, {}); },
      [&] {
        int x = 10, y = 10 + face->ascent();
        for (wchar_t c : paragraph) {
          const os::text::Glyph& g = face->GlyphOf(c);
          if (x + g.advance > kWidth - 10) x = 10, y += face->height();
          if (g.mask)
            pixman_image_composite32(PIXMAN_OP_OVER, solid, g.mask.get(), target.image, 0, 0, 0, 0, x + g.left,
                                     y - g.top, g.width, g.height);
          x += g.advance;
        }
      });
  pixman_image_unref(solid);
  char glyphs[64];
  std::snprintf(glyphs, sizeof glyphs, "%.2f M glyphs/s", 200 / text_ours / 1e6);
  Row("string path, 200 CJK glyphs", text_ours, text_pixman, glyphs);
  os::DeleteObject(font);
  return 0;
}
