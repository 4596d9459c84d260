// kelvars-skin-viewer: shows a skin's layout in a skinned window.
//
//   kelvars-skin-viewer                   the embedded sample skin as a real window on the X
//                                         display DISPLAY names
//   kelvars-skin-viewer --png out.png     headless (no display needed): the window and its
//                                         shadow on a grey desktop, written as a PNG
//   kelvars-skin-viewer --x11 --png out.png
//                                         on DISPLAY: shows the window, writes what the screen
//                                         shows around it once it has painted, and ends
//
// Another skin and layout, in any of the three ways:
//
//   --skin <zip>                          a skin archive file instead of the embedded sample
//   --layout <file>                       the layout to show (default "sample.xml")
//   --size <width>,<height>               the client size after the build
//   --set <control>.<attribute>=<value>   an attribute set on a named control after the build
//                                         (repeatable: shows a window's other cards)
//
// Exit code 0, or 1 with a message on stderr.
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/gui/headless/driver.h"
#include "os/gui/x11/x11_backend.h"
#include "tools/skin_viewer/window/sample_window.h"
#include "ui/ext/extended_controls.h"

namespace {

constexpr int kMargin = 16;  // around the window: room for its shadow
constexpr std::uint8_t kDesktop = 0xE8;

// Writes B, G, R, A pixels (premultiplied, stride width * 4) over the grey
// desktop as an opaque RGB PNG.
bool WritePng(const std::string& file, const std::vector<std::uint8_t>& bgra, int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
    const std::uint8_t* p = &bgra[i * 4];
    const unsigned inv = 255u - p[3];
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>(p[2 - c] + (kDesktop * inv + 127) / 255);
  }
  return stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

using WindowMaker = std::function<std::unique_ptr<skin_viewer::LayoutWindow>()>;

// Makes and opens the window; null (after saying why) when it cannot be
// made or a change names a control that the layout lacks.
os::HWND Open(skin_viewer::LayoutWindow& window) {
  const os::HWND hwnd = window.Open();
  if (!hwnd) {
    std::fprintf(stderr, "kelvars-skin-viewer: the window could not be made\n");
    return nullptr;
  }
  for (const std::wstring& control : window.missing()) {
    std::fprintf(stderr, "kelvars-skin-viewer: the layout has no control \"%s\"\n", os::WideToUtf8(control).c_str());
  }
  if (!window.missing().empty()) {
    os::DestroyWindow(hwnd);
    return nullptr;
  }
  return hwnd;
}

os::RECT AroundWindow(os::HWND hwnd) {
  os::RECT r{};
  os::GetWindowRect(hwnd, &r);
  return os::RECT{r.left - kMargin, r.top - kMargin, r.right + kMargin, r.bottom + kMargin};
}

int Headless(const WindowMaker& make, const std::string& png) {
  os::gui::HeadlessDriver driver;
  driver.SetFailureHandler(
      [](const std::string& what) { std::fprintf(stderr, "kelvars-skin-viewer: %s\n", what.c_str()); });
  const std::unique_ptr<skin_viewer::LayoutWindow> window = make();
  const os::HWND hwnd = Open(*window);
  if (!hwnd) return 1;
  driver.Advance(1000);  // the first paint, the shadow and the timers that follow
  const os::gui::ScreenInfo screen = driver.backend().Screen();
  const int sw = screen.screen.right - screen.screen.left;
  const std::vector<std::uint8_t> all = driver.backend().Composite();
  os::RECT area = AroundWindow(hwnd);
  area.left = std::max<os::LONG>(area.left, 0);
  area.top = std::max<os::LONG>(area.top, 0);
  area.right = std::min<os::LONG>(area.right, sw);
  area.bottom = std::min<os::LONG>(area.bottom, screen.screen.bottom - screen.screen.top);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<std::uint8_t> crop(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&crop[static_cast<std::size_t>(y) * width * 4],
                &all[(static_cast<std::size_t>(area.top + y) * sw + area.left) * 4],
                static_cast<std::size_t>(width) * 4);
  }
  os::DestroyWindow(hwnd);
  driver.PumpUntilIdle();
  if (!WritePng(png, crop, width, height)) {
    std::fprintf(stderr, "kelvars-skin-viewer: cannot write %s\n", png.c_str());
    return 1;
  }
  return 0;
}

