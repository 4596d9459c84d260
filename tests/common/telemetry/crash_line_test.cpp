// The crash line of a real process that faults: written once, in the log's
// shape, without waiting for the logger (whose lock another thread keeps
// taking), and the process still ends by its signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

TEST(CrashLine, FatalSignalsInAChildWriteOneLine) {
  const std::pair<const char*, int> cases[] = {{"segv", SIGSEGV}, {"two", SIGSEGV}, {"abort", SIGABRT}};
  for (const auto& [mode, sig] : cases) {
    SCOPED_TRACE(mode);
    testing_support::ChildProcess child(
        CRASH_CHILD, {mode},
        testing_support::ChildOptions().PipeOut().Env({"ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0"}));
    const std::string log_path = child.ReadLine();
    ASSERT_FALSE(log_path.empty());
    const auto status = child.WaitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the child hangs";
    EXPECT_TRUE(status->signaled());
    EXPECT_EQ(status->signal(), sig);

    const auto host_log = os::ToHostPath(os::Utf8ToWide(log_path));
    const std::string log = testing_support::ReadFile(host_log);
    std::filesystem::remove(host_log);  // the next case starts a log of its own
    std::istringstream lines(log);
    int crash_lines = 0;
    const std::regex shape(
        "\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[\\d+\\.\\d+\\]\\[ExceptionHandler\\]: Crash!!!, "
        "exception code: " +
        std::to_string(sig) + ", exception address: 0x[0-9a-f]+");
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Crash!!!") == std::string::npos) continue;
      ++crash_lines;
      EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    EXPECT_EQ(crash_lines, 1) << log.substr(0, 2000);
  }
}

}  // namespace
