// Painting: the layout pass and "windowinit"/"windowsize", invalidation,
// the plain and the layered path through the headless back end's pixels,
// and the asynchronous notifications drained by the posted message.
#include <algorithm>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/window_api.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/pm_fixture.h"
#include "tests/ui/support/png_fixture.h"
#include "ui/render/render_engine.h"

namespace ui_test {
namespace {

using V = std::vector<std::string>;
using gui_test::Hex;
using ui_test::SolidPng;

// Paints GDI fills (alpha 0 beside the colour) and alpha-rule fills in
// given parts of itself.
class PaintingControl : public DuiLib::CControlUI {
 public:
  struct Fill {
    os::RECT rect;
    std::uint32_t colour;
    bool gdi;
  };
  explicit PaintingControl(std::vector<Fill> fills) : fills_(std::move(fills)) {}
  void PaintText(os::HDC dc) override {
    for (const Fill& f : fills_) {
      if (f.gdi) {
        os::HBRUSH brush =
            os::CreateSolidBrush(os::RGB((f.colour >> 16) & 0xFF, (f.colour >> 8) & 0xFF, f.colour & 0xFF));
        os::FillRect(dc, &f.rect, brush);
        os::DeleteObject(brush);
      } else {
        DuiLib::CRenderEngine::DrawColor(dc, f.rect, f.colour);
      }
    }
  }

