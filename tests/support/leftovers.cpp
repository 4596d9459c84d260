/*
 * Finds leftover processes by scanning /proc. For each numeric entry other than this process,
 * environ is read and split on NUL, and the process matches when one entry equals
 * KELVARS_MACHINE_ROOT=<root> exactly. EndProcessesOfRoot repeats that scan until nothing matches
 * or grace runs out, then describes and SIGKILLs whatever still matched.
 */
#include "tests/support/leftovers.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Only names that parse fully as a number are pids; "self" or "12x" give 0, which the caller
// skips.
pid_t PidOf(const fs::path& entry) {
  const std::string name = entry.filename().string();
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return ec == std::errc() && end == name.data() + name.size() ? pid : 0;
}

// cmdline separates arguments with NUL, so replacing them with spaces and dropping trailing ones
// turns prog\0-v\0 into "prog -v".
std::string CommandLine(pid_t pid) {
  std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(command.begin(), command.end(), '\0', ' ');
  while (!command.empty() && command.back() == ' ') command.pop_back();
  return command;
}

}  // namespace

std::vector<pid_t> ProcessesOfRoot(const fs::path& root) {
  const std::string entry = "KELVARS_MACHINE_ROOT=" + root.string();
  const pid_t self = ::getpid();
  std::vector<pid_t> found;
  std::error_code ec;
  // A failure to list /proc ends the loop quietly through ec. An environ that cannot be read reads
  // as empty and never matches.
  for (const auto& dir : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = PidOf(dir.path());
    if (pid <= 0 || pid == self) continue;
    const std::string env = ReadFile(dir.path() / "environ");
    for (std::size_t at = 0; at < env.size();) {
      std::size_t end = env.find('\0', at);
      if (end == std::string::npos) end = env.size();
      if (std::string_view(env).substr(at, end - at) == entry) {
        found.push_back(pid);
        break;
      }
      at = end + 1;
    }
  }
  return found;
}

std::vector<std::string> EndProcessesOfRoot(const fs::path& root, std::chrono::milliseconds grace) {
  std::vector<pid_t> left;
  // left keeps the last scan, polled every 20 ms, so the processes killed are exactly those still
  // matching when the wait ended.
  WaitUntil([&] { return (left = ProcessesOfRoot(root)).empty(); }, grace, std::chrono::milliseconds(20));
  std::vector<std::string> described;
  for (const pid_t pid : left) {
    described.push_back(std::to_string(pid) + " " + CommandLine(pid));
    ::kill(pid, SIGKILL);
  }
  return described;
}

}  // namespace testing_support
