// The download stage of a real engine against the local test server: the
// downloads, the MD5 and cache checks, the paced retries with the WinHTTP
// fallback, cancels at every point, the watchdog's restart, the progress
// record.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "global_config/global_config.h"
#include "os/file/path.h"
#include "platform/text_utils.h"
#include "tests/impl/install/engine_fixture.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::GeneratedBytes;
using testing_support::TestServer;

data::Component Generated(const TestServer& server, const std::string& name, std::size_t size, std::uint64_t seed,
                          const std::string& query = "") {
  data::Component c;
  c.name = name;
  c.type = ComponentType::kStore;
  c.size = static_cast<std::int64_t>(size);
  c.url = server.HttpUrl(fmt::format("/file/{}?seed={}{}", size, seed, query));
  const std::string bytes = GeneratedBytes(seed, size);
  c.md5 = ComputeMd5Hex(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  c.version = "1.0.0.1";
  return c;
}

class DownloadStageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_global_config->options.install_action = 1;  // download only
    ASSERT_TRUE(server_.ok());
  }
  TestServer server_{""};
};

TEST_F(DownloadStageTest, DownloadsEveryComponentWithProgressAndCompletes) {
  // Every progress call gets through the throttle: the clock jumps 1 s a call.
  // The first file is slow enough for progress even when idle connections
  // share its tail.
  auto now = std::chrono::steady_clock::time_point{};
  ProgressThrottle throttle([&now] { return now += 1s; });
  timings_.throttle = &throttle;
  auto engine = MakeEngine();
  engine->SetComponents(
      {Generated(server_, "first", 3 << 20, 1, "&rate=400000"), Generated(server_, "second", 4096, 2)});
  EXPECT_EQ(engine->Run(), 0);
  EXPECT_EQ(engine->state(), 8);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 0);
  EXPECT_EQ(testing_support::ReadFile(DownloadDir() / "first.7z"), GeneratedBytes(1, 3 << 20));
  EXPECT_EQ(testing_support::ReadFile(DownloadDir() / "second.7z"), GeneratedBytes(2, 4096));

  EXPECT_EQ(Kinds(*front_), (std::vector<int>{1, 3, 8}));
  double last = 0;
  for (const auto& s : front_->Copy(front_->states)) {
    if (s.kind != 3) continue;
    ASSERT_TRUE(s.percent && s.component_type);
    EXPECT_GE(*s.percent, last);
    EXPECT_LE(*s.percent, 100.0);
    last = *s.percent;
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("download success first"), std::string::npos) << log;
}

// The cache check keeps a present archive with its MD5 and deletes one
// without; only the second is fetched again.
TEST_F(DownloadStageTest, CacheKeepsGoodArchivesAndRefetchesBadOnes) {
  const auto good = Generated(server_, "good", 10000, 3);
  const auto bad = Generated(server_, "bad", 10000, 4);
  testing_support::WriteFile(DownloadDir() / "good.7z", GeneratedBytes(3, 10000));
  testing_support::WriteFile(DownloadDir() / "bad.7z", "not what the service named");
  auto engine = MakeEngine();
  engine->SetComponents({good, bad});
  EXPECT_EQ(engine->Run(), 0);
  EXPECT_EQ(testing_support::ReadFile(DownloadDir() / "bad.7z"), GeneratedBytes(4, 10000));
  ASSERT_FALSE(server_.Log("http").empty());
  for (const auto& e : server_.Log("http"))
    EXPECT_NE(e["target"].get<std::string>().find("seed=4"), std::string::npos) << e.dump();
}

TEST_F(DownloadStageTest, Md5MismatchFailsWithSevenAndTheDetails) {
  auto c = Generated(server_, "store", 5000, 5);
  c.md5 = "0123456789abcdef0123456789ABCDEF";
  auto engine = MakeEngine();
  engine->SetComponents({c});
  EXPECT_NE(engine->Run(), 0);
  EXPECT_EQ(engine->state(), 100);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 7);
  EXPECT_EQ(g_global_config->error.detail_code_0.load(), 1);
  EXPECT_EQ(g_global_config->error.error_message.Get(), c.url);
  const std::string bytes = GeneratedBytes(5, 5000);
  EXPECT_EQ(g_global_config->error.error_message_1.Get(), ComputeMd5Hex(bytes.data(), 5000));
  // The next run's cache check removes it.
  auto again = MakeEngine();
  again->SetComponents({c});
  EXPECT_FALSE(again->CheckComponentCache());
  EXPECT_FALSE(fs::exists(DownloadDir() / "store.7z"));
}

