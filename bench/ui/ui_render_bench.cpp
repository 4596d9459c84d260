// The installer-sized window painted by the render engine against the raw
// composite of the same layers with pixman, in one run: a 664x480
// background image, 40 small alpha images and 20 labels of CJK text; a full
// repaint, one progress-bar invalidation, and the drop shadow's render.
// Prints each time, frames per second and the ratio ours / raw.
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
#include "os/gui/text/text_out.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace {

constexpr int kWidth = 664, kHeight = 480;

double Best(int n, const std::function<void()>& f) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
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
  auto paint = [&](const os::RECT& rc) {
    DuiLib::CRenderEngine::DrawImageString(ours.dc, &pm, window, rc, L"bg.png");
    for (int i = 0; i < 40; ++i) {
      const std::wstring name = L"i" + std::to_wstring(i) + L".png";
      DuiLib::CRenderEngine::DrawImageString(ours.dc, &pm, icon_rect(i), rc, name.c_str());
    }
    for (int i = 0; i < 20; ++i) {
      os::RECT r = label_rect(i);
      if (std::max(r.left, rc.left) >= std::min(r.right, rc.right) ||
          std::max(r.top, rc.top) >= std::min(r.bottom, rc.bottom)) {
        continue;
      }
      DuiLib::CRenderEngine::DrawText(ours.dc, &pm, r, label, 0xFF333333, 0, os::DT_SINGLELINE | os::DT_VCENTER);
    }
    os::RECT filled = bar;
    filled.right = bar.left + (bar.right - bar.left) * 3 / 5;
    DuiLib::CRenderEngine::DrawImageString(ours.dc, &pm, filled, rc, L"file='bar.png' corner='4,4,4,4'");
  };
  paint(window);  // loads and caches every image

  // The raw composite: the same decoded layers, and the labels rendered once
  // into a layer of their own, composited with pixman.
  pixman_image_t* target = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, kWidth, kHeight, ours.bits + static_cast<std::size_t>(kHeight - 1) * kWidth, -kWidth * 4);
  pixman_image_t* bg = ImageOf(pm.GetImage(L"bg.png"));
  std::vector<pixman_image_t*> icons;
  for (int i = 0; i < 40; ++i) icons.push_back(ImageOf(pm.GetImage((L"i" + std::to_wstring(i) + L".png").c_str())));
  Target text_layer;
  for (int i = 0; i < kWidth * kHeight; ++i) text_layer.bits[i] = 0;
  pm.SetLayered(true);
  for (int i = 0; i < 20; ++i) {
    os::RECT r = label_rect(i);
    DuiLib::CRenderEngine::DrawText(text_layer.dc, &pm, r, label, 0xFF333333, 0, os::DT_SINGLELINE | os::DT_VCENTER);
  }
  pm.SetLayered(false);
  pixman_image_t* text = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, kWidth, kHeight, text_layer.bits + static_cast<std::size_t>(kHeight - 1) * kWidth, -kWidth * 4);
  pixman_image_t* bar_image = ImageOf(pm.GetImage(L"bar.png"));
  auto raw = [&](const os::RECT& rc) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, target, rc.left, rc.top, 0, 0, rc.left, rc.top, w, h);
    for (int i = 0; i < 40; ++i) {
      const os::RECT r = icon_rect(i);
      pixman_image_composite32(PIXMAN_OP_OVER, icons[i], nullptr, target, 0, 0, 0, 0, r.left, r.top, 32, 32);
    }
    pixman_image_composite32(PIXMAN_OP_OVER, text, nullptr, target, rc.left, rc.top, 0, 0, rc.left, rc.top, w, h);
    pixman_image_composite32(PIXMAN_OP_SRC, bar_image, nullptr, target, 0, 0, 0, 0, bar.left, bar.top, std::min(20, w),
                             10);
  };

  const double full_ours = Best(20, [&] { paint(window); });
  const double full_raw = Best(20, [&] { raw(window); });
  const double bar_ours = Best(200, [&] { paint(bar); });
  const double bar_raw = Best(200, [&] { raw(bar); });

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
  std::printf("%-34s %9.1f us %9.1f us %7.2fx %10.0f\n", "full repaint 664x480", full_ours * 1e6, full_raw * 1e6,
              full_ours / full_raw, 1 / full_ours);
  std::printf("%-34s %9.1f us %9.1f us %7.2fx %10.0f\n", "progress bar invalidation", bar_ours * 1e6, bar_raw * 1e6,
              bar_ours / bar_raw, 1 / bar_ours);
  std::printf("%-34s %9.1f us %12s %8s\n", "shadow render (size 4, on resize)", shadow_time * 1e6, "-", "-");
  os::DeleteObject(shadow_dib);
  std::filesystem::remove_all(dir);
  return 0;
}
