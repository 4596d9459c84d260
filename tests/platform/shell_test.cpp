// Shell starts with waits, URL handlers from the registry, regsvr32 and
// registry marks.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/process_start.h"
#include "platform/registry_mark.h"
#include "platform/registry_values.h"
#include "platform/shell_start.h"
#include "tests/platform/proc_test_util.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using proc_test::ChildPath;

// Maps drive C: to its host folder and creates it so tests can place files there.
fs::path CHost() {
  fs::path c = os::ToHostPath(L"C:\\");
  fs::create_directories(c);
  return c;
}

TEST(ShellExecuteAndWait, ResultsKeepExitCodesApartFromErrorsAndTimeOuts) {
  // Started without waiting: 0; a missing file: its error.
  EXPECT_EQ(ShellExecuteAndWait(ChildPath(), L"exit 5", false, L"", os::SW_SHOWNORMAL, 0), 0u);
  // 2 is the error for a file that does not exist.
  EXPECT_EQ(ShellExecuteAndWait(L"C:\\missing.exe", L"", false, L"", os::SW_SHOWNORMAL, 0), 2u);

  // Waited: the exit code. A child exiting 2 folds to the same number as a
  // missing file; the detailed result tells them apart.
  EXPECT_EQ(ShellExecuteAndWait(ChildPath(), L"exit 2", true, L"", os::SW_HIDE, 0xFFFFFFFF), 2u);
  ProcessRunResult exited = ShellExecuteAndWaitEx(ChildPath(), L"exit 2", true, L"", os::SW_HIDE, 20000);
  EXPECT_EQ(exited.start_error, 0u);
  EXPECT_TRUE(exited.has_process);
  EXPECT_FALSE(exited.timed_out);
  EXPECT_EQ(exited.exit_code, 2u);
  ProcessRunResult missing = ShellExecuteAndWaitEx(L"C:\\missing.exe", L"", true, L"", os::SW_HIDE, 20000);
  EXPECT_EQ(missing.start_error, 2u);
  EXPECT_FALSE(missing.has_process);

  // Still running at the time-out: 259, and the child is left running.
  fs::path pidfile = CHost() / "pid.txt";
  // The child writes its process id to pidfile so the test can check it outlived the time-out and
  // then kill it.
  ProcessRunResult slow = ShellExecuteAndWaitEx(
      ChildPath(), L"--pidfile=" + os::Utf8ToWide(pidfile.string()) + L" sleep 60000", true, L"", os::SW_HIDE, 300);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.Folded(), 259u);
  int pid = proc_test::WaitForPidFile(pidfile);
  ASSERT_GT(pid, 0);
  // Signal 0 only probes that the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);

  // The working folder reaches the child.
  fs::create_directories(CHost() / "wd");
  fs::path out = CHost() / "cwd.txt";
  // pwd -P resolves links, so the expected folder is canonicalised the same way.
  proc_test::WriteExecutable(CHost() / "pwd.exe", "#!/bin/sh\npwd -P > \"" + out.string() + "\"\n");
  EXPECT_EQ(ShellExecuteAndWait(L"C:\\pwd.exe", L"", true, L"C:\\wd", os::SW_HIDE, 20000), 0u);
  EXPECT_EQ(testing_support::ReadFile(out), fs::canonical(CHost() / "wd").string() + "\n");
}

TEST(ShellExecuteAndWait, UrlsRunTheRegisteredHandler) {
  os::SetElevatedOverride(true);  // HKEY_CLASSES_ROOT is machine-wide
  fs::path record = CHost() / "url.txt";
  // The child's argvfile mode records its arguments into the file named after it; "%1" receives
  // the URL.
  std::wstring command = L"\"" + ChildPath() + L"\" argvfile \"" + os::Utf8ToWide(record.string()) + L"\" \"%1\"";
  ASSERT_TRUE(RegWriteString(os::HKEY_CLASSES_ROOT, L"kvtest\\shell\\open\\command", L"", command));

  EXPECT_EQ(ShellExecuteAndWait(L"kvtest://open?rid=7&x=a b", L"", true, L"", os::SW_SHOWNORMAL, 20000), 0u);
  // The record is decoded back into lines; the single line is the whole URL with its space and
  // ampersand intact.
  EXPECT_EQ(proc_test::DecodeHexLines(testing_support::ReadFile(record)),
            std::vector<std::string>{"kvtest://open?rid=7&x=a b"});

  EXPECT_EQ(ShellExecuteAndWait(L"nosuchscheme://x", L"", false, L"", os::SW_SHOWNORMAL, 0), os::ERROR_NO_ASSOCIATION);
  // Documents have no association on this machine.
  testing_support::WriteFile(CHost() / "readme.txt", "text");
  EXPECT_EQ(ShellExecuteAndWait(L"C:\\readme.txt", L"", false, L"", os::SW_SHOWNORMAL, 0), os::ERROR_NO_ASSOCIATION);
}

TEST(ShellOpenAndWait, WaitsFiveSecondsAtMost) {
  fs::path pidfile = CHost() / "pid.txt";
  // 259 is the still-running result after the wait limit, as above.
  EXPECT_EQ(ShellOpenAndWait(ChildPath(), L"--pidfile=" + os::Utf8ToWide(pidfile.string()) + L" sleep 60000", L""),
            259u);
  int pid = proc_test::WaitForPidFile(pidfile);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(ShellOpenAndWait(ChildPath(), L"exit 9", L""), 9u);
}

TEST(RunRegsvr32, RunsTheMachinesRegsvr32WithTheQuotedPath) {
  // Without a regsvr32 on the machine (or the host) nothing starts.
  const char* path_env = std::getenv("PATH");
  std::string saved = path_env ? path_env : "";
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(RunRegsvr32(L"C:\\x.dll"), 0xFFFFFFFFu);

  fs::path record = CHost() / "regsvr32.txt";
  // A fake regsvr32 at the machine's system folder records its arguments one per line and exits 3.
  proc_test::WriteExecutable(
      os::ToHostPath(L"C:\\Windows\\System32") / "regsvr32.exe",
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.string() + "\"\nexit 3\n");
  EXPECT_EQ(RunRegsvr32(L"C:\\Program Files\\Kv Ext\\menu ext.dll"), 3u);
  // Registration is silent (/s) and the path with spaces arrives as one argument.
  EXPECT_EQ(testing_support::ReadFile(record), "/s\nC:\\Program Files\\Kv Ext\\menu ext.dll\n");
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(RegistryMark, SetOnceUnderTheProductKey) {
  MultiInst::Instance().Init(L"Kelvars");
  RegistryMark mark(L"pcvxq.sdk.mark");
  // The mark's key is derived from the product name given to MultiInst, under SOFTWARE\Mirelta.
  EXPECT_EQ(mark.key(), L"SOFTWARE\\Mirelta\\Kelvars\\Mark");
  EXPECT_FALSE(mark.IsSet());
  EXPECT_TRUE(mark.Set());
  EXPECT_TRUE(mark.IsSet());
  // Set stores the QWORD 1 under the user root.
  EXPECT_EQ(RegReadQword(os::HKEY_CURRENT_USER, L"SOFTWARE\\Mirelta\\Kelvars\\Mark", L"pcvxq.sdk.mark", 0), 1u);
  EXPECT_FALSE(RegistryMark(L"pcvxq.sdk.desktop_link.mark").IsSet());
  // A zero value is not set.
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, mark.key(), L"zero.mark", 0));
  // IsSet checks the value, not only its presence: a stored 0 counts as unset.
  EXPECT_FALSE(RegistryMark(L"zero.mark").IsSet());
}

}  // namespace
