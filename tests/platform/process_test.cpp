// The process layer against real child processes.
#include "os/kernel/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/platform/proc_test_util.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using proc_test::ChildPath;
using proc_test::Quoted;

// Owns a process handle for a test; ends the process if still running.
struct Child {
  os::HANDLE h = nullptr;
  os::DWORD pid = 0;
  ~Child() {
    if (h) {
      if (os::WaitForSingleObject(h, 0) == os::WAIT_TIMEOUT) os::TerminateProcess(h, 1);
      os::WaitForSingleObject(h, 10000);
      os::CloseHandle(h);
    }
  }
};

Child Start(const std::wstring& args, const os::ProcessStartOptions& options = {}) {
  Child c;
  c.h = os::CreateProcessW(L"", Quoted(ChildPath()) + L" " + args, options, &c.pid);
  return c;
}

os::DWORD RunToEnd(const std::wstring& args) {
  Child c = Start(args);
  EXPECT_NE(c.h, nullptr);
  if (!c.h) return 0xFFFFFFFF;
  EXPECT_EQ(os::WaitForSingleObject(c.h, 20000), os::WAIT_OBJECT_0);
  os::DWORD code = 0;
  EXPECT_TRUE(os::GetExitCodeProcess(c.h, &code));
  return code;
}

std::string Capture(const std::wstring& args, const os::ProcessStartOptions& options = {}) {
  os::CommandCapture r = os::RunCommandCapture(Quoted(ChildPath()) + L" " + args, 20000, 16u << 20, options);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0u);
  return r.output;
}

bool ProcessGone(pid_t pid) {
  // Neither running nor a zombie waiting to be reaped.
  std::string stat = proc_test::ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty();
}

