// A downloading process killed at random points, then resumed: the target is
// always byte-exact or absent, and a final run completes it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <random>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"
#include "tests/transfer/http/test_server.h"
#include "tests/transfer/teemo/teemo_fixture.h"

using teemo_test::Exists;
using teemo_test::Host;
using teemo_test::TargetPath;
using testing_support::GeneratedBytes;
using testing_support::TestServer;

namespace {

using testing_support::ChildProcess;

std::unique_ptr<ChildProcess> Spawn(const std::string& url, const std::string& target, int policy) {
  return std::make_unique<ChildProcess>(TEEMO_CLI, std::vector<std::string>{url, target, std::to_string(policy)});
}

// Waits (bounded) for the process; its exit code, -1 when a signal ended it,
// -2 when it had to be killed at the end of the wait.
int Wait(ChildProcess& process, std::chrono::seconds timeout = std::chrono::seconds(120)) {
  const auto exit = process.WaitExit(timeout);
  if (!exit) {
    process.Kill9();
    return -2;
  }
  return exit->exited() ? exit->code() : -1;
}

}  // namespace

TEST(TeemoKillTest, KilledDownloadsNeverLeaveAWrongFile) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  constexpr std::size_t kSize = 6'000'000;
  const std::string expected = GeneratedBytes(21, kSize);
  // Per-connection rate: a run takes a few seconds, so kills land mid-way.
  std::string url = server.HttpUrl(fmt::format("/file/{}?seed=21&rate=800000", kSize));
  std::string target = TargetPath("killed.7z");
  std::mt19937 rng(12345);
  int kills = 0;
  for (int i = 0; i < 24; ++i) {
    int policy = i % 3;  // every unfinished-slice policy
    auto process = Spawn(url, target, policy);
    ASSERT_GT(process->pid(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 900)(rng)));
    // Mostly a crash; every fourth time a graceful stop so that an index is
    // written and the next run resumes from it.
    bool graceful = i % 4 == 3;
    process->Signal(graceful ? SIGTERM : SIGKILL);
    int code = Wait(*process);
    if (!graceful && code == -1) ++kills;
    if (Exists(target)) {
      std::string got = testing_support::ReadFile(Host(target));
      ASSERT_TRUE(got == expected) << "iteration " << i << ": wrong target of " << got.size() << " bytes";
      std::filesystem::remove(Host(target));
    }
  }
  EXPECT_GE(kills, 15);
  auto process = Spawn(server.HttpUrl(fmt::format("/file/{}?seed=21", kSize)), target, 2);
  ASSERT_GT(process->pid(), 0);
  int code = Wait(*process);
  // Another URL (no rate limit): the stored index is refused and the file
  // cut afresh; the result is exact either way.
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(testing_support::ReadFile(Host(target)) == expected);
}

TEST(TeemoKillTest, ResumeAfterKillWithTheSameUrl) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  constexpr std::size_t kSize = 3'000'000;
  const std::string expected = GeneratedBytes(22, kSize);
  std::string url = server.HttpUrl(fmt::format("/file/{}?seed=22&rate=400000", kSize));
  std::string target = TargetPath("resumed.7z");
  auto ranged_gets = [&] {
    std::size_t n = 0;
    for (const auto& e : server.Log("http")) n += !testing_support::HeaderValues(e, "Range").empty();
    return n;
  };
  for (int i = 0; i < 6; ++i) {
    std::size_t before = ranged_gets();
    auto process = Spawn(url, target, 2);
    ASSERT_GT(process->pid(), 0);
    // Kill once bytes are flowing (the process may start slowly under load).
    testing_support::WaitUntil([&] { return ranged_gets() != before; }, std::chrono::seconds(20),
                               std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + 50 * i));
    process->Signal(i % 2 ? SIGKILL : SIGTERM);
    Wait(*process);
    if (Exists(target)) {
      ASSERT_TRUE(testing_support::ReadFile(Host(target)) == expected);
      return;  // finished early: nothing more to prove
    }
  }
  auto process = Spawn(url, target, 2);
  EXPECT_EQ(Wait(*process), 0);
  EXPECT_TRUE(testing_support::ReadFile(Host(target)) == expected);
  // Slices kept their bytes across the stops: some requests start inside a
  // slice (slices are 375000 bytes).
  int mid_slice = 0;
  for (const auto& e : server.Log("http")) {
    auto range = testing_support::HeaderValues(e, "Range");
    if (range.empty()) continue;
    long long from = std::stoll(range[0].substr(6));
    if (from % 375000 != 0) ++mid_slice;
  }
  EXPECT_GT(mid_slice, 0);
}