 private:
  std::vector<Fill> fills_;
};

// The presented pixel (premultiplied, as 0xAARRGGBB) at a client point.
std::uint32_t Presented(os::gui::HeadlessDriver& driver, os::HWND hwnd, int x, int y) {
  const os::gui::PresentedImage* image = driver.backend().Presented(hwnd);
  if (!image || x >= image->width || y >= image->height) return 0xDEADBEEF;
  const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 4];
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

class PaintManagerPaintTest : public PaintManagerTest {};

TEST_F(PaintManagerPaintTest, WindowInitOnceBeforeDrawingAndWindowSizeAfter) {
  MakeWindow();
  RecordingNotifier notifier;
  int presented_at_init = -1;
  notifier.on_notify = [&](DuiLib::UiNotifyMessage& msg) {
    if (msg.sType == L"windowinit") {
      const auto* image = driver_.backend().Presented(hwnd_);
      presented_at_init = image ? image->count : 0;
    }
  };
  pm_.AddNotifier(&notifier);
  auto* root = new TestBox;
  root->SetBkColor(0xFF336699);
  pm_.AttachDialog(root);
  const int before = driver_.backend().Presented(hwnd_) ? driver_.backend().Presented(hwnd_)->count : 0;
  driver_.PumpUntilIdle();
  EXPECT_EQ(notifier.heard, (V{"windowinit", "windowsize"}));
  EXPECT_EQ(presented_at_init, before);  // nothing drawn yet when it came
  EXPECT_EQ(Hex(Presented(driver_, hwnd_, 5, 5)), "FF336699");
  // A later paint without a layout pass sends neither.
  pm_.Invalidate();
  driver_.PumpUntilIdle();
  EXPECT_EQ(notifier.heard.size(), 2u);
  // A resize asks for a layout: "windowsize" again, not "windowinit".
  os::SetWindowPos(hwnd_, nullptr, 0, 0, 120, 60, os::SWP_NOMOVE | os::SWP_NOZORDER);
  driver_.PumpUntilIdle();
  EXPECT_EQ(notifier.heard, (V{"windowinit", "windowsize", "windowsize"}));
  EXPECT_EQ(root->GetPos().right, 120);
}

TEST_F(PaintManagerPaintTest, NoRootPaintsBlackAndAnEmptyUpdateIsHandled) {
  MakeWindow(40, 20);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Hex(Presented(driver_, hwnd_, 10, 10)), "FF000000");
  pm_.AttachDialog(new TestBox);
  driver_.PumpUntilIdle();
  os::LRESULT result = 0;
  EXPECT_TRUE(pm_.MessageHandler(os::WM_PAINT, 0, 0, result));  // nothing to paint
}

TEST_F(PaintManagerPaintTest, InvalidationIsClampedToTheClientOrigin) {
  MakeWindow();
  pm_.AttachDialog(new TestBox);
  driver_.PumpUntilIdle();
  const struct {
    os::RECT in;
    os::RECT out;
  } cases[] = {{{-5, -5, 10, 10}, {0, 0, 10, 10}}, {{30, 5, 20, 25}, {30, 5, 30, 25}}, {{5, 6, 7, 8}, {5, 6, 7, 8}}};
  for (const auto& c : cases) {
    os::ValidateRect(hwnd_, nullptr);
    pm_.Invalidate(c.in);
    os::RECT update{};
    os::GetUpdateRect(hwnd_, &update, os::FALSE);
    // An empty rect (right raised to left) invalidates nothing.
    const os::RECT expected = c.out.right > c.out.left ? c.out : os::RECT{};
    EXPECT_EQ(update.left, expected.left);
    EXPECT_EQ(update.top, expected.top);
    EXPECT_EQ(update.right, expected.right);
    EXPECT_EQ(update.bottom, expected.bottom);
  }
}

TEST_F(PaintManagerPaintTest, AMinimisedWindowDefersTheLayout) {
  MakeWindow();
  auto* root = new TestBox;
  pm_.AttachDialog(root);
  os::ShowWindow(hwnd_, os::SW_MINIMIZE);
  os::InvalidateRect(hwnd_, nullptr, os::FALSE);
  os::LRESULT result = 0;
  pm_.MessageHandler(os::WM_PAINT, 0, 0, result);
  EXPECT_FALSE(pm_.IsUpdateNeeded());
  EXPECT_EQ(root->GetPos().right, 0);  // not laid out
  os::ShowWindow(hwnd_, os::SW_RESTORE);
  driver_.PumpUntilIdle();
  EXPECT_EQ(root->GetPos().right, 200);
}

TEST_F(PaintManagerPaintTest, AFloatingControlLaidOutAloneStaysInPlace) {
  MakeWindow();
  auto* root = new TestBox;
  auto* inner = new TestBox;
  inner->SetFixedXY({50, 20});
  inner->SetFixedWidth(100);
  inner->SetFixedHeight(60);
  auto* floating = new RecordingControl(nullptr, L"f", {10, 10, 30, 30});
  floating->SetFloat(true);
  inner->Add(floating);
  root->Add(inner);
  pm_.AttachDialog(root);
  driver_.PumpUntilIdle();
  ASSERT_EQ(floating->GetPos().left, 60);
  floating->NeedUpdate();  // only this control asks
  driver_.PumpUntilIdle();
  EXPECT_EQ(floating->GetPos().left, 60);
  EXPECT_EQ(floating->GetPos().top, 30);
}

TEST_F(PaintManagerPaintTest, LayeredFixupTable) {
  struct Case {
    const char* label;
    PaintingControl::Fill fill;
    const wchar_t* layered_image;  // alpha of the whole window image, or null
    std::uint32_t expected;
    os::POINT probe{5, 5};
  };
  const Case cases[] = {
      // GDI ink (alpha 0) becomes opaque; untouched pixels stay clear.
      {"gdi colour", {{0, 0, 10, 10}, 0xFF204060, true}, nullptr, 0xFF204060},
      {"untouched", {{20, 20, 21, 21}, 0xFF204060, true}, nullptr, 0x00000000, {5, 5}},
      // A pixel of 0 cannot be told from an untouched one.
      {"gdi pure black", {{0, 0, 10, 10}, 0xFF000000, true}, nullptr, 0x00000000},
      {"alpha-rule half", {{0, 0, 10, 10}, 0x80FFFFFF, false}, nullptr, 0x80808080},
      // With a layered image of alpha 128 (0x80): white becomes half white
      // at half alpha; a pixel already premultiplied by its own alpha is
      // not premultiplied twice.
      {"image white", {{0, 0, 10, 10}, 0xFFFFFFFF, true}, L"half.png", 0x80808080},
      {"image opaque alpha-rule", {{0, 0, 10, 10}, 0xFFFFFFFF, false}, L"half.png", 0x80808080},
      {"image half alpha-rule", {{0, 0, 10, 10}, 0x80FFFFFF, false}, L"half.png", 0x40404040},
  };
  testing_support::TempDir dir;
  const std::vector<unsigned char> png = SolidPng(40, 30, 0xFFFFFF80);  // alpha 0x80
  testing_support::WriteFile(dir.path() / "half.png", std::string(png.begin(), png.end()));
  DuiLib::CPaintManagerUI::SetResourcePath(os::FromHostPath(dir.path()).c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto pm = std::make_unique<DuiLib::CPaintManagerUI>();
    Bind(pm.get());
    hwnd_ = os::CreateWindowExW(os::WS_EX_LAYERED, L"PmTestHost", L"", os::WS_POPUP | os::WS_VISIBLE, 100, 100, 40, 30,
                                nullptr, nullptr, nullptr, nullptr);
    pm->Init(hwnd_);
    pm->SetLayered(true);
    if (c.layered_image) pm->SetLayeredImage(c.layered_image);
    auto* root = new TestBox;
    auto* painter = new PaintingControl({c.fill});
    painter->SetFixedWidth(40);
    painter->SetFixedHeight(30);
    root->Add(painter);
    pm->AttachDialog(root);
    driver_.PumpUntilIdle();
    EXPECT_EQ(Hex(Presented(driver_, hwnd_, c.probe.x, c.probe.y)), Hex(c.expected));
    os::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    Bind(&pm_);
  }
}

// A native child that prints black ink on white, as an edit box does.
os::LRESULT InkProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  if (msg != os::WM_PRINT) return os::DefWindowProcW(hwnd, msg, wParam, lParam);
  auto dc = reinterpret_cast<os::HDC>(wParam);
  const os::RECT white{0, 0, 20, 10};
  const os::RECT black{0, 0, 5, 10};
  os::FillRect(dc, &white, static_cast<os::HBRUSH>(os::GetStockObject(os::WHITE_BRUSH)));
  os::FillRect(dc, &black, static_cast<os::HBRUSH>(os::GetStockObject(os::BLACK_BRUSH)));
  return 0;
}

