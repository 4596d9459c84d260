// A list of text rows built from a skin against the same number of plain
// labels in a scrolling vertical layout, in one run, for 1,000 and 10,000
// rows, in a window of the headless back end: the time to build the skin,
// attach it and paint it the first time (layout included), to scroll
// through it a page at a time (each page painted), and a full repaint of
// the window. Prints each time and the ratio list / labels; the 1,000 and
// 10,000 rows side by side show how scrolling and repainting grow with the
// row count (the window always shows the same number of rows).
//
//   cmake -S . -B build-bench -DKELVARS_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target ui_list_bench && build-bench/bench/ui_ext/ui_list_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "os/gui/headless/driver.h"
#include "os/gui/module/module.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/extended_controls.h"
#include "ui/layout/container.h"
#include "ui/window/dialog_builder.h"

namespace {

constexpr int kWidth = 400, kHeight = 600, kRow = 24;

DuiLib::CPaintManagerUI* g_manager = nullptr;

os::LRESULT HostProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  os::LRESULT result = 0;
  if (g_manager && g_manager->GetPaintWindow() == hwnd && g_manager->MessageHandler(msg, wParam, lParam, result))
    return result;
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
  double build = 0;   // skin to the first painted window
  double scroll = 0;  // per page: scroll and paint
  double paint = 0;   // one full repaint
};

std::wstring Skin(bool list, int rows) {
  std::wstring s = list ? L"<Window><List name=\"v\" header=\"hidden\" vscrollbar=\"true\">"
                        : L"<Window><VerticalLayout name=\"v\" vscrollbar=\"true\">";
  for (int i = 0; i < rows; ++i) {
    s += list ? L"<ListLabelElement height=\"24\" text=\"row " : L"<Label height=\"24\" text=\"row ";
    s += std::to_wstring(i) + L"\"/>";
  }
  return s + (list ? L"</List></Window>" : L"</VerticalLayout></Window>");
}

void Repaint(os::HWND hwnd) {
  os::InvalidateRect(hwnd, nullptr, 0);
  os::UpdateWindow(hwnd);
}

Figures Measure(bool list, int rows) {
  Figures f;
  os::gui::HeadlessDriver driver;
  DuiLib::CPaintManagerUI pm;
  g_manager = &pm;
  const os::HWND hwnd = os::CreateWindowExW(0, L"ListBenchHost", L"", os::WS_POPUP | os::WS_VISIBLE, 0, 0, kWidth,
                                            kHeight, nullptr, nullptr, nullptr, nullptr);
  pm.Init(hwnd);
  const std::wstring skin = Skin(list, rows);
  DuiLib::CControlUI* root = nullptr;
  f.build = Seconds([&] {
    DuiLib::CDialogBuilder builder;
    root = builder.Create(skin.c_str(), nullptr, nullptr, &pm);
    pm.AttachDialog(root);
    os::UpdateWindow(hwnd);
  });
  driver.PumpUntilIdle();
  auto* box = static_cast<DuiLib::CContainerUI*>(root->GetInterface(L"Container"));
  f.paint = 1e9;
  for (int i = 0; i < 5; ++i) f.paint = std::min(f.paint, Seconds([&] { Repaint(hwnd); }));
  const int pages = std::max(1, rows * kRow / kHeight);
  const int step = std::max(1, pages / 200);  // at most about 200 steps
  int steps = 0;
  const double total = Seconds([&] {
    for (int p = 0; p < pages; p += step, ++steps) {
      box->SetScrollPos({0, p * kHeight}, false);
      os::UpdateWindow(hwnd);
    }
  });
  f.scroll = total / std::max(steps, 1);
  os::DestroyWindow(hwnd);
  driver.PumpUntilIdle();
  g_manager = nullptr;
  return f;
}

}  // namespace

int main() {
  DuiLib::RegisterExtendedControls();
  os::LoadLibraryW(L"User32.dll");
  os::WNDCLASSEXW wc;
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = L"ListBenchHost";
  os::RegisterClassExW(&wc);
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
