// A list of text rows built from a skin against the same number of plain
// labels in a scrolling vertical layout, in one run, for 1,000 and 10,000
// rows: the time to build the skin and lay it out, to scroll through it a
// page at a time (each page painted), and a full repaint of the view.
// Prints each time and the ratio list / labels; the 1,000 and 10,000 rows
// side by side show how scrolling and repainting grow with the row count
// (the view always shows the same rows).
//
//   cmake -S . -B build-bench -DKELVARS_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target ui_list_bench && build-bench/bench/ui_ext/ui_list_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/extended_controls.h"
#include "ui/layout/container.h"
#include "ui/render/render_engine.h"
#include "ui/window/dialog_builder.h"

namespace {

constexpr int kWidth = 400, kHeight = 600, kRow = 24;

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
  double build = 0;   // skin to laid-out control tree
  double scroll = 0;  // per page: scroll and paint the view
  double paint = 0;   // one full repaint of the view
};

std::wstring Skin(bool list, int rows) {
  std::wstring s = list ? L"<Window><List name=\"v\" header=\"hidden\" vscrollbar=\"true\" itemfont=\"-1\">"
                        : L"<Window><VerticalLayout name=\"v\" vscrollbar=\"true\">";
  for (int i = 0; i < rows; ++i) {
    s += list ? L"<ListLabelElement height=\"24\" text=\"row " : L"<Label height=\"24\" text=\"row ";
    s += std::to_wstring(i) + L"\"/>";
  }
  return s + (list ? L"</List></Window>" : L"</VerticalLayout></Window>");
}

Figures Measure(bool list, int rows) {
  std::uint32_t* bits = nullptr;
  const os::HBITMAP bitmap = DuiLib::CRenderEngine::CreateDib32(nullptr, kWidth, kHeight, &bits);
  const os::HDC dc = os::CreateCompatibleDC(nullptr);
  os::SelectObject(dc, bitmap);
  Figures f;
  {
    DuiLib::CPaintManagerUI pm;
    pm.SetPaintDC(dc);
    const std::wstring skin = Skin(list, rows);
    const os::RECT view{0, 0, kWidth, kHeight};
    std::unique_ptr<DuiLib::CControlUI> root;
    f.build = Seconds([&] {
      DuiLib::CDialogBuilder builder;
      root.reset(builder.Create(skin.c_str(), nullptr, nullptr, &pm));
      root->SetPos(view, false);
    });
    auto* box = static_cast<DuiLib::CContainerUI*>(root->GetInterface(L"Container"));
    f.paint = 1e9;
    for (int i = 0; i < 5; ++i) f.paint = std::min(f.paint, Seconds([&] { root->Paint(dc, view, nullptr); }));
    const int pages = std::max(1, rows * kRow / kHeight);
    const int step_pages = std::max(1, pages / 200);  // at most about 200 steps
    int steps = 0;
    const double total = Seconds([&] {
      for (int p = 0; p < pages; p += step_pages, ++steps) {
        box->SetScrollPos({0, p * kHeight}, false);
        root->Paint(dc, view, nullptr);
      }
    });
    f.scroll = total / std::max(steps, 1);
    root.reset();
  }
  os::DeleteDC(dc);
  os::DeleteObject(bitmap);
  return f;
}

}  // namespace

int main() {
  DuiLib::RegisterExtendedControls();
  std::printf("%-8s %-7s %12s %14s %12s\n", "rows", "kind", "build (ms)", "scroll (ms/pg)", "repaint (ms)");
  for (const int rows : {1000, 10000}) {
    const Figures l = Measure(true, rows);
    const Figures p = Measure(false, rows);
    std::printf("%-8d %-7s %12.2f %14.3f %12.3f\n", rows, "list", l.build * 1e3, l.scroll * 1e3, l.paint * 1e3);
    std::printf("%-8d %-7s %12.2f %14.3f %12.3f\n", rows, "labels", p.build * 1e3, p.scroll * 1e3, p.paint * 1e3);
    std::printf("%-8d %-7s %12.2f %14.2f %12.2f\n", rows, "ratio", l.build / p.build, l.scroll / p.scroll,
                l.paint / p.paint);
  }
  return 0;
}
