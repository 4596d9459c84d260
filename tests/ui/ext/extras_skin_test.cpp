// The sample skin's page of extended controls, built from the archive the
// program carries: each element makes its control, with the skin's
// attributes applied.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/gui/headless/driver.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "ui/ext/extended_controls.h"
#include "ui/ext/gif/gif_anim.h"
#include "ui/ext/slider/slider.h"

namespace {

TEST(ExtrasSkinTest, EveryElementBuildsItsControl) {
  DuiLib::RegisterExtendedControls();
  ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
  os::gui::HeadlessDriver driver;
  skin_viewer::LayoutWindow window(L"sample_extras.xml");
  const os::HWND hwnd = window.Open();
  ASSERT_NE(hwnd, nullptr);
  driver.Advance(200);
  DuiLib::CPaintManagerUI& pm = window.GetPaintManager();
  struct Case {
    const wchar_t* name;
    const wchar_t* cls;
  };
  const Case cases[] = {{L"pages", L"AnimationTabLayoutUI"},
                        {L"slider", L"SliderUI"},
                        {L"gif", L"GifAnimUI"},
                        {L"group", L"GroupBoxUI"},
                        {L"fade", L"FadeButtonUI"},
                        {L"roll", L"RollTextUI"},
                        {L"loading", L"Loading"},
                        {L"ring", L"RingUI"},
                        {L"palette", L"ColorPaletteUI"},
                        {L"date", L"DateTimeUI"},
                        {L"ip", L"IPAddressUI"},
                        {L"ip_ex", L"IPAddressExUI"},
                        {L"hotkey", L"HotKeyUI"},
                        {L"activex", L"ActiveXUI"},
                        {L"browser", L"WebBrowserUI"},
                        {L"flash", L"FlashUI"}};
  for (const Case& c : cases) {
    DuiLib::CControlUI* control = pm.FindControl(c.name);
    ASSERT_NE(control, nullptr) << std::string(c.name, c.name + std::wcslen(c.name));
    EXPECT_STREQ(control->GetClass(), c.cls);
  }
  auto* slider = static_cast<DuiLib::CSliderUI*>(pm.FindControl(L"slider"));
  EXPECT_EQ(slider->GetValue(), 40);
  EXPECT_EQ(slider->GetThumbSize().cx, 16);
  // The animated image of the skin: three frames of 100, 100 and 50 ms,
  // loaded at init although its page is hidden, and not playing.
  auto* gif = static_cast<DuiLib::CGifAnimUI*>(pm.FindControl(L"gif"));
  EXPECT_EQ(gif->GetFrameCount(), 3u);
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(gif->GetFixedWidth(), 48);
  os::DestroyWindow(hwnd);
  driver.PumpUntilIdle();
}

}  // namespace
