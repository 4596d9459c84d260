// The installer's toast.
#include "toast/system_toast.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/shell/shell_link.h"
#include "os/shell/toast.h"
#include "platform/logger.h"
#include "tests/support/test_machine.h"
#include "tests/toast/toast_test_support.h"

namespace {

// Maps the shortcut path the toast library reports to a host file, so std::filesystem can check or
// remove it.
std::filesystem::path ShortcutHostPath() {
  return os::ToHostPath(WinToastLib::WinToast::sharedInstance()->startMenuShortcutPath());
}

// Each search restarts one past the last match, so overlapping matches count: "aaa" holds "aa"
// twice.
std::size_t CountOccurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Each test registers the installer anew.
class SystemToast : public ::testing::Test {
 protected:
  // Runs before every test, so the set-up checked below happens within each test.
  void SetUp() override { system_toast::ResetForTesting(); }
};

// The first call must set the app name, the process's app user model id and a start-menu shortcut
// carrying that id, all equal to InstallerToastAppName.
TEST_F(SystemToast, TwoCallsShowTwoToastsAfterOneSetUp) {
  system_toast::ShowToast(L"Mirelta Vexqo开始下载", L"second line");
  const std::wstring name = system_toast::InstallerToastAppName();
  EXPECT_EQ(name, L"Mirelta Vexqo安装器");
  auto* toast = WinToastLib::WinToast::sharedInstance();
  EXPECT_EQ(toast->appName(), name);
  EXPECT_EQ(toast->appUserModelId(), name);
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(toast->startMenuShortcutPath(), &link), os::S_OK);
  EXPECT_EQ(link.app_user_model_id, name);
  EXPECT_EQ(os::GetCurrentProcessExplicitAppUserModelID(), name);

  // The set-up is not run again: a removed shortcut stays removed.
  std::filesystem::remove(ShortcutHostPath());
  // The second call still shows a toast, making two in the list, but must not recreate the removed
  // shortcut.
  system_toast::ShowToast(L"again", L"and again");
  EXPECT_FALSE(std::filesystem::exists(ShortcutHostPath()));

  const auto shown = os::toast_center::List();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].app_id, name);
  // The first toast's XML shows the installer's choices: long duration, the default scenario, an
  // empty image source and the default notification sound.
  EXPECT_EQ(shown[0].xml,
            L"<toast duration=\"long\" scenario=\"Default\"><visual><binding template=\"ToastImageAndText03\">"
            L"<image id=\"1\" src=\"\"/><text id=\"1\">Mirelta Vexqo开始下载</text><text id=\"2\">second line</text>"
            L"</binding></visual><audio src=\"ms-winsoundevent:Notification.Default\"/></toast>");
  EXPECT_FALSE(shown[0].expiration);
  // The installer ignores events; the toasts' handlers go with them.
  for (const auto& t : shown) os::toast_center::Activate(t.id, L"");
  // The toasts were activated just above; Settle waits, bounded, until the service has delivered
  // those events.
  EXPECT_TRUE(toast_test::Settle());
}

// A shortcut already at the path, with another target and id, must carry the installer's id once a
// toast has been shown.
TEST_F(SystemToast, ExistingShortcutWithAnotherAppIdIsRewritten) {
  auto* toast = WinToastLib::WinToast::sharedInstance();
  toast->setAppName(system_toast::InstallerToastAppName());
  const std::wstring path = toast->startMenuShortcutPath();
  std::filesystem::create_directories(os::ToHostPath(path).parent_path());
  os::ShellLink old;
  old.target = L"C:\\elsewhere\\old.exe";
  old.app_user_model_id = L"Old.Id";
  ASSERT_EQ(os::SaveShellLink(path, old), os::S_OK);

  system_toast::ShowToast(L"a", L"b");
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(path, &link), os::S_OK);
  EXPECT_EQ(link.app_user_model_id, system_toast::InstallerToastAppName());
  EXPECT_EQ(os::toast_center::List().size(), 1u);
}

// With the service unavailable, initialisation fails on each call, so a failure is logged per
// call; no toast is shown and no shortcut is left.
TEST_F(SystemToast, WithoutToastServiceEveryCallLogsTheFailure) {
  os::ToastServiceConfig config;
  config.available = false;
  os::WriteToastServiceConfig(config);
  Logger::Instance().Init("system_toast_test");
  system_toast::ShowToast(L"a", L"b");
  system_toast::ShowToast(L"c", L"d");
  Logger::Instance().Shutdown();
  const std::string log = testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath()));
  // The counts tell the paths apart: initialisation failed on both calls and showToast was never
  // reached.
  EXPECT_EQ(CountOccurrences(log, "WinToast::initialize fail"), 2u);
  EXPECT_EQ(CountOccurrences(log, "ShowToast"), 2u);
  EXPECT_EQ(CountOccurrences(log, "showToast fail"), 0u);
  EXPECT_TRUE(os::toast_center::List().empty());
  EXPECT_FALSE(std::filesystem::exists(ShortcutHostPath()));
}

// Here the set-up succeeds but showing fails; the failure is logged once and the toast center
// stays empty.
TEST_F(SystemToast, ShowFailureIsLogged) {
  os::ToastServiceConfig config;
  config.fail_show = true;
  os::WriteToastServiceConfig(config);
  Logger::Instance().Init("system_toast_test");
  system_toast::ShowToast(L"a", L"b");
  Logger::Instance().Shutdown();
  const std::string log = testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath()));
  EXPECT_EQ(CountOccurrences(log, "showToast fail"), 1u);
  EXPECT_TRUE(os::toast_center::List().empty());
}

}  // namespace
