// Resource, process, CPU, locale and un-elevated helpers of platform/.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/kernel/resources.h"
#include "platform/locale_names.h"
#include "platform/module_path.h"
#include "platform/process_cpu_usage.h"
#include "platform/process_lookup.h"
#include "platform/process_start.h"
#include "platform/resource_file.h"
#include "tests/platform/proc_test_util.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using proc_test::ChildPath;
using proc_test::Quoted;

TEST(ExtractResourceToFile, WritesTheExactBytesAndCreatesFolders) {
  os::HMODULE self = os::GetModuleHandleW(nullptr);
  const std::wstring target = L"C:\\Program Files\\Kv\\install-resources\\7za.dll";
  // 0 is success; the missing Kv and install-resources folders under Program Files are created on
  // the way.
  ASSERT_EQ(ExtractResourceToFile(self, 103, target, L"CUSTOM"), 0);
  const std::string expected = testing_support::ReadFile(PROC_TEST_BLOB);
  // Pinning the blob's size keeps the comparison below from passing on two empty reads.
  ASSERT_EQ(expected.size(), 71024u);
  EXPECT_EQ(testing_support::ReadFile(os::ToHostPath(target)), expected);
}

TEST(ExtractResourceToFile, ReplacesAnExistingFileWhole) {
  fs::path host = os::ToHostPath(L"C:\\res") / "7za.dll";
  fs::create_directories(host.parent_path());
  // 200000 bytes against a 71024-byte resource: a write that did not truncate would leave the old
  // tail and fail the comparison.
  testing_support::WriteFile(host, std::string(200000, 'x'));  // longer than the resource
  ASSERT_EQ(ExtractResourceToFile(os::GetModuleHandleW(nullptr), 103, L"C:\\res\\7za.dll", L"CUSTOM"), 0);
  EXPECT_EQ(testing_support::ReadFile(host), testing_support::ReadFile(PROC_TEST_BLOB));
  // No temporary file is left beside it.
  std::size_t files = 0;
  // Only regular files are counted, so one file means no temporary file was left beside the
  // target.
  for (const auto& e : fs::directory_iterator(host.parent_path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

TEST(ExtractResourceToFile, FailuresAreNeverReportedAsSuccess) {
  os::HMODULE self = os::GetModuleHandleW(nullptr);
  fs::create_directories(os::ToHostPath(L"C:\\"));
  testing_support::WriteFile(os::ToHostPath(L"C:\\") / "afile", "x");
  struct Case {
    const char* what;
    os::HMODULE module;
    os::ResourceName name;
    std::wstring target;
    std::wstring type;
    // Each case expects its own exact code, so a failure path cannot pass by returning some other
    // nonzero value.
    std::int32_t error;
  } cases[] = {
      {"missing resource", self, 109, L"C:\\out\\a.dll", L"CUSTOM", 1814},
      {"missing type", self, 103, L"C:\\out\\a.dll", L"NOPE", 1813},
      {"empty resource", self, 102, L"C:\\out\\a.zip", L"ZIPRES", 1812},
      {"null module", nullptr, 103, L"C:\\out\\a.dll", L"CUSTOM", 87},
      {"empty target", self, 103, L"", L"CUSTOM", 87},
      {"empty type", self, 103, L"C:\\out\\a.dll", L"", 87},
      {"unknown drive", self, 103, L"Q:\\a.dll", L"CUSTOM", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExtractResourceToFile(c.module, c.name, c.target, c.type), c.error);
    // Only the C: targets are checked for a leftover file; the empty target and the Q: target are
    // skipped.
    if (!c.target.empty() && c.target[0] == L'C') {
      EXPECT_FALSE(fs::exists(os::ToHostPath(c.target)));
    }
  }
  // A folder that cannot be made (a file stands in its way).
  std::int32_t r = ExtractResourceToFile(self, 103, L"C:\\afile\\sub\\a.dll", L"CUSTOM");
  // Only a nonzero result is required here; the exact code is not pinned.
  EXPECT_NE(r, 0);
}

TEST(ProcessByName, FindsRunningProgramsWithoutCase) {
  fs::path apps = os::ToHostPath(L"C:\\") / "apps";
  proc_test::CopyExecutable(PROC_CHILD_PATH, apps / "DurarorEdava.exe");
  // The copy has not been started yet, so no process has this name and 0 means none was found.
  EXPECT_EQ(FindProcessIdByName(L"DurarorEdava.exe"), 0u);

  os::DWORD pids[2] = {};
  os::HANDLE hs[2] = {};
  for (int i = 0; i < 2; ++i) {
    hs[i] = os::CreateProcessW(L"", L"C:\\apps\\DurarorEdava.exe sleep 60000", {}, &pids[i]);
    ASSERT_NE(hs[i], nullptr);
  }
  EXPECT_TRUE(proc_test::WaitUntil([&] {
    std::uint32_t pid = FindProcessIdByName(L"duraroredava.exe");
    // Polled because the new processes may not be listed at once; of two matches the lower pid is
    // the one returned.
    return pid == std::min(pids[0], pids[1]);
  }));
  std::vector<os::HANDLE> opened = OpenProcessesByName(L"DURARORedava.exe");
  // Every match is opened, and the name is matched without case.
  ASSERT_EQ(opened.size(), 2u);
  for (os::HANDLE h : opened) {
    EXPECT_TRUE(os::GetProcessId(h) == pids[0] || os::GetProcessId(h) == pids[1]);
    // Full access: the handle can end the process.
    EXPECT_TRUE(os::TerminateProcess(h, 1));
    EXPECT_EQ(os::WaitForSingleObject(h, 20000), os::WAIT_OBJECT_0);
    os::CloseHandle(h);
  }
  // The processes were ended through the opened handles, but the handles from CreateProcessW still
  // have to be waited on and closed.
  for (os::HANDLE h : hs) {
    EXPECT_EQ(os::WaitForSingleObject(h, 20000), os::WAIT_OBJECT_0);
    os::CloseHandle(h);
  }
  // An empty name matches nothing, not every process.
  EXPECT_TRUE(OpenProcessesByName(L"").empty());
  EXPECT_EQ(FindProcessIdByName(L""), 0u);
}

TEST(ModuleDir, IsTheFolderOfThisProgram) {
  std::wstring dir = GetCurrentModuleDir();
  // wpath::Equal is used rather than ==, so the check does not depend on how the two paths are
  // spelled.
  EXPECT_TRUE(os::wpath::Equal(dir, os::wpath::Parent(os::FromHostPath(fs::read_symlink("/proc/self/exe")))))
      << os::WideToUtf8(dir);
}

TEST(ProcessCpuUsage, NeedsTwoSamplesMoreThan250msApart) {
  os::DWORD pid = 0;
  os::HANDLE h = os::CreateProcessW(L"", Quoted(ChildPath()) + L" burn 3000", {}, &pid);
  ASSERT_NE(h, nullptr);
  ProcessCpuUsage usage(pid);
  // 0xFFFF means no value: the first call only records a baseline and its tick.
  EXPECT_EQ(usage.Sample(), 0xFFFF);  // the baseline only
  std::uint64_t first_tick = usage.last_sample_tick;
  EXPECT_NE(first_tick, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // 100 ms is under 250 ms, so nothing is sampled and the tick stays as it was.
  EXPECT_EQ(usage.Sample(), 0xFFFF);  // too soon: not sampled
  EXPECT_EQ(usage.last_sample_tick, first_tick);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // About 500 ms have passed since the baseline, so a real percentage between 0 and 100 comes
  // back.
  std::uint16_t percent = usage.Sample();
  EXPECT_NE(percent, 0xFFFF);
  EXPECT_LE(percent, 100);
  EXPECT_GT(usage.last_sample_tick, first_tick);

  // While another thread samples, a caller gets the stored value at once.
  usage.busy = 1;
  // Setting busy stands in for another thread that is in the middle of sampling; Sample must
  // return this stored 42 and leave busy set.
  usage.percent = 42;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(usage.Sample(), 42);
  EXPECT_EQ(usage.busy.load(), 1);
  usage.busy = 0;

  os::TerminateProcess(h, 1);
  os::WaitForSingleObject(h, 20000);
  os::CloseHandle(h);

  // No process has this pid, so not even a baseline is taken and the tick stays 0.
  ProcessCpuUsage nobody(0x7FFFFFF0u);
  EXPECT_EQ(nobody.Sample(), 0xFFFF);
  EXPECT_EQ(nobody.last_sample_tick, 0u);
}

TEST(Locale, NamesFromTheUserLocale) {
  struct Case {
    const char* lang;
    const wchar_t* name;
    const wchar_t* country;
  } cases[] = {
      {"en_US.UTF-8", L"en-US", L"US"},
      {"zh_CN.UTF-8", L"zh-CN", L"CN"},
      {"de", L"de-DEFAULT_VALUE", L"DEFAULT_VALUE"},
      {"C.UTF-8", L"DEFAULT_VALUE-DEFAULT_VALUE", L"DEFAULT_VALUE"},
      {"", L"DEFAULT_VALUE-DEFAULT_VALUE", L"DEFAULT_VALUE"},
  };
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    ::setenv("LANG", c.lang, 1);
    // For example, "de" has no country part, so DEFAULT_VALUE fills the country; "C.UTF-8" and ""
    // fill both parts.
    EXPECT_EQ(GetLocaleName(), c.name);
    EXPECT_EQ(GetLocaleCountryCode(), c.country);
  }
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_ALL", "pt_BR.UTF-8", 1);  // LC_ALL wins
  // LC_ALL is set over LANG=en_US, and its value is the one that is used.
  EXPECT_EQ(GetLocaleName(), L"pt-BR");
}

TEST(RunUnelevatedAndWait, ExitCodeMissingFileAndEnvironment) {
  std::uint32_t code = 12345;
  // A start failure returns the error and leaves *code untouched, as the 12345 check below shows.
  EXPECT_EQ(RunUnelevatedAndWait(L"C:\\nope\\missing.exe", L"", &code), 2u);
  EXPECT_EQ(code, 12345u);  // untouched

  EXPECT_EQ(RunUnelevatedAndWait(ChildPath(), L"exit 100", &code), 0u);
  EXPECT_EQ(code, 100u);
  // A null exit-code pointer is accepted when the caller does not need the code.
  EXPECT_EQ(RunUnelevatedAndWait(ChildPath(), L"exit 0", nullptr), 0u);

  fs::path out = os::ToHostPath(L"C:\\") / "flag.txt";
  proc_test::WriteExecutable(os::ToHostPath(L"C:\\") / "probe.exe",
                             "#!/bin/sh\nprintf '%s' \"$KELVARS_ELEVATED\" > \"" + out.string() + "\"\n");
  EXPECT_EQ(RunUnelevatedAndWait(L"C:\\probe.exe", L"--x \"y\"", &code), 0u);
  EXPECT_EQ(code, 0u);
  // The probe writes the value of KELVARS_ELEVATED it was given; "0" shows it ran un-elevated, and
  // the quoted argument did not stop it from starting.
  EXPECT_EQ(testing_support::ReadFile(out), "0");

  // A file that exists but cannot run: the start error, no exception.
  testing_support::WriteFile(os::ToHostPath(L"C:\\") / "text.exe", "plain");
  // The file exists but is plain text without execute permission, so starting it fails with access
  // denied.
  EXPECT_EQ(RunUnelevatedAndWait(L"C:\\text.exe", L"", &code), os::ERROR_ACCESS_DENIED);
}

TEST(RunUnelevatedAndWait, StillRunningAfterFiveSecondsGives259) {
  fs::path pidfile = os::ToHostPath(L"C:\\") / "pid.txt";
  fs::create_directories(pidfile.parent_path());
  std::uint32_t code = 0;
  EXPECT_EQ(
      RunUnelevatedAndWait(ChildPath(), L"--pidfile=" + os::Utf8ToWide(pidfile.string()) + L" sleep 60000", &code), 0u);
  // 259 is put in the exit code when the child is still running once the wait ends.
  EXPECT_EQ(code, 259u);
  // The child is still running, so its pid is read from the pid file in order to kill it.
  int pid = proc_test::WaitForPidFile(pidfile);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);  // the wait never ends the child itself
}

}  // namespace
