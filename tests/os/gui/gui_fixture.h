// A headless window-system fixture: a virtual clock and back end, a test
// window class whose procedure the test scripts per message, the windows a
// test made destroyed at its end, and readable message lists from the spy.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/gui/headless/driver.h"
#include "os/gui/window/window_api.h"

namespace gui_test {

using namespace os;

inline HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});

// The scripted part of every test window's procedure; nullopt falls back to
// DefWindowProcW.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

std::string MessageName(UINT msg);

// RegisterClassW for a test class; 0 and the last error as RegisterClassW.
ATOM RegisterTestClass(LPCWSTR name, WNDPROC proc, UINT style = 0, HCURSOR cursor = nullptr,
                       HINSTANCE instance = kInstance);

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of the test class ("GuiTestWnd", CS_DBLCLKS, arrow cursor), or
  // of `cls`; screen rect for top-level windows, parent client rect for
  // children.
  HWND Make(DWORD style, RECT r, HWND parent = nullptr, DWORD ex_style = 0, LPCWSTR cls = L"GuiTestWnd");
  void On(Handler handler) { handler_ = std::move(handler); }

  // The spy's messages since StartSpy, as names, for one window (or all)
  // and only the messages in `only` when given.
  std::vector<std::string> Names(const std::vector<os::gui::SpyRecord>& records, HWND hwnd = nullptr,
                                 const std::vector<UINT>& only = {});

  // The procedure of the test class: the handler, then DefWindowProcW.
  static LRESULT ScriptedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  os::gui::HeadlessDriver driver_;
  static inline Handler handler_;

 private:
  std::vector<HWND> made_;
};

}  // namespace gui_test
