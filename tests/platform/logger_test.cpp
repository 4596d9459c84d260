/*
 * Drives the process-wide logger through its lifecycle. Init opens a log file in a folder under
 * the temp path, and a second Init is ignored; KLOG calls made before Init or after Shutdown are
 * dropped. Each session is framed by a start banner and an end banner, and every line carries a
 * timestamp, the thread and process ids and the calling function's name. Separate processes append
 * to the same file, and lines from concurrent threads all arrive in per-thread order before
 * Shutdown returns.
 */
#include "platform/logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// The temp path is mapped to the host so the test can read the log file directly.
fs::path LogFolder() { return os::ToHostPath(os::GetTempPathW() + L"Mirelta\\Kelvars"); }
fs::path LogFile() { return LogFolder() / "varorud_idarova.log"; }

// getline gives no empty element after a final newline, so a file ending in "\n" adds no extra
// line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Logs from a member function, so the function tag reads "Initialize" with no class name.
struct Widget {
  void Initialize() { KLOG("member {} {}", 1, std::string("two")); }
};

TEST(LoggerTest, LineFormatBannersAndDroppedEarlyCalls) {
  KLOG("before init {}", 1);
  Logger::Instance().Init("varorud_idarova", std::ios::app);
  Logger::Instance().Init("other", std::ios::trunc);  // ignored
  KLOG("[cmd]: {}", "a b");
  Widget().Initialize();
  [] { KLOG("from lambda"); }();
  KLOG("multi\nline");
  Logger::Instance().Shutdown();
  KLOG("after shutdown");

  EXPECT_FALSE(fs::exists(LogFolder() / "other.log"));
  const std::string text = testing_support::ReadFile(LogFile());
  auto lines = Lines(text);
  // The count is 11: two blank lines, a rule, the start banner, five message lines (the multi-line
  // message takes two), the end banner and a closing rule.
  ASSERT_EQ(lines.size(), 11u) << text;
  const std::string rule(65, '=');
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], rule);
  // The timestamp ends with a space, and each banner text begins with one, so a banner line has
  // two spaces after the bracket.
  const std::string prefix = R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d\] )";
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(prefix + " log start"))) << lines[3];
  // The ids tag is thread id, then a dot, then process id.
  const std::string ids = fmt::format(R"(\[{}\.{}\])", os::GetCurrentThreadId(), getpid());
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(prefix + ids + R"(\[TestBody\]: \[cmd\]: a b)"))) << lines[4];
  EXPECT_TRUE(std::regex_match(lines[5], std::regex(prefix + ids + R"(\[Initialize\]: member 1 two)"))) << lines[5];
  // Inside a lambda the function name is "operator ()".
  EXPECT_TRUE(std::regex_match(lines[6], std::regex(prefix + ids + R"(\[operator \(\)\]: from lambda)"))) << lines[6];
  EXPECT_TRUE(std::regex_match(lines[7], std::regex(prefix + ids + R"(\[TestBody\]: multi)"))) << lines[7];
  // The continuation of a multi-line message gets no prefix.
  EXPECT_EQ(lines[8], "line");
  EXPECT_TRUE(std::regex_match(lines[9], std::regex(prefix + " log end"))) << lines[9];
  EXPECT_EQ(lines[10], rule);
  // The file ends with the 65-character rule and a newline, which makes the 66 characters checked.
  EXPECT_EQ(text.substr(text.size() - 66), rule + "\n");
  EXPECT_EQ(text.find("before init"), std::string::npos);
  EXPECT_EQ(text.find("after shutdown"), std::string::npos);
}

TEST(LoggerTest, ShutdownWithoutInitIsHarmless) {
  Logger::Instance().Shutdown();
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST(LoggerTest, AFileNamedLikeTheFolderIsReplaced) {
  // A plain file stands where the log folder should be; Init must replace it with a folder.
  testing_support::WriteFile(LogFolder(), "not a folder");
  Logger::Instance().Init("varorud_idarova");
  KLOG("x");
  Logger::Instance().Shutdown();
  EXPECT_TRUE(fs::is_directory(LogFolder()));
  EXPECT_NE(testing_support::ReadFile(LogFile()).find("]: x"), std::string::npos);
}

TEST(LoggerTest, TwoRunsAppend) {
  // Each run of the program is its own process.
  for (int run = 0; run < 2; ++run) {
    // Each run is a separate installer process, and its output is discarded.
    testing_support::Run(KELVARS_INSTALLER_PATH, {"--mode", "2", fmt::format("--arg{}", run)},
                         testing_support::ChildOptions().OutFile("/dev/null").MergeErr());
  }
  const std::string text = testing_support::ReadFile(LogFile());
  const std::string banner = "\n\n" + std::string(65, '=') + "\n";
  // rfind with a start position of 0 tests only whether the text begins with the banner.
  ASSERT_EQ(text.rfind(banner, 0), 0u) << "the file starts with the first run's banner";
  // Searching from 1 skips the first banner; with two runs there must be a second banner and no
  // third.
  const std::size_t second = text.find(banner, 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find(banner, second + 1), std::string::npos);
  // Each run's part holds its own command line, in order, and ends with the
  // end banner before the next part begins.
  const std::size_t arg0 = text.find("--arg0");
  const std::size_t arg1 = text.find("--arg1");
  EXPECT_LT(arg0, second);
  EXPECT_GT(arg1, second);
  // The end banner must appear before the second run's part begins.
  EXPECT_NE(text.rfind(" log end\n" + std::string(65, '=') + "\n", second), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 66), std::string(65, '=') + "\n");
}

TEST(LoggerTest, ConcurrentWritersLoseNothingAndShutdownCompletes) {
  Logger::Instance().Init("varorud_idarova");
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) KLOG("t{} n{}", t, i);
    });
  for (auto& th : threads) th.join();
  // Shut down while the writer may still be busy with the queue.
  Logger::Instance().Shutdown();

  // Holds the next number expected from each thread; a thread not yet seen starts at 0.
  std::map<int, int> next;
  int count = 0;
  static const std::regex line_re(R"(.*\]: t(\d+) n(\d+)$)");
  for (const auto& line : Lines(testing_support::ReadFile(LogFile()))) {
    std::smatch m;
    if (!std::regex_match(line, m, line_re)) continue;
    int t = std::stoi(m[1]);
    int n = std::stoi(m[2]);
    // Threads may interleave, but each thread's own lines must keep their order.
    EXPECT_EQ(n, next[t]) << "thread " << t << " out of order";
    next[t] = n + 1;
    ++count;
  }
  // Every one of the 8 × 2000 = 16000 lines must be in the file.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