TEST_F(PaintManagerPaintTest, BlackInkStaysVisibleOnALayeredWindow) {
  MakeWindow(60, 30, os::WS_EX_LAYERED);
  pm_.SetLayered(true);
  auto* root = new TestBox;
  auto* lined = new RecordingControl(nullptr, L"lined", {0, 0, 40, 20});
  lined->SetAttribute(L"bordersize", L"2,0,0,0");
  lined->SetAttribute(L"bordercolor", L"#FF000000");
  root->Add(lined);
  pm_.AttachDialog(root);
  os::WNDCLASSEXW wc;
  wc.lpfnWndProc = InkProc;
  wc.lpszClassName = L"PmInkChild";
  os::RegisterClassExW(&wc);
  os::HWND child = os::CreateWindowExW(0, L"PmInkChild", L"", os::WS_CHILD | os::WS_VISIBLE, 40, 20, 20, 10, hwnd_,
                                       nullptr, nullptr, nullptr);
  ASSERT_TRUE(pm_.AddNativeWindow(lined, child));
  driver_.PumpUntilIdle();
  // The black border line of the tree and the child's black ink are opaque;
  // the rest of the tree stays clear.
  EXPECT_EQ(Presented(driver_, hwnd_, 0, 10) >> 24, 0xFFu);
  EXPECT_LT(Presented(driver_, hwnd_, 0, 10) & 0x00FFFFFFu, 0x000000FFu + 1);
  EXPECT_EQ(Hex(Presented(driver_, hwnd_, 42, 25)), "FF000000");
  EXPECT_EQ(Hex(Presented(driver_, hwnd_, 50, 25)), "FFFFFFFF");
  EXPECT_EQ(Presented(driver_, hwnd_, 20, 10) >> 24, 0u);
  os::DestroyWindow(child);
  pm_.Invalidate();
  driver_.PumpUntilIdle();
  EXPECT_FALSE(pm_.RemoveNativeWindow(child));  // dropped by the paint that found it gone
}

TEST_F(PaintManagerPaintTest, TenAsyncNotificationsCostOnePost) {
  MakeWindow();
  auto* root = new TestBox;
  auto* sender = new RecordingControl(nullptr, L"s", {0, 0, 10, 10});
  root->Add(sender);
  pm_.AttachDialog(root);
  driver_.PumpUntilIdle();
  RecordingNotifier notifier;
  pm_.AddNotifier(&notifier);
  driver_.StartSpy();
  for (int i = 0; i < 10; ++i) pm_.SendNotify(sender, L"n", i, 0, true);
  EXPECT_TRUE(notifier.heard.empty());
  driver_.PumpUntilIdle();
  V heard(10, "n:s");
  EXPECT_EQ(notifier.heard, heard);
  auto posts = [&](const std::vector<os::gui::SpyRecord>& spy) {
    return std::count_if(spy.begin(), spy.end(),
                         [](const os::gui::SpyRecord& r) { return r.message == os::WM_APP + 1; });
  };
  EXPECT_EQ(posts(driver_.TakeSpy()), 1);

  // A notifier queueing one more during the drain: delivered by the same
  // drain; the extra message finds the queue empty.
  notifier.heard.clear();
  bool again = true;
  notifier.on_notify = [&](DuiLib::UiNotifyMessage& msg) {
    if (again && msg.sType == L"n") {
      again = false;
      pm_.SendNotify(sender, L"more", 0, 0, true);
    }
  };
  driver_.StartSpy();
  pm_.SendNotify(sender, L"n", 0, 0, true);
  driver_.PumpUntilIdle();
  EXPECT_EQ(notifier.heard, (V{"n:s", "more:s"}));
  EXPECT_EQ(posts(driver_.TakeSpy()), 2);
}

TEST_F(PaintManagerPaintTest, DelayedCleanupRunsBeforeTheQueuedNotifications) {
  MakeWindow();
  pm_.AttachDialog(new TestBox);
  driver_.PumpUntilIdle();
  RecordingNotifier notifier;
  pm_.AddNotifier(&notifier);
  auto* doomed = new RecordingControl(nullptr, L"doomed", {0, 0, 1, 1});
  doomed->SetManager(&pm_, nullptr, false);
  bool deleted_first = false;
  doomed->OnDestroy += FnDelegate(doomed, [&](void*) {
    deleted_first = notifier.heard.empty();
    return true;
  });
  pm_.SendNotify(doomed, L"bye", 0, 0, true);
  pm_.AddDelayedCleanup(doomed);             // detached: its record keeps the sender pointer
  doomed->SetManager(&pm_, nullptr, false);  // attached again, so it forgets itself
  driver_.PumpUntilIdle();
  EXPECT_TRUE(deleted_first);
  EXPECT_EQ(notifier.heard, (V{"bye"}));  // delivered with a null sender
}

}  // namespace
}  // namespace ui_test
