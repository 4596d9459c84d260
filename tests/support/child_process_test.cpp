// The harness's children against /bin/sh: the end of a test leaves none of
// them (or what they started in their group) running, they hold no
// descriptor of the test but their standard streams, a process the test
// left behind is found and ended, and waits and reads keep to their
// deadlines.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/leftovers.h"
#include "tests/support/local_server.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildOptions;
using testing_support::ChildProcess;
using Clock = std::chrono::steady_clock;

// Gone, or a zombie that is no longer this test's to reap.
bool Gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  const std::string stat = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST(ChildProcess, NothingOutlivesTheObject) {
  pid_t child = 0;
  pid_t grandchild = 0;
  {
    // The shell starts a sleeper in its group and stays.
    ChildProcess shell("/bin/sh", {"-c", "sleep 60 & echo $!; wait"}, ChildOptions().PipeOut().OwnGroup());
    ASSERT_TRUE(shell.started());
    child = shell.pid();
    grandchild = std::atoi(shell.ReadLine().c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(shell.Running());
  }
  EXPECT_TRUE(Gone(child));
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Gone(grandchild); }, 10s));

  // A child that waits for its input to close ends by itself at the end.
  auto reader = std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", "cat > /dev/null; exit 3"},
                                               ChildOptions().PipeIn());
  const pid_t reader_pid = reader->pid();
  const auto start = Clock::now();
  reader.reset();
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_TRUE(Gone(reader_pid));
}

// The case of a shell that ends and leaves its background job running: the
// job, orphaned, still dies with the object, whatever the options.
TEST(ChildProcess, WhatTheChildLeftRunningEndsWithTheObject) {
  for (const bool own_group : {false, true}) {
    SCOPED_TRACE(own_group ? "own group" : "default");
    pid_t orphan = 0;
    {
      ChildOptions options = ChildOptions().PipeOut();
      if (own_group) options.OwnGroup();
      ChildProcess shell("/bin/sh", {"-c", "sleep 60 > /dev/null 2>&1 & echo $!"}, options);
      orphan = std::atoi(shell.ReadLine().c_str());
      ASSERT_GT(orphan, 0);
      EXPECT_EQ(shell.Wait(), 0);
      EXPECT_FALSE(Gone(orphan));
    }
    EXPECT_TRUE(testing_support::WaitUntil([&] { return Gone(orphan); }, 10s));
  }
}

// A descriptor of the test (here a pipe's write end, as the test runner's
// output pipe is for the test) does not reach a child: once the test closes
// it, the reader sees the end although the child still runs.
TEST(ChildProcess, ChildrenGetOnlyTheStandardStreams) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // inheritable on purpose
  // The shell's descriptors, listed by a process of its own.
  ChildProcess lister("/bin/sh", {"-c", "ls /proc/$$/fd; echo end; sleep 60"}, ChildOptions().PipeOut());
  std::set<std::string> open;
  for (std::string line = lister.ReadLine(); !line.empty() && line != "end"; line = lister.ReadLine()) {
    open.insert(line);
  }
  EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"}));
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  char byte;
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);
  ::close(fds[0]);
  EXPECT_TRUE(lister.Running());
}

// A process a test leaves behind (started outside the harness, so nothing
// ends it) is found by the test's machine root and killed; a process of
// another root is not touched.
TEST(Leftovers, ProcessesOfTheTestsRootAreFoundAndEnded) {
  const std::filesystem::path root = std::getenv("KELVARS_MACHINE_ROOT");
  testing_support::TempDir other;
  ChildProcess elsewhere("/bin/sh", {"-c", "echo up; exec sleep 60"},
                         ChildOptions().PipeOut().Env({"KELVARS_MACHINE_ROOT=" + other.path().string()}));
  ASSERT_EQ(elsewhere.ReadLine(), "up");
  ASSERT_EQ(std::system("sleep 61 > /dev/null 2>&1 &"), 0);

  std::vector<pid_t> found;
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !(found = testing_support::ProcessesOfRoot(root)).empty(); }));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(testing_support::ProcessesOfRoot(other.path()), std::vector<pid_t>{elsewhere.pid()});

  const auto ended = testing_support::EndProcessesOfRoot(root, 0ms);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], std::to_string(found[0]) + " sleep 61");
  EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::ProcessesOfRoot(root).empty(); }, 10s));
  EXPECT_TRUE(elsewhere.Running());
}

