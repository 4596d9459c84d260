// The installer-sized window painted by the render engine against the raw
// composite of the same layers with pixman, in one run: a 664x480
// background image, 40 small alpha images, 20 labels of CJK text and a
// progress bar drawn as a 9-grid; a full repaint (and each layer of it), one
// progress-bar invalidation, and the drop shadow's render. Prints each time,
// frames per second and the ratio ours / raw.
//
// Both sides do the same work: each paints only what meets the paint
// rectangle and clips to it; the images are the same decoded pixels; the
// labels' glyphs come from the same glyph cache on both sides (ours lays the
// text out on every paint and blends under the GDI rule, the raw side
// composites the masks at positions laid out once); the bar is the same
// 9-grid, stretched pieces sampled bilinearly.
//
//   cmake -S . -B build-bench -DKELVARS_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target ui_render_bench && build-bench/bench/ui/ui_render_bench
#include <pixman.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/font_face.h"
#include "os/gui/text/text_out.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace {

constexpr int kWidth = 664, kHeight = 480;

double Best(int n, const std::function<void()>& f) {
  double best = 1e9;
  for (int round = 0; round < 10; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n);
  }
  return best;
}

void WritePng(const std::filesystem::path& p, int w, int h, bool alpha, std::uint32_t seed) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* px = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      px[0] = static_cast<unsigned char>(x * 3 + seed);
      px[1] = static_cast<unsigned char>(y * 5 + seed);
      px[2] = static_cast<unsigned char>(seed * 7);
      px[3] = alpha ? static_cast<unsigned char>(std::min(255, (x + y) * 8)) : 255;
    }
  }
  stbi_write_png(p.c_str(), w, h, 4, rgba.data(), w * 4);
}

struct Target {
  os::HDC dc;
  os::HBITMAP bitmap;
  std::uint32_t* bits;
  Target() {
    bitmap = DuiLib::CRenderEngine::CreateDib32(nullptr, kWidth, kHeight, &bits);
    dc = os::CreateCompatibleDC(nullptr);
    os::SelectObject(dc, bitmap);
  }
};

