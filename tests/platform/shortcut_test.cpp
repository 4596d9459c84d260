// Shell links on the desktop and in the common Start-menu programs folder.
#include <gtest/gtest.h>

#include "os/base/com.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/shell/shell_link.h"
#include "platform/shell_integration.h"

namespace {

class Shortcuts : public ::testing::Test {
 protected:
  // Shell links go through COM, so each test runs inside an apartment-threaded COM session.
  void SetUp() override { ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK); }
  void TearDown() override {
    // Clears any simulated save failure before COM is shut down so the next test saves normally.
    os::SetShellLinkSaveFailureForTesting(os::S_OK);
    os::CoUninitialize();
  }
  // Builds a spec with a bare link name; the create functions fill link_path with the full path
  // they used.
  static ShortcutSpec Store(const wchar_t* target = L"C:\\Program Files\\Mirelta\\Kelvars\\DurarorEdava.exe") {
    return ShortcutSpec{target, L"Mirelta Vexqo.lnk", L"--from desktop", L"Open the store",
                        L"C:\\Program Files\\Mirelta\\Kelvars\\store.ico"};
  }
};

TEST_F(Shortcuts, DesktopLinkCreatedThenReplaced) {
  ShortcutSpec spec = Store();
  ASSERT_TRUE(CreateDesktopShortcut(spec));
  EXPECT_EQ(spec.link_path, os::GetKnownFolder(os::KnownFolder::kDesktop) + L"\\Mirelta Vexqo.lnk");
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(spec.link_path, &link), os::S_OK);
  EXPECT_EQ(link.target, spec.target_path);
  EXPECT_EQ(link.arguments, L"--from desktop");
  EXPECT_EQ(link.description, L"Open the store");
  EXPECT_EQ(link.icon_location, spec.icon_location);
  // The icon index defaults to 0.
  EXPECT_EQ(link.icon_index, 0);

  ShortcutSpec again = Store(L"D:\\Kelvars\\DurarorEdava.exe");
  again.arguments.clear();
  again.icon_location.clear();
  ASSERT_TRUE(CreateDesktopShortcut(again));
  ASSERT_EQ(os::LoadShellLink(again.link_path, &link), os::S_OK);
  EXPECT_EQ(link.target, L"D:\\Kelvars\\DurarorEdava.exe");
  // A second create replaces the link: cleared arguments and icon come back empty rather than
  // keeping the old values.
  EXPECT_EQ(link.arguments, L"");
  EXPECT_EQ(link.icon_location, L"");
}

TEST_F(Shortcuts, FailedSaveKeepsTheExistingLink) {
  ShortcutSpec spec = Store();
  ASSERT_TRUE(CreateDesktopShortcut(spec));
  // Every later save fails with a disk-full HRESULT until TearDown clears it.
  os::SetShellLinkSaveFailureForTesting(os::HResultFromWin32(os::ERROR_DISK_FULL));
  ShortcutSpec newer = Store(L"C:\\new\\DurarorEdava.exe");
  EXPECT_FALSE(CreateDesktopShortcut(newer));
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(spec.link_path, &link), os::S_OK);
  // The failed save leaves the earlier link and its target untouched.
  EXPECT_EQ(link.target, spec.target_path);
}

TEST_F(Shortcuts, CommonProgramsAndAbsoluteLinkPath) {
  ShortcutSpec spec = Store();
  ASSERT_TRUE(CreateCommonProgramsShortcut(spec));
  // The common programs folder replaces the desktop as the base of link_path.
  EXPECT_EQ(spec.link_path, os::GetKnownFolder(os::KnownFolder::kCommonStartMenuPrograms) + L"\\Mirelta Vexqo.lnk");
  EXPECT_TRUE(os::ShellLinkFileExists(spec.link_path));

  // An absolute link path replaces the folder.
  std::filesystem::create_directories(os::ToHostPath(L"C:\\Links"));
  ShortcutSpec absolute = Store();
  absolute.link_path = L"C:\\Links\\Store.lnk";
  ASSERT_TRUE(CreateDesktopShortcut(absolute));
  // An absolute link_path is kept as given instead of being joined to the desktop folder.
  EXPECT_EQ(absolute.link_path, L"C:\\Links\\Store.lnk");
  EXPECT_TRUE(os::ShellLinkFileExists(L"C:\\Links\\Store.lnk"));
}

}  // namespace