int OnDisplay(const WindowMaker& make, const std::string& png) {
  std::string error;
  auto backend = os::gui::X11Backend::Open(nullptr, &error);
  if (!backend) {
    std::fprintf(stderr, "kelvars-skin-viewer: %s (--png out.png draws without a display)\n", error.c_str());
    return 1;
  }
  os::gui::X11Display display(std::move(backend));
  const std::unique_ptr<skin_viewer::LayoutWindow> window = make();
  const os::HWND hwnd = Open(*window);
  if (!hwnd) return 1;
  if (png.empty()) {
    window->ShowModal();
    return 0;
  }
  // Let the first paint and the shadow reach the screen, then read it.
  for (int i = 0; i < 50; ++i) {
    os::MSG msg;
    while (os::PeekMessageW(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
      os::TranslateMessage(&msg);
      os::DispatchMessageW(&msg);
    }
    display.backend().DispatchPending();
  }
  os::RECT area = AroundWindow(hwnd);
  const std::vector<std::uint8_t> shown = display.backend().ReadScreen(&area);
  os::DestroyWindow(hwnd);
  if (shown.empty() || !WritePng(png, shown, area.right - area.left, area.bottom - area.top)) {
    std::fprintf(stderr, "kelvars-skin-viewer: cannot write %s\n", png.c_str());
    return 1;
  }
  return 0;
}

bool ParseSize(const char* text, os::SIZE* size) {
  int width = 0, height = 0;
  char end = 0;
  if (std::sscanf(text, "%d,%d%c", &width, &height, &end) != 2 || width <= 0 || height <= 0) return false;
  *size = os::SIZE{width, height};
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kelvars-skin-viewer [--skin <zip>] [--layout <file>] [--size <w>,<h>]\n"
               "                           [--set <control>.<attribute>=<value>]... [--png out.png [--x11]]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string png;
  std::string skin;
  std::string layout;
  std::vector<skin_viewer::AttributeChange> changes;
  os::SIZE size{};
  bool x11 = false;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--png") == 0 && has_value) {
      png = argv[++i];
    } else if (std::strcmp(argv[i], "--x11") == 0) {
      x11 = true;
    } else if (std::strcmp(argv[i], "--skin") == 0 && has_value) {
      skin = argv[++i];
    } else if (std::strcmp(argv[i], "--layout") == 0 && has_value) {
      layout = argv[++i];
    } else if (std::strcmp(argv[i], "--size") == 0 && has_value) {
      if (!ParseSize(argv[++i], &size)) return Usage();
    } else if (std::strcmp(argv[i], "--set") == 0 && has_value) {
      skin_viewer::AttributeChange change;
      if (!skin_viewer::ParseAttributeChange(argv[++i], &change)) return Usage();
      changes.push_back(std::move(change));
    } else {
      return Usage();
    }
  }
  DuiLib::RegisterExtendedControls();  // before a skin is built
  if (skin.empty()) {
    if (!skin_viewer::UseEmbeddedSkin()) {
      std::fprintf(stderr, "kelvars-skin-viewer: the program carries no sample skin\n");
      return 1;
    }
  } else if (std::string error; !skin_viewer::UseSkinFile(skin, &error)) {
    std::fprintf(stderr, "kelvars-skin-viewer: %s\n", error.c_str());
    return 1;
  }
  const WindowMaker make = [&]() -> std::unique_ptr<skin_viewer::LayoutWindow> {
    if (layout.empty() && changes.empty() && size.cx == 0) return std::make_unique<skin_viewer::SampleWindow>();
    return std::make_unique<skin_viewer::LayoutWindow>(os::Utf8ToWide(layout.empty() ? "sample.xml" : layout), changes,
                                                       size);
  };
  return png.empty() || x11 ? OnDisplay(make, png) : Headless(make, png);
}
