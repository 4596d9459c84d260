/*
 * Implements the fixture declared in ext_fixture.h. Open registers the extended controls, replaces
 * any earlier window, builds the skin into the paint manager, pumps, and then clears the recorded
 * notes. A Recorder, added once as a notifier of the manager, appends each notification to notes_,
 * and Heard formats them and empties the list. The input helpers turn client points into screen
 * points, drive the headless driver and pump until idle. Pixel reads the image the backend last
 * presented.
 */
#include "tests/ui/ext/ext_fixture.h"

#include <memory>

#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/extended_controls.h"
#include "ui/window/dialog_builder.h"

namespace ext_test {

namespace {

// Each wide character is converted to char on its own, so names outside the single-byte range do
// not come through intact.
std::string Narrow(const DuiLib::CUIString& s) { return std::string(s.view().begin(), s.view().end()); }

}  // namespace

// Holds a pointer to the fixture's notes_ but does not own it.
class ExtWindowTest::Recorder : public DuiLib::INotifyUI {
 public:
  explicit Recorder(std::vector<Note>* notes) : notes_(notes) {}
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    // wParam goes through the signed LPARAM type so that a -1 reads as -1, as in "itemselect:combo
    // 2 -1". A notification without a sender records an empty name, which Heard then leaves out.
    notes_->push_back({Narrow(msg.sType), msg.pSender ? Narrow(msg.pSender->GetName()) : std::string(),
                       static_cast<long long>(static_cast<os::LPARAM>(msg.wParam)),
                       static_cast<long long>(msg.lParam)});
  }

 private:
  std::vector<Note>* notes_;
};

void ExtWindowTest::Open(const std::wstring& skin, int width, int height) {
  // Registered before the builder runs, so extended element names in the skin resolve to controls.
  DuiLib::RegisterExtendedControls();
  // A second skin in the same test gets a new window; the manager drops
  // the old root.
  if (hwnd_ && os::IsWindow(hwnd_)) os::DestroyWindow(hwnd_);
  MakeWindow(width, height);
  // The recorder is created and added only on the first Open; later Opens keep using it with the
  // same notes_.
  if (!recorder_) {
    recorder_ = std::make_unique<Recorder>(&notes_);
    pm_.AddNotifier(recorder_.get());
  }
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(skin.c_str(), nullptr, nullptr, &pm_);
  // A failed ASSERT returns only from Open, so the test goes on without a root.
  ASSERT_NE(root, nullptr);
  pm_.AttachDialog(root);
  Pump();
  // Cleared after the first pump, so notifications from building and laying out the skin never
  // reach the test's first Heard.
  notes_.clear();
}

void ExtWindowTest::Pump() { driver_.PumpUntilIdle(); }

os::POINT ExtWindowTest::Screen(int x, int y) const {
  os::POINT pt{x, y};
  os::ClientToScreen(hwnd_, &pt);
  return pt;
}

// Held keys go down before the move and the click and come up after them, so the click sees them
// as modifiers.
void ExtWindowTest::Click(int x, int y, std::vector<int> held) {
  for (int vk : held) driver_.KeyDown(vk);
  const os::POINT pt = Screen(x, y);
  driver_.MouseMove(pt.x, pt.y);
  driver_.Click(pt.x, pt.y);
  for (int vk : held) driver_.KeyUp(vk);
  Pump();
}

void ExtWindowTest::ClickControl(DuiLib::CControlUI* c, std::vector<int> held) {
  const os::RECT r = c->GetPos();
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, std::move(held));
}

void ExtWindowTest::Key(int vk, std::vector<int> held) {
  for (int k : held) driver_.KeyDown(k);
  driver_.Key(vk);
  for (int k : held) driver_.KeyUp(k);
  Pump();
}

void ExtWindowTest::Wheel(int x, int y, int delta) {
  const os::POINT pt = Screen(x, y);
  driver_.MouseMove(pt.x, pt.y);
  driver_.Wheel(pt.x, pt.y, delta);
  Pump();
}

// For example, type "itemselect", sender "combo", w 3 and l 1 give "itemselect:combo 3 1". Every
// note is dropped afterwards, including those the filter skipped.
std::vector<std::string> ExtWindowTest::Heard(std::vector<std::string> types) {
  std::vector<std::string> out;
  for (const Note& n : notes_) {
    bool wanted = types.empty();
    for (const std::string& t : types) wanted = wanted || t == n.type;
    if (!wanted) continue;
    out.push_back(n.type + (n.sender.empty() ? "" : ":" + n.sender) + " " + std::to_string(n.w) + " " +
                  std::to_string(n.l));
  }
  notes_.clear();
  return out;
}

// Pumps first so that pending painting has been presented. Pixels are four bytes each, ordered
// blue, green, red, alpha: the bytes {0x10,0x20,0x30,0xFF} give 0xFF302010.
std::uint32_t ExtWindowTest::Pixel(int x, int y) {
  Pump();
  const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
  if (!image || x >= image->width || y >= image->height) return 0xDEADBEEF;
  const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 4];
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

}  // namespace ext_test
