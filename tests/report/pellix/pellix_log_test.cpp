// The SDK's own log, written by a copy of pellix_child in a folder of the
// test's own (the log lives beside the program).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "report/utils/log/log.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Each test gets its own temporary folder holding a copy of the child program. The child writes
// its log beside the executable it runs from, so the log lands in that folder and starts from
// whatever the test placed there.
class SdkLog : public testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() / "pellix_child";
    // The copy must exist before Run starts it, so that the log the child writes is the file that
    // Log() names.
    fs::copy_file(PELLIX_CHILD, program_);
  }
  int Run(const std::vector<std::string>& args) {
    testing_support::PipedChild child(program_.string(), args);
    // Gives the child up to 60 seconds, and every test asserts that the result is 0 before reading
    // the log.
    return child.Wait(std::chrono::seconds(60));
  }
  // This is the file the copied child writes; the rotation tests also derive the backup path from
  // it by appending ".bak".
  fs::path Log() const { return dir_.path() / "pellix_report.log"; }
  // The log's lines without their CR LF (each must have one).
  std::vector<std::string> Lines(const fs::path& file) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) {
      // A line without a trailing CR fails the test but is still kept, so the later checks still
      // run on it. A file that ends in CR LF gives no empty last line, because getline stops at
      // the end of input.
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  testing_support::TempDir dir_;
  fs::path program_;
};

// Matches the 23-character timestamp that opens every line: a 10-character date, a space, and 12
// characters of hours, minutes, seconds and milliseconds, with a colon before the milliseconds.
const char kTime[] = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3})";

TEST_F(SdkLog, StartLineMessagesAndEndLine) {
  ASSERT_EQ(Run({"log", "3"}), 0);
  const auto lines = Lines(Log());
  // The five lines are Start, the three messages asked for by "log 3", and End.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(std::string(kTime) + R"( \[tid=\d+\]\[Info\]\[log\.cpp:Pellix::Logger::Start@:\d+\] Start\.\.\.)")))
      << lines[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::regex_match(
        lines[1 + i],
        std::regex(std::string(kTime) + R"( \[tid=\d+\]\[Info\]\[pellix_child\.cpp:child::Log@:\d+\] line )" +
                   std::to_string(i))))
        << lines[1 + i];
  }
  // The End line carries only the timestamp, with no thread, level or source part.
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(std::string(kTime) + " End\\.\\.\\."))) << lines[4];
}

TEST_F(SdkLog, LogOffWritesNoFile) {
  ASSERT_EQ(Run({"log-off"}), 0);
  EXPECT_FALSE(fs::exists(Log()));
}

TEST_F(SdkLog, RotationPast8MiBKeepsTheOldContentInTheBackup) {
  // One byte over the limit, so the child's first batch is written onto a file that is already
  // past it.
  const std::string old(Pellix::kLogRotateBytes + 1, 'o');
  WriteFile(Log(), old);
  fs::path backup = Log();
  backup += ".bak";
  // A stale backup that the move must replace, not append to.
  WriteFile(backup, "older backup");
  ASSERT_EQ(Run({"log-rotated"}), 0);
  const std::string moved = ReadFile(backup);
  // The backup begins with the old bytes unchanged, followed by the batch whose write crossed the
  // limit.
  EXPECT_EQ(moved.compare(0, old.size(), old), 0);
  EXPECT_NE(moved.find("Start...\r\n", old.size()), std::string::npos);  // the batch that passed the limit
  EXPECT_EQ(moved.find("] first"), std::string::npos);
  EXPECT_EQ(moved.find("older backup"), std::string::npos);
  const auto lines = Lines(Log());  // the new file goes on with what came after
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("] first"), std::string::npos);
  EXPECT_NE(lines[1].find("] second"), std::string::npos);
  EXPECT_NE(lines[2].find(" End..."), std::string::npos);
}

TEST_F(SdkLog, FailedRotationKeepsTheUnmovedLog) {
  // This is the same oversized log as in the rotation test, but the backup path is a non-empty
  // folder, so the move cannot happen.
  const std::string old(Pellix::kLogRotateBytes + 1, 'o');
  WriteFile(Log(), old);
  fs::path backup = Log();
  backup += ".bak";
  fs::create_directory(backup);  // neither removable nor a target for the move
  WriteFile(backup / "blocker", "x");
  ASSERT_EQ(Run({"log", "2"}), 0);
  const std::string text = ReadFile(Log());
  // The old content stays at the start of the same file, and every line of the run follows it.
  EXPECT_EQ(text.compare(0, old.size(), old), 0);
  EXPECT_NE(text.find("line 1"), std::string::npos);
  EXPECT_NE(text.find(" End..."), std::string::npos);
}

TEST_F(SdkLog, EightThreadsLoggingWhileTheProcessExits) {
  ASSERT_EQ(Run({"exit-while-logging"}), 0);  // sanitizers abort on a fault
  // A log past 8 MiB at the end is moved aside after its last line.
  fs::path backup = Log();
  backup += ".bak";
  // When the final batch pushed the log past the limit, it was moved aside and only the backup
  // holds the last lines.
  const auto lines = Lines(fs::exists(Log()) ? Log() : backup);
  ASSERT_GE(lines.size(), 2u);
  if (!fs::exists(backup)) {  // never rotated: every thread's first line is there
    for (int t = 0; t < 8; ++t)
      EXPECT_NE(ReadFile(Log()).find("thread " + std::to_string(t) + " up\r\n"), std::string::npos) << t;
  }
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(std::string(kTime) + " End\\.\\.\\."))) << lines.back();
}

TEST(SdkLogLine, LevelNamesSourceNameAndUtf8Message) {
  struct Case {
    int level;
    const char* name;
  };
  // Levels 0 and 1 both print as Info.
  for (const Case& c : {Case{0, "Info"}, Case{1, "Info"}, Case{2, "Warn"}, Case{3, "Error"}}) {
    Pellix::LogRecord r;
    r.level = c.level;
    r.source_file = "C:\\src\\report\\transport_mgr.cpp";
    r.function = "TransportMgr::Run";
    r.line = 77;
    r.thread_id = 9;
    r.message = L"\u4E2D\u6587 ok";
    const std::string line = Pellix::FormatLogLine(r);
    // substr(23) skips the timestamp. Only the file name of the Windows source path is kept, and
    // the wide message is written as UTF-8.
    EXPECT_EQ(line.substr(23), std::string(" [tid=9][") + c.name +
                                   "][transport_mgr.cpp:TransportMgr::Run@:77] \xE4\xB8\xAD\xE6\x96\x87 ok");
  }
  Pellix::LogRecord huge;
  // Both fields are long enough that the prefix cannot fit in full.
  huge.source_file = std::string(259, 's');
  huge.function = std::string(259, 'f');
  huge.message = L"msg";
  const std::string line = Pellix::FormatLogLine(huge);
  // With 259-byte file and function names, the full prefix would exceed 511 bytes. It is cut to
  // 511 bytes, while the message after it stays whole.
  EXPECT_EQ(line.size(), 23u + 511u + 3u);  // the prefix is cut to its buffer
  EXPECT_EQ(line.substr(line.size() - 3), "msg");
}

}  // namespace
