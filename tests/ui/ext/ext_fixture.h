// A headless window whose paint manager shows a skin built from text with
// the extended controls registered, real input through the driver, the
// notifications heard with their numbers, and the presented pixels.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support/pm_fixture.h"
#include "ui/core/control.h"

namespace ext_test {

class ExtWindowTest : public ui_test::PaintManagerTest {
 protected:
  // Opens a window of the size whose root is built from the skin text (a
  // <Window> element) and lays it out.
  void Open(const std::wstring& skin, int width = 300, int height = 200);
  template <typename T>
  T* Find(const wchar_t* name) {
    return static_cast<T*>(pm_.FindControl(name));
  }
  // The screen point of a client point of the window.
  os::POINT Screen(int x, int y) const;
  // Client points.
  void Click(int x, int y, std::vector<int> held = {});
  void ClickControl(DuiLib::CControlUI* c, std::vector<int> held = {});
  void Key(int vk, std::vector<int> held = {});
  void Wheel(int x, int y, int delta);
  void Pump();
  // "type:sender w l" of every notification since the last call, only of
  // the types given (every type when empty).
  std::vector<std::string> Heard(std::vector<std::string> types = {});
  // The presented pixel at a client point, 0xAARRGGBB.
  std::uint32_t Pixel(int x, int y);

  struct Note {
    std::string type, sender;
    long long w, l;
  };
  std::vector<Note> notes_;

 private:
  class Recorder;
  std::unique_ptr<DuiLib::INotifyUI> recorder_;
};

}  // namespace ext_test
