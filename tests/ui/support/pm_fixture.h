// A headless window whose procedure hands every message to a paint
// manager, a box that places its children at their fixed positions (until
// the real containers exist), and a control that records its events.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/gui/headless/driver.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"

namespace ui_test {

// Records "<name> <event number>" of every event it gets.
class RecordingControl : public DuiLib::CControlUI {
 public:
  RecordingControl(std::vector<std::string>* log, const wchar_t* name, os::RECT pos, std::uint32_t flags = 0,
                   const wchar_t* cls = L"RecordingUI");
  const wchar_t* GetClass() const override { return class_; }
  std::uint32_t GetControlFlags() const override { return flags_; }
  void DoEvent(DuiLib::UiEvent& event) override;
  bool Activate() override;
  std::vector<DuiLib::UiEvent> events;
  int activated = 0;

 private:
  std::vector<std::string>* log_;
  std::uint32_t flags_;
  const wchar_t* class_;
};

// Owns its children and places each at its fixed position inside itself;
// walks them after itself with UIFIND_ME_FIRST, the topmost first for hit
// tests.
class TestBox : public DuiLib::CControlUI {
 public:
  ~TestBox() override;
  void Add(DuiLib::CControlUI* child);
  void SetManager(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent, bool init = true) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  DuiLib::CControlUI* FindControl(DuiLib::FINDCONTROLPROC proc, void* data, std::uint32_t flags) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, DuiLib::CControlUI* stop) override;

 private:
  std::vector<DuiLib::CControlUI*> children_;
};

class PaintManagerTest : public gui_test::PixelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A popup at (100, 100) of the size, bound to pm_.
  os::HWND MakeWindow(int width = 200, int height = 100, os::DWORD ex_style = 0, bool visible = true);
  // Runs the loop as the window base's modal loop does: the manager's
  // TranslateMessage first.
  void Pump();
  // The manager the test window class hands its messages to.
  static void Bind(DuiLib::CPaintManagerUI* manager);
  // Screen point of a client point.
  int X(int x) const { return 100 + x; }
  int Y(int y) const { return 100 + y; }

  os::gui::HeadlessDriver driver_;
  DuiLib::CPaintManagerUI pm_;
  os::HWND hwnd_ = nullptr;
  std::vector<std::string> log_;
};

}  // namespace ui_test