// Failed attempts are paced, then WinHTTP tries once; both failing give 2
// with the downloader's result, the WinHTTP error and the HTTP status.
TEST_F(DownloadStageTest, FailedAttemptsArePacedThenTheFallbackRunsOnce) {
  timings_.download_attempts = 3;
  timings_.retry_pause = 150ms;
  auto c = Generated(server_, "store", 5000, 6);
  c.url = server_.HttpUrl("/status/404");
  auto engine = MakeEngine();
  engine->SetComponents({c});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(engine->Run(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);  // two pauses, none after the last attempt
  EXPECT_EQ(g_global_config->error.exit_code.load(), 2);
  EXPECT_NE(g_global_config->error.detail_code_0.load(), 0);
  EXPECT_EQ(g_global_config->error.detail_code_2.load(), 404);
  EXPECT_EQ(engine->state(), 100);
  std::size_t fallback = 0;
  for (const auto& e : server_.Log("http"))
    fallback += testing_support::HeaderValues(e, "User-Agent") == std::vector<std::string>{"varorud_idarova"};
  EXPECT_EQ(fallback, 1u);
  const std::string log = LogText();
  EXPECT_NE(log.find("download 3 times, result"), std::string::npos) << log;
  EXPECT_EQ(log.find("download 4 times"), std::string::npos) << log;
  EXPECT_NE(log.find("winhttp download error, httpcode 404"), std::string::npos) << log;
}

// A download that succeeds on the fallback transport is a success: the
// downloader's failure is only logged, and an exit code from before stays.
TEST_F(DownloadStageTest, FallbackSuccessKeepsAnEarlierExitCode) {
  timings_.download_attempts = 1;
  g_global_config->error.exit_code = 1;
  auto c = Generated(server_, "store", 200000, 7, "&fail_every=1");
  auto engine = MakeEngine();
  engine->SetComponents({c});
  const StepResult result = engine->Download();
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(result.detail_code_0.has_value());
  EXPECT_EQ(testing_support::ReadFile(DownloadDir() / "store.7z"), GeneratedBytes(7, 200000));
  EXPECT_EQ(g_global_config->error.exit_code.load(), 1);
  EXPECT_EQ(g_global_config->error.detail_code_0.load(), 0);
  EXPECT_NE(LogText().find("curl download error, code: "), std::string::npos);
}

// The watchdog's restart during the last attempt is a failed attempt: the
// fallback runs instead of the run ending as cancelled.
TEST_F(DownloadStageTest, WatchdogRestartOnTheLastAttemptFallsBack) {
  StallWatchdog watchdog({1, 2, 0, 10ms});
  timings_.watchdog = &watchdog;
  timings_.download_attempts = 1;
  auto c = Generated(server_, "store", 1 << 20, 8, "&stall_at=300000&stall_once=1&stall_ms=30000");
  auto engine = MakeEngine();
  engine->SetComponents({c});
  EXPECT_EQ(engine->Run(), 0);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 0);
  EXPECT_EQ(testing_support::ReadFile(DownloadDir() / "store.7z"), GeneratedBytes(8, 1 << 20));
  const std::string log = LogText();
  EXPECT_NE(log.find("restart teemo"), std::string::npos) << log;
  EXPECT_NE(log.find("curl download error, code: 12"), std::string::npos) << log;
}

// Cancel ends the run promptly wherever it lands: in a transfer, or in the
// pause between two attempts.
TEST_F(DownloadStageTest, CancelIsPromptInATransferAndInTheRetryPause) {
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"transfer", server_.HttpUrl("/file/50000000?seed=9&rate=200000")},
      {"retry pause", server_.HttpUrl("/status/503")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    timings_.retry_pause = 60s;
    auto c = Generated(server_, std::string("c") + std::to_string(&k - cases), 50000000, 9);
    c.url = k.url;
    auto engine = MakeEngine();
    engine->SetComponents({c});
    const std::size_t before = server_.Log("http").size();
    auto run = std::async(std::launch::async, [&] { return engine->Run(); });
    server_.WaitLog("http", before + 1);
    std::this_thread::sleep_for(200ms);  // into the transfer, or into the pause
    const auto start = std::chrono::steady_clock::now();
    engine->Cancel();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(run.get(), 0);
    EXPECT_EQ(engine->state(), 101);
    EXPECT_EQ(g_global_config->error.exit_code.load(), 102);
    g_global_config->error.exit_code = 0;
  }
}

TEST_F(DownloadStageTest, ZeroTotalSizeGivesAFinitePercent) {
  auto now = std::chrono::steady_clock::time_point{};
  ProgressThrottle throttle([&now] { return now += 1s; });
  timings_.throttle = &throttle;
  auto engine = MakeEngine();
  auto c = Generated(server_, "empty", 0, 1);
  engine->SetComponents({c});
  engine->OnDownloadProgress(0.0, 0, ComponentType::kStore);
  engine->OnDownloadProgress(50.0, 0, ComponentType::kStore);
  const auto states = front_->Copy(front_->states);
  ASSERT_EQ(states.size(), 1u);
  ASSERT_TRUE(states[0].percent);
  EXPECT_TRUE(std::isfinite(*states[0].percent));
  EXPECT_DOUBLE_EQ(*states[0].percent, 50.0);
}

TEST(FilterComponents, KeepsWhatTheEngineAndClientTypesInstall) {
  struct Case {
    std::int32_t engine_type;
    std::int32_t client_type;
    std::vector<int> kept;  // of the types 0 to 6 and 9, in order
  };
  const Case cases[] = {
      {1, -1, {1, 2, 3}}, {0, -1, {1}}, {2, -1, {1, 4}}, {0, 4, {1, 4}}, {1, 4, {1, 2, 3, 4}}, {2, 4, {1, 4}},
  };
  for (const Case& k : cases) {
    std::vector<data::Component> list;
    for (int type : {0, 1, 2, 3, 4, 5, 6, 9}) {
      data::Component c;
      c.type = static_cast<ComponentType>(type);
      list.push_back(c);
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.engine_type)) << 32) |
                              static_cast<std::uint32_t>(k.client_type);
    EXPECT_EQ(FilterComponents(list, key), 8 - k.kept.size());
    std::vector<int> kept;
    for (const auto& c : list) kept.push_back(static_cast<int>(c.type));
    EXPECT_EQ(kept, k.kept) << k.engine_type << "/" << k.client_type;
  }
}

TEST(DownloadThreads, OnePerHardwareThreadWithinOneToHundred) {
  const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {8, 8}, {100, 100}, {101, 100}, {512, 100}};
  for (const auto& [hw, want] : cases) EXPECT_EQ(DownloadThreadCount(hw), want) << hw;
}

}  // namespace
}  // namespace engine_test