// Command lines split by the Windows rules, as the child sees them.
TEST(ProcessStart, ArgvFollowsWindowsRules) {
  struct Case {
    const wchar_t* tail;
    std::vector<std::string> args;
  } cases[] = {
      {L"plain words", {"plain", "words"}},
      {L"\"two words\" three", {"two words", "three"}},
      {L"a\\\\b c\\d", {"a\\\\b", "c\\d"}},     // backslashes not before a quote stay
      {L"\"a\\\"b\"", {"a\"b"}},                // \" is a literal quote
      {L"\"a\\\\\" b", {"a\\", "b"}},           // \\" is one backslash, closing quote
      {L"a\\\\\\\"b", {"a\\\"b"}},              // \\\" is a backslash and a quote
      {L"\"\" x", {"", "x"}},                   // an empty argument
      {L"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // "" inside quotes
      {L"  spaced\t  out  ", {"spaced", "out"}},
      // The option builder's output (every backslash doubled, quotes
      // escaped): only the backslashes before a quote are halved.
      {L"--install-path \"C:\\\\Program Files\\\\Kelvars\\\\\" --name \"a \\\"b\\\"\" ",
       {"--install-path", "C:\\\\Program Files\\\\Kelvars\\", "--name", "a \"b\""}},
      {L"--u \"\u4e2d\u6587 \u00e9\"", {"--u", "\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.tail));
    std::string out = Capture(std::wstring(L"argv ") + c.tail);
    EXPECT_EQ(proc_test::DecodeHexLines(out), c.args);
  }
}

TEST(ProcessStart, Argv0IsTheProgramAsWritten) {
  // argv[0] of the child is the program as the command line names it; the
  // child echoes only what follows the mode, so look at /proc instead.
  Child c = Start(L"sleep 20000");
  ASSERT_NE(c.h, nullptr);
  std::string cmdline;
  ASSERT_TRUE(proc_test::WaitUntil([&] {
    cmdline = proc_test::ReadProcFile("/proc/" + std::to_string(c.pid) + "/cmdline");
    return cmdline.find("sleep") != std::string::npos;
  }));
  EXPECT_EQ(cmdline.substr(0, cmdline.find('\0')), os::WideToUtf8(ChildPath()));
}

TEST(ProcessStart, ExitCodes) {
  for (os::DWORD code : {0u, 1u, 2u, 42u, 255u}) {
    EXPECT_EQ(RunToEnd(L"exit " + std::to_wstring(code)), code);
  }
}

TEST(ProcessStart, TimeOutLeavesItRunningUntilTerminated) {
  Child c = Start(L"sleep 60000");
  ASSERT_NE(c.h, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(c.h, 200), os::WAIT_TIMEOUT);
  os::DWORD code = 0;
  ASSERT_TRUE(os::GetExitCodeProcess(c.h, &code));
  EXPECT_EQ(code, os::STILL_ACTIVE);
  EXPECT_FALSE(os::GetProcessExitStatus(c.h).has_value());

  EXPECT_TRUE(os::TerminateProcess(c.h, 77));
  EXPECT_EQ(os::WaitForSingleObject(c.h, 20000), os::WAIT_OBJECT_0);
  ASSERT_TRUE(os::GetExitCodeProcess(c.h, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_EQ(os::GetProcessExitStatus(c.h), std::optional<os::DWORD>(77u));
  // Ending an ended process is not an error.
  EXPECT_TRUE(os::TerminateProcess(c.h, 5));
  EXPECT_EQ(os::GetProcessExitStatus(c.h), std::optional<os::DWORD>(77u));
}

TEST(ProcessStart, StartFailuresGiveWindowsErrors) {
  fs::path c_drive = os::ToHostPath(L"C:\\");
  proc_test::WriteExecutable(c_drive / "bin" / "notes.exe", "just text, no #! line\n");
  testing_support::WriteFile(c_drive / "bin" / "plain.exe", "#!/bin/sh\nexit 0\n");  // not executable
  fs::create_directories(c_drive / "bin" / "folder.exe");

  struct Case {
    const wchar_t* command_line;
    os::DWORD error;
  } cases[] = {
      {L"C:\\bin\\missing.exe", os::ERROR_FILE_NOT_FOUND},
      {L"\"C:\\no such folder\\x.exe\" a", os::ERROR_PATH_NOT_FOUND},
      {L"Q:\\x.exe", os::ERROR_PATH_NOT_FOUND},
      {L"C:\\bin\\plain.exe", os::ERROR_ACCESS_DENIED},
      {L"C:\\bin\\folder.exe", os::ERROR_ACCESS_DENIED},
      {L"C:\\bin\\notes.exe", os::ERROR_BAD_FORMAT},
      {L"no_such_program_anywhere_kv", os::ERROR_FILE_NOT_FOUND},
      {L"", os::ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.command_line));
    os::SetLastError(0);
    os::HANDLE h = os::CreateProcessW(L"", c.command_line);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(os::LastError(), c.error);
    if (h) os::CloseHandle(h);
  }
  os::ProcessStartOptions bad_dir;
  bad_dir.working_dir = L"C:\\not here";
  EXPECT_EQ(os::CreateProcessW(L"", Quoted(ChildPath()) + L" exit 0", bad_dir), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_DIRECTORY);
}

TEST(ProcessStart, ScriptWithShebangIsAProgram) {
  fs::path host = os::ToHostPath(L"C:\\") / "Program Files" / "Comp" / "Setup.exe";
  proc_test::WriteExecutable(host, "#!/bin/sh\nprintf '%s|' \"$@\"\nexit 7\n");
  // The application name may leave out the folder's case and ".exe".
  os::CommandCapture r = os::RunCommandCapture(L"\"c:\\program files\\COMP\\setup\" install \"two words\"", 20000);
  ASSERT_TRUE(r.started) << r.start_error;
  EXPECT_EQ(r.output, "install|two words|");
  EXPECT_EQ(r.exit_code, 7u);
}

TEST(ProcessStart, WorkingFolderAndEnvironment) {
  fs::path work = os::ToHostPath(L"C:\\") / "work dir";
  fs::create_directories(work);
  os::ProcessStartOptions opt;
  opt.working_dir = L"C:\\WORK DIR";
  EXPECT_EQ(fs::path(Capture(L"cwd", opt)), fs::canonical(work));

  // Children live on this machine, whatever their environment says.
  EXPECT_EQ(fs::path(Capture(L"env KELVARS_MACHINE_ROOT")), fs::absolute(os::MachineRoot()));
  opt.environment = {{"KV_TEST_VALUE", "v 1"}};
  EXPECT_EQ(Capture(L"env KV_TEST_VALUE", opt), "v 1");

  // A relative program is found from this process's folder, also when the
  // child starts in another one.
  fs::path c_drive = os::ToHostPath(L"C:\\");
  proc_test::WriteExecutable(c_drive / "tools" / "where.exe", "#!/bin/sh\npwd -P\n");
  ASSERT_EQ(::chdir(c_drive.c_str()), 0);
  os::CommandCapture where = os::RunCommandCapture(L"tools\\where.exe", 20000, 1u << 20, opt);
  EXPECT_TRUE(where.started) << where.start_error;
  EXPECT_EQ(where.output, fs::canonical(work).string() + "\n");

  // Un-elevated children run with KELVARS_ELEVATED=0.
  os::HANDLE h = nullptr;
  fs::path out = os::ToHostPath(L"C:\\") / "elev.txt";
  proc_test::WriteExecutable(os::ToHostPath(L"C:\\") / "elev.sh",
                             "#!/bin/sh\nprintf '%s' \"$KELVARS_ELEVATED\" > \"" + out.string() + "\"\n");
  h = os::CreateProcessUnelevatedW(L"C:\\elev.sh", L"elev");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(h, 20000), os::WAIT_OBJECT_0);
  os::CloseHandle(h);
  EXPECT_EQ(testing_support::ReadFile(out), "0");
}

TEST(CommandCapture, LargeOutputWithoutDeadlock) {
  const std::size_t n = 5u << 20;
  std::string out = Capture(L"spew " + std::to_wstring(n));
  ASSERT_EQ(out.size(), n);
  for (std::size_t i = 0; i < n; i += 4099) ASSERT_EQ(out[i], static_cast<char>('a' + i % 26)) << i;

  // Beyond the limit the output is read and dropped; the child still ends.
  os::CommandCapture r = os::RunCommandCapture(Quoted(ChildPath()) + L" spew 300000", 20000, 100000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.output.size(), 100000u);
  EXPECT_EQ(r.exit_code, 0u);
}

TEST(CommandCapture, TimeLimitEndsTheCommand) {
  // The script says "started", tells its pid, then hangs; its helper (sleep)
  // is in its process group and ends with it.
  fs::path pidfile = os::ToHostPath(L"C:\\") / "pid.txt";
  proc_test::WriteExecutable(os::ToHostPath(L"C:\\") / "hang.sh",
                             "#!/bin/sh\necho started\necho $$ > \"" + pidfile.string() + "\"\nsleep 60\n");
  auto start = std::chrono::steady_clock::now();
  os::CommandCapture r = os::RunCommandCapture(L"C:\\hang.sh", 1500);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  std::string pid_text = testing_support::ReadFile(pidfile);
  if (pid_text.find('\n') != std::string::npos) {
    // It got as far as telling its pid: what it wrote before is kept, and it
    // is gone.
    int pid = std::atoi(pid_text.c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(proc_test::WaitUntil([&] { return ProcessGone(pid); }));
    EXPECT_EQ(r.output, "started\n");
  }
}

TEST(CommandCapture, ReturnsWhenTheCommandEndsEvenIfAHelperKeepsTheOutputOpen) {
  fs::path script = os::ToHostPath(L"C:\\") / "bg.sh";
  proc_test::WriteExecutable(script, "#!/bin/sh\nsleep 60 &\necho \"pg $$\"\nexit 3\n");
  auto start = std::chrono::steady_clock::now();
  os::CommandCapture r = os::RunCommandCapture(L"C:\\bg.sh", 40000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(r.output.rfind("pg ", 0), 0u) << r.output;
  int group = std::atoi(r.output.c_str() + 3);
  ASSERT_GT(group, 1);
  ::kill(-group, SIGKILL);  // the helper ran in the script's process group
}

TEST(CommandCapture, MissingProgram) {
  os::CommandCapture r = os::RunCommandCapture(L"C:\\nothing\\here.exe", 1000);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.start_error, os::ERROR_PATH_NOT_FOUND);
}

TEST(ProcessList, FindsChildrenByImageNameWithoutCase) {
  fs::path c_drive = os::ToHostPath(L"C:\\");
  proc_test::CopyExecutable(PROC_CHILD_PATH, c_drive / "apps" / "DurarorEdava.exe");
  proc_test::WriteExecutable(c_drive / "apps" / "Fixture Setup.exe", "#!/bin/sh\nsleep 60\n");

  Child bin;
  bin.h = os::CreateProcessW(L"", L"C:\\apps\\DurarorEdava.exe sleep 60000", {}, &bin.pid);
  ASSERT_NE(bin.h, nullptr);
  Child script;
  script.h = os::CreateProcessW(L"C:\\apps\\Fixture Setup.exe", L"\"C:\\apps\\Fixture Setup.exe\" a", {}, &script.pid);
  ASSERT_NE(script.h, nullptr);

  auto has = [](const std::wstring& name, os::DWORD pid) {
    for (const auto& pe : os::FindProcessesByName(name))
      if (pe.process_id == pid) return true;
    return false;
  };
  EXPECT_TRUE(proc_test::WaitUntil([&] { return has(L"duraroredava.EXE", bin.pid); }));
  EXPECT_TRUE(proc_test::WaitUntil([&] { return has(L"fixture setup.exe", script.pid); }));
  for (const auto& pe : os::EnumProcesses()) {
    if (pe.process_id == script.pid) {
      EXPECT_EQ(pe.image_name, L"Fixture Setup.exe");
      EXPECT_TRUE(os::wpath::Equal(pe.image_path, L"C:\\apps\\Fixture Setup.exe")) << os::WideToUtf8(pe.image_path);
      EXPECT_EQ(pe.parent_process_id, os::GetCurrentProcessId());
    }
  }
  EXPECT_FALSE(has(L"DurarorEdava", bin.pid));  // the whole name, not a prefix

  // A process of another machine root is not on this machine.
  testing_support::TempDir other_root;
  os::ProcessStartOptions elsewhere_opt;
  elsewhere_opt.environment = {{"KELVARS_MACHINE_ROOT", other_root.path().string()}};
  Child elsewhere;
  elsewhere.h = os::CreateProcessW(L"", L"C:\\apps\\DurarorEdava.exe sleep 60000", elsewhere_opt, &elsewhere.pid);
  ASSERT_NE(elsewhere.h, nullptr);
  std::string env;
  ASSERT_TRUE(proc_test::WaitUntil([&] {
    env = proc_test::ReadProcFile("/proc/" + std::to_string(elsewhere.pid) + "/environ");
    return env.find("KELVARS_MACHINE_ROOT=" + other_root.path().string()) != std::string::npos;
  }));
  EXPECT_FALSE(has(L"DurarorEdava.exe", elsewhere.pid));
  EXPECT_TRUE(has(L"DurarorEdava.exe", bin.pid));

  // An ended process is no longer listed, even before anyone waits for it.
  ASSERT_TRUE(os::TerminateProcess(bin.h, 1));
  EXPECT_TRUE(proc_test::WaitUntil([&] { return !has(L"DurarorEdava.exe", bin.pid); }));
}

TEST(ProcessHandle, OpenProcessSharesTheChildsEnd) {
  Child c = Start(L"sleep 300");
  ASSERT_NE(c.h, nullptr);
  os::HANDLE other = os::OpenProcess(os::PROCESS_ALL_ACCESS, false, c.pid);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(os::GetProcessId(other), c.pid);
  EXPECT_EQ(os::WaitForSingleObject(other, 20000), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::GetProcessExitStatus(other), std::optional<os::DWORD>(0u));
  EXPECT_EQ(os::GetProcessExitStatus(c.h), std::optional<os::DWORD>(0u));
  os::CloseHandle(other);

  // A process that is not our child: our parent runs on.
  os::HANDLE parent = os::OpenProcess(os::SYNCHRONIZE, false, static_cast<os::DWORD>(::getppid()));
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(parent, 50), os::WAIT_TIMEOUT);
  os::DWORD code = 0;
  EXPECT_TRUE(os::GetExitCodeProcess(parent, &code));
  EXPECT_EQ(code, os::STILL_ACTIVE);
  os::CloseHandle(parent);

  os::SetLastError(0);
  EXPECT_EQ(os::OpenProcess(os::SYNCHRONIZE, false, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_PARAMETER);
}

TEST(ProcessHandle, ClosedWithoutWaitingLeavesNoZombie) {
  os::DWORD pid = 0;
  os::HANDLE h = os::CreateProcessW(L"", Quoted(ChildPath()) + L" sleep 200", {}, &pid);
  ASSERT_NE(h, nullptr);
  os::CloseHandle(h);
  EXPECT_TRUE(proc_test::WaitUntil([&] { return ProcessGone(static_cast<pid_t>(pid)); }));
}

TEST(ProcessHandle, TimesOfABusyChild) {
  Child c = Start(L"burn 400");
  ASSERT_NE(c.h, nullptr);
  std::uint64_t creation = 0, exit = 0, kernel = 0, user = 0;
  ASSERT_TRUE(os::GetProcessTimes(c.h, &creation, &exit, &kernel, &user));
  EXPECT_EQ(exit, 0u);
  ASSERT_EQ(os::WaitForSingleObject(c.h, 20000), os::WAIT_OBJECT_0);
  ASSERT_TRUE(os::GetProcessTimes(c.h, &creation, &exit, &kernel, &user));
  EXPECT_GT(kernel + user, 1000000u);  // more than 0.1 s of CPU
  EXPECT_GE(exit, creation);

  std::uint64_t idle1, k1, u1, idle2, k2, u2;
  ASSERT_TRUE(os::GetSystemTimes(&idle1, &k1, &u1));
  ASSERT_TRUE(os::GetSystemTimes(&idle2, &k2, &u2));
  EXPECT_GE(k1, idle1);  // kernel time includes idle time
  EXPECT_GE(k2 + u2, k1 + u1);
}

}  // namespace
