// The test's end of the remote headless back end (os/gui/headless/
// remote_backend.h): listens on a Unix socket in a temporary folder, gives
// the program the KELVARS_GUI value that connects it, and then clicks,
// types, reads the windows and asks about controls. Every wait is bounded.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace testing_support {

struct GuiWindow {
  std::string hwnd;  // hex, as the program names it
  bool visible = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string window_class;
};

struct GuiControl {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool visible = false;
  bool enabled = false;
  int selected = -1;  // -1: not an option
  int value = -1;     // -1: not a progress bar
  std::string bkimage;
  std::string text;
};

class GuiDriver {
 public:
  GuiDriver();
  ~GuiDriver();
  GuiDriver(const GuiDriver&) = delete;
  GuiDriver& operator=(const GuiDriver&) = delete;

  // "KELVARS_GUI=headless:<socket>" for the program's environment.
  std::string EnvEntry() const;
  // Waits for the program's connection; false when none came in time.
  bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool connected() const { return conn_ >= 0; }

  // One request; the reply's first line ("ok ..." / "error ...") and, for
  // "windows", the lines after it in *more. Empty when the program has gone
  // or did not answer within the limit.
  std::string Request(const std::string& line, std::vector<std::string>* more = nullptr,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

  std::vector<GuiWindow> Windows();
  // The first visible window of the class, waiting for it up to the limit.
  std::optional<GuiWindow> WaitWindow(const std::string& window_class,
                                      std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits until no window of the class is visible (or the program ended).
  bool WaitWindowGone(const std::string& window_class, std::chrono::milliseconds limit = std::chrono::seconds(60));
  std::optional<GuiControl> Control(const GuiWindow& window, const std::string& name);
  // Clicks the centre of a visible control; false when it is not shown.
  bool Click(const GuiWindow& window, const std::string& name);
  void Type(const std::wstring& text);
  // Writes the window (with a margin) as a PNG; true when written.
  bool Png(const GuiWindow& window, const std::string& file);

 private:
  TempDir dir_;
  int listen_ = -1;
  int conn_ = -1;
  std::string buffer_;
};

}  // namespace testing_support
