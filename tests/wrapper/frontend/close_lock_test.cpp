// The main window's close lock while components are set up: the close
// button is hidden and disabled, and a safety timer of 20 s per component
// gives it back; an engine whose component list is still empty counts as
// one component, so the lock never ends at the first tick.
#include <gtest/gtest.h>

#include <memory>

#include "impl/install/install_impl.h"
#include "os/gui/headless/driver.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "wrapper/frontend/install_window.h"

namespace {

class CountingEngine final : public InstallImpl {
 public:
  CountingEngine(const std::shared_ptr<IInstallNotify>& notify, std::size_t count)
      : InstallImpl(notify), count_(count) {}
  std::int32_t Run() override { return 0; }
  void Cancel() override {}
  void Pause() override {}
  void Resume() override {}

 protected:
  std::size_t ComponentCount() const override { return count_; }

 private:
  std::size_t count_;
};

class LockedWindow final : public InstallWindow {
 public:
  bool Open() { return CreateInstallerWindow(664, 480); }
  void Lock() { SetCloseLocked(true); }
  bool CloseShown() const { return close_btn_ && close_btn_->IsVisible() && close_btn_->IsEnabled(); }
};

TEST(CloseLockTest, SafetyTimerGivesTheCloseButtonBackAfterTwentySecondsPerComponent) {
  ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
  os::gui::HeadlessDriver driver;
  driver.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  const struct {
    std::size_t components;
    std::uint64_t lock_ms;
  } cases[] = {{0, 20000}, {1, 20000}, {3, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.components);
    auto window = std::make_shared<LockedWindow>();
    window->SetEngine(std::make_unique<CountingEngine>(window, c.components));
    ASSERT_TRUE(window->Open());
    driver.Advance(50);
    ASSERT_TRUE(window->CloseShown());
    window->Lock();
    driver.Advance(c.lock_ms - 500);
    EXPECT_TRUE(window->close_locked());
    EXPECT_FALSE(window->CloseShown());
    driver.Advance(1000);
    EXPECT_FALSE(window->close_locked());
    EXPECT_TRUE(window->CloseShown());
    os::DestroyWindow(window->hwnd());
    driver.PumpUntilIdle();
  }
}

}  // namespace