// Run only by the test below, in a process of its own: it leaves a process
// behind on purpose.
TEST(Leftovers, DISABLED_LeavesAProcessBehind) { ASSERT_EQ(std::system("sleep 62 > /dev/null 2>&1 &"), 0); }

// The harness fails a test that leaves a process behind, naming it, and
// ends the process.
TEST(Leftovers, ATestThatLeavesAProcessBehindFails) {
  const auto r = testing_support::Run(
      "/proc/self/exe", {"--gtest_filter=Leftovers.DISABLED_LeavesAProcessBehind", "--gtest_also_run_disabled_tests"},
      ChildOptions().MergeErr());
  EXPECT_EQ(r.exit_code(), 1) << r.out;
  EXPECT_NE(r.out.find("a process the test started outlived it (killed now): "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" sleep 62\n"), std::string::npos) << r.out;
}

TEST(ChildProcess, WaitsAndReadsKeepTheirDeadlines) {
  ChildProcess quiet("/bin/sh", {"-c", "sleep 60"}, ChildOptions().PipeOut());
  auto start = Clock::now();
  EXPECT_EQ(quiet.ReadLine(300ms), "");
  EXPECT_EQ(quiet.Wait(300ms), -1);
  EXPECT_LT(Clock::now() - start, 5s);
  quiet.Kill9();
  EXPECT_EQ(quiet.Wait(0ms), 128 + SIGKILL);

  ChildProcess talker("/bin/sh", {"-c", "read x; echo \"got $x\"; echo \"$GREETING\" >&2; exit 7"},
                      ChildOptions().PipeIn().PipeOut().MergeErr().Env({"GREETING=hello"}));
  EXPECT_TRUE(talker.Write("one\n"));
  EXPECT_EQ(talker.ReadLine(), "got one");
  EXPECT_EQ(talker.ReadLine(), "hello");
  EXPECT_EQ(talker.ReadLine(), "");  // the end of the output
  const auto exit = talker.WaitExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->exited());
  EXPECT_EQ(exit->code(), 7);
  // Writing to a child that has gone fails instead of ending the test.
  EXPECT_FALSE(talker.Write(std::string(1 << 20, 'x')));

  ChildProcess missing("/nonexistent/program", {});
  EXPECT_FALSE(missing.started());
  EXPECT_EQ(missing.Wait(0ms), -1);
}

TEST(Run, CollectsOutputFromInputAndTheWorkingFolder) {
  testing_support::TempDir dir;
  const auto r = testing_support::Run("/bin/sh", {"-c", "pwd -P; cat; exit 4"}, ChildOptions().Cwd(dir.path()),
                                      std::string("in\n"));
  EXPECT_EQ(r.exit_code(), 4);
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\nin\n");

  const auto slow = testing_support::Run("/bin/sh", {"-c", "sleep 60"}, {}, std::nullopt, 300ms);
  EXPECT_FALSE(slow.exit.has_value());
  EXPECT_EQ(slow.exit_code(), -1);
}

TEST(LocalServer, ReadsThePortAndStopsTheServer) {
  // Reported as the first line; the server ends when its input closes.
  pid_t pid = 0;
  {
    testing_support::LocalServer line("/bin/sh", {"-c", "echo 4711; cat > /dev/null"});
    EXPECT_EQ(line.port(), 4711);
    pid = line.pid();
  }
  EXPECT_TRUE(Gone(pid));

  // Reported in a file; killed at the end.
  testing_support::TempDir dir;
  testing_support::LocalServerOptions options;
  options.port_file = dir.path() / "port";
  options.stop_timeout = 0ms;
  testing_support::LocalServer file(
      "/bin/sh", {"-c", "echo 8123 > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && sleep 60", options.port_file.string()},
      options);
  EXPECT_EQ(file.port(), 8123);
  file.Stop();
  EXPECT_TRUE(Gone(file.pid()));
}

}  // namespace
