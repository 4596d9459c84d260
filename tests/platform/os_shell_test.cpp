// The machine's COM start-up count, shell links and change notifications.
#include <gtest/gtest.h>

#include <thread>

#include "os/base/com.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/shell/shell.h"
#include "os/shell/shell_link.h"
#include "tests/support/test_machine.h"

namespace {

// The second multithreaded call returns S_FALSE yet still counts, so after this and the refused
// apartment-threaded call the count is 2, not 3.
TEST(OsCom, PerThreadCount) {
  EXPECT_EQ(os::CoInitializeEx(nullptr, os::COINIT_MULTITHREADED), os::S_OK);
  EXPECT_EQ(os::CoInitializeEx(nullptr, os::COINIT_MULTITHREADED), os::S_FALSE);
  // A call that asks for a different model is refused and does not add to the count.
  EXPECT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::RPC_E_CHANGED_MODE);
  EXPECT_EQ(os::ComInitCount(), 2);
  std::thread other([] {
    // Counts are kept per thread: a new thread starts at 0 whatever the main thread holds.
    EXPECT_EQ(os::ComInitCount(), 0);
    EXPECT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK);
    // Ends without CoUninitialize.
  });
  other.join();
  // The thread ended with one start-up still open, and that is recorded once it has been joined.
  EXPECT_EQ(os::ComThreadsEndedInitialized(), 1u);
  os::CoUninitialize();
  os::CoUninitialize();
  EXPECT_EQ(os::ComInitCount(), 0);
  EXPECT_EQ(os::ComUnbalancedUninitCount(), 0u);
  // The count is already 0 here, so this third call has nothing to balance and is tallied as
  // unbalanced instead.
  os::CoUninitialize();
  EXPECT_EQ(os::ComUnbalancedUninitCount(), 1u);
}

TEST(OsShellLink, SaveLoadAndErrors) {
  std::wstring desktop;
  ASSERT_TRUE(os::SHGetSpecialFolderPathW(&desktop, os::CSIDL_DESKTOP, false));
  // A non-ASCII name with a space checks that the wide path survives both the save and the load.
  const std::wstring path = desktop + L"\\链接 test.lnk";
  const os::ShellLink link{L"C:\\Program Files\\a b\\x.exe",
                           L"--q \"v\"",
                           L"C:\\Program Files\\a b",
                           L"C:\\i.ico",
                           3,
                           L"描述",
                           L"Some.App Id"};
  ASSERT_EQ(os::SaveShellLink(path, link), os::S_OK);
  os::ShellLink loaded;
  ASSERT_EQ(os::LoadShellLink(path, &loaded), os::S_OK);
  // Equality covers every field, so quotes in the arguments, the icon index 3 and the non-ASCII
  // description must all come back unchanged.
  EXPECT_EQ(loaded, link);

  EXPECT_EQ(os::LoadShellLink(desktop + L"\\missing.lnk", &loaded), os::HResultFromWin32(os::ERROR_FILE_NOT_FOUND));
  testing_support::WriteFile(os::ToHostPath(desktop) / "junk.lnk", "not a link");
  // A file that exists but is not a link gives a different error from a missing one.
  EXPECT_EQ(os::LoadShellLink(desktop + L"\\junk.lnk", &loaded), os::HResultFromWin32(os::ERROR_BAD_FORMAT));
  EXPECT_EQ(os::SaveShellLink(L"C:\\no\\such\\folder\\x.lnk", link), os::HResultFromWin32(os::ERROR_PATH_NOT_FOUND));
  // A failed save leaves no partial file behind.
  os::SetShellLinkSaveFailureForTesting(os::E_FAIL);
  EXPECT_EQ(os::SaveShellLink(desktop + L"\\new.lnk", link), os::E_FAIL);
  os::SetShellLinkSaveFailureForTesting(os::S_OK);
  EXPECT_FALSE(os::ShellLinkFileExists(desktop + L"\\new.lnk"));
  std::size_t files = 0;
  // Only the saved link and junk.lnk should be there (2 files): neither the failed save nor the
  // failed loads left a file behind.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(os::ToHostPath(desktop))) ++files;
  EXPECT_EQ(files, 2u);
}

TEST(OsShell, FoldersAndNotifications) {
  std::wstring path;
  EXPECT_EQ(os::SHGetFolderPathW(os::CSIDL_COMMON_PROGRAMS, &path), os::S_OK);
  EXPECT_EQ(path, os::GetKnownFolder(os::KnownFolder::kCommonStartMenuPrograms));
  EXPECT_TRUE(std::filesystem::is_directory(os::ToHostPath(path)));
  // An unknown folder id is rejected rather than mapped to some default folder.
  EXPECT_EQ(os::SHGetFolderPathW(0x7777, &path), os::E_INVALIDARG);

  // Nothing has been sent yet in this test, so there is nothing to read.
  EXPECT_TRUE(os::ReadShellNotifications().empty());
  os::SHChangeNotify(os::SHCNE_ASSOCCHANGED, os::SHCNF_DWORD | os::SHCNF_FLUSH, nullptr, nullptr);
  const auto notes = os::ReadShellNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].event_id, os::SHCNE_ASSOCCHANGED);
  // The flags are stored as passed: SHCNF_DWORD | SHCNF_FLUSH gives 0x1003.
  EXPECT_EQ(notes[0].flags, 0x1003u);
}

}  // namespace