pixman_image_t* ImageOf(const DuiLib::ImageInfo* info) {
  os::BITMAP bm{};
  os::GetObjectW(info->hBitmap, sizeof(bm), &bm);
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, info->nX, info->nY, static_cast<std::uint32_t*>(bm.bmBits),
                                  info->nX * 4);
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ui_render_bench";
  std::filesystem::create_directories(dir);
  WritePng(dir / "bg.png", kWidth, kHeight, false, 1);
  for (int i = 0; i < 40; ++i) WritePng(dir / ("i" + std::to_string(i) + ".png"), 32, 32, true, i);
  WritePng(dir / "bar.png", 20, 10, false, 77);
  DuiLib::CPaintManagerUI::SetResourcePath(os::FromHostPath(dir).c_str());
  DuiLib::CPaintManagerUI pm;
  pm.AddFont(0, L"微软雅黑", 12, false, false, false);
  const wchar_t* label = L"正在安装组件，请稍候";

  Target ours;
  const os::RECT window{0, 0, kWidth, kHeight};
  auto icon_rect = [](int i) {
    const int x = 20 + (i % 10) * 62;
    const int y = 60 + (i / 10) * 60;
    return os::RECT{x, y, x + 32, y + 32};
  };
  auto label_rect = [](int i) {
    const int x = 20 + (i % 4) * 160;
    const int y = 320 + (i / 4) * 24;
    return os::RECT{x, y, x + 150, y + 22};
  };
  const os::RECT bar{40, 450, 624, 460};
  // The controls hold their image names, as a skin's controls do.
  std::vector<std::wstring> icon_names;
  for (int i = 0; i < 40; ++i) icon_names.push_back(L"i" + std::to_wstring(i) + L".png");
  auto overlaps = [](const os::RECT& a, const os::RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
  };
  // As the control tree paints: a control outside the paint rectangle is
  // passed over.
  const os::RECT filled{bar.left, bar.top, bar.left + (bar.right - bar.left) * 3 / 5, bar.bottom};
  auto ours_background = [&](const os::RECT& rc) {
    DuiLib::CRenderEngine::DrawImageString(ours.dc, &pm, window, rc, L"bg.png");
  };
  auto ours_images = [&](const os::RECT& rc) {
    for (int i = 0; i < 40; ++i) {
      if (!overlaps(icon_rect(i), rc)) continue;
      DuiLib::CRenderEngine::DrawImageString(ours.dc, &pm, icon_rect(i), rc, icon_names[i].c_str());
    }
  };
  auto ours_labels = [&](const os::RECT& rc) {
    for (int i = 0; i < 20; ++i) {
      os::RECT r = label_rect(i);
      if (!overlaps(r, rc)) continue;
      DuiLib::CRenderEngine::DrawText(ours.dc, &pm, r, label, 0xFF333333, 0, os::DT_SINGLELINE | os::DT_VCENTER);
    }
  };
  auto ours_bar = [&](const os::RECT& rc) {
    if (!overlaps(filled, rc)) return;
    DuiLib::CRenderEngine::DrawImageString(ours.dc, &pm, filled, rc, L"file='bar.png' corner='4,4,4,4'");
  };
  auto paint = [&](const os::RECT& rc) {
    ours_background(rc);
    ours_images(rc);
    ours_labels(rc);
    ours_bar(rc);
  };
  paint(window);  // loads and caches every image

  // The raw composite of the same layers with pixman, limited to the paint
  // rectangle as ours is: the decoded images; the labels' glyphs from the
  // same glyph cache composited through their coverage masks at positions
  // laid out once; the bar as the same 9-grid, its stretched pieces sampled
  // bilinearly.
  pixman_image_t* target = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, kWidth, kHeight, ours.bits + static_cast<std::size_t>(kHeight - 1) * kWidth, -kWidth * 4);
  pixman_image_t* bg = ImageOf(pm.GetImage(L"bg.png"));
  std::vector<pixman_image_t*> icons;
  for (const std::wstring& name : icon_names) icons.push_back(ImageOf(pm.GetImage(name.c_str())));

  os::SelectObject(ours.dc, pm.GetFont(0));
  os::text::FontFace* face = os::text::FaceOfDc(ours.dc);
  pixman_glyph_cache_t* glyph_cache = pixman_glyph_cache_create();
  std::vector<std::vector<pixman_glyph_t>> label_glyphs(20);
  pixman_glyph_cache_freeze(glyph_cache);
  for (int i = 0; i < 20; ++i) {
    const os::RECT r = label_rect(i);
    int x = r.left;
    const int baseline = r.top + (r.bottom - r.top - face->height()) / 2 + face->ascent();
    for (const wchar_t* c = label; *c; ++c) {
      const os::text::Glyph& g = face->GlyphOf(static_cast<char32_t>(*c));
      if (g.mask) {
        void* key = reinterpret_cast<void*>(static_cast<std::uintptr_t>(*c));
        const void* glyph = pixman_glyph_cache_lookup(glyph_cache, face, key);
        if (!glyph) glyph = pixman_glyph_cache_insert(glyph_cache, face, key, -g.left, g.top, g.mask.get());
        label_glyphs[i].push_back(pixman_glyph_t{x, baseline, glyph});
      }
      x += g.advance;
    }
  }
  pixman_glyph_cache_thaw(glyph_cache);
  const pixman_color_t ink{0x3333, 0x3333, 0x3333, 0xFFFF};
  pixman_image_t* ink_image = pixman_image_create_solid_fill(&ink);

  // The bar's 9-grid: a 20x10 picture with 4-pixel corners stretched to the
  // filled part; each piece a view of the picture scaled to its place.
  struct Piece {
    pixman_image_t* image;
    os::RECT dest;
  };
  std::vector<Piece> bar_pieces;
  {
    os::BITMAP bm{};
    os::GetObjectW(pm.GetImage(L"bar.png")->hBitmap, sizeof(bm), &bm);
    auto* pixels = static_cast<std::uint32_t*>(bm.bmBits);
    const int xs[] = {0, 4, 16, 20}, ys[] = {0, 4, 6, 10};
    const int dx[] = {filled.left, filled.left + 4, filled.right - 4, filled.right};
    const int dy[] = {filled.top, filled.top + 4, filled.bottom - 4, filled.bottom};
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        const int sw = xs[i + 1] - xs[i], sh = ys[j + 1] - ys[j];
        const int w = dx[i + 1] - dx[i], h = dy[j + 1] - dy[j];
        if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) continue;
        pixman_image_t* view = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, pixels + ys[j] * 20 + xs[i], 20 * 4);
        if (sw != w || sh != h) {
          pixman_transform_t t;
          pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / w),
                                      pixman_double_to_fixed(static_cast<double>(sh) / h));
          pixman_image_set_transform(view, &t);
          pixman_image_set_filter(view, PIXMAN_FILTER_BILINEAR, nullptr, 0);
          pixman_image_set_repeat(view, PIXMAN_REPEAT_PAD);
        }
        bar_pieces.push_back(Piece{view, os::RECT{dx[i], dy[j], dx[i + 1], dy[j + 1]}});
      }
    }
  }

  auto raw_background = [&](const os::RECT& rc) {
    pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, target, rc.left, rc.top, 0, 0, rc.left, rc.top,
                             rc.right - rc.left, rc.bottom - rc.top);
  };
  auto raw_images = [&](const os::RECT& rc) {
    for (int i = 0; i < 40; ++i) {
      const os::RECT r = icon_rect(i);
      if (!overlaps(r, rc)) continue;
      pixman_image_composite32(PIXMAN_OP_OVER, icons[i], nullptr, target, 0, 0, 0, 0, r.left, r.top, 32, 32);
    }
  };
  auto raw_labels = [&](const os::RECT& rc) {
    for (int i = 0; i < 20; ++i) {
      if (!overlaps(label_rect(i), rc)) continue;
      pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, ink_image, target, 0, 0, 0, 0, glyph_cache,
                                      static_cast<int>(label_glyphs[i].size()), label_glyphs[i].data());
    }
  };
  auto raw_bar = [&](const os::RECT& rc) {
    for (const Piece& piece : bar_pieces) {
      if (!overlaps(piece.dest, rc)) continue;
      pixman_image_composite32(PIXMAN_OP_SRC, piece.image, nullptr, target, 0, 0, 0, 0, piece.dest.left, piece.dest.top,
                               piece.dest.right - piece.dest.left, piece.dest.bottom - piece.dest.top);
    }
  };
  // The target clipped to the paint rectangle, as a DC's drawing region is.
  auto raw_clipped = [&](const os::RECT& rc, const std::function<void(const os::RECT&)>& layers) {
    pixman_region32_t clip;
    pixman_region32_init_rect(&clip, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
                              static_cast<unsigned>(rc.bottom - rc.top));
    pixman_image_set_clip_region32(target, &clip);
    layers(rc);
    pixman_image_set_clip_region32(target, nullptr);
    pixman_region32_fini(&clip);
  };
  auto raw = [&](const os::RECT& rc) {
    raw_clipped(rc, [&](const os::RECT& r) {
      raw_background(r);
      raw_images(r);
      raw_labels(r);
      raw_bar(r);
    });
  };

  struct Row {
    const char* name;
    double ours;
    double raw;
  };
  std::vector<Row> rows;
  rows.push_back({"full repaint 664x480", Best(20, [&] { paint(window); }), Best(20, [&] { raw(window); })});
  const std::pair<const char*, std::function<void(const os::RECT&)>> layers[][2] = {
      {{"  background", ours_background}, {"", raw_background}},
      {{"  40 alpha images", ours_images}, {"", raw_images}},
      {{"  20 labels", ours_labels}, {"", raw_labels}},
      {{"  progress bar (9-grid)", ours_bar}, {"", raw_bar}},
  };
  for (const auto& layer : layers) {
    rows.push_back({layer[0].first, Best(50, [&] { layer[0].second(window); }),
                    Best(50, [&] { raw_clipped(window, layer[1].second); })});
  }
  rows.push_back({"progress bar invalidation", Best(200, [&] { paint(bar); }), Best(200, [&] { raw(bar); })});

  // The shadow around the window: size 4, as the installer's skin has it.
  std::uint32_t* shadow_bits = nullptr;
  os::HBITMAP shadow_dib = DuiLib::CRenderEngine::CreateDib32(nullptr, kWidth + 8, kHeight + 8, &shadow_bits);
  DuiLib::CShadowUI* shadow = pm.GetShadow();
  shadow->SetSize(4);
  shadow->SetColor(0xFF333333);
  const double shadow_time = Best(5, [&] {
    std::fill(shadow_bits, shadow_bits + (kWidth + 8) * (kHeight + 8), 0u);
    shadow->MakeShadow(shadow_bits, nullptr, window);
  });

  std::printf("%-34s %12s %12s %8s %10s\n", "case", "ours", "raw", "ratio", "ours fps");
  for (const Row& row : rows) {
    std::printf("%-34s %9.1f us %9.1f us %7.2fx %10.0f\n", row.name, row.ours * 1e6, row.raw * 1e6, row.ours / row.raw,
                1 / row.ours);
  }
  std::printf("%-34s %9.1f us %12s %8s\n", "shadow render (size 4, on resize)", shadow_time * 1e6, "-", "-");
  os::DeleteObject(shadow_dib);
  std::filesystem::remove_all(dir);
  return 0;
}
